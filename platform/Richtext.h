// The text model that stands in for the rich-edit control: UTF-16 text with paragraph breaks, per-character
// attributes and per-paragraph alignment, read from and written to the RTF subset the boards store.
//
// Positions count UTF-16 code units as the control's selection does; a paragraph break counts as one
// character. The model never changes RTF bytes by itself: callers keep the bytes they read and write new
// ones only after an edit.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::platform {

enum class TextAlign : int32_t { Left = 0, Center = 1, Right = 2 };

// The attributes of one character as the control's selection reports them.
struct CharFormat {
  // The largest size, in half points: 999 points, where the editor's own size steps stop. No real text
  // needs more (its character cell is 1332 pixels, taller than most boards), and the work of drawing an
  // automatically sized text grows with the square of its size up to the measured 8192 pixels a side: a
  // text of sixteen characters at 1638 points, the rich-edit control's own limit, took a second a render.
  // Larger sizes from files, scripts and the size box are held here.
  static constexpr int32_t kMaxHalfPoints = 1998;

  std::string fontName = "ＭＳ ゴシック";  // UTF-8, as the RTF font table names it
  int32_t charset = 128;                   // \fcharset of the font (128: Shift-JIS)
  int32_t pitch = 0;                       // \fprq of the font: 0 default, 1 fixed, 2 variable
  int32_t halfPoints = 20;                 // \fs: the size in half points
  bool bold = false, italic = false, underline = false, strikeOut = false;
  uint32_t colour = 0;  // 0x00RRGGBB

  int32_t Points() const { return halfPoints / 2; }
  // Sets the size to whole `points`, held within 1 point and what the control accepts (NaN: 1 point).
  void SetPoints(double points);
  auto operator<=>(const CharFormat&) const = default;
};

// One paragraph: where it starts, its length without the break, and its alignment.
struct TextLine {
  int32_t start = 0;
  int32_t length = 0;
  TextAlign align = TextAlign::Left;
};

class RichText {
 public:
  // Replaces the content with the RTF document in `rtf` (outside bytes). Returns false and leaves the
  // content empty when the bytes do not begin an RTF document. Damage inside a document never fails:
  // groups nested deeper than kMaxGroupDepth are skipped, font and colour indexes outside the tables take
  // the default font and colour, bad `\'hh` and `\uN` escapes are dropped; what was read up to the end of
  // the bytes is kept. Costs one pass over the bytes.
  bool ReadRtf(std::string_view rtf);
  // The content as an RTF document (code page 932) that ReadRtf reads back to an equal model.
  std::string WriteRtf() const;

  // Replaces the content with plain text in the default format; "\r\n", "\r" and "\n" break paragraphs.
  void SetPlainText(std::u16string_view text);
  // The text with "\r\n" between paragraphs, as the control gives it.
  std::u16string PlainText() const;
  // The number of characters, each paragraph break counting one.
  int32_t Length() const { return static_cast<int32_t>(text_.size()); }
  // The characters with u'\r' at each paragraph break.
  const std::u16string& Characters() const { return text_; }

  // The format of the character at `pos` (clipped to the text); the default format for empty text.
  const CharFormat& FormatAt(int32_t pos) const;
  // The paragraphs in order; an empty text has one empty paragraph.
  std::vector<TextLine> Lines() const;

  // The format new text takes (the control's default attributes).
  const CharFormat& DefaultFormat() const { return default_; }
  void SetDefaultFormat(const CharFormat& format) { default_ = format; }

  // Deletes the characters in [start, start + length) (clipped); a deleted break joins two paragraphs,
  // which keep the second one's alignment (a paragraph's alignment lives in its break).
  void Delete(int32_t start, int32_t length);
  // Calls `edit` on the format of every character in [start, start + length) (clipped).
  void ChangeFormat(int32_t start, int32_t length, const std::function<void(CharFormat&)>& edit);
  // Sets the alignment of every paragraph that holds a character of [start, start + length].
  void SetAlign(int32_t start, int32_t length, TextAlign align);

  bool operator==(const RichText& other) const;

  // Groups nested deeper than this are skipped by the reader.
  static constexpr int32_t kMaxGroupDepth = 100;

 private:
  // Empties the text: one empty paragraph, aligned left.
  void Clear();
  // The index in formats_ of a format equal to `format`, added when new.
  uint32_t Intern(const CharFormat& format);

  std::u16string text_;
  std::vector<CharFormat> formats_;             // the distinct formats in use
  std::map<CharFormat, uint32_t> formatIndex_;  // each of formats_ with its index
  std::vector<uint32_t> formatOf_;  // per character of text_ (breaks included), an index in formats_
  std::vector<TextAlign> aligns_;   // one per paragraph
  CharFormat default_;
};

}  // namespace quillory::platform
