// The burn-in of a part's drawing into a background picture through the background's transform: bilinear
// samples composited with the straight-alpha over rule, one pixel at a time.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Img.h"
#include "core/Imgpixel.h"

namespace quillory {

uint32_t BurnOver(uint32_t pixel, uint32_t sample) {
  const uint32_t a = sample >> 24;
  if (a == 0) return pixel;
  const uint32_t d = pixel >> 24;
  if (a == 255 || d == 0) return sample;
  uint32_t alpha = 255, weight = a;
  if (d < 255) {
    alpha = 255 - pixel::Div255((255 - a) * (255 - d));
    weight = a * 255 / alpha;
  }
  uint32_t out = alpha << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t s = (sample >> shift) & 0xFF, p = (pixel >> shift) & 0xFF;
    out |= pixel::Div255(weight * s + (255 - weight) * p + 127) << shift;
  }
  return out;
}

namespace {

// The first and last column of a row whose point can land in [min, max) along one axis, one column more
// either side for the rounding (the exact test is made per pixel); hi < lo when none can.
void NarrowColumns(double slope, double at0, double min, double max, double& lo, double& hi) {
  if (std::fabs(slope) < 1e-12) {
    if (at0 < min || at0 >= max) hi = lo - 1;
    return;
  }
  double a = (min - at0) / slope, b = (max - at0) / slope;
  if (a > b) std::swap(a, b);
  lo = std::max(lo, std::floor(a) - 1);
  hi = std::min(hi, std::ceil(b) + 1);
}

}  // namespace

void TImg::BurnSampled(const TImg& sample, const double m[6]) {
  if (!HasPixels() || !sample.HasPixels()) return;
  // Locals, so that the pixel writes cannot make the compiler read them again.
  const double left = sample.placeRect_.left, top = sample.placeRect_.top;
  const double right = sample.placeRect_.right, bottom = sample.placeRect_.bottom;
  const int32_t sw = sample.width_, sh = sample.height_;
  const uint32_t* const pixels = sample.pixels();
  const double m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5];
  for (int32_t row = 0; row < height_; ++row) {
    const double j = placeRect_.top + row;
    double lo = placeRect_.left, hi = placeRect_.right - 1;
    NarrowColumns(m0, m1 * j + m2, left, right, lo, hi);
    NarrowColumns(m3, m4 * j + m5, top, bottom, lo, hi);
    if (lo > hi) continue;
    uint32_t* const out = Row(row) - placeRect_.left;
    const auto first = static_cast<int32_t>(lo), last = static_cast<int32_t>(hi);
    for (int32_t i = first; i <= last; ++i) {
      const double X = m0 * i + m1 * j + m2, Y = m3 * i + m4 * j + m5;
      if (X < left || X >= right || Y < top || Y >= bottom) continue;
      // SampleBilinear at ((X - left) x 1024, (Y - top) x 1024), both non-negative here.
      const auto x = static_cast<int32_t>((X - left) * 1024) + 512;
      const auto y = static_cast<int32_t>((Y - top) * 1024) + 512;
      const int32_t cx = x >> 10, cy = y >> 10;
      uint32_t p[4];
      if (cx >= 1 && cy >= 1 && cx < sw && cy < sh) {
        const uint32_t* above = pixels + static_cast<size_t>(cy - 1) * sw + (cx - 1);
        p[0] = above[0];
        p[1] = above[1];
        p[2] = above[sw];
        p[3] = above[sw + 1];
      } else {
        const auto at = [&](int32_t px, int32_t py) -> uint32_t {
          return (px < 0 || py < 0 || px >= sw || py >= sh) ? 0 : pixels[static_cast<size_t>(py) * sw + px];
        };
        p[0] = at(cx - 1, cy - 1);
        p[1] = at(cx, cy - 1);
        p[2] = at(cx - 1, cy);
        p[3] = at(cx, cy);
      }
      if (((p[0] | p[1] | p[2] | p[3]) >> 24) == 0) continue;  // a transparent sample leaves the pixel
      const uint32_t v = pixel::Mix(p, x & 1023, y & 1023).pixel;
      out[i] = (v >> 24) == 255 ? v : BurnOver(out[i], v);
    }
  }
}

}  // namespace quillory
