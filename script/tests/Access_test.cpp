#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/tests/Scripttree.h"

namespace quillory::access_test {
namespace {

using testing::CaseName;
using testing::ScriptTree;
using testing::ValueCase;

// Carries no state of its own; it ties the three tables below to one test body. Each row names the
// variable to inspect, which may be a declared array or one the script creates by storing to it.
class VariableAfterRun : public ::testing::TestWithParam<ValueCase> {};

// Runs the row's script once and compares all elements of the variable, so a wrong element count
// fails as surely as a wrong value.
TEST_P(VariableAfterRun, HoldsTheElements) {
  const ValueCase& c = GetParam();
  ScriptTree tree;
  TObj& part = tree.Ran("P", c.script);
  // Comparing with an empty list, not merely testing for emptiness, prints the messages when a
  // script fails to compile. It holds for the refused stores too: they must be refused without an
  // entry here.
  EXPECT_EQ(tree.reports.errors, std::vector<std::string>{});
  EXPECT_EQ(ScriptTree::Elements(part, c.variable), c.elements);
}

// A fractional index blends its two neighbours: a[1.25] over 100 and 200 gives 100 + 0.25 * 100 =
// 125. An int array does not force a whole result, so 1 and 2 at 0.5 give 1.5. Clamping works per
// dimension: m[5][-1] in a 2 by 3 array becomes m[1][0], which is 4, whereas clamping a flat
// offset would have read another element. When arrays of different length meet, the shorter one
// repeats its last element.
INSTANTIATE_TEST_SUITE_P(
    Reads, VariableAfterRun,
    ::testing::Values(
        ValueCase{"FractionalIndexInterpolates", "double a[4]; a[1] = 100; a[2] = 200; y = a[1.25];", "y",
                  "125"},
        ValueCase{"NegativeIndexReadsTheFirst", "double a[3]; a[0] = 7; y = a[-3];", "y", "7"},
        ValueCase{"IndexPastTheEndReadsTheLast", "double a[3]; a[2] = 9; y = a[10];", "y", "9"},
        ValueCase{"HugeIndexReadsTheLast", "double a[3]; a[2] = 9; y = a[1e300];", "y", "9"},
        ValueCase{"IntArrayWholeResult", "int b[2]; b[0] = 1; b[1] = 3; y = b[0.5];", "y", "2"},
        ValueCase{"IntArrayFractionalResult", "int b[2]; b[0] = 1; b[1] = 2; y = b[0.5];", "y", "1.5"},
        ValueCase{"StringArrayInterpolatesNumbers", "string s[2]; s[0] = \"10\"; s[1] = \"20\"; y = s[0.25];",
                  "y", "12.5"},
        ValueCase{"TwoDimensionsRowMajor", "double m[2][3]; m[1][2] = 7; m[0][2] = 1; y = m[1][2];", "y",
                  "7"},
        ValueCase{"EachIndexClampsToItsDimension", "double m[2][3]; m[1][0] = 4; y = m[5][-1];", "y", "4"},
        ValueCase{"RowOfAMatrixRepeatsTheStatement",
                  "double m[2][3]; m[1][0] = 1; m[1][1] = 2; m[1][2] = 3; r = m[1];", "r", "1,2,3"},
        ValueCase{"RangeIndexRunsThroughItsValues", "double a[4]; a[1] = 5; a[2] = 6; a[3] = 7; r = a[1:3];",
                  "r", "5,6,7"},
        ValueCase{"RepetitionIndexWithoutArraysIsZero", "y = @;", "y", "0"},
        ValueCase{"RepetitionIndexFollowsTheArray", "double a[3]; r = a + @;", "r", "0,1,2"},
        ValueCase{"ShorterArrayKeepsGivingItsLast",
                  "double a[2]; double b[4]; a[0] = 1; a[1] = 2; r = b + a;", "r", "1,2,2,2"}),
    CaseName);

// Storing 10 at 1.25 leaves 12 and 4, which are 16 times the weights 0.75 and 0.25, where 16 is 10
// / (0.75² + 0.25²). Reading back gives 0.75 * 12 + 0.25 * 4 = 10. A declared array keeps its size
// and is filled, while an undeclared target takes the size of the value. Storing just past the end
// grows the array, by a whole row if it has two dimensions. A refused store still yields a
// reference: a[1000] reads clamped as a[2], hence the 4.
INSTANTIATE_TEST_SUITE_P(
    Stores, VariableAfterRun,
    ::testing::Values(
        ValueCase{"ScalarFillsTheWholeArray", "double a[10]; a = 5;", "a", "5,5,5,5,5,5,5,5,5,5"},
        ValueCase{"ArrayCopyRepeatsTheSourcesLast",
                  "double b[5]; b[0] = 1; b[1] = 2; b[2] = 3; b[3] = 4; b[4] = 5; double a[10]; a = b;", "a",
                  "1,2,3,4,5,5,5,5,5,5"},
        ValueCase{"RowCopyTakesTheBlock", "double m[2][2]; m[1][0] = 3; m[1][1] = 4; double r[2]; r = m[1];",
                  "r", "3,4"},
        ValueCase{"AutoSizedTakesTheRepetitionCount", "double a[4]; a[3] = 3; s = a + 1;", "s", "1,1,1,4"},
        ValueCase{"AutoSizedShrinksToOneValue", "double a[4]; s = a + 1; s = 9;", "s", "9"},
        ValueCase{"FractionalStoreSplitsOverNeighbours", "double a[4]; a[1.25] = 10;", "a", "0,12,4,0"},
        ValueCase{"FractionalStoreReadsBack", "double a[4]; a[1.25] = 10; y = a[1.25];", "y", "10"},
        ValueCase{"StoreAtTheCountGrows", "double a[3]; a[3] = 7;", "a", "0,0,0,7"},
        ValueCase{"StoreGrowsByWholeRows", "double m[2][2]; m[2][0] = 7;", "m", "0,0,0,0,7,0"},
        ValueCase{"StoreAtAThousandIsRefused", "double a[3]; a[1000] = 7;", "a", "0,0,0"},
        ValueCase{"NegativeStoreIsRefused", "double a[3]; a[-1] = 7;", "a", "0,0,0"},
        ValueCase{"HugeStoreIsRefused", "double a[3]; a[1e300] = 7;", "a", "0,0,0"},
        ValueCase{"RefusedStoreLeavesTheReference", "double a[3]; a[2] = 4; r = (a[1000] = 7);", "r", "4"},
        ValueCase{"IntStoreClampsHigh", "int n; n = 1e20;", "n", "2147483647"},
        ValueCase{"IntStoreClampsLow", "int n; n = -1e20;", "n", "-2147483648"},
        ValueCase{"IntStoreParsesAndTruncates", "int n; n = \"12.7\";", "n", "12"},
        ValueCase{"StringStoreTakesTheNumberText", "string t; t = 1.5;", "t", "1.5"},
        ValueCase{"CompoundStoreToAnElement", "double a[3]; a[1] += 2; a[1] += 2;", "a", "0,4,0"},
        ValueCase{"CompoundStoreToAVariable", "x = 3; x += 2;", "x", "5"},
        ValueCase{"ChainedStoresCopyTheSource", "double a[3]; double b[3]; double c[3]; c[2] = 6; a = b = c;",
                  "a", "0,0,6"}),
    CaseName);

// Indices are themselves expressions, evaluated from the inside out. In the deep case a holds 1,
// 2, 0, so a[0] is 1, a[1] is 2, a[2] is 0 and the outermost read is a[0] again, giving 1. Surplus
// indices have no effect, even on a plain variable. A range on the left of "=" pairs its positions
// with the source's elements: b[0] goes to a[1] and b[1] to a[2].
INSTANTIATE_TEST_SUITE_P(
    Indices, VariableAfterRun,
    ::testing::Values(
        ValueCase{"IndexFromAVariable", "double a[3]; i = 2; a[i] = 7;", "a", "0,0,7"},
        // The store watches b, so b's declaration already ran it once while b[1] was still 0.
        ValueCase{"IndexFromAnElement", "double a[3]; double b[2]; b[1] = 2; a[b[1]] = 7;", "a", "7,0,7"},
        ValueCase{"NestedIndexRead", "double a[3]; double b[3]; a[2] = 9; b[1] = 2; y = a[b[1]];", "y", "9"},
        ValueCase{"DeeplyNestedIndexRead", "double a[3]; a[0] = 1; a[1] = 2; y = a[a[a[a[0]]]];", "y", "1"},
        ValueCase{"ExtraIndexIsDropped", "double a[3]; a[1] = 4; y = a[1][2];", "y", "4"},
        ValueCase{"IndexOnAPlainVariable", "x = 6; y = x[5];", "y", "6"},
        ValueCase{"BlockCopyWithAVariableIndex",
                  "double m[2][2]; m[1][0] = 3; m[1][1] = 4; i = 1; double r[2]; r = m[i];", "r", "3,4"},
        ValueCase{"RangeStoreRepeats", "double a[4]; a[1:2] = 5;", "a", "0,5,5,0"},
        ValueCase{"RangeStoreTakesAnArray", "double a[4]; double b[2]; b[0] = 1; b[1] = 2; a[1:2] = b;", "a",
                  "0,1,2,0"}),
    CaseName);

// --- One index into a one-dimensional array ---
// Such reads take their own short path. An array with a trailing dimension of 1 holds the same elements
// at the same offsets but reads through the general path, so each case runs both ways.
struct OneIndexCase {
  // Becomes part of the test's name, so it must be unique within its table and made of characters
  // GoogleTest accepts in names.
  const char* name;
  const char* declaration;  // "<type> a[<count>", closed by "]" or "][1]"
  const char* script;       // what follows the declaration
  const char* variable;
  const char* elements;  // joined by ","
};
std::string OneIndexName(const ::testing::TestParamInfo<OneIndexCase>& info) { return info.param.name; }
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be shown as raw bytes. It prints the plain
// one-dimensional form.
void PrintTo(const OneIndexCase& c, std::ostream* os) { *os << c.declaration << "] " << c.script; }

class OneIndex : public ::testing::TestWithParam<OneIndexCase> {};

// The expected elements are the same for both forms, so a difference between the two read paths
// shows up as a failure of just one pass.
TEST_P(OneIndex, MatchesTheGeneralPath) {
  const OneIndexCase& c = GetParam();
  for (const char* close : {"];", "][1];"}) {
    // Names the closing text in failure messages; otherwise nothing would tell which of the two
    // passes went wrong.
    SCOPED_TRACE(close);
    // A new tree for each pass, so the second declaration of a does not meet the variables of the
    // first.
    ScriptTree tree;
    // The first row becomes "double a[4]; a[2] = 3; r = a[2];" and then "double a[4][1]; a[2] = 3;
    // r = a[2];". The declaration stops before its bracket to allow this.
    TObj& part = tree.Ran("P", std::string(c.declaration) + close + " " + c.script);
    EXPECT_EQ(tree.reports.errors, std::vector<std::string>{});
    EXPECT_EQ(ScriptTree::Elements(part, c.variable), c.elements);
  }
}

// A range sets the number of results and each of its indices is then clamped: a[0:3] on the two
// elements 0,4 gives 0,4,4,4. The third number of a range is its step, so 1:3:2 visits 1 and 3,
// and a range may run downward. Fractional ends keep their fraction: 0.5:1.5 over 0,10,20 gives 5
// and 15. Added to "@", the elements 1,0,0,8 gain 0,1,2,3 and become 1,1,2,11.
INSTANTIATE_TEST_SUITE_P(
    Reads, OneIndex,
    ::testing::Values(
        OneIndexCase{"WholeIndex", "double a[4", "a[2] = 3; r = a[2];", "r", "3"},
        OneIndexCase{"FractionInterpolates", "double a[4", "a[1] = 100; a[2] = 200; r = a[1.25];", "r",
                     "125"},
        OneIndexCase{"NegativeIndexReadsTheFirst", "double a[3", "a[0] = 7; r = a[-3];", "r", "7"},
        OneIndexCase{"IndexPastTheEndReadsTheLast", "double a[3", "a[2] = 9; r = a[1e300];", "r", "9"},
        OneIndexCase{"FractionAtTheLastElement", "double a[3", "a[2] = 9; r = a[2.5];", "r", "9"},
        OneIndexCase{"TextIndexIsParsed", "double a[3", "a[1] = 5; r = a[\"1\"];", "r", "5"},
        OneIndexCase{"ComputedIndex", "double a[3", "a[2] = 6; k = 1; r = a[k + 1];", "r", "6"},
        OneIndexCase{"ConstantRange", "double a[4", "a[1] = 5; a[2] = 6; a[3] = 7; r = a[1:3];", "r",
                     "5,6,7"},
        OneIndexCase{"RangeOfVariables", "double a[4",
                     "a[1] = 5; a[2] = 6; a[3] = 7; lo = 1; hi = 3; r = a[lo:hi];", "r", "5,6,7"},
        OneIndexCase{"DescendingRange", "double a[4", "a[1] = 5; a[2] = 6; a[3] = 7; r = a[3:1];", "r",
                     "7,6,5"},
        OneIndexCase{"RangeWithAStep", "double a[4", "a[1] = 5; a[3] = 7; r = a[1:3:2];", "r", "5,7"},
        OneIndexCase{"OpenEndRunsToTheLast", "double a[4", "a[2] = 6; a[3] = 7; r = a[2:];", "r", "6,7"},
        OneIndexCase{"FractionalRange", "double a[3", "a[1] = 10; a[2] = 20; r = a[0.5:1.5];", "r", "5,15"},
        OneIndexCase{"RangeEndPastTheArrayClamps", "double a[2", "a[1] = 4; r = a[0:3];", "r", "0,4,4,4"},
        OneIndexCase{"ShortRangeKeepsGivingItsEnd", "double a[3", "a[1] = 4; double b[4]; r = b + a[0:1];",
                     "r", "0,4,4,4"},
        OneIndexCase{"RangeFollowsTheRepetition", "double a[4", "a[0] = 1; a[3] = 8; r = a[0:3] + @;", "r",
                     "1,1,2,11"},
        OneIndexCase{"IntArrayWholeResult", "int a[2", "a[0] = 1; a[1] = 3; r = a[0.5];", "r", "2"},
        OneIndexCase{"IntArrayFractionalResult", "int a[2", "a[0] = 1; a[1] = 2; r = a[0.5];", "r", "1.5"},
        OneIndexCase{"IntArrayRange", "int a[3", "a[0] = 1; a[2] = 3; r = a[0:2];", "r", "1,0,3"},
        OneIndexCase{"StringArrayElement", "string a[2", "a[0] = \"x\"; a[1] = \"y\"; r = a[1];", "r", "y"},
        OneIndexCase{"StringArrayInterpolatesNumbers", "string a[2",
                     "a[0] = \"10\"; a[1] = \"20\"; r = a[0.25];", "r", "12.5"}),
    OneIndexName);

// A target range shorter than the repetition starts over, unlike a range being read, which stays
// at its end. In `RangeShorterThanTheRepetition` the values 0,1,2,3 go to a[0], a[1], a[0], a[1],
// so 2 and 3 remain. Fractions follow the same split as in the general stores above, and an int
// array drops the fraction of the value, turning 2.7 into 2.
INSTANTIATE_TEST_SUITE_P(
    Stores, OneIndex,
    ::testing::Values(
        OneIndexCase{"WholeIndex", "double a[3", "a[1] = 5;", "a", "0,5,0"},
        OneIndexCase{"IntArrayTruncates", "int a[2", "a[1] = 2.7;", "a", "0,2"},
        OneIndexCase{"TextIndexIsParsed", "double a[3", "a[\"2\"] = 5;", "a", "0,0,5"},
        OneIndexCase{"ValueFromAnElement", "double a[3", "double c[3]; c[2] = 4; a[0] = c[2];", "a", "4,0,0"},
        OneIndexCase{"SameValueAgain", "double a[3", "a[1] = 5; a[1] = 5;", "a", "0,5,0"},
        OneIndexCase{"ConstantRange", "double a[4", "a[1:2] = 5;", "a", "0,5,5,0"},
        OneIndexCase{"OpenEndRange", "double a[4", "a[2:] = 1;", "a", "0,0,1,1"},
        OneIndexCase{"RangeTakesAnArray", "double a[4", "double c[2]; c[0] = 1; c[1] = 2; a[1:2] = c;", "a",
                     "0,1,2,0"},
        OneIndexCase{"RangeShorterThanTheRepetition", "double a[4", "double c[4]; a[0:1] = c + @;", "a",
                     "2,3,0,0"},
        OneIndexCase{"RangeWithAStep", "double a[4", "a[0:3:2] = 1;", "a", "1,0,1,0"},
        OneIndexCase{"FractionSplitsOverNeighbours", "double a[4", "a[1.25] = 10;", "a", "0,12,4,0"},
        OneIndexCase{"NegativeIndexIsRefused", "double a[3", "a[-1] = 7;", "a", "0,0,0"},
        OneIndexCase{"ResultIsTheStoredValue", "double a[3", "r = (a[1] = 7) + 1;", "r", "8"}),
    OneIndexName);

// --- Deferred stores ---

TEST(DeferredStore, ToAVariableMarksEveryElementPending) {
  // "#=" puts the new values beside the current ones. The test checks both sets, the marks that
  // tell which elements are waiting, and the flag bits on the variable.
  ScriptTree tree;
  TObj& part = tree.Ran("P", "double a[3]; a #= 5;");
  const TValData* a = ScriptTree::Value(part, "a");
  // An assertion that ends the test, because the pointer is dereferenced below.
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ScriptTree::Elements(part, "a"), "0,0,0");
  // With the third argument true, `Elements` gives the pending values instead of the current ones.
  EXPECT_EQ(ScriptTree::Elements(part, "a", true), "5,5,5");
  ASSERT_TRUE(a->pendingMarks);
  // One byte per element, not one for the variable, so a later commit can tell written elements
  // from untouched ones.
  EXPECT_EQ(*a->pendingMarks, (std::vector<uint8_t>{1, 1, 1}));
  // Only the low two bits are compared: bit 1 must be set and bit 0 clear. Other bits may have any
  // value.
  EXPECT_EQ(a->notifyFlags & 3, 2);
}

// One deferred store into part of an array. `pending` and `marks` describe the same elements in
// the same order, so both need as many entries as the array has elements.
struct PendingCase {
  const char* name;
  // Must declare an array named a with four elements in all and leave its current values at zero,
  // as the test body checks both.
  const char* script;
  const char* pending;
  std::vector<uint8_t> marks;
};

// Shows the script in failure output. The struct holds a vector, whose raw bytes would say nothing
// useful.
void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.script; }

