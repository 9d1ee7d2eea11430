// The table part's picture: the layer pass into one image, its two cached forms ("<part>!1" kept with
// the document, "<part>!2" raw for drawing), drawing from the cache, and the drawing operations every
// display shares.
#include "tables/Tablerender.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Colors.h"
#include "core/Img.h"
#include "core/Numbers.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "parts/Textdraw.h"
#include "platform/Codepage.h"
#include "render/Drawkind.h"
#include "render/Render.h"
#include "script/Reports.h"
#include "tables/Tableobj.h"

namespace quillory {

// --- Faults and checked arithmetic ---

std::string TableFaultText(TableFault fault) {
  switch (fault) {
    case TableFault::DivByZero:
      return "ｾﾞﾛ除算ｴﾗｰ";
    case TableFault::InvalidOp:
      return "浮動小数点数値演算";
    case TableFault::InvalidArgument:
      return "範囲外のﾊﾟﾗﾒｰﾀ";
    case TableFault::Overflow:
      return "浮動小数点ｵｰﾊﾞｰﾌﾛｰ";
    case TableFault::Underflow:
      return "浮動小数点ｱﾝﾀﾞｰﾌﾛｰ";
  }
  return {};
}

int64_t CheckedDiv(int64_t a, int64_t b) {
  if (b == 0) throw TableRenderError{TableFault::DivByZero};
  if (b == -1 && a == std::numeric_limits<int64_t>::min()) throw TableRenderError{TableFault::Overflow};
  return a / b;
}

double CheckedRatio(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) throw TableRenderError{TableFault::InvalidOp};
  if (b == 0) throw TableRenderError{a == 0 ? TableFault::InvalidOp : TableFault::DivByZero};
  const double q = a / b;
  if (std::isinf(a) && std::isinf(q)) throw TableRenderError{TableFault::InvalidOp};
  return q;
}

double CheckedDiv(double a, double b) {
  const double q = CheckedRatio(a, b);
  if (std::isinf(q)) throw TableRenderError{TableFault::Overflow};
  return q;
}

int32_t CheckedTrunc(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) throw TableRenderError{TableFault::InvalidOp};
  return static_cast<int32_t>(v);
}

int64_t CheckedTrunc64(double v) {
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0))
    throw TableRenderError{TableFault::InvalidOp};
  return static_cast<int64_t>(v);
}

int32_t CheckedNarrow(int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) throw TableRenderError{TableFault::InvalidOp};
  return static_cast<int32_t>(v);
}

double CheckedFinite(double v) {
  if (std::isnan(v)) throw TableRenderError{TableFault::InvalidOp};
  if (std::isinf(v)) throw TableRenderError{TableFault::Overflow};
  return v;
}

TRect CutByDisplayPercent(const TableLayer& layer, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          bool signedBytes) {
  const auto percent = [signedBytes](uint8_t v) -> int64_t {
    return signedBytes ? static_cast<int8_t>(v) : v;
  };
  int64_t l = left, t = top, r = right, b = bottom;
  const int64_t W = r - l, H = b - t;
  if (const int64_t p = percent(layer.xdispspos); p > 0) l += (p * W + 50) / 100;
  if (const int64_t p = percent(layer.xdispepos); p > 0) r -= ((100 - p) * W + 50) / 100;
  if (const int64_t p = percent(layer.ydispspos); p > 0) t += (p * H + 50) / 100;
  if (const int64_t p = percent(layer.ydispepos); p > 0) b -= ((100 - p) * H + 50) / 100;
  return {CheckedNarrow(l), CheckedNarrow(t), CheckedNarrow(r), CheckedNarrow(b)};
}

bool LineStepDrawn(int32_t linetype, int64_t k) {
  switch (linetype) {
    case 2:
      return k % 10 <= 7;
    case 3:
      return k % 4 <= 1;
    case 4: {
      const int64_t m = k % 27;
      return m <= 15 || (m >= 19 && m <= 21) || m >= 25;
    }
    case 5: {
      const int64_t m = k % 33;
      return m <= 15 || (m >= 19 && m <= 21) || (m >= 25 && m <= 27) || m >= 31;
    }
    default:
      return true;
  }
}

