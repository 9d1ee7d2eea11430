// Geometry of the part tree: carrying points up the tree, bounding rectangles and their DrawTransform,
// content and shape rectangles, tree bounds, effective opacity, hit tests and selection frames.
#include "board/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "board/Obj.h"
#include "render/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

// Carries points from a part's own frame up its parent chain and builds rectangles, matrices, hit
// tests and selection frames on that walk. CarryUp does one level and runs innermost first;
// GetBoundsRect takes the extremes of the four carried corners, and GetTreeBounds merges such
// rectangles over the children. The plain walks read the parts' live position fields, while the
// AtPage pair mixes stored placements instead. GetTreeBounds over all pages writes placements into
// the live fields for a moment and puts them back, so nothing may rely on a child's position
// during that call.
bool IsWholePixelShift(const Affine& m) {
  constexpr double kLimit = 1 << 30;
  return m.a == 1 && m.b == 0 && m.d == 0 && m.e == 1 && m.c == std::trunc(m.c) && m.f == std::trunc(m.f) &&
         std::fabs(m.c) < kLimit && std::fabs(m.f) < kLimit;
}

// Solves each row by Cramer's rule. det2 is det with its sign turned, so the two rows are filled
// or left zero together. For a = 2, e = 4, c = 10, f = 20 and no cross terms, det is 8 and the
// result is a = 0.5, c = -5, e = 0.25, f = -5.
Affine InverseOf(const Affine& m) {
  Affine inv;
  const double det = m.a * m.e - m.b * m.d;
  if (std::fabs(det) > 1e-10) {
    inv.a = m.e / det;
    inv.b = -m.b / det;
    inv.c = (m.b * m.f - m.c * m.e) / det;
  }
  const double det2 = m.b * m.d - m.a * m.e;
  if (std::fabs(det2) > 1e-10) {
    inv.d = m.d / det2;
    inv.e = -m.a / det2;
    inv.f = (m.a * m.f - m.c * m.d) / det2;
  }
  return inv;
}

// Negative angles are mirrored because fmod keeps the sign of its first argument. 3*pi/2 becomes
// fmod(5*pi/2, 2*pi) - pi = -pi/2. At the ends the sign turns: pi gives -pi and -pi gives pi.
double WrapAngle(double z) {
  if (z < 0) return -WrapAngle(-z);
  return std::fmod(z + M_PI, 2 * M_PI) - M_PI;
}

namespace {

constexpr int32_t kTreeLimit = 10000;

// One level up: scale, rotate (only when turned), translate with the stored y reversed.
void CarryUp(double sx, double sy, double angle, double x, double y, double* xs, double* ys, int32_t n) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  for (int32_t i = 0; i < n; ++i) {
    double u = xs[i] * sx;
    double v = ys[i] * sy;
    if (angle != 0) {
      // The old u is still needed for v, so the turned u waits in r. With angle pi/2 the point (1,
      // 0) becomes (0, -1), which is up on screen.
      const double r = u * c + v * s;
      v = -u * s + v * c;
      u = r;
    }
    xs[i] = u + x;
    ys[i] = v - y;
  }
}

// Walks the corners up the chain with scales kept off zero; true when a level scales or turns.
bool CarryCornersUp(const TObj* part, const TObj* ancestor, double xs[4], double ys[4]) {
  bool transformed = false;
  // A null ancestor, or one that is not in the chain, carries the corners through the root as
  // well.
  for (const TObj* q = part; q && q != ancestor; q = q->parent) {
    double sx = q->EffectiveScaleX();
    double sy = q->EffectiveScaleY();
    // Tested before the scales are adjusted, so a scale of 0 counts as a transform. A mere shift
    // does not.
    if (sx != 1 || sy != 1 || q->angle != 0) transformed = true;
    // A scale of 0 would drop opposite corners onto one point. A mirrored scale keeps its sign
    // unless it is this close to zero.
    if (std::fabs(sx) < 1e-10) sx = 1e-10;
    if (std::fabs(sy) < 1e-10) sy = 1e-10;
    CarryUp(sx, sy, q->angle, q->x, q->y, xs, ys, 4);
  }
  return transformed;
}

