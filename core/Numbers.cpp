/*
 * Reads numbers from text and writes them through placeholder patterns or within a limited number
 * of characters. Pattern output runs in stages: the pattern is split at its semicolons, a section
 * is analysed for its placeholders, the number is turned into rounded decimal digits, and these
 * are written through the section. The rounding there works on digit strings, whereas the helpers
 * that prepare a value beforehand round in floating point. The readers do not report errors: they
 * stop at the first character that does not fit and return what they have.
 */
#include "core/Numbers.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quillory {
namespace {

// Applied after each digit in ParseNumber, so a long exponent can't overflow the int: "1e9999" is
// read as 1e200.
constexpr int kExponentCap = 200;
constexpr int kMaxPatternDecimals = 30;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

double RoundHalfUp(double value, int decimals) {
  // Beyond 30 decimals a double has nothing left to round.
  if (decimals > kMaxPatternDecimals) return value;
  const double scale = std::pow(10.0, decimals);
  return std::floor(value * scale + 0.5) / scale;
}

// --- The pattern formatter ---

// The significant decimal digits of a finite a > 0 (18 of them, correctly rounded) and the power of
// ten of the first: a = 0.d1 d2 ... x 10^(exponent + 1).
struct DecimalDigits {
  std::string digits;
  int exponent = 0;
};

// "%.17e" prints one digit, the decimal separator and 17 more digits. Only digits are collected,
// so the separator of the locale doesn't matter. 1234.5 gives the digits 12345 followed by zeros,
// and the exponent 3.
DecimalDigits DigitsOf(double a) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17e", a);
  DecimalDigits d;
  for (const char* p = buffer; *p && *p != 'e'; ++p) {
    if (IsDigit(*p)) d.digits += *p;
  }
  d.exponent = std::atoi(std::strchr(buffer, 'e') + 1);
  return d;
}

// The digits of a (>= 0) rounded half away from zero to the first `keep` significant digits counted
// from the leading digit's place `exponent`: an integer text of the value x 10^(keep - exponent - 1).
// `carried` tells that rounding added a digit in front.
std::string RoundedDigits(const DecimalDigits& d, int keep, bool* carried) {
  *carried = false;
  // A negative `keep` means that the first digit lies at least two places behind the last one
  // shown, too small to round up.
  if (keep < 0 || d.digits.empty()) return "0";
  // The leading digit is the one just behind the last place shown and alone decides: 0.006 at two
  // decimals becomes "1", that is 0.01.
  if (keep == 0) return d.digits[0] >= '5' ? (*carried = true, "1") : "0";
  std::string n = d.digits.substr(0, std::min<size_t>(keep, d.digits.size()));
  // The carry runs left through the nines. 9996 kept to 3 digits turns 999 into 000 and then gets
  // a 1 in front: "1000", one digit longer than asked, which `carried` reports.
  if (static_cast<size_t>(keep) < d.digits.size() && d.digits[keep] >= '5') {
    int i = static_cast<int>(n.size()) - 1;
    while (i >= 0 && n[i] == '9') n[i--] = '0';
    if (i >= 0) {
      ++n[i];
    } else {
      n.insert(n.begin(), '1');
      *carried = true;
    }
  }
  // Places beyond the 18 digits at hand are filled with zeros, so the text has the length the
  // caller counts on.
  if (n.size() < static_cast<size_t>(keep) + (*carried ? 1 : 0))
    n.append(keep + (*carried ? 1 : 0) - n.size(), '0');
  return n;
}

// What Analyse learns about one section of a pattern. `text` is a view and the offsets count from
// its start, so the pattern must outlive the Section.
struct Section {
  std::string_view text;
  int intPlaceholders = 0;
  int forcedInt = 0;  // integer digits always shown
  int fracPlaceholders = 0;
  int forcedFrac = 0;  // decimals always shown
  bool thousands = false;
  bool scientific = false;
  size_t expAt = 0;   // offset of the exponent letter
  size_t expEnd = 0;  // offset after its digits
  bool expAlwaysSign = false;
  int expDigits = 0;
};

