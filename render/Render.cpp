/*
 * Flattens a tree of parts into a display list, parents before their children, and paints the
 * listed parts into an image at a chosen page position and zoom. While the list is built, the
 * keyframe values for that position are written into the live parts themselves, so bounds,
 * transforms and alpha have to be read before the saved values are put back. HeldList ties that
 * span to a scope, and the entry points differ mainly in what they draw before, inside and after
 * it. Desktop picture and background go under the parts, ink over them, so the order of calls
 * decides what covers what. A part that clips to its parent is first drawn into a scratch image
 * and masked there.
 */
#include "render/Render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Progress.h"
#include "render/Drawkind.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// A fraction at most this far from a whole page counts as being on that page.
constexpr double kOnPage = 1e-10;

bool Meets(const TRect& a, const TRect& b) { return !Intersect(a, b).IsEmpty(); }

// A keyframe page position as the child may take it: [0, count - 1e-10].
double ClampedPagePos(double pos, int32_t count) {
  if (pos < 0) return 0;
  // Staying just below the count keeps the truncated index on an existing page: with 3 pages, 3.0
  // becomes 2.9999999999, which is page 2. With no pages, 0 becomes slightly negative, and Visit
  // then shows no children.
  if (pos >= count) return count - kOnPage;
  return pos;
}

// A NaN page position in a stored keyframe is repaired to 0 where it is read.
double RepairedPagePos(Placement& k) {
  // NaN fails both comparisons in ClampedPagePos and would reach the conversion to an integer page
  // index, which is undefined for it. The repair goes into the stored keyframe, which
  // RestoreDisplayItem does not touch.
  if (std::isnan(k.pagePos)) k.pagePos = 0;
  return k.pagePos;
}

// Writes the child's keyframe values at its parent's (already set) page position into the child.
void ApplyKeyframes(TObj& c) {
  // The caller must have checked that there is a parent, and the parent's own page position must
  // be final, because both the page and the fraction are taken from it.
  const TObj& q = *c.parent;
  const int32_t n = q.PageCount();
  double e = q.pagePos;
  // A parent at its very end is read as the end of its last page: with 3 pages, 3.0 gives page 2
  // and a fraction of almost 1, not a page 3 that does not exist.
  if (e > n - kOnPage) e = n - kOnPage;
  const int32_t i = static_cast<int32_t>(std::trunc(e));
  const double f = e - i;
  Placement* p0 = c.GetPlacement(i);
  // Without a keyframe on this page the child keeps the values it already has.
  if (p0 == nullptr) return;
  // On a whole page the keyframe is copied unmixed, so its stored values arrive without rounding.
  if (f <= kOnPage) {
    c.x = p0->x;
    c.y = p0->y;
    c.scaleX = p0->scaleX;
    c.scaleY = p0->scaleY;
    c.angle = p0->angle;
    c.alpha = p0->alpha;
    c.pagePos = ClampedPagePos(RepairedPagePos(*p0), c.PageCount());
    return;
  }
  Placement* p1 = c.GetNextPlacement();
  // With no following keyframe the child stands still, since both ends of the mix are then the
  // same.
  if (p1 == nullptr) p1 = p0;
  // Linear between the two keyframes: at f = 0.25, an x going from 100 to 200 becomes 0.75 * 100 +
  // 0.25 * 200 = 125.
  const auto mix = [f](double a, double b) { return (1 - f) * a + f * b; };
  c.x = mix(p0->x, p1->x);
  c.y = mix(p0->y, p1->y);
  c.scaleX = mix(p0->scaleX, p1->scaleX);
  c.scaleY = mix(p0->scaleY, p1->scaleY);
  c.angle = mix(p0->angle, p1->angle);
  // Both positions are repaired before mixing, because one NaN would make the whole mix NaN.
  const double pos0 = RepairedPagePos(*p0), pos1 = RepairedPagePos(*p1);
  c.pagePos = ClampedPagePos(mix(pos0, pos1), c.PageCount());
  // Alpha is whole-numbered and truncated: halfway from 255 to 0 gives 127.5, stored as 127.
  c.alpha = static_cast<int32_t>(std::trunc(mix(p0->alpha, p1->alpha)));
}

