// The update pass of the board window: what defers it, how it runs the queued commands, and that the
// repaint waits for the pass after the commands.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/Startup.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Progress.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "run/Simmain.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::updatepass_test {
namespace {

// A board window whose queued commands are recorded instead of run; `onCommand` gives a command an
// effect of its own.
class CommandRecordingWindow : public TMainForRunF {
 public:
  using TMainForRunF::TMainForRunF;
  // Keeps the codes in the order they ran, over the whole test. RunOnePass compares its size
  // before and after a pass, so a test must not clear it inside a pass.
  std::vector<BoardCommand> ran;
  std::function<void(TEventData&)> onCommand;

 protected:
  // The code is recorded before the effect runs, so a command that throws from `onCommand` still
  // counts as run.
  void RunQueuedCommand(TEventData& item) override {
    ran.push_back(static_cast<BoardCommand>(item.Code));
    if (onCommand) onCommand(item);
  }
};

// The installed services are shared by a whole suite, while each test gets its own window. The
// pass flags live outside the window, so they are reset on both sides of a test to keep one test
// from deferring the next one's passes.
class UpdatePassTest : public ::testing::Test {
 protected:
  // The raw static pointer takes over ownership from the smart pointer, and TearDownTestSuite
  // deletes it. The suites derived from this fixture inherit both functions and the one pointer;
  // since suites run one after another, each installs a fresh set.
  static void SetUpTestSuite() { programServices = InstallServices().release(); }
  static void TearDownTestSuite() {
    delete programServices;
    programServices = nullptr;
  }

  void SetUp() override {
    ResetPassState();
    window = std::make_unique<CommandRecordingWindow>();
    document = testing::ShowRoot(*window, TObj::CreateRoot("Board", kindControl));
    document->width = 320;
    document->height = 240;
    // RunOnePass depends on this option: without it a repaint would leave the fast-draw flag clear
    // and be reported as "deferred".
    window->FastDrawingOption = true;
  }
  void TearDown() override {
    // The window goes first, so whatever its destruction still does to the shared flags is wiped
    // by the reset after it.
    window.reset();
    ResetPassState();
  }
  // Covers the mode flags, the progress state and the fast-draw flag, but nothing in the engine or
  // in SimMain. A test that changes those has to put them back itself.
  static void ResetPassState() {
    ModeFlags().UpdateNeeded = false;
    ModeFlags().UpdateBusy = 0;
    ProgressGlobals() = ProgressState{};
    FastDrawFlag() = false;
  }

  // Runs one pass and tells what it did: "deferred", "commands" or "repaint". A repaint is seen by the
  // fast-drawing option (set) reaching the renderers' switch (cleared before the pass).
  std::string RunOnePass() {
    FastDrawFlag() = false;
    // The repaint is checked before the command count, so a pass that did both would answer
    // "repaint". A command that fails still gives "commands", because it was recorded before it
    // threw.
    const size_t ranBefore = window->ran.size();
    window->UpdatePass();
    if (FastDrawFlag()) return "repaint";
    return window->ran.size() > ranBefore ? "commands" : "deferred";
  }

  static InstalledServices* programServices;
  TObj* document = nullptr;
  std::unique_ptr<CommandRecordingWindow> window;
};

InstalledServices* UpdatePassTest::programServices = nullptr;

// --- What defers a pass ---

struct PassHoldBack {
  std::string name;
  // `release` must undo `hold` completely: some of these states belong to the engine or to
  // SimMain, which the fixture does not reset, and would hold back later tests too.
  std::function<void(TMainForRunF&)> hold, release;
  // The value expected in UpdateNeeded after the deferred pass: true where the pass must be tried
  // again once the cause ends, false for a closing board.
  bool asksForAnotherPass;
};

std::string PassHoldBackName(const ::testing::TestParamInfo<PassHoldBack>& info) { return info.param.name; }
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const PassHoldBack& holdBack, std::ostream* out) { *out << holdBack.name; }

class UpdatePassHoldBackTest : public UpdatePassTest, public ::testing::WithParamInterface<PassHoldBack> {};

