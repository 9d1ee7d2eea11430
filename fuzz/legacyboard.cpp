// Fuzzes opening a board of an older version: the first input byte picks the container version (below
// 501, 501, 502 to 554 or 555 to 979), the rest is the "/" stream of an otherwise valid container file,
// opened as a document. A board that opens is saved to memory in the current format and must open again.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/tests/Containertest.h"
#include "fuzz/Documenthost.h"

namespace {

constexpr const char* kSignatures[] = {"Lumetrixa 020400", "Lumetrixa 020200", "Lumetrixa 020501",
                                       "Lumetrixa 020530", "Lumetrixa 020555", "Lumetrixa 020979"};

// The document file every input is written to, in a folder of this process that goes when it ends.
class ScratchFile {
 public:
  ScratchFile()
      : folder_(std::filesystem::temp_directory_path() / ("legacyboard-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string Path() const { return (folder_ / "board.bhn").string(); }

 private:
  std::filesystem::path folder_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  static const ScratchFile scratch;
  const std::string path = scratch.Path();
  if (size < 1 || size > (1u << 20)) return 0;
  const char* signature = kSignatures[data[0] % std::size(kSignatures)];
  quillory::testing::WriteAll(
      path, quillory::testing::BuildImage(
                {{"/", std::string(reinterpret_cast<const char*>(data) + 1, size - 1)}}, signature));
  quillory::fuzzing::CheckReopens(*quillory::TObj::OpenDocument(path));
  return 0;
}
