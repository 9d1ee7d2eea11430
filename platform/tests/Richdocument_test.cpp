// The converter between the text model and a Qt text document: every attribute and alignment survives a
// round trip both ways, and positions agree with the model's.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <string>

#include "platform/Richtext.h"
#include "platform/Textengine.h"
#include "platform/qt/Richdocument.h"

namespace quillory::platform {
namespace {

// Positions that `shape` uses count UTF-16 units of `text`, with each "\r\n" as one. A null
// `shape` leaves the plain text as it was set.
struct DocCase {
  const char* name;
  std::u16string text;
  void (*shape)(RichText&);
};

// The text is set before `shape` runs, because the ranges that `shape` changes must already exist.
RichText Shaped(const DocCase& c) {
  RichText text;
  text.SetPlainText(c.text);
  if (c.shape) c.shape(text);
  return text;
}

TEST(RichDocument, EveryAttributeAndAlignmentSurvivesARoundTrip) {
  const DocCase cases[] = {
      {"empty", u"", nullptr},
      {"plain", u"abc", nullptr},
      {"empty paragraphs", u"\r\n\r\nx\r\n", nullptr},
      {"styles per character", u"abcd",
       [](RichText& t) {
         t.ChangeFormat(0, 1, [](CharFormat& f) { f.bold = true; });
         t.ChangeFormat(1, 1, [](CharFormat& f) { f.italic = true; });
         t.ChangeFormat(2, 1, [](CharFormat& f) { f.underline = true; });
         t.ChangeFormat(3, 1, [](CharFormat& f) { f.strikeOut = true; });
       }},
      {"font, charset, pitch, odd half points, colour", u"日本x",
       [](RichText& t) {
         t.ChangeFormat(0, 2, [](CharFormat& f) {
           f.fontName = "ＭＳ 明朝";
           f.charset = 1;
           f.pitch = 2;
           // 31 half points are 15.5 points, so a converter that went through whole point sizes
           // would lose the half.
           f.halfPoints = 31;
           f.colour = 0x123456;
         });
       }},
      {"alignment per paragraph, break formats", u"left\r\ncentre\r\nright",
       [](RichText& t) {
         t.SetAlign(5, 0, TextAlign::Center);
         // "left" and its break take positions 0 to 4, "centre" and its break 5 to 11, so 13 lies
         // inside "right". A range of length 0 still aligns the paragraph it falls in.
         t.SetAlign(13, 0, TextAlign::Right);
         // Position 4 is the break after "left": a paragraph's end carries a format of its own,
         // which must survive too.
         t.ChangeFormat(4, 1, [](CharFormat& f) { f.halfPoints = 60; });
       }},
      {"a surrogate pair counts two", u"a\U0001F600b",
       [](RichText& t) { t.ChangeFormat(3, 1, [](CharFormat& f) { f.colour = 0xFF0000; }); }},
  };
  for (const DocCase& c : cases) {
    SCOPED_TRACE(c.name);
    RichText text = Shaped(c);
    // No case formats its text with these values, so a typing format that leaked into the
    // characters would show in the comparison.
    CharFormat typing;
    typing.halfPoints = 44;
    typing.colour = 0x00FF00;
    text.SetDefaultFormat(typing);
    QTextDocument document;
    RichTextToDocument(text, document);
    // Qt counts one closing paragraph separator even in an empty document, hence the minus one:
    // "a", the pair and "b" give 5 - 1 = 4.
    EXPECT_EQ(document.characterCount() - 1, text.Length());
    const RichText back = RichTextFromDocument(document);
    EXPECT_TRUE(back == text) << std::string(back.WriteRtf());
    EXPECT_EQ(back.WriteRtf(), text.WriteRtf());
  }
}

TEST(RichDocument, TypingIntoAnEmptyDocumentTakesTheModelsFormat) {
  RichText text;
  CharFormat red;
  red.colour = 0xFF0000;
  red.halfPoints = 80;
  text.SetDefaultFormat(red);
  text.SetPlainText(u"");
  QTextDocument document;
  RichTextToDocument(text, document);
  QTextCursor cursor(&document);
  // The cursor is given no format, so "Z" takes the one that the conversion left on the empty
  // block.
  cursor.insertText("Z");
  const RichText back = RichTextFromDocument(document);
  ASSERT_EQ(back.Length(), 1);
  EXPECT_EQ(back.FormatAt(0).colour, 0xFF0000u);
  EXPECT_EQ(back.FormatAt(0).halfPoints, 80);
}

// The alignments are set through Qt alone, so the reading direction is tested without the writing
// one.
TEST(RichDocument, TheControlsAlignmentsMapOntoTheModels) {
  QTextDocument document;
  QTextCursor cursor(&document);
  cursor.insertText("a");
  cursor.insertBlock();
  cursor.insertText("b");
  cursor.insertBlock();
  cursor.insertText("c");
  const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  int i = 0;
  // The document starts with one block and two were inserted, so `i` stays within the three
  // alignments.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++i) {
    QTextCursor at(block);
    QTextBlockFormat format;
    format.setAlignment(aligns[i]);
    at.setBlockFormat(format);
  }
  const std::vector<TextLine> lines = RichTextFromDocument(document).Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].align, TextAlign::Left);
  EXPECT_EQ(lines[1].align, TextAlign::Center);
  EXPECT_EQ(lines[2].align, TextAlign::Right);
}

TEST(RichDocument, TheControlDrawsAWindowsNameWithItsInstalledStandIn) {
  CharFormat gothic;
  gothic.fontName = "ＭＳ ゴシック";
  const QStringList families = ToQtFormat(gothic).fontFamilies().toStringList();
  ASSERT_EQ(families.size(), 2);
  EXPECT_EQ(families[0].toStdString(), "ＭＳ ゴシック");
  EXPECT_EQ(families[1].toStdString(), FontFamilyFor("ＭＳ ゴシック"));
  EXPECT_EQ(FromQtFormat(ToQtFormat(gothic)).fontName, "ＭＳ ゴシック");
}

}  // namespace
}  // namespace quillory::platform