// The reference is drawn whatever its flags or kind. A hidden part is drawn only if it clips to
// its parent and that parent is the reference; Dispatch then draws it unmasked, as it masks
// visible parts only.
bool IsListed(const TObj& c, const TObj& reference) {
  if (&c == &reference) return true;
  if (c.hidden && !(c.clipToParent && c.parent == &reference)) return false;
  return c.kind != kindShell;
}

// Pen and paint parts show their children only inside their own icon.
bool ShowsChildren(TObj& c) {
  // For these two kinds the answer comes from the kind's own query on its data; without a query or
  // without data the children stay out of the list.
  if (c.kind != kindPen && c.kind != kindPaint) return true;
  const DrawingIconQuery query = DrawingIconQueryOf(c.kind);
  return query && c.kindData && query(*c.kindData);
}

// `zIndex` is the part's z index on its parent's current page.
void Visit(TObj& c, int32_t zIndex, TObj& reference, double p, double zoomX, double zoomY,
           std::vector<DisplayItem>& list) {
  // Such a part is left out together with its subtree unless it is the reference. It gets no item,
  // so nothing in it may be changed before this return.
  if (&c != &reference && (c.kind == kindPen || c.kind == kindPaint) && c.parent &&
      c.parent->kind == kindFigure)
    return;
  // The reference into the vector is valid only until the next append, so the item has to be
  // complete before the recursion below. Appending before the children also puts a parent beneath
  // them when the list is drawn in order.
  DisplayItem& item = list.emplace_back();
  item.part = &c;
  item.drawn = IsListed(c, reference);
  item.zIndex = zIndex;
  // The saving must come before the keyframes are applied, or the restore would bring back
  // interpolated values.
  item.savedAlpha = c.alpha;
  item.savedX = c.x;
  item.savedY = c.y;
  item.savedScaleX = c.scaleX;
  item.savedScaleY = c.scaleY;
  item.savedAngle = c.angle;
  item.savedPagePos = c.pagePos;
  // Only the reference takes the value of p; for the other parts its sign just switches the
  // keyframes on or off. Their values come from the parent's position, which is already set
  // because parents are visited first.
  if (p >= 0) {
    if (&c == &reference)
      c.pagePos = std::min(p, c.PageCount() - kOnPage);  // the end of the last page, as for a parent
    else if (c.parent)
      ApplyKeyframes(c);
  }
  c.pageIndex = static_cast<int32_t>(std::trunc(c.pagePos));
  // Measured after the keyframes are in place, so that box and transform belong to the position
  // being drawn. An undrawn item has neither, so `drawn` must be tested before they are used.
  if (item.drawn) item.box = c.GetBoundsRect(&reference, zoomX, zoomY, &item.transform);
  if (c.pagePos < 0 || c.pageIndex >= c.PageCount() || !ShowsChildren(c)) return;
  const PlacementList* placements = c.PageList(c.pageIndex);
  if (placements == nullptr) return;
  // Each child's z index found in one walk of the page, which also lets it find its keyframe at once.
  const std::vector<int32_t> zIndices = c.FirstPlacementIndices(c.pageIndex);
  for (size_t k = 0; k < placements->size(); ++k) {
    TObj* child = (*placements)[k]->part;
    // Passing the child's own position means that a reference deeper in the tree keeps its page
    // and placement instead of taking keyframe values.
    if (child) Visit(*child, zIndices[k], reference, p < 0 ? -1 : child->pagePos, zoomX, zoomY, list);
  }
}

