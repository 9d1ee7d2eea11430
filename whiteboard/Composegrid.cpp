// The grid of the composed view and the connector marks that go with it. The grid is not drawn line by
// line: each window row and column gets its line state once per paint, and each row is blended as the
// stretches that one line colour covers.
#include "whiteboard/Composegrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include "core/Imglanes.h"
#endif

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Imgpixel.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// Line states of a window row or column: where a line is crossed (every fifth line, counted from the
// page centre, or another), and the pixel after it. A state above kOffLine indexes its line colour + 1.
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

// The state of a pixel on a row line of state `row` and a column line of state `column`: a crossing wins
// over the pixel after one, every fifth line over the others.
uint8_t Combined(uint8_t row, uint8_t column) {
  return row == kOffLine ? column : column == kOffLine ? row : std::min(row, column);
}

// A run shorter than this is blended pixel by pixel; longer ones are cut to a whole number of them (a
// whole number of vectors of either instruction set).
constexpr size_t kShortRun = 8;

// r(d), the least float not below 1 / d: n x r(d) lies at or just above n / d, by less than the 1 / d
// that a quotient which is not a whole number stays below the next one.
const std::array<float, 511>& Reciprocals() {
  static const std::array<float, 511> table = [] {
    std::array<float, 511> t{};
    for (int32_t d = 1; d <= 510; ++d) {
      float r = 1.0f / static_cast<float>(d);
      if (static_cast<double>(r) * d < 1.0) r = std::nextafter(r, 1.0f);
      t[static_cast<size_t>(d)] = r;
    }
    return t;
  }();
  return table;
}

GridLine MakeLine(uint32_t rgb, uint32_t alpha) {
  GridLine line;
  line.rgb = rgb;
  line.alpha = alpha;
  line.reciprocal = Reciprocals()[255 + alpha];
  for (int channel = 0; channel < 3; ++channel) {
    const auto colour = static_cast<int32_t>((rgb >> (8 * channel)) & 0xFF);
    line.weighed[static_cast<size_t>(channel)] = colour * static_cast<int32_t>(alpha);
    for (int32_t v = 0; v < 256; ++v)
      line.overOpaque[static_cast<size_t>(channel)][static_cast<size_t>(v)] =
          static_cast<uint32_t>(DivideGridSum(v * 255 + line.weighed[static_cast<size_t>(channel)],
                                              255 + static_cast<int32_t>(alpha)))
          << (8 * channel);
  }
  return line;
}

// Blends the line (alpha above 0) over one pixel.
inline void BlendPixel(uint32_t& p, const GridLine& line) {
  const uint32_t old = p >> 24;
  if (old == 255) {
    p = 0xFF000000u | line.overOpaque[2][(p >> 16) & 0xFF] | line.overOpaque[1][(p >> 8) & 0xFF] |
        line.overOpaque[0][p & 0xFF];
    return;
  }
  uint32_t out = std::max(old, line.alpha) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t sum = ((p >> shift) & 0xFF) * old + ((line.rgb >> shift) & 0xFF) * line.alpha;
    out |= static_cast<uint32_t>(
               DivideGridSum(static_cast<int32_t>(sum), static_cast<int32_t>(old + line.alpha)))
           << shift;
  }
  p = out;
}

void BlendRunsScalar(uint32_t* row, const std::vector<GridRun>& runs, const std::array<GridLine, 3>& lines) {
  for (const GridRun& run : runs)
    for (int32_t x = run.begin; x < run.end; ++x) BlendPixel(row[x], lines[static_cast<size_t>(run.line)]);
}

// Pixel `lane` of pair k blended alone, unless it lies on no line.
inline void BlendDotPixel(uint32_t* row, const GridDots& dots, size_t k, size_t lane,
                          const std::array<GridLine, 3>& lines) {
  const int32_t line = dots.lines[2 * k + lane];
  if (line >= 0) BlendPixel(row[static_cast<size_t>(dots.xs[k]) + lane], lines[static_cast<size_t>(line)]);
}

