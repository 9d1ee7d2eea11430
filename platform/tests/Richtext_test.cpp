/*
 * Feeds RTF text to the reader and compares the resulting characters, lines and formats with
 * expected values. Positions count a paragraph break as one, although PlainText spells it "\r\n",
 * so formats, line starts and edit ranges share one numbering. A parameterised suite holds damaged
 * documents, which must still be accepted with whatever could be read. The remaining tests edit a
 * loaded text, or write it out and compare what is read back with the original.
 */
#include "platform/Richtext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace quillory::platform {
namespace {

// The stream is opened in binary so that line ends and high bytes arrive unchanged. A file that
// cannot be opened gives an empty string here, and the failure shows only in the test that uses
// it.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(QUILLORY_FIXTURES) + "/platform/rtf/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// EXPECT_TRUE is used because the ASSERT forms cannot stand in a function that returns a value. A
// refused document is reported here, and the test goes on with the text as it was left.
RichText Read(std::string_view rtf) {
  RichText text;
  EXPECT_TRUE(text.ReadRtf(rtf));
  return text;
}

TEST(Richtext, ReadsTheControlsDocument) {
  const RichText text = Read(Fixture("control.rtf"));
  EXPECT_EQ(text.PlainText(), u"あいうA\r\nBcde");
  const std::vector<TextLine> lines = text.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].start, 0);
  EXPECT_EQ(lines[0].length, 4);
  EXPECT_EQ(lines[0].align, TextAlign::Center);
  // The first line holds positions 0 to 3 and its break is position 4, so "B" is at 5 and the last
  // letter at 8.
  EXPECT_EQ(lines[1].start, 5);
  EXPECT_EQ(lines[1].length, 4);
  EXPECT_EQ(lines[1].align, TextAlign::Right);

  const CharFormat& a = text.FormatAt(0);
  EXPECT_EQ(a.fontName, "ＭＳ ゴシック");
  EXPECT_EQ(a.charset, 128);
  EXPECT_EQ(a.halfPoints, 100);
  EXPECT_EQ(a.Points(), 50);
  EXPECT_EQ(a.colour, 0u);
  EXPECT_FALSE(a.bold);
  const CharFormat& boldA = text.FormatAt(3);
  EXPECT_TRUE(boldA.bold);
  EXPECT_EQ(boldA.colour, 0xFF0000u);
  const CharFormat& b = text.FormatAt(5);
  EXPECT_EQ(b.fontName, "Arial");
  EXPECT_EQ(b.charset, 0);
  EXPECT_EQ(b.pitch, 2);
  EXPECT_EQ(b.halfPoints, 40);
  EXPECT_EQ(b.colour, 0x0000FFu);
  EXPECT_TRUE(b.italic);
  EXPECT_TRUE(text.FormatAt(7).underline);
  EXPECT_FALSE(text.FormatAt(7).italic);
  EXPECT_TRUE(text.FormatAt(8).strikeOut);
  EXPECT_FALSE(text.FormatAt(8).underline);
}

TEST(Richtext, SizesStopAt999Points) {
  RichText text;
  // Half-points are twice the points, so 1998 is exactly 999 points and the other three sizes lie
  // above the limit. The blank after each number only ends the control word, which puts the four
  // letters at positions 0 to 3.
  ASSERT_TRUE(text.ReadRtf("{\\rtf1\\fs1998 a\\fs1999 b\\fs3276 c\\fs99999999 d}"));
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(text.FormatAt(i).halfPoints, 1998) << i;
  for (double points : {999.0, 999.5, 1000.0, 1638.0, 16843009.0}) {
    CharFormat f;
    f.SetPoints(points);
    EXPECT_EQ(f.Points(), 999) << points;
  }
}

TEST(Richtext, ReadsUnicodeEscapesAndSkipsTheirFallbacks) {
  const RichText text = Read(Fixture("unicode.rtf"));
  EXPECT_EQ(text.PlainText(), u"x€y😀z日w");
}

