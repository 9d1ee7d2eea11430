// The bar chart: one bar per shown row and column, side by side in a group or stacked, filled with a
// colour or a picture and outlined.
#include <algorithm>

#include "board/Obj.h"
#include "core/Img.h"
#include "tables/Chartgeometry.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"

namespace quillory {
namespace {

// Across the category axis: where the bar of `series` starts and how wide it is.
struct BarSpan {
  // The offset counts from the row's category pixel and is negative for bars that start before it.
  int64_t offset, width;
};

// The shown columns share one group width: catpixels less imgsize, cut to whole pixels and at
// least 1. With catpixels 70, imgsize 10 and three columns, 60 gives bars of 20 at offsets -30,
// -10 and 10, so the group is centred on its category pixel. Stacked bars keep the whole 60 at
// offset -30. FillBars and OutlineBars both call this, so fill and outline agree.
BarSpan SpanOf(const TTableObjData& table, const TableLayer& layer, int32_t series) {
  const int64_t m = int64_t{table.lastcol} - table.firstcol + 1;
  int64_t bw = std::max<int64_t>(CheckedTrunc64(CheckedFinite(table.catpixels - layer.imgsize)), 1);
  if (layer.stack) return {-(bw / 2), bw};
  bw = std::max<int64_t>(CheckedDiv(bw, m), 1);
  const int64_t g = (m * bw) / 2 - bw / 2;
  return {int64_t{series} * bw - g - bw / 2, bw};
}

}  // namespace

void TTableObjData::DrawBarChart(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 const TableSettings& s, const TableLayer& layer, const ShownRows* rows,
                                 int32_t count) {
  // This has to come first: the base value, the value pixels and the bar widths are read from
  // table fields after the scales have run.
  const std::optional<ChartFrame> f =
      BeginAxisChart(*this, image, left, top, right, bottom, s, layer, rows, count);
  if (!f) return;
  const std::vector<double> sums = layer.stack ? RunningSums(*this, rows, count) : std::vector<double>{};
  const double b0 = BaseValue(*this);
  const double extent = horizontal ? f->H : f->W, origin = horizontal ? f->oy : f->ox;
  std::vector<int32_t> points, bases;
  for (int32_t c = firstcol; c <= lastcol; ++c) {
    const int32_t series = c - firstcol;
    points.clear();
    bases.clear();
    for (int32_t k = 0; k < count; ++k) {
      double v = 0, base = b0;
      // A stacked bar stands on the sum of the columns before it: cells 3 and 4 give one bar from
      // the base value to 3 and one from 3 to 7.
      if (layer.stack) {
        v = sums[static_cast<size_t>(int64_t{series} * count + k)];
        if (series > 0) base = sums[static_cast<size_t>(int64_t{series - 1} * count + k)];
      } else {
        // No row is skipped, so entry k of the lists stays shown row k.
        v = CheckedFinite(GetCellValue(c, ShownRow(*this, rows, k)));
      }
      points.push_back(CategoryPixel(k, count, extent, origin));
      points.push_back(ValuePixel(*this, v, *f));
      bases.push_back(ValuePixel(*this, base, *f));
    }
    // The fill goes before the outline, series by series, so a bar's outline lies over its own
    // fill.
    FillBars(image, points, bases, layer, series,
             bases.empty() ? std::nullopt : std::optional<int32_t>(bases.front()));
    OutlineBars(image, points, bases, layer, series);
  }
}

void TTableObjData::FillBars(TImg& image, const std::vector<int32_t>& points,
                             const std::vector<int32_t>& bases, const TableLayer& layer, int32_t series,
                             std::optional<int32_t> firstBase) {
  // Only the presence of firstBase counts here; each bar takes its own base from the list.
  if (layer.imgtype == 0 || !firstBase) return;
  TObj* picture = layer.imgtype >= 2 && !owner_.children.empty() ? ChildNamed(layer.imgname) : nullptr;
  const BarSpan span = SpanOf(*this, layer, series);
  const TRect& place = image.placeRect();
  for (size_t p = 0; 2 * p + 1 < points.size() && p < bases.size(); ++p) {
    const int64_t a = int64_t{points[2 * p]} + span.offset, e = points[2 * p + 1], fb = bases[p];
    const auto item = static_cast<int32_t>(p);
    // Bar corners in image pixels, as they fall: a bar growing the other way keeps them reversed.
    int64_t x1 = a, y1 = e, x2 = a + span.width, y2 = fb;
    // A turned chart has its values running across, so the value and base ends become x and the
    // category span becomes y.
    if (horizontal) {
      x1 = fb;
      y1 = a;
      x2 = e;
      y2 = a + span.width;
    }
    if (picture) {
      DrawPartInRect(*picture, image, CheckedNarrow(x1), CheckedNarrow(y1), CheckedNarrow(x2),
                     CheckedNarrow(y2), ImagePage(layer, *picture, series, item), true);
      continue;
    }
    // The cut is made in placement coordinates, in 64 bits, before narrowing. With a place from
    // 100 to 300, a bar from -10 to 20 becomes 100 to 120.
    const int64_t l = std::max<int64_t>(std::min(x1, x2) + place.left, place.left);
    const int64_t r = std::min<int64_t>(std::max(x1, x2) + place.left, place.right);
    const int64_t t = std::max<int64_t>(std::min(y1, y2) + place.top, place.top);
    const int64_t b = std::min<int64_t>(std::max(y1, y2) + place.top, place.bottom);
    // A bar whose value falls on its base, or that lies outside the image, has no area and is left
    // out.
    if (l < r && t < b)
      image.FillRect({static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                      static_cast<int32_t>(b)},
                     FillColor(layer, series, item));
  }
}

void TTableObjData::OutlineBars(TImg& image, const std::vector<int32_t>& points,
                                const std::vector<int32_t>& bases, const TableLayer& layer, int32_t series) {
  if (layer.linetype == 0) return;
  const int32_t lw = std::max<int32_t>(layer.linewidth, 1);
  const int64_t q = lw / 2;
  const BarSpan span = SpanOf(*this, layer, series);
  for (size_t p = 0; 2 * p + 1 < points.size() && p < bases.size(); ++p) {
    const int64_t a = int64_t{points[2 * p]} + span.offset, a2 = a + span.width;
    const int64_t e = points[2 * p + 1], f = bases[p];
    // The strokes across the two ends are pulled half a line width into the bar. With linewidth 4,
    // ends at 50 and 120 give strokes at 52 and 118; a width of 1 moves nothing.
    const int64_t e2 = e < f ? e + q : e - q, f2 = e < f ? f - q : f + q;
    const uint32_t colour = LineColor(layer, series, static_cast<int32_t>(p));
    // Along the value axis first, then the value end and the base end.
    const auto segment = [&](int64_t along1, int64_t across1, int64_t along2, int64_t across2) {
      if (horizontal)
        DrawStyledLine(image, CheckedNarrow(along1), CheckedNarrow(across1), CheckedNarrow(along2),
                       CheckedNarrow(across2), lw, layer.linetype, colour);
      else
        DrawStyledLine(image, CheckedNarrow(across1), CheckedNarrow(along1), CheckedNarrow(across2),
                       CheckedNarrow(along2), lw, layer.linetype, colour);
    };
    if (horizontal) {
      segment(f, a2, e, a2);
      segment(f, a, e, a);
    } else {
      segment(f, a, e, a);
      segment(f, a2, e, a2);
    }
    segment(e2, a, e2, a2);
    segment(f2, a, f2, a2);
  }
}

}  // namespace quillory
