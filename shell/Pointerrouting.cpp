// Pointer input routing: each press, move and release of the board window goes to the whiteboard
// engine, the run engine, the window itself (window drag, drag-out, the Shift axis lock) or nobody;
// the wheel and the pointer entering and leaving the window.
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <cstdlib>
#include <exception>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Clock.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "player/Services.h"
#include "run/Services.h"
#include "run/Simmain.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory {
namespace {

using pointer::IsPen;
using pointer::kArrow;
using pointer::kEraser;
using pointer::kScissors;

// A press and release at most this far apart is a click; a pointer this far from the press is a drag.
constexpr uint32_t kClickMs = 750;
// Kept squared so that it compares with Distance2 without a square root: a move by (20, 25) gives
// 1025 and is a drag, one by (20, 24) gives 976 and is not.
constexpr int64_t kDragDistance2 = 32 * 32;
// The window starts following a window drag once the cursor moved this far in x or y.
constexpr int32_t kWindowDragStart = 5;
// Cursor ids.
constexpr platform::CursorId kCursorPutOff = 1007;  // CURPUTOFF
constexpr platform::CursorId kCursorEraser = 1037;  // CURKRERA1
constexpr platform::CursorId kCursorBoard = 1038;   // CURDEFKR
constexpr platform::CursorId kCursorHidden = 1046;

// These are the bits of `heldButtons`, which other methods also test as the plain numbers 1 and 2.
// An unknown button gives 0, so its release matches no held bit.
int32_t ButtonBit(MouseButton button) {
  switch (button) {
    case MouseButton::Left:
      return 1;
    case MouseButton::Right:
      return 2;
    case MouseButton::Middle:
      return 4;
  }
  return 0;
}
// The run engine takes the enum's own number for a button, not the bit that ButtonBit gives.
int32_t ButtonIndex(MouseButton button) { return static_cast<int32_t>(button); }

// The products are taken in 64 bits: a distance of 50000 squared is 2.5 billion, more than int32_t
// holds.
int64_t Distance2(int64_t dx, int64_t dy) { return dx * dx + dy * dy; }

bool RoutesClick(const TObj& part) {
  const uint8_t mode = part.GetMouseMode();
  return mode >= 1 && mode <= 5;
}
// The low four bits hold the drag mode and 0 means none: 0x12 drags with mode 2, 0x10 does not
// drag.
bool RoutesDrag(const TObj& part) { return (part.anim.dragFlags & 0x0F) != 0; }
// The player pans a magnified view while the press lies on no part, or on one that neither drags nor
// moves or turns with its parent (parent mouse actions 5 and 6).
bool PansView(const TObj* pressed) {
  if (pressed == nullptr) return true;
  const uint8_t parentMode = pressed->GetMouseParentMode();
  return !RoutesDrag(*pressed) && parentMode != 5 && parentMode != 6;
}
// Such a part does not keep a press from the whiteboard engine: PressToWhiteboard drops the hover
// for it unless it lies in the active part.
bool IsHiddenDragMode2(const TObj* part) {
  return part != nullptr && part->hidden && (part->anim.dragFlags & 0x0F) == 2;
}
// `part` is the active part or lies below it.
bool InActive(const TObj* part, const TObj* active) {
  return part != nullptr && active != nullptr && active->IsSelfOrAncestorOf(part);
}

// The nearest part from `part` up (itself included) that reacts to the pointer: a drag mode (tables
// excepted) or a click mode; none at the root.
TObj* ReactingPart(TObj* part) {
  for (TObj* p = part; p != nullptr && p->parent != nullptr; p = p->parent)
    if ((RoutesDrag(*p) && p->kind != kindTable) || RoutesClick(*p)) return p;
  return nullptr;
}
// The nearest part from `part` up (itself included) with a click mode, stopping below the top of the
// tree: the top itself is the answer when none below it has one.
TObj* ClickablePart(TObj* part) {
  // Null comes back only for null. Since the top of the tree can be the answer, callers that
  // select the part check its `parent` as well.
  TObj* p = part;
  while (p != nullptr && p->parent != nullptr && !RoutesClick(*p)) p = p->parent;
  return p;
}
// `part` or one of its ancestors below the top of the tree has a click mode.
bool HasClickableAncestor(TObj* part) {
  for (TObj* p = part; p != nullptr && p->parent != nullptr; p = p->parent)
    if (RoutesClick(*p)) return true;
  return false;
}

// Reports the modifiers and buttons of the event itself. The double-click bit is never set here;
// mouseDoubleClickEvent adds it. In a release event Qt no longer counts the released button among
// `buttons`.
ShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  ShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (buttons & Qt::LeftButton) shift |= ssLeft;
  if (buttons & Qt::RightButton) shift |= ssRight;
  if (buttons & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

// Further buttons such as back and forward have no counterpart, and the Qt handlers return on
// nullopt before any routing starts.
std::optional<MouseButton> ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    default:
      return std::nullopt;
  }
}

// The tablet helper delivers pen and touch input itself: mouse events Qt makes from them are repeats.
bool FromRealMouse(const QMouseEvent& event) {
  if (event.source() != Qt::MouseEventNotSynthesized) return false;
  const QPointingDevice* device = event.pointingDevice();
  // An event that names no device counts as a real mouse, so it is not lost.
  return device == nullptr || device->type() == QInputDevice::DeviceType::Mouse;
}

// The window id is the widget's address, so it holds only as long as the widget lives.
platform::WindowId IdOf(const QWidget* widget) { return reinterpret_cast<platform::WindowId>(widget); }

}  // namespace

// --- Shared steps ---

bool TMainForRunF::InClient(int32_t x, int32_t y) const {
  // Row 0 and column 0 count as outside. In a window 800 wide, x runs from 1 to 799 here, while
  // NearClientEdge already answers true at 799: that column is both inside and at the edge, which
  // lets a drag be seen leaving before the pointer is gone.
  return x >= 1 && y >= 1 && x < width() && y < height();
}

bool TMainForRunF::NearClientEdge(int32_t x, int32_t y) const {
  return x < 1 || y < 1 || x >= width() - 1 || y >= height() - 1;
}

bool TMainForRunF::Borderless() const { return (windowFlags() & Qt::FramelessWindowHint) != 0; }

// Only windows of this program can be told apart here; the desktop and other programs' windows count
// as the board window's own surroundings.
bool TMainForRunF::OtherWindowAt(int32_t x, int32_t y) const {
  // widgetAt takes screen coordinates and gives null where no widget of this program lies, which
  // counts here as no other window.
  const QWidget* under = QApplication::widgetAt(mapToGlobal(QPoint(x, y)));
  return under != nullptr && under->window() != this;
}

void TMainForRunF::SetPointerCursor(int32_t cursor) { platform::Ui().SetWindowCursor(IdOf(this), cursor); }

