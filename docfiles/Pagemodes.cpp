// The page and structure modes of inserting: a part's pages become pages of the board or of another part,
// the board gets a page with the part, a copy of its page or an empty page, a part gets a covering first
// page or a page holding the part, its hidden flag toggles, the current page becomes one picture part,
// and a group's children become separate parts. Every change is a user edit reported to the hub.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Scriptdata.h"
#include "core/Img.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Pagecopy.h"
#include "journal/Services.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

constexpr uint32_t kCoverGrey = 0xFFC0C0C0;
constexpr int32_t kCoverPageMs = 1000;
constexpr uint8_t kFreeDrag = 4;
constexpr int32_t kMinPageImageSide = 16;

// The run engine takes up the part's page after a change of its pages.
void FollowPage(TObj& part) {
  RunService().PageChanged(part, static_cast<int32_t>(std::trunc(part.pagePos)));
}

void MakePicture(TObj& part, TObj* sender) {
  if (!IsPictureKind(part.kind)) part.ChangeKind(kindPicture, sender);
}

void SetPicture(TObj& part, int32_t page, const TImg& image) {
  if (auto set = part.kindData ? KindTable(part.kind).SetPageImage : nullptr)
    set(*part.kindData, page, image, nullptr);
}

// The run engine takes a part that joined the board.
void StartInRun(TObj& part) {
  RunServices& run = RunService();
  run.InitPartTreeForRun(part);
  FollowPage(part);
  run.ShowPart(part);
}

// --- 115, 120, 125, 126: the part's pages as new pages of the target ---

// A target other than the board grows to hold the part at its own scale; the size is reported as text.
void EnlargeToHold(TObj& target, const TObj& part) {
  const double scaleX = target.EffectiveScaleX(), scaleY = target.EffectiveScaleY();
  const int32_t wantW = static_cast<int32_t>(std::trunc(part.EffectiveScaleX() * part.width / scaleX));
  const int32_t wantH = static_cast<int32_t>(std::trunc(part.EffectiveScaleY() * part.height / scaleY));
  const int32_t w = std::max(wantW, target.width), h = std::max(wantH, target.height);
  if (w == target.width && h == target.height) return;
  auto rectText = [](int32_t rw, int32_t rh) {
    return std::to_string(-(rw / 2)) + "," + std::to_string(-(rh / 2)) + "," + std::to_string(rw - rw / 2) +
           "," + std::to_string(rh - rh / 2);
  };
  const std::string old = rectText(target.width, target.height);
  target.SetSizeCentered(w, h, &target);
  JournalService().NotifyTextChanged(target, SysVarCode::SendResize, rectText(w, h), nullptr, -1, old);
}

TObj* InsertPartPages(TObj& part, TObj* target, int32_t mode) {
  if (&part != target && part.IsOnCurrentPages(target)) target = &part;
  const bool onBoard = target->parent == nullptr;
  if (&part != target && !IsPictureKind(target->kind)) {
    target->BakeTransform(true, nullptr);
    target->ChangeKind(kindPicture, nullptr);
  }
  if (&part != target && !onBoard) EnlargeToHold(*target, part);
  const bool allPages = mode == kInsertAllPages || mode == kInsertAllPagesAdvancing;
  const bool advancing = mode == kInsertCurrentPageAdvancing || mode == kInsertAllPagesAdvancing;
  const int32_t first = allPages || part.kind == kindExecution ? 0 : part.pageIndex;
  const int32_t last = allPages ? part.PageCount() - 1 : first;
  const int32_t n = last - first + 1;
  const int32_t c = target->pageIndex + 1;
  const OldPagePos old{target->pagePos, static_cast<double>(target->anim.targetPage)};
  const int32_t flags = Drops().DropTransparencyFlags;
  TObj* result = nullptr;
  if (!onBoard) {
    DrawDataToImageParts(part, &part, -1);
    InsertPageRange(target, &part, first, last, flags, false);
    target->SetPagePos(c);
    target->SetupPageControls(advancing, false, nullptr);
    if (advancing) {
      target->SetMouseParentMode(0, nullptr);
      result = target;
    }
  } else {
    ShiftPageInk(*target, c, n);
    CopyPageInk(*target, c, part, first, n, true);
    InsertPageRange(target, &part, first, last, flags, true);
    if (part.root != nullptr) CopyDrawImagesToDrawData(*part.root, *target, first, last, c);
    target->GoToPagePos(nullptr, -1, c + part.pagePos);
  }
  FollowPage(*target);
  JournalService().NotifyPropertyChanged(*target, SysVarCode::PagePos, nullptr, old, -1);
  target->MarkChanged();
  return result;
}

// --- 116: a new board page holding the part ---

