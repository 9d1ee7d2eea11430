/*
 * Reads RTF into formatted text, edits it and writes it back. ReadRtf runs an RtfReader once over
 * the bytes; the reader keeps a stack of group states and yields the text, a format per UTF-16
 * unit and an alignment per paragraph. RichText stores each distinct format once and an index to
 * it per unit. Every edit must keep these in step: one index per unit, and one alignment more than
 * there are breaks. WriteRtf builds the body before the header, because the body determines which
 * fonts and colours the header lists.
 */
#include "platform/Richtext.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "platform/Codepage.h"

namespace quillory::platform {
namespace {

constexpr int32_t kShiftJisCharset = 128;
constexpr int32_t kAnsiCharset = 0;
constexpr int32_t kMaxFallbackSkip = 16;
constexpr char16_t kBreak = u'\r';

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Code-page bytes of `\'hh` escapes and raw high bytes: Shift-JIS fonts and documents in code page 932
// decode as CP932, ANSI fonts of other documents as Latin-1. Sequences CP932 cannot decode are dropped.
std::u16string DecodeBytes(std::string_view bytes, bool cp932) {
  std::u16string out;
  if (cp932) {
    for (char16_t c : Utf8ToUtf16(Cp932ToUtf8(bytes)))
      if (c != u'\uFFFD') out += c;
  } else {
    // Through uint8_t first, since a signed char would turn byte E9 into U+FFE9 instead of U+00E9.
    for (char b : bytes) out += static_cast<char16_t>(static_cast<uint8_t>(b));
  }
  return out;
}

// Charset 0 means Latin-1 even in a code page 932 document; the document's code page decides only
// for charsets other than 0 and 128.
bool UsesCp932(int32_t charset, int32_t documentCodePage) {
  if (charset == kShiftJisCharset) return true;
  if (charset == kAnsiCharset) return false;
  return documentCodePage == 932;
}

struct FontEntry {
  std::string name;
  int32_t charset = kShiftJisCharset;
  int32_t pitch = 0;
};

// Where a group's characters go. Skip drops characters and breaks, and nested groups start with it
// too.
enum class Dest { Text, FontTable, ColourTable, Skip };

// What a group inherits from its parent.
struct GroupState {
  Dest dest = Dest::Text;
  int32_t font = -1;  // -1: the document's default font
  int32_t halfPoints = 24;
  bool bold = false, italic = false, underline = false, strikeOut = false;
  int32_t colour = 0;
  int32_t fallbackCount = 1;  // \uc
  TextAlign align = TextAlign::Left;
};

class RtfReader {
 public:
  explicit RtfReader(std::string_view rtf) : rtf_(rtf) {}

  // Reads the document into the three parallel outputs; `endFormat` is the format of the document's
  // final paragraph mark.
  void Read(std::u16string& text, std::vector<CharFormat>& formats, std::vector<TextAlign>& aligns,
            CharFormat& endFormat) {
    std::vector<GroupState> stack;
    size_t pos = 0;
    GroupState state;
    while (pos < rtf_.size()) {
      const char c = rtf_[pos];
      if (c == '{') {
        FlushBytes(state);
        skip_ = 0;
        if (static_cast<int32_t>(stack.size()) >= RichText::kMaxGroupDepth) {
          pos = SkipGroup(pos);
          continue;
        }
        stack.push_back(state);
        ++pos;
        // A "\*" counts only directly after the brace. With the brace at 10 this holds 11;
        // ControlWord has read up to 13 after the star, and 13 - 2 matches.
        skipIfStarred_ = pos;
      } else if (c == '}') {
        FlushBytes(state);
        skip_ = 0;
        ++pos;
        // Ends an entry that had no ";". After a normal "Name;" the name is already empty, and
        // ending it again would overwrite the stored font with a blank one.
        if (state.dest == Dest::FontTable && !fontName_.empty()) EndFontEntry();
        if (stack.empty()) break;
        // Leaves without restoring the parent's state, because the code after the loop takes the
        // last paragraph's alignment and format from the state at this point.
        if (stack.size() == 1) break;  // the document's own group closes
        state = stack.back();
        stack.pop_back();
      } else if (c == '\\') {
        pos = ControlWord(pos, state);
      } else {
        ++pos;
        // Line ends in the source are not text. The gathered bytes are not flushed here, so a
        // two-byte character split over two source lines still decodes as one.
        if (c == '\r' || c == '\n') continue;
        if (skip_ > 0) {
          --skip_;
          continue;
        }
        if (static_cast<uint8_t>(c) >= 0x80) {
          bytes_ += c;
          continue;
        }
        FlushBytes(state);
        Literal(c, state);
      }
    }
    FlushBytes(state);
    // A break still pending at the end closes the last paragraph instead of starting another:
    // "a\par}" gives the text "a" with one alignment, while "a\par b}" gives "a", a break and "b"
    // with two.
    if (pendingBreak_) {
      aligns_.push_back(pendingAlign_);
      endFormat_ = pendingFormat_;
    } else {
      aligns_.push_back(state.align);
      endFormat_ = Resolve(state);
    }
    DropLoneHigh();
    text = std::move(text_);
    formats = std::move(formats_);
    aligns = std::move(aligns_);
    endFormat = endFormat_;
  }

