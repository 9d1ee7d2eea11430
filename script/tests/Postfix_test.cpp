/*
 * Runs single script statements through the expression compiler and compares what comes out: code
 * words, watch list, constants, stack depth, tokens used and reported errors. `TablePart` builds a
 * part with a variable table and gives the compiler a lookup into it; its `Compile` goes from text
 * through tokens and postfix order to code. Results stay in its members, so each statement gets a
 * `TablePart` of its own. The recording reports are created before the first `Compile`, so that
 * messages from each step are caught.
 */
#include "script/Postfix.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "tests/fakes/RecordingScriptReports.h"

namespace quillory::postfix_test {
namespace {

constexpr int32_t kOwnVariable = 1 << 20;
constexpr int32_t kSystemVariableX = (3 << 20) | (2 << 8) | 9;  // a reference to another part's "@x"

// A part whose variable table holds `names` in order (variable index 2k for name k), own scalars
// unless listed in `dims` or `systemNames`.
struct TablePart {
  // Entries go in as `names`, then `dims`, then `systemNames`, and this order fixes the numbers in
  // the expected code: with names i and e and the array x, the indices are 0, 2 and 4.
  explicit TablePart(const std::vector<std::string>& names,
                     const std::vector<std::pair<std::string, int>>& dims = {},
                     const std::vector<std::string>& systemNames = {}) {
    for (const std::string& name : names) {
      part->scriptData.variables.push_back({name, kOwnVariable, "", OwnedValue(new TValData()), nullptr});
      part->scriptData.variables.back().ownValue->dimCount = 1;
    }
    for (const auto& [name, count] : dims) {
      part->scriptData.variables.push_back({name, kOwnVariable, "", OwnedValue(new TValData()), nullptr});
      part->scriptData.variables.back().ownValue->dimCount = static_cast<uint8_t>(count);
    }
    for (const std::string& name : systemNames) {
      part->scriptData.variables.push_back({name, kSystemVariableX, "", nullptr, nullptr});
    }
    // Gives twice the entry's position, or -1 for an unknown name. It captures `this`, so a
    // `TablePart` has to stay where it was built.
    scope.findTableEntry = [this](std::string_view name) -> int32_t {
      const auto& table = part->scriptData.variables;
      for (size_t i = 0; i < table.size(); ++i) {
        if (CompareNames(table[i].name, name) == 0) return static_cast<int32_t>(2 * i);
      }
      return -1;
    };
  }
  int32_t Index(const std::string& name) { return scope.findTableEntry(name); }

  // Converts and emits the first statement of `text`.
  void Compile(const std::string& text) {
    Tokenize(*part, tokens, nullptr, text);
    // The first pass of the statement layer retypes a name followed by "[".
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
      if (tokens[i].info->kind == TokenKind::Name && tokens[i + 1].info->kind == TokenKind::OpenBracket) {
        tokens[i].info = &TheProgF().EntryOf(TokenKind::ArrayName);
      }
    }
    used = ToPostfix(*part, tokens, postfix, 0, scope);
    depth = EmitExpression(postfix, *part, code, watch, scope);
  }
  std::string PostfixText() const {
    std::string out;
    for (const PostfixItem& item : postfix.items)
      out += (out.empty() ? "" : " ") + (item.text.empty() ? "<#>" : item.text);
    return out;
  }

