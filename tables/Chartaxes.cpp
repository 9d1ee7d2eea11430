// The axes of the axis charts: lattice and sub-lines, scale labels, ticks, axis lines, axis titles and the
// plot frame, drawn under the data; and the data rectangle the chart maps its data into.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Numbers.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"

namespace quillory {
namespace {

// Caps an axis at 1000 steps, that is 1001 positions.
constexpr int64_t kMaxSteps = 1000;

// The mask font of `size` points at 96 pixels per inch, doubled for the mask.
int32_t MaskFontHeight(int64_t size) { return CheckedNarrow(-(96 * size * 2 / 72)); }

// The label format for an axis of step q when none is given.
std::string AutoFormat(double q) {
  // d is the number of decimals needed to show the step's leading digit: 0.05 gives 2 and the
  // format "0.00", while 20 gives -1 and the format "0".
  const double d = -std::floor(std::log10(std::fabs(q)));
  // Written as a negated range test so that a step of 0, where d is infinite, and a NaN also end
  // in the exponent format.
  if (!(d < 7 && d > -6)) return "0.00E00";
  if (d < 1) return "0";
  return "0." + std::string(static_cast<size_t>(d), '0');
}

// The number a whole trimmed text spells; false for any other text.
bool ReadsAsNumber(const std::string& text, double& value) {
  // from_chars takes no leading plus sign, so one is skipped by hand. The end check refuses
  // "12kg", and the finite check refuses "inf" and "nan", which from_chars would accept. `value`
  // may have been written even when the result is false.
  const std::string t = TrimmedText(text);
  if (t.empty()) return false;
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  const auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
  return ec == std::errc() && end == t.data() + t.size() && std::isfinite(value);
}

// The steps along one axis: N + 1 positions J apart, from a range and a step of its scale.
struct AxisSteps {
  int64_t count = 0;  // N
  double length = 0;  // J
};

// The step length follows from the step, not from the count, so the last position need not reach
// the end: range 10, step 4 and extent 300 give count 2 and length 120, leaving 60 over. The
// slight enlargement of the range absorbs rounding: 0.3 / 0.1 falls just under 3 in doubles and
// would otherwise lose a step.
AxisSteps StepsOf(double range, double step, int64_t extent) {
  AxisSteps a;
  // However far past the cap a fine step's count goes, even past every integer, the axis draws the cap.
  const double count = std::fabs(CheckedRatio(range * 1.000000001, step));
  a.count = count < static_cast<double>(kMaxSteps) ? static_cast<int64_t>(count) : kMaxSteps;
  a.length = CheckedFinite(CheckedDiv(static_cast<double>(extent) * step, range));
  // Steps without length would all fall on one spot, so a single position is kept.
  if (a.length == 0) a.count = 0;
  return a;
}

// Lines of one family (one style, the same ends) across the plot at positions along one image axis.
// Such lines write the same pixels wherever their bands overlap, so their union is drawn once, one
// image row (column) at a time: many wide lines cost no more than the image they cover.
class LineBands {
 public:
  // One slot more than the extent, so a band that ends on the last row still has a place for its
  // closing mark. A negative extent counts as empty and a width below 1 as 1.
  LineBands(int32_t extent, int32_t width)
      : d_(std::max<int64_t>(width, 1)), marks_(static_cast<size_t>(std::max(extent, 0)) + 1, 0) {}
  // Marks where a band begins and the slot after its end, so the cost does not depend on the
  // width. Width 4 at position 10 covers 8 to 11, width 3 covers 9 to 11. Bands are clipped to the
  // image, and one wholly outside leaves no mark.
  void Add(int64_t position) {
    const int64_t extent = static_cast<int64_t>(marks_.size()) - 1;
    const int64_t lo = std::max<int64_t>(position - d_ / 2, 0);
    const int64_t hi = std::min<int64_t>(position + (d_ - 1 - d_ / 2), extent - 1);
    if (lo > hi) return;
    ++marks_[static_cast<size_t>(lo)];
    --marks_[static_cast<size_t>(hi) + 1];
  }
  // Calls draw(position) for every covered row (column) inside the image.
  template <typename Draw>
  void DrawEach(Draw draw) const {
    // The running sum of the marks is the number of bands over a row. Bands 8 to 11 and 10 to 13
    // give 1, 1, 2, 2, 1, 1, so rows 8 to 13 are each drawn once.
    int64_t covering = 0;
    for (size_t i = 0; i + 1 < marks_.size(); ++i) {
      covering += marks_[i];
      if (covering > 0) draw(static_cast<int64_t>(i));
    }
  }

