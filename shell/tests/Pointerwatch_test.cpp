// The pointer watch the run engine's loop calls every 200 ms while a board runs.
#include <gtest/gtest.h>

#include <QCursor>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/Startup.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Progress.h"
#include "run/Simmain.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::pointerwatch_test {
namespace {

// A pen-tablet module that writes what is asked of it, under its number, into a shared log.
class LoggingStylusModule : public TStylusDM {
 public:
  // The log is held by reference, so it has to outlive the module, whose destructor still writes
  // to it. Number 1 gives the prefix "1:".
  LoggingStylusModule(std::vector<std::string>& log, int number)
      : log_(log), tag_(std::to_string(number) + ":") {}
  // Logging the end as well lets a test see whether the old module was freed before the new one
  // was switched on.
  ~LoggingStylusModule() override { log_.push_back(tag_ + "freed"); }
  void SetRealTimeStylus(bool on) override { log_.push_back(tag_ + (on ? "stylus on" : "stylus off")); }
  void RestartCalibration() override { log_.push_back(tag_ + "calibration"); }
  void OnAppActivate() override { log_.push_back(tag_ + "app active"); }
  void OnAppDeactivate() override { log_.push_back(tag_ + "app inactive"); }

 private:
  std::vector<std::string>& log_;
  std::string tag_;
};

// A board window whose new pen-tablet modules log into `stylusLog`; `onNewModule` runs as one is made.
class StylusLoggingWindow : public TMainForRunF {
 public:
  using TMainForRunF::TMainForRunF;
  // The module goes first: it logs its end.
  ~StylusLoggingWindow() override { StylusDM.reset(); }
  // Belongs to this class and so dies before the base's members, StylusDM among them. Without the
  // reset in the destructor, the module's last entry would go into a vector that no longer exists.
  std::vector<std::string> stylusLog;
  // Counts modules made through CreateStylusModule; those a test puts into StylusDM by hand don't
  // show here.
  int modulesMade = 0;
  std::function<void()> onNewModule;

 protected:
  std::unique_ptr<TStylusDM> CreateStylusModule() override {
    // The hook runs before the module is built and counted, so the watch that asked for it is
    // still in progress.
    if (onNewModule) onNewModule();
    // Numbering starts at 2, because the tests install their own module as number 1: the first
    // call raises modulesMade from 0 to 1 and passes 1 + 1.
    return std::make_unique<LoggingStylusModule>(stylusLog, ++modulesMade + 1);
  }
};

class PointerWatchTest : public ::testing::Test {
 protected:
  // The services must be in place before SetUp makes a window. They stay for the whole suite, so
  // what a test changes in the engine lasts into the next test unless it is put back.
  static void SetUpTestSuite() { watchServices = InstallServices().release(); }
  static void TearDownTestSuite() {
    delete watchServices;
    // The suites derived from this fixture share this pointer; each one installs its own services
    // and clears the pointer at its end.
    watchServices = nullptr;
  }

  void SetUp() override {
    window = std::make_unique<StylusLoggingWindow>();
    document = testing::ShowRoot(*window, TObj::CreateRoot("Board", kindControl));
    document->width = 320;
    document->height = 240;
    // These globals outlive a test. The watch needs a running board and no progress lock, so both
    // are set here; a parameterised test overrides them afterwards.
    ModeFlags().BoardRunning = true;
    ProgressGlobals() = ProgressState{};
    // Zero counts as early in the run, where bottom feedback is posted unless a case arranges
    // otherwise.
    SimMain()->stepCounter = 0;
  }
  void TearDown() override {
    // The window goes before the globals are reset, so whatever its destruction may still change
    // in them is overwritten below.
    window.reset();
    ModeFlags().BoardRunning = false;
    ModeFlags().UpdateNeeded = false;
    ProgressGlobals() = ProgressState{};
  }

