// Numbers as text: the tolerant parser used by scripts, tables and dialogs, and the formatters by a
// "0"/"#" pattern or to a number of significant characters. The decimal separator is always "." and the
// thousands separator ",", whatever the user's locale, so files and tests read the same everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillory {

// The number at the start of `text`: leading blanks and control characters skipped, an optional sign,
// "0x" hexadecimal (unsigned only), "," ignored in the integer part, a fraction and an exponent capped
// at 200; reading stops at the first character that fits no rule. An empty text gives 0.
double ParseNumber(std::string_view text);

// The longest decimal number at the start of `text` after leading blanks and tabs (optional sign,
// digits with an optional point, an optional exponent), as the standard library reads it; 0 when there
// is none.
double LeadingDecimal(std::string_view text);
// The decimal number at the start of `text` as the C library reads it in its "C" locale: LeadingDecimal
// after any leading white space (space, tab, line feed, vertical tab, form feed, carriage return). No
// hexadecimal, infinity or NaN forms.
double ReadCNumber(std::string_view text);

// The general text form of a double: 15 significant digits, fixed notation when the magnitude is 0 or
// at least 0.00001 and the integer part has at most 15 digits, else mantissa, "E" and the exponent
// ("1E20", "-1.5E-7"); trailing zeros and a trailing point dropped; "NAN", "INF", "-INF".
std::string DoubleText(double value);

// The value written by a pattern of digit placeholders "0" (always shown) and "#" (shown when needed),
// "." (the first one places the point), "," (anywhere left of the point: group thousands), "E+0",
// "E-0", "e+0", "e-0" (scientific, up to four exponent digits), quoted literals, and up to three
// sections "positive;negative;zero" separated by ";". Other characters are copied. Halves round away
// from zero on the decimal digits of the value.
std::string FormatFloat(std::string_view pattern, double value);

// The value by a pattern whose integer part always shows a digit and whose "E0" writes a plain
// exponent; an empty pattern gives FormatSignificant(value, 8, 255).
std::string FormatNumber(std::string_view pattern, double value);
// The value in at most |w| characters (right-aligned in |w| when w < 0), plain or scientific, with at
// most c decimals where the natural number of decimals reaches c; "?" when it cannot fit or w is 0.
std::string FormatSignificant(double value, int32_t w, int32_t c);
// The value with up to d decimals, trailing zeros dropped (d < 1: none; at most 30).
std::string FormatDecimalsTrimmed(double value, int32_t d);
// The value with exactly d decimals (d < 1: none; at most 30).
std::string FormatDecimalsFixed(double value, int32_t d);

}  // namespace quillory