TObj* PutOnNewPage(TObj& part, TObj& target) {
  TObj* board = ShellService().DocumentRoot();
  TKRExeDM* engine = ExeDM();
  if (board == nullptr || engine == nullptr) return nullptr;
  if (part.parent == nullptr && &part != board) DrawDataToImageParts(part, &part, -1);
  if (&target != &part) MakePicture(target, nullptr);
  engine->AddPage(board, false);
  SetProgressTitle("複写中 - " + part.name, false);
  TObj* placed = &part;
  if (part.parent != board) {
    placed = &TObj::Clone(*board, part, -1);
  } else {
    JournalService().UndoRecordPartStructure(part, nullptr);
    Placement& k = part.EnsurePlacement(board->pageIndex);
    k.x = part.x;
    k.y = part.y;
    k.scaleX = part.EffectiveScaleX();
    k.scaleY = part.EffectiveScaleY();
    k.alpha = static_cast<int16_t>(part.alpha);
    k.angle = part.angle;
    k.pagePos = part.pagePos;
  }
  SetProgressTitle("", false);
  placed->MarkChanged();
  placed->UpdateConnectors(nullptr);
  if (placed != &part) {
    if ((placed->anim.dragFlags & 0x0F) == 0) placed->anim.dragFlags |= kFreeDrag;
    StartInRun(*placed);
    JournalService().NotifyPartAddedOrRemoved(nullptr, placed, board->pageIndex, nullptr);
  }
  FollowPage(target);
  target.MarkChanged();
  return nullptr;
}

// --- 117, 129: a copy of the current page, an empty page ---

void CopyCurrentPage(TObj& part) {
  if (IsBoardDocument(part)) {
    if (TKRExeDM* engine = ExeDM()) engine->AddPage(&part, true);
  } else {
    InsertPageRange(&part, &part, -1, -1, 0, false);
  }
  part.SetMouseMode(1, nullptr);
  FollowPage(part);
  part.MarkChanged();
}

void AddEmptyPage(TObj& target) {
  if (IsBoardDocument(target))
    if (TKRExeDM* engine = ExeDM()) engine->AddPage(&target, false);
  FollowPage(target);
  target.MarkChanged();
}

// --- 131: a new page of the target holding the part as a fixed child ---

TObj* PutOnOwnPage(TObj& part, TObj& target, int32_t x, int32_t y) {
  MakePicture(target, nullptr);
  JournalServices& hub = JournalService();
  const int32_t id = target.NewPageId();
  hub.UndoRecordPageList(target, kNoPageId, id, nullptr);
  const int32_t page = target.pageIndex + 1;
  target.InsertPage(page, "", id);
  hub.NotifyPageListChanged(target, kNoPageId, id, nullptr);
  target.GoToPagePos(nullptr, -1, page);
  target.SetMouseMode(1, nullptr);
  TObj* child = InsertObjectByMode(&part, &target, kInsertAsChild, x, y, 0);
  if (child != nullptr) child->SetMouseDragMode(0, nullptr);
  target.MarkChanged();
  DialogsService().HintEditUpdateDisplay();
  return child;
}

// --- 112, 135: a covering first page ---

void CoverFirstPage(TObj& part, uint32_t colour) {
  std::unique_ptr<TObj> before = TObj::Clone(part, false, -1);
  // The whole change is reported once, as the part replacing its copy.
  MakePicture(part, &part);
  if (part.PageCount() == 1) part.InsertPage(0, "", part.NewPageId());
  TImg cover(part.width, part.height);
  cover.Fill(colour);
  SetPicture(part, 0, cover);
  part.SetPageDuration(0, kCoverPageMs);
  part.SetPageDuration(1, kCoverPageMs);
  part.anim.autoZeroPage = 1;
  part.SetupPageControls(true, false, &part);
  part.SetMouseParentMode(0, &part);
  if (part.pagePos != 0) part.SetPagePos(0);
  part.MarkChanged();
  DialogsService().HintEditUpdateDisplay();
  JournalService().NotifyPartAddedOrRemoved(before.get(), &part, -1, nullptr);
}

// --- 114: hidden flag ---

void ToggleHidden(TObj& part) {
  JournalServices& hub = JournalService();
  hub.UndoRecordPartInfo(part, nullptr);
  part.hidden = !part.hidden;
  part.MarkChanged();
  hub.NetSendPartInfo(part, nullptr);
}

}  // namespace

bool IsPageMode(int32_t mode) {
  switch (mode) {
    case kInsertPageImage:
    case kInsertSeparate:
    case kInsertGreyCover:
    case kInsertToggleHidden:
    case kInsertCurrentPage:
    case kInsertOnNewPage:
    case kInsertCopyPage:
    case kInsertAllPages:
    case kInsertCurrentPageAdvancing:
    case kInsertAllPagesAdvancing:
    case kInsertEmptyPage:
    case kInsertFixedChildPage:
    case kInsertTransparentPage:
      return true;
    default:
      return false;
  }
}

TObj* InsertByPageMode(TObj* part, TObj* target, int32_t mode, int32_t x, int32_t y) {
  if (part == nullptr || target == nullptr) return nullptr;
  switch (mode) {
    case kInsertGreyCover:
      CoverFirstPage(*part, kCoverGrey);
      return nullptr;
    case kInsertTransparentPage:
      CoverFirstPage(*part, 0);
      return nullptr;
    case kInsertFixedChildPage:
      return PutOnOwnPage(*part, *target, x, y);
    case kInsertToggleHidden:
      ToggleHidden(*part);
      return nullptr;
    case kInsertCopyPage:
      CopyCurrentPage(*part);
      return nullptr;
    case kInsertEmptyPage:
      AddEmptyPage(*target);
      return nullptr;
    case kInsertCurrentPage:
    case kInsertAllPages:
    case kInsertCurrentPageAdvancing:
    case kInsertAllPagesAdvancing:
      return InsertPartPages(*part, target, mode);
    case kInsertOnNewPage:
      return PutOnNewPage(*part, *target);
    default:
      return nullptr;
  }
}

}  // namespace quillory