void BoxCorners(const TObj& part, double xs[4], double ys[4]) {
  const double hw = part.width / 2.0;
  const double hh = part.height / 2.0;
  // Order: top left, top right, bottom right, bottom left. GetBoundsRect takes corner 0 as the top
  // left one when it works out a plain shift.
  const double cx[4] = {-hw, hw, hw, -hw};
  const double cy[4] = {-hh, -hh, hh, hh};
  std::copy(cx, cx + 4, xs);
  std::copy(cy, cy + 4, ys);
}

TRect TextFrameRect(const TObj& part) {
  const KindHandlers& h = KindTable(part.kind);
  // Without kind data or a handler the frame is the part's box. A handler's frame need not be
  // centred on the part.
  if (part.kindData && h.GetFrameRect) return h.GetFrameRect(*part.kindData);
  return CenteredRect(part.width, part.height);
}

// Whole numbers of the extents; the value that stands for a floating-point error when they do not fit.
bool ToIntRect(double l, double t, double r, double b, TRect& out) {
  // NaN would pass both range comparisons, so finiteness is tested first. Casting a double outside
  // the int32 range is undefined behaviour.
  for (double v : {l, t, r, b})
    if (!std::isfinite(v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
      return false;
  out = {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r), static_cast<int32_t>(b)};
  return true;
}

// A figure is grown by the stroke width of its pen.
void GrowFigure(const TObj& part, double zx, double zy, TRect& r) {
  if (part.kind != kindFigure || !part.kindData) return;
  const KindHandlers& h = KindTable(part.kind);
  if (!h.FindPen) return;
  uint8_t type = 0;
  const TObj* pen = h.FindPen(*part.kindData, type);
  if (pen == nullptr) return;
  // A pen of height 4 at scale 1.5 gives 6, doubled to 12 for types 1 and 3. At zoom 2 the
  // rectangle then grows by 24 on each side.
  auto p = static_cast<int32_t>(std::fabs(std::trunc(pen->EffectiveScaleY() * pen->height)));
  if (type == 1 || type == 3) p *= 2;
  const auto gx = static_cast<int32_t>(p * zx);
  const auto gy = static_cast<int32_t>(p * zy);
  r = {r.left - gx, r.top - gy, r.right + gx, r.bottom + gy};
}

Affine ForwardFromPoints(const TObj& part, const TObj* ancestor, double zx, double zy) {
  double xs[3] = {0, 1, 0};
  double ys[3] = {0, 0, 1};
  part.LocalToAncestor(ancestor, xs, ys, 3);
  // The images of (0, 0), (1, 0) and (0, 1) give the matrix: differences from the first are the
  // columns, the first is the offset. The zoom acts last, zx on the x row and zy on the y row. The
  // scales are not kept off zero here, so a zero scale yields a matrix that InverseOf answers with
  // zeros.
  return {(xs[1] - xs[0]) * zx, (xs[2] - xs[0]) * zx, xs[0] * zx,
          (ys[1] - ys[0]) * zy, (ys[2] - ys[0]) * zy, ys[0] * zy};
}

TRect Union(const TRect& a, const TRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

bool WithinLimit(const TRect& r) {
  for (int32_t v : {r.left, r.top, r.right, r.bottom})
    if (v < -kTreeLimit || v > kTreeLimit) return false;
  return true;
}

// A child rectangle that would make the bounds wider or higher than 10000 is dropped.
void MergeBounds(TRect& total, const TRect& r) {
  if (r.IsEmpty()) return;
  // The first rectangle is judged by its coordinates, later ones by the size of the union, so the
  // order of the children can decide which are dropped. With a total of 0..100, a child at
  // 9000..9500 is taken and one at 9800..10500 is not.
  if (total.IsEmpty()) {
    if (WithinLimit(r)) total = r;
    return;
  }
  const TRect u = Union(total, r);
  if (u.Width() <= kTreeLimit && u.Height() <= kTreeLimit) total = u;
}

// These kinds add nothing to tree bounds, get no selection frame as children and are not dimmed
// for being hidden.
bool IsPenOrPaint(const TObj& part) { return part.kind == kindPen || part.kind == kindPaint; }

}  // namespace

void TObj::LocalToAncestor(const TObj* ancestor, double* xs, double* ys, int32_t n) const {
  // The points are replaced in place. When this part is the ancestor itself they stay as they are.
  for (const TObj* q = this; q && q != ancestor; q = q->parent)
    CarryUp(q->EffectiveScaleX(), q->EffectiveScaleY(), q->angle, q->x, q->y, xs, ys, n);
}

bool TObj::GetCornersInAncestor(const TObj* ancestor, double xs[4], double ys[4]) const {
  BoxCorners(*this, xs, ys);
  return CarryCornersUp(this, ancestor, xs, ys);
}

bool TObj::GetTextFrameCornersInAncestor(const TObj* ancestor, double xs[4], double ys[4]) const {
  const TRect f = TextFrameRect(*this);
  // The corners come in the same order as those of BoxCorners, so both arrays can be used alike.
  const double cx[4] = {double(f.left), double(f.right), double(f.right), double(f.left)};
  const double cy[4] = {double(f.top), double(f.top), double(f.bottom), double(f.bottom)};
  std::copy(cx, cx + 4, xs);
  std::copy(cy, cy + 4, ys);
  return CarryCornersUp(this, ancestor, xs, ys);
}

TRect TObj::GetBoundsRect(const TObj* ancestor, double zx, double zy, DrawTransform* t) const {
  // A zy of 0 means the same zoom both ways.
  if (zy == 0) zy = zx;
  if (this == ancestor) {
    if (t) {
      t->toLocal = {1 / zx, 0, 0, 0, 1 / zy, 0};
      t->toTarget = {zx, 0, 0, 0, zy, 0};
    }
    // Truncated, then made positive, so a negative zoom still gives a proper rectangle: width 5 at
    // zoom -1.5 is -7.5, then 7.
    TRect r = CenteredRect(static_cast<int32_t>(std::fabs(std::trunc(width * zx))),
                           static_cast<int32_t>(std::fabs(std::trunc(height * zy))));
    if (kind == kindText) {
      const TRect f = TextFrameRect(*this);
      r = {static_cast<int32_t>(f.left * zx), static_cast<int32_t>(f.top * zy),
           static_cast<int32_t>(f.right * zx), static_cast<int32_t>(f.bottom * zy)};
    }
    GrowFigure(*this, zx, zy, r);
    return r;
  }
  double bx[4], by[4];
  bool transformed = GetCornersInAncestor(ancestor, bx, by);
  // The shortcut below assumes a scale of 1, so a zoom counts as a transform too.
  if (zx != 1 || zy != 1) transformed = true;
  for (int i = 0; i < 4; ++i) {
    if (zx != 1) bx[i] *= zx;
    if (zy != 1) by[i] *= zy;
  }
  // ex and ey span the rectangle, while bx and by stay with the box for the transform. They differ
  // only for text.
  double ex[4], ey[4];
  std::copy(bx, bx + 4, ex);
  std::copy(by, by + 4, ey);
  if (kind == kindText) {
    GetTextFrameCornersInAncestor(ancestor, ex, ey);
    for (int i = 0; i < 4; ++i) {
      if (zx != 1) ex[i] *= zx;
      if (zy != 1) ey[i] *= zy;
    }
  }
  const auto [minX, maxX] = std::minmax_element(ex, ex + 4);
  const auto [minY, maxY] = std::minmax_element(ey, ey + 4);
  TRect r;
  // Rounded outward so that the rectangle covers the whole part: -2.5..2.5 becomes -3..3.
  if (!ToIntRect(std::floor(*minX), std::floor(*minY), std::ceil(*maxX), std::ceil(*maxY), r))
    r = {-1, -1, 1, 1};
  GrowFigure(*this, zx, zy, r);
  if (t == nullptr) return r;
  const double hw = width * 0.5;
  const double hh = height * 0.5;
  const double x0 = bx[0], y0 = by[0];  // the transform follows the box, also for text
  // A part without extent in one direction has no usable inverse, so the linear parts are zero and
  // each map sends everything to one point.
  if (*minX == *maxX || *minY == *maxY) {
    t->toLocal = {0, 0, -hw - x0, 0, 0, -hh - y0};
    t->toTarget = {0, 0, x0 + hw, 0, 0, y0 + hh};
  } else if (!transformed) {
    // Corner 0 lies at (-hw, -hh) of the part, so adding the half size gives the centre: width 100
    // with its corner at 250 puts the offset at 300. Setting the ones directly avoids rounding,
    // which keeps IsWholePixelShift true for whole offsets.
    t->toTarget = {1, 0, x0 + hw, 0, 1, y0 + hh};
    t->toLocal = {1, 0, -(x0 + hw), 0, 1, -(y0 + hh)};
  } else {
    t->toTarget = ForwardFromPoints(*this, ancestor, zx, zy);
    t->toLocal = InverseOf(t->toTarget);
  }
  return r;
}

TRect TObj::GetBoundsRectUniform(const TObj* ancestor, double zoom, DrawTransform* t) const {
  return GetBoundsRect(ancestor, zoom, zoom, t);
}

void TObj::LocalToAncestorAtPage(const TObj* ancestor, double page, double* xs, double* ys, int32_t n,
                                 double* outScaleX, double* outScaleY, double* outAngle,
                                 int32_t* outAlpha) const {
  // Set before the walk, since a level without a placement returns early. The caller then gets
  // these neutral values and unmoved points.
  if (outScaleX) *outScaleX = 1;
  if (outScaleY) *outScaleY = 1;
  if (outAngle) *outAngle = 0;
  if (outAlpha) *outAlpha = 255;
  struct Level {
    TObj* part;
    Placement* key;
    Placement* next;
    double t;
  };
  std::vector<Level> chain;
  for (const TObj* q = this; q && q != ancestor; q = q->parent)
    chain.push_back({const_cast<TObj*>(q), nullptr, nullptr, 0});
  // First pass, from just below the ancestor down to this part: the page position found at one
  // level is the page at which the next level is looked up.
  double b = page;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const double whole = std::trunc(b);
    it->key = it->part->GetPlacement(static_cast<int32_t>(whole));
    if (it->key == nullptr) return;
    // Only a page with a fraction needs a second placement. When there is none, t stays 0 and the
    // first placement holds.
    if (b - whole >= 1e-10) {
      it->next = it->part->GetNextPlacementAt(b);
      it->t = it->next ? b - whole : 0;
    }
    const Placement* k = it->key;
    const Placement* m = it->next;
    // At page 2.25, page positions 1 and 3 mix to 0.75 * 1 + 0.25 * 3 = 1.5, so the next level is
    // looked up halfway between its pages 1 and 2.
    const double pos = m ? (1 - it->t) * k->pagePos + it->t * m->pagePos : k->pagePos;
    // The inner max keeps the upper bound from falling below 0 for a part without pages, which
    // std::clamp does not allow.
    b = std::clamp(pos, 0.0, std::max(0.0, double(it->part->PageCount() - 1)));
  }
  int32_t alphaAll = 255;
  // Second pass, from this part outward, as points must pass the innermost level first.
  for (const Level& level : chain) {
    const Placement& k = *level.key;
    const Placement& m = level.next ? *level.next : k;
    const double t = level.t;
    auto mix = [t](double a, double c) { return (1 - t) * a + t * c; };
    const double sx = mix(k.scaleX, m.scaleX);
    const double sy = mix(k.scaleY, m.scaleY);
    const double a = mix(k.angle, m.angle);
    CarryUp(sx, sy, a, mix(k.x, m.x), mix(k.y, m.y), xs, ys, n);
    // Opacity multiplies over the whole chain, rounded to the nearest: 128 under 128 gives (16384
    // + 127) / 255, cut to 64.
    alphaAll = static_cast<int32_t>((alphaAll * mix(k.alpha, m.alpha) + 127) / 255);
    // The reported scales and angle are this part's own, unlike the opacity, which includes the
    // levels above.
    if (level.part == this) {
      if (outScaleX) *outScaleX = sx;
      if (outScaleY) *outScaleY = sy;
      if (outAngle) *outAngle = a;
    }
  }
  if (outAlpha) *outAlpha = alphaAll;
}

