// Little-endian bytes laid out by hand, for fixtures built from the layout tables rather than by the
// journal's own writers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace quillory::testing {

struct Le {
  std::vector<uint8_t> b;
  template <class T>
  Le& Put(T v) {
    uint8_t raw[sizeof v];
    std::memcpy(raw, &v, sizeof v);
    b.insert(b.end(), raw, raw + sizeof v);
    return *this;
  }
  Le& U8(uint8_t v) { return Put(v); }
  Le& I16(int16_t v) { return Put(v); }
  Le& U16(uint16_t v) { return Put(v); }
  Le& I32(int32_t v) { return Put(v); }
  Le& F64(double v) { return Put(v); }
  Le& Raw(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Le& Raw(const std::vector<uint8_t>& bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // An int32 byte length, then the bytes.
  Le& Str(std::string_view s) { return I32(static_cast<int32_t>(s.size())).Raw(s); }
};

}  // namespace quillory::testing
