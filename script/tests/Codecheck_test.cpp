/*
 * Runs CheckCode over statement code from two sources and compares its verdict, fault text and
 * list of statement starts with what is expected. Scripts put through CompilePart must pass and
 * stay word for word the same. Word lists built by hand are planted in a part next to a small
 * variable table, constant lists, an equation block and an event binding, and must pass or be
 * refused with the right fault. Both halves share a fixture that makes a board root and resets the
 * global compile state around a test. Expected starts come from CodeWalker.
 */
#include "script/Codecheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "tests/fakes/RecordingScriptReports.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::codecheck_test {
namespace {

std::vector<int32_t> WalkedStarts(const std::vector<uint32_t>& code) {
  std::vector<int32_t> starts;
  CodeWalker walker(code);
  while (const auto start = walker.Next()) starts.push_back(static_cast<int32_t>(*start));
  return starts;
}

// Holds the board that the parts under test hang from. The fakes are declared before root, so they
// are built first and destroyed last, and parts are made and freed while the services stand.
class CodeCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The compile state is global to the process, so a flag or list left by an earlier test would
    // otherwise reach into this one.
    TheCompileState() = CompileState();
    root = TObj::CreateRoot("Board", kindControl);
  }
  void TearDown() override {
    root.reset();
    TheCompileState() = CompileState();
  }

  // Creates a child under parent, or under the root when parent is null, and stores the script
  // without compiling it. The tree owns the part, so the reference is good until TearDown frees
  // root.
  TObj& Part(const std::string& name, const std::string& script, TObj* parent = nullptr) {
    TObj& part = *TObj::CreateChild(parent ? *parent : *root, name, kindControl, -1);
    part.scriptData.script = script;
    return part;
  }

  testing::RecordingServices services;
  testing::RecordingScriptReports reports;
  std::unique_ptr<TObj> root;
};

// --- Code the compiler made ---

struct ScriptRow {
  // Also forms the last part of the test's name, so it must be unique in its table and made of
  // letters, digits or underscores.
  const char* name;
  const char* script;
};

void PrintTo(const ScriptRow& row, std::ostream* out) { *out << row.name; }

class CompiledCode : public CodeCheckTest, public ::testing::WithParamInterface<ScriptRow> {};

// The part "P" compiles next to a sibling "S" and a child "C", so references reach other parts' variables
// and events.
TEST_P(CompiledCode, PassesUnchanged) {
  // S declares v and a three-element n, and C defines w: the names that the References row reads
  // and writes.
  TObj& sibling = Part("S", "double v; v = 1; int n[3];");
  TObj& p = Part("P", GetParam().script);
  TObj& child = Part("C", "w = 2;", &p);
  CompilePart(sibling, false);
  CompilePart(child, false);
  CompilePart(p, false);
  // Stops the row when a script fails to compile, since the code it leaves would say nothing about
  // the checker; the failure message shows the reported lines.
  ASSERT_EQ(reports.lines, std::vector<std::string>{});
  ASSERT_FALSE(p.scriptData.code.empty());

  // A copy taken before the check, so the last comparison can show that CheckCode changed no word
  // of the code it read.
  const std::vector<uint32_t> before = p.scriptData.code;
  const CodeCheckResult result = CheckCode(p);
  EXPECT_TRUE(result.ok) << result.fault;
  EXPECT_EQ(result.statementStarts, WalkedStarts(before));
  EXPECT_EQ(p.scriptData.code, before);
}