void TObj::GetDrawTransformAtPage(const TObj* ancestor, double page, DrawTransform& t, double* outScaleX,
                                  double* outScaleY, double* outAngle, int32_t* outAlpha) const {
  double xs[3] = {0, 1, 0};
  double ys[3] = {0, 0, 1};
  LocalToAncestorAtPage(ancestor, page, xs, ys, 3, outScaleX, outScaleY, outAngle, outAlpha);
  // The columns come from three mapped points as in ForwardFromPoints, without a zoom. If a level
  // has no placement the points are unmoved, and the result is the identity.
  t.toTarget = {xs[1] - xs[0], xs[2] - xs[0], xs[0], ys[1] - ys[0], ys[2] - ys[0], ys[0]};
  t.toLocal = InverseOf(t.toTarget);
}

TRect TObj::GetContentRect(bool withChildren) {
  const TRect box = CenteredRect(width, height);
  TRect r = box;
  const KindHandlers& h = KindTable(kind);
  const bool measured =
      IsPictureKind(kind) || kind == kindFigure || kind == kindText || kind == kindExecution;
  if (measured && kindData && h.GetContentRect) {
    r = h.GetContentRect(*kindData);
    // An execution part never reports less than its box.
    if (kind == kindExecution) r = r.IsEmpty() ? box : Union(box, r);
  }
  if (withChildren) {
    // With this part as the ancestor, the children's bounds come in its own frame at zoom 1.
    const TRect c = GetTreeBounds(this, 1, 1, true, false);
    if (r.IsEmpty())
      r = c;
    else if (!c.IsEmpty())
      r = Union(r, c);
  }
  if (r.Width() < 16) {
    // Starting from 17 rounds the half up, so the result is at least 16: width 10 grows by 3 a
    // side to 16, width 9 by 4 to 17.
    const int32_t a = (17 - r.Width()) / 2;
    r.left -= a;
    r.right += a;
  }
  if (r.Height() < 16) {
    const int32_t a = (17 - r.Height()) / 2;
    r.top -= a;
    r.bottom += a;
  }
  return r;
}

