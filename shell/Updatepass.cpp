// The update pass, the one place where queued board commands run and the board is repainted, and the
// application's activation, minimise and restore handlers.
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QWindowStateChangeEvent>
#include <exception>
#include <memory>

#include "core/Img.h"
#include "core/Progress.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "run/Simmain.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// A pass waits while a repaint, the engine's view resize, the run engine's steps or a pumping loop is
// under way: each of them may be what is on the stack below it.
bool UpdatePassMustWait() {
  if (ModeFlags().UpdateBusy > 0 || ProgressGlobals().pumpLock != 0) return true;
  if (const TKRExeDM* engine = ExeDM(); engine != nullptr && engine->PaintDepth != 0) return true;
  const TSimMainF* run = SimMain();
  return run != nullptr && run->tickBusy;
}

// Takes the view rectangle the engine asked for; a change between the whole image and a magnified view
// lays the bar out again.
bool TakeWaitingView(TKRExeDM& engine) {
  if (!engine.ViewRequested) return false;
  const TRect old = engine.ViewRect;
  engine.ViewRequested = false;
  const TRect next = engine.RequestedViewRect;
  const TRect image = engine.Board ? engine.Board->placeRect() : TRect{};
  engine.ViewRect = next;
  if ((old == image) != (next == image)) engine.LayoutToolbar();
  if (!ModeFlags().player) engine.UpdateZoomBackground();
  JournalService().NotifyViewChanged(next, engine.BoardWidth, engine.BoardHeight, nullptr, old);
  engine.RequestedViewRect = {};
  return true;
}

}  // namespace

void TMainForRunF::UpdatePass() {
  if (BoardClosing) return;
  BoardModeFlags& flags = ModeFlags();
  if (UpdatePassMustWait()) {
    flags.UpdateNeeded = true;
    return;
  }

  if (!commandQueue_.Empty()) {
    runningCommands = true;
    // Commands posted by these commands wait for the next pass: only the batch queued now runs.
    const size_t batch = commandQueue_.Size();
    bool failed = false;
    for (size_t i = 0; i < batch && !commandQueue_.Empty(); ++i) {
      const std::unique_ptr<TEventData> item = commandQueue_.TakeFirst();
      try {
        RunQueuedCommand(*item);
      } catch (const std::exception&) {
        failed = true;
        break;
      }
    }
    if (failed) {
      // Keys stay blocked and the rest stays queued until a later drain ends normally.
      ResetInputState();
    } else {
      // Presses the commands caused on a see-through board are no clicks through it.
      if (LayeredBoard) platform::Ui().TakeDesktopPresses(platform::kPressLeft | platform::kPressRight);
      commandQueue_.commandBusy = false;
      flags.UpdateNeeded = true;
      if (startCommands_ != 0) JournalService().ClearUndoJournal();
    }
    startCommands_ = 0;
    runningCommands = false;
    if (QWidget* control = focusWidget(); control != nullptr && control != this) control->clearFocus();
    const TSimMainF* run = SimMain();
    if (IsProgressShown() && !(run != nullptr && run->offlineRun)) SetProgressTitle("", false);
    if (!commandQueue_.Empty()) flags.UpdateNeeded = true;
    return;
  }

  flags.UpdateNeeded = false;
  ++flags.UpdateBusy;
  try {
    TKRExeDM* engine = ExeDM();
    if (engine != nullptr && TakeWaitingView(*engine)) captionRefresh = true;
    BeginRedrawPass();
    if (ShownDocument != nullptr) MarkPartTree(ShownDocument, false, 0);
    ApplyActiveFrameRule();
    FlushDirtyRects();
    if (const TRect pending = redraw_.pendingPaint; !pending.IsEmpty()) {
      redraw_.pendingPaint = {};
      RepaintRect(pending.left, pending.top, pending.right, pending.bottom);
    }
    if (engine != nullptr) engine->PaintDirty();
    ClearChangeFlags();
  } catch (const std::exception&) {
    // A failed repaint leaves the board as it was; the next change repaints it.
  }
  FastDrawFlag() = FastDrawingOption;
  --flags.UpdateBusy;
  if (!commandQueue_.Empty())
    flags.UpdateNeeded = true;
  else if (ListBoard)
    DocfilesService().UpdateListThumbnails();
}

void TMainForRunF::RunBoardUpdateNow() {
  if (ModeFlags().BoardRunning) UpdatePass();
}

void TMainForRunF::InvalidateBoard() { captionRefresh = true; }

void TMainForRunF::ResetInputState() {
  ResetPumpLock();
  ModeFlags().UpdateBusy = 0;
  windowDrag = false;
  // The pointer's share: no button held, no press held back, no axis lock.
  heldButtons = 0;
  lastShift = 0;
  deferredPress = false;
  axisState = axisLock = 0;
  axisOriginX = axisOriginY = 0;
  if (TSimMainF* run = SimMain()) {
    run->tickBusy = false;
    run->netPollBusy = false;
  }
}

void TMainForRunF::AppDeactivated() {
  if (!ModeFlags().BoardRunning || PresentationState == -1 || hostStepping || isActiveWindow()) return;
  if (StylusDM) StylusDM->OnAppDeactivate();
  // A click on the desktop through the see-through board took the focus: it counts as a press that the
  // pointer watch completes.
  if (ClicksPassThrough()) {
    const QPoint at = mapFromGlobal(QCursor::pos());
    pressRemembered = true;
    pressX = at.x();
    pressY = at.y();
  }
}

void TMainForRunF::AppActivated() {
  TaskbarActivated = true;
  if (PresentationState == -1) PresentationState = 0;
  if (hostStepping) return;
  if (ModeFlags().BoardRunning && StylusDM) StylusDM->OnAppActivate();
}

// The office suite's viewer keeps its own window: a minimised board has no slide show to park.
void TMainForRunF::AppMinimised() {}

// A borderless board covers its monitor again.
void TMainForRunF::AppRestored() {
  if (!(windowFlags() & Qt::FramelessWindowHint)) return;
  platform::Rect monitor;
  if (MonitorIndex < 0 || services_->GetMonitorRect(MonitorIndex, &monitor, nullptr) <= MonitorIndex) return;
  setGeometry(monitor.left, monitor.top, monitor.Width(), monitor.Height());
}

void TMainForRunF::FormDeactivate() {
  if (QWidget* control = focusWidget(); control != nullptr && control != this) control->clearFocus();
}

void TMainForRunF::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    if (!isActiveWindow()) FormDeactivate();
  } else if (event->type() == QEvent::WindowStateChange) {
    const bool wasMinimised = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
    if (isMinimized() && !wasMinimised)
      AppMinimised();
    else if (!isMinimized() && wasMinimised)
      AppRestored();
  }
}

void TMainForRunF::PrintMItemClick() {
  RunService().SetActivePart(RootDocument);
  runningCommands = false;
  PostCommand(nullptr, 0, BoardCommand::bcPrint);
}

}  // namespace quillory