// Offset after a quoted literal starting at `i`.
size_t SkipQuoted(std::string_view s, size_t i) {
  const char quote = s[i];
  size_t j = s.find(quote, i + 1);
  // A quote that is never closed runs to the end of the text.
  return j == std::string_view::npos ? s.size() : j + 1;
}

Section Analyse(std::string_view text) {
  Section s;
  s.text = text;
  bool inFraction = false;
  int firstIntZero = -1;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      i = SkipQuoted(text, i);
      continue;
    }
    // An E counts as an exponent only with a sign and at least one 0 behind it; otherwise it is a
    // literal letter. The scan ends here, and Render copies what follows the exponent unchanged.
    if ((c == 'E' || c == 'e') && i + 2 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-') &&
        text[i + 2] == '0') {
      s.scientific = true;
      s.expAt = i;
      s.expAlwaysSign = text[i + 1] == '+';
      size_t j = i + 2;
      while (j < text.size() && text[j] == '0' && s.expDigits < 4) ++j, ++s.expDigits;
      s.expEnd = j;
      break;
    }
    if (c == '0' || c == '#') {
      if (inFraction) {
        ++s.fracPlaceholders;
        // The last 0 decides, so a # in front of it is forced as well: ".0#0" always shows three
        // decimals.
        if (c == '0') s.forcedFrac = s.fracPlaceholders;
      } else {
        if (c == '0' && firstIntZero < 0) firstIntZero = s.intPlaceholders;
        ++s.intPlaceholders;
      }
    } else if (c == '.') {
      inFraction = true;
    } else if (c == ',' && !inFraction) {
      s.thousands = true;
    }
    ++i;
  }
  // All places from the first 0 on are forced: "#,##0" has 4 placeholders with the 0 at index 3,
  // so one digit always shows; "#0##" forces three.
  s.forcedInt = firstIntZero < 0 ? 0 : s.intPlaceholders - firstIntZero;
  s.fracPlaceholders = std::min(s.fracPlaceholders, 400);
  s.forcedFrac = std::min(s.forcedFrac, s.fracPlaceholders);
  return s;
}

// Integer and fraction digits of a number to write through a section.
struct Digits {
  std::string integer;   // without leading zeros; empty for 0
  std::string fraction;  // `fracPlaceholders` digits
  int exponent = 0;      // scientific only
  bool zero = true;
};

// Rounds a (>= 0) to the places the section offers and splits the digits at the decimal point.
// 1234.567 with two decimals keeps 3 + 1 + 2 = 6 digits, "123457", split into "1234" and "57".
Digits DigitsFor(const Section& s, double a) {
  Digits out;
  const int decimals = s.fracPlaceholders;
  std::string n;
  if (a == 0) {
    n = std::string(decimals + (s.scientific ? std::max(s.intPlaceholders, 1) : 1), '0');
  } else {
    const DecimalDigits d = DigitsOf(a);
    bool carried = false;
    if (s.scientific) {
      const int intDigits = std::max(s.intPlaceholders, 1);
      n = RoundedDigits(d, intDigits + decimals, &carried);
      out.exponent = d.exponent - (intDigits - 1);
      // Rounding made the mantissa one digit longer, so its last zero goes and the exponent rises:
      // 9.996 through "0.00E+00" gives "1000", then "100" with exponent 1, written as 1.00E+01.
      if (carried) {
        n.pop_back();
        ++out.exponent;
      }
    } else {
      n = RoundedDigits(d, d.exponent + 1 + decimals, &carried);
    }
  }
  // Taken after rounding: it tells whether the number looks like zero in this section, which
  // drives the minus sign and the choice of the third section.
  out.zero = n.find_first_not_of('0') == std::string::npos;
  // Makes sure at least one digit stands before the fraction, so the split below can't run short:
  // 0.05 at two decimals goes from "5" to "005".
  if (n.size() < static_cast<size_t>(decimals) + 1) n.insert(0, decimals + 1 - n.size(), '0');
  out.fraction = n.substr(n.size() - decimals);
  out.integer = n.substr(0, n.size() - decimals);
  // For an all-zero integer part the search finds nothing and the minimum clears the whole string.
  // Render adds the forced zeros.
  out.integer.erase(0, std::min(out.integer.find_first_not_of('0'), out.integer.size()));
  return out;
}

