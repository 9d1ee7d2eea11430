// The table display: the cells as a grid sized by the relative column widths and row heights, filled by
// value or with pictures chosen by value, with grid lines, a frame, the cell texts and two titles.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Numbers.h"
#include "render/Services.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"

namespace quillory {
namespace {

// The number a whole trimmed cell text spells; none for any other text.
std::optional<double> WholeNumber(const std::string& text) {
  const std::string t = TrimmedText(text);
  if (t.empty()) return std::nullopt;
  // std::from_chars takes a leading minus but rejects a plus, so the plus is stepped over by hand:
  // "+5" gives 5.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  double v = 0;
  const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
  // The number has to reach the end of the text. "12kg" stops at the k and gives none, as does a
  // value out of range for a double.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// Spans of the grid's columns or rows along one axis: span k runs from edges[k] to edges[k + 1]
// (placement coordinates), from start + extent x (weights before it) / (weight sum).
std::vector<int32_t> Edges(int64_t start, int64_t extent, const std::vector<int64_t>& weights) {
  int64_t sum = 0;
  for (const int64_t w : weights) sum += w;
  std::vector<int32_t> edges;
  edges.reserve(weights.size() + 1);
  int64_t before = 0;
  edges.push_back(CheckedNarrow(start + CheckedDiv(extent * before, sum)));
  for (const int64_t w : weights) {
    // Edges come from the running weight sum, not from adding up rounded widths, so rounding
    // errors do not pile up and the last edge lands on start + extent. Weights 64, 64, 128 over
    // 200 from 0 give 0, 50, 100, 200.
    before += w;
    edges.push_back(CheckedNarrow(start + CheckedDiv(extent * before, sum)));
  }
  return edges;
}

// Spans of fixed size in picture mode.
std::vector<int32_t> FixedEdges(int64_t start, int64_t size, size_t count) {
  std::vector<int32_t> edges;
  // Runs to k == count, because a span needs its end edge too: 3 columns of 32 from 10 give 10,
  // 42, 74, 106.
  for (size_t k = 0; k <= count; ++k) edges.push_back(CheckedNarrow(start + static_cast<int64_t>(k) * size));
  return edges;
}

}  // namespace

// Draws back to front: wall, cell fills, grid lines, frame, then the texts through a mask. `rows`
// maps a shown position to a table row; when it is null, the rows run on from firstrow.
void TTableObjData::DrawTable(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              const TableSettings& s, const TableLayer& layer, const ShownRows* rows,
                              int32_t count) {
  // The area, cut by the layer's display percentages.
  int64_t l = left, t = top, r = right, b = bottom;
  // The uncut size is kept, because both ends are cut by percentages of it. With W = 200, start 10
  // and end 90 take 20 off each side and leave 160; the + 50 rounds to the nearest pixel. A
  // percentage of 0 or less leaves its edge alone.
  const int64_t W = r - l, H = b - t;
  if (layer.xdispspos > 0) l += (layer.xdispspos * W + 50) / 100;
  if (layer.xdispepos > 0) r -= (W * (100 - layer.xdispepos) + 50) / 100;
  if (layer.ydispspos > 0) t += (layer.ydispspos * H + 50) / 100;
  if (layer.ydispepos > 0) b -= (H * (100 - layer.ydispepos) + 50) / 100;
  int64_t w = r - l, h = b - t;

  // The columns shown: the name column first, then the window's columns.
  std::vector<int32_t> columns;
  if (namecolumn >= 0) columns.push_back(namecolumn);
  for (int32_t c = firstcol; c <= lastcol; ++c) columns.push_back(c);
  const auto shownRow = [&](int32_t k) { return rows ? (*rows)[static_cast<size_t>(k)] : firstrow + k; };

  // Stays null when the layer uses no pictures or the named child is not found; the grid then
  // falls back to the weighted geometry.
  TObj* picture = layer.imgtype >= 2 ? ChildNamed(layer.imgname) : nullptr;
  const int64_t cw = picture ? picture->width : 0, ch = picture ? picture->height : 0;
  if (picture) {
    // Picture cells keep the picture's size, so the area shrinks to fit them but never grows: 3
    // columns of 40 in a width of 200 leave 120.
    w = std::min<int64_t>(w, static_cast<int64_t>(columns.size()) * cw);
    h = std::min<int64_t>(h, int64_t{count} * ch);
    r = l + w;
    b = t + h;
  }
  // Called before the return below, so it runs also for an area without size or rows.
  AddDrawnRect(CheckedNarrow(l), CheckedNarrow(t), CheckedNarrow(r), CheckedNarrow(b));
  if (w <= 0 || h <= 0 || count <= 0 || colcount == 0) return;

  // Cell geometry by the relative widths and heights (the texts use it also in picture mode).
  std::vector<int64_t> colWeights, rowWeights;
  // An index outside the stored widths weighs 0 and gets a span of no width, so the spans still
  // match `columns` one to one.
  for (const int32_t c : columns)
    colWeights.push_back(
        c >= 0 && c < static_cast<int32_t>(colwidths.size()) ? colwidths[static_cast<size_t>(c)] : 0);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t row = shownRow(k);
    rowWeights.push_back(
        row >= 0 && row < static_cast<int32_t>(rowheights.size()) ? rowheights[static_cast<size_t>(row)] : 0);
  }
  int64_t V = 0;
  for (const int64_t v : rowWeights) V += v;
  // Worked out on first use and then kept, so picture mode with hidden cell texts never divides by
  // the weight sums.
  std::optional<std::vector<int32_t>> weightedX, weightedY;
  const auto textX = [&]() -> const std::vector<int32_t>& {
    if (!weightedX) weightedX = Edges(l, w, colWeights);
    return *weightedX;
  };
  const auto textY = [&]() -> const std::vector<int32_t>& {
    if (!weightedY) weightedY = Edges(t, h, rowWeights);
    return *weightedY;
  };
  const std::vector<int32_t> xs = picture ? FixedEdges(l, cw, columns.size()) : textX();
  const std::vector<int32_t> ys = picture ? FixedEdges(t, ch, static_cast<size_t>(count)) : textY();
  const size_t dataStart = namecolumn >= 0 ? 1 : 0;
  // The edges are placement coordinates, which the fills use directly; lines and texts need pixels
  // of the image, so they subtract this origin.
  const int32_t px = image.placeRect().left, py = image.placeRect().top;

