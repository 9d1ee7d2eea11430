// Board events (run start and stop, every step, time, date), the event-index lists, showing and hiding
// parts as pages change, the run-mode active part, the pointer over parts and the pointer's target.
#include <algorithm>
#include <cmath>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Pages.h"
#include "core/Procutil.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "render/Ink.h"
#include "run/Simmain.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

constexpr const char* kEventBindingErrorText = "関係式の呼び出しｴﾗｰが発生しました。";

// Run-state bits of a part (`AnimSettings::runFlags`); 0x01 and 0x02 belong to the board model.
constexpr uint8_t kShownFlag = 0x10;
constexpr uint8_t kPageChangeMark = 0x20;
constexpr uint8_t kPointerOverFlag = 0x40;
constexpr uint8_t kHoldAdvanced = 0x80;
constexpr uint8_t kKeptAtRunStart = 0x01 | 0x02 | kPointerOverFlag;

bool IsShown(const TObj& part) { return (part.anim.runFlags & kShownFlag) != 0; }
// The low nibble of the drag byte: 1 to 5 move or transform the part, 6 and 7 are background kinds.
uint8_t DragMode(const TObj& part) { return part.anim.dragFlags & 0x0F; }
bool MouseOverAnim(const TObj& part) { return (part.anim.dragFlags & 0x10) != 0; }
bool IsPenTool(int32_t tool) { return tool >= 6 && tool <= 10; }

bool AncestorPlaying(const TObj& part) {
  for (const TObj* a = part.parent; a; a = a->parent)
    if (a->anim.playing) return true;
  return false;
}

// Calls `fn` for each child placed on `page` of `part`, in placement order. Scripts run by `fn` may change
// the page's list, so it is looked up again at every index.
template <class Fn>
void ForEachOnPage(TObj& part, int32_t page, Fn fn) {
  for (size_t i = 0;; ++i) {
    PlacementList* list = part.PageList(page);
    if (list == nullptr || i >= list->size()) return;
    fn(*(*list)[i]->part);
  }
}

}  // namespace

// --- Event bindings and the event-index lists ---

void TSimMainF::RunEventBinding(int32_t index) {
  if (runningRoot == nullptr) return;
  const std::vector<EventBinding>& events = runningRoot->scriptData.events;
  if (index < 0 || static_cast<size_t>(index) >= events.size()) return;
  const EventBinding b = events[static_cast<size_t>(index)];
  if (b.entry < 0) return;
  TObj* part = b.program;
  // The interpreter checks that the entry starts a statement of the part's code before it runs it.
  if (part && static_cast<size_t>(b.entry) < part->scriptData.code.size()) {
    ScriptService().Execute(*part, b.entry, runningRoot, b.code);
    return;
  }
  if (!ModeFlags().player) LogMessage(part ? part->GetFullPath() : std::string(), kEventBindingErrorText);
}

std::unique_ptr<std::vector<int32_t>>* TSimMainF::EventList(int32_t code) {
  switch (static_cast<SysVarCode>(code)) {
    case SysVarCode::SimTime:
      return &stepEvents;
    case SysVarCode::NowTime:
      return &timeEvents;
    case SysVarCode::NowDate:
      return &dateEvents;
    default:
      return nullptr;
  }
}

void TSimMainF::RebuildEventLists() {
  for (auto* list : {&stepEvents, &timeEvents, &dateEvents})
    if (*list) (*list)->clear();
  if (runningRoot == nullptr) return;
  const std::vector<EventBinding>& events = runningRoot->scriptData.events;
  for (size_t i = 0; i < events.size(); ++i) {
    auto* list = EventList(CodeOf(events[i].code));
    if (list == nullptr) continue;
    if (!*list) *list = std::make_unique<std::vector<int32_t>>();
    (*list)->push_back(static_cast<int32_t>(i));
  }
}

// The callers count three words per binding; the lists hold binding positions.
void TSimMainF::RemoveEventEntry(int32_t index) {
  const int32_t at = index / 3;
  for (auto* list : {&stepEvents, &timeEvents, &dateEvents}) {
    if (!*list) continue;
    std::vector<int32_t>& v = **list;
    for (size_t k = v.size(); k-- > 0;) {
      if (v[k] == at)
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(k));
      else if (v[k] > at)
        --v[k];
    }
    if (v.empty()) list->reset();
  }
}