TRect TObj::GetShapeRect() const {
  int32_t m = 0;
  const KindHandlers& h = KindTable(kind);
  // The margin is taken off both sides, so width 100 with margin 3 leaves 94. Other kinds keep
  // their full box.
  if (kind == kindShape && kindData && h.ShapeMargin) m = h.ShapeMargin(*kindData);
  return CenteredRect(width - 2 * m, height - 2 * m);
}

TRect TObj::GetTreeBounds(const TObj* ancestor, double zx, double zy, bool skipSelf, bool allPages) {
  TRect total;
  if (!skipSelf) {
    total = GetBoundsRect(ancestor, zx, zy, nullptr);
    // A part too large to count is replaced by a small square at the ancestor's origin, so its
    // children can still be merged.
    if (total.Width() > kTreeLimit || total.Height() > kTreeLimit) total = {-8, -8, 8, 8};
  }
  const bool running = ModeFlags().BoardRunning;
  if (!allPages) {
    if (const PlacementList* list = PageList(pageIndex))
      for (const auto& k : *list) {
        TObj* c = k->part;
        if (c == nullptr || IsPenOrPaint(*c)) continue;
        // A hidden child counts only if it is clipped to its parent and that parent is the
        // ancestor the bounds are asked for.
        if (c->hidden && !(c->clipToParent && this == ancestor)) continue;
        MergeBounds(total, c->GetTreeBounds(ancestor, zx, zy, false, false));
      }
    return total;
  }
  for (int32_t page = 0; page < PageCount(); ++page) {
    const PlacementList* list = PageList(page);
    if (list == nullptr) continue;
    for (const auto& k : *list) {
      TObj* c = k->part;
      if (c == nullptr || IsPenOrPaint(*c)) continue;
      // Hidden children are left out only while the board runs; otherwise they count on all pages.
      if (running && c->hidden && !(c->clipToParent && this == ancestor)) continue;
      if (running && !c->hidden && c->clipToParent) continue;
      // GetBoundsRect reads the live fields, so each placement is tried by writing it into the
      // child. The restore must stay ahead of any way out of this block, or the child would keep
      // another page's position.
      const double saved[5] = {c->x, c->y, c->scaleX, c->scaleY, c->angle};
      c->x = k->x;
      c->y = k->y;
      c->scaleX = k->scaleX;
      c->scaleY = k->scaleY;
      c->angle = k->angle;
      // Only the pages of this part are run through; deeper levels contribute their current page.
      const TRect r = c->GetTreeBounds(ancestor, zx, zy, false, false);
      c->x = saved[0];
      c->y = saved[1];
      c->scaleX = saved[2];
      c->scaleY = saved[3];
      c->angle = saved[4];
      MergeBounds(total, r);
    }
  }
  return total;
}