TEST_P(UpdatePassHoldBackTest, NothingRunsOrRepaintsUntilItEnds) {
  window->PostCommand(nullptr, 0, BoardCommand::bcHelp);
  // Cleared after posting, so that a set flag further down can come only from the hold or the
  // deferred pass, not from the setup.
  ModeFlags().UpdateNeeded = false;
  GetParam().hold(*window);
  EXPECT_EQ(RunOnePass(), "deferred");
  EXPECT_EQ(ModeFlags().UpdateNeeded, GetParam().asksForAnotherPass);
  // A deferred pass must leave the queue untouched; the same command is then run by the first pass
  // after the release.
  EXPECT_EQ(window->Commands().Size(), 1u);
  GetParam().release(*window);
  EXPECT_EQ(RunOnePass(), "commands");
  EXPECT_EQ(RunOnePass(), "repaint");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UpdatePassHoldBackTest,
    ::testing::Values(PassHoldBack{"RepaintUnderWay", [](TMainForRunF&) { ModeFlags().UpdateBusy = 1; },
                                   [](TMainForRunF&) { ModeFlags().UpdateBusy = 0; }, true},
                      PassHoldBack{"EngineResizingItsView", [](TMainForRunF&) { ExeDM()->PaintDepth = 1; },
                                   [](TMainForRunF&) { ExeDM()->PaintDepth = 0; }, true},
                      PassHoldBack{"RunEngineInItsSteps", [](TMainForRunF&) { SimMain()->tickBusy = true; },
                                   [](TMainForRunF&) { SimMain()->tickBusy = false; }, true},
                      PassHoldBack{"MessagePumpLocked", [](TMainForRunF&) { LockPump(); },
                                   [](TMainForRunF&) { UnlockPump(); }, true},
                      PassHoldBack{"BoardClosing", [](TMainForRunF& w) { w.BoardClosing = true; },
                                   [](TMainForRunF& w) { w.BoardClosing = false; }, false}),
    PassHoldBackName);

// --- Commands, then the repaint ---

TEST_F(UpdatePassTest, ABurstOfCommandsRunsInOnePassAndTheNextPassRepaints) {
  window->PostCommand(nullptr, 0, BoardCommand::bcHelp);
  window->PostCommand(nullptr, 0, BoardCommand::bcCopy);
  window->PostCommand(nullptr, 0, BoardCommand::bcNextPage);
  document->MarkChanged();
  // Both the posting and the change mark come before this, so the flag found set after the pass
  // was raised during the pass.
  ModeFlags().UpdateNeeded = false;

  EXPECT_EQ(RunOnePass(), "commands");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(window->ran, (std::vector{BoardCommand::bcHelp, BoardCommand::bcCopy, BoardCommand::bcNextPage}));
  EXPECT_TRUE(window->Commands().Empty());
  EXPECT_TRUE(ModeFlags().UpdateNeeded) << "the repaint is asked for";
  EXPECT_FALSE(window->runningCommands);

  EXPECT_EQ(RunOnePass(), "repaint");
  EXPECT_FALSE(ModeFlags().UpdateNeeded);
  EXPECT_EQ(ModeFlags().UpdateBusy, 0);
}

TEST_F(UpdatePassTest, ACommandPostedByACommandRunsInTheNextPass) {
  // Only bcHelp posts a follow-up. The bcCopy it queues posts nothing, so the chain ends after the
  // second pass and the third one can repaint.
  window->onCommand = [this](TEventData& item) {
    EXPECT_TRUE(window->runningCommands);
    if (item.Code == static_cast<uint8_t>(BoardCommand::bcHelp))
      window->PostCommand(nullptr, 0, BoardCommand::bcCopy);
  };
  window->PostCommand(nullptr, 0, BoardCommand::bcHelp);

  EXPECT_EQ(RunOnePass(), "commands");
  EXPECT_EQ(window->ran, std::vector{BoardCommand::bcHelp});
  // The pass takes only what was queued when it began. Running the new command at once would let
  // commands that post each other keep a pass from ending.
  EXPECT_EQ(window->CountQueuedCommands(nullptr, 0, BoardCommand::bcCopy), 1);
  EXPECT_TRUE(ModeFlags().UpdateNeeded);

  EXPECT_EQ(RunOnePass(), "commands");
  EXPECT_EQ(window->ran, (std::vector{BoardCommand::bcHelp, BoardCommand::bcCopy}));
  EXPECT_EQ(RunOnePass(), "repaint");
}

