// Releases on tool-bar buttons and on the buttons of the action overlays: mostly deferred commands to the
// board window, and the end of every release.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// Buttons that are never dropped on the board and whose slide ends like a click: record, dialog,
// magnifier, the three page buttons, undo and redo.
bool IsFixedButton(uint8_t id) {
  return id == 0 || id == 1 || id == 2 || id == 11 || id == 12 || id == 13 || id == 66 || id == 67;
}

// The walk starts at the part's parent, so a part doesn't count as inside itself, and a null
// container gives false because the loop ends before null is ever compared.
bool IsInside(const TObj& part, const TObj* container) {
  for (const TObj* p = part.parent; p != nullptr; p = p->parent)
    if (p == container) return true;
  return false;
}

// The page container's page playback runs.
bool IsPlaying(const TObj& container) { return container.anim.playing != 0; }

// The part's click mode: its mouse mode byte, where a table that takes input counts as clickable.
uint8_t ClickMode(const TObj& part) {
  const uint8_t m = part.anim.mouseModes;
  // Mode 0 is reported as 1 for a table that takes input, so callers testing for 0 treat such a
  // table as already clickable. kindData is tested before it is dereferenced.
  if (m == 0 && part.kind == kindTable && part.kindData && TablesService().IsInputEnabled(*part.kindData))
    return 1;
  return m;
}

}  // namespace

void TKRExeDM::StopOnWholePage(TObj& container) {
  RunService().StopPlay(container, nullptr);
  // The position is read after playback is stopped, then rounded down, so a container halted at
  // 2.7 settles on page 2 rather than on the nearer page 3.
  const int32_t page = static_cast<int32_t>(std::floor(container.pagePos));
  container.GoToPagePos(nullptr, page, page);
}

bool TKRExeDM::CommandButtonRelease(PointerRelease& r) {
  RunServices& run = RunService();
  const uint8_t id = Tool;
  // A click posts the command with the button's id, and a slide of an ordinary button drops a
  // board button at the release point. A slide of a fixed button does neither and just puts the
  // previous tool back.
  if (!MovedPastSlide)
    ShellService().PostCommand(59, nullptr, id);
  else if (!IsFixedButton(id))
    CreateBoardButton(id, r.x, r.y);
  SetButtonPressed(id, 0);
  // The active part is remembered across the switch back to LastTool and set again below if the
  // switch changed it.
  TObj* before = run.ActivePart();
  SetTool(LastTool);
  SetButtonPressed(LastTool, 1);
  PointerButtons = 0;
  GestureState = 0;
  if (run.ActivePart() != before) run.SetActivePart(before);
  return true;
}

// --- Overlays ---

