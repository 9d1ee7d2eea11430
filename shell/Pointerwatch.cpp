// The pointer watch: what the board window checks every 200 ms from the run engine's loop while a board
// runs. On a see-through board whose empty pixels let clicks through, a click on the desktop is seen
// only as a press anywhere on the desktop: its release near the press shows the tool feedback there.
#include <QCursor>
#include <algorithm>
#include <cstdlib>

#include "core/Progress.h"
#include "platform/Uihost.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The watch is not entered again while it runs: commands and dialogs it starts pump messages.
bool& PointerWatchRunning() {
  static bool running = false;
  return running;
}

class PointerWatchGuard {
 public:
  PointerWatchGuard() { PointerWatchRunning() = true; }
  ~PointerWatchGuard() { PointerWatchRunning() = false; }
  PointerWatchGuard(const PointerWatchGuard&) = delete;
  PointerWatchGuard& operator=(const PointerWatchGuard&) = delete;
};

// The bar shows the button with id 1 in a slot that has a place on the board.
bool ToolbarShowsButtonOne(const TKRExeDM& engine) {
  if (!engine.ToolbarShown) return false;
  const int32_t count = std::clamp(engine.Settings.ButtonCount, 0, kMaxButtons);
  for (int32_t slot = 0; slot < count; ++slot)
    if ((engine.Settings.ButtonIds[slot] & 0xFF) == 1 &&
        engine.ButtonRects[slot].left < engine.ButtonRects[slot].right)
      return true;
  return false;
}

}  // namespace

void TMainForRunF::MouseCheckTimerTimer() {
  const BoardModeFlags& flags = ModeFlags();
  if (!flags.BoardRunning || ProgressGlobals().progressBusy != 0 || PointerWatchRunning()) return;
  const PointerWatchGuard guard;
  TKRExeDM* engine = ExeDM();

  // Early in a run the board points the user at the bar until it shows its first button.
  if (!flags.player && engine != nullptr && RunService().StepCounter() < 300 && engine->FeedbackKind != 11 &&
      !ListBoard && !ToolbarShowsButtonOne(*engine))
    PostCommand(nullptr, 0, BoardCommand::bcBottomFeedback);

  // A display change leaves the pen-tablet module mapped to the old screens: it starts anew.
  if (displayChanged && services_->GetMonitorRect(-1, nullptr, nullptr) > 0) {
    displayChanged = false;
    if (StylusDM) {
      StylusDM->SetRealTimeStylus(false);
      StylusDM.reset();
      StylusDM = CreateStylusModule();
      StylusDM->SetRealTimeStylus(true);
      if (TabletSettings().preferWinTab) StylusDM->SetWinTab(true);
      StylusDM->RestartCalibration();
    }
  }

  if (captionRefresh) {
    captionRefresh = false;
    UpdateCaption();
  }

  if (flags.EditingTools) {
    const TRect board = GetBoardRect();
    if (board != BoardRect) {
      if (!flags.player && engine != nullptr) engine->LayoutToolbar();
      BoardRect = board;
      // The layered picture has the window's size: it is made anew around the resize.
      if (!flags.player && LayeredBoard) {
        SetLayeredMode(false);
        FormResize();
        SetLayeredMode(true);
      } else if (!flags.player) {
        FormResize();
      }
    }
    if (!flags.player && engine != nullptr) engine->CheckToolbarAutoShow();
  }

  // A window being dragged follows the cursor even when no mouse message arrives.
  if (windowDrag) {
    const QPoint at = mapFromGlobal(QCursor::pos());
    FormMouseMove(MouseSender::None, ssLeft, at.x(), at.y());
  }

  // A hint on a transparent board goes once the cursor left its anchor.
  if (LayeredBoard && !toolTip().isEmpty() && hintAnchorX != -1000) {
    const QPoint cursor = QCursor::pos();
    if (std::abs(cursor.x() - hintAnchorX) >= 5 || std::abs(cursor.y() - hintAnchorY) >= 5) {
      CancelHint();
      hintAnchorX = -1000;
      setToolTip({});
    }
  }

  if (ClicksPassThrough() && engine != nullptr) WatchClickThrough(*engine);
  if (engine != nullptr && (windowFlags() & Qt::FramelessWindowHint) && !isMinimized())
    KeepAboveTaskBar(*engine);
}

bool TMainForRunF::ClicksPassThrough() const {
  const BoardModeFlags& flags = ModeFlags();
  return flags.EditingTools && !flags.RunOnly && !flags.player && LayeredBoard && !LayeredCapture &&
         !ViewTransform().zoomed;
}

void TMainForRunF::WatchClickThrough(TKRExeDM& engine) {
  platform::UiHost& host = platform::Ui();
  const bool pressed = host.TakeDesktopPresses(platform::kPressLeft) != 0;
  const bool down = (host.MouseButtons() & 1) != 0;
  const QPoint at = mapFromGlobal(QCursor::pos());
  if (engine.FeedbackKind != 0) {
    const TRect& r = engine.FeedbackRect;
    if (at.x() < r.left || at.x() >= r.right || at.y() < r.top || at.y() >= r.bottom) engine.ClearFeedback();
    return;
  }
  if (pressed && !pressRemembered) {
    pressRemembered = true;
    pressX = at.x();
    pressY = at.y();
    return;
  }
  if (down || !pressRemembered) return;
  pressRemembered = false;
  const int64_t dx = at.x() - pressX, dy = at.y() - pressY;
  // A click, not a drag on the desktop: the feedback offers the tools where it happened.
  if (dx * dx + dy * dy >= 1024) return;
  if (RunService().ActivePart() != nullptr) RunService().SetActivePart(nullptr);
  engine.StartFeedback(1, at.x(), at.y());
}

void TMainForRunF::KeepAboveTaskBar(const TKRExeDM& engine) {
  const TRect slot = !engine.ButtonRects[0].IsEmpty() ? engine.ButtonRects[0] : engine.ButtonRects2[0];
  if (slot.IsEmpty()) return;
  const QPoint centre = mapToGlobal(QPoint((slot.left + slot.right) / 2, (slot.top + slot.bottom) / 2));
  if (platform::Ui().IsTaskBarAt({centre.x(), centre.y()})) KeepOnTop();
}

}  // namespace quillory