  DrawWall(image, layer, CheckedNarrow(l), CheckedNarrow(t), CheckedNarrow(r), CheckedNarrow(b), -1);

  // Cell fills by value.
  if (layer.imgtype != 0 || layer.linetype != 0) {
    const auto number = [&](int32_t c, int32_t row) { return LeadingDecimal(GetCellText(c, row)); };
    // The range starts inverted, so the first value read sets both ends. The cells are scanned if
    // either limit is blank, and a limit that is given then replaces its scanned end. The name
    // column takes no part.
    double lo = 1e100, hi = -1e100;
    if (layer.ymin.empty() || layer.ymax.empty())
      for (int32_t k = 0; k < count; ++k)
        for (int32_t c = firstcol; c <= lastcol; ++c) {
          const double v = number(c, shownRow(k));
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
    if (!layer.ymin.empty()) lo = ParseNumber(layer.ymin);
    if (!layer.ymax.empty()) hi = ParseNumber(layer.ymax);
    // 1 paints values below the range, 2 those above it, 3 both. With another value they fall
    // through to the gradient or picture, which clamp them.
    const uint8_t outside = layer.linetype;
    std::unique_ptr<TImg> tile;
    double tilePage = -1;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t row = shownRow(k);
      for (size_t i = dataStart; i < columns.size(); ++i) {
        const double v = number(columns[i], row);
        // Reaches one past the next edge, so neighbours overlap there and the cell drawn later
        // wins.
        const TRect cell{xs[i], ys[static_cast<size_t>(k)], xs[i + 1] + 1,
                         ys[static_cast<size_t>(k) + 1] + 1};
        if (v < lo && (outside == 1 || outside == 3)) {
          image.FillRect(cell, Opaque(layer.linecolors));
        } else if (v > hi && (outside == 2 || outside == 3)) {
          image.FillRect(cell, Opaque(layer.linecolore));
        } else if (layer.imgtype == 1) {
          // Stays 0 when the limits are equal, which avoids a division by zero. With limits 0 and
          // 200, a value of 50 gives step 1024 of 4096.
          int32_t step = 0;
          if (hi != lo) step = CheckedTrunc(std::clamp(CheckedDiv((v - lo) * 4096, hi - lo), 0.0, 4096.0));
          image.FillRect(cell, GradientColor(layer.imgcolors, layer.imgcolore, step, 4096));
        } else if (picture) {
          // The inner max keeps the upper bound from falling below 0 when there are no pages, as
          // std::clamp requires.
          const double page = std::clamp(v, 0.0, std::max<double>(picture->PageCount() - 1, 0));
          // The picture is rendered again only when the page differs from that of the last picture
          // cell, so runs of equal values share one tile.
          if (!tile || page != tilePage) {
            tile = std::make_unique<TImg>(picture->width, picture->height);
            RenderService().DrawTreeToImage(*picture, *picture, *tile, page, 1, 1, false);
            tilePage = page;
          }
          tile->TileTo(image, Intersect(cell, image.placeRect()));
        }
      }
    }
  }

