// The scissors' lasso: the ink and the movable parts inside a closed outline are lifted into one new
// picture part, placed where they were and selected.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "journal/Services.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "script/Services.h"
#include "whiteboard/Cutmask.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Picturepart.h"
#include "whiteboard/Pointertools.h"

namespace quillory {

namespace {

constexpr uint8_t kLassoOutside = 195;  // outside and a wall for the fill
constexpr uint8_t kLassoDragBits = 0x0F;
constexpr uint8_t kLassoMoveResizeRotate = 4;
constexpr uint8_t kLassoRunState = 0x10;
constexpr int32_t kLassoMinSize = 32;

bool LassoInked(uint8_t inkByte) { return (inkByte >> 6) != 0; }
// Drag modes 1 to 5 move the part; the others hold it in place.
bool LassoMovable(const TObj& part) {
  const uint8_t mode = part.anim.dragFlags & kLassoDragBits;
  return mode >= 1 && mode <= 5;
}

// Closes the outline into a region: everything the fill reaches from the seed corner becomes outside.
// False when the mask holds no outline.
bool LassoRegion(TKRExeDM& engine, uint8_t* mask, int32_t w, int32_t h, const TRect& strokeRect) {
  int32_t minRow = -1, maxRow = -1;
  for (int32_t y = 0; y <= h - 2; ++y) {
    const uint8_t* row = mask + static_cast<size_t>(y) * w;
    if (std::any_of(row, row + std::max(0, w - 1), [](uint8_t b) { return b != 0; })) {
      if (minRow < 0) minRow = y;
      maxRow = y;
    }
  }
  if (minRow < 0) return false;
  const int32_t seedX = strokeRect.left <= 0 ? w - 1 : 0;
  int32_t seedY = strokeRect.top <= 0 ? h - 1 : 0;
  auto wall = [&](int32_t from, int32_t to) {
    for (int32_t y = std::max(0, from); y <= std::min(h - 1, to); ++y)
      std::fill_n(mask + static_cast<size_t>(y) * w, w, kLassoOutside);
  };
  if (seedY == 0) {
    if (minRow - 2 >= 0) seedY = minRow - 2;
    wall(0, minRow - 3);
    wall(maxRow + 2, h - 1);
  } else {
    if (maxRow + 2 < h) seedY = maxRow + 2;
    wall(0, minRow - 3);
    wall(maxRow + 3, h - 1);
  }
  engine.FillMaskSpan(mask, seedX, seedY);
  return true;
}

// The smallest box (right and bottom exclusive) of inside mask positions; empty when there are none.
TRect LassoInsideBox(const CutMaskPlane& mask) {
  TRect box{mask.width, mask.height, 0, 0};
  for (int32_t y = 0; y < mask.height; ++y)
    for (int32_t x = 0; x < mask.width; ++x)
      if (mask.InsideAt(x, y)) box = {std::min(box.left, x), std::min(box.top, y),
                                      std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
  return box;
}

bool LassoFindsInk(const CutMaskPlane& mask, const uint8_t* map, const TRect& box) {
  for (int32_t y = box.top; y < box.bottom; ++y)
    for (int32_t x = box.left; x < box.right; ++x)
      if (mask.InsideAt(x, y) && LassoInked(map[static_cast<size_t>(y) * mask.width + x])) return true;
  return false;
}

// Whether the 3 x 3 neighbourhood of (x, y) lies wholly inside: ink there leaves the page, ink at the
// region's edge stays so that the cut leaves no gap at the seam.
bool LassoDeepInside(const CutMaskPlane& mask, int32_t x, int32_t y) {
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx)
      if (!mask.InsideAt(x + dx, y + dy)) return false;
  return true;
}

// The movable parts of the page lying wholly inside the region, back to front. `box`: the region's box
// in centred mask positions.
std::vector<TObj*> LassoWholeParts(TObj& board, const CutMaskPlane& mask, const TRect& box, double rx,
                                   double ry) {
  std::vector<TObj*> parts;
  const PlacementList* list = board.PageList(board.pageIndex);
  if (list == nullptr) return parts;
  for (const auto& placement : *list) {
    TObj* part = placement->part;
    if (part == nullptr || !LassoMovable(*part)) continue;
    DrawTransform t;
    part->GetBoundsRect(&board, rx, ry, &t);
    const TRect meet = Intersect(part->GetTreeBounds(&board, rx, ry, false, false), box);
    if (!meet.IsEmpty() && ClassifyPartByMask(mask, meet, *part, t) == ccWhole) parts.push_back(part);
  }
  return parts;
}

TRect LassoUnion(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Copies the moved parts under the new part, keeping their place and size on the board; answers the
// (source, copy) pairs.
std::vector<TObj*> LassoMoveParts(TObj& part, const std::vector<TObj*>& moved, double s) {
  std::vector<TObj*> pairs;
  for (TObj* source : moved) {
    TObj& copy = TObj::Clone(part, *source, -1);
    copy.anim.dragFlags &= static_cast<uint8_t>(~kLassoDragBits);
    copy.SetX((source->x - part.x) * s);
    copy.SetY((source->y - part.y) * s);
    copy.SetScaleX(source->scaleX * s);
    copy.SetScaleY(source->scaleY * s);
    copy.StoreX(false, nullptr);
    copy.StoreY(false, nullptr);
    copy.StoreScaleX(false, nullptr);
    copy.StoreScaleY(false, nullptr);
    pairs.push_back(source);
    pairs.push_back(&copy);
  }
  return pairs;
}

// The image scale of the new picture: at least the one asked for, no wider in pixels than the board is
// in units (unless the floor of 2 pixels per unit asks for more), one common scale for x and y.
double LassoScale(double sx, double sy, const TRect& box, int32_t w, int32_t h, int32_t boardW,
                  int32_t boardH) {
  const int64_t gx = static_cast<int64_t>(boardW) * box.Width() / w;
  const int64_t gy = static_cast<int64_t>(boardH) * box.Height() / h;
  if (gx > 0 && gx * sx > boardW) sx = static_cast<double>(boardW) / static_cast<double>(gx);
  if (gy > 0 && gy * sy > boardH) sy = static_cast<double>(boardH) / static_cast<double>(gy);
  return std::max({sx, sy, 2.0});
}

// The ink of the inside of the region, sampled onto `canvas` (image pixels, centred like the mask).
void LassoPaintInk(const CutMaskPlane& mask, const uint8_t* map, TImg& canvas, double mx, double my) {
  const TRect& r = canvas.placeRect();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* row = canvas.Row(y - r.top);
    const auto iy = static_cast<int64_t>(std::floor(y * my)) + mask.height / 2;
    for (int32_t x = r.left; x < r.right; ++x) {
      const auto ix = static_cast<int64_t>(std::floor(x * mx)) + mask.width / 2;
      if (!mask.InsideAt(ix, iy)) continue;
      const uint8_t inkByte = map[static_cast<size_t>(iy) * mask.width + static_cast<size_t>(ix)];
      if (LassoInked(inkByte)) row[x - r.left] = InkToArgb(inkByte);
    }
  }
}

}  // namespace

bool TKRExeDM::CutWithScissors(int32_t mode, bool removeSources, bool buildHidePart) {
  // The cut consumes its mask whatever it finds.
  InkBuffer owned = std::move(ink.CutOutlineMask);
  const int32_t w = ink.InkWidth, h = ink.InkHeight;
  uint8_t* map = ink.ActiveInkMap;
  // Rectangle cuts and the page's own picture come with the rest of the scissors; until then such a cut
  // answers false and leaves the page as it was. Parts the outline crosses stay as they are.
  if (mode != 0 || !owned || ink.CutOutlineWidth != w || ink.CutOutlineHeight != h ||
      Container == nullptr || map == nullptr || w <= 0 || h <= 0 || Container->width <= 0 ||
      Container->height <= 0)
    return false;
  TObj& board = *Container;
  if (!LassoRegion(*this, owned.get(), w, h, ink.CutOutlineRect)) return false;
  const CutMaskPlane mask{owned.get(), w, h};
  const TRect box = LassoInsideBox(mask);
  if (box.left >= box.right) return false;
  const double rx = static_cast<double>(w) / board.width, ry = static_cast<double>(h) / board.height;
  const TRect centred{box.left - w / 2, box.top - h / 2, box.right - w / 2, box.bottom - h / 2};
  const bool inked = LassoFindsInk(mask, map, box);
  const bool plain = !removeSources && !buildHidePart;
  // A plain outline that holds ink lifts the ink only.
  const std::vector<TObj*> moved =
      plain && inked ? std::vector<TObj*>{} : LassoWholeParts(board, mask, centred, rx, ry);
  if (!inked) {
    // A plain outline around a movable part and no ink picks the part out instead of cutting it.
    const auto shown = std::find_if(moved.begin(), moved.end(), [](TObj* p) { return !p->hidden; });
    if (plain) {
      if (shown != moved.end()) RunService().SetActivePart(*shown);
      return shown != moved.end();
    }
    if (moved.empty()) return false;
  }

  double sx = inked ? std::max(1.0, rx) : 1.0, sy = inked ? std::max(1.0, ry) : 1.0;
  for (TObj* p : moved) RaiseCutResolution(board, *p, mask, centred, rx, ry, sx, sy);
  const double s = LassoScale(sx, sy, box, w, h, board.width, board.height);
  const double mx = rx / s, my = ry / s;
  const auto left = static_cast<int32_t>(std::floor(centred.left * s / rx));
  const auto top = static_cast<int32_t>(std::floor(centred.top * s / ry));
  const auto right = static_cast<int32_t>(std::ceil(centred.right * s / rx));
  const auto bottom = static_cast<int32_t>(std::ceil(centred.bottom * s / ry));
  // The new picture exists before the page changes: a canvas or piece that cannot be made changes nothing.
  std::unique_ptr<TImg> piece;
  if (inked) {
    std::unique_ptr<TImg> canvas = TImg::CreateInRect(left, top, right, bottom);
    if (!canvas->HasPixels()) return false;
    LassoPaintInk(mask, map, *canvas, mx, my);
    piece = CutImageByMask(mask, *canvas, mx, my, !buildHidePart, DocumentBackColour(board));
    if (!piece || !piece->HasPixels()) return false;
  }
  TRect u = piece ? piece->placeRect() : TRect{};
  for (TObj* p : moved) u = LassoUnion(u, p->GetTreeBounds(&board, s, s, false, false));
  if (u.IsEmpty()) return false;
  std::unique_ptr<TImg> picture;
  if (piece) {
    picture = TImg::CreateInRect(u.left, u.top, u.right, u.bottom);
    if (!picture->HasPixels()) return false;
    piece->DrawTo(*picture, piece->placeRect(), 255);
  }

  ink.TakeInkSnapshot();
  RunServices& run = RunService();
  run.SetActivePart(nullptr);
  TObj* part = picture ? NewPicturePart(board, "Image", *picture)
                       : TObj::CreateChild(board, "Image", kindPicture, -1);
  part->SetSizeCentered(std::max(kLassoMinSize, u.Width()), std::max(kLassoMinSize, u.Height()), nullptr);
  part->SetX((u.left + u.right) * 0.5 / s);
  part->SetY(-(u.top + u.bottom) * 0.5 / s);
  part->SetScaleX(1 / s);
  part->SetScaleY(1 / s);
  const std::vector<TObj*> pairs = LassoMoveParts(*part, moved, s);
  JournalServices& hub = JournalService();
  TObj::CopyConnections(pairs);
  for (TObj* p : pairs)
    if (!p->connectors.empty()) hub.UndoRecordConnectors(*p, nullptr);
  for (size_t i = pairs.size(); i >= 2; i -= 2) {
    TObj& source = *pairs[i - 2];
    if (!source.IsOnOtherPage(board.pageIndex)) {
      source.scriptData.script.clear();
      ScriptService().CompilePart(source, false);
    }
  }
  for (size_t i = 0; i < pairs.size(); i += 2) pairs[i]->RemoveFromPage(-2, nullptr);
  if (buildHidePart) MakeHidePart(*part, owned.get(), w, h, mx, my, u, s, s, false);
  // A hide part stays where it is; the click that reveals it is its only use.
  part->anim.dragFlags = static_cast<uint8_t>((part->anim.dragFlags & ~kLassoDragBits) |
                                              (buildHidePart ? 0 : kLassoMoveResizeRotate));
  part->anim.runFlags |= kLassoRunState;

  uint8_t* changes = map + ink.InkBufferSize;
  for (int32_t y = box.top; y < box.bottom; ++y)
    for (int32_t x = box.left; x < box.right; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (!mask.InsideAt(x, y) || !LassoInked(map[i]) || !LassoDeepInside(mask, x, y)) continue;
      map[i] = 0;
      changes[i] |= 1;
    }
  ink.InkDirty = true;

  run.InitPartTreeForRun(*part);
  run.PageChanged(*part, part->pageIndex);
  run.ShowPart(*part);
  UpdateSelectionColour();
  hub.NotifyDrawLayerChanged(nullptr, board.pageIndex, nullptr, 1);
  hub.NotifyPartAddedOrRemoved(nullptr, part, board.pageIndex, nullptr);
  if (!buildHidePart) {
    run.SetActivePart(part);
    if (Tool == pointer::kScissors) SwitchTool(pointer::kArrow);
  }
  InvalidateStrokeRect(ink.CutOutlineRect);
  hub.MarkUndoStep();
  return true;
}

}  // namespace quillory
