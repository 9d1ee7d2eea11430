// Run-mode input on table parts: the hit test of the input layers, a press that picks the cell under
// the pointer, drags that turn pointer positions into values (each display type in its own way),
// releases that toggle buttons or open the input pad, keys that step, move or retype the selected cell,
// and the script values "rowatmouse" and "colatmouse".
//
// Every change goes through SetCells or SetCellText, so undo, recordings, scripts and sharing see it. A
// move collects its writes first and applies them together, so a value that turns out not to be finite
// (or a scale that cannot be computed) leaves every cell as it was.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Clock.h"
#include "core/Numbers.h"
#include "platform/Codepage.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// A press held this long, or released this soon, counts as a click.
constexpr uint32_t kClickMs = 750;
// The table drag starts once the pointer is this far (squared window pixels) from the press.
constexpr int64_t kDragStartSquared = 1024;
constexpr double kTwoPi = 2 * std::numbers::pi;

// A range test, so it holds only while the constants from dtLineChart to dtTimeChart stay
// contiguous and no other display type is numbered between them.
bool IsChart(int32_t disptype) { return disptype >= dtLineChart && disptype <= dtTimeChart; }
bool IsButton(int32_t disptype) { return disptype == dtCheckBox || disptype == dtPushButton; }

// A part-local coordinate as an integer point of the hit test; none when it is not finite or lies
// outside int32.
std::optional<int32_t> PointCoordinate(double v) {
  // Written as a negated "inside" test so that NaN, which fails each comparison, is refused too.
  // The open bounds admit values such as -2147483648.9, which still truncate into int32;
  // converting a double beyond that range would be undefined behaviour.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return std::nullopt;
  return static_cast<int32_t>(v);
}

// The number a value text is rounded to on a drag: 1, 2 or 5 times a power of ten near one pixel's worth.
double SnapToPixel(double v, double perPixel) {
  // The sign is dropped because an axis whose values fall along the pixels has a negative worth
  // per pixel. Zero must leave early, since its logarithm is minus infinity.
  const double p = std::fabs(perPixel);
  if (p == 0 || !std::isfinite(p)) return v;
  // Example: 0.3 per pixel gives a power of ten of 0.1, which the second test below raises to 0.2.
  // A pointer value of 7.13 then becomes floor(35.65 + 0.5) * 0.2 = 7.2.
  double g = std::pow(10.0, std::floor(std::log10(p)));
  if (p >= 5 * g)
    g *= 5;
  else if (p >= 2 * g)
    g *= 2;
  return std::floor(v / g + 0.5) * g;
}

// The value a drag writes, as text; none when it is not finite, so that "INF" or "NAN" never enters a cell.
std::optional<std::string> ValueText(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return DoubleText(v);
}

// A cell text a table drag may change: digits, ".", "-", "+" and "," only.
bool IsPlainNumberText(const std::string& text) {
  // An empty text passes as well, so a drag can start from an empty cell, while "12 kg" is
  // refused.
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == ',';
  });
}

// Removes one whole UTF-8 character: first the trailing continuation bytes (10xxxxxx), then the
// lead byte before them. "aé" is 61 C3 A9; A9 goes in the loop, C3 after it, and "a" remains. An
// empty text stays empty.
void DropLastCharacter(std::string& text) {
  while (!text.empty() && (static_cast<uint8_t>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty()) text.pop_back();
}

// The writes of one move, applied together with one change report carrying the texts from before.
class CellWrites {
 public:
  // Keeps a reference, so the table has to outlive this object. Writes that were put but not
  // applied are simply dropped with it, which is how an abandoned move leaves the cells alone.
  explicit CellWrites(TTableObjData& table) : table_(table) {}
  // Cells outside the grid are neither read nor written.
  void Put(int32_t row, int32_t column, std::optional<std::string> text) {
    // An absent text is ignored here, so callers can pass the result of ValueText directly without
    // testing it.
    if (!text || row < 0 || row >= table_.rowcount || column < 0 || column >= table_.colcount) return;
    writes_.push_back({row, column, std::move(*text)});
  }
  // Fits the cell list to the grid (a fit counts as a change), writes what differs and reports once.
  void Apply() {
    const size_t wanted = static_cast<size_t>(table_.colcount) * static_cast<size_t>(table_.rowcount);
    // Cells are stored column after column. With 3 rows, row 1 of column 2 is at 1 + 2 * 3 = 7.
    const auto at = [&](const Write& w) {
      return static_cast<size_t>(w.row) +
             static_cast<size_t>(w.column) * static_cast<size_t>(table_.rowcount);
    };
    // The old texts are copied only when something changes: a move that writes nothing new stays cheap on
    // a large table.
    const bool fits = table_.cells.size() == wanted;
    // A position beyond the present list counts as a difference. That test must come first,
    // because it keeps the comparison after it from reading past the end.
    const bool differs = std::any_of(writes_.begin(), writes_.end(), [&](const Write& w) {
      return at(w) >= table_.cells.size() || table_.cells[at(w)] != w.text;
    });
    if (fits && !differs) {
      writes_.clear();
      return;
    }
    // The copy has to be taken before the resize and the writes, or the report would carry the new
    // texts as the old ones.
    const std::vector<std::string> old = table_.cells;
    table_.cells.resize(wanted);
    // Writes are applied in the order they were put, so the last one wins when a cell was put
    // twice.
    for (const Write& w : writes_) table_.cells[at(w)] = w.text;
    writes_.clear();
    // The new texts are already in place at this point, so only the ones from before are handed
    // over.
    table_.SetCells(nullptr, &old, nullptr);
  }

 private:
  struct Write {
    int32_t row, column;
    std::string text;
  };
  TTableObjData& table_;
  std::vector<Write> writes_;
};

}  // namespace

// --- The geometry a press and a move share ---

namespace {

// The layer's shown columns, from `cols` up to, not including, `cole` (0 or beyond: all).
struct ColumnSpan {
  int32_t first = 0, end = 0;
  int32_t Count() const { return std::max(end - first, 0); }
};
// `first` is not limited by the column count, so it can lie beyond `end`; Count() then gives 0,
// and callers have to test for that. With 5 columns, cols 1 and cole 3 show columns 1 and 2.
ColumnSpan ShownColumns(const TableLayer& layer, int32_t colcount) {
  const int32_t first = std::max(layer.cols, 0);
  const int32_t end = layer.cole <= 0 || layer.cole > colcount ? colcount : layer.cole;
  return {first, end};
}

// The index k with P(k) <= d < P(k + 1), P being the prefix sums of `weights` scaled to `length`; none
// when the weights sum to 0 or less or d lies outside.
std::optional<size_t> WeightedIndex(const std::vector<int64_t>& weights, int64_t length, double d) {
  // Example: weights 1, 2, 1 over a length of 100 put the bounds at 0, 25, 75 and 100, so d = 30
  // gives index 1. An entry of weight 0 has equal bounds and cannot be hit.
  int64_t sum = 0;
  for (const int64_t v : weights) sum += v;
  if (sum <= 0) return std::nullopt;
  int64_t prefix = 0;
  for (size_t k = 0; k < weights.size(); ++k) {
    // Multiplying before dividing gives whole-pixel bounds without accumulating rounding, and the
    // end of one entry is exactly the start of the next, leaving no gap between them.
    const double from = static_cast<double>(length * prefix / sum);
    prefix += weights[k];
    const double to = static_cast<double>(length * prefix / sum);
    if (from <= d && d < to) return k;
  }
  return std::nullopt;
}

}  // namespace

