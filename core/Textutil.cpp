/*
 * Cleans names, orders and splits texts, looks up keywords and finds the style for new text, with
 * UTF-8 strings going in and out. The routines are mostly independent; the keyword ones share a
 * single static table, which is filled on first use and then searched by binary search. Names and
 * escapes are handled byte by byte, which works because the characters they look for are ASCII,
 * while file names are compared as UTF-16. The style lookup asks the part, shell and whiteboard
 * services.
 */
#include "core/Textutil.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/Msgbox.h"
#include "parts/Services.h"
#include "platform/Codepage.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

constexpr std::string_view kForbiddenInNames = ".?\"\\;:+-*%/,!=<>&|^~@()[]{} ";

const char kNameWarning[] =
    ".? \\ ; : + - * / % ,  ! = < > && | ^ @ ~ (  )[  ]{  } \" \rの半角文字は、部品名に使用できません。\r\r"
    "名前から使用できない文字を削除しました。";

// Keyword 38 carries a TAB: no script name matches it, and the table part ignores its index.
constexpr std::array<std::string_view, kPropertyKeywordCount> kKeywords = {
    "axislinecolor",  "axislinetype",  "axislinewidth",  "backcolor1",
    "backcolor2",     "backname",      "backtype",       "bold",
    "bottomoff",      "changecolor1",  "changecolor2",   "colcount",
    "cole",           "colname",       "cols",           "disptype",
    "fontcolor",      "fontsize",      "framelinecolor", "framelinetype",
    "framelinewidth", "hlinecolor",    "hlinetype",      "hlinewidth",
    "horzdisp",       "hsublinecount", "imgcolore",      "imgcolors",
    "imgname",        "imgsize",       "imgtype",        "inputenablemode",
    "italic",         "leftoff",       "linecolore",     "linecolors",
    "linetype",       "linewidth",     "loadfilename\t", "rightoff",
    "rowcount",       "rowe",          "rows",           "selectcol",
    "stack",          "sublinecolor",  "sublinetype",    "sublinewidth",
    "topoff",         "vlinecolor",    "vlinetype",      "vlinewidth",
    "vsublinecount",  "wallcolor1",    "wallcolor2",     "wallname",
    "walltype",       "xdispaxispos",  "xdispepos",      "xdispspos",
    "xhidelattice",   "xhidescale",    "xinc",           "xinnerscale",
    "xmax",           "xmin",          "xscalealign",    "xscalefmt",
    "xtitle",         "xtitlesize",    "ydispaxispos",   "ydispepos",
    "ydispspos",      "yhidelattice",  "yhidescale",     "yinc",
    "yinnerscale",    "ymax",          "ymin",           "yscalealign",
    "yscalefmt",      "ytitle",        "ytitlesize",
};
// The 83 keywords leave 45 filler entries.
constexpr size_t kKeywordTableSize = 128;

// The cast matters where char is signed: the bytes of a Japanese character would be negative there
// and count as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<std::string>& KeywordTable() {
  static std::vector<std::string> table;
  return table;
}

}  // namespace

std::string SanitizeObjectName(const std::string& name, bool warn) {
  std::string result;
  result.reserve(name.size());
  for (char c : name) {
    // Bytes of a multibyte UTF-8 character are all 0x80 or above, so none of them can match this
    // ASCII list and such characters stay whole.
    if (kForbiddenInNames.find(c) == std::string_view::npos) result += c;
  }
  // The sizes are compared before any underscore is added, so only removed characters cause the
  // warning.
  if (result.size() != name.size() && warn) ShowWarningMessage(kNameWarning);
  if (result.empty()) return "_0";
  // For example, "1a+b" loses the plus sign and becomes "_1ab".
  if (result[0] >= '0' && result[0] <= '9') result.insert(result.begin(), '_');
  return result;
}

// Blanks go first so that digits in front of them are reached. Blanks uncovered by removing the
// digits stay: " Box 12 " gives "Box " with its last blank, and "12" gives "_".
std::string StripNumberSuffix(const std::string& name) {
  size_t begin = 0, end = name.size();
  while (begin < end && IsBlankOrControl(name[begin])) ++begin;
  while (end > begin && IsBlankOrControl(name[end - 1])) --end;
  while (end > begin && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
  return begin == end ? "_" : name.substr(begin, end - begin);
}

std::string GetTextTemplateStyle(TObj* part, TObj* container, int32_t& size, uint32_t& colour) {
  std::optional<TextStyle> style = part ? PartsService().TextStyleOf(*part) : std::nullopt;
  if (!style) {
    TObj* root = container ? container : ShellService().DocumentRoot();
    TObj* tmpl = root ? WhiteboardService().FindTextTemplate(*root) : nullptr;
    if (tmpl) style = PartsService().TextStyleOf(*tmpl);
  }
  // From here on a style is always set, so the dereferences below hold even when both part and
  // container are null.
  if (!style) style = TextStyle{20, 0, "ＭＳ ゴシック"};
  size = style->size;
  colour = style->colour;
  return style->fontName;
}

// With length first, "2.png" sorts before "10.png" without reading the numbers. An index outside
// the list throws from at().
int32_t CompareByLengthThenText(const std::vector<std::string>& list, int32_t a, int32_t b) {
  const std::u16string& ta = platform::Utf8ToUtf16(list.at(a));
  const std::u16string& tb = platform::Utf8ToUtf16(list.at(b));
  if (tb.size() < ta.size()) return 1;
  if (ta.size() < tb.size()) return -1;
  for (size_t i = 0; i < ta.size(); ++i) {
    // Only units below 0x80 are narrowed to char; a wider unit would lose its high byte.
    const char16_t ca = ta[i] < 0x80 ? AsciiLower(static_cast<char>(ta[i])) : ta[i];
    const char16_t cb = tb[i] < 0x80 ? AsciiLower(static_cast<char>(tb[i])) : tb[i];
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

void BuildPropertyKeywordTable() {
  std::vector<std::string>& table = KeywordTable();
  if (!table.empty()) return;
  table.assign(kKeywords.begin(), kKeywords.end());
  // Filler entries sort after every keyword.
  while (table.size() < kKeywordTableSize) table.emplace_back("\x7f");
}

const std::vector<std::string>& PropertyKeywordTable() {
  BuildPropertyKeywordTable();
  return KeywordTable();
}

// The binary search needs the keywords in byte order and covers only the first 83 entries, so a
// filler is never returned. "ColCount" is lowered to "colcount" and gives 11.
int32_t FindTablePropertyKeyword(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
  const std::string key = platform::Utf8ToCp932(lower);
  const auto& table = PropertyKeywordTable();
  const auto end = table.begin() + kPropertyKeywordCount;
  const auto it = std::lower_bound(table.begin(), end, key);
  // The search stops at the first entry not below the key, so equality is still checked: "colx"
  // lands on "disptype" and gives -1.
  return it != end && *it == key ? static_cast<int32_t>(it - table.begin()) : -1;
}

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // The unsigned cast keeps UTF-8 bytes out of this branch; they are copied as they are.
        // Code 27 becomes \x1b.
        if (static_cast<unsigned char>(c) < 32) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Skipping the LF of a CR LF pair keeps it from ending a second, empty line. "a\r\n\r\nb"
    // gives "a", an empty line and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace quillory