void TMainForRunF::SetPointerHint(const std::string& text) {
  const QString hint = QString::fromStdString(text);
  // Moves set the hint again and again; an unchanged text skips the call and the change event Qt
  // sends with it.
  if (toolTip() != hint) setToolTip(hint);
}

// The drag is measured from the window and screen positions FormMouseDown stored, so a press must
// have come first. Whatever the run engine began to drag with that press is cancelled, or part and
// window would both follow the pointer.
void TMainForRunF::StartWindowDrag() {
  windowDrag = true;
  windowMoved = false;
  RunService().CancelDrag();
}

// The common gate of press, move and release; on false the handler must stop. `shift` goes both
// ways: an event of the window stores it in `lastShift`, any other sender has its own value
// replaced by the stored one.
bool TMainForRunF::PointerPreamble(PointerKind kind, MouseSender sender, MouseButton button,
                                   ShiftState& shift, int32_t x, int32_t y) {
  if (!ModeFlags().BoardRunning) return false;
  if (sender == MouseSender::Window) {
    lastShift = shift;
  } else {
    // Moves the window makes up itself carry no sender and are no outside input.
    if (kind == PointerKind::Move && sender != MouseSender::None && isActiveWindow()) foreignInput = true;
    shift = lastShift;
  }
  // Cleared before the pen module gets its say: a release that is dropped below must still count
  // as the end of the pending press.
  if (kind == PointerKind::Release && sender == MouseSender::Window && button == MouseButton::Left)
    pendingPress = false;
  // Asks the pen module whether this mouse event only repeats pen input. Replayed presses skip the
  // question, since the module saw them when they first came.
  if (StylusDM && sender == MouseSender::Window && !replaying_) {
    bool drop = false;
    switch (kind) {
      case PointerKind::Press:
        drop = StylusDM->OnSystemMouseDown(button, shift, x, y);
        break;
      case PointerKind::Move:
        // During an OLE drag the module is not even asked, so moves always pass this filter.
        drop = !oleDragActive && StylusDM->OnSystemMouseMove(shift, x, y);
        break;
      case PointerKind::Release:
        drop = StylusDM->OnSystemMouseUp(button, shift, x, y);
        break;
    }
    if (drop) return false;
  }
  if (kind != PointerKind::Press && deferredPress && !(shift & ssDouble)) {
    // The flag must go down before the replay: the replayed press calls FormMouseMove, which comes
    // through here again and would otherwise replay without end.
    deferredPress = false;
    ReplayPress(sender, static_cast<ShiftState>(shift & ~ssDouble), x, y);
  }
  // Asked a second time because the replayed press runs a whole handler, after which the board may
  // have stopped.
  return ModeFlags().BoardRunning;
}

// A press the handlers hold back (a double-click, a Shift press) comes now; the pen module saw it
// already.
void TMainForRunF::ReplayPress(MouseSender sender, ShiftState shift, int32_t x, int32_t y) {
  // The old value is put back rather than false, so a replay inside another one does not switch
  // the pen filter on too early.
  const bool was = replaying_;
  replaying_ = true;
  FormMouseDown(sender, MouseButton::Left, shift, x, y);
  replaying_ = was;
}

// --- Press ---

void TMainForRunF::FormMouseDown(MouseSender sender, MouseButton button, ShiftState shift, int32_t x,
                                 int32_t y) {
  // A press passes the player bar, then the held-back cases (double-click, Shift), then a move to
  // the same place, then the whiteboard engine and the run engine; a window drag is decided last.
  // Each stage may end the press, and then the ones after it do not see it.
  try {
    if (!PointerPreamble(PointerKind::Press, sender, button, shift, x, y)) return;
    BoardModeFlags& flags = ModeFlags();
    if (flags.RecordingPlayback && PlayerService().PlayerBarMouseDown(x, y)) return;
    TKRExeDM* engine = ExeDM();
    draggedPart = nullptr;
    dragOutPending = false;
    JournalServices& journal = JournalService();
    // A recording that waits for its start begins with this press, unless the press is on a
    // tool-bar button of the engine.
    if (journal.IsRecordingPending() && (engine == nullptr || engine->ButtonAt(x, y) == kNoButton))
      journal.BeginPendingRecording();
    journal.MarkUndoStep();
    // What the user does here must not be overtaken by page changes from the sharing peers.
    NetService().HoldIncomingPage();

    const bool doubleClick = (shift & ssDouble) != 0;
    if (button == MouseButton::Left) {
      // A left press of the window while an earlier one is still pending means that its release
      // never came, so the earlier one is finished first. A press from another sender is ignored
      // meanwhile. For a replayed press the flag is still up from the held-back one;
      // FinishPendingPress then returns at once, as no left button is recorded in `heldButtons`.
      if (sender == MouseSender::Window) {
        if (pendingPress && !doubleClick) FinishPendingPress();
        pendingPress = true;
      } else if (pendingPress && !doubleClick) {
        return;
      }
    }
    hoverPart = nullptr;
    if (button == MouseButton::Left && doubleClick) {
      // Nothing of the press is recorded yet. The next move or release without the double-click
      // bit replays it through PointerPreamble as an ordinary press.
      deferredPress = true;
      return;
    }
    if (button == MouseButton::Left && (shift & ssShift) && axisState == 0) {
      // The states of the axis lock: 0 none, 1 waiting for a direction, 2 horizontal, 3 vertical.
      // The press is held back until the pointer is 32 pixels away or the button is released. The
      // replay finds the state non-zero and so passes this test.
      axisState = 1;
      axisLock = 1;
      axisOriginX = x;
      axisOriginY = y;
      return;
    }

    // The press point must be set before the FormMouseMove below, which measures the drag distance
    // and the way out of the window from it; the old point could turn a fresh press into a drag.
    pressPointX = x;
    pressPointY = y;
    forcedRelease = false;
    if (engine != nullptr) {
      engine->PressX = x;
      engine->PressY = y;
      // The player pans a magnified view from where it stood at the press.
      if (flags.player) engine->ViewRectAtPress = engine->ViewRect;
    }
    // Brings the hover up to date at the press position first: PressToWhiteboard decides by
    // `HoverOnPart`, which would otherwise still belong to the last place the pointer was seen.
    FormMouseMove(sender, shift, x, y);
    if (!isActiveWindow()) activateWindow();
    // A child control with the keyboard focus gives it up, so typing no longer goes into it once
    // the board is pressed.
    if (QWidget* control = focusWidget(); control != nullptr && control != this && control->isVisible())
      control->clearFocus();
    // The move, the activation and the focus change all run other handlers, after which the board
    // may no longer be running.
    if (!flags.BoardRunning) return;
    // A gesture its release left cancelled (an unavailable undo, the dialog or record button) ended with
    // that release: this press starts the next one.
    if (engine != nullptr && heldButtons == 0 && engine->GestureState == -1) engine->GestureState = 0;

    // A right press while the left button is held drops both. With `heldButtons` at 0, the two
    // releases that follow find no bit of theirs and do nothing in FormMouseUp.
    if (button == MouseButton::Right && (heldButtons & 1)) {
      heldButtons = 0;
      return;
    }
    if (button == MouseButton::Left) {
      heldButtons |= 1;
      pressTick = TickCount();
      // On the tool bar only the left button counts: with the middle button held as well, 5
      // becomes 1.
      if (engine != nullptr && engine->IsPointOnToolbar(x, y)) heldButtons = 1;
    } else {
      heldButtons |= ButtonBit(button);
    }
    moved = false;
    // A window drag already under way keeps its starting point; storing a new one below would make
    // the window jump.
    if (windowDrag) return;
    dragWindowLeft = pos().x();
    dragWindowTop = pos().y();
    // Kept in screen coordinates because client coordinates shift along with the window while it
    // is being dragged.
    const QPoint screen = mapToGlobal(QPoint(x, y));
    dragScreenX = screen.x();
    dragScreenY = screen.y();

    const BoardViewTransform& view = ViewTransform();
    // Board coordinates are client coordinates plus the view's offset; the hit tests and the run
    // engine take these, the whiteboard engine takes client ones.
    const double bx = x + view.offsetX, by = y + view.offsetY;
    pressedPart = PointerHitTest(bx, by, pressedCode);
    if (flags.EditingTools && !flags.RunOnly && !flags.player && engine != nullptr &&
        !PressToWhiteboard(*engine, button, x, y))
      return;
    PressToRunEngine(engine, button, shift, x, y);

    windowDrag = false;
    windowMoved = false;
    // This comes after PressToRunEngine because StartWindowDrag cancels the drag that press may
    // have begun. `pressedPart` may also have become null there, for a press on the overlay, and
    // so lead to a window drag.
    if (!isMaximized() && Borderless() && !flags.EditingTools &&
        (pressedPart == nullptr || button == MouseButton::Right))
      StartWindowDrag();
  } catch (const std::exception&) {
    // Exceptions must not travel through Qt's event loop, so a failed press ends here with the
    // input state reset.
    ResetInputState();
  }
}

