/*
 * Drives progress phases, the pump lock, the busy cursor and the idle pump against recording
 * fakes, moving time with clock.Advance and reading the effects back from host and shell. A phase
 * opens with SetProgressTitle and a caption, is fed by UpdateProgress, and ends with
 * SetProgressTitle and an empty caption. UpdateProgress returns true once the user has asked to
 * cancel. The state lives in ProgressGlobals(), which outlives a test, so the fixture resets it on
 * both sides.
 */
#include "core/Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/Msgbox.h"
#include "render/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::progress_test {
namespace {

using testing::RecordingUiHost;

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override { ProgressGlobals() = ProgressState{}; }
  void TearDown() override { ProgressGlobals() = ProgressState{}; }
  // Matches a whole recorded entry, not a part of one.
  bool Called(const std::string& call) const {
    return std::find(host.calls.begin(), host.calls.end(), call) != host.calls.end();
  }

  testing::ManualClock clock;
  RecordingUiHost host;
  testing::RecordingShell shell;
};

TEST_F(ProgressTest, APhaseUnderOneSecondNeverShowsTheWindow) {
  SetProgressTitle("保存中", false);
  // Ten steps of 99 ms add up to 990 ms, just short of the second that would show the window.
  for (int i = 0; i < 10; ++i) {
    clock.Advance(99);
    EXPECT_FALSE(UpdateProgress("ページ", i * 10));
  }
  EXPECT_FALSE(host.progress.visible);
  EXPECT_EQ(host.progress.bar, 0);  // the bar is not touched either
  EXPECT_EQ(host.progress.label, "ページ");
  SetProgressTitle("", false);
  EXPECT_FALSE(Called("progress-show"));
  EXPECT_FALSE(IsProgressActive());
}

TEST_F(ProgressTest, TheFirstUpdateAfterOneSecondShowsTheWindow) {
  SetProgressTitle("保存中", false);
  // If the phase begins at an even tick such as 1000, its start is kept as 1001. After 999 ms the
  // clock reads 1999 and 998 ms count as elapsed; the 2 ms below bring that to 1000.
  clock.Advance(999);
  EXPECT_FALSE(UpdateProgress("a", 10));
  EXPECT_FALSE(host.progress.visible);
  clock.Advance(2);  // the start carries its lowest bit set: one millisecond later at most
  EXPECT_FALSE(UpdateProgress("b", 20));
  EXPECT_TRUE(host.progress.visible);
  EXPECT_TRUE(IsProgressShown());
  EXPECT_EQ(host.progress.caption, "保存中");
  EXPECT_EQ(host.progress.height, 120);
  EXPECT_FALSE(host.progress.cancelVisible);
  EXPECT_EQ(host.progress.bar, 20);
  // Without a cancel button the progress window itself takes the mouse capture; with one, the
  // button does.
  EXPECT_EQ(host.capture, RecordingUiHost::kProgressWindow);
  SetProgressTitle("", false);
  EXPECT_FALSE(host.progress.visible);
  EXPECT_EQ(host.capture, 0u);
}

TEST_F(ProgressTest, ANegativePercentShowsAtOnceWithItsAbsoluteValue) {
  SetProgressTitle("読込", false);
  // The sign only asks for the window at once; the magnitude is the bar's position, here 35. The
  // empty text is replaced by the waiting text.
  EXPECT_FALSE(UpdateProgress("", -35));
  EXPECT_TRUE(host.progress.visible);
  EXPECT_EQ(host.progress.bar, 35);
  EXPECT_EQ(host.progress.label, "しばらくお待ち下さい。");
  SetProgressTitle("", false);
}

TEST_F(ProgressTest, TheWindowWaitsWhileTheProgramIsNotActive) {
  host.appActive = false;
  SetProgressTitle("読込", false);
  clock.Advance(5000);
  // Neither the five seconds nor the negative percent overrides the inactive program, yet the bar
  // still moves to 5.
  EXPECT_FALSE(UpdateProgress("x", -5));
  EXPECT_FALSE(host.progress.visible);
  EXPECT_EQ(host.progress.bar, 5);
  SetProgressTitle("", false);
}

// The start-up's open shows its progress before any window of the program is active; after it, a phase
// waits for the program to be active again.
TEST_F(ProgressTest, TheStartUpShowsItsWindowWhileTheProgramIsNotActive) {
  host.appActive = false;
  {
    // Lifts only the demand for an active program, and only until the closing brace. The
    // one-second wait still holds, as the update at 999 ms shows.
    const ProgressShownWhileInactive startingUp;
    SetProgressTitle("起動中", false);
    clock.Advance(999);
    EXPECT_FALSE(UpdateProgress("読込中", 10));
    EXPECT_FALSE(host.progress.visible);
    clock.Advance(2);
    EXPECT_FALSE(UpdateProgress("読込中", 20));
    EXPECT_TRUE(host.progress.visible);
    EXPECT_EQ(host.progress.caption, "起動中");
    EXPECT_EQ(host.progress.bar, 20);
    SetProgressTitle("", false);
    EXPECT_FALSE(host.progress.visible);
  }
  SetProgressTitle("読込", false);
  clock.Advance(5000);
  EXPECT_FALSE(UpdateProgress("x", -5));
  EXPECT_FALSE(host.progress.visible);
  SetProgressTitle("", false);
}

