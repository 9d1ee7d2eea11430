// The scissors' cut: the ink, the parts and (over empty board) the page's own picture inside an outline
// or a rectangle are lifted into one new picture part, placed where they were and selected.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "journal/Services.h"
#include "parts/Imageobj.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "whiteboard/Cutmask.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Picturepart.h"
#include "whiteboard/Pointertools.h"

namespace quillory {

namespace {

constexpr uint8_t kLassoOutside = 195;  // outside and a wall for the fill
constexpr uint8_t kRectOutside = 3;
constexpr uint8_t kRectInside = 192;
constexpr uint8_t kLassoDragBits = 0x0F;
constexpr uint8_t kLassoMoveResizeRotate = 4;
constexpr uint8_t kLassoRunState = 0x10;
constexpr uint8_t kLassoCapturedBackground = 7;
constexpr int32_t kLassoMinSize = 32;
constexpr int32_t kLassoRectangle = 1;
constexpr uint8_t kLassoBucketPen = 7;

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

// Marks the stroke rectangle (board-image pixels of the shown image; `view` the zoomed part of the
// boardW x boardH image, or none) as the inside of a w x h mask, everything else as outside.
void LassoRectangleRegion(uint8_t* mask, int32_t w, int32_t h, const TRect& stroke, const TRect* view,
                          int32_t boardW, int32_t boardH) {
  std::fill_n(mask, static_cast<size_t>(w) * h, kRectOutside);
  if (boardW <= 0 || boardH <= 0) return;
  double l = stroke.left, t = stroke.top, r = stroke.right, b = stroke.bottom;
  if (view != nullptr) {
    l = static_cast<double>(view->Width()) * l / boardW + view->left - 1;
    r = static_cast<double>(view->Width()) * r / boardW + view->left + 1;
    t = static_cast<double>(view->Height()) * t / boardH + view->top - 1;
    b = static_cast<double>(view->Height()) * b / boardH + view->top + 1;
  }
  l = std::max(0.0, l * w / boardW);
  t = std::max(0.0, t * h / boardH);
  r = std::min(static_cast<double>(w - 1), r * w / boardW);
  b = std::min(static_cast<double>(h - 1), b * h / boardH);
  // A rectangle wholly beside the map leaves nothing inside.
  if (!std::isfinite(l + t + r + b) || r < 0 || b < 0 || l > w - 1 || t > h - 1) return;
  for (auto y = static_cast<int32_t>(t); y <= static_cast<int32_t>(b); ++y)
    for (auto x = static_cast<int32_t>(l); x <= static_cast<int32_t>(r); ++x)
      mask[static_cast<size_t>(y) * w + x] = kRectInside;
}

// The smallest box (right and bottom exclusive) of inside mask positions; empty when there are none.
TRect LassoInsideBox(const CutMaskPlane& mask) {
  TRect box{mask.width, mask.height, 0, 0};
  for (int32_t y = 0; y < mask.height; ++y)
    for (int32_t x = 0; x < mask.width; ++x)
      if (mask.InsideAt(x, y))
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
               std::max(box.bottom, y + 1)};
  return box;
}

bool LassoFindsInk(const CutMaskPlane& mask, const uint8_t* map, const TRect& box) {
  for (int32_t y = std::max(0, box.top); y < std::min(mask.height, box.bottom); ++y)
    for (int32_t x = std::max(0, box.left); x < std::min(mask.width, box.right); ++x)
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

struct LassoListed {
  TObj* part;
  CutClass cls;
};

// The children of the board part's current page that the region meets, back to front, with their class.
// `box`: the region's box in centred mask positions.
std::vector<LassoListed> LassoListParts(TObj& board, const CutMaskPlane& mask, const TRect& box, double rx,
                                        double ry) {
  std::vector<LassoListed> parts;
  const PlacementList* list = board.PageList(board.pageIndex);
  if (list == nullptr) return parts;
  for (const auto& placement : *list) {
    TObj* part = placement ? placement->part : nullptr;
    if (part == nullptr) continue;
    DrawTransform t;
    part->GetBoundsRect(&board, rx, ry, &t);
    const TRect meet = Intersect(part->GetTreeBounds(&board, rx, ry, false, false), box);
    if (meet.IsEmpty()) continue;
    const CutClass cls = ClassifyPartByMask(mask, meet, *part, t);
    if (cls != ccNone) parts.push_back({part, cls});
  }
  return parts;
}

TRect LassoUnion(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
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

// Draws `part` with `draw` as if it were shown: its hidden flag is cleared for the draw.
template <class Draw>
void LassoDrawShown(TObj& part, Draw draw) {
  const bool wasHidden = part.hidden;
  part.hidden = false;
  draw();
  part.hidden = wasHidden;
}

// A piece of the cut: a cut-out picture (image pixels) or a part moved whole.
struct LassoPiece {
  std::unique_ptr<TImg> image;
  TObj* moved = nullptr;
};

// What a part partly inside becomes: its picture with the cut erased, made before the page changes.
struct LassoErase {
  TObj* part;
  std::unique_ptr<TImg> picture;
};

// The part's picture with its children drawn in (children shown only under their parent drawn as
// well), in its own frame at scale 1, the cut erased; none when it cannot be made.
std::unique_ptr<TImg> LassoErasedPicture(TObj& board, TObj& part, const CutMaskPlane& mask,
                                         const TRect& box) {
  const TRect bounds = part.GetTreeBounds(&part, 1, 1, false, false);
  if (bounds.IsEmpty()) return nullptr;
  std::unique_ptr<TImg> picture = TImg::CreateInRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
  if (!picture->HasPixels()) return nullptr;
  std::vector<TObj*> shownUnder;
  if (const PlacementList* list = part.PageList(part.pageIndex))
    for (const auto& placement : *list)
      if (placement && placement->part && placement->part->hidden && placement->part->clipToParent) {
        shownUnder.push_back(placement->part);
        placement->part->clipToParent = false;
      }
  DrawTreeToImage(part, part, *picture, part.pagePos, 1, 1);
  for (TObj* child : shownUnder) child->clipToParent = true;
  DrawTransform t;
  part.GetBoundsRect(&board, 1, 1, &t);
  return EraseCutFromImage(mask, std::move(picture), box, t.toTarget, board.width, board.height,
                           part.PageCount() == 1);
}

// The board part's own picture (without its children) with the cut erased; none when it cannot be made.
std::unique_ptr<TImg> LassoErasedBoardPicture(TObj& board, const CutMaskPlane& mask, const TRect& box) {
  const TRect r = CenteredRect(board.width, board.height);
  std::unique_ptr<TImg> picture = TImg::CreateInRect(r.left, r.top, r.right, r.bottom);
  if (!picture->HasPixels()) return nullptr;
  LassoDrawShown(board, [&] { DrawSelfToImage(board, board, *picture, board.pagePos, 1, 1); });
  DrawTransform t;
  board.GetBoundsRect(&board, 1, 1, &t);
  return EraseCutFromImage(mask, std::move(picture), box, t.toTarget, board.width, board.height, false);
}

// Puts the erased picture in place of the part's own: a part left without a visible pixel and with one
// page leaves the page.
void LassoApplyErase(TObj& part, const TImg& picture) {
  if (!IsPictureKind(part.kind)) part.ChangeKind(kindPicture, nullptr);
  if (const PlacementList* list = part.PageList(part.pageIndex)) {
    std::vector<TObj*> children;
    for (const auto& placement : *list)
      if (placement && placement->part) children.push_back(placement->part);
    for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->RemoveFromPage(-2, nullptr);
  }
  if (picture.IsTransparent() && part.PageCount() == 1) {
    part.RemoveFromPage(-2, nullptr);
    return;
  }
  std::unique_ptr<TObj> before = TObj::Clone(part, true, -1);
  const TRect& r = picture.placeRect();
  if (r.Width() != part.width || r.Height() != part.height) {
    // The part moves on its pages so that the rest of its picture stays where it was.
    JournalService().UndoRecordPartStructure(part, nullptr);
    part.SetBoundsRect(r.left, r.top, r.right, r.bottom, nullptr);
  }
  if (auto* pictures = dynamic_cast<TImageObjData*>(part.kindData.get()))
    pictures->SetPageImage(-1, &picture, nullptr);
  JournalService().NotifyPartAddedOrRemoved(before.get(), &part, -1, nullptr);
}

// Copies a moved part under the new part, keeping its place and size on the board.
TObj& LassoMovePart(TObj& part, TObj& source, double s) {
  TObj& copy = TObj::Clone(part, source, -1);
  copy.anim.dragFlags &= static_cast<uint8_t>(~kLassoDragBits);
  copy.SetX((source.x - part.x) * s);
  copy.SetY((source.y - part.y) * s);
  copy.SetScaleX(source.scaleX * s);
  copy.SetScaleY(source.scaleY * s);
  copy.StoreX(false, nullptr);
  copy.StoreY(false, nullptr);
  copy.StoreScaleX(false, nullptr);
  copy.StoreScaleY(false, nullptr);
  return copy;
}

// Every later image piece becomes a child picture part of the new part, where it lies on the board.
void LassoPlacePiece(TObj& part, const TImg& piece, double s) {
  const TRect& r = piece.placeRect();
  TObj* child = NewPicturePart(part, "Image", piece);
  child->SetX(((r.left + r.right) * 0.5 / s - part.x) * s);
  child->SetY((-(r.top + r.bottom) * 0.5 / s - part.y) * s);
  child->anim.dragFlags = 0;
}

}  // namespace

bool TKRExeDM::CutWithScissors(int32_t mode, bool removeSources, bool buildHidePart) {
  const bool plain = mode == 0 && !removeSources && !buildHidePart;
  const int32_t w = ink.InkWidth, h = ink.InkHeight;
  uint8_t* map = ink.ActiveInkMap;
  // The cut consumes its mask whatever it finds. A mask that is missing or made for another map size is
  // never read: the stroke rectangle is cut instead.
  InkBuffer owned = std::move(ink.CutOutlineMask);
  if (Container == nullptr || map == nullptr || w <= 0 || h <= 0 || Container->width <= 0 ||
      Container->height <= 0)
    return false;
  if (!owned || ink.CutOutlineWidth != w || ink.CutOutlineHeight != h) {
    owned = AllocInkBuffer(static_cast<size_t>(h + 2) * w + 4);
    if (!owned) return false;
    mode = kLassoRectangle;
  }
  TObj& board = *Container;
  RunServices& run = RunService();
  run.SetActivePart(nullptr);

  if (mode == kLassoRectangle)
    LassoRectangleRegion(owned.get(), w, h, ink.CutOutlineRect, IsZoomed() ? &ViewRect : nullptr, BoardWidth,
                         BoardHeight);
  else if (!LassoRegion(*this, owned.get(), w, h, ink.CutOutlineRect))
    return false;
  const CutMaskPlane mask{owned.get(), w, h};
  TRect box = LassoInsideBox(mask);
  if (box.left >= box.right && BoardWidth > 0 && BoardHeight > 0) {
    // Nothing inside: the stroke rectangle as ink pixels, as far as it lies on the map.
    const TRect& r = ink.CutOutlineRect;
    auto onMap = [](int64_t v, int64_t size) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, 0, size));
    };
    box = {onMap(int64_t{r.left} * w / BoardWidth, w), onMap(int64_t{r.top} * h / BoardHeight, h),
           onMap(int64_t{r.right} * w / BoardWidth, w), onMap(int64_t{r.bottom} * h / BoardHeight, h)};
  }
  if (box.left >= box.right || box.top >= box.bottom) return false;
  const double rx = static_cast<double>(w) / board.width, ry = static_cast<double>(h) / board.height;
  const TRect centred{box.left - w / 2, box.top - h / 2, box.right - w / 2, box.bottom - h / 2};
  const bool inked = LassoFindsInk(mask, map, box);

  // A plain outline that holds ink lifts the ink only.
  std::vector<LassoListed> listed =
      plain && inked ? std::vector<LassoListed>{} : LassoListParts(board, mask, centred, rx, ry);
  if (plain && !inked) {
    // A plain outline around a movable part and no ink picks the part out instead of cutting it.
    const auto chosen = std::find_if(listed.begin(), listed.end(), [](const LassoListed& l) {
      return !l.part->hidden && l.cls == ccWhole && LassoMovable(*l.part);
    });
    if (chosen != listed.end()) {
      run.SetActivePart(chosen->part);
      return true;
    }
  }
  bool background = !inked && std::none_of(listed.begin(), listed.end(),
                                           [](const LassoListed& l) { return LassoMovable(*l.part); });
  const bool hideBackground = background;
  if (buildHidePart) {
    // A hide part covers what lies under it; only the ink goes into it.
    background = false;
    listed.clear();
  } else if (!background) {
    std::erase_if(listed, [](const LassoListed& l) { return !LassoMovable(*l.part); });
  }

  ShellServices& shell = ShellService();
  const bool seeThrough = background && shell.IsTransparentPage();
  double sx = inked ? std::max(1.0, rx) : 1.0, sy = inked ? std::max(1.0, ry) : 1.0;
  for (const LassoListed& l : listed) RaiseCutResolution(board, *l.part, mask, centred, rx, ry, sx, sy);
  if (background) {
    if (TObj* page = shell.GetPageBackgroundPart(board.pageIndex)) {
      sx = std::max(sx, static_cast<double>(page->width) / board.width);
      sy = std::max(sy, static_cast<double>(page->height) / board.height);
    } else if (seeThrough) {
      const auto [clientW, clientH] = shell.ClientSize();
      sx = std::max(sx, static_cast<double>(clientW) / board.width);
      sy = std::max(sy, static_cast<double>(clientH) / board.height);
    }
  }
  const double s = LassoScale(sx, sy, box, w, h, board.width, board.height);
  const double mx = rx / s, my = ry / s;
  const TRect canvasBox{static_cast<int32_t>(std::floor(centred.left * s / rx)),
                        static_cast<int32_t>(std::floor(centred.top * s / ry)),
                        static_cast<int32_t>(std::ceil(centred.right * s / rx)),
                        static_cast<int32_t>(std::ceil(centred.bottom * s / ry))};
  const bool trim = mode == 0 && !buildHidePart;
  const uint32_t boardColour = DocumentBackColour(board);

  // Every picture exists before the page changes: a canvas or piece that cannot be made changes nothing.
  std::vector<LassoPiece> pieces;
  std::vector<LassoErase> erased;
  // Adds the inside of the canvas as a piece; false when it holds no visible pixel.
  auto cutOut = [&](TImg& canvas) {
    std::unique_ptr<TImg> piece = CutImageByMask(mask, canvas, mx, my, trim, boardColour);
    if (!piece || !piece->HasPixels()) return false;
    pieces.push_back({std::move(piece), nullptr});
    return true;
  };
  std::unique_ptr<TImg> boardPicture;
  if (background) {
    std::unique_ptr<TImg> canvas =
        TImg::CreateInRect(canvasBox.left, canvasBox.top, canvasBox.right, canvasBox.bottom);
    if (!canvas->HasPixels()) return false;
    LassoDrawShown(board, [&] { DrawSelfToImage(board, board, *canvas, board.pagePos, s, s); });
    if (seeThrough) {
      double transform[6];
      if (std::unique_ptr<TImg> capture = CaptureScreenUnderCut(box, canvasBox, transform)) {
        const bool nearIdentity = std::fabs(transform[0] - 1) < 0.01 && std::fabs(transform[1]) < 0.01 &&
                                  std::fabs(transform[3]) < 0.01 && std::fabs(transform[4] - 1) < 0.01;
        bool& fast = FastDrawFlag();
        const bool wasFast = fast;
        fast = fast || nearIdentity;
        capture->DrawAffine(*canvas, canvas->placeRect(), transform, 255, 0, 0);
        fast = wasFast;
      }
    }
    if (cutOut(*canvas) && !plain && !buildHidePart && !board.hidden && IsPictureKind(board.kind)) {
      boardPicture = LassoErasedBoardPicture(board, mask, box);
      if (!boardPicture) return false;
    }
  }
  std::string inheritedScript;
  AnimSettings inheritedAnim;
  bool inherits = false;
  if (!listed.empty() &&
      std::none_of(listed.begin(), listed.end(), [](const LassoListed& l) { return l.cls == ccWhole; })) {
    inheritedScript = listed.front().part->scriptData.script;
    inheritedAnim = listed.front().part->anim;
    inherits = true;
  }
  for (const LassoListed& l : listed) {
    TObj& part = *l.part;
    if (l.cls == ccWhole) {
      pieces.push_back({nullptr, &part});
      continue;
    }
    // The part is drawn only where it meets the canvas box.
    const TRect over = Intersect(canvasBox, part.GetTreeBounds(&board, s, s, false, false));
    if (over.IsEmpty()) continue;
    std::unique_ptr<TImg> canvas = TImg::CreateInRect(over.left, over.top, over.right, over.bottom);
    if (!canvas->HasPixels()) return false;
    LassoDrawShown(part, [&] { DrawTreeToImage(part, board, *canvas, part.pagePos, s, s); });
    if (!cutOut(*canvas) || !LassoMovable(part) || plain || part.hidden) continue;
    std::unique_ptr<TImg> picture = LassoErasedPicture(board, part, mask, box);
    if (!picture) return false;
    erased.push_back({&part, std::move(picture)});
  }
  if (inked) {
    std::unique_ptr<TImg> canvas =
        TImg::CreateInRect(canvasBox.left, canvasBox.top, canvasBox.right, canvasBox.bottom);
    if (!canvas->HasPixels()) return false;
    LassoPaintInk(mask, map, *canvas, mx, my);
    cutOut(*canvas);
  }

  TRect u;
  for (const LassoPiece& p : pieces)
    u = LassoUnion(u, p.image ? p.image->placeRect() : p.moved->GetTreeBounds(&board, s, s, false, false));
  if (mode == kLassoRectangle || (u.IsEmpty() && removeSources)) u = canvasBox;
  if (u.IsEmpty()) return false;
  std::unique_ptr<TImg> picture;
  if (!pieces.empty() && pieces.front().image) {
    picture = TImg::CreateInRect(u.left, u.top, u.right, u.bottom);
    if (!picture->HasPixels()) return false;
    pieces.front().image->DrawTo(*picture, pieces.front().image->placeRect(), 255);
  }

  ink.TakeInkSnapshot();
  JournalServices& hub = JournalService();
  if (boardPicture) {
    auto* pictures = dynamic_cast<TImageObjData*>(board.kindData.get());
    std::unique_ptr<TImg> old = pictures ? pictures->PagePicture(board.pageIndex) : nullptr;
    if (pictures && old) {
      pictures->SetPageImage(board.pageIndex, boardPicture.get(), nullptr);
      hub.NotifyImageChanged(board, *boardPicture, board.pageIndex, nullptr, *old);
    }
  }
  // A part partly inside that also shows on other pages is replaced here by an erased copy; the other
  // pages keep the whole part. The copy's source leaves this page whatever the options.
  std::vector<TObj*> replaced;
  for (LassoErase& e : erased) {
    TObj* part = e.part;
    if (part->IsOnOtherPage(board.pageIndex)) {
      const int32_t z = part->GetZIndex(board.pageIndex);
      TObj& copy = TObj::Clone(board, *part, -1);
      hub.NotifyPartAddedOrRemoved(nullptr, &copy, board.pageIndex, nullptr);
      copy.MoveInZOrder(-1, z, nullptr);
      replaced.push_back(part);
      replaced.push_back(&copy);
      part = &copy;
    }
    part->DeleteConnector(-1, nullptr);
    LassoApplyErase(*part, *e.picture);
  }

  TObj* part =
      picture ? NewPicturePart(board, "Image", *picture) : TObj::CreateChild(board, "Image", kindPicture, -1);
  if (inherits) {
    part->scriptData.script = inheritedScript;
    part->anim = inheritedAnim;
  }
  part->SetSizeCentered(std::max(kLassoMinSize, u.Width()), std::max(kLassoMinSize, u.Height()), nullptr);
  part->SetX((u.left + u.right) * 0.5 / s);
  part->SetY(-(u.top + u.bottom) * 0.5 / s);
  part->SetScaleX(1 / s);
  part->SetScaleY(1 / s);
  // The pieces in order, each over the ones before; (source, copy) of the movable parts moved.
  std::vector<TObj*> pairs;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (TObj* source = pieces[i].moved) {
      TObj& copy = LassoMovePart(*part, *source, s);
      if (removeSources && LassoMovable(*source)) pairs.insert(pairs.end(), {source, &copy});
    } else if (i > 0) {
      LassoPlacePiece(*part, *pieces[i].image, s);
    }
  }
  pieces.clear();
  pairs.insert(pairs.end(), replaced.begin(), replaced.end());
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
  if (buildHidePart) MakeHidePart(*part, owned.get(), w, h, mx, my, u, s, s, hideBackground);
  // A hide part stays where it is; the click that reveals it is its only use.
  if (buildHidePart || !LassoMovable(*part))
    part->anim.dragFlags = static_cast<uint8_t>((part->anim.dragFlags & ~kLassoDragBits) |
                                                (buildHidePart ? 0 : kLassoMoveResizeRotate));
  part->anim.runFlags |= kLassoRunState;
  if (inherits) ScriptService().CompilePart(*part, false);

  if (inked) {
    uint8_t* changes = map + ink.InkBufferSize;
    for (int32_t y = box.top; y < box.bottom; ++y)
      for (int32_t x = box.left; x < box.right; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        if (!mask.InsideAt(x, y) || !LassoInked(map[i]) || !LassoDeepInside(mask, x, y)) continue;
        map[i] = 0;
        changes[i] |= 1;
      }
    ink.InkDirty = true;
  }

  run.InitPartTreeForRun(*part);
  run.PageChanged(*part, part->pageIndex);
  run.ShowPart(*part);
  UpdateSelectionColour();
  hub.NotifyDrawLayerChanged(nullptr, board.pageIndex, nullptr, 1);
  LastNewPart = part;
  hub.NotifyPartAddedOrRemoved(nullptr, part, board.pageIndex, nullptr);
  if (!buildHidePart) {
    run.SetActivePart(part);
    if (Tool == pointer::kScissors) SwitchTool(pointer::kArrow);
  }
  InvalidateStrokeRect(ink.CutOutlineRect);
  hub.MarkUndoStep();
  return true;
}

