// Fuzzes number parsing and the pattern formatters: the input is a pattern (up to the first NUL) and a
// text to parse (the rest), as the display patterns and cell texts of tables come from documents.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/Numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = std::min(input.find('\0'), input.size());
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text = split < input.size() ? input.substr(split + 1) : std::string_view();
  const double value = quillory::ParseNumber(text);
  quillory::FormatFloat(pattern, value);
  quillory::FormatNumber(pattern, value);
  const int32_t width = size > 0 ? static_cast<int8_t>(data[0]) : 8;
  const int32_t cap = size > 1 ? static_cast<int8_t>(data[1]) : 255;
  quillory::FormatSignificant(value, width, cap);
  quillory::FormatDecimalsTrimmed(value, cap);
  quillory::FormatDecimalsFixed(value, width);
  return 0;
}
