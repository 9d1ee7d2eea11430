// Fuzzes the parameter texts that boards hand to programs they open: any text splits into words that
// join and split back to the same words, and any list of words (the input cut at NUL bytes) survives
// joining and splitting unchanged, so that no word can spill into the next or become a second one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Shellopen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> split = quillory::platform::SplitArguments(input);
  if (quillory::platform::SplitArguments(quillory::platform::JoinArguments(split)) != split) std::abort();
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t zero; (zero = input.find('\0', start)) != std::string::npos; start = zero + 1)
    words.push_back(input.substr(start, zero - start));
  words.push_back(input.substr(start));
  if (quillory::platform::SplitArguments(quillory::platform::JoinArguments(words)) != words) std::abort();
  return 0;
}