std::string ExponentText(const Section& s, int exponent) {
  std::string out(1, s.text[s.expAt]);
  // With "E-" a sign is written only for negative exponents, with "E+" always. Exponent 5 through
  // "E+00" becomes "E+05".
  if (exponent < 0) {
    out += '-';
  } else if (s.expAlwaysSign) {
    out += '+';
  }
  std::string digits = std::to_string(std::abs(exponent));
  if (digits.size() < static_cast<size_t>(s.expDigits)) digits.insert(0, s.expDigits - digits.size(), '0');
  return out + digits;
}

// Writes the digits through the section's placeholders and literals.
std::string Render(const Section& s, const Digits& d) {
  std::string integer = d.integer;
  if (integer.size() < static_cast<size_t>(s.forcedInt)) integer.insert(0, s.forcedInt - integer.size(), '0');
  // Zeros at the end are dropped down to the forced decimals: 1.5 through "0.0##" has the fraction
  // "500" and keeps "5".
  std::string fraction = d.fraction;
  while (fraction.size() > static_cast<size_t>(s.forcedFrac) && fraction.back() == '0') fraction.pop_back();

  std::string out;
  // Writes integer digits [from, to), grouping thousands.
  auto emitInt = [&](int from, int to) {
    for (int k = std::max(from, 0); k < to; ++k) {
      out += integer[k];
      // Grouping counts the digits still to come, so it doesn't depend on where the commas stand
      // in the pattern.
      const size_t left = integer.size() - k - 1;
      if (s.thousands && left > 0 && left % 3 == 0) out += ',';
    }
  };
  const int length = static_cast<int>(integer.size());
  // 12345 through "#,##0" has shift 1, so the first placeholder writes "12," and the others one
  // digit each. With a negative shift the leading placeholders write nothing: 5 through "###"
  // shows only at the third.
  const int shift = length - s.intPlaceholders;  // digits beyond the placeholders go to the first one
  const size_t end = s.scientific ? s.expAt : s.text.size();
  int intSeen = 0;
  int fracSeen = 0;
  bool pointSeen = false;
  for (size_t i = 0; i < end;) {
    const char c = s.text[i];
    if (c == '"' || c == '\'') {
      const size_t j = SkipQuoted(s.text, i);
      // A closed literal ends before its quote, an unclosed one at the end of the text. The length
      // test keeps a lone quote at the very end from being taken for its own closing quote.
      const size_t close = s.text[j - 1] == c && j > i + 1 ? j - 1 : j;
      out.append(s.text.substr(i + 1, close - i - 1));
      i = j;
      continue;
    }
    if ((c == '0' || c == '#') && !pointSeen) {
      emitInt(intSeen == 0 ? 0 : intSeen + shift, intSeen + shift + 1);
      ++intSeen;
    } else if (c == '0' || c == '#') {
      if (fracSeen < static_cast<int>(fraction.size())) out += fraction[fracSeen];
      ++fracSeen;
    } else if (c == '.') {
      if (!pointSeen) {
        // Without integer placeholders the integer digits still have to appear; they go in front
        // of the point, or after the loop when there is none.
        if (s.intPlaceholders == 0) emitInt(0, length);
        // A point with no decimals left is dropped, so 3 through "0.##" is "3".
        if (!fraction.empty()) out += '.';
      }
      pointSeen = true;
    } else if (c != ',') {
      out += c;
    }
    ++i;
  }
  if (s.intPlaceholders == 0 && !pointSeen) emitInt(0, length);
  if (s.scientific) {
    out += ExponentText(s, d.exponent);
    out.append(s.text.substr(s.expEnd));
  }
  return out;
}

