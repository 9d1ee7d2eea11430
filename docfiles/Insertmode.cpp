// Inserting a part into the board by insert mode: the frame every call runs in, the dispatch to the
// drawing and page modes, the default insertion with placing at the insertion point, the background mode,
// the picture transparency conversion and clearing the page background. Every change is reported to the
// edit event hub with no sender, so that it enters the undo journal and the send buffer.
#include <cmath>
#include <memory>
#include <string>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "docfiles/Docfiles.h"
#include "journal/Services.h"
#include "parts/Imageobj.h"
#include "run/Services.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

TObj* RootOf(TObj& part) { return part.root ? part.root : &part; }

// `mousedragmode` values from this one on mark the page background parts.
constexpr uint8_t kBackgroundDragMode = 6;
constexpr double kAngleEpsilon = 1e-10;

uint8_t DragMode(const TObj& part) { return part.anim.dragFlags & 0x0F; }

// The linear part of the part's frame carried into `ancestor`'s frame: the lengths of its transformed
// unit axes and its rotation (counter-clockwise on screen, as part angles count).
struct AxisLengths {
  double x = 1, y = 1, rotation = 0;
};

AxisLengths AxesInAncestor(const TObj& part, const TObj* ancestor) {
  DrawTransform t;
  part.GetBoundsRect(ancestor, 1, 1, &t);
  const Affine& m = t.toTarget;
  return {std::hypot(m.a, m.d), std::hypot(m.b, m.e), std::atan2(-m.d, m.a)};
}

// Renames a sound clone inside a recording part: "Sound", then "Sound_0", "Sound_1", ... the first that
// no child bears, trying at most as many names as the recording has children.
void NameSoundInRecording(TObj& recording, TObj& clone) {
  const auto borne = [&](const std::string& name) {
    for (auto& child : recording.children)
      if (child->name == name) return true;
    return false;
  };
  const auto count = static_cast<int32_t>(recording.children.size());
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = i == 0 ? "Sound" : "Sound_" + std::to_string(i - 1);
    if (!borne(name)) {
      clone.RenameObject(name, true);
      return;
    }
  }
}

// Removes the page background parts from the board's current page, last first.
void RemoveBackgroundParts(TObj& board) {
  const std::vector<TObj*> parts = CurrentPageParts(board);
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    if (DragMode(**it) >= kBackgroundDragMode) RemoveFromCurrentPage(**it);
}

// Removes every part of `kind` from the target's current page, last first.
void RemoveKindFromPage(TObj& target, uint8_t kind) {
  const std::vector<TObj*> parts = CurrentPageParts(target);
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    if ((*it)->kind == kind) RemoveFromCurrentPage(**it);
}

// Places `part` itself on the current page of its own parent.
void PlaceOnParentPage(TObj& part) {
  TObj& parent = *part.parent;
  JournalService().UndoRecordPartStructure(part, nullptr);
  auto key = std::make_unique<Placement>();
  key->part = &part;
  key->x = part.x;
  key->y = part.y;
  key->scaleX = part.EffectiveScaleX();
  key->scaleY = part.EffectiveScaleY();
  key->alpha = static_cast<int16_t>(part.alpha);
  key->angle = part.angle;
  key->pagePos = part.pagePos;
  parent.EnsurePageList(parent.pageIndex).push_back(std::move(key));
}

// What a part taken out of another part keeps of its look.
struct OuterLook {
  bool inside = false;
  int32_t alpha = 255;
  AxisLengths axes;
  double parentRotation = 0;
  double scaleX = 1, scaleY = 1, angle = 0;
};

OuterLook RememberOuterLook(const TObj& part) {
  OuterLook look;
  if (part.parent == nullptr || part.parent == part.root) return look;
  look.inside = true;
  look.alpha = part.alpha;
  look.axes = AxesInAncestor(part, part.root);
  look.parentRotation = AxesInAncestor(*part.parent, part.root).rotation;
  look.scaleX = part.scaleX;
  look.scaleY = part.scaleY;
  look.angle = part.angle;
  return look;
}