namespace {

constexpr uint32_t kGrey = 0xFF808080u;

// Where an item's colour falls on a gradient of `count` steps. By row the steps are the shown rows, and
// with series as well each series' rows in turn; by series alone the steps are the columns.
struct GradientStep {
  int64_t index = 0;
  int64_t count = 1;
};
GradientStep StepOf(bool byRow, bool bySeries, int64_t rows, int64_t columns, int32_t series, int32_t item) {
  if (byRow) {
    if (bySeries) return {int64_t{series} * rows + item, rows * columns};
    return {item, rows};
  }
  if (bySeries) return {series, columns};
  return {};
}

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// Per channel (k x c1 + (100 - k) x c2) / 100.
uint32_t MixPercent(uint32_t c1, uint32_t c2, uint32_t k) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((k * Channel(c1, shift) + (100 - k) * Channel(c2, shift)) / 100) << shift;
  return out;
}

// The weights 0..65535 of the four gradient directions over a w x h area, by column and by row, so that
// the weight of pixel (x, y) is columns[x] + rows[y].
struct GradientWeights {
  std::vector<uint32_t> columns, rows;
};

GradientWeights WeightsFor(int32_t type, int64_t w, int64_t h, int64_t x0, int64_t x1, int64_t y0,
                           int64_t y1) {
  GradientWeights g;
  g.columns.assign(static_cast<size_t>(x1 - x0), 0);
  g.rows.assign(static_cast<size_t>(y1 - y0), 0);
  for (int64_t x = x0; x < x1; ++x) {
    int64_t a = 0;
    if (type == 3) a = x * 65536 / w;
    if (type == 4) a = x * 32768 / w;
    if (type == 5) a = (w - x - 1) * 32768 / w;
    g.columns[static_cast<size_t>(x - x0)] = static_cast<uint32_t>(a);
  }
  for (int64_t y = y0; y < y1; ++y) {
    int64_t a = 0;
    if (type == 2) a = y * 65536 / h;
    if (type == 4 || type == 5) a = y * 32768 / h;
    g.rows[static_cast<size_t>(y - y0)] = static_cast<uint32_t>(a);
  }
  return g;
}

uint32_t GradientPixel(uint32_t c1, uint32_t c2, uint32_t a) {
  uint32_t out = kOpaque;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((static_cast<uint64_t>(a) * Channel(c2, shift) +
             (65536 - static_cast<uint64_t>(a)) * Channel(c1, shift)) >>
            16)
           << shift;
  return out;
}

// Fills the area (placement coordinates, right and bottom exclusive) with fill type 1 (solid) or a
// gradient of types 2-5 measured across the area; only pixels inside the image.
void FillSurface(TImg& image, int32_t type, uint32_t c1, uint32_t c2, int32_t left, int32_t top,
                 int32_t right, int32_t bottom) {
  const TRect area{left, top, right, bottom};
  const TRect r = Intersect(area, image.placeRect());
  if (r.IsEmpty()) return;
  if (type == 1) {
    image.FillRect(r, (c1 & 0xFFFFFF) | kOpaque);
    return;
  }
  const int64_t w = int64_t{right} - left, h = int64_t{bottom} - top;
  const GradientWeights g = WeightsFor(type, w, h, int64_t{r.left} - left, int64_t{r.right} - left,
                                       int64_t{r.top} - top, int64_t{r.bottom} - top);
  const TRect& p = image.placeRect();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* row = image.Row(y - p.top) - p.left;
    const uint32_t ay = g.rows[static_cast<size_t>(y - r.top)];
    for (int32_t x = r.left; x < r.right; ++x)
      row[x] =
          GradientPixel(c1, c2, std::min<uint32_t>(ay + g.columns[static_cast<size_t>(x - r.left)], 65535));
  }
}

// The cached picture is drawn with nearest sampling whatever the board's setting.
class FastDrawScope {
 public:
  explicit FastDrawScope(bool on) : before_(FastDrawFlag()) { FastDrawFlag() = on; }
  ~FastDrawScope() { FastDrawFlag() = before_; }
  FastDrawScope(const FastDrawScope&) = delete;
  FastDrawScope& operator=(const FastDrawScope&) = delete;

 private:
  bool before_;
};

}  // namespace

// --- The text mask ---

void TableTextMask::Begin(int32_t imageWidth, int32_t imageHeight, const TableSettings& settings) {
  used_ = false;
  width_ = height_ = stride_ = 0;
  const int64_t w = int64_t{std::max(imageWidth, 0)} * 2, h = int64_t{std::max(imageHeight, 0)} * 2;
  const int64_t stride = (w + 31) / 32 * 4;
  try {
    bits_.assign(static_cast<size_t>(stride * h), 0);
  } catch (const std::bad_alloc&) {
    bits_.clear();
    bits_.shrink_to_fit();
    return;
  }
  width_ = static_cast<int32_t>(w);
  height_ = static_cast<int32_t>(h);
  stride_ = static_cast<int32_t>(stride);
  // An empty name is the font table's proportional gothic face.
  font_.name = settings.fontname.empty() ? "ＭＳ Ｐゴシック" : platform::Cp932ToUtf8(settings.fontname);
  font_.bold = settings.bold != 0;
  font_.italic = settings.italic != 0;
  font_.height = 0;
}