// Differs from the whole-variable test above in that the marks must single out the written
// elements and leave the others at 0.
class DeferredElementStore : public ::testing::TestWithParam<PendingCase> {};

TEST_P(DeferredElementStore, MarksWhatItWrote) {
  const PendingCase& c = GetParam();
  ScriptTree tree;
  TObj& part = tree.Ran("P", c.script);
  const TValData* a = ScriptTree::Value(part, "a");
  ASSERT_NE(a, nullptr);
  // The current values must be untouched whatever was deferred; only the pending set may differ
  // from zero.
  EXPECT_EQ(ScriptTree::Elements(part, "a"), "0,0,0,0");
  EXPECT_EQ(ScriptTree::Elements(part, "a", true), c.pending);
  ASSERT_TRUE(a->pendingMarks);
  EXPECT_EQ(*a->pendingMarks, c.marks);
}

// The fractional case splits 10 into 12 and 4 just as an immediate store does. In the block case
// a[1] of a 2 by 2 array covers offsets 2 and 3, so those two are marked.
INSTANTIATE_TEST_SUITE_P(
    Deferred, DeferredElementStore,
    ::testing::Values(
        PendingCase{"OneElement", "double a[4]; a[1] #= 5;", "0,5,0,0", {0, 1, 0, 0}},
        // Both neighbours of a fractional index take part of the value, so both commit.
        PendingCase{
            "FractionalIndexMarksBothNeighbours", "double a[4]; a[1.25] #= 10;", "0,12,4,0", {0, 1, 1, 0}},
        // A row stored as a block commits whole.
        PendingCase{"BlockMarksTheBlock", "double a[2][2]; a[1] #= 3;", "0,0,3,3", {0, 0, 1, 1}}),
    [](const ::testing::TestParamInfo<PendingCase>& info) { return std::string(info.param.name); });