// False when the engine took the press for good.
bool TMainForRunF::PressToWhiteboard(TKRExeDM& engine, MouseButton button, int32_t x, int32_t y) {
  // ReleaseToWhiteboard compares the part under the release with this one and considers a
  // selection only when the two differ.
  hoverPart = InClient(x, y) ? pressedPart : nullptr;
  TObj* active = RunService().ActivePart();
  if (IsHiddenDragMode2(pressedPart) && !InActive(pressedPart, active)) engine.HoverOnPart = false;
  const bool onOverlay = engine.IsPointOnOverlay(x, y);
  if (button != MouseButton::Left || !engine.HoverOnPart || onOverlay) {
    engine.HoverOnPart = false;
    // A press on the overlay goes on to the run engine even when handled here. Otherwise a handled
    // press ends, except on a hidden part of drag mode 2 with a tool other than the scissors,
    // which both engines get.
    const bool handled = engine.MouseDown(x, y, heldButtons, pressedPart);
    if (onOverlay) return true;
    return !handled || (IsHiddenDragMode2(pressedPart) && engine.Tool != kScissors);
  }
  // The hover found a part that takes the pointer here: the run engine drags, sizes or clicks it, and
  // no ink or copy gesture of the whiteboard engine starts.
  engine.PressX = x;
  engine.PressY = y;
  // MouseDown is not called on this path, so the part and the view at the press are recorded here
  // for the later steps of the gesture.
  engine.PartAtPress = pressedPart;
  engine.ViewRectAtPress = engine.ViewRect;
  engine.ClosePadOnOutsidePress(pressedPart, x, y);
  return true;
}

void TMainForRunF::PressToRunEngine(TKRExeDM* engine, MouseButton button, ShiftState shift, int32_t x,
                                    int32_t y) {
  hoverPart = pressedPart;
  // The run engine gets no right press; FormMouseDown may still start a window drag with it.
  if (button == MouseButton::Right) return;
  const BoardViewTransform& view = ViewTransform();
  const double bx = x + view.offsetX, by = y + view.offsetY;
  // The overlay lies above the parts, so a press on it must not reach the part below.
  if (engine != nullptr && engine->IsPointOnOverlay(x, y)) pressedPart = nullptr;
  RunServices& run = RunService();
  run.TrackPointer(bx, by, pressedPart, ShownDocument, pressedCode, view.scaleX, view.scaleY);
  run.PointerDown(bx, by, pressedPart, ShownDocument, pressedCode, ButtonIndex(button), shift, view.scaleX,
                  view.scaleY);
  if (engine != nullptr && engine->Settings.HidePointer && pressedCode == 1 && pressedPart != nullptr &&
      pressedPart->kind != kindTable && !IsHiddenDragMode2(pressedPart))
    SetPointerCursor(kCursorHidden);
}

// --- Move ---

void TMainForRunF::FormMouseMove(MouseSender sender, ShiftState shift, int32_t x, int32_t y) {
  try {
    if (!PointerPreamble(PointerKind::Move, sender, MouseButton::Left, shift, x, y)) return;
    BoardModeFlags& flags = ModeFlags();
    // The direction is chosen once, at 32 pixels from the Shift press. From (100, 100) to (130,
    // 112) the squared distance is 1044 and x leads, so the state becomes 2 and y stays at 100.
    if (axisState == 1 && Distance2(x - axisOriginX, y - axisOriginY) >= kDragDistance2) {
      // Vertical wins a tie.
      axisState = axisLock = std::abs(y - axisOriginY) >= std::abs(x - axisOriginX) ? 3 : 2;
      if (StylusDM) {
        StylusDM->ClearRememberedX();
        StylusDM->ClearRememberedY();
      }
      // The press comes at the original point, not at the present one, so the drag covers the
      // first 32 pixels too.
      ReplayPress(sender, shift, axisOriginX, axisOriginY);
    }
    if (axisState != 0) ConstrainToAxis(x, y);

    // The last position is kept after the axis lock and before any early return below;
    // FinishPendingPress releases at it when no real release comes.
    moveX = x;
    moveY = y;
    moveTick = TickCount();
    // Remembers that the pointer left the window after a press inside it. DragOutWanted reads the
    // flag later, and the next press clears it.
    if (!InClient(x, y) && InClient(pressPointX, pressPointY)) dragOutPending = true;
    if (!flags.runActive) return;

    RunServices& run = RunService();
    // `pointerActivity` is a token: a real move sets it, the first move without a sender uses it
    // up and goes on, the second returns. With Ctrl held the token is renewed each time. That Ctrl
    // state is the one in `lastShift`, since PointerPreamble replaced the caller's.
    if (sender != MouseSender::None) {
      pointerActivity = true;
      run.NotePointerMoved();
    } else if (!windowDrag) {
      // A synthesised move acts at most once after real input.
      if (shift & ssCtrl)
        pointerActivity = true;
      else if (pointerActivity)
        pointerActivity = false;
      else
        return;
    }
    if (flags.RecordingPlayback && PlayerService().PlayerBarMouseMove(x, y)) return;
    // Once set, this stays for the rest of the press: bringing the pointer back to the press point
    // does not make a click of it again.
    if (heldButtons != 0 && Distance2(x - pressPointX, y - pressPointY) >= kDragDistance2) moved = true;
    if (flags.player && (heldButtons & 1) && PansView(pressedPart)) {
      if (TKRExeDM* engine = ExeDM();
          engine != nullptr && engine->Board && engine->ViewRect != engine->Board->placeRect())
        engine->PanView(x - pressPointX, y - pressPointY);
    }
    // While the window itself is dragged neither engine sees the move.
    if (windowDrag) {
      FollowWindowDrag(x, y);
      return;
    }
    TKRExeDM* engine = ExeDM();
    if (dragSourceForm != nullptr && engine != nullptr && PartDragMove(*engine, x, y)) return;
    if (flags.EditingTools && !flags.RunOnly && !flags.player && engine != nullptr &&
        MoveToWhiteboard(*engine, sender, x, y))
      return;
    MoveToRunEngine(engine, x, y);
  } catch (const std::exception&) {
    ResetInputState();
  }
}