void TableTextMask::SetFontHeight(int32_t height) {
  // A glyph costs its whole size to render, however little of it the mask shows; a letter taller than
  // the picture it labels shows nothing a smaller one would not.
  constexpr int32_t kLeastBound = 1024;
  const int32_t most = std::max({width_, height_, kLeastBound});
  font_.height = std::clamp(height, -most, most);
}

int32_t TableTextMask::FontHeight() const { return platform::FontMetrics(font_).height; }

int32_t TableTextMask::TextWidth(std::string_view text) const { return platform::TextWidth(font_, text); }

void TableTextMask::DrawText(int32_t x, int32_t y, std::string_view text) {
  if (bits_.empty() || text.empty()) return;
  used_ = true;
  // A run whose cell, widened by a cell height each way for ink outside it, misses the mask is left out.
  const platform::TextMetrics m = platform::FontMetrics(font_);
  const int64_t margin = std::max(m.height, 1);
  if (int64_t{y} + m.height + margin <= 0 || int64_t{y} - margin >= height_ || int64_t{x} - margin >= width_ ||
      int64_t{x} + platform::TextWidth(font_, text) + margin <= 0)
    return;
  const RunPart part = VisiblePart(text, -int64_t{x}, int64_t{width_} - x);
  const int64_t pen = int64_t{x} + part.pen, baseline = int64_t{y} + m.ascent;
  if (part.text.empty() || pen < INT32_MIN || pen > INT32_MAX || baseline < INT32_MIN || baseline > INT32_MAX)
    return;
  platform::MonoSurface s{bits_.data(), stride_, width_, height_, true};
  platform::DrawTextMono(s, font_, static_cast<int32_t>(pen), static_cast<int32_t>(baseline), part.text);
}

TableTextMask::RunPart TableTextMask::VisiblePart(std::string_view text, int64_t from, int64_t to) const {
  // A glyph inks within a cell height of its advance: the characters whose pen starts further past the
  // stretch are left out, so that a run far longer than the mask renders no more glyphs than reach it.
  // The characters kept are laid out from the same pen as in the whole run, so they land where they
  // would. Characters before the stretch are left out only at sizes no label is read at: the part kept
  // then starts where the whole run's width less its own puts it, which may round a pixel apart.
  constexpr int64_t kLeastHeadCutHeight = 256;
  const int64_t height = std::max(platform::FontMetrics(font_).height, 1);
  const bool cutHead = height >= kLeastHeadCutHeight && from - height > 0;
  if (!cutHead && platform::TextWidth(font_, text) <= to + height) return {text, 0};
  if (to <= 0 || to <= from) return {};
  std::vector<size_t> starts;  // character boundaries, the end included
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  const auto widthTo = [&](size_t k) { return int64_t{platform::TextWidth(font_, text.substr(0, starts[k]))}; };
  // The first boundary whose pen lies past the stretch and its margin: the character before it is the
  // last one kept.
  size_t lo = 0, hi = starts.size() - 1;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (widthTo(mid) > to + height)
      hi = mid;
    else
      lo = mid + 1;
  }
  const std::string_view kept = text.substr(0, starts[hi]);
  if (!cutHead) return {kept, 0};
  // The last boundary whose pen lies before the stretch and its margin: the first character kept.
  const size_t end = hi;
  lo = 0;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (widthTo(mid) < from - height)
      lo = mid;
    else
      hi = mid - 1;
  }
  if (lo == 0 || lo >= end) return {kept, 0};
  const std::string_view part = kept.substr(starts[lo]);
  return {part, int64_t{platform::TextWidth(font_, kept)} - platform::TextWidth(font_, part)};
}

