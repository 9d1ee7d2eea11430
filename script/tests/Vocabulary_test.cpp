/*
 * Holds the script vocabulary to literal rows of texts, names and numbers, so a changed spelling,
 * precedence, arity, opcode or code makes a test fail. The tests share the object that TheProgF()
 * gives and read it through const references. Whole tables are compared as multisets, which ignore
 * position, while separate loops check the sort order by CompareNames. The look-up tests then go
 * from text, arity, kind or code to an entry and back. The last group tests CompareNames itself,
 * on which the sorting checks rest.
 */
#include "script/Vocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <tuple>

namespace quillory::vocabulary_test {
namespace {

// --- The token table, row by row ---

struct TokenRow {
  // Compared letter for letter with the table's spelling, so "Acos" in place of "ACos" fails here,
  // although look-ups ignore case.
  const char* text;
  int kind;
  int precedence;
  // Tells overloads apart: "Str" with 1 is opcode 103, with 2 it is 69. Text and arity together
  // must stay unique in kTokenRows, since the row test finds its entry by this pair.
  int arity;
  // Several texts may share one opcode: "*" and "*=" both have 23.
  int opcode;
};

// The rows stand in groups, not in the table's sorted order, which is fine because they are
// compared as a multiset. A new table entry needs a row here or in kTextlessRows, or the size
// check fails. Kind alone does not identify an operator: "&", "^" and "&&" all have kind 37 and
// differ in precedence (10, 11, 13) and opcode.
const TokenRow kTokenRows[] = {
    // Punctuation and keywords.
    {";", 17, -3, 0, 0},
    {",", 50, 16, 2, 41},
    {"(", 18, 100, 0, 0},
    {")", 19, 100, 0, 0},
    {"[", 20, 100, 0, 0},
    {"]", 21, 100, 0, 0},
    {"{", 22, 100, 0, 0},
    {"}", 23, 100, 0, 0},
    {"if", 51, -3, 1, 0},
    {"else", 53, -3, 1, 0},
    {"int", 13, 0, 0, 0},
    {"double", 14, 0, 0, 0},
    {"string", 15, 0, 0, 0},
    {"?", 52, 15, 2, 0},
    {":", 54, 18, 2, 0},
    // Operators.
    {"+", 26, 2, 1, 18},
    {"-", 27, 2, 1, 19},
    {"!", 28, 2, 1, 20},
    {"~", 29, 2, 1, 21},
    {"??", 30, 2, 1, 22},
    {"#", 48, 2, 1, 0},
    {"*", 34, 4, 2, 23},
    {"/", 35, 4, 2, 24},
    {"%", 36, 4, 2, 25},
    {"+", 31, 5, 2, 116},
    {"-", 33, 5, 2, 27},
    {"!!", 32, 6, 2, 117},
    {"<<", 40, 7, 2, 33},
    {">>", 41, 7, 2, 34},
    {">", 44, 8, 2, 37},
    {"<", 45, 8, 2, 38},
    {">=", 46, 8, 2, 39},
    {"<=", 47, 8, 2, 40},
    {"==", 42, 9, 2, 35},
    {"!=", 43, 9, 2, 36},
    {"&", 37, 10, 2, 30},
    {"^", 37, 11, 2, 31},
    {"&&", 37, 13, 2, 28},
    {"|", 38, 12, 2, 32},
    {"||", 38, 14, 2, 29},
    // Assignments.
    {"=", 24, 16, 0, 14},
    {"#=", 24, 16, 2, 16},
    {"*=", 25, 16, 2, 23},
    {"/=", 25, 16, 2, 24},
    {"%=", 25, 16, 2, 25},
    {"+=", 25, 16, 2, 116},
    {"-=", 25, 16, 2, 27},
    {"&=", 25, 16, 2, 30},
    {"^=", 25, 16, 2, 31},
    {"|=", 25, 16, 2, 32},
    {"<<=", 25, 16, 2, 33},
    {">>=", 25, 16, 2, 34},
    {"=+=", 25, 16, 2, 50},
    {"=-=", 25, 16, 2, 51},
    {"=*=", 25, 16, 2, 52},
    {"=/=", 25, 16, 2, 54},
    {"=%=", 25, 16, 2, 65},
    {"=&=", 25, 16, 2, 68},
    {"=|=", 25, 16, 2, 71},
    {"=^=", 25, 16, 2, 72},
    // Built-in functions.
    {"Abs", 5, -3, 1, 74},
    {"ACos", 5, -3, 1, 75},
    {"ACosh", 5, -3, 1, 76},
    {"ASin", 5, -3, 1, 77},
    {"ASinh", 5, -3, 1, 78},
    {"ATan", 5, -3, 1, 79},
    {"ATan2", 5, -3, 2, 80},
    {"ATanh", 5, -3, 1, 81},
    {"Ceil", 5, -3, 1, 82},
    {"Cos", 5, -3, 1, 83},
    {"Cosh", 5, -3, 1, 84},
    {"CoTan", 5, -3, 1, 85},
    {"Exp", 5, -3, 1, 86},
    {"Fact", 5, -3, 1, 87},
    {"Floor", 5, -3, 1, 88},
    {"Hypot", 5, -3, 2, 89},
    {"Log", 5, -3, 1, 90},
    {"Log2", 5, -3, 1, 91},
    {"Log10", 5, -3, 1, 92},
    {"LogN", 5, -3, 2, 93},
    {"GetDays", 5, -3, 1, 111},
    {"GetDate", 5, -3, 1, 112},
    {"Load", 5, -3, 2, 126},
    {"Line", 5, -3, 2, 127},
    {"Line", 5, -3, 6, 130},
    {"Pow", 5, -3, 2, 94},
    {"RandG", 5, -3, 2, 95},
    {"Rand", 5, -3, 1, 96},
    {"Rand", 5, -3, 0, 97},
    {"Sin", 5, -3, 1, 98},
    {"Sinh", 5, -3, 1, 99},
    {"Sqrt", 5, -3, 1, 100},
    {"Tan", 5, -3, 1, 101},
    {"Tanh", 5, -3, 1, 102},
    {"Str", 5, -3, 1, 103},
    {"Str", 5, -3, 2, 69},
    {"StrF", 5, -3, 2, 104},
    {"StrH", 5, -3, 1, 109},
    {"StrH", 5, -3, 2, 105},
    {"StrPos", 5, -3, 2, 70},
    {"StrPos", 5, -3, 3, 73},
    {"$", 5, -3, 1, 106},
    {"Num", 5, -3, 1, 107},
    {"CharCode", 5, -3, 1, 108},
    {"SubString", 5, -3, 3, 120},
    {"@", 5, -3, 0, 48},
    {"SimStop", 5, -3, 0, 110},
    {"SimStart", 5, -3, 0, 124},
    {"SimEnd", 5, -3, 0, 125},
    {"Line", 5, -3, 4, 128},
    {"Line", 5, -3, 5, 129},
    // Part functions.
    {"@GetImage", 6, -3, 3, 49},
    {"@GetBackImage", 6, -3, 4, 118},
    {"@GetViewImage", 6, -3, 4, 119},
    {"@Set", 6, -3, 2, 56},
    {"@Set", 6, -3, 3, 57},
    {"@Get", 6, -3, 1, 113},
    {"@Get", 6, -3, 2, 114},
    {"@SetPageTime", 6, -3, 1, 66},
    {"@SetPageTime", 6, -3, 2, 67},
    {"@Run", 6, -3, 0, 59},
    {"@Run", 6, -3, 1, 60},
    {"@Run", 6, -3, 2, 58},
    {"@Stop", 6, -3, 0, 61},
    {"@Goto", 6, -3, 1, 62},
    {"@Goto", 6, -3, 2, 63},
    {"@Draw", 6, -3, 2, 55},
    {"@Draw", 6, -3, 3, 64},
};

// The entries without text: kind, precedence, arity, opcode.
const TokenRow kTextlessRows[] = {
    {"", 0, 0, 0, 0},  {"", 1, 0, 0, 0},  {"", 2, 0, 0, 0},  {"", 3, 0, 0, 0},     {"", 4, 0, -1, 0},
    {"", 10, 0, 0, 3}, {"", 11, 0, 0, 4}, {"", 12, 0, 0, 5}, {"", 49, 18, 2, 122},
};

// Shows that each row with text can be reached through FindOverload with its own numbers. It
// cannot notice surplus entries in the table; the multiset comparison in the next test does that.
TEST(Vocabulary, EachTokenRowIsFoundByTextAndArity) {
  const TProgF& progF = TheProgF();
  for (const TokenRow& row : kTokenRows) {
    // Names the row in a failure message. It matters because the ASSERT below ends the whole test
    // at the first missing entry, leaving the later rows unchecked.
    SCOPED_TRACE(std::string(row.text) + " with " + std::to_string(row.arity));
    const TokenInfo* info = progF.FindOverload(row.text, row.arity);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(progF.TextOf(*info), row.text);
    EXPECT_EQ(static_cast<int>(info->kind), row.kind);
    EXPECT_EQ(info->precedence, row.precedence);
    EXPECT_EQ(info->arity, row.arity);
    EXPECT_EQ(static_cast<int>(info->opcode), row.opcode);
  }
}

// Multisets keep duplicates, so an entry listed twice by mistake is noticed, which a plain set
// would hide. The size check comes first to give a short message before the long difference of two
// multisets.
TEST(Vocabulary, TokenTableHoldsExactlyThePartsRows) {
  const auto& table = TheProgF().TokenTable();
  ASSERT_EQ(table.size(), std::size(kTokenRows) + std::size(kTextlessRows));
  std::multiset<std::tuple<std::string, int, int, int, int>> expected, actual;
  // The two arrays differ in length and so in type; as spans they have one type and can be walked
  // by one loop.
  for (const auto& rows : {std::span<const TokenRow>(kTokenRows), std::span<const TokenRow>(kTextlessRows)}) {
    for (const TokenRow& row : rows)
      expected.insert({row.text, row.kind, row.precedence, row.arity, row.opcode});
  }
  for (const TokenEntry& entry : table) {
    actual.insert({entry.text, static_cast<int>(entry.info.kind), entry.info.precedence, entry.info.arity,
                   static_cast<int>(entry.info.opcode)});
  }
  EXPECT_EQ(actual, expected);
}

// Equal texts may be neighbours, such as the two "Str" entries, hence "not greater" instead of
// "less". The order among equal texts is left open here. That index equals position is what lets
// other tests step from a found entry to its neighbour in the table.
TEST(Vocabulary, TokenTableIsSortedWithoutCaseAndIndexedByPosition) {
  const auto& table = TheProgF().TokenTable();
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].info.index, static_cast<int32_t>(i));
    if (i > 0) {
      EXPECT_LE(CompareNames(table[i - 1].text, table[i].text), 0) << table[i].text;
    }
  }
}

