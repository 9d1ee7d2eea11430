// The insert modes that use the given part to change what is on the board: replacing a part by it,
// flattening it into the ink layer, burning it into its parent's picture and the page background parts,
// and drawing a part's look into a picture. Picture changes are reported with a copy of the old picture.
#include <algorithm>
#include <cmath>
#include <memory>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "docfiles/Docfiles.h"
#include "journal/Services.h"
#include "parts/Imageobj.h"
#include "render/Render.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

constexpr uint8_t kBackgroundDragMode = 6;

// Runs `draw` with the part shown, so that a hidden part is drawn too.
template <class Draw>
void DrawShown(TObj& part, Draw draw) {
  const bool hidden = part.hidden;
  part.hidden = false;
  draw();
  part.hidden = hidden;
}

TImageObjData* PictureData(TObj& part) { return dynamic_cast<TImageObjData*>(part.kindData.get()); }

// The stored picture of `page` of a picture part, placed on `place` of its centred rectangle.
std::unique_ptr<TImg> ReadPage(TObj& part, int32_t page, const TRect& place) {
  return TImg::CreateFromStreamRegion(PictureData(part)->GetPageImageStream(page, false),
                                      CenteredRect(part.width, part.height), place);
}

void DrawIntoInk(TObj& part) {
  DrawShown(part, [&] { WhiteboardService().DrawPartIntoInk(part, Drops().DropTransparencyFlags, -1); });
}

// Takes every part of the part's current page out of the run and off the page, recording parts first.
void RemoveChildren(TObj& part) {
  const std::vector<TObj*> children = CurrentPageParts(part);
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if ((*it)->kind == kindRecording) RunService().HidePart(**it);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    RunService().HidePart(**it);
    RemoveFromCurrentPage(**it);
  }
}

TObj* ReplaceTarget(TObj& part, TObj& target) {
  RunService().HidePart(target);
  TObj& clone = TObj::ReplaceWith(target, part, true, nullptr);
  // The board itself, or the part in place of itself, is not replaced.
  if (&clone == &target) return nullptr;
  clone.UpdateConnectors(nullptr);
  if (part.parent == nullptr) DrawDataToImageParts(part, &clone, -1);
  if (Drops().DropTransparencyFlags != 0) ConvertPictureTransparency(clone);
  TakeIntoRun(clone);
  return &clone;
}

void DrawInFront(TObj& part) {
  DrawIntoInk(part);
  if (part.parent != nullptr) {
    RemoveFromCurrentPage(part);
  } else {
    // A loaded document is no part of the board: its page empties without undo records.
    const std::vector<TObj*> parts = CurrentPageParts(part);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) (*it)->RemoveFromPage(-2, nullptr);
  }
  if (TObj* board = ShellService().DocumentRoot()) board->MarkChanged();
}

