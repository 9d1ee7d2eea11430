// The scissors' mask operations and the hide part's cover (see Cutmask.h).
#include "whiteboard/Cutmask.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "board/Obj.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "render/Render.h"

namespace quillory {
namespace {

// Fixed-point coefficients stay below 2^30 so that a sum of three products with 32-bit coordinates
// cannot leave 64 bits.
constexpr double kFixedLimit = 1073741824.0;

// trunc(value * one), or false when the value is not finite or too large for the fixed-point sums.
bool CutFixed(double value, double one, int64_t& out) {
  const double v = value * one;
  // The limit is tested while the value is still a double, because converting one that does not
  // fit the integer type is undefined. The largest coefficient depends on the scale: below 1048576
  // for 1024, below 262144 for 4096.
  if (!std::isfinite(v) || std::fabs(v) >= kFixedLimit) return false;
  out = static_cast<int64_t>(v);
  return true;
}

// Keeps the order a to f, so out[0..2] give x and out[3..5] give y. On false `out` may be partly
// written and must not be used.
bool CutFixedAffine(const Affine& m, double one, int64_t out[6]) {
  const double v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  for (int i = 0; i < 6; ++i)
    if (!CutFixed(v[i], one, out[i])) return false;
  return true;
}

// The box of the pixels with non-zero alpha in placement coordinates; empty when there are none.
TRect CutOpaqueBox(const TImg& image) {
  const TRect& r = image.placeRect();
  // The box starts inside out, so the first visible pixel sets all four sides. Right and bottom
  // are exclusive, hence the + 1: a single visible pixel at (3, 4) gives left 3, top 4, right 4,
  // bottom 5.
  TRect box{r.right, r.bottom, r.left, r.top};
  for (int32_t y = 0; y < image.height(); ++y) {
    const uint32_t* row = image.Row(y);
    for (int32_t x = 0; x < image.width(); ++x)
      if ((row[x] >> 24) != 0) {
        box.left = std::min(box.left, r.left + x);
        box.right = std::max(box.right, r.left + x + 1);
        box.top = std::min(box.top, r.top + y);
        box.bottom = std::max(box.bottom, r.top + y + 1);
      }
  }
  return box.IsEmpty() ? TRect{} : box;
}

// The pixels of `box` (inside the source's rectangle) in a new image; none when it cannot be made.
std::unique_ptr<TImg> CutCopyBox(const TImg& source, const TRect& box) {
  auto out = TImg::CreateInRect(box.left, box.top, box.right, box.bottom);
  if (!out->HasPixels()) return nullptr;
  const TRect& r = source.placeRect();
  // Nothing is clipped here: a box reaching beyond the source's rectangle would read outside its
  // rows.
  for (int32_t y = box.top; y < box.bottom; ++y)
    std::copy_n(source.Row(y - r.top) + (box.left - r.left), box.Width(), out->Row(y - box.top));
  return out;
}

// Widens [lo, hi) toward 16 within [min, max), one step on each side at a time, at most 16 steps.
void CutWidenSpan(int32_t& lo, int32_t& hi, int32_t min, int32_t max) {
  // With room on both sides the span grows by 2 a step, so [10, 13) within [0, 100) ends as [3,
  // 20), 17 wide. At a limit just the other side moves, and a range narrower than 16 is filled
  // completely.
  for (int step = 0; step < 16 && hi - lo < 16; ++step) {
    if (lo > min) --lo;
    if (hi < max) ++hi;
  }
}

// Whether the mask positions around (x, y), two either way, are all inside.
bool CutDeepInside(const CutMaskPlane& mask, int64_t x, int64_t y) {
  // The neighbours may run off the plane, where InsideAt answers false, so a position less than
  // two away from the mask's edge is never deep inside.
  for (int64_t j = y - 2; j <= y + 2; ++j)
    for (int64_t i = x - 2; i <= x + 2; ++i)
      if (!mask.InsideAt(i, j)) return false;
  return true;
}

// A transform that can be computed with: finite and invertible both ways.
bool CutTransformUsable(const DrawTransform& t) {
  for (const Affine* m : {&t.toLocal, &t.toTarget}) {
    for (double v : {m->a, m->b, m->c, m->d, m->e, m->f})
      if (!std::isfinite(v)) return false;
    // A determinant near zero means the transform flattens the plane to a line or a point, and
    // nothing could be mapped back through it.
    if (std::fabs(m->a * m->e - m->b * m->d) <= 1e-10) return false;
  }
  return true;
}

// The part's transform relative to the board part at the zoom and its tree bounds there.
bool CutPartGeometry(TObj& boardPart, TObj& part, double rx, double ry, DrawTransform& t, TRect& bounds) {
  part.GetBoundsRect(&boardPart, rx, ry, &t);
  bounds = part.GetTreeBounds(&boardPart, rx, ry, false, false);
  return CutTransformUsable(t);
}

// Mixes each colour channel with weight k of 255, rounding down; k must lie in 0..255. With 200
// over 100 and k = 128 the channel is 38300 / 255 = 150. The result is opaque whatever alpha the
// inputs have.
uint32_t CutMix(uint32_t over, uint32_t under, int32_t k) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t o = (over >> shift) & 0xFF, u = (under >> shift) & 0xFF;
    out |= static_cast<uint32_t>((o * k + u * (255 - k)) / 255) << shift;
  }
  return out;
}

}  // namespace