std::vector<std::string_view> SplitSections(std::string_view pattern) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  size_t i = 0;
  // Stops after two semicolons; the scan below takes the third section and ignores all from a
  // further semicolon on. Semicolons inside quotes don't split. The result has at least one
  // section, which FormatFloat relies on.
  while (i < pattern.size() && sections.size() < 2) {
    if (pattern[i] == '"' || pattern[i] == '\'') {
      i = SkipQuoted(pattern, i);
    } else if (pattern[i] == ';') {
      sections.push_back(pattern.substr(start, i - start));
      start = ++i;
    } else {
      ++i;
    }
  }
  size_t stop = start;
  while (stop < pattern.size() && pattern[stop] != ';') {
    stop = pattern[stop] == '"' || pattern[stop] == '\'' ? SkipQuoted(pattern, stop) : stop + 1;
  }
  sections.push_back(pattern.substr(start, std::min(stop, pattern.size()) - start));
  return sections;
}

std::string FormatSection(std::string_view text, double a, bool minus) {
  const Section s = Analyse(text);
  // A section without placeholders is a fixed text and does not show the number.
  if (s.intPlaceholders == 0 && s.fracPlaceholders == 0 && !s.scientific) {
    std::string out = minus ? "-" : "";
    return out.append(text);
  }
  const Digits d = DigitsFor(s, a);
  // A value that rounds to zero loses its minus: -0.001 through "0.00" is "0.00".
  std::string out = minus && !d.zero ? "-" : "";
  return out.append(Render(s, d));
}

std::string GeneralFormat(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  return buffer;
}

// The pattern with the decimals counted and a digit forced into the integer part.
std::string ForceIntegerDigit(std::string pattern, int* decimals) {
  *decimals = 0;
  const size_t point = pattern.find('.');
  if (point != std::string::npos) {
    for (size_t i = point + 1; i < pattern.size() && (pattern[i] == '0' || pattern[i] == '#'); ++i)
      ++*decimals;
    // Walks left from the point to the nearest placeholder and makes it a 0: "###.#" becomes
    // "##0.#". With none there, as in ".00", a 0 is put in front.
    for (size_t i = point; i-- > 0;) {
      if (pattern[i] == '0') return pattern;
      if (pattern[i] == '#') {
        pattern[i] = '0';
        return pattern;
      }
    }
    return "0" + pattern;
  }
  if (pattern.find('0') != std::string::npos) return pattern;
  const size_t hash = pattern.rfind('#');
  if (hash == std::string::npos) return "0" + pattern;
  pattern[hash] = '0';
  return pattern;
}

std::string DecimalsPattern(int32_t d, char placeholder) {
  if (d < 1) return "0";
  return "0." + std::string(std::min(d, kMaxPatternDecimals), placeholder);
}

}  // namespace

double ParseNumber(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  // Gives a zero character past the end, so the lookahead tests need no length checks.
  auto at = [&](size_t k) { return k < n ? text[k] : '\0'; };
  while (i < n && static_cast<unsigned char>(text[i]) <= 32) ++i;
  bool negative = false, signRead = false;
  if (at(i) == '+' || at(i) == '-') {
    negative = at(i) == '-';
    signRead = true;
    ++i;
  }
  double value = 0;
  // Hexadecimal is read only without a sign: in "-0x10" the reading ends at the x, after the 0.
  if (!signRead && at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
    for (i += 2; i < n && HexValue(text[i]) >= 0; ++i) value = value * 16 + HexValue(text[i]);
    return value;
  }
  for (; i < n && (IsDigit(text[i]) || text[i] == ','); ++i) {
    // Commas are skipped wherever they stand in the integer part: "1,234.5e2" gives 123450.
    if (text[i] != ',') value = value * 10 + (text[i] - '0');
  }
  if (at(i) == '.') {
    double weight = 0.1;
    for (++i; i < n && IsDigit(text[i]); ++i) {
      value += (text[i] - '0') * weight;
      weight *= 0.1;
    }
  }
  if ((at(i) == 'e' || at(i) == 'E') && i + 1 < n) {
    ++i;
    bool negativeExponent = false;
    if (text[i] == '-') {
      negativeExponent = true;
      ++i;
    } else if (!IsDigit(text[i])) {
      // Skips the one character after the letter that is neither a digit nor a minus, such as the
      // plus in "1e+3".
      ++i;
    }
    int exponent = 0;
    for (; i < n && IsDigit(text[i]); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentCap);
    value *= std::pow(10.0, negativeExponent ? -exponent : exponent);
  }
  return negative ? -value : value;
}