void TMainForRunF::FollowWindowDrag(int32_t x, int32_t y) {
  // With the press at screen (500, 300) and the window at (100, 100), a cursor at (504, 303) moves
  // nothing, and one at (506, 303) puts the window at (106, 103). `windowMoved` then stays set, so
  // coming back within 5 pixels still moves the window.
  const QPoint screen = mapToGlobal(QPoint(x, y));
  const int32_t dx = screen.x() - dragScreenX, dy = screen.y() - dragScreenY;
  if (std::abs(dx) >= kWindowDragStart || std::abs(dy) >= kWindowDragStart) windowMoved = true;
  if (windowMoved) move(dragWindowLeft + dx, dragWindowTop + dy);
}

// An OLE part drag that left the active part again hands the pointer back to the engine; true when
// the move ends there.
bool TMainForRunF::PartDragMove(TKRExeDM& engine, int32_t x, int32_t y) {
  RunServices& run = RunService();
  TObj* active = run.ActivePart();
  const uint8_t tool = engine.Tool;
  // With other tools, or a pen while no part is active, the move is not handled here and takes the
  // usual way.
  if (!(tool == kEraser || tool == kArrow || tool == kScissors || (IsPen(tool) && active != nullptr)))
    return false;
  const BoardViewTransform& view = ViewTransform();
  int32_t code = 0;
  TObj* hit = PointerHitTest(x + view.offsetX, y + view.offsetY, code);
  // Two steps are needed: the pointer must first come back over the active part, and only leaving
  // it after that hands the drag over. A drag that never returned stays a part drag.
  if (active != nullptr && hit == active && code != 0) {
    returnedToActive = true;
  } else if (oleDragActive && returnedToActive) {
    dragSourceForm = nullptr;
    SetPointerCursor(kCursorPutOff);
    pressedPart = nullptr;
    // The engine gets a new left press on no part at the present position, then a first drag step
    // at once, so the gesture runs on without the user pressing again.
    heldButtons = 1;
    engine.MouseDown(x, y, heldButtons, nullptr);
    engine.GestureState = 103;
    engine.MouseDrag(x, y, heldButtons, nullptr);
  }
  return true;
}

// True when the engine consumed the move.
bool TMainForRunF::MoveToWhiteboard(TKRExeDM& engine, MouseSender sender, int32_t x, int32_t y) {
  RunServices& run = RunService();
  const BoardViewTransform& view = ViewTransform();
  const double bx = x + view.offsetX, by = y + view.offsetY;
  TObj* active = run.ActivePart();
  const uint8_t tool = engine.Tool;
  if (tool == kArrow || tool == kEraser || IsPen(tool)) {
    for (const auto& item : redraw_.displayList) {
      if (item->part == nullptr) continue;
      // The pointer is taken into the part's own coordinates, whose origin is the centre, so
      // rotation needs no extra care. A part 200 by 100 is hit from -100 to 100 across and from
      // -50 to 50 down, edges included.
      const double u = item->transform.toLocal.X(bx, by), v = item->transform.toLocal.Y(bx, by);
      run.SetPointerOver(*item->part,
                         std::abs(u) <= item->part->width * 0.5 && std::abs(v) <= item->part->height * 0.5);
    }
  }
  if (heldButtons == 0) {
    int32_t code = 0;
    TObj* part = PointerHitTest(bx, by, code);
    // Outside the active part the hover goes to the nearest ancestor that reacts, or to none.
    // Inside it the exact part is kept, as it is for hit code 10.
    if (code != 10 && !InActive(part, active)) part = ReactingPart(part);
    engine.MouseHover(x, y, part, code);
  }

  bool suppressed = false;
  if (heldButtons != 0 && moved && pressedPart == nullptr && tool == kArrow &&
      (engine.GestureState == 0 || engine.GestureState == 102) && engine.DragSuppress == 0) {
    // Stops an arrow drag that began on empty board and is about to leave. A framed window always
    // takes the first branch, where positions outside also count as at the edge; a borderless or
    // maximized one takes the second once the pointer is out.
    if ((!Borderless() && !isMaximized()) || InClient(moveX, moveY)) {
      if (NearClientEdge(moveX, moveY)) {
        suppressed = true;
      } else if (OtherWindowAt(x, y)) {
        suppressed = true;
        engine.GestureState = 0;
      }
    } else if (InClient(pressPointX, pressPointY)) {
      suppressed = true;
    }
    if (suppressed) engine.FinishTransformDrag(1);
  }
  if (heldButtons != 0 && moved && pressedPart != nullptr && engine.GestureState == 0 && tool == kEraser) {
    const platform::CursorId cursor = platform::Ui().WindowCursor(IdOf(this));
    if (cursor == platform::crDefault || cursor == kCursorBoard) {
      // The eraser started on a part erases ink after all.
      SetPointerCursor(kCursorEraser);
      // The engine must see a press on no part, or it would go on treating the gesture as one on
      // that part.
      pressedPart = nullptr;
      engine.MouseDown(x, y, heldButtons, nullptr);
    }
  }
  if (heldButtons != 0 && moved && engine.FeedbackKind != 0) engine.ClearFeedback();
  // A suppressed drag does not reach MouseDrag. False then sends the move on to MoveToRunEngine,
  // where it can become a drag-out.
  if (suppressed || !engine.MouseDrag(x, y, heldButtons, pressedPart)) return false;
  if (sender != MouseSender::None)
    run.SetPointerPosition(bx, by, pressedPart, ShownDocument, view.scaleX, view.scaleY);
  // The engine's hint comes first; the document's own is shown only when that is empty.
  SetPointerHint(!engine.HintText.empty() || ShownDocument == nullptr ? engine.HintText
                                                                      : ShownDocument->GetHintText());
  return true;
}