// The rows cover assignments, declarations, guards, equations, calls, references and events as the
// compiler lays them out. A new construct needs a row here, because the checker has to accept what
// the compiler emits for it.
INSTANTIATE_TEST_SUITE_P(
    Scripts, CompiledCode,
    ::testing::Values(
        ScriptRow{"Assignment", "x = y + 1;"}, ScriptRow{"QueuedAssignment", "x #= y * 2; a[1] #= 3;"},
        ScriptRow{"CompoundAssignments",
                  "x += 2; y -= x; z *= 3; w /= 2; m %= 3; b &= 1; c |= 2; d ^= 3; e <<= 1; f >>= 1;"},
        ScriptRow{"AccumulatingAssignments",
                  "s =+= a; t =-= a; u =*= a; v =/= a; q =%= a; r =&= a; o =|= a; "
                  "p =^= a;"},
        ScriptRow{"FourDimensions", "double q[2][2][2][2]; q[1][1][1][1] = q[0][0][0][1] + 1;"},
        ScriptRow{"Repetition", "s = @(3); t = @ * 2; @d[1] = \"x\"; y = @d[0];"},
        ScriptRow{"Arrays", "double a[3][2]; a[1][1] = 5; a[2][0] += a[1][1]; b = a[2][1];"},
        ScriptRow{"DeclarationWithValue", "int n[4] = 2; string t[2] = \"x\";"},
        ScriptRow{"Texts", "string s; s = \"ab\" !! \"c\"; t = s + 1; u = \"\";"},
        ScriptRow{"Operators",
                  "x = -a + +b; y = !a && ~b || a; z = a == b, a != b, a < b, a <= b, a > b, "
                  "a >= b; k = a & b | a ^ b << 2 >> 1; m = a % b / 2;"},
        ScriptRow{"Conditional", "x = a > 1 ? 2 : 3; y = a ? (b ? 1 : 2) : c ? 3 : 4;"},
        ScriptRow{"ConditionalAtTheEnd", "a ? b : c;"},
        ScriptRow{"NestedConditionals",
                  "x = a ? b ? 1 : 2 : c ? 3 : d ? 4 : 5; y = (a ? b : c) + (d ? 1 : 2);"},
        ScriptRow{"If", "if (a > 1) { b = 2; } else { b = 3; }"},
        ScriptRow{"NestedIf", "if (a) { if (b) { c = 1; } d = 2; } else { e = 3; }"},
        ScriptRow{"FunctionCall", "f_1 = 0; f_2 = 0; f = f_1 * f_2; y = f(2, 3);"},
        ScriptRow{"Equations", "double x, y; x + y = 10; x - y = 2;"},
        ScriptRow{"GuardedEquation", "double x, y; if (a) { x + y = 1; } else { x + y = 2; } x - y = 3;"},
        ScriptRow{"EquationOnAnArray", "double m[2][3], x; 2*m[1][2] + x = 1; x - m[0][0] = 4;"},
        ScriptRow{"SystemVariables", "@x = @y + 1; @t = \"a\"; @r += 2;"},
        ScriptRow{"References", "@S@v = 3; y = C@w + @S@n[1]; @S@n[2] += 1; @S@n[0:1] = C@w;"},
        ScriptRow{"Ranges", "a[0:2] = 1; b = a[:]; c = a[1:];"}, ScriptRow{"Print", "?? x;"},
        ScriptRow{"Functions",
                  "y = Sin(x) + Pow(2, 3) + Rand() + Rand(2); s = Str(x, 2) !! SubString(\"abc\", 1, 2);"},
        ScriptRow{"PartFunctions",
                  "@Set(\"x\", 1); y = @Get(\"x\"); @Draw(1, 2); @S@Run(1); C@Stop; @Goto(1, 2);"},
        ScriptRow{"LineAndLoad", "Line(a, 1); Load(\"b.jpeg\", \"\");"},
        ScriptRow{"GuardedDeclarationList", "if (a) { double x, y; } else { int n[2], m; }"},
        ScriptRow{"Events", "x = @mouseclick; @S@y = @S@x + @@mousedown;"}),
    [](const ::testing::TestParamInfo<ScriptRow>& info) { return std::string(info.param.name); });

// --- Code built by hand ---

constexpr int64_t kPosition = kPositionFlag;

// Takes 64-bit values so that a row can mix negative operands with words above the signed 32-bit
// range. The cast keeps the low 32 bits: -1 becomes 0xFFFFFFFF and -4 becomes 0xFFFFFFFC.
std::vector<uint32_t> Words(std::initializer_list<int64_t> words) {
  std::vector<uint32_t> out;
  for (int64_t word : words) out.push_back(static_cast<uint32_t>(word));
  return out;
}