// A display list held for one render: built under the message-pump lock, every part restored (last
// item first) and the lock released when it goes.
class HeldList {
 public:
  // The lock comes first because building the list already writes into the parts.
  HeldList(TObj& root, TObj& reference, double pagePos, double zoomX, double zoomY) {
    LockPump();
    BuildDisplayList(root, reference, pagePos, zoomX, zoomY, items);
  }
  ~HeldList() {
    // Going backwards matters if a part is listed twice: its second item saved values that were
    // already changed, and the first item's originals must be written last. The pump stays locked
    // until this is done.
    for (auto it = items.rbegin(); it != items.rend(); ++it) RestoreDisplayItem(*it);
    UnlockPump();
  }
  // A copy would restore the parts and release the lock a second time.
  HeldList(const HeldList&) = delete;
  HeldList& operator=(const HeldList&) = delete;

  std::vector<DisplayItem> items;
};

// Draws every drawn item whose box meets the target.
void DrawMeeting(const std::vector<DisplayItem>& items, TImg& target, const TObj& reference, double zoomX,
                 double zoomY) {
  for (const DisplayItem& item : items)
    if (item.drawn && Meets(item.box, target.placeRect()))
      DrawByKind(*item.part, target, Intersect(item.box, target.placeRect()), item.transform, reference,
                 zoomX, zoomY);
}

// Moves the target's placement rectangle for the life of the object.
class MovedPlacement {
 public:
  // The rectangle is saved by value before the move; a reference would follow the target to its
  // new place.
  MovedPlacement(TImg& target, int32_t left, int32_t top) : target_(target), saved_(target.placeRect()) {
    target.MovePlaceRect(left, top);
  }
  ~MovedPlacement() { target_.MovePlaceRect(saved_.left, saved_.top); }
  MovedPlacement(const MovedPlacement&) = delete;
  MovedPlacement& operator=(const MovedPlacement&) = delete;

 private:
  TImg& target_;
  TRect saved_;
};

bool IsShownDocumentRoot(const TObj& root) { return ShellService().DocumentRoot() == &root; }

// The whiteboard engine's desktop picture under a transparent desktop page of the shown document.
void DrawDesktopImage(TObj& root, TImg& target, double pagePos) {
  WhiteboardServices& board = WhiteboardService();
  // The overlay test below looks at the root's current page, so a render of another position gets
  // no desktop picture.
  if (!board.EngineExists() || board.RenderingForSelf() || !IsShownDocumentRoot(root) ||
      pagePos != root.pagePos)
    return;
  if (!ShellService().IsDesktopOverlayPage(root.pageIndex)) return;
  const TImg* desktop = board.DesktopImage();
  const TImg* boardImage = board.BoardImage();
  // The board image serves only as a size check: the desktop picture is used only for a target
  // with the board's pixel dimensions.
  if (desktop == nullptr || boardImage == nullptr || boardImage->width() != target.width() ||
      boardImage->height() != target.height())
    return;
  desktop->DrawTo(target, target.placeRect(), 255);
}

// The ink of the page over the parts: the edited document's live ink, an offline run's ink, or another
// document's stored ink, the first that applies.
void DrawInkOverlay(TObj& root, TImg& target, int32_t page) {
  WhiteboardServices& board = WhiteboardService();
  if (!board.EngineExists()) return;
  // An edited document rendered while the whiteboard renders for itself gets no ink from the first
  // or last branch; only an offline run of this root can still add some.
  const bool edited = board.CurrentDocument() == &root;
  if (root.parent == nullptr && edited && !board.RenderingForSelf()) {
    board.DrawInkToImage(target, page);
  } else if (RunService().OfflineRunActive() && RunService().RunningRoot() == &root) {
    board.DrawObjectInk(root, target, page);
  } else if (root.parent == nullptr && !edited && !board.RenderingForSelf()) {
    board.DrawRootInkToImage(root, target, page);
  }
}

int32_t Truncated(double v) { return static_cast<int32_t>(std::trunc(v)); }

// A fixed-point coefficient with 14 fractional bits, bounded so that three products with 32-bit
// coordinates add up without overflow in 64 bits.
int64_t FixedCoefficient(double a, double bound) {
  const double v = std::trunc(a * 16384);
  // The test has to precede the conversion, since clamping passes NaN through. Infinite values end
  // at the bound.
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -bound, bound));
}