std::unique_ptr<TImg> TKRExeDM::CaptureScreenUnderCut(const TRect& maskBox, const TRect& canvasBox,
                                                      double transform[6]) {
  ShellServices& shell = ShellService();
  if (!shell.IsTransparentPage() || ink.InkWidth <= 0 || ink.InkHeight <= 0) return nullptr;
  if (TObj* captured = CapturedBackgroundPart();
      captured != nullptr && IsPictureKind(captured->kind) &&
      (captured->anim.dragFlags & kLassoDragBits) == kLassoCapturedBackground)
    return nullptr;
  const int64_t iw = ink.InkWidth, ih = ink.InkHeight;
  const TRect area{static_cast<int32_t>(maskBox.left * BoardWidth / iw),
                   static_cast<int32_t>(maskBox.top * BoardHeight / ih),
                   static_cast<int32_t>(maskBox.right * BoardWidth / iw),
                   static_cast<int32_t>(maskBox.bottom * BoardHeight / ih)};
  if (area.IsEmpty() || canvasBox.IsEmpty()) return nullptr;
  std::unique_ptr<TImg> capture = TImg::CreateInRect(0, 0, area.Width(), area.Height());
  if (!capture->HasPixels()) return nullptr;
  transform[0] = static_cast<double>(area.Width()) / canvasBox.Width();
  transform[1] = 0;
  transform[2] = -transform[0] * canvasBox.left;
  transform[3] = 0;
  transform[4] = static_cast<double>(area.Height()) / canvasBox.Height();
  transform[5] = -transform[4] * canvasBox.top;
  if (IsZoomed()) {
    // Zoomed, the screen shows another part of the board: only a held desktop picture can stand in.
    if (Container != nullptr && shell.IsDesktopOverlayPage(Container->pageIndex) && Desktop &&
        Desktop->HasPixels()) {
      const TRect from = Intersect(area, {0, 0, Desktop->width(), Desktop->height()});
      for (int32_t y = from.top; y < from.bottom; ++y)
        std::copy_n(Desktop->Row(y) + from.left, from.Width(),
                    capture->Row(y - area.top) + (from.left - area.left));
    }
    return capture;
  }
  if (!shell.CaptureScreenUnderBoard(area, *capture)) return nullptr;
  return capture;
}