void TMainForRunF::MoveToRunEngine(TKRExeDM* engine, int32_t x, int32_t y) {
  RunServices& run = RunService();
  const BoardModeFlags& flags = ModeFlags();
  const BoardViewTransform& view = ViewTransform();
  const double bx = x + view.offsetX, by = y + view.offsetY;
  TObj* active = run.ActivePart();
  if (!(heldButtons & 1) || dragSourceForm != nullptr) {
    if (dragSourceForm != nullptr) return;
    // With no button down and no editing, `pressedPart` serves as the part under the pointer and
    // is found anew on each move. A part that neither drags nor clicks and lies outside the active
    // part counts as none.
    if (heldButtons == 0 && (!flags.EditingTools || flags.RunOnly)) {
      pressedPart = PointerHitTest(bx, by, pressedCode);
      if (pressedPart != nullptr && !InActive(pressedPart, active) && !RoutesDrag(*pressedPart) &&
          !RoutesClick(*pressedPart))
        pressedPart = nullptr;
    }
    run.TrackPointer(bx, by, pressedPart, ShownDocument, pressedCode, view.scaleX, view.scaleY);
    std::string hint = engine != nullptr ? engine->HintText : std::string();
    if (hint.empty()) hint = run.HintText();
    if (hint.empty() && ShownDocument != nullptr) hint = ShownDocument->GetHintText();
    SetPointerHint(hint);
    return;
  }
  if (engine == nullptr || !engine->IsPointOnOverlay(x, y)) run.ProcessDrag(bx, by);
  // With two or more pen or touch contacts neither a window drag nor a drag-out starts.
  if (stylusPointers.size() >= 2) return;
  const RunPointerGrab grab = run.CurrentPointerGrab();
  // The grab is read after ProcessDrag. When the run engine holds nothing, dragging a borderless
  // board without editing tools moves the window.
  if (!flags.EditingTools && Borderless() && !isMaximized() && grab.part == nullptr) {
    StartWindowDrag();
    return;
  }
  if (grab.part != nullptr && grab.code != 1) return;
  if (!DragOutWanted(engine, grab, x, y)) return;
  DragOut(engine, grab, x, y);
}

bool TMainForRunF::DragOutWanted(TKRExeDM* engine, const RunPointerGrab& grab, int32_t x, int32_t y) {
  TObj* active = RunService().ActivePart();
  if ((!Borderless() && !isMaximized()) || InClient(moveX, moveY)) {
    // Each test can only raise the flag, which lasts from move to move: a pointer that touched the
    // edge once still starts the drag-out on a later move.
    if (NearClientEdge(moveX, moveY)) dragOutPending = true;
    if (!LayeredBoard && OtherWindowAt(x, y)) dragOutPending = true;
    if (active != nullptr && grab.part != nullptr && grab.part != active && IsOnSelectedPart(x, y))
      dragOutPending = true;
  } else if (InClient(pressPointX, pressPointY)) {
    dragOutPending = true;
  }
  // Without a grabbed part, or with the root grabbed, the whole document would leave; only the
  // arrow tool with swiping enabled allows that, otherwise the request is withdrawn.
  if (grab.part == nullptr || grab.part == RootDocument) {
    const bool pagesByArrow = engine != nullptr && engine->Tool == kArrow && engine->Settings.SwipeEnabled;
    if (!pagesByArrow) dragOutPending = false;
  }
  return dragOutPending;
}

void TMainForRunF::DragOut(TKRExeDM* engine, const RunPointerGrab& grab, int32_t x, int32_t y) {
  RunServices& run = RunService();
  const BoardViewTransform& view = ViewTransform();
  // With nothing grabbed the shown document itself is dragged.
  draggedPart = grab.part != nullptr ? grab.part : ShownDocument;
  run.CancelDrag();
  if (engine != nullptr) engine->SaveAllInk();
  if (heldButtons & 1)
    run.PointerUp(x + view.offsetX, y + view.offsetY, pressedPart, ShownDocument, nullptr, nullptr, moved, 0);
  // The playback program has no part drag to start.
  if (!RefuseDroppedFiles && !ListBoard && !ModeFlags().player) {
    // Set before the release below: FormMouseUp makes a move of its own, and while
    // `dragSourceForm` is set that move cannot reach DragOutWanted and start a second drag-out.
    dragSourceForm = this;
    FormMouseUp(MouseSender::RunEngine, MouseButton::Left, lastShift, moveX, moveY);
    if (engine != nullptr) engine->ResetGesture();
    // The command takes its part in the parameter.
    PostCommand(nullptr, reinterpret_cast<intptr_t>(draggedPart), BoardCommand::bcStartPartDrag);
  } else if (isMaximized() || !Borderless()) {
    dragSourceForm = nullptr;
    returnedToActive = false;
    SetPointerCursor(platform::crDefault);
  } else {
    windowDrag = true;
    // Set at once, so the window follows without waiting for the 5 pixels.
    windowMoved = true;
    FollowWindowDrag(x, y);
  }
}

// --- Release ---

void TMainForRunF::FormMouseUp(MouseSender sender, MouseButton button, ShiftState shift, int32_t x,
                               int32_t y) {
  try {
    if (!PointerPreamble(PointerKind::Release, sender, button, shift, x, y)) return;
    BoardModeFlags& flags = ModeFlags();
    if (flags.RecordingPlayback && PlayerService().PlayerBarMouseUp(x, y)) return;
    if (axisState != 0) {
      // The release position is fixed to the axis before the lock is lifted, so the final move
      // below ends on the line although the lock is off by then.
      ConstrainToAxis(x, y);
      if (axisState == 1) {
        // The button came up before a direction was chosen, so the held-back press comes now at
        // the release point and a Shift click still works as a click.
        ReplayPress(sender, shift, x, y);
        // The replayed press raised the flag again after PointerPreamble had cleared it for this
        // release.
        if (sender == MouseSender::Window && button == MouseButton::Left) pendingPress = false;
      }
      axisState = 0;
      axisLock = 0;
    }
    FormMouseMove(sender, shift, x, y);
    // Read after the final move, which may be the one that takes the window past the 5 pixels, and
    // before the drag is ended.
    const bool windowWasMoved = windowDrag && windowMoved;
    windowDrag = false;
    releaseX = x;
    releaseY = y;
    releaseTick = TickCount();
    releaseSeen = true;
    returnedToActive = false;
    SetStrokeInProgress(false);

    const int32_t bit = ButtonBit(button);
    // A release whose press was dropped, cancelled or already finished by FinishPendingPress finds
    // no bit and ends here.
    if (!(heldButtons & bit)) return;
    // From here on `heldButtons` names only the buttons still down; the release steps below rely
    // on that.
    heldButtons &= ~bit;
    // A board without editing tools has no board menu of the engine: a right click that did not move the
    // window asks for the run-time menu.
    if (button == MouseButton::Right && !flags.EditingTools && !ListBoard && !SlideShowActive &&
        !windowWasMoved)
      PostCommand(nullptr, 0, BoardCommand::bcContextMenu);
    const BoardViewTransform& view = ViewTransform();
    RunServices& run = RunService();
    // Looked up before the engines handle the release, because they may change what lies under the
    // pointer.
    TObj* foundInside = PointerPartAt(x + view.offsetX, y + view.offsetY);
    run.ResetSizingChoice();
    TKRExeDM* engine = ExeDM();
    // The whiteboard engine is asked first; false from it means that the run engine still has to
    // see the release.
    const bool taken = (flags.EditingTools || !Borderless()) && !flags.player && engine != nullptr &&
                       ReleaseToWhiteboard(*engine, sender, x, y, foundInside);
    if (!taken) ReleaseToRunEngine(engine, button, x, y, foundInside, windowWasMoved);
    // The text editor stays in front of the board it edits.
    if (!flags.player) DialogsService().BringTextEditorForward();
  } catch (const std::exception&) {
    ResetInputState();
  }
}

