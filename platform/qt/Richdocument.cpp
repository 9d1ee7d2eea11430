/*
 * Converts a rich text model to a QTextDocument and back. Going out, RichTextToDocument rebuilds
 * the document through one cursor, with a block for each model line and one insert for each run of
 * equal format. Coming back, RichTextFromDocument sets the whole plain text first and then lays
 * formats over it by position. Both directions pass character formats through ToQtFormat and
 * FromQtFormat, and the model's default format travels as a property of the document object.
 */
#include "platform/qt/Richdocument.h"

#include <QBrush>
#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>
#include <cmath>
#include <string>

#include "platform/Textengine.h"

namespace quillory::platform {
namespace {

// The model's fields that a Qt format has no place for.
constexpr int kCharsetProperty = QTextFormat::UserProperty + 1;
constexpr int kPitchProperty = QTextFormat::UserProperty + 2;
// The document keeps the model's default format, so a round trip gives back an equal model.
constexpr char kDefaultFormatProperty[] = "quilloryDefaultFormat";

Qt::Alignment ToQtAlign(TextAlign align) {
  switch (align) {
    case TextAlign::Center:
      return Qt::AlignHCenter;
    case TextAlign::Right:
      return Qt::AlignRight;
    case TextAlign::Left:
      break;
  }
  return Qt::AlignLeft;
}

// Qt::Alignment is a set of flags, so bits are tested instead of comparing the whole value.
// Justified or purely vertical alignments come back as Left.
TextAlign FromQtAlign(Qt::Alignment align) {
  if (align & Qt::AlignHCenter) return TextAlign::Center;
  if (align & Qt::AlignRight) return TextAlign::Right;
  return TextAlign::Left;
}

QTextBlockFormat BlockFormatOf(TextAlign align) {
  QTextBlockFormat format;
  format.setAlignment(ToQtAlign(align));
  return format;
}

// The model's text has u'\r' at every break; a line separator of the control breaks a paragraph too.
bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029; }

}  // namespace

QTextCharFormat ToQtFormat(const CharFormat& format) {
  QTextCharFormat q;
  // The control draws with the installed family that stands in for a Windows name; the name itself
  // stays first, as the model's.
  QStringList families{QString::fromStdString(format.fontName)};
  const std::string shown = FontFamilyFor(format.fontName);
  if (shown != format.fontName) families << QString::fromStdString(shown);
  q.setFontFamilies(families);
  // Qt counts in points: 21 half points become 10.5 here, and FromQtFormat doubles and rounds that
  // to 21 again.
  q.setFontPointSize(format.halfPoints / 2.0);
  q.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
  q.setFontItalic(format.italic);
  q.setFontUnderline(format.underline);
  q.setFontStrikeOut(format.strikeOut);
  // The colour is packed as 0xRRGGBB, so 0xFF8000 gives red 255, green 128 and blue 0.
  q.setForeground(QBrush(
      QColor::fromRgb((format.colour >> 16) & 0xFF, (format.colour >> 8) & 0xFF, format.colour & 0xFF)));
  q.setProperty(kCharsetProperty, format.charset);
  q.setProperty(kPitchProperty, format.pitch);
  return q;
}

// A family, size, colour, character set or pitch that the Qt format lacks keeps the value of a
// fresh CharFormat. The four styles are taken from Qt in any case.
CharFormat FromQtFormat(const QTextCharFormat& q) {
  CharFormat format;
  const QStringList families = q.fontFamilies().toStringList();
  if (!families.isEmpty() && !families.front().isEmpty()) format.fontName = families.front().toStdString();
  const double points = q.fontPointSize();
  if (points > 0 && std::isfinite(points)) {
    const double half = std::round(points * 2);
    // The limits are applied while the size is still a double, so a huge value cannot overflow the
    // cast. A size of 0.3 points doubles to 0.6, rounds to 1 and is raised to 2.
    format.halfPoints = half < 2                            ? 2
                        : half > CharFormat::kMaxHalfPoints ? CharFormat::kMaxHalfPoints
                                                            : static_cast<int32_t>(half);
  }
  format.bold = q.fontWeight() >= QFont::DemiBold;
  format.italic = q.fontItalic();
  format.underline = q.fontUnderline();
  format.strikeOut = q.fontStrikeOut();
  // An unset foreground would read as the black of a default QBrush, so the property is tested
  // before its colour is taken.
  if (q.hasProperty(QTextFormat::ForegroundBrush)) {
    const QColor c = q.foreground().color();
    format.colour = static_cast<uint32_t>(c.red()) << 16 | static_cast<uint32_t>(c.green()) << 8 |
                    static_cast<uint32_t>(c.blue());
  }
  if (q.hasProperty(kCharsetProperty)) format.charset = q.intProperty(kCharsetProperty);
  if (q.hasProperty(kPitchProperty)) format.pitch = q.intProperty(kPitchProperty);
  return format;
}