 private:
  // Skips the group opening at `pos` with everything nested in it; returns the position after it.
  size_t SkipGroup(size_t pos) const {
    int64_t depth = 0;
    while (pos < rtf_.size()) {
      const char c = rtf_[pos++];
      // The character after a backslash is passed over, so an escaped brace does not change the
      // depth. A backslash at the very end can move pos past the text, hence the final min.
      if (c == '\\')
        ++pos;
      else if (c == '{')
        ++depth;
      else if (c == '}' && --depth == 0)
        break;
    }
    return std::min(pos, rtf_.size());
  }

  // Reads the control word or symbol at `pos` (a backslash) and acts on it; returns the position after
  // it and its delimiting space.
  size_t ControlWord(size_t pos, GroupState& state) {
    ++pos;
    if (pos >= rtf_.size()) return pos;
    const char first = rtf_[pos];
    if (first == '\'') {
      ++pos;
      const std::optional<uint8_t> byte = Hex(pos);
      // Without two hex digits only the backslash and quote are consumed, and what follows is read
      // as ordinary input.
      if (!byte) return pos;
      pos += 2;
      if (skip_ > 0) {
        --skip_;
        return pos;
      }
      // Only gathered here, since one character may take two escapes; FlushBytes decodes the run
      // when something else follows.
      if (state.dest == Dest::Text || state.dest == Dest::FontTable) bytes_ += static_cast<char>(*byte);
      return pos;
    }
    // Must come before the word acts: in "\'82\'a0\f1" the two bytes still belong to the font in
    // force before \f1.
    FlushBytes(state);
    if (!IsLetter(first)) {
      ++pos;
      if (first == '*') {
        // A destination this reader does not know: skip its group.
        if (skipIfStarred_ == pos - 2) state.dest = Dest::Skip;
        return pos;
      }
      if (skip_ > 0) {
        --skip_;
        return pos;
      }
      if (first == '\\' || first == '{' || first == '}')
        Literal(first, state);
      else if (first == '~')
        Append(u'\u00A0', state);
      else if (first == '_')
        Append(u'\u2011', state);
      else if (first == '\r' || first == '\n')
        Break(state);
      return pos;
    }
    const size_t start = pos;
    while (pos < rtf_.size() && IsLetter(rtf_[pos]) && pos - start < 32) ++pos;
    const std::string_view word = rtf_.substr(start, pos - start);
    std::optional<int32_t> param;
    if (pos < rtf_.size() && (rtf_[pos] == '-' || IsDigit(rtf_[pos]))) {
      const bool negative = rtf_[pos] == '-';
      if (negative) ++pos;
      int64_t value = 0;
      while (pos < rtf_.size() && IsDigit(rtf_[pos])) {
        // Saturates at 2147483648, one above INT32_MAX, so that a negative number can still reach
        // INT32_MIN and a long run of digits cannot overflow.
        value = std::min<int64_t>(value * 10 + (rtf_[pos] - '0'), int64_t{INT32_MAX} + 1);
        ++pos;
      }
      param = static_cast<int32_t>(std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
    }
    if (pos < rtf_.size() && rtf_[pos] == ' ') ++pos;
    // A whole control word, with its number and space, counts as one fallback character and has no
    // effect.
    if (skip_ > 0) {
      --skip_;
      return pos;
    }
    Word(word, param, state);
    return pos;
  }

  void Word(std::string_view word, std::optional<int32_t> param, GroupState& state) {
    // A word without a number acts as if it had 1, so "\b" turns bold on and "\b0" turns it off.
    // Words for which 1 would be a wrong guess test param itself.
    const int32_t n = param.value_or(1);
    if (word == "fonttbl") {
      state.dest = Dest::FontTable;
    } else if (word == "colortbl") {
      state.dest = Dest::ColourTable;
      colourSeen_ = false;
    } else if (word == "stylesheet" || word == "info" || word == "pict" || word == "object" ||
               word == "header" || word == "footer" || word == "footnote" || word == "headerl" ||
               word == "headerr" || word == "headerf" || word == "footerl" || word == "footerr" ||
               word == "footerf") {
      state.dest = Dest::Skip;
    } else if (word == "ansicpg") {
      if (param) codePage_ = *param;
    } else if (word == "deff") {
      if (param) defaultFont_ = *param;
    } else if (word == "f") {
      if (state.dest == Dest::FontTable) {
        // A new number while a name is still held means the entry before it had no ";"; it is
        // stored before its number is overwritten.
        if (!fontName_.empty()) EndFontEntry();
        entryNumber_ = n;
        entry_ = FontEntry{};
      } else {
        state.font = n;
      }
    } else if (word == "fcharset") {
      entry_.charset = n;
    } else if (word == "fprq") {
      entry_.pitch = n;
    } else if (word == "red" || word == "green" || word == "blue") {
      const uint32_t v = static_cast<uint32_t>(std::clamp(n, 0, 255));
      // Colours are held as 0xRRGGBB: \red255\green128\blue0 gives 0xFF8000. Each part replaces
      // only its own byte, so their order does not matter.
      const int shift = word == "red" ? 16 : word == "green" ? 8 : 0;
      entryColour_ = (entryColour_ & ~(0xFFu << shift)) | v << shift;
      colourSeen_ = true;
    } else if (word == "fs") {
      if (n > 0) state.halfPoints = std::min(n, CharFormat::kMaxHalfPoints);
    } else if (word == "b") {
      state.bold = n != 0;
    } else if (word == "i") {
      state.italic = n != 0;
    } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" || word == "ulth" ||
               word == "uldash") {
      state.underline = n != 0;
    } else if (word == "ulnone") {
      state.underline = false;
    } else if (word == "strike") {
      state.strikeOut = n != 0;
    } else if (word == "cf") {
      state.colour = n;
    } else if (word == "plain") {
      // Resets the character format only; alignment, destination and fallback count stay as they
      // are.
      const GroupState fresh;
      state.font = fresh.font, state.halfPoints = fresh.halfPoints, state.colour = fresh.colour;
      state.bold = state.italic = state.underline = state.strikeOut = false;
    } else if (word == "pard") {
      state.align = TextAlign::Left;
    } else if (word == "ql" || word == "qj") {
      state.align = TextAlign::Left;
    } else if (word == "qc") {
      state.align = TextAlign::Center;
    } else if (word == "qr") {
      state.align = TextAlign::Right;
    } else if (word == "par" || word == "line") {
      Break(state);
    } else if (word == "tab") {
      Append(u'\t', state);
    } else if (word == "uc") {
      if (param && *param >= 0) state.fallbackCount = std::min(*param, kMaxFallbackSkip);
    } else if (word == "u") {
      // Units above 32767 are usually written as negative numbers: -10179 + 65536 is 0xD83D. A
      // number out of range adds nothing, but its fallback is skipped all the same.
      if (param && *param >= -32768 && *param <= 65535) {
        Append(static_cast<char16_t>(*param < 0 ? *param + 65536 : *param), state);
      }
      skip_ = state.fallbackCount;
    }
  }

