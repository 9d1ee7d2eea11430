// The XY bubble chart: one bubble per shown row at the x and y of its first two shown columns, sized by
// the next two, over axes; and the x and y scales it plots on, which the run-mode drag reads as well.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Numbers.h"
#include "tables/Chartgeometry.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"

namespace quillory {
namespace {

// Bubble positions and sizes are held here, as the line charts hold their points, so that a value far
// off the scale still gives a coordinate.
constexpr double kHeldPixels = 100000;

// The finite check comes before the clamp, because a NaN would pass through the clamp to the
// conversion.
int32_t Held(double v) { return CheckedTrunc(std::clamp(CheckedFinite(v), -kHeldPixels, kHeldPixels)); }

// One automatic or given scale: its ends and step, and which ends were given.
struct Scale {
  double min = 0, max = 0, step = 1;
  bool minGiven = false, maxGiven = false;
};

// The ends from the given texts or from the range of `values`, then the step.
Scale ComputeScale(const std::string& minText, const std::string& maxText, const std::string& incText,
                   const std::vector<double>& values, int32_t pixels, float fontsize) {
  Scale sc;
  const std::string minT = TrimmedText(minText), maxT = TrimmedText(maxText), incT = TrimmedText(incText);
  sc.minGiven = !minT.empty();
  sc.maxGiven = !maxT.empty();
  sc.min = ParseNumber(minT);
  sc.max = ParseNumber(maxT);
  // A missing end is worked out from the values, with a given end standing in for its side of the
  // range. An automatic end leaves 5% of the range free, but is 0 when the values do not reach
  // past 0 on its side: 20 to 120 gives 0 and 125, -10 to 90 gives -15 and 95.
  if (!(sc.minGiven && sc.maxGiven)) {
    double lo = 1e300, hi = -1e300;
    for (const double v : values) {
      lo = std::min(lo, CheckedFinite(v));
      hi = std::max(hi, v);
    }
    // Without this the 1e300 start marks would be taken as the range of an empty list.
    if (values.empty()) lo = hi = 0;
    if (sc.minGiven) lo = sc.min;
    if (sc.maxGiven) hi = sc.max;
    const double margin = CheckedFinite((hi - lo) * 0.05);
    if (!sc.minGiven) sc.min = lo >= 0 ? 0 : CheckedFinite(lo - margin);
    if (!sc.maxGiven) sc.max = hi <= 0 ? 0 : CheckedFinite(hi + margin);
  }
  const double d = std::fabs(CheckedFinite(sc.max - sc.min));
  // A range of no length is opened by 1, so 5 to 5 becomes 5 to 6; the logarithm below needs d
  // above 0.
  if (d == 0) {
    sc.max += 1;
    sc.step = 1;
    return sc;
  }
  if (!incT.empty()) {
    sc.step = GivenScaleStep(ParseNumber(incT), d);
    return sc;
  }
  // One step takes three font sizes and a pixel: 310 pixels at font size 10 make 10 steps.
  const int64_t n = std::max<int64_t>(
      CheckedTrunc64(CheckedDiv(static_cast<double>(pixels), static_cast<double>(fontsize) * 3 + 1)), 1);
  sc.step = d / static_cast<double>(n);
  // The step is cut down to its leading digit: a range of 125 in 10 steps gives 12.5, which
  // becomes 10, and 37 would become 30. It does not reach 0, since the power of ten is not above
  // the step.
  sc.step = CheckedFinite(sc.step - std::fmod(sc.step, std::pow(10.0, std::ceil(std::log10(sc.step) - 1))));
  return sc;
}

}  // namespace

void TTableObjData::ComputeXYScales(const TableSettings& s, const TableLayer& layer, int32_t width,
                                    int32_t height) {
  int32_t first = 0, last = 0;
  RowWindow(layer, first, last);
  // selectcol counts from 1; 0 or a column past the last leaves sel at -1, and then no row is held
  // back from the x range.
  const int64_t selection = int64_t{layer.selectcol} - 1;
  const int32_t sel = selection >= 0 && selection < colcount ? static_cast<int32_t>(selection) : -1;
  const int32_t xc = layer.cols;
  const int64_t lastShown =
      layer.cole == 0 || layer.cole >= colcount ? int64_t{colcount} - 1 : int64_t{layer.cole} - 1;
  // cole counts from 1 and cols from 0, so in a wider table cols 2 with cole 4 shows columns 2 and
  // 3, and y is read from 3. With a single shown column y is read from the x column.
  const int32_t yc = lastShown >= int64_t{xc} + 1 ? xc + 1 : xc;
  std::vector<double> xs, ys;
  for (int32_t r = first; r <= last; ++r) {
    if (sel < 0 || ParseNumber(GetCellText(sel, r)) > 0) xs.push_back(GetCellValue(xc, r));
    ys.push_back(GetCellValue(yc, r));
  }
  const Scale x = ComputeScale(layer.xmin, layer.xmax, layer.xinc, xs, width, s.fontsize);
  catmin = x.min;
  catmax = x.max;
  catstep = x.step;
  Scale y = ComputeScale(layer.ymin, layer.ymax, layer.yinc, ys, height, s.fontsize);
  // Automatic ends move outwards to whole steps, so -15 to 95 with step 10 becomes -20 to 100. On
  // a falling scale outwards means min up and max down, and the step turns negative. The x ends
  // above stay unrounded.
  if (y.min < y.max) {
    if (!y.minGiven) y.min = RoundToStep(y.min, y.step, false);
    if (!y.maxGiven) y.max = RoundToStep(y.max, y.step, true);
  } else {
    if (!y.minGiven) y.min = RoundToStep(y.min, y.step, true);
    if (!y.maxGiven) y.max = RoundToStep(y.max, y.step, false);
    y.step = -y.step;
  }
  if (y.step == 0) y.step = 1;
  valmin = CheckedFinite(y.min);
  valmax = CheckedFinite(y.max);
  valstep = y.step;
}

void TTableObjData::DrawBubbleChart(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                    const TableSettings& s, const TableLayer& layer, const ShownRows* rows,
                                    int32_t count) {
  const TRect area = CutByDisplayPercent(layer, left, top, right, bottom, false);
  const int64_t w = int64_t{area.right} - area.left, h = int64_t{area.bottom} - area.top;
  AddDrawnRect(area.left, area.top, area.right, area.bottom);
  if (w <= 0 || h <= 0 || count <= 0 || colcount == 0) return;
  DrawWall(image, layer, area.left, area.top, area.right, area.bottom, -1);
  // The scales are fitted to the whole area; the bubbles are then placed in the smaller rectangle
  // DrawAxes returns, using the ends this call stored.
  ComputeXYScales(s, layer, CheckedNarrow(w), CheckedNarrow(h));
  const TRect plot = DrawAxes(image, s, layer, area.left, area.top, area.right, area.bottom, count, rows);
  const double W = static_cast<double>(int64_t{plot.right} - plot.left);
  const double H = static_cast<double>(int64_t{plot.bottom} - plot.top);
  if (W <= 0 || H <= 0) return;
  const double L = static_cast<double>(int64_t{plot.left} - image.placeRect().left);
  const double T = static_cast<double>(int64_t{plot.top} - image.placeRect().top);
  const auto shownRow = [&](int32_t k) { return rows ? (*rows)[static_cast<size_t>(k)] : firstrow + k; };

  const double xspan = catmax - catmin, yspan = valmax - valmin;
  std::vector<PixelPair> points, sizes;
  std::vector<int32_t> line;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t row = shownRow(k);
    const double x = CheckedFinite(GetCellValue(firstcol, row));
    const double y = lastcol >= int64_t{firstcol} + 1 ? CheckedFinite(GetCellValue(firstcol + 1, row)) : x;
    const double fx = std::fabs(xspan) < 1e-10 ? W * (x - catmin) : W * CheckedDiv(x - catmin, xspan);
    // Pixels grow downwards, so y is measured from the bottom: H 100, a scale of 0 to 10 and y 4
    // give 60. A span near 0 is not divided by.
    const double fy = std::fabs(yspan) < 1e-10 ? H - H * (y - valmin) : H - H * CheckedDiv(y - valmin, yspan);
    const PixelPair point{Held(fx + L + 0.5), Held(fy + T + 0.5)};
    PixelPair size{};
    if (lastcol < int64_t{firstcol} + 2) {
      size.x = size.y = Held(10.0 * layer.imgsize);
    } else {
      const auto sized = [&](int32_t column) {
        const std::string text = TrimmedText(GetCellText(column, row));
        // An empty size cell counts as imgsize itself. With imgsize 4, the text 2.5 gives 10.5,
        // cut to 10.
        return text.empty() ? Held(layer.imgsize) : Held(layer.imgsize * ParseNumber(text) + 0.5);
      };
      // The third column sets width and height; a fourth one with text replaces the height.
      size.x = size.y = sized(firstcol + 2);
      if (lastcol >= int64_t{firstcol} + 3 && !TrimmedText(GetCellText(firstcol + 3, row)).empty())
        size.y = sized(firstcol + 3);
    }
    points.push_back(point);
    sizes.push_back(size);
    line.push_back(point.x);
    line.push_back(point.y);
  }
  // The line through the centres goes first, so the bubbles lie over it.
  DrawSeriesLine(image, line, layer, 0);
  DrawBubbles(image, points, sizes, layer);
}

void TTableObjData::DrawBubbles(TImg& image, const std::vector<PixelPair>& points,
                                const std::vector<PixelPair>& sizes, const TableLayer& layer) {
  if (layer.imgtype == 0) return;
  TObj* child = layer.imgtype >= 2 ? ChildNamed(layer.imgname) : nullptr;
  const TRect& p = image.placeRect();
  for (size_t k = 0; k < points.size() && k < sizes.size(); ++k) {
    const auto [px, py] = points[k];
    const auto [bw, bh] = sizes[k];
    // The point is the centre: px 50 and a width of 11 give 45 to 56.
    const int32_t x = px - bw / 2, y = py - bh / 2;
    const auto item = static_cast<int32_t>(k);
    // The picture is placed in image pixels, while the ellipse is given in placement coordinates,
    // so the image's corner is added to it.
    if (child != nullptr)
      DrawPartInRect(*child, image, x, y, x + bw, y + bh, ImagePage(layer, *child, 0, item), false);
    else
      image.FillEllipse({x + p.left, y + p.top, x + bw + p.left, y + bh + p.top}, FillColor(layer, 0, item));
  }
}

}  // namespace quillory