// One statement around `operations`: operation 0, the header, the operations, operation 1, the position
// word.
std::vector<uint32_t> Statement(std::initializer_list<int64_t> operations) {
  // The header counts the four frame words too: x = y + 2.5 below has 10 operation words, so its
  // header is 14. The first operation stands at word 2 of the statement.
  std::vector<uint32_t> out = Words({0, static_cast<int64_t>(operations.size()) + 4});
  const std::vector<uint32_t> body = Words(operations);
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), {1u, kPositionFlag});
  return out;
}

// Later statements shift by the lengths before them. kEquation fills words 0 to 9, so what follows
// it starts at word 10, the offset that several rows below use.
std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> statements) {
  std::vector<uint32_t> out;
  for (const auto& s : statements) out.insert(out.end(), s.begin(), s.end());
  return out;
}

struct CraftedRow {
  const char* name;
  std::vector<uint32_t> code;
  const char* fault;  // a part of the fault text; none when the code passes
  // Changes the part "P" after its table and lists are made; the sibling "S" holds an event binding.
  void (*arrange)(TObj& p) = nullptr;
};

void PrintTo(const CraftedRow& row, std::ostream* out) { *out << row.name; }

class CraftedCode : public CodeCheckTest, public ::testing::WithParamInterface<CraftedRow> {
 protected:
  // "P" holds the variables x (index 0) and y (index 2), the number constant 2.5, the string constant
  // "a" and equation block 0 over x with two coefficients for the statement at 0. Its table names the
  // click event of "S", whose binding runs P's statement at 0.
  TObj& Arrange() {
    TObj& sibling = Part("S", "");
    TObj& p = Part("P", "");
    ScriptData& sd = p.scriptData;
    // Code names a variable by twice its position in the table. That gives x and y, the first two
    // entries, the indices 0 and 2, the click entry 4, and makes 6 the first even index past the
    // end.
    for (const char* name : {"x", "y"}) {
      VariableEntry e;
      e.name = name;
      e.code = 0x100000;
      e.ownValue.reset(new TValData());
      e.ownValue->owner = &p;
      sd.variables.push_back(std::move(e));
    }
    VariableEntry click;
    click.name = "@mouseclick";
    click.code = static_cast<int32_t>(RefKind::Sibling) << 20 | static_cast<int32_t>(SysVarCode{17}) << 8;
    click.refName = "S";
    click.part = &sibling;
    sd.variables.push_back(std::move(click));
    // The other half of the pair: the binding sits on S but points at P's code, so a check of P
    // has to read the event lists of other parts and not just its own data.
    sibling.scriptData.events.push_back({SysVarCode{17}, &p, 0});
    sd.numberConsts = {2.5};
    sd.stringConsts = {"a"};
    sd.equations.emplace_back(new TEquationData(&p));
    sd.equations[0]->variableRefs = {0};
    // Two places, one for the factor of x and one for the right-hand side, so operation 42 on this
    // block takes two values from the stack. kEquation pushes 1 and 7 for it, which is 1*x = 7.
    sd.equations[0]->coefficients.emplace(2, 0.0);
    sd.code = GetParam().code;
    sd.codeUnverified = true;
    if (GetParam().arrange) GetParam().arrange(p);
    return p;
  }
};

TEST_P(CraftedCode, IsRefusedWithItsFault) {
  const CraftedRow& row = GetParam();
  const TObj& p = Arrange();
  const CodeCheckResult result = CheckCode(p);
  if (row.fault == nullptr) {
    EXPECT_TRUE(result.ok) << result.fault;
    EXPECT_EQ(result.statementStarts, WalkedStarts(row.code));
    EXPECT_EQ(result.fault, "");
  } else {
    EXPECT_FALSE(result.ok);
    // Looks for the row's text anywhere in the message, so a row may give just the part that
    // matters, such as "no such variable", or add the word number to pin the position as well.
    EXPECT_NE(result.fault.find(row.fault), std::string::npos) << result.fault;
    // A refused program yields no starts, not even those of sound statements before the fault.
    EXPECT_TRUE(result.statementStarts.empty());
  }
}

// x = y + 2.5: 8 x, 6 y, 4 (2.5), 116 (+), 14 (=), 2 1.
const std::vector<uint32_t> kAssignment = Statement({8, 0, 6, 2, 4, 0, 116, 14, 2, 1});
// The equation statement of block 0: two coefficients, then the solve.
const std::vector<uint32_t> kEquation = Statement({3, 1, 3, 7, 42, 0});

