// Progress phases, the busy cursor and the message-pump lock. Long operations run on the user-interface
// thread and pump events from inside their loops; these routines show the progress window only once a
// phase is a second old, let the operation poll Cancel, and make sure pumping never nests.
//
// Typical use: SetProgressTitle(title, true); in the loop UpdateProgress(text, percent), stopping when it
// returns true; at the end SetProgressTitle("", false). A negative percent shows the window at once with
// its absolute value. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Uihost.h"

namespace quillory {

// The process-wide state of this unit.
struct ProgressState {
  std::string progressTitle;              // empty when no phase is active
  uint32_t progressStart = 0;             // tick count (lowest bit set) the phase began; 0 = not waiting
  bool progressWithCancel = false;        // the phase offers Cancel
  uint32_t progressLastRefresh = 0;       // tick of the last forced label repaint; 0 = none yet
  int32_t progressBusy = 0;               // the main loop and input handlers hold back while above 0
  platform::WindowId rememberedForm = 0;  // the form active when the phase began
  int32_t waitCursorDepth = 0;
  platform::CursorId savedCursor = platform::crDefault;
  int32_t pumpLock = 0;  // never below 0
  uint32_t lastIdlePump = 0;
  uint8_t idlePumpCount = 0;
  int32_t shownWhileInactive = 0;  // ProgressShownWhileInactive holders
};

// The state (tests reset it by assigning a fresh ProgressState).
ProgressState& ProgressGlobals();

// Begins a phase (non-empty title), retitles it, or ends it (empty title: hides the window, lowers
// `progressBusy`). Pumps events once (guarded).
void SetProgressTitle(const std::string& title, bool withCancel);
// Updates label and bar; shows the window once the phase is a second old (at once for a negative
// percent) while the program is active (or a ProgressShownWhileInactive lives); pumps events. True when Cancel was pressed. With the pump lock held, only label and bar
// change and the result is false.
bool UpdateProgress(const std::string& text, int32_t percent);
// The update without pumping or showing.
void UpdateProgressQuiet(const std::string& text, int32_t percent);
// Ends the phase; false clears `progressBusy`, true sets it to 1 when it was 0.
void EndProgressPhase(bool flag);
// While one lives, a phase shows its window although the program is not the active one: the start-up
// reads its first board before any window of the program is shown, let alone active, and an open that
// takes long must not look like nothing happened. They nest.
class ProgressShownWhileInactive {
 public:
  ProgressShownWhileInactive() { ++ProgressGlobals().shownWhileInactive; }
  ~ProgressShownWhileInactive() { --ProgressGlobals().shownWhileInactive; }
  ProgressShownWhileInactive(const ProgressShownWhileInactive&) = delete;
  ProgressShownWhileInactive& operator=(const ProgressShownWhileInactive&) = delete;
};
// The work area of the monitor the board window uses (the progress window and message boxes are placed
// in it).
platform::Rect BoardWorkArea();
// The progress window is shown for an active phase.
bool IsProgressShown();
// A phase is active.
bool IsProgressActive();

// Nests the busy cursor in (`on`) or out over `control` (0: the board window). The outermost "off"
// gives the control back the cursor it had before the outermost "on".
void SetWaitCursor(platform::WindowId control, bool on);

// Shows the busy cursor over `control` for its life, so that no return path leaves it on.
class WaitCursorGuard {
 public:
  explicit WaitCursorGuard(platform::WindowId control = 0) : control_(control) {
    SetWaitCursor(control_, true);
  }
  ~WaitCursorGuard() { SetWaitCursor(control_, false); }
  WaitCursorGuard(const WaitCursorGuard&) = delete;
  WaitCursorGuard& operator=(const WaitCursorGuard&) = delete;

 private:
  platform::WindowId control_;
};

// Pumps pending events once unless the pump lock is held, holding it meanwhile.
void ProcessMessagesGuarded();
void LockPump();
// Lowers the lock, not below 0; returns the decremented value (-1 when it was already 0).
int32_t UnlockPump();
void ResetPumpLock();

// Holds the pump lock for its life, so that no return path leaves it raised.
class PumpLockGuard {
 public:
  PumpLockGuard() { LockPump(); }
  ~PumpLockGuard() { UnlockPump(); }
  PumpLockGuard(const PumpLockGuard&) = delete;
  PumpLockGuard& operator=(const PumpLockGuard&) = delete;
};
// Keeps sound output and recording alive from long loops; at most once per 10 ms.
void IdlePump();

// Inverts the run engine's pause; reads its pause flag.
void ToggleRunPause();
bool IsRunPaused();
// Hooks that do nothing.
void SetBusyHook(int32_t flag);
void RenderStartHook();

}  // namespace quillory
