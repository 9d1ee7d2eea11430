// The operators at work in compiled scripts: each case compiles a small script into a part, runs its
// statements through the interpreter and reads the variables it left.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Numbers.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Opcodes.h"
#include "script/Values.h"
#include "script/tests/Scripttree.h"

namespace quillory::operators_test {
namespace {

using Lines = std::vector<std::string>;

// Adds nothing to ScriptRunTest; it gives the plain cases their suite name and is the common base
// from which each table-driven suite below derives.
class OperatorsTest : public testing::ScriptRunTest {};

// --- Values of expressions, with the kind each operator gives ---

struct ExpressionCase {
  const char* name;
  const char* expression;
  // Kind, colon and value in one text, so that a row checks both: "Int:3" and "Double:3" are
  // different results.
  const char* result;
};

// The parameter comes in through WithParamInterface because OperatorsTest already is a test
// fixture; TestWithParam would bring in a second one.
class Expression : public OperatorsTest, public ::testing::WithParamInterface<ExpressionCase> {};

// Evaluates one expression in a script of its own and expects no report, so a row whose value is
// right but which was reported as an error still fails.
TEST_P(Expression, GivesItsValueAndKind) {
  const ExpressionCase& c = GetParam();
  EXPECT_EQ(Evaluate(c.expression), c.result) << c.expression;
  EXPECT_EQ(Errors(), Lines{});
}

// The row's name becomes the end of the test's name, so it must be unique within its table and use
// only letters, digits or underscores, as GoogleTest demands.
std::string CaseName(const ::testing::TestParamInfo<ExpressionCase>& info) { return info.param.name; }

// Arithmetic gives a Double even for two Ints, which is why 2147483647 + 1 reaches 2147483648
// instead of wrapping. Multiplication counts a Double above 1e100 as 1e100, so 1e200 * 2 is 2E100,
// but a negative Double or a number read from a text passes uncapped. Modulo cuts both sides to
// whole numbers first: 7.9 % 2.9 becomes 7 % 2, which is 1. The row with the smallest Int and -1
// matters because that remainder, taken on 32-bit ints in C++, is undefined behaviour.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Expression,
    ::testing::Values(ExpressionCase{"TextsAddAsNumbers", "\"1\" + \"2\"", "Double:3"},
                      ExpressionCase{"IntsAddWithoutWrapping", "2147483647 + 1", "Double:2147483648"},
                      ExpressionCase{"Subtract", "5 - 7.5", "Double:-2.5"},
                      ExpressionCase{"TextWithoutDigitsIsZero", "\"abc\" + 4", "Double:4"},
                      ExpressionCase{"MultiplyCapsADoubleOnTheLeft", "1e200 * 2", "Double:2E100"},
                      ExpressionCase{"MultiplyCapsADoubleOnTheRight", "2 * 1e200", "Double:2E100"},
                      ExpressionCase{"MultiplyLeavesNegativesUncapped", "-1e200 * 2", "Double:-2E200"},
                      ExpressionCase{"MultiplyLeavesAParsedTextUncapped", "\"1e200\" * 2", "Double:2E200"},
                      ExpressionCase{"Divide", "7 / 2", "Double:3.5"},
                      ExpressionCase{"ModuloTakesTheSignOfTheLeft", "-7 % 3", "Double:-1"},
                      ExpressionCase{"ModuloTruncatesBothOperands", "7.9 % 2.9", "Double:1"},
                      ExpressionCase{"ModuloOfTheSmallestIntByMinusOne", "-2147483648 % -1", "Double:0"},
                      ExpressionCase{"ModuloOfTexts", "\"17\" % \"5\"", "Double:2"}),
    CaseName);

// A value counts as true from 1 upwards, so 0.5 and -1 are both false. "!" answers with a Double,
// while "&&" and "||" answer with an Int. The bit operators cut toward zero and keep the low 32
// bits: -2.9 becomes -2, whose complement is 1, and 4294967297.5 becomes 2^32 + 1, of which 1 is
// left, giving -2. A number that does not fit 64 bits, such as 1e19, counts as 0 and gives -1.
INSTANTIATE_TEST_SUITE_P(
    UnaryAndLogic, Expression,
    ::testing::Values(ExpressionCase{"UnaryPlusReadsANumber", "+\"3\"", "Double:3"},
                      ExpressionCase{"NegateReadsANumber", "-\"3\"", "Double:-3"},
                      ExpressionCase{"NotOfAHalfIsTrue", "!0.5", "Double:1"},
                      ExpressionCase{"NotOfOneIsFalse", "!1", "Double:0"},
                      ExpressionCase{"NotOfATextNumber", "!\"2\"", "Double:0"},
                      ExpressionCase{"BitNot", "~5", "Int:-6"},
                      ExpressionCase{"BitNotTruncatesTowardZero", "~-2.9", "Int:1"},
                      ExpressionCase{"BitNotKeepsTheLow32Bits", "~4294967297.5", "Int:-2"},
                      ExpressionCase{"BitNotOfANumberBeyond64Bits", "~1e19", "Int:-1"},
                      ExpressionCase{"AndNeedsOneOrMore", "0.5 && 1", "Int:0"},
                      ExpressionCase{"AndOfTwoTrues", "1 && 2", "Int:1"},
                      ExpressionCase{"OrOfNegativeAndZero", "-1 || 0", "Int:0"},
                      ExpressionCase{"OrOfATrue", "0 || 1.5", "Int:1"},
                      ExpressionCase{"BitAnd", "6 & 3", "Int:2"}, ExpressionCase{"BitXor", "6 ^ 3", "Int:5"},
                      ExpressionCase{"BitOr", "6 | 3", "Int:7"},
                      ExpressionCase{"BitOrOfAText", "\"12\" | 1", "Int:13"},
                      ExpressionCase{"BitAndTruncates", "6.9 & 3.9", "Int:2"}),
    CaseName);

// A negative count turns the direction round: 8 << -2 is 8 >> 2, which is 2. Counts of 32 or more
// give 0 on either side, even for a negative number shifted right: -8 >> 31 is still -1, but -8 >>
// 40 is 0. C++ leaves such counts undefined, so they need handling before the native shift. The
// smallest Int as a count is a case of its own, since it has no positive counterpart in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Shifts, Expression,
    ::testing::Values(ExpressionCase{"LeftIntoTheSignBit", "1 << 31", "Int:-2147483648"},
                      ExpressionCase{"LeftBy32IsZero", "1 << 32", "Int:0"},
                      ExpressionCase{"LeftByANegativeCountShiftsRight", "8 << -2", "Int:2"},
                      ExpressionCase{"LeftByMinus32IsZero", "-8 << -32", "Int:0"},
                      ExpressionCase{"RightCopiesTheSign", "-8 >> 1", "Int:-4"},
                      ExpressionCase{"RightBy31", "-8 >> 31", "Int:-1"},
                      ExpressionCase{"RightBy40IsZero", "-8 >> 40", "Int:0"},
                      ExpressionCase{"RightByANegativeCountShiftsLeft", "1 >> -31", "Int:-2147483648"},
                      ExpressionCase{"RightByMinus32IsZero", "1 >> -32", "Int:0"},
                      ExpressionCase{"ByTheSmallestInt", "1 << -2147483648", "Int:0"}),
    CaseName);

