/*
 * Runs small scripts on parts of an in-memory tree and checks the stored values, reported errors,
 * trace lines and launch requests they leave. Table-driven cases compile and run one script and
 * compare one variable's elements. Longer tests then reach into the compiled part, either
 * executing a single statement again or writing a value directly and calling NotifyChanged, so
 * that the order in which watching statements run shows in the trace. The "Load" fixtures add a
 * temporary folder and their own file manager, whose command queue shows what would be launched.
 * State sits in the ScriptTree of each test, apart from the installed clock and file manager,
 * which are put back afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Pfile.h"
#include "platform/Shellopen.h"
#include "platform/Sysfile.h"
#include "script/Exec.h"
#include "script/Opcodes.h"
#include "script/Values.h"
#include "script/tests/Scripttree.h"

namespace quillory::control_test {
namespace {

using testing::CaseName;
using testing::ScriptTree;
using testing::ValueCase;

// The run-time errors reported, "<code>:<text>" each.
std::vector<std::string> Errors(ScriptTree& tree) {
  // Eleven is the length of "error-text:", so the substring starts right after the prefix. An
  // entry with nothing behind the prefix is left out, which lets callers compare with an empty
  // list to mean that no error text was reported.
  std::vector<std::string> errors;
  for (const std::string& call : tree.services.log.Starting({"error-text:"}))
    if (call.size() > 11) errors.push_back(call.substr(11));
  return errors;
}

class ControlAfterRun : public ::testing::TestWithParam<ValueCase> {};

// Each case names a variable of the part and the comma-separated elements expected in it after one
// run. The error list is checked first, so a case cannot pass on the right value while the script
// also reported a run-time error.
TEST_P(ControlAfterRun, LeavesTheElements) {
  const ValueCase& c = GetParam();
  ScriptTree tree;
  TObj& part = tree.Ran("P", c.script);
  EXPECT_EQ(Errors(tree), std::vector<std::string>{});
  EXPECT_EQ(ScriptTree::Elements(part, c.variable), c.elements);
}

// The cases place the limit of truth at 1: 0.999 and -3 are false, 1 is true, and text is judged
// by its number, so "0.5" is false. An array condition is decided per element: c = 1,0,1 lets r[@]
// = 5 reach elements 0 and 2, giving 5,0,5. The truths are stored in a variable named after the
// condition without its blanks, here "(a>2)".
INSTANTIATE_TEST_SUITE_P(
    IfConditions, ControlAfterRun,
    ::testing::Values(
        ValueCase{"HalfIsFalse", "c = 0.5; if (c) { y = 1; } else { y = 2; }", "y", "2"},
        ValueCase{"JustBelowOneIsFalse", "c = 0.999; if (c) { y = 1; } else { y = 2; }", "y", "2"},
        ValueCase{"OneIsTrue", "c = 1; if (c) { y = 1; } else { y = 2; }", "y", "1"},
        ValueCase{"NegativeIsFalse", "c = -3; if (c) { y = 1; } else { y = 2; }", "y", "2"},
        ValueCase{"TextTwoIsTrue", "c = \"2\"; if (c) { y = 1; } else { y = 2; }", "y", "1"},
        ValueCase{"TextHalfIsFalse", "c = \"0.5\"; if (c) { y = 1; } else { y = 2; }", "y", "2"},
        ValueCase{"ComparisonIsTrue", "c = 3; if (c > 2) { y = 1; } else { y = 2; }", "y", "1"},
        ValueCase{"BothConditionsOfANestedIf", "a = 1; b = 1; if (a) { if (b) { y = 1; } else { y = 2; } }",
                  "y", "1"},
        ValueCase{"InnerConditionFails", "a = 1; b = 0; if (a) { if (b) { y = 1; } else { y = 2; } }", "y",
                  "2"},
        ValueCase{"OuterConditionFails", "a = 0; b = 1; y = 5; if (a) { if (b) { y = 1; } else { y = 2; } }",
                  "y", "5"},
        ValueCase{"ElementsRunTheirOwnRepetitions",
                  "int c[3]; int r[3]; c[0] = 1; c[2] = 1; if (c) { r[@] = 5; }", "r", "5,0,5"},
        ValueCase{"ConditionOverAnArrayHasOneTruthPerElement", "double a[3]; a[1] = 4; if (a > 2) { y = 1; }",
                  "(a>2)", "0,1,0"}),
    CaseName);

// An argument variable such as g_1 starts at 0 and is filled by a call, so a 0 left in it proves
// that the unchosen branch was not called. With c = 0 only g(7) runs, and 7 * 3 gives 21.
INSTANTIATE_TEST_SUITE_P(
    Conditional, ControlAfterRun,
    ::testing::Values(ValueCase{"TrueTakesTheSecondPart", "c = 1; y = c ? 10 : 20;", "y", "10"},
                      ValueCase{"FalseTakesTheThirdPart", "c = 0.5; y = c ? 10 : 20;", "y", "20"},
                      ValueCase{"TrueCallsOnlyTheSecondFunction",
                                "f = f_1 * 2; g = g_1 * 3; c = 1; y = c ? f(5) : g(7);", "g_1", "0"},
                      ValueCase{"FalseCallsOnlyTheThirdFunction",
                                "f = f_1 * 2; g = g_1 * 3; c = 0; y = c ? f(5) : g(7);", "f_1", "0"},
                      ValueCase{"FalseResultIsTheThirdPart",
                                "f = f_1 * 2; g = g_1 * 3; c = 0; y = c ? f(5) : g(7);", "y", "21"}),
    CaseName);

// Arguments are stored in f_1, f_2 and so on, converted to the type those variables have: 1e20
// into an int stops at 2147483647. In the nested case f(3, 4) stores 3 and 4, g(4, 1) gives 5, and
// y becomes 3 + 5 = 8. The watcher t must see f_1 = 3 and so become 30, even though g was called
// before f had finished.
INSTANTIATE_TEST_SUITE_P(
    Functions, ControlAfterRun,
    ::testing::Values(
        ValueCase{"ResultIsTheFunctionsValue", "f = f_1 * f_2; y = f(3, 4);", "y", "12"},
        ValueCase{"ArgumentsArriveInOrder", "f = f_1 - f_2; y = f(10, 4);", "y", "6"},
        ValueCase{"TextArgumentTurnsTheArgumentIntoText", "f = f_1; y = f(\"ab\");", "f_1", "ab"},
        ValueCase{"NumberIntoATextArgumentIsItsText", "string f_1; f = f_1; y = f(2.5);", "f_1", "2.5"},
        ValueCase{"IntArgumentClampsAndTruncates", "int f_1; f = f_1; y = f(1e20);", "f_1", "2147483647"},
        ValueCase{"EveryElementOfAnArrayArgumentTakesTheValue", "double f_1[3]; f = f_1[2]; y = f(7);", "f_1",
                  "7,7,7"},
        ValueCase{"CallInARepeatingStatement",
                  "double a[3]; a[0] = 1; a[1] = 2; a[2] = 3; f = f_1 * 10; r = f(a);", "r", "10,20,30"},
        // The inner call's arguments must not take the places of the outer call's: the outer call's first
        // argument still reaches its own watcher.
        ValueCase{"NestedCallKeepsTheOuterArguments",
                  "g = g_1 + g_2; f = f_1 + g(f_2, 1); t = f_1 * 10; y = f(3, 4);", "t", "30"},
        ValueCase{"NestedCallResult", "g = g_1 + g_2; f = f_1 + g(f_2, 1); t = f_1 * 10; y = f(3, 4);", "y",
                  "8"}),
    CaseName);

// Statements with an expression on the left are solved together for the declared unknowns. The
// second pair, 2*x + y = 10 and x - 3*y = -2, has x = 4 and y = 2; mixing up the order of the
// coefficients would give another y.
INSTANTIATE_TEST_SUITE_P(Equations, ControlAfterRun,
                         ::testing::Values(ValueCase{"TwoEquationsFixBothUnknowns",
                                                     "double x, y; x + y = 10; x - y = 2;", "x", "6"},
                                           ValueCase{"CoefficientsInTheirOrder",
                                                     "double x, y; 2*x + y = 10; x - 3*y = -2;", "y", "2"},
                                           ValueCase{"CoefficientFromAVariable", "k = 4; double x; k*x = 10;",
                                                     "x", "2.5"},
                                           ValueCase{"NegatedCoefficient", "double x; -2*x = 4;", "x", "-2"}),
                         CaseName);

// Elements are listed with the last index running fastest: in a[2][3] the element a[1][2] is
// number 1 * 3 + 2 = 5, the last of six. A size is truncated before use, so 2.9 makes two
// elements, and -5 is raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Declarations, ControlAfterRun,
    ::testing::Values(ValueCase{"SizesFromVariables", "k = 2; int a[k][3]; a[1][2] = 4;", "a", "0,0,0,0,0,4"},
                      ValueCase{"SizeBelowOneCountsAsOne", "k = -5; int a[k];", "a", "0"},
                      ValueCase{"FractionalSizeIsTruncated", "k = 2.9; int a[k];", "a", "0,0"},
                      ValueCase{"TextSizeIsParsed", "k = \"3\"; int a[k];", "a", "0,0,0"},
                      ValueCase{"DeclarationWithAValue", "double a[3] = 4;", "a", "4,4,4"}),
    CaseName);

// --- Declarations ---

TEST(Declaration, ResizesOnlyWhenASizeChanges) {
  ScriptTree tree;
  TObj& part = tree.Ran("P", "k = 3; int a[k][2]; w = a[0][0] + 1;");
  const TValData* a = ScriptTree::Value(part, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->elementCount, 6);
  EXPECT_EQ(a->dims[0], 3);
  EXPECT_EQ(a->dims[1], 2);

  // Running the declaration again with the same sizes tells no watcher of the array.
  tree.services.run.traceOn = true;
  // Statement 0 is "k = 3", so index 1 is the declaration. Executing it by its start offset runs
  // it alone, without compiling the part again.
  const int32_t declaration = part.scriptData.statementStarts.at(1);
  tree.interp.Execute(part, declaration, ExecOrigin{}, ExecCause::Compiled);
  // The single trace line is the declaration's own run. A second one would mean that "w = a[0][0]
  // + 1" had been told of a change although the sizes were still 3 and 2.
  ASSERT_EQ(tree.services.run.lines.size(), 1u);

  // A new size resizes the array and runs its watchers.
  TValData* k = ScriptTree::Value(part, "k");
  // Writing the number directly runs nothing. The NotifyChanged call that follows is what makes
  // the declaration, which reads k, run again; 4 * 2 then gives the 8 elements.
  k->doubles[0] = 4;
  NotifyChanged(*k, ExecCause::VariableChanged);
  // The pointer was fetched before the resize, so this also relies on the array growing inside the
  // same TValData object.
  EXPECT_EQ(a->elementCount, 8);
  EXPECT_EQ(a->dims[0], 4);
  bool watcherRan = false;
  // Other statements may be traced as well, and the line of the earlier run is still in the list,
  // so the watcher is searched for by its text and not by position.
  for (const std::string& line : tree.services.run.lines)
    watcherRan = watcherRan || line.find("w = a[0][0] + 1") != std::string::npos;
  EXPECT_TRUE(watcherRan);
  EXPECT_EQ(Errors(tree), std::vector<std::string>{});
}

// The message goes both to the trace lines, with the part's path in front, and to the error log
// with code 2. Only the dimension written as a range falls back to 1; the plain size 2 beside it
// is kept.
TEST(Declaration, RangeReportsAndCountsAsOne) {
  ScriptTree tree;
  TObj& part = tree.Ran("P", "k = 4; int a[1:k][2];");
  EXPECT_EQ(tree.services.run.lines,
            std::vector<std::string>{"Board/P >> 配列宣言には、範囲の指定は出来ません。"});
  EXPECT_EQ(Errors(tree), std::vector<std::string>{"2:配列宣言には、範囲の指定は出来ません。"});
  const TValData* a = ScriptTree::Value(part, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->dims[0], 1);
  EXPECT_EQ(a->dims[1], 2);
}

// 1e10 lies above 2147483647. Unlike a size below 1, it is not clamped but reported with code 4,
// and the array is left with a single zero element.
TEST(Declaration, SizeBeyondTheIntegersIsAnArithmeticError) {
  ScriptTree tree;
  TObj& part = tree.Ran("P", "k = 1e10; int a[k];");
  EXPECT_EQ(Errors(tree), std::vector<std::string>{"4:ランタイムエラー 浮動小数点数値演算"});
  EXPECT_EQ(ScriptTree::Elements(part, "a"), "0");
}

// --- If-variables ---

// The causes of the traced statements, as the trace line writes them after " << ".
std::vector<std::string> Causes(const std::vector<std::string>& lines) {
  std::vector<std::string> causes;
  for (const std::string& line : lines) {
    // The search runs from the end because the statement's text comes before the cause and could
    // hold the same characters. A line without the mark is kept whole, so an unexpected message
    // makes the comparison fail visibly instead of vanishing.
    const size_t at = line.rfind(" << ");
    causes.push_back(at == std::string::npos ? line : line.substr(at + 4));
  }
  return causes;
}

TEST(IfVariable, ChangeRunsTheGuardedStatementsOnce) {
  ScriptTree tree;
  TObj& part = tree.Ran("P", "if (c >= 1) { y = 7; }");
  TValData* c = ScriptTree::Value(part, "c");
  ASSERT_NE(c, nullptr);
  // c starts at 0, so the condition was false in the first run and the guarded statement has not
  // touched y.
  EXPECT_EQ(ScriptTree::Elements(part, "y"), "0");

  tree.services.run.traceOn = true;
  c->doubles[0] = 1;
  NotifyChanged(*c, ExecCause::VariableChanged);
  EXPECT_EQ(ScriptTree::Elements(part, "y"), "7");
  EXPECT_EQ(Causes(tree.services.run.lines),
            (std::vector<std::string>{"変数 c による実行", "If変数 (c>=1) による実行"}));

  // The same truth again runs the condition only.
  tree.services.run.lines.clear();
  // Going from 1 to 2 leaves c >= 1 true. The condition runs because c was notified, but its
  // stored truth does not change, so nothing is passed on to the guarded statement.
  c->doubles[0] = 2;
  NotifyChanged(*c, ExecCause::VariableChanged);
  EXPECT_EQ(Causes(tree.services.run.lines), std::vector<std::string>{"変数 c による実行"});
  // The if statement is the first in the script and starts at offset 0, so kHeaderWord alone finds
  // its header. State bits left set here would outlive the run.
  EXPECT_EQ(part.scriptData.code[kHeaderWord] & StatementHeader::kStateBits, 0u);
  EXPECT_EQ(Errors(tree), std::vector<std::string>{});
}

// A clock that stands still for its first `still` readings and then jumps past the thirty seconds.
class JumpingClock final : public Clock {
 public:
  // Members are initialised in the order of their declaration, so still_ and readings_ are ready
  // before Install makes this clock current. The clock that was replaced is kept and put back by
  // the destructor, which means nested instances must end in reverse order.
  explicit JumpingClock(int still) : still_(still), previous_(ClockSlot::Install(this)) {}
  ~JumpingClock() override { ClockSlot::Install(previous_); }
  // With still_ = 2 the readings are 1000, 1000, 31001, 31001 and so on. The jump is 30001 ms, one
  // more than thirty seconds, so a limit counted from an early reading is exceeded from then on.
  uint64_t NowMs() override { return readings_++ < still_ ? 1000 : 1000 + 30001; }
  int64_t WallSeconds() override { return 1700000000; }

 private:
  int still_;
  int readings_ = 0;
  Clock* previous_;
};

// Wherever the time runs out, the first pass, the guarded statement or the restart pass of a condition
// statement over 101 elements (it checks the time at its 100th repetition), the statement's header
// keeps none of its state bits, so the condition still runs its guarded statement when it next turns true.
class IfRestartTimeOut : public ::testing::TestWithParam<int> {};

TEST_P(IfRestartTimeOut, LeavesTheConditionAbleToNotify) {
  ScriptTree tree;
  TObj& part = tree.Ran("P", "double c[101];\nif (c >= 1) { c[0] = 0; n = n + 1; }");
  TValData* c = ScriptTree::Value(part, "c");
  ASSERT_NE(c, nullptr);
  {
    // The block ends the jumping clock before the later notifications, which therefore run on the
    // clock installed before and are not cut short themselves.
    JumpingClock clock(GetParam());
    c->doubles.assign(101, 1);
    NotifyChanged(*c, ExecCause::VariableChanged);
  }
  // Statements lie one after another in the code, and each header gives the length that leads to
  // the next. Walking all of them checks the guarded statement's header too, not just that of the
  // condition.
  for (size_t at = 0; at + 1 < part.scriptData.code.size();
       at += StatementHeader::Length(part.scriptData.code[at + kHeaderWord]))
    ASSERT_EQ(part.scriptData.code[at + kHeaderWord] & StatementHeader::kStateBits, 0u)
        << "statement at " << at;
  // How far n was counted depends on where the time ran out, so its value is only remembered and
  // later compared for a difference.
  const std::string before = ScriptTree::Elements(part, "n");
  // The elements go to 0 first so that the following 1s are a real change of truth. Without this
  // step the stored truths might already be 1, and the guarded statement would rightly stay idle.
  c->doubles.assign(101, 0);
  NotifyChanged(*c, ExecCause::VariableChanged);
  c->doubles.assign(101, 1);
  NotifyChanged(*c, ExecCause::VariableChanged);
  EXPECT_NE(ScriptTree::Elements(part, "n"), before);
}

// Range leaves out its end, so the clock stands still for 1 to 8 readings. Each value moves the
// time-out to a later reading of the clock.
INSTANTIATE_TEST_SUITE_P(Reading, IfRestartTimeOut, ::testing::Range(1, 9));

TEST(IfVariable, GuardedStatementThatChangesTheConditionRestartsItOnce) {
  ScriptTree tree;
  TObj& part = tree.Ran("P", "if (c >= 1) { c = 0; }");
  TValData* c = ScriptTree::Value(part, "c");
  ASSERT_NE(c, nullptr);

  tree.services.run.traceOn = true;
  c->doubles[0] = 1;
  NotifyChanged(*c, ExecCause::VariableChanged);
  // The guarded statement set c back to 0; the restart stored that, so the if-variable agrees with c.
  EXPECT_EQ(ScriptTree::Elements(part, "c"), "0");
  EXPECT_EQ(ScriptTree::Elements(part, "(c>=1)"), "0");
  // The restarted condition adds no trace line of its own: only the run caused by c and the
  // guarded statement appear, although the condition was evaluated again after c = 0.
  EXPECT_EQ(Causes(tree.services.run.lines),
            (std::vector<std::string>{"変数 c による実行", "If変数 (c>=1) による実行"}));
  EXPECT_EQ(part.scriptData.code[kHeaderWord] & StatementHeader::kStateBits, 0u);

  // So the condition turning true again runs the guarded statement again.
  c->doubles[0] = 1;
  // This is where a stale truth would show. If "(c>=1)" still held 1, the new c = 1 would be no
  // change, the guarded statement would not run, and c would stay 1 instead of returning to 0.
  NotifyChanged(*c, ExecCause::VariableChanged);
  EXPECT_EQ(ScriptTree::Elements(part, "c"), "0");
  EXPECT_EQ(ScriptTree::Elements(part, "(c>=1)"), "0");
  EXPECT_EQ(Errors(tree), std::vector<std::string>{});
}

// Lowering k from 3 to 2 runs the declaration again, and the change travels on to the condition.
// Its truths must shrink along with a, or a third truth would remain for an element that no longer
// exists.
TEST(IfVariable, ShrinksWithTheConditionsElements) {
  ScriptTree tree;
  TObj& part = tree.Ran("P", "k = 3; double a[k]; a = 5; if (a > 2) { y = 1; }");
  EXPECT_EQ(ScriptTree::Elements(part, "(a>2)"), "1,1,1");
  TValData* k = ScriptTree::Value(part, "k");
  k->doubles[0] = 2;
  NotifyChanged(*k, ExecCause::VariableChanged);
  EXPECT_EQ(ScriptTree::Elements(part, "a"), "5,5");
  EXPECT_EQ(ScriptTree::Elements(part, "(a>2)"), "1,1");
}

// --- Script functions ---

TEST(Function, UnchangedArgumentsNotifyOnlyTheFunction) {
  ScriptTree tree;
  TObj& part = tree.Ran("P", "f = f_1 + f_2; w = f; y = f(1, 2);");
  EXPECT_EQ(ScriptTree::Elements(part, "y"), "3");
  EXPECT_EQ(ScriptTree::Elements(part, "w"), "3");

  tree.services.run.traceOn = true;
  const int32_t call = part.scriptData.statementStarts.at(2);
  // The first run has already stored 1 and 2 in f_1 and f_2, so this call changes neither. The
  // call still notifies f, whose watcher "w = f" gives the second line.
  tree.interp.Execute(part, call, ExecOrigin{}, ExecCause::Compiled);
  EXPECT_EQ(Causes(tree.services.run.lines),
            (std::vector<std::string>{"関係式の更新による実行", "変数 f (関数の呼出)による実行"}));
}

TEST(Function, ChangedArgumentsNotifyTheLastFirstThenTheFunction) {
  ScriptTree tree;
  TObj& part = tree.Ran("P", "a = f_1; b = f_2; y = f(1, 2);");
  tree.services.run.traceOn = true;
  TValData* y = ScriptTree::Value(part, "y");
  ASSERT_NE(y, nullptr);
  const int32_t call = part.scriptData.statementStarts.at(2);
  tree.interp.Execute(part, call, ExecOrigin{}, ExecCause::Compiled);
  // Nothing in this script watches f and the arguments are the same as before, so the call's own
  // line is the only one.
  EXPECT_EQ(Causes(tree.services.run.lines), std::vector<std::string>{"関係式の更新による実行"});

  // New values: the second argument's watcher runs before the first's.
  TValData* f1 = ScriptTree::Value(part, "f_1");
  // The stored arguments are overwritten without a notification, so a and b do not run yet. The
  // next call then finds 0 where it passes 1 and 2 and must treat both as changed.
  f1->doubles[0] = 0;
  TValData* f2 = ScriptTree::Value(part, "f_2");
  f2->doubles[0] = 0;
  tree.services.run.lines.clear();
  tree.interp.Execute(part, call, ExecOrigin{}, ExecCause::Compiled);
  EXPECT_EQ(Causes(tree.services.run.lines),
            (std::vector<std::string>{"関係式の更新による実行", "変数 f_2 (関数の引数)による実行",
                                      "変数 f_1 (関数の引数)による実行"}));
  EXPECT_EQ(ScriptTree::Elements(part, "a"), "1");
  EXPECT_EQ(ScriptTree::Elements(part, "b"), "2");
}

// A chain of `count` script functions, each calling the next with two arguments from its body, and a
// statement that calls the first. The first run of the first body goes down the whole chain: count - 1
// calls under way at once, each holding two argument entries.
std::string FunctionChain(int32_t count) {
  std::string script;
  for (int32_t k = 1; k < count; ++k) {
    const std::string f = "F" + std::to_string(k);
    script += f + " = " + f + "_1 + F" + std::to_string(k + 1) + "(" + f + "_2, 1); ";
  }
  const std::string last = "F" + std::to_string(count);
  return script + last + " = " + last + "_1 + " + last + "_2; y = F1(1, 1);";
}

TEST(Function, NestedCallsFillTheArgumentEntriesExactly) {
  ScriptTree tree;
  // With kArgumentScratchSize / 2 + 1 functions there are kArgumentScratchSize / 2 calls under
  // way, and at two entries each they use up an even size to the last entry. One function more, as
  // in the next test, needs two entries too many.
  TObj& part = tree.Ran("P", FunctionChain(TExecDM::kArgumentScratchSize / 2 + 1));
  EXPECT_EQ(Errors(tree), std::vector<std::string>{});
  EXPECT_EQ(ScriptTree::Elements(part, "y"), std::to_string(TExecDM::kArgumentScratchSize / 2 + 2));
}

TEST(Function, NestedCallBeyondTheArgumentEntriesStopsWithAStackError) {
  ScriptTree tree;
  TObj& part = tree.Ran("P", FunctionChain(TExecDM::kArgumentScratchSize / 2 + 2));
  // Each run that goes down the whole chain stops at its deepest call.
  const std::vector<std::string> errors = Errors(tree);
  EXPECT_FALSE(errors.empty());
  // How often the chain is run to its end is left open, so each reported error is checked and not
  // their number.
  for (const std::string& error : errors) EXPECT_EQ(error, "6:計算スタックオーバーフローエラー");
  EXPECT_EQ(tree.interp.GetStackHeight(), 0);
  // The entries of the calls that were under way are free again.
  TObj& other = tree.Ran("Q", "f = f_1 * f_2; y = f(3, 4);");
  EXPECT_EQ(ScriptTree::Elements(other, "y"), "12");
  EXPECT_NE(ScriptTree::Elements(part, "F1"), "0");
}

// --- "@Draw" ---

TEST(Draw, RegistersThePartWithTheRunEngine) {
  ScriptTree tree;
  tree.Ran("B", "");
  TObj& part = tree.Ran("P", "y = @Draw(10, 20.5); z = @Draw(-1, 2, 0); @B@Draw(3, 4, \"128\");");
  EXPECT_EQ(Errors(tree), std::vector<std::string>{});
  EXPECT_EQ(tree.services.log.Starting({"draw:"}),
            (std::vector<std::string>{"draw:P:10,20.5:255:P", "draw:P:-1,2:0:P", "draw:B:3,4:128:P"}));
  EXPECT_EQ(ScriptTree::Elements(part, "y"), "0");
  EXPECT_EQ(ScriptTree::Elements(part, "z"), "0");
}

// --- "Load" ---

// A folder of board files with the data folder there and the file cache's command queue to look at.
class LoadBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in the string itself, so pattern holds the real folder
    // name afterwards.
    std::string pattern = ::testing::TempDir() + "loadXXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern + "/";
    tree_.services.shell.dataFolder = folder_;
    // The fixture's file manager takes the place of the current one so that its queue can be read.
    // TearDown must put the old one back before files_ is destroyed, or the installed pointer
    // would dangle.
    previousFiles_ = InstallFileM(&files_);
    for (const char* name : {"sub.jpeg", "sub.bhn", "SUB2.BHN", "a.png", "b.jpg"}) Touch(name);
    // A folder whose name ends in an accepted extension, used to show that the extension alone
    // does not make something loadable.
    ASSERT_TRUE(platform::MakeFolder(folder_ + "dir.bhn"));
  }
  void TearDown() override {
    InstallFileM(previousFiles_);
    std::filesystem::remove_all(folder_);
  }
  void Touch(const std::string& name) {
    const platform::UniqueFd fd(::open((folder_ + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd.valid());
  }
  // Runs a part calling "Load" with the two arguments; its result goes into y.
  void RunLoad(const std::string& name, const std::string& arguments) {
    // Each call makes a new part, P1, P2 and so on, which is why messages after a single call name
    // "Board/P1". Both arguments are pasted into a script literal, so a quote or backslash in them
    // must be escaped once for C++ and once more for the script.
    TObj& part =
        tree_.Part("P" + std::to_string(++parts_), "y = Load(\"" + name + "\", \"" + arguments + "\");");
    tree_.Run(part);
    // "Load" gives 0 whether the request was queued or refused. A refusal is written to the trace
    // lines and not to the error log, so both checks hold in either case.
    EXPECT_EQ(ScriptTree::Elements(part, "y"), "0");
    EXPECT_EQ(Errors(tree_), std::vector<std::string>{});
  }
  std::vector<std::string> Queue() const { return files_.commandQueue(); }
  std::vector<std::string>& Lines() { return tree_.services.run.lines; }

  ScriptTree tree_;
  TFileM files_{TFileM::kMinBudget};
  TFileM* previousFiles_ = nullptr;
  std::string folder_;
  int parts_ = 0;
};

// The argument words of the queued request for this program; the queue's whole contents otherwise.
std::vector<std::string> ProgramWords(const std::vector<std::string>& queue) {
  // A request takes two queue entries, the program's path and one string with all its arguments.
  // Any other contents are returned unchanged, so a failed comparison prints what was really
  // queued.
  if (queue.size() != 2 || queue[0] != ProgramPath()) return queue;
  return platform::SplitArguments(queue[1]);
}

TEST_F(LoadBoard, QueuesThisProgramOnTheFileInTheBoardsFolderAfterAskingOnce) {
  RunLoad("sub.jpeg", "/S3");
  EXPECT_EQ(ProgramWords(Queue()), (std::vector<std::string>{folder_ + "sub.jpeg", "/S3"}));
  EXPECT_EQ(tree_.services.run.launchQuestions,
            std::vector<std::string>{"Board/P1|" + folder_ + "sub.jpeg|/S3"});
  EXPECT_EQ(Lines(), std::vector<std::string>{});
}

TEST_F(LoadBoard, LeadingSlashStaysInTheBoardsFolder) {
  RunLoad("/sub.bhn", "");
  EXPECT_EQ(ProgramWords(Queue()), std::vector<std::string>{folder_ + "sub.bhn"});
}

TEST_F(LoadBoard, BackslashReadsAsSlash) {
  ASSERT_TRUE(platform::MakeFolder(folder_ + "d"));
  Touch("d/sub.bhn");
  // The script sees "\\d\\sub.bhn" and reads it as \d\sub.bhn. Both backslashes turn into slashes,
  // and the leading one does not lead out of the board's folder.
  RunLoad("\\\\d\\\\sub.bhn", "");
  EXPECT_EQ(ProgramWords(Queue()), std::vector<std::string>{folder_ + "d/sub.bhn"});
}

TEST_F(LoadBoard, ExtensionInAnyCaseAndNameTrimmed) {
  // The script turns the trailing \t into a tab, so blanks and a tab are trimmed. The name keeps
  // its upper case in the request.
  RunLoad("  SUB2.BHN\\t", "/V40");
  EXPECT_EQ(ProgramWords(Queue()), (std::vector<std::string>{folder_ + "SUB2.BHN", "/V40"}));
}

TEST_F(LoadBoard, NameWithBlanksAndQuotesStaysOneArgument) {
  Touch("a \"b\" $(c).bhn");
  // The file's name holds blanks, quotes and shell characters. Splitting the queued string must
  // give it back as one word, so the quoting done when queueing has to match SplitArguments.
  RunLoad("a \\\"b\\\" $(c).bhn", "/R2");
  EXPECT_EQ(ProgramWords(Queue()), (std::vector<std::string>{folder_ + "a \"b\" $(c).bhn", "/R2"}));
}

TEST_F(LoadBoard, RefusedLaunchQueuesNothing) {
  tree_.services.run.launchAllowed = false;
  RunLoad("sub.bhn", "/S3");
  EXPECT_EQ(tree_.services.run.launchQuestions.size(), 1u);
  EXPECT_EQ(Queue(), std::vector<std::string>{});
}

// The third request equals the first and is dropped even though another one lies between them. The
// fourth differs only in its switch and is kept, so three pairs remain.
TEST_F(LoadBoard, OnlyARepeatedRequestIsDroppedByTheQueue) {
  RunLoad("sub.jpeg", "/S3");
  RunLoad("sub.bhn", "");
  RunLoad("sub.jpeg", "/S3");
  RunLoad("sub.jpeg", "/S4");
  const std::vector<std::string> program{ProgramPath()};
  EXPECT_EQ(Queue(),
            (std::vector<std::string>{ProgramPath(), folder_ + "sub.jpeg /S3", ProgramPath(),
                                      folder_ + "sub.bhn", ProgramPath(), folder_ + "sub.jpeg /S4"}));
}

TEST_F(LoadBoard, RunningBoardsFolderComesFirst) {
  std::string other = ::testing::TempDir() + "boardXXXXXX";
  ASSERT_NE(::mkdtemp(other.data()), nullptr);
  const platform::UniqueFd fd(::open((other + "/sub.bhn").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  ASSERT_NE(tree_.root->container, nullptr);
  // sub.bhn exists both here and in the data folder, so the queued path tells which folder was
  // searched first.
  tree_.root->container->fileName = other + "/board.bhn";
  tree_.services.run.runningRoot = tree_.root.get();
  RunLoad("sub.bhn", "");
  // A board folder that is gone gives way to the folder of the path it was saved to.
  tree_.root->container->fileName = "/nonexistent-folder/board.bhn";
  tree_.root->container->savePath = other + "/saved.bhn";
  RunLoad("sub.bhn", "");
  tree_.services.run.runningRoot = nullptr;
  std::filesystem::remove_all(other);
  // Both calls resolve to the same path, so the queue drops the second as a repeat and one pair
  // remains. Had the second call fallen back to the data folder, a second pair would stand here.
  EXPECT_EQ(Queue(), (std::vector<std::string>{ProgramPath(), other + "/sub.bhn"}));
  EXPECT_EQ(Lines(), std::vector<std::string>{});
}

// The argument text of "Load" and what of it reaches the new program.
struct SwitchCase {
  const char* name;
  const char* arguments;
  std::vector<std::string> kept;
  std::vector<std::string> dropped;
};

std::string SwitchName(const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.name; }
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.arguments; }

// LoadBoard is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class LoadSwitches : public LoadBoard, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(LoadSwitches, OnlyBoardSwitchesPassEachAsItsOwnArgument) {
  const SwitchCase& c = GetParam();
  RunLoad("sub.bhn", c.arguments);
  std::vector<std::string> words{folder_ + "sub.bhn"};
  words.insert(words.end(), c.kept.begin(), c.kept.end());
  EXPECT_EQ(ProgramWords(Queue()), words);
  // Each dropped word is reported on a line of its own, in the order of the argument text, and
  // does not stop the launch.
  std::vector<std::string> lines;
  for (const std::string& word : c.dropped)
    lines.push_back("Board/P1 >> Load関数の引数 " + word + " は使えないため、無視しました。");
  EXPECT_EQ(Lines(), lines);
}

// A number after a blank passes for "/s 50" but not for "/L 1-3", where only the bare "/L" is
// kept. A lone "/" is no switch. In the last case the script text holds quotes, which join "/Pa b"
// into one word.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadSwitches,
    ::testing::Values(SwitchCase{"EveryBoardSwitch",
                                 "/s 50 /V20 /w1 /H-1 /R2 /L1-3,5 /Pabc",
                                 {"/s", "50", "/V20", "/w1", "/H-1", "/R2", "/L1-3,5", "/Pabc"},
                                 {}},
                      SwitchCase{"PageListValueMustBeAttached", "/L 1-3", {"/L"}, {"1-3"}},
                      SwitchCase{"NoSecondDocument", "other.bhn /S3", {"/S3"}, {"other.bhn"}},
                      SwitchCase{"OtherSwitchesDropped",
                                 "/X /EditLink*Board:1 copy.bhn /",
                                 {},
                                 {"/X", "/EditLink*Board:1", "copy.bhn", "/"}},
                      SwitchCase{"ShellWordsDropped", "; rm -rf ~", {}, {";", "rm", "-rf", "~"}},
                      SwitchCase{"QuotedSwitchIsOneWord", "\\\"/Pa b\\\"", {"/Pa b"}, {}}),
    SwitchName);

struct RefusedLoad {
  const char* name;
  const char* fileName;
  const char* line;  // after the folder of the board files, which "$" stands for
};

std::string RefusedName(const ::testing::TestParamInfo<RefusedLoad>& info) { return info.param.name; }
void PrintTo(const RefusedLoad& c, std::ostream* os) { *os << c.fileName; }

class LoadRefused : public LoadBoard, public ::testing::WithParamInterface<RefusedLoad> {};

TEST_P(LoadRefused, WritesWhyAndQueuesNothing) {
  const RefusedLoad& c = GetParam();
  // The argument "x" is no switch and would be reported if the arguments were examined. The single
  // expected line therefore also shows that a refused file ends the call before that.
  RunLoad(c.fileName, "x");
  std::string line = c.line;
  // Names that "Load" takes as they are, such as "C:/a.png", have no "$" in their line and are
  // compared without the folder.
  if (const size_t at = line.find('$'); at != std::string::npos) line.replace(at, 1, folder_);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Board/P1 >> " + line});
  EXPECT_EQ(Queue(), std::vector<std::string>{});
}

// The extension is judged before the file is looked for: "x.y/sub" does not exist, yet it is
// turned away for its kind, while "none.bhn" gets as far as the search. A dot in a folder's name
// or at the very end counts as no extension. A folder is answered like a missing file.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadRefused,
    ::testing::Values(
        RefusedLoad{"OtherExtension", "a.png", "ファイル $a.png はLoad関数の対象外です。"},
        RefusedLoad{"JpgIsNotJpeg", "b.jpg", "ファイル $b.jpg はLoad関数の対象外です。"},
        RefusedLoad{"NoExtension", "sub", "ファイル $sub はLoad関数の対象外です。"},
        RefusedLoad{"DotInTheFolderOnly", "x.y/sub", "ファイル $x.y/sub はLoad関数の対象外です。"},
        RefusedLoad{"Missing", "none.bhn", "Load関数で呼び出すファイル $none.bhn が見つかりません。"},
        RefusedLoad{"DotAtTheEnd", "sub.", "ファイル $sub. はLoad関数の対象外です。"},
        RefusedLoad{"FolderIsNoFile", "dir.bhn", "Load関数で呼び出すファイル $dir.bhn が見つかりません。"},
        RefusedLoad{"NameWithAColonIsTakenAsItIs", "C:/a.png", "ファイル C:/a.png はLoad関数の対象外です。"},
        RefusedLoad{"DriveLetterIsNotFound", "c:\\\\sub.bhn",
                    "Load関数で呼び出すファイル c:/sub.bhn が見つかりません。"},
        RefusedLoad{"QuestionMarkBeforeTheColonKeepsItRelative", "a?:b.png",
                    "ファイル $a?:b.png はLoad関数の対象外です。"}),
    RefusedName);

TEST_F(LoadBoard, FileHeldByAnotherOpenIsInUse) {
  // The handle shares with nobody and must stay open during the call, since closing it would free
  // the file for "Load".
  const platform::UniqueFd held =
      platform::OpenShared(folder_ + "sub.bhn", platform::FileAccess::ReadWrite, platform::FileShare::None,
                           platform::FileCreate::OpenExisting);
  ASSERT_TRUE(held.valid());
  RunLoad("sub.bhn", "x");
  EXPECT_EQ(Lines(), std::vector<std::string>{"Board/P1 >> ファイル " + folder_ +
                                              "sub.bhn は他のｱﾌﾟﾘｹｰｼｮﾝが使用中です。"});
  EXPECT_EQ(Queue(), std::vector<std::string>{});
}

TEST_F(LoadBoard, FileThatCannotBeOpenedSaysSo) {
  // A socket is no regular file and exists, but opens for nobody.
  const platform::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = folder_ + "socket.bhn";
  // The length must be smaller than the field, not equal to it, because copy writes no terminating
  // zero; the zero comes from the cleared address.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  // Binding creates the entry socket.bhn in the folder, so the name passes both the extension
  // check and the search, and the failure comes only on opening.
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  RunLoad("socket.bhn", "");
  EXPECT_EQ(Lines(), std::vector<std::string>{"Board/P1 >> ファイル " + path + " が開けません。"});
  EXPECT_EQ(Queue(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillory::control_test
