// Line and area charts, and the geometry every axis chart shares: the plot rectangle, category and value
// positions and the running sums of stacked series.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Numbers.h"
#include "tables/Chartgeometry.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"

namespace quillory {
namespace {

// A pattern or work image of side x side pixels, refused before allocating when it could not be held.
std::unique_ptr<TImg> SquareImage(int64_t side) {
  constexpr int64_t kMaxSide = 16384, kMaxPixels = int64_t{1} << 26;
  // The side is tested first, so side * side cannot overflow. The pixel limit is the tighter one:
  // a side of 8192 passes and 8193 does not.
  if (side > kMaxSide || side * side > kMaxPixels) throw std::bad_alloc();
  auto image = std::make_unique<TImg>(static_cast<int32_t>(side), static_cast<int32_t>(side));
  if (!image->HasPixels()) throw std::bad_alloc();
  return image;
}

// Integer-pixel x, y of point p of a list stored category first.
struct Pixel {
  int64_t x, y;
};
// Lists hold category then value, so a turned chart, whose categories run down, swaps them to get
// x and y. p has to be below points.size() / 2.
Pixel PointAt(const std::vector<int32_t>& points, size_t p, bool turned) {
  const int64_t a = points[2 * p], b = points[2 * p + 1];
  return turned ? Pixel{b, a} : Pixel{a, b};
}

}  // namespace

// --- Shared geometry ---

std::optional<ChartFrame> BeginAxisChart(TTableObjData& table, TImg& image, int32_t left, int32_t top,
                                         int32_t right, int32_t bottom, const TableSettings& s,
                                         const TableLayer& layer, const TTableObjData::ShownRows* rows,
                                         int32_t count) {
  const int64_t w0 = int64_t{right} - left, h0 = int64_t{bottom} - top;
  int64_t l = left, t = top, r = right, b = bottom;
  // The percentages are stored as bytes and read signed.
  const auto pct = [](uint8_t v) { return static_cast<int64_t>(static_cast<int8_t>(v)); };
  // Each percentage is taken of the full part size and rounded to a whole pixel. A part from 0 to
  // 200 with xdispspos 10 and xdispepos 90 is cut to 20 to 180. A percentage of 0 or less leaves
  // its edge alone, and so does a stored byte of 200, which reads as -56.
  if (pct(layer.xdispspos) > 0) l = left + (pct(layer.xdispspos) * w0 + 50) / 100;
  if (pct(layer.xdispepos) > 0) r = right - (w0 * (100 - pct(layer.xdispepos)) + 50) / 100;
  if (pct(layer.ydispspos) > 0) t = top + (pct(layer.ydispspos) * h0 + 50) / 100;
  if (pct(layer.ydispepos) > 0) b = bottom - (h0 * (100 - pct(layer.ydispepos)) + 50) / 100;
  table.AddDrawnRect(CheckedNarrow(l), CheckedNarrow(t), CheckedNarrow(r), CheckedNarrow(b));
  if (r - l <= 0 || b - t <= 0 || count <= 0 || table.colcount == 0) return std::nullopt;
  // The wall goes first so that the axes and series lie over it. The charts call BaseValue and
  // ValuePixel only after this function returns, because both read the value scale from the table.
  table.DrawWall(image, layer, CheckedNarrow(l), CheckedNarrow(t), CheckedNarrow(r), CheckedNarrow(b), -1);
  table.ComputeScales(s, layer, CheckedNarrow(r - l), CheckedNarrow(b - t));
  const TRect data = table.DrawAxes(image, s, layer, CheckedNarrow(l), CheckedNarrow(t), CheckedNarrow(r),
                                    CheckedNarrow(b), count, rows);
  ChartFrame f;
  f.W = static_cast<double>(int64_t{data.right} - data.left);
  f.H = static_cast<double>(int64_t{data.bottom} - data.top);
  f.ox = static_cast<double>(int64_t{data.left} - image.placeRect().left);
  f.oy = static_cast<double>(int64_t{data.top} - image.placeRect().top);
  // The axes may leave no room for data. The wall and axes are already drawn then, and only the
  // series are left out.
  if (f.W <= 0 || f.H <= 0) return std::nullopt;
  return f;
}

int32_t CategoryPixel(int64_t k, int64_t n, double extent, double origin) {
  // The first point falls on the origin and the last on the far edge: extent 200, origin 30 and n
  // 5 put k 2 at 130 and k 4 at 230. The test on n also keeps the divisor above 0.
  const double at = n > 1 ? extent * static_cast<double>(k) / static_cast<double>(n - 1) : extent * 0.5;
  return CheckedTrunc(at + origin + 0.5);
}

int32_t ValuePixel(const TTableObjData& table, double v, const ChartFrame& f) {
  const double span = CheckedFinite(table.valmax - table.valmin);
  double share = CheckedFinite(v - table.valmin);
  // The share is 0 at valmin and 1 at valmax, on a falling scale too, since both signs turn. For a
  // span near 0 the plain difference stands in.
  if (std::fabs(span) >= 1e-10) share = CheckedDiv(share, span);
  // Upright charts measure from the bottom: valmin 0, valmax 50, v 20, H 100 and oy 10 give 100 -
  // 40 + 10.5 = 70.5, floored to 70.
  const double p =
      CheckedFinite(table.horizontal ? f.W * share + f.ox + 0.5 : f.H - f.H * share + f.oy + 0.5);
  return static_cast<int32_t>(std::floor(std::clamp(p, -100000.0, 100000.0)));
}

std::vector<double> RunningSums(const TTableObjData& table, const TTableObjData::ShownRows* rows, int32_t n) {
  const int64_t m = int64_t{table.lastcol} - table.firstcol + 1;
  std::vector<double> sums(static_cast<size_t>(std::max<int64_t>(m, 0) * n));
  for (int64_t c = 0; c < m; ++c)
    for (int32_t k = 0; k < n; ++k) {
      // Columns run in the outer loop, so the sum of the column before is ready: a row of 2, 3 and
      // 4 gives 2, 5 and 9.
      const double before = c == 0 ? 0.0 : sums[static_cast<size_t>((c - 1) * n + k)];
      const double v = CheckedFinite(
          table.GetCellValue(static_cast<int32_t>(table.firstcol + c), ShownRow(table, rows, k)));
      sums[static_cast<size_t>(c * n + k)] = CheckedFinite(before + v);
    }
  return sums;
}

double BaseValue(const TTableObjData& table) {
  // The product is above 0 when the scale starts off zero and runs away from it. 10 to 50 gives 10
  // and -10 down to -50 gives -10, while -20 to 30 gives 0.
  return CheckedFinite(table.valmin * (table.valmax - table.valmin)) > 0 ? table.valmin : 0.0;
}

// --- Line chart ---

void TTableObjData::DrawLineChart(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  const TableSettings& s, const TableLayer& layer, const ShownRows* rows,
                                  int32_t count) {
  const std::optional<ChartFrame> f =
      BeginAxisChart(*this, image, left, top, right, bottom, s, layer, rows, count);
  if (!f) return;
  const std::vector<double> sums = layer.stack ? RunningSums(*this, rows, count) : std::vector<double>{};
  const double extent = horizontal ? f->H : f->W, origin = horizontal ? f->oy : f->ox;
  std::vector<int32_t> points;
  for (int32_t c = firstcol; c <= lastcol; ++c) {
    const int32_t series = c - firstcol;
    points.clear();
    for (int32_t k = 0; k < count; ++k) {
      double v = 0;
      if (layer.stack) {
        v = sums[static_cast<size_t>(int64_t{series} * count + k)];
      } else {
        const std::string text = GetCellText(c, ShownRow(*this, rows, k));
        // An empty cell adds no point, so its neighbours become adjacent in the list but keep
        // their own category places. The item numbers in DrawMarkers therefore count the points
        // present, not the rows. Stacked series skip nothing.
        if (text.empty()) continue;
        v = CheckedFinite(ParseNumber(text));
      }
      points.push_back(CategoryPixel(k, count, extent, origin));
      points.push_back(ValuePixel(*this, v, *f));
    }
    DrawSeriesLine(image, points, layer, series);
    DrawMarkers(image, points, layer, series);
  }
}

void TTableObjData::DrawMarkers(TImg& image, const std::vector<int32_t>& points, const TableLayer& layer,
                                int32_t series) {
  if (layer.imgtype == 0 || layer.imgsize == 0) return;
  TObj* picture = layer.imgtype >= 2 && !owner_.children.empty() ? ChildNamed(layer.imgname) : nullptr;
  const int64_t size = layer.imgsize;
  const TRect& place = image.placeRect();
  const size_t count = points.size() / 2;
  // A marker's square cut to the image, in placement coordinates.
  const auto square = [&](size_t p) {
    const Pixel at = PointAt(points, p, horizontal);
    const int64_t x0 = at.x - size / 2, y0 = at.y - size / 2;
    const int64_t l = std::max<int64_t>(x0 + place.left, place.left),
                  t = std::max<int64_t>(y0 + place.top, place.top);
    const int64_t r = std::min<int64_t>(x0 + size + place.left, place.right),
                  b = std::min<int64_t>(y0 + size + place.top, place.bottom);
    // A square wholly outside the image comes out with no width or height instead of reversed, and
    // the IsEmpty test below drops it.
    return TRect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(std::max(l, r)),
                 static_cast<int32_t>(std::max(t, b))};
  };
  // A filled square covering the whole image hides every marker before it.
  size_t first = 0;
  // The search runs from the last marker back, so drawing starts at the latest one that covers the
  // image. Pictures are left out of it, since a picture need not fill its square.
  if (!picture)
    for (size_t p = count; p-- > 0;)
      if (square(p) == place) {
        first = p;
        break;
      }
  for (size_t p = first; p < count; ++p) {
    const auto item = static_cast<int32_t>(p);
    if (picture) {
      const Pixel at = PointAt(points, p, horizontal);
      const int64_t x0 = at.x - size / 2, y0 = at.y - size / 2;
      DrawPartInRect(*picture, image, CheckedNarrow(x0), CheckedNarrow(y0), CheckedNarrow(x0 + size),
                     CheckedNarrow(y0 + size), ImagePage(layer, *picture, series, item), false);
      continue;
    }
    const TRect r = square(p);
    if (!r.IsEmpty()) image.FillRect(r, FillColor(layer, series, item));
  }
}

