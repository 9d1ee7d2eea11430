// The number reading that table parts share where the system reads a cell as the C library would (the
// push-button test, the chart value ranges): decimal only and the same on every machine, whatever the
// user's locale.
#pragma once

#include <string_view>

namespace quillory {

// The decimal number at the start of `text` as the C library reads it in its "C" locale: leading white
// space (space, tab, line feed, vertical tab, form feed, carriage return), an optional sign, digits with
// an optional point, an optional exponent; reading stops at the first character that fits no rule. No
// hexadecimal, infinity or NaN forms: a text without a decimal number gives 0. Magnitudes beyond the
// double range give an infinity, those below it 0, as the C library does.
double ReadCNumber(std::string_view text);

}  // namespace quillory