bool TTableObjData::HitInputLayer(int32_t x, int32_t y, bool force) {
  // Unless the caller forces the test, a part that holds the run focus has no input layer.
  if (!force && RunService().RunFocusPart() == &owner_) {
    inputlayer = -1;
    return false;
  }
  // During a press the layer found at its start stays the input layer, even when the pointer has
  // left its rectangle. The index is checked again because the layers may have been replaced by a
  // shorter list since.
  if (pressed && inputlayer >= 0 && inputlayer < static_cast<int32_t>(layers.size())) return true;
  lastpointx = x;
  lastpointy = y;
  // Worked in 64 bits so that size times margin cannot wrap. The origin of the coordinates is the
  // middle of the part.
  const int64_t width = owner_.width, height = owner_.height;
  int64_t l = -width / 2, t = -height / 2;
  int64_t r = l + width, b = t + height;
  // Margins are percentages of half the size, rounded. A width of 200 with a left margin of 10
  // moves the left edge from -100 to -90; a right margin of 10 brings the right edge from 100 to
  // 89, since that side and the bottom come in by one more pixel.
  l += (width * marginleft + 100) / 200;
  r -= (width * marginright + 100) / 200 + 1;
  t += (height * margintop + 100) / 200;
  b -= (height * marginbottom + 100) / 200 + 1;
  if (l >= INT32_MIN && r <= INT32_MAX && t >= INT32_MIN && b <= INT32_MAX) {
    // Goes from the last layer to the first, so where rectangles overlap the later layer gets the
    // input.
    for (auto i = static_cast<int32_t>(layers.size()) - 1; i >= 0; --i) {
      const TableLayer& layer = layers[static_cast<size_t>(i)];
      if (layer.inputenablemode == 0) continue;
      TRect rect;
      try {
        rect = CutByDisplayPercent(layer, static_cast<int32_t>(l), static_cast<int32_t>(t),
                                   static_cast<int32_t>(r), static_cast<int32_t>(b), true);
      } catch (const TableRenderError&) {
        // A layer whose rectangle cannot be computed is passed over, and the layers before it
        // still get their chance.
        continue;
      }
      if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) continue;
      // A press that is still on but has lost its layer does not pick up a new one here: the hit
      // is reported, while `inputlayer` and `inputrect` stay as they were.
      if (!pressed) {
        inputlayer = i;
        inputrect = rect;
      }
      return true;
    }
  }
  inputlayer = -1;
  return false;
}

namespace {

// The layer the last hit found, copied: a change report may run scripts that replace the layers.
std::optional<TableLayer> InputLayerOf(const TTableObjData& t) {
  if (t.inputlayer < 0 || t.inputlayer >= static_cast<int32_t>(t.layers.size())) return std::nullopt;
  return t.layers[static_cast<size_t>(t.inputlayer)];
}

// The point inside the input layer's rectangle and the rectangle's size.
struct LayerPoint {
  double dx = 0, dy = 0;
  int64_t w = 0, h = 0;
};

// The edges are widened before subtracting, so a rectangle spanning most of the int32 range does
// not overflow.
LayerPoint PointIn(const TTableObjData& t, double x, double y) {
  return {x - t.inputrect.left, y - t.inputrect.top, int64_t{t.inputrect.right} - t.inputrect.left,
          int64_t{t.inputrect.bottom} - t.inputrect.top};
}

// The category index along length L and the offset from that category's position; none when there is
// no category or no length.
struct CategoryHit {
  // `t` is not limited to the existing categories; a point beyond either end can give -1 or n, so
  // callers clamp it before using it as an index.
  int64_t t = 0;
  double u = 0;
};
// With an inner scale the categories sit at the centres of n equal slots: L = 100, n = 4, d = 40
// gives q = 27.5, index 1 and offset 2.5. Without one they run from end to end: n = 5, d = 40 is
// nearest to category 2 at 50, offset -10. A single category without an inner scale keeps index 0
// and offset 0.
std::optional<CategoryHit> CategoryAt(double d, double L, int64_t n, bool inner) {
  if (n <= 0 || !(L > 0)) return std::nullopt;
  CategoryHit c;
  const auto index = [](double v) -> std::optional<int64_t> {
    // Refuses NaN and anything that would not fit int64, since that conversion would be undefined.
    if (!(v > -9e18 && v < 9e18)) return std::nullopt;
    return static_cast<int64_t>(v);
  };
  if (inner) {
    const double q = d - L * 0.5 / static_cast<double>(n);
    const std::optional<int64_t> t = index(std::floor(static_cast<double>(n) * q / L + 0.5));
    if (!t) return std::nullopt;
    c.t = *t;
    c.u = q - static_cast<double>(c.t) * L / static_cast<double>(n);
  } else if (n >= 2) {
    const std::optional<int64_t> t = index(std::floor(d * static_cast<double>(n - 1) / L + 0.5));
    if (!t) return std::nullopt;
    c.t = *t;
    c.u = d - static_cast<double>(c.t) * L / static_cast<double>(n - 1);
  }
  return c;
}

// The value the pointer points at along a value axis from `from` (at 0) to `to` (at L); the inner scale
// uses 0.1 .. 0.9 of the length. Also the value one pixel is worth.
struct AxisValue {
  double v = 0, perPixel = 0;
};
// `from` may be larger than `to`; perPixel is then negative. Example with an inner scale: L = 200
// from 0 to 100 starts at 20 and is 160 long, so d = 100 gives 100 / 160 = 0.625 per pixel and the
// value 50. Positions outside the inner part extrapolate past the range.
std::optional<AxisValue> ValueAlong(double d, double L, double from, double to, bool inner) {
  const double start = inner ? 0.1 * L : 0, length = inner ? 0.8 * L : L;
  if (!(length > 0)) return std::nullopt;
  const double perPixel = (to - from) / length;
  const double v = from + (d - start) * perPixel;
  if (!std::isfinite(v)) return std::nullopt;
  return AxisValue{v, perPixel};
}

// The shown rows of the input layer (row window and selection column), into `shownrows`.
void BuildShownRows(TTableObjData& t, const TableLayer& layer) {
  t.shownrows.clear();
  // These starting values describe an empty window, so the loop below does not run unless
  // RowWindow sets others.
  int32_t first = 0, last = -1;
  t.RowWindow(layer, first, last);
  // `selectcol` counts from 1, and a value outside the table means that no column selects. The
  // subtraction is done in 64 bits so the smallest int32 does not wrap.
  const int64_t selection = int64_t{layer.selectcol} - 1;
  const bool selects = selection >= 0 && selection < t.colcount;
  for (int32_t r = first; r <= last; ++r)
    if (!selects || ParseNumber(t.GetCellText(static_cast<int32_t>(selection), r)) > 0)
      t.shownrows.push_back(r);
}

// The same test as in BuildShownRows for a single row, but without the row window. It serves the
// drags that walk through table rows instead of `shownrows`.
bool RowSelected(const TTableObjData& t, const TableLayer& layer, int32_t row) {
  const int64_t selection = int64_t{layer.selectcol} - 1;
  if (selection < 0 || selection >= t.colcount) return true;
  return ParseNumber(t.GetCellText(static_cast<int32_t>(selection), row)) > 0;
}

// Unlike std::clamp this is defined when `hi` is below `lo`, and then yields `lo`: Clamp(3, 0, -1)
// is 0.
int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return std::max(lo, std::min(v, hi)); }