void TKRExeDM::OverlayPartAction(int32_t button, TObj& part) {
  ShellServices& shell = ShellService();
  JournalServices& journal = JournalService();
  // Both feedback coordinates travel in one integer, y in the high half: x 100 and y 20 give 20 *
  // 65536 + 100 = 1310820.
  const int32_t point = FeedbackY * 65536 + FeedbackX;
  // The six-button layout has an extra button at index 3, which moves the next action from 3 to 4.
  // An index matched by no branch ends in the final one, which removes the part.
  const bool six = FeedbackButtonCount == 6;
  if (button == 0) {
    const uint8_t drag = part.anim.dragFlags & 0x0F;
    // A drag mode of 1 to 5 is reset first and visibility stays as it is. Otherwise the press
    // toggles hidden, and showing the part again also gives it drag mode 4.
    if (drag >= 1 && drag <= 5) {
      part.SetMouseDragMode(0, nullptr);
    } else {
      // The undo record is taken before hidden changes, so it holds the old state; the network
      // message goes out after the change and carries the new one.
      journal.UndoRecordPartInfo(part, nullptr);
      if (!part.hidden) {
        // A part shown under its parent would stay drawn while hidden.
        part.hidden = true;
        part.clipToParent = false;
      } else {
        part.SetMouseDragMode(4, nullptr);
        part.hidden = false;
      }
      journal.NetSendPartInfo(part, nullptr);
    }
    part.MarkChanged();
    shell.PostCommand(67, &part, point);
  } else if (button == 1) {
    // The mode is read once, before SetMouseMode(0) below, so the later tests still see the old
    // value. On several pages, mode 0 leads to parent mode 7, a high nibble of 7 to 9, and 9 back
    // to 0 with panel command 24; other modes get panel command 25.
    const uint8_t m = ClickMode(part);
    if (!IsOnSeveralPages(part)) {
      shell.DoPanelCommand(part, m == 0 ? 24 : 25);
    } else {
      part.SetMouseMode(0, nullptr);
      if (m == 0) {
        part.SetMouseParentMode(7, nullptr);
      } else if ((m >> 4) == 7) {
        part.SetMouseParentMode(9, nullptr);
      } else if ((m >> 4) == 9) {
        part.SetMouseParentMode(0, nullptr);
        shell.DoPanelCommand(part, 24);
      } else {
        shell.DoPanelCommand(part, 25);
      }
    }
    shell.PostCommand(67, &part, point);
  } else if (button == 2) {
    shell.PostCommand(1, &part, 3);
  } else if (button == 3 && six) {
    shell.PostCommandToPart(43, &part, 0, part.parent);
  } else if (button == (six ? 4 : 3)) {
    shell.ClearInsertTarget();
    // With no drag mode command 42 is posted. With one, a covered part is raised in the z-order
    // and made active again, and a part already on top gets command 41 instead.
    if ((part.anim.dragFlags & 0x0F) == 0) {
      shell.PostCommandToPart(42, &part, 0, Container);
    } else if (!part.IsTopmost()) {
      part.MoveInZOrder(-1, INT32_MAX, nullptr);
      RunService().SetActivePart(&part);
    } else {
      shell.PostCommandToPart(41, &part, 0, Container);
    }
  } else {
    part.RemoveFromPage(part.parent != nullptr ? part.parent->pageIndex : 0, nullptr);
  }
}

