// Replays stored fuzz inputs through a target's entry point in the normal build: every file named on the
// command line, or found below a folder named there, is fed once. A crash or sanitizer report fails the
// test that runs this program.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Feed(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int fed = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path root(argv[i]);
    if (fs::is_directory(root)) {
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) Feed(entry.path()), ++fed;
      }
    } else if (fs::is_regular_file(root)) {
      Feed(root), ++fed;
    }
  }
  std::printf("replayed %d inputs\n", fed);
  return 0;
}