std::string FormatFloat(std::string_view pattern, double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  const std::vector<std::string_view> sections = SplitSections(pattern);
  std::string_view chosen = sections[0];
  bool minus = value < 0;
  // The second section brings its own sign, so no minus is added. When it is empty, negative
  // numbers use the first section with a minus.
  if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
    chosen = sections[1];
    minus = false;
  }
  if (chosen.empty()) return GeneralFormat(value);
  // Zero is judged by the chosen section after rounding: 0.001 through "0.00;-0.00;none" gives
  // "none".
  if (sections.size() > 2 && !sections[2].empty() && DigitsFor(Analyse(chosen), std::fabs(value)).zero) {
    return FormatSection(sections[2], 0, false);
  }
  return FormatSection(chosen, std::fabs(value), minus);
}

std::string FormatNumber(std::string_view pattern, double value) {
  // 255 exceeds any count of decimals computed for width 8, so the zeros at the end are trimmed.
  if (pattern.empty()) return FormatSignificant(value, 8, 255);
  if (!std::isfinite(value)) return FormatFloat(pattern, value);
  int n = 0;
  const std::string p = ForceIntegerDigit(std::string(pattern), &n);
  // An exponent without a sign is not known to FormatFloat, so mantissa and exponent are written
  // through separate patterns here: 12345 through "0.00E0" has x = 4 and t = 1.23, giving
  // "1.23E4".
  size_t at = p.find("E0");
  if (at == std::string::npos) at = p.find("e0");
  if (at == std::string::npos) return FormatFloat(p, RoundHalfUp(value, n));

  const std::string mantissaPattern = p.substr(0, at);
  const std::string exponentPattern = p.substr(at + 1);
  int x = value == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(value))));
  double t = RoundHalfUp(value / std::pow(10.0, x), n);
  // Rounding can lift the mantissa to 10: 9999 becomes 9.999, then 10.00, and is brought back to 1
  // with the exponent 4.
  if (std::fabs(t) >= 10) {
    t *= 0.1;
    ++x;
  }
  return FormatFloat(mantissaPattern, t) + p[at] + FormatFloat(exponentPattern, x);
}

std::string FormatDecimalsTrimmed(double value, int32_t d) {
  return FormatFloat(DecimalsPattern(d, '#'), value);
}

std::string FormatDecimalsFixed(double value, int32_t d) {
  return FormatFloat(DecimalsPattern(d, '0'), value);
}

namespace {

// `d` is what the width allows, `c` what the caller wants. If c is larger, up to d decimals are
// shown without zeros at the end; otherwise exactly c.
std::string WithDecimals(double v, int32_t d, int32_t c) {
  return c > d ? FormatDecimalsTrimmed(v, d) : FormatDecimalsFixed(v, c);
}

std::string PlainSignificant(double v, int32_t n, int32_t e, int32_t c) {
  int32_t d;
  if (e < 0) {
    d = n - 2;
  } else {
    // For e below n one character goes to the decimal point: 123.456 with n = 8 and e = 3 leaves 4
    // decimals. At e = n the digits fill the width and d is 0.
    d = n - (e < n ? e + 1 : e);
  }
  const double r = std::floor(v / std::pow(10.0, -d) + 0.5) * std::pow(10.0, -d);
  return WithDecimals(r, d, c);
}

}  // namespace