// Joining turns numbers into their shortest general text: the Double that 0 - 3 gives becomes "-3"
// with no decimal part, and 1e20 takes the exponent form with a capital E.
INSTANTIATE_TEST_SUITE_P(
    Texts, Expression,
    ::testing::Values(ExpressionCase{"JoinTexts", "\"1\" !! \"2\"", "String:12"},
                      ExpressionCase{"JoinAnIntAndADouble", "1 !! 2.5", "String:12.5"},
                      ExpressionCase{"JoinUsesTheGeneralNumberText", "1e20 !! \"\"", "String:1E20"},
                      ExpressionCase{"JoinANegativeInt", "(0 - 3) !! \"x\"", "String:-3x"}),
    CaseName);

// Two texts are compared as numbers as soon as one of them reads as a number: "10" < "9" fails
// because 10 is above 9, and "x" < "9" holds because "x" counts as 0, although its byte is the
// larger. Otherwise the bytes decide, as unsigned values: the first UTF-8 byte of "é" is 0xC3 and
// lies above "z" at 0x7A, which signed chars would turn round. A text is also equal to a number
// when it is that number's own spelling, so "0.3" == 0.3 holds even though parsing misses it.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, Expression,
    ::testing::Values(ExpressionCase{"EqualTexts", "\"abc\" == \"abc\"", "Int:1"},
                      ExpressionCase{"TextsByBytes", "\"abc\" < \"abd\"", "Int:1"},
                      ExpressionCase{"DigitTextsAsNumbers", "\"10\" < \"9\"", "Int:0"},
                      ExpressionCase{"OtherTextsAsTexts", "\"x10\" < \"x9\"", "Int:1"},
                      ExpressionCase{"RightTextDecidesToo", "\"x\" < \"9\"", "Int:1"},
                      ExpressionCase{"PrefixIsSmaller", "\"ab\" < \"abc\"", "Int:1"},
                      ExpressionCase{"BytesAreUnsigned", "\"é\" > \"z\"", "Int:1"},
                      ExpressionCase{"LeadingBlankTextEqualsInt", "\" 5\" == 5", "Int:1"},
                      ExpressionCase{"TextWithoutDigitsEqualsZero", "\"abc\" == 0", "Int:1"},
                      ExpressionCase{"EmptyTextsAreEqual", "\"\" == \"\"", "Int:1"},
                      ExpressionCase{"TextEqualsItsNumberOnTheLeft", "\"0.3\" == 0.3", "Int:1"},
                      ExpressionCase{"TextEqualsItsNumberOnTheRight", "0.3 == \"0.3\"", "Int:1"},
                      ExpressionCase{"OtherSpellingParsed", "1 == \"1.0\"", "Int:1"},
                      ExpressionCase{"NotEqual", "2 != 2.5", "Int:1"},
                      ExpressionCase{"Greater", "3 > 2", "Int:1"},
                      ExpressionCase{"GreaterEqual", "2 >= 2", "Int:1"},
                      ExpressionCase{"LessEqual", "2 <= 1", "Int:0"}),
    CaseName);