  // Grid lines and the frame, in pixel coordinates.
  const int32_t L = CheckedNarrow(l - px), T = CheckedNarrow(t - py), Wd = CheckedNarrow(w),
                Ht = CheckedNarrow(h);
  if (!layer.yhidelattice) {
    // A stored width of 0 still draws a line one pixel thick. The loop starts at 1 and stops
    // before `count`, as the frame covers the outer edges.
    const int32_t d = std::max<int32_t>(s.hlinewidth, 1);
    for (int32_t k = 1; k < count; ++k) {
      const int32_t y = ys[static_cast<size_t>(k)] - py;
      DrawStyledLine(image, L, y, L + Wd, y, d, s.hlinetype, Opaque(s.hlinecolor));
    }
  }
  if (!layer.xhidelattice) {
    const int32_t d = std::max<int32_t>(s.vlinewidth, 1);
    const auto vertical = [&](int32_t x) {
      DrawStyledLine(image, x, T, x, T + Ht, d, s.vlinetype, Opaque(s.vlinecolor));
    };
    if (picture) {
      for (int64_t k = 1; k <= int64_t{lastcol} - firstcol; ++k) vertical(CheckedNarrow(L + k * cw));
    } else {
      for (size_t i = 1; i < columns.size(); ++i) vertical(xs[i] - px);
    }
  }
  const int32_t d = std::max<int32_t>(s.framelinewidth, 1);
  const uint32_t frame = Opaque(s.framelinecolor);
  // The frame lines are moved inwards by about half their thickness: with d = 4 the top line runs
  // at T + 2 and the bottom one at T + Ht - 1.
  DrawStyledLine(image, L, T + d / 2, L + Wd, T + d / 2, d, s.framelinetype, frame);
  DrawStyledLine(image, L, T + Ht - (d - 1) / 2, L + Wd, T + Ht - (d - 1) / 2, d, s.framelinetype, frame);
  DrawStyledLine(image, L + d / 2, T, L + d / 2, T + Ht, d, s.framelinetype, frame);
  DrawStyledLine(image, L + Wd - (d - 1) / 2, T, L + Wd - (d - 1) / 2, T + Ht, d, s.framelinetype, frame);