// |w| is the number of characters aimed at; a negative w also pads or cuts the text to exactly
// that width. "?" stands for a value that can't be shown.
std::string FormatSignificant(double v, int32_t w, int32_t c) {
  w = std::clamp(w, -32, 32);
  if (w == 0 || !std::isfinite(v)) return "?";
  // A minus sign takes one of the characters.
  const int32_t n = std::abs(w) - (v < 0 ? 1 : 0);
  int32_t e = 0;
  if (std::fabs(v) > 1e-300) {
    const double magnitude = std::log10(std::fabs(v));
    if (magnitude >= 0) {
      // Counts the integer digits after rounding to a whole number, so 999.7 counts as 1000 with
      // four digits.
      e = static_cast<int32_t>(std::floor(std::log10(std::fabs(std::floor(v + 0.5))))) + 1;
    } else {
      e = static_cast<int32_t>(std::floor(magnitude));
    }
  }
  std::string text;
  if (e > n || e < 2 - n) {
    int32_t E = e > 0 ? e - 1 : e;
    // The characters left for the mantissa after the E and the exponent. 123456789012 at width 8
    // has E = 11 and m = 5; one digit and the point leave d = 3, so the text is "1.235E11", 8
    // characters.
    const int32_t m = n - static_cast<int32_t>(1 + std::to_string(E).size());
    if (m < 1) {
      text = E > 0 ? "?" : PlainSignificant(v, n, e, c);
    } else {
      double t = v / std::pow(10.0, E);
      int32_t k = static_cast<int32_t>(std::ceil(std::log10(std::fabs(t))));
      if (k < m) ++k;
      int32_t d = m - k;
      t = std::floor(t / std::pow(10.0, -d) + 0.5) * std::pow(10.0, -d);
      // Rounding reached ten, so the mantissa is scaled back to one digit before the point and the
      // exponent rises.
      if (std::fabs(t) >= 10) {
        t *= 0.1;
        ++d;
        ++E;
      }
      text = WithDecimals(t, d, c) + "E" + std::to_string(E);
    }
  } else {
    text = PlainSignificant(v, n, e, c);
  }
  if (w < 0) {
    const size_t width = static_cast<size_t>(-w);
    // Pads in front and keeps the last characters: w = -8 turns "1.5" into five spaces and "1.5".
    text = std::string(width, ' ') + text;
    text = text.substr(text.size() - width);
  }
  return text;
}

// Checks the syntax by hand and gives strtod_l only the part that passed, so hexadecimal, "inf"
// and "nan", which strtod would accept, count as no number and give 0.
double LeadingDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t start = i;
  auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i > from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool any = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    // Digits on one side of the point are enough: ".5" and "5." are both read.
    any = digits() || any;
  }
  if (!any) return 0;
  const size_t mantissaEnd = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent without digits is given back: "2e+" is read as 2.
    if (!digits()) i = mantissaEnd;
  }
  // The "C" locale: the process locale may use another decimal separator.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(std::string(text.substr(start, i - start)).c_str(), nullptr, c);
}

// Skips line breaks, vertical tabs and form feeds too, where LeadingDecimal alone passes over only
// spaces and tabs.
double ReadCNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  return LeadingDecimal(text.substr(i));
}

std::string DoubleText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // 15 significant digits, rounded once; the exponent is the one of the rounded value.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.14E", std::fabs(value));
  std::string digits(1, buffer[0]);
  // The text has a fixed layout: one digit, the separator, 14 digits at offsets 2 to 15, the E at
  // 16 and the signed exponent from 17. It is printed from the absolute value because a minus
  // would shift all of these.
  digits.append(buffer + 2, 14);
  const int exponent = std::atoi(buffer + 17);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  // Exponents from -5 to 14 are written without an E: 0.00001234 has exponent -5 and gets four
  // zeros after the point, while 1e15 becomes "1E15".
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      const size_t whole = static_cast<size_t>(exponent) + 1;
      // The digits lost their zeros at the end, so whole numbers get them back: 1200 has the
      // digits "12" and four integer places. 12.5 has "125" and two places, so the point goes
      // after the second digit.
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
      } else {
        out.append(digits, 0, whole);
        out += '.';
        out.append(digits, whole);
      }
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  return out + "E" + std::to_string(exponent);
}

}  // namespace quillory
