// Series lines: the polyline of one data series with the layer's dash pattern, width and a colour per
// point, round dots at the points and anti-aliased edges, written straight into the image.
//
// Every loop runs over the pixels the image holds: rows and columns are cut to the image with 64-bit
// ends first, so points far outside it cost no more than points inside.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Img.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"

namespace quillory {
namespace {

uint32_t Byte(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// An edge pixel of weight e (of 256): mixed into an opaque or translucent pixel, or C's colour at alpha e
// on a transparent one.
void Edge(uint32_t& pixel, uint32_t colour, uint32_t e) {
  if ((pixel >> 24) == 0) {
    pixel = (colour & 0xFFFFFF) | (e << 24);
    return;
  }
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((e * Byte(colour, shift) + (256 - e) * Byte(pixel, shift)) / 256) << shift;
  pixel = out;
}

// Dash state of step i of a line of `linetype`.
bool DashOn(int32_t linetype, int64_t i) {
  switch (linetype) {
    case 2:
      return i % 10 < 8;
    case 3:
      return i % 4 < 2;
    case 4: {
      const int64_t m = i % 27;
      return !((m >= 16 && m <= 18) || (m >= 22 && m <= 24));
    }
    case 5: {
      const int64_t m = i % 33;
      return !((m >= 16 && m <= 18) || (m >= 22 && m <= 24) || (m >= 28 && m <= 30));
    }
    default:
      return true;
  }
}

class SeriesPen {
 public:
  SeriesPen(TImg& image, int64_t width, int32_t linetype) : image_(image), c_(width), type_(linetype) {}

  // The round dot: per row, the solid span where a² + b² < c² / 4 is filled, and the rim up to
  // (c + 1)² / 4 is blended pixel by pixel.
  void Dot(int64_t x, int64_t y, uint32_t colour) {
    if (!on_) return;
    const int64_t r = (c_ + 1) / 2;
    const int64_t inner = c_ * c_ / 4, outer = (c_ + 1) * (c_ + 1) / 4;
    const int64_t b0 = std::max<int64_t>(-r, -y), b1 = std::min<int64_t>(r, image_.height() - 1 - y);
    const int64_t a0 = std::max<int64_t>(-r, -x), a1 = std::min<int64_t>(r, image_.width() - 1 - x);
    for (int64_t b = b0; b <= b1; ++b) {
      uint32_t* row = image_.Row(static_cast<int32_t>(y + b)) + x;
      const int64_t solid = std::min(Reach(inner - b * b), r), rim = std::min(Reach(outer - b * b), r);
      const int64_t s0 = std::max(-solid, a0), s1 = std::min(solid, a1);
      if (s0 <= s1) {
        changed_ = changed_ || std::any_of(row + s0, row + s1 + 1, [&](uint32_t p) { return p != colour; });
        std::fill(row + s0, row + s1 + 1, colour);
      }
      for (int64_t a = std::max(-rim, a0); a <= std::min({-solid - 1, int64_t{-1}, a1}); ++a)
        Mix(row[a], colour, 128);
      for (int64_t a = std::max(solid + 1, a0); a <= std::min(rim, a1); ++a) Mix(row[a], colour, 128);
    }
  }

  // Whether any pixel took another value since the pen was made.
  bool Changed() const { return changed_; }

  void Segment(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t colour) {
    const int64_t dx = x2 - x1, dy = y2 - y1;
    const double len = std::sqrt(static_cast<double>(dx) * static_cast<double>(dx) +
                                 static_cast<double>(dy) * static_cast<double>(dy));
    const bool steep = std::llabs(dx) < std::llabs(dy);
    // Along the main axis: start, end, the delta; across: the start.
    const int64_t m1 = steep ? y1 : x1, m2 = steep ? y2 : x2, dm = steep ? dy : dx;
    const int64_t across1 = steep ? x1 : y1, dacross = steep ? dx : dy;
    const int64_t mainExtent = steep ? image_.height() : image_.width();
    const int64_t crossExtent = steep ? image_.width() : image_.height();
    const int64_t E =
        CheckedTrunc64(2.0 * static_cast<double>(c_) * len / static_cast<double>(std::llabs(dm)) - 1);
    const int64_t S = dacross * 1024 / dm;
    const int64_t from = std::clamp<int64_t>(m1, 0, mainExtent - 1),
                  to = std::clamp<int64_t>(m2, 0, mainExtent - 1);
    const int64_t dir = to >= from ? 1 : -1;
    for (int64_t M = from;; M += dir) {
      ++i_;
      on_ = DashOn(type_, i_);
      if (on_) Across(M, 4 * across1 + ((M - m1) * S + 128) / 256, E, crossExtent, steep, colour);
      if (M == to) break;
    }
  }

 private:
  // The largest a >= 0 with a² < limit; -1 when there is none.
  static int64_t Reach(int64_t limit) {
    if (limit <= 0) return -1;
    auto a = static_cast<int64_t>(std::sqrt(static_cast<double>(limit - 1)));
    while (a > 0 && a * a >= limit) --a;
    while ((a + 1) * (a + 1) < limit) ++a;
    return a;
  }

  // The pixels across the line at main position M around the centre C4 (quarter pixels).
  void Across(int64_t M, int64_t C4, int64_t E, int64_t extent, bool steep, uint32_t colour) {
    const int64_t j0 = std::max<int64_t>(C4 / 4 - (E + 1) / 2, 0);
    const int64_t j1 = std::min<int64_t>(C4 / 4 + (E + 1) / 2, extent - 1);
    for (int64_t j = j0; j <= j1; ++j) {
      const int64_t L = std::llabs(C4 - 4 * j) - E;
      if (L >= 3) continue;
      uint32_t& p = steep ? image_.Row(static_cast<int32_t>(M))[j] : image_.Row(static_cast<int32_t>(j))[M];
      if (L < 0) {
        changed_ = changed_ || p != colour;
        p = colour;
      } else {
        Mix(p, colour, static_cast<uint32_t>(256 - (L + 1) * 64));
      }
    }
  }

  void Mix(uint32_t& pixel, uint32_t colour, uint32_t e) {
    const uint32_t before = pixel;
    Edge(pixel, colour, e);
    changed_ = changed_ || pixel != before;
  }

  TImg& image_;
  int64_t c_;
  int32_t type_;
  int64_t i_ = -1;
  bool on_ = true;
  bool changed_ = false;
};

}  // namespace

bool TTableObjData::DrawSeriesLine(TImg& image, const std::vector<int32_t>& points, const TableLayer& layer,
                                   int32_t series) {
  if (layer.linetype == 0 || !image.HasPixels()) return false;
  SeriesPen pen(image, std::max<int64_t>(layer.linewidth, 1), layer.linetype);
  int64_t px = 0, py = 0;
  for (size_t p = 0; p + 1 < points.size(); p += 2) {
    const int64_t a = points[p], b = points[p + 1];
    const int64_t x = horizontal ? b : a, y = horizontal ? a : b;
    const uint32_t colour = LineColor(layer, series, static_cast<int32_t>(p / 2));
    pen.Dot(x, y, colour);
    if (p > 0 && (x != px || y != py)) pen.Segment(px, py, x, y, colour);
    px = x;
    py = y;
  }
  return pen.Changed();
}

}  // namespace quillory