std::unique_ptr<TImg> CutImageByMask(const CutMaskPlane& mask, TImg& image, double mx, double my, bool trim,
                                     uint32_t boardColour) {
  int64_t fx = 0, fy = 0;
  if (!mask.Exists() || !image.HasPixels() || !CutFixed(mx, 1024, fx) || !CutFixed(my, 1024, fy))
    return nullptr;
  // The copy is made before the image is touched, so a copy that cannot be made changes nothing.
  auto inside = TImg::CreateCopy(image);
  if (!inside || !inside->HasPixels()) return nullptr;
  const TRect r = image.placeRect();
  const int64_t halfW = mask.width / 2, halfH = mask.height / 2;
  // Each pixel is zeroed in exactly one of the two images, so what the image loses the copy keeps.
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // Image coordinates are centred while mask rows count from 0, hence halfH. The division
    // truncates toward zero: with my = 1.5, fy is 1536, and y = -3 gives -4608 / 1024 = -4, which
    // is row 46 of a mask 100 high.
    const int64_t row = int64_t{y} * fy / 1024 + halfH;
    uint32_t* outsidePixels = image.Row(y - r.top);
    uint32_t* insidePixels = inside->Row(y - r.top);
    for (int32_t x = r.left; x < r.right; ++x) {
      const int64_t column = int64_t{x} * fx / 1024 + halfW;
      if (mask.InsideAt(column, row))
        outsidePixels[x - r.left] = 0;
      else
        insidePixels[x - r.left] = 0;
    }
  }
  TRect box = CutOpaqueBox(*inside);
  // Every pixel cleared from the image so far had zero alpha, so giving up here takes nothing
  // visible from it.
  if (box.IsEmpty()) return nullptr;
  if (!trim) box = r;
  CutWidenSpan(box.left, box.right, r.left, r.right);
  CutWidenSpan(box.top, box.bottom, r.top, r.bottom);
  auto piece = CutCopyBox(*inside, box);
  if (!piece) return nullptr;
  const uint32_t colourBits = boardColour & 0x00FFFFFFu;
  uint32_t* p = piece->pixels();
  // Just the colour bits are set and alpha stays 0, so the margin and the cut-away area remain
  // invisible; partly transparent pixels keep their own colour.
  for (size_t i = 0, n = static_cast<size_t>(piece->width()) * piece->height(); i < n; ++i)
    if ((p[i] >> 24) == 0) p[i] = colourBits;
  return piece;
}