  void Literal(char c, GroupState& state) {
    if (state.dest == Dest::FontTable) {
      if (c == ';')
        EndFontEntry();
      else
        Append(static_cast<char16_t>(c), state);
    } else if (state.dest == Dest::ColourTable) {
      if (c == ';') {
        // An entry without any colour word is stored as null, so the usual leading ";" takes index
        // 0 and \cf1 means the first real colour.
        colours_.push_back(colourSeen_ ? std::optional<uint32_t>(entryColour_) : std::nullopt);
        entryColour_ = 0;
        colourSeen_ = false;
      }
    } else {
      Append(static_cast<char16_t>(c), state);
    }
  }

  void FlushBytes(const GroupState& state) {
    if (bytes_.empty()) return;
    const std::string bytes = std::move(bytes_);
    // Emptied before the Append calls, so that the same bytes are not decoded again at the next
    // flush.
    bytes_.clear();
    const FontEntry* font = FontOf(state);
    // A font name is decoded with the charset of the entry being read, so \fcharset has to stand
    // before the name.
    const int32_t charset = state.dest == Dest::FontTable ? entry_.charset
                            : font                        ? font->charset
                                                          : kShiftJisCharset;
    for (char16_t c : DecodeBytes(bytes, UsesCp932(charset, codePage_))) Append(c, state);
  }