// --- Area chart ---

void TTableObjData::DrawAreaChart(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  const TableSettings& s, const TableLayer& layer, const ShownRows* rows,
                                  int32_t count) {
  const std::optional<ChartFrame> f =
      BeginAxisChart(*this, image, left, top, right, bottom, s, layer, rows, count);
  if (!f) return;
  const std::vector<double> sums = layer.stack ? RunningSums(*this, rows, count) : std::vector<double>{};
  const double b0 = BaseValue(*this);
  const double extent = horizontal ? f->H : f->W, origin = horizontal ? f->oy : f->ox;
  std::vector<int32_t> points, bases;
  const int32_t m = lastcol - firstcol + 1;
  for (int32_t i = 0; i < m; ++i) {
    // Stacked series are drawn from the last to the first, 2, 1, 0 for three columns, so a lower
    // series lies over the one above where their edges meet. The number still follows the column,
    // which keeps sums and colours matched.
    const int32_t series = layer.stack ? m - 1 - i : i;
    const int32_t c = firstcol + series;
    points.clear();
    bases.clear();
    for (int32_t k = 0; k < count; ++k) {
      double v = 0, base = b0;
      if (layer.stack) {
        v = sums[static_cast<size_t>(int64_t{series} * count + k)];
        if (series > 0) base = sums[static_cast<size_t>(int64_t{series - 1} * count + k)];
      } else {
        const std::string text = GetCellText(c, ShownRow(*this, rows, k));
        if (text.empty()) continue;
        v = CheckedFinite(ParseNumber(text));
      }
      const int32_t value = ValuePixel(*this, v, *f), basePixel = ValuePixel(*this, base, *f);
      // One row spreads over the whole plot: from its left edge to its right.
      points.push_back(count == 1 ? CheckedTrunc(-extent * 0.5 + origin + 0.5)
                                  : CategoryPixel(k, count, extent, origin));
      points.push_back(value);
      bases.push_back(basePixel);
      // FillArea works between neighbouring points, so a lone row adds a second one with the same
      // value and base; a single point would fill nothing.
      if (count == 1) {
        points.push_back(CheckedTrunc(extent * 0.5 + origin + 0.5));
        points.push_back(value);
        bases.push_back(basePixel);
      }
    }
    // Unstacked areas use this first base throughout. It is none when the series has no points,
    // and FillArea then returns. The line follows so that it lies over the fill.
    FillArea(image, points, bases, layer, series,
             bases.empty() ? std::nullopt : std::optional<int32_t>(bases.front()));
    DrawSeriesLine(image, points, layer, series);
  }
}