// --- Look-ups ---

struct LookupCase {
  const char* name;
  const char* text;
  int arity;   // -2: plain look-up of the first entry
  int opcode;  // -1: none found
  // Not looked at when opcode is -1, as the test returns before comparing it.
  int kind;
};

// A known text with an arity it lacks must give nothing, not the nearest overload: "Str" exists
// with 1 and 2, so 3 finds none. Likewise "Si" must not match "Sin", as only whole texts count.
const LookupCase kLookups[] = {
    {"SinLower", "sin", 1, 98, 5},
    {"SinUpper", "SIN", 1, 98, 5},
    {"IfUpper", "IF", -2, 0, 51},
    {"ElseMixed", "ElSe", -2, 0, 53},
    {"StrOne", "Str", 1, 103, 5},
    {"StrTwo", "Str", 2, 69, 5},
    {"StrThreeNone", "Str", 3, -1, 0},
    {"RandNone", "Rand", 0, 97, 5},
    {"RandOne", "Rand", 1, 96, 5},
    {"LineFive", "line", 5, 129, 5},
    {"LineThreeNone", "Line", 3, -1, 0},
    {"RunTwoUpper", "@RUN", 2, 58, 6},
    {"AtRepetitionTakesItsEnteredArity", "@", 0, 48, 5},
    {"UnknownName", "Sum", -2, -1, 0},
    {"PrefixOfAName", "Si", -2, -1, 0},
    {"EmptyTextIsNoWord", "", 1, -1, 0},
};