void TableTextMask::DrawTextClipped(int32_t x, int32_t y, std::string_view text, int32_t clipLeft,
                                    int32_t clipTop, int32_t clipRight, int32_t clipBottom) {
  if (bits_.empty() || text.empty()) return;
  const platform::TextMetrics m = platform::FontMetrics(font_);
  const int32_t run = platform::TextWidth(font_, text);
  if (run <= 0 || m.height <= 0) return;
  // The visible part of the run's cell, in mask pixels.
  const int64_t x0 = std::max<int64_t>({x, clipLeft, 0}), y0 = std::max<int64_t>({y, clipTop, 0});
  const int64_t x1 = std::min<int64_t>({int64_t{x} + run, clipRight, width_});
  const int64_t y1 = std::min<int64_t>({int64_t{y} + m.height, clipBottom, height_});
  if (x0 >= x1 || y0 >= y1) return;
  const RunWindow w = DrawRunWindow(text, m.ascent, x0 - x, y0 - y, x1 - x, y1 - y);
  if (w.bits.empty()) return;
  for (int64_t Y = y0; Y < y1; ++Y)
    for (int64_t X = x0; X < x1; ++X)
      if (w.Ink(X - x, Y - y))
        bits_[static_cast<size_t>(Y) * stride_ + static_cast<size_t>(X / 8)] |=
            static_cast<uint8_t>(0x80 >> (X % 8));
  used_ = true;
}

TableTextMask::RunWindow TableTextMask::DrawRunWindow(std::string_view text, int32_t ascent, int64_t u0,
                                                      int64_t v0, int64_t u1, int64_t v1) const {
  // Only the window is drawn: the run's cell can be far larger than the mask, and a scratch bitmap of
  // the whole cell would cost its size for every label. Glyphs land at whole-pixel offsets, so the
  // window holds the same ink as the same rows and columns of the whole run.
  RunWindow w{{}, static_cast<int32_t>((u1 - u0 + 31) / 32 * 4), u0, v0};
  try {
    w.bits.assign(static_cast<size_t>(w.stride) * static_cast<size_t>(v1 - v0), 0);
  } catch (const std::bad_alloc&) {
    w.bits.clear();
    return w;
  }
  platform::MonoSurface s{w.bits.data(), w.stride, static_cast<int32_t>(u1 - u0),
                          static_cast<int32_t>(v1 - v0), true};
  const RunPart part = VisiblePart(text, u0, u1);
  const int64_t left = part.pen - u0, baseline = int64_t{ascent} - v0;
  if (left < INT32_MIN || left > INT32_MAX || baseline < INT32_MIN || baseline > INT32_MAX) {
    w.bits.clear();
    return w;
  }
  platform::DrawTextMono(s, font_, static_cast<int32_t>(left), static_cast<int32_t>(baseline), part.text);
  return w;
}

void TableTextMask::SetFontStyle(bool bold, bool italic) {
  font_.bold = bold;
  font_.italic = italic;
}

void TableTextMask::DrawTextUpwards(int32_t x, int32_t y, std::string_view text) {
  DrawTurned(x, y, text, true);
}

void TableTextMask::DrawTextDownwards(int32_t x, int32_t y, std::string_view text) {
  DrawTurned(x, y, text, false);
}

void TableTextMask::DrawTurned(int32_t x, int32_t y, std::string_view text, bool upwards) {
  if (bits_.empty() || text.empty()) return;
  const platform::TextMetrics m = platform::FontMetrics(font_);
  const int32_t run = platform::TextWidth(font_, text);
  if (run <= 0 || m.height <= 0) return;
  // The run is drawn lying, then each ink bit is turned a quarter turn into the mask: anticlockwise the
  // run's top faces left and it reads from the bottom up; clockwise its top faces right and it reads from
  // the top down. Row v of the run becomes mask column X, column u becomes mask row Y; only the rows and
  // columns landing inside the mask are drawn.
  const int64_t h = m.height;
  const int64_t v0 = std::max<int64_t>(0, upwards ? -int64_t{x} : int64_t{x} + h - width_);
  const int64_t v1 = std::min<int64_t>(h, upwards ? int64_t{width_} - x : int64_t{x} + h);
  const int64_t u0 = std::max<int64_t>(0, upwards ? int64_t{y} + run - height_ : -int64_t{y});
  const int64_t u1 = std::min<int64_t>(run, upwards ? int64_t{y} + run : int64_t{height_} - y);
  if (v0 >= v1 || u0 >= u1) return;
  const RunWindow w = DrawRunWindow(text, m.ascent, u0, v0, u1, v1);
  if (w.bits.empty()) return;
  for (int64_t v = v0; v < v1; ++v) {
    const int64_t X = upwards ? int64_t{x} + v : int64_t{x} + h - 1 - v;
    for (int64_t u = u0; u < u1; ++u) {
      if (!w.Ink(u, v)) continue;
      const int64_t Y = upwards ? int64_t{y} + run - 1 - u : int64_t{y} + u;
      bits_[static_cast<size_t>(Y) * stride_ + static_cast<size_t>(X / 8)] |=
          static_cast<uint8_t>(0x80 >> (X % 8));
    }
  }
  used_ = true;
}

