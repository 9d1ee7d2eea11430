// The category and value scales of the axis charts: which rows and columns a layer shows, and the
// minimum, maximum and step of each axis from the layer's scale texts and the cell data.
#include <algorithm>
#include <cmath>
#include <optional>

#include "board/Obj.h"
#include "core/Numbers.h"
#include "tables/Chartgeometry.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"

namespace quillory {
namespace {

// A scale text is given when it is not blank.
std::optional<double> Given(const std::string& text) {
  if (TrimmedText(text).empty()) return std::nullopt;
  return CheckedFinite(ParseNumber(text));
}

// The number of automatic steps along `length` pixels for labels of `fontsize`: at least 1.
int64_t AutoSteps(int32_t length, float fontsize) {
  const double room = CheckedDiv(static_cast<double>(length), 3.0 * static_cast<double>(fontsize) + 1.0);
  return std::max<int64_t>(CheckedTrunc64(room), 1);
}

// The step s cut to its leading digit: 0.37 gives 0.3, 25 gives 20, 105 gives 100.
double LeadingDigitStep(double s) {
  const double decade = CheckedFinite(std::pow(10.0, CheckedFinite(std::ceil(std::log10(s))) - 1));
  return CheckedFinite(s - CheckedFinite(std::fmod(s, decade)));
}

}  // namespace

double GivenScaleStep(double given, double range) {
  const double step = given == 0 ? 1.0 : given;
  // More than 100 whole steps is a quotient of 101 or more; compared as a double it needs no integer,
  // so a step finer than any integer can count is one more step to replace.
  return CheckedRatio(range, step) >= 101 ? 0.01 * range : step;
}

double RoundToStep(double v, double step, bool up) {
  const double q = CheckedRatio(v, step);
  // From 2^53 on every double is a whole number: v already lies on the step's grid as closely as a double
  // can tell.
  if (std::fabs(q) >= 0x1p53) return v;
  return CheckedFinite((up ? std::ceil(q) : std::floor(q)) * step);
}

void TTableObjData::ComputeScales(const TableSettings& s, const TableLayer& layer, int32_t width,
                                  int32_t height) {
  const bool turned = horizontal && layer.disptype >= dtLineChart && layer.disptype <= dtBarChart;
  const std::optional<double> givenMin = Given(turned ? layer.xmin : layer.ymin);
  const std::optional<double> givenMax = Given(turned ? layer.xmax : layer.ymax);
  const std::optional<double> givenStep = Given(turned ? layer.xinc : layer.yinc);
  const std::optional<double> givenCatStep = Given(turned ? layer.yinc : layer.xinc);

  SetLayerWindow(layer);
  const auto passes = [&](int32_t row) {
    return selcolumn < 0 || CheckedFinite(ParseNumber(GetCellText(selcolumn, row))) > 0;
  };

  // Category scale: one step per shown row; a time chart's rows are spans between boundaries.
  catmin = 0;
  int64_t last = int64_t{lastrow} - firstrow;
  if (selcolumn >= 0) {
    last = -1;
    for (int32_t row = firstrow; row <= lastrow; ++row)
      if (passes(row)) ++last;
  }
  if (layer.disptype == dtTimeChart) ++last;
  catmax = last == 0 ? 1.0 : static_cast<double>(last);
  if (givenCatStep)
    catstep = *givenCatStep == 0 ? 1.0 : *givenCatStep;
  else
    catstep = std::ceil(CheckedDiv(std::fabs(catmax - catmin),
                                   static_cast<double>(AutoSteps(horizontal ? height : width, s.fontsize))));

  // Value range from the data unless both ends are given.
  if (givenMin && givenMax) {
    valmin = *givenMin;
    valmax = *givenMax;
  } else {
    double lo = 1e300, hi = -1e300;
    for (int32_t row = firstrow; row <= lastrow; ++row) {
      if (!passes(row)) continue;
      double sum = 0;
      for (int32_t c = firstcol; c <= lastcol; ++c) {
        const double v = CheckedFinite(GetCellValue(c, row));
        if (layer.stack) {
          sum = CheckedFinite(sum + v);
        } else {
          if (v < lo) lo = v;
          if (v > hi) hi = v;
        }
      }
      if (layer.stack && sum > hi) hi = sum;
    }
    if (layer.stack) lo = 0;
    if (lo > hi) lo = hi = 0;
    if (givenMin) lo = *givenMin;
    if (givenMax) hi = *givenMax;
    const double r = CheckedFinite(hi - lo);
    valmin = givenMin ? lo : lo >= 0 ? 0.0 : CheckedFinite(lo - 0.05 * r);
    valmax = givenMax ? hi : hi <= 0 ? 0.0 : CheckedFinite(hi + 0.05 * r);
  }

  // Value step.
  const double R = CheckedFinite(std::fabs(valmax - valmin));
  if (R == 0) {
    valmax = CheckedFinite(valmax + 1);
    valstep = 1;
    return;
  }
  if (givenStep) {
    valstep = GivenScaleStep(*givenStep, R);
  } else {
    const double raw = CheckedDiv(R, static_cast<double>(AutoSteps(horizontal ? width : height, s.fontsize)));
    valstep = LeadingDigitStep(raw);
  }
  if (valstep == 0) valstep = 1;
  if (valmin < valmax) {
    if (!givenMin) valmin = RoundToStep(valmin, valstep, false);
    if (!givenMax) valmax = RoundToStep(valmax, valstep, true);
  } else if (valmin > valmax) {
    if (!givenMin) valmin = RoundToStep(valmin, valstep, true);
    if (!givenMax) valmax = RoundToStep(valmax, valstep, false);
    valstep = -valstep;
  }
  if (valstep == 0) valstep = 1;
}

}  // namespace quillory
