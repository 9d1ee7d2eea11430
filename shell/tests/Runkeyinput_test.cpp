// Keys pressed on the real board window reach the run engine: a "@keydown" handler of a part runs with
// the key's name, and PageDown then turns the running board's page.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Reports.h"
#include "script/Scriptservices.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"

namespace quillory::runkeyinput_test {
namespace {

// The script language and the run engine as the programs install them.
class RunKeyInputTest : public ::testing::Test {
 protected:
  RunKeyInputTest() : saved_(ModeFlags()) {
    ModeFlags() = BoardModeFlags{};
    ModeFlags().BoardRunning = true;
    // A run-only board: the whiteboard engine's own keys stay out of the way.
    ModeFlags().EditingTools = false;
    InstallExecDM(&interp);
  }
  ~RunKeyInputTest() override {
    InstallExecDM(nullptr);
    ModeFlags() = saved_;
  }

  ScriptLanguageServices language;
  CompilerReports reports;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&language};
  platform::ScopedService<ScriptReportSlot, ScriptReports> reportSlot{&reports};
  TExecDM interp;
  TSimMainF engine;
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};

 private:
  BoardModeFlags saved_;
};

TEST_F(RunKeyInputTest, AKeyDownHandlerRunsAndPageDownTurnsThePage) {
  TMainForRunF window;
  TObj* document = testing::ShowRoot(window, TObj::CreateRoot("Board", kindShell));
  document->InsertPage(1, "", -1);
  engine.runningRoot = document;
  TObj* part = TObj::CreateChild(*document, "Listener", kindControl, 0);
  part->scriptData.script = "if (@keydown == \"PAGEDOWN\") { n = n + 1; }";
  CompilePart(*part, true);
  window.show();
  QTest::keyClick(&window, Qt::Key_PageDown);
  EXPECT_EQ(part->scriptData.VariableText("n"), "1");
  EXPECT_EQ(document->pagePos, 1);
}

TEST_F(RunKeyInputTest, AHandlerStoringIntoKeyDownKeepsThePage) {
  TMainForRunF window;
  TObj* document = testing::ShowRoot(window, TObj::CreateRoot("Board", kindShell));
  document->InsertPage(1, "", -1);
  engine.runningRoot = document;
  TObj* part = TObj::CreateChild(*document, "Stopper", kindControl, 0);
  part->scriptData.script = "if (@keydown == \"PAGEDOWN\") { @keydown = 1; }";
  CompilePart(*part, true);
  window.show();
  QTest::keyClick(&window, Qt::Key_PageDown);
  EXPECT_EQ(document->pagePos, 0);
}

}  // namespace
}  // namespace quillory::runkeyinput_test