void TSimMainF::InsertEventEntry(int32_t index, int32_t code) {
  const int32_t at = index / 3;
  for (auto* list : {&stepEvents, &timeEvents, &dateEvents}) {
    if (!*list) continue;
    for (int32_t& e : **list)
      if (e >= at) ++e;
  }
  auto* list = EventList(code);
  if (list == nullptr) return;
  if (!*list) *list = std::make_unique<std::vector<int32_t>>();
  std::vector<int32_t>& v = **list;
  v.insert(std::lower_bound(v.begin(), v.end(), at), at);
}

// --- Parts entering and leaving the run ---

void TSimMainF::InitPartTreeForRun(TObj& part) {
  if ((part.anim.playing || part.anim.transitionState) && !InRunningList(part) && OnRunningBoard(part)) {
    AddRunning(part);
    ShellService().UpdateCaption();
  }
  part.anim.runFlags &= kKeptAtRunStart;
  part.MarkChanged();
  if (const auto update = KindTable(part.kind).UpdateKind; update && part.kindData) update(*part.kindData);
  if (part.anim.loopAnim && !part.anim.dispAnim)
    StartPlay(part, part.anim.loopCount, part.GetRandomWaitTime(), &part);
  for (size_t i = 0; i < part.children.size(); ++i) InitPartTreeForRun(*part.children[i]);
}

void TSimMainF::ResetPartTreeAfterRun(TObj& part) {
  part.anim.playing = 0;
  part.anim.runFlags = 0;
  if (const auto reset = KindTable(part.kind).RunReset; reset && part.kindData) reset(*part.kindData);
  for (size_t i = 0; i < part.children.size(); ++i) ResetPartTreeAfterRun(*part.children[i]);
}

void TSimMainF::ShowPart(TObj& part) {
  part.MarkChanged();
  // Scripts of event 4 run twice: first with the part still unshown, then shown.
  part.anim.runFlags &= static_cast<uint8_t>(~kShownFlag);
  part.FireEvent(SysVarCode::Shown);
  part.anim.runFlags |= kShownFlag;
  part.FireEvent(SysVarCode::Shown);
  if (OnRunningBoard(part)) {
    if (part.anim.autoZeroPage) part.GoToPagePos(&part, -1, 0);
    if (const auto show = KindTable(part.kind).RunShow; show && part.kindData) show(*part.kindData);
    if (part.anim.dispAnim) StartPlay(part, part.anim.loopCount, part.GetRandomWaitTime(), &part);
  }
  ForEachOnPage(part, part.pageIndex, [this](TObj& child) {
    if (!IsShown(child)) ShowPart(child);
  });
}

void TSimMainF::HidePart(TObj& part) {
  if (&part == activePart) activePart = nullptr;
  part.MarkChanged();
  part.anim.runFlags &= static_cast<uint8_t>(~(kShownFlag | kPageChangeMark));
  part.FireEvent(SysVarCode::Shown);
  HideChildren(part, part.pageIndex);
  if (OnRunningBoard(part)) StopKindActivity(part, true);
  if (part.anim.playing && part.anim.dispAnim) StopPlay(part, &part);
}

void TSimMainF::HideChildren(TObj& part, int32_t page) {
  ForEachOnPage(part, page, [this](TObj& child) {
    if (IsShown(child)) HidePart(child);
  });
}

void TSimMainF::StopKindActivity(TObj& part, bool parentTest) {
  const auto hide = KindTable(part.kind).RunHide;
  if (!hide || !part.kindData) return;
  const bool parentIsRecording = parentTest && part.parent && part.parent->kind == kindRecording;
  hide(*part.kindData, parentIsRecording, AncestorPlaying(part));
}

void TSimMainF::MarkPartShown(TObj& part) {
  part.MarkChanged();
  part.anim.runFlags |= kShownFlag;
  part.FireEvent(SysVarCode::Shown);
  ForEachOnPage(part, part.pageIndex, [this](TObj& child) {
    if (!IsShown(child)) MarkPartShown(child);
  });
}

