#include "render/Frames.h"

#include <algorithm>
#include <cmath>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "render/Render.h"
#include "shell/Services.h"
#include "tables/Services.h"

namespace quillory {

namespace {

// One target pixel in the frame's fixed point: 14 fractional bits.
constexpr int64_t kOne = 16384;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A double truncated toward zero and held within +-limit (NaN counts 0), so that the fixed-point sums of
// the frame test stay inside 64 bits at any zoom.
int64_t Truncated(double value, double limit) {
  if (std::isnan(value)) return 0;
  return static_cast<int64_t>(std::clamp(value, -limit, limit));
}

// The linear coordinate of one part axis over target pixels, u = f0 x + f1 y + f2, and its measures.
struct FrameAxis {
  int64_t f0 = 0, f1 = 0, f2 = 0;
  int64_t half = 0;   // half the part's side
  int64_t pixel = 0;  // one target pixel along the part's own axis

  // k target pixels across the edges this coordinate measures.
  int64_t Across(int64_t k) const {
    return Truncated(std::hypot(static_cast<double>(k * f0), static_cast<double>(k * f1)), 0x1p62);
  }
  // n / 2 pixels across, with the components halved before the length is taken.
  int64_t HalfAcross(int64_t n) const {
    return Truncated(std::hypot(static_cast<double>(n * f0 / 2), static_cast<double>(n * f1 / 2)), 0x1p62);
  }
};

// From the axis's three target-to-part coefficients, its two part-to-target scale and turn entries and
// the part's side along it.
FrameAxis MakeAxis(double c0, double c1, double c2, double scaleA, double scaleB, int32_t side) {
  FrameAxis axis;
  axis.f0 = Truncated(c0 * kOne, 0x1p30);
  axis.f1 = Truncated(c1 * kOne, 0x1p30);
  axis.f2 = Truncated(c2 * kOne, 0x1p60);
  axis.half = int64_t{side} * kOne / 2;
  const double length = std::hypot(scaleA, scaleB);
  axis.pixel = length == 0 ? kOne : Truncated(kOne / length, 0x1p62);
  return axis;
}

// Frame colour C at opacity w over the pixel: per channel (A T + w C) / (A + w), alpha max(A, w).
uint32_t Blend(uint32_t pixel, uint32_t colour, uint32_t w) {
  const uint32_t a = pixel >> 24;
  uint32_t out = std::max(a, w) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t t = (pixel >> shift) & 0xFF;
    const uint32_t c = (colour >> shift) & 0xFF;
    out |= (a * t + w * c) / (a + w) << shift;
  }
  return out;
}

// The band of n pixels inside the part's edge: its inner half white, its outer half in the frame colour.
struct BandFrame {
  int64_t hw, hh, iu, iv, mu, mv;
  uint32_t colour, w;

  BandFrame(const FrameAxis& u, const FrameAxis& v, int64_t n, uint32_t colour, uint32_t w)
      : hw(u.half),
        hh(v.half),
        iu(u.half - u.Across(n)),
        iv(v.half - v.Across(n)),
        mu(iu + u.HalfAcross(n)),
        mv(iv + v.HalfAcross(n)),
        colour(colour),
        w(w) {}

  void Apply(uint32_t& pixel, int64_t au, int64_t av) const {
    if (au >= hw || av >= hh || (au < iu && av < iv)) return;
    pixel = Blend(pixel, au < mu && av < mv ? kWhite : colour, w);
  }
};

// The frame of the selected part: a band from c pixels inside to 24 outside the edge, white corner
// handles with the edge line across them, and a centre cross.
struct HandleFrame {
  int64_t ou, ov, ou1, ov1, iu, iv, iu2, iv2, cu, cv, eu0, eu1, ev0, ev1, p, q;
  uint32_t colour, w, mask;

  HandleFrame(const FrameAxis& u, const FrameAxis& v, int64_t c, int64_t e, uint32_t colour, uint32_t w)
      : ou(u.half + u.Across(24)),
        ov(v.half + v.Across(24)),
        ou1(ou - u.Across(1)),
        ov1(ov - v.Across(1)),
        iu(u.half - u.Across(c)),
        iv(v.half - v.Across(e)),
        iu2(iu - u.Across(2)),
        iv2(iv - v.Across(2)),
        cu(u.Across(c)),
        cv(v.Across(e)),
        eu0(u.half - u.Across(1)),
        eu1(u.half + u.Across(1)),
        ev0(v.half - v.Across(1)),
        ev1(v.half + v.Across(1)),
        p(u.pixel),
        q(v.pixel),
        colour(colour),
        w(w),
        mask(ShellService().LayeredHitMask()) {}

