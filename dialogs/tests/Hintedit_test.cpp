// The part-information window's rules on a bare board: numbers typed into fields, formats, steps, menu
// commands, page and name entries, editor positions of compiler places, message-line parsers, watches.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "dialogs/Hintedit.h"
#include "dialogs/tests/Hinteditboard.h"
#include "script/Parser.h"

namespace quillory {
namespace {

using testing::HintEditBoard;

// The number at the front of the text is read and the rest is ignored: 2e3x gives 2000, and 1e
// gives 1 because an exponent without digits is left out. Text that does not open with a decimal
// number reads as 0. So do nan, inf and 1e999, which is too large for a double, so what is read
// stays finite. 0x10 stops at the x and gives 0.
TEST(HintEditNumbers, ALeadingNumberReadsOnlyAPlainFiniteDecimal) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {{"12.5abc", 12.5}, {"  -3", -3}, {"abc", 0},  {"", 0},      {".5", 0.5},
                        {"nan", 0},        {"inf", 0},   {"-INF", 0}, {"1e999", 0}, {"2e3x", 2000},
                        {"0x10", 0},       {"7.", 7},    {"+4", 4},   {"1e", 1},    {"-", 0}};
  for (const Case& c : cases) EXPECT_EQ(HintEditLeadingNumber(c.text), c.value) << c.text;
}

TEST(HintEditNumbers, ArrowStepsRoundToTheStepFirst) {
  struct Case {
    const char* text;
    bool up, ctrl, shift, magnification;
    const char* result;
  };
  const Case cases[] = {
      {"  12.3", true, false, false, false, "13"}, {"  12.3", true, true, false, false, "12.4"},
      {"  12.3", true, false, true, false, "20"},  {" 1.0", true, false, false, true, "1.1"},
      {" 1.0", true, true, false, true, "1.1"},    {"  12.3", false, false, false, false, "11"},
      {"  5", true, false, false, false, "6"},     {"1.25", true, false, false, false, "1.4"},
      {"abc", false, false, false, false, "-1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HintEditStepText(c.text, c.up, c.ctrl, c.shift, c.magnification), c.result) << c.text;
  // So many decimals that the step vanishes: the value stays instead of becoming NaN.
  EXPECT_EQ(HintEditStepText("1." + std::string(400, '0'), true, false, false, false), "1");
}

// Google Test builds a new fixture for each test, so edits to the parts do not carry over. The
// board sets process-wide state (compile state, interpreter, running flag) and its destructor
// clears it again, so a second board alive at the same time would lose that state when the first
// one goes.
class HintEditModelTest : public ::testing::Test {
 protected:
  HintEditBoard board;
};

// Angles are stored in radians; the last argument picks the unit for both showing and committing.
// The angle text is six characters wide in these cases and gives up a decimal for large values:
// 400 degrees shows without decimals and as 6.98 radians, while 45 degrees keeps one decimal and
// 0.785 keeps three. The angle is not wrapped to one turn.
TEST_F(HintEditModelTest, FieldsShowTheirFormatsAndBothAngleUnits) {
  TObj& a = *board.a;
  a.angle = 400 * std::numbers::pi / 180;
  EXPECT_EQ(HintEditFieldText(a, HintField::Angle, false), "   400");
  EXPECT_EQ(HintEditFieldText(a, HintField::Angle, true), "  6.98");
  EXPECT_TRUE(HintEditCommitField(a, HintField::Angle, "45", false));
  // The typed 45 goes through a conversion by pi, so the comparison allows a rounding error.
  EXPECT_NEAR(a.angle, std::numbers::pi / 4, 1e-12);
  EXPECT_EQ(HintEditFieldText(a, HintField::Angle, true), " 0.785");
  EXPECT_EQ(HintEditFieldText(a, HintField::Angle, false), "  45.0");
  a.x = 12.34;
  EXPECT_EQ(HintEditFieldText(a, HintField::X, false), "   12.3");
  // The shown width is the internal width times the scale, here 100 times 1.
  EXPECT_EQ(HintEditFieldText(a, HintField::Width, false), "  100.0");
  EXPECT_EQ(HintEditFieldText(a, HintField::MagX, false), " 1.0");
  EXPECT_EQ(HintEditFieldText(a, HintField::Alpha, false), " 255");
  EXPECT_EQ(HintEditFieldText(*board.b, HintField::Layer, false), "   1");
}

// The cases run one after another on the same part. A typed size changes the scale and not the
// internal size: 200 over a width of 100 gives scaleX 2, 25 over a height of 50 gives scaleY 0.5.
// Alpha is held to 0 to 255 and a magnification to at most 10000.
TEST_F(HintEditModelTest, CommitsClampAndReportTheirNotices) {
  TObj& a = *board.a;
  struct Case {
    HintField field;
    const char* text;
    // A plain function pointer is enough because the reading lambdas capture nothing.
    double (*read)(const TObj&);
    double expected;
  };
  const Case cases[] = {
      {HintField::Alpha, "300", [](const TObj& p) { return double(p.alpha); }, 255},
      {HintField::Alpha, "-5", [](const TObj& p) { return double(p.alpha); }, 0},
      {HintField::Width, "200", [](const TObj& p) { return p.scaleX; }, 2},
      {HintField::Height, "25", [](const TObj& p) { return p.scaleY; }, 0.5},
      {HintField::X, "nan", [](const TObj& p) { return p.x; }, 0},
      {HintField::Y, "-7.5", [](const TObj& p) { return p.y; }, -7.5},
      {HintField::MagX, "99999", [](const TObj& p) { return p.scaleX; }, 10000},
  };
  for (const Case& c : cases) {
    // A clamped or unreadable entry still counts as committed: 300 and nan both return true, and
    // the value stored is the limit or 0.
    EXPECT_TRUE(HintEditCommitField(a, c.field, c.text, false)) << c.text;
    EXPECT_DOUBLE_EQ(c.read(a), c.expected) << c.text;
  }
  const auto notices = board.Journal({"notice:A:"});
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.front().substr(0, 11), "notice:A:4:");
}

// The new scale would be the typed size divided by the internal size, so a width of 0 leaves
// nothing to divide by. The commit reports false, keeps the old scale of 1.5 and sends no notice.
TEST_F(HintEditModelTest, AShownSizeOnAPartOfInternalSizeZeroIsRefused) {
  TObj& a = *board.a;
  a.width = 0;
  a.scaleX = 1.5;
  // Clearing the log here makes the later check for notices speak for the commit alone.
  board.services.log.Clear();
  EXPECT_FALSE(HintEditCommitField(a, HintField::Width, "200", false));
  EXPECT_EQ(a.scaleX, 1.5);
  EXPECT_TRUE(board.Journal({"notice:"}).empty());
}

// The commands build on each other, so their order matters. Left adds to the angle without
// wrapping, and Right takes away: 360 degrees less 90 leaves 270, which is 1.5 pi. MagYRev turns
// the sign of scaleY, and MagXSameY then copies that -1 into scaleX before MagXY1 sets both back
// to 1.
TEST_F(HintEditModelTest, MenuItemsChangeThePart) {
  TObj& a = *board.a;
  bool radians = false;
  EXPECT_TRUE(HintEditMenuCommand(a, "Left360MItem", radians));
  EXPECT_DOUBLE_EQ(a.angle, 2 * std::numbers::pi);
  EXPECT_EQ(HintEditFieldText(a, HintField::Angle, false), " 360.0");
  EXPECT_TRUE(HintEditMenuCommand(a, "Right90MItem", radians));
  EXPECT_DOUBLE_EQ(a.angle, 1.5 * std::numbers::pi);
  EXPECT_TRUE(HintEditMenuCommand(a, "MagXM2MItem", radians));
  EXPECT_TRUE(HintEditMenuCommand(a, "MagYRevMItem", radians));
  EXPECT_EQ(a.scaleX, 2);
  EXPECT_EQ(a.scaleY, -1);
  EXPECT_TRUE(HintEditMenuCommand(a, "MagXSameYMItem", radians));
  EXPECT_EQ(a.scaleX, -1);
  EXPECT_TRUE(HintEditMenuCommand(a, "MagXY1MItem", radians));
  EXPECT_EQ(a.scaleX, 1);
  EXPECT_EQ(a.scaleY, 1);
  EXPECT_TRUE(HintEditMenuCommand(a, "Tr50MItem", radians));
  EXPECT_EQ(a.alpha, 128);
  // With two parts on the page the front layer is 1, and the step back that follows returns the
  // part to 0.
  EXPECT_TRUE(HintEditMenuCommand(a, "ZMFMItem", radians));
  EXPECT_EQ(HintEditFieldText(a, HintField::Layer, false), "   1");
  EXPECT_TRUE(HintEditMenuCommand(a, "ZBMItem", radians));
  EXPECT_EQ(HintEditFieldText(a, HintField::Layer, false), "   0");
  a.x = 5;
  a.y = 6;
  EXPECT_TRUE(HintEditMenuCommand(a, "PosXY0MItem", radians));
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  // The unit is a setting of the window and not of the part, so the command hands it back through
  // the reference argument.
  EXPECT_TRUE(HintEditMenuCommand(a, "AngleScaleRMItem", radians));
  EXPECT_TRUE(radians);
  // False means that the item name is unknown. The root below still gets true for a layer command,
  // which is known but has nothing to move.
  EXPECT_FALSE(HintEditMenuCommand(a, "NoSuchMItem", radians));
  // The root has no layer.
  EXPECT_TRUE(HintEditMenuCommand(*board.root, "ZMFMItem", radians));
}

// A number moves to that page, a number with a colon and a name also renames it, and a name alone
// renames the page being shown. Positions may be fractions, as .5 is, and a blank entry is
// refused.
TEST_F(HintEditModelTest, PageEntriesMoveAndRename) {
  TObj& root = *board.root;
  struct Case {
    const char* text;
    double pagePos;
    const char* name;  // of page 2 afterwards, unless the position moved elsewhere
  };
  EXPECT_TRUE(HintEditEnterPage(root, "2"));
  EXPECT_EQ(root.pagePos, 2);
  EXPECT_EQ(root.GetPageName(2), "");
  EXPECT_TRUE(HintEditEnterPage(root, "2:Intro"));
  EXPECT_EQ(root.GetPageName(2), "Intro");
  EXPECT_TRUE(HintEditEnterPage(root, "Outro"));
  EXPECT_EQ(root.pagePos, 2);
  EXPECT_EQ(root.GetPageName(2), "Outro");
  EXPECT_TRUE(HintEditEnterPage(root, ".5"));
  EXPECT_EQ(root.pagePos, 0.5);
  EXPECT_FALSE(HintEditEnterPage(root, "   "));
  // The closing colon in each prefix matters: without it, the prefix for code 1 would also match
  // the notices of code 102.
  const auto notices = board.Journal({"notice:Board:1:", "notice:Board:102:"});
  ASSERT_GE(notices.size(), 3u);
  EXPECT_EQ(notices[0].substr(0, 20), "notice:Board:1:none:");
  // The second notice recorded is already that of the rename, although the entry 2:Intro names a
  // position as well: the board was on page 2 when it was entered.
  EXPECT_EQ(notices[1].substr(0, 22), "notice:Board:102:none:");
  EXPECT_EQ(HintEditPageBoxText(root).substr(0, 4), "0.50");
}

// Page indexes count from 0, so the line of page 1 is the second of three and reads 1, its id in
// parentheses, the page count 3 and the name. The board stands on page 0, so the box shows the
// first line.
TEST_F(HintEditModelTest, PageLinesCarryIndexIdCountAndName) {
  TObj& root = *board.root;
  root.SetPageName(1, "Title");
  const std::vector<std::string> lines = HintEditPageLines(root);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "1(" + std::to_string(root.GetPageId(1)) + ")/3:Title");
  EXPECT_EQ(HintEditPageBoxText(root), lines[0]);
}

// One leading space stands for each level below the root. For A the list holds its parent, A
// itself, its child directly beneath it, and its sibling. For the root it stops at the direct
// children, so C is missing there. The selected index is the line of the part asked about.
TEST_F(HintEditModelTest, NameLinesShowAncestorsSiblingsAndChildren) {
  TObj& c = *TObj::CreateChild(*board.a, "C", kindShape, 0);
  int32_t selected = -1;
  std::vector<HintNameLine> lines = HintEditNameLines(*board.a, selected);
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Board", " A", "  C", " B"}));
  EXPECT_EQ(selected, 1);
  lines = HintEditNameLines(*board.root, selected);
  texts.clear();
  for (const auto& l : lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Board", " A", " B"}));
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(HintEditIndentedName(c), "  C");
}

// An empty result means there is nothing to rename: the trimmed text is the name the part already
// has. Otherwise the new name is returned and posted, while the part keeps its old one here
// because the shell merely records the command. That is why the later posts still speak of A. A
// name may not begin with a digit, so 9 lives loses its space and gains an underscore.
TEST_F(HintEditModelTest, ARenameIsCleanedMadeUniqueAndPosted) {
  EXPECT_EQ(HintEditRenameTo(*board.a, "  A "), "");
  EXPECT_EQ(HintEditRenameTo(*board.a, "B"), "B1");
  EXPECT_EQ(board.shell.posts.back(), "post-text:17:A:B1");
  // Characters a name cannot hold are taken out before the name is made free.
  EXPECT_EQ(HintEditRenameTo(*board.a, " B.<> "), "B1");
  EXPECT_EQ(HintEditRenameTo(*board.a, "9 lives"), "_9lives");
  EXPECT_EQ(board.shell.posts.back(), "post-text:17:A:_9lives");
}

TEST(HintEditEditor, CompilerPlacesMapOntoEditorCharacters) {
  // The editor counts one position per character and line break; the compiler counts bytes.
  const std::u16string text = u"ab\nあいう=1\nx";
  struct Case {
    int32_t line, byteColumn, position, lineEnd;
  };
  const Case cases[] = {{1, 1, 0, 2},  {2, 1, 3, 8},  {2, 7, 5, 8},
                        {2, 10, 6, 8}, {3, 1, 9, 10}, {9, 1, 10, 10}};
  for (const Case& c : cases) {
    int32_t lineEnd = -1;
    EXPECT_EQ(HintEditEditorPosition(text, c.line, c.byteColumn, lineEnd), c.position)
        << c.line << "," << c.byteColumn;
    EXPECT_EQ(lineEnd, c.lineEnd) << c.line;
  }
  // The same conversion for a length: nine bytes from position 3 are three kana.
  EXPECT_EQ(HintEditCharLength(text, 3, 9), 3);
}

// A selection is taken as it stands, spaces included. Without one, a caret inside a word or right
// behind it finds the whole word, with its @ sign. A caret on a blank moves on to the next token,
// so position 1 of 1 + 2 gives the plus sign.
TEST(HintEditEditor, TheHelpKeywordIsTheWordAtTheCaret) {
  struct Case {
    const char16_t* text;
    int32_t caret, selection;
    const char16_t* keyword;
  };
  const Case cases[] = {{u"@x+1", 0, 0, u"@x"}, {u"@x+1", 1, 0, u"@x"},      {u"@x+1", 2, 0, u"@x"},
                        {u"1 + 2", 1, 0, u"+"}, {u"  sin(1)", 0, 0, u"sin"}, {u"a b", 0, 3, u"a b"},
                        {u"", 0, 0, u""}};
  for (const Case& c : cases)
    EXPECT_EQ(HintEditHelpKeyword(c.text, c.caret, c.selection), c.keyword) << c.caret;
}

// The path is passed in because it can hold parentheses itself: in Board/A(1)/B the first pair is
// part of a name and the place is the pair after the path. Numbers that cannot be read come back
// as 0.
TEST(HintEditMessages, AnErrorPlaceIsReadAfterThePartsPath) {
  struct Case {
    const char* text;
    const char* path;
    int32_t line, column;
  };
  const Case cases[] = {
      {"** ｴﾗｰ ** Board/A (3,5) \"x\" << bad >>", "Board/A", 3, 5},
      {"** ｴﾗｰ ** Board/A(1)/B (12,7) \"y\" << bad >>", "Board/A(1)/B", 12, 7},
      {"** ｴﾗｰ ** Board/A no place", "Board/A", 0, 0},
      {"** ｴﾗｰ ** Board/A (4 no comma", "Board/A", 4, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that both results are written even when the line holds no place.
    int32_t line = -1, column = -1;
    HintEditErrorPlace(c.text, c.path, line, column);
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_EQ(column, c.column) << c.text;
  }
}

// The first entry leads to the variable itself, and the watch mark in front of it is dropped. A
// user of the variable in angle brackets and part names in parentheses get entries of their own,
// but numbers there, as in n(-1,2), do not name parts.
TEST(HintEditMessages, ReferenceMenusListTheNamedParts) {
  struct Case {
    const char* line;
    const char* base;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"  x = 1", "x", {"x へ移動"}},
      {"  Button1@x = 3", "Button1@x", {"Button1@x へ移動"}},
      {"? v<@@> = 2", "v", {"v へ移動", "<@@> へ移動"}},
      {"  w(B,C) = 0", "w", {"w へ移動", "(B) へ移動", "(C) へ移動"}},
      {"  n(-1,2) = 0", "n", {"n へ移動"}},
  };
  for (const Case& c : cases) {
    std::string base;
    EXPECT_EQ(HintEditReferenceLines(c.line, base), c.lines) << c.line;
    EXPECT_EQ(base, c.base) << c.line;
  }
  // The shorter form also drops the marks and the index in brackets, which leaves a name that can
  // be compared.
  EXPECT_EQ(HintEditVariableReference("?=Button1@x[2] = 3"), "Button1@x");
}

TEST(HintEditMessages, APendingSelectionFindsUserAndSystemVariableLines) {
  const std::vector<HintMessageLine> lines = {{"--header", 0},     {"** error", 0},    {"  @x = 5.", 1},
                                              {"  u2[1] = 0.", 1}, {"? u[1] = 1.", 1}, {"  ux = 2.", 1}};
  struct Case {
    const char* pending;
    int32_t line;
  };
  const Case cases[] = {{"u", 4}, {"u2", 3}, {"x", 2}, {"@x", 2}, {"ux", 5}, {"nothing", -1}};
  for (const Case& c : cases) EXPECT_EQ(HintEditPendingLine(lines, 2, c.pending), c.line) << c.pending;
  EXPECT_EQ(HintEditPendingLine(lines, 3, "x"), -1) << "lines before the first are not searched";
}

// A plain caption is resolved from the bound part: C@y is its child, @@z its parent, @B@w its
// sibling. A caption in angle brackets names a user of the base variable v, so the pending name is
// v as that user writes it: @@v from child C, @A@v from sibling B, A@v from the parent. An unknown
// name gives no part and no pending name.
TEST_F(HintEditModelTest, ReferencesResolveToTheNamedPart) {
  TObj& c = *TObj::CreateChild(*board.a, "C", kindShape, 0);
  struct Case {
    TObj* bound;
    const char* caption;
    TObj* target;
    const char* pending;
  };
  const Case cases[] = {
      {board.a, "x へ移動", board.a, "x"},       {board.a, "@x へ移動", board.a, "x"},
      {board.a, "C@y へ移動", &c, "y"},          {board.a, "@@z へ移動", board.root.get(), "z"},
      {board.a, "@B@w へ移動", board.b, "w"},    {board.a, "<C> へ移動", &c, "@@v"},
      {board.a, "<@B> へ移動", board.b, "@A@v"}, {board.a, "<@@> へ移動", board.root.get(), "A@v"},
      {board.a, "<Nobody> へ移動", nullptr, ""}, {board.root.get(), "@X@w へ移動", nullptr, ""},
  };
  for (const Case& k : cases) {
    std::string pending;
    EXPECT_EQ(HintEditResolveReference(*k.bound, k.caption, "v", pending), k.target) << k.caption;
    EXPECT_EQ(pending, k.pending) << k.caption;
  }
}

// A watch is identified by part, code and name together, and a second toggle of the same three
// removes it.
TEST_F(HintEditModelTest, AWatchOfADeletedPartIsDropped) {
  HintWatchList watches;
  watches.Toggle(board.b, 2, {});
  watches.Toggle(board.a, 0, "v");
  EXPECT_TRUE(watches.Contains(board.b, 2, {}));
  EXPECT_TRUE(watches.Contains(board.a, 0, "v"));
  EXPECT_FALSE(watches.Contains(board.a, 0, "w"));
  // The fixture's pointer to B is stale from here on, so nothing below may follow it.
  TObj::Destroy(board.b);
  watches.DropGone();
  ASSERT_EQ(watches.Watches().size(), 1u);
  EXPECT_EQ(watches.Watches()[0].part, board.a);
  watches.Toggle(board.a, 0, "v");
  EXPECT_TRUE(watches.Empty());
}

// A system variable is watched by its code with an empty name. The list keeps the pair for both
// variables, but puts the question mark on @x with code 2 and not on @goto with code 38.
TEST_F(HintEditModelTest, OnlySystemVariablesBelowCode31ShowTheirWatchMark) {
  TObj& a = *board.a;
  VariableEntry x;
  x.name = "@x";
  // The variable's code sits above the low byte, which holds the entry type.
  x.code = 2 << 8 | kEntryTypeUnset;
  x.part = &a;
  VariableEntry go;
  go.name = "@goto";
  go.code = 38 << 8 | kEntryTypeUnset;
  go.part = &a;
  a.scriptData.variables.push_back(std::move(x));
  a.scriptData.variables.push_back(std::move(go));
  HintWatchList watches;
  for (const uint32_t item : {0u, 2u}) {
    TObj* part = nullptr;
    int32_t code = 0;
    std::string name;
    ASSERT_TRUE(HintEditWatchOfLine(a, kHintLineVariable | item, part, code, name));
    EXPECT_EQ(part, &a);
    watches.Toggle(part, code, name);
  }
  EXPECT_TRUE(watches.Contains(&a, 38, {})) << "the pair is kept";
  int32_t errors = -1;
  const std::vector<HintMessageLine> lines = HintEditMessageLines(a, watches, errors);
  EXPECT_EQ(errors, 0);
  std::vector<std::string> marks;
  for (const HintMessageLine& l : lines)
    if (l.object != 0) marks.push_back(l.text.substr(0, 2) + HintEditVariableReference(l.text));
  // The lines come out sorted by name, so @goto stands before @x although it was added after it.
  EXPECT_EQ(marks, (std::vector<std::string>{"  @goto", "? @x"}));
}

// A line that offers no variable gives an empty name, no part and code -1. That covers a
// statement, a line without a value, an error line and an item number that has no entry.
TEST_F(HintEditModelTest, DraggedLinesCarryTheirVariable) {
  TObj& a = *board.a;
  VariableEntry x;
  x.name = "@x";
  x.code = 2 << 8 | kEntryTypeUnset;
  x.part = &a;
  a.scriptData.variables.push_back(std::move(x));
  struct Case {
    const char* text;
    uint32_t object;
    const char* name;
    TObj* part;
    int32_t sysCode;
  };
  // For a relative item the code is the offset from the base, as base plus 3 gives 3, and the name
  // loses one leading @, so @@y travels as @y.
  const Case cases[] = {
      {"  @x = 5.", kHintLineVariable | 0, "@x", &a, 2},
      // A system variable only a relative refers to travels with its own code.
      {"  @@y = 3.", kHintLineVariable | (kHintRelativeBase + 3), "@y", &a, 3},
      {"  @ = 1.", kHintLineVariable | (kHintRelativeBase + 13), "@", &a, 13},
      {"if(a > 1)", kHintLineVariable | 0, "", nullptr, -1},
      {"  @x", kHintLineVariable | 0, "", nullptr, -1},
      {"** error (1,2)", 0, "", nullptr, -1},
      {"  w = 1.", kHintLineVariable | 40, "", nullptr, -1},
  };
  for (const Case& c : cases) {
    const HintVariableDrag drag = HintEditDragOfLine(a, {c.text, c.object});
    EXPECT_EQ(drag.name, c.name) << c.text;
    EXPECT_EQ(drag.part, c.part) << c.text;
    EXPECT_EQ(drag.sysCode, c.sysCode) << c.text;
  }
}

// The memo loses its trailing blanks and line ends before it is compared, so entering note with
// two spaces behind it changes nothing. The single pair of undo and send entries in the log shows
// that.
TEST_F(HintEditModelTest, MemoAndExpressionCommitsTrimAndBuildOnlyOnRealChanges) {
  TObj& a = *board.a;
  EXPECT_TRUE(HintEditCommitMemo(a, "note\r\n\r\n  ", true));
  EXPECT_EQ(a.memo, "note");
  EXPECT_FALSE(HintEditCommitMemo(a, "note  ", true));
  EXPECT_EQ(board.Journal({"undo-info:", "net-info:"}),
            (std::vector<std::string>{"undo-info:A:none", "net-info:A:none"}));
  a.scriptData.script = "x = 1";
  board.shell.posts.clear();
  EXPECT_EQ(HintEditCommitExpression(a, "x = 1\r\n\r\n"), "x = 1");
  EXPECT_TRUE(board.shell.posts.empty());
  // Extra blanks in front are stored but do not cause a build, while an extra blank inside the
  // text does. The post of command 58 carries the part to build.
  EXPECT_EQ(HintEditCommitExpression(a, "  x = 1"), "  x = 1");
  EXPECT_EQ(a.scriptData.script, "  x = 1");
  EXPECT_TRUE(board.shell.posts.empty());
  EXPECT_EQ(HintEditCommitExpression(a, "  x =  1"), "  x =  1");
  EXPECT_EQ(board.shell.posts, (std::vector<std::string>{"post-part:58:-:0:A"}));
  board.shell.posts.clear();
  // The explicit build posts its command even for unchanged text, and it stores the text without
  // trimming it.
  HintEditBuildAndRun(a, "  x =  1");
  HintEditBuildAndRun(a, "y = 2  ");
  EXPECT_EQ(a.scriptData.script, "y = 2  ");
  EXPECT_EQ(board.shell.posts, (std::vector<std::string>{"post-part:58:-:0:A", "post-part:58:-:0:A"}));
}

}  // namespace
}  // namespace quillory