// The pixel distance along the category axis and its length, and whether that axis has an inner scale.
struct CategoryAxis {
  double d, L;
  bool inner;
};
// With `horzdisp` set the categories run down the rectangle and the values across it, so the inner
// scale to look at changes along with the axis.
CategoryAxis CategoryAxisOf(const TableLayer& layer, const LayerPoint& p) {
  if (layer.horzdisp) return {p.dy, static_cast<double>(p.h), layer.yinnerscale != 0};
  return {p.dx, static_cast<double>(p.w), layer.xinnerscale != 0};
}

// The value the pointer shows on an axis chart's value axis with the captured range.
std::optional<AxisValue> ChartValueAt(const TTableObjData& t, const TableLayer& layer, const LayerPoint& p) {
  // Pixels grow downwards, so an upright chart passes its maximum first to have it at the top. The
  // range is the one captured at the press; if it were recomputed during a drag, the axis would
  // shift under the pointer as the dragged value changes.
  if (layer.horzdisp)
    return ValueAlong(p.dx, static_cast<double>(p.w), t.dragymin, t.dragymax, layer.xinnerscale != 0);
  return ValueAlong(p.dy, static_cast<double>(p.h), t.dragymax, t.dragymin, layer.yinnerscale != 0);
}

// The x and y values the pointer shows on a bubble chart with the captured ranges.
std::optional<std::pair<AxisValue, AxisValue>> BubbleValuesAt(const TTableObjData& t, const TableLayer& layer,
                                                              const LayerPoint& p) {
  const std::optional<AxisValue> x =
      ValueAlong(p.dx, static_cast<double>(p.w), t.dragxmin, t.dragxmax, layer.xinnerscale != 0);
  const std::optional<AxisValue> y =
      ValueAlong(p.dy, static_cast<double>(p.h), t.dragymax, t.dragymin, layer.yinnerscale != 0);
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

// The pie's centre offsets and the pointer angle, clockwise from 12 o'clock in 0 .. 2 pi.
struct PiePoint {
  double px, py, angle;
};
// Passing px first and -py second puts angle 0 at 12 o'clock and makes it grow clockwise: a point
// straight to the right gives pi / 2. A point to the left gives -pi / 2, which the added turns and
// fmod bring to 3 pi / 2.
PiePoint PieAt(const LayerPoint& p) {
  const double px = p.dx - static_cast<double>(p.w / 2), py = p.dy - static_cast<double>(p.h / 2);
  return {px, py, std::fmod(std::atan2(px, -py) + 2 * kTwoPi, kTwoPi)};
}

// The time chart's row index from x.
std::optional<int64_t> TimeRowAt(const TableLayer& layer, const LayerPoint& p, int64_t n) {
  if (n <= 0 || p.w <= 0) return std::nullopt;
  const double w = static_cast<double>(p.w), nn = static_cast<double>(n);
  // Example with an inner scale: n = 10 and w = 110 make slots of 10 pixels after a half slot of
  // 5, so dx = 27 gives floor(11 * 22 / 110) = 2. Points in the half slots at the ends are clamped
  // to the first or last row.
  const double v =
      layer.xinnerscale ? std::floor((nn + 1) * (p.dx - w * 0.5 / (nn + 1)) / w) : std::floor(nn * p.dx / w);
  if (!(v > -9e18 && v < 9e18)) return std::nullopt;
  return Clamp(static_cast<int64_t>(v), 0, n - 1);
}

// The row and column under a press on each display type; false when the press ends at once (the
// centre of a pie).
struct Cell {
  // -1 stands for "none". A pick can also set the column alone; PressAt and MouseMove therefore
  // test both before they use the cell.
  int32_t row = -1, column = -1;
};

Cell PickTableCell(TTableObjData& t, const TableLayer& layer, const LayerPoint& p) {
  const auto n = static_cast<int64_t>(t.shownrows.size());
  const ColumnSpan span = ShownColumns(layer, t.colcount);
  Cell cell;
  if (n == 0) return cell;
  // With a child found by `imgname`, cells are tiles of the child's size instead of shares of the
  // rectangle. For a child 50 wide, dx = 130 gives column 2. Points past the last tile are clamped
  // to it. When no such child exists, the weights below decide.
  if (layer.imgtype >= 2) {
    if (TObj* child = t.ChildNamed(layer.imgname)) {
      if (child->width <= 0 || child->height <= 0 || t.colcount <= 0) return cell;
      const double c = std::trunc(p.dx / child->width), r = std::trunc(p.dy / child->height);
      cell.column = static_cast<int32_t>(std::clamp(c, 0.0, static_cast<double>(t.colcount - 1)));
      cell.row = t.shownrows[static_cast<size_t>(std::clamp(r, 0.0, static_cast<double>(n - 1)))];
      return cell;
    }
  }
  // A column or row without a stored size weighs 0, so it takes no room and cannot be picked.
  const auto weightOf = [](const std::vector<int32_t>& weights, int32_t i) -> int64_t {
    return i >= 0 && i < static_cast<int32_t>(weights.size()) ? weights[static_cast<size_t>(i)] : 0;
  };
  std::vector<int64_t> columnWeights;
  // `colname` counts from 1. The column it names takes part as an additional entry in front of the
  // shown ones, and has to be in the weights or the others would be measured too wide.
  const bool named = layer.colname >= 1 && layer.colname <= t.colcount;
  if (named) columnWeights.push_back(weightOf(t.colwidths, layer.colname - 1));
  for (int32_t c = span.first; c < span.end; ++c) columnWeights.push_back(weightOf(t.colwidths, c));
  std::vector<int64_t> rowWeights;
  for (const int32_t r : t.shownrows) rowWeights.push_back(weightOf(t.rowheights, r));
  const std::optional<size_t> k = WeightedIndex(columnWeights, p.w, p.dx);
  const std::optional<size_t> j = WeightedIndex(rowWeights, p.h, p.dy);
  // A press on the leading name column, or outside the weighted area, picks nothing.
  if (!k || !j || (named && *k == 0)) return cell;
  // Steps back over the name entry: with first = 2 and a name column, k = 1 is table column 2.
  cell.column = span.first + static_cast<int32_t>(*k) - (named ? 1 : 0);
  cell.row = t.shownrows[*j];
  return cell;
}

Cell PickAxisChartCell(TTableObjData& t, const TableLayer& layer, const LayerPoint& p) {
  Cell cell;
  t.horizontal = layer.disptype > dtBarChart ? 0 : layer.horzdisp;
  t.ComputeScales(t.settings, layer, CheckedNarrow(p.w), CheckedNarrow(p.h));
  // Captures the ranges for the whole drag; the moves read these fields and do not compute scales
  // again.
  t.dragxmin = t.catmin;
  t.dragxmax = t.catmax;
  t.dragymin = t.valmin;
  t.dragymax = t.valmax;
  const auto n = static_cast<int64_t>(t.shownrows.size());
  const int64_t m = ShownColumns(layer, t.colcount).Count();
  const CategoryAxis axis = CategoryAxisOf(layer, p);
  const std::optional<CategoryHit> hit = CategoryAt(axis.d, axis.L, n, axis.inner);
  if (!hit || m <= 0) return cell;
  const int64_t index = Clamp(hit->t, 0, n - 1);
  int64_t k = 0;
  // Bars side by side are told apart by the offset from the category's position, not by their
  // height. With catpixels 60, imgsize 12 and 3 columns, each bar is 16 wide and the group 48; an
  // offset of 10 gives trunc(3 * 34 / 48) = 2, the third bar.
  if (layer.disptype == dtBarChart && !layer.stack) {
    const double b = std::max(1.0, std::trunc((t.catpixels - layer.imgsize) / static_cast<double>(m)));
    const double G = static_cast<double>(m) * b;
    const double v = std::trunc(static_cast<double>(m) * (G * 0.5 + hit->u) / G);
    if (!std::isfinite(v)) return cell;
    // Limited while still a double so that the conversion is defined; the final clamp below brings
    // -1 and m into the span.
    k = static_cast<int64_t>(std::clamp(v, -1.0, static_cast<double>(m)));
  } else {
    const std::optional<AxisValue> v = ChartValueAt(t, layer, p);
    if (!v) return cell;
    // Otherwise the column whose drawn value is nearest to the pointer wins, the earlier one on a
    // tie. In a stack the running sums are compared: values 10, 20, 30 with the pointer at 28 give
    // distances 18, 2 and 32, so the second column is picked.
    double best = 0, running = 0;
    for (int64_t j = 0; j < m; ++j) {
      const double value =
          t.GetInterpolatedValue(static_cast<int32_t>(layer.cols + j), static_cast<int32_t>(index));
      running = layer.stack ? running + value : value;
      const double d = std::fabs(running - v->v);
      if (j == 0 || d < best) {
        best = d;
        k = j;
      }
    }
  }
  cell.column = static_cast<int32_t>(Clamp(k, 0, m - 1) + std::max(layer.cols, 0));
  cell.row = t.shownrows[static_cast<size_t>(index)];
  return cell;
}

// False when the press lies on the pie's centre: it selects nothing and ends there.
bool PickPieCell(TTableObjData& t, const TableLayer& layer, const LayerPoint& p, Cell& cell) {
  const int64_t m = ShownColumns(layer, t.colcount).Count();
  int64_t R = std::min(p.w, p.h) / 2 - int64_t{layer.linewidth} / 2 - 2;
  int64_t R0 = R * layer.ydispaxispos / 100;
  // Keeps the hole at least one pixel smaller than the pie, so the ring thickness used as a
  // divisor below cannot be 0.
  R0 = std::min(R0, R - 1);
  const PiePoint pie = PieAt(p);
  if (std::fabs(pie.px) < 1 && std::fabs(pie.py) < 1) return false;
  // DragPieEdge compares its next angle with this one to notice a pass over 12 o'clock, so it must
  // be set before the first move.
  t.dragangle = pie.angle;
  if (m <= 0 || t.shownrows.empty()) return true;
  const double rho = std::sqrt(pie.px * pie.px + pie.py * pie.py);
  // Rings are counted from the outside inwards. With R = 100, R0 = 40, three columns and a
  // distance of 70 this is trunc(3 * 30 / 60) = 1, the middle ring. Points in the hole or beyond
  // the rim go to the innermost or outermost ring.
  const double ring =
      std::trunc(static_cast<double>(m) * (static_cast<double>(R) - rho) / static_cast<double>(R - R0));
  const int32_t column =
      static_cast<int32_t>(std::clamp(ring, 0.0, static_cast<double>(m - 1))) + std::max(layer.cols, 0);
  double total = 0;
  for (const int32_t r : t.shownrows) total += std::fabs(t.GetCellValue(column, r));
  if (!std::isfinite(total)) return true;
  if (total < 1e-10) {
    // An empty ring gets equal slices that can be dragged apart; reported with the drag.
    for (const int32_t r : t.shownrows) {
      const size_t item = static_cast<size_t>(r) + static_cast<size_t>(column) * t.rowcount;
      if (item < t.cells.size()) t.cells[item] = "1";
    }
    total = 0;
    for (const int32_t r : t.shownrows) total += std::fabs(t.GetCellValue(column, r));
    // The fill passes over rows without a stored cell, so the sum may still be 0; leaving here
    // avoids dividing by it.
    if (total < 1e-10) return true;
  }
  double before = 0;
  for (const int32_t r : t.shownrows) {
    const double after = before + std::fabs(t.GetCellValue(column, r));
    // Example: values 1 and 3 with the pointer at 0.3 of a turn. The first slice ends at 0.25, so
    // the second is hit; the pointer's value is 1.2, nearer to its start at 1 than to its end at
    // 4, and pieedge becomes 1. So 1 means the start edge of the slice and 0 its end edge.
    if (pie.angle < after * kTwoPi / total) {
      const double at = total * pie.angle / kTwoPi;
      t.pieedge = std::fabs(at - before) < std::fabs(at - after) ? 1 : 0;
      cell = {r, column};
      return true;
    }
    before = after;
  }
  // Reached when rounding puts the last slice's end just below the angle: the column is known but
  // no row is.
  cell.column = column;
  return true;
}

Cell PickBubbleCell(TTableObjData& t, const TableLayer& layer, const LayerPoint& p) {
  Cell cell;
  t.ComputeXYScales(t.settings, layer, CheckedNarrow(p.w), CheckedNarrow(p.h));
  t.dragxmin = t.catmin;
  t.dragxmax = t.catmax;
  t.dragymin = t.valmin;
  t.dragymax = t.valmax;
  const auto values = BubbleValuesAt(t, layer, p);
  if (!values) return cell;
  // The y values come from the column after the x values, or from the same column when that is the
  // last one. DragBubble writes by the same layout.
  const int32_t xc = layer.cols, yc = int64_t{layer.cols} + 1 < t.colcount ? layer.cols + 1 : layer.cols;
  double best = 0;
  for (const int32_t r : t.shownrows) {
    // The distance is measured in values, not pixels, so the axis with the larger range weighs
    // more in the choice.
    const double ex = t.GetCellValue(xc, r) - values->first.v, ey = t.GetCellValue(yc, r) - values->second.v;
    const double d = ex * ex + ey * ey;
    if (cell.row < 0 || d < best) {
      best = d;
      cell.row = r;
    }
  }
  if (cell.row >= 0) cell.column = layer.cols;
  return cell;
}

Cell PickTimeCell(TTableObjData& t, const TableLayer& layer, const LayerPoint& p) {
  Cell cell;
  t.horizontal = 0;
  t.ComputeScales(t.settings, layer, CheckedNarrow(p.w), CheckedNarrow(p.h));
  t.dragxmin = t.catmin;
  t.dragxmax = t.catmax;
  const auto n = static_cast<int64_t>(t.shownrows.size());
  const int64_t m = ShownColumns(layer, t.colcount).Count();
  const std::optional<int64_t> index = TimeRowAt(layer, p, n);
  if (!index || m <= 0 || p.h <= 0) return cell;
  const double dy = layer.yinnerscale ? p.dy - 0.1 * static_cast<double>(p.h) : p.dy;
  // Each shown column has a lane of its own, one below the other. With a height of 90 and 3
  // columns, dy = 50 gives trunc(1.67) = 1, the second lane.
  const double lane = std::trunc(static_cast<double>(m) * dy / static_cast<double>(p.h));
  cell.column =
      static_cast<int32_t>(std::clamp(lane, 0.0, static_cast<double>(m - 1))) + std::max(layer.cols, 0);
  cell.row = t.shownrows[static_cast<size_t>(*index)];
  // The range starts as 0 .. 1 and is only widened: values 2 and 5 give 0 .. 5, a lone -3 gives -3
  // .. 1. Limits given in the layer then replace either end, and they may come in reversed order.
  t.dragymin = 0;
  t.dragymax = 1;
  for (const int32_t r : t.shownrows) {
    const double v = t.GetCellValue(cell.column, r);
    if (!std::isfinite(v)) continue;
    t.dragymin = std::min(t.dragymin, v);
    t.dragymax = std::max(t.dragymax, v);
  }
  if (const std::string v = TrimmedText(layer.ymin); !v.empty()) t.dragymin = ParseNumber(v);
  if (const std::string v = TrimmedText(layer.ymax); !v.empty()) t.dragymax = ParseNumber(v);
  return cell;
}

// The press handling; `probe` (the pointer's cell asked for by a script) writes no cells for the mouse
// mode.
bool PressAt(TTableObjData& t, double x, double y, bool force, int32_t wx, int32_t wy, bool probe) {
  // `pressed` must be cleared before the hit test, which would otherwise keep the layer of the
  // previous press without looking at the point.
  t.pressed = t.dragging = 0;
  const std::optional<int32_t> ix = PointCoordinate(x), iy = PointCoordinate(y);
  if (!ix || !iy || !t.HitInputLayer(*ix, *iy, force)) return false;
  const std::optional<TableLayer> found = InputLayerOf(t);
  if (!found) return false;
  const TableLayer& layer = *found;
  t.pressed = 1;
  // The anchor is in window pixels, unlike x and y, because a table drag measures the pointer's
  // travel on the window.
  t.anchorx = wx;
  t.anchory = wy;
  t.presstick = TickCount();
  const LayerPoint p = PointIn(t, x, y);
  Cell cell;
  t.shownrows.clear();
  // Clears the selection first, so a press that ends early leaves no cell selected and later moves
  // write nothing.
  t.SelectCell(-1, -1);
  t.anchorvalue = 0;
  try {
    BuildShownRows(t, layer);
    switch (layer.disptype) {
      case dtTable:
        cell = PickTableCell(t, layer, p);
        break;
      case dtLineChart:
      case dtAreaChart:
      case dtBarChart:
        cell = PickAxisChartCell(t, layer, p);
        break;
      case dtPieChart:
        // The press stays on here, but without a selected cell.
        if (!PickPieCell(t, layer, p, cell)) return true;
        break;
      case dtBubbleChart:
        cell = PickBubbleCell(t, layer, p);
        break;
      case dtTimeChart:
        cell = PickTimeCell(t, layer, p);
        break;
      case dtCheckBox:
      case dtPushButton:
        // Buttons have no cells to choose from; their state is the first cell of the table.
        cell = {0, 0};
        break;
      default:
        break;
    }
  } catch (const TableRenderError&) {
    // When the scales cannot be computed the press still counts, only without a cell.
    cell = {};
  }
  t.SelectCell(cell.row, cell.column);
  if (cell.row >= 0 && cell.column >= 0) {
    const double v = t.GetCellValue(cell.column, cell.row);
    // A cell that holds no finite number starts the drag from 0.
    t.anchorvalue = std::isfinite(v) ? v : 0;
  }
  // In mouse mode 2 the whole table acts as a switch: a press sets all cells to "1" and MouseUp
  // empties them. The test before the write avoids a change report when nothing would differ. No
  // drag follows, so the press is ended at once.
  if (!probe && t.Owner().GetMouseMode() == 2) {
    if (std::any_of(t.cells.begin(), t.cells.end(), [](const std::string& c) { return c != "1"; })) {
      const std::vector<std::string> ones(t.cells.size(), "1");
      t.SetCells(&ones, nullptr, nullptr);
    }
    t.pressed = 0;
    return false;
  }
  // For buttons the result is false although `pressed` stays set; MouseUp relies on it to toggle
  // the cell.
  return !IsButton(layer.disptype);
}

// --- Moves ---

void DragTableValue(TTableObjData& t, const TableLayer& layer, int32_t wx, int32_t wy, CellWrites& writes) {
  if (!t.dragging) {
    const int64_t ddx = int64_t{wx} - t.anchorx, ddy = int64_t{wy} - t.anchory;
    // 1024 is 32 pixels squared. Holding the button longer than kClickMs starts the drag as well,
    // even without that distance.
    if (ddx * ddx + ddy * ddy < kDragStartSquared && TickCount() - t.presstick <= kClickMs) return;
    t.dragging = 1;
    // The anchor moves to where the drag starts, so the value does not jump by the distance
    // already covered.
    t.anchorx = wx;
    t.anchory = wy;
  }
  const std::string text = TrimmedText(t.GetCellText(t.editcol, t.editrow));
  if (!IsPlainNumberText(text)) return;
  const std::string minText = TrimmedText(layer.ymin), maxText = TrimmedText(layer.ymax);
  const std::string incText = TrimmedText(layer.yinc);
  const bool hasMin = !minText.empty(), hasMax = !maxText.empty();
  const double lo = hasMin ? ParseNumber(minText) : 0, hi = hasMax ? ParseNumber(maxText) : 100;
  // The step is negative because pixels grow downwards and dragging up should raise the value. An
  // explicit `yinc` comes first, then the range between both limits, then the decimals of the text
  // itself.
  double s = -1;
  int32_t decimals = 0;
  if (!incText.empty()) {
    s = -ParseNumber(incText);
    if (s == 0) s = -1;
  } else if (hasMin && hasMax) {
    if (hi < lo) s = 1;
    const double range = std::fabs(hi - lo);
    if (range > 1e-10 && std::isfinite(range)) {
      // Picks a step of 1, 2, 5 or 10 units that divides the range into at most 100 steps. For a
      // range of 300 the unit is 1 and q = 300, so the step is 5 and the range takes 60 pixels.
      const double unit = std::pow(10.0, std::floor(std::log10(range)) - 2);
      s *= unit;
      const double q = range / unit;
      if (q > 500)
        s *= 10;
      else if (q > 200)
        s *= 5;
      else if (q > 100)
        s *= 2;
    }
  } else if (const size_t point = text.find('.'); point != std::string::npos) {
    // "3.125" counts three digits, limited to 2, which gives steps of 0.01; "5." counts none and
    // keeps steps of 1.
    size_t digits = 0;
    while (point + 1 + digits < text.size() && text[point + 1 + digits] >= '0' &&
           text[point + 1 + digits] <= '9')
      ++digits;
    decimals = static_cast<int32_t>(std::min<size_t>(digits, 2));
    s = -std::pow(10.0, -decimals);
  }
  double delta = static_cast<double>(int64_t{wy} - t.anchory);
  if (delta == 0) return;
  const int64_t sideways = std::llabs(int64_t{wx} - t.anchorx);
  // Moving sideways makes the drag finer: at 25 pixels to the side the divisor is (25 - 5) * 0.5 =
  // 10, so 40 pixels of travel count as 4 steps.
  if (sideways > 10) delta = std::floor(delta / ((static_cast<double>(sideways) - 5) * 0.5) + 0.5);
  // The starting value is first rounded to a multiple of the step. From 12.3 with a step of -1 and
  // a delta of -5 this gives 12 + 5 = 17.
  double v = std::floor(t.anchorvalue / s + 0.5) * s + delta * s;
  if (!std::isfinite(v)) return;
  // When the sideways division rounds the travel to 0 steps the anchor stays, so slow movement
  // adds up until it makes a step.
  bool anchor = delta != 0;
  if (lo < hi) {
    if (hasMin && v < lo) v = lo, anchor = true;
    if (hasMax && v > hi) v = hi, anchor = true;
  } else {
    if (hasMin && v > lo) v = lo, anchor = true;
    if (hasMax && v < hi) v = hi, anchor = true;
  }
  if (anchor) {
    // Only the vertical anchor follows. The sideways one keeps the drag's start, so the finer
    // stepping lasts while the pointer stays out there. Moving the anchor at a limit too lets the
    // value react at once when the pointer turns back.
    t.anchory = wy;
    t.anchorvalue = v;
  }
  // The fixed format keeps trailing zeros, so a text with two decimals does not lose digits during
  // the drag.
  writes.Put(t.editrow, t.editcol, decimals > 0 ? FormatDecimalsFixed(v, decimals) : ValueText(v));
}

// Writes `text` into `column` of the rows passed from the selected row to `row` and selects the cell.
void WritePassedRows(TTableObjData& t, const TableLayer& layer, int32_t row, int32_t column,
                     const std::optional<std::string>& text, CellWrites& writes) {
  // Without a text neither the cells nor the selection change.
  if (!text) return;
  const int32_t from = t.editrow;
  const int32_t step = row > from ? 1 : -1;
  // A fast pointer skips rows between two moves; this fills them. Going from row 2 to row 5 writes
  // 3, 4 and 5, since row 2 had its turn before, while staying on a row writes that row. The step
  // has to point towards `row`, or the loop would not meet its end.
  for (int32_t r = row == from ? from : from + step;; r += step) {
    if (RowSelected(t, layer, r)) writes.Put(r, column, text);
    if (r == row) break;
  }
  t.SelectCell(row, column);
}

void DragAxisChartValue(TTableObjData& t, const TableLayer& layer, const LayerPoint& p, CellWrites& writes) {
  const auto n = static_cast<int64_t>(t.shownrows.size());
  const CategoryAxis axis = CategoryAxisOf(layer, p);
  const std::optional<CategoryHit> hit = CategoryAt(axis.d, axis.L, n, axis.inner);
  const std::optional<AxisValue> value = ChartValueAt(t, layer, p);
  if (!hit || !value) return;
  const int32_t row = t.shownrows[static_cast<size_t>(Clamp(hit->t, 0, n - 1))];
  // On a stack the pointer shows the sum up to the selected column, so the columns before it are
  // taken off: pointer at 28 over a first column of 10 leaves 18. Rounding comes after the
  // subtraction.
  double v = value->v;
  if (layer.stack)
    for (int32_t c = std::max(layer.cols, 0); c < t.editcol; ++c) v -= t.GetCellValue(c, t.editrow);
  WritePassedRows(t, layer, row, t.editcol, ValueText(SnapToPixel(v, value->perPixel)), writes);
}

void DragPieEdge(TTableObjData& t, const TableLayer& layer, const LayerPoint& p, CellWrites& writes) {
  double a = PieAt(p).angle;
  // Stops the edge at 12 o'clock instead of letting it jump round: from 6.0 to 0.2 the angle is
  // held at a full turn, and from the first half back past 12 o'clock at 0. The held angle is
  // stored, so it stays there until the pointer comes back the same way.
  if (t.dragangle > std::numbers::pi && a < std::numbers::pi / 2) a = kTwoPi;
  if (t.dragangle <= std::numbers::pi && a > 1.5 * std::numbers::pi) a = 0;
  t.dragangle = a;
  const int32_t column = t.editcol;
  // A single row has no neighbour to trade with, so it holds the share of the full turn: a quarter
  // is 0.25.
  if (t.rowcount == 1) {
    writes.Put(0, column, ValueText(a / kTwoPi));
    return;
  }
  double total = 0, before = 0, end = 0;
  bool seen = false;
  for (const int32_t r : t.shownrows) {
    const double v = std::fabs(t.GetCellValue(column, r));
    if (r == t.editrow) {
      before = total;
      end = total + v;
      seen = true;
    }
    total += v;
  }
  if (!std::isfinite(total) || !seen) return;
  // An all-zero ring would otherwise lead to a division by 0 when the change is rounded.
  total = std::max(total, 1e-10);
  const double pointer = a * total / kTwoPi;
  // The first row has no row before it and the last none after it, so these rows can only move
  // their inner edge.
  if (t.editrow == 0) t.pieedge = 0;
  if (t.editrow == t.rowcount - 1) t.pieedge = 1;
  // The neighbouring row across the moved edge, passing over rows the selection column hides.
  int32_t partner = -1;
  const int32_t step = t.pieedge == 0 ? 1 : -1;
  for (int32_t r = t.editrow + step; r >= 0 && r < t.rowcount; r += step)
    if (RowSelected(t, layer, r)) {
      partner = r;
      break;
    }
  double delta = t.pieedge == 0 ? pointer - end : pointer - before;
  // The change is rounded to whole percents of the ring: with a total of 4, 0.33 becomes 8
  // percent, or 0.32. A positive change lets the row before the edge grow.
  delta = std::floor(delta * 100 / total + 0.5) * total * 0.01;
  if (partner < 0 || !std::isfinite(delta)) return;
  const int32_t firstRow = t.pieedge == 0 ? t.editrow : partner,
                secondRow = t.pieedge == 0 ? partner : t.editrow;
  // Both branches below keep the sum of the two rows, so the other slices of the ring stay where
  // they are.
  double first = std::fabs(t.GetCellValue(column, firstRow)),
         second = std::fabs(t.GetCellValue(column, secondRow));
  if (first + delta < 0 || second - delta < 0) {
    const bool firstLarger = first >= second;
    const double both = first + second;
    first = firstLarger ? both : 0;
    second = firstLarger ? 0 : both;
  } else {
    first += delta;
    second -= delta;
  }
  // Both texts are made before either is put, so the pair changes together or not at all.
  const std::optional<std::string> firstText = ValueText(first), secondText = ValueText(second);
  if (!firstText || !secondText) return;
  writes.Put(firstRow, column, firstText);
  writes.Put(secondRow, column, secondText);
}

void DragBubble(TTableObjData& t, const TableLayer& layer, const LayerPoint& p, CellWrites& writes) {
  const auto values = BubbleValuesAt(t, layer, p);
  if (!values) return;
  const std::optional<std::string> x = ValueText(SnapToPixel(values->first.v, values->first.perPixel));
  const std::optional<std::string> y = ValueText(SnapToPixel(values->second.v, values->second.perPixel));
  // The bubble moves in both directions or stays; a single unusable coordinate cancels the move.
  if (!x || !y) return;
  writes.Put(t.editrow, t.editcol, x);
  if (int64_t{t.editcol} + 1 < t.colcount) writes.Put(t.editrow, t.editcol + 1, y);
}

void DragTimeValue(TTableObjData& t, const TableLayer& layer, const LayerPoint& p, CellWrites& writes) {
  const ColumnSpan span = ShownColumns(layer, t.colcount);
  const int64_t lanes = int64_t{span.end} - span.first;
  if (lanes <= 0) return;
  // `imgsize` is kept free at the top and bottom of a lane. With a height of 300, three lanes and
  // imgsize 10, the second lane starts at 110 and is 80 high.
  const int64_t laneTop = p.h * (int64_t{t.editcol} - span.first) / lanes + layer.imgsize;
  const int64_t laneHeight = p.h / lanes - 2 * int64_t{layer.imgsize};
  if (laneHeight <= 0) return;
  // The maximum is at the lane's top. In that lane with a range of 0 .. 4, dy = 150 gives 4 - 40 *
  // 4 / 80 = 2.
  double v = t.dragymax + (p.dy - static_cast<double>(laneTop)) * (t.dragymin - t.dragymax) /
                              static_cast<double>(laneHeight);
  v = std::floor(v + 0.5);
  // The ends are ordered first because std::clamp needs a lower bound not above the upper one, and
  // the layer's limits may be reversed. Clamping after the rounding means a fractional limit can
  // itself be written.
  v = std::clamp(v, std::min(t.dragymin, t.dragymax), std::max(t.dragymin, t.dragymax));
  const std::optional<int64_t> index = TimeRowAt(layer, p, static_cast<int64_t>(t.shownrows.size()));
  if (!index) return;
  WritePassedRows(t, layer, t.shownrows[static_cast<size_t>(*index)], t.editcol, ValueText(v), writes);
}

}  // namespace