TEST(Richtext, RefusesBytesThatAreNoDocument) {
  RichText text;
  // The earlier text makes it visible that a refused read empties the object. Even an empty text
  // has one line.
  text.SetPlainText(u"old");
  EXPECT_FALSE(text.ReadRtf("plain words"));
  EXPECT_EQ(text.Length(), 0);
  EXPECT_EQ(text.Lines().size(), 1u);
}

struct DamageCase {
  const char* name;
  std::string rtf;
  std::u16string text;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Printing the name
// alone keeps inputs with 100000 braces out of the messages.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// Puts `inner` inside `depth` pairs of braces: Nested(2, "b") is "{{b}}".
std::string Nested(int depth, const std::string& inner) {
  return std::string(static_cast<size_t>(depth), '{') + inner + std::string(static_cast<size_t>(depth), '}');
}

class RichtextDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(RichtextDamage, ReadsWhatItCan) {
  // Read also expects ReadRtf to return true, so each damaged document must be accepted as well as
  // give the listed text.
  const RichText text = Read(GetParam().rtf);
  EXPECT_EQ(text.PlainText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, RichtextDamage,
    ::testing::Values(
        // The document's group counts: 99 more levels are read, the 100th is skipped.
        DamageCase{"DepthAtTheCap", "{\\rtf1 a" + Nested(99, "b") + "c}", u"abc"},
        DamageCase{"DepthPastTheCap", "{\\rtf1 a" + Nested(100, "b") + "c}", u"ac"},
        DamageCase{"VeryDeep", "{\\rtf1 a" + Nested(100000, "b") + "c}", u"ac"},
        DamageCase{"UnclosedGroups", "{\\rtf1 a{\\b b{\\i c", u"abc"},
        DamageCase{"BadHexDigits", "{\\rtf1 a\\'zzb\\'8", u"azzb8"},
        DamageCase{"HexAtTheEnd", "{\\rtf1 a\\'", u"a"},
        DamageCase{"LoneLeadByte", "{\\rtf1 a\\'82b}", u"ab"},
        DamageCase{"UnicodeOutOfRange", "{\\rtf1 a\\u70000?b\\u-40000?c}", u"abc"},
        DamageCase{"LoneSurrogates", "{\\rtf1 a\\u-10179?b\\u-8704?c\\u-10179?}", u"abc"},
        DamageCase{"ControlCharacters", "{\\rtf1 a\\u1?b\\u13?c}", u"abc"},
        DamageCase{"HugeNumbers", "{\\rtf1\\fs99999999999999 a\\uc99999999999 \\u65?bc}", u"aA"},
        DamageCase{"BackslashAtTheEnd", "{\\rtf1 a\\", u"a"},
        DamageCase{"StarredGroupSkipped", "{\\rtf1 a{\\*\\unknown xyz}b}", u"ab"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(Richtext, IndexesOutsideTheTablesTakeTheDefaults) {
  // Neither 7 nor -3 is in the font table, so both take font 0, which \deff names. The colour
  // table begins with an empty entry, so \cf1 means the first entry with numbers.
  const RichText text = Read(
      "{\\rtf1\\deff0{\\fonttbl{\\f0\\fcharset128 Noto Serif CJK JP;}}{\\colortbl ;\\red1\\green2\\blue3;}"
      "\\f7\\cf9 a\\f-3\\cf-1 b\\f0\\cf1 c}");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(text.FormatAt(i).fontName, "Noto Serif CJK JP") << i;
    EXPECT_EQ(text.FormatAt(i).colour, 0u) << i;
  }
  EXPECT_EQ(text.FormatAt(2).colour, 0x010203u);

  // With no font table there is no font 0 to fall back on either, and the name a new CharFormat
  // starts with is used.
  const RichText noTable = Read("{\\rtf1\\f3 a}");
  EXPECT_EQ(noTable.FormatAt(0).fontName, CharFormat{}.fontName);
}

TEST(Richtext, WrittenDocumentsReadBackEqual) {
  RichText text = Read(Fixture("control.rtf"));
  // Characters outside CP932, a ";" in a font name and a half-width run in an ANSI font.
  RichText extra = Read(
      "{\\rtf1{\\fonttbl{\\f0\\fcharset0 Odd\\'3bName;}}\\f0 \\u-10179?\\u-8704?\\'e9\\{\\}\\\\\\tab "
      "x\\par\\par}");
  EXPECT_EQ(extra.PlainText(), u"😀é{}\\\tx\r\n");
  EXPECT_EQ(extra.FormatAt(0).fontName, "Odd;Name");
  for (const RichText* t : {&text, &extra}) {
    RichText back;
    ASSERT_TRUE(back.ReadRtf(t->WriteRtf()));
    EXPECT_TRUE(back == *t) << t->WriteRtf();
  }
}

TEST(Richtext, PlainTextTakesTheDefaultFormat) {
  RichText text;
  CharFormat red;
  red.colour = 0xFF0000;
  red.halfPoints = 100;
  text.SetDefaultFormat(red);
  // All three spellings of a break count as one position each: "cd" is at 3 and 4, and position 5
  // is the break after it, which carries the default format too.
  text.SetPlainText(u"ab\r\ncd\ne\rf");
  EXPECT_EQ(text.PlainText(), u"ab\r\ncd\r\ne\r\nf");
  EXPECT_EQ(text.Lines().size(), 4u);
  EXPECT_EQ(text.FormatAt(5), red);
  const std::string rtf = text.WriteRtf();
  // The font name is written as hex escapes of its bytes in charset 128, with the blank left as it
  // is.
  EXPECT_NE(rtf.find("\\fcharset128 \\'82\\'6c\\'82\\'72 \\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;"),
            std::string::npos)
      << rtf;
  RichText back;
  ASSERT_TRUE(back.ReadRtf(rtf));
  EXPECT_TRUE(back == text);
}

TEST(Richtext, DeletingABreakKeepsTheSecondParagraphsAlignment) {
  RichText text = Read(Fixture("control.rtf"));
  // The arguments are start and count, so positions 2 to 5 go and the two paragraphs become one.
  text.Delete(2, 4);  // "うA", the break and "B"
  EXPECT_EQ(text.PlainText(), u"あいcde");
  ASSERT_EQ(text.Lines().size(), 1u);
  EXPECT_EQ(text.Lines()[0].align, TextAlign::Right);
  // The text now has five characters, so a start of 5 removes nothing. A start of -4 is taken as 0
  // with the count kept, which removes the first character.
  text.Delete(5, 100);
  text.Delete(-4, 1);
  EXPECT_EQ(text.PlainText(), u"いcde");
}

TEST(Richtext, ChangesFormatsAndAlignmentOverARange) {
  RichText text = Read(Fixture("control.rtf"));
  // The range covers position 3, the break at 4 and position 5. Positions 2 and 6 show that its
  // neighbours keep their size, and the bold flag shows that only the changed field differs.
  text.ChangeFormat(3, 3, [](CharFormat& f) { f.halfPoints = 10; });
  EXPECT_EQ(text.FormatAt(2).halfPoints, 100);
  EXPECT_EQ(text.FormatAt(3).halfPoints, 10);
  EXPECT_TRUE(text.FormatAt(3).bold);
  EXPECT_EQ(text.FormatAt(5).halfPoints, 10);
  EXPECT_EQ(text.FormatAt(6).halfPoints, 40);
  // An empty range still aligns the paragraph it stands in.
  text.SetAlign(0, 0, TextAlign::Left);
  EXPECT_EQ(text.Lines()[0].align, TextAlign::Left);
  EXPECT_EQ(text.Lines()[1].align, TextAlign::Right);
  text.SetAlign(0, text.Length(), TextAlign::Center);
  EXPECT_EQ(text.Lines()[1].align, TextAlign::Center);
}

}  // namespace
}  // namespace quillory::platform
