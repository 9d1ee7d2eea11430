/*
 * Checks the equation solver on three levels: elimination on hand-written matrices, solving
 * equation blocks that a fixture assembles without the compiler, and equations in compiled scripts
 * run by the interpreter. In the middle level a table of values stands in for the compiled
 * statements. The solver asks for a block's statement through the report hook, the hook looks the
 * values up and calls Solve again, and that inner call delivers them to the solve in progress.
 * Tests therefore create variables first, then the blocks that name them, then the connectors, and
 * start one block. Afterwards they compare the variables, the recorded executions and error lines,
 * and whether the solver's temporary marks are gone.
 */
#include "script/Solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Valdata.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Scriptservices.h"
#include "script/Values.h"
#include "tests/fakes/RecordingScriptReports.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::solver_test {
namespace {

// --- Eliminate on matrices written out by hand ---

struct EliminateCase {
  const char* name;
  // Counts the right-hand side too, so a system of two unknowns has 3 columns.
  int32_t columns;
  std::vector<double> rows;  // row-major, without the solution row
  // 0 means solved, -1 too few equations, 1 a contradiction.
  int32_t result;
  std::vector<double> solution;  // checked when the result is 0
};

// Lets a failing case print its name instead of a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const EliminateCase& c) { return out << c.name; }

class EliminateTest : public ::testing::TestWithParam<EliminateCase> {};

TEST_P(EliminateTest, SolvesOrSaysWhyNot) {
  const EliminateCase& c = GetParam();
  // The row count follows from the data: {1, 1, 10, 1, -1, 2} with 3 columns gives 2 rows.
  const int32_t rows = static_cast<int32_t>(c.rows.size()) / c.columns;
  std::vector<double> matrix = c.rows;
  // Eliminate writes the solution into one extra row behind the equations, so the caller must
  // provide the room. The filler -7 is no expected answer, so an unknown that was never written
  // shows up as a mismatch.
  matrix.resize(c.rows.size() + static_cast<size_t>(c.columns), -7.0);
  ASSERT_EQ(Eliminate(matrix, c.columns, rows), c.result);
  if (c.result != 0) return;
  // The solution row begins at rows * columns, which is index 6 for two rows of three columns.
  for (size_t i = 0; i < c.solution.size(); ++i)
    EXPECT_NEAR(matrix[static_cast<size_t>(rows * c.columns) + i], c.solution[i], 1e-12) << "unknown " << i;
}

// Dependent rows count once: {2, 2, 20} is twice {1, 1, 10}, so two unknowns remain with one
// equation. The two threshold cases bracket the pivot limit against a largest pivot of 1: 1e-11 is
// treated as zero, while 2e-10 is accepted and yields 4e-10 / 2e-10 = 2.
INSTANTIATE_TEST_SUITE_P(
    Matrices, EliminateTest,
    ::testing::Values(
        EliminateCase{"TwoByTwo", 3, {1, 1, 10, 1, -1, 2}, 0, {6, 4}},
        // Without a row swap the tiny pivot would wipe out the second equation.
        EliminateCase{"PivotsOnTheLargestEntry", 3, {1e-20, 1, 1, 1, 1, 2}, 0, {1, 1}},
        EliminateCase{"MoreRowsThanUnknowns", 3, {1, 1, 10, 1, -1, 2, 2, 0, 12}, 0, {6, 4}},
        EliminateCase{"TooFewEquations", 3, {1, 1, 10}, -1, {}},
        EliminateCase{"DependentRowsAreTooFew", 3, {1, 1, 10, 2, 2, 20}, -1, {}},
        EliminateCase{"ColumnWithoutEntries", 3, {1, 0, 1, 2, 0, 2}, -1, {}},
        // A pivot far below the largest one seen so far counts as none.
        EliminateCase{"PivotBelowTheRelativeThreshold", 3, {1, 0, 1, 0, 1e-11, 1}, -1, {}},
        EliminateCase{"PivotJustAboveTheRelativeThreshold", 3, {1, 0, 1, 0, 2e-10, 4e-10}, 0, {1, 2}},
        EliminateCase{"Contradiction", 2, {1, 1, 1, 2}, 1, {}},
        EliminateCase{"ContradictionAfterElimination", 3, {1, 1, 10, 1, 1, 11, 1, -1, 0}, 1, {}},
        EliminateCase{"TinyRightHandSideIsNoContradiction", 2, {1, 1, 1, 1 + 1e-11}, 0, {1}},
        EliminateCase{"NoUnknowns", 1, {0}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Solving the blocks of parts built as the compiler leaves them ---

constexpr uint8_t kEquationFlags = vfEquation | vfTypeFixed;

// Builds parts, variables, equation blocks and connectors by hand and plays the interpreter's role
// for the solver. Statement offsets are a convention of this fixture: block k sits at 10 * k, and
// offsets from 900 on belong to watchers.
class SolverTest : public ::testing::Test {
 protected:
  SolverTest() {
    services.whiteboard.ignoreDivisionByZero = false;
    watcher.name = "w";
    watcher.scriptData.code = {0};  // a watcher whose part has no code would be dropped
    // The solver's requests to run code arrive here, both for gathering coefficients and for
    // notifying watchers. RunStatement tells the two apart by the offset.
    reports.onExecute = [this](TObj& part, int32_t offset, TValData*) { RunStatement(part, offset); };
  }

  // Parts are held by pointer, so a returned reference stays valid when later parts make the
  // vector grow.
  TObj& Part(const std::string& name) {
    parts.push_back(TObj::CreateBlank());
    parts.back()->name = name;
    return *parts.back();
  }

  // An own double equation variable of `part` with the given dimensions and elements.
  TValData& Var(TObj& part, const std::string& name, std::vector<double> elements,
                std::vector<int32_t> dims = {}) {
    OwnedValue value(new TValData());
    value->owner = &part;
    value->type = vtDouble;
    value->valueFlags = kEquationFlags;
    // No dimensions means a scalar, whose terms carry a coefficient and no subscripts. With
    // dimensions, each term needs one subscript per dimension.
    value->dimCount = static_cast<uint8_t>(dims.size());
    for (size_t d = 0; d < dims.size(); ++d) value->dims[d] = dims[d];
    value->elementCount = static_cast<int32_t>(elements.size());
    value->doubles = std::move(elements);
    // The watcher's offset is 900 plus the number of variables the part already has, so the first
    // variable reports as 900 and the second as 901. This has to be computed before the variable
    // is added to the list below.
    value->watchers.emplace(
        std::vector<ValueWatcher>{{&watcher, 900 + static_cast<int32_t>(part.scriptData.variables.size())}});
    // Taken before the value is moved into the variable list, because `value` no longer owns
    // anything after that.
    TValData& v = *value;
    part.scriptData.variables.push_back(
        {name, (1 << 20) | 0x1000 << 8, "", std::move(value), nullptr, nullptr});
    return v;
  }

  // Variable k has item number 2 * k, so the second variable is item 2. The odd numbers between
  // them do not name variables. An unknown name gives -1.
  int32_t Item(const TObj& part, const std::string& name) const {
    for (size_t k = 0; k < part.scriptData.variables.size(); ++k)
      if (part.scriptData.variables[k].name == name) return static_cast<int32_t>(k) * 2;
    return -1;
  }

  // An equation block of `part` over the named variables; its statement (at offset 10 × its index)
  // computes `values`: each term's coefficient and subscripts in order, then the right-hand side.
  TEquationData& Block(TObj& part, const std::vector<std::string>& unknowns, std::vector<double> values) {
    auto& list = part.scriptData.equations;
    const int32_t index = static_cast<int32_t>(list.size());
    list.emplace_back(new TEquationData(&part));
    TEquationData& block = *list.back();
    // RunStatement divides the offset by 10 to find the block again, so this spacing and that
    // division must change together. A part can hold 90 blocks before the offsets reach the
    // watchers' range at 900.
    block.codeOffset = 10 * index;
    for (const std::string& name : unknowns) {
      const int32_t item = Item(part, name);
      block.variableRefs.push_back(item);
      TValData& v = *part.scriptData.VariableOfItem(item);
      // Each variable lists the blocks that use it, which is how the solver gets from one equation
      // to the others sharing an unknown. An unknown named in two terms of the same block is
      // entered once.
      if (!v.equationBlocks) v.equationBlocks.emplace();
      if (std::find(v.equationBlocks->begin(), v.equationBlocks->end(), index) == v.equationBlocks->end())
        v.equationBlocks->push_back(index);
    }
    // Sized to match what the statement will deliver, and zero until it runs.
    block.coefficients.emplace(values.size(), 0.0);
    // Keyed by part and offset, because blocks of different parts have the same offsets.
    statements[{&part, block.codeOffset}] = std::move(values);
    return block;
  }

  // What operation 42 does at the end of a block's statement.
  void RunStatement(TObj& part, int32_t offset) {
    // Watcher offsets end here and never reach the division below, which would look for block 90
    // and beyond.
    if (offset >= 900) {
      if (onWatcher) onWatcher(offset);
      return;
    }
    const auto it = statements.find({&part, offset});
    // A missing entry acts like a statement that ends early: Solve is not called, so the block
    // receives no values.
    if (it == statements.end()) return;
    // The same call serves both purposes. From Run it starts a solve; from the report hook, during
    // a running solve, it hands over the block's values.
    Solve(*part.scriptData.equations[static_cast<size_t>(offset / 10)], it->second.data(),
          static_cast<int32_t>(it->second.size()));
  }

  // Goes around the report hook, so the block that starts a solve does not appear among the
  // recorded executions.
  void Run(TObj& part, size_t block) { RunStatement(part, part.scriptData.equations[block]->codeOffset); }

  // Connects a new connector of `a` linked to `x` with one of `b` linked to `y` ("" links nothing).
  std::pair<TConnector*, TConnector*> Connect(TObj& a, const std::string& x, TObj& b, const std::string& y) {
    TConnector* ka = AddConnector(a, x);
    TConnector* kb = AddConnector(b, y);
    Join(*ka, *kb);
    return {ka, kb};
  }
  TConnector* AddConnector(TObj& part, const std::string& name) {
    part.connectors.push_back(std::make_unique<TConnector>());
    TConnector* k = part.connectors.back().get();
    k->owner = &part;
    if (!name.empty()) {
      k->valueIndex = Item(part, name);
      TValData& v = *part.scriptData.VariableOfItem(k->valueIndex);
      // The variable remembers the index of its first connector within the part. Later connectors
      // linked to the same variable leave it unchanged.
      if (v.firstConnector < 0) v.firstConnector = static_cast<int32_t>(part.connectors.size()) - 1;
    }
    return k;
  }
  // Recorded at both ends, so the solver can cross the connection from whichever part the solve
  // starts in.
  static void Join(TConnector& a, TConnector& b) {
    a.connections.push_back(&b);
    b.connections.push_back(&a);
  }

  // Returns the recorded lines of the form "execute part offset cause" for one cause. In these
  // tests 201 marks statements run for their coefficients and 203 marks watchers told of a
  // solution.
  std::vector<std::string> Executed(int32_t cause) const {
    std::vector<std::string> out;
    const std::string suffix = " " + std::to_string(cause);
    for (const std::string& line : reports.lines)
      if (line.rfind("execute ", 0) == 0 && line.size() > suffix.size() &&
          line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
        out.push_back(line);
    return out;
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const std::string& line : reports.lines)
      if (line.rfind("run-time error", 0) == 0) out.push_back(line);
    return out;
  }
  // The solver marks blocks and variables while it gathers a system. A mark left behind would
  // disturb the next solve, so this is checked after successes, failures and faults alike.
  static void ExpectReleased(const TObj& part) {
    for (const auto& block : part.scriptData.equations) {
      EXPECT_FALSE(block->visited);
      EXPECT_FALSE(block->hasValues);
    }
    for (const auto& entry : part.scriptData.variables) {
      if (entry.ownValue) {
        EXPECT_EQ(entry.ownValue->valueFlags & vfSolverMark, 0);
      }
    }
  }

  testing::RecordingServices services;
  testing::RecordingScriptReports reports;
  std::unique_ptr<TObj> watcherPart = TObj::CreateBlank();
  // Bound to watcherPart, which has to be declared first because members are initialized in
  // declaration order.
  TObj& watcher = *watcherPart;
  std::vector<std::unique_ptr<TObj>> parts;
  std::map<std::pair<TObj*, int32_t>, std::vector<double>> statements;
  // Empty unless a test sets it; watchers are then recorded but do nothing.
  std::function<void(int32_t)> onWatcher;
};

// Adding x + y = 10 and x - y = 2 gives 2*x = 12, so x = 6 and y = 4.
TEST_F(SolverTest, TwoEquationsSolveTogetherAndNotifyBothUnknowns) {
  TObj& p = Part("p");
  TValData& x = Var(p, "x", {0});
  TValData& y = Var(p, "y", {0});
  Block(p, {"x", "y"}, {1, 1, 10});
  Block(p, {"x", "y"}, {1, -1, 2});
  Run(p, 0);
  EXPECT_EQ(x.doubles, std::vector<double>{6});
  EXPECT_EQ(y.doubles, std::vector<double>{4});
  // The second block's statement ran for its coefficients; then both watchers heard of the solution.
  EXPECT_EQ(Executed(201), (std::vector<std::string>{"execute p 10 201"}));
  // 900 is the watcher of x and 901 that of y, in the order the variables were created.
  EXPECT_EQ(Executed(203), (std::vector<std::string>{"execute w 900 203", "execute w 901 203"}));
  EXPECT_TRUE(Errors().empty());
  ExpectReleased(p);
}

struct SystemCase {
  const char* name;
  std::vector<double> start;                   // x, y before the solve
  std::vector<std::vector<double>> equations;  // a, b, c: a*x + b*y = c
  std::vector<double> solved;                  // x, y after it
};

std::ostream& operator<<(std::ostream& out, const SystemCase& c) { return out << c.name; }

// Combines the solver fixture with a parameter, so each system runs on fresh parts.
class SolverSystemTest : public SolverTest, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(SolverSystemTest, SolvesTheGatheredEquations) {
  const SystemCase& c = GetParam();
  TObj& p = Part("p");
  TValData& x = Var(p, "x", {c.start[0]});
  TValData& y = Var(p, "y", {c.start[1]});
  for (const auto& e : c.equations) Block(p, {"x", "y"}, e);
  // Starts from the last equation, so the earlier ones must be found through the shared unknowns.
  Run(p, c.equations.size() - 1);
  EXPECT_TRUE(Errors().empty());
  EXPECT_NEAR(x.doubles[0], c.solved[0], 1e-12);
  EXPECT_NEAR(y.doubles[0], c.solved[1], 1e-12);
  ExpectReleased(p);
}

// Repeating an equation, or a multiple of it, adds no information and must not count as a
// contradiction. When an unknown has to be held at 0, its magnitude decides: starting from x = 3
// and y = 1, y is held and x becomes 10. For 2 and -2 the magnitudes tie and the first unknown is
// taken.
INSTANTIATE_TEST_SUITE_P(
    Systems, SolverSystemTest,
    ::testing::Values(
        SystemCase{"StatedTwice", {0, 0}, {{1, 1, 10}, {1, 1, 10}, {1, -1, 2}}, {6, 4}},
        SystemCase{"StatedAgainTimesThree", {0, 0}, {{1, 1, 10}, {3, 3, 30}, {1, -1, 2}}, {6, 4}},
        SystemCase{"StatedAgainTimesMinusOne", {0, 0}, {{1, 1, 10}, {-1, -1, -10}, {1, -1, 2}}, {6, 4}},
        // Too few equations: the unknown nearer to 0 is held there and the other one solved.
        SystemCase{"TooFewPinsTheSmallerY", {3, 1}, {{1, 1, 10}}, {10, 0}},
        SystemCase{"TooFewPinsTheSmallerX", {-1, 5}, {{1, 1, 10}}, {0, 10}},
        SystemCase{"TooFewPinsTheFirstOfEqualOnes", {2, -2}, {{1, 1, 10}}, {0, 10}},
        SystemCase{"TooFewTwiceOver", {7, 7}, {{1, 1, 10}, {2, 2, 20}}, {0, 10}},
        SystemCase{"ZeroCoefficientHoldsTheUnknownAtZero", {4, 4}, {{2, 0, 6}}, {3, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SolverTest, SameUnknownInTwoTermsAddsItsCoefficients) {
  TObj& p = Part("p");
  TValData& x = Var(p, "x", {0});
  Block(p, {"x", "x"}, {1, 2, 9});  // x + 2*x = 9
  Run(p, 0);
  EXPECT_EQ(x.doubles, std::vector<double>{3});
}

// x already has its solved value 6, so just y, whose watcher is at 901, changes from 0 to 4 and is
// notified.
TEST_F(SolverTest, AnUnchangedUnknownIsNotNotified) {
  TObj& p = Part("p");
  TValData& x = Var(p, "x", {6});
  TValData& y = Var(p, "y", {0});
  Block(p, {"x", "y"}, {1, 1, 10});
  Block(p, {"x", "y"}, {1, -1, 2});
  Run(p, 1);
  EXPECT_EQ(x.doubles[0], 6);
  EXPECT_EQ(y.doubles[0], 4);
  EXPECT_EQ(Executed(203), (std::vector<std::string>{"execute w 901 203"}));
}

// Twice the first equation gives 2*x + 2*y = 20, against the 21 of the third. The listing shows
// the gathered equations, with a negative coefficient written without a plus before it. Both
// unknowns keep their starting values and no watcher runs.
TEST_F(SolverTest, ContradictionIsReportedWithTheListingAndChangesNothing) {
  TObj& p = Part("p");
  TValData& x = Var(p, "x", {1});
  TValData& y = Var(p, "y", {2});
  Block(p, {"x", "y"}, {1, 1, 10});
  Block(p, {"x", "y"}, {1, -2.5, 11});
  Block(p, {"x", "y"}, {2, 2, 21});
  Run(p, 0);
  EXPECT_EQ(x.doubles[0], 1);
  EXPECT_EQ(y.doubles[0], 2);
  EXPECT_TRUE(Executed(203).empty());
  EXPECT_EQ(services.run.lines,
            (std::vector<std::string>{"? p << 1*x+1*y = 10 >>", "? p << 1*x-2.5*y = 11 >>",
                                      "? p << 2*x+2*y = 21 >>"}));
  EXPECT_EQ(Errors(), (std::vector<std::string>{"run-time error p 3 方程式計算エラー(式に矛盾があります)"}));
  ExpectReleased(p);
}

TEST_F(SolverTest, FailureTextsFollowTheLastResult) {
  struct Case {
    double start;  // of both unknowns; from 1e100 on no unknown is tried at 0
    std::vector<std::vector<double>> equations;
    const char* error;
  };
  // The Japanese texts say "the equations contradict each other" and "there are too few
  // equations". x + y = 10 with x + y = 11 first lacks a pivot for the second unknown, which
  // counts as too few. Starting at 1, an unknown is then tried at 0 and the remaining pair
  // contradicts itself, so that is reported. Starting at -2e100 nothing is tried and the first
  // result stands; the magnitude counts, not the sign.
  const Case cases[] = {
      {1, {{1, 1, 10}, {1, 1, 11}}, "run-time error p 3 方程式計算エラー(式に矛盾があります)"},
      {1e100,
       {{1, 1, 10}, {1, -1, 0}, {2, 0, 11}},
       "run-time error p 3 方程式計算エラー(式に矛盾があります)"},
      {1e100, {{1, 1, 10}}, "run-time error p 3 方程式計算エラー(式が不足しています)"},
      {-2e100, {{1, 1, 10}, {1, 1, 11}}, "run-time error p 3 方程式計算エラー(式が不足しています)"},
  };
  for (const Case& c : cases) {
    reports.lines.clear();
    // Each round adds another part named "p". The earlier ones stay alive, so their addresses are
    // not reused and their entries in `statements` cannot match the new part.
    TObj& p = Part("p");
    Var(p, "x", {c.start});
    Var(p, "y", {c.start});
    for (const auto& e : c.equations) Block(p, {"x", "y"}, e);
    Run(p, 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
  }
}

// The setting suppresses the listing as well as the error line, but the contradiction still leaves
// x unchanged and the marks are still removed.
TEST_F(SolverTest, FailureIsSilentWhenTheSettingHidesCalculationErrors) {
  services.whiteboard.ignoreDivisionByZero = true;
  TObj& p = Part("p");
  TValData& x = Var(p, "x", {1});
  Var(p, "y", {2});
  Block(p, {"x", "y"}, {1, 1, 10});
  Block(p, {"x", "y"}, {1, 1, 11});
  Run(p, 0);
  EXPECT_EQ(x.doubles[0], 1);
  EXPECT_TRUE(services.run.lines.empty());
  EXPECT_TRUE(Errors().empty());
  ExpectReleased(p);
}

TEST_F(SolverTest, ListingNamesNegativeAndZeroCoefficientsAndTheOwnersPath) {
  TObj& root = Part("Board");
  TObj& p = Part("p");
  p.parent = &root;
  Var(p, "x", {0});
  Var(p, "a", {0, 0, 0}, {3});
  // The term for a has a coefficient and a subscript, so four values describe two terms and the
  // right-hand side. The listing names the array without its subscript.
  Block(p, {"x", "a"}, {-0.5, 0, 2, 1e-7});  // -0.5*x + 0*a[2] = 1e-7
  Block(p, {"x"}, {0, 4});
  Run(p, 0);
  EXPECT_EQ(services.run.lines,
            (std::vector<std::string>{"? Board/p << -0.5*x+0*a = 1E-7 >>", "? Board/p << 0*x = 4 >>"}));
  p.parent = nullptr;  // only named as the parent for the path
}

// With dimensions 2 and 3, a[1][2] is element 1 * 3 + 2 = 5, and 2 * a[1][2] = 10 sets it to 5.
TEST_F(SolverTest, ArrayElementIsAddressedRowMajor) {
  TObj& p = Part("p");
  TValData& a = Var(p, "a", {1, 1, 1, 1, 1, 1}, {2, 3});
  Block(p, {"a"}, {2, 1, 2, 10});  // 2*a[1][2] = 10
  Run(p, 0);
  EXPECT_EQ(a.doubles, (std::vector<double>{1, 1, 1, 1, 1, 5}));
}

TEST_F(SolverTest, SubscriptsAreTruncatedAndTheOffsetClamped) {
  struct Case {
    double row, column;
    int32_t element;
  };
  // The combined offset is clamped, not each subscript: row 5, column -1 gives 5 * 3 - 1 = 14,
  // which becomes 5, while clamping them separately would give element 3. Truncation goes toward
  // zero, so row -0.5 is row 0. A NaN row ends at element 0 even though its column is 2.
  const Case cases[] = {{0.9, 1.9, 1}, {-0.5, 1, 1}, {1, 7, 5},    {5, -1, 5},
                        {-3, 0, 0},    {NAN, 2, 0},  {1e300, 0, 5}};
  for (const Case& c : cases) {
    TObj& p = Part("p");
    TValData& a = Var(p, "a", {0, 0, 0, 0, 0, 0}, {2, 3});
    Block(p, {"a"}, {1, c.row, c.column, 8});
    Run(p, 0);
    std::vector<double> expected(6, 0.0);
    expected[static_cast<size_t>(c.element)] = 8;
    EXPECT_EQ(a.doubles, expected) << c.row << "," << c.column;
  }
}

TEST_F(SolverTest, BlocksSharingAnUnknownAreGatheredAcrossTheirVariables) {
  TObj& p = Part("p");
  TValData& x = Var(p, "x", {0});
  TValData& y = Var(p, "y", {0});
  TValData& z = Var(p, "z", {0});
  Block(p, {"x", "y"}, {1, 1, 3});  // x + y = 3
  Block(p, {"y", "z"}, {1, 1, 5});  // y + z = 5
  Block(p, {"z", "x"}, {1, 1, 4});  // z + x = 4
  // Block 0 begins with x, whose list holds blocks 0 and 2, so the statement at 20 runs before the
  // one at 10. Half the sum of the right-hand sides is 6, and subtracting each equation from it
  // gives x = 1, y = 2 and z = 3.
  Run(p, 0);
  EXPECT_NEAR(x.doubles[0], 1, 1e-12);
  EXPECT_NEAR(y.doubles[0], 2, 1e-12);
  EXPECT_NEAR(z.doubles[0], 3, 1e-12);
  EXPECT_EQ(Executed(201), (std::vector<std::string>{"execute p 20 201", "execute p 10 201"}));
}

TEST_F(SolverTest, TermFlagDoesNotChangeTheTerm) {
  TObj& p = Part("p");
  TValData& x = Var(p, "x", {0});
  TEquationData& block = Block(p, {"x"}, {2, 8});
  // A term can carry a flag in bit 24 above its item number. The solver has to mask it off, or the
  // item would point far beyond the variable list.
  block.variableRefs[0] |= 1 << 24;
  Run(p, 0);
  EXPECT_EQ(x.doubles[0], 4);
}

TEST_F(SolverTest, BlockWhoseStatementDeliversNoValuesIsLeftOut) {
  TObj& p = Part("p");
  TValData& x = Var(p, "x", {0});
  TValData& y = Var(p, "y", {0});
  Block(p, {"x", "y"}, {1, 1, 10});
  Block(p, {"x", "y"}, {1, -1, 2});
  statements.erase({&p, 10});  // the second statement ends before its operation 42
  Run(p, 0);
  // Alone, x + y = 10 pins x (the first of two zeros).
  EXPECT_EQ(x.doubles[0], 0);
  EXPECT_EQ(y.doubles[0], 10);
  ExpectReleased(p);
}

TEST_F(SolverTest, StaleIndexesAreReadSafely) {
  TObj& p = Part("p");
  TValData& x = Var(p, "x", {0});
  TValData& y = Var(p, "y", {0});
  Block(p, {"x", "y"}, {1, 1, 10});
  Block(p, {"x", "y"}, {1, -1, 2});
  x.equationBlocks->push_back(17);  // beyond the list: becomes 0
  x.equationBlocks->push_back(-3);
  y.firstConnector = 5;  // no such connector
  TEquationData& first = *p.scriptData.equations[0];
  first.variableRefs.push_back(41);  // no such variable: its coefficient is skipped
  first.variableRefs.push_back(1);   // a referent item names no variable
  // The block now has four terms, so five values are needed: two real coefficients, two that are
  // skipped, and the right-hand side 10. The coefficient array below grows to match.
  statements[{&p, 0}] = {1, 1, 0, 0, 10};
  first.coefficients.emplace(5, 0.0);
  // Starting at block 1 makes the solver reach block 0 through the variables' lists, so the
  // altered indexes are actually followed.
  Run(p, 1);
  EXPECT_EQ(*x.equationBlocks, (std::vector<int32_t>{0, 1, 0, 0}));
  EXPECT_EQ(x.doubles[0], 6);
  EXPECT_EQ(y.doubles[0], 4);
}

TEST_F(SolverTest, ShortCoefficientArrayReadsZeros) {
  TObj& p = Part("p");
  TValData& a = Var(p, "a", {0, 0, 0}, {3});
  TEquationData& block = Block(p, {"a"}, {2, 2, 8});
  block.coefficients.emplace(2, 0.0);  // room for the coefficient and subscript only
  // Three values are delivered into room for two, so 3 and 2 are kept and the 9 is dropped.
  statements[{&p, 0}] = {3, 2, 9};
  Run(p, 0);
  // The right-hand side is the last value the block holds, here the subscript: 3*a[2] = 2.
  EXPECT_NEAR(a.doubles[2], 2.0 / 3.0, 1e-12);
}

// One equation on a 1000-element array solves and leaves the other elements at 7. An array of 3000
// elements is refused although its equation uses just one of them, with the general error text
// that gives no reason in parentheses.
TEST_F(SolverTest, UnusedElementsOfALargeArrayStayAndAHugeSystemIsRefused) {
  TObj& p = Part("p");
  std::vector<double> start(1000, 7.0);
  TValData& a = Var(p, "a", start, {1000});
  Block(p, {"a"}, {1, 3, 2});  // a[3] = 2
  Run(p, 0);
  start[3] = 2;
  EXPECT_EQ(a.doubles, start);
  EXPECT_TRUE(Errors().empty());

  // Too few equations among the last elements: the elements of no equation are not tried.
  TObj& r = Part("r");
  TValData& c = Var(r, "c", std::vector<double>(1000, 0.0), {1000});
  Block(r, {"c", "c"}, {1, 998, 1, 999, 1});  // c[998] + c[999] = 1
  Run(r, 0);
  // Both used elements start at 0, so the first is held there and c[999] takes the whole 1. Of the
  // 1000 elements, 999 are then still zero.
  EXPECT_EQ(c.doubles[998], 0);
  EXPECT_EQ(c.doubles[999], 1);
  EXPECT_EQ(std::count(c.doubles.begin(), c.doubles.end(), 0.0), 999);

  TObj& q = Part("q");
  TValData& b = Var(q, "b", std::vector<double>(3000, 7.0), {3000});
  Block(q, {"b"}, {1, 3, 2});
  Run(q, 0);
  EXPECT_EQ(b.doubles[3], 7);
  EXPECT_EQ(Errors(), std::vector<std::string>{"run-time error q 3 方程式計算エラー"});
  ExpectReleased(q);
}

// 1e305 / 1e-5 is 1e310, more than a double can hold. The fault leaves as an exception before x is
// written, and the marks must be removed on that way out too.
TEST_F(SolverTest, SolutionBeyondTheDoubleRangeEndsTheStatementWithAFault) {
  TObj& p = Part("p");
  TValData& x = Var(p, "x", {1});
  Block(p, {"x"}, {1e-5, 1e305});
  try {
    Run(p, 0);
    FAIL() << "no fault";
  } catch (const ExecFault& fault) {
    EXPECT_EQ(fault.kind, FaultKind::Overflow);
  }
  EXPECT_EQ(x.doubles[0], 1);
  ExpectReleased(p);
}

TEST_F(SolverTest, WatchersHearOfTheSolutionWhenTheBlocksAreFreeAgain) {
  TObj& p = Part("p");
  TValData& x = Var(p, "x", {0});
  Block(p, {"x"}, {2, 8});
  int32_t heard = 0;
  onWatcher = [&](int32_t) {
    ++heard;
    ExpectReleased(p);
    // A watcher that asks for a new solve gets one.
    statements[{&p, 0}] = {2, 10};
    // Just the first notification starts another solve. It changes x from 4 to 5, which notifies
    // the watcher a second time from inside the first call.
    if (heard == 1) Run(p, 0);
  };
  Run(p, 0);
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(x.doubles[0], 5);
}

// --- Across connectors ---

TEST_F(SolverTest, ConnectedVariablesOfTwoPartsFormOneSystem) {
  TObj& p = Part("p");
  TObj& q = Part("q");
  TValData& x = Var(p, "x", {0});
  TValData& y = Var(q, "y", {0});
  TValData& z = Var(q, "z", {0});
  Block(p, {"x"}, {2, 8});           // 2*x = 8
  Block(q, {"y", "z"}, {1, 1, 10});  // y + z = 10
  Connect(p, "x", q, "y");
  Run(p, 0);
  EXPECT_EQ(x.doubles[0], 4);
  EXPECT_EQ(y.doubles[0], 4);
  EXPECT_EQ(z.doubles[0], 6);
  // The solve starts in p, so q's block is the one whose statement has to be run for its values.
  EXPECT_EQ(Executed(201), (std::vector<std::string>{"execute q 0 201"}));
  ExpectReleased(p);
  ExpectReleased(q);
}

TEST_F(SolverTest, EachPartsEquationOnItsOwnVariableSolvesTheSharedValue) {
  TObj& p = Part("p");
  TObj& q = Part("q");
  TValData& x = Var(p, "x", {0});
  TValData& y = Var(q, "y", {0});
  Block(p, {"x"}, {1, 3});  // x = 3
  Block(q, {"y"}, {2, 6});  // 2*y = 6: the same equation for the joined unknown, counted once
  Connect(p, "x", q, "y");
  Run(q, 0);
  EXPECT_EQ(x.doubles[0], 3);
  EXPECT_EQ(y.doubles[0], 3);
}

// Each equation is listed under its own part and variable name although x and y are one unknown
// here. The error line goes to p, where the solve started.
TEST_F(SolverTest, ContradictionAcrossAConnectorListsBothParts) {
  TObj& p = Part("p");
  TObj& q = Part("q");
  TValData& x = Var(p, "x", {0});
  TValData& y = Var(q, "y", {0});
  Block(p, {"x"}, {1, 3});
  Block(q, {"y"}, {1, 4});
  Connect(p, "x", q, "y");
  Run(p, 0);
  EXPECT_EQ(x.doubles[0], 0);
  EXPECT_EQ(y.doubles[0], 0);
  EXPECT_EQ(services.run.lines, (std::vector<std::string>{"? p << 1*x = 3 >>", "? q << 1*y = 4 >>"}));
  EXPECT_EQ(Errors(), std::vector<std::string>{"run-time error p 3 方程式計算エラー(式に矛盾があります)"});
}

TEST_F(SolverTest, PartWithoutLinkedVariablesJoinsItsConnectorsIntoAJunction) {
  // p.x and q.y both reach a junction part r: through two of r's connectors, or through one of them
  // that holds both connections.
  for (const bool oneConnector : {false, true}) {
    // Both are cleared together: a new part may be given the address of a freed one and would then
    // find that part's old statements.
    parts.clear();
    statements.clear();
    TObj& p = Part("p");
    TObj& q = Part("q");
    TObj& r = Part("r");
    TValData& x = Var(p, "x", {0});
    TValData& y = Var(q, "y", {0});
    TValData& z = Var(q, "z", {0});
    Block(p, {"x"}, {1, 2});
    Block(q, {"y", "z"}, {1, -1, 0});  // z = y
    // r's connector links no variable, so the solver can only pass through it.
    TConnector* r1 = Connect(p, "x", r, "").second;
    if (oneConnector)
      Join(*AddConnector(q, "y"), *r1);
    else
      Connect(r, "", q, "y");
    Run(p, 0);
    EXPECT_EQ(y.doubles[0], 2) << oneConnector;
    EXPECT_EQ(z.doubles[0], 2) << oneConnector;
    EXPECT_EQ(x.doubles[0], 2) << oneConnector;
  }
}

// The extra flag makes y's flags differ from x's, so the connection does not make them one
// unknown. Joined, x = 3 and y = 4 would contradict; instead x is solved alone and q's statement
// never runs.
TEST_F(SolverTest, VariablesWithOtherFlagsAreNotJoined) {
  TObj& p = Part("p");
  TObj& q = Part("q");
  TValData& x = Var(p, "x", {0});
  TValData& y = Var(q, "y", {0});
  y.valueFlags |= vfAssigned;
  Block(p, {"x"}, {1, 3});
  Block(q, {"y"}, {1, 4});
  Connect(p, "x", q, "y");
  Run(p, 0);
  EXPECT_EQ(x.doubles[0], 3);
  EXPECT_EQ(y.doubles[0], 0);
  EXPECT_TRUE(Executed(201).empty());
}

// The first two equations give a[0] = 2 and a[1] = 1, which b receives, while a[2] = 5 has no
// counterpart in b. In the second pair c[0] = 4 fixes d[0], so d[2] = 6 - 4 = 2, and d[1] keeps 9
// because no equation uses it.
TEST_F(SolverTest, ConnectedVariablesOfDifferentLengthsShareTheirCommonElements) {
  TObj& p = Part("p");
  TObj& q = Part("q");
  TValData& a = Var(p, "a", {9, 9, 9}, {3});
  TValData& b = Var(q, "b", {9, 9}, {2});
  Block(p, {"a", "a"}, {1, 0, 1, 1, 3});   // a[0] + a[1] = 3
  Block(p, {"a", "a"}, {1, 0, -1, 1, 1});  // a[0] - a[1] = 1
  Block(p, {"a"}, {1, 2, 5});              // a[2] = 5
  Connect(p, "a", q, "b");
  Run(p, 0);
  EXPECT_EQ(a.doubles, (std::vector<double>{2, 1, 5}));
  // b has no equation of its own and takes the two values it shares.
  EXPECT_EQ(b.doubles, (std::vector<double>{2, 1}));

  // The longer member keeps its own unknowns past the leader's elements.
  TObj& r = Part("r");
  TObj& s = Part("s");
  TValData& c = Var(r, "c", {9}, {1});
  TValData& d = Var(s, "d", {9, 9, 9}, {3});
  Block(r, {"c"}, {1, 0, 4});             // c[0] = 4
  Block(s, {"d", "d"}, {1, 0, 1, 2, 6});  // d[0] + d[2] = 6
  Connect(r, "c", s, "d");
  Run(r, 0);
  EXPECT_EQ(c.doubles, std::vector<double>{4});
  EXPECT_EQ(d.doubles, (std::vector<double>{4, 9, 2}));
}

// --- Equations of compiled scripts, run by the interpreter ---

class ScriptEquationTest : public ::testing::Test {
 protected:
  // The report slot and the interpreter are global, so the fixture puts its own in place for the
  // test and the destructor undoes both in reverse order.
  ScriptEquationTest() {
    services.whiteboard.ignoreDivisionByZero = false;
    reportsBefore_ = ScriptReportSlot::Install(&reports_);
    InstallExecDM(&interp_);
  }
  ~ScriptEquationTest() override {
    InstallExecDM(nullptr);
    ScriptReportSlot::Install(reportsBefore_);
  }

  std::unique_ptr<TObj> Compiled(const std::string& name, const std::string& script) {
    std::unique_ptr<TObj> part = TObj::CreateRoot(name, 1);
    part->scriptData.script = script;
    // Compiling with true also runs the script, so the tests can read solved values as soon as
    // this returns.
    CompilePart(*part, true);
    return part;
  }
  static TValData& Value(const TObj& part, const std::string& name) {
    for (const auto& entry : part.scriptData.variables)
      if (entry.name == name) return *entry.Value();
    // A misspelled name throws and fails the test, since there is no value a reference could be
    // bound to.
    throw std::runtime_error("no variable " + name);
  }
  // Goes through Assign rather than writing the element directly, because the assignment is what
  // makes the equations and watchers depending on the variable run.
  static void Set(TValData& v, double value) {
    TValData source;
    source.type = vtDouble;
    source.doubles = {value};
    Assign(v, source, ExecCause::VariableChanged);
  }
  std::vector<std::string> ErrorTexts() const { return services.log.Starting({"error-text:3"}); }

  testing::RecordingServices services;
  CompilerReports reports_;
  ScriptReports* reportsBefore_ = nullptr;
  TExecDM interp_;
};

// With c = 10 the solution is x = 6, y = 4 and z = 7. Raising c to 20 gives 2*x = 22, so x = 11, y
// = 9 and z = 12. The stack height of 0 shows that the nested runs left nothing behind.
TEST_F(ScriptEquationTest, TwoEquationsOfAScriptSolveAndTheirWatchersRun) {
  auto part = Compiled("Board", "double x, y, c, z; c = 10; x + y = c; x - y = 2; z = x + 1;");
  EXPECT_EQ(Value(*part, "x").doubles[0], 6);
  EXPECT_EQ(Value(*part, "y").doubles[0], 4);
  EXPECT_EQ(Value(*part, "z").doubles[0], 7);
  // A new right-hand side runs its equation again; the solution reaches the watcher of x.
  Set(Value(*part, "c"), 20);
  EXPECT_EQ(Value(*part, "x").doubles[0], 11);
  EXPECT_EQ(Value(*part, "y").doubles[0], 9);
  EXPECT_EQ(Value(*part, "z").doubles[0], 12);
  EXPECT_TRUE(ErrorTexts().empty());
  EXPECT_EQ(interp_.GetStackHeight(), 0);
}

// The equation and the ordinary expression must address a[1][2] alike, as element 1 * 3 + 2 = 5;
// otherwise r would read a zero.
TEST_F(ScriptEquationTest, ArrayElementOfAnEquationIsTheOneTheScriptReads) {
  auto part = Compiled("Board", "double a[2][3], r; 2 * a[1][2] = 10; r = a[1][2] + 0;");
  EXPECT_EQ(Value(*part, "a").doubles, (std::vector<double>{0, 0, 0, 0, 0, 5}));
  EXPECT_EQ(Value(*part, "r").doubles[0], 5);
}

TEST_F(ScriptEquationTest, ContradictionListsTheStatementsAndReportsErrorThree) {
  auto part = Compiled("Board", "double x, y;\nx + y = 10;\nx + y = 11;");
  EXPECT_EQ(Value(*part, "x").doubles[0], 0);
  // The listing, then the report's own line; the failed run stops the compile's further runs.
  EXPECT_EQ(services.run.lines, (std::vector<std::string>{"? Board(2) x + y = 10; << 1*x+1*y = 10 >>",
                                                          "? Board(3) x + y = 11 << 1*x+1*y = 11 >>",
                                                          "Board >> 方程式計算エラー(式に矛盾があります)"}));
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"error-text:3:方程式計算エラー(式に矛盾があります)"});
}

TEST_F(ScriptEquationTest, EquationsOfTwoPartsJoinThroughAConnector) {
  auto q = Compiled("q", "double y, z; y + z = 10;");
  auto p = Compiled("p", "double x; 2 * x = 8;");
  for (TObj* part : {p.get(), q.get()}) {
    part->connectors.push_back(std::make_unique<TConnector>());
    part->connectors.back()->owner = part;
    // Item 0 is the first variable of each script, x in p and y in q, so these two become one
    // unknown.
    part->connectors.back()->valueIndex = 0;
    part->scriptData.variables[0].Value()->firstConnector = 0;
  }
  p->connectors[0]->connections.push_back(q->connectors[0].get());
  q->connectors[0]->connections.push_back(p->connectors[0].get());
  // Runs p's equation again now that the connection exists. 2 * x = 8 gives 4 for x and y, and q's
  // y + z = 10 then gives z = 6.
  interp_.Execute(*p, p->scriptData.equations[0]->codeOffset, ExecOrigin{}, ExecCause::VariableChanged);
  EXPECT_EQ(Value(*p, "x").doubles[0], 4);
  EXPECT_EQ(Value(*q, "y").doubles[0], 4);
  EXPECT_EQ(Value(*q, "z").doubles[0], 6);
  EXPECT_EQ(interp_.GetStackHeight(), 0);
}

}  // namespace
}  // namespace quillory::solver_test
