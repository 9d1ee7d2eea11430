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
#include "board/Variablecopy.h"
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
constexpr double kMaxPartSide = 10000;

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
  // A target scaled to nothing shows no part at any size; sizes stop at 10000, as the part's rectangle
  // does.
  if (target.EffectiveScaleX() == 0 || target.EffectiveScaleY() == 0) return;
  auto wanted = [](double partScale, int32_t side, double targetScale) {
    return static_cast<int32_t>(
        std::clamp(std::trunc(partScale * side / targetScale), -kMaxPartSide, kMaxPartSide));
  };
  const int32_t wantW = wanted(part.EffectiveScaleX(), part.width, target.EffectiveScaleX());
  const int32_t wantH = wanted(part.EffectiveScaleY(), part.height, target.EffectiveScaleY());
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
  engine->AddPageInStep(board, false, true, true);
  SetProgressTitle("複写中 - " + part.name, false);
  TObj* placed = &part;
  if (part.parent != board) {
    placed = &TObj::Clone(*board, part, -1);
  } else {
    JournalService().UndoRecordPartStructure(part, nullptr);
    part.KeepShownPlacement(board->pageIndex);
  }
  SetProgressTitle("", false);
  placed->MarkChanged();
  placed->UpdateConnectors(nullptr);
  if (placed != &part) {
    if ((placed->anim.dragFlags & 0x0F) == 0) placed->anim.dragFlags |= kFreeDrag;
    StartInRun(*placed);
    JournalService().NotifyPartAddedOrRemoved(nullptr, placed, board->pageIndex, nullptr);
    if (Drops().DropTransparencyFlags != 0) ConvertPictureTransparency(*placed);
  }
  FollowPage(target);
  target.MarkChanged();
  return nullptr;
}

// --- 117, 129: a copy of the current page, an empty page ---

void CopyCurrentPage(TObj& part) {
  if (IsBoardDocument(part)) {
    if (TKRExeDM* engine = ExeDM()) engine->AddPageInStep(&part, true, true, true);
  } else {
    InsertPageRange(&part, &part, -1, -1, 0, false);
  }
  part.SetMouseMode(1, nullptr);
  FollowPage(part);
  part.MarkChanged();
}

void AddEmptyPage(TObj& target) {
  if (IsBoardDocument(target))
    if (TKRExeDM* engine = ExeDM()) engine->AddPageInStep(&target, false, true, true);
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

// --- 110: the current page as one picture part ---

// The whiteboard's image of a page over the document's size, per axis; 1 without a whiteboard.
std::pair<double, double> BoardImageScale(const TObj& root) {
  const InkLayer* ink = WhiteboardService().Ink();
  if (ink == nullptr || root.width <= 0 || root.height <= 0) return {1, 1};
  const auto [w, h] = ink->PageInkSize();
  if (w <= 0 || h <= 0) return {1, 1};
  return {static_cast<double>(w) / root.width, static_cast<double>(h) / root.height};
}

// "PageImage" takes the root's script and user variables and is compiled to run.
void TakeScript(TObj& pageImage, const TObj& root) {
  pageImage.scriptData.script = root.scriptData.script;
  CopyOwnVariables(pageImage, root);
  ScriptService().CompilePart(pageImage, true);
}

// The root's current page picture becomes transparent; the change is reported with the old one.
void ClearBackground(TObj& root, const TImg& old) {
  TImg clear(root.width, root.height);
  SetPicture(root, root.pageIndex, clear);
  JournalService().NotifyImageChanged(root, clear, root.pageIndex, nullptr, old);
}

void ClearBoardInk() {
  if (InkLayer* ink = WhiteboardService().Ink()) ink->ClearPageInk();
}

// A page with parts: the parts are cloned into "PageImage" over the page background, the ink becomes a
// picture part inside it, and the parts leave the page.
void TakePageParts(TObj& root, TObj& pageImage, TObj& part) {
  const int32_t page = root.pageIndex;
  std::vector<TObj*> sources;
  for (const auto& k : *root.PageList(page))
    if (k->part != &pageImage) sources.push_back(k->part);
  ScriptServices& script = ScriptService();
  JournalServices& hub = JournalService();
  TImg background(root.width, root.height);
  DrawSelfToImage(root, root, background, root.pagePos, 1, 1);
  SetPicture(pageImage, 0, background);
  ClearBackground(root, background);
  TakeScript(pageImage, root);
  std::vector<TObj*> pairs;
  for (TObj* source : sources) {
    pairs.push_back(source);
    pairs.push_back(&TObj::Clone(pageImage, *source, -1));
  }
  DrawDataToImageParts(part, &pageImage, page);
  ClearBoardInk();
  script.CompilePartTree(pageImage, true);
  script.RecompileDependants(pageImage);
  pageImage.UpdateChildConnectors(nullptr);
  TObj::CopyConnections(pairs);
  for (TObj* p : pairs)
    if (!p->connectors.empty()) hub.UndoRecordConnectors(*p, nullptr);
  for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
    TObj& source = **it;
    if (!source.IsOnOtherPage(page)) {
      source.scriptData.script.clear();
      script.CompilePart(source, false);
    }
    source.RemoveFromPage(-2, nullptr);
  }
}