// The pixels of `scratch` outside the parent's box become transparent (running) or keep half their
// alpha (editing).
void MaskOutsideParent(TImg& scratch, const TObj& parent, const DrawTransform& pt, bool running) {
  // A factor of at most 2^30 times a 32-bit coordinate stays within 2^61. Two such products and an
  // offset of at most 2^61 sum to no more than 3 * 2^61, which is below 2^63.
  constexpr double kFactorBound = 1LL << 30, kOffsetBound = 1LL << 61;
  const int64_t a0 = FixedCoefficient(pt.toLocal.a, kFactorBound),
                a1 = FixedCoefficient(pt.toLocal.b, kFactorBound);
  const int64_t a2 = FixedCoefficient(pt.toLocal.c, kOffsetBound);
  const int64_t a3 = FixedCoefficient(pt.toLocal.d, kFactorBound),
                a4 = FixedCoefficient(pt.toLocal.e, kFactorBound);
  const int64_t a5 = FixedCoefficient(pt.toLocal.f, kOffsetBound);
  // Half the size in the same fixed point: width / 2 * 16384 is width * 8192, so a width of 100
  // gives 819200. Local coordinates are measured from the parent's centre, hence the symmetric
  // test below.
  const int64_t halfW = int64_t{parent.width} * 8192, halfH = int64_t{parent.height} * 8192;
  const TRect& r = scratch.placeRect();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* row = scratch.Row(y - r.top);
    // The full mapping is computed once per row. One pixel to the right changes u by a0 and v by
    // a3, so the inner loop needs only additions.
    int64_t u = a0 * r.left + a1 * y + a2, v = a3 * r.left + a4 * y + a5;
    for (int32_t x = 0; x < r.Width(); ++x, u += a0, v += a3) {
      if (u <= halfW && u >= -halfW && v <= halfH && v >= -halfH) continue;
      uint32_t& px = row[x];
      // Only the alpha byte is halved, 255 becoming 127, and the colour bytes stay as they are.
      px = running ? 0 : (((px >> 24) / 2) << 24) | (px & 0xFFFFFF);
    }
  }
}

void Dispatch(TObj& part, TImg& target, TRect clip, const DrawTransform& t, const TObj& reference,
              double zoomX, double zoomY, int32_t alpha) {
  const bool running = ModeFlags().BoardRunning;
  if (running && part.kind == kindControl) return;
  clip = Intersect(clip, target.placeRect());
  if (clip.IsEmpty()) return;
  const DrawRoutine draw = DrawRoutineOf(part.kind);
  // A kind without a routine, or a part without its data, draws nothing; this is how listed parts
  // with no picture of their own pass through.
  if (draw == nullptr || part.kindData == nullptr) return;
  const bool toParent = &part != &reference && part.clipToParent && !part.hidden && part.parent;
  if (!toParent) {
    draw(*part.kindData, {target, clip, t, alpha, zoomX, zoomY, &reference});
    return;
  }
  DrawTransform pt;
  // This reads the parent's live values, so it matches the child's transform only while the
  // display list is still held.
  const TRect parentBox = part.parent->GetBoundsRect(&reference, zoomX, zoomY, &pt);
  // While running, everything outside the parent would be erased anyway, so the scratch image can
  // be smaller. While editing, the outside remains visible at half alpha and the clip must keep
  // it.
  if (running) {
    clip = Intersect(clip, parentBox);
    if (clip.IsEmpty()) return;
  }
  // The scratch image lies at the clip's place in the target's coordinates, so the transform
  // applies to it unchanged.
  std::unique_ptr<TImg> scratch = TImg::CreateInRect(clip.left, clip.top, clip.right, clip.bottom);
  if (!scratch->HasPixels()) return;
  draw(*part.kindData, {*scratch, clip, t, alpha, zoomX, zoomY, &reference});
  MaskOutsideParent(*scratch, *part.parent, pt, running);
  // The part's alpha was already applied when it was drawn into the scratch image, so the copy
  // uses 255 to avoid applying it twice.
  scratch->DrawTo(target, clip, 255);
}

}  // namespace