// Puts two watchers on x: one at word 0, where a statement starts in the rows that use this, and
// one at the offset under test. A fault therefore shows that the check reads past the first
// watcher.
void WatchAt(TObj& p, int32_t offset) {
  p.scriptData.variables[0].ownValue->watchers.emplace({ValueWatcher{&p, 0}, ValueWatcher{&p, offset}});
}

// A jump operand counts from the word after it. In ConditionalExpression operation 45 at word 4
// has the operand 4 and lands on word 6 + 4 = 10, the push of 3; operation 46 at word 8 has the
// operand 2 and lands on word 12, the drop. Both paths arrive there with one value on the stack.
// In IfVariableAndGuard 0x10002 is variable index 2 with bit 16 set, the bit that negates the
// guard's condition.
INSTANTIATE_TEST_SUITE_P(
    Passes, CraftedCode,
    ::testing::Values(
        CraftedRow{"Assignment", Join({kEquation, kAssignment}), nullptr},
        CraftedRow{"NoCode", {}, nullptr,
                   [](TObj& p) {
                     // With no words, offset 0 is not a statement start, so the equation block and
                     // the binding that point there have to go for the row to pass.
                     p.scriptData.equations.clear();
                     p.parent->FindChild("S")->scriptData.events.clear();
                   }},
        CraftedRow{"WordsAboveTheTableAreSkipped", Statement({131, 0xFFFFFFFF, 3, 1, 2, 1}), nullptr},
        CraftedRow{"EmptyText", Statement({5, -1, 5, 0, 117, 2, 1}), nullptr},
        // c ? 2 : 3 with both branches meeting at the drop.
        CraftedRow{"ConditionalExpression", Statement({3, 1, 45, 4, 3, 2, 46, 2, 3, 3, 2, 1}), nullptr},
        // c ? x : y = 1: either branch leaves a variable to store into.
        CraftedRow{"StoreAfterBranches", Statement({3, 1, 45, 4, 8, 0, 46, 2, 8, 2, 3, 1, 14, 2, 1}), nullptr},
        CraftedRow{"JumpOntoTheEnd", Statement({3, 1, 45, 4, 3, 2, 2, 1}), nullptr},
        // Slots left at the end, as a declaration list leaves them.
        CraftedRow{"SlotsLeftAtTheEnd", Statement({6, 0, 6, 2, 2, 1}), nullptr},
        // A failing guard ends with none of the slots that the other path leaves.
        CraftedRow{"EndsWithDifferentSlotsLeft", Statement({43, 1, 0, 3, 1, 3, 2, 2, 1}), nullptr},
        // An if-variable statement of y, then a statement guarded by its negation.
        CraftedRow{"IfVariableAndGuard",
                   Join({kEquation, Words({0, 10, 6, 0, 2, 1, 44, 2, 1, kPosition}),
                         Statement({43, 1, 0x10002, 8, 0, 3, 1, 14, 2, 1})}),
                   nullptr},
        CraftedRow{"FunctionCall", Join({kEquation, Statement({3, 1, 3, 2, 47, 0, 2, 0, 2, 2, 1})}), nullptr},
        CraftedRow{"PartReferences", Join({kEquation, Statement({115, -1, 115, 4, 116, 2, 1})}), nullptr},
        CraftedRow{"WatchersAndBindingsAtLaterStatements", Join({kEquation, kAssignment}), nullptr,
                   [](TObj& p) {
                     WatchAt(p, 10);
                     p.parent->FindChild("S")->scriptData.events.push_back({SysVarCode{17}, &p, 10});
                   }},
        CraftedRow{"InactiveWatcherAndBinding", kEquation, nullptr, [](TObj& p) {
                     // An offset of -1 is accepted as naming no statement, unlike other offsets
                     // that are not a start.
                     WatchAt(p, -1);
                     p.parent->FindChild("S")->scriptData.events.push_back({SysVarCode{17}, &p, -1});
                   }}),
    [](const ::testing::TestParamInfo<CraftedRow>& info) { return std::string(info.param.name); });

