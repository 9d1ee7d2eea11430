#include "script/Exec.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "platform/Serviceslot.h"
#include "script/Compiler.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "script/Scriptservices.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory {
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
  // The user variable `name` of `part`; none when it has no such entry.
  static TValData* Value(TObj& part, const std::string& name) {
    for (VariableEntry& e : part.scriptData.variables)
      if (EntrySysCode(e.code) == 0 && e.name == name && e.Value()) return e.Value();
    return nullptr;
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
// commits nothing; the next statement runs normally.
TEST_F(ExecTest, AFaultEndsOnlyItsOwnStatement) {
  // Number texts keep their exponent below 200; written out, the constant is 1e308.
  const std::string big = "1" + std::string(308, '0');
  TObj& a = Part("A", "w = y + 1;\ny = " + big + " + " + big + ";\nz = 2;\n");
  CompilePart(a, false);
  const std::vector<int32_t> s = Statements(a);
  Run(a, s[0]);
  Run(a, s[1]);
  EXPECT_EQ(Errors(), Lines{"4:ランタイムエラー 浮動小数点オーバーフロー"});
  EXPECT_EQ(a.scriptData.code[static_cast<size_t>(s[1]) + kHeaderWord] & StatementHeader::kStateBits, 0u);
  EXPECT_EQ(interp().GetStackHeight(), 0);
  Run(a, s[2]);
  EXPECT_EQ(Text(a, "z"), "2");
  EXPECT_EQ(Text(a, "w"), "1");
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
  EXPECT_EQ(services.run.lines,
            c.logged ? Lines{"Board/A >> 関係式の呼び出しｴﾗｰが発生しました。"} : Lines{});
}

INSTANTIATE_TEST_SUITE_P(Entries, StaleEntryTest,
                         ::testing::Values(StaleCase{"InsideAStatement", 2, false, true},
                                           StaleCase{"HeaderWord", 1, false, true},
                                           StaleCase{"PastTheCode", 1000, false, true},
                                           StaleCase{"InThePlayer", 2, true, false},
                                           StaleCase{"Negative", -1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory
