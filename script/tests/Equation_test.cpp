#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "script/Compiler.h"
#include "script/Parser.h"
#include "script/Postfix.h"
#include "tests/fakes/RecordingScriptReports.h"

namespace quillory::equation_test {
namespace {

constexpr uint32_t kEquationHeader = 0x20000000;
constexpr uint32_t kPosition = 0x80000000;

// How the first pass leaves a variable of the part's table.
enum class Var {
  Double,    // "double x;"
  Int,       // "int x;"
  Matrix,    // "double x[3][3];": two dimensions
  Quad,      // "double x[2][2][2][2];": four dimensions
  Mention,   // used, never defined: a double with one open dimension, type byte 9
  IntValue,  // used, never defined, holding an int from an earlier compile
  Child,     // "c@x": a child's variable
  System,    // "@x": the part's own system variable
};

struct Declared {
  std::string written;
  Var var;
};

std::vector<uint32_t> Words(std::initializer_list<int64_t> words) {
  std::vector<uint32_t> out;
  for (int64_t word : words) out.push_back(static_cast<uint32_t>(word));
  return out;
}

class CompileEquationTest : public ::testing::Test {
 protected:
  CompileEquationTest() {
    part->name = "p";
    TheCompileState().compileError = false;
  }

  // Enters the variables in order (variable index 2k for the k-th) as the first pass of `text` would,
  // then tokenizes `text` with its array names marked.
  void Prepare(const std::vector<Declared>& variables, const std::string& text) {
    for (const auto& [written, var] : variables) Enter(written, var);
    Tokenize(*part, tokens, nullptr, text);
    MarkArrayNames(tokens);
  }

  // Compiles the equation from token `first` with a block, as the compiler always asks.
  int32_t Compile(int32_t first, const GuardWords& guard = {}) {
    return CompileEquation(*part, tokens, watch, first, guard, true);
  }

  // Compiles the plain statement from token `first` as the statement compiler does.
  int32_t CompilePlain(int32_t first) {
    ExpressionScope scope;
    scope.findTableEntry = [this](std::string_view name) { return FindTableEntry(*part, name); };
    PostfixList postfix;
    const int32_t used = ToPostfix(*part, tokens, postfix, first, scope);
    std::vector<int32_t> reads;
    EmitExpression(postfix, *part, part->scriptData.code, reads, scope);
    return used;
  }

  int32_t Index(const std::string& written) const { return FindTableEntry(*part, written); }
  TValData& Value(const std::string& written) const {
    return *part->scriptData.variables[Index(written) / 2].Value();
  }
  const TEquationData& Block(size_t b) const { return *part->scriptData.equations.at(b); }

  testing::RecordingScriptReports reports;
  TValData childValue;  // a child's variable, outliving the table that refers to it
  std::unique_ptr<TObj> part = TObj::CreateBlank();
  std::unique_ptr<TObj> child = TObj::CreateBlank();
  TokenList tokens;
  std::vector<int32_t> watch;

