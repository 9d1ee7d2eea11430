// What the installed run engine answers the subsystems below it about its state: the part that holds
// the pointer's modes, the export view, the connector a new figure offers, the pointer's sizing choice,
// the activation of other windows, and the programs a board queued for after its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/tests/Containertest.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "script/tests/Scripttree.h"
#include "tests/Filewatch.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::runanswers_test {
namespace {

using testing::ScriptTree;

// The compiler names every answer the engine leaves out.
static_assert(!std::is_base_of_v<NullRunServices, TSimMainF>);

class RunAnswers : public ::testing::Test {
 protected:
  RunServices& Run() { return RunService(); }

  ScriptTree tree;
  TSimMainF engine;
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
};

TEST_F(RunAnswers, TheActivePartHoldsTheMouseModesAndTheTablesInput) {
  TObj& selected = tree.Part("Selected", "");
  TObj& button = tree.Part("Button", "");
  button.anim.mouseModes = 3;
  EXPECT_EQ(button.GetActiveMouseMode(), 3);
  engine.activePart = &selected;
  EXPECT_EQ(Run().HeldPart(), &selected);
  EXPECT_EQ(Run().RunFocusPart(), &selected);
  // Another part's mouse mode waits until the active part is let go; the active part keeps its own.
  EXPECT_EQ(button.GetActiveMouseMode(), 0);
  engine.activePart = &button;
  EXPECT_EQ(button.GetActiveMouseMode(), 3);
  engine.activePart = nullptr;
  EXPECT_EQ(Run().HeldPart(), nullptr);
  EXPECT_EQ(Run().RunFocusPart(), nullptr);
  EXPECT_EQ(button.GetActiveMouseMode(), 3);
}

TEST_F(RunAnswers, TheExportViewIsTheViewZoomUntilTheOfflineRunEnds) {
  double rect[4] = {-1, -1, -1, -1};
  EXPECT_FALSE(Run().ViewZoomRect(rect));
  const double view[4] = {0.25, 0.125, 0.75, 0.625};
  Run().SetExportView(view);
  ASSERT_TRUE(Run().ViewZoomRect(rect));
  EXPECT_EQ(std::vector<double>(rect, rect + 4), std::vector<double>(view, view + 4));
  engine.BeginOfflineRun(*tree.root, 0);
  // A new offline run starts without a view until the session gives it one.
  EXPECT_FALSE(Run().ViewZoomRect(rect));
  Run().SetExportView(view);
  EXPECT_TRUE(Run().ViewZoomRect(rect));
  engine.EndOfflineRun();
  EXPECT_FALSE(Run().ViewZoomRect(rect));
}

TEST_F(RunAnswers, ScriptLinesGoToTheExportedBoardOnlyDuringAnOfflineRun) {
  EXPECT_FALSE(Run().ScriptDrawsOnRunBoard());
  engine.BeginOfflineRun(*tree.root, 0);
  EXPECT_TRUE(Run().ScriptDrawsOnRunBoard());
  engine.EndOfflineRun();
  EXPECT_FALSE(Run().ScriptDrawsOnRunBoard());
}

TEST_F(RunAnswers, TheDraggedConnectorLastsUntilALeftReleaseOrItsPartGoes) {
  TObj& figure = tree.Part("Figure", "");
  auto connector = std::make_unique<TConnector>();
  connector->owner = &figure;
  Run().SetDraggedConnector(connector.get());
  EXPECT_EQ(Run().DraggedConnector(), connector.get());
  engine.runActive = true;
  engine.PointerDown(10, 10, nullptr, tree.root.get(), 0, 0, 0, 1, 1, nullptr);
  engine.PointerUp(10, 10, 0, tree.root.get(), 0, 0, nullptr);
  EXPECT_EQ(Run().DraggedConnector(), nullptr);

  Run().SetDraggedConnector(connector.get());
  Run().PartDeleted(tree.Part("Other", ""));
  EXPECT_EQ(Run().DraggedConnector(), connector.get());
  Run().PartDeleted(figure);
  EXPECT_EQ(Run().DraggedConnector(), nullptr);
  engine.runActive = false;
}

TEST_F(RunAnswers, TheBoardWindowsReleaseLeavesTheSizingChoiceUndecided) {
  for (const int32_t decided : {-1, 1}) {
    engine.mousePointer.Decision = decided;
    Run().ResetSizingChoice();
    EXPECT_EQ(engine.mousePointer.Decision, 0) << decided;
  }
}

TEST_F(RunAnswers, AnActivatedWindowGoesToTheTopOfTheTopmostWindows) {
  testing::RecordingUiHost ui;
  const platform::WindowId box =
      ui.CreateMessageBox(platform::MsgType::Information, platform::MsgButtons::Ok, "");
  ASSERT_NE(ui.FindBox(box), nullptr);
  ui.SetStayOnTop(box, false);
  Run().FormActivate(box);
  EXPECT_TRUE(ui.FindBox(box)->stayOnTop);
}

// --- Programs queued for after the end ---

class QueuedPrograms : public RunAnswers {
 protected:
  void SetUp() override {
    std::ofstream program(dir / "note");
    program << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (dir / "ran") << "\"\n";
    program.close();
    std::filesystem::permissions(dir / "note", std::filesystem::perms::owner_all);
  }

  testing::TempDir dir;
  TFileM files{TFileM::kMinBudget};
  TFileM* previousFiles = InstallFileM(&files);
  ~QueuedPrograms() override { InstallFileM(previousFiles); }
};

TEST_F(QueuedPrograms, StartInTheirOrderWhenTheBoardEnds) {
  files.QueueCommand(dir / "note", "first");
  files.QueueCommand(dir / "note", "second");
  Run().StartQueuedPrograms();
  EXPECT_TRUE(files.commandQueue().empty());
  // Each program appends once it runs: both ran, whichever finished first.
  EXPECT_EQ(testing::LinesOnceWritten(dir / "ran", 2), (std::multiset<std::string>{"first", "second"}));
}

TEST_F(QueuedPrograms, TheOneTheCommandThreadStartedIsLeftToIt) {
  files.QueueCommand(dir / "note", "thread");
  files.FileTimerTimer();
  ASSERT_NE(files.commandThread(), nullptr);
  files.QueueCommand(dir / "note", "after");
  Run().StartQueuedPrograms();
  EXPECT_EQ(files.commandQueue(), (std::vector<std::string>{dir / "note", "thread"}));
  EXPECT_EQ(testing::LinesOnceWritten(dir / "ran", 2), (std::multiset<std::string>{"thread", "after"}));
  files.commandThread()->WaitFinished(120000);
}

}  // namespace
}  // namespace quillory::runanswers_test