bool KeepsScaleSign(uint8_t kind) { return kind == kindSound || kind == kindMidi || kind == kindRecording; }

// Gives the new part the size and orientation it had on the screen, first inside its old parent, then
// under its new one.
void KeepScreenLook(TObj& part, const OuterLook& look) {
  const bool relative = part.relativeScale;
  part.SetRelativeScale(false);
  if (look.inside) {
    double sx = look.axes.x, sy = look.axes.y;
    if (KeepsScaleSign(part.kind)) {
      sx = std::copysign(sx, look.scaleX);
      sy = std::copysign(sy, look.scaleY);
    }
    part.SetScaleX(sx);
    part.SetScaleY(sy);
    if (part.kind == kindControl)
      part.SetAngle(0);
    else if (std::fabs(look.parentRotation) > kAngleEpsilon)
      part.SetAngle(look.angle + look.parentRotation);
    part.SetAlpha(look.alpha);
  }
  TObj* parent = part.parent;
  if (parent != nullptr && parent != ShellService().DocumentRoot() && parent->parent != nullptr) {
    const AxisLengths p = AxesInAncestor(*parent, parent->root);
    if (p.x > kAngleEpsilon && p.y > kAngleEpsilon) {
      double sx = part.scaleX / p.x, sy = part.scaleY / p.y;
      if (KeepsScaleSign(part.kind)) {
        sx = std::fabs(sx);
        sy = std::fabs(sy);
      }
      part.SetScaleX(sx);
      part.SetScaleY(sy);
    }
    if (part.kind == kindControl)
      part.SetAngle(0);
    else if (std::fabs(p.rotation) > kAngleEpsilon)
      part.SetAngle(part.angle - p.rotation);
  }
  part.SetRelativeScale(relative);
}

// Puts the new part at client point (x, y): fitted into and kept inside the board, or carried into its
// parent's frame.
void PlaceAtPoint(TObj& part, const OuterLook& look, TObj& targetRoot, int32_t x, int32_t y) {
  KeepScreenLook(part, look);
  const BoardViewTransform& view = ViewTransform();
  double bx = (x + view.offsetX) / view.scaleX;
  double by = (y + view.offsetY) / view.scaleY;
  TObj& parent = *part.parent;
  if (&parent == &targetRoot) {
    const TRect bounds = part.GetBoundsRect(&parent, 1, 1, nullptr);
    const double bw = bounds.Width(), bh = bounds.Height();
    const double W = parent.width, H = parent.height;
    double k = 1;
    if (W < bw) k = W / bw;
    if (H < bh && H / bh < k) k = H / bh;
    if (k != 1) {
      part.SetScaleX(part.scaleX * k);
      part.SetScaleY(part.scaleY * k);
    }
    const double ex = part.EffectiveScaleX() * part.width / 2, ey = part.EffectiveScaleY() * part.height / 2;
    const double halfW = parent.width / 2, halfH = parent.height / 2;
    if (bx - ex < -halfW) bx = -halfW + ex;
    if (bx + ex > halfW) bx = halfW - ex;
    if (by - ey < -halfH) by = -halfH + ey;
    if (by + ey > halfH) by = halfH - ey;
  } else {
    DrawTransform t;
    parent.GetBoundsRect(&targetRoot, 1, 1, &t);
    const double px = t.toLocal.X(bx, by), py = t.toLocal.Y(bx, by);
    bx = px;
    by = py;
  }
  part.SetX(bx);
  part.SetY(-by);
  JournalService().NetSendPartStructure(part, nullptr);
  part.MarkChanged();
  part.UpdateConnectors(nullptr);
}

// Turns the new part into the page background: a picture that takes no click and covers its parent.
void MakeBackground(TObj& part) {
  ClearPageBackground();
  if (!IsPictureKind(part.kind)) part.ChangeKind(kindPicture, nullptr);
  part.SetMouseMode(0, nullptr);
  part.SetMouseParentMode(0, nullptr);
  const TObj& parent = *part.parent;
  part.SetScaleX(part.scaleX * std::fabs(parent.width / (part.EffectiveScaleX() * part.width)));
  part.SetScaleY(part.scaleY * std::fabs(parent.height / (part.EffectiveScaleY() * part.height)));
  part.SetAngle(0);
  part.SetX(0);
  part.SetY(0);
  JournalService().NetSendPartStructure(part, nullptr);
}