  std::unique_ptr<TObj> part = TObj::CreateBlank();
  ExpressionScope scope;
  TokenList tokens;
  PostfixList postfix;
  std::vector<uint32_t> code;
  std::vector<int32_t> watch;
  int32_t used = 0;
  int32_t depth = 0;
};

// Takes signed numbers so that a list can hold -1, which becomes the word 0xFFFFFFFF.
std::vector<uint32_t> Words(std::initializer_list<int32_t> words) {
  std::vector<uint32_t> out;
  for (int32_t word : words) out.push_back(static_cast<uint32_t>(word));
  return out;
}

// y and z are both read with 6 and their index, but `#` keeps y off the watch list, which leaves
// index 4 for z. The seven tokens include `#` and the semicolon.
TEST(EmitExpression, UnwatchedOperandIsLeftOutOfTheWatchList) {
  testing::RecordingScriptReports reports;
  TablePart t({"x", "y", "z"});
  t.Compile("x = #y + z;");
  EXPECT_EQ(t.code, Words({8, 0, 6, 2, 6, 4, 116, 14}));
  EXPECT_EQ(t.watch, std::vector<int32_t>{4});
  EXPECT_EQ(t.depth, 1);
  EXPECT_EQ(t.used, 7);
  EXPECT_TRUE(reports.lines.empty());
  EXPECT_TRUE(t.part->scriptData.variables[0].ownValue->valueFlags & vfAssigned);
  EXPECT_NE(t.part->scriptData.variables[0].code & (1 << 27), 0);
}

// The target is opened with 9 and stored with 123, where a plain assignment has 8 and 14. Although
// x is read for the sum, it is not watched.
TEST(EmitExpression, CompoundAssignmentReadsAndStoresItsTargetUnwatched) {
  testing::RecordingScriptReports reports;
  TablePart t({"x"});
  t.Compile("x += 1;");
  EXPECT_EQ(t.code, Words({9, 0, 3, 1, 116, 123}));
  EXPECT_TRUE(t.watch.empty());
  EXPECT_TRUE(reports.lines.empty());
}

// Subscripts come first, then 10 with the array's index 4 and the subscript count 2. i and e are
// watched, the array written to is not. The compound form has 11 for 10 and an extra 27 before the
// store.
TEST(EmitExpression, ElementTargetsStoreThroughTheElementForms) {
  testing::RecordingScriptReports reports;
  TablePart t({"i", "e"}, {{"x", 2}});
  t.Compile("x[i][1] = e;");
  EXPECT_EQ(t.code, Words({6, 0, 3, 1, 10, 4, 2, 6, 2, 15}));
  EXPECT_EQ(t.watch, (std::vector<int32_t>{0, 2}));

  TablePart c({"i", "e"}, {{"x", 1}});
  c.Compile("x[i] -= e;");
  EXPECT_EQ(c.code, Words({6, 0, 11, 4, 1, 6, 2, 27, 15}));
  EXPECT_TRUE(reports.lines.empty());
}

// 45 carries 4, the length of the true branch (3, 1) plus the skip (46, 2) behind it; 46 carries
// 2, the length of the false branch. Without a colon, 5 and -1 fill the missing branch, so one
// value remains either way.
TEST(EmitExpression, ConditionalJumpsOverTheTrueBranchAndItsSkip) {
  testing::RecordingScriptReports reports;
  TablePart t({"c"});
  t.Compile("c ? 1 : 2;");
  EXPECT_EQ(t.code, Words({6, 0, 45, 4, 3, 1, 46, 2, 3, 2}));
  EXPECT_EQ(t.depth, 1);

  TablePart n({"c"});
  n.Compile("c ? 1;");
  EXPECT_EQ(n.code, Words({6, 0, 45, 4, 3, 1, 46, 2, 5, -1}));
  EXPECT_EQ(n.depth, 1);
  EXPECT_TRUE(reports.lines.empty());
}

// After the reads of a (6) and b (8) come 47, the function's index 0, the count 2 and the indices
// 2 and 4 of calc_1 and calc_2. These are found by name, so they must be in the table.
TEST(EmitExpression, UserFunctionCallNamesItsArgumentVariables) {
  testing::RecordingScriptReports reports;
  TablePart t({"calc", "calc_1", "calc_2", "a", "b"});
  t.Compile("calc(a, b);");
  EXPECT_EQ(t.PostfixText(), "( a b calc");
  EXPECT_EQ(t.code, Words({6, 6, 6, 8, 47, 0, 2, 2, 4}));
  EXPECT_EQ(t.depth, 1);
  EXPECT_TRUE(reports.lines.empty());
}

// Rand is 97 without an argument and 96 with one.
TEST(EmitExpression, BuiltInsChooseTheirOverloadByArgumentCount) {
  testing::RecordingScriptReports reports;
  TablePart t({"a"});
  t.Compile("Line(a, 1) + Rand() + Rand(2);");
  EXPECT_EQ(t.code, Words({6, 0, 3, 1, 127, 97, 116, 3, 2, 96, 116}));
  EXPECT_TRUE(reports.lines.empty());
}

// Whole numbers stand in the code itself, 0x1F as 31, while 2.5 and "ab" go into lists and the
// code holds their position 0. A leading zero does not mean octal: 010 is 10.
TEST(EmitExpression, ConstantsGoToThePartsLists) {
  testing::RecordingScriptReports reports;
  TablePart t({"x"});
  t.Compile("x = 0x1F + 2.5 !! \"ab\" + 010;");
  EXPECT_EQ(t.code, Words({8, 0, 3, 31, 4, 0, 116, 5, 0, 3, 10, 116, 117, 14}));
  EXPECT_EQ(t.part->scriptData.numberConsts, std::vector<double>{2.5});
  EXPECT_EQ(t.part->scriptData.stringConsts, std::vector<std::string>{"ab"});
  EXPECT_TRUE(reports.lines.empty());
}

// b is entry 0 and a entry 2, as `dims` follow `names`. The code for a holds its size 3, its index
// and one dimension; with an initial value, 13 replaces 12 and 14 stores the 5.
TEST(EmitExpression, DefinitionDeclaresArraysAndDropsNamesFromTheWatchList) {
  testing::RecordingScriptReports reports;
  TablePart t({"b"}, {{"a", 1}});
  t.Compile("int a[3], b;");
  EXPECT_EQ(t.code, Words({3, 3, 12, 2, 1, 6, 0}));
  EXPECT_EQ(t.depth, 1);
  EXPECT_TRUE(t.watch.empty());

  TablePart s({}, {{"a", 1}});
  s.Compile("int a[3] = 5;");
  EXPECT_EQ(s.code, Words({3, 3, 13, 0, 1, 3, 5, 14}));
  EXPECT_TRUE(reports.lines.empty());
}

// These are the highest counts accepted: one without dimensions, three for two dimensions and
// three for a system variable. The fault table has the same cases with one subscript more.
TEST(EmitExpression, SubscriptLimitsFollowTheDimensions) {
  testing::RecordingScriptReports reports;
  TablePart one({}, {{"x", 0}});
  one.Compile("x[1];");
  EXPECT_EQ(one.code, Words({3, 1, 7, 0, 1}));
  TablePart two({}, {{"m", 2}});
  two.Compile("m[1][2][3];");
  EXPECT_EQ(two.code, Words({3, 1, 3, 2, 3, 3, 7, 0, 3}));
  TablePart sys({}, {}, {"@x"});
  sys.Compile("@x[1][2][3];");
  EXPECT_FALSE(sys.scope.compileError);
  EXPECT_TRUE(reports.lines.empty());
}

// An opening parenthesis or bracket stays in the output to mark where arguments or subscripts
// begin, and a `)` closes a conditional.
TEST(ToPostfix, OrdersByPrecedenceAndGroupsAssignmentsFromTheRight) {
  testing::RecordingScriptReports reports;
  const std::pair<const char*, const char*> cases[] = {
      {"a * b + c;", "a b * c +"},
      {"a = b = c;", "a b c = ="},
      {"a - b - c;", "a b - c -"},
      {"-a * b;", "a - b *"},
      {"x = c ? a : b + 1;", "x c ? a : b 1 + ) ="},
      {"m[1:2];", "[ 1 2 : m"},
      {"a, b;", "a b ,"},
      {"Pow(a, b + 1);", "( a b 1 + Pow"},
  };
  for (const auto& [text, expected] : cases) {
    TablePart t({"a", "b", "c", "x"}, {{"m", 1}});
    t.Compile(text);
    EXPECT_EQ(t.PostfixText(), expected) << text;
  }
  EXPECT_TRUE(reports.lines.empty());
}

// The count tells the caller where to go on: `else` is taken, giving 2, but the brace in `a }` is
// left for the caller, giving 1.
TEST(ToPostfix, CountsTheClosingSemicolonIfAndElseButNotBraces) {
  testing::RecordingScriptReports reports;
  TablePart t({"a"});
  t.Compile("a; a");
  EXPECT_EQ(t.used, 2);
  TablePart b({"a"});
  b.Compile("a }");
  EXPECT_EQ(b.used, 1);
  TablePart e({"a"});
  e.Compile("a else a;");
  EXPECT_EQ(e.used, 2);
}

// A faulty statement and the one report it gives: "<token> <message>".
struct FaultCase {
  const char* name;
  std::string text;
  // The token is its position counted from 0: in `a = (1;` the semicolon is 4.
  std::string report;
};

// gtest prints this name for a case instead of its text, which can run to over two thousand
// characters.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ExpressionFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ExpressionFaults, ReportedOnceAtTheFaultyToken) {
  testing::RecordingScriptReports reports;
  TablePart t({"a", "c", "calc", "calc_1", "calc_2"}, {{"x", 0}, {"m", 2}, {"d", 1}}, {"@x"});
  t.Compile(GetParam().text);
  // A fault must not draw follow-up messages from later steps; the check also guards the index
  // below.
  ASSERT_EQ(reports.lines.size(), 1u) << ::testing::PrintToString(reports.lines);
  EXPECT_EQ(reports.lines[0], "error  " + GetParam().report);
  EXPECT_TRUE(t.scope.compileError);
}