void TKRExeDM::CutAroundPenStroke() {
  const TRect region = ink.PreviewRect;
  uint8_t* map = ink.ActiveInkMap;
  const int32_t w = ink.InkWidth, h = ink.InkHeight;
  // A region kept for another map size is never laid onto this one.
  if (region.IsEmpty() || !ink.PreviewAfter || map == nullptr || ink.PreviewSize[0] != w ||
      ink.PreviewSize[1] != h || region.left < 0 || region.top < 0 || region.right > w || region.bottom > h)
    return;
  if (Tool != pointer::kScissors && w > 0 && h > 0 && BoardWidth > 0 && BoardHeight > 0) {
    const double penWidth = pointer::IsPen(Tool) && PenKind(Tool) == kLassoBucketPen
                                ? 0
                                : std::trunc(ink.GetPenWidth(Tool) + 1.0);
    const double viewW = IsZoomed() ? ViewRect.Width() : BoardWidth;
    const double viewH = IsZoomed() ? ViewRect.Height() : BoardHeight;
    const double growX = penWidth * (static_cast<double>(BoardWidth) / w) / (viewW / BoardWidth) + 2.0;
    const double growY = penWidth * (static_cast<double>(BoardHeight) / h) / (viewH / BoardHeight) + 2.0;
    if (std::isfinite(growX) && std::isfinite(growY)) {
      const auto gx = static_cast<int32_t>(growX), gy = static_cast<int32_t>(growY);
      TRect& r = ink.CutOutlineRect;
      r = {r.left - gx, r.top - gy, r.right + gx, r.bottom + gy};
    }
  }
  uint8_t* saved = ink.PreviewAfter.get();
  const int32_t rw = region.Width();
  for (int32_t y = region.top; y < region.bottom; ++y)
    std::swap_ranges(map + static_cast<size_t>(y) * w + region.left,
                     map + static_cast<size_t>(y) * w + region.right,
                     saved + static_cast<size_t>(y - region.top) * rw);
  ink.InkDirty = true;
  ink.CutOutlineMask = AllocInkBuffer(static_cast<size_t>(h + 2) * w + 4);
  if (ink.CutOutlineMask) std::memset(ink.CutOutlineMask.get(), 0, static_cast<size_t>(h + 2) * w + 4);
  ink.CutOutlineWidth = w;
  ink.CutOutlineHeight = h;
  CutWithScissors(kLassoRectangle, Tool == pointer::kScissors, false);
  ClearCutPreview();
}

void TKRExeDM::ClearCutPreview() {}

}  // namespace quillory