// Guards the premise of the two "0.3" rows: if parsing ever became exact here, they would pass by
// plain number comparison and no longer test the match by spelling.
TEST(ParseNumber, ReadsSomeTextsOffByTheLastBit) {
  // The comparisons above rely on a text whose parse differs from the compiled constant.
  EXPECT_NE(ParseNumber("0.3"), 0.3);
}

// --- Comparisons with NaN: only "!=" holds ---

struct NanCase {
  const char* name;
  const char* expression;
  // What the comparison leaves in r: 1 when it holds, 0 when it does not.
  int32_t result;
};

class NanComparison : public OperatorsTest, public ::testing::WithParamInterface<NanCase> {};

// NaN is put into the variable by hand between Compile, which creates n, and Run, which reads it.
TEST_P(NanComparison, FollowsIeee) {
  TObj& part = Compile(std::string("r = ") + GetParam().expression + ";");
  Var(part, "n").doubles.at(0) = std::numeric_limits<double>::quiet_NaN();
  TValData& r = Var(part, "r");
  // r is made an Int first because a Double variable keeps its type when an Int is stored, and the
  // result would then show as "Double:0" instead of the comparison's own kind.
  ChangeType(r, vtInt, nullptr);
  Run(part);
  EXPECT_EQ(Shown(r), "Int:" + std::to_string(GetParam().result));
}

