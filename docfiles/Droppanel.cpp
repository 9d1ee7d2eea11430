// What the part panel's result does: an action carried out on a part at once, or the mode a part is then
// inserted with; the panel shown for one part and the part inserted as chosen; a part the whiteboard
// engine built placed at the cursor.
#include <algorithm>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

// Turns a chosen code into work on a part, where -1 means that nothing is left to insert and
// another value is the insert mode still to be carried out. ShowDropObjPanel fills the shared
// DropState with source, target and point, gets a result from the panel, stores the transparency
// flags and passes the result to DoPanelCommand. That function tries the immediate actions first,
// then the removals, then the insert modes. The source part must be set beforehand, because
// removals and some mouse modes act on DropSourcePart rather than on the part passed in.
constexpr int32_t kMaxPagesBeforeRefusal = 999;
constexpr int32_t kOpenForEditing = 133;
constexpr int32_t kInsertRemoveFromPage = 119;

// The part takes pointer input (`on`) or is dragged; a table switches its input layers with it.
void SetInputMode(TObj& part, bool on) {
  // A table's own mouse mode ends up 0 whether input goes on or off; only this property tells the
  // two states apart.
  if (part.kind == kindTable && part.kindData)
    TablesService().SetProperty(*part.kindData, "InputEnableMode", -1, on ? "1" : "0");
  uint8_t mode = 0;
  if (on && part.kind != kindTable) {
    // Sound, MIDI, recording and execution parts get mouse mode 3 and other kinds get 1; switching
    // off gives 0.
    const bool player = part.kind == kindSound || part.kind == kindMidi || part.kind == kindRecording ||
                        part.kind == kindExecution;
    mode = player ? 3 : 1;
  }
  part.SetMouseMode(mode, nullptr);
  part.SetMouseParentMode(0, nullptr);
}

void SetMouseModes(TObj& part, uint8_t own, uint8_t parent) {
  part.SetMouseMode(own, nullptr);
  part.SetMouseParentMode(parent, nullptr);
}

// The actions of the code table; false when `code` is none of them.
bool RunPartAction(TObj* part, int32_t code) {
  TKRExeDM* engine = ExeDM();
  JournalServices& hub = JournalService();
  // A listed code returns true even when the part or engine is null and nothing happens, so the
  // caller never goes on to treat that number as an insert mode.
  switch (code) {
    case 6:
      if (engine) engine->AddPage(nullptr, false, true, true);
      return true;
    case 11:
      if (part) {
        RunService().SetActivePart(nullptr);
        // The caller has just stored the panel's transparency choices here; clearing them lets the
        // separated part go in without them.
        Drops().DropTransparencyFlags = 0;
        RunService().SetActivePart(InsertObjectByMode(part, part->parent, kInsertSeparate, Drops().DropPointX,
                                                      Drops().DropPointY, 0));
      }
      return true;
    case 15:
      if (part) DialogsService().ShowColorDialog(*part);
      return true;
    case 18:
    case 19:
    case 31:
      if (part) {
        // Code 18 sets drag mode 4, code 19 sets 0 and code 31 sets 6.
        part->SetMouseDragMode(code == 18 ? 4 : code == 19 ? 0 : 6, nullptr);
        RunService().SetActivePart(part);
        part->MarkChanged();
      }
      return true;
    case 20:
      if (part) {
        hub.NotifyTextChanged(*part, SysVarCode::SendApplyMag, "1", nullptr, -1, "");
        part->BakeTransform(true, nullptr);
      }
      return true;
    case 24:
    case 25:
      if (part) SetInputMode(*part, code == 24);
      return true;
    case 26:
      if (part && engine) {
        engine->ShowConnectorEditor(*part);
        part->MarkChanged();
      }
      return true;
    case 27:
      if (part) part->SetupPageControls(false, true, nullptr);
      return true;
    case 28:
      if (part) part->UpdatePageControls(false, true, nullptr);
      return true;
    case 29:
      if (part) RunService().CalcTextPart(*part);
      return true;
    case 30:
      if (part)
        part->SetAnimFlags(part->anim.dispAnim, part->anim.autoZeroPage ? 0 : 1, part->anim.loopAnim,
                           part->anim.stepAnim, nullptr);
      return true;
    case 33:
      if (part) SetMouseModes(*part, 0, 9);
      return true;
    case 36:
      if (part) {
        // The undo record has to come before the flip to hold the old visibility, and the network
        // send after it to carry the new one.
        hub.UndoRecordPartInfo(*part, nullptr);
        part->hidden = !part->hidden;
        part->MarkChanged();
        hub.NetSendPartInfo(*part, nullptr);
        hub.MarkUndoStep();
      }
      return true;
    case 113:
      if (TObj* dragged = Drops().DropSourcePart) dragged->MoveInZOrder(-1, 99999, nullptr);
      return true;
    default:
      return false;
  }
}