TEST_F(UpdatePassTest, AFailingCommandKeepsTheRestQueuedAndKeysBlockedUntilACleanDrain) {
  window->onCommand = [](TEventData& item) {
    if (item.Code != static_cast<uint8_t>(BoardCommand::bcHelp)) return;
    // The failure leaves the pump locked and the pointer dragging the window: the reset frees both.
    LockPump();
    throw std::runtime_error("command failed");
  };
  window->PostCommand(nullptr, 0, BoardCommand::bcHelp);
  window->PostCommand(nullptr, 0, BoardCommand::bcCopy);
  window->PostCommand(nullptr, 0, BoardCommand::bcNextPage);
  // Set by hand to stand for blocked keys. It has to survive the failing pass and be cleared by
  // the later pass that empties the queue without a failure.
  window->Commands().commandBusy = true;
  window->windowDrag = true;

  // The pass must swallow the exception itself. The inner check still compares the result, since
  // bcHelp was recorded before it threw.
  EXPECT_NO_THROW(EXPECT_EQ(RunOnePass(), "commands"));
  EXPECT_EQ(window->ran, std::vector{BoardCommand::bcHelp});
  // Of three commands, one was taken and failed, which leaves two. The failed command is not put
  // back, so the next pass starts with bcCopy.
  EXPECT_EQ(window->Commands().Size(), 2u);
  EXPECT_TRUE(window->Commands().commandBusy);
  // A pump left locked would defer every later pass, as the MessagePumpLocked case shows, and the
  // two waiting commands would never run.
  EXPECT_EQ(ProgressGlobals().pumpLock, 0);
  EXPECT_FALSE(window->windowDrag);
  EXPECT_FALSE(window->runningCommands);
  EXPECT_TRUE(ModeFlags().UpdateNeeded) << "the rest waits for the next pass";

  EXPECT_EQ(RunOnePass(), "commands");
  EXPECT_EQ(window->ran, (std::vector{BoardCommand::bcHelp, BoardCommand::bcCopy, BoardCommand::bcNextPage}));
  EXPECT_FALSE(window->Commands().commandBusy);
  EXPECT_EQ(RunOnePass(), "repaint");
}

// --- The progress phase a command left open ---

struct ProgressAfterCommands {
  std::string name;
  bool offlineRun;
  // Whether the phase the command opened is expected to be gone after the pass; it is the opposite
  // of `offlineRun` in both cases.
  bool phaseEnds;
};

std::string ProgressAfterCommandsName(const ::testing::TestParamInfo<ProgressAfterCommands>& info) {
  return info.param.name;
}
void PrintTo(const ProgressAfterCommands& c, std::ostream* out) { *out << c.name; }

class UpdatePassProgressTest : public UpdatePassTest,
                               public ::testing::WithParamInterface<ProgressAfterCommands> {};

TEST_P(UpdatePassProgressTest, EndsWithTheCommandRunUnlessAnExportRuns) {
  testing::RecordingUiHost ui;
  // The command opens a progress phase and does not close it, so any closing seen after the pass
  // is the pass's own work.
  window->onCommand = [](TEventData&) {
    SetProgressTitle("作業中", false);
    UpdateProgress("", -1);
  };
  window->PostCommand(nullptr, 0, BoardCommand::bcHelp);
  SimMain()->offlineRun = GetParam().offlineRun;
  EXPECT_EQ(RunOnePass(), "commands");
  // Put back right after the pass and before the checks, because SimMain is shared and the
  // fixture's reset does not touch it.
  SimMain()->offlineRun = false;
  EXPECT_EQ(IsProgressShown(), !GetParam().phaseEnds);
  EXPECT_EQ(IsProgressActive(), !GetParam().phaseEnds);
}

INSTANTIATE_TEST_SUITE_P(Runs, UpdatePassProgressTest,
                         ::testing::Values(ProgressAfterCommands{"Interactive", false, true},
                                           ProgressAfterCommands{"OfflineExport", true, false}),
                         ProgressAfterCommandsName);

// --- The view the engine asked for ---

// Records the view changes the edit event hub hears of; can fail on them.
class ViewChangeRecordingJournal : public NullJournalServices {
 public:
  struct Notice {
    TRect view;
    int32_t width, height;
    TRect old;
  };
  std::vector<Notice> notices;
  // When set, the notice throws before it is recorded, so `notices` stays empty.
  bool failing = false;
  void NotifyViewChanged(const TRect& view, int32_t width, int32_t height, TObj*, const TRect& old) override {
    if (failing) throw std::runtime_error("hub failed");
    notices.push_back({view, width, height, old});
  }
};

