// Keyboard routing: the board window's keys, keys other windows forward and the pen tablet's buttons, to
// the run engine, the whiteboard engine or the window's own key commands, in a fixed order. A stage that
// uses a key sets it to 0 and later stages pass it by.
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>
#include <optional>
#include <utility>

#include "board/Obj.h"
#include "board/Placement.h"
#include "board/Sysvar.h"
#include "core/Progress.h"
#include "journal/Services.h"
#include "platform/qt/Qtkeys.h"
#include "player/Services.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory {
namespace {

constexpr uint16_t kCtrlR = 18, kCtrlS = 19;

bool IsArrow(uint16_t key) { return key >= vkLeft && key <= vkDown; }

// The editing tools take keys in the full program unless the board only runs.
bool EditingKeysOn() {
  const BoardModeFlags& flags = ModeFlags();
  return flags.EditingTools && !flags.RunOnly && !flags.player;
}

// No key is routed while no board runs or while the command queue drains.
bool KeysBlocked(const CommandQueue& queue) { return !ModeFlags().BoardRunning || queue.commandBusy; }

}  // namespace

bool TMainForRunF::HasFocusedVisibleControl() const {
  const QWidget* control = focusWidget();
  return control != nullptr && control != this && control->isVisible();
}

// --- The window's own keys ---

void TMainForRunF::FormKeyPress(uint16_t& key) {
  if (KeysBlocked(commandQueue_) || ListBoard) return;
  if (TKRExeDM* engine = ExeDM(); engine != nullptr && !ModeFlags().player) {
    engine->ClearFeedback();
    engine->CloseInputPad();
  }
  if (!HasFocusedVisibleControl()) RouteKeyPress(this, key, kKeySourceWindow);
}

void TMainForRunF::FormKeyDown(uint16_t& key, ShiftState shift) {
  if (KeysBlocked(commandQueue_)) return;
  // F5 is the tool bar's recording key: it starts the recording itself.
  if (JournalServices& journal = JournalService(); key != vkF(5) && journal.IsRecordingPending())
    journal.BeginPendingRecording();
  if (!HasFocusedVisibleControl()) RouteKeyDown(this, key, shift, kKeySourceWindow);
  if (!IsArrow(key) || RunService().ActivePart() != nullptr) return;
  if ((shift & ssCtrl) == 0) {
    key = key == vkLeft || key == vkUp ? vkPrior : vkNext;
    if (ShownDocument != nullptr) RunService().KeyDown(*ShownDocument, key, shift);
    return;
  }
  StepVolumeAndSpeed(key, shift);
}

void TMainForRunF::FormKeyUp(uint16_t& key, ShiftState shift) {
  if (KeysBlocked(commandQueue_) || HasFocusedVisibleControl()) return;
  RouteKeyUp(this, key, shift, kKeySourceWindow);
}

void TMainForRunF::StepVolumeAndSpeed(uint16_t key, ShiftState shift) {
  const int32_t step = (shift & ssShift) != 0 ? 1 : 10;
  // The sound output reads `Volume` as its master volume at its next block.
  if (Volume != -1) {
    if (key == vkUp) Volume += step;
    if (key == vkDown) Volume -= step;
    Volume = std::clamp(Volume, 0, 100);
  }
  if (Speed != -1) {
    if (key == vkRight) Speed += Speed < 10 ? 1 : step;
    if (key == vkLeft) Speed -= Speed <= 10 ? 1 : step;
    Speed = std::clamp(Speed, 0, 500);
    // Also Up and Down: a run speed changed elsewhere returns to the window's.
    RunServices& run = RunService();
    if (run.SpeedValue() != Speed) {
      run.SetSpeed(Speed, nullptr);
      if (ShownDocument != nullptr)
        JournalService().NotifyPropertyChanged(*ShownDocument, SysVarCode::SimSpeed, nullptr, {}, -1);
    }
  }
  if (ModeFlags().player && (key == vkUp || key == vkDown)) PlayerService().InvalidatePlayerBar(2);
  UpdateCaption();
}

// --- Keys other windows forward ---

void TMainForRunF::ForwardKeyPress(QObject* sender, uint16_t& key, bool forward) {
  RouteKeyPress(sender, key, forward ? kKeySourceForwardFlag : kKeySourceForwarded);
}

void TMainForRunF::ForwardKeyDown(QObject* sender, uint16_t& key, bool forward, ShiftState shift) {
  RouteKeyDown(sender, key, shift, forward ? kKeySourceForwardFlag : kKeySourceForwarded);
}

// --- The routing rules ---

void TMainForRunF::RouteKeyPress(QObject*, uint16_t& key, int32_t source) {
  TObj* target = source == kKeySourceWindow ? ShownDocument : nullptr;
  if (target != nullptr && key != 0) {
    // The run engine's typing must not see other messages half way.
    PumpLockGuard pumpLock;
    RunService().KeyPress(*target, key);
  }
  if (ModeFlags().player) {
    if (key == kCtrlR) {
      KRP_RepMItemClick();
      key = 0;
    } else if (key == kCtrlS) {
      SaveAVIFileMItemClick();
      key = 0;
    }
    return;
  }
  if (key == 0 || !EditingKeysOn()) return;
  if (TKRExeDM* engine = ExeDM(); engine != nullptr && engine->KeyPress(key, source)) key = 0;
}

