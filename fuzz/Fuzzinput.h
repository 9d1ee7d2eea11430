// The input of a fuzz target read byte by byte: zeros once it is used up.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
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
  // Little-endian words, zeros past the end.
  uint32_t Word16() { return Byte() | static_cast<uint32_t>(Byte()) << 8; }
  uint32_t Word32() { return Word16() | Word16() << 16; }
  double Double() {
    const uint64_t bits = Word32() | static_cast<uint64_t>(Word32()) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  std::string Text(size_t n) {
    const std::vector<uint8_t> b = Bytes(n);
    return std::string(b.begin(), b.end());
  }
};

}  // namespace quillory::fuzz
