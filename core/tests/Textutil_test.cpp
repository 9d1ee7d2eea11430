/*
 * Pins down the text helpers by tables of input and expected output: cleaning part names, cutting
 * number suffixes, ordering names, looking up property keywords and escaping text. The name
 * cleaner can also show a message box, which a recording UI host captures for comparison. The text
 * style lookup depends on outside state, so its test installs recording parts, whiteboard and
 * shell objects and changes them between calls; the order of those calls matters there.
 */
#include "core/Textutil.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::textutil_test {
namespace {

// Compared as a whole with the recorded box, so the spacing and the \r breaks are part of the
// expectation.
const char kNameWarning[] =
    ".? \\ ; : + - * / % ,  ! = < > && | ^ @ ~ (  )[  ]{  } \" \rの半角文字は、部品名に使用できません。\r\r"
    "名前から使用できない文字を削除しました。";

// Removal comes before the guard: "9 lives." loses its space and dot, then gains the underscore
// because a digit leads. A name with nothing left becomes "_0", the same as an empty one.
TEST(SanitizeObjectName, RemovesForbiddenCharactersAndGuardsTheFirstOne) {
  const struct {
    const char* name;
    const char* result;
  } cases[] = {
      {"", "_0"},       {"3D", "_3D"},           {"部品1", "部品1"},
      {"a.b c", "abc"}, {"9 lives.", "_9lives"}, {".?\"\\;:+-*%/,!=<>&|^~@()[]{} ", "_0"},
      {"x_y", "x_y"},
  };
  testing::RecordingUiHost host;
  for (const auto& c : cases) EXPECT_EQ(SanitizeObjectName(c.name, false), c.result) << c.name;
  // Several rows above lose characters, yet passing false keeps the box away.
  EXPECT_TRUE(host.boxes.empty());
}

TEST(SanitizeObjectName, WarnsOnlyWhenSomethingWasRemoved) {
  testing::RecordingUiHost host;
  EXPECT_EQ(SanitizeObjectName("ok", true), "ok");
  EXPECT_TRUE(host.boxes.empty());
  // Two characters go, the space and the dot, but one box reports them; the added underscore has
  // no say in it.
  EXPECT_EQ(SanitizeObjectName("1 a.b", true), "_1ab");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].type, platform::MsgType::Warning);
  EXPECT_EQ(host.boxes[0].text, kNameWarning);
}

// White space goes first, otherwise the blank behind the 3 in " \tPen3 \r" would shield the digit.
// Only the final run of digits is cut, so "a1b2" keeps its 1, and the full-width ０ does not count
// as a digit. If nothing remains the result is "_".
TEST(StripNumberSuffix, TrimsAndDropsTrailingDigits) {
  const struct {
    const char* name;
    const char* result;
  } cases[] = {
      {"Text12", "Text"}, {" \tPen3 \r", "Pen"}, {"123", "_"},
      {"", "_"},          {"a1b2", "a1b"},       {"図形０", "図形０"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripNumberSuffix(c.name), c.result) << c.name;
}

// The arguments are indexes into the list, and the result is exactly -1, 0 or 1. Entries 1 and 2
// differ only in case and so compare equal.
TEST(CompareByLengthThenText, ShorterFirstThenIgnoringCase) {
  const std::vector<std::string> list = {"b.krb", "A.krb", "a.KRB", "zz.krb", "あx.krb"};
  EXPECT_EQ(CompareByLengthThenText(list, 0, 3), -1);  // shorter first
  EXPECT_EQ(CompareByLengthThenText(list, 3, 0), 1);
  EXPECT_EQ(CompareByLengthThenText(list, 1, 0), -1);
  EXPECT_EQ(CompareByLengthThenText(list, 1, 2), 0);
  EXPECT_EQ(CompareByLengthThenText(list, 4, 1), 1);  // lengths count UTF-16 units: あ is one
}

TEST(GetTextTemplateStyle, ThePartsOwnStyleThenTheTemplateThenTheDefault) {
  // Parts are only compared here; stand-ins for their addresses will do.
  alignas(8) static char storage[4][8];
  TObj* text = reinterpret_cast<TObj*>(storage[0]);
  TObj* picture = reinterpret_cast<TObj*>(storage[1]);
  TObj* container = reinterpret_cast<TObj*>(storage[2]);
  TObj* root = reinterpret_cast<TObj*>(storage[3]);
  testing::RecordingParts parts;
  testing::CallLog log;
  testing::RecordingWhiteboard whiteboard(log);
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> installed(&whiteboard);
  testing::RecordingShell shell;
  // This entry is what makes `text` a text part with a style; `picture` gets none and so falls
  // through to the template.
  parts.textStyles[text] = {36, 0xFF0000, "ＭＳ 明朝"};
  int32_t size = 0;
  // Neither start value equals its default, so the 20 and 0 expected below must really be written.
  uint32_t colour = 1;

  // Has to run before documentRoot is set: the same null arguments find the root's template at the
  // end of the test.
  EXPECT_EQ(GetTextTemplateStyle(nullptr, nullptr, size, colour), "ＭＳ ゴシック");
  EXPECT_EQ(size, 20);
  EXPECT_EQ(colour, 0u);
  EXPECT_EQ(GetTextTemplateStyle(text, container, size, colour), "ＭＳ 明朝");
  EXPECT_EQ(size, 36);
  EXPECT_EQ(colour, 0xFF0000u);
  EXPECT_EQ(GetTextTemplateStyle(picture, container, size, colour), "ＭＳ ゴシック");  // no template
  whiteboard.textTemplates[container] = text;
  EXPECT_EQ(GetTextTemplateStyle(picture, container, size, colour), "ＭＳ 明朝");
  whiteboard.textTemplates[container] = picture;  // a template that is no text part
  EXPECT_EQ(GetTextTemplateStyle(nullptr, container, size, colour), "ＭＳ ゴシック");
  shell.documentRoot = root;  // without a container: the board window's document
  whiteboard.textTemplates[root] = text;
  EXPECT_EQ(GetTextTemplateStyle(nullptr, nullptr, size, colour), "ＭＳ 明朝");
}

// The keyword must match as a whole: one entry ends in a tab, so "loadfilename\t" is found at 38
// while the bare word gives -1, and "xmaxx" does not settle for "xmax". Indexes follow the sorted
// order, so a keyword added to the table shifts those behind it.
TEST(PropertyKeywords, TableIsSortedAndSearchedByLowerCaseName) {
  const auto& table = PropertyKeywordTable();
  ASSERT_EQ(table.size(), 128u);
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
  const struct {
    const char* name;
    int index;
  } cases[] = {
      {"axislinecolor", 0}, {"XMAX", 64}, {"ytitlesize", 82}, {"ColName", 13}, {"loadfilename\t", 38},
      {"loadfilename", -1}, {"", -1},     {"xmaxx", -1},      {"zzz", -1},     {"\x7f", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindTablePropertyKeyword(c.name), c.index) << c.name;
}

// Controls without a letter escape get two lower-case hex digits, zero-padded: 0x01 becomes \x01.
// The byte 0x7F and the bytes of Japanese characters pass through unchanged.
TEST(EscapeText, WritesControlsQuotesAndBackslashesAsEscapes) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"a\nb", "a\\nb"},   {"\r\t", "\\r\\t"}, {"say \"hi\"", "say \\\"hi\\\""}, {"C:\\x", "C:\\\\x"},
      {"\x1b[", "\\x1b["}, {"\x01", "\\x01"},  {"日本\x7f", "日本\x7f"},         {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeText(c.text), c.escaped);
}

}  // namespace
}  // namespace quillory::textutil_test