  static InstalledServices* watchServices;
  TObj* document = nullptr;
  std::unique_ptr<StylusLoggingWindow> window;
};

InstalledServices* PointerWatchTest::watchServices = nullptr;

// --- When the watch does anything ---

struct WatchCondition {
  std::string name;
  bool BoardRunning;
  int32_t progressLock;
  // Whether the watch is expected to do its work under the two settings above.
  bool watches;
};

// GoogleTest puts this into the test's name, so each name must be unique in its list and hold just
// letters, digits or underscores.
std::string WatchConditionName(const ::testing::TestParamInfo<WatchCondition>& info) {
  return info.param.name;
}
// GoogleTest finds this by argument type and prints the case name in a failure instead of the
// struct's raw bytes.
void PrintTo(const WatchCondition& c, std::ostream* out) { *out << c.name; }

class PointerWatchConditionTest : public PointerWatchTest,
                                  public ::testing::WithParamInterface<WatchCondition> {};

TEST_P(PointerWatchConditionTest, RebuildsAnAskedForCaptionOnlyWhileTheBoardRunsFreely) {
  // Asks for the caption while the board still runs freely. The assertion that follows makes sure
  // there is a pending request, or the final check would prove nothing.
  window->InvalidateBoard();
  ASSERT_TRUE(window->captionRefresh);
  ModeFlags().BoardRunning = GetParam().BoardRunning;
  ProgressGlobals().progressBusy = GetParam().progressLock;
  window->MouseCheckTimerTimer();
  // The request is used up exactly when the watch works: watches true expects captionRefresh
  // false, and watches false expects it still pending.
  EXPECT_EQ(window->captionRefresh, !GetParam().watches);
}

INSTANTIATE_TEST_SUITE_P(States, PointerWatchConditionTest,
                         ::testing::Values(WatchCondition{"BoardRunning", true, 0, true},
                                           WatchCondition{"BoardStopped", false, 0, false},
                                           WatchCondition{"ProgressPhaseOpen", true, 1, false}),
                         WatchConditionName);

// --- Bottom feedback early in a run ---

struct BottomFeedbackCase {
  std::string name;
  // Takes both engine and window because the conditions are spread over them; the step counter is
  // reached through SimMain().
  std::function<void(TKRExeDM&, TMainForRunF&)> arrange;
  bool posted;
};

std::string BottomFeedbackName(const ::testing::TestParamInfo<BottomFeedbackCase>& info) {
  return info.param.name;
}
void PrintTo(const BottomFeedbackCase& c, std::ostream* out) { *out << c.name; }

class BottomFeedbackTest : public PointerWatchTest,
                           public ::testing::WithParamInterface<BottomFeedbackCase> {};

// The bar holding the button with id 1 in its only slot, at `place`.
void ShowButtonOneAt(TKRExeDM& engine, const TRect& place) {
  // All four settings matter together: the bar is shown, has a slot, the slot holds id 1, and its
  // rectangle isn't empty. ButtonRects goes by slot, so button 1 is at index 0.
  engine.ToolbarShown = true;
  engine.Settings.ButtonCount = 1;
  engine.Settings.ButtonIds[0] = 1;
  engine.ButtonRects[0] = place;
}

TEST_P(BottomFeedbackTest, IsPostedUntilTheBarShowsItsFirstButton) {
  TKRExeDM& engine = *ExeDM();
  // The engine lives as long as the suite's services, so its state is copied before the case
  // changes it and put back at the end.
  const BoardSettings settings = engine.Settings;
  const auto rects = engine.ButtonRects;
  const bool shown = engine.ToolbarShown;
  GetParam().arrange(engine, *window);
  window->MouseCheckTimerTimer();
  // Compares the exact number of queued commands, so posting twice in one watch would fail too. A
  // failed EXPECT doesn't leave the test, so the restoring lines below still run.
  EXPECT_EQ(window->CountQueuedCommands(nullptr, 0, BoardCommand::bcBottomFeedback),
            GetParam().posted ? 1 : 0);
  engine.Settings = settings;
  engine.ButtonRects = rects;
  engine.ToolbarShown = shown;
  engine.FeedbackKind = 0;
}

// The cases at 299 and 300 steps pin the limit: feedback is posted below 300 and no longer at 300
// itself.
INSTANTIATE_TEST_SUITE_P(
    Boards, BottomFeedbackTest,
    ::testing::Values(
        BottomFeedbackCase{"EarlyInTheRun", [](TKRExeDM&, TMainForRunF&) {}, true},
        BottomFeedbackCase{"At299Steps", [](TKRExeDM&, TMainForRunF&) { SimMain()->stepCounter = 299; },
                           true},
        BottomFeedbackCase{"At300Steps", [](TKRExeDM&, TMainForRunF&) { SimMain()->stepCounter = 300; },
                           false},
        BottomFeedbackCase{"ItsFeedbackShown", [](TKRExeDM& e, TMainForRunF&) { e.FeedbackKind = 11; },
                           false},
        BottomFeedbackCase{"FileListBoard", [](TKRExeDM&, TMainForRunF& w) { w.ListBoard = true; }, false},
        BottomFeedbackCase{"BarShowsButtonOne",
                           [](TKRExeDM& e, TMainForRunF&) {
                             ShowButtonOneAt(e, {0, 0, 50, 50});
                           },
                           false},
        BottomFeedbackCase{"ButtonOneWithoutPlace",
                           [](TKRExeDM& e, TMainForRunF&) {
                             // Left and right are both 50, so the rectangle has no width and the
                             // button counts as not shown, although the bar and its id are right.
                             ShowButtonOneAt(e, {50, 0, 50, 50});
                           },
                           true},
        BottomFeedbackCase{"BarHidden",
                           [](TKRExeDM& e, TMainForRunF&) {
                             ShowButtonOneAt(e, {0, 0, 50, 50});
                             // Has to follow ShowButtonOneAt, which switches the bar on. The case
                             // then differs from BarShowsButtonOne in this flag alone.
                             e.ToolbarShown = false;
                           },
                           true}),
    BottomFeedbackName);

// --- A display change starts the pen-tablet module anew ---

TEST_F(PointerWatchTest, ADisplayChangeRecreatesThePenTabletModule) {
  // Installed by hand, so modulesMade stays 0 and the replacement gets number 2.
  window->StylusDM = std::make_unique<LoggingStylusModule>(window->stylusLog, 1);
  window->displayChanged = true;
  window->MouseCheckTimerTimer();
  EXPECT_FALSE(window->displayChanged);
  // The order is the point: the old module is switched off and freed before the new one is
  // switched on and calibrated.
  EXPECT_EQ(window->stylusLog,
            (std::vector<std::string>{"1:stylus off", "1:freed", "2:stylus on", "2:calibration"}));
  EXPECT_NE(window->StylusDM, nullptr);

  // The first watch used up the change, so a second one must leave the emptied log empty.
  window->stylusLog.clear();
  window->MouseCheckTimerTimer();
  EXPECT_TRUE(window->stylusLog.empty()) << "once per display change";
}

TEST_F(PointerWatchTest, ADisplayChangeWithoutAModuleMakesNone) {
  window->displayChanged = true;
  window->MouseCheckTimerTimer();
  // The change is used up even with no module to replace; otherwise it would still be pending when
  // a module is installed later.
  EXPECT_FALSE(window->displayChanged);
  EXPECT_EQ(window->StylusDM, nullptr);
  EXPECT_EQ(window->modulesMade, 0);
}

// Making the module may pump messages, and with them the loop's next watch: that one does nothing.
TEST_F(PointerWatchTest, AWatchStartedInsideTheWatchDoesNothing) {
  window->StylusDM = std::make_unique<LoggingStylusModule>(window->stylusLog, 1);
  window->displayChanged = true;
  window->onNewModule = [this] {
    // Gives the inner watch a reason to act. If it weren't held back, it would make another
    // module, which would run this hook again without end.
    window->displayChanged = true;
    window->MouseCheckTimerTimer();
  };
  window->MouseCheckTimerTimer();
  // This also shows that the outer watch clears the flag before it makes the module; clearing it
  // afterwards would lose the second change.
  EXPECT_TRUE(window->displayChanged) << "the inner watch left the second change for the next one";
  EXPECT_EQ(window->modulesMade, 1);
}

// --- The application's activation reaches the pen-tablet module ---

struct ActivationCase {
  std::string name;
  bool activated;
  bool BoardRunning;
  // The cases use 0 and -1, where -1 stands for a link that gave up.
  int32_t presentationState;
  bool hostStepping;
  // The exact log expected from module 1; empty means it must not be told.
  std::vector<std::string> told;
  int32_t presentationStateAfter;
};

std::string ActivationName(const ::testing::TestParamInfo<ActivationCase>& info) { return info.param.name; }
void PrintTo(const ActivationCase& c, std::ostream* out) { *out << c.name; }

class ApplicationActivationTest : public PointerWatchTest,
                                  public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(ApplicationActivationTest, TellsThePenTabletModuleWhileTheBoardRuns) {
  window->StylusDM = std::make_unique<LoggingStylusModule>(window->stylusLog, 1);
  ModeFlags().BoardRunning = GetParam().BoardRunning;
  window->PresentationState = GetParam().presentationState;
  window->hostStepping = GetParam().hostStepping;
  if (GetParam().activated)
    window->AppActivated();
  else
    window->AppDeactivated();
  EXPECT_EQ(window->stylusLog, GetParam().told);
  EXPECT_EQ(window->PresentationState, GetParam().presentationStateAfter);
}

TEST_F(PointerWatchTest, ActivationMarksTheProgramBroughtBack) {
  // Even while a host steps the board, the flag a screen recording waits on is set.
  window->hostStepping = true;
  window->AppDeactivated();
  // Checked first, so that the flag found set below can only come from the activation.
  EXPECT_FALSE(window->TaskbarActivated);
  window->AppActivated();
  EXPECT_TRUE(window->TaskbarActivated);
}

// Activation takes the state from -1 back to 0 even while the host steps and the module hears
// nothing. Deactivation leaves -1 as it is and then doesn't tell the module either.
INSTANTIATE_TEST_SUITE_P(
    Handlers, ApplicationActivationTest,
    ::testing::Values(ActivationCase{"ActivatedWhileRunning", true, true, 0, false, {"1:app active"}, 0},
                      ActivationCase{
                          "ActivatedAfterTheLinkGaveUp", true, true, -1, false, {"1:app active"}, 0},
                      ActivationCase{"ActivatedWhileTheHostSteps", true, true, -1, true, {}, 0},
                      ActivationCase{"ActivatedWithoutARun", true, false, 0, false, {}, 0},
                      ActivationCase{"DeactivatedWhileRunning", false, true, 0, false, {"1:app inactive"}, 0},
                      ActivationCase{"DeactivatedWithTheLinkGivenUp", false, true, -1, false, {}, -1},
                      ActivationCase{"DeactivatedWhileTheHostSteps", false, true, 0, true, {}, 0},
                      ActivationCase{"DeactivatedWithoutARun", false, false, 0, false, {}, 0}),
    ActivationName);

// --- A hint on a transparent board ---

struct HintCase {
  std::string name;
  bool layered;
  int32_t dx, dy;  // of the cursor from the anchor
  bool hintGoes;
};

std::string HintCaseName(const ::testing::TestParamInfo<HintCase>& info) { return info.param.name; }
void PrintTo(const HintCase& c, std::ostream* out) { *out << c.name; }

class PointerWatchHintTest : public PointerWatchTest, public ::testing::WithParamInterface<HintCase> {};

TEST_P(PointerWatchHintTest, GoesOnceTheCursorLeftItsAnchor) {
  QCursor::setPos(500, 400);
  // Read back rather than assumed, so the distances hold even if the platform places the cursor
  // elsewhere.
  const QPoint cursor = QCursor::pos();
  window->LayeredBoard = GetParam().layered;
  window->setToolTip("ヒント");
  // Anchor plus distance gives the cursor: with dx = -5 and the cursor at 500, the anchor is 505
  // and the cursor lies five pixels to its left.
  window->hintAnchorX = cursor.x() - GetParam().dx;
  window->hintAnchorY = cursor.y() - GetParam().dy;
  window->MouseCheckTimerTimer();
  EXPECT_EQ(window->toolTip().isEmpty(), GetParam().hintGoes);
  // The anchor is set to -1000 together with the hint's removal and must stay untouched when the
  // hint stays.
  EXPECT_EQ(window->hintAnchorX == -1000, GetParam().hintGoes);
}

// Each axis is measured by itself: 4 across and 4 down is about 5.7 in a straight line, yet the
// hint stays. Five on one axis, in either direction, is enough.
INSTANTIATE_TEST_SUITE_P(Cursors, PointerWatchHintTest,
                         ::testing::Values(HintCase{"FourPixelsAway", true, 4, -4, false},
                                           HintCase{"FivePixelsAcross", true, -5, 0, true},
                                           HintCase{"FivePixelsDown", true, 0, 5, true},
                                           HintCase{"OpaqueBoard", false, 9, 9, false}),
                         HintCaseName);

// --- On a shown board: the board area and a window drag ---

constexpr char kWatchedBoardFile[] = QUILLORY_FIXTURES "/whiteboard/inked_board.bhn";

class PointerWatchOnBoardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { boardServices = InstallServices().release(); }
  static void TearDownTestSuite() {
    delete boardServices;
    boardServices = nullptr;
  }
  void TearDown() override { ModeFlags().UpdateNeeded = false; }

