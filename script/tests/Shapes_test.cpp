// The statement shapes that run whole repetitions give what the plain operations give: each script runs
// once with the shapes chosen and once with every statement plain, and both must agree with the result
// written here.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "script/Codecheck.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/tests/Scripttree.h"

namespace quillory::shapes_test {
namespace {

using testing::ScriptTree;

struct ShapeCase {
  const char* name;
  const char* script;  // its last statement has a shape
  const char* variable;
  const char* elements;  // joined by ","
  std::vector<std::string> errors;
};
std::string ShapeName(const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; }
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.script; }

struct Outcome {
  std::string elements;
  std::vector<std::string> errors;
  StatementForm lastForm = StatementForm::Plain;
};

// Compiles the case's script and runs its statements in order, by their chosen forms or all plain.
Outcome RunCase(const ShapeCase& c, bool plain) {
  ScriptTree tree;
  TObj& part = tree.Part("P", c.script);
  CompilePart(part, false);
  ScriptData& sd = part.scriptData;
  sd.statementStarts = CheckCode(part).statementStarts;
  sd.statementForms = ChooseStatementForms(sd.code, sd.statementStarts);
  Outcome outcome;
  if (!sd.statementForms.empty()) outcome.lastForm = static_cast<StatementForm>(sd.statementForms.back());
  if (plain) sd.statementForms.assign(sd.statementStarts.size(), 0);
  for (const int32_t start : sd.statementStarts) tree.interp.Execute(part, start, {}, ExecCause::Compiled);
  outcome.elements = ScriptTree::Elements(part, c.variable);
  outcome.errors = tree.reports.errors;
  return outcome;
}

class Shape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, GivesWhatThePlainOperationsGive) {
  const ShapeCase& c = GetParam();
  const Outcome shaped = RunCase(c, false);
  const Outcome plain = RunCase(c, true);
  EXPECT_NE(shaped.lastForm, StatementForm::Plain);
  EXPECT_EQ(shaped.elements, c.elements);
  EXPECT_EQ(plain.elements, c.elements);
  EXPECT_EQ(shaped.errors, c.errors);
  EXPECT_EQ(plain.errors, c.errors);
}

const std::vector<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    Accumulations, Shape,
    ::testing::Values(
        ShapeCase{"SumOfRangeAndRepetition", "double one[1]; double s; s =+= one[0:9] + @;", "s", "45",
                  kNone},
        // More than 100 repetitions: the shape hands over to the time check and takes up again.
        ShapeCase{"PastTheTimeChecks", "double z[1]; double s; s =+= z[0:249] + @;", "s", "31125", kNone},
        ShapeCase{"Difference", "double a[3]; a[0] = 1; a[1] = 2; a[2] = 3; double s; s =-= a[0:2] - 0;", "s",
                  "-4", kNone},
        // Double factors above 1e100 count as 1e100, in the accumulation too.
        ShapeCase{"ProductCapsFactors",
                  "double b[2]; b[0] = 1e150; b[1] = 1e150; double s; s =*= b[0:1] * 1;", "s", "1E200",
                  kNone},
        ShapeCase{"ArrayVariableRepeats", "double b[3]; b[0] = 1; b[1] = 2; b[2] = 3; double s; s =+= b + 1;",
                  "s", "9", kNone},
        ShapeCase{"RepetitionAloneRunsOnce", "double s; s =+= @ + 1;", "s", "1", kNone},
        ShapeCase{"NumberConstant", "double one[1]; double s; s =+= 0.5 * one[0:3];", "s", "0", kNone},
        ShapeCase{"IntOperandsSumAsDouble",
                  "int a[2]; a[0] = 2147483647; a[1] = 2147483647; double s; s =+= a[0:1] + a[1];", "s",
                  "8589934588", kNone},
        // Number constants stop at 1e200.
        ShapeCase{"HugeConstants", "double a[2]; a[0] = 1e308; double s; s =+= a[0:1] + 1e308;", "s", "3E200",
                  kNone},
        // These run by the plain operations: a text operand, a target without a declared type.
        ShapeCase{"TextOperand", "string t[2]; t[0] = \"5\"; t[1] = \"7\"; double s; s =+= t[0:1] + 1;", "s",
                  "14", kNone},
        ShapeCase{"UntypedTarget", "double one[1]; s =+= one[0:3] + @;", "s", "6", kNone}),
    ShapeName);