// Modes 101, 119 and 127: the dragged part leaves the current page, or loses a page.
void RemoveDragged(TObj& part, int32_t mode) {
  TKRExeDM* engine = ExeDM();
  // The board itself cannot leave a page, so removing it deletes the current page instead.
  if (&part == ShellService().DocumentRoot()) {
    if (engine) engine->DeleteCurrentPage();
    return;
  }
  // A part with a single page goes entirely in each of the three modes; with three pages, mode 119
  // still takes the part away while 101 deletes just its current page.
  if (part.PageCount() == 1 || mode == kInsertRemoveFromPage) {
    if (RunService().ActivePart() == &part) RunService().SetActivePart(nullptr);
    part.RemoveFromPage(-2, nullptr);
  } else {
    int32_t page = part.pageIndex;
    // The search runs to the end, so the last match wins: with "TrPage" at pages 1 and 3, page 3
    // is deleted. Without a match the current page goes.
    if (mode == 127)
      for (int32_t p = 0; p < part.PageCount(); ++p)
        if (part.GetPageName(p) == "TrPage") page = p;
    part.DeletePage(page, nullptr);
  }
  JournalService().MarkUndoStep();
}

// `DropPoint` kept inside the client area and, over a tool-bar button, one button size from its edges.
void KeepDropPointOnBoard(DropState& drops) {
  const auto [w, h] = ShellService().ClientSize();
  // The inner max keeps the upper bound from falling below 0 when the client area is empty, since
  // std::clamp needs ordered bounds.
  drops.DropPointX = std::clamp(drops.DropPointX, 0, std::max(w - 1, 0));
  drops.DropPointY = std::clamp(drops.DropPointY, 0, std::max(h - 1, 0));
  const TKRExeDM* engine = ExeDM();
  if (!engine) return;
  const uint8_t button = engine->ButtonAt(drops.DropPointX, drops.DropPointY);
  const int32_t slot = button == kNoButton ? -1 : engine->FindButtonSlot(button);
  if (slot < 0) return;
  const TRect& r = engine->ButtonRects[slot];
  const int32_t bw = r.Width(), bh = r.Height();
  // With a client width of 800 and a button width of 40, x = 790 becomes 760 and x = 10 becomes
  // 40. The outer max wins in a window too narrow for both limits.
  drops.DropPointX = std::max(bw, std::min(drops.DropPointX, w - bw));
  drops.DropPointY = std::max(bh, std::min(drops.DropPointY, h - bh));
}

}  // namespace

int32_t DoPanelCommand(TObj* part, int32_t code, int32_t mode) {
  // The player has no part panel.
  if (mode == -1 || ModeFlags().player) return -1;
  // Actions are matched by code before mode is looked at, so a result of 24 passed as both
  // switches input on and returns -1.
  if (RunPartAction(part, code)) return -1;
  DropState& drops = Drops();
  TObj* const dragged = drops.DropSourcePart;
  switch (mode) {
    case 101:
    case 119:
    case 127:
      if (dragged) RemoveDragged(*dragged, mode);
      return -1;
    default:
      break;
  }
  if (code == 16) {
    DialogsService().ShowHintEdit(RunService().ActivePart());
    return -1;
  }
  switch (mode) {
    case kInsertCurrentPage:
    case kInsertOnNewPage:
    case kInsertCopyPage:
    case kInsertAllPages:
      // The limit refuses a target that already has 1000 pages; one with 999 can still take
      // another.
      if (drops.DropTarget && drops.DropTarget->PageCount() > kMaxPagesBeforeRefusal) {
        ShowInfoMessage("すでにページ数が1000以上のため追加出来ません。");
        return -1;
      }
      return mode;
    case 137:
      if (dragged) SetMouseModes(*dragged, 2, 0);
      return -1;
    case 138:
      if (dragged) SetInputMode(*dragged, true);
      return -1;
    default:
      return mode;
  }
}