// googletest finds this by argument-dependent look-up, so it must stay in the namespace of
// LookupCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class TokenLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(TokenLookup, FindsTheEntry) {
  const LookupCase& c = GetParam();
  const TProgF& progF = TheProgF();
  const TokenInfo* info = c.arity == -2 ? progF.FindToken(c.text) : progF.FindOverload(c.text, c.arity);
  // Only a negative opcode means "none found". Zero is a real value: "IF" must find an entry whose
  // opcode is 0.
  if (c.opcode < 0) {
    EXPECT_EQ(info, nullptr);
    return;
  }
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(static_cast<int>(info->opcode), c.opcode);
  EXPECT_EQ(static_cast<int>(info->kind), c.kind);
}

// The case name becomes the end of the test name, as in
// Vocabulary/TokenLookup.FindsTheEntry/SinLower. googletest demands unique names without spaces or
// punctuation, so new rows must keep to letters and digits.
INSTANTIATE_TEST_SUITE_P(Vocabulary, TokenLookup, ::testing::ValuesIn(kLookups),
                         [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

// As equal texts are neighbours in the sorted table, an entry is the first of them when the one
// before it has another text.
TEST(Vocabulary, FindTokenGivesTheFirstOfEqualTexts) {
  const TProgF& progF = TheProgF();
  for (const char* text : {"Line", "@Run", "+", "-", "Str"}) {
    const TokenInfo* first = progF.FindToken(text);
    ASSERT_NE(first, nullptr) << text;
    // Guards the index - 1 below. It holds because the textless entries sort before every text
    // with characters.
    ASSERT_GT(first->index, 0);
    EXPECT_NE(CompareNames(progF.TokenTable()[first->index - 1].text, text), 0) << text;
  }
}

// Every entry of the table is found by its text in either letter case, as the first of its equal texts,
// whatever byte the text starts with.
TEST(Vocabulary, FindTokenFindsEveryEntryInEitherCase) {
  const TProgF& progF = TheProgF();
  const auto& table = progF.TokenTable();
  // Changes ASCII letters only, by plain ranges and free of the locale, and works on its own copy,
  // so the table's text stays untouched.
  auto recase = [](std::string text, bool upper) {
    for (char& c : text) {
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  };
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string& text = table[i].text;
    // Textless entries are not asked for by text; EntryOf reaches them by kind instead.
    if (text.empty()) continue;
    // Steps back over equal neighbours to the entry FindToken must give. "Line" has four entries,
    // so from the last of them this goes back three places.
    size_t first = i;
    while (first > 0 && CompareNames(table[first - 1].text, text) == 0) --first;
    for (const std::string& asked : {text, recase(text, true), recase(text, false)}) {
      const TokenInfo* found = progF.FindToken(asked);
      ASSERT_NE(found, nullptr) << asked;
      EXPECT_EQ(found->index, static_cast<int32_t>(first)) << asked;
    }
  }
  // Texts that start beside every stretch of the table find nothing.
  for (const char* text : {"0", "9", "\x7f", "zzzz", "\xe3\x81\x82", "\xff"})
    EXPECT_EQ(progF.FindToken(text), nullptr) << text;
}

// EntryOf must give the entry with the smallest index among those of a kind. Kind 24 shows the
// difference, being shared by "=" and "#=".
TEST(Vocabulary, RemembersTheLowestEntryOfEachRetypingKind) {
  const TProgF& progF = TheProgF();
  const auto& table = progF.TokenTable();
  for (int kind : {2, 3, 4, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 24, 26, 27, 31, 32, 33, 49, 50, 54}) {
    const TokenInfo& entry = progF.EntryOf(static_cast<TokenKind>(kind));
    EXPECT_EQ(static_cast<int>(entry.kind), kind);
    // No earlier entry may have the same kind; for an entry at index 0 there is nothing to check.
    for (int32_t i = 0; i < entry.index; ++i) EXPECT_NE(static_cast<int>(table[i].info.kind), kind) << kind;
  }
  // Of "=" and "#=", the one that sorts first.
  EXPECT_EQ(progF.TextOf(progF.EntryOf(TokenKind::Assign)), "#=");
  // The text "-" stands for two entries, kind 27 with opcode 19 and kind 33 with opcode 27. Asking
  // by kind picks one of them without needing an arity.
  EXPECT_EQ(progF.EntryOf(TokenKind::Plus).opcode, Opcode::Add);
  EXPECT_EQ(progF.EntryOf(TokenKind::UnaryMinus).opcode, Opcode::Negate);
  // Agrees with the UnknownName look-up, where "Sum" finds no token.
  EXPECT_EQ(progF.SumEntry(), nullptr);
}

// --- System names ---

struct NameRow {
  const char* name;
  int code;
};

// The code is the unique key here, not the name: "@error" appears with 36 and with 43. Codes run
// from 1 to 44 without 40 to 42, which makes 41 rows.
const NameRow kSystemVariables[] = {
    {"@p", 1},
    {"@x", 2},
    {"@y", 3},
    {"@r", 4},
    {"@a", 5},
    {"@mx", 6},
    {"@width", 7},
    {"@my", 8},
    {"@height", 9},
    {"@t", 10},
    {"@pagecount", 11},
    {"@", 12},
    {"@n", 13},
    {"@d", 14},
    {"@pagename", 15},
    {"@mousedown", 16},
    {"@mouseclick", 17},
    {"@mouseselect", 18},
    {"@mousedrag", 19},
    {"@keydown", 20},
    {"@keypress", 21},
    {"@keyup", 22},
    {"@mouseover", 23},
    {"@mousex", 24},
    {"@mousey", 25},
    {"@simstart", 26},
    {"@simtime", 27},
    {"@nowtime", 28},
    {"@nowdate", 29},
    {"@getimage", 30},
    {"@getbackimage", 31},
    {"@getviewimage", 32},
    {"@set", 33},
    {"@get", 34},
    {"@setpagetime", 35},
    {"@error", 36},
    {"@stop", 37},
    {"@goto", 38},
    {"@draw", 39},
    {"@error", 43},
    {"@run", 44},
};

// These codes, 52 to 150, must not meet those of kSystemVariables, and no name may occur in both
// tables even in another letter case. The two look-up tests below check both rules.
const NameRow kInternalCommands[] = {
    {"@CommToLXZoomData", 52},
    {"@PosZToNet", 53},
    {"@RunOrStop", 54},
    {"@m", 55},
    {"@RecMoveChildObjToPage2", 60},
    {"@SendApplyMag", 61},
    {"@AutoSizeAddjust", 62},
    {"@SendResize", 63},
    {"@SendPageNoToBoard", 64},
    {"@RecChangeObj", 90},
    {"@RecChangeObjImg", 91},
    {"@RecChangeObjVFile", 92},
    {"@RecChangeObjInfo", 93},
    {"@RecChangeObjName", 94},
    {"@RecChangePageNoList", 95},
    {"@MouseActionAndDrag", 96},
    {"@AnimEffectData", 97},
    {"@AnimJumpPageNo", 98},
    {"@AnimFlages", 99},
    {"@RecChangePageName", 102},
    {"@PageUID_", 103},
    {"@Connector", 104},
    {"@ParentChildData", 105},
    {"@p1_", 111},
    {"@x1", 112},
    {"@y1", 113},
    {"@r1", 114},
    {"@a1", 115},
    {"@mx1", 116},
    {"@w1", 117},
    {"@my1", 118},
    {"@h1", 119},
    {"@p2_", 121},
    {"@x2", 122},
    {"@y2", 123},
    {"@r2", 124},
    {"@a2", 125},
    {"@mx2", 126},
    {"@w2", 127},
    {"@my2", 128},
    {"@h2", 129},
    {"@PageUID", 131},
    {"@p1", 132},
    {"@p2", 133},
    {"@simspeed", 150},
};

// Both overloads yield the same type, so a table and its literal rows can be compared directly;
// the element type of the span chooses the overload.
std::multiset<std::pair<std::string, int>> AsSet(std::span<const SystemName> table) {
  std::multiset<std::pair<std::string, int>> set;
  for (const SystemName& entry : table) set.insert({entry.name, CodeOf(entry.code)});
  return set;
}

std::multiset<std::pair<std::string, int>> AsSet(std::span<const NameRow> rows) {
  std::multiset<std::pair<std::string, int>> set;
  for (const NameRow& row : rows) set.insert({row.name, row.code});
  return set;
}

TEST(Vocabulary, SystemVariableTableHoldsThe41Names) {
  const auto& table = TheProgF().SystemVariableTable();
  EXPECT_EQ(table.size(), 41u);
  EXPECT_EQ(AsSet(table), AsSet(kSystemVariables));
  // "Not greater" is needed for the two "@error" entries, which compare as equal.
  for (size_t i = 1; i < table.size(); ++i) EXPECT_LE(CompareNames(table[i - 1].name, table[i].name), 0);
}

TEST(Vocabulary, InternalCommandTableHoldsThe45Names) {
  const auto& table = TheProgF().InternalCommandTable();
  EXPECT_EQ(table.size(), 45u);
  EXPECT_EQ(AsSet(table), AsSet(kInternalCommands));
  for (size_t i = 1; i < table.size(); ++i) EXPECT_LE(CompareNames(table[i - 1].name, table[i].name), 0);
}

// Goes from code to exact spelling, then from the upper-case name back to a code. For "@error"
// with 36 this is no round trip: the code gives the name, but the name gives 43.
TEST(Vocabulary, EachSystemVariableIsFoundByNameInAnyCaseAndByCode) {
  const TProgF& progF = TheProgF();
  for (const NameRow& row : kSystemVariables) {
    SCOPED_TRACE(row.name);
    const std::string* name = TProgF::NameOf(progF.SystemVariableTable(), SysVarCode{row.code});
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(*name, row.name);
    std::string upper = row.name;
    // The cast to unsigned char is required, as std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Of the two "@error" entries the name gives the run-time error event.
    const int expected = std::string_view(row.name) == "@error" ? 43 : row.code;
    EXPECT_EQ(TProgF::FindName(progF.SystemVariableTable(), upper), SysVarCode{expected});
    EXPECT_EQ(TProgF::FindName(progF.InternalCommandTable(), row.name), std::nullopt);
  }
}

TEST(Vocabulary, EachInternalCommandIsFoundByNameAndCodeButIsNoSystemVariable) {
  const TProgF& progF = TheProgF();
  for (const NameRow& row : kInternalCommands) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TProgF::FindName(progF.InternalCommandTable(), row.name), SysVarCode{row.code});
    const std::string* name = TProgF::NameOf(progF.InternalCommandTable(), SysVarCode{row.code});
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(*name, row.name);
    // Keeps the code ranges apart: a command's code must mean nothing among the system variables.
    EXPECT_EQ(TProgF::NameOf(progF.SystemVariableTable(), SysVarCode{row.code}), nullptr);
  }
}