INSTANTIATE_TEST_SUITE_P(
    ElementStores, Shape,
    ::testing::Values(
        ShapeCase{"Fibonacci", "double f[10]; f[1] = 1; f[2:9] = f[0:7] + f[1:8];", "f",
                  "0,1,1,2,3,5,8,13,21,34", kNone},
        ShapeCase{"DescendingTarget", "double f[4]; f[3:0] = @ * 2;", "f", "6,4,2,0", kNone},
        ShapeCase{"ShortOperandRangeKeepsItsEnd",
                  "double a[2]; a[0] = 1; a[1] = 2; double f[4]; f[0:3] = a[0:1] + 0;", "f", "1,2,2,2",
                  kNone},
        ShapeCase{"ConstantIndexIsClamped", "double a[2]; a[1] = 5; double f[3]; f[0:2] = a[5] + 1;", "f",
                  "6,6,6", kNone},
        ShapeCase{"OneElement", "double f[3]; f[1] = 2 * 3;", "f", "0,6,0", kNone},
        // The target range runs past the array: the last repetitions take the general path, which grows it.
        ShapeCase{"TargetPastTheEnd", "double f[2]; f[0:3] = @ + 1;", "f", "1,2,3,4", kNone},
        ShapeCase{"IntTargetRunsPlain", "int f[2]; f[0:1] = @ + 0.5;", "f", "0,1", kNone},
        ShapeCase{"ProductCapsDoubleFactors", "double f[2]; f[0] = 1e308; f[1:1] = f[0] * 10;", "f",
                  "1E200,1E101", kNone}),
    ShapeName);

// "+", "-" and "*" of two numbers at hand run inline in the dispatch loop; of variables, by the general
// operator after resolving them. Both give the same.
struct ArithmeticCase {
  const char* name;
  const char* left;
  const char* op;
  const char* right;
  const char* result;
};
void PrintTo(const ArithmeticCase& c, std::ostream* os) { *os << c.left << " " << c.op << " " << c.right; }

class TwoNumbers : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(TwoNumbers, GiveTheSameAtHandAndFromVariables) {
  const ArithmeticCase& c = GetParam();
  const std::string expression = std::string(c.left) + " " + c.op + " " + c.right;
  ScriptTree tree;
  TObj& part =
      tree.Ran("P", "r = " + expression + "; a = " + c.left + "; b = " + c.right + "; v = a " + c.op + " b;");
  EXPECT_EQ(ScriptTree::Elements(part, "r"), c.result);
  EXPECT_EQ(ScriptTree::Elements(part, "v"), c.result);
  EXPECT_EQ(tree.reports.errors, kNone);
}

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, TwoNumbers,
    ::testing::Values(ArithmeticCase{"IntsAddWithoutWrapping", "2147483647", "+", "1", "2147483648"},
                      ArithmeticCase{"Subtract", "5", "-", "7.5", "-2.5"},
                      ArithmeticCase{"CapsTheLeftFactor", "1e200", "*", "2", "2E100"},
                      ArithmeticCase{"CapsTheRightFactor", "2", "*", "1e200", "2E100"},
                      ArithmeticCase{"LeavesNegativesUncapped", "-1e200", "*", "2", "-2E200"}),
    [](const ::testing::TestParamInfo<ArithmeticCase>& info) { return std::string(info.param.name); });

// A watcher of the target runs after the shape's commit with the final value.
TEST(ShapeCommit, NotifiesWatchers) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "shaped");
    const Outcome outcome = RunCase(
        ShapeCase{"", "double one[1]; double s; double w; w = s * 1; s =+= one[0:3] + @;", "w", "", {}},
        plain);
    EXPECT_EQ(outcome.elements, "6");
    EXPECT_EQ(outcome.errors, kNone);
  }
}

}  // namespace
}  // namespace quillory::shapes_test