  // Texts and titles into the mask.
  const std::string xtitle = TrimmedText(layer.xtitle), ytitle = TrimmedText(layer.ytitle);
  if (layer.yhidescale && xtitle.empty() && ytitle.empty()) return;
  TableTextMask& mask = GetMaskBitmap();
  // Positions and font heights for the mask are in half pixels of the image, hence the doubling
  // when drawing and the halving of measured widths.
  mask.Begin(image.width(), image.height(), s);
  if (!layer.yhidescale) {
    const std::string format = TrimmedText(layer.yscalefmt);
    // A format without 0 or # replaces the text of each shown cell. Otherwise it applies only to
    // cells that are a number as a whole, and other texts stay as they are.
    const bool numeric = format.find_first_of("0#") != std::string::npos;
    const std::vector<int32_t>& cx = textX();
    const std::vector<int32_t>& cy = textY();
    for (int32_t k = 0; k < count; ++k) {
      const int32_t row = shownRow(k);
      const int64_t weight = rowWeights[static_cast<size_t>(k)];
      // Nine tenths of the row height, doubled for the mask. With h = 200 and a weight of 16 out
      // of 160 the row is 20 high, the mask font 36 and f 18.
      const int32_t maskFont = CheckedTrunc(
          CheckedDiv(1.8 * static_cast<double>(h) * static_cast<double>(weight), static_cast<double>(V)));
      const int32_t f = (maskFont + 1) / 2;
      const int64_t rh = CheckedDiv(weight * h, V);
      const int64_t rowTop = int64_t{cy[static_cast<size_t>(k)]} - py;
      const int64_t textTop = layer.xscalealign == 0   ? rowTop + 4
                              : layer.xscalealign == 1 ? rowTop + (rh - f + 1) / 2
                                                       : rowTop + rh - f - 4;
      mask.SetFontHeight(maskFont);
      for (size_t i = 0; i < columns.size(); ++i) {
        const int32_t c = columns[i];
        std::string text = GetCellText(c, row);
        if (!format.empty()) {
          if (!numeric)
            text = format;
          else if (const std::optional<double> v = WholeNumber(text))
            text = FormatNumber(format, *v);
        }
        // The cell under edit shows the text typed so far, not the stored one, and a blank becomes
        // a space so the mask gets something to draw.
        if (c == editcol && row == editrow) {
          if (editing) text = edittext;
          if (text.empty()) text = " ";
        }
        const int64_t cellLeft = int64_t{cx[i]} - px, cwpx = int64_t{cx[i + 1]} - cx[i];
        // The padding is half the font height. A text that does not fit beside it is centred
        // whatever the alignment: in a cell of 60 with p = 9, a text of 55 starts at 2.
        const int64_t p = f / 2, tw = mask.TextWidth(text) / 2;
        int64_t x = 0;
        if (cwpx - p < tw || layer.yscalealign == 1)
          x = cellLeft + (cwpx - tw) / 2;
        else if (layer.yscalealign == 0)
          x = cellLeft + p;
        else
          x = cellLeft + cwpx - p - tw;
        // A text too wide for a cell at the left edge loses its end rather than its beginning.
        x = std::max<int64_t>(x, 0);
        mask.DrawText(CheckedNarrow(2 * x), CheckedNarrow(2 * textTop), text);
      }
    }
  }
  const int32_t frameWidth = s.framelinewidth;
  if (!xtitle.empty()) {
    const int32_t size = layer.xtitlesize == 0 ? 20 : layer.xtitlesize;
    // Points to pixels at 96 per inch, doubled for the mask: the default 20 gives -53.
    mask.SetFontHeight(-(96 * 2 * size / 72));
    const int64_t tw = mask.TextWidth(xtitle);
    const int64_t y = int64_t{T} - std::abs(mask.FontHeight()) / 2 - frameWidth - 4;
    // Here tw is still in mask units, so it is taken from twice the width to centre the title.
    mask.DrawText(CheckedNarrow(2 * int64_t{L} + (2 * w - tw) / 2), CheckedNarrow(2 * y), xtitle);
  }
  if (!ytitle.empty()) {
    const int32_t size = layer.ytitlesize == 0 ? 20 : layer.ytitlesize;
    mask.SetFontHeight(-(96 * 2 * size / 72));
    const int64_t tw = mask.TextWidth(ytitle);
    const int64_t x = int64_t{L} - size - frameWidth - 5;
    mask.DrawTextUpwards(CheckedNarrow(2 * x), CheckedNarrow(2 * int64_t{T} + (2 * h - tw) / 2), ytitle);
  }
  // Comes last, so the texts lie over fills, lines and frame, all in one colour.
  mask.BlendInto(image, s.fontcolor);
}

}  // namespace quillory