void TableTextMask::BlendInto(TImg& image, int32_t colour) const {
  if (!used_ || bits_.empty()) return;
  image.BlendMask2x(bits_.data(), stride_, static_cast<uint32_t>(colour) & 0xFFFFFF, 0, 0, image.width(),
                    image.height(), false);
}

// --- Rendering into the cache ---

TableTextMask& TTableObjData::GetMaskBitmap() {
  if (!maskbitmap) maskbitmap = std::make_unique<TableTextMask>();
  return *maskbitmap;
}

void TTableObjData::RenderImage(TImg* image) {
  imagedirty = 0;
  std::unique_ptr<TImg> own;
  if (image == nullptr) {
    own = std::make_unique<TImg>(owner_.width, owner_.height);
    image = own.get();
  }
  std::string fault;
  try {
    RenderLayers(*image);
  } catch (const TableRenderError& e) {
    fault = TableFaultText(e.fault);
  } catch (const std::bad_alloc&) {
    fault = "Out of memory";
  }
  if (!fault.empty()) {
    ScriptReport().ReportRunTimeError(nullptr, &owner_, 4, "ﾗﾝﾀｲﾑｴﾗｰ 表ｸﾞﾗﾌ " + fault);
    image->Fill(kGrey);
  }
  if (imagecache_) StoreRenderedLook(owner_, *image, *imagecache_);
}

void TTableObjData::PrepareForSave() {
  if (imagedirty) RenderImage(nullptr);
  if (imagecache_) imagecache_->Clear();
}

void TTableObjData::RenderLayers(TImg& image) {
  struct Rendering {
    uint8_t& flag;
    ~Rendering() { flag = 0; }
  } guard{rendering};
  rendering = 1;
  renderedpagepos = owner_.pagePos;
  drawnrect = {};
  if (!image.HasPixels()) return;
  const TRect& p = image.placeRect();
  const int64_t W = image.width(), H = image.height();
  const TRect area{CheckedNarrow(p.left + (W * marginleft + 100) / 200),
                   CheckedNarrow(p.top + (H * margintop + 100) / 200),
                   CheckedNarrow(p.right - ((W * marginright + 100) / 200 + 1)),
                   CheckedNarrow(p.bottom - ((H * marginbottom + 100) / 200 + 1))};
  DrawBackground(image, settings);
  for (const TableLayer& layer : layers) DrawLayer(image, area, layer);
}

void TTableObjData::RowWindow(const TableLayer& layer, int32_t& firstRow, int32_t& lastRow) const {
  // A negative first row or column would reach rows and columns that do not exist.
  int64_t first = std::max(layer.rows, 0), last = int64_t{layer.rowe} - 1;
  if (last < 0 || last >= rowcount) last = int64_t{rowcount} - 1;
  const double page = owner_.pagePos;
  if (last - first < int64_t{rowcount} - 1 && page != 0) {
    const int64_t n = last - first + 1;
    first = CheckedTrunc(static_cast<double>(n) * page + 0.5);
    last = first + n - 1;
    if (first >= rowcount) first = int64_t{rowcount} - 1;
    if (last >= rowcount) last = int64_t{rowcount} - 1;
    first = std::max<int64_t>(first, 0);
  }
  firstRow = CheckedNarrow(first);
  lastRow = CheckedNarrow(last);
}

void TTableObjData::SetLayerWindow(const TableLayer& layer) {
  colorbyrow = layer.changecolor1;
  colorbyseries = layer.disptype == dtBubbleChart ? 0 : layer.changecolor2;
  horizontal = layer.disptype > dtBarChart ? 0 : layer.horzdisp;
  RowWindow(layer, firstrow, lastrow);
  const int64_t selection = int64_t{layer.selectcol} - 1;
  selcolumn = selection >= 0 && selection < colcount ? static_cast<int32_t>(selection) : -1;
  firstcol = std::max(layer.cols, 0);
  const int64_t lastColumn = int64_t{layer.cole} - 1;
  lastcol = lastColumn < 0 || lastColumn >= colcount ? colcount - 1 : static_cast<int32_t>(lastColumn);
  namecolumn = layer.colname >= 1 && layer.colname <= colcount ? layer.colname - 1 : -1;
}