// The returned reference is one shared flag, so whoever changes it for a render has to put the
// former value back, as DrawObjectsToImage does.
bool& MagnifiedTextFlag() {
  static bool flag = false;
  return flag;
}

// --- Building blocks ---

void BuildDisplayList(TObj& part, TObj& reference, double pagePos, double zoomX, double zoomY,
                      std::vector<DisplayItem>& list) {
  const int32_t zIndex = part.parent ? part.GetZIndex(part.parent->pageIndex) : 0;
  // Every negative position becomes -1, which leaves the parts' values as they are; the list is
  // appended to, not cleared.
  Visit(part, zIndex, reference, pagePos < 0 ? -1 : pagePos, zoomX, zoomY, list);
}

void RestoreDisplayItem(DisplayItem& item) {
  // The item holds a plain pointer, so the part must still exist when its values are written back.
  TObj& c = *item.part;
  c.alpha = item.savedAlpha;
  c.x = item.savedX;
  c.y = item.savedY;
  c.scaleX = item.savedScaleX;
  c.scaleY = item.savedScaleY;
  c.angle = item.savedAngle;
  c.pagePos = item.savedPagePos;
  c.pageIndex = Truncated(c.pagePos);
}

void DrawBackgroundPart(TObj& root, TObj& reference, TImg& target, double zoomX, double zoomY, int32_t page) {
  if (!IsShownDocumentRoot(root)) return;
  TObj* back = ShellService().GetPageBackgroundPart(page);
  if (back == nullptr || back->width <= 0 || back->height <= 0) return;
  // The part is attached to the root only for measuring and drawing. The early returns all lie
  // above this line, so the parent is cleared again on every path.
  back->parent = &root;
  const double sx = static_cast<double>(root.width) / back->width;
  const double sy = static_cast<double>(root.height) / back->height;
  // Relative scaling fills the root on both axes; otherwise the smaller factor keeps the
  // proportions. A root of 800 x 600 and a background of 400 x 200 give factors 2 and 3, so the
  // uniform scale is 2.
  if (back->relativeScale) {
    back->scaleX = sx;
    back->scaleY = sy;
  } else {
    back->scaleX = back->scaleY = std::min(sx, sy);
  }
  DrawTransform t;
  const TRect box = back->GetBoundsRect(&reference, zoomX, zoomY, &t);
  if (Meets(box, target.placeRect()))
    DrawByKind(*back, target, target.placeRect(), t, reference, zoomX, zoomY);
  back->parent = nullptr;
}

void DrawByKind(TObj& part, TImg& target, const TRect& clip, const DrawTransform& t, const TObj& reference,
                double zoomX, double zoomY) {
  Dispatch(part, target, clip, t, reference, zoomX, zoomY, part.GetEffectiveAlpha(&reference));
}

void DrawByKindOwnAlpha(TObj& part, TImg& target, const TRect& clip, const DrawTransform& t,
                        const TObj& reference, double zoomX, double zoomY) {
  if (part.kindData == nullptr) return;
  Dispatch(part, target, clip, t, reference, zoomX, zoomY, part.alpha);
}

// --- Entry points ---

void DrawTreeToImage(TObj& root, TObj& reference, TImg& target, double pagePos, double zoomX, double zoomY) {
  RenderDepthGuard busy;
  // Resolved first, because the desktop test and the choice of -1 below both compare with the
  // root's position.
  if (pagePos < 0) pagePos = root.pagePos;
  DrawDesktopImage(root, target, pagePos);
  DrawBackgroundPart(root, reference, target, zoomX, zoomY, Truncated(pagePos));
  {
    // At the current position the parts are drawn as they stand, without applying their keyframes
    // again. The block ends before the ink, which is therefore drawn with the parts restored and
    // the pump unlocked.
    HeldList list(root, reference, pagePos == root.pagePos ? -1 : pagePos, zoomX, zoomY);
    DrawMeeting(list.items, target, reference, zoomX, zoomY);
  }
  DrawInkOverlay(root, target, Truncated(pagePos));
}

