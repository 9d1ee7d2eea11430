// The pointer records of a running board and the dispatch of pen contacts.
#include <algorithm>
#include <cmath>

#include "board/Obj.h"
#include "journal/Services.h"
#include "run/Simmain.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

uint8_t PartDragMode(const TObj& part) { return part.anim.dragFlags & 0x0F; }
// Modes 1 to 5 let a pointer drag the part; 0 and 6 to 15 do not.
bool IsDraggableMode(uint8_t mode) { return mode >= 1 && mode <= 5; }
// True for the active part and its direct children; a grandchild, or a null on either side, gives
// false.
bool AtActive(const TObj* part, const TObj* active) {
  return part && active && (part == active || part->parent == active);
}
bool LinkDragMode(uint8_t parentMode) {
  return parentMode == 5 || parentMode == 6 || parentMode == 9 || parentMode == 10;
}

// The part under the record's position that takes pointer actions, with the handle code in `Handle`.
TObj* ActingHit(RunPointerState& r, const TObj* active) {
  int32_t code = 0;
  TObj* part = ShellService().PointerHitTest(r.X, r.Y, code, nullptr);
  // The code is stored even when the function goes on to return null, so `Handle` can be set while
  // `Part` is empty.
  r.Handle = static_cast<int16_t>(code);
  if (part == nullptr) return nullptr;
  if (AtActive(part, active) || part->anim.mouseModes != 0 || IsDraggableMode(PartDragMode(*part)))
    return part;
  return nullptr;
}

// A pressed record that joins a gesture ends its press first, so that its release (and click) applies.
void EndPressForGesture(TSimMainF& engine, RunPointerState& r, TObj* part) {
  // The release goes out while the record still has its old part; only then is it marked pressed
  // again, as a member of the gesture. A contact that is just arriving is not pressed yet and
  // skips the release.
  if (r.Pressed)
    engine.PointerUp(TSimMainF::WholePixel(r.X), TSimMainF::WholePixel(r.Y), r.Form, r.Board, 0, 0, &r);
  r.Pressed = 1;
  r.Part = part;
  r.InGesture = 1;
}

// A press of a pen contact with pinch zoom on: a second pointer on the part another one holds forms a
// gesture with it; a press on empty area begins a view gesture.
void DetectGesture(TSimMainF& engine, RunPointerState& r) {
  const TObj* active = engine.activePart;
  for (RunPointerState* other : ShellService().StylusPointerRecords()) {
    if (other == nullptr || other == &r) continue;
    // Either the pointer already holding the part drags it in a draggable mode, or the part is the
    // active one or its child.
    const bool qualifies = IsDraggableMode(other->DragMode) || AtActive(r.Part, active);
    if (!qualifies || other->Part != r.Part || !other->Pressed) continue;
    if (!r.InGesture) EndPressForGesture(engine, r, other->Part);
    if (!other->InGesture) EndPressForGesture(engine, *other, r.Part);
  }
  if (!r.InGesture && r.Part == nullptr) {
    r.BeginGesture();
    r.InGesture = 1;
  }
}

void DispatchAlone(TSimMainF& engine, RunPointerState& r, int32_t flags) {
  const int32_t x = TSimMainF::WholePixel(r.X), y = TSimMainF::WholePixel(r.Y);
  // One call may carry several flags, handled in the order press (2), move (1), release (4). With
  // flags 3 the press sets `Pressed`, so the move part already runs as a drag.
  if ((flags & 2) && !r.Pressed) {
    engine.TrackPointer(x, y, r.Part, r.Board, r.Form, r.Handle, r.ViewScaleX, r.ViewScaleY, &r);
    r.Pressed = 1;
    engine.PointerDown(x, y, r.Part, r.Board, r.Handle, 0, ShellService().PointerShiftState(), r.ViewScaleX,
                       r.ViewScaleY, &r);
  }
  if (flags & 1) {
    if (r.Pressed)
      engine.ProcessDrag(x, y, &r);
    else
      engine.TrackPointer(x, y, r.Part, r.Board, r.Form, r.Handle, r.ViewScaleX, r.ViewScaleY, &r);
  }
  if (flags & 4) {
    // The handle is looked up again at the release position, but `Part` stays the one that was
    // pressed.
    int32_t code = 0;
    ShellService().PointerHitTest(r.X, r.Y, code, nullptr);
    r.Handle = static_cast<int16_t>(code);
    engine.PointerUp(x, y, r.Form, r.Board, 0, 0, &r);
    // Cleared only after `PointerUp`, which therefore still sees the record as pressed.
    r.Pressed = 0;
    JournalService().MarkUndoStep();
  }
}

