// The input of a fuzz target read byte by byte: zeros once it is used up.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillory::fuzz {

struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // The next n bytes, fewer when the input ends first.
  std::vector<uint8_t> Bytes(size_t n) {
    n = std::min(n, size);
    std::vector<uint8_t> b(data, data + n);
    data += n, size -= n;
    return b;
  }
};

}  // namespace quillory::fuzz