// --- System variables ---

using Setup = void (*)(TObj&, testing::RecordingRun&);

// One read of a system variable. The script must store its result in y, the only variable the test
// looks at.
struct SystemReadCase {
  const char* name;
  // A plain function pointer, so the lambdas below cannot capture anything; they reach the part
  // and the run state through their two arguments.
  Setup setup;
  const char* script;  // stores into y
  const char* value;
};

// Prints the name as well because several cases share a script: three of them run "y =
// @mousedown;" and differ only in their setup.
void PrintTo(const SystemReadCase& c, std::ostream* os) { *os << c.name << ": " << c.script; }

class SystemVariableRead : public ::testing::TestWithParam<SystemReadCase> {};

// The order matters: the setup needs the part's address, and the script must not run until the
// setup has changed the part and the run state.
TEST_P(SystemVariableRead, GivesThePartsValue) {
  const SystemReadCase& c = GetParam();
  ScriptTree tree;
  TObj& part = tree.Part("P", c.script);
  c.setup(part, tree.services.run);
  tree.Run(part);
  EXPECT_EQ(ScriptTree::Elements(part, "y"), c.value);
}

// Marks a run as under way. The cases that leave this out on purpose check what a script sees
// outside a run.
void Running(testing::RecordingRun& run) { run.running = true; }

