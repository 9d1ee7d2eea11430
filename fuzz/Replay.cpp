// Replays stored fuzz inputs through a target's entry point in the normal build:
// `fuzz_replay NAME PATH...` feeds every file named, or found below a folder named, once to the entry
// point of target NAME. A crash or sanitizer report fails the test that runs this program, and so does a
// path that does not exist or a run that finds no input: every target keeps a seed corpus.
#include "fuzz/Replay.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

const FuzzEntry* FindEntry(const char* name) {
  for (const FuzzEntry* e = kFuzzEntries; e->name; ++e)
    if (std::strcmp(e->name, name) == 0) return e;
  return nullptr;
}

void Feed(const FuzzEntry& entry, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  entry.run(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const FuzzEntry* entry = argc > 1 ? FindEntry(argv[1]) : nullptr;
  if (!entry) {
    std::fprintf(stderr, "usage: fuzz_replay TARGET PATH...; no target named %s\n", argc > 1 ? argv[1] : "");
    return 2;
  }
  int fed = 0;
  for (int i = 2; i < argc; ++i) {
    const fs::path root(argv[i]);
    if (fs::is_directory(root)) {
      for (const auto& file : fs::recursive_directory_iterator(root)) {
        if (file.is_regular_file()) Feed(*entry, file.path()), ++fed;
      }
    } else if (fs::is_regular_file(root)) {
      Feed(*entry, root), ++fed;
    } else {
      std::fprintf(stderr, "fuzz_replay: no file or folder %s\n", argv[i]);
      return 1;
    }
  }
  std::printf("replayed %d inputs through %s\n", fed, entry->name);
  return fed > 0 ? 0 : 1;
}