void TSimMainF::PageChanged(TObj& part, int32_t oldPage) {
  if (!ModeFlags().BoardRunning) return;
  if (&part == runningRoot) {
    WhiteboardService().LeavePage(part, oldPage);
    JournalService().NotifyBoardPageChanged();
    if (part.pageIndex == oldPage + 1) ShellService().StepHostPresentation();
    if (offlineRun) part.MarkChanged();
  }
  if (oldPage < 0 || oldPage >= part.PageCount()) oldPage = static_cast<int32_t>(std::trunc(part.pagePos));
  const int32_t page = part.pageIndex;
  if (part.PageList(page) == nullptr || !IsShown(part)) {
    HideChildren(part, oldPage);
    return;
  }
  // Parts on both pages carry the mark through the hiding and keep running without any event; all hide
  // events come before the first show event.
  std::vector<TObj*> entering;
  ForEachOnPage(part, page, [&entering](TObj& child) {
    if (!IsShown(child)) entering.push_back(&child);
  });
  ForEachOnPage(part, page, [](TObj& child) { child.anim.runFlags |= kShownFlag | kPageChangeMark; });
  ForEachOnPage(part, oldPage, [this](TObj& child) {
    if ((child.anim.runFlags & (kShownFlag | kPageChangeMark)) == kShownFlag) HidePart(child);
  });
  ForEachOnPage(part, page,
                [](TObj& child) { child.anim.runFlags &= static_cast<uint8_t>(~kPageChangeMark); });
  for (TObj* child : entering) ShowPart(*child);
}

void TSimMainF::PartDeleted(TObj& part) {
  // A closed board's answer must not pass to a board that later gets its address.
  if (&part == launchBoard) ClearLaunchPermission();
  // The "@Draw" lists outlive a run, so they forget the part in any case.
  std::erase_if(drawRequests, [&part](const DrawRequest& r) { return r.part == &part; });
  std::erase_if(drawImages, [&part](const DrawnImage& d) { return d.part == &part; });
  // Card sets, too, outlive a run.
  ForgetCardPart(part);
  // So does the list of pressed button cells still to be let go.
  std::erase(timedParts, &part);
  if (draggedConnector != nullptr && draggedConnector->owner == &part) draggedConnector = nullptr;
  // The colour dialog stays open while scripts run and delete parts.
  DialogsService().ColorDialogForgetPart(part);
  // So do the text editors, which stay open while scripts run.
  DialogsService().TextEditorForgetPart(part);
  if (!ModeFlags().BoardRunning) return;
  if (!ModeFlags().player && runningRoot && &part != runningRoot && DialogsService().HintEditShowsPart(part))
    DialogsService().HintEditShowSourcePos(*runningRoot, -1, -1);
  if (activePart == &part) activePart = nullptr;
  if (mousePointer.Part == &part) mousePointer.Part = nullptr;
  if (mousePointer.DragPart == &part) mousePointer.DragPart = nullptr;
  ForgetPointerPart(part);
  if (deferredDeletions)
    for (DeferredDeletion& d : *deferredDeletions)
      if (d.sender == &part) d.sender = nullptr;
  StopKindActivity(part, false);
  RemoveRunning(part);
}

// --- The active part and the part windows ---

void TSimMainF::SetActivePart(TObj* part) {
  if (!ModeFlags().BoardRunning || ModeFlags().player) return;
  if (part && (part == runningRoot || runningRoot == nullptr || !runningRoot->IsOnCurrentPages(part)))
    part = nullptr;
  if (part == activePart) return;
  TObj* const old = activePart;
  if (old && OnRunningBoard(*old)) {
    old->MarkChanged();
    for (TObj* a = old->parent; a && a != runningRoot; a = a->parent)
      if (a->hidden) a->MarkChanged();
  }
  activePart = nullptr;
  if (old) {
    // Dropped by the selection, the part joins what its connectors now overlap.
    for (size_t i = old->connectors.size(); i-- > 0;)
      if (i < old->connectors.size()) old->connectors[i]->AutoConnect(nullptr);
    old->FireEvent(SysVarCode::MouseSelect);
  }
  activePart = part;
  if (part) {
    part->MarkChanged();
    part->FireEvent(SysVarCode::MouseSelect);
  }
  WhiteboardService().ForgetRememberedPartsExcept(activePart);
  ShellService().UpdateCaption();
  RefreshPartWindows(activePart);
  DialogsService().FindFollowActivePart(activePart);
}

void TSimMainF::RevealAndSelectPart(TObj& part) {
  SetActivePart(&part);
  for (TObj* child = &part; child->parent; child = child->parent) child->parent->ShowPageOfPart(child);
}

void TSimMainF::RefreshPartWindows(TObj* part) {
  if (part == nullptr) part = runningRoot;
  if (part == nullptr) return;
  DialogsService().BindPartWindows(*part);
  WhiteboardService().BindTextToolWindow(*part);
}