void DrawThumbnail(TObj& part, TImg& target, int32_t page) {
  RenderDepthGuard busy;
  // The flag is put back at the end, so making a thumbnail leaves it as it was; an early return
  // added in between would skip that.
  const bool updateNeeded = ModeFlags().UpdateNeeded;
  if (page < 0) page = Truncated(part.pagePos);
  const TRect bounds = part.GetBoundsRect(&part, 1, 1, nullptr);
  const int32_t w = bounds.Width(), h = bounds.Height();
  if (w > 0 && h > 0) {
    const bool tall = h > w;
    // The part's longer side decides: 400 x 200 in a target of 100 x 100 gives a zoom of 0.25 and
    // a picture of 100 x 50.
    const double zoom =
        tall ? static_cast<double>(target.height()) / h : static_cast<double>(target.width()) / w;
    DrawBackgroundPart(part, part, target, zoom, zoom, page);
    {
      HeldList list(part, part, page, zoom, zoom);
      DrawMeeting(list.items, target, part, zoom, zoom);
    }
    if (ModeFlags().EditingTools && part.parent == nullptr) {
      const int32_t side = tall ? target.height() : target.width();
      // The shorter side follows the part's proportions, rounded to the nearest pixel: for 400 x
      // 200 and a side of 100 it is floor(100 * 0.5 + 0.5) = 50.
      const int32_t other = static_cast<int32_t>(
          std::floor(side * (tall ? static_cast<double>(w) / h : static_cast<double>(h) / w) + 0.5));
      TImg ink(tall ? other : side, tall ? side : other);
      WhiteboardService().DrawRootInkToImage(part, ink, part.pageIndex);
      ink.DrawTo(target, ink.placeRect(), 255);
    }
  }
  ModeFlags().UpdateNeeded = updateNeeded;
}

void DrawTreeWithoutInk(TObj& root, TObj& reference, TImg& target, double zoomX, double zoomY) {
  RenderDepthGuard busy;
  DrawDesktopImage(root, target, root.pagePos);
  DrawBackgroundPart(root, reference, target, zoomX, zoomY, root.pageIndex);
  // Declared after the depth guard and so destroyed before it: the parts are restored while the
  // render depth is still raised.
  HeldList list(root, reference, -1, zoomX, zoomY);
  DrawMeeting(list.items, target, reference, zoomX, zoomY);
}

void DrawTiled(TObj& part, TImg& target, const TRect& rect, double pagePos) {
  RenderDepthGuard busy;
  const int32_t w = part.width, h = part.height;
  // The size is a divisor and the loop step below, so zero or negative values must not get past
  // here.
  if (w <= 0 || h <= 0) return;
  TImg tile(w, h);
  if (!tile.HasPixels()) return;
  DrawTreeToImage(part, part, tile, pagePos, 1, 1);
  // Tile edges lie half a tile off the multiples of the size. With w = 100, a left of 30 starts at
  // -50, and 260 starts at 150, one tile early; the division never starts too late, and tiles
  // without overlap are skipped.
  const int32_t left = (rect.left - w / 2) / w * w - w / 2;
  const int32_t top = (rect.top - h / 2) / h * h - h / 2;
  const TRect area = Intersect(rect, target.placeRect());
  for (int32_t y = top; y < rect.bottom; y += h)
    for (int32_t x = left; x < rect.right; x += w) {
      const TRect block = Intersect({x, y, x + w, y + h}, area);
      if (block.IsEmpty()) continue;
      // The last argument is the tile's first pixel to copy, counted row by row: a block starting
      // 10 rows down and 5 columns in, with w = 100, starts at 1005.
      tile.DrawPartTo(target, block, 255, (block.top - y) * w + (block.left - x));
    }
}