// Many rows come in pairs that differ in one condition, so that the condition and not just the
// value is checked. @mousedown, for instance, gives the press value only if this part is the
// pressed one and a run is under way; with either missing it gives 0. @n reads the number from the
// part's name, so "Q12" gives 12.
INSTANTIATE_TEST_SUITE_P(System, SystemVariableRead,
                         ::testing::Values(SystemReadCase{"X",
                                                          [](TObj& p, testing::RecordingRun&) { p.x = 3.5; },
                                                          "y = @x;", "3.5"},
                                           SystemReadCase{"AlphaWhileShown",
                                                          [](TObj& p, testing::RecordingRun&) {
                                                            p.alpha = 200;
                                                            // This bit decides the sign of @r. The next case
                                                            // leaves it unset and the same alpha of 200 reads as
                                                            // -200.
                                                            p.anim.runFlags = 0x10;
                                                          },
                                                          "y = @r;", "200"},
                                           SystemReadCase{
                                               "AlphaWhileNotShownIsNegative",
                                               [](TObj& p, testing::RecordingRun&) { p.alpha = 200; },
                                               "y = @r;", "-200"},
                                           SystemReadCase{
                                               "Height",
                                               [](TObj& p, testing::RecordingRun&) { p.height = 40; },
                                               "y = @height;", "40"},
                                           SystemReadCase{
                                               "Text", [](TObj& p, testing::RecordingRun&) { p.text = "hi"; },
                                               "y = @t;", "hi"},
                                           SystemReadCase{"PageCount",
                                                          [](TObj& p, testing::RecordingRun&) {
                                                            // One insertion is enough for a count of 2, since a
                                                            // new part already has a page at position 0.
                                                            p.InsertPage(1, "Two", p.NewPageId());
                                                          },
                                                          "y = @pagecount;", "2"},
                                           SystemReadCase{"PageName",
                                                          [](TObj& p, testing::RecordingRun&) {
                                                            // Inserted at position 0, the page comes before the
                                                            // one the part started with, and it is the one
                                                            // @pagename then has to name.
                                                            p.InsertPage(0, "First", p.NewPageId());
                                                          },
                                                          "y = @pagename;", "First"},
                                           SystemReadCase{
                                               "NameNumber",
                                               [](TObj& p, testing::RecordingRun&) { p.name = "Q12"; },
                                               "y = @n;", "12"},
                                           SystemReadCase{"MouseDownOfThePressedPart",
                                                          [](TObj& p, testing::RecordingRun& run) {
                                                            Running(run);
                                                            // @mousedown compares this pointer with the part
                                                            // that runs the script. The next case leaves it
                                                            // unset and must read 0 in spite of the same press
                                                            // value.
                                                            run.pointer.pressed = &p;
                                                            run.pointer.pressValue = 4;
                                                          },
                                                          "y = @mousedown;", "4"},
                                           SystemReadCase{"MouseDownOfAnotherPart",
                                                          [](TObj&, testing::RecordingRun& run) {
                                                            Running(run);
                                                            run.pointer.pressValue = 4;
                                                          },
                                                          "y = @mousedown;", "0"},
                                           SystemReadCase{"MouseDownWhileNotRunning",
                                                          [](TObj& p, testing::RecordingRun& run) {
                                                            // The part is the pressed one here; only the missing
                                                            // run makes the answer 0.
                                                            run.pointer.pressed = &p;
                                                            run.pointer.pressValue = 4;
                                                          },
                                                          "y = @mousedown;", "0"},
                                           SystemReadCase{"MouseClick",
                                                          [](TObj& p, testing::RecordingRun& run) {
                                                            Running(run);
                                                            // A click is tied to the same pressed part as
                                                            // @mousedown but has its own value, so the two can
                                                            // be told apart.
                                                            run.pointer.pressed = &p;
                                                            run.pointer.clickValue = 1;
                                                          },
                                                          "y = @mouseclick;", "1"},
                                           SystemReadCase{"MouseSelect",
                                                          [](TObj& p, testing::RecordingRun& run) {
                                                            Running(run);
                                                            run.active = &p;
                                                          },
                                                          "y = @mouseselect;", "1"},
                                           SystemReadCase{"MouseDrag",
                                                          [](TObj& p, testing::RecordingRun& run) {
                                                            Running(run);
                                                            run.pointer.dragged = &p;
                                                          },
                                                          "y = @mousedrag;", "1"},
                                           SystemReadCase{"MouseOver",
                                                          [](TObj& p, testing::RecordingRun& run) {
                                                            Running(run);
                                                            // Being under the pointer is a bit of the part's own
                                                            // run flags, unlike the press, click and drag cases,
                                                            // which are settled by a pointer in the run state.
                                                            p.anim.runFlags = 0x40;
                                                          },
                                                          "y = @mouseover;", "1"},
                                           SystemReadCase{"MouseXAsGiven",
                                                          [](TObj&, testing::RecordingRun& run) {
                                                            // The vertical coordinate differs on purpose, so
                                                            // that a mix-up of the two axes would show.
                                                            run.pointerPos = {5, 7};
                                                          },
                                                          "y = @mousex;", "5"},
                                           SystemReadCase{"MouseYUpward",
                                                          [](TObj&, testing::RecordingRun& run) {
                                                            // Only the vertical coordinate changes sign on its
                                                            // way to the script: 7 reads as -7, while @mousex
                                                            // gives its 5 unchanged.
                                                            run.pointerPos = {5, 7};
                                                          },
                                                          "y = @mousey;", "-7"},
                                           SystemReadCase{"KeyOfThisPart",
                                                          [](TObj& p, testing::RecordingRun& run) {
                                                            // A key entry pairs the part it belongs to with the
                                                            // key's text, and the text is given only to that
                                                            // part.
                                                            run.keys[0] = {&p, "Enter"};
                                                          },
                                                          "y = @keydown;", "Enter"},
                                           SystemReadCase{"KeyOfAnotherPart",
                                                          [](TObj&, testing::RecordingRun& run) {
                                                            // The entry has a key text but no part, so for this
                                                            // script it is someone else's key and the answer is
                                                            // -1, not an empty text.
                                                            run.keys[2] = {nullptr, "A"};
                                                          },
                                                          "y = @keyup;", "-1"},
                                           SystemReadCase{
                                               "SimStart",
                                               [](TObj&, testing::RecordingRun& run) { Running(run); },
                                               "y = @simstart;", "1"},
                                           SystemReadCase{"SimTimeWhileRunning",
                                                          [](TObj&, testing::RecordingRun& run) {
                                                            Running(run);
                                                            run.stepCounter = 42;
                                                          },
                                                          "y = @simtime;", "42"},
                                           SystemReadCase{"SimTimeWhileNotRunning",
                                                          [](TObj&, testing::RecordingRun& run) {
                                                            // The same counter as in the case before, but
                                                            // without a run it must not show through: the result
                                                            // is 0.
                                                            run.stepCounter = 42;
                                                          },
                                                          "y = @simtime;", "0"},
                                           SystemReadCase{"NowDateWhileRunning",
                                                          [](TObj&, testing::RecordingRun& run) {
                                                            Running(run);
                                                            // During a run the date comes from the run state,
                                                            // not from the clock. A later test covers the clock.
                                                            run.dateValue = 20261215;
                                                          },
                                                          "y = @nowdate;", "20261215"},
                                           SystemReadCase{"ErrorOfTheReportedPart",
                                                          [](TObj& p, testing::RecordingRun& run) {
                                                            // The error text is visible only to the part named
                                                            // here; the next case leaves it unset.
                                                            run.errorPart = &p;
                                                            run.errorText = "bad";
                                                          },
                                                          "y = @error;", "bad"},
                                           SystemReadCase{"ErrorOfAnotherPart",
                                                          [](TObj&, testing::RecordingRun& run) {
                                                            // With no matching part @error gives an empty text.
                                                            // The appended "!" shows that the statement did run
                                                            // and store its result.
                                                            run.errorText = "bad";
                                                          },
                                                          "y = @error !! \"!\";", "!"}),
                         [](const ::testing::TestParamInfo<SystemReadCase>& info) {
                           return std::string(info.param.name);
                         });