  static InstalledServices* boardServices;
};

InstalledServices* PointerWatchOnBoardTest::boardServices = nullptr;

TEST_F(PointerWatchOnBoardTest, AChangedBoardAreaLaysTheBarOutAgain) {
  const auto board = testing::OpenShownBoard(kWatchedBoardFile);
  ASSERT_TRUE(board.has_value());
  TMainForRunF& window = *board->window;
  TKRExeDM& engine = *ExeDM();
  // With no buttons, the first rectangle would be empty anyway and the checks below would say
  // nothing.
  ASSERT_GT(engine.Settings.ButtonCount, 0);

  const auto laidOut = engine.ButtonRects;
  window.BoardRect = window.GetBoardRect();
  // Blank rectangles serve as a probe: a new layout would fill them again, so they stay blank only
  // if the watch left the bar alone.
  engine.ButtonRects.fill({});
  window.MouseCheckTimerTimer();
  EXPECT_TRUE(engine.ButtonRects[0].IsEmpty()) << "the same area keeps the bar where it is";

  // A stored area that differs from the real one is what the watch takes for a change; it must
  // then store the real area and lay the bar out as before.
  window.BoardRect = {0, 0, 1, 1};
  window.MouseCheckTimerTimer();
  EXPECT_EQ(window.BoardRect, (TRect{0, 0, 720, 540}));
  EXPECT_EQ(engine.ButtonRects, laidOut);
}