std::unique_ptr<TImg> EraseCutFromImage(const CutMaskPlane& mask, std::unique_ptr<TImg> picture,
                                        const TRect& box, const Affine& toBoard, int32_t boardWidth,
                                        int32_t boardHeight, bool crop) {
  int64_t m[6];
  if (!mask.Exists() || !picture || !picture->HasPixels() || boardWidth <= 0 || boardHeight <= 0 ||
      !CutFixedAffine(toBoard, 128, m))
    return picture;
  const TRect r = picture->placeRect();
  // bx and by can already need nearly 64 bits, so the product with the mask size is taken in 128.
  const __int128 w = mask.width, h = mask.height;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* row = picture->Row(y - r.top);
    for (int32_t x = r.left; x < r.right; ++x) {
      const int64_t bx = m[0] * x + m[1] * y + m[2], by = m[3] * x + m[4] * y + m[5];
      // bx is in 1/128 board units; w * 64 adds half the mask's width in the same unit and 64
      // rounds. With an identity transform, x = 10, a board 100 wide and a mask 200 wide: (2560 +
      // 12800 + 64) / 128 = 120. These positions count from the mask's corner, and so does `box`
      // here.
      const int64_t column = static_cast<int64_t>((bx * w / boardWidth + w * 64 + 64) / 128);
      const int64_t line = static_cast<int64_t>((by * h / boardHeight + h * 64 + 64) / 128);
      if (column < box.left || column >= box.right || line < box.top || line >= box.bottom) continue;
      // Alpha alone is cleared, so the colour bits survive under the erased area.
      if (CutDeepInside(mask, column, line)) row[x - r.left] &= 0x00FFFFFFu;
    }
  }
  if (!crop) return picture;
  const TRect opaque = CutOpaqueBox(*picture);
  if (opaque.IsEmpty()) return picture;
  auto cropped = CutCopyBox(*picture, opaque);
  // When the smaller image cannot be made, the erased picture is returned at its full size rather
  // than lost.
  return cropped ? std::move(cropped) : std::move(picture);
}

CutClass ClassifyRenderedByMask(const CutMaskPlane& mask, const TRect& box, const TImg& rendered,
                                const DrawTransform& t) {
  int64_t toPart[6], toMask[6];
  if (!mask.Exists() || !rendered.HasPixels() || !CutTransformUsable(t) ||
      !CutFixedAffine(t.toLocal, 4096, toPart) || !CutFixedAffine(t.toTarget, 4096, toMask))
    return ccNone;
  const TRect& r = rendered.placeRect();
  bool opaqueOutside = false;
  // This pass looks for visible pixels that land outside `box`, which the walk over the box below
  // cannot see. One position of slack is allowed against rounding: for a box from 10 to 20,
  // columns 9 to 21 pass.
  for (int32_t y = r.top; y < r.bottom && !opaqueOutside; ++y) {
    const uint32_t* row = rendered.Row(y - r.top);
    for (int32_t x = r.left; x < r.right; ++x) {
      if ((row[x - r.left] >> 24) == 0) continue;
      const int64_t column = (toMask[0] * x + toMask[1] * y + toMask[2]) / 4096;
      const int64_t line = (toMask[3] * x + toMask[4] * y + toMask[5]) / 4096;
      if (column < box.left - 1 || column > box.right + 1 || line < box.top - 1 || line > box.bottom + 1) {
        opaqueOutside = true;
        break;
      }
    }
  }
  // Maps a centred mask position back into the part's frame and tells whether a visible pixel lies
  // there; positions beyond the rendered image count as transparent.
  auto opaqueAt = [&](int64_t column, int64_t line) {
    const int64_t px = (toPart[0] * column + toPart[1] * line + toPart[2]) / 4096;
    const int64_t py = (toPart[3] * column + toPart[4] * line + toPart[5]) / 4096;
    if (px < r.left || px >= r.right || py < r.top || py >= r.bottom) return false;
    return (rendered.Row(static_cast<int32_t>(py - r.top))[px - r.left] >> 24) != 0;
  };
  bool hit = false;
  const int64_t halfW = mask.width / 2, halfH = mask.height / 2;
  for (int64_t line = box.top; line < box.bottom && !(hit && opaqueOutside); ++line)
    for (int64_t column = box.left; column < box.right; ++column) {
      // `box` is centred but the mask is indexed from its corner, so half the size is added for
      // the mask and not for opaqueAt.
      if (mask.InsideAt(column + halfW, line + halfH)) {
        if (!hit) hit = opaqueAt(column, line);
      } else if (!opaqueOutside) {
        opaqueOutside = opaqueAt(column, line);
      }
      if (hit && opaqueOutside) break;
    }
  if (!hit) return ccNone;
  return opaqueOutside ? ccPartly : ccWhole;
}

CutClass ClassifyPartByMask(const CutMaskPlane& mask, const TRect& box, TObj& part, const DrawTransform& t) {
  if (!mask.Exists() || !CutTransformUsable(t)) return ccNone;
  const TRect bounds = part.GetTreeBounds(&part, 1, 1, false, false);
  if (bounds.IsEmpty()) return ccNone;
  auto rendered = TImg::CreateInRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
  if (!rendered->HasPixels()) return ccNone;
  // Hidden children shown only inside their parent are not what the user sees of the part on the board.
  std::vector<TObj*> shownUnder;
  if (const PlacementList* list = part.PageList(part.pageIndex))
    for (const auto& placement : *list)
      if (placement && placement->part && placement->part->hidden && placement->part->clipToParent) {
        // The flag is noted before it is cleared, so that exactly these children get it back after
        // the drawing. Do not return between the two loops, or they would stay changed.
        shownUnder.push_back(placement->part);
        placement->part->clipToParent = false;
      }
  DrawTreeToImage(part, part, *rendered, part.pagePos, 1, 1);
  for (TObj* child : shownUnder) child->clipToParent = true;
  return ClassifyRenderedByMask(mask, box, *rendered, t);
}