TEST_F(ProgressTest, CancelMakesTheNextUpdateReportItUntilThePhaseEnds) {
  SetProgressTitle("書出し", true);
  EXPECT_FALSE(UpdateProgress("1", -1));
  EXPECT_TRUE(host.progress.cancelVisible);
  EXPECT_EQ(host.progress.height, 142);
  EXPECT_EQ(host.capture, RecordingUiHost::kCancelBtn);
  EXPECT_EQ(host.screenCursor, platform::crAppStart);
  EXPECT_FALSE(UpdateProgress("2", 2));
  host.ClickCancel();
  EXPECT_TRUE(UpdateProgress("3", 3));
  EXPECT_TRUE(UpdateProgress("4", 4));
  EXPECT_TRUE(host.progress.visible);  // the window stays until the phase ends
  SetProgressTitle("", false);
  EXPECT_FALSE(host.progress.visible);
  // Copied before the stray update, so that the comparison below can tell whether that update
  // changed the label.
  const std::string label = host.progress.label;
  EXPECT_FALSE(UpdateProgress("after", 5));  // no phase: nothing changes
  EXPECT_EQ(host.progress.label, label);
}

// The window is freed with its phase, whether it was shown or not; a box over the phase only hides it.
TEST_F(ProgressTest, TheEndOfAPhaseClosesTheWindow) {
  // With only 10 ms elapsed, 1 leaves the window unshown and -1 shows it at once, which covers
  // both ways a phase can end.
  for (const int32_t percent : {1, -1}) {
    host.calls.clear();
    SetProgressTitle("保存中 - Board", false);
    clock.Advance(10);
    EXPECT_FALSE(UpdateProgress("", percent));
    // The box hides the visible progress window and brings it back afterwards, hence show, hide,
    // show before the close.
    if (percent < 0) ShowErrorMessage("x");
    SetProgressTitle("", false);
    // Keeps only the progress window's entries, in their order, since the host records other calls
    // in the same list.
    const std::vector<std::string> progressCalls = [&] {
      std::vector<std::string> calls;
      std::copy_if(host.calls.begin(), host.calls.end(), std::back_inserter(calls),
                   [](const std::string& call) { return call.starts_with("progress-"); });
      return calls;
    }();
    if (percent < 0)
      EXPECT_EQ(progressCalls, (std::vector<std::string>{"progress-show", "progress-hide", "progress-show",
                                                         "progress-close"}));
    else
      EXPECT_EQ(progressCalls, std::vector<std::string>{"progress-close"});
    EXPECT_EQ(host.progress.caption, "");
  }
}

TEST_F(ProgressTest, WithThePumpLockHeldOnlyLabelAndBarChange) {
  SetProgressTitle("送信", true);
  const int pumpsBefore = host.pumps;
  LockPump();
  // A negative percent would normally show the window at once; the held lock outranks it.
  EXPECT_FALSE(UpdateProgress("", -60));
  EXPECT_EQ(host.progress.label, "しばらくお待ち下さい。");
  EXPECT_EQ(host.progress.bar, 60);
  EXPECT_FALSE(host.progress.visible);
  EXPECT_EQ(host.pumps, pumpsBefore);
  EXPECT_EQ(UnlockPump(), 0);
  SetProgressTitle("", false);
}

TEST_F(ProgressTest, PumpLockCountsAndNeverNests) {
  // Unlocking without a lock returns -1, but the stored count stays at 0, so the next LockPump
  // still holds.
  EXPECT_EQ(UnlockPump(), -1);
  EXPECT_EQ(ProgressGlobals().pumpLock, 0);
  LockPump();
  LockPump();
  // The return value is the number of locks still held: two taken, one given back, one left.
  EXPECT_EQ(UnlockPump(), 1);
  ResetPumpLock();
  EXPECT_EQ(ProgressGlobals().pumpLock, 0);

  int depth = 0, deepest = 0;
  // If the inner call pumped too, this handler would be entered again and deepest would reach 2.
  host.onPump = [&] {
    deepest = std::max(deepest, ++depth);
    ProcessMessagesGuarded();  // a handler that pumps again
    --depth;
  };
  ProcessMessagesGuarded();
  EXPECT_EQ(host.pumps, 1);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(ProgressGlobals().pumpLock, 0);
}

