// The fuzz targets' reader of their input: bytes in order, zeros once the input is used up.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillory::fuzzing {

struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::vector<uint8_t> Bytes(size_t n) {
    n = std::min(n, size);
    std::vector<uint8_t> b(data, data + n);
    data += n, size -= n;
    return b;
  }
};

}  // namespace quillory::fuzzing