  void EndFontEntry() {
    entry_.name = Utf16ToUtf8(fontName_);
    fonts_[entryNumber_] = entry_;
    fontName_.clear();
    entry_ = FontEntry{};
  }

  const FontEntry* FontOf(const GroupState& state) const {
    // An unknown font number falls back to the default font. The result is null when that is not
    // in the table either, and Resolve then keeps the CharFormat defaults.
    auto it = fonts_.find(state.font < 0 ? defaultFont_ : state.font);
    if (it == fonts_.end()) it = fonts_.find(defaultFont_);
    return it == fonts_.end() ? nullptr : &it->second;
  }

  CharFormat Resolve(const GroupState& state) const {
    CharFormat f;
    if (const FontEntry* font = FontOf(state))
      f.fontName = font->name, f.charset = font->charset, f.pitch = font->pitch;
    f.halfPoints = state.halfPoints;
    f.bold = state.bold, f.italic = state.italic, f.underline = state.underline,
    f.strikeOut = state.strikeOut;
    if (state.colour >= 0 && static_cast<size_t>(state.colour) < colours_.size() &&
        colours_[static_cast<size_t>(state.colour)])
      f.colour = *colours_[static_cast<size_t>(state.colour)];
    return f;
  }

  void Break(const GroupState& state) {
    if (state.dest != Dest::Text) return;
    // Commits an earlier pending break first, so two \par in a row keep the empty paragraph
    // between them.
    FlushBreak();
    pendingBreak_ = true;
    pendingAlign_ = state.align;
    // Format and alignment are taken now, since the state may change before the next character
    // commits the break.
    pendingFormat_ = Resolve(state);
  }

  void FlushBreak() {
    if (!pendingBreak_) return;
    pendingBreak_ = false;
    DropLoneHigh();
    text_ += kBreak;
    formats_.push_back(pendingFormat_);
    aligns_.push_back(pendingAlign_);
  }

  // Appends one UTF-16 unit to the text or the font name; control characters other than the tab and
  // surrogates that are not part of a pair are dropped.
  void Append(char16_t c, const GroupState& state) {
    if (c < 0x20 && c != u'\t') return;
    if (state.dest == Dest::FontTable) fontName_ += c;
    if (state.dest != Dest::Text) return;
    FlushBreak();
    if (IsLowSurrogate(c) && (text_.empty() || !IsHighSurrogate(text_.back()) || !highOpen_)) return;
    if (!IsLowSurrogate(c)) DropLoneHigh();
    text_ += c;
    formats_.push_back(Resolve(state));
    highOpen_ = IsHighSurrogate(c);
  }

  void DropLoneHigh() {
    // Text and formats shrink together to stay parallel.
    if (highOpen_ && !text_.empty() && IsHighSurrogate(text_.back())) {
      text_.pop_back();
      formats_.pop_back();
    }
    highOpen_ = false;
  }