TEST_F(ProgressTest, NestedBusyCursorRestoresTheCursorOfBeforeTheFirstCall) {
  constexpr platform::WindowId kControl = 0x99;
  host.cursors[kControl] = platform::crArrow;
  // The depth runs 1, 2, 1, 0 over the four paired calls. The arrow is remembered at the first and
  // put back only at the last, so the second call must not save the hourglass as the old cursor.
  SetWaitCursor(kControl, true);
  SetWaitCursor(kControl, true);
  EXPECT_EQ(host.cursors[kControl], platform::crHourGlass);
  EXPECT_EQ(host.capture, kControl);
  SetWaitCursor(kControl, false);
  EXPECT_EQ(host.cursors[kControl], platform::crHourGlass);
  SetWaitCursor(kControl, false);
  EXPECT_EQ(host.cursors[kControl], platform::crArrow);
  EXPECT_EQ(host.capture, 0u);
  SetWaitCursor(kControl, false);  // one too many stays at 0
  EXPECT_EQ(ProgressGlobals().waitCursorDepth, 0);
}

TEST_F(ProgressTest, GuardsLowerWhatTheyRaiseOnEveryWayOut) {
  constexpr platform::WindowId kControl = 0x99;
  host.cursors[kControl] = platform::crArrow;
  // A lambda, so that the guards are destroyed on its return and the loop below can check the
  // counts after both the early and the normal exit.
  auto work = [&](bool early) {
    const WaitCursorGuard cursor(kControl);
    const PumpLockGuard lock;
    const RenderDepthGuard rendering;
    EXPECT_EQ(ProgressGlobals().waitCursorDepth, 1);
    EXPECT_EQ(ProgressGlobals().pumpLock, 1);
    EXPECT_EQ(RenderDepth(), 1);
    if (early) return;
    ProcessMessagesGuarded();  // held: does not pump
  };
  for (bool early : {true, false}) {
    work(early);
    EXPECT_EQ(ProgressGlobals().waitCursorDepth, 0) << early;
    EXPECT_EQ(ProgressGlobals().pumpLock, 0) << early;
    EXPECT_EQ(RenderDepth(), 0) << early;
    EXPECT_EQ(host.cursors[kControl], platform::crArrow) << early;
  }
  // Still 0 because the one call that could pump ran while the guard held the lock.
  EXPECT_EQ(host.pumps, 0);
}

TEST_F(ProgressTest, BusyCursorLetsAClickReachCancel) {
  shell.boardWindow = 0x42;
  SetProgressTitle("処理", true);
  UpdateProgress("", -1);
  // With a cancellable phase showing, the cursor is crAppStart instead of the hourglass, and the
  // capture stays on the cancel button instead of moving to the board window.
  SetWaitCursor(0, true);  // the board window
  EXPECT_EQ(host.cursors[0x42], platform::crAppStart);
  EXPECT_EQ(host.capture, RecordingUiHost::kCancelBtn);
  SetWaitCursor(0, false);
  SetProgressTitle("", false);
}

TEST_F(ProgressTest, EndingAPhaseGivesBackTheBoardWindow) {
  shell.boardWindow = 0x42;
  host.activeWindow = 0x42;
  shell.mainFormDisabled = true;
  ProgressGlobals().progressBusy = 1;
  SetProgressTitle("保存", false);
  UpdateProgress("", -1);
  EndProgressPhase(true);  // busy was 1: stays, then the phase's end lowers it
  EXPECT_EQ(ProgressGlobals().progressBusy, 0);
  // The order matters here: the main form is enabled before the board window is shown.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"enable-main-form", "show-board-window"}));
  EXPECT_EQ(ProgressGlobals().rememberedForm, 0u);

  // With no phase open and the count already at 0, a further call must leave it there.
  EndProgressPhase(false);
  EXPECT_EQ(ProgressGlobals().progressBusy, 0);
}

TEST_F(ProgressTest, IdlePumpRunsAtMostEveryTenMilliseconds) {
  shell.boardWindow = 0x42;
  host.activeWindow = 0x42;
  IdlePump();
  // No time has passed since the call before, so this one does not pump.
  IdlePump();
  EXPECT_EQ(host.pumps, 1);
  clock.Advance(10);
  IdlePump();
  EXPECT_EQ(host.pumps, 2);
  host.activeWindow = 0x43;  // another window is active: no pumping
  // Enough time passes for another pump, so only the changed active window can hold it back.
  clock.Advance(10);
  IdlePump();
  EXPECT_EQ(host.pumps, 2);
}

TEST_F(ProgressTest, PauseGoesToTheRunEngine) {
  testing::RecordingRun run;
  EXPECT_FALSE(IsRunPaused());
  ToggleRunPause();
  EXPECT_TRUE(IsRunPaused());
  ToggleRunPause();
  EXPECT_FALSE(IsRunPaused());
}

}  // namespace
}  // namespace quillory::progress_test