int32_t TObj::GetEffectiveAlpha(const TObj* ancestor) const {
  int32_t v = 255;
  if (!ModeFlags().BoardRunning) {
    for (const TObj* q = this; q && q != ancestor; q = q->parent) {
      // While the board is not running, hidden parts are dimmed rather than dropped: a hidden part
      // of alpha 128 gives 255 / 2 = 127, then 127 * 128 / 255 = 63.
      if (q->hidden && !IsPenOrPaint(*q) && !(q->clipToParent && q->parent == ancestor)) v /= 2;
      v = v * q->alpha / 255;
    }
    return v;
  }
  TObj* active = RunService().ActivePart();
  // While the board runs, only this part's own hidden flag counts, not those of its parents.
  if (hidden && !clipToParent) {
    const bool shownAnyway = WhiteboardService().BoardTool() == 3 ||
                             WhiteboardService().ShowsHiddenPartsOnGrid() ||
                             (active && active->IsSelfOrAncestorOf(this));
    if (!shownAnyway) return 0;
    v = 127;
  }
  for (const TObj* q = this; q && q != ancestor; q = q->parent) {
    v = v * q->alpha / 255;
    // The walk ends at the active part, so the opacity of what lies above it has no effect. Full
    // opacity becomes 255 * 224 / 256 = 223.
    if (q == active) return v * 224 / 256;
  }
  return v;
}