TRect Union(const TRect& a, const TRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Burns the part into one background part `back` of the board, through the background's own scale and
// rotation.
void BurnIntoBackground(TObj& part, TObj& board, TObj& back) {
  DrawTransform t;
  back.GetBoundsRect(&board, 1, 1, &t);
  // A background shrunk to nothing on an axis shows no pixel the part could cover.
  if (std::fabs(t.toTarget.a * t.toTarget.e - t.toTarget.b * t.toTarget.d) <= 1e-10) return;
  const TRect box = CenteredRect(back.width, back.height);
  std::unique_ptr<TImg> picture = ReadPage(back, back.pageIndex, box);
  std::unique_ptr<TImg> old = TImg::CreateCopy(*picture);
  const Affine& m = t.toLocal;
  const double zx = std::max(std::fabs(m.a), std::fabs(m.d));
  const double zy = std::max(std::fabs(m.b), std::fabs(m.e));
  const TRect s = part.GetTreeBounds(&board, zx, zy, false, false);
  if (s.IsEmpty()) return;
  std::unique_ptr<TImg> sample = TImg::CreateInRect(s.left, s.top, s.right, s.bottom);
  DrawShown(part, [&] { DrawObjectsToImage(part, board, *sample, part.pagePos, zx, zy); });
  const Affine& inv = t.toTarget;
  const double toSample[6] = {inv.a * zx, inv.b * zx, inv.c * zx, inv.d * zy, inv.e * zy, inv.f * zy};
  picture->BurnSampled(*sample, toSample);
  PictureData(back)->SetPageImage(-1, picture.get(), nullptr);
  JournalService().NotifyImageChanged(back, *picture, back.pageIndex, nullptr, *old);
}

void DrawOntoParent(TObj& part) {
  TObj* parent = part.parent;
  if (parent == nullptr) return;
  TObj* board = ShellService().DocumentRoot();
  if (!parent->HasImagePages()) parent->ChangeKind(kindPicture, nullptr);
  TImageObjData* data = PictureData(*parent);
  if (data == nullptr) return;
  TRect r0 = CenteredRect(parent->width, parent->height);
  TRect r1 = part.GetTreeBounds(parent, 1, 1, false, false);
  // A parent that grows is reported as replaced by its grown self, so that undo gives back its size.
  std::unique_ptr<TObj> before;
  if (parent != board && Union(r0, r1) != r0) {
    before = TObj::Clone(*parent, true, -1);
    JournalService().UndoRecordPartStructure(*parent, nullptr);
    const TRect u = Union(r0, r1);
    parent->SetBoundsRect(u.left, u.top, u.right, u.bottom, nullptr);
    r0 = CenteredRect(parent->width, parent->height);
    r1 = part.GetTreeBounds(parent, 1, 1, false, false);
  }
  if (!r1.IsEmpty()) {
    std::unique_ptr<TImg> drawn = TImg::CreateInRect(r1.left, r1.top, r1.right, r1.bottom);
    DrawShown(part, [&] { DrawObjectsToImage(part, *parent, *drawn, part.pagePos, 1, 1); });
    std::unique_ptr<TImg> picture = ReadPage(*parent, parent->pageIndex, r0);
    std::unique_ptr<TImg> old = TImg::CreateCopy(*picture);
    const int32_t dx = std::max(0, r0.left - r1.left), dy = std::max(0, r0.top - r1.top);
    const TRect inside = Intersect(r1, r0);
    if (Drops().DropTransparencyFlags != 0)
      drawn->MakeBackgroundTransparent(Drops().DropTransparencyFlags, BoardColour(*parent));
    if (!inside.IsEmpty()) drawn->DrawPartTo(*picture, inside, 255, dy * drawn->width() + dx);
    data->SetPageImage(-1, picture.get(), nullptr);
    if (before)
      JournalService().NotifyPartAddedOrRemoved(before.get(), parent, -1, nullptr);
    else
      JournalService().NotifyImageChanged(*parent, *picture, parent->pageIndex, nullptr, *old);
  }
  if (parent == board)
    for (TObj* back : CurrentPageParts(*board))
      if (back != &part && IsPictureKind(back->kind) && (back->anim.dragFlags & 0x0F) >= kBackgroundDragMode)
        BurnIntoBackground(part, *board, *back);
  RemoveFromCurrentPage(part);
}

// Draws the children of `part` on its current page over `image`, each cut to the part's rectangle.
void DrawChildrenOver(TObj& part, TImg& image) {
  const TRect box = CenteredRect(part.width, part.height);
  for (TObj* child : CurrentPageParts(part)) {
    const TRect r = Intersect(child->GetTreeBounds(&part, 1, 1, false, false), box);
    if (r.IsEmpty()) continue;
    std::unique_ptr<TImg> drawn = TImg::CreateInRect(r.left, r.top, r.right, r.bottom);
    DrawObjectsToImage(*child, part, *drawn, child->pagePos, 1, 1);
    if (Drops().DropTransparencyFlags != 0)
      drawn->MakeBackgroundTransparent(Drops().DropTransparencyFlags, BoardColour(part));
    drawn->DrawTo(image, r, 255);
  }
}

// Modes 108 and 109: the target's current picture becomes the part's look (109) or takes the part's
// children drawn over it (108).
void DrawPartIntoPicture(TObj& part, TObj& target, int32_t mode) {
  TObj* board = ShellService().DocumentRoot();
  // Drawing the children into a part of the board reports the part as replaced by its new self.
  const bool replaced = mode == kInsertChildrenToPicture && &part != board;
  std::unique_ptr<TObj> before = replaced ? TObj::Clone(part, true, -1) : nullptr;
  if (&target == board) ClearPageBackground();
  if (!IsPictureKind(target.kind)) target.ChangeKind(kindPicture, nullptr);
  TImageObjData* data = PictureData(target);
  if (data == nullptr) return;
  data->FreeReadCache();
  data->FreeEditImage();
  if (replaced) {
    const TRect tree = part.GetTreeBounds(&part, 1, 1, false, false);
    if (!tree.IsEmpty()) part.SetBoundsRect(tree.left, tree.top, tree.right, tree.bottom, nullptr);
  }
  const TRect r = part.GetTreeBounds(&part, 1, 1, false, false);
  if (r.IsEmpty()) return;
  const double sx = static_cast<double>(target.width) / r.Width();
  const double sy = static_cast<double>(target.height) / r.Height();
  const auto left = static_cast<int32_t>(std::trunc(r.left * sx));
  const auto top = static_cast<int32_t>(std::trunc(r.top * sy));
  const TRect place{left, top, left + target.width, top + target.height};
  std::unique_ptr<TImg> image = ReadPage(target, static_cast<int32_t>(target.pagePos), place);
  std::unique_ptr<TImg> old = TImg::CreateCopy(*image);
  if (mode == kInsertReplacePicture) {
    image->Fill(0);
    DrawShown(part, [&] { DrawTreeToImage(part, part, *image, part.pagePos, sx, sy); });
    if (Drops().DropTransparencyFlags != 0)
      image->MakeBackgroundTransparent(Drops().DropTransparencyFlags, BoardColour(part));
  } else {
    DrawChildrenOver(part, *image);
  }
  data->SetPageImage(-1, image.get(), nullptr);
  if (replaced)
    JournalService().NotifyPartAddedOrRemoved(before.get(), &part, -1, nullptr);
  else
    JournalService().NotifyImageChanged(target, *image, target.pageIndex, nullptr, *old);
  target.MarkChanged();
}

}  // namespace

bool IsDrawMode(int32_t mode) {
  switch (mode) {
    case kInsertDrawToInk:
    case kInsertDrawToParent:
    case kInsertReplace:
    case kInsertChildrenToInk:
    case kInsertChildrenToPicture:
    case kInsertReplacePicture:
      return true;
    default:
      return false;
  }
}

TObj* InsertByDrawMode(TObj* part, TObj* target, int32_t mode, int32_t, int32_t) {
  switch (mode) {
    case kInsertReplace:
      return ReplaceTarget(*part, *target);
    case kInsertDrawToInk:
      DrawInFront(*part);
      break;
    case kInsertDrawToParent:
      DrawOntoParent(*part);
      break;
    case kInsertChildrenToInk:
      WhiteboardService().TakeInkSnapshot();
      DrawIntoInk(*part);
      RemoveChildren(*part);
      break;
    case kInsertChildrenToPicture:
      DrawPartIntoPicture(*part, *part, mode);
      RemoveChildren(*part);
      break;
    case kInsertReplacePicture:
      DrawPartIntoPicture(*part, *target, mode);
      break;
    default:
      break;
  }
  return nullptr;
}

}  // namespace quillory