void TTableObjData::DrawLayer(TImg& image, const TRect& area, const TableLayer& layer) {
  SetLayerWindow(layer);
  const int64_t window = int64_t{lastrow} - firstrow + 1;
  if (window < 0) return;
  ShownRows shown;
  const ShownRows* rows = nullptr;
  int32_t count = CheckedNarrow(window);
  if (selcolumn >= 0) {
    for (int32_t r = firstrow; r <= lastrow; ++r)
      if (ParseNumber(GetCellText(selcolumn, r)) > 0) shown.push_back(r);
    rows = &shown;
    count = static_cast<int32_t>(shown.size());
  }
  const auto display = [&](auto draw) {
    (this->*draw)(image, area.left, area.top, area.right, area.bottom, settings, layer, rows, count);
  };
  switch (layer.disptype) {
    case dtTable:
      display(&TTableObjData::DrawTable);
      break;
    case dtCheckBox:
      display(&TTableObjData::DrawCheckBox);
      break;
    case dtPushButton:
      display(&TTableObjData::DrawPushButton);
      break;
    case dtLineChart:
      display(&TTableObjData::DrawLineChart);
      break;
    case dtAreaChart:
      display(&TTableObjData::DrawAreaChart);
      break;
    case dtBarChart:
      display(&TTableObjData::DrawBarChart);
      break;
    case dtPieChart:
      display(&TTableObjData::DrawPieChart);
      break;
    case dtBubbleChart:
      display(&TTableObjData::DrawBubbleChart);
      break;
    case dtTimeChart:
      display(&TTableObjData::DrawTimeChart);
      break;
    default:
      break;
  }
}

void TTableObjData::AddDrawnRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (drawnrect.IsEmpty()) {
    drawnrect = {left, top, right, bottom};
    return;
  }
  drawnrect = {std::min(drawnrect.left, left), std::min(drawnrect.top, top), std::max(drawnrect.right, right),
               std::max(drawnrect.bottom, bottom)};
}

// --- Drawing from the cache ---

void TTableObjData::Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity) {
  if (opacity <= 0 || !imagecache_) return;
  if (imagedirty) {
    TImg image(owner_.width, owner_.height);
    RenderImage(&image);
  } else if (!KeptLookFits()) {
    // A kept picture far larger than any picture of the part's size is damaged: it is not read.
    TImg clear(owner_.width, owner_.height);
    imagecache_->Clear();
    if (clear.HasPixels()) imagecache_->Write(clear.pixels(), int64_t{clear.width()} * clear.height() * 4);
  } else {
    EnsureRawLook(owner_, *imagecache_, true);
  }
  const bool appearing = owner_.GetPageEffect() != 0 && owner_.GetTransitionProgress() > 1e-10;
  if (!appearing && IsWholePixelShift(t.toLocal)) {
    DrawRawRows(target, clip, t.toLocal, opacity);
    return;
  }
  const FastDrawScope nearest(true);
  DrawRenderedLook(owner_, *imagecache_, target, clip, t, opacity);
}

void TTableObjData::DrawRawRows(TImg& target, const TRect& clip, const Affine& m, int32_t opacity) {
  const int32_t w = owner_.width, h = owner_.height;
  if (imagecache_->GetSize() != int64_t{w} * h * 4) return;
  const int32_t dx = w / 2 + static_cast<int32_t>(m.c), dy = h / 2 + static_cast<int32_t>(m.f);
  const TRect src = Intersect(Shifted(Intersect(clip, target.placeRect()), dx, dy), {0, 0, w, h});
  if (src.IsEmpty()) return;
  // One row at a time through a buffer that stays in the processor's cache.
  TImg row(src.Width(), 1);
  if (!row.HasPixels()) return;
  for (int32_t y = src.top; y < src.bottom; ++y) {
    imagecache_->Seek((int64_t{y} * w + src.left) * 4).Read(row.pixels(), int64_t{src.Width()} * 4);
    row.DrawTo(target, {src.left - dx, y - dy, src.right - dx, y - dy + 1}, opacity);
  }
}

bool TTableObjData::KeptLookFits() const {
  const int64_t raw = int64_t{owner_.width} * owner_.height * 4;
  if (imagecache_->GetSize() == raw) return true;
  TPFile* file = File();
  if (file == nullptr) return true;
  // A kept picture holds at most a JPEG and an alpha block of the part's size.
  return TVFile(file, StreamName('1')).GetSize() <= 2 * raw + (int64_t{1} << 20);
}

// --- Shared drawing operations ---

void TTableObjData::DrawBackground(TImg& image, const TableSettings& s) {
  const TRect& p = image.placeRect();
  if (s.backtype == 0) return;
  if (s.backtype <= 5) {
    FillSurface(image, s.backtype, static_cast<uint32_t>(s.backcolor1), static_cast<uint32_t>(s.backcolor2),
                p.left, p.top, p.right, p.bottom);
    return;
  }
  if (TObj* child = ChildNamed(s.backname))
    DrawPartStretched(*child, image, p.left, p.top, p.right, p.bottom, -1);
}