  std::optional<uint8_t> Hex(size_t pos) const {
    if (pos + 2 > rtf_.size()) return std::nullopt;
    const int hi = HexDigit(rtf_[pos]), lo = HexDigit(rtf_[pos + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    return static_cast<uint8_t>(hi << 4 | lo);
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  std::string_view rtf_;
  size_t skipIfStarred_ = SIZE_MAX;  // where "\*" marks the group just opened as skippable
  int32_t skip_ = 0;                 // fallback characters of a \u still to skip
  std::string bytes_;                // code-page bytes not yet decoded
  int32_t codePage_ = 932;
  int32_t defaultFont_ = 0;
  std::map<int32_t, FontEntry> fonts_;
  int32_t entryNumber_ = 0;
  FontEntry entry_;
  std::u16string fontName_;
  std::vector<std::optional<uint32_t>> colours_;  // null: "auto"
  uint32_t entryColour_ = 0;
  bool colourSeen_ = false;
  bool highOpen_ = false;
  bool pendingBreak_ = false;
  TextAlign pendingAlign_ = TextAlign::Left;
  CharFormat pendingFormat_;
  std::u16string text_;
  std::vector<CharFormat> formats_;
  std::vector<TextAlign> aligns_;
  CharFormat endFormat_;
};

void AppendNumber(std::string& out, std::string_view word, int64_t n) {
  out += '\\';
  out += word;
  out += std::to_string(n);
}

// Text as RTF: ASCII as itself, characters CP932 holds (and gives back unchanged) as `\'hh` when the font
// uses that code page, anything else as `\uN?`. In a font name the ";" that would end it is escaped.
void AppendText(std::string& out, std::u16string_view text, bool cp932, bool fontName = false) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // The reader treats a plain ";" as the end of the entry, whereas an escaped byte goes through
    // the decoder straight into the name.
    if (fontName && c == u';') {
      out += "\\'3b";
      continue;
    }
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
      continue;
    }
    if (c == u'\t') {
      // The space ends the control word; without it, a following letter would be read as part of
      // the word.
      out += "\\tab ";
      continue;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    if (cp932 && !IsHighSurrogate(c) && !IsLowSurrogate(c)) {
      size_t replaced = 0;
      const std::string utf8 = Utf16ToUtf8(std::u16string_view(&text[i], 1));
      const std::string bytes = Utf8ToCp932(utf8, &replaced);
      if (replaced == 0 && Cp932ToUtf8(bytes) == utf8) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (char b : bytes) {
          const auto v = static_cast<uint8_t>(b);
          out += "\\'";
          out += kHex[v >> 4];
          out += kHex[v & 15];
        }
        continue;
      }
    }
    AppendNumber(out, "u", static_cast<int16_t>(c));
    out += '?';
  }
}

// [start, start + length) clipped to a text of `size` characters, as start and end.
std::pair<int32_t, int32_t> ClipRange(int32_t start, int32_t length, int32_t size) {
  start = std::clamp(start, 0, size);
  // Added in 64 bits, so a length of INT32_MAX means "to the end" without overflow: 5 with that
  // length in a text of 8 gives 5 and 8. A negative length gives an empty range.
  return {start, static_cast<int32_t>(std::clamp<int64_t>(int64_t{start} + length, start, size))};
}

}  // namespace

void CharFormat::SetPoints(double points) {
  // Only whole points are kept: 10.5 becomes 10 points, stored as 20 half points, and anything
  // below 1 becomes 2.
  const double limit = kMaxHalfPoints / 2;
  const double held = points >= 1 ? std::min(points, limit) : 1;  // NaN fails the test and gives 1
  halfPoints = static_cast<int32_t>(held) * 2;
}

bool RichText::ReadRtf(std::string_view rtf) {
  // Runs before the header test, so refused input leaves an empty text with default_ unchanged.
  Clear();
  if (rtf.substr(0, 5) != "{\\rtf") return false;
  std::u16string text;
  std::vector<CharFormat> formats;
  std::vector<TextAlign> aligns;
  CharFormat end;
  RtfReader(rtf).Read(text, formats, aligns, end);
  text_ = std::move(text);
  formatOf_.reserve(formats.size());
  for (const CharFormat& f : formats) formatOf_.push_back(Intern(f));
  aligns_ = std::move(aligns);
  default_ = end;
  return true;
}

std::string RichText::WriteRtf() const {
  std::vector<CharFormat> fonts;  // distinct font name, charset and pitch, in order of first use
  std::vector<uint32_t> colours;
  const auto fontIndex = [&](const CharFormat& f) {
    // Compares only what a font table entry holds, so formats differing in size or style share one
    // font.
    for (size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i].fontName == f.fontName && fonts[i].charset == f.charset && fonts[i].pitch == f.pitch)
        return static_cast<int64_t>(i);
    fonts.push_back(f);
    return static_cast<int64_t>(fonts.size() - 1);
  };
  const auto colourIndex = [&](uint32_t c) {
    const auto it = std::find(colours.begin(), colours.end(), c);
    // Results are one higher than the place in the list, because entry 0 of the written table is
    // the empty automatic colour.
    if (it != colours.end()) return static_cast<int64_t>(it - colours.begin()) + 1;
    colours.push_back(c);
    return static_cast<int64_t>(colours.size());
  };
  // Registered first so that the default font gets number 0, which \deff0 in the header names.
  fontIndex(default_);
  colourIndex(default_.colour);