bool TObj::HitTest(const TObj* ancestor, double px, double py, int32_t margin, const DrawTransform& t) const {
  const TRect r = kind == kindText ? TextFrameRect(*this) : CenteredRect(width, height);
  double left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  // Length in the part's own pixels of one target pixel, whatever the rotation. A part drawn at
  // half size has ux = 2.
  const double ux = std::hypot(t.toLocal.a, t.toLocal.b);
  const double uy = std::hypot(t.toLocal.d, t.toLocal.e);
  // Margin 0 still makes small parts easy to hit: the area reaches at least 24 target pixels from
  // the centre each way, which is 48 own pixels at ux = 2.
  if (margin == 0) {
    left = std::min(left, std::trunc(-24 * ux));
    right = std::max(right, std::trunc(24 * ux));
    top = std::min(top, std::trunc(-24 * uy));
    bottom = std::max(bottom, std::trunc(24 * uy));
  } else {
    left -= margin * ux;
    right += margin * ux;
    top -= margin * uy;
    bottom += margin * uy;
  }
  if (left > px || right < px || top > py || bottom < py) return false;
  TObj* active = RunService().ActivePart();
  // The active part and its direct children can be hit even where the parent would cut them off.
  if (active && (active == this || active == parent)) return true;
  if (!clipToParent || hidden) return true;
  if (parent == nullptr || this == ancestor) return true;
  double xs[1] = {px};
  double ys[1] = {py};
  // What is left is a visible part clipped to its parent, so the point must also lie inside the
  // parent's box, tested one level up.
  CarryUp(EffectiveScaleX(), EffectiveScaleY(), angle, x, y, xs, ys, 1);
  return std::fabs(xs[0]) <= parent->width / 2 && std::fabs(ys[0]) <= parent->height / 2;
}