// Puts the background parts of the page, in their order, below everything else and the new one above them.
void StackBackgroundParts(TObj& part) {
  part.SetMouseDragMode(static_cast<uint8_t>((part.anim.dragFlags & 0xF0) | kBackgroundDragMode), nullptr);
  TObj& parent = *part.parent;
  std::vector<TObj*> backgrounds;
  for (TObj* child : CurrentPageParts(parent))
    if (child != &part && DragMode(*child) >= kBackgroundDragMode) backgrounds.push_back(child);
  backgrounds.push_back(&part);
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    const auto index = static_cast<int32_t>(i);
    if (backgrounds[i]->GetZIndex(parent.pageIndex) != index)
      backgrounds[i]->MoveInZOrder(-1, index, nullptr);
  }
}

// Default insertion into `target`; the clone made, or null.
TObj* InsertByDefault(TObj& part, TObj* target, int32_t mode, int32_t x, int32_t y) {
  TObj* board = ShellService().DocumentRoot();
  if ((mode == kInsertWithActionPanel || mode == kInsertWithEditor || mode == kInsertWithAnimation) &&
      board != nullptr && board->IsSelfOrDescendant(&part))
    return nullptr;
  if (mode == kInsertDefault) target = RootOf(*target);
  if (mode == kInsertBackground) ClearPageBackground();
  if (&part == target && part.parent != nullptr) target = part.parent;
  if (part.kind == kindPen || part.kind == kindPaint) RemoveKindFromPage(*target, part.kind);
  const OuterLook look = RememberOuterLook(part);
  if (target == part.parent && part.GetPlacement(target->pageIndex) == nullptr) {
    PlaceOnParentPage(part);
    return nullptr;
  }
  TObj& clone = TObj::Clone(*target, part, -1);
  if (target->kind == kindRecording && clone.kind == kindSound) NameSoundInRecording(*target, clone);
  JournalService().NotifyPartAddedOrRemoved(nullptr, &clone, -1, nullptr);
  if (part.parent == nullptr) DrawDataToImageParts(part, &clone, -1);
  JournalService().UndoRecordPartStructure(clone, nullptr);
  if (mode == kInsertBackground)
    MakeBackground(clone);
  else
    PlaceAtPoint(clone, look, *RootOf(*target), x, y);
  if (Drops().DropTransparencyFlags != 0) ConvertPictureTransparency(clone);
  if (mode == kInsertBackground) StackBackgroundParts(clone);
  TakeIntoRun(clone);
  return &clone;
}

// The follow-up of the codes that select the part or open a window for it.
void FollowUp(TObj* made, TObj& given, int32_t mode) {
  TObj* part = made ? made : &given;
  switch (mode) {
    case kInsertWithActionPanel:
      RunService().SetActivePart(part);
      ShellService().PostCommand(1, part, 4);
      break;
    case kInsertWithEditor:
      RunService().SetActivePart(part);
      ShellService().PostCommand(34, part, 0);
      break;
    case kInsertWithAnimation:
      RunService().SetActivePart(part);
      ShellService().PostCommand(6, part, 0);
      break;
    case kInsertSeparate: {
      RunService().SetActivePart(part);
      const auto [px, py] = ShellService().CursorClientPos();
      WhiteboardService().ShowClickFeedback(part, px, py);
      break;
    }
    case kInsertSelect:
      RunService().SetActivePart(&given);
      break;
    default:
      break;
  }
}

}  // namespace

uint32_t BoardColour(const TObj& part) {
  const TObj* root = part.root ? part.root : &part;
  return root->container ? root->container->header.backgroundColor & 0xFFFFFF : 0xFFFFFF;
}