// Type 0 uses the drop point already stored and prefers the active part as target; other types
// take the cursor position and the edited part or board. The ask flag matters for type 1 alone,
// where the settings may then skip the panel.
void ShowDropObjPanel(TObj* part, int32_t type, bool ask) {
  if (ModeFlags().player) return;
  DropState& drops = Drops();
  TKRExeDM* engine = ExeDM();
  TObj* const root = ShellService().DocumentRoot();
  TObj* const edited = drops.EditedPart ? drops.EditedPart : root;
  drops.DropSourcePart = part ? part : edited;
  drops.PendingInsertMode = 0;
  drops.DropTransparencyFlags = 0;
  if (engine) engine->ClearFeedback();
  if (type != 0) std::tie(drops.DropPointX, drops.DropPointY) = ShellService().CursorClientPos();
  KeepDropPointOnBoard(drops);
  TObj* const active = RunService().ActivePart();
  drops.DropTarget = type == 0 && active ? active : edited;

  bool show = true;
  if (type == 1 && ask) show = engine && engine->Settings.ShowsPastePanel();
  DropPanelRequest request;
  if (engine && engine->DropPanelShowing()) {
    show = false;
  } else {
    request.type = type;
    request.target = drops.DropTarget;
    request.part = drops.PreloadedPart ? drops.PreloadedPart : drops.DropSourcePart;
    request.ownPartPending = drops.NewPartToPlace != nullptr;
  }
  if (show && engine) {
    engine->ShowDropPanel(request);
    if (RunService().ActivePart()) {
      const auto [x, y] = ShellService().CursorClientPos();
      engine->StartFeedback(kFeedbackAtCursor, x, y);
    }
  } else {
    request.result = 0;
  }

  // Bit 1 is the transparent background and bit 2 the brightness adjustment, so both together give
  // 3.
  drops.DropTransparencyFlags = (request.backColorToTransparent ? 1 : 0) | (request.adjustBright ? 2 : 0);
  const int32_t mode = DoPanelCommand(drops.DropSourcePart, request.result, request.result);
  if (mode == -1) {
    if (request.result != kInsertDrawToInk && request.result != kInsertRemoveFromPage) {
      if (engine) engine->AfterBoardChange();
      // The action may have taken the part off the board, so it is selected again only if it is
      // still under the root.
      if (root && root->IsSelfOrDescendant(drops.DropSourcePart))
        RunService().SetActivePart(drops.DropSourcePart);
    }
    return;
  }
  if (mode == kOpenForEditing) {
    LaunchLinkedFile(drops.DropSourcePart, "");
    return;
  }
  TObj* const placed = drops.DropSourcePart ? drops.DropSourcePart : drops.NewPartToPlace;
  if (placed) {
    TObj* const inserted =
        InsertObjectByMode(placed, drops.DropTarget, mode, drops.DropPointX, drops.DropPointY, 0);
    // A different DropSourcePart after the insert means the part handed in was replaced, so the
    // old one is taken off.
    if (drops.DropSourcePart && drops.DropSourcePart != placed) placed->RemoveFromPage(-1, nullptr);
    EndProgressPhase(false);
    if (ModeFlags().EditingTools) {
      if (inserted)
        RunService().SetActivePart(inserted);
      else if (drops.DropTarget != root)
        RunService().SetActivePart(drops.DropTarget);
    }
  }
  drops.PendingInsertMode = -1;
  drops.DropTransparencyFlags = 0;
  drops.ReplayPointerMove = true;
  // Type 0 keeps the source part but drops the selection; other types keep the selection and
  // forget the source.
  if (type == 0)
    RunService().SetActivePart(nullptr);
  else
    drops.DropSourcePart = nullptr;
}

void PlacePreparedPart(std::unique_ptr<TObj>& part) {
  DropState& drops = Drops();
  std::tie(drops.DropPointX, drops.DropPointY) = ShellService().CursorClientPos();
  // DropState owns this raw pointer, so an earlier prepared part is deleted before the new one
  // takes its place. The caller's pointer is empty afterwards.
  delete drops.PreloadedPart;
  drops.PreloadedPart = part.release();
  drops.PendingInsertMode = 0;
  drops.DropTransparencyFlags = 0;
  LoadFile("", ShellService().DocumentRoot(), 0, drops.DropPointX, drops.DropPointY, false, 0, 1);
  drops.PendingInsertMode = -1;
  drops.ReplayPointerMove = true;
}

}  // namespace quillory