void RaiseCutResolution(TObj& boardPart, TObj& part, const CutMaskPlane& mask, const TRect& box, double rx,
                        double ry, double& sx, double& sy) {
  // Returning before the loop at the end is what leaves out the children as well.
  if (part.hidden || part.GetEffectiveAlpha(&boardPart) == 0) return;
  switch (part.kind) {
    case kindPen:
    case kindPaint:
    case kindFigure:
    case kindRecording:
    case kindSound:
    case kindMidi:
      // This leaves the switch, not the function, so the children are still visited; so do the
      // breaks in the default case.
      break;
    default: {
      DrawTransform t;
      TRect bounds;
      if (!CutPartGeometry(boardPart, part, rx, ry, t, bounds)) break;
      const TRect meet = Intersect(bounds, box);
      if (meet.IsEmpty() || ClassifyPartByMask(mask, meet, part, t) == ccNone) break;
      const Affine& m = t.toLocal;
      // The coefficients are part pixels per mask pixel, and times rx they are part pixels per
      // board unit: a = 3 with rx = 2 asks for 6. The maximum includes the old value, so the order
      // of visiting parts does not matter.
      sx = std::max({sx, std::fabs(m.a) * rx, std::fabs(m.d) * rx});
      sy = std::max({sy, std::fabs(m.b) * ry, std::fabs(m.e) * ry});
    }
  }
  if (const PlacementList* list = part.PageList(part.pageIndex))
    for (const auto& placement : *list)
      if (placement && placement->part)
        RaiseCutResolution(boardPart, *placement->part, mask, box, rx, ry, sx, sy);
}

int32_t HideCoverAlpha(int32_t level) { return HideAlphaTable[std::clamp(level, 0, 7)]; }

void PaintHideCover(TImg& cover, const HideCoverSource& source, const CutMaskPlane& mask, double mx,
                    double my, double originX, double originY) {
  const uint32_t opaqueColour = 0xFF000000u | (source.colour & 0x00FFFFFFu);
  // The rectangles must be equal because the rows of background and cover are read with the same
  // indexes.
  const bool usable = mask.Exists() && std::isfinite(mx) && std::isfinite(my) && std::isfinite(originX) &&
                      std::isfinite(originY) && source.background && source.background->HasPixels() &&
                      source.background->placeRect() == cover.placeRect();
  if (!usable) {
    cover.Fill(opaqueColour);
    return;
  }
  const int32_t k = HideCoverAlpha(source.level);
  // A top layer of another rectangle cannot be indexed alike; the background then supplies the
  // alphas, and as it is opaque the tint is even.
  const TImg* alphaSource = source.topLayer && source.topLayer->placeRect() == cover.placeRect()
                                ? source.topLayer
                                : source.background;
  for (int32_t i = 0; i < cover.height(); ++i) {
    uint32_t* out = cover.Row(i);
    const uint32_t* under = source.background->Row(i);
    const uint32_t* alphas = alphaSource->Row(i);
    const double line = std::trunc(i * my + originY);
    for (int32_t j = 0; j < cover.width(); ++j) {
      const double column = std::trunc(j * mx + originX);
      // The range is tested on the doubles, before they are converted to integers.
      if (std::fabs(column) > kFixedLimit || std::fabs(line) > kFixedLimit ||
          !mask.InsideAt(static_cast<int64_t>(column), static_cast<int64_t>(line))) {
        out[j] = 0;
        continue;
      }
      int32_t mix = k;
      // The top layer's alpha scales the strength: alpha 128 at level 4 (k = 128) gives 128 * 128
      // / 255 = 64. Where it is 0 the background pixel is copied as it is.
      if (source.transparentPen && k != 0) mix = static_cast<int32_t>(alphas[j] >> 24) * k / 255;
      out[j] = mix == 0 ? under[j] : CutMix(opaqueColour, under[j], mix);
    }
  }
}

}  // namespace quillory