// True when the handler ends there; a release the engine did not take goes on to the run engine.
bool TMainForRunF::ReleaseToWhiteboard(TKRExeDM& engine, MouseSender sender, int32_t x, int32_t y,
                                       TObj* foundInside) {
  PumpLockGuard pump;
  RunServices& run = RunService();
  JournalServices& journal = JournalService();
  const BoardViewTransform& view = ViewTransform();
  const double bx = x + view.offsetX, by = y + view.offsetY;
  // A still press held for 800 ms is neither a click nor a drag, so it selects nothing here.
  const bool click = !moved && releaseTick - pressTick <= kClickMs;
  const bool fromRun = sender == MouseSender::RunEngine;
  pressedPart = PointerHitTest(bx, by, pressedCode);
  auto finish = [&] {
    moved = false;
    if (!fromRun) RaisePartInfoWindow();
  };

  if (!engine.HoverOnPart) {
    // Gesture, tool and active part are read before MouseUp, which may change them; the choices
    // further down are about the state before the release.
    const int32_t gesture = engine.GestureState;
    const uint8_t tool = engine.Tool;
    TObj* active = run.ActivePart();
    bool selects = pressedPart != hoverPart && !ToolbarButtonHeld(engine) && !fromRun &&
                   (gesture == 13 || (gesture >= 14 && gesture <= 18 && engine.SelectAfterGesture) ||
                    (gesture == 0 && (tool == kArrow || tool == kScissors)));
    // With no active part, one that has no click mode on itself or on an ancestor is not selected
    // by this release.
    if (selects && active == nullptr && pressedPart != nullptr && !HasClickableAncestor(pressedPart))
      selects = false;
    if (engine.MouseUp(x, y, heldButtons, ShownDocument)) {
      journal.MarkUndoStep();
      int32_t code = 0;
      TObj* part = PointerHitTest(bx, by, code);
      // The part is looked up again after MouseUp because the board may have changed, and the
      // hover is renewed from it. The run engine tracks the pointer only if the whiteboard engine
      // does not take the position.
      engine.MouseHover(x, y, part, code);
      if (!engine.MouseDrag(x, y, heldButtons, part))
        run.TrackPointer(bx, by, part, ShownDocument, code, view.scaleX, view.scaleY);
      // The run engine may still hold the press; it gets its release on no part, so the same
      // gesture does not act twice.
      if (run.CurrentPointerGrab().down)
        run.PointerUp(bx, by, nullptr, ShownDocument, nullptr, nullptr, moved, 0);
      journal.MarkUndoStep();
      if (active == nullptr) pressedPart = ClickablePart(pressedPart);
      if (selects && click) {
        // Clicking the root leaves the active part as it is. Elsewhere the part found becomes
        // active, and a click on nothing gives the active part up.
        if (foundInside != RootDocument || foundInside == nullptr) {
          run.SetActivePart(foundInside);
          redraw_.synthesiseMove = true;
        }
        ShowFeedbackForActive(engine);
      } else if (selects && moved && pressedPart != nullptr && pressedPart->parent != nullptr) {
        // An eraser or pen drag selects only where the board settings permit it, but with a part
        // already active any tool may.
        const bool allowed = ((tool == kEraser || IsPen(tool)) && EraserDragSelects(engine)) ||
                             active != nullptr || tool == kArrow || tool == kScissors;
        if (allowed) {
          if (tool == kEraser) engine.ink.SwapInkWithSnapshot();
          if (run.ActivePart() != pressedPart) redraw_.synthesiseMove = true;
          run.SetActivePart(pressedPart);
        }
        ShowFeedbackForActive(engine);
      } else if (pressedPart != nullptr && InDocument(run.ActivePart())) {
        engine.ShowClickFeedback(pressedPart, moveX, moveY);
      }
      finish();
      return true;
    }
    journal.MarkUndoStep();
    if (active == nullptr) pressedPart = ClickablePart(pressedPart);
    // The engine did not take the release, so only a drag may still select here; clicks are left
    // to the run engine.
    if (selects && moved && pressedPart != nullptr && pressedPart->parent != nullptr) {
      if (run.ActivePart() != pressedPart) redraw_.synthesiseMove = true;
      run.SetActivePart(pressedPart);
      engine.ShowClickFeedback(pressedPart, moveX, moveY);
    }
    // The right button is still down: the run engine must not treat this as the end of the press.
    if (heldButtons & 2) {
      finish();
      return true;
    }
  }
  if (engine.GestureState == 100) {
    engine.MouseUp(x, y, heldButtons, ShownDocument);
    int32_t code = 0;
    TObj* part = PointerHitTest(bx, by, code);
    engine.MouseHover(x, y, part, code);
    engine.MouseDrag(x, y, heldButtons, part);
  }
  if (engine.FeedbackKind != 0) engine.ClearFeedback();
  engine.ResetGesture();
  return false;
}

