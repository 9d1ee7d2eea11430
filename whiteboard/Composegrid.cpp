// The grid of the composed view and the connector marks that go with it. The grid is not drawn line by
// line: each window row and column gets its line state once, and one walk over the rectangle blends
// the pixels that lie on a line.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// Line states of a window row or column: where a line is crossed (every fifth line, counted from the
// page centre, or another), and the pixel after it.
enum LineState : uint8_t { kOffLine = 0, kMajorLine, kMinorLine, kAfterLine };

// The states of the `states.size()` pixels from `from` for the lines at centre + k * step.
void MarkLines(std::vector<uint8_t>& states, int32_t from, double centre, double step) {
  const int64_t to = from + static_cast<int64_t>(states.size());
  for (auto k = static_cast<int64_t>(std::floor((from - 1 - centre) / step));; ++k) {
    const auto crossed = static_cast<int64_t>(std::floor(centre + static_cast<double>(k) * step));
    if (crossed >= to) break;
    if (crossed >= from) states[static_cast<size_t>(crossed - from)] = k % 5 == 0 ? kMajorLine : kMinorLine;
    if (crossed + 1 >= from && crossed + 1 < to &&
        states[static_cast<size_t>(crossed + 1 - from)] == kOffLine)
      states[static_cast<size_t>(crossed + 1 - from)] = kAfterLine;
  }
}

// The line colours of one grid: the first colour at the opacity (every fifth line) and at half of it,
// and white at half of it, each with the blend of every channel value over an opaque pixel worked out
// beforehand.
class GridInk {
 public:
  GridInk(uint32_t colour, int32_t opacity) {
    const uint32_t full = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
    lines_ = {Line{colour & 0xFFFFFF, full}, Line{colour & 0xFFFFFF, full / 2}, Line{0xFFFFFF, full / 2}};
    for (Line& line : lines_)
      for (uint32_t v = 0; v < 256; ++v)
        for (int channel = 0; channel < 3; ++channel)
          line.overOpaque[channel][v] = static_cast<uint8_t>(
              (v * 255 + ((line.rgb >> (8 * channel)) & 0xFF) * line.alpha) / (255 + line.alpha));
  }

  // The state of a pixel on a row line of state `row` and a column line of state `column`: a crossing
  // wins over the pixel after one, every fifth line over the others.
  static uint8_t Combined(uint8_t row, uint8_t column) {
    return row == kOffLine ? column : column == kOffLine ? row : std::min(row, column);
  }
  // Blends the line of `state` (not kOffLine) over the pixel.
  void Blend(uint32_t& p, uint8_t state) const {
    const Line& line = lines_[state - 1];
    if (line.alpha == 0) return;
    const uint32_t old = p >> 24;
    if (old == 255) {
      p = 0xFF000000u | uint32_t{line.overOpaque[2][(p >> 16) & 0xFF]} << 16 |
          uint32_t{line.overOpaque[1][(p >> 8) & 0xFF]} << 8 | line.overOpaque[0][p & 0xFF];
      return;
    }
    uint32_t out = std::max(old, line.alpha) << 24;
    for (int shift = 0; shift < 24; shift += 8)
      out |= (((p >> shift) & 0xFF) * old + ((line.rgb >> shift) & 0xFF) * line.alpha) / (old + line.alpha)
             << shift;
    p = out;
  }

 private:
  struct Line {
    uint32_t rgb;
    uint32_t alpha;
    std::array<std::array<uint8_t, 256>, 3> overOpaque{};  // blue, green, red
  };
  std::array<Line, 3> lines_;
};

}  // namespace

void TKRExeDM::DrawGrid(TImg& out) {
  int32_t group = GetPenGridStep() > 0 ? kGridDrawing : Settings.GridDisplay ? kGridNormal : -1;
  if (group < 0) return;
  const auto& table = Settings.GridTable;
  if (group == kGridDrawing || Settings.GridShown) {
    ShellServices& shell = ShellService();
    const auto [scrollX, scrollY] = shell.ScrollOffset();
    const auto [zoomX, zoomY] = shell.ZoomFactors();
    const TRect rect = out.placeRect();
    out.MovePlaceRect(rect.left + scrollX, rect.top + scrollY);
    if (const PlacementList* page = Container->PageList(Container->pageIndex))
      for (const auto& p : *page) {
        if (p->part == nullptr || p->part->connectors.empty()) continue;
        DrawTransform t;
        p->part->GetBoundsRect(Container, zoomX, zoomY, &t);
        for (size_t i = 0; i < p->part->connectors.size(); ++i)
          p->part->DrawConnectorMark(&out, static_cast<int32_t>(i), t, (zoomX + zoomY) / 2);
      }
    out.MovePlaceRect(rect.left, rect.top);
  }
  if (group == kGridDrawing && (table[0][kGridDrawing] <= 0 || table[3][kGridDrawing] == 0) &&
      Settings.GridDisplay)
    group = kGridNormal;
  const int32_t step = table[0][group];
  if (step <= 0 || table[3][group] == 0 || Container->width <= 0 || Container->height <= 0) return;

  // The step on screen, from page pixels through the board to the window, at least 3 pixels.
  double scaleX = static_cast<double>(BoardWidth) / Container->width;
  double scaleY = static_cast<double>(BoardHeight) / Container->height;
  double centreX = BoardWidth / 2.0, centreY = BoardHeight / 2.0;
  if (IsZoomed() && !ViewRect.IsEmpty()) {
    const auto [clientWidth, clientHeight] = ShellService().ClientSize();
    const double zoomScaleX = static_cast<double>(clientWidth) / ViewRect.Width();
    const double zoomScaleY = static_cast<double>(clientHeight) / ViewRect.Height();
    scaleX *= zoomScaleX;
    scaleY *= zoomScaleY;
    centreX = (centreX - ViewRect.left) * zoomScaleX;
    centreY = (centreY - ViewRect.top) * zoomScaleY;
  }
  const auto widened = [](double shown) { return shown < 3 ? shown * std::ceil(3 / shown) : shown; };
  const double stepX = widened(step * scaleX), stepY = widened(step * scaleY);
  if (!(stepX > 0) || !(stepY > 0)) return;

  const TRect& r = out.placeRect();
  std::vector<uint8_t> columns(static_cast<size_t>(r.Width())), rows(static_cast<size_t>(r.Height()));
  MarkLines(columns, r.left, centreX, stepX);
  MarkLines(rows, r.top, centreY, stepY);
  std::vector<int32_t> onColumn;
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i] != kOffLine) onColumn.push_back(static_cast<int32_t>(i));
  // The pixels' states along a row line of each state.
  std::array<std::vector<uint8_t>, 4> alongRow;
  for (uint8_t state = kMajorLine; state <= kAfterLine; ++state)
    for (const uint8_t column : columns) alongRow[state].push_back(GridInk::Combined(state, column));
  const GridInk grid(static_cast<uint32_t>(table[1][group]), table[3][group]);
  for (int32_t y = 0; y < r.Height(); ++y) {
    uint32_t* row = out.Row(y);
    const uint8_t state = rows[static_cast<size_t>(y)];
    if (state != kOffLine) {
      const std::vector<uint8_t>& states = alongRow[state];
      for (size_t x = 0; x < states.size(); ++x) grid.Blend(row[x], states[x]);
    } else {
      for (const int32_t x : onColumn) grid.Blend(row[x], columns[static_cast<size_t>(x)]);
    }
  }
}

}  // namespace quillory