void DrawViewToImage(TObj& root, TImg& target, double zoomX, double zoomY) {
  RenderDepthGuard busy;
  const int32_t W = target.width(), H = target.height();
  TRect place = target.placeRect();
  double zoomRect[4];
  if (RunService().ViewZoomRect(zoomRect)) {
    const int32_t vw = Truncated((zoomRect[2] - zoomRect[0]) * W + 0.5);
    const int32_t vh = Truncated((zoomRect[3] - zoomRect[1]) * H + 0.5);
    // A zoom rectangle that rounds to no pixels leaves zoom and placement unchanged.
    if (vw > 0 && vh > 0) {
      const double fx = static_cast<double>(W) / vw, fy = static_cast<double>(H) / vh;
      const double G = W * fx, K = H * fy;
      // With W = 800 and a span from 0.25 to 0.75, vw is 400 and fx is 2, so the whole view is G =
      // 1600 wide around the origin. Its left quarter point, 400 - 800 = -400, becomes the
      // target's left edge.
      place.left = Truncated(zoomRect[0] * G - G / 2);
      place.top = Truncated(zoomRect[1] * K - K / 2);
      zoomX *= fx;
      zoomY *= fy;
    }
  }
  // Stays in force to the end of the function, so background, parts and ink share the same shift.
  MovedPlacement moved(target, place.left, place.top);
  DrawBackgroundPart(root, root, target, zoomX, zoomY, root.pageIndex);
  {
    HeldList list(root, root, -1, zoomX, zoomY);
    DrawMeeting(list.items, target, root, zoomX, zoomY);
  }
  if (WhiteboardService().EngineExists() && RunService().OfflineRunActive() &&
      RunService().RunningRoot() == &root)
    WhiteboardService().DrawObjectInk(root, target, root.pageIndex);
}

void DrawTreeBelowPart(TObj& root, TImg& target, TObj* stop) {
  RenderDepthGuard busy;
  DrawDesktopImage(root, target, root.pagePos);
  DrawBackgroundPart(root, root, target, 1, 1, root.pageIndex);
  {
    HeldList list(root, root, -1, 1, 1);
    for (const DisplayItem& item : list.items) {
      // Since parents precede their children in the list, stopping here also leaves out the whole
      // subtree of `stop`. With no stop part the comparison never holds and the whole tree is
      // drawn.
      if (item.part == stop) break;
      if (item.drawn && item.part->kind != kindControl && Meets(item.box, target.placeRect()))
        DrawByKind(*item.part, target, Intersect(item.box, target.placeRect()), item.transform, root, 1, 1);
    }
  }
  WhiteboardServices& board = WhiteboardService();
  if (stop == nullptr && IsShownDocumentRoot(root) && board.EngineExists() && !board.RenderingForSelf())
    board.DrawInkToPlacedImage(target);
}

void DrawTreeWithMatrix(TObj& root, TObj* reference, TImg& target, const double m[6], double pagePos) {
  RenderDepthGuard busy;
  TObj& ref = reference ? *reference : root;
  // A zero m0 means that x' depends on v, so the factors are taken from m1 and m3.
  const bool exchanged = m[0] == 0;
  const double zoomX = exchanged ? m[1] : m[0], zoomY = exchanged ? m[3] : m[4];
  // The matrix's translation puts the reference's centre at (m2, m5) of the target.
  MovedPlacement moved(target, target.placeRect().left - Truncated(m[2]),
                       target.placeRect().top - Truncated(m[5]));
  // The resolved position goes to the list as it is, so keyframes are applied even at the root's
  // current position, unlike in DrawTreeToImage.
  if (pagePos < 0) pagePos = root.pagePos;
  DrawBackgroundPart(root, ref, target, zoomX, zoomY, Truncated(pagePos));
  HeldList list(root, ref, pagePos, zoomX, zoomY);
  for (DisplayItem& item : list.items) {
    if (!item.drawn) continue;
    if (exchanged) {
      // Swapping the columns of the forward matrix calls for swapping the rows of the inverse,
      // offsets included, so that the two still undo each other. The restore does not read the
      // transform, so changing it in the held item is harmless.
      Affine& to = item.transform.toTarget;
      Affine& back = item.transform.toLocal;
      std::swap(to.a, to.b);
      std::swap(to.d, to.e);
      std::swap(back.a, back.d);
      std::swap(back.b, back.e);
      std::swap(back.c, back.f);
    }
    // The boxes were measured before the exchange of axes, so the whole target is the clip here.
    DrawByKind(*item.part, target, target.placeRect(), item.transform, ref, 1, 1);
  }
}

