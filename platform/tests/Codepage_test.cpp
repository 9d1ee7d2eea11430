/*
 * Drives the conversions between UTF-8, CP932 and UTF-16, then the two readers that bring a text
 * file's bytes to UTF-8. Broken input is expected to come through with substitutes, U+FFFD towards
 * Unicode and a question mark towards CP932, and the number of substitutes is reported through a
 * pointer the caller may leave out. In the expected strings the bytes EF BF BD are U+FFFD in
 * UTF-8.
 */
#include "platform/Codepage.h"

#include <gtest/gtest.h>

namespace quillory::platform {
namespace {

TEST(Codepage, Cp932RoundTripsKanjiAndHalfWidthKana) {
  const std::string utf8 = "黒板ﾃｽﾄ";
  size_t replaced = 99;
  replaced = 0;
  const std::string cp932 = Utf8ToCp932(utf8, &replaced);
  // A kanji takes two bytes here and a half-width kana one, so the five characters give 2 * 2 + 3
  // = 7 bytes.
  EXPECT_EQ(cp932, "\x8d\x95\x94\xc2\xc3\xbd\xc4");
  EXPECT_EQ(replaced, 0u);
  EXPECT_EQ(Cp932ToUtf8(cp932, &replaced), utf8);
  EXPECT_EQ(replaced, 0u);
}

TEST(Codepage, Cp932HoldsTheWindowsExtensions) {
  // NEC special characters and the wave dash of the Windows table.
  EXPECT_EQ(Cp932ToUtf8("\x87\x40"), "①");
  EXPECT_EQ(Utf8ToCp932("～"), "\x81\x60");
}

struct Case {
  const char* name;
  std::string input;
  std::string expected;
  size_t replaced;
};

TEST(Codepage, InvalidCp932BytesBecomeReplacementCharacters) {
  // A lead byte with a bad trail costs one substitute for the lead alone: in 81 20 7A the 20 is
  // read again as a space, so the space and the z survive.
  const Case cases[] = {
      {"lone lead byte at end", "a\x81", "a\xEF\xBF\xBD", 1},
      {"lead byte with invalid trail", "\x81\x20z", "\xEF\xBF\xBD z", 1},
      {"byte that starts nothing", "\xA0x", "\xEF\xBF\xBDx", 1},
      {"two bad units", "\xFF\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
  };
  for (const auto& c : cases) {
    size_t replaced = 0;
    EXPECT_EQ(Cp932ToUtf8(c.input, &replaced), c.expected) << c.name;
    EXPECT_EQ(replaced, c.replaced) << c.name;
  }
}

TEST(Codepage, WhatCp932CannotHoldBecomesQuestionMark) {
  // The four-byte emoji is one valid character and gives one question mark, while the overlong
  // pair C0 AF is replaced byte by byte and gives two.
  const Case cases[] = {
      {"character outside CP932", "a€b", "a?b", 1},
      {"emoji", "😀", "?", 1},
      {"invalid UTF-8 byte", "x\xC3", "x?", 1},
      {"overlong encoding", "\xC0\xAF", "??", 2},
  };
  for (const auto& c : cases) {
    size_t replaced = 0;
    EXPECT_EQ(Utf8ToCp932(c.input, &replaced), c.expected) << c.name;
    EXPECT_EQ(replaced, c.replaced) << c.name;
  }
}

TEST(Codepage, Utf16RoundTripsAllPlanes) {
  const std::string utf8 = "A黒😀\x7F";
  const std::u16string utf16 = Utf8ToUtf16(utf8);
  EXPECT_EQ(utf16, (std::u16string{u'A', u'黒', 0xD83D, 0xDE00, 0x7F}));
  EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}

TEST(Codepage, InvalidUtf16AndUtf8BecomeReplacementCharacters) {
  size_t replaced = 0;
  // The expected literal is split before the b, since b is a hex digit and would otherwise join
  // the escape in front of it.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b', 0xDC00}, &replaced),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(replaced, 2u);
  replaced = 0;
  // ED A0 80 would spell the surrogate D800, which UTF-8 does not allow; its three bytes are
  // replaced one by one.
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80z", &replaced), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD, u'z'}));
  EXPECT_EQ(replaced, 3u);
}

struct TextFileCase {
  const char* name;
  std::string bytes;
  std::string utf8;
};

void PrintTo(const TextFileCase& c, std::ostream* out) { *out << c.name; }

class TextFile : public ::testing::TestWithParam<TextFileCase> {};

TEST_P(TextFile, ReadsUtf8WhenItDecodesCleanlyElseCp932) {
  EXPECT_EQ(TextFileToUtf8(GetParam().bytes), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Files, TextFile,
                         ::testing::Values(TextFileCase{"Ascii", "plain\r\ntext", "plain\r\ntext"},
                                           TextFileCase{"Utf8", "\xE3\x81\x82\xE6\x97\xA5", "あ日"},
                                           TextFileCase{"Utf8WithMark", "\xEF\xBB\xBF\xE3\x81\x82", "あ"},
                                           TextFileCase{"ShiftJis", "\x82\xA0\x93\xFA", "あ日"},
                                           TextFileCase{"ShiftJisAmongAscii", "x\x93\xFAy\r\n", "x日y\r\n"},
                                           TextFileCase{"Empty", "", ""}),
                         [](const ::testing::TestParamInfo<TextFileCase>& info) {
                           return std::string(info.param.name);
                         });

// A byte-order mark decides the encoding, even of bytes that would read otherwise without it.
TEST(Codepage, MarkedTextFilesFollowTheirMark) {
  // Bytes holding zeros get an explicit length, as a literal alone would end at the first zero. 82
  // A0 would read as あ in CP932, yet behind the UTF-8 mark it gives two U+FFFD.
  const struct {
    const char* name;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"utf-8 mark", "\xEF\xBB\xBF\xE3\x81\x82", "あ"},
      {"utf-8 mark before bytes that are no utf-8", "\xEF\xBB\xBF\x82\xA0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"utf-16 little-endian", std::string("\xFF\xFE\x42\x30\x3D\xD8\x00\xDE", 8), "あ😀"},
      {"utf-16 big-endian", std::string("\xFE\xFF\x30\x42\x00\x0A", 6), "あ\n"},
      {"utf-16 with an odd last byte", std::string("\xFF\xFE\x41\x00\x42", 5), "A"},
      {"a lone mark", "\xFF\xFE", ""},
      {"no mark, utf-8", "\xE6\x97\xA5", "日"},
      {"no mark, CP932", "\x93\xFA", "日"},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkedTextFileToUtf8(c.bytes), c.utf8) << c.name;
}

}  // namespace
}  // namespace quillory::platform
