// Fuzzes the reader of a dragged link's "text/x-moz-url" entry: any bytes give two lines of well-formed
// UTF-8 that hold no line end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Mozurl.h"

namespace {

// Lead and continuation bytes in order, no surrogate code points, nothing above U+10FFFF, shortest form.
bool IsWellFormedUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (n < 0 || i + n >= s.size() + (n == 0 ? 1 : 0)) return n == 0;
    uint32_t cp = n == 0 ? b : b & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  const auto [address, title] =
      quillory::platform::ParseMozUrl(std::string_view(reinterpret_cast<const char*>(bytes), size));
  for (const std::string* line : {&address, &title})
    if (line->find_first_of("\r\n") != std::string::npos || !IsWellFormedUtf8(*line)) std::abort();
  return 0;
}