// NaN stands on the left, on the right and on both sides, so an operator built by negating its
// opposite would show up: "n <= n" must be 0 although "n > n" is 0 as well. The last row holds the
// same for a text operand.
INSTANTIATE_TEST_SUITE_P(Operators, NanComparison,
                         ::testing::Values(NanCase{"Equal", "n == n", 0}, NanCase{"NotEqual", "n != n", 1},
                                           NanCase{"Less", "n < 1", 0}, NanCase{"Greater", "1 > n", 0},
                                           NanCase{"LessEqual", "n <= n", 0},
                                           NanCase{"GreaterEqual", "n >= 1", 0},
                                           NanCase{"AgainstAText", "n == \"NAN\"", 0}),
                         [](const ::testing::TestParamInfo<NanCase>& info) { return info.param.name; });

// --- Division by zero ---

TEST_F(OperatorsTest, DivisionByZeroReportsAndDividesBy1e100) {
  // 5E100 is what 5 divided by 1e-100 gives: the statement is reported but goes on with a tiny
  // divisor in place of zero, and its result is stored.
  EXPECT_EQ(Evaluate("5 / 0"), "Double:5E100");
  EXPECT_EQ(Errors(), Lines{"1:ゼロ除算エラー"});
}

// "abc" has no digits and reads as 0, so a zero divisor is found only after the text has become a
// number. The sign of the left side survives in -2E100.
TEST_F(OperatorsTest, DivisionByAZeroTextReportsToo) {
  EXPECT_EQ(Evaluate("-2 / \"abc\""), "Double:-2E100");
  EXPECT_EQ(Errors(), Lines{"1:ゼロ除算エラー"});
}

// Unlike "/", modulo by zero has the plain result 0, with no tiny divisor in its place. The log is
// searched for both kinds of error entry, so neither may have been written.
TEST_F(OperatorsTest, ModuloByZeroIsZeroAndSilentWhileTheSettingIgnoresIt) {
  tree.services.whiteboard.ignoreDivisionByZero = true;
  EXPECT_EQ(Evaluate("5 % 0"), "Double:0");
  EXPECT_EQ(tree.services.log.Starting({"error-part:", "error-text:"}), Lines{});
}

// The divisor is tested after it has been cut to a whole number: 0.5 becomes 0 and is reported,
// although 0.5 itself is not zero.
TEST_F(OperatorsTest, ModuloByATruncatedZeroReportsWhenTheSettingShowsIt) {
  tree.services.whiteboard.ignoreDivisionByZero = false;
  EXPECT_EQ(Evaluate("7 % 0.5"), "Double:0");
  EXPECT_EQ(Errors(), Lines{"1:ゼロ除算エラー"});
}

// --- Results that are not finite ---

struct FaultCase {
  const char* name;
  const char* expression;
  // The reports in the order they are made; a statement may give more than one before it stops.
  Lines errors;
};

class NotFinite : public OperatorsTest, public ::testing::WithParamInterface<FaultCase> {};

// r gets 7 from a statement of its own before the faulting one tries to store into it, so finding
// 7 afterwards proves that the fault came before the store. The value of q shows that the
// statement after it still ran.
TEST_P(NotFinite, EndsTheStatementWithError4) {
  // The last statement runs on its own and shows that only the faulting one stopped.
  TObj& part = Compile(std::string("r = 7;\nr = ") + GetParam().expression + ";\nq = v;");
  Var(part, "v").doubles.at(0) = 1e308;
  Run(part);
  EXPECT_EQ(Shown(Var(part, "r")), "Double:7");
  EXPECT_EQ(Shown(Var(part, "q")), "Double:1E308");
  EXPECT_EQ(Errors(), GetParam().errors);
}

constexpr const char* kOverflow = "4:ランタイムエラー 浮動小数点オーバーフロー";

