// Run-mode pointer press, release and click.
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Pages.h"
#include "board/Placement.h"
#include "board/Sysvar.h"
#include "core/Clock.h"
#include "core/Procutil.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "run/Simmain.h"
#include "script/Services.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "tables/Services.h"

namespace quillory {
namespace {

// Turns pointer tracking, presses, releases and clicks on a running board into cursors, script
// events, page steps, playback and drags of parts. One RunPointerState record per pointer carries
// the state between calls: tracking with no button held picks ModeByte and DragMode, a press reads
// them and stores the grab, and a release ends the hold and, for a short press without movement,
// goes on to ClickPart. So a press relies on the tracking call before it, and a release on the
// press. SetDragPart is the gate through which a drag starts and ends with its events. Once a
// release has settled the part, its connectors are joined again and snapped to siblings.
constexpr const char* kBindingErrorText = "関係式の呼び出しｴﾗｰが発生しました。";
// Run-state bits of a part (`AnimSettings::runFlags`) that the pointer sets.
constexpr uint8_t kPointerOver = 0x40;
// Here it is only tested: SnapConnector pulls the first connected connector along only when that
// connector's owner carries this bit.
constexpr uint8_t kShown = 0x10;
// A press longer than this is no click.
constexpr uint32_t kClickMs = 750;

// The drag mode sits in the low four bits; the high four are masked off, so a new flag there
// cannot change the mode.
uint8_t DragModeOf(const TObj& part) { return part.anim.dragFlags & 0x0F; }
// Mode 0 means the part offers no drag of its own, and values from 6 up are refused as well.
bool Draggable(uint8_t mode) { return mode >= 1 && mode <= 5; }
// One byte packs two modes: 0x52 gives mouse mode 2 here and parent mode 5 in ParentModeOf. A byte
// of 0 therefore means neither is set.
uint8_t MouseModeOf(uint8_t modeByte) { return modeByte & 0x0F; }
uint8_t ParentModeOf(uint8_t modeByte) { return modeByte >> 4; }

// The drag mode a hovered part offers: its own, or while that is 0 the nearest ancestor's.
uint8_t InheritedDragMode(const TObj& part) {
  // The walk starts at the part itself and runs to the top of the tree. Unlike DragTarget it does
  // not stop at the board.
  for (const TObj* q = &part; q; q = q->parent)
    if (DragModeOf(*q) != 0) return DragModeOf(*q);
  return 0;
}

// The sizing handle of `parent` in the direction of its child at (x, y), y upward.
int16_t HandleToward(const TObj& child) {
  if (child.x == 0 || child.y == 0) return 7;
  // atan2 gives -180 to 180 degrees; adding 360 and folding back leaves 0 to 360, so the sectors
  // below need no negative cases. A child at (10, 10) gives 405, then 45, handle 5; one at (10,
  // -10) gives 315, handle 7.
  double a = std::atan2(child.y, child.x) * 180 / std::numbers::pi + 360;
  if (a > 360) a -= 360;
  if (a < 22.5 || a > 337.5) return 6;
  if (a < 67.5) return 5;
  if (a < 112.5) return 8;
  if (a < 157.5) return 2;
  if (a < 202.5) return 3;
  if (a < 247.5) return 4;
  if (a < 292.5) return 9;
  if (a < 337.5) return 7;
  return 6;
}

// The transform of `part` against `board` at the view's scales, with its relative-scale flag cleared for
// the moment (a drag moves the part in its parent's frame).
void TransformAgainst(TObj& part, const TObj* ancestor, double sx, double sy, DrawTransform& t) {
  const bool relative = part.relativeScale;
  part.relativeScale = false;
  part.GetBoundsRect(ancestor, sx, sy, &t);
  part.relativeScale = relative;
}

// The three transforms of a grabbed part: its parent against the board, itself against the board, and
// itself against its parent at scale 1.
void GrabTransforms(TObj& part, const TObj* board, RunPointerState& r) {
  // Reset first, so that a part without a parent leaves the default transform here and not the one
  // of an earlier grab.
  r.ParentXform = DrawTransform();
  if (part.parent) part.parent->GetBoundsRect(board, r.ViewScaleX, r.ViewScaleY, &r.ParentXform);
  TransformAgainst(part, board, r.ViewScaleX, r.ViewScaleY, r.PartXform);
  TransformAgainst(part, part.parent, 1, 1, r.LocalXform);
}

// Position and angle are stored with window signs, so y and angle are negated; CancelDrag and
// DropOnTable negate them again when they write back. The pointer angle 1e10 lies far outside what
// atan2 can return, so it cannot be mistaken for a measured angle.
void GrabPlacement(const TObj& part, RunPointerState& r) {
  r.GrabX = part.x;
  r.GrabY = -part.y;
  r.GrabScaleX = part.scaleX;
  r.GrabScaleY = part.scaleY;
  r.GrabAngle = -part.angle;
  r.PointerAngle = 1e10;
}

// What a press grabs: the pressed part when it is the active part, else the first draggable part up the
// parents short of the board (a link-drag part stops the climb), else the owner of a part connected to a
// snapping connector of the pressed part.
TObj* DragTarget(TObj& part, const TObj* board, const TObj* active) {
  // The active part is taken even when its own drag mode is 0; GrabByParentMode then gives it mode
  // 4.
  if (&part == active) return &part;
  const uint8_t parentMode = part.anim.mouseModes >> 4;
  for (TObj* q = &part; q && q != board; q = q->parent) {
    if (Draggable(DragModeOf(*q))) return q;
    // Checked for the pressed part alone, and after its own drag mode, so a link-drag part that is
    // itself draggable is still returned. Otherwise the climb ends here and the connectors below
    // get their turn.
    if (q == &part && (parentMode == 5 || parentMode == 6 || parentMode >= 9)) break;
  }
  for (const auto& c : part.connectors) {
    if (c->kind != 2 && c->kind != 4) continue;
    for (TConnector* k : c->connections)
      if (k->owner && Draggable(DragModeOf(*k->owner))) return k->owner;
  }
  return nullptr;
}

// A pointer position in a frame given by a transform's window side.
double LocalX(const DrawTransform& t, double x, double y) { return t.toLocal.X(x, y); }
double LocalY(const DrawTransform& t, double x, double y) { return t.toLocal.Y(x, y); }

// The execution part's own button strip takes the release at the record's position.
bool StripTakesRelease(TObj& part, const RunPointerState& r) {
  if (part.kind != kindExecution || !part.kindData) return false;
  const KindHandlers& k = KindTable(part.kind);
  if (!k.HandleClick) return false;
  // The record holds window pixels while the strip expects unscaled ones: 300 at scale 1.5 becomes
  // 200. A scale of 0 or less leaves the position as it is, which avoids a division by zero.
  const double x = r.ViewScaleX > 0 ? r.LastX / r.ViewScaleX : r.LastX;
  const double y = r.ViewScaleY > 0 ? r.LastY / r.ViewScaleY : r.LastY;
  return k.HandleClick(*part.kindData, x, y, true);
}

// The nearest connector of `part` whose kind `wanted` accepts and whose circle, grown by `margin`, holds
// (x, y) of the parent's frame; none when none does.
template <class Wanted>
TConnector* NearestReaching(const TObj& part, double x, double y, double margin, Wanted wanted) {
  TConnector* best = nullptr;
  double bestD = 0;
  for (const auto& c : part.connectors) {
    if (!wanted(c->kind)) continue;
    const double d = std::hypot(c->worldX - x, c->worldY - y);
    // With radius 5 and margin 3 a distance of 8 still reaches. At equal distances the connector
    // that comes first in the part's list is kept.
    if (d > c->radius + margin || (best && d >= bestD)) continue;
    best = c.get();
    bestD = d;
  }
  return best;
}

// What a snapping end, kind 2 or 4, can land on. Two snapping ends do not count as meeting each
// other.
bool PlainOrSocket(uint8_t kind) { return kind == 0 || kind == 5; }
// The test for connectors that are not snapping ends themselves: for them every kind but 2 and 4
// counts as reached.
bool NotSnapEnd(uint8_t kind) { return kind != 2 && kind != 4; }

// Appends the value line `piece`, trimmed, to `list`.
void AddValueLine(std::vector<std::string>& list, const std::string& piece) {
  list.push_back(TrimmedText(piece));
}

// The kind's own handler supplies the text when the part has kind data and the kind offers one;
// otherwise the part's text field is used.
std::string PlainTextOf(TObj& part) {
  const KindHandlers& k = KindTable(part.kind);
  if (part.kindData && k.GetPlainText) return k.GetPlainText(*part.kindData);
  return part.text;
}

// A copy of the bindings runs, so that scripts that rebuild the event lists do not move the walk; a
// binding whose script part left the running board is skipped.
void RunPointerBindings(const TSimMainF& engine, const std::vector<EventBinding>& bindings) {
  // Read once, so that the whole walk is tested against the root that was running when it began,
  // even if a script changes the engine's root.
  TObj* const runningRoot = engine.runningRoot;
  for (const EventBinding& b : bindings) {
    // A negative entry is passed over silently, unlike an entry beyond the end of the code, which
    // is logged below.
    if (b.entry < 0) continue;
    TObj* part = b.program;
    if (part && runningRoot && !runningRoot->IsSelfOrDescendant(part)) continue;
    // The entry must be an index into the code: with a code size of 3, entry 3 is already out.
    // That case and a binding without a program part fall through to the log, which is written
    // only outside the player.
    if (part && static_cast<size_t>(b.entry) < part->scriptData.code.size()) {
      ScriptService().Execute(*part, b.entry, runningRoot, b.code);
      continue;
    }
    if (!ModeFlags().player) LogMessage(part ? part->GetFullPath() : std::string(), kBindingErrorText);
  }
}

// Returns copies in list order, which is what lets RunPointerBindings go on while a script changes
// the part's own event list.
std::vector<EventBinding> BindingsOf(const TObj& part, std::initializer_list<SysVarCode> codes) {
  std::vector<EventBinding> found;
  for (const EventBinding& b : part.scriptData.events)
    if (std::find(codes.begin(), codes.end(), b.code) != codes.end()) found.push_back(b);
  return found;
}

}  // namespace

// --- Shared pieces ---

TObj& TSimMainF::ActingPart(TObj& part) {
  // Climbs past parts with exactly one page, since they have nothing to turn, and stops below the
  // top part at the latest. A one-page label in a one-page group inside a three-page part yields
  // the three-page part.
  TObj* a = &part;
  while (a->PageCount() == 1 && a->parent && a->parent->parent) a = a->parent;
  return *a;
}

// Parts wait here until the next release that ends a left press, where PointerUp prunes their free
// connectors. A part is queued once however often it is reported.
void TSimMainF::QueueConnectorPrune(TObj& part) {
  if (std::find(ConnectorPruneList.begin(), ConnectorPruneList.end(), &part) == ConnectorPruneList.end())
    ConnectorPruneList.push_back(&part);
}

// The prune list and the stylus records hold plain pointers to parts, so a part must be taken out
// of them before it is destroyed, or a later release would reach freed memory.
void TSimMainF::ForgetPointerPart(TObj& part) {
  std::erase(ConnectorPruneList, &part);
  for (const auto& r : stylusRecords_) {
    if (r->Part == &part) r->Part = nullptr;
    if (r->DragPart == &part) r->DragPart = nullptr;
    if (r->PressBoard == &part) r->PressBoard = nullptr;
    if (r->Board == &part) r->Board = nullptr;
  }
  if (mousePointer.PressBoard == &part) mousePointer.PressBoard = nullptr;
}

// --- Track ---

void TSimMainF::TrackPointer(int32_t x, int32_t y, TObj* part, TObj* board, platform::WindowId form,
                             int32_t handle, double scaleX, double scaleY, RunPointerState* record) {
  // Without a record the arguments fill in the target, handle and view scales; a caller that
  // passes its own record must have set the handle and scales in it already.
  RunPointerState& r = RecordOr(record);
  if (record == nullptr) {
    r.Part = part;
    r.Board = board;
    r.Handle = static_cast<int16_t>(handle);
    r.ViewScaleX = scaleX;
    r.ViewScaleY = scaleY;
  }
  // Compared before LastX and LastY are overwritten. The cursor update and the move events both
  // depend on the result.
  const bool moved = x != r.LastX || y != r.LastY;
  r.LastX = x;
  r.LastY = y;
  r.Form = form;
  if (!runActive) return;
  // The modes stay frozen while any button is down, so the release works with the modes that the
  // press saw even if the pointer has left the part.
  if (r.Buttons == 0) ChoosePointerModes(r, part, board);
  UpdatePointerCursor(r, board, moved);
  RunHintText = r.Part ? r.Part->GetHintText() : std::string();
  if (moved) RunPointerMoveEvents();
}

void TSimMainF::RunPointerMoveEvents() {
  // Move events reach the bindings of the running root alone, not those of the part under the
  // pointer.
  if (!ModeFlags().BoardRunning || runningRoot == nullptr) return;
  RunPointerBindings(*this, BindingsOf(*runningRoot, {SysVarCode::MouseX, SysVarCode::MouseY}));
}

void TSimMainF::ChoosePointerModes(RunPointerState& r, TObj* part, const TObj* board) {
  r.Part = part;
  if (part == nullptr) {
    r.ModeByte = 0;
    r.DragMode = 0;
  } else if (activePart == nullptr || activePart == board) {
    // With no active part, or with the board itself active, the part's run modes apply.
    r.ModeByte = part->GetActiveMouseMode();
    r.DragMode = InheritedDragMode(*part);
    // Run modes belong to handle 1. On any other handle the byte is cleared, so a press there
    // fires no MouseDown and a release makes no click.
    if (r.Handle != 1) r.ModeByte = 0;
  } else {
    // While a part below the board is active, run modes are off. Other parts get drag mode 1; the
    // active part keeps its own mode from 1 to 4, and 0, 5 or more become 4.
    r.ModeByte = 0;
    r.DragMode = part == activePart ? DragModeOf(*part) : 1;
    if (!Draggable(r.DragMode) || r.DragMode == 5) r.DragMode = 4;
  }
}

void TSimMainF::UpdatePointerCursor(const RunPointerState& r, const TObj* board, bool moved) {
  namespace ids = BoardCursorIds;
  ShellServices& shell = ShellService();
  platform::CursorId cursor = platform::crDefault;
  if (TObj* p = r.Part) {
    const uint8_t parentMode = ParentModeOf(r.ModeByte);
    // Run modes take precedence over the drag cursors. A table with run modes shows the drag
    // cursor if it has a drag mode and the default one if not, where other kinds show the click
    // cursor.
    if (r.ModeByte != 0 && r.Handle == 1) {
      if (parentMode == 5 || parentMode == 6 || parentMode == 9 || parentMode == 10)
        cursor = ids::CURLINKDRAG;
      else if (parentMode == 7)
        cursor = ids::CURLINKON;
      else if (p->kind != kindTable)
        cursor = ids::CURPTOFF;
      else if (r.DragMode != 0)
        cursor = ids::CURDROFF;
    } else if (r.DragMode == 1) {
      cursor = ids::CURDROFF;
    } else if (r.DragMode >= 2 && r.DragMode <= 5) {
      // A result of 0 means there is no sizing cursor for this handle, and the default stays.
      const platform::CursorId sizing = shell.SizingCursor(*p, board, r.Handle, r.DragMode == 2 ? 2 : 0);
      if (sizing != 0) cursor = sizing;
    }
    // Comes last among the part's choices, so handle 10 overrides whatever was chosen above.
    if (r.Handle == 10) cursor = ids::CURPTOFF;
  }
  if (cursor == platform::crDefault && shell.IsTransparentPage()) cursor = ids::CURDEFKR;
  const TObj* p = r.Part;
  // A hidden part with mouse mode 2 leaves the cursor untouched, so the pointer does not give it
  // away. The exception is when it, or its parent, is the active part.
  const bool hiddenHold =
      p && p->hidden && p->GetMouseMode() == 2 && p != activePart && !(activePart && p->parent == activePart);
  // The cursor is set only when it differs from the current one, and for a resting pointer only
  // while some part is active.
  if (!hiddenHold && cursor != shell.BoardCursorId() && (moved || activePart)) shell.SetBoardCursorId(cursor);
}

// --- Press ---

void TSimMainF::PointerDown(int32_t x, int32_t y, TObj* part, TObj* board, int32_t handle, int32_t button,
                            ShiftState shift, double scaleX, double scaleY, RunPointerState* record) {
  RunPointerState& r = RecordOr(record);
  if (record == nullptr) {
    r.Handle = static_cast<int16_t>(handle);
    r.ViewScaleX = scaleX;
    r.ViewScaleY = scaleY;
  }
  r.Board = board;
  r.Part = part;
  KeyTyped = false;
  if (!runActive) return;
  // Cleared only at the first button of a press. A second button pressed during a drag must not
  // make the earlier movement look like a click.
  if (r.Buttons == 0) r.Moved = 0;
  if (handle == 11) handle = 1;
  r.PressX = r.LastX = x;
  r.PressY = r.LastY = y;
  if (button == 0) {
    r.Pressed = 1;
    r.Buttons |= 1;
    // PointerUp measures the press from this tick, and the duration decides whether it was a
    // click.
    r.PressTick = TickCount();
  } else {
    r.Buttons |= button == 1 ? 2 : 4;
  }
  // ModeByte comes from the last tracking call, since the press does not choose modes itself.
  if (button == 0 && part && r.ModeByte != 0) {
    // Set before the event goes out, so a script can read it. A double press fires twice, first
    // with 1 and then with 4; PointerUp sets it back to 0.
    r.DownValue = 1;
    part->FireEvent(SysVarCode::MouseDown);
    if (shift & ssDouble) {
      r.DownValue = 4;
      part->FireEvent(SysVarCode::MouseDown);
    }
  }
  if (part) {
    // Stored before PressTableCell, which looks for handle 10 here and changes it to 1 when the
    // table declines the press.
    r.GrabHandle = static_cast<int16_t>(handle);
    r.Rotating = 0;
    r.Decision = 0;
    r.KeepAspect = 1;
    r.PressScaleX = part->EffectiveScaleX();
    r.PressScaleY = part->EffectiveScaleY();
    r.PressAngle = part->angle;
    r.GrabPagePos = part->pagePos;
    r.ParentPagePos = part->parent ? part->parent->pagePos : 0;
    if (PressTableCell(r, *part, board, x, y)) return;
  }
  TObj* target = part ? DragTarget(*part, board, activePart) : nullptr;
  r.PressBoard = board;
  r.DragPart = target;
  // The pressed part's values stored above are replaced by those of the target, because the target
  // is what will move.
  if (target) {
    r.DragMode = DragModeOf(*target);
    if (r.DragMode == 0 && part != activePart) r.DragMode = 4;
    r.PressScaleX = target->EffectiveScaleX();
    r.PressScaleY = target->EffectiveScaleY();
    r.PressAngle = target->angle;
    r.GrabPagePos = target->pagePos;
    r.GrabX = target->x;
    r.GrabY = -target->y;
    r.ParentPagePos = target->parent ? target->parent->pagePos : 0;
  }
  // Has to follow the target's values, since the parent mode may choose another drag mode, handle
  // or drag part.
  if (part) GrabByParentMode(r, *part, target, board, x, y);
  if (part && MouseModeOf(r.ModeByte) != 0) PressMouseMode(r, *part);
}

// A press on a table's input cell goes to the table; true when the press ends there.
bool TSimMainF::PressTableCell(RunPointerState& r, TObj& part, TObj* board, int32_t x, int32_t y) {
  if (part.kind != kindTable || r.GrabHandle != 10 || !part.kindData) return false;
  // ParentXform receives the table's own transform here, not its parent's. PointerUp uses it again
  // to turn the release position into table coordinates.
  part.GetBoundsRect(board, r.ViewScaleX, r.ViewScaleY, &r.ParentXform);
  const double px = LocalX(r.ParentXform, x, y), py = LocalY(r.ParentXform, x, y);
  if (!TablesService().MouseDown(*part.kindData, px, py, &part == board, x, y)) {
    // The table declined, so the press goes on as an ordinary one on handle 1.
    r.GrabHandle = 1;
    return false;
  }
  SetDragPart(&part, &r);
  if (part.GetMouseMode() == 2) {
    // Cleared directly and not through SetDragPart, which would fire a second MouseDrag and run
    // the drop handling.
    r.DragPart = nullptr;
    part.anim.runFlags |= kPointerOver;
  }
  return true;
}

void TSimMainF::GrabForLinkDrag(RunPointerState& r, TObj& part, TObj& parent, const TObj* board, int32_t x,
                                int32_t y) {
  parent.GetBoundsRect(board, r.ViewScaleX, r.ViewScaleY, &r.ParentXform);
  r.GrabX = part.x;
  r.GrabY = -part.y;
  // Window y grows downward in the parent's frame too: the part sits at (x, -y) there.
  const double dx = LocalX(r.ParentXform, x, y) - part.x, dy = LocalY(r.ParentXform, x, y) + part.y;
  r.PointerAngle = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
  r.GrabAngle = -part.angle;
  r.LinkPagePos = parent.pagePos;
}

void TSimMainF::GrabByParentMode(RunPointerState& r, TObj& part, TObj* target, TObj* board, int32_t x,
                                 int32_t y) {
  const uint8_t mode = ParentModeOf(r.ModeByte);
  TObj* const parent = part.parent;
  // Also true without a parent, so the branches below that pass *parent are reached only when
  // there is one.
  const bool noPages = parent == nullptr || parent->PageCount() == 0;
  if (mode == 5 || mode == 9) {
    r.DragMode = 0;
    // A grab scale of 0 marks a drag without a stored placement: CancelDrag sees it and does not
    // write scale or position back.
    r.GrabScaleX = 0;
    if (noPages || &part == board) {
      SetDragPart(nullptr, &r);
      return;
    }
    SetDragPart(&part, &r);
    DrawTransform own;
    TransformAgainst(part, board, r.ViewScaleX, r.ViewScaleY, own);
    // Remembers which point of the part was grabbed, in the part's own frame. Modes 6 and 10 do
    // not store it.
    r.GrabPointX = LocalX(own, x, y);
    r.GrabPointY = LocalY(own, x, y);
    GrabForLinkDrag(r, part, *parent, board, x, y);
  } else if (mode == 6 || mode == 10) {
    r.DragMode = 0;
    r.DragPart = &part;
    r.PressBoard = board;
    r.GrabScaleX = 0;
    if (noPages) {
      SetDragPart(nullptr, &r);
    } else if (&part == board) {
      SetDragPart(&part, &r);
    } else {
      SetDragPart(&part, &r);
      GrabForLinkDrag(r, part, *parent, board, x, y);
    }
  } else if (mode >= 11 && mode <= 13) {
    r.DragMode = 0;
    if (parent == nullptr || parent == board) return;
    r.PressBoard = board;
    // In modes 11 to 13 the pressed part acts as a handle of its parent. The record's part is
    // switched too, so the release also works on the parent.
    r.Part = parent;
    r.GrabHandle = HandleToward(part);
    // Mode 11 gives drag mode 1, mode 12 gives 3 and mode 13 gives 2.
    r.DragMode = mode == 11 ? 1 : mode == 12 ? 3 : 2;
    SetDragPart(parent, &r);
    GrabTransforms(*parent, board, r);
    GrabPlacement(*parent, r);
  } else if (target) {
    r.DragPart = target;
    if (target == activePart && (r.DragMode == 0 || r.DragMode >= 5)) r.DragMode = 4;
    r.PressBoard = board;
    if (target == board || r.DragMode == 0) {
      // Nothing will be moved in a parent's frame here, so the transforms of an earlier grab are
      // wiped and no drag part is announced.
      r.ParentXform = r.PartXform = r.LocalXform = DrawTransform();
    } else {
      SetDragPart(target, &r);
      GrabTransforms(*target, board, r);
    }
    GrabPlacement(*target, r);
  }
}

void TSimMainF::PressMouseMode(RunPointerState& r, TObj& part) {
  TObj& a = ActingPart(part);
  switch (MouseModeOf(r.ModeByte)) {
    case 2:
      // Already held, for instance by another button or pen: a second press must not step the page
      // again.
      if (a.anim.runFlags & kHeldPage) return;
      a.anim.runFlags |= kHeldPage;
      // Lets the release tell whether the parent has turned its page during the hold, in which
      // case the step belongs to another placement.
      r.SavedParentPageId = a.parent ? a.parent->GetPageId(a.parent->pageIndex) : 0;
      if (a.pageIndex + 1 < a.PageCount()) a.GoToPagePos(nullptr, -1, a.pageIndex + 1);
      return;
    case 5:
      // Plays for as long as the button is down; ReleaseMouseMode stops it.
      StartPlay(a, -1, 0, nullptr);
      return;
    default:
      return;
  }
}

// --- Release ---

void TSimMainF::PointerUp(int32_t x, int32_t y, platform::WindowId form, TObj* board, uint8_t moved,
                          int32_t button, RunPointerState* record) {
  RunPointerState& r = RecordOr(record);
  KeyTyped = false;
  if (!runActive) return;
  // Read before the button bits are cleared, because the early return below depends on the state
  // before this release.
  const bool leftHeld = (r.Buttons & 1) != 0;
  r.LastX = x;
  r.LastY = y;
  // Unsigned: a tick counter that wrapped since the press still measures right.
  uint32_t duration = 0;
  if (button == 0) {
    r.Buttons &= ~1u;
    r.Pressed = 0;
    // A press at tick 0xFFFFFFF0 released at 0x10 gives 32 ms.
    duration = TickCount() - r.PressTick;
  } else {
    r.Buttons &= button == 1 ? ~2u : ~4u;
  }
  r.Moved |= moved;
  // The drag ends with the last button, not the first, and before any click, so drop handling
  // comes ahead of the click's scripts.
  if (r.Buttons == 0) SetDragPart(nullptr, &r);
  if (!leftHeld) return;

  TObj* const p = r.Part;
  if (button == 0) {
    const bool fire = ModeFlags().BoardRunning && r.DownValue != 0;
    // Reset before the event fires, so its scripts see the pointer as released. The value is reset
    // even when the board is not running and no event goes out.
    r.DownValue = 0;
    if (fire && p) p->FireEvent(SysVarCode::MouseDown);
  }
  if (p && p->kind == kindTable && p->kindData && OnRunningBoard(*p))
    TablesService().MouseUp(*p->kindData, LocalX(r.ParentXform, x, y), LocalY(r.ParentXform, x, y), x, y);
  SnappingConnector = nullptr;
  draggedConnector = nullptr;
  if (activePart && record == nullptr && activePart != board && r.GrabHandle != 0 && r.GrabHandle != 1)
    activePart->BakeTextScale(nullptr);
  // Takes back the held page or stops the held playback before the click below runs its own page
  // actions and scripts.
  if (p) ReleaseMouseMode(r, *p);
  // The duration is capped because ClickPart reads a negative one as a request to use the part's
  // own modes; a press beyond INT32_MAX ms would otherwise turn negative in the cast.
  if (button == 0 && !r.Moved && r.ModeByte != 0 && p && !StripTakesRelease(*p, r))
    ClickPart(*p, static_cast<int32_t>(std::min<uint32_t>(duration, INT32_MAX)), nullptr, &r);
  if (p && !p->connectors.empty()) ReconnectAfterRelease(*p, form);
  std::vector<TObj*> prune;
  // Swapped out before the walk, so a part queued while pruning goes into the fresh list and waits
  // for the next release.
  prune.swap(ConnectorPruneList);
  for (TObj* q : prune)
    if (OnRunningBoard(*q)) q->PruneFreeConnectors(nullptr);
}

void TSimMainF::ReleaseMouseMode(RunPointerState& r, TObj& part) {
  TObj& a = ActingPart(part);
  switch (MouseModeOf(r.ModeByte)) {
    case 2: {
      a.anim.runFlags &= static_cast<uint8_t>(~kHeldPage);
      TObj* const parent = a.parent;
      if (parent == nullptr || parent->GetPageId(parent->pageIndex) == r.SavedParentPageId) {
        if (a.pageIndex - 1 >= 0) a.GoToPagePos(nullptr, -1, a.pageIndex - 1);
        return;
      }
      // The parent turned its page during the hold: the step is taken back on the page it was made on.
      const int32_t page = parent->FindPageById(r.SavedParentPageId);
      Placement* k = page == kNoPageId ? nullptr : a.GetPlacement(page);
      // The first page has nothing before it. Otherwise the fraction is dropped and one page taken
      // off: 2.4 becomes 1.
      if (k == nullptr || std::trunc(k->pagePos) < 1) return;
      // The undo record must be taken before the page changes, and the change is sent only after
      // it is made.
      JournalService().UndoRecordPartStructure(a, nullptr);
      k->pagePos = std::trunc(k->pagePos) - 1;
      JournalService().NetSendPartStructure(a, nullptr);
      return;
    }
    case 5:
      // Playback may have ended during the hold, so it is stopped only if it still runs.
      if (a.anim.playing) StopPlay(a, nullptr);
      return;
    default:
      return;
  }
}

// Scripts run by the connections may change the connector lists: the walks hold copies.
void TSimMainF::ReconnectAfterRelease(TObj& part, platform::WindowId form) {
  std::vector<TConnector*> touched;
  for (const auto& c : part.connectors) {
    touched.push_back(c.get());
    touched.insert(touched.end(), c->connections.begin(), c->connections.end());
  }
  // Every touched connector is joined before the snapping starts. The snapping list is built
  // afterwards, from the connectors the part has by then.
  for (TConnector* c : touched) c->AutoConnect(nullptr);
  std::vector<TConnector*> snapping;
  for (const auto& c : part.connectors)
    if (c->kind >= 1 && c->kind <= 4) snapping.push_back(c.get());
  for (TConnector* c : snapping) SnapConnector(form, *c);
}

// --- The routing's calls ---

void TSimMainF::TrackPointer(double x, double y, TObj* part, TObj* root, int32_t code, double scaleX,
                             double scaleY) {
  // Fractional positions are rounded to whole pixels, and the null record selects the mouse's own
  // state, as in the two calls below.
  TrackPointer(WholePixel(x), WholePixel(y), part, root, ShellService().BoardWindowHandle(), code, scaleX,
               scaleY, nullptr);
}

void TSimMainF::PointerDown(double x, double y, TObj* part, TObj* root, int32_t code, int32_t button,
                            uint16_t shift, double scaleX, double scaleY) {
  PointerDown(WholePixel(x), WholePixel(y), part, root, code, button, shift, scaleX, scaleY, nullptr);
}

void TSimMainF::PointerUp(double x, double y, TObj*, TObj* root, TObj*, TObj*, bool moved, int32_t button) {
  PointerUp(WholePixel(x), WholePixel(y), ShellService().BoardWindowHandle(), root, moved ? 1 : 0, button,
            nullptr);
}

// --- Click ---

void TSimMainF::ClickPart(TObj& part, int32_t duration, TObj* sender, RunPointerState* record) {
  if (!runActive) return;
  RunPointerState& r = RecordOr(record);
  uint8_t mouseMode = MouseModeOf(r.ModeByte), parentMode = ParentModeOf(r.ModeByte);
  // A negative duration stands for a click that did not come from a timed press: the modes are
  // read from the part instead of the record, and the time limit is met.
  if (duration < 0) {
    mouseMode = part.GetMouseMode();
    parentMode = part.GetMouseParentMode();
    duration = 0;
  }
  // Exactly 750 ms is still a click; 751 is not, and then neither scripts nor modes run.
  if (static_cast<uint32_t>(duration) > kClickMs) return;
  if (!part.scriptData.events.empty()) {
    // The same copy is run twice, with ClickValue 1 and then 0, so each binding sees the click go
    // on and off.
    const std::vector<EventBinding> bindings = BindingsOf(part, {SysVarCode::MouseClick});
    r.ClickValue = 1;
    RunPointerBindings(*this, bindings);
    r.ClickValue = 0;
    RunPointerBindings(*this, bindings);
  }
  // Outside the player, a click received over the network does not operate an execution part,
  // neither directly nor through a child.
  if (!ModeFlags().player && sender != nullptr && sender == NetService().ReceivePart()) {
    if (part.kind == kindExecution) mouseMode = 0;
    if (part.parent && part.parent->kind == kindExecution) parentMode = 0;
  }
  // A parent mode excludes the mouse mode: the part's own pages are turned or played only when the
  // parent mode is 0.
  if (parentMode == 0) {
    ClickMouseMode(ActingPart(part), mouseMode, sender);
    return;
  }
  TObj* const p = part.parent;
  if (p == nullptr) return;
  switch (parentMode) {
    case 1:
      JumpParent(*p, part.anim.mouseJumpPage, sender);
      return;
    case 2:
      StartPlay(*p, part.anim.loopCount, -1, sender);
      return;
    case 3:
      if (p->anim.playing)
        StopPlay(*p, sender);
      else
        StartPlay(*p, part.anim.loopCount, -1, sender);
      return;
    case 4:
      StopPlay(*p, sender);
      return;
    case 5:
    case 6:
    case 7:
    case 8:
      // Modes 5 to 8 all move the parent to a page that holds this part; mode 8 also links the
      // part to the move.
      MoveToLinkTarget(part, *p, parentMode == 8);
      return;
    default:
      return;
  }
}

// Modes 2 and 5 do nothing here, because their work is done by the press and the release.
void TSimMainF::ClickMouseMode(TObj& a, uint8_t mouseMode, TObj* sender) {
  switch (mouseMode) {
    case 1:
      // A click during playback or a page transition stops it instead of stepping, so it takes
      // another click to turn the page.
      if (a.anim.playing || a.anim.transitionState) {
        StopPlay(a, sender);
        CancelPageTransition(a);
      } else {
        StepPage(a, +1, sender);
      }
      return;
    case 3:
      StartPlay(a, -1, -1, sender);
      return;
    case 4:
      if (a.anim.playing)
        StopPlay(a, sender);
      else
        StartPlay(a, -1, -1, sender);
      return;
    default:
      return;
  }
}

void TSimMainF::JumpParent(TObj& p, int32_t jump, TObj* sender) {
  const int32_t count = p.PageCount();
  // Codes from -6 to -1 are relative jumps and 0 or more is a page index. A parent without pages
  // is left alone, which also keeps the modulo below from dividing by zero.
  if (jump < -6 || count < 1) return;
  switch (jump) {
    case -6: {
      // One page back with wrap-around, rounding up between pages. With 4 pages, position 0 gives
      // 3, position 2 gives 5 and then 1, and position 2.5 gives 6 and then 2.
      const auto page = static_cast<int64_t>(std::ceil(count + p.pagePos - 1));
      p.GoToPagePos(sender, -1, static_cast<double>(((page % count) + count) % count));
      return;
    }
    case -5:
      p.GoToPagePos(sender, -1, (p.pageIndex + 1) % count);
      return;
    case -4:
      // Codes -4 and -3 stop at the first and last page, where -6 and -5 wrap around.
      if (p.pagePos > 0) StepPage(p, -1, sender);
      return;
    case -3:
      if (p.pagePos < count - 1) StepPage(p, +1, sender);
      return;
    case -2:
      StepPage(p, -1, sender);
      return;
    case -1:
      StepPage(p, +1, sender);
      return;
    default:
      p.GoToPagePos(sender, -1, jump);
      return;
  }
}

void TSimMainF::MoveToLinkTarget(TObj& part, TObj& p, bool follow) {
  // A click during a transition only cancels it; the next click starts a new move.
  if (p.anim.transitionState) {
    CancelPageTransition(p);
    return;
  }
  const int32_t count = p.PageCount();
  if (count < 1) return;
  int32_t from = p.pageIndex;
  const double fraction = p.pagePos - std::floor(p.pagePos);
  const int32_t target = p.anim.targetPage;
  const bool hasTarget = target >= 0 && target < count;
  int32_t to = -1;
  // From 0.95 on, the parent counts as having arrived, so the search starts at the target page.
  // Between 0.05 and 0.95 an unfinished move is continued if the part is on the target page.
  if (fraction >= 0.95 && hasTarget)
    from = target;
  else if (fraction >= 0.05 && hasTarget && part.GetPlacement(target))
    to = target;
  // Looks for the next page that holds the part, going round. With 4 pages, from page 2 and the
  // part on pages 0 and 2, page 3 is passed over and 0 taken. The last round tries the starting
  // page itself.
  for (int32_t i = 1; to < 0 && i <= count; ++i)
    if (part.GetPlacement((from + i) % count)) to = (from + i) % count;
  if (to < 0) return;
  StartPageMove(p, from, to, false);
  SetPageLink(p, follow ? &part : nullptr, part.GetPageDuration(part.pageIndex));
  // The rounds a followed move makes before it ends are the clicked part's, not what the parent had left.
  p.anim.loopsLeft = part.anim.loopCount;
}

// --- Connector snapping ---

void TSimMainF::SnapConnector(TConnector& connector) {
  SnapConnector(ShellService().BoardWindowHandle(), connector);
}

void TSimMainF::SnapConnector(platform::WindowId, TConnector& c) {
  if (ModeFlags().player || c.owner == nullptr) return;
  // Put back at the end, so a snap started inside another one leaves the outer connector in place.
  TConnector* const saved = SnappingConnector;
  SnappingConnector = &c;
  // All reach tests below read worldX and worldY, so these must be current first.
  c.UpdateWorldPos();
  TObj& o = *c.owner;
  TObj* target = PartUnderConnector(c);
  if ((c.kind == 2 || c.kind == 4) && o.parent) {
    if (TObj* s = SocketSibling(c)) {
      // The owner goes one step above the socket's part, and its connectors are updated for the
      // new order before they are joined.
      o.MoveInZOrder(-1, s->GetZIndex(-1) + 1, nullptr);
      o.UpdateConnectors(nullptr);
      target = s;
    }
  }
  if (target) {
    const bool snapEnd = c.kind == 2 || c.kind == 4;
    const bool reached = snapEnd ? NearestReaching(*target, c.worldX, c.worldY, 0, PlainOrSocket) != nullptr
                                 : NearestReaching(*target, c.worldX, c.worldY, 0, NotSnapEnd) != nullptr;
    // When nothing on the target is within reach, it gets a new connector at that spot, so
    // AutoConnect has something to meet. Connectors of kinds 0 and 5 never cause this.
    if ((snapEnd || c.kind == 1 || c.kind == 3) && !reached)
      target->AddConnector(WholePixel(c.worldX), WholePixel(c.worldY), nullptr);
  }
  c.AutoConnect(nullptr);
  if (!c.connections.empty()) {
    TConnector* first = c.connections.front();
    if (first->owner && (first->owner->anim.runFlags & kShown)) first->DragConnected(nullptr);
  }
  SnappingConnector = saved;
}

// The sibling of the connector's owner under the connector's position on the board window.
TObj* TSimMainF::PartUnderConnector(const TConnector& c) {
  TObj& o = *c.owner;
  if (o.parent == nullptr) return nullptr;
  // Without an open document root, the owner's own root serves as the board.
  TObj* board = ShellService().DocumentRoot();
  if (board == nullptr) board = o.root;
  const BoardViewTransform& view = ViewTransform();
  DrawTransform t;
  o.parent->GetBoundsRect(board, view.scaleX, view.scaleY, &t);
  int32_t code = 0;
  // The hit may lie deep inside a sibling, so the loop below climbs to the part that shares the
  // owner's parent, or to null.
  TObj* q = ShellService().PointerHitTest(t.toTarget.X(c.worldX, c.worldY), t.toTarget.Y(c.worldX, c.worldY),
                                          code, &o);
  while (q && q->parent != o.parent) q = q->parent;
  return q == &o ? nullptr : q;
}

// A sibling whose nearest plain or socket connector at the snapping end is a socket, and which is not
// wholly covered by the owner, takes the owner on top of it.
TObj* TSimMainF::SocketSibling(const TConnector& c) {
  TObj& o = *c.owner;
  TObj& parent = *o.parent;
  const PlacementList* list = parent.PageList(parent.pageIndex);
  if (list == nullptr) return nullptr;
  std::vector<TObj*> siblings;
  for (const auto& k : *list) siblings.push_back(k->part);
  DrawTransform own;
  o.GetBoundsRect(&parent, 1, 1, &own);
  for (TObj* s : siblings) {
    if (s == nullptr || s == &o) continue;
    // The margin is the connector's own radius, so it is enough that the two circles touch: radii
    // 4 and 6 reach up to a distance of 10.
    const TConnector* nearest = NearestReaching(*s, c.worldX, c.worldY, c.radius, PlainOrSocket);
    // Only the nearest one counts. A plain connector closer than the socket rules this sibling
    // out.
    if (nearest == nullptr || nearest->kind != 5) continue;
    // True as soon as one snapping end of the sibling lies off the owner's shape. A sibling
    // without connectors of kind 2 or 4 gives false and is not taken.
    const bool outside = std::any_of(s->connectors.begin(), s->connectors.end(), [&](const auto& k) {
      if (k->kind != 2 && k->kind != 4) return false;
      const double lx = own.toLocal.X(k->worldX, k->worldY), ly = own.toLocal.Y(k->worldX, k->worldY);
      return !o.HitTest(&parent, lx, ly, k->radius, own);
    });
    if (outside) return s;
  }
  return nullptr;
}

// --- Drag part ---

void TSimMainF::SetDragPart(TObj* part, RunPointerState* record) {
  RunPointerState& r = RecordOr(record);
  TObj* const q = r.DragPart;
  // Changed before any event, so scripts run by MouseDrag already see the new drag part.
  r.DragPart = part;
  const bool live = q && OnRunningBoard(*q);
  // Values are dropped only when the drag ends, not when it passes to another part. This precedes
  // SendCardMove because the drop may move the part back to where it was grabbed.
  if (part == nullptr && live) DropOnTable(*q, r);
  if (live) {
    if (part == nullptr) SendCardMove(*q);
    // The part that was being dragged gets the event; a new part gets it only when there was no
    // earlier one on the running board.
    q->FireEvent(SysVarCode::MouseDrag);
  } else if (part && part != q) {
    part->FireEvent(SysVarCode::MouseDrag);
  }
}

void TSimMainF::DropOnTable(TObj& q, RunPointerState& r) {
  if (&q == activePart || r.Handle != 1) return;
  TObj* table = ShellService().FindInputTableAt(&q, r.LastX, r.LastY);
  if (table == nullptr || table->kindData == nullptr) return;
  std::vector<std::string> values;
  if (q.kind == kindTable) {
    if (q.kindData) values = TablesService().DataLines(*q.kindData);
  } else {
    values = GetPartValueLines(q, values);
  }
  if (values.empty()) return;
  TablesService().PasteValues(*table->kindData, values, 1, &q);
  // A hidden table, or one with mouse mode 2, leaves the dropped part where it is. Otherwise the
  // part returns to its grab position once the values are pasted.
  if (table->hidden || table->GetMouseMode() == 2) return;
  JournalService().MarkUndoStep();
  const double oldX = q.x, oldY = q.y;
  q.x = r.GrabX;
  q.y = -r.GrabY;
  q.CommitX(nullptr, &oldX);
  q.CommitY(nullptr, &oldY);
}

void TSimMainF::CancelDrag(RunPointerState* record) {
  RunPointerState& r = RecordOr(record);
  // A grab scale of 0 means a link drag, which stored no scale to restore; the drag is then merely
  // ended below.
  if (TObj* q = r.DragPart; q && r.GrabScaleX != 0) {
    const double oldAngle = q->angle, oldX = q->x, oldY = q->y;
    const double oldScaleX = q->EffectiveScaleX(), oldScaleY = q->EffectiveScaleY();
    // All five values are put back before the first commit, so no commit sees a half-restored
    // placement. Each commit gets the value from before the cancel.
    q->angle = -r.GrabAngle;
    q->scaleX = r.GrabScaleX;
    q->scaleY = r.GrabScaleY;
    q->x = r.GrabX;
    q->y = -r.GrabY;
    q->CommitAngle(nullptr, &oldAngle);
    q->CommitScaleX(nullptr, &oldScaleX);
    q->CommitScaleY(nullptr, &oldScaleY);
    q->CommitX(nullptr, &oldX);
    q->CommitY(nullptr, &oldY);
  }
  SetDragPart(nullptr, &r);
}

// --- Value lines ---

std::vector<std::string> TSimMainF::GetPartValueLines(TObj& part, std::vector<std::string>& list) {
  // A table answers with its own lines and ignores what the list already holds, whereas text is
  // appended to it.
  if (part.kind == kindTable)
    return part.kindData ? TablesService().DataLines(*part.kindData) : std::vector<std::string>();
  if (part.kind == kindText) {
    const std::string text = TrimmedText(PlainTextOf(part));
    size_t from = 0;
    // Blank lines inside the text are kept and only an empty last piece is dropped: "a", a blank
    // line and "b" give three entries, the middle one empty.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
      AddValueLine(list, text.substr(from, at - from));
      from = at + 1;
    }
    if (!TrimmedText(text.substr(from)).empty()) AddValueLine(list, text.substr(from));
    return list;
  }
  // Any other kind passes on the first table or text found directly on its current page. Deeper
  // containers are not searched, and later tables or texts are ignored.
  if (const PlacementList* placed = part.PageList(part.pageIndex))
    for (const auto& k : *placed)
      if (k->part && (k->part->kind == kindTable || k->part->kind == kindText))
        return GetPartValueLines(*k->part, list);
  return list;
}

std::vector<std::string> TSimMainF::GetPartValueLines(TObj& part) {
  std::vector<std::string> list;
  return GetPartValueLines(part, list);
}

}  // namespace quillory