TEST_F(UpdatePassTest, TheRepaintTakesTheWaitingViewAndTellsTheHub) {
  ViewChangeRecordingJournal journal;
  // Declared after the journal, so it is destroyed first and the slot lets go of the journal while
  // that still exists.
  const platform::ScopedService<JournalSlot, JournalServices> installed(&journal);
  TKRExeDM& engine = *ExeDM();
  // The engine outlives the test, so its view is saved here and written back at the end.
  const TRect before = engine.ViewRect;
  engine.RequestView({10, 20, 170, 140}, nullptr);

  EXPECT_EQ(RunOnePass(), "repaint");
  EXPECT_EQ(engine.ViewRect, (TRect{10, 20, 170, 140}));
  EXPECT_FALSE(engine.ViewRequested);
  ASSERT_EQ(journal.notices.size(), 1u);
  EXPECT_EQ(journal.notices[0].view, (TRect{10, 20, 170, 140}));
  EXPECT_EQ(journal.notices[0].old, before);
  EXPECT_TRUE(window->captionRefresh);

  // Cleared so that the second repaint, which has no view waiting, shows that the refresh belongs
  // to a view change and not to every repaint.
  window->captionRefresh = false;
  EXPECT_EQ(RunOnePass(), "repaint");
  EXPECT_EQ(journal.notices.size(), 1u) << "no view waits any more";
  EXPECT_FALSE(window->captionRefresh);
  engine.ViewRect = before;
}

TEST_F(UpdatePassTest, AFailingRepaintStillRestoresTheSwitchAndTheBusyCount) {
  ViewChangeRecordingJournal journal;
  journal.failing = true;
  const platform::ScopedService<JournalSlot, JournalServices> installed(&journal);
  TKRExeDM& engine = *ExeDM();
  const TRect before = engine.ViewRect;
  engine.RequestView({0, 0, 100, 100}, nullptr);
  // The exception from the hub must not leave the pass, and the fast-draw flag was already set
  // when it came, so the pass still reads as a repaint.
  EXPECT_NO_THROW(EXPECT_EQ(RunOnePass(), "repaint"));
  // A count left above zero would defer each later pass, as in the RepaintUnderWay case.
  EXPECT_EQ(ModeFlags().UpdateBusy, 0);
  engine.ViewRect = before;
}

// --- After the repaint ---

class ThumbnailCountingDocfiles : public NullDocfilesServices {
 public:
  int loads = 0;
  void UpdateListThumbnails() override { ++loads; }
};

// Posts a command whenever the hub hears of a view change: a command queued during a repaint.
class CommandPostingJournal : public NullJournalServices {
 public:
  explicit CommandPostingJournal(TMainForRunF& window) : window_(window) {}
  // Runs in the middle of the repaint, when the pass has already gone past its command stage, so
  // the posted command has to wait for another pass.
  void NotifyViewChanged(const TRect&, int32_t, int32_t, TObj*, const TRect&) override {
    window_.PostCommand(nullptr, 0, BoardCommand::bcHelp);
  }

 private:
  TMainForRunF& window_;
};

struct AfterRepaintCase {
  std::string name;
  bool listBoard;
  bool commandPostedMeanwhile;
  // The number of UpdateListThumbnails calls expected from the one pass.
  int thumbnailLoads;
  bool anotherPass;
};

std::string AfterRepaintName(const ::testing::TestParamInfo<AfterRepaintCase>& info) {
  return info.param.name;
}
void PrintTo(const AfterRepaintCase& c, std::ostream* out) { *out << c.name; }

class AfterRepaintTest : public UpdatePassTest, public ::testing::WithParamInterface<AfterRepaintCase> {};

TEST_P(AfterRepaintTest, AFileListBoardLoadsItsThumbnailsUnlessCommandsWait) {
  ThumbnailCountingDocfiles docfiles;
  const platform::ScopedService<DocfilesSlot, DocfilesServices> installedDocfiles(&docfiles);
  CommandPostingJournal journal(*window);
  const platform::ScopedService<JournalSlot, JournalServices> installedJournal(&journal);
  TKRExeDM& engine = *ExeDM();
  const TRect before = engine.ViewRect;
  // Asking for the view the engine already has is enough to make the repaint tell the hub, which
  // posts the command. As the view does not change, nothing needs restoring.
  if (GetParam().commandPostedMeanwhile) engine.RequestView(before, nullptr);
  window->ListBoard = GetParam().listBoard;
  EXPECT_EQ(RunOnePass(), "repaint");
  // A list board with an empty queue loads once and asks for nothing more. With a command posted
  // during the repaint the load is skipped, and UpdateNeeded is set so that the command gets its
  // pass.
  EXPECT_EQ(docfiles.loads, GetParam().thumbnailLoads);
  EXPECT_EQ(ModeFlags().UpdateNeeded, GetParam().anotherPass);
}

