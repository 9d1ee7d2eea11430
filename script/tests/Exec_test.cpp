#include "script/Exec.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "platform/Serviceslot.h"
#include "script/Bindings.h"
#include "script/Codecheck.h"
#include "script/Compiler.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "script/Scriptservices.h"
#include "script/tests/Scripttree.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::exec_test {
namespace {

using Lines = std::vector<std::string>;

// Parts whose scripts compile with the compile driver and run in a real interpreter, events and
// watchers included; the run engine, dialogs, hub and tables are recorded, the clock moves by hand.
class ExecTest : public ::testing::Test {
 protected:
  ExecTest() {
    TheCompileState() = CompileState();
    InstallExecDM(interp_.get());
  }
  ~ExecTest() override {
    root.reset();
    InstallExecDM(nullptr);
    ModeFlags().player = false;
    TheCompileState() = CompileState();
  }

  TObj& Part(const std::string& name, const std::string& script) {
    TObj& part = *TObj::CreateChild(*root, name, kindControl, -1);
    part.scriptData.script = script;
    return part;
  }
  static TValData* Value(TObj& part, const std::string& name) {
    return testing::ScriptTree::Value(part, name);
  }
  static std::string Text(TObj& part, const std::string& name) { return part.scriptData.VariableText(name); }
  // The code offsets of `part`'s statements.
  static std::vector<int32_t> Statements(const TObj& part) {
    std::vector<int32_t> starts;
    CodeWalker walker(part.scriptData.code);
    while (auto at = walker.Next()) starts.push_back(static_cast<int32_t>(*at));
    return starts;
  }
  // The run-time errors reported, "<code>:<text>" each.
  Lines Errors() const {
    Lines errors;
    for (const std::string& call : services.log.Starting({"error-text:"}))
      if (call.size() > 11) errors.push_back(call.substr(11));
    return errors;
  }
  void Run(TObj& part, int32_t statement, ExecCause cause = ExecCause::Compiled) {
    interp().Execute(part, statement, ExecOrigin{}, cause);
  }
  TExecDM& interp() { return *interp_; }

  testing::RecordingServices services;
  testing::ManualClock clock;

 private:
  ScriptLanguageServices script_;
  CompilerReports reports_;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot_{&script_};
  platform::ScopedService<ScriptReportSlot, ScriptReports> reportSlot_{&reports_};
  std::unique_ptr<TExecDM> interp_ = std::make_unique<TExecDM>();

