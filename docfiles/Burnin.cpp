// The burn-in of the draw-onto-parent mode: sampling a part's drawing into a background part's picture.
#include "docfiles/Burnin.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "board/Geometry.h"
#include "core/Img.h"

namespace quillory {

uint32_t CompositeSampleOver(uint32_t pixel, uint32_t sample) {
  const uint32_t a = sample >> 24;
  if (a == 0) return pixel;
  const uint32_t d = pixel >> 24;
  // With a zero `a` or `d` already handled, the divisor `alpha` below cannot be 0.
  if (a == 255 || d == 0) return sample;
  uint32_t alpha = 255, weight = a;
  if (d < 255) {
    // Both layers are translucent: `weight` is the sample's share of the combined alpha. With a =
    // d = 128, alpha is 255 - 63 = 192 and weight 170. Alpha never drops below `a`, so weight
    // stays within 255 and the unsigned 255 - weight cannot wrap.
    alpha = 255 - ((255 - a) * (255 - d)) / 255;
    weight = a * 255 / alpha;
  }
  uint32_t out = alpha << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t s = (sample >> shift) & 0xFF, p = (pixel >> shift) & 0xFF;
    // Adding 127 rounds to nearest: weight 170 with s = 200, p = 100 gives 167, where plain
    // division gives 166.
    out |= ((weight * s + (255 - weight) * p + 127) / 255) << shift;
  }
  return out;
}

void BurnSampleInto(TImg& picture, const TImg& sample, const Affine& toSample) {
  if (!picture.HasPixels() || !sample.HasPixels()) return;
  const TRect& s = sample.placeRect();
  const TRect& box = picture.placeRect();
  for (int32_t row = 0; row < picture.height(); ++row) {
    const double j = box.top + row;
    // The columns whose point lands in the sample: where both coordinates lie inside, one more column
    // either side for the rounding; the exact test below decides.
    double lo = box.left, hi = box.right - 1;
    // Solves min <= slope * i + at0 < max for column i and intersects the result with lo..hi.
    // Slope 0.5, at0 0 and range 10 to 20 give 20..40, widened to 19..41.
    const auto narrow = [&](double slope, double at0, double min, double max) {
      if (std::fabs(slope) < 1e-12) {
        // A flat coordinate is the same for the whole row, so it keeps every column or empties the
        // range; a later call cannot reopen it.
        if (at0 < min || at0 >= max) hi = lo - 1;
        return;
      }
      double a = (min - at0) / slope, b = (max - at0) / slope;
      if (a > b) std::swap(a, b);
      lo = std::max(lo, std::floor(a) - 1);
      hi = std::min(hi, std::ceil(b) + 1);
    };
    narrow(toSample.a, toSample.b * j + toSample.c, s.left, s.right);
    narrow(toSample.d, toSample.e * j + toSample.f, s.top, s.bottom);
    if (lo > hi) continue;
    uint32_t* out = picture.Row(row);
    for (auto i = static_cast<int32_t>(lo); i <= static_cast<int32_t>(hi); ++i) {
      const double X = toSample.a * i + toSample.b * j + toSample.c;
      const double Y = toSample.d * i + toSample.e * j + toSample.f;
      if (X < s.left || X >= s.right || Y < s.top || Y >= s.bottom) continue;
      // The test above keeps both offsets non-negative, so the cast rounds down: 2.5 becomes 2560.
      const BilinearSample v = sample.SampleBilinear(static_cast<int32_t>((X - s.left) * 1024),
                                                     static_cast<int32_t>((Y - s.top) * 1024));
      uint32_t& pixel = out[i - box.left];
      pixel = CompositeSampleOver(pixel, v.pixel);
    }
  }
}

}  // namespace quillory