void DrawSelfToImage(TObj& part, TObj& reference, TImg& target, double pagePos, double zoomX, double zoomY) {
  RenderDepthGuard busy;
  DrawBackgroundPart(part, reference, target, zoomX, zoomY, Truncated(pagePos < 0 ? part.pagePos : pagePos));
  HeldList list(part, reference, pagePos, zoomX, zoomY);
  // The first item is the part itself, as Visit appends it before its children. The list is empty
  // when Visit leaves the part out. The children are still listed, as their values may have
  // changed and need restoring.
  if (!list.items.empty() && list.items.front().drawn) {
    const DisplayItem& item = list.items.front();
    DrawByKind(*item.part, target, target.placeRect(), item.transform, reference, 1, 1);
  }
}

void DrawObjectsToImage(TObj& root, TObj& reference, TImg& target, double pagePos, double zoomX,
                        double zoomY) {
  RenderDepthGuard busy;
  const bool magnified = MagnifiedTextFlag();
  // Set only while the board runs, and put back after the list is gone.
  if (ModeFlags().BoardRunning) MagnifiedTextFlag() = true;
  {
    HeldList list(root, reference, pagePos, zoomX, zoomY);
    for (const DisplayItem& item : list.items)
      if (item.drawn && item.part != &reference && Meets(item.box, target.placeRect()))
        DrawByKind(*item.part, target, Intersect(item.box, target.placeRect()), item.transform, reference,
                   zoomX, zoomY);
  }
  MagnifiedTextFlag() = magnified;
}

bool IsTransparentImage(TObj& part, bool childrenCount) {
  if (part.parent == nullptr || !IsPictureKind(part.kind)) return false;
  if (childrenCount && !part.children.empty()) return false;
  const TRect box = part.GetBoundsRect(&part, 1, 1, nullptr);
  // The image covers exactly the part's own bounds at zoom 1, so the transparency test sees the
  // part's full area.
  std::unique_ptr<TImg> image = TImg::CreateInRect(box.left, box.top, box.right, box.bottom);
  DrawSelfToImage(part, part, *image, part.pageIndex, 1, 1);
  return image->IsTransparent();
}

// --- The installed service ---

void TreeRenderServices::BuildDisplayList(TObj& part, TObj& ancestor, double pagePos, double zoomX,
                                          double zoomY, std::vector<DisplayItem>& list) {
  // The qualification is needed: the bare name would find this member and call itself without end.
  quillory::BuildDisplayList(part, ancestor, pagePos, zoomX, zoomY, list);
}

void TreeRenderServices::RestoreDisplayItem(DisplayItem& item) { quillory::RestoreDisplayItem(item); }

void TreeRenderServices::DrawThumbnail(TObj& part, TImg& picture, int32_t page) {
  quillory::DrawThumbnail(part, picture, page);
}

// Control parts have no draw routine, so drawing them at full opacity changes no pixel.
void TreeRenderServices::DrawTreeToImage(TObj& part, TObj& anchor, TImg& image, double pagePos, double scaleX,
                                         double scaleY, bool) {
  quillory::DrawTreeToImage(part, anchor, image, pagePos, scaleX, scaleY);
}

void TreeRenderServices::DrawSelfToImage(TObj& part, TImg& image) {
  // Passing the page index drops the fraction of the position: a part at 2.7 is drawn at page 2.
  quillory::DrawSelfToImage(part, part, image, part.pageIndex, 1, 1);
}

}  // namespace quillory
