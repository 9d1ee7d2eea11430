// The full program runs the board it opens: the board window starts the run with the board and stops it
// when the window closes. The board is built here with a start script and saved as a file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/Startup.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "core/Progress.h"
#include "core/tests/Containertest.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"

namespace quillory::boardrun_test {
namespace {

class BoardRunTest : public testing::ProgramServicesTest {
 protected:
  // The board file is made before any board window opens: the whiteboard engine keeps the document of
  // the last window bound after the window and its document are gone, and a save asks it.
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    dir = new testing::TempDir;
    SaveStartScriptBoard();
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }

  // A board whose part "Starter" notes the run's start in its variable "started".
  static void SaveStartScriptBoard() {
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 320;
    root->height = 240;
    TObj* starter = TObj::CreateChild(*root, "Starter", kindControl, -1);
    starter->scriptData.script = "started = @simstart;";
    CompilePart(*starter, true);
    ASSERT_EQ(root->SaveDocument(StartScriptBoard(), false, -1), DocSaveResult::Saved);
  }
  static std::string StartScriptBoard() { return *dir / "start.krb"; }

  // The first element of the part's number variable `name`; -1 without it.
  static double Number(TObj& part, const std::string& name) {
    for (VariableEntry& e : part.scriptData.variables) {
      const TValData* v = e.Value();
      if (e.name != name || v == nullptr) continue;
      if (v->type == vtDouble && !v->doubles.empty()) return v->doubles[0];
      if (v->type == vtInt && !v->ints.empty()) return v->ints[0];
    }
    return -1;
  }

  static testing::TempDir* dir;
};
testing::TempDir* BoardRunTest::dir = nullptr;

TEST_F(BoardRunTest, OpeningRunsTheBoardAndClosingStopsIt) {
  auto board = testing::OpenShownBoard(StartScriptBoard());
  ASSERT_TRUE(board);
  EXPECT_EQ(RunService().RunningRoot(), board->document);
  EXPECT_TRUE(ModeFlags().BoardRunning);
  // The exit item asks the run to stop; the engine's next tick stops it and ends the board.
  board->window->Exit1Click();
  RunTimerTick();
  EXPECT_EQ(RunService().RunningRoot(), nullptr);
  EXPECT_EQ(board->window->RootDocument, nullptr);
  EXPECT_FALSE(ModeFlags().BoardRunning);
  // Nothing holds message pumping back after the window is gone.
  EXPECT_EQ(ProgressGlobals().pumpLock, 0);
  Startup().ExitMode = 0;
}

TEST_F(BoardRunTest, StartScriptRunsWhenTheBoardOpens) {
  auto board = testing::OpenShownBoard(StartScriptBoard());
  ASSERT_TRUE(board);
  EXPECT_EQ(Number(*board->document->FindChild("Starter"), "started"), 1);
}

}  // namespace
}  // namespace quillory::boardrun_test