void TTableObjData::FillArea(TImg& image, const std::vector<int32_t>& points,
                             const std::vector<int32_t>& bases, const TableLayer& layer, int32_t series,
                             std::optional<int32_t> firstBase) {
  if (layer.imgtype == 0 || !firstBase) return;
  TObj* picture = layer.imgtype >= 2 && !owner_.children.empty() ? ChildNamed(layer.imgname) : nullptr;
  std::unique_ptr<TImg> pattern;
  // A side below 1 is taken as 1: the pattern always has pixels to repeat.
  const int64_t side = std::max<int64_t>(layer.imgsize, 1);
  if (picture) pattern = SquareImage(side);
  // Each segment joins a point to the one before and takes the colour or picture page of the later
  // point, so items start at 1.
  for (size_t p = 1; 2 * p + 1 < points.size(); ++p) {
    const Pixel a = PointAt(points, p - 1, horizontal), b = PointAt(points, p, horizontal);
    // A stacked area follows the series below it point by point; the others stand on one flat
    // base.
    const int32_t base = layer.stack ? bases[p] : *firstBase;
    const int32_t before = layer.stack ? bases[p - 1] : *firstBase;
    const auto item = static_cast<int32_t>(p);
    if (pattern) {
      // The work image is reused, so the picture of the segment before is cleared; pixels left at
      // 0 let the colour through in FillAreaSegment.
      pattern->Fill(0);
      DrawPartInRect(*picture, *pattern, 0, 0, pattern->width(), pattern->height(),
                     ImagePage(layer, *picture, series, item), true);
    }
    FillAreaSegment(image, pattern.get(), FillColor(layer, series, item), static_cast<int32_t>(a.x),
                    static_cast<int32_t>(a.y), static_cast<int32_t>(b.x), static_cast<int32_t>(b.y), before,
                    base);
  }
}