bool TTableObjData::MouseDown(double x, double y, bool force, int32_t wx, int32_t wy) {
  return PressAt(*this, x, y, force, wx, wy, false);
}

bool TTableObjData::MouseMove(double x, double y, int32_t wx, int32_t wy) {
  if (!pressed) return false;
  const std::optional<TableLayer> found = InputLayerOf(*this);
  if (!found) return false;
  const TableLayer& layer = *found;
  // A push button loses its input layer when the pointer leaves the part. Coordinates count from
  // the part's centre, hence the comparison with half the size.
  if (layer.disptype == dtPushButton &&
      (std::fabs(x) > owner_.width / 2 || std::fabs(y) > owner_.height / 2 || !std::isfinite(x + y))) {
    inputlayer = -1;
    return false;
  }
  // The press belongs to this table even without a selected cell, so the move is taken but changes
  // nothing.
  if (editrow < 0 || editcol < 0) return true;
  if (!std::isfinite(x) || !std::isfinite(y)) return true;
  LayerPoint p = PointIn(*this, x, y);
  // On charts a pointer outside the rectangle counts as being on its edge, so dragging past it
  // gives the value at the end. Table drags use the window pixels instead and can go on beyond the
  // part.
  if (layer.disptype != dtTable) {
    p.dx = std::clamp(p.dx, 0.0, static_cast<double>(std::max<int64_t>(p.w, 0)));
    p.dy = std::clamp(p.dy, 0.0, static_cast<double>(std::max<int64_t>(p.h, 0)));
  }
  CellWrites writes(*this);
  try {
    switch (layer.disptype) {
      case dtTable:
        DragTableValue(*this, layer, wx, wy, writes);
        break;
      case dtLineChart:
      case dtAreaChart:
      case dtBarChart:
        DragAxisChartValue(*this, layer, p, writes);
        break;
      case dtPieChart:
        DragPieEdge(*this, layer, p, writes);
        break;
      case dtBubbleChart:
        DragBubble(*this, layer, p, writes);
        break;
      case dtTimeChart:
        DragTimeValue(*this, layer, p, writes);
        break;
      default:
        break;
    }
  } catch (const TableRenderError&) {
    // Leaves before Apply, so writes already collected are discarded.
    return true;
  }
  writes.Apply();
  return true;
}