void TMainForRunF::ReleaseToRunEngine(TKRExeDM* engine, MouseButton button, int32_t x, int32_t y,
                                      TObj* foundInside, bool windowWasMoved) {
  RunServices& run = RunService();
  const BoardViewTransform& view = ViewTransform();
  const double bx = x + view.offsetX, by = y + view.offsetY;
  const bool click = !moved && releaseTick - pressTick <= kClickMs;
  // Once a move without a sender has used up the pointer activity, the board answers as if nothing
  // lay under the pointer.
  auto taken = [this](TObj* part) { return pointerActivity ? part : nullptr; };
  int32_t code = 0;
  TObj* under = taken(PointerHitTest(bx, by, code));
  if (button != MouseButton::Right) {
    const bool feedbackAtStart = engine != nullptr && engine->FeedbackKind != 0;
    TObj* active = run.ActivePart();
    if (ListBoard && moved) {
      int32_t pressCode = 0;
      // In a list board the command is for the part where the drag began, not the one where it
      // ended.
      under = PointerHitTest(pressPointX + view.offsetX, pressPointY + view.offsetY, pressCode);
      PostCommand(under, 0, BoardCommand::bcContextMenu);
    } else if (click && active != nullptr) {
      ClickChangesActivePart(engine, foundInside != nullptr ? foundInside : under, active);
    }
    // What was hit before PointerUp is kept beside what is hit after it, since the release can
    // turn a page or move parts. The feedback test below needs both.
    const int32_t underCode = code;
    TObj* underBefore = under;
    run.PointerUp(bx, by, pressedPart, ShownDocument, under, foundInside, moved, ButtonIndex(button));
    under = taken(PointerHitTest(bx, by, code));
    run.TrackPointer(bx, by, under, ShownDocument, code, view.scaleX, view.scaleY);
    if (engine != nullptr && under != nullptr) {
      TObj* nowActive = run.ActivePart();
      auto reacts = [](TObj* part, int32_t partCode) {
        return part != nullptr && ((part->GetActiveMouseMode() != 0 && partCode == 1) ||
                                   (part->kind == kindTable && partCode == 10));
      };
      // Inside the active part feedback always shows. Elsewhere it needs a press without a drag,
      // no feedback at the start, and no reacting part before or after the release, so it never
      // doubles a part's own reaction.
      if (InActive(under, nowActive) ||
          (!reacts(pressedPart, code) && !reacts(underBefore, underCode) && !moved && !feedbackAtStart))
        engine->ShowClickFeedback(under, moveX, moveY);
    }
    // The player: a click on empty board plays or pauses, with or without the control bar.
    if (ModeFlags().player && !moved && underBefore == nullptr && under == nullptr) {
      RunService().ToggleRootPlay();
      PlayerService().InvalidatePlayerBar(1);
      // Read after the toggle, so the cursor shows the new state.
      SetPointerCursor(IsRunPaused() ? platform::crDefault : platform::crSizeAll);
    }
  }
  // With the button up, this is again the part under the pointer.
  pressedPart = under;
  JournalService().MarkUndoStep();

  if (SlideShowActive) {
    SlideShowRelease(engine, button);
    moved = false;
    RaisePartInfoWindow();
    return;
  }
  if (ListBoard && button == MouseButton::Right) PostCommand(under, 0, BoardCommand::bcContextMenu);
  if (windowWasMoved && StayOnTop) KeepOnTop();
  moved = false;
  if (!windowWasMoved) RaisePartInfoWindow();
}

// A click while a part is active: the part clicked becomes active, or the active part is given up.
void TMainForRunF::ClickChangesActivePart(TKRExeDM* engine, TObj* clicked, TObj* active) {
  RunServices& run = RunService();
  const bool scissors = engine != nullptr && engine->Tool == kScissors;
  if (clicked != nullptr && clicked != active) {
    run.SetActivePart(clicked);
    redraw_.synthesiseMove = true;
    return;
  }
  // The press must have hit nothing or the active part itself.
  if (pressedPart != nullptr && pressedPart != active) return;
  // Clicking the active part with the scissors gives up both the part and the tool.
  if (scissors && clicked == active && engine != nullptr) engine->SwitchTool(kArrow);
  run.SetActivePart(nullptr);
  redraw_.synthesiseMove = true;
}

void TMainForRunF::SlideShowRelease(TKRExeDM* engine, MouseButton button) {
  TObj* document = ShownDocument;
  if (document == nullptr) return;
  RunServices& run = RunService();
  const uint8_t tool = engine != nullptr ? engine->Tool : kArrow;
  if (button == MouseButton::Left && tool == kArrow) {
    // On the last page a left click does nothing: with 5 pages, index 4 is not below 4.
    if (document->pageIndex < document->PageCount() - 1) run.StepPage(*document, 1);
  } else if (button == MouseButton::Right) {
    if (tool != kArrow && engine != nullptr) {
      // With another tool in hand the first right click only brings the arrow back; the next one
      // turns the page back.
      engine->SwitchTool(kArrow);
    } else if (document->pageIndex > 0) {
      run.StepPage(*document, -1);
    }
  }
}

void TMainForRunF::ShowFeedbackForActive(TKRExeDM& engine) {
  if (TObj* active = RunService().ActivePart()) engine.ShowClickFeedback(active, moveX, moveY);
}

// A tool-bar button is held down by the press.
bool TMainForRunF::ToolbarButtonHeld(const TKRExeDM& engine) const {
  // Uses the press point, so a button counts as held even after the pointer has slid off it.
  return engine.ButtonAt(pressPointX, pressPointY) != kNoButton;
}

// A drag with the eraser or a pen selects the part under it unless the board settings say otherwise.
bool TMainForRunF::EraserDragSelects(const TKRExeDM& engine) {
  return (engine.Settings.OperationFlags & (1 << 10)) == 0;
}

bool TMainForRunF::InDocument(const TObj* part) const {
  return part != nullptr && RootDocument != nullptr && RootDocument->IsSelfOrAncestorOf(part);
}

void TMainForRunF::RaisePartInfoWindow() { DialogsService().RaiseHintEdit(); }

// --- The pending press, pen moves and the axis lock ---

void TMainForRunF::FinishPendingPress() {
  if (!(heldButtons & 1)) return;
  TKRExeDM* engine = ExeDM();
  RunServices& run = RunService();
  // Both are read now because the release below clears the stroke flag and may change the active
  // part.
  const bool stroke = StrokeInProgress();
  TObj* active = run.ActivePart();
  if (engine != nullptr) engine->FinishTransformDrag(1);
  // Marks the press as a drag, so the forced release cannot count as a click.
  moved = true;
  forcedRelease = true;
  if (engine != nullptr) engine->ResetGesture();
  // Sent as coming from the run engine, which keeps it out of the pen filter and leaves
  // `pendingPress` alone.
  FormMouseUp(MouseSender::RunEngine, MouseButton::Left, lastShift, moveX, moveY);
  if (engine != nullptr) {
    if (stroke) engine->ink.UndoInkToolStroke();
    if (engine->FeedbackKind != 0) engine->ClearFeedback();
  }
  // Puts back the part that was active before, unless the release took it out of the document.
  run.SetActivePart(InDocument(active) ? active : nullptr);
}

void TMainForRunF::FeedPenMove(int32_t x, int32_t y) {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  // A pen move goes straight to the engines without FormMouseMove, so the last move position, the
  // drag distance and the axis lock stay as they are.
  engine->MouseHover(x, y, pressedPart, pressedCode);
  if (engine->MouseDrag(x, y, heldButtons, pressedPart)) return;
  const BoardViewTransform& view = ViewTransform();
  RunService().TrackPointer(x + view.offsetX, y + view.offsetY, pressedPart, ShownDocument, pressedCode,
                            view.scaleX, view.scaleY);
}