void BlendDotsScalar(uint32_t* row, const GridDots& dots, const std::array<GridLine, 3>& lines) {
  for (size_t k = 0; k < dots.pairs; ++k)
    for (size_t lane = 0; lane < 2; ++lane) BlendDotPixel(row, dots, k, lane, lines);
}

// Adds the pair of pixels x (on line first) and x + 1 (on line second, or -1) to the dots. A pixel of no
// line takes the constants of a line of alpha 0 (colour 0, divisor 255), whose blend over an opaque pixel
// is the pixel itself.
void AddDotPair(GridDots& dots, int32_t x, int32_t first, int32_t second,
                const std::array<GridLine, 3>& lines) {
  static const GridLine none = MakeLine(0, 0);
  dots.xs.push_back(x);
  for (const int32_t line : {first, second}) {
    const GridLine& constants = line >= 0 ? lines[static_cast<size_t>(line)] : none;
    dots.lines.push_back(line);
    for (size_t channel = 0; channel < 3; ++channel)
      dots.weighed[channel].push_back(constants.weighed[channel]);
    dots.reciprocals.push_back(constants.reciprocal);
  }
}

// The dots (column, line), from left to right in a row `width` pixels wide, paired with their right
// neighbours.
GridDots PairDots(const std::vector<std::pair<int32_t, int32_t>>& single, int32_t width,
                  const std::array<GridLine, 3>& lines) {
  GridDots dots;
  for (size_t k = 0; k < single.size();) {
    const auto [x, line] = single[k];
    if (x + 1 >= width) {
      dots.lastColumn = x;
      dots.lastColumnLine = line;
      ++k;
      continue;
    }
    const bool neighbour = k + 1 < single.size() && single[k + 1].first == x + 1;
    AddDotPair(dots, x, line, neighbour ? single[k + 1].second : -1, lines);
    k += neighbour ? 2 : 1;
  }
  dots.pairs = dots.xs.size();
  while (dots.xs.size() % 4 != 0) {
    const size_t last = dots.pairs - 1;
    AddDotPair(dots, dots.xs[last], dots.lines[2 * last], dots.lines[2 * last + 1], lines);
  }
  return dots;
}

#if defined(__SSE2__)

namespace sse2 {
using namespace lanes::sse2;
constexpr int32_t kLanes = 4;
constexpr int kAllLanes = 0xFFFF;
inline __m128i LoadPair(const uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void StorePair(uint32_t* p, __m128i x) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), x); }
// The pixel pairs from columns xs[0..1] of the row, and back.
inline V GatherPairs(const uint32_t* row, const int32_t* xs) {
  return _mm_unpacklo_epi64(LoadPair(row + xs[0]), LoadPair(row + xs[1]));
}
inline void ScatterPairs(uint32_t* row, const int32_t* xs, V x) {
  StorePair(row + xs[0], x);
  StorePair(row + xs[1], _mm_unpackhi_epi64(x, x));
}
#include "whiteboard/Composegrid.inc"
}  // namespace sse2

QUILLORY_AVX2_BEGIN
namespace avx2 {
using namespace lanes::avx2;
constexpr int32_t kLanes = 8;
constexpr int kAllLanes = -1;
// The pixel pairs from columns xs[0..3] of the row, and back.
inline V GatherPairs(const uint32_t* row, const int32_t* xs) {
  return _mm256_set_m128i(sse2::GatherPairs(row, xs + 2), sse2::GatherPairs(row, xs));
}
inline void ScatterPairs(uint32_t* row, const int32_t* xs, V x) {
  sse2::ScatterPairs(row, xs, _mm256_castsi256_si128(x));
  sse2::ScatterPairs(row, xs + 2, _mm256_extracti128_si256(x, 1));
}
#include "whiteboard/Composegrid.inc"
}  // namespace avx2
QUILLORY_AVX2_END

#endif

}  // namespace

int32_t DivideGridSum(int32_t n, int32_t d) {
  return static_cast<int32_t>(static_cast<float>(n) * Reciprocals()[static_cast<size_t>(d)]);
}