// Without a run the two variables fall back on the clock, as plain numbers whose decimal digits
// are the fields in order.
TEST(SystemVariableRead, NowTimeOutsideARunIsTheClocksLocalTime) {
  ScriptTree tree;
  const std::tm now = LocalNow();
  TObj& part = tree.Ran("P", "y = @nowtime; z = @nowdate;");
  // Hours, minutes and seconds take two digits each, so 9:05:07 is 90507; a leading zero is lost
  // because it is a number.
  EXPECT_EQ(ScriptTree::Elements(part, "y"),
            std::to_string(now.tm_hour * 10000 + now.tm_min * 100 + now.tm_sec));
  // `tm_year` counts from 1900 and `tm_mon` from 0, hence the two additions before the fields are
  // put together as year, month and day.
  EXPECT_EQ(ScriptTree::Elements(part, "z"),
            std::to_string((now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday));
}

// Each name goes to a different member, and the values differ from one another so that a store to
// the wrong member cannot pass unnoticed.
TEST(SystemVariableStore, WritesThePartsMembers) {
  ScriptTree tree;
  TObj& part = tree.Ran("P", "@x = 5; @y = -2; @a = 0.5; @mx = 2; @my = 3; @r = 100.7; @t = 12;");
  EXPECT_EQ(part.x, 5);
  EXPECT_EQ(part.y, -2);
  EXPECT_EQ(part.angle, 0.5);
  EXPECT_EQ(part.scaleX, 2);
  EXPECT_EQ(part.scaleY, 3);
  // The member takes whole numbers: 100.7 is truncated to 100, not rounded to 101.
  EXPECT_EQ(part.alpha, 100);
  // The script stores a number, and the member receives its text.
  EXPECT_EQ(part.text, "12");
}

TEST(SystemVariableStore, ExecutionPartIsToldOfItsNewText) {
  ScriptTree tree;
  // Passed to nobody: constructing it is what puts it in place, so it has to exist before the run
  // and stay alive until the check.
  testing::RecordingParts parts;
  TObj& exe = tree.Part("E", "@t = \"7\"; @t = \"7\";", kindExecution);
  tree.Run(exe);
  // The script stores "7" twice but one entry is expected, because the second store changes
  // nothing and so must not be announced.
  EXPECT_EQ(parts.textChanges, std::vector<std::string>{"E:10"});
}

// The name is matched without its surrounding blanks: " Three " finds the page "Three".
TEST(SystemVariableStore, PageNameGoesToThePageOfThatName) {
  ScriptTree tree;
  TObj& part = tree.Part("P", "@pagename = \" Three \";");
  part.InsertPage(1, "Two", part.NewPageId());
  part.InsertPage(2, "Three", part.NewPageId());
  tree.Run(part);
  // The pages are the part's own at 0, "Two" at 1 and "Three" at 2. The position and the
  // animation's target must both move, or the two would disagree about where the part is heading.
  EXPECT_EQ(part.pagePos, 2);
  EXPECT_EQ(part.anim.targetPage, 2);
}

TEST(SystemVariableStore, PagePositionFollowsStepMode) {
  ScriptTree tree;
  TObj& part = tree.Part("P", "@p = 1.5;");
  part.InsertPage(1, "Two", part.NewPageId());
  part.InsertPage(2, "Three", part.NewPageId());
  // In step mode a position between pages is not kept: the 1.5 in the script becomes page 1.
  part.anim.stepAnim = 1;
  tree.Run(part);
  EXPECT_EQ(part.pagePos, 1);
}

// Runs the same store twice, first outside a run and then within one, so that the run flag is the
// only difference between the two results.
TEST(SystemVariableStore, MouseSelectMakesThePartActiveOnlyInARun) {
  ScriptTree tree;
  TObj& idle = tree.Ran("A", "@mouseselect = 1;");
  EXPECT_EQ(tree.services.run.active, nullptr);
  tree.services.run.running = true;
  tree.Run(idle);
  EXPECT_EQ(tree.services.run.active, &idle);
  // Storing 0 from B clears the active part although A was the active one, so the store does not
  // ask whose selection it ends.
  TObj& other = tree.Ran("B", "@mouseselect = 0;");
  (void)other;
  EXPECT_EQ(tree.services.run.active, nullptr);
}

TEST(SystemVariableStore, KeyDownConsumesTheKey) {
  ScriptTree tree;
  tree.Ran("P", "@keydown = 1;");
  const auto& calls = tree.services.log.calls;
  // Searches the whole log instead of comparing it, so other calls recorded during the run do not
  // matter.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "key-consumed"), calls.end());
}

// Both parts try to change the text, and only the one the error was reported for may succeed.
TEST(SystemVariableStore, ErrorTextChangesOnlyForTheReportedPart) {
  ScriptTree tree;
  TObj& other = tree.Part("Q", "@error = \"x\";");
  TObj& part = tree.Part("P", "@error = \"\";");
  // Set after both parts exist, since it needs the address of one of them.
  tree.services.run.errorPart = &part;
  tree.services.run.errorText = "bad";
  // The other part goes first, while there is still a text to lose; after P has cleared it, this
  // check would prove less.
  tree.Run(other);
  EXPECT_EQ(tree.services.run.errorText, "bad");
  tree.Run(part);
  EXPECT_EQ(tree.services.run.errorText, "");
}

// --- Change marks and notification ---

// A stores x; B adds A's x to its own y whenever A's x changes.
struct Watched {
  // A is compiled before B runs so that @A@x has a variable to refer to. B adds to y instead of
  // copying x, which makes y a count of notifications: a needless second one with x at 5 would
  // show as 10. The object keeps references only, so the tree must outlive it.
  explicit Watched(ScriptTree& tree, const std::string& store)
      : a(tree.Part("A", store)), b(tree.Part("B", "y = @A@x + y;")), tree_(tree) {
    CompilePart(a, false);
    tree.Run(b);
  }
  // Executes the code A already has, from position 0, without compiling again, so x keeps its
  // value between calls. The tests rely on this to store an unchanged value.
  void RunA() { tree_.interp.Execute(a, 0, ExecOrigin{}, ExecCause::Compiled); }
  std::string Y() const { return ScriptTree::Elements(b, "y"); }
  TObj& a;
  TObj& b;

 private:
  ScriptTree& tree_;
};

TEST(ChangeMarks, AChangedVariableNotifiesItsWatchersOnceItsStatementEnds) {
  ScriptTree tree;
  Watched w(tree, "x = 5;");
  w.RunA();
  EXPECT_EQ(w.Y(), "5");
  // The same value again changes nothing and tells nobody.
  w.RunA();
  EXPECT_EQ(w.Y(), "5");
  // The mark was cleared by the commit, so the next change notifies again.
  ScriptTree::Value(w.a, "x")->doubles[0] = 0;
  w.RunA();
  // The test zeroed x in memory, which bypasses the store and tells nobody. Storing 5 again is
  // then a real change, and B adds it to the 5 it had: 10.
  EXPECT_EQ(w.Y(), "10");
}

TEST(ChangeMarks, ADeferredStoreLeavesTheValueAndItsWatchersAlone) {
  ScriptTree tree;
  Watched w(tree, "x #= 5;");
  w.RunA();
  // B has run once with x at 0 and must not run with the pending 5, so y stays 0.
  EXPECT_EQ(w.Y(), "0");
  EXPECT_EQ(ScriptTree::Elements(w.a, "x"), "0");
  EXPECT_EQ(ScriptTree::Elements(w.a, "x", true), "5");
}

// B adds v[0] to n at each notification. One for the whole store gives 2; one for each of the
// three elements would give 6.
TEST(ChangeMarks, AWholeArrayStoreNotifiesItsWatchersOnce) {
  ScriptTree tree;
  TObj& a = tree.Part("A", "double v[3]; v = 2;");
  TObj& b = tree.Part("B", "n = @A@v[0] + n;");
  CompilePart(a, false);
  tree.Run(b);
  tree.Run(a);
  EXPECT_EQ(ScriptTree::Elements(a, "v"), "2,2,2");
  EXPECT_EQ(ScriptTree::Elements(b, "n"), "2");
}

// An entry whose variable went away before the part was compiled again (its owner was deleted).
TEST(StaleReference, ReadsZeroAndStoresNothing) {
  ScriptTree tree;
  TObj& a = tree.Ran("A", "x = 5;");
  TObj& b = tree.Ran("B", "y = @A@x; @A@x = 3;");
  // The first statement reads 5, then the second stores 3 into A's x. As the first statement
  // watches x, it runs again and leaves 3 in y.
  EXPECT_EQ(ScriptTree::Elements(b, "y"), "3");
  // Clears the resolved references by hand, leaving the compiled code as it was. A itself stays
  // alive so that its x can still be checked afterwards.
  for (VariableEntry& e : b.scriptData.variables)
    if (e.refValue) e.refValue = nullptr;
  // The low 28 bits of this code word give the position where the second statement begins; the
  // mask removes the upper four bits, which are not part of it.
  const auto second = static_cast<int32_t>(b.scriptData.code[1] & 0x0FFFFFFF);
  tree.interp.Execute(b, 0, ExecOrigin{}, ExecCause::Compiled);
  // The two statements are executed one by one, so the stale read and the stale store are each
  // exercised on their own.
  tree.interp.Execute(b, second, ExecOrigin{}, ExecCause::Compiled);
  EXPECT_EQ(ScriptTree::Elements(b, "y"), "0");
  EXPECT_EQ(ScriptTree::Elements(a, "x"), "3");
  // Each path through a stale reference must still take off the stack what it put there, or later
  // statements would start from a wrong height.
  EXPECT_EQ(tree.interp.GetStackHeight(), 0);
}

// --- "@d" ---

TEST(DataLines, AssigningTextLeavesOneLine) {
  ScriptTree tree;
  TObj& part = tree.Part("T", "@d = \"x\";", kindText);
  // Set after the part is created and before it runs, so the script meets three existing lines,
  // all of which the store has to replace.
  part.dataLines = {"a", "b", "c"};
  tree.Run(part);
  EXPECT_EQ(part.dataLines, (std::vector<std::string>{"x"}));
}

TEST(DataLines, StorePastTheEndRepeatsTheLastLine) {
  ScriptTree tree;
  TObj& part = tree.Part("T", "@d[3] = \"y\";", kindText);
  part.dataLines = {"a", "b"};
  tree.Run(part);
  EXPECT_EQ(part.dataLines, (std::vector<std::string>{"a", "b", "b", "y"}));
}

TEST(DataLines, ReadsALine) {
  ScriptTree tree;
  TObj& part = tree.Part("T", "y = @d[1]; z = @d[7];", kindText);
  part.dataLines = {"a", "12", "c"};
  tree.Run(part);
  EXPECT_EQ(ScriptTree::Elements(part, "y"), "12");
  // Index 7 is past the three lines, so the last one is read, as with an ordinary array.
  EXPECT_EQ(ScriptTree::Elements(part, "z"), "c");
}

// A table part whose cells the recording tables hold: 2 columns of 3 rows, stored column by column.
class TableData : public ::testing::Test {
 protected:
  // Registers handlers that give a table part a bare `KindData`, whose address the recording
  // tables use as their key. It has to happen before `Table` creates a part, and the handlers it
  // replaces are kept.
  void SetUp() override {
    KindHandlers k;
    k.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<KindData>(); };
    previous_ = RegisterKind(kindTable, k);
  }
  // The registration outlives a single test, so the earlier handlers are put back for the tests
  // that follow.
  void TearDown() override { RegisterKind(kindTable, previous_); }
  // Creates the part without running it, because the cells can only be filled in once its
  // `kindData` exists. The caller runs it.
  TObj& Table(ScriptTree& tree, const std::string& script) {
    TObj& table = tree.Part("T", script, kindTable);
    tree.services.tables.sizes[table.kindData.get()] = {2, 3};
    // Each text names its own column and row, so a result shows at once which cell was read.
    tree.services.tables.dataLines[table.kindData.get()] = {"c0r0", "c0r1", "c0r2", "c1r0", "c1r1", "c1r2"};
    return table;
  }

 private:
  KindHandlers previous_;
};

// With two indices the offset is column * 3 + row: [1][2] is 5, "c1r2". A single index is the
// offset itself, so 4 is column 1, row 1.
TEST_F(TableData, TwoIndicesNameColumnAndRow) {
  ScriptTree tree;
  TObj& table = Table(tree, "y = @d[1][2]; z = @d[4];");
  tree.Run(table);
  EXPECT_EQ(ScriptTree::Elements(table, "y"), "c1r2");
  EXPECT_EQ(ScriptTree::Elements(table, "z"), "c1r1");
}

TEST_F(TableData, StoreGoesToTheCells) {
  ScriptTree tree;
  TObj& table = Table(tree, "@d[1][0] = \"x\";");
  tree.Run(table);
  // Column 1, row 0 is offset 3. The check is made on the tables service, since that is where a
  // table's cells are held, and it covers all six so that a store to a neighbour would show.
  EXPECT_EQ(tree.services.tables.dataLines[table.kindData.get()],
            (std::vector<std::string>{"c0r0", "c0r1", "c0r2", "x", "c1r1", "c1r2"}));
}

}  // namespace
}  // namespace quillory::access_test
