// Text routines shared across the program: part names, the sort order of file names, the property
// keywords of tables and graphs, and the escaping of a text for display as a literal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

// The name without the characters a part name cannot hold (. ? " \ ; : + - * % / , ! = < > & | ^ ~ @
// brackets of every kind and blanks); "_0" when nothing is left, "_" in front of a leading digit. With
// `warn`, a name that lost characters is reported in a warning box first.
std::string SanitizeObjectName(const std::string& name, bool warn);
// The name trimmed of blanks and control characters, then of its trailing ASCII digits; "_" when empty.
std::string StripNumberSuffix(const std::string& name);
// Sort order of file names in `list`: the shorter item first (-1 when item a is, 1 when item b is),
// equal lengths compared ignoring ASCII case. Lengths count UTF-16 units.
int32_t CompareByLengthThenText(const std::vector<std::string>& list, int32_t a, int32_t b);

class TObj;

// The style new text takes: that of `part` when it is a text part, else that of the text template of
// `container` (none: the board window's document), else size 20, colour 0 and "ＭＳ ゴシック". Gives the
// font name; `size` and `colour` receive the rest.
std::string GetTextTemplateStyle(TObj* part, TObj* container, int32_t& size, uint32_t& colour);

// The property keyword table of tables and graphs: 83 keywords in byte order, then filler entries.
inline constexpr int kPropertyKeywordCount = 83;
// Fills the table once; later calls do nothing. Cheap.
void BuildPropertyKeywordTable();
// The 128 entries of the table (built on first use).
const std::vector<std::string>& PropertyKeywordTable();
// The index 0..82 of the keyword equal to `name` in lower case; -1 when it is no keyword.
int32_t FindTablePropertyKeyword(std::string_view name);

// The text with control characters, double quotes and backslashes written as escapes: a backslash and
// n, r or t, a backslash before a quote or a backslash, and a backslash, x and two hex digits for the
// other codes below 32.
std::string EscapeText(std::string_view text);

// The text's lines, split at CR LF, CR or LF; a break at the very end starts no further line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace quillory