// A page without parts: the whole page, ink included, drawn at the whiteboard's image size.
void TakeWholePage(TObj& root, TObj& pageImage, double sx, double sy) {
  TImg page(static_cast<int32_t>(std::lround(root.width * sx)),
            static_cast<int32_t>(std::lround(root.height * sy)));
  DrawTreeToImage(root, root, page, root.pagePos, sx, sy);
  // The old background at the root's own size, as undo puts it back.
  TImg background(root.width, root.height);
  DrawSelfToImage(root, root, background, root.pagePos, 1, 1);
  pageImage.width = page.width();
  pageImage.height = page.height();
  SetPicture(pageImage, 0, page);
  pageImage.SetScaleX(1 / sx);
  pageImage.SetScaleY(1 / sy);
  ClearBackground(root, background);
  ClearBoardInk();
  TakeScript(pageImage, root);
}

TObj* TurnPageIntoPicture(TObj& part) {
  TObj* board = ShellService().DocumentRoot();
  if (board == nullptr) return nullptr;
  TObj& root = *board;
  if (!IsPictureKind(root.kind)) {
    root.ChangeKind(kindPicture, nullptr);
    root.MarkChanged();
  }
  const auto [sx, sy] = BoardImageScale(root);
  const bool withParts = root.PageList(root.pageIndex) != nullptr;
  if (withParts) {
    for (const auto& k : *root.PageList(root.pageIndex))
      if (k->part->kind == kindRecording) RunService().HidePart(*k->part);
    if (const InkLayer* ink = WhiteboardService().Ink(); ink != nullptr && ink->InkDirty)
      WhiteboardService().SaveAllInk();
  }
  TObj& pageImage = *TObj::CreateChild(root, "PageImage", kindPicture, -1);
  if (withParts) {
    pageImage.SetSizeCentered(root.width, root.height, &pageImage);
    TakePageParts(root, pageImage, part);
  } else {
    TakeWholePage(root, pageImage, sx, sy);
  }
  TRect r = pageImage.GetContentRect(true);
  r.right = std::max(r.right, r.left + kMinPageImageSide);
  r.bottom = std::max(r.bottom, r.top + kMinPageImageSide);
  pageImage.SetBoundsRect(r.left, r.top, r.right, r.bottom, &pageImage);
  pageImage.UpdateConnectors(nullptr);
  if ((pageImage.anim.dragFlags & 0x0F) == 0) pageImage.anim.dragFlags |= kFreeDrag;
  pageImage.anim.mouseModes = 0;
  StartInRun(pageImage);
  pageImage.MarkChanged();
  JournalServices& hub = JournalService();
  hub.NotifyPartAddedOrRemoved(nullptr, &pageImage, root.pageIndex, nullptr);
  hub.NotifyDrawLayerChanged(nullptr, root.pageIndex, nullptr, 1);
  return &pageImage;
}

// --- 111: a group's children or a nested part as separate parts ---

// A part's keyframe values relative to an ancestor.
struct Pose {
  double x = 0, y = 0, scaleX = 1, scaleY = 1, angle = 0;
};

// Sound, MIDI and recording parts keep the direction of their scale.
bool KeepsScaleSign(const TObj& part) {
  return part.kind == kindSound || part.kind == kindMidi || part.kind == kindRecording;
}

// The pose that shows `source` under `container` as it shows now (page < 0) or at the container's page
// position `page`: the position, the lengths of its carried axes and its angle less the rotation of the
// parts between (y counts upward in parts, downward in the carried frame).
Pose PoseUnder(const TObj& source, const TObj& container, double page) {
  double xs[3] = {0, 1, 0}, ys[3] = {0, 0, 1};
  double px[2] = {0, 1}, py[2] = {0, 0};
  const TObj* above = source.parent != &container ? source.parent : nullptr;
  if (page < 0) {
    source.LocalToAncestor(&container, xs, ys, 3);
    if (above) above->LocalToAncestor(&container, px, py, 2);
  } else {
    source.LocalToAncestorAtPage(&container, page, xs, ys, 3, nullptr, nullptr, nullptr, nullptr);
    if (above) above->LocalToAncestorAtPage(&container, page, px, py, 2, nullptr, nullptr, nullptr, nullptr);
  }
  Pose pose;
  pose.x = xs[0];
  pose.y = -ys[0];
  pose.scaleX = std::hypot(xs[1] - xs[0], ys[1] - ys[0]);
  pose.scaleY = std::hypot(xs[2] - xs[0], ys[2] - ys[0]);
  if (KeepsScaleSign(source)) {
    pose.scaleX = std::copysign(pose.scaleX, source.scaleX);
    pose.scaleY = std::copysign(pose.scaleY, source.scaleY);
  }
  const double rotation = std::atan2(py[1] - py[0], px[1] - px[0]);
  pose.angle = std::fabs(rotation) > 1e-10 ? source.angle - rotation : source.angle;
  if (source.kind == kindControl) pose.angle = 0;
  return pose;
}