// Finishes a release while an overlay is open: the overlay's kind and the button hit choose the
// action, then the overlay closes and may open again at the same place. A negative hit means no
// button was met; the overlay closes and the release is not marked as taken.
void TKRExeDM::OverlayRelease(PointerRelease& r) {
  RunServices& run = RunService();
  ShellServices& shell = ShellService();
  const int32_t hit = r.overlayHit;
  const bool two = FeedbackButtonCount == 2;
  // The held figure goes before the active part is read below, and the pointer is cleared so that
  // it isn't used after the removal.
  if (hit >= 0 && HeldFigure != nullptr) {
    HeldFigure->RemoveFromPage(HeldFigure->parent != nullptr ? HeldFigure->parent->pageIndex : 0, nullptr);
    HeldFigure = nullptr;
  }
  TObj* part = run.ActivePart();
  bool reopen = false;
  // The tool a switching overlay's button chooses, kNoButton when none.
  uint8_t tool = kNoButton;
  switch (FeedbackKind) {
    case 6:
      if (part == nullptr || !IsInside(*part, Container)) break;
      if (hit >= 0) ink.RestorePreviewRegion();
      if (hit >= 0) OverlayPartAction(hit, *part);
      // The active part is asked for again because the action may have changed it: button 3
      // reopens the overlay only while some part is still active.
      reopen = hit == 0 || hit == 1 || (hit == 3 && run.ActivePart() != nullptr);
      break;
    case 7:
      if (part == nullptr) break;
      if (hit == 0 && !FeedbackData)
        shell.PostCommand(part->PageCount() == 1 ? 51 : 52, part, 0);
      else if (hit == 0)
        shell.PostCommand(50, part, FeedbackData);
      else if (hit >= 1 && hit <= 3)
        shell.PostCommand(hit == 1 ? 53 : hit == 2 ? 55 : 54, part, FeedbackData);
      break;
    case 4:
      if (hit != 0) break;
      ink.RestorePreviewRegion();
      if (Container != nullptr) run.StopPlay(*Container, nullptr);
      shell.PostCommand(36, nullptr, 1);
      break;
    case 3:
      if (hit == 0) tool = two ? 4 : 5;
      if (hit == 1 && two) tool = 5;
      break;
    case 1:
    case 2:
      // With two buttons, the first chooses tool 3 for kind 1 or tool 4 for kind 2, and the second
      // the last pen. Otherwise the first button chooses the last pen.
      if (hit == 0) tool = two ? (FeedbackKind == 1 ? 3 : 4) : LastPen;
      if (hit == 1 && two) tool = LastPen;
      break;
    case 9:
      if (hit == 0) tool = NextPenCandidate;
      break;
    case 8:
      if (hit == 0) AddOpaquePage();
      if (hit == 1) AddPage(nullptr, true, true, false);
      if (hit == 2) DeleteCurrentPage();
      break;
    case 11:
      if (hit != 0) break;
      ink.SwapInkWithSnapshot();
      shell.PostCommand(0, nullptr, 0);
      break;
    case 5:
      if (hit == 0 || hit == 1) {
        ink.RestorePreviewRegion();
        if (Container != nullptr) run.StopPlay(*Container, nullptr);
        // The figure mode rides as the odd last value of the point list.
        if (hit == 1) {
          // Points come in pairs, so an odd length shows that a mode value is already there. Six
          // values become seven with a 1 appended; a list of seven has its last value overwritten,
          // so repeated hits don't lengthen it.
          if (StrokePointsPrev.size() % 2 == 1)
            StrokePointsPrev.back() = 1;
          else
            StrokePointsPrev.push_back(1);
        }
        shell.PostCommand(36, nullptr, 2);
      }
      // This runs without a hit too. After a hit it must follow RestorePreviewRegion, so that the
      // snapshot copies the ink as that call leaves it.
      if (ink.InkSnapshot && ink.ActiveInkMap != nullptr)
        std::memcpy(ink.InkSnapshot.get(), ink.ActiveInkMap,
                    static_cast<size_t>(ink.InkWidth) * static_cast<size_t>(ink.InkHeight));
      break;
    default:
      break;
  }
  if (tool != kNoButton) {
    ink.RestorePreviewRegion();
    SwitchTool(tool);
    const uint8_t kind = FeedbackKind;
    if (kind != 9) ink.TakeFullInkSnapshot();
    // The overlay turns into kind 9, offering the tool after the one just taken, or after LastPen
    // when coming from another kind. Taking candidate 7 offers 8 if the tool bar has that button,
    // else 5; taking 10 gives 11, which also falls back to 5.
    int32_t next = kind == 9 ? NextPenCandidate + 1 : LastPen + 1;
    if (next > 10 || FindButtonSlot(static_cast<uint8_t>(next)) < 0) next = 5;
    NextPenCandidate = static_cast<uint8_t>(next);
    FeedbackKind = 9;
    reopen = true;
  }
  if (hit < 0) {
    ClearFeedback();
    return;
  }
  r.result = true;
  r.taken = true;
  PointerButtons = 0;
  GestureState = 0;
  // The kind is copied before ClearFeedback so that reopening doesn't depend on what that call
  // resets. After a tool switch it is 9.
  const uint8_t kind = FeedbackKind;
  ClearFeedback();
  if (reopen) StartFeedback(kind, FeedbackX, FeedbackY);
}

// --- Tool-bar buttons ---