 private:
  void Enter(const std::string& written, Var var) {
    constexpr int32_t kOwn = 1 << 20;
    auto& table = part->scriptData.variables;
    if (var == Var::Child) {
      const size_t at = written.find('@');
      child->name = written.substr(0, at);
      childValue.type = vtDouble;
      table.push_back(
          {written.substr(at + 1), (3 << 20) | kEntryMentioned, child->name, nullptr, &childValue, nullptr});
      return;
    }
    if (var == Var::System) {
      table.push_back({written.substr(1), (2 << 20) | kEntryMentioned | (2 << 8) | kEntryTypeUnset, "",
                       nullptr, nullptr, part.get()});
      return;
    }
    OwnedValue value(new TValData());
    value->owner = part.get();
    value->type = var == Var::Int || var == Var::IntValue ? vtInt : vtDouble;
    if (var == Var::IntValue)
      value->ints = {7};
    else if (value->type == vtInt)
      value->ints = {0};
    else
      value->doubles = {0.0};
    const bool defined = var != Var::Mention && var != Var::IntValue;
    if (defined) value->valueFlags = vfTypeFixed;
    value->dimCount = var == Var::Matrix ? 2 : var == Var::Quad ? 4 : defined ? 0 : 1;
    value->autoSize = !defined;
    const int32_t typeByte = defined ? value->type : kEntryTypeUnset;
    table.push_back({written, kOwn | kEntryMentioned | typeByte, "", std::move(value), nullptr, nullptr});
  }
};

// "double x, y; x + y = 10;" and a second equation: the worked example word for word, each with its own
// block that its unknowns list.
TEST_F(CompileEquationTest, ImplicitCoefficientsPushOnesAndEachStatementGetsItsBlock) {
  Prepare({{"x", Var::Double}, {"y", Var::Double}}, "double x, y; x + y = 10; x - y = 2;");
  EXPECT_EQ(Compile(5), 6);
  EXPECT_EQ(Compile(11), 6);

  EXPECT_EQ(part->scriptData.code,
            Words({0, kEquationHeader | 12, 3, 1, 3, 1,  3, 10, 42, 0, 1, kPosition | 5,  //
                   0, kEquationHeader | 12, 3, 1, 3, -1, 3, 2,  42, 1, 1, kPosition | 11}));
  ASSERT_EQ(part->scriptData.equations.size(), 2u);
  for (size_t b = 0; b < 2; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(Block(b).owner, part.get());
    EXPECT_EQ(Block(b).codeOffset, 12 * static_cast<int32_t>(b));
    EXPECT_EQ(Block(b).variableRefs, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(Block(b).coefficients, (std::vector<double>{0, 0, 0}));
  }
  for (const char* name : {"x", "y"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Value(name).valueFlags, vfEquation | vfTypeFixed);
    EXPECT_EQ(Value(name).equationBlocks, (std::vector<int32_t>{0, 1}));
  }
  EXPECT_TRUE(watch.empty());
  EXPECT_TRUE(reports.lines.empty());
  EXPECT_FALSE(TheCompileState().compileError);
}

// "-" x "+" 2 "*" y "=" z: the leading minus gives -1, the written coefficient is compiled, and only the
// right-hand side is watched.
TEST_F(CompileEquationTest, LeadingMinusAndWrittenCoefficientWatchOnlyTheirReads) {
  Prepare({{"x", Var::Double}, {"y", Var::Double}, {"z", Var::Mention}}, "-x + 2*y = z;");
  EXPECT_EQ(Compile(0), 9);
  EXPECT_EQ(part->scriptData.code, Words({0, kEquationHeader | 12, 3, -1, 3, 2, 6, 4, 42, 0, 1, kPosition}));
  EXPECT_EQ(watch, std::vector<int32_t>{4});
  EXPECT_EQ(Block(0).variableRefs, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(Block(0).coefficients->size(), 3u);
  EXPECT_TRUE(reports.lines.empty());
}

// "-" 2 "*" x "=" 4: the term's sign negates its written coefficient.
TEST_F(CompileEquationTest, NegativeTermNegatesItsWrittenCoefficient) {
  Prepare({{"x", Var::Double}}, "-2*x = 4;");
  EXPECT_EQ(Compile(0), 7);
  EXPECT_EQ(part->scriptData.code, Words({0, kEquationHeader | 11, 3, 2, 19, 3, 4, 42, 0, 1, kPosition}));
  EXPECT_EQ(Block(0).coefficients->size(), 2u);
  EXPECT_TRUE(reports.lines.empty());
}

// Subscripts follow each unknown's coefficient; variables read in coefficients and subscripts are
// watched, the unknowns are not; a repeated unknown lists the block once per term.
TEST_F(CompileEquationTest, SubscriptsFollowTheCoefficientAndAreWatched) {
  Prepare({{"a", Var::Mention},
           {"m", Var::Matrix},
           {"i", Var::Mention},
           {"v", Var::Mention},
           {"b", Var::Mention}},
          "a*m[i][2] - v[0] + v[1] = b;");
  EXPECT_EQ(Compile(0), 22);
  EXPECT_EQ(
      part->scriptData.code,
      Words({0, kEquationHeader | 22, 6, 0, 6, 4, 3, 2, 3, -1, 3, 0, 3, 1, 3, 1, 6, 8, 42, 0, 1, kPosition}));
  EXPECT_EQ(watch, (std::vector<int32_t>{0, 4, 8}));
  EXPECT_EQ(Block(0).variableRefs, (std::vector<int32_t>{2, 6, 6}));
  EXPECT_EQ(Block(0).coefficients->size(), 8u);
  EXPECT_EQ(Value("m").equationBlocks, std::vector<int32_t>{0});
  EXPECT_EQ(Value("v").equationBlocks, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(Value("v").valueFlags, vfEquation | vfTypeFixed);
  EXPECT_EQ(Value("i").valueFlags, 0);
  EXPECT_FALSE(Value("i").equationBlocks);
  EXPECT_TRUE(reports.lines.empty());
}

// A used-only variable that holds an int becomes a fixed double; its element keeps its number.
TEST_F(CompileEquationTest, UnfixedUnknownBecomesAFixedDouble) {
  Prepare({{"n", Var::IntValue}, {"y", Var::Double}}, "n[0] + y = 1;");
  EXPECT_EQ(Compile(0), 9);
  EXPECT_EQ(Value("n").type, vtDouble);
  EXPECT_EQ(Value("n").doubles, std::vector<double>{7.0});
  EXPECT_EQ(Value("n").valueFlags, vfEquation | vfTypeFixed);
  EXPECT_TRUE(reports.lines.empty());
}

// Inside "if" blocks the guard follows the header, as in every statement.
TEST_F(CompileEquationTest, GuardWordsFollowTheHeader) {
  Prepare({{"x", Var::Double}}, "1*x = 1;");
  EXPECT_EQ(Compile(0, {43, 1, 6 | 0x10000}), 6);
  EXPECT_EQ(part->scriptData.code,
            Words({0, kEquationHeader | 13, 43, 1, 6 | 0x10000, 3, 1, 3, 1, 42, 0, 1, kPosition}));
  EXPECT_EQ(Block(0).codeOffset, 0);
}

struct UsedRow {
  const char* name;
  std::string text;
  int32_t first;
  int32_t used;
};
void PrintTo(const UsedRow& row, std::ostream* os) { *os << row.name; }

class TokensUsed : public CompileEquationTest, public ::testing::WithParamInterface<UsedRow> {};

// The statement ends after the first ";" or "else" behind the "=", or after a "," outside brackets;
// before a "}" it ends where the right-hand side does.
TEST_P(TokensUsed, EndAtTheStatementsLastToken) {
  const UsedRow& row = GetParam();
  Prepare({{"x", Var::Double}, {"y", Var::Double}, {"a", Var::Mention}, {"b", Var::Mention}}, row.text);
  EXPECT_EQ(Compile(row.first), row.used);
  EXPECT_EQ(part->scriptData.code.back(), kPosition | static_cast<uint32_t>(row.first));
}

INSTANTIATE_TEST_SUITE_P(CompileEquation, TokensUsed,
                         ::testing::Values(UsedRow{"SemicolonIncluded", "x + y = 1; a = 2;", 0, 6},
                                           UsedRow{"SemicolonInsideBrackets", "x + y = a[(1;)]", 0, 9},
                                           UsedRow{"ElseIncluded", "x + y = 1 else {a = 2;}", 0, 6},
                                           UsedRow{"CommaOutsideBrackets", "x + y = (a, b), a;", 0, 10},
                                           UsedRow{"ClosingBraceLeftForTheBlock", "{x + y = 1} a = 2;", 1, 5},
                                           UsedRow{"EndOfText", "x + y = 1", 0, 5}),
                         [](const ::testing::TestParamInfo<UsedRow>& info) {
                           return std::string(info.param.name);
                         });

struct FaultRow {
  const char* name;
  std::vector<Declared> variables;
  std::string text;
  std::string message;  // after "方程式エラー "
  int32_t token;        // where it is reported
  int32_t used;
  size_t values;  // the block's value count
};
void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

class EquationFaults : public CompileEquationTest, public ::testing::WithParamInterface<FaultRow> {};

// Each fault is reported once, with its prefix, at the term it concerns; the statement still gets its
// end words and its block, and uses the tokens up to where the walk stopped.
TEST_P(EquationFaults, ReportOnceAtTheTerm) {
  const FaultRow& row = GetParam();
  Prepare(row.variables, row.text);
  EXPECT_EQ(Compile(0), row.used);
  EXPECT_EQ(reports.lines, std::vector<std::string>{"error p " + std::to_string(row.token) +
                                                    " 方程式エラー " + row.message});
  EXPECT_TRUE(TheCompileState().compileError);
  const auto& code = part->scriptData.code;
  ASSERT_GE(code.size(), 4u);
  EXPECT_EQ(code[1], kEquationHeader | code.size());
  EXPECT_EQ(code.back(), kPosition);
  ASSERT_EQ(part->scriptData.equations.size(), 1u);
  EXPECT_EQ(Block(0).coefficients.value_or(std::vector<double>{}), std::vector<double>(row.values, 0.0));
}

const std::vector<Declared> kXY = {{"x", Var::Double}, {"y", Var::Double}};

INSTANTIATE_TEST_SUITE_P(
    CompileEquation, EquationFaults,
    ::testing::Values(
        FaultRow{"SecondCoefficient", kXY, "2*3*x = 1;", "係数が見つかりません", 2, 4, 1},
        FaultRow{"EmptyCoefficient", kXY, "x + *y = 1;", "係数が見つかりません", 2, 3, 2},
        FaultRow{"UnclosedSubscript",
                 {{"x", Var::Mention}, {"y", Var::Double}},
                 "x[1) + y = 1;",
                 "[ に対応する ] がありません",
                 1,
                 5,
                 1},
        FaultRow{"EmptySubscript",
                 {{"x", Var::Mention}, {"y", Var::Double}},
                 "x[] + y = 1;",
                 "[]のエラー",
                 1,
                 4,
                 2},
        FaultRow{"NoBracketAfterSubscript",
                 {{"x", Var::Mention}, {"y", Var::Double}},
                 "x[0](1) + y = 1;",
                 "[]のエラー",
                 4,
                 8,
                 2},
        FaultRow{"FifthSubscript",
                 {{"q", Var::Quad}, {"y", Var::Double}},
                 "q[0][0][0][0][0] + y = 1;",
                 "[]のエラー",
                 13,
                 17,
                 5},
        FaultRow{"ConstantAsUnknown", kXY, "x + 0 = 1;", "*変数 が見つかりません", 2, 4, 2},
        FaultRow{"NoUnknownAfterCoefficient", kXY, "x + 2*(y) = 1;", "*変数 が見つかりません", 4, 8, 2},
        FaultRow{"ChildVariable",
                 {{"x", Var::Double}, {"c@v", Var::Child}},
                 "x + c@v = 1;",
                 "方程式の変数には、他の部品の変数やｼｽﾃﾑ変数は使用出来ません",
                 2,
                 4,
                 2},
        FaultRow{"SystemVariable",
                 {{"@x", Var::System}, {"y", Var::Double}},
                 "@x + y = 1;",
                 "方程式の変数には、他の部品の変数やｼｽﾃﾑ変数は使用出来ません",
                 0,
                 2,
                 1},
        FaultRow{"IntUnknown",
                 {{"n", Var::Int}, {"y", Var::Double}},
                 "y - n = 1;",
                 "方程式の変数がdouble型でありません",
                 2,
                 4,
                 2},
        FaultRow{"UndeclaredScalar",
                 {{"x", Var::Mention}, {"y", Var::Double}},
                 "x + y = 1;",
                 "方程式の変数が配列です。変数名[0]等を使用下さい",
                 0,
                 2,
                 1},
        FaultRow{"MatrixWithOneSubscript",
                 {{"m", Var::Matrix}, {"y", Var::Double}},
                 "y + m[1] = 1;",
                 "方程式の変数が配列です。変数名[0]等を使用下さい",
                 2,
                 7,
                 3},
        FaultRow{"DivisionInATerm", kXY, "x + y/2 = 1;", "\"/\"が方程式の文法に一致しません。", 2, 4, 1},
        FaultRow{"StringAtDepthZero", kXY, "x + \"s\"*y = 1;", "\"s\"が方程式の文法に一致しません。", 2, 3,
                 1}),
    [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });

// An unknown that an earlier statement assigns is refused.
TEST_F(CompileEquationTest, UnknownAssignedEarlierIsRefused) {
  Prepare(kXY, "y = 2; x + y = 1;");
  EXPECT_EQ(CompilePlain(0), 4);
  part->scriptData.code.clear();
  EXPECT_EQ(Compile(4), 4);
  EXPECT_EQ(reports.lines,
            std::vector<std::string>{"error p 6 方程式エラー 方程式の変数が既に代入で使用されています"});
  EXPECT_EQ(Block(0).variableRefs, std::vector<int32_t>{0});
  EXPECT_FALSE(Value("y").valueFlags & vfEquation);
}

// After an earlier statement failed nothing more is emitted, so coefficients and subscripts cannot be
// counted: only the equation's own checks still report.
TEST_F(CompileEquationTest, AfterAnEarlierFaultOnlyTheUnknownsAreChecked) {
  Prepare({{"x", Var::Double}, {"z", Var::Mention}}, "2*x + 3*z = 1;");
  TheCompileState().compileError = true;
  EXPECT_EQ(Compile(0), 8);
  EXPECT_EQ(reports.lines, std::vector<std::string>{
                               "error p 6 方程式エラー 方程式の変数が配列です。変数名[0]等を使用下さい"});
  EXPECT_EQ(part->scriptData.code, Words({0, kEquationHeader | 4, 1, kPosition}));
}

// A fault inside a coefficient is the expression compiler's to report, once.
TEST_F(CompileEquationTest, FaultInsideACoefficientIsReportedByTheExpression) {
  Prepare(kXY, "q*x = 2;");
  EXPECT_EQ(Compile(0), 6);
  EXPECT_EQ(reports.lines, std::vector<std::string>{"error p 0 変数が見つかりません。"});
  EXPECT_TRUE(TheCompileState().compileError);
}

}  // namespace
}  // namespace quillory::equation_test