  void Apply(uint32_t& pixel, int64_t au, int64_t av) const {
    if (au >= ou || av >= ov) return;
    if (au < iu && av < iv && au > p && av > q) {
      pixel |= mask;
      return;
    }
    const bool handle = au < ou1 && av < ov1 && au > iu2 && av > iv2 && au > cu && av > cv;
    if (!handle) {
      pixel = Blend(pixel, colour, w);
      return;
    }
    pixel = Blend(pixel, kWhite, w);
    if ((au > eu0 && au < eu1) || (av > ev0 && av < ev1)) pixel = Blend(pixel, colour, w);
  }
};

// Calls frame.Apply on every pixel of the clip with |u| and |v| of its centre.
template <class Frame>
void Sweep(TImg& image, const TRect& clip, const FrameAxis& u, const FrameAxis& v, const Frame& frame) {
  const TRect& place = image.placeRect();
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    uint32_t* row = image.Row(y - place.top);
    int64_t pu = u.f0 * clip.left + u.f1 * y + u.f2;
    int64_t pv = v.f0 * clip.left + v.f1 * y + v.f2;
    for (int32_t x = clip.left; x < clip.right; ++x, pu += u.f0, pv += v.f0)
      frame.Apply(row[x - place.left], pu < 0 ? -pu : pu, pv < 0 ? -pv : pv);
  }
}

// The rectangle grown by one pixel and cut to the image.
TRect GrownClip(const TRect& rect, const TRect& place) {
  const auto grow = [](int32_t value, int32_t by) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} + by, INT32_MIN, INT32_MAX));
  };
  return Intersect({grow(rect.left, -1), grow(rect.top, -1), grow(rect.right, 1), grow(rect.bottom, 1)},
                   place);
}

}  // namespace

uint32_t FrameColour(const TObj& part) {
  const bool action = part.anim.mouseModes != 0 || (part.kind == kindTable && part.kindData &&
                                                    TablesService().IsInputEnabled(*part.kindData));
  const int32_t drag = part.anim.dragFlags & 0x0F;
  const bool draggable = drag >= 1 && drag <= 5;
  if (draggable) return action ? 0xFFFF00FF : 0xFF0000FF;
  return action ? 0xFFFF0000 : 0xFF000000;
}

void DrawSelectionFrame(const TObj& part, TImg* image, const TRect& rect, const DrawTransform& t,
                        int32_t mode, int32_t width, int32_t handleWidth, int32_t handleHeight) {
  if (image == nullptr || !image->HasPixels()) return;
  const TRect clip = GrownClip(rect, image->placeRect());
  if (clip.IsEmpty()) return;
  const Affine& a = t.toLocal;
  const Affine& m = t.toTarget;
  const FrameAxis u = MakeAxis(a.a, a.b, a.c, m.a, m.d, part.width);
  const FrameAxis v = MakeAxis(a.d, a.e, a.f, m.b, m.e, part.height);
  const uint32_t colour = FrameColour(part);
  const uint32_t w = mode == 5 ? 192 : 48;
  if (width < 0) {
    const uint32_t band = mode >= 6 && mode <= 10 ? std::min<uint32_t>(2 * w, 255) : w;
    Sweep(*image, clip, u, v, BandFrame(u, v, -int64_t{width}, colour, band));
  } else {
    Sweep(*image, clip, u, v, HandleFrame(u, v, handleWidth, handleHeight, colour, w));
  }
}

void TreeRenderServices::DrawSelectionFrame(TObj& part, TImg* image, const TRect& rect,
                                            const DrawTransform& t, const TObj*, int32_t style, int32_t band,
                                            int32_t frameWidthX, int32_t frameWidthY) {
  quillory::DrawSelectionFrame(part, image, rect, t, style, band, frameWidthX, frameWidthY);
}

}  // namespace quillory