// --- The pointer ---

void TSimMainF::SetPointerOver(TObj& part, bool over) {
  if (ModeFlags().player) return;
  if (activePart || &part == mousePointer.DragPart || ((part.anim.runFlags & kPointerOverFlag) != 0) == over)
    return;
  const bool holdMode = part.GetMouseMode() == 2;
  if (over) {
    part.anim.runFlags |= kPointerOverFlag;
    if (MouseOverAnim(part)) StepPage(part, +1);
    if (holdMode && !(part.anim.runFlags & kHoldAdvanced) && ShellService().PointerButtonHeld()) {
      part.anim.runFlags |= kHoldAdvanced;
      if (part.parent) mousePointer.SavedParentPageId = part.parent->GetPageId(part.parent->pageIndex);
      if (part.kind == kindTable) {
        if (part.kindData) TablesService().TakeHeldPart(*part.kindData, true, mousePointer.DragPart);
      } else if (part.pageIndex + 1 < part.PageCount()) {
        part.GoToPagePos(nullptr, -1, part.pageIndex + 1);
      }
    }
  } else {
    part.anim.runFlags &= static_cast<uint8_t>(~kPointerOverFlag);
    if (MouseOverAnim(part) && part.pagePos > 0) StepPage(part, -1);
    if (holdMode && part.kind == kindTable && part.kindData)
      TablesService().TakeHeldPart(*part.kindData, false, mousePointer.DragPart);
    if (holdMode && (part.anim.runFlags & kHoldAdvanced)) {
      part.anim.runFlags &= static_cast<uint8_t>(~kHoldAdvanced);
      TObj* parent = part.parent;
      if (parent && parent->GetPageId(parent->pageIndex) != mousePointer.SavedParentPageId) {
        // The parent turned its page while the button was held: the step is taken back on the page
        // the part was advanced on.
        const int32_t page = parent->FindPageById(mousePointer.SavedParentPageId);
        Placement* k = page == kNoPageId ? nullptr : part.GetPlacement(page);
        if (k && std::trunc(k->pagePos) >= 1) {
          JournalService().UndoRecordPartStructure(part, nullptr);
          k->pagePos = std::trunc(k->pagePos) - 1;
          JournalService().NetSendPartStructure(part, nullptr);
        }
      } else if (part.pageIndex >= 1) {
        part.GoToPagePos(nullptr, -1, part.pageIndex - 1);
      }
    }
  }
  part.FireEvent(SysVarCode::MouseOver);
}

TObj* TSimMainF::FindPointerTarget(TObj* stop, TObj* hit) {
  TObj* const a = activePart;
  if (a && a != stop && a->IsSelfOrAncestorOf(hit) && (stop == nullptr || stop->IsSelfOrAncestorOf(a))) {
    for (TObj* q = hit; q; q = q->parent)
      if (q == a || q->parent == a) return q;
    return nullptr;
  }
  return WalkToPointerTarget(stop, hit);
}

TObj* TSimMainF::WalkToPointerTarget(TObj* stop, TObj* hit) {
  const int32_t tool = WhiteboardService().BoardTool();
  const bool drawing = IsPenTool(tool) || tool == kEraserTool;
  const bool player = ModeFlags().player;
  // With a pen, or the eraser before the pointer moved away from its press, the pointer draws on parts
  // rather than moving them.
  const bool noDrag =
      (activePart == nullptr &&
       (IsPenTool(tool) || (tool == kEraserTool && !ShellService().PointerMovedSincePress()))) ||
      (!ModeFlags().EditingTools && stop == runningRoot && ShellService().BorderlessNotMaximized());
  for (TObj* q = hit; q && q != stop; q = q->parent) {
    const uint8_t own = DragMode(*q);
    if (player) {
      if (q->GetActiveMouseMode() != 0) return q;
    } else {
      if (q->kind == kindTable && q->kindData && TablesService().IsInputEnabled(*q->kindData)) return q;
      const uint8_t drag = noDrag ? 0 : own;
      if (q->GetActiveMouseMode() != 0 || (drag >= 1 && drag <= 5)) return q;
      if (q->parent == stop && drag >= 6) return nullptr;
    }
    if (drawing || own != 0) return nullptr;
  }
  return nullptr;
}

}  // namespace quillory