void DispatchInGesture(RunPointerState& r, int32_t flags) {
  if (flags & 2) {
    r.BeginGesture();
    r.Pressed = 1;
  }
  // Whichever finger moved, the leader's record does the update, so both pointers drive one shared
  // gesture.
  if ((flags & 1) && r.Pressed && r.GestureLeader) r.GestureLeader->UpdateGesture();
  if ((flags & 4) && r.Pressed && r.GestureLeader) {
    WhiteboardServices& board = WhiteboardService();
    // A gesture on a part ends by baking its text scale; one on the document itself or on empty
    // area ends as a view transform.
    TObj* gestured = r.GestureLeader->Part;
    if (gestured && gestured != board.CurrentDocument())
      gestured->BakeTextScale(nullptr);
    else
      board.FinishTransformDrag(0);
    r.Pressed = 0;
    r.InGesture = 0;
    // The pointer that stays goes on from where it is now.
    for (RunPointerState* other : {r.GestureLeader, r.GesturePartner})
      if (other && other != &r) other->BeginGesture();
    JournalService().MarkUndoStep();
  }
}

}  // namespace

// A device's glitch (a non-finite or far-off position) is clamped so that the conversion is defined.
int32_t TSimMainF::WholePixel(double v) {
  constexpr double kLimit = 1e9;
  // NaN needs its own test because `clamp` would hand it back unchanged. Infinity becomes
  // 1000000000, which fits in 32 bits; fractions are cut toward zero, so -2.7 gives -2.
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

// --- Records ---

void RunPointerState::InitMouse() { *this = RunPointerState(); }

// The whole record is reset first, so nothing from an earlier contact survives; the fields below
// must be set after that.
void RunPointerState::InitStylus(int32_t id, TObj* board) {
  *this = RunPointerState();
  Id = id;
  IsMouse = 0;
  Board = board;
  const BoardViewTransform& view = ViewTransform();
  ViewScaleX = view.scaleX;
  ViewScaleY = view.scaleY;
  Form = ShellService().BoardWindowHandle();
}

RunPointerState* TSimMainF::InitStylusPointer(int32_t stylusId) {
  auto record = std::make_unique<RunPointerState>();
  record->InitStylus(stylusId, ShellService().DocumentRoot());
  // The list owns the record through a `unique_ptr`, so the returned pointer stays valid while the
  // list grows, until `FreeStylusPointer` erases it.
  return stylusRecords_.emplace_back(std::move(record)).get();
}

// No record keeps naming the freed one as its gesture's leader or partner; a pointer left alone by it
// goes on as after its partner's release.
void TSimMainF::FreeStylusPointer(RunPointerState* record) {
  // The mouse record is a member of the engine and not in the list, so it is never freed here.
  if (record == nullptr || record == &mousePointer) return;
  std::vector<RunPointerState*> others{&mousePointer};
  for (const auto& held : stylusRecords_)
    if (held.get() != record) others.push_back(held.get());
  for (RunPointerState* other : others) {
    // Noted before the links are cleared, since afterwards nothing would show that this pointer
    // shared a gesture with the freed one.
    const bool named = other->GestureLeader == record || other->GesturePartner == record;
    if (other->GestureLeader == record) other->GestureLeader = nullptr;
    if (other->GesturePartner == record) other->GesturePartner = nullptr;
    if (named && other->InGesture && other->Pressed) other->BeginGesture();
  }
  std::erase_if(stylusRecords_, [record](const auto& held) { return held.get() == record; });
}

RunPointerState* TSimMainF::CurrentPointerRecord() {
  // The first pen outside a gesture wins, pressed or not; with no pens, or all of them in
  // gestures, the mouse record answers.
  for (RunPointerState* r : ShellService().StylusPointerRecords())
    if (r && !r->InGesture) return r;
  return &mousePointer;
}

RunPointer TSimMainF::GetCurrentPointer() {
  const RunPointerState& r = *CurrentPointerRecord();
  RunPointer pointer;
  pointer.pressed = r.Part;
  pointer.pressValue = r.DownValue;
  pointer.dragged = r.DragPart;
  pointer.clickValue = r.ClickValue;
  return pointer;
}

RunPointerGrab TSimMainF::CurrentPointerGrab() {
  const RunPointerState& r = *CurrentPointerRecord();
  return {r.DragPart, r.Handle, r.Pressed != 0};
}

void TSimMainF::NotePointer(int32_t x, int32_t y, TObj* part, TObj* board, platform::WindowId form,
                            double scaleX, double scaleY, RunPointerState* record) {
  RunPointerState& r = RecordOr(record);
  // A record passed in keeps its own board and scales, which `InitStylus` and `Dispatch` set.
  if (record == nullptr) {
    r.Board = board;
    r.ViewScaleX = scaleX;
    r.ViewScaleY = scaleY;
  }
  r.LastX = x;
  r.LastY = y;
  r.Form = form;
  r.Part = part;
}

void TSimMainF::SetPointerPosition(double x, double y, TObj* part, TObj* root, double scaleX, double scaleY) {
  NotePointer(TSimMainF::WholePixel(x), TSimMainF::WholePixel(y), part, root,
              ShellService().BoardWindowHandle(), scaleX, scaleY, nullptr);
}

// --- Dispatch ---

void RunPointerState::Dispatch(int32_t flags, double x, double y) {
  const BoardViewTransform& view = ViewTransform();
  EventFlags = flags;
  Board = ShellService().DocumentRoot();
  ViewScaleX = view.scaleX;
  ViewScaleY = view.scaleY;
  OffsetX = view.offsetX;
  OffsetY = view.offsetY;
  // `X` and `Y` include the view offset: with an offset of 100, an `x` of 20 gives 120. The hit
  // tests and the engine calls use these sums.
  X = OffsetX + x;
  Y = OffsetY + y;
  TSimMainF* engine = SimMain();
  if (engine == nullptr) return;
  // The part is looked up only while the pointer hovers or is just being pressed. Once pressed, it
  // keeps its part even when it moves off it.
  if (!Pressed && !InGesture) Part = ActingHit(*this, engine->activePart);
  // Must follow the hit test, whose `Part` it compares, and come before the choice below, because
  // it may set `InGesture` and so redirect this same press.
  if ((flags & 2) && !InGesture && WhiteboardService().TwoFingerPinch()) DetectGesture(*engine, *this);
  if (!InGesture)
    DispatchAlone(*engine, *this, flags);
  else
    DispatchInGesture(*this, flags);
}

// --- Cancel ---

void RunPointerState::RestoreOnCancel() {
  if (!Pressed) return;
  if (!InGesture) {
    // The low four bits hold the mouse mode, the high four the parent's drag mode: 0x52 means
    // mouse mode 2 with parent mode 5, so both the part and the dragged part's parent return to
    // their saved page positions.
    const uint8_t mouseMode = ModeByte & 0x0F;
    if (DragPart && DragPart->parent && LinkDragMode(ModeByte >> 4))
      DragPart->parent->SetPagePos(ParentPagePos);
    if (Part && mouseMode == 2) {
      Part->SetPagePos(GrabPagePos);
      // The hold ends with the cancel as with a release.
      TSimMainF::ActingPart(*Part).anim.runFlags &= static_cast<uint8_t>(~TSimMainF::kHeldPage);
    } else if (Part && mouseMode == 5) {
      // Mode 5 has no position to put back here; cancelling it stops the play instead.
      if (TSimMainF* engine = SimMain()) engine->StopPlay(TSimMainF::ActingPart(*Part), nullptr);
    }
    if (IsDraggableMode(DragMode) && DragPart) {
      DragPart->SetX(GrabX);
      DragPart->SetY(-GrabY);
      DragPart->SetScaleX(GrabScaleX);
      DragPart->SetScaleY(GrabScaleY);
      DragPart->SetAngle(PressAngle);
    }
    // With both modes at zero, a second cancel of the same press finds nothing to restore.
    ModeByte = 0;
    DragMode = 0;
    return;
  }
  // Only the leader restores, so cancelling both pointers of a gesture does not do it twice.
  if (GestureLeader != this) return;
  WhiteboardServices& board = WhiteboardService();
  // No part, or one without a parent, means the gesture moved the view, so the view rectangle is
  // put back. The argument 1 marks the end as a cancel, where a release passes 0.
  if (Part == nullptr || Part->parent == nullptr) {
    board.RestoreViewRect(GestureZoom == 1.0, GestureViewRect);
    board.FinishTransformDrag(1);
    return;
  }
  Part->SetX(GrabX);
  Part->SetY(GrabY);
  Part->SetScaleX(GrabScaleX);
  Part->SetScaleY(GrabScaleY);
  Part->SetAngle(GrabAngle);
}

}  // namespace quillory