void TKRExeDM::DialogOrRecordRelease(PointerRelease& r) {
  ShellServices& shell = ShellService();
  if (IsButtonPressed(1) > 0) {
    if (!MovedPastSlide)
      shell.PostCommand(0, nullptr, 0);
    else
      DragToolbarToEdge(r.x, r.y);
    // The value -1 marks the release as taken here; EndRelease leaves it in place while it zeroes
    // other gesture states.
    GestureState = -1;
  }
  if (IsButtonPressed(0) > 0) {
    if (!MovedPastSlide) {
      JournalServices& journal = JournalService();
      // A negative recording time means none is running, so the click starts one. With a time of
      // zero or more, a pending recording is begun, and one that isn't pending gets command 40.
      if (shell.RecordingTime() < 0) {
        shell.StartOperationRecording();
      } else if (!journal.IsRecordingPending()) {
        DrawRecordButton(-2, false);
        InvalidateButton(0);
        shell.PostCommand(40, nullptr, 0);
      } else {
        journal.BeginPendingRecording();
      }
    } else {
      PlaceRecordingPart(r.x, r.y);
      InvalidateButton(0);
    }
    GestureState = -1;
  }
}

// Handles page buttons 11 to 13, which need a container, and then the eraser's effects, which
// don't. While pages play, a page button halts the playback instead of stepping on from the moving
// position.
void TKRExeDM::ToolbarButtonRelease(PointerRelease& r) {
  ShellServices& shell = ShellService();
  const uint8_t id = r.button;
  if (Container != nullptr) {
    TObj& container = *Container;
    switch (id) {
      case 11:
        shell.RestorePageStates();
        if (GestureState == 2 || GestureState == 6) {
          if (!IsPlaying(container)) {
            if (container.pagePos > 0) RunService().StepPage(container, -1);
          } else {
            StopOnWholePage(container);
          }
        }
        break;
      case 12:
        shell.RestorePageStates();
        if (!IsPlaying(container)) {
          if (container.anim.transitionState != 0) shell.PostCommand(47, nullptr, 0);
        } else {
          RunService().StopPlay(container, nullptr);
          // Unlike StopOnWholePage, this goes to the container's pageIndex, not to the
          // rounded-down position.
          container.GoToPagePos(nullptr, container.pageIndex, container.pageIndex);
        }
        shell.PostCommand((Settings.OperationFlags & 0x20) != 0 ? 47 : 7, nullptr, 0);
        break;
      case 13:
        shell.RestorePageStates();
        if (GestureState == 4 || GestureState == 8) {
          if (!IsPlaying(container))
            shell.PostCommand(47, nullptr, 0);
          else
            StopOnWholePage(container);
        }
        break;
      default:
        break;
    }
  }
  if (id == 5 && LastTool != 5 && Settings.EraserButtonAction == 2) ink.ClearPageInkIfAny();
  // EndRelease zeroes both GestureState and EraserReclickUndo, so this swap has to come before it.
  if (GestureState == 5 && EraserReclickUndo != 0) ink.SwapInkWithSnapshot();
  r.result = true;
}

void TKRExeDM::RefreshPressedLooks() {
  const int32_t count = std::clamp<int32_t>(Settings.ButtonCount, 0, kMaxButtons);
  for (int32_t slot = 0; slot < count; ++slot) {
    const uint8_t id = static_cast<uint8_t>(Settings.ButtonIds[static_cast<size_t>(slot)] & 0xFF);
    // The pressed button keeps its look here because ReclickRelease tests afterwards whether
    // button 2 is still pressed; resetting it would stop the return to tool 2.
    if (GestureState == 5 && ReclickWhileZoomed != 0 && id == PressedButton) continue;
    SetButtonPressed(id, id == Tool ? 1 : 0);
  }
}

