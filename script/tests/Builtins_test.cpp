// The built-in functions at work in compiled scripts: each case compiles a small script into a part,
// runs its statements through the interpreter and reads the variables and the error reports it left.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Numbers.h"
#include "core/Random.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Opcodes.h"
#include "script/Values.h"
#include "script/tests/Scripttree.h"

namespace quillory::builtins_test {
namespace {

using Lines = std::vector<std::string>;

// Within this namespace plain testing:: finds the project's script helpers, and ::testing::
// reaches GoogleTest, so the leading colons must stay. GoogleTest builds a new fixture object for
// each test. The random generator, by contrast, is process-wide and outlives a test, which is why
// the random tests below seed it themselves.
class BuiltinsTest : public testing::ScriptRunTest {};

// One row of a value table. The expression is script source, and the expected result is text made
// of the value's kind, a colon and the value, so a row pins the type as well as the number:
// "Int:2" and "Double:2" are different outcomes.
struct Case {
  const char* name;
  const char* expression;
  // For numbers the text holds at most 15 significant digits with trailing zeros dropped: half of
  // pi, 1.57079632679490 at that length, is written 1.5707963267949.
  const char* result;
  // Each entry is the error number, a colon and the message, in the order the reports were made.
  // The empty default lets a row that expects no report stop after its result.
  Lines errors{};  // none unless given
};

// Turns a row's name into the last part of the test name. GoogleTest accepts only letters, digits
// and underscores there and needs each name to be unique within one instantiation, so a new row
// needs a name of its own.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Case. With it a failing row is printed as its script expression; without it the struct would
// be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.expression; }

// Joins the script fixture with GoogleTest's parameter access, so that one test body serves the
// value, error, text, search and date tables alike.
class BuiltinFunction : public BuiltinsTest, public ::testing::WithParamInterface<Case> {};

// Runs once for every row of the tables instantiated on this suite. The order matters: Evaluate
// has to run the script before there are error reports to compare and a stack to inspect.
TEST_P(BuiltinFunction, GivesItsValueAndReports) {
  const Case& c = GetParam();
  EXPECT_EQ(Evaluate(c.expression), c.result) << c.expression;
  // The whole list is compared, so an unexpected extra report fails a row just as a missing one
  // does. Rows without errors therefore also prove that the function stayed silent.
  EXPECT_EQ(Errors(), c.errors) << c.expression;
  // Checked for failing rows too: a statement cut short by a fault must still give back what it
  // had pushed, or later statements would start on leftover values.
  EXPECT_EQ(tree.interp.GetStackHeight(), 0);
}

// The results are Double even for whole input, as Abs(-3) shows. Argument order is pinned where it
// is easy to swap: LogN(3, 81) is 4 because 3 to the 4th is 81, and ATan2(1, -1) is three quarters
// of pi. For ASinh(-1e10) the plain formula log(x + sqrt(x*x + 1)) would cancel to the logarithm
// of 0. Fact cuts 5.9 to 5 and gives 120, yields 1 for a negative, and reaches 170 as the last
// factorial a double can hold.
INSTANTIATE_TEST_SUITE_P(
    Math, BuiltinFunction,
    ::testing::Values(
        Case{"Abs", "Abs(-2.5)", "Double:2.5"}, Case{"AbsOfAnInt", "Abs(-3)", "Double:3"},
        Case{"ACos", "ACos(0)", "Double:1.5707963267949"},
        Case{"ACosh", "ACosh(2)", "Double:1.31695789692482"},
        Case{"ASin", "ASin(1)", "Double:1.5707963267949"},
        Case{"ASinh", "ASinh(1)", "Double:0.881373587019543"},
        Case{"ASinhOfALargeNegative", "ASinh(-1e10)", "Double:-23.7189981105004"},
        Case{"ATan", "ATan(1)", "Double:0.785398163397448"},
        Case{"ATan2TakesYFirst", "ATan2(1, -1)", "Double:2.35619449019234"},
        Case{"ATan2OfTheOrigin", "ATan2(0, 0)", "Double:0"},
        Case{"ATan2StraightUp", "ATan2(1, 0)", "Double:1.5707963267949"},
        Case{"ATanh", "ATanh(0.5)", "Double:0.549306144334055"}, Case{"Ceil", "Ceil(1.2)", "Double:2"},
        Case{"CeilOfANegative", "Ceil(-1.2)", "Double:-1"}, Case{"Cos", "Cos(1)", "Double:0.54030230586814"},
        Case{"Cosh", "Cosh(1)", "Double:1.54308063481524"},
        Case{"CoTan", "CoTan(1)", "Double:0.642092615934331"},
        Case{"Exp", "Exp(1)", "Double:2.71828182845905"}, Case{"Floor", "Floor(-1.5)", "Double:-2"},
        Case{"Hypot", "Hypot(3, 4)", "Double:5"}, Case{"Log", "Log(10)", "Double:2.30258509299405"},
        Case{"Log2", "Log2(8)", "Double:3"}, Case{"Log10", "Log10(1000)", "Double:3"},
        Case{"LogNTakesTheBaseFirst", "LogN(3, 81)", "Double:4"}, Case{"Pow", "Pow(2, 10)", "Double:1024"},
        Case{"Sin", "Sin(0)", "Double:0"}, Case{"Sinh", "Sinh(1)", "Double:1.1752011936438"},
        Case{"Sqrt", "Sqrt(2)", "Double:1.4142135623731"}, Case{"SqrtOfAText", "Sqrt(\"16\")", "Double:4"},
        Case{"Tan", "Tan(1)", "Double:1.5574077246549"}, Case{"Tanh", "Tanh(1)", "Double:0.761594155955765"},
        Case{"FactTruncates", "Fact(5.9)", "Double:120"}, Case{"FactOfZero", "Fact(0)", "Double:1"},
        Case{"FactOfANegative", "Fact(-3)", "Double:1"},
        Case{"FactAtTheTopOfTheRange", "Fact(170)", "Double:7.25741561530799E306"}),
    CaseName);

// The C library's errors come back through the math-error rule: error 4 with the C function's name
// and the kind's text, the value 0, and the statement goes on.
INSTANTIATE_TEST_SUITE_P(
    MathErrors, BuiltinFunction,
    ::testing::Values(Case{"SqrtOfANegative", "Sqrt(-1)", "Double:0", {"4:sqrt 定義域外エラー"}},
                      Case{"StatementGoesOn", "Sqrt(-1) + 7", "Double:7", {"4:sqrt 定義域外エラー"}},
                      Case{"LogOfZero", "Log(0)", "Double:0", {"4:log 異常値エラー"}},
                      Case{"LogOfANegative", "Log(-1)", "Double:0", {"4:log 定義域外エラー"}},
                      Case{"Log10OfZero", "Log10(0)", "Double:0", {"4:log10 異常値エラー"}},
                      Case{"ACosBeyondOne", "ACos(2)", "Double:0", {"4:acos 定義域外エラー"}},
                      Case{"ASinBeyondMinusOne", "ASin(-2)", "Double:0", {"4:asin 定義域外エラー"}},
                      Case{"ExpOverflows", "Exp(1000)", "Double:0", {"4:exp オーバーフロー"}},
                      Case{"ExpUnderflows", "Exp(-1000)", "Double:0", {"4:exp アンダーフロー"}},
                      Case{"CoshOverflows", "Cosh(1000)", "Double:0", {"4:cosh オーバーフロー"}},
                      Case{"SinhOverflows", "Sinh(-1000)", "Double:0", {"4:sinh オーバーフロー"}},
                      Case{"HypotOverflows",
                           "Hypot(Pow(10, 308), Pow(10, 308) / 0.6)",
                           "Double:0",
                           {"4:hypot オーバーフロー"}},
                      Case{"PowOfZeroToANegative", "Pow(0, -1)", "Double:0", {"4:pow 異常値エラー"}},
                      Case{"PowOfANegativeToAFraction", "Pow(-8, 0.5)", "Double:0", {"4:pow 定義域外エラー"}},
                      Case{"PowOverflows", "Pow(10, 400)", "Double:0", {"4:pow オーバーフロー"}},
                      Case{"PowUnderflows", "Pow(10, -400)", "Double:0", {"4:pow アンダーフロー"}},
                      Case{"FactBeyondTheRange", "Fact(171) + 1", "Double:1", {"4:Fact関数 オーバーフロー"}}),
    CaseName);

// The class library's functions end the statement with error 4 through the interpreter's fault
// handling: nothing is stored.
INSTANTIATE_TEST_SUITE_P(
    ClassLibraryFaults, BuiltinFunction,
    ::testing::Values(Case{"ACoshBelowOne", "ACosh(0.5)", "Int:0", {"4:ランタイムエラー 浮動小数点数値演算"}},
                      Case{"ATanhBeyondOne", "ATanh(2)", "Int:0", {"4:ランタイムエラー 浮動小数点数値演算"}},
                      Case{"ATanhOfOne", "ATanh(1)", "Int:0", {"4:ランタイムエラー ゼロ除算エラー"}},
                      Case{"CoTanOfZero", "CoTan(0)", "Int:0", {"4:ランタイムエラー ゼロ除算エラー"}},
                      Case{"CoTanOverflows",
                           "CoTan(1e-200 / 1e120)",
                           "Int:0",
                           {"4:ランタイムエラー 浮動小数点オーバーフロー"}},
                      Case{"Log2OfZero", "Log2(0)", "Int:0", {"4:ランタイムエラー ゼロ除算エラー"}},
                      Case{"Log2OfANegative", "Log2(-1)", "Int:0", {"4:ランタイムエラー 浮動小数点数値演算"}},
                      Case{"LogNToTheBaseOne", "LogN(1, 5)", "Int:0", {"4:ランタイムエラー ゼロ除算エラー"}},
                      Case{"LogNOfZero", "LogN(2, 0)", "Int:0", {"4:ランタイムエラー ゼロ除算エラー"}}),
    CaseName);

// Character codes are the UTF-8 bytes read as one number, first byte highest: あ is E3 81 82, so
// 14909826. $ goes the other way and stops at a zero byte: 16640 is 41 00 in hex and gives "A". In
// a cut sequence the missing byte counts as zero: 58241 is E3 81 and reads back as E3 81 00, or
// 14909696. StrH pads with zeros up to 16 digits and never shortens, so 4660 with width 2 stays
// 1234. Num of a number passes through its 15-digit text, so a third comes back as
// 0.333333333333333.
INSTANTIATE_TEST_SUITE_P(
    Text, BuiltinFunction,
    ::testing::Values(
        Case{"StrOfAnInt", "Str(3)", "String:3"}, Case{"StrOfADouble", "Str(0.1 + 0.2)", "String:0.3"},
        Case{"StrOfAThird", "Str(1 / 3)", "String:0.333333333333333"},
        Case{"StrOfATextUnchanged", "Str(\" 1.50\")", "String: 1.50"},
        Case{"StrWithAWidth", "Str(3.14159, 5)", "String:3.142"},
        Case{"StrWithAWidthKeepsTheDecimalsOfAText", "Str(\"2.50\", 8)", "String:2.50"},
        Case{"StrWithAWidthOfAnInt", "Str(7, 4)", "String:7"},
        Case{"StrWithAWidthOfZero", "Str(7, 0)", "String:?"},
        Case{"StrFPattern", "StrF(\"0.00\", 3.14159)", "String:3.14"},
        Case{"StrFOfAText", "StrF(\"#,##0\", \"1234567\")", "String:1,234,567"},
        Case{"StrFEmptyPattern", "StrF(\"\", 2.5)", "String:2.5"}, Case{"StrH", "StrH(255)", "String:FF"},
        Case{"StrHOfMinusOne", "StrH(-1)", "String:FFFFFFFF"}, Case{"StrHOfZero", "StrH(0)", "String:0"},
        Case{"StrHTruncates", "StrH(26.9)", "String:1A"}, Case{"StrHWidth", "StrH(255, 6)", "String:0000FF"},
        Case{"StrHNegativeWidth", "StrH(255, -6)", "String:0000FF"},
        Case{"StrHWidthStopsAtSixteen", "StrH(255, 20)", "String:00000000000000FF"},
        Case{"StrHNeverCuts", "StrH(4660, 2)", "String:1234"}, Case{"Dollar", "$(65)", "String:A"},
        Case{"DollarOfZero", "$(0)", "String:"}, Case{"DollarOfASequence", "$(14909826)", "String:あ"},
        Case{"DollarZeroByteEnds", "$(16640)", "String:A"},
        Case{"DollarNegativeTakesFourBytes", "StrPos($(-1), \"\")", "Int:1"},
        Case{"Num", "Num(\"12abc\")", "Double:12"}, Case{"NumOfNoDigits", "Num(\"abc\")", "Double:0"},
        Case{"NumOfANumberGoesThroughItsText", "Num(1 / 3) == 0.333333333333333", "Int:1"},
        Case{"CharCode", "CharCode(\"A\")", "Double:65"},
        Case{"CharCodeOfEmpty", "CharCode(\"\")", "Double:0"},
        Case{"CharCodeOfJapanese", "CharCode(\"あい\")", "Double:14909826"},
        Case{"CharCodeBackFromDollar", "CharCode($(14909826))", "Double:14909826"},
        Case{"CharCodeOfFourBytes", "CharCode(\"😀\")", "Double:4036991104"},
        Case{"CharCodeOfACutSequence", "CharCode($(58241))", "Double:14909696"},
        Case{"CharCodeOfANumber", "CharCode(7)", "Double:55"}),
    CaseName);

// Positions start at 0 and count characters, not bytes, and a hit after a start is still counted
// from the beginning of the text. An empty search text yields the length. SubString raises a
// negative start to 0 without shortening the count: -2 and 3 give "abc". With a negative count it
// returns what lies before start plus count: 4 and -2 end at 2 and give "ab", while 2 and -2 end
// at 0 and give nothing.
INSTANTIATE_TEST_SUITE_P(
    Search, BuiltinFunction,
    ::testing::Values(Case{"StrPos", "StrPos(\"abcabc\", \"c\")", "Int:2"},
                      Case{"StrPosFromAStart", "StrPos(\"abcabc\", \"c\", 3)", "Int:5"},
                      Case{"StrPosNotFound", "StrPos(\"abcabc\", \"x\")", "Int:-1"},
                      Case{"StrPosEmptySubCounts", "StrPos(\"abc\", \"\")", "Int:3"},
                      Case{"StrPosEmptySubFromAStart", "StrPos(\"abcde\", \"\", 2)", "Int:5"},
                      Case{"StrPosStartPastTheEnd", "StrPos(\"abc\", \"c\", 5)", "Int:-1"},
                      Case{"StrPosNegativeStart", "StrPos(\"abc\", \"a\", -1)", "Int:-1"},
                      Case{"StrPosOfNumbers", "StrPos(31415, 4)", "Int:2"},
                      Case{"StrPosCountsCharacters", "StrPos(\"あいうえお\", \"う\")", "Int:2"},
                      Case{"StrPosFromAStartInJapanese", "StrPos(\"あいうあい\", \"い\", 2)", "Int:4"},
                      Case{"StrPosMixed", "StrPos(\"aあbいc\", \"c\")", "Int:4"},
                      Case{"SubString", "SubString(\"abcdef\", 2, 3)", "String:cde"},
                      Case{"SubStringAll", "SubString(\"abcdef\", 0, 99)", "String:abcdef"},
                      Case{"SubStringToTheEnd", "SubString(\"abcdef\", 4, 99)", "String:ef"},
                      Case{"SubStringNegativeStart", "SubString(\"abcdef\", -2, 3)", "String:abc"},
                      Case{"SubStringStartPastTheEnd", "SubString(\"abcdef\", 9, 2)", "String:"},
                      Case{"SubStringNegativeCount", "SubString(\"abcdef\", 4, -2)", "String:ab"},
                      Case{"SubStringEndBeforeOne", "SubString(\"abcdef\", 2, -2)", "String:"},
                      Case{"SubStringTruncates", "SubString(\"abcdef\", 1.9, 2.9)", "String:bc"},
                      Case{"SubStringJapanese", "SubString(\"あいうえお\", 1, 2)", "String:いう"},
                      Case{"SubStringJapaneseToTheEnd", "SubString(\"日本語テキスト\", 3, 99)",
                           "String:テキスト"},
                      Case{"SubStringMixed", "SubString(\"aあbいc\", 1, 3)", "String:あbい"},
                      Case{"SubStringOfANumber", "SubString(3.25, 1, 2)", "String:.2"}),
    CaseName);

// Day numbers count from 31 December 1899.
INSTANTIATE_TEST_SUITE_P(Dates, BuiltinFunction,
                         ::testing::Values(Case{"DayZero", "GetDays(18991231)", "Int:0"},
                                           Case{"DayOne", "GetDays(19000101)", "Int:1"},
                                           Case{"DayBeforeZero", "GetDays(18991230)", "Int:-1"},
                                           Case{"NineteenHundredIsNoLeapYear", "GetDays(19000229)", "Int:0"},
                                           Case{"FirstOfMarch1900", "GetDays(19000301)", "Int:60"},
                                           Case{"ThirtiethOfFebruary", "GetDays(20000230)", "Int:0"},
                                           Case{"ThirtyFirstOfApril", "GetDays(20000431)", "Int:0"},
                                           Case{"LeapDay2000", "GetDays(20000229)", "Int:36584"},
                                           Case{"MonthAndDayClamped", "GetDays(19001399)", "Int:365"},
                                           Case{"ZeroMonthAndDayRaised", "GetDays(19000000)", "Int:1"},
                                           Case{"YearZero", "GetDays(101)", "Int:0"},
                                           Case{"NegativeDate", "GetDays(-19000101)", "Int:0"},
                                           Case{"FirstDay", "GetDays(10101)", "Int:-693594"},
                                           Case{"LastDay", "GetDays(99991231)", "Int:2958464"},
                                           Case{"YearTenThousand", "GetDays(100000101)", "Int:0"},
                                           Case{"TruncatesTheDate", "GetDays(19000101.9)", "Int:1"},
                                           Case{"DateOfOne", "GetDate(1)", "Int:19000101"},
                                           Case{"DateOfZero", "GetDate(0)", "Int:18991231"},
                                           Case{"DateOfMinusOne", "GetDate(-1)", "Int:18991230"},
                                           Case{"DateOfSixty", "GetDate(60)", "Int:19000301"},
                                           Case{"DateOfTheFirstDay", "GetDate(-693594)", "Int:10101"},
                                           Case{"DateBeforeYearOne", "GetDate(-693595)", "Int:0"},
                                           Case{"DateOfTheLastDay", "GetDate(2958464)", "Int:99991231"},
                                           Case{"DateAfterYear9999", "GetDate(2958465)", "Int:0"},
                                           Case{"DateOfTheLargestInt", "GetDate(2147483647)", "Int:0"},
                                           Case{"DateOfTheSmallestInt", "GetDate(-2147483648)", "Int:0"},
                                           Case{"RoundTrip", "GetDate(GetDays(20240229))", "Int:20240229"}),
                         CaseName);

// --- The repetition function "@" ---

struct RepetitionCase {
  const char* name;
  // Whole statements rather than one expression, since the repetition shows only in what an
  // assignment leaves behind: "=+=" adds up the rounds, and "=" stores one element for each round.
  const char* script;
  const char* variable;
  // A variable with one value appears without a comma, so "45" also states that the sum ended in a
  // single element, while "1,b" states that there are two.
  const char* elements;  // joined by ","
};

// Kept apart from BuiltinFunction because its rows carry a script and a variable to read, and have
// no place for expected errors.
class BuiltinRepetition : public BuiltinsTest, public ::testing::WithParamInterface<RepetitionCase> {};

TEST_P(BuiltinRepetition, RepeatsTheStatement) {
  const RepetitionCase& c = GetParam();
  TObj& part = Compile(c.script);
  Run(part);
  EXPECT_EQ(testing::ScriptTree::Elements(part, c.variable), c.elements) << c.script;
  // No row of this table may report anything, not even those whose count is zero, negative or
  // above the limit.
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(tree.interp.GetStackHeight(), 0);
}

// A single argument is a count and yields the index: @(10) gives 0 to 9, which sum to 45. Several
// arguments are the values themselves, taken in turn. The longest array or list sets the rounds
// and shorter lists start over: four elements of zero plus @(1, 2) add 1, 2, 1, 2, so 6. A single
// count can also lower the rounds, as 8 elements with @(3) run 3 times. Array arguments repeat
// ordinary functions the same way: SubString at 0, 2 and 4 picks a, c and e, whose codes 97, 99
// and 101 make 297.
INSTANTIATE_TEST_SUITE_P(
    Counts, BuiltinRepetition,
    ::testing::Values(
        RepetitionCase{"OneArgumentYieldsTheIndex", "s =+= @(10);", "s", "45"},
        RepetitionCase{"CountStopsAtAThousand", "c =+= 1 + @(2000) * 0;", "c", "1000"},
        RepetitionCase{"ZeroRunsOnce", "c =+= 1 + @(0);", "c", "1"},
        RepetitionCase{"NegativeRunsOnce", "c =+= 1 + @(-5);", "c", "1"},
        RepetitionCase{"OneArgumentLowersACountRaisedBefore", "double a[8]; c =+= a + 1 + @(3) * 0;", "c",
                       "3"},
        RepetitionCase{"ArgumentsInTurn", "s =+= @(3, 5, 7);", "s", "15"},
        RepetitionCase{"ArgumentsKeepTheirKind", "x = @(1, \"b\");", "x", "1,b"},
        RepetitionCase{"ArgumentsResolved", "v = 4; s =+= @(v, v * 2);", "s", "12"},
        RepetitionCase{"ElementArgument", "double a[3]; a[2] = 9; s =+= @(a[2], 1);", "s", "10"},
        RepetitionCase{"ArgumentsCycleWithALongerArray", "double a[4]; s =+= a + @(1, 2);", "s", "6"},
        RepetitionCase{"ArrayArgumentRepeatsAFunction",
                       "double a[3]; a[0] = 1; a[1] = 4; a[2] = 9; s =+= Sqrt(a);", "s", "6"},
        RepetitionCase{"ArrayInTheMiddleOfThreeArguments",
                       "double a[3]; a[1] = 2; a[2] = 4; s =+= CharCode(SubString(\"abcdef\", a, 1));", "s",
                       "297"},
        RepetitionCase{"ElementsAsArguments",
                       "double a[3]; a[1] = 2; a[2] = 3; t = SubString(\"abcdef\", a[1], a[2]);", "t", "cde"},
        RepetitionCase{"NoArgumentLeavesAValue", "x = 5 + @();", "x", "5"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Random draws from the process-wide generator ---

class BuiltinRandom : public BuiltinsTest {};

// With the state 12345 the generator steps to 2591111822, 1549081371, 2113458464, 2103451677, ...: the
// expected draws follow from the ranged draw (high half of state x range) and the polar method.
TEST_F(BuiltinRandom, DrawsFollowTheSeededGenerator) {
  // The expected values hold only for this seed and this order of draws. Seeding comes before
  // Compile, so they also rely on compiling a script taking nothing from the generator.
  SeedRandom(12345);
  // The six statements share one generator, so each value depends on all the calls before it.
  // Adding, removing or reordering a call changes the values that follow.
  TObj& part = Compile(
      "a = Rand(10);\nb = Rand(10);\nc = Rand(-10);\nd = Rand(0.5);\ne = Rand();\nf = RandG(10, 2);\n");
  Run(part);
  EXPECT_EQ(Shown(Var(part, "a")), "Double:3");
  EXPECT_EQ(Shown(Var(part, "b")), "Double:2");
  // A negative range counts downwards, from 0 to one short of the range, so 0 is the upper end
  // here and not a sign of a failed call.
  EXPECT_EQ(Shown(Var(part, "c")), "Double:0");
  // The 0 alone cannot tell whether the state moved. The next value and the generator check
  // further down do that.
  EXPECT_EQ(Shown(Var(part, "d")), "Double:0");
  EXPECT_EQ(Shown(Var(part, "e")), "Double:0.633675029796397");
  // This is 10 - 1.9457 x 2, mean plus deviation times the normal draw. The polar method may
  // reject pairs and draw again, so the number of steps it takes depends on the seed.
  EXPECT_EQ(Shown(Var(part, "f")), "Double:6.10860087670254");
  // "Rand" of 0.5 still stepped the state: the next state is the one after all the draws above.
  EXPECT_EQ(NextRandom(), 340655249u);
  EXPECT_EQ(Errors(), Lines{});
}

// The class library's arithmetic of the polar method overflows with a huge deviation: the statement
// ends with error 4. With this seed the draw is 10 - 1.946 x 2 for the mean 10 and the deviation 2.
TEST_F(BuiltinRandom, HugeDeviationOverflows) {
  // The same seed and the same five calls as in the test above bring the generator to the same
  // place, so RandG meets the known normal draw of about -1.9457. A smaller draw would not do:
  // times 1e308 it has to pass the largest double, about 1.8e308.
  SeedRandom(12345);
  TObj& part = Compile(
      "a = Rand(10);\nb = Rand(10);\nc = Rand(-10);\nd = Rand(0.5);\ne = Rand();\n"
      "f = 5;\nf = RandG(0, Pow(10, 308));\n");
  Run(part);
  // The 5 was stored by the statement before. It survives because the fault ends the second
  // assignment before anything is stored.
  EXPECT_EQ(Shown(Var(part, "f")), "Double:5");
  EXPECT_EQ(Errors(), Lines{"4:ランタイムエラー 浮動小数点オーバーフロー"});
}

TEST_F(BuiltinRandom, NegativeRangeGivesWholeNumbersFromMinusNineToZero) {
  // A fixed seed makes the 400 draws the same on each run, so the checks for both end values below
  // cannot fail by chance.
  SeedRandom(7);
  TObj& part = Compile("c = Rand(-10);");
  bool sawZero = false;
  bool sawMinusNine = false;
  for (int k = 0; k < 400; ++k) {
    // The part is compiled once and run again without a new seed, so each round goes on in the
    // generator's sequence and overwrites c.
    Run(part);
    // The checked access throws if the script left no number in c, which fails the test instead of
    // reading beyond the vector.
    const double c = Var(part, "c").doubles.at(0);
    ASSERT_GE(c, -9);
    ASSERT_LE(c, 0);
    // The cast drops any fraction, so the comparison holds only for whole numbers. It is done
    // after the range checks, which keep the value well within int.
    ASSERT_EQ(c, static_cast<int>(c));
    sawZero |= c == 0;
    sawMinusNine |= c == -9;
  }
  // Staying within the range is not enough: both ends must really occur, or a range one too short
  // at either side would pass.
  EXPECT_TRUE(sawZero && sawMinusNine);
}

TEST_F(BuiltinRandom, UnitDrawsStayBelowOne) {
  // Starts from the largest 32-bit state, an edge value for the stepping arithmetic.
  SeedRandom(0xFFFFFFFFu);
  TObj& part = Compile("x = Rand();");
  // The bounds start crossed, lowest at 1 and highest at 0, so that draws inside the interval pull
  // them to the true extremes.
  double lo = 1;
  double hi = 0;
  for (int k = 0; k < 300; ++k) {
    Run(part);
    const double x = Var(part, "x").doubles.at(0);
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  // Checking the two extremes covers all 300 draws: 0 is allowed, 1 is not.
  EXPECT_GE(lo, 0);
  EXPECT_LT(hi, 1);
  // Guards against a generator that stays within bounds but is stuck or covers only part of the
  // interval.
  EXPECT_GT(hi - lo, 0.9);
}

}  // namespace
}  // namespace quillory::builtins_test
