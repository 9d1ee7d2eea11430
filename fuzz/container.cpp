// Fuzzes opening a container: the input is written as a file of one of the carriers (plain, self-running
// program, JPEG parts file, chosen by the first byte) and also given as a memory image; every stream of
// what opens is read whole, as the record readers read it, and as texts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Filem.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "platform/Sysfile.h"

namespace {

void ReadEverything(quillory::TPFile& file) {
  for (const auto& name : file.StreamNames()) {
    quillory::TVFile stream(&file, name);
    const int64_t size = stream.GetSize();
    (void)stream.ReadWhole();  // as the record readers read their streams
    stream.Seek(0);
    for (int i = 0; i < 4 && stream.Position() < size; ++i) stream.ReadString();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Boxes go to the null host, which prints them.
  static quillory::TFileM* cache = new quillory::TFileM(8 << 20);  // lives for the whole run
  static const std::string folder =
      quillory::platform::UserTempFolder() + "/fuzz-" + std::to_string(::getpid());
  static const bool made = [] {
    ::mkdir(folder.c_str(), 0700);
    return std::atexit([] { ::rmdir(folder.c_str()); }) == 0;
  }();
  (void)made;
  if (size == 0) return 0;
  static const char* const kExtensions[] = {".bhn", ".exe", ".jpg"};
  const std::string path = folder + "/input" + kExtensions[data[0] % 3];
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  {
    auto file = cache->OpenFile(path).file;
    ReadEverything(*file);
  }
  {
    auto file = cache->NewFile(std::span<const uint8_t>(data + 1, size - 1)).file;
    ReadEverything(*file);
  }
  ::unlink(path.c_str());
  return 0;
}