TEST_F(PointerWatchOnBoardTest, ADraggedWindowFollowsTheCursorWithoutMouseMessages) {
  const auto board = testing::OpenShownBoard(kWatchedBoardFile);
  ASSERT_TRUE(board.has_value());
  TMainForRunF& window = *board->window;
  const QPoint start = window.pos();
  const QPoint pressed = window.mapToGlobal(QPoint(250, 150));
  // Moves the cursor 30 across and 20 down from the press point without sending the window a mouse
  // event, so only the watch can notice it.
  QCursor::setPos(pressed + QPoint(30, 20));

  window.MouseCheckTimerTimer();
  EXPECT_EQ(window.pos(), start) << "no drag, no move";

  // The window drag as a press leaves it: the window's place and the cursor's at the press.
  window.windowDrag = true;
  window.windowMoved = false;
  // The new place is the window's place at the press plus the cursor's way since then, here start
  // + (30, 20). Measuring from the press keeps repeated watches from adding up the same movement.
  window.dragWindowLeft = start.x();
  window.dragWindowTop = start.y();
  window.dragScreenX = pressed.x();
  window.dragScreenY = pressed.y();
  window.MouseCheckTimerTimer();
  EXPECT_EQ(window.pos(), start + QPoint(30, 20));
  EXPECT_TRUE(window.windowMoved);
}

}  // namespace
}  // namespace quillory::pointerwatch_test