bool StaysWithGroup(const TObj& part) {
  return part.kind == kindPen || part.kind == kindPaint || (part.kind == kindFigure && part.relativeScale);
}

// The parts of the part's current page that leave it as separate parts; none when the page is no group.
std::vector<TObj*> GroupMembers(TObj& part) {
  std::vector<TObj*> members;
  if (part.parent == nullptr || part.parent != part.root) return members;
  if (const PlacementList* list = part.PageList(part.pageIndex))
    for (const auto& k : *list)
      if (!StaysWithGroup(*k->part)) members.push_back(k->part);
  return members;
}

// Takes the part off its parent's pages one at a time, the last first, so that undo puts back each
// keyframe; off its last page the part leaves the board.
void RemoveFromEveryPage(TObj& part) {
  if (part.parent == nullptr) return;
  std::vector<int32_t> shown;
  for (int32_t page = 0; page < part.parent->PageCount(); ++page)
    if (part.GetPlacement(page) != nullptr) shown.push_back(page);
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) part.RemoveFromPage(*it, nullptr);
}

void SetDragFree(TObj& part) {
  part.anim.dragFlags = static_cast<uint8_t>((part.anim.dragFlags & 0xF0) | kFreeDrag);
}

// On the container's current page each copy takes its source's pose.
void PoseLikeSources(TObj& container, const std::vector<TObj*>& pairs) {
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const Pose pose = PoseUnder(*pairs[i], container, -1);
    TObj& copy = *pairs[i + 1];
    copy.x = pose.x;
    copy.y = pose.y;
    copy.scaleX = pose.scaleX;
    copy.scaleY = pose.scaleY;
    copy.angle = pose.angle;
    copy.StoreX(false, nullptr);
    copy.StoreY(false, nullptr);
    copy.StoreScaleX(false, nullptr);
    copy.StoreScaleY(false, nullptr);
    copy.StoreAngle(false, nullptr);
  }
}

// Every other page of the container that shows a source part gets a keyframe of its copy.
void PlaceLikeSources(TObj& container, const std::vector<TObj*>& pairs) {
  for (int32_t page = 0; page < container.PageCount(); ++page) {
    if (page == container.pageIndex) continue;
    for (size_t i = 0; i < pairs.size(); i += 2) {
      TObj& source = *pairs[i];
      if (!container.IsVisibleAtPagePos(&source, page)) continue;
      const Pose pose = PoseUnder(source, container, page);
      Placement& k = pairs[i + 1]->EnsurePlacement(page);
      k.x = pose.x;
      k.y = pose.y;
      k.scaleX = pose.scaleX;
      k.scaleY = pose.scaleY;
      k.angle = pose.angle;
      k.alpha = static_cast<int16_t>(source.alpha);
    }
  }
}

TObj* SeparateParts(TObj& part, TObj& target) {
  TObj* board = ShellService().DocumentRoot();
  if (board == nullptr) return nullptr;
  const std::vector<TObj*> members = GroupMembers(part);
  const bool group = !members.empty();
  TObj& container = group ? target : *board;
  std::vector<TObj*> pairs;
  if (group) {
    for (TObj* member : members) {
      pairs.push_back(member);
      pairs.push_back(&TObj::Clone(container, *member, -1));
    }
  } else {
    if (part.parent != nullptr) part.MoveInZOrder(-1, 99999, nullptr);
    pairs.push_back(&part);
    pairs.push_back(&TObj::Clone(container, part, -1));
  }
  for (size_t i = 1; i < pairs.size(); i += 2) SetDragFree(*pairs[i]);
  PoseLikeSources(container, pairs);

  // Each copy is reported as added to the current page, and its keyframes on the other pages as a
  // structure change, so that undo takes back both.
  JournalServices& hub = JournalService();
  for (size_t i = 1; i < pairs.size(); i += 2) {
    hub.NotifyPartAddedOrRemoved(nullptr, pairs[i], container.pageIndex, nullptr);
    hub.UndoRecordPartStructure(*pairs[i], nullptr);
  }
  PlaceLikeSources(container, pairs);
  for (size_t i = 1; i < pairs.size(); i += 2) hub.NetSendPartStructure(*pairs[i], nullptr);
  TObj::CopyConnections(pairs);
  for (TObj* p : pairs)
    if (!p->connectors.empty()) hub.UndoRecordConnectors(*p, nullptr);

  TObj* result = nullptr;
  if (!group) {
    RemoveFromEveryPage(part);
    result = pairs[1];
  } else if (IsTransparentImage(part, false)) {
    RemoveFromEveryPage(part);
  } else {
    for (auto it = members.rbegin(); it != members.rend(); ++it) RemoveFromEveryPage(**it);
    result = &part;
  }
  for (size_t i = 1; i < pairs.size(); i += 2) StartInRun(*pairs[i]);
  return result;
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
    case kInsertPageImage:
      return TurnPageIntoPicture(*part);
    case kInsertSeparate:
      return SeparateParts(*part, *target);
    default:
      return nullptr;
  }
}

}  // namespace quillory