bool TTableObjData::MouseUp(double x, double y, int32_t wx, int32_t wy) {
  const bool quick = !ShellService().ReleaseForced() && TickCount() - presstick <= kClickMs;
  // A release during text editing commits the text instead of making a last move, which could
  // overwrite it.
  if (editing) {
    CommitEdit(true);
  } else {
    if (pressed && IsButton(GetFirstDispType())) {
      if (quick) {
        CellWrites writes(*this);
        // A value below 1 becomes "1" and anything else is emptied, so repeated clicks alternate.
        // A release that comes too late only ends the press.
        writes.Put(0, 0, std::string(GetCellValue(0, 0) < 1 ? "1" : ""));
        writes.Apply();
      }
      pressed = 0;
      return false;
    }
    // Makes one more move, so that the cell ends with the value at the point of release.
    if (pressed) MouseMove(x, y, wx, wy);
  }
  const std::optional<TableLayer> found = InputLayerOf(*this);
  if (!found) {
    pressed = 0;
    return false;
  }
  if (owner_.GetMouseMode() == 2) {
    if (std::any_of(cells.begin(), cells.end(), [](const std::string& c) { return !c.empty(); })) {
      const std::vector<std::string> empty(cells.size());
      SetCells(&empty, nullptr, nullptr);
    }
    pressed = 0;
    return false;
  }
  if (found->disptype == dtTable && pressed && quick && RunService().RunFocusPart() == nullptr) {
    const int32_t code = layers.empty() || layers.front().yscalealign == 2 ? -1 : -2;
    WhiteboardService().InputPadText(owner_, code);
  }
  pressed = 0;
  return true;
}