void TMainForRunF::RouteKeyDown(QObject*, uint16_t& key, ShiftState shift, int32_t source) {
  TObj* target = source == kKeySourceWindow ? ShownDocument : nullptr;
  const BoardModeFlags& flags = ModeFlags();
  auto toggleFullScreen = [&] {
    FullScreenMItemClick();
    key = 0;
  };
  if (source == kKeySourceWindow) {
    const bool altEnter = key == vkReturn && (shift & ssAlt) != 0;
    // The player's menu names F11 for its full screen, as a run-only board's does.
    const bool fullScreenF11 = (flags.RunOnly || flags.player) && key == vkF(11) && shift == 0;
    if (altEnter || fullScreenF11) toggleFullScreen();
  }
  if (flags.player) {
    if (key == vkEscape) {
      toggleFullScreen();
    } else if ((key == vkF(2) || key == vkF(3)) && !ShellService().PlayerControlBarInUse()) {
      key == vkF(2) ? DispBoarderMItemClick() : DispTrMItemClick();
      key = 0;
    }
  }
  if (key == vkPause) {
    KRP_PauseMItemClick();
    key = 0;
  }
  if (key != 0 && EditingKeysOn())
    if (TKRExeDM* engine = ExeDM(); engine != nullptr && engine->KeyDown(key, shift, source, target)) key = 0;
  const bool ctrlEnter = key == vkReturn && (shift & ssCtrl) != 0;
  if (target != nullptr && key != 0 && !ctrlEnter) RunService().KeyDown(*target, key, shift);
  if (ListBoard && key == vkF1) PostCommand(nullptr, 0, BoardCommand::bcHelp);
}

void TMainForRunF::RouteKeyUp(QObject*, uint16_t& key, ShiftState shift, int32_t source) {
  TObj* target = source == kKeySourceWindow ? ShownDocument : nullptr;
  if (target != nullptr && key != 0) RunService().KeyUp(*target, key, shift);
  if (key != 0 && EditingKeysOn())
    if (TKRExeDM* engine = ExeDM(); engine != nullptr && engine->KeyUp(key, shift, source, target)) key = 0;
  if (target != nullptr && key == vkTab) StepActivePart(*target, (shift & ssShift) != 0);
}

void TMainForRunF::StepActivePart(TObj& target, bool backward) {
  RunServices& run = RunService();
  TObj* active = run.ActivePart();
  const TObj& owner = active != nullptr && active->parent != nullptr ? *active->parent : target;
  const PlacementList* list = owner.PageList(owner.pageIndex);
  const auto count = list != nullptr ? static_cast<int64_t>(list->size()) : 0;
  TObj* next = nullptr;
  if (active != nullptr) {
    for (int64_t i = 0; i < count; ++i) {
      if ((*list)[i]->part != active) continue;
      const int64_t j = backward ? i - 1 : i + 1;
      if (j >= 0 && j < count) next = (*list)[j]->part;
      break;
    }
  } else if (count > 0) {
    next = (*list)[backward ? count - 1 : 0]->part;
  }
  run.SetActivePart(next);
}

// --- Pen-tablet buttons ---

void TMainForRunF::TabletButtonHook(int32_t code) {
  TKRExeDM* engine = ExeDM();
  // The player's buttons only turn pages.
  const bool tools = engine != nullptr && !ModeFlags().player;
  switch (code) {
    case 1:
      if (tools) engine->ink.ClearPageInk();
      break;
    case 3:
      if (tools) engine->SwitchTool(pointer::IsPen(engine->Tool) ? pointer::kEraser : 6);
      break;
    case 5:
      if (tools) engine->SelectNextPen();
      break;
    case 7:
    case 9: {
      uint16_t key = code == 7 ? vkPrior : vkNext;
      RouteKeyDown(this, key, 0, kKeySourceWindow);
      RouteKeyUp(this, key, 0, kKeySourceWindow);
      break;
    }
    default:
      return;
  }
  RefreshPointerFeedback();
}

void TMainForRunF::RefreshPointerFeedback() {
  const QPoint at = QCursor::pos();
  if (LayeredBoard) {
    // The window under the cursor is asked again when the cursor moves.
    QCursor::setPos(at + QPoint(1, 0));
    QCursor::setPos(at);
    return;
  }
  const QPoint client = mapFromGlobal(at);
  FormMouseMove(
      MouseSender::None,
      platform::ShiftStateOf(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons()),
      client.x(), client.y());
}

// --- Qt's key events ---

ShiftState TMainForRunF::TypingShiftState() const {
  if (routedKeyShift_) return *routedKeyShift_;
  return platform::ShiftStateOf(QGuiApplication::keyboardModifiers(), QGuiApplication::mouseButtons());
}

void TMainForRunF::keyPressEvent(QKeyEvent* event) {
  const ShiftState shift = platform::ShiftStateOf(event->modifiers(), QGuiApplication::mouseButtons());
  // A key's commands may run a modal loop that routes keys of its own.
  const std::optional<ShiftState> outer = std::exchange(routedKeyShift_, shift);
  if (uint16_t key = platform::VirtualKeyOf(event->key(), event->modifiers()); key != 0)
    FormKeyDown(key, shift);
  for (const char16_t c : platform::CharactersOf(event->key(), event->modifiers(), event->text())) {
    uint16_t character = c;
    FormKeyPress(character);
  }
  routedKeyShift_ = outer;
  event->accept();
}

// A held key repeats its press alone, as the system's keys do.
void TMainForRunF::keyReleaseEvent(QKeyEvent* event) {
  if (event->isAutoRepeat()) return;
  const ShiftState shift = platform::ShiftStateOf(event->modifiers(), QGuiApplication::mouseButtons());
  if (uint16_t key = platform::VirtualKeyOf(event->key(), event->modifiers()); key != 0)
    FormKeyUp(key, shift);
  event->accept();
}

bool TMainForRunF::focusNextPrevChild(bool next) {
  return HasFocusedVisibleControl() && QWidget::focusNextPrevChild(next);
}

}  // namespace quillory