namespace {

int32_t FrameStyle(const TObj& part) {
  static const int32_t kByDragMode[8] = {0, 1, 2, 3, 4, 6, 7, 9};
  const int32_t mode = part.anim.dragFlags & 0x0F;
  // Mode 5 gives 6 + 6 = 12; modes 8 to 15 fall back to 6.
  return 6 + (mode < 8 ? kByDragMode[mode] : 0);
}

// The frame width for an on-screen edge length while a part is active.
int32_t ActiveFrameWidth(int32_t length) { return length <= 96 ? std::max(0, (length - 48) / 2) : 24; }

}  // namespace

TRect TObj::DrawSelectionWithChildren(TImg* image, const TObj* ancestor, double zx, double zy,
                                      int32_t* frameWidthX, int32_t* frameWidthY) {
  if (ModeFlags().player) return {};
  // Each part on the way must be placed on its parent's current page. Reaching the root without
  // meeting the ancestor also gives an empty result.
  for (TObj* q = this; q != ancestor; q = q->parent)
    if (q->parent == nullptr || q->GetPlacement(q->parent->pageIndex) == nullptr) return {};
  TObj* active = RunService().ActivePart();
  DrawTransform t;
  TRect r = GetBoundsRect(ancestor, zx, zy, &t);
  r = {r.left - 34, r.top - 34, r.right + 34, r.bottom + 34};
  const TRect result = GetTreeBounds(ancestor, zx, zy, false, false);
  // Without an image the call only measures, and the frame widths are not written.
  if (image == nullptr) return result;
  int32_t fx = -8, fy = -8;
  if (active) {
    // The columns of the matrix are the images of the part's axes, so these are the edge lengths
    // as drawn, rotation included. An edge of 80 gives (80 - 48) / 2 = 16, one of 40 gives 0.
    fx = ActiveFrameWidth(static_cast<int32_t>(std::hypot(width * t.toTarget.a, width * t.toTarget.d)));
    fy = ActiveFrameWidth(static_cast<int32_t>(std::hypot(height * t.toTarget.b, height * t.toTarget.e)));
  }
  if (frameWidthX) *frameWidthX = fx;
  if (frameWidthY) *frameWidthY = fy;
  RenderServices& render = RenderService();
  render.DrawSelectionFrame(*this, image, r, t, ancestor, FrameStyle(*this), fx, fx, fy);
  if (const PlacementList* list = PageList(pageIndex))
    for (const auto& k : *list) {
      TObj* c = k->part;
      if (c == nullptr || c->alpha == 0 || IsPenOrPaint(*c)) continue;
      // Hidden clipped children get a frame only when this part is the ancestor or the active
      // part.
      if (c->hidden && c->clipToParent && this != ancestor && this != active) continue;
      DrawTransform ct;
      const TRect cr = c->GetBoundsRect(ancestor, zx, zy, &ct);
      render.DrawSelectionFrame(*c, image, cr, ct, ancestor, FrameStyle(*c), -8, fx, fy);
    }
  return result;
}

}  // namespace quillory
