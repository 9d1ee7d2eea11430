// What the line, area, bar and time charts share: the plot rectangle and the axes around it, where a
// row and a value fall in the data rectangle, and the numbers of the shown cells; and the step rules of
// the scales, which the bubble chart's scales follow as well.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Rect.h"
#include "tables/Tableobj.h"

namespace quillory {

// The data rectangle in image pixels: left and top, width and height.
struct ChartFrame {
  double ox = 0, oy = 0, W = 0, H = 0;
};

// Cuts the plot rectangle out of the part area by the layer's display percentages, adds it to
// `drawnrect`, draws the wall, runs the scales and the axes. None when nothing more is drawn for the
// layer (an empty plot or data rectangle, no shown row, no column).
std::optional<ChartFrame> BeginAxisChart(TTableObjData& table, TImg& image, int32_t left, int32_t top,
                                         int32_t right, int32_t bottom, const TableSettings& s,
                                         const TableLayer& layer, const TTableObjData::ShownRows* rows,
                                         int32_t count);

// The table row of shown row k.
inline int32_t ShownRow(const TTableObjData& table, const TTableObjData::ShownRows* rows, int32_t k) {
  return rows ? (*rows)[static_cast<size_t>(k)] : table.firstrow + k;
}

// The category coordinate of point k of n: spread over the extent, the middle for one row.
int32_t CategoryPixel(int64_t k, int64_t n, double extent, double origin);
// The value coordinate of v on the layer's value scale, held at +-100000 pixels.
int32_t ValuePixel(const TTableObjData& table, double v, const ChartFrame& f);

// The running sums of the shown columns for each shown row: entry (c - firstcol) x n + k is the sum of
// columns firstcol .. c in row k, added in that order. Every number is checked to be finite.
std::vector<double> RunningSums(const TTableObjData& table, const TTableObjData::ShownRows* rows, int32_t n);

// A given value step over a range above 0: 0 stands for 1, and a step that would make more than 100 steps
// becomes a hundredth of the range, however many it would make.
double GivenScaleStep(double given, double range);
// v rounded down (`up`: up) to a whole number of `step`s; `step` is not 0. A step too fine for the
// quotient to count leaves v as it is.
double RoundToStep(double v, double step, bool up);

// The base value of area and bar charts: the bottom of a rising scale that starts above 0, else 0.
double BaseValue(const TTableObjData& table);

}  // namespace quillory