  std::string body;
  const CharFormat* current = nullptr;
  const auto setFormat = [&](const CharFormat& f) {
    // Nothing is written while the format stays the same, even across paragraphs; \pard leaves the
    // character format alone. Otherwise \plain clears the old styles, so only those that are on
    // need writing.
    if (current && *current == f) return;
    current = &f;
    body += "\\plain";
    AppendNumber(body, "f", fontIndex(f));
    AppendNumber(body, "fs", f.halfPoints);
    AppendNumber(body, "cf", colourIndex(f.colour));
    if (f.bold) body += "\\b";
    if (f.italic) body += "\\i";
    if (f.underline) body += "\\ul";
    if (f.strikeOut) body += "\\strike";
    body += ' ';
  };
  const std::vector<TextLine> lines = Lines();
  for (const TextLine& line : lines) {
    body += "\\pard";
    if (line.align == TextAlign::Center) body += "\\qc";
    if (line.align == TextAlign::Right) body += "\\qr";
    body += ' ';
    int32_t i = line.start;
    const int32_t end = line.start + line.length;
    while (i < end) {
      // Extends the run while the index stays the same. Comparing indexes is enough, since equal
      // formats share one.
      int32_t j = i + 1;
      while (j < end && formatOf_[j] == formatOf_[i]) ++j;
      const CharFormat& f = formats_[formatOf_[i]];
      setFormat(f);
      AppendText(body, std::u16string_view(text_).substr(i, j - i), UsesCp932(f.charset, 932));
      i = j;
    }
    // The paragraph mark carries a format too: the break's, or the default one at the end.
    setFormat(end < Length() ? formats_[formatOf_[end]] : default_);
    // The last paragraph gets its mark too; on reading, that final \par does not add an empty
    // paragraph.
    body += "\\par\r\n";
  }

  std::string out = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl";
  for (size_t i = 0; i < fonts.size(); ++i) {
    out += '{';
    AppendNumber(out, "f", static_cast<int64_t>(i));
    out += "\\fnil";
    // Before the name, because the reader needs the charset to decode the name's bytes.
    AppendNumber(out, "fcharset", fonts[i].charset);
    if (fonts[i].pitch != 0) AppendNumber(out, "fprq", fonts[i].pitch);
    out += ' ';
    AppendText(out, Utf8ToUtf16(fonts[i].fontName), UsesCp932(fonts[i].charset, 932), true);
    out += ";}";
  }
  out += "}\r\n{\\colortbl ;";
  for (uint32_t c : colours) {
    AppendNumber(out, "red", c >> 16 & 0xFF);
    AppendNumber(out, "green", c >> 8 & 0xFF);
    AppendNumber(out, "blue", c & 0xFF);
    out += ';';
  }
  out += "}\r\n\\uc1";
  out += body;
  out += "}\r\n";
  return out;
}

void RichText::SetPlainText(std::u16string_view text) {
  // The caller's text must not point into this object's own text, which is emptied here. default_
  // survives and becomes the format of every unit.
  Clear();
  const uint32_t format = Intern(default_);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // CR LF, a lone CR and a lone LF each make one break; a break at the end leaves an empty
      // last paragraph.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      c = kBreak;
      aligns_.push_back(TextAlign::Left);
    }
    text_ += c;
    formatOf_.push_back(format);
  }
}