 protected:
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
};

TEST_F(ExecTest, CompiledStatementRunsAndStores) {
  root->scriptData.script = "x = 1 + 2";
  CompilePart(*root, true);
  const TValData* x = root->scriptData.variables[0].Value();
  ASSERT_EQ(x->type, vtDouble);
  EXPECT_EQ(x->doubles[0], 3.0);
  EXPECT_EQ(interp().GetStackHeight(), 0);
}

TEST_F(ExecTest, RunningLeavesEveryHeaderAsTheCompilerWroteIt) {
  TObj& a = Part("A", "y = x + 1;\nx = 2;\nx = x + 1;\n");
  CompilePart(a, false);
  const std::vector<uint32_t> before = a.scriptData.code;
  for (int32_t s : Statements(a)) Run(a, s);
  // x = 2 ran y's statement and x's increment as watchers; the last statement adds one more.
  EXPECT_EQ(Text(a, "x"), "4");
  EXPECT_EQ(Text(a, "y"), "5");
  EXPECT_EQ(a.scriptData.code, before);
  EXPECT_EQ(interp().GetStackHeight(), 0);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ExecTest, AStatementThatTriggersItselfRunsOncePerStart) {
  // It reads x, so it watches x: its own commit asks for it again while it runs.
  TObj& a = Part("A", "x = x + 1;\n");
  CompilePart(a, true);
  EXPECT_EQ(Text(a, "x"), "1");
  Run(a, 0);
  EXPECT_EQ(Text(a, "x"), "2");
  EXPECT_EQ(a.scriptData.code[kHeaderWord] & StatementHeader::kStateBits, 0u);
}

TEST_F(ExecTest, ACommittedChangeRunsTheWatchersInDocumentOrder) {
  TObj& a = Part("A", "y = x + 10;\nz = y + 100;\nx = 5;\n");
  CompilePart(a, true);
  EXPECT_EQ(Text(a, "y"), "15");
  EXPECT_EQ(Text(a, "z"), "115");
}

// A fault in an operation ends its statement with error 4, clears the state bits of its header and
// commits nothing of what it stored; the stored variable still notifies when it next changes.
TEST_F(ExecTest, AFaultEndsOnlyItsOwnStatement) {
  // Number texts keep their exponent below 200; written out, the constant is 1e308.
  const std::string big = "1" + std::string(308, '0');
  TObj& a = Part("A", "v = y + 1;\ny = 3, q = " + big + " + " + big + ";\ny = 4;\n");
  CompilePart(a, false);
  const std::vector<int32_t> s = Statements(a);
  Run(a, s[0]);
  Run(a, s[1]);
  EXPECT_EQ(Errors(), Lines{"4:ランタイムエラー 浮動小数点オーバーフロー"});
  EXPECT_EQ(a.scriptData.code[static_cast<size_t>(s[1]) + kHeaderWord] & StatementHeader::kStateBits, 0u);
  EXPECT_EQ(interp().GetStackHeight(), 0);
  EXPECT_EQ(Text(a, "y"), "3");
  EXPECT_EQ(Text(a, "v"), "1");
  Run(a, s[2]);
  EXPECT_EQ(Text(a, "v"), "5");
}

// Entries that are no statement start of the part's current code (a stale binding or watcher) run
// nothing; the message names the part, except in the player and for a negative entry.
struct StaleCase {
  const char* name;
  int32_t entry;
  bool player;
  bool logged;
};

class StaleEntryTest : public ExecTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleEntryTest, RunsNothing) {
  const StaleCase& c = GetParam();
  TObj& a = Part("A", "x = 1;\ny = 2;\n");
  CompilePart(a, false);
  ModeFlags().player = c.player;
  const int32_t entry = c.entry == 1000 ? static_cast<int32_t>(a.scriptData.code.size()) : c.entry;
  Run(a, entry);
  EXPECT_EQ(Text(a, "x"), "0");
  EXPECT_EQ(Text(a, "y"), "0");
  EXPECT_EQ(services.run.lines, c.logged ? Lines{"Board/A >> 関係式の呼び出しｴﾗｰが発生しました。"} : Lines{});
}