void TMainForRunF::ConstrainToAxis(int32_t& x, int32_t& y) {
  // Lock 2 holds y and lock 3 holds x at the Shift press; 0 and 1 change nothing. With the origin
  // at (100, 100) and lock 3, (140, 180) becomes (100, 180).
  if (axisLock == 2) {
    y = axisOriginY;
    if (StylusDM) StylusDM->ClearRememberedY();
  } else if (axisLock == 3) {
    x = axisOriginX;
    if (StylusDM) StylusDM->ClearRememberedX();
  }
}

// --- Wheel, enter and leave ---

void TMainForRunF::FormMouseWheelDown(ShiftState, int32_t x, int32_t y, bool& handled) {
  WheelStep(false, x, y, handled);
}

void TMainForRunF::FormMouseWheelUp(ShiftState, int32_t x, int32_t y, bool& handled) {
  WheelStep(true, x, y, handled);
}

void TMainForRunF::WheelStep(bool up, int32_t x, int32_t y, bool& handled) {
  const BoardModeFlags& flags = ModeFlags();
  TKRExeDM* engine = ExeDM();
  if (!flags.BoardRunning || (engine != nullptr && engine->Settings.PageKeysDisabled())) return;
  if (flags.EditingTools && engine != nullptr) {
    engine->ZoomAt(up, x, y, false);
    // Zooming moves the board under a still pointer, so a move to the same place renews the hover.
    FormMouseMove(MouseSender::Window, lastShift, x, y);
    handled = true;
  } else if (ListBoard && RootDocument != nullptr) {
    TObj& root = *RootDocument;
    if (!up && root.pageIndex < root.PageCount() - 1)
      root.SetPagePos(root.pageIndex + 1);
    else if (up && root.pageIndex > 0)
      root.SetPagePos(root.pageIndex - 1);
    // Also set on the first and last page, so the wheel is not passed on to the parent widget
    // there.
    handled = true;
  }
  if (!flags.player) JournalService().MarkUndoStep();
}

void TMainForRunF::FormMouseEnter() {
  if (TKRExeDM* engine = ExeDM(); engine != nullptr && engine->BoardMenuOpen) {
    // Clearing the flag together with the count takes the menu's share of `UpdateBusy` back only
    // once, however often the pointer enters.
    engine->BoardMenuOpen = false;
    --ModeFlags().UpdateBusy;
  }
  if (ModeFlags().BoardRunning && StylusDM) StylusDM->Attach(*this);
}

void TMainForRunF::FormMouseLeave() {
  if (!ModeFlags().BoardRunning) return;
  if (StylusDM) StylusDM->Detach();
  ReleaseStylusPointers();
  ShellService().CancelHint();
  // Once the pointer is outside, the release may never arrive, so a held left press is finished at
  // its last position.
  if (heldButtons & 1) FinishPendingPress();
}

// Every further pen contact that is down is released where it was last (with `cancel`, its press is
// undone instead); then all are dropped, the engine's own mouse record excepted.
void TMainForRunF::ReleaseStylusPointers(bool cancel) {
  RunServices& run = RunService();
  const BoardViewTransform& view = ViewTransform();
  for (RunPointerState* record : stylusPointers) {
    // Contacts that are already up need no release, but they are still freed below.
    if (record == nullptr || record->Pressed == 0) continue;
    if (cancel)
      run.RestorePointerOnCancel(*record);
    else
      run.DispatchPointer(*record, 4, record->LastX - view.offsetX, record->LastY - view.offsetY);
    record->Pressed = 0;
  }
  for (auto it = stylusPointers.rbegin(); it != stylusPointers.rend(); ++it)
    if (*it != nullptr) run.FreeStylusPointer(*it);
  // Both lists go together, so no id is left that belongs to a freed record.
  stylusPointers.clear();
  stylusIds.clear();
}

// --- Qt events ---

void TMainForRunF::mousePressEvent(QMouseEvent* event) {
  const std::optional<MouseButton> button = ButtonOf(event->button());
  if (!button || !FromRealMouse(*event)) return;
  const QPoint at = event->position().toPoint();
  FormMouseDown(MouseSender::Window, *button, ShiftOf(event->modifiers(), event->buttons()), at.x(), at.y());
}

void TMainForRunF::mouseDoubleClickEvent(QMouseEvent* event) {
  const std::optional<MouseButton> button = ButtonOf(event->button());
  if (!button || !FromRealMouse(*event)) return;
  const QPoint at = event->position().toPoint();
  // Qt sends the second press of a double-click as this event in place of a press, so it must go
  // through FormMouseDown too.
  FormMouseDown(MouseSender::Window, *button,
                static_cast<ShiftState>(ShiftOf(event->modifiers(), event->buttons()) | ssDouble), at.x(),
                at.y());
}

void TMainForRunF::mouseMoveEvent(QMouseEvent* event) {
  if (!FromRealMouse(*event)) return;
  const QPoint at = event->position().toPoint();
  FormMouseMove(MouseSender::Window, ShiftOf(event->modifiers(), event->buttons()), at.x(), at.y());
}

void TMainForRunF::mouseReleaseEvent(QMouseEvent* event) {
  const std::optional<MouseButton> button = ButtonOf(event->button());
  if (!button || !FromRealMouse(*event)) return;
  const QPoint at = event->position().toPoint();
  FormMouseUp(MouseSender::Window, *button, ShiftOf(event->modifiers(), event->buttons()), at.x(), at.y());
  // The capture taken back after a part drag ends with the last button.
  if (pointerTakenBack && event->buttons() == Qt::NoButton) {
    pointerTakenBack = false;
    platform::Ui().ReleaseMouseCapture();
  }
}

// One step per 120 of the wheel's angle; finer wheels gather their parts until a step is full.
void TMainForRunF::wheelEvent(QWheelEvent* event) {
  // Three turns of 50 gather 50, 100 and 150: the third makes one step and leaves 30. Turning back
  // works against the same rest.
  wheelRest_ += event->angleDelta().y();
  const QPoint at = event->position().toPoint();
  const ShiftState shift = ShiftOf(event->modifiers(), event->buttons());
  bool handled = false;
  while (wheelRest_ >= 120) {
    wheelRest_ -= 120;
    FormMouseWheelUp(shift, at.x(), at.y(), handled);
  }
  while (wheelRest_ <= -120) {
    wheelRest_ += 120;
    FormMouseWheelDown(shift, at.x(), at.y(), handled);
  }
  // An event that completes no step is not accepted, nor is one whose steps found nothing to zoom
  // or page.
  event->setAccepted(handled);
}

void TMainForRunF::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  FormMouseEnter();
}

void TMainForRunF::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  FormMouseLeave();
}

}  // namespace quillory