void TTableObjData::DrawWall(TImg& image, const TableLayer& layer, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, int32_t state) {
  auto c1 = static_cast<uint32_t>(layer.wallcolor1), c2 = static_cast<uint32_t>(layer.wallcolor2);
  if (layer.disptype == dtPushButton && state >= 0) {
    const uint32_t k1 = state == 0 ? (layer.walltype == 1 ? 90 : 100) : (layer.walltype == 1 ? 75 : 80);
    const uint32_t k2 = state == 0 ? 40 : 20;
    const uint32_t shifted1 = MixPercent(c1, c2, k1);
    c2 = MixPercent(c1, c2, k2);
    c1 = shifted1;
  }
  if (layer.walltype == 0) return;
  if (layer.walltype <= 5) {
    FillSurface(image, layer.walltype, c1, c2, left, top, right, bottom);
    return;
  }
  TObj* child = ChildNamed(layer.wallname);
  if (!child) return;
  DrawPartStretched(*child, image, left, top, right, bottom, state == 1 && child->PageCount() >= 2 ? 1 : 0);
}

void TTableObjData::DrawStyledLine(TImg& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                                   int32_t linetype, uint32_t colour) {
  if (linetype == 0 || !image.HasPixels()) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 == x2 && y1 == y2) return;
  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  const bool alongY = dx < dy;
  // Along the main axis: start, length and the image's extent; across: start and slope.
  const int64_t start = alongY ? y1 : x1, length = alongY ? dy : dx,
                extent = alongY ? image.height() : image.width();
  const int64_t cross0 = alongY ? x1 : y1, crossExtent = alongY ? image.width() : image.height();
  const int64_t slope = (alongY ? dx : dy) * 1024 / length;
  const int64_t d = std::max(width, 1);
  const int64_t before = d / 2, after = d - 1 - d / 2;
  const int64_t kFirst = std::max<int64_t>(0, -start), kLast = std::min<int64_t>(length, extent - 1 - start);
  for (int64_t k = kFirst; k <= kLast; ++k) {
    if (!LineStepDrawn(linetype, k)) continue;
    const int64_t main = start + k;
    const int64_t centre = cross0 + (slope * k + 512) / 1024;
    const int64_t from = std::max<int64_t>(centre - before, 0),
                  to = std::min<int64_t>(centre + after, crossExtent - 1);
    for (int64_t c = from; c <= to; ++c) {
      if (alongY)
        image.Row(static_cast<int32_t>(main))[c] = colour;
      else
        image.Row(static_cast<int32_t>(c))[main] = colour;
    }
  }
}

uint32_t TTableObjData::GradientColor(int32_t c1, int32_t c2, int32_t index, int32_t count) {
  if (index == 0) return (static_cast<uint32_t>(c1) & 0xFFFFFF) | kOpaque;
  const PackedHsv a = RgbToHsv(static_cast<uint32_t>(c1) & 0xFFFFFF, 0);
  const PackedHsv b = RgbToHsv(static_cast<uint32_t>(c2) & 0xFFFFFF, 0);
  const int64_t f = count < 2 ? 0 : int64_t{index} * 4096 / (int64_t{count} - 1), g = 4096 - f;
  const auto part = [](PackedHsv v, int shift, uint32_t mask) {
    return static_cast<int64_t>((v >> shift) & mask);
  };
  const int64_t hue = (part(b, 16, 0xFFFF) * f + part(a, 16, 0xFFFF) * g) / 4096;
  const int64_t sat = (part(a, 8, 0xFF) * g + part(b, 8, 0xFF) * f) / 4096;
  const int64_t val = (part(a, 0, 0xFF) * g + part(b, 0, 0xFF) * f) / 4096;
  const auto packed =
      static_cast<PackedHsv>((std::clamp<int64_t>(hue, 0, 3599) << 16) |
                             (std::clamp<int64_t>(sat, 0, 255) << 8) | std::clamp<int64_t>(val, 0, 255));
  return (HsvToRgb(packed) & 0xFFFFFF) | kOpaque;
}

uint32_t TTableObjData::LineColor(const TableLayer& layer, int32_t series, int32_t item) const {
  const GradientStep step =
      StepOf(colorbyrow && layer.disptype != dtTimeChart, colorbyseries, int64_t{lastrow} - firstrow + 1,
             int64_t{lastcol} - firstcol + 1, series, item);
  return GradientColor(layer.linecolors, layer.linecolore, CheckedNarrow(step.index),
                       CheckedNarrow(step.count));
}