std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// In TooManyParens the 1025th parenthesis is token 2 + 1024 = 1026, so 1024 are accepted. In
// StackOf256Entries the arguments stand at every second token from 2, and the 255th is at 2 + 2 *
// 254 = 510.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpressionFaults,
    ::testing::Values(
        FaultCase{"OpenParenLeft", "a = (1;", "4 対応する')'がありません。"},
        FaultCase{"OpenParenLeftAtListEnd", "a = (1", "3 対応する')'がありません。"},
        FaultCase{"OpenBracketLeft", "d[1;", "3 対応する']'がありません。"},
        FaultCase{"TooManyParens", "a = " + Repeat("(", 1025) + "1" + Repeat(")", 1024) + ";",
                  "1026 '('の数が多すぎます。"},
        FaultCase{"CloseParenAlone", "a = 1);", "3 対応する'('がありません。"},
        FaultCase{"ColonWithoutQuestion", "a = 1 : 2;", "3 '：'に対応する'？'がありません。"},
        FaultCase{"CloseBracketAlone", "a = 1];", "3 対応する'['がありません。"},
        FaultCase{"UnknownName", "a = q;", "2 変数が見つかりません。"},
        FaultCase{"UnknownArray", "a = qa[1];", "2 変数 qa が見つかりません。"},
        FaultCase{"SecondSubscriptOnScalar", "x[1][2];", "0 配列でない変数に[]を２回以上使用しています。"},
        FaultCase{"FourSubscriptsOnTwoDimensions", "m[1][2][3][4];", "0 []の数が多すぎます。"},
        FaultCase{"FourSubscriptsOnSystemVariable", "@x[1][2][3][4];", "0 []の数が多すぎます。"},
        FaultCase{"UnknownFunction", "nof(1);", "0 関数 nof が見つかりません。"},
        FaultCase{"MissingArgumentVariable", "calc(1, 2, 3);", "0 変数 calc_3 が見つかりません。"},
        FaultCase{"NoOverload", "Sin(1, 2);", "0 引数の数が一致する Sin 関数が見つかりません。"},
        FaultCase{"ConstantTarget", "1 = a;", "1 式の構文エラーです。"},
        FaultCase{"FunctionResultTarget", "Sin(1) = a;", "4 代入先Sinが変数ではありません。"},
        FaultCase{"CompoundOnConstant", "1 += a;", "1 代入先が変数ではありません。"},
        FaultCase{"QueuedStoreToSystemVariable", "@x #= 1;", "1 ｼｽﾃﾑ変数への#=での値のｾｯﾄは出来ません。"},
        FaultCase{"CompoundOnDeclaredElement", "int d[2] += 1;", "5 式の構文エラーです。"},
        FaultCase{"DefinedConstant", "int a, 1;", "2 式の構文エラーです。"},
        FaultCase{"DefinitionLeftWithConstant", "int 1;", "0 式の構文エラーです。"},
        FaultCase{"QuestionWithoutValue", "? 1;", "0 計算が出来ません。"},
        FaultCase{"TwoValuesBeforeColon", "c ? 1 2 : 3;", "4 計算が出来ません。"},
        FaultCase{"QuestionWithoutBranch", "c ?;", "1 式の構文エラーです。"},
        FaultCase{"UnaryWithoutOperand", "-;", "0 演算子 - の計算が出来ません。"},
        FaultCase{"BinaryWithOneOperand", "a *;", "1 演算子 * の計算が出来ません。"},
        FaultCase{"StackOf256Entries", "Line(" + Repeat("1,", 254) + "1);", "510 計算が複雑すぎます。"}));

// Has 254 arguments, one fewer than the refused case. The statement gets past the stack limit, and
// its one report comes from the search for an overload.
TEST(EmitExpression, StackOf255EntriesIsStillAccepted) {
  testing::RecordingScriptReports reports;
  TablePart t({"a"});
  t.Compile("Line(" + Repeat("1,", 253) + "1);");
  ASSERT_EQ(reports.lines.size(), 1u);
  EXPECT_EQ(reports.lines[0], "error  0 引数の数が一致する Line 関数が見つかりません。");
}

// The flag is set as an earlier failure would leave it; the statement then adds neither code nor a
// message.
TEST(EmitExpression, EmitsNothingOnceTheCompileHasFailed) {
  testing::RecordingScriptReports reports;
  TablePart t({"a"});
  t.scope.compileError = true;
  t.Compile("a + 1;");
  EXPECT_TRUE(t.code.empty());
  EXPECT_TRUE(reports.lines.empty());
}

}  // namespace
}  // namespace quillory::postfix_test