// Several rows lie one step past a limit that a passing row touches: JumpOntoTheEnd reaches
// operation 1 at word 10 with an operand of 4, while JumpPastTheStatement uses 5 and hits the
// position word. JumpBack aims at word 8 - 4 = 4, where an operation does start, and is refused
// for its direction. In BranchesDisagree the jump reaches word 10 with an empty stack, the other
// path with two values. In IfVariableReachedByAJump the depths agree, but the jump skips the drop
// that leaves the condition value.
INSTANTIATE_TEST_SUITE_P(
    Faults, CraftedCode,
    ::
        testing::
            Values(
                // Statement frames.
                CraftedRow{"LengthPastTheEnd", Words({0, 9, 1, kPosition}),
                           "code word 0: no statement starts here"},
                CraftedRow{"LengthBelowFour", Words({0, 3, 1, kPosition}),
                           "code word 0: no statement starts here"},
                CraftedRow{"NoStatementStart", Join({kEquation, Words({5, 4, 1, kPosition})}),
                           "code word 10: no statement starts here"},
                CraftedRow{"TrailingWord", Join({kEquation, Words({0})}),
                           "code word 10: no statement starts here"},
                CraftedRow{"NoEndOperation", Words({0, 4, 2, kPosition}),
                           "code word 2: the statement does not end here"},
                CraftedRow{"NoPositionWord", Words({0, 4, 1, 7}), "code word 3: no position word"},
                CraftedRow{"StatementStartInside", Statement({0, 4}),
                           "code word 2: a statement start inside"},
                // Operands inside their statement.
                CraftedRow{"OperandPastTheStatement", Statement({3, 1, 7, 0}),
                           "code word 4: operands run past"},
                CraftedRow{"ListPastTheStatement", Statement({43, 3, 0}), "code word 2: operands run past"},
                // Indices.
                CraftedRow{"NumberConstant", Statement({4, 1, 2, 1}), "code word 3: no such number constant"},
                CraftedRow{"StringConstant", Statement({5, 1, 2, 1}), "code word 3: no such string constant"},
                CraftedRow{"StringConstantBelowEmpty", Statement({5, -2, 2, 1}), "no such string constant"},
                CraftedRow{"VariablePastTheTable", Statement({6, 6, 2, 1}), "code word 3: no such variable"},
                CraftedRow{"VariableNotFirstOfAPair", Statement({6, 1, 2, 1}), "no such variable"},
                CraftedRow{"NegativeVariable", Statement({8, -2, 2, 1}), "no such variable"},
                CraftedRow{"ArgumentVariable", Statement({3, 1, 47, 0, 1, 6, 2, 1}),
                           "code word 7: no such variable"},
                CraftedRow{"EquationBlock", Statement({42, 1}), "code word 3: no such equation block"},
                CraftedRow{"GuardCondition", Statement({43, 1, 6}), "code word 4: no such if-variable"},
                CraftedRow{"IfVariable", Words({0, 10, 3, 1, 2, 1, 44, 0x10006, 1, kPosition}),
                           "no such if-variable"},
                CraftedRow{"PartReference", Statement({115, -2, 2, 1}),
                           "code word 3: no such part reference"},
                // Counts.
                CraftedRow{"NegativeDrop", Statement({3, 1, 2, -1}), "code word 5: count out of range"},
                CraftedRow{"IndexCountAboveAByte", Statement({7, 0, 256, 2, 1}),
                           "code word 4: count out of range"},
                CraftedRow{"FiveDimensions", Statement({3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 12, 0, 5, 2, 1}),
                           "code word 14: count out of range"},
                // Jumps.
                CraftedRow{"JumpPastTheStatement", Statement({3, 1, 45, 5, 3, 2, 2, 1}),
                           "code word 4: jump outside"},
                CraftedRow{"JumpBack", Statement({3, 1, 3, 1, 46, -4, 2, 2}), "code word 6: jump outside"},
                CraftedRow{"JumpIntoAnOperand", Statement({3, 1, 45, 3, 3, 2, 2, 1}),
                           "code word 4: jump into the middle of an operation"},
                // Stack effects.
                CraftedRow{"OperatorBelowTheOwnSlot", Statement({3, 1, 116, 2, 1}),
                           "code word 4: pops below"},
                CraftedRow{"DropBelowTheOwnSlot", Statement({3, 1, 2, 2}), "code word 4: pops below"},
                CraftedRow{"SolveBelowTheOwnSlot", Statement({3, 1, 42, 0}), "code word 4: pops below"},
                CraftedRow{"StoreWithoutTarget", Statement({3, 1, 14, 2, 1}), "code word 4: pops below"},
                CraftedRow{"BranchesDisagree", Statement({3, 1, 45, 4, 3, 5, 3, 6, 2, 1}),
                           "code word 10: stack depths disagree"},
                CraftedRow{"StoreIntoAConstant", Statement({3, 1, 3, 2, 14, 2, 1}),
                           "code word 6: a store with no variable below its value"},
                CraftedRow{"StoreIntoABranchValue",
                           Statement({3, 1, 45, 4, 8, 0, 46, 2, 3, 5, 3, 1, 15, 2, 1}),
                           "code word 14: a store with no variable below its value"},
                CraftedRow{"CompoundStoreIntoItsValue", Statement({9, 0, 3, 1, 116, 3, 1, 123, 2, 1}),
                           "code word 9: a store with no variable below its value"},
                CraftedRow{"MoreValuesThanTheStackHolds", [] {
                     // A push takes two words and the first one follows the two opening frame
                     // words, so push n, counted from 0, stands at word 2 + 2n. The fault at word
                     // 2050 is thus push 1024, the first one too many.
                     std::vector<uint32_t> pushes;
                     for (int32_t i = 0; i < TExecDM::kStackSize + 1; ++i) pushes.insert(pushes.end(), {3, 1});
                     std::vector<uint32_t> code = Words({0, static_cast<int64_t>(pushes.size()) + 4});
                     code.insert(code.end(), pushes.begin(), pushes.end());
                     code.insert(code.end(), {1, kPositionFlag});
                     return code;
                   }(), "code word 2050: more values than the stack holds"},
        // The condition value of an if-variable is the slot the drop just before it left.
                CraftedRow{"IfVariableWithoutDrop", Words({0, 8, 3, 1, 44, 0, 1, kPosition}),
                           "code word 4: no condition value left above the stack"},
                CraftedRow{"IfVariableAfterEmptyDrop", Words({0, 8, 2, 0, 44, 0, 1, kPosition}),
                           "code word 4: no condition value left above the stack"},
                CraftedRow{"IfVariableReachedByAJump",
                           Words({0, 14, 3, 1, 45, 4, 3, 1, 2, 1, 44, 0, 1, kPosition}),
                           "code word 10: no condition value left above the stack"},
                // Entries into the code.
                CraftedRow{"EquationBlockOffset", Join({kEquation, kAssignment}),
                           "equation block 0 names no statement",
                           [](TObj& p) { p.scriptData.equations[0]->codeOffset = 2; }},
                CraftedRow{"EquationBlockVariable", kEquation, "equation block 0 names no variable",
                           [](TObj& p) {
                             // The first reference is still good, so the row shows that the check
                             // reads on in the list. Index 6 lies past the table, whose last entry
                             // has index 4.
                             p.scriptData.equations[0]->variableRefs = {0, 6};
                           }},
                CraftedRow{"WatcherOffset", Join({kEquation, kAssignment}),
                           "a watcher of x names no statement start", [](TObj& p) { WatchAt(p, 12); }},
                CraftedRow{"EventBindingOffset", Join({kEquation, kAssignment}),
                           "an event binding on S names no statement start",
                           [](TObj& p) { p.parent->FindChild("S")->scriptData.events[0].entry = 11; }},
                CraftedRow{
                    "BindingOnTheDocument", kEquation, "an event binding on Board names no statement start",
                    [](TObj& p) {
                      // This binding sits on the root itself and not on a sibling. Word 4 is the
                      // second push of kEquation: an operation starts there, but no statement
                      // does.
                      p.root->scriptData.events.push_back({SysVarCode{26}, &p, 4});
                    }}),
    [](const ::testing::TestParamInfo<CraftedRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::codecheck_test