std::u16string RichText::PlainText() const {
  std::u16string out;
  out.reserve(text_.size());
  for (char16_t c : text_) {
    out += c;
    if (c == kBreak) out += u'\n';
  }
  return out;
}

const CharFormat& RichText::FormatAt(int32_t pos) const {
  if (text_.empty()) return default_;
  // Positions outside the text give the nearest unit's format, so Length() gives the last one's.
  // Use the reference before the next edit, which may move or clear formats_.
  return formats_[formatOf_[static_cast<size_t>(std::clamp(pos, 0, Length() - 1))]];
}

std::vector<TextLine> RichText::Lines() const {
  std::vector<TextLine> lines;
  int32_t start = 0;
  // Runs one step past the end to add the last line, which has no break. The text "a", break, "b"
  // gives start 0 length 1 and start 2 length 1; the break is in neither.
  for (int32_t i = 0; i <= Length(); ++i) {
    if (i < Length() && text_[i] != kBreak) continue;
    lines.push_back({start, i - start, aligns_[lines.size()]});
    start = i + 1;
  }
  return lines;
}

void RichText::Delete(int32_t start, int32_t length) {
  int32_t end = 0;
  std::tie(start, end) = ClipRange(start, length, Length());
  const auto paragraph = std::count(text_.begin(), text_.begin() + start, kBreak);
  const auto breaks = std::count(text_.begin() + start, text_.begin() + end, kBreak);
  // Joined paragraphs take the alignment of the last one: deleting the break between a centred and
  // a right-aligned paragraph leaves a right-aligned one. Both counts need the text as it was, so
  // the text is erased afterwards.
  aligns_.erase(aligns_.begin() + paragraph, aligns_.begin() + paragraph + breaks);
  text_.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
  formatOf_.erase(formatOf_.begin() + start, formatOf_.begin() + end);
}

void RichText::ChangeFormat(int32_t start, int32_t length, const std::function<void(CharFormat&)>& edit) {
  int32_t end = 0;
  std::tie(start, end) = ClipRange(start, length, Length());
  std::map<uint32_t, uint32_t> changed;  // each format in the range is edited once
  for (int32_t i = start; i < end; ++i) {
    auto it = changed.find(formatOf_[i]);
    if (it == changed.end()) {
      // A copy, because other units may share the stored format and Intern may move the array. The
      // edited format gets its own index, and units outside the range keep the old one.
      CharFormat f = formats_[formatOf_[i]];
      edit(f);
      it = changed.emplace(formatOf_[i], Intern(f)).first;
    }
    formatOf_[i] = it->second;
  }
}

void RichText::SetAlign(int32_t start, int32_t length, TextAlign align) {
  int32_t end = 0;
  std::tie(start, end) = ClipRange(start, length, Length());
  const auto first = std::count(text_.begin(), text_.begin() + start, kBreak);
  // Both ends count, so an empty range still sets the paragraph it stands in, and a range ending
  // just after a break includes the paragraph that follows.
  const auto last = first + std::count(text_.begin() + start, text_.begin() + end, kBreak);
  for (auto p = first; p <= last; ++p) aligns_[static_cast<size_t>(p)] = align;
}

bool RichText::operator==(const RichText& other) const {
  if (text_ != other.text_ || aligns_ != other.aligns_ || !(default_ == other.default_)) return false;
  // Compared by value, since the indexes depend on the order in which formats were first used.
  for (size_t i = 0; i < text_.size(); ++i)
    if (!(formats_[formatOf_[i]] == other.formats_[other.formatOf_[i]])) return false;
  return true;
}

void RichText::Clear() {
  text_.clear();
  formats_.clear();
  formatIndex_.clear();
  formatOf_.clear();
  // Even an empty text has one paragraph, and Lines reads its alignment.
  aligns_.assign(1, TextAlign::Left);
}

uint32_t RichText::Intern(const CharFormat& format) {
  // The size before adding is the index a new format will get; for a known format emplace changes
  // nothing and the old index is returned.
  const auto [it, added] = formatIndex_.emplace(format, static_cast<uint32_t>(formats_.size()));
  if (added) formats_.push_back(format);
  return it->second;
}

}  // namespace quillory::platform