GridLines::GridLines(const TRect& rect, double centreX, double centreY, double stepX, double stepY,
                     uint32_t colour, int32_t opacity)
    : rowStates_(static_cast<size_t>(rect.Height())) {
  const uint32_t full = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
  lines_ = {MakeLine(colour & 0xFFFFFF, full), MakeLine(colour & 0xFFFFFF, full / 2),
            MakeLine(0xFFFFFF, full / 2)};
  std::vector<uint8_t> columns(static_cast<size_t>(rect.Width()));
  MarkLines(columns, rect.left, centreX, stepX);
  MarkLines(rowStates_, rect.top, centreY, stepY);
  std::vector<std::pair<int32_t, int32_t>> single;  // the dots of a row: column, line
  for (uint8_t row = kOffLine; row <= kAfterLine; ++row) {
    for (size_t x = 0; x < columns.size();) {
      const uint8_t state = Combined(row, columns[x]);
      size_t end = x + 1;
      while (end < columns.size() && Combined(row, columns[end]) == state) ++end;
      const int32_t line = state - 1;
      if (state != kOffLine && lines_[static_cast<size_t>(line)].alpha != 0) {
        // A run takes whole groups of kShortRun pixels, so that the vector loops leave no pixel to blend
        // alone; the rest joins the dots, blended eight at a time with the row's others.
        const size_t runEnd = end - x >= kShortRun ? end - (end - x) % kShortRun : x;
        if (runEnd != x)
          rows_[row].runs.push_back({static_cast<int32_t>(x), static_cast<int32_t>(runEnd), line});
        for (size_t at = runEnd; at < end; ++at) single.emplace_back(static_cast<int32_t>(at), line);
      }
      x = end;
    }
    rows_[row].dots = PairDots(single, rect.Width(), lines_);
    single.clear();
  }
  blendRuns_ = BlendRunsScalar;
  blendDots_ = BlendDotsScalar;
#if defined(__SSE2__)
  const bool avx2 = pixel::SimdInUse() != pixel::Simd::kSse2;
  blendRuns_ = avx2 ? avx2::BlendRuns : sse2::BlendRuns;
  blendDots_ = avx2 ? avx2::BlendDots : sse2::BlendDots;
#endif
}

void GridLines::BlendRow(uint32_t* row, int32_t y) const {
  const RowLines& lines = rows_[rowStates_[static_cast<size_t>(y)]];
  if (!lines.runs.empty()) blendRuns_(row, lines.runs, lines_);
  if (lines.dots.pairs != 0) blendDots_(row, lines.dots, lines_);
  if (lines.dots.lastColumn >= 0)
    BlendPixel(row[lines.dots.lastColumn], lines_[static_cast<size_t>(lines.dots.lastColumnLine)]);
}

int32_t TKRExeDM::ShownGridGroup() {
  return GetPenGridStep() > 0 ? kGridDrawing : Settings.GridDisplay ? kGridNormal : -1;
}

bool TKRExeDM::ShowsConnectorMarks(int32_t group) const {
  if (group < 0 || (group != kGridDrawing && !Settings.GridShown)) return false;
  const PlacementList* page = Container->PageList(Container->pageIndex);
  return page != nullptr && std::any_of(page->begin(), page->end(), [](const std::unique_ptr<Placement>& p) {
           return p && p->part != nullptr && !p->part->connectors.empty();
         });
}

std::unique_ptr<GridLines> TKRExeDM::MakeGridLines(const TRect& rect, int32_t group) const {
  if (group < 0) return nullptr;
  const auto& table = Settings.GridTable;
  if (group == kGridDrawing && (table[0][kGridDrawing] <= 0 || table[3][kGridDrawing] == 0) &&
      Settings.GridDisplay)
    group = kGridNormal;
  const int32_t step = table[0][group];
  if (step <= 0 || table[3][group] == 0 || Container->width <= 0 || Container->height <= 0) return nullptr;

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
  if (!(stepX > 0) || !(stepY > 0)) return nullptr;
  return std::make_unique<GridLines>(rect, centreX, centreY, stepX, stepY,
                                     static_cast<uint32_t>(table[1][group]), table[3][group]);
}

void TKRExeDM::DrawConnectorMarks(TImg& out) {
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

}  // namespace quillory
