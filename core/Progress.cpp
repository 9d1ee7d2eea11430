/*
 * Shows how far a long operation on the user-interface thread has got and lets the user cancel it,
 * all through one shared ProgressState. SetProgressTitle opens a phase and stamps its start,
 * UpdateProgress shows the window and reports Cancel, and an empty title closes the phase through
 * EndPhase. ProcessMessagesGuarded holds the pump lock while events run, so an update reached from
 * one of those events changes only label and bar. The wait cursor and the idle pump keep their own
 * counters in the same state.
 */
#include "core/Progress.h"

#include <cstdlib>
#include <thread>

#include "core/Clock.h"
#include "media/Services.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {
namespace {

using platform::Ui;

constexpr uint32_t kShowDelayMs = 1000;
constexpr uint32_t kRefreshMs = 200;
constexpr uint32_t kIdlePumpMs = 10;
constexpr int kHeightWithCancel = 142;
constexpr int kHeightWithoutCancel = 120;
const char kPleaseWait[] = "しばらくお待ち下さい。";

// No flag records a press: a button that is visible but disabled counts as pressed.
// ShowProgressWindow enables it again.
bool CancelPressed() { return Ui().ProgressVisible() && Ui().CancelBtnVisible() && !Ui().CancelBtnEnabled(); }

// The sign only asks for the window at once, so it is dropped here: -30 gives 30, and 250 is
// capped to 100. llabs works in 64 bits, so even the lowest int32_t has an absolute value.
int BarPosition(int32_t percent) { return static_cast<int>(std::min<int64_t>(std::llabs(percent), 100)); }

// Sets `progressLastRefresh` to now when the last forced repaint is over 200 ms old; true then.
bool RefreshDue(ProgressState& s) {
  const uint32_t now = TickCount();
  // A stored 0 is due at once. The unsigned difference stays right when the tick count wraps.
  if (s.progressLastRefresh != 0 && now - s.progressLastRefresh <= kRefreshMs) return false;
  s.progressLastRefresh = now;
  return true;
}

// The window ends with its phase and is freed: a later phase makes a new one.
void EndPhase(ProgressState& s) {
  // Read before the window closes, because releasing the capture and returning to the board depend
  // on it.
  const bool wasVisible = Ui().ProgressExists() && Ui().ProgressVisible();
  Ui().CloseProgress();
  if (wasVisible) Ui().ReleaseMouseCapture();
  auto& shell = ShellService();
  if (s.progressBusy > 0) {
    --s.progressBusy;
    if (shell.IsMainFormDisabled()) shell.EnableMainForm();
  }
  // The board comes back to the front only if it was the remembered form and the progress window
  // had been on screen.
  if (wasVisible && s.rememberedForm != 0 && s.rememberedForm == shell.BoardWindowHandle()) {
    shell.ShowBoardWindow();
  }
  s.rememberedForm = 0;
  s.progressStart = 0;
}

// First showing of the window in a phase: caption, Cancel button, height, then show and capture.
void ShowProgressWindow(ProgressState& s) {
  s.progressStart = 0;
  Ui().SetProgressCaption(s.progressTitle);
  if (s.progressWithCancel) {
    Ui().SetCancelBtn(true, true);
    // A capture held elsewhere would keep clicks from Cancel, so it is moved to the button before
    // the window shows.
    if (Ui().MouseCapture() != 0) {
      Ui().ReleaseMouseCapture();
      Ui().SetScreenCursor(platform::crAppStart);
      Ui().CaptureMouse(Ui().ProgressCancelBtn());
    } else {
      Ui().SetScreenCursor(platform::crAppStart);
    }
    Ui().SetProgressHeight(kHeightWithCancel);
  } else {
    Ui().SetCancelBtn(false, true);
    Ui().SetProgressHeight(kHeightWithoutCancel);
  }
  if (!ShellService().IsMainFormMinimised()) Ui().ShowProgress(BoardWorkArea());
  ProcessMessagesGuarded();
  // Set again after the pump, since events handled there can change the capture.
  Ui().ReleaseMouseCapture();
  Ui().CaptureMouse(s.progressWithCancel ? Ui().ProgressCancelBtn() : Ui().ProgressWindow());
}

}  // namespace

ProgressState& ProgressGlobals() {
  static ProgressState state;
  return state;
}

void SetProgressTitle(const std::string& title, bool withCancel) {
  ProgressState& s = ProgressGlobals();
  // The low bit keeps a tick of 0 from being stored as "not waiting".
  if (s.progressStart == 0) s.progressStart = TickCount() | 1;
  s.progressTitle = title;
  s.progressWithCancel = withCancel;
  if (title.empty()) {
    EndPhase(s);
  } else {
    const platform::WindowId active = Ui().ActiveWindow();
    // A retitle keeps the form remembered first, and the progress window itself is not remembered.
    if (s.rememberedForm == 0 && active != Ui().ProgressWindow()) s.rememberedForm = active;
    if (Ui().ProgressVisible()) Ui().SetProgressCaption(title);
  }
  // Makes the next update count as due for a repaint.
  s.progressLastRefresh = 0;
  ProcessMessagesGuarded();
}