INSTANTIATE_TEST_SUITE_P(Entries, StaleEntryTest,
                         ::testing::Values(StaleCase{"InsideAStatement", 2, false, true},
                                           StaleCase{"HeaderWord", 1, false, true},
                                           StaleCase{"PastTheCode", 1000, false, true},
                                           StaleCase{"InThePlayer", 2, true, false},
                                           StaleCase{"Negative", -1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A library operation takes its operands as the opcode table says, references and their indices
// included, and leaves one value in their place for the rest of the statement.
struct PlaceholderCase {
  const char* name;
  const char* script;
  const char* y;
};

class PlaceholderTest : public ExecTest, public ::testing::WithParamInterface<PlaceholderCase> {};

TEST_P(PlaceholderTest, LeavesOneValue) {
  TObj& a = Part("A", GetParam().script);
  CompilePart(a, true);
  EXPECT_EQ(Text(a, "y"), GetParam().y);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(interp().GetStackHeight(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Library, PlaceholderTest,
    ::testing::Values(PlaceholderCase{"OneArgument", "y = Sin(2) + 5;", "5.90929742682568"},
                      PlaceholderCase{"TwoArguments", "y = Pow(2, 3) + 1;", "9"},
                      PlaceholderCase{"ThreeArguments", "y = 7 + SubString(\"abc\", 1, 2);", "7"},
                      PlaceholderCase{"NoArgument", "y = Rand() * 0 + 2;", "2"},
                      PlaceholderCase{"VariableArgument", "x = 4;\ny = Sqrt(x) + 3;", "5"}),
    [](const auto& info) { return std::string(info.param.name); });

// A chain of watchers nests one statement inside the other; commits above the stack height of 768 are
// refused with error 6 and leave no change mark behind, so the stopped variable notifies next time.
TEST_F(ExecTest, NestingLimitStopsTheCommitAndKeepsTheVariableNotifying) {
  constexpr int kChain = 800;
  std::string script;
  for (int k = 1; k <= kChain; ++k)
    script += "x" + std::to_string(k) + " = x" + std::to_string(k - 1) + " + 1;\n";
  TObj& a = Part("A", script);
  CompilePart(a, false);
  const std::vector<int32_t> s = Statements(a);
  Run(a, s[0]);
  EXPECT_EQ(Errors(), Lines{"6:計算スタックオーバーフローエラー"});
  EXPECT_EQ(interp().GetStackHeight(), 0);
  for (const VariableEntry& e : a.scriptData.variables) EXPECT_EQ(e.code & kEntryChanged, 0) << e.name;
  // The last variable stored is the one whose commit was refused: its watcher never ran.
  int last = 1;
  while (last < kChain && Text(a, "x" + std::to_string(last + 1)) != "0") ++last;
  ASSERT_LT(last, kChain);
  EXPECT_EQ(Text(a, "x" + std::to_string(last)), std::to_string(last));
  Value(a, "x" + std::to_string(last - 1))->doubles[0] = 1000;
  Run(a, s[static_cast<size_t>(last - 1)]);
  EXPECT_EQ(Text(a, "x" + std::to_string(last + 1)), "1002");
  EXPECT_EQ(Text(a, "x" + std::to_string(kChain)), std::to_string(1001 + kChain - last));
}

// What the commit of a system variable announces, always with the scratch part "ExecDM" as sender.
struct SystemCase {
  const char* name;
  SysVarCode code;
  uint8_t kind;
  Lines calls;
};

class ApplySystemVariableTest : public ::testing::TestWithParam<SystemCase> {
 protected:
  testing::RecordingServices services;
};

TEST_P(ApplySystemVariableTest, AnnouncesTheProperty) {
  const SystemCase& c = GetParam();
  auto interp = std::make_unique<TExecDM>();
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj& a = *TObj::CreateChild(*root, "A", c.kind, -1);
  testing::BindAllEvents(a);
  if (c.kind == kindTable) a.kindData = std::make_unique<KindData>();
  services.log.Clear();
  interp->ApplySystemVariable(a, c.code);
  EXPECT_EQ(services.log.Starting({"notice:", "event:", "announce-cells:", "textnotice:"}), c.calls);
  EXPECT_EQ(interp->ScratchPart().name, "ExecDM");
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ApplySystemVariableTest,
    ::testing::Values(
        SystemCase{"X", SysVarCode::X, kindControl, {"event:A:2", "notice:A:2:ExecDM:none:-1"}},
        SystemCase{"DataOfATable", SysVarCode::Data, kindTable, {"announce-cells:ExecDM"}},
        SystemCase{"DataOfAnotherPart", SysVarCode::Data, kindControl, {"event:A:14"}},
        SystemCase{"Width", SysVarCode::Width, kindControl, {"notice:A:7:ExecDM:none:-1", "event:A:7"}},
        SystemCase{"Error", SysVarCode::Error, kindControl, {"notice:A:43:ExecDM:none:-1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExecTest, TraceLinesShowTheNestingDepth) {
  TObj& a = Part("A", "y = x + 1;\nz = y + 1;\nx = 2;\n");
  CompilePart(a, false);
  services.run.traceOn = true;
  Run(a, Statements(a)[2]);
  ASSERT_EQ(services.run.lines.size(), 3u);
  const Lines prefixes{"|-Board/A(3)", "|-|-Board/A(1)", "|-|-|-Board/A(2)"};
  for (size_t k = 0; k < prefixes.size(); ++k)
    EXPECT_EQ(services.run.lines[k].rfind(prefixes[k], 0), 0u) << services.run.lines[k];
  EXPECT_EQ(Text(a, "z"), "4");
}

// The nested calls see their callers in the frame records; a returning call clears its own.
class FrameSpy final : public CompilerReports {
 public:
  explicit FrameSpy(TExecDM& interp) : interp_(interp), previous_(ScriptReportSlot::Install(this)) {}
  ~FrameSpy() override { ScriptReportSlot::Install(previous_); }
  void Execute(TObj& part, int32_t codeOffset, TValData* origin, ExecCause cause) override {
    std::string chain;
    for (int32_t k = 0; k < interp_.GetStackHeight(); ++k) {
      const ExecFrame& f = interp_.Frame(k);
      if (f.part)
        chain += f.part->name + ":" + std::to_string(f.statement) + ":" +
                 std::to_string(static_cast<int32_t>(f.cause)) + (f.origin.value ? ":value" : "") + " ";
    }
    chains.push_back(chain);
    CompilerReports::Execute(part, codeOffset, origin, cause);
  }
  Lines chains;

 private:
  TExecDM& interp_;
  ScriptReports* previous_;
};

TEST_F(ExecTest, FrameRecordsHoldTheChainOfCallers) {
  TObj& a = Part("A", "y = x + 1;\nz = y + 1;\nx = 2;\n");
  CompilePart(a, false);
  const std::vector<int32_t> s = Statements(a);
  FrameSpy spy(interp());
  Run(a, s[2]);
  const std::string outer = "A:" + std::to_string(s[2]) + ":200 ";
  EXPECT_EQ(spy.chains, (Lines{outer, outer + "A:" + std::to_string(s[0]) + ":0:value "}));
  for (int32_t k = 0; k < 8; ++k) {
    EXPECT_EQ(interp().Frame(k).part, nullptr);
    EXPECT_EQ(interp().Frame(k).statement, -1);
  }
}

// With the part-information window open and watching, every committed variable is reported with the
// stack height of its commit; the player has no such window.
struct WatchCase {
  const char* name;
  bool window;
  bool watchList;
  bool player;
  bool reported;
};

class WatchReportTest : public ExecTest, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(WatchReportTest, ReportsCommittedVariables) {
  const WatchCase& c = GetParam();
  TObj& a = Part("A", "y = x + 1;\nx = 2;\n");
  CompilePart(a, false);
  services.dialogs.hintEditExists = c.window;
  services.dialogs.watchList = c.watchList;
  ModeFlags().player = c.player;
  Run(a, Statements(a)[1]);
  const Lines expected{"watch:x:58100009:none:A:1", "watch:y:58100009:none:A:2"};
  EXPECT_EQ(services.log.Starting({"watch:"}), c.reported ? expected : Lines{});
}

INSTANTIATE_TEST_SUITE_P(Windows, WatchReportTest,
                         ::testing::Values(WatchCase{"Watching", true, true, false, true},
                                           WatchCase{"NoWatchList", true, false, false, false},
                                           WatchCase{"NoWindow", false, true, false, false},
                                           WatchCase{"Player", true, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Code read from a document is checked before it first runs. Code that fails is compiled again from
// its source without running; when the source fails too, the part runs nothing.
TEST_F(ExecTest, DamagedStoredCodeIsRebuiltFromItsSourceWithoutRunning) {
  TObj& a = Part("A", "x = 5;\ny = x + 1;\n");
  CompilePart(a, false);
  const std::vector<uint32_t> good = a.scriptData.code;
  a.scriptData.code[3] = 999;  // the variable index of the first store: no such pair
  a.scriptData.CodeReplaced();
  a.scriptData.codeUnverified = true;
  Run(a, 0);
  EXPECT_EQ(Text(a, "x"), "0");
  ASSERT_EQ(services.run.lines.size(), 1u);
  EXPECT_EQ(services.run.lines[0].rfind("Board/A >> ", 0), 0u);
  EXPECT_EQ(a.scriptData.code, good);
  EXPECT_FALSE(a.scriptData.codeUnverified);
  Run(a, 0);
  EXPECT_EQ(Text(a, "x"), "5");
  EXPECT_EQ(Text(a, "y"), "6");
}

TEST_F(ExecTest, DamagedCodeWhoseSourceFailsRunsNothing) {
  TObj& a = Part("A", "x = 5;\n");
  CompilePart(a, false);
  a.scriptData.script = "x = (5;\n";
  a.scriptData.code[3] = 999;
  a.scriptData.CodeReplaced();
  a.scriptData.codeUnverified = true;
  Run(a, 0);
  Run(a, 0);
  EXPECT_EQ(Text(a, "x"), "0");
  EXPECT_TRUE(a.scriptData.codeRefused);
}

// A board whose part failed to compile still runs as a tree, as a board does when it opens: the part
// that failed runs its statements up to the fault, the part compiled after it runs whole, and no code is
// taken for damaged and compiled again.
struct FailedPartCase {
  const char* name;
  const char* failing;  // "x = 1;" and then a fault
};
void PrintTo(const FailedPartCase& c, std::ostream* os) { *os << c.name; }

class FailedPartTest : public ExecTest, public ::testing::WithParamInterface<FailedPartCase> {};

TEST_P(FailedPartTest, RunsUpToItsFaultBesideAPartWithAConditional) {
  TObj& a = Part("A", GetParam().failing);
  TObj& b = Part("B", "c = 2;\nif (c > 1) { d = 3; } else { d = 4; }\n");
  CompilePartTree(*root, true);
  EXPECT_FALSE(root->scriptRegistry.empty());
  for (TObj* part : {&a, &b}) {
    const CodeCheckResult check = CheckCode(*part);
    EXPECT_TRUE(check.ok) << part->name << ": " << check.fault;
  }
  EXPECT_EQ(Text(a, "x"), "1");
  EXPECT_EQ(Text(b, "d"), "3");
  EXPECT_EQ(services.run.lines, Lines{});
  EXPECT_FALSE(a.scriptData.codeRefused);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedPartTest,
    ::testing::Values(FailedPartCase{"ConditionAfterTheFault", "x = 1;\ny = (1;\nif (x) { z = 2; }\n"},
                      FailedPartCase{"FaultInTheCondition", "x = 1;\nif (Sin(1, 2)) { z = 2; }\n"},
                      FailedPartCase{"FaultInsideBrackets", "x = 1;\ny = (1 + Sin(1, 2)) * 2;\n"},
                      FailedPartCase{"EquationAfterTheFault", "x = 1;\ny = (1;\ndouble d, e;\nd + e = 2;\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Code names a part's variables by their places in its table. When another part's compile takes out an
// implicit variable standing before them, the part's code follows its table: its statements keep writing
// their own variables, not the ones that moved into their places.
TEST_F(ExecTest, CodeFollowsItsTableWhenAnImplicitVariableBeforeItsVariablesGoes) {
  TObj& a = Part("A", "x = 5;\ny = 6;\n");
  TObj& b = Part("B", "q = @A@f;\n");
  TObj& c = Part("C", "v = @A@w;\n");
  CompilePart(b, false);  // A's table: f
  CompilePart(a, false);  // f, x, y
  CompilePart(c, false);  // f, x, y, w
  b.scriptData.script = "";
  CompilePart(b, false);  // nobody reads f: it goes, and x, y and w move down
  ASSERT_EQ(FindVariableIndex(a, "x"), 0);
  for (int32_t s : Statements(a)) Run(a, s);
  EXPECT_EQ(Text(a, "x"), "5");
  EXPECT_EQ(Text(a, "y"), "6");
  EXPECT_EQ(Text(a, "w"), "");
  EXPECT_EQ(Text(c, "v"), "0");
  EXPECT_EQ(services.run.lines, Lines{});
}

TEST_F(ExecTest, GuardTextNamesTheConditions) {
  TObj& a = Part("A", "");
  for (const char* name : {"c", "d"}) {
    VariableEntry e;
    e.name = name;
    a.scriptData.variables.push_back(std::move(e));
  }
  // 43 with two condition words (d negated), then an empty statement end.
  a.scriptData.code = {0, 8, 43, 2, 0, 0x10002, 1, kPositionFlag};
  EXPECT_EQ(interp().GetGuardText(a, 0), "if(c&&!d){");
  a.scriptData.code = {0, 6, 3, 7, 1, kPositionFlag};
  EXPECT_EQ(interp().GetGuardText(a, 0), "");
  a.scriptData.code = {0, 8, 43, 200, 0, 0x10002, 1, kPositionFlag};  // a count past the statement
  EXPECT_EQ(interp().GetGuardText(a, 0), "");
}

// A clock whose first reading (the outermost statement's start) gives `start` and every later one
// `start` + `elapsed`.
class TwoStepClock final : public Clock {
 public:
  explicit TwoStepClock(uint64_t elapsed) : elapsed_(elapsed), previous_(ClockSlot::Install(this)) {}
  ~TwoStepClock() override { ClockSlot::Install(previous_); }
  uint64_t NowMs() override { return readings_++ == 0 ? kStart : kStart + elapsed_; }
  int64_t WallSeconds() override { return 1700000000; }

 private:
  static constexpr uint64_t kStart = 5000;
  uint64_t elapsed_;
  int readings_ = 0;
  Clock* previous_;
};

// A statement repeating 200 times checks the time at its 100th repetition: the caption after the first
// second while the part-information window exists; beyond 30000 ms it stops with error 5, uncommitted,
// and its variable still notifies when it next changes. With undeclared variables the sum runs by the
// plain operations, with declared ones as a statement shape.
struct TimeCase {
  const char* name;
  uint64_t elapsed;
  bool caption;
  bool stopped;
};
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class TimeOutTest : public ExecTest, public ::testing::WithParamInterface<std::tuple<TimeCase, bool>> {};

TEST_P(TimeOutTest, StopsBeyondThirtySeconds) {
  const auto& [c, declared] = GetParam();
  TObj& a =
      Part("A", std::string(declared ? "double z[1];\ndouble s;\n" : "") + "w = s;\ns =+= z[0:199] + 1;\n");
  CompilePart(a, false);
  std::vector<int32_t> st = Statements(a);
  if (declared) {
    Run(a, st[0]);
    Run(a, st[1]);
    st.erase(st.begin(), st.begin() + 2);
  }
  services.dialogs.hintEditExists = true;
  {
    TwoStepClock clock(c.elapsed);
    Run(a, st[1]);
  }
  EXPECT_EQ(services.log.Starting({"caption:"}),
            c.caption ? Lines{"caption:関係式実行中 [Max30秒] (100/200)"} : Lines{});
  EXPECT_EQ(Errors(), c.stopped ? Lines{"5:実行時間タイムオーバー(３０秒)エラー"} : Lines{});
  EXPECT_EQ(Text(a, "s"), c.stopped ? "100" : "200");
  EXPECT_EQ(Text(a, "w"), c.stopped ? "0" : "200");
  EXPECT_EQ(a.scriptData.code[static_cast<size_t>(st[1]) + kHeaderWord] & StatementHeader::kStateBits, 0u);
  Run(a, st[1]);
  EXPECT_EQ(Text(a, "w"), "200");
}

INSTANTIATE_TEST_SUITE_P(Elapsed, TimeOutTest,
                         ::testing::Combine(::testing::Values(TimeCase{"Quick", 999, false, false},
                                                              TimeCase{"OneSecond", 1000, true, false},
                                                              TimeCase{"AtTheLimit", 30000, true, false},
                                                              TimeCase{"PastTheLimit", 30001, true, true}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Declared" : "Undeclared");
                         });

// Everything an outermost statement sets off shares its thirty seconds: once they are used up, a
// statement that a watcher would start nested in it does not start, reported once.
TEST_F(ExecTest, NestedStatementsDoNotStartOnceTheTimeIsUp) {
  TObj& a = Part("A", "y = x + 1;\nz = x + 2;\nx = 5;\n");
  CompilePart(a, false);
  {
    TwoStepClock clock(30001);
    Run(a, Statements(a)[2]);
  }
  EXPECT_EQ(Text(a, "x"), "5");
  EXPECT_EQ(Text(a, "y"), "0");
  EXPECT_EQ(Text(a, "z"), "0");
  EXPECT_EQ(Errors(), Lines{"5:実行時間タイムオーバー(３０秒)エラー"});
}

// Script functions without arguments call one another before anything else of their statement is on
// the stack, so each call nests one frame deeper: the 1024 frame records fill, the call that finds none
// free is refused with error 6, and the chain unwinds without harm to the thread's stack.
TEST_F(ExecTest, CallsNestedPastTheFrameRecordsAreRefused) {
  constexpr int kFunctions = 1100;
  std::string script;
  for (int k = 0; k <= kFunctions; ++k) {
    const std::string n = std::to_string(k);
    script += "g" + n + " = 0;\nr" + n + " = 0;\n";
    if (k < kFunctions) script += "g" + std::to_string(k + 1) + "() + g" + n + ", r" + n + " = 1;\n";
  }
  script += "g0();\n";
  TObj& a = Part("A", script);
  CompilePart(a, false);
  ASSERT_FALSE(TheCompileState().compileError);
  Run(a, Statements(a).back());
  EXPECT_EQ(interp().GetStackHeight(), 0);
  int reached = 0;
  while (reached <= kFunctions && Text(a, "r" + std::to_string(reached)) == "1") ++reached;
  EXPECT_GE(reached, 1020);
  EXPECT_LE(reached, 1024);
  const Lines errors = Errors();
  ASSERT_FALSE(errors.empty());
  for (const std::string& e : errors) EXPECT_EQ(e, "6:計算スタックオーバーフローエラー");
}

}  // namespace
}  // namespace quillory::exec_test