 private:
  int64_t d_;
  std::vector<int32_t> marks_;
};

}  // namespace

// Takes the plot in the coordinates of the image's place, draws in image coordinates (u, v) and
// returns the data rectangle in the coordinates it was given. Lattice, ticks and axis lines go
// straight into the image; texts collect in the mask, which is blended in after them and before
// the frame. A horizontal chart swaps the scales: categories run down the vertical axis and values
// along the horizontal one. It also sets the member catpixels and records the rectangles of its
// texts.
TRect TTableObjData::DrawAxes(TImg& image, const TableSettings& s, const TableLayer& layer, int32_t left,
                              int32_t top, int32_t right, int32_t bottom, int32_t shown,
                              const ShownRows* rows) {
  const TRect& place = image.placeRect();
  const int64_t u = int64_t{left} - place.left, v = int64_t{top} - place.top;
  const int64_t w = int64_t{right} - left, h = int64_t{bottom} - top;
  const int64_t n = shown;
  const bool time = layer.disptype == dtTimeChart, bubble = layer.disptype == dtBubbleChart;
  const bool area = layer.disptype == dtAreaChart;
  const std::string xtitle = TrimmedText(layer.xtitle), ytitle = TrimmedText(layer.ytitle);
  // Turns a position among the n shown rows into a table row, or -1 outside them. Without a row
  // list the rows follow on from firstrow: with firstrow 5, position 2 is row 7.
  const auto shownRow = [&](int64_t c) -> int64_t {
    if (c < 0 || c >= n) return -1;
    return rows ? (*rows)[static_cast<size_t>(c)] : firstrow + c;
  };

  // 1. The text mask and the label font.
  const bool needMask = !(layer.xhidescale && layer.yhidescale && xtitle.empty() && ytitle.empty());
  // The fraction is dropped, so 20.7 counts as 20, and a size that truncates to 0 becomes 20.
  int64_t t = CheckedTrunc(CheckedFinite(s.fontsize));
  if (t == 0) t = 20;
  // Stays null when both scales are hidden and both titles are empty. The uses below sit under a
  // shown scale, a non-empty title or a test of the pointer, and must keep matching that
  // condition.
  TableTextMask* mask = nullptr;
  // Height of a label line in image pixels. The mask works at double scale, hence the halved font
  // height, plus 2 pixels.
  int64_t P = 2;
  const auto labelFont = [&] {
    mask->SetFontStyle(s.bold != 0, s.italic != 0);
    mask->SetFontHeight(MaskFontHeight(t));
    P = mask->FontHeight() / 2 + 2;
  };
  if (needMask) {
    mask = &GetMaskBitmap();
    mask->Begin(image.width(), image.height(), s);
    labelFont();
  }
  const auto width = [&](const std::string& text) -> int64_t { return mask ? mask->TextWidth(text) / 2 : 0; };
  const auto addBox = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    AddDrawnRect(CheckedNarrow(x0 + place.left), CheckedNarrow(y0 + place.top),
                 CheckedNarrow(x1 + place.left), CheckedNarrow(y1 + place.top));
  };
  const auto line = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t lw, int32_t type,
                        int32_t colour) {
    DrawStyledLine(image, CheckedNarrow(x1), CheckedNarrow(y1), CheckedNarrow(x2), CheckedNarrow(y2), lw,
                   type, Opaque(colour));
  };

  // 2, 3. The vertical axis: extent and steps.
  int64_t y0 = v, D = h;
  if (layer.yinnerscale || (horizontal && n == 1)) {
    // Categories are inset by half a slot at both ends: h = 300 with 3 rows gives 50 and leaves D
    // = 200. A single category is inset even without the flag, which shrinks the axis to the
    // plot's middle. A value axis gives up a tenth at each end.
    const int64_t inset = horizontal ? CheckedDiv(h, 2 * n) : h / 10;
    y0 = v + inset;
    D = h - 2 * inset;
  }
  const AxisSteps vs =
      horizontal ? StepsOf(catmax - catmin, catstep, D) : StepsOf(valmax - valmin, valstep, D);
  // Position of the topmost step. Steps are laid out from the bottom, so a remainder stays at the
  // top: D = 300, length 120 and count 2 put them at 60, 180 and 300 below y0.
  const double K = static_cast<double>(
      CheckedTrunc64(CheckedFinite(static_cast<double>(y0 + D) - static_cast<double>(vs.count) * vs.length)));
  const auto yAt = [&](int64_t k) {
    return CheckedTrunc64(CheckedFinite(K + static_cast<double>(k) * vs.length + 0.5));
  };

  // 4. The vertical lattice: sub-lines, then grid lines.
  if (!layer.yhidelattice && !time) {
    // m sub-lines split a step into m + 1 parts: length 60 with m = 2 puts them 20 and 40 below
    // the grid line. With m = 0 the loop condition skips them.
    const int64_t m = s.vsublinecount;
    LineBands sub(image.height(), s.sublinewidth), grid(image.height(), s.hlinewidth);
    for (int64_t k = 0; k < vs.count && m > 0; ++k)
      for (int64_t i = 1; i <= m; ++i) {
        const int64_t ys =
            CheckedTrunc64(CheckedFinite(static_cast<double>(i) * vs.length / static_cast<double>(m + 1) +
                                         static_cast<double>(yAt(k)) + 0.5));
        if (ys < y0 + D + 1 && ys < v + h - 1) sub.Add(ys);
      }
    // Drawn one pixel thick because LineBands has already spread the line's width over rows.
    // Sub-lines come first so that grid lines lie over them.
    sub.DrawEach([&](int64_t y) { line(u, y, u + w, y, 1, s.sublinetype, s.sublinecolor); });
    for (int64_t k = 0; k <= vs.count; ++k) grid.Add(yAt(k));
    grid.DrawEach([&](int64_t y) { line(u, y, u + w, y, 1, s.hlinetype, s.hlinecolor); });
  }

  // 5. The vertical labels, ticks and axis line.
  const int64_t ax = u + int64_t{layer.ydispaxispos} * w / 100;
  // The axis position is a percentage of the plot width from the left. Below 50, labels and ticks
  // stand to the left of the axis, otherwise to the right.
  const bool yLeft = layer.ydispaxispos < 50;
  int64_t yWidest = 0;
  if (!layer.yhidescale) {
    std::vector<std::string> labels;
    // A time chart labels its columns, one lane each, whatever the steps are. With the lattice
    // hidden the text comes from the column's cell in row 0, otherwise it is the column's name,
    // such as D3.
    if (time) {
      for (int64_t c = firstcol; c <= lastcol; ++c)
        labels.push_back(layer.yhidelattice ? GetCellText(static_cast<int32_t>(c), 0)
                                            : "D" + std::to_string(c));
    } else {
      std::string format = TrimmedText(layer.yscalefmt);
      if (format.empty()) format = AutoFormat(horizontal ? catstep : valstep);
      for (int64_t k = 0; k <= vs.count; ++k) {
        if (horizontal && namecolumn >= 0 && layer.disptype <= dtBarChart) {
          // A step beyond the shown rows still gets an empty label, so the label index stays equal
          // to the step index.
          const int64_t row = shownRow(CheckedTrunc64(CheckedFinite(static_cast<double>(k) * catstep)));
          labels.push_back(row < 0 ? std::string() : GetCellText(namecolumn, static_cast<int32_t>(row)));
        } else {
          // Step 0 is at the top, so values count down from there to valmin at the last step;
          // categories of a horizontal chart count up from 0 instead.
          const double value = horizontal ? static_cast<double>(k) * catstep
                                          : valmin + static_cast<double>(vs.count - k) * valstep;
          labels.push_back(FormatNumber(format, CheckedFinite(value)));
        }
      }
    }
    // All widths are measured before drawing, because the alignment depends on the widest label.
    std::vector<int64_t> widths;
    for (const std::string& label : labels) {
      widths.push_back(width(label));
      yWidest = std::max(yWidest, widths.back());
    }
    const int64_t lanes = static_cast<int64_t>(labels.size());
    for (int64_t k = 0; k < lanes; ++k) {
      const int64_t W = widths[static_cast<size_t>(k)];
      int64_t x = yLeft ? ax - t / 2 : ax + t / 2;
      // Aligns within a block as wide as the widest label, half a font size from the axis. With ax
      // = 100, t = 20, widest 40 and W = 20, a label left of the axis starts at 50 for 0, 60 for 1
      // and 70 for 2.
      if (layer.yscalealign == 0) x = yLeft ? ax - t / 2 - yWidest : ax + t / 2;
      if (layer.yscalealign == 1)
        x = yLeft ? ax - t / 2 - (W + (yWidest - W) / 2) : ax + t / 2 + (yWidest - W) / 2;
      if (layer.yscalealign == 2) x = yLeft ? ax - t / 2 - W : ax + t / 2 + yWidest - W;
      // A time label sits in the middle of its lane: D = 300 and 3 lanes give 50, 150 and 250
      // below K. Other labels are centred on their step.
      const double middle = time ? CheckedDiv(static_cast<double>(D) * 0.5, static_cast<double>(lanes)) +
                                       (K + static_cast<double>(CheckedDiv(k * D, lanes)))
                                 : K + static_cast<double>(k) * vs.length;
      const int64_t y = CheckedTrunc64(CheckedFinite(middle - static_cast<double>((t + 1) / 2) + 0.5));
      // Mask coordinates are doubled; the recorded box is in image pixels with one pixel to spare
      // on each side.
      mask->DrawText(CheckedNarrow(2 * x), CheckedNarrow(2 * y), labels[static_cast<size_t>(k)]);
      addBox(x - 1, y, x + W + 1, y + P);
    }
  }
  if (!layer.yhidescale && !time) {
    for (int64_t k = 0; k <= vs.count; ++k) {
      const int64_t y = yAt(k);
      if (yLeft)
        line(ax - t / 3, y, ax, y, s.hlinewidth, s.hlinetype, s.hlinecolor);
      else
        line(ax, y, ax + t / 3, y, s.hlinewidth, s.hlinetype, s.hlinecolor);
    }
    line(ax, y0, ax, y0 + D, s.axislinewidth, s.axislinetype, s.axislinecolor);
  }

  // 6. The vertical title, reading upwards, centred along the plot height.
  if (!ytitle.empty()) {
    int64_t x = ax;
    if (yLeft) {
      // The title is moved outwards past the frame and then past the label block. P still belongs
      // to the label font here, so this has to come before the title's font is set.
      x -= s.framelinewidth;
      if (!layer.yhidescale) x -= P / 2 + yWidest;
    } else {
      x += s.framelinewidth;
      if (!layer.yhidescale) x += P / 2 + yWidest;
    }
    // Replaces the label font in the shared mask, which is why labelFont runs again before the
    // horizontal labels are measured.
    mask->SetFontStyle(false, false);
    mask->SetFontHeight(MaskFontHeight(layer.ytitlesize == 0 ? 20 : layer.ytitlesize));
    const int64_t P2 = mask->FontHeight() / 2 + 2;
    x = yLeft ? x - P2 : x + 2;
    const int64_t T = mask->TextWidth(ytitle);
    // Lower end of the centred text in doubled pixels: v = 0, h = 300 and a title 200 long give
    // 400, so it covers 200 to 400 of 600.
    const int64_t baseY = 2 * v + 2 * h - (2 * h - T) / 2;
    mask->DrawTextUpwards(CheckedNarrow(2 * x), CheckedNarrow(baseY - T), ytitle);
    const int64_t middle = (int64_t{place.top} + place.bottom) / 2;
    // Records the title's full depth but one pixel along the axis, at the middle of the image's
    // place, so its length does not enter the rectangle.
    AddDrawnRect(CheckedNarrow(x + place.left), CheckedNarrow(middle), CheckedNarrow(x + P2 + place.left),
                 CheckedNarrow(middle + 1));
  }

  // 7, 8. The horizontal axis: extent and steps.
  if (mask) labelFont();
  int64_t x0 = u, W0 = w, inset = 0;
  if (!layer.xinnerscale) {
    // A lone category stands at the middle of the plot, with an extent of 0, or 1 for an odd
    // width.
    if (!horizontal && n == 1 && layer.disptype < dtBubbleChart) {
      x0 = u + w / 2;
      W0 = w - 2 * (w / 2);
    }
  } else {
    // Value axes and bubble charts are inset by a tenth, categories by half a slot. A time chart
    // counts one slot more: w = 400 with n = 4 gives 40 instead of 50. The data rectangle reuses
    // this inset, which keeps data and labels aligned.
    if (horizontal)
      inset = w / 10;
    else
      inset = time ? CheckedDiv(w, 2 * (n + 1)) : bubble ? w / 10 : CheckedDiv(w, 2 * n);
    x0 = u + inset;
    W0 = w - 2 * inset;
  }
  const double catRange = catmax - catmin;
  AxisSteps hs;
  if (!horizontal) {
    hs = StepsOf(catRange, catstep, W0);
    // Image pixels per category unit. Below two rows the axis extent may have shrunk to nothing,
    // so half the whole plot is used instead.
    catpixels = n < 2 ? CheckedDiv(static_cast<double>(w), catRange * 2)
                      : CheckedDiv(static_cast<double>(W0), catRange);
  } else {
    hs = StepsOf(valmax - valmin, valstep, W0);
    catpixels = n < 2 ? CheckedDiv(static_cast<double>(h), catRange * 2)
                      : CheckedDiv(static_cast<double>(D), catRange);
  }
  const auto xAt = [&](int64_t k) {
    return CheckedTrunc64(CheckedFinite(static_cast<double>(k) * hs.length + static_cast<double>(x0) + 0.5));
  };

  // 9. The horizontal lattice.
  if (!layer.xhidelattice) {
    const int64_t m = s.hsublinecount;
    LineBands sub(image.width(), s.sublinewidth), grid(image.width(), s.vlinewidth);
    // Includes the last step, unlike the vertical loop, because here the remainder lies after it.
    // Length 120, extent 300 and m = 2 give 280 and 320 after the line at 240; the test below
    // keeps 280 and drops 320.
    for (int64_t k = 0; k <= hs.count && m > 0; ++k)
      for (int64_t i = 1; i <= m; ++i) {
        const int64_t xs =
            CheckedTrunc64(CheckedFinite(static_cast<double>(i) * hs.length / static_cast<double>(m + 1) +
                                         static_cast<double>(xAt(k)) + 0.5));
        if (xs < x0 + W0 + 1 && xs < u + w - 1) sub.Add(xs);
      }
    sub.DrawEach([&](int64_t x) { line(x, v, x, v + h, 1, s.sublinetype, s.sublinecolor); });
    for (int64_t k = 0; k <= hs.count; ++k) grid.Add(xAt(k));
    grid.DrawEach([&](int64_t x) { line(x, v, x, v + h, 1, s.vlinetype, s.vlinecolor); });
  }

  // 10. The horizontal labels, ticks and axis line.
  const int64_t ay = v + h - int64_t{layer.xdispaxispos} * h / 100;
  // The axis position is a percentage of the plot height measured up from the bottom; below 50 the
  // labels hang under the axis.
  const bool xBelow = layer.xdispaxispos < 50;
  int64_t xWidest = 0;
  bool rotated = false;
  if (!layer.xhidescale) {
    std::string format = TrimmedText(layer.xscalefmt);
    if (format.empty()) format = AutoFormat(horizontal ? valstep : catstep);
    std::vector<std::string> labels;
    for (int64_t k = 0; k <= hs.count; ++k) {
      if (!horizontal && namecolumn >= 0 && layer.disptype <= dtBarChart) {
        // Step k stands for category k * catstep, truncated to a shown row: a step of 2 names
        // positions 0, 2, 4. Positions outside the shown rows give an empty label.
        const double at = CheckedFinite(static_cast<double>(k) * catstep);
        const int64_t row = rows ? shownRow(CheckedTrunc64(at))
                                 : (CheckedTrunc64(at) < 0 || CheckedTrunc64(at) >= n
                                        ? -1
                                        : CheckedTrunc64(CheckedFinite(firstrow + at)));
        std::string text = row < 0 ? std::string() : GetCellText(namecolumn, static_cast<int32_t>(row));
        double number = 0;
        // A name that reads as a number takes the axis format; other names stay as they are.
        if (ReadsAsNumber(text, number)) text = FormatNumber(format, number);
        labels.push_back(std::move(text));
      } else {
        const double value = horizontal ? valmin + static_cast<double>(k) * valstep
                                        : catmin + static_cast<double>(k) * catstep;
        labels.push_back(FormatNumber(format, CheckedFinite(value)));
      }
    }
    std::vector<int64_t> widths;
    for (const std::string& label : labels) {
      widths.push_back(width(label));
      xWidest = std::max(xWidest, widths.back());
    }
    // One label wider than a step turns them all, so the row stays uniform. With a step length of
    // 0, a label of any width is turned.
    rotated = static_cast<double>(xWidest) > hs.length;
    if (rotated) {
      mask->SetFontHeight(MaskFontHeight(t));
      // Now the thickness of a turned line, taken from the point size: t = 20 gives 26 + 2 = 28.
      P = 96 * t / 72 + 2;
    }
    const int64_t cell = rotated ? mask->FontHeight() : 0;
    for (int64_t k = 0; k <= hs.count; ++k) {
      const int64_t W = widths[static_cast<size_t>(k)];
      const std::string& label = labels[static_cast<size_t>(k)];
      if (rotated) {
        // Above the axis, turned labels share one top edge, far enough up for the widest to clear
        // the axis.
        const int64_t y = xBelow ? ay + (P - 2) / 2 : ay - ((P - 2) / 2 + xWidest);
        const int64_t x =
            CheckedTrunc64(CheckedFinite(static_cast<double>(k) * hs.length + static_cast<double>(x0) + 0.5 +
                                         static_cast<double>((P - 2) / 2)));
        // x is the right edge of the turned line, half a line past the step, so the text column is
        // centred on it. The mask wants the left edge, hence the subtraction of the cell height,
        // which is already in doubled pixels.
        mask->DrawTextDownwards(CheckedNarrow(2 * x - cell), CheckedNarrow(2 * y), label);
        addBox(x - P, y, x + 1, y + W);
      } else {
        const int64_t y = xBelow ? ay + t / 2 : ay - P;
        const int64_t xk = xAt(k);
        // For a step at 200 and a label 30 wide, 0 ends the label at the step (170), 1 centres it
        // (185) and other values start it there (200).
        const int64_t x = layer.xscalealign == 0 ? xk - W : layer.xscalealign == 1 ? xk - W / 2 : xk;
        mask->DrawText(CheckedNarrow(2 * x), CheckedNarrow(2 * y), label);
        addBox(x - 1, y, x + W + 1, y + P);
      }
    }
    for (int64_t k = 0; k <= hs.count; ++k) {
      const int64_t x = xAt(k);
      if (xBelow)
        line(x, ay, x, ay + t / 3, s.vlinewidth, s.vlinetype, s.vlinecolor);
      else
        line(x, ay - t / 3, x, ay, s.vlinewidth, s.vlinetype, s.vlinecolor);
    }
    line(x0, ay, x0 + W0, ay, s.axislinewidth, s.axislinetype, s.axislinecolor);
  }

  // 11. The horizontal title, centred along the plot width.
  if (!xtitle.empty()) {
    int64_t y = ay;
    // Depth of the labels the title must clear: turned labels reach as far as the widest text,
    // upright ones take one line. P must still be the label's, so this precedes the title's font.
    const int64_t labelsHeight = layer.xhidescale ? 0 : rotated ? P / 2 + xWidest : P;
    y = xBelow ? y + s.framelinewidth + labelsHeight : y - s.framelinewidth - labelsHeight;
    mask->SetFontStyle(false, false);
    mask->SetFontHeight(MaskFontHeight(layer.xtitlesize == 0 ? 20 : layer.xtitlesize));
    const int64_t P2 = mask->FontHeight() / 2 + 2;
    y = xBelow ? y + 2 : y - P2;
    const int64_t T = mask->TextWidth(xtitle);
    // Centred in doubled pixels: w = 400 and a title 200 long start 300 from the plot's left edge.
    mask->DrawText(CheckedNarrow(2 * u + (2 * w - T) / 2), CheckedNarrow(2 * y), xtitle);
    const int64_t middle = (int64_t{place.left} + place.right) / 2;
    AddDrawnRect(CheckedNarrow(middle), CheckedNarrow(y + place.top), CheckedNarrow(middle + 1),
                 CheckedNarrow(y + P2 + place.top));
  }

  // 12. The texts over the lattice.
  if (mask) mask->BlendInto(image, s.fontcolor);

  // 13. The frame.
  const int64_t f = std::max<int64_t>(s.framelinewidth, 1);
  // Frame lines are shifted inwards by about half their width: f = 3 puts the top line at v + 1
  // and the bottom one at v + h - 1. Each pair of edges is drawn along with the lattice of its
  // direction, and a time chart gets no top or bottom edge.
  const auto frame = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    line(x1, y1, x2, y2, static_cast<int32_t>(f), s.framelinetype, s.framelinecolor);
  };
  if (!layer.yhidelattice && !time) {
    frame(u, v + f / 2, u + w, v + f / 2);
    frame(u, v + h - (f - 1) / 2, u + w, v + h - (f - 1) / 2);
  }
  if (!layer.xhidelattice) {
    frame(u + f / 2, v, u + f / 2, v + h);
    frame(u + w - (f - 1) / 2, v, u + w - (f - 1) / 2, v + h);
  }

  // 14. The data rectangle.
  int64_t l = left, tp = top, r = right, b = bottom;
  if (!layer.xinnerscale) {
    if (!horizontal && n == 1 && layer.disptype < dtBubbleChart) {
      l += w / 2;
      // A single category starts at the middle. An area chart keeps its full width by running past
      // the plot, 200 to 600 for a plot of 0 to 400; other charts collapse to 200 and are widened
      // below.
      r = area ? r + w / 2 : r - w / 2;
    }
  } else {
    l += inset;
    r -= inset;
  }
  if (!layer.yinnerscale) {
    if (horizontal && n == 1 && layer.disptype < dtBubbleChart) {
      tp += h / 2;
      b = area ? b + h / 2 : b - h / 2;
    }
  } else {
    // The same inset as for the vertical axis above; the two must stay equal or the data would no
    // longer match its scale.
    const int64_t yin = horizontal ? CheckedDiv(h, 2 * n) : h / 10;
    tp += yin;
    b -= yin;
  }
  // The rectangle never comes back empty or reversed: a collapsed 200 to 200 becomes 199 to 201,
  // so a mapping into it has a positive extent.
  if (r <= l) {
    r = l + 1;
    l -= 1;
  }
  if (b <= tp) {
    b = tp + 1;
    tp -= 1;
  }
  return {CheckedNarrow(l), CheckedNarrow(tp), CheckedNarrow(r), CheckedNarrow(b)};
}

}  // namespace quillory