// Ends a second press on a tool's button. In gesture state 9, a click, or a slide of a fixed
// button, runs the tool's own action, while a slide of another button makes a board button.
void TKRExeDM::ReclickRelease(PointerRelease& r) {
  RefreshPressedLooks();
  ShellServices& shell = ShellService();
  if (GestureState == 9 && (!MovedPastSlide || IsFixedButton(PressedButton))) {
    switch (Tool) {
      case 2:
        if (!MovedPastSlide && IsZoomed()) {
          // The old view is copied before ViewRect is overwritten, since the notification needs
          // both rectangles.
          const TRect old = ViewRect;
          ViewRect = Board->placeRect();
          JournalService().NotifyViewChanged(ViewRect, Board->width(), Board->height(), nullptr, old);
          LayoutToolbar();
          InvalidateRect(Board->placeRect());
        } else if (MovedPastSlide) {
          Settings.GridDisplay = !Settings.GridDisplay;
          WriteSettings(nullptr);
          ApplyToolGrid();
          if (Container != nullptr) Container->MarkChanged();
          InvalidateRect(Board->placeRect());
        }
        break;
      case 4:
        ClearFeedback();
        shell.PostCommand(1, RunService().ActivePart(), 4);
        break;
      case 5:
        if (Settings.EraserButtonAction == 1 || Settings.EraserButtonAction == 2) {
          // When ClearPageInkIfAny returns false, the click falls back to command 24, as for the
          // other eraser settings.
          if (!ink.ClearPageInkIfAny()) shell.PostCommand(24, nullptr, 5);
        } else {
          shell.PostCommand(24, nullptr, 5);
        }
        break;
      case 3:
      case 6:
      case 7:
      case 8:
      case 9:
      case 10:
        shell.PostCommand(24, nullptr, Tool);
        break;
      default:
        break;
    }
  } else if (GestureState == 9) {
    CreateBoardButton(Tool, r.x, r.y);
  } else if (GestureState == 7) {
    SetButtonPressed(12, 0);
    shell.PostCommand(7, nullptr, 0);
  } else if (GestureState == 5 && ReclickWhileZoomed != 0 && Tool > 2 && IsButtonPressed(2) > 0) {
    SetButtonPressed(Tool, 0);
    SetTool(2);
  }
}

// Closes a release: the changed ink area is added to the snapshot's pending area, its change marks
// are wiped, and the gesture state and masks are reset. Code that needs those values must run
// earlier.
void TKRExeDM::EndRelease() {
  TRect& changed = ink.InkChangedRect;
  if (!changed.IsEmpty()) {
    TRect& pending = ink.SnapshotPendingRect;
    // An empty pending area is replaced, not merged, since its zeros would pull the union to the
    // corner. Otherwise {10,10,20,20} and {15,5,30,12} merge to {10,5,30,20}.
    pending = pending.IsEmpty()
                  ? changed
                  : TRect{std::min(pending.left, changed.left), std::min(pending.top, changed.top),
                          std::max(pending.right, changed.right), std::max(pending.bottom, changed.bottom)};
    // The memset below checks no bounds, so the area is cut to the map first. The marks lie
    // InkBufferSize bytes after the ink: at width 100, columns 10 to 29 of row 2 are 20 bytes from
    // mark offset 210.
    const TRect clip = Intersect(changed, {0, 0, ink.InkWidth, ink.InkHeight});
    if (ink.ActiveInkMap != nullptr && !clip.IsEmpty())
      for (int32_t y = clip.top; y < clip.bottom; ++y)
        std::memset(ink.ActiveInkMap + ink.InkBufferSize + static_cast<size_t>(y) * ink.InkWidth + clip.left,
                    0, static_cast<size_t>(clip.Width()));
  }
  // This is a reference to the ink's own rectangle, so it is emptied only after the merge and the
  // wipe have used it.
  changed = {};
  UpdateSelectionColour();
  EraserReclickUndo = 0;
  ReclickWhileZoomed = 0;
  // A release the dialog or record button took stays cancelled for the board window.
  if (GestureState != -1) GestureState = 0;
  PointerButtons = 0;
  ink.CutMask.reset();
  ink.AltStrokeMask.reset();
}

}  // namespace quillory
