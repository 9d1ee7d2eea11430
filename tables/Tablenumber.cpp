#include "tables/Tablenumber.h"

#include <locale.h>
#include <cstdlib>
#include <string>

namespace quillory {
namespace {

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the decimal number that starts at `text` (0 when there is none).
size_t DecimalLength(std::string_view text) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i > from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool any = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    any = digits() || any;
  }
  if (!any) return 0;
  const size_t mantissaEnd = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) i = mantissaEnd;
  }
  return i;
}

// The "C" locale, made once: the process locale may use another decimal separator.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

double ReadCNumber(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsCSpace(text[start])) ++start;
  text.remove_prefix(start);
  const size_t length = DecimalLength(text);
  if (length == 0) return 0;
  // The scan above has already refused every form but the decimal one.
  return strtod_l(std::string(text.substr(0, length)).c_str(), nullptr, CLocale());
}

}  // namespace quillory
