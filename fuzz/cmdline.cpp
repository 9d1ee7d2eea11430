// Fuzzes the start-up command line: the input is the line, each "@" in it standing for a scratch folder
// that holds a board, a board whose name has blanks, a settings file, a folder and the program. Whatever
// the line says, the document is the program, the star token or an existing absolute path, and the
// settings file, when one is named, an absolute ".krs" path.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/Cmdline.h"
#include "platform/Sysfile.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "fuzzcmdlineXXXXXX").string();
  const std::string folder(::mkdtemp(pattern.data()));
  for (const char* name : {"board.bhn", "my board.bhn", "a.krs", "QuilloryPro"}) std::ofstream(folder + "/" + name);
  std::filesystem::create_directory(folder + "/sub dir");
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const std::string folder = ScratchFolder();
  static const std::string program = folder + "/QuilloryPro";
  if (size > 8192) return 0;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] == '@')
      line += folder;
    else
      line += static_cast<char>(bytes[i]);
  }
  // The arguments are what follows the program's path: the line's own tail, however its quotes run.
  const std::string_view arguments = quillory::ArgumentsAfterProgram(line);
  Check(arguments.empty() ||
        (arguments.data() >= line.data() && arguments.data() + arguments.size() == line.data() + line.size()));
  const quillory::StartPaths paths = quillory::ParseCommandLineText(line, program, folder);
  Check(!paths.document.empty());
  if (paths.document != program && paths.document[0] != '*')
    Check(paths.document[0] == '/' && quillory::platform::StatPath(paths.document).has_value());
  if (!paths.settings.empty())
    Check(paths.settings[0] == '/' && quillory::platform::LowerExtension(paths.settings) == ".krs");
  return 0;
}