INSTANTIATE_TEST_SUITE_P(Boards, AfterRepaintTest,
                         ::testing::Values(AfterRepaintCase{"FileListBoard", true, false, 1, false},
                                           AfterRepaintCase{"OrdinaryBoard", false, false, 0, false},
                                           AfterRepaintCase{"CommandPostedMeanwhile", true, true, 0, true}),
                         AfterRepaintName);

// --- Who starts a pass ---

TEST_F(UpdatePassTest, TheLoopStartsAPassOnlyWhileTheBoardRuns) {
  // The order matters: the command refused in the first round is still queued in the second, where
  // the pass must empty the queue of it as well.
  for (const bool running : {false, true}) {
    window->PostCommand(nullptr, 0, BoardCommand::bcHelp);
    ModeFlags().BoardRunning = running;
    ShellService().RunBoardUpdateNow();
    // The fixture's reset leaves BoardRunning alone, so it is switched off here after each round.
    ModeFlags().BoardRunning = false;
    EXPECT_EQ(window->Commands().Empty(), running) << "running " << running;
  }
}

TEST_F(UpdatePassTest, ThePrintItemQueuesThePrintCommandForTheBoardRoot) {
  // Set beforehand to show that the click clears it as well as queueing the command.
  window->runningCommands = true;
  window->PrintMItemClick();
  EXPECT_EQ(window->CountQueuedCommands(nullptr, 0, BoardCommand::bcPrint), 1);
  EXPECT_FALSE(window->runningCommands);
}

// --- The board area ---

struct BoardAreaCase {
  std::string name;
  bool borderless;
  int32_t monitorIndex;
  // Left, top, right and bottom edges in window coordinates, not a width and height.
  TRect area;
};

std::string BoardAreaName(const ::testing::TestParamInfo<BoardAreaCase>& info) { return info.param.name; }
void PrintTo(const BoardAreaCase& c, std::ostream* out) { *out << c.name; }

class BoardAreaTest : public UpdatePassTest, public ::testing::WithParamInterface<BoardAreaCase> {};

TEST_P(BoardAreaTest, IsTheClientAreaOrTheMonitorsWorkAreaInWindowCoordinates) {
  testing::RecordingUiHost ui;
  // Each monitor is given as its full bounds, then its work area. The second one starts at a
  // negative top, so a mistake in shifting the origin shows in the result.
  ui.monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                 {{1920, -200, 3200, 824}, {1920, -160, 3200, 800}}};
  window->resize(400, 300);
  if (GetParam().borderless) window->setWindowFlags(Qt::FramelessWindowHint);
  window->MonitorIndex = GetParam().monitorIndex;
  EXPECT_EQ(window->GetBoardRect(), GetParam().area);
}

// The second monitor's work area is shifted by the corner of its bounds, (1920, -200): left 1920 -
// 1920 = 0, top -160 + 200 = 40, right 3200 - 1920 = 1280, bottom 800 + 200 = 1000. The case with
// a border names monitor 1 too, yet gets the 400 x 300 client area.
INSTANTIATE_TEST_SUITE_P(
    Windows, BoardAreaTest,
    ::testing::Values(BoardAreaCase{"WithBorder", false, 1, {0, 0, 400, 300}},
                      BoardAreaCase{"BorderlessOnTheFirstMonitor", true, 0, {0, 0, 1920, 1040}},
                      BoardAreaCase{"BorderlessOnTheSecondMonitor", true, 1, {0, 40, 1280, 1000}}),
    BoardAreaName);

TEST_F(UpdatePassTest, ARestoredBorderlessBoardCoversItsMonitorAgain) {
  testing::RecordingUiHost ui;
  ui.monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                 {{1920, -200, 3200, 824}, {1920, -160, 3200, 800}}};
  window->setGeometry(10, 20, 400, 300);
  window->MonitorIndex = 1;
  window->AppRestored();
  EXPECT_EQ(window->geometry(), QRect(10, 20, 400, 300)) << "a window with a border stays where it is";
  window->setWindowFlags(Qt::FramelessWindowHint);
  window->AppRestored();
  // QRect takes a width and height: 3200 - 1920 = 1280 and 824 + 200 = 1024. These are the
  // monitor's full bounds; its work area would be only 960 high.
  EXPECT_EQ(window->geometry(), QRect(1920, -200, 1280, 1024));
}

}  // namespace
}  // namespace quillory::updatepass_test