TEST(Vocabulary, NamesThatDifferOnlyInCaseAreTheSameName) {
  const TProgF& progF = TheProgF();
  // "@p1" and "@P1" are one name; "@PageUID" and "@pageuid" too.
  EXPECT_EQ(TProgF::FindName(progF.InternalCommandTable(), "@P1"), SysVarCode{132});
  EXPECT_EQ(TProgF::FindName(progF.InternalCommandTable(), "@pageuid"), SysVarCode{131});
  // "@simspeed" is in the command table only, so the variable table must not find it. The next
  // line checks that "@widt" does not match "@width" by its beginning.
  EXPECT_EQ(TProgF::FindName(progF.SystemVariableTable(), "@Simspeed"), std::nullopt);
  EXPECT_EQ(TProgF::FindName(progF.SystemVariableTable(), "@widt"), std::nullopt);
  // The lowest code in the table is 1, so 0 names nothing.
  EXPECT_EQ(TProgF::NameOf(progF.SystemVariableTable(), SysVarCode{0}), nullptr);
}

// --- The order of names ---

struct OrderCase {
  const char* name;
  const char* a;
  const char* b;
  // Only the sign is compared, so CompareNames may return any size of number.
  int sign;
};

// "_" is byte 0x5F, after "Z" (0x5A) but before "z" (0x7A), so it sorts first only if capitals are
// lowered before comparing. Bytes must compare as unsigned: 0xE3 would be negative as a signed
// char and sort before "z". The pair 0xC3 0x89 and 0xC3 0xA9 is one accented letter in its two
// cases in UTF-8, and stays different because only ASCII letters are lowered.
const OrderCase kOrders[] = {
    {"EqualIgnoringCase", "StrPos", "STRPOS", 0},
    {"LetterOrderIgnoresCase", "b", "A", 1},
    {"UnderscoreBeforeLetters", "@p1_", "@p1a", -1},
    {"UnderscoreBeforeCapitalsOnceLowered", "_", "Z", -1},
    {"PrefixFirst", "Log", "Log10", -1},
    {"DigitsBeforeLetters", "Log2", "LogN", -1},
    {"PunctuationByByte", "#=", "=", -1},
    {"EmptyFirst", "", "+", -1},
    {"NonAsciiBytesAreNotLowered", "\xC3\x89", "\xC3\xA9", -1},
    {"NonAsciiAfterAscii", "z", "\xE3\x81\x82", -1},
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class NameOrder : public ::testing::TestWithParam<OrderCase> {};

// Each pair is compared both ways, as a sort needs the swapped call to give the opposite sign. The
// subtraction reduces a result to -1, 0 or 1: for 7 it is 1 - 0 = 1, for -7 it is 0 - 1 = -1.
TEST_P(NameOrder, ComparesBytesAfterLoweringAsciiLetters) {
  const OrderCase& c = GetParam();
  const int forward = CompareNames(c.a, c.b);
  const int backward = CompareNames(c.b, c.a);
  EXPECT_EQ((forward > 0) - (forward < 0), c.sign);
  EXPECT_EQ((backward > 0) - (backward < 0), -c.sign);
}

// The same naming rule holds as for TokenLookup: each name in kOrders must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Vocabulary, NameOrder, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quillory::vocabulary_test