void TTableObjData::FillAreaSegment(TImg& image, const TImg* pattern, uint32_t colour, int32_t x1, int32_t y1,
                                    int32_t x2, int32_t y2, int32_t b1, int32_t b2) const {
  if (!image.HasPixels()) return;
  // Along the category axis (columns normally, rows when turned) and across it.
  const int64_t c1 = horizontal ? y1 : x1, c2 = horizontal ? y2 : x2;
  const int64_t v1 = horizontal ? x1 : y1, v2 = horizontal ? x2 : y2;
  const int64_t alongExtent = horizontal ? image.height() : image.width();
  const int64_t acrossExtent = horizontal ? image.width() : image.height();
  if (c2 < c1) return;
  const int64_t d = c2 - c1;
  // The cut comes before the loop, so points held far outside cost no steps and i is a valid row
  // or column.
  const int64_t from = std::max<int64_t>(c1, 0), to = std::min<int64_t>(c2, alongExtent - 1);
  // pw stays 0 without a pattern, and the test on it below keeps the remainders from a zero
  // divisor.
  const int64_t pw = pattern && pattern->HasPixels() ? pattern->width() : 0;
  const int64_t ph = pw ? pattern->height() : 0;
  for (int64_t i = from; i <= to; ++i) {
    // Two points on one column fill it from the second point to its base.
    const int64_t j = d == 0 ? v2 : (v1 * (c2 - i) + (i - c1) * v2) / d;
    // Value and base are weighted by the distance to both ends: c1 10, c2 20, v1 100 and v2 50
    // give (100 * 6 + 4 * 50) / 10 = 80 at i 14. Both ends are included, so neighbouring segments
    // share a column and the later one wins there.
    const int64_t s = d == 0 ? b2 : (int64_t{b1} * (c2 - i) + (i - c1) * int64_t{b2}) / d;
    // The value may lie on either side of the base. Both ends count, so a value equal to its base
    // still fills one pixel inside the image.
    const int64_t lo = std::max<int64_t>(std::min(j, s), 0),
                  hi = std::min<int64_t>(std::max(j, s), acrossExtent - 1);
    for (int64_t a = lo; a <= hi; ++a) {
      uint32_t px = colour;
      if (pw) {
        // The turned chart reads the pattern from the negated column; kept inside the pattern.
        const int64_t py = horizontal ? ((-a) % ph + ph) % ph : a % ph;
        // The pattern is laid from the image's corner, not the segment's, so it runs on across
        // segments. In a turned chart with a pattern height of 8, a 5 reads row 3. A pattern pixel
        // of 0 keeps the colour.
        const uint32_t q = pattern->Row(static_cast<int32_t>(py))[i % pw];
        if (q != 0) px = q;
      }
      if (horizontal)
        image.Row(static_cast<int32_t>(i))[a] = px;
      else
        image.Row(static_cast<int32_t>(a))[i] = px;
    }
  }
}

}  // namespace quillory