uint32_t TTableObjData::FillColor(const TableLayer& layer, int32_t series, int32_t item) const {
  int64_t rows = int64_t{lastrow} - firstrow + 1;
  if (layer.disptype == dtPieChart && rows == 1) rows = 2;
  const GradientStep step =
      StepOf(colorbyrow, colorbyseries, rows, int64_t{lastcol} - firstcol + 1, series, item);
  return GradientColor(layer.imgcolors, layer.imgcolore, CheckedNarrow(step.index),
                       CheckedNarrow(step.count));
}

double TTableObjData::ImagePage(const TableLayer& layer, const TObj& child, int32_t series,
                                int32_t item) const {
  int64_t k = 0;
  if (colorbyrow) {
    int64_t n = int64_t{lastrow} - firstrow + 1;
    if (layer.disptype == dtPieChart && n == 1) n = 2;
    k = item + (colorbyseries ? int64_t{series} * n : 0);
  } else if (colorbyseries) {
    k = series;
  }
  const double p = child.pagePos;
  if (k == 0) return p;
  if (child.PageCount() == 0) throw TableRenderError{TableFault::InvalidOp};
  return std::fmod(static_cast<double>(k) + p, child.PageCount());
}

void TTableObjData::DrawPartStretched(TObj& child, TImg& image, int32_t left, int32_t top, int32_t right,
                                      int32_t bottom, double page) {
  const double sx = CheckedDiv(static_cast<double>(int64_t{right} - left + 1), child.width);
  const double sy = CheckedDiv(static_cast<double>(int64_t{bottom} - top + 1), child.height);
  const double m[6] = {sx, 0,  (static_cast<double>(left) + right) / 2,
                       0,  sy, (static_cast<double>(top) + bottom) / 2};
  const FastDrawScope fast(sx <= 1 && sy <= 1 ? true : FastDrawFlag());
  DrawTreeWithMatrix(child, nullptr, image, m, page);
}

void TTableObjData::DrawPartInRect(TObj& child, TImg& image, int32_t left, int32_t top, int32_t right,
                                   int32_t bottom, double page, bool even) {
  if (right == left || bottom == top) return;
  int64_t w = int64_t{right} - left, h = int64_t{bottom} - top;
  if (even && w % 2 != 0) w += w > 0 ? 1 : -1;
  if (even && h % 2 != 0) h += h > 0 ? 1 : -1;
  const double cx = static_cast<double>(left + w / 2 + image.placeRect().left);
  const double cy = static_cast<double>(top + h / 2 + image.placeRect().top);
  double m[6];
  double sx = 0, sy = 0;
  if (horizontal) {
    // Turned a quarter turn: the child's top edge along the left side, its left edge along the bottom.
    sx = CheckedDiv(static_cast<double>(w), child.height);
    sy = CheckedDiv(static_cast<double>(h), child.width);
    const double turned[6] = {0, sx, cx, -sy, 0, cy};
    std::copy(turned, turned + 6, m);
  } else {
    sx = CheckedDiv(static_cast<double>(w), child.width);
    sy = CheckedDiv(static_cast<double>(h), child.height);
    const double straight[6] = {sx, 0, cx, 0, sy, cy};
    std::copy(straight, straight + 6, m);
  }
  const FastDrawScope fast(sx <= 1 && sy <= 1 ? true : FastDrawFlag());
  DrawTreeWithMatrix(child, nullptr, image, m, page);
}

double TTableObjData::GetCellValue(int32_t column, int32_t row) const {
  const int64_t item = int64_t{row} + int64_t{column} * rowcount;
  if (item < 0 || item >= static_cast<int64_t>(cells.size())) return 0;
  return ParseNumber(cells[static_cast<size_t>(item)]);
}

TObj* TTableObjData::ChildNamed(const std::string& name) const {
  for (const auto& child : owner_.children)
    if (child->name == name) return child.get();
  return nullptr;
}

// --- The table kind's drawing entries ---

void RegisterTableDraw() {
  KindHandlers k = KindTable(kindTable);
  k.PrepareForSave = [](KindData& d, int32_t, std::vector<std::string>&) {
    static_cast<TTableObjData&>(d).PrepareForSave();
  };
  k.RenderIfOutdated = [](KindData& d) {
    auto& table = static_cast<TTableObjData&>(d);
    if (table.imagedirty) table.RenderImage(nullptr);
  };
  RegisterKind(kindTable, k);
  RegisterDrawRoutine(kindTable, [](KindData& d, const DrawCall& call) {
    static_cast<TTableObjData&>(d).Draw(call.target, call.clip, call.transform, call.alpha);
  });
}

}  // namespace quillory