bool UpdateProgress(const std::string& text, int32_t percent) {
  ProgressState& s = ProgressGlobals();
  if (s.pumpLock > 0) {
    UpdateProgressQuiet(text, percent);
    return false;
  }
  auto& shell = ShellService();
  if (shell.BoardWindowHandle() != 0 && shell.IsMainFormDisabled()) Ui().ProcessMessages();
  // Without a phase nothing is drawn, but a Cancel button still standing as pressed is reported.
  if (s.progressTitle.empty()) return CancelPressed();

  const bool refreshDue = RefreshDue(s);
  const std::string& label = text.empty() ? std::string(kPleaseWait) : text;
  if (Ui().ProgressLabel() != label) {
    Ui().SetProgressLabel(label);
    if (refreshDue) Ui().RepaintProgress(false);
  }
  if (!Ui().ProgressVisible() && (Ui().IsAppActive() || s.shownWhileInactive > 0)) {
    // The label is already set by now, so the window opens with the current text. A negative
    // percent skips the wait.
    if (percent >= 0 && TickCount() - s.progressStart < kShowDelayMs) return false;
    ShowProgressWindow(s);
  }
  Ui().SetProgressBar(BarPosition(percent));
  // Once Cancel is pressed the button is disabled, so no more events are pumped here and the
  // result is true straight away.
  if (Ui().CancelBtnVisible() && Ui().CancelBtnEnabled()) ProcessMessagesGuarded();
  return CancelPressed();
}

void UpdateProgressQuiet(const std::string& text, int32_t percent) {
  ProgressState& s = ProgressGlobals();
  const bool refreshDue = RefreshDue(s);
  const std::string& label = text.empty() ? std::string(kPleaseWait) : text;
  Ui().SetProgressBar(BarPosition(percent));
  if (Ui().ProgressLabel() != label) Ui().SetProgressLabel(label);
  if (refreshDue) Ui().RepaintProgress(true);
}

void EndProgressPhase(bool flag) {
  ProgressState& s = ProgressGlobals();
  // Zeroing both fields first makes EndPhase skip re-enabling the main form and showing the board.
  // With true, a count of 0 becomes 1, so EndPhase does re-enable a disabled form and lowers the
  // count back to 0.
  if (!flag) {
    s.progressBusy = 0;
    s.rememberedForm = 0;
  } else if (s.progressBusy == 0) {
    s.progressBusy = 1;
    s.rememberedForm = ShellService().BoardWindowHandle();
  }
  SetProgressTitle("", false);
}

platform::Rect BoardWorkArea() {
  platform::Rect work;
  ShellService().GetMonitorRect(-1, nullptr, &work);
  return work;
}

bool IsProgressShown() {
  return Ui().ProgressExists() && Ui().ProgressVisible() && !ProgressGlobals().progressTitle.empty();
}

bool IsProgressActive() { return !ProgressGlobals().progressTitle.empty(); }

void SetWaitCursor(platform::WindowId control, bool on) {
  ProgressState& s = ProgressGlobals();
  if (control == 0) control = ShellService().BoardWindowHandle();
  if (on) {
    // Saved at the outermost level only; a nested call would save the busy cursor and later
    // restore that.
    if (s.waitCursorDepth == 0) s.savedCursor = Ui().WindowCursor(control);
    Ui().ReleaseMouseCapture();
    if (IsProgressActive() && Ui().CancelBtnEnabled() && Ui().CancelBtnVisible()) {
      // A click must still reach Cancel.
      Ui().SetWindowCursor(control, platform::crAppStart);
      Ui().SetScreenCursor(platform::crAppStart);
      Ui().CaptureMouse(Ui().ProgressCancelBtn());
    } else {
      Ui().SetWindowCursor(control, platform::crHourGlass);
      Ui().SetScreenCursor(platform::crHourGlass);
      Ui().CaptureMouse(control);
    }
    ++s.waitCursorDepth;
    return;
  }
  if (s.waitCursorDepth > 0) --s.waitCursorDepth;
  if (s.waitCursorDepth > 0) return;
  Ui().ReleaseMouseCapture();
  // Applies to the control of this call, so the outermost "on" and "off" must name the same one.
  Ui().SetWindowCursor(control, s.savedCursor);
  Ui().SetScreenCursor(s.savedCursor);
}

void ProcessMessagesGuarded() {
  if (ProgressGlobals().pumpLock > 0) return;
  const PumpLockGuard lock;
  Ui().ProcessMessages();
}

void LockPump() { ++ProgressGlobals().pumpLock; }

int32_t UnlockPump() {
  ProgressState& s = ProgressGlobals();
  const int32_t value = s.pumpLock - 1;
  // If ResetPumpLock runs while a PumpLockGuard lives, the guard's destructor finds 0 here: -1 is
  // returned and the lock stays 0.
  s.pumpLock = value < 0 ? 0 : value;
  return value;
}

void ResetPumpLock() { ProgressGlobals().pumpLock = 0; }

void IdlePump() {
  ProgressState& s = ProgressGlobals();
  const uint32_t now = TickCount();
  if (now - s.lastIdlePump < kIdlePumpMs) return;
  s.lastIdlePump = now;
  auto& media = MediaService();
  // Sound is served by direct calls, so it goes on even while the pump lock holds events back.
  if (media.WaveModuleExists()) media.WaveTimerTimer();
  if (!ModeFlags().player && media.RecSoundFormExists()) media.PollBuffers();
  const platform::WindowId board = ShellService().BoardWindowHandle();
  if (board != 0 && Ui().ActiveWindow() == board) ProcessMessagesGuarded();
  // Yields on counts 0, 4, 8 and so on; the wrap from 255 to 0 keeps that rhythm, as 256 is a
  // multiple of 4.
  const uint8_t before = s.idlePumpCount++;
  if (before % 4 == 0 && ModeFlags().BoardRunning) std::this_thread::yield();
}

void ToggleRunPause() { RunService().SetPause(true); }

bool IsRunPaused() { return RunService().IsPaused(); }

void SetBusyHook(int32_t) {}

void RenderStartHook() {}

}  // namespace quillory