namespace {

// The arrow keys step the selected cell's number onto the grid of `yinc`, within `ymin` and `ymax`.
void StepCell(TTableObjData& t, const TableLayer& layer, uint16_t key, bool shift) {
  // An increment of 0 falls back to 1. A negative one reverses the keys, while the grid below uses
  // its size only.
  double s = ParseNumber(TrimmedText(layer.yinc));
  if (s == 0) s = 1;
  double delta = 0;
  if (layer.disptype == dtTable) {
    // In a table the left and right arrows step ten times as far as up and down; on charts Shift
    // does that.
    delta = key == vkUp ? s : key == vkDown ? -s : key == vkRight ? 10 * s : -10 * s;
  } else {
    delta = key == vkUp || key == vkRight ? s : -s;
    if (shift) delta *= 10;
  }
  double v = t.GetCellValue(t.editcol, t.editrow) + delta;
  const double grid = std::fabs(s);
  // Rounds back towards the old value, so a value off the grid goes to the next grid point first.
  // With a step of 5, 7.3 goes up through 12.3 to 10 and down through 2.3 to 5.
  v = delta > 0 ? std::floor(v / grid) * grid : std::ceil(v / grid) * grid;
  if (const std::string lo = TrimmedText(layer.ymin); !lo.empty()) v = std::max(v, ParseNumber(lo));
  if (const std::string hi = TrimmedText(layer.ymax); !hi.empty()) v = std::min(v, ParseNumber(hi));
  CellWrites writes(t);
  writes.Put(t.editrow, t.editcol, ValueText(v));
  writes.Apply();
}

// The arrow keys move the selection of a table layer through the whole table, wrapping to the
// neighbouring column at the ends of a column.
void MoveSelection(TTableObjData& t, uint16_t key) {
  const int32_t rows = t.rowcount, columns = t.colcount;
  if (rows <= 0 || columns <= 0) return;
  int32_t r = t.editrow, c = t.editcol;
  switch (key) {
    case vkLeft:
      c = c <= 0 ? columns - 1 : c - 1;
      break;
    case vkRight:
      c = c >= columns - 1 ? 0 : c + 1;
      break;
    case vkUp:
      // From row 0 of column 2 this goes to the last row of column 1, and from column 0 to the
      // last column.
      if (r <= 0) {
        r = rows - 1;
        c = c <= 0 ? columns - 1 : c - 1;
      } else {
        --r;
      }
      break;
    default:
      if (r >= rows - 1) {
        r = 0;
        c = c >= columns - 1 ? 0 : c + 1;
      } else {
        ++r;
      }
      break;
  }
  t.SelectCell(r, c);
}

// The range from vkPrior to vkHome covers Page Up, Page Down, End and Home, whose key codes follow
// each other, as do F1 to F12.
bool IsRefusedKey(uint16_t key) {
  return key == vkPause || key == vkEscape || (key >= vkPrior && key <= vkHome) || key == vkInsert ||
         (key >= vkF1 && key <= vkF1 + 11);
}

}  // namespace