// v holds 1e308; number constants cannot be written beyond 1e200.
INSTANTIATE_TEST_SUITE_P(
    Operators, NotFinite,
    ::testing::Values(FaultCase{"AddOverflows", "v + v", {kOverflow}},
                      FaultCase{"SubtractOverflows", "-v - v", {kOverflow}},
                      FaultCase{"DivideOverflows", "v / 0.5", {kOverflow}},
                      FaultCase{"MultiplyOfParsedTextsOverflows", "\"1e200\" * \"1e200\"", {kOverflow}},
                      FaultCase{
                          "TheStandInForAZeroDivisorOverflows", "v / 0", {"1:ゼロ除算エラー", kOverflow}},
                      FaultCase{"RangeStepOverflows", "a[0:1:v:v]", {kOverflow}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// The fault is for a result that leaves the finite range from finite operands. Here v is infinite
// before the statement starts, so v + 1 stays infinite and v - v becomes NaN, both without a
// report. A check that only looked at the result would wrongly stop both statements.
TEST_F(OperatorsTest, AnInfinityAlreadyHeldGoesOnWithoutAFault) {
  TObj& part = Compile("r = v + 1;\nq = v - v;");
  Var(part, "v").doubles.at(0) = std::numeric_limits<double>::infinity();
  Run(part);
  EXPECT_EQ(Shown(Var(part, "r")), "Double:INF");
  // NaN is not equal even to itself, so the stored number is asked directly instead of being
  // compared.
  EXPECT_TRUE(std::isnan(Var(part, "q").doubles.at(0)));
  EXPECT_EQ(Errors(), Lines{});
}

// --- The comma ---

TEST_F(OperatorsTest, CommaGivesItsRightOperand) { EXPECT_EQ(Evaluate("(1, \"x\")"), "String:x"); }

// The elements differ so that the result tells which one was read: a[2] gives 6 + 1 = 7, while a
// left operand still in place would give 4 + 1 = 5.
TEST_F(OperatorsTest, CommaMovesAnIndexedRightOperandOverAnIndexedLeftOne) {
  TObj& part = Compile("a[0] = 4;\na[1] = 5;\na[2] = 6;\nr = (a[0], a[2]) + 1;");
  Run(part);
  EXPECT_EQ(Shown(Var(part, "r")), "Double:7");
}

// --- Truth ---

struct TruthCase {
  const char* name;
  const char* condition;
  bool truth;
};

class Truth : public OperatorsTest, public ::testing::WithParamInterface<TruthCase> {};

// The condition picks between 1 and 2, so the result shows which branch was taken. Unlike in C++,
// a value that is merely not zero does not count as true: 0.99 and -5 both take the second branch.
TEST_P(Truth, NeedsOneOrMore) {
  EXPECT_EQ(Evaluate(std::string(GetParam().condition) + " ? 1 : 2"), GetParam().truth ? "Int:1" : "Int:2");
}

INSTANTIATE_TEST_SUITE_P(
    Values, Truth,
    ::testing::Values(TruthCase{"One", "1", true}, TruthCase{"JustBelowOne", "0.99", false},
                      TruthCase{"Negative", "-5", false}, TruthCase{"Text", "\"1\"", true},
                      TruthCase{"TextBelowOne", "\"0.5\"", false}, TruthCase{"Comparison", "2 > 1", true}),
    [](const ::testing::TestParamInfo<TruthCase>& info) { return info.param.name; });

// --- Accumulating assignments and ranges ---

struct AccumulateCase {
  const char* name;
  const char* script;  // after a has grown to the array 10, 20, 30, 40, 50
  const char* result;  // s
};

class Accumulate : public OperatorsTest, public ::testing::WithParamInterface<AccumulateCase> {};

// The first five statements grow a one element at a time; the row's script then runs once for each
// element it reads, and s gathers the results.
TEST_P(Accumulate, RunsOverTheRepetitions) {
  TObj& part = Compile(std::string("a[0] = 10;\na[1] = 20;\na[2] = 30;\na[3] = 40;\na[4] = 50;\n") +
                       GetParam().script);
  Run(part);
  EXPECT_EQ(Shown(Var(part, "s")), GetParam().result);
  EXPECT_EQ(Errors(), Lines{});
}

// The first repetition stores its value without applying the operator, so "x" stays a text, and
// the difference of five ones is 1 - 1 - 1 - 1 - 1 = -3. Order counts too: a[4:3] runs downward,
// giving 50 / 40 = 1.25. With a step of -3, a[4:1:-3] reads 50 and 20, and 53 % 23 is 7. In
// a[0:4:1:2] the steps multiply to 2, so 10 + 30 + 50 = 90. The bit operators give Ints, but s
// shows a Double because a Double variable keeps its type.
INSTANTIATE_TEST_SUITE_P(
    Operators, Accumulate,
    ::testing::Values(AccumulateCase{"Sum", "s =+= a;", "Double:150"},
                      AccumulateCase{"SumOfOnes", "s =+= a * 0 + 1;", "Double:5"},
                      AccumulateCase{"DifferenceStartsWithTheFirst", "s =-= a * 0 + 1;", "Double:-3"},
                      AccumulateCase{"Product", "s =*= a[0:3] / 10;", "Double:24"},
                      AccumulateCase{"Quotient", "s =/= a[4:3];", "Double:1.25"},
                      AccumulateCase{"Remainder", "s =%= a[4:1:-3] + 3;", "Double:7"},
                      AccumulateCase{"BitAnd", "s =&= a[4:3] - 1;", "Double:33"},
                      AccumulateCase{"BitOr", "s =|= a[0:1];", "Double:30"},
                      AccumulateCase{"BitXor", "s =^= a[1:2];", "Double:10"},
                      AccumulateCase{"FirstRepetitionKeepsTheKind", "s =+= \"x\";", "String:x"},
                      AccumulateCase{"RangeFromTo", "s =+= a[1:3];", "Double:90"},
                      AccumulateCase{"RangeDownward", "s =+= a[3:2];", "Double:70"},
                      AccumulateCase{"RangeWithAStep", "s =+= a[0:4:3];", "Double:50"},
                      AccumulateCase{"FurtherColonsMultiplyTheStep", "s =+= a[0:4:1:2];", "Double:90"},
                      AccumulateCase{"RangeToTheEnd", "s =+= a[2:];", "Double:120"},
                      AccumulateCase{"RangeFromTheStart", "s =+= a[:1];", "Double:30"},
                      AccumulateCase{"RangeOfTexts", "s =+= a[\"1\":\"2\"];", "Double:50"},
                      AccumulateCase{"RangeFromAVariable", "b = 3;\ns =+= a[b:4];", "Double:90"}),
    [](const ::testing::TestParamInfo<AccumulateCase>& info) { return info.param.name; });

// --- The debugging print ---

struct PrintCase {
  const char* name;
  const char* script;
  const char* line;
  const char* variable;
  const char* value;
};

class Print : public OperatorsTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(Print, WritesALineAndLeavesItsOperand) {
  const PrintCase& c = GetParam();
  TObj& part = Compile(c.script);
  Run(part);
  // Earlier statements that change what the print reads run it again through its watch: the last
  // line is the one of the run that finds every value in place.
  ASSERT_FALSE(tree.services.run.lines.empty());
  // The assertion above has to stop the test when nothing was printed, since back() on an empty
  // vector is undefined.
  EXPECT_EQ(tree.services.run.lines.back(), c.line);
  EXPECT_EQ(Shown(Var(part, c.variable)), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Operands, Print,
    ::testing::Values(PrintCase{"Variable", "x = 5;\nr = ??x + 1;", "Board/P(2) > 5", "r", "Double:6"},
                      PrintCase{"Element", "a[1] = 4;\nr = ??a[1] * 2;", "Board/P(2) > 4", "r", "Double:8"},
                      PrintCase{"ElementByAVariable", "a[1] = 0;\na[2] = 4;\nb = 2;\nr = ??a[b] * 2;",
                                "Board/P(4) > 4", "r", "Double:8"},
                      PrintCase{"ElementOnTheStatementsFirstSlot", "a[1] = 4;\n??a[1];", "Board/P(2) > 4",
                                "a", "Double:0"},
                      PrintCase{"AssignmentResult", "?\?(x = 7);", "Board/P(1) > 7", "x", "Double:7"},
                      PrintCase{"Text", "r = ?\?(\"a\" !! 1);", "Board/P(1) > a1", "r", "String:a1"}),
    [](const ::testing::TestParamInfo<PrintCase>& info) { return info.param.name; });

// The left operand prints first. q is never assigned, so it prints 0 and joins as "0", giving
// "0x".
TEST_F(OperatorsTest, EachPrintWritesOneLineInTheOrderOfEvaluation) {
  TObj& part = Compile("r = ??q !! ??\"x\";");
  Run(part);
  EXPECT_EQ(tree.services.run.lines, (Lines{"Board/P(1) > 0", "Board/P(1) > x"}));
  EXPECT_EQ(Shown(Var(part, "r")), "String:0x");
}

// --- The type a variable takes on a store ---

struct TypeCase {
  const char* name;
  uint8_t before;
  bool queued;
  const char* script;  // stores into r; a is the array 1, 2
  uint8_t after;
};

class StoreType : public OperatorsTest, public ::testing::WithParamInterface<TypeCase> {};

// The type and the queued mark are set after Compile has created r and before Run, so the store
// meets exactly the state the row names.
TEST_P(StoreType, FollowsTheValueAndTheRepetition) {
  const TypeCase& c = GetParam();
  TObj& part = Compile(std::string("a[0] = 1;\na[1] = 2;\nt = \"text\";\n") + c.script);
  TValData& r = Var(part, "r");
  ChangeType(r, c.before, nullptr);
  r.queued = c.queued;
  Run(part);
  EXPECT_EQ(r.type, c.after);
  // The mark was put on by hand for this case, so it is taken off again once the type has been
  // checked.
  r.queued = false;
}

// On the first store the value decides: a text makes the variable a String, and a Double makes it
// a Double. An Int is kept as an Int only by an Int variable; an untyped or String one becomes a
// Double. A queued String is the exception and keeps its type.
INSTANTIATE_TEST_SUITE_P(
    FirstRepetition, StoreType,
    ::testing::Values(TypeCase{"UntypedTakesDoubleForAnInt", vtUntyped, false, "r = 3;", vtDouble},
                      TypeCase{"UntypedTakesAText", vtUntyped, false, "r = \"x\";", vtString},
                      TypeCase{"DoubleStaysForAnInt", vtDouble, false, "r = 3;", vtDouble},
                      TypeCase{"DoubleTakesAText", vtDouble, false, "r = \"x\";", vtString},
                      TypeCase{"TextTakesDoubleForAnInt", vtString, false, "r = 3;", vtDouble},
                      TypeCase{"IntStaysForAnInt", vtInt, false, "r = 3;", vtInt},
                      TypeCase{"IntTakesADouble", vtInt, false, "r = 2.5;", vtDouble},
                      TypeCase{"QueuedTextStays", vtString, true, "r = 3;", vtString},
                      TypeCase{"QueuedDoubleTakesAText", vtDouble, true, "r = \"x\";", vtString},
                      TypeCase{"TextVariableReference", vtDouble, false, "r = t;", vtString},
                      TypeCase{"TextSystemVariable", vtDouble, false, "r = @t;", vtString},
                      TypeCase{"OtherSystemVariable", vtString, false, "r = @x;", vtDouble}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return info.param.name; });

// a holds 1 and 2, so each script stores the value after the colon first and the one before it
// second. From the second repetition on, a type only widens: after "x", storing 5 leaves a String,
// where a first store would have made it a Double. A Double still becomes a String for a text, and
// an Int gives way to either.
INSTANTIATE_TEST_SUITE_P(
    LaterRepetitions, StoreType,
    ::testing::Values(TypeCase{"TextKeepsItsTypeForAnInt", vtString, false, "r = a > 1 ? 5 : \"x\";",
                               vtString},
                      TypeCase{"DoubleTakesAText", vtDouble, false, "r = a > 1 ? \"x\" : 1.5;", vtString},
                      TypeCase{"DoubleStaysForAnInt", vtDouble, false, "r = a > 1 ? 5 : 1.5;", vtDouble},
                      TypeCase{"IntTakesADouble", vtInt, false, "r = a > 1 ? 1.5 : 7;", vtDouble},
                      TypeCase{"IntTakesAText", vtInt, false, "r = a > 1 ? \"x\" : 7;", vtString}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quillory::operators_test