std::vector<TObj*> CurrentPageParts(const TObj& container) {
  std::vector<TObj*> parts;
  if (const PlacementList* list = container.PageList(container.pageIndex))
    for (const auto& key : *list) parts.push_back(key->part);
  return parts;
}

void RemoveFromCurrentPage(TObj& part) {
  JournalService().UndoRecordPartStructure(part, nullptr);
  part.RemoveFromPage(-2, nullptr);
}

void TakeIntoRun(TObj& part) {
  const double pagePos = part.pagePos;
  const int32_t targetPage = part.anim.targetPage;
  RunService().InitPartTreeForRun(part);
  RunService().PageChanged(part, static_cast<int32_t>(pagePos));
  RunService().ShowPart(part);
  if (part.pagePos != pagePos || part.anim.targetPage != targetPage)
    part.GoToPagePos(nullptr, targetPage, pagePos);
  part.MarkChanged();
}

void ConvertPictureTransparency(TObj& part) {
  if (!IsPictureKind(part.kind)) part.ChangeKind(kindPicture, nullptr);
  auto* data = dynamic_cast<TImageObjData*>(part.kindData.get());
  if (data == nullptr) return;
  const int32_t flags = Drops().DropTransparencyFlags;
  const uint32_t key = BoardColour(*ShellService().DocumentRoot());
  const TRect rect = CenteredRect(part.width, part.height);
  const int32_t n = part.PageCount();
  for (int32_t i = 0; i < n; ++i) {
    UpdateProgress("背景色変換中", i * 100 / n);
    std::unique_ptr<TImg> image =
        TImg::CreateFromStreamRegion(data->GetPageImageStream(i, false), rect, rect);
    image->MakeBackgroundTransparent(flags, key);
    data->SetPageImage(i, image.get(), nullptr);
  }
  TRect used = data->GetUsedRect();
  const TRect tree = part.GetTreeBounds(&part, 1, 1, true, true);
  if (!tree.IsEmpty())
    used = used.IsEmpty() ? tree
                          : TRect{std::min(used.left, tree.left), std::min(used.top, tree.top),
                                  std::max(used.right, tree.right), std::max(used.bottom, tree.bottom)};
  if (!used.IsEmpty()) part.SetBoundsRect(used.left, used.top, used.right, used.bottom, nullptr);
}

TObj* InsertObjectByMode(TObj* part, TObj* target, int32_t mode, int32_t x, int32_t y, int32_t) {
  if (part == nullptr) return nullptr;
  if (target == nullptr) target = ShellService().DocumentRoot();
  if (target == nullptr) return nullptr;
  WhiteboardService().SetInsertBusy(true);
  SetProgressTitle("追加・置換え中", true);
  TObj* made = nullptr;
  if (IsDrawMode(mode))
    made = InsertByDrawMode(part, target, mode, x, y);
  else if (IsPageMode(mode))
    made = InsertByPageMode(part, target, mode, x, y);
  else
    made = InsertByDefault(*part, target, mode, x, y);
  SetProgressTitle("", false);
  WhiteboardService().SetInsertBusy(false);
  FollowUp(made, *part, mode);
  return made;
}

void ClearPageBackground() {
  TObj* board = ShellService().DocumentRoot();
  if (board == nullptr) return;
  auto* data = dynamic_cast<TImageObjData*>(board->kindData.get());
  const TRect rect = CenteredRect(board->width, board->height);
  std::unique_ptr<TImg> old;
  if (data) old = TImg::CreateFromStreamRegion(data->GetPageImageStream(board->pageIndex, false), rect, rect);
  RemoveBackgroundParts(*board);
  if (data) {
    TImg cleared(board->width, board->height);
    data->SetPageImage(-1, &cleared, nullptr);
    JournalService().NotifyImageChanged(*board, cleared, board->pageIndex, nullptr, *old);
  }
  WhiteboardService().SetBoardBackColor(0xFFFFFF);
  if (board->container) board->container->header.backgroundColor = 0xFFFFFF;
  board->MarkChanged();
}

}  // namespace quillory