bool TTableObjData::KeyInput(double x, double y, uint16_t key, uint16_t character, ShiftState shift,
                             bool query) {
  const std::optional<TableLayer> found = InputLayerOf(*this);
  if (!found || (shift & ssCtrl) || IsRefusedKey(key) || IsButton(found->disptype)) return false;
  if (editrow < 0 || editcol < 0) {
    // Without a selected cell a key first acts like a forced press at the pointer, which is
    // released at once so that no drag begins. This also happens for a query, whose answer depends
    // on whether a cell is found there.
    MouseDown(x, y, true, anchorx, anchory);
    pressed = 0;
    if (editrow < 0 || editcol < 0) return false;
  }
  if (query) return true;
  // Fetched again because the press above can have chosen another input layer.
  const std::optional<TableLayer> current = InputLayerOf(*this);
  if (!current) return false;
  const TableLayer& layer = *current;
  if (key >= vkLeft && key <= vkDown) {
    // The pending text has to be in its cell before the step reads the value or the selection
    // moves away.
    CommitEdit(true);
    if (IsChart(layer.disptype) || (layer.disptype == dtTable && (shift & ssShift)))
      StepCell(*this, layer, key, (shift & ssShift) != 0);
    else
      MoveSelection(*this, key);
    return true;
  }
  if (character == 13) {
    CommitEdit(true);
    // Enter goes down the column and, past `lastrow`, to the top of the next one; past `lastcol`
    // it returns to `firstcol`. This stays inside that window, whereas the arrow keys pass through
    // the whole table.
    int32_t r = editrow + 1, c = editcol;
    if (r > lastrow) {
      r = firstrow;
      if (++c > lastcol) c = firstcol;
    }
    SelectCell(r, c);
    return true;
  }
  const bool printable = character >= 32 && character != 127;
  // Other control characters are taken without effect, so they do not reach the caller as unused
  // keys.
  if (!printable && key != vkBack && key != vkDelete) return true;
  std::string typed;
  if (printable) {
    size_t replaced = 0;
    typed = platform::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(character)), &replaced);
    // A lone half of a surrogate pair has no UTF-8 form and is reported as replaced; it is dropped
    // so that no substitute character enters the cell.
    if (replaced != 0) return true;
  }
  BeginEdit();
  if (key == vkBack)
    DropLastCharacter(edittext);
  else if (key == vkDelete)
    edittext.clear();
  else
    edittext += typed;
  // The cell is written after each key, not just on commit, so the change is visible while typing.
  SetCellText(editrow, editcol, edittext);
  return true;
}

// During a press the cell already selected is the answer. Otherwise a forced probe press finds it
// and is released again; this goes through SelectCell, so asking also changes the selection.
int32_t TTableObjData::GetCellAtPointer(bool wantRow) {
  if (!pressed) {
    const auto [x, y] = RunService().GetPointerPos(owner_);
    PressAt(*this, x, y, true, anchorx, anchory, true);
    pressed = 0;
  }
  if (inputlayer < 0) return -1;
  return wantRow ? editrow : editcol;
}

std::string TTableObjData::GetScriptValue(const std::string& name, bool& found) {
  std::string lower = name;
  // Lowers ASCII letters only, so the names match in any case without depending on the locale.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  found = lower == "rowatmouse" || lower == "colatmouse";
  if (!found) return {};
  return std::to_string(GetCellAtPointer(lower == "rowatmouse"));
}

}  // namespace quillory
