// The pie chart: one ring per shown column, one slice per shown row in proportion to the absolute
// values, filled by colour or by picture tiles, with anti-aliased slice edges, ring outlines and titles.
//
// Every per-pixel loop runs over its box clipped to the image first, so a huge radius or line width
// costs no more than the image's pixels.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"

namespace quillory {
namespace {

// The slope that stands for a vertical boundary.
constexpr int64_t kVertical = 16777216;
// Picture tiles of one ring may use at most this many pixels together.
constexpr int64_t kTilePixelBudget = int64_t{1} << 24;
// A running fraction this close to a full turn records no further boundary.
constexpr double kFullTurn = 0.999999999;

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// `colour` over `pixel` with `coverage` of 256: an opaque or partly opaque pixel is blended and made
// opaque; a transparent one takes the colour with the coverage as alpha.
uint32_t Cover(uint32_t pixel, uint32_t colour, uint32_t coverage) {
  if ((pixel >> 24) == 0) return (colour & 0xFFFFFF) | (coverage << 24);
  uint32_t out = kOpaque;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((coverage * Channel(colour, shift) + (256 - coverage) * Channel(pixel, shift)) / 256) << shift;
  return out;
}

// The slope of a boundary's outer point seen from the centre, in 1/4096; a vertical one is kVertical,
// negative when it points up.
int64_t SlopeOf(int64_t dx, int64_t dy) {
  if (dx == 0) return dy <= 0 ? -kVertical : kVertical;
  return dy * 4096 / dx;
}

// The running maximum of the slopes: the number of leading slopes at most s is the number of running
// maxima at most s, which a binary search finds.
std::vector<int64_t> RunningMaxima(std::vector<int64_t> slopes) {
  for (size_t i = 1; i < slopes.size(); ++i) slopes[i] = std::max(slopes[i], slopes[i - 1]);
  return slopes;
}

int64_t LeadingAtMost(const std::vector<int64_t>& maxima, int64_t s) {
  return std::upper_bound(maxima.begin(), maxima.end(), s) - maxima.begin();
}

// The pixel boundaries of a ring at the running fractions `fractions`.
std::vector<TTableObjData::PieBoundary> BoundariesAt(const std::vector<double>& fractions, int32_t cx,
                                                     int32_t cy, int32_t ri, int32_t ro) {
  std::vector<TTableObjData::PieBoundary> out;
  out.reserve(fractions.size());
  for (const double f : fractions) {
    const double a = f * 2 * std::numbers::pi - std::numbers::pi / 2;
    const double c = std::cos(a), s = std::sin(a);
    out.push_back({CheckedTrunc(c * ri + cx + 0.5), CheckedTrunc(s * ri + cy + 0.5),
                   CheckedTrunc(c * ro + cx + 0.5), CheckedTrunc(s * ro + cy + 0.5)});
  }
  return out;
}

}  // namespace

void TTableObjData::DrawPieChart(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 const TableSettings& s, const TableLayer& layer, const ShownRows* rows,
                                 int32_t count) {
  const TRect area = CutByDisplayPercent(layer, left, top, right, bottom, false);
  const int64_t w = int64_t{area.right} - area.left, h = int64_t{area.bottom} - area.top;
  AddDrawnRect(area.left, area.top, area.right, area.bottom);
  if (w <= 0 || h <= 0 || count <= 0 || colcount == 0) return;
  DrawWall(image, layer, area.left, area.top, area.right, area.bottom, -1);
  const TRect& p = image.placeRect();
  const int64_t L = int64_t{area.left} - p.left, T = int64_t{area.top} - p.top;
  const auto shownRow = [&](int32_t k) { return rows ? (*rows)[static_cast<size_t>(k)] : firstrow + k; };

  const int64_t R = std::min(w, h) / 2 - (int64_t{layer.linewidth} / 2 + 2);
  int64_t r0 = int64_t{layer.ydispaxispos} * R / 100;
  if (r0 >= R) r0 = R - 1;
  const int32_t cx = CheckedNarrow(L + w / 2), cy = CheckedNarrow(T + h / 2);
  const int64_t n = int64_t{lastcol} - firstcol + 1;
  // A radius below one pixel leaves no ring to fill or outline.
  if (R >= 1) {
    for (int32_t i = firstcol; i <= lastcol; ++i) {
      const int32_t ri = CheckedNarrow(r0 + (R - r0) * (int64_t{lastcol} - i) / n);
      const int32_t ro = CheckedNarrow(r0 + (R - r0) * (int64_t{lastcol} - i + 1) / n);
      double sum = 0;
      for (int32_t k = 0; k < count; ++k) sum += std::fabs(GetCellValue(i, shownRow(k)));
      CheckedFinite(sum);
      if (sum < 1e-10) sum = 1e-10;
      if (count == 1) sum = 1.0;
      std::vector<double> fractions;
      double f = 0;
      for (int32_t k = 0; k < count; ++k) {
        if (f < kFullTurn) fractions.push_back(f);
        f += std::fabs(CheckedDiv(GetCellValue(i, shownRow(k)), sum));
      }
      if (count == 1 && f < kFullTurn) fractions.push_back(f);
      const std::vector<PieBoundary> boundaries = BoundariesAt(fractions, cx, cy, ri, ro);
      FillPieRing(image, boundaries, layer, i - firstcol, cx, cy, ri, ro);
      DrawPieEdges(image, boundaries, layer);
    }
    DrawRing(image, cx, cy, CheckedNarrow(R), layer);
    if (r0 != 0) DrawRing(image, cx, cy, CheckedNarrow(r0), layer);
    for (int64_t k = 1; k < n; ++k) DrawRing(image, cx, cy, CheckedNarrow((R - r0) * k / n + r0), layer);
  }

  const std::string xtitle = TrimmedText(layer.xtitle), ytitle = TrimmedText(layer.ytitle);
  if (xtitle.empty() && ytitle.empty()) return;
  TableTextMask& mask = GetMaskBitmap();
  mask.Begin(image.width(), image.height(), s);
  if (!xtitle.empty()) {
    const int64_t size = layer.xtitlesize == 0 ? 20 : layer.xtitlesize;
    mask.SetFontHeight(CheckedNarrow(-(96 * 2 * size / 72)));
    const int64_t tw = mask.TextWidth(xtitle);
    const int64_t y = T - size - s.framelinewidth - 4;
    mask.DrawText(CheckedNarrow(2 * L + (2 * w - tw) / 2), CheckedNarrow(2 * y), xtitle);
  }
  if (!ytitle.empty()) {
    const int64_t size = layer.ytitlesize == 0 ? 20 : layer.ytitlesize;
    mask.SetFontHeight(CheckedNarrow(-(96 * 2 * size / 72)));
    const int64_t tw = mask.TextWidth(ytitle);
    const int64_t x = L - size - s.framelinewidth - 5;
    mask.DrawTextUpwards(CheckedNarrow(2 * x), CheckedNarrow(2 * T + (2 * h - tw) / 2), ytitle);
  }
  mask.BlendInto(image, s.fontcolor);
}

void TTableObjData::FillPieRing(TImg& image, const std::vector<PieBoundary>& boundaries,
                                const TableLayer& layer, int32_t ring, int32_t cx, int32_t cy, int32_t ri,
                                int32_t ro) {
  if (layer.imgtype == 0 || !image.HasPixels() || ro < 0) return;
  // Picture tiles of m x m pixels: one per page of the child when colours change, else one.
  TObj* child = layer.imgtype >= 2 ? ChildNamed(layer.imgname) : nullptr;
  std::vector<std::unique_ptr<TImg>> tiles;
  const int64_t m = layer.imgsize == 0 ? 1 : layer.imgsize;
  if (child != nullptr) {
    const int64_t pages = colorbyrow || colorbyseries ? std::max(child->PageCount(), 1) : 1;
    if (m <= 0 || m > kTilePixelBudget / m / pages) throw std::bad_alloc();
    for (int64_t k = 0; k < pages; ++k) {
      auto tile = std::make_unique<TImg>(static_cast<int32_t>(m), static_cast<int32_t>(m));
      if (!tile->HasPixels()) throw std::bad_alloc();
      const double page = pages == 1 ? child->pagePos : static_cast<double>(k);
      DrawPartInRect(*child, *tile, 0, 0, static_cast<int32_t>(m), static_cast<int32_t>(m), page, true);
      tiles.push_back(std::move(tile));
    }
  }

  // Right-half boundaries lead up to the first whose outer point lies left of the centre.
  std::vector<int64_t> right, left;
  size_t b = 0;
  for (; b < boundaries.size() && boundaries[b].x2 >= cx; ++b)
    right.push_back(SlopeOf(int64_t{boundaries[b].x2} - cx, int64_t{boundaries[b].y2} - cy));
  for (; b < boundaries.size(); ++b) {
    // A boundary that came back to the centre line counts as pointing straight down or up, as it
    // would on the right; slopes on the left grow from the bottom to the top.
    const int64_t dx = int64_t{boundaries[b].x2} - cx, dy = int64_t{boundaries[b].y2} - cy;
    left.push_back(dx == 0 ? (dy > 0 ? -kVertical : kVertical) : dy * 4096 / dx);
  }
  const auto nr = static_cast<int64_t>(right.size());
  const std::vector<int64_t> rightMax = RunningMaxima(std::move(right)),
                             leftMax = RunningMaxima(std::move(left));

  // The colour or tile of every item, looked up once.
  const auto items = static_cast<int64_t>(boundaries.size());
  std::vector<uint32_t> colours;
  std::vector<const TImg*> itemTiles;
  for (int64_t item = -1; item <= items; ++item) {
    colours.push_back(FillColor(layer, ring, static_cast<int32_t>(item)) | kOpaque);
    if (tiles.empty()) continue;
    size_t index = 0;
    if (tiles.size() > 1) {
      const double page = ImagePage(layer, *child, ring, static_cast<int32_t>(item));
      index = static_cast<size_t>(
          std::clamp<int64_t>(CheckedTrunc64(page), 0, static_cast<int64_t>(tiles.size()) - 1));
    }
    itemTiles.push_back(tiles[index].get());
  }

  const int64_t ri2 = int64_t{ri} * ri, ro2 = int64_t{ro} * ro;
  const int64_t x0 = std::max<int64_t>(int64_t{cx} - ro, 0),
                x1 = std::min<int64_t>(int64_t{cx} + ro, image.width() - 1);
  const int64_t y0 = std::max<int64_t>(int64_t{cy} - ro, 0),
                y1 = std::min<int64_t>(int64_t{cy} + ro, image.height() - 1);
  for (int64_t y = y0; y <= y1; ++y) {
    uint32_t* row = image.Row(static_cast<int32_t>(y));
    const int64_t dy = y - cy;
    for (int64_t x = x0; x <= x1; ++x) {
      const int64_t dx = x - cx, d2 = dx * dx + dy * dy;
      if (d2 < ri2 || d2 > ro2) continue;
      const int64_t item = dx >= 0 ? LeadingAtMost(rightMax, SlopeOf(dx, dy)) - 1
                                   : LeadingAtMost(leftMax, dy * 4096 / dx) + nr - 1;
      const auto slot = static_cast<size_t>(std::clamp<int64_t>(item, -1, items) + 1);
      if (itemTiles.empty()) {
        row[x] = colours[slot];
        continue;
      }
      const TImg& tile = *itemTiles[slot];
      const int64_t ty = ((dy % m) + m) % m, tx = ((dx % m) + m) % m;
      const uint32_t t = tile.Row(static_cast<int32_t>(ty))[tx];
      if ((t >> 24) != 0) row[x] = t;
    }
  }
}

void TTableObjData::DrawPieEdges(TImg& image, const std::vector<PieBoundary>& boundaries,
                                 const TableLayer& layer) {
  if (layer.linetype == 0 || !image.HasPixels()) return;
  const uint32_t colour = (static_cast<uint32_t>(layer.linecolors) & 0xFFFFFF) | kOpaque;
  const int64_t width = std::max(layer.linewidth, 1);
  int64_t counter = 0;
  for (const PieBoundary& e : boundaries) {
    if (e.x1 == e.x2 && e.y1 == e.y2) continue;
    const int64_t dx = int64_t{e.x2} - e.x1, dy = int64_t{e.y2} - e.y1;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t major = alongX ? std::llabs(dx) : std::llabs(dy), minor = alongX ? dy : dx;
    const int64_t dir = (alongX ? dx : dy) < 0 ? -1 : 1;
    const int64_t main0 = alongX ? e.x1 : e.y1, cross0 = alongX ? e.y1 : e.x1;
    const int64_t mainExtent = alongX ? image.width() : image.height();
    const int64_t crossExtent = alongX ? image.height() : image.width();
    // The squares in double: exact for any edge of an image, and no overflow for one across the range.
    const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const int64_t B =
        CheckedTrunc64(2.0 * static_cast<double>(width) * length / static_cast<double>(major) - 1);
    const int64_t slope = minor * 1024 / major;
    const int64_t reach = (B + 1) / 2;
    // Only the steps over the image are walked; the dash pattern still counts every step of the edge.
    const int64_t kFirst = std::max<int64_t>(0, dir > 0 ? -main0 : main0 - (mainExtent - 1));
    const int64_t kLast = std::min<int64_t>(major, dir > 0 ? mainExtent - 1 - main0 : main0);
    for (int64_t k = kFirst; k <= kLast; ++k) {
      if (!LineStepDrawn(layer.linetype, counter + k)) continue;
      const int64_t main = main0 + dir * k;
      const int64_t g = 4 * cross0 + ((k * slope + 128) >> 8);
      const int64_t from = std::max<int64_t>(g / 4 - reach, 0),
                    to = std::min<int64_t>(g / 4 + reach, crossExtent - 1);
      for (int64_t j = from; j <= to; ++j) {
        const int64_t e2 = std::llabs(g - 4 * j) - B;
        if (e2 > 2) continue;
        uint32_t& px =
            alongX ? image.Row(static_cast<int32_t>(j))[main] : image.Row(static_cast<int32_t>(main))[j];
        px = e2 < 0 ? colour : Cover(px, colour, static_cast<uint32_t>(192 - 64 * e2));
      }
    }
    counter += major + 1;
  }
}

void TTableObjData::DrawRing(TImg& image, int32_t cx, int32_t cy, int32_t radius, const TableLayer& layer) {
  if (!image.HasPixels()) return;
  const uint32_t colour = (static_cast<uint32_t>(layer.linecolors) & 0xFFFFFF) | kOpaque;
  const double r = radius, hw = std::max(layer.linewidth * 0.5 - 0.25, 0.0);
  const int64_t inLo = CheckedTrunc64((r - hw) * (r - hw)), inHi = CheckedTrunc64((r + hw) * (r + hw));
  const int64_t edgeLo = CheckedTrunc64((r - hw - 0.5) * (r - hw - 0.5));
  const int64_t edgeHi = CheckedTrunc64((r + hw + 0.5) * (r + hw + 0.5));
  const int64_t grow = static_cast<int64_t>(hw) + 3;
  const auto at = [&](int32_t k) {
    const double a = k * 20.0 * std::numbers::pi / 180.0;
    return std::pair<int64_t, int64_t>{CheckedTrunc64(std::cos(a) * r + cx + 0.5),
                                       CheckedTrunc64(std::sin(a) * r + cy + 0.5)};
  };
  for (int32_t arc = 0; arc < 18; ++arc) {
    const auto [ax, ay] = at(arc);
    const auto [bx, by] = at(arc + 1);
    // The arcs across 6 and 12 o'clock bulge past their chord by r (1 - cos 10 degrees), more than the
    // growth covers on rings of more than about 200 pixels: their boxes reach the arc's extreme as well,
    // so that the outline has no gap there.
    int64_t top = std::min(ay, by), bottom = std::max(ay, by);
    if (arc == 4) bottom = std::max<int64_t>(bottom, CheckedTrunc64(cy + r + 0.5));
    if (arc == 13) top = std::min<int64_t>(top, CheckedTrunc64(cy - r + 0.5));
    const int64_t x0 = std::max<int64_t>(std::min(ax, bx) - grow, 0);
    const int64_t x1 = std::min<int64_t>(std::max(ax, bx) + grow, image.width() - 1);
    const int64_t y0 = std::max<int64_t>(top - grow, 0);
    const int64_t y1 = std::min<int64_t>(bottom + grow, image.height() - 1);
    for (int64_t y = y0; y <= y1; ++y) {
      uint32_t* row = image.Row(static_cast<int32_t>(y));
      for (int64_t x = x0; x <= x1; ++x) {
        const int64_t D = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (D > inLo && D < inHi) {
          row[x] = colour;
        } else if (D > edgeLo && D < edgeHi) {
          const uint32_t p = row[x];
          if ((p >> 24) == 0) {
            row[x] = (colour & 0xFFFFFF) | 0x80000000u;
          } else {
            uint32_t out = kOpaque;
            for (int shift = 0; shift < 24; shift += 8)
              out |= ((Channel(p, shift) + Channel(colour, shift)) / 2) << shift;
            row[x] = out;
          }
        }
      }
    }
  }
}

}  // namespace quillory