void RichTextToDocument(const RichText& text, QTextDocument& document) {
  // This is a property of the QObject and not content, so the clear() that follows leaves it in
  // place.
  document.setProperty(kDefaultFormatProperty,
                       QVariant::fromValue<QTextFormat>(ToQtFormat(text.DefaultFormat())));
  document.clear();
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  const std::u16string& chars = text.Characters();
  const std::vector<TextLine> lines = text.Lines();
  const QTextCharFormat empty = ToQtFormat(text.Length() == 0 ? text.DefaultFormat() : text.FormatAt(0));
  // A cleared document already holds one block, so the first line formats that block and only
  // later lines insert one. This relies on Lines() giving at least one line even for empty text.
  cursor.setBlockFormat(BlockFormatOf(lines.front().align));
  cursor.setBlockCharFormat(empty);
  cursor.setCharFormat(empty);
  for (size_t i = 0; i < lines.size(); ++i) {
    const TextLine& line = lines[i];
    // The break before this line sits at line.start - 1. Its format becomes the new block's
    // character format, which is where RichTextFromDocument looks for it.
    if (i > 0) cursor.insertBlock(BlockFormatOf(line.align), ToQtFormat(text.FormatAt(line.start - 1)));
    int32_t run = line.start;
    // The loop runs one position past the line so that the last run is flushed there, without
    // reading a format at that position. With "aabb" in two formats, [0,2) is inserted at pos 2
    // and [2,4) at pos 4; an empty line inserts nothing.
    for (int32_t pos = line.start; pos <= line.start + line.length; ++pos) {
      const bool end = pos == line.start + line.length;
      if (!end && text.FormatAt(pos) == text.FormatAt(run)) continue;
      if (pos > run) {
        const std::u16string_view piece(chars.data() + run, static_cast<size_t>(pos - run));
        cursor.insertText(QString::fromUtf16(piece.data(), static_cast<qsizetype>(piece.size())),
                          ToQtFormat(text.FormatAt(run)));
      }
      run = pos;
    }
  }
  cursor.endEditBlock();
}

RichText RichTextFromDocument(const QTextDocument& document) {
  RichText text;
  const QVariant stored = document.property(kDefaultFormatProperty);
  if (stored.isValid()) text.SetDefaultFormat(FromQtFormat(stored.value<QTextFormat>().toCharFormat()));
  std::u16string chars;
  // The raw text leaves out the document's own last paragraph break, which is no character.
  for (const QChar c : document.toRawText()) chars.push_back(IsBreak(c.unicode()) ? u'\r' : c.unicode());
  // The text must be in place before formats and alignments are applied by position. Breaks were
  // replaced one for one, so Qt's positions still fit.
  text.SetPlainText(chars);
  int32_t paragraph = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++paragraph) {
    const int32_t start = block.position();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const CharFormat format = FromQtFormat(fragment.charFormat());
      text.ChangeFormat(fragment.position(), fragment.length(), [&format](CharFormat& f) { f = format; });
    }
    // The break after a paragraph carries the format of the paragraph's own character format.
    if (block.next().isValid()) {
      // A block's length counts its separator: in "ab\rcd" the first block starts at 0 with length
      // 3, so its break is at 2.
      const CharFormat format = FromQtFormat(block.next().charFormat());
      text.ChangeFormat(start + block.length() - 1, 1, [&format](CharFormat& f) { f = format; });
    }
    text.SetAlign(start, 0, FromQtAlign(block.blockFormat().alignment()));
  }
  return text;
}

}  // namespace quillory::platform
