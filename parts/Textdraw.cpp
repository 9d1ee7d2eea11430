// Text rendering: layout of the hidden rich edit into 4x4-supersampled glyph masks, measuring, the
// stored look of content-rendered parts, frames and backgrounds, and the text kind's draw routine.
#include "parts/Textdraw.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "board/Geometry.h"
#include "board/Kinddata.h"
#include "board/Obj.h"
#include "core/Colors.h"
#include "core/Img.h"
#include "core/Monobmp.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "platform/Richtext.h"
#include "platform/Textengine.h"
#include "render/Drawkind.h"
#include "render/Effect.h"
#include "render/Render.h"
#include "render/Transitions.h"

namespace quillory {
namespace {

// Measuring counts at most this many pixels per side.
constexpr int32_t kMeasureCap = 8192;
// Sharp text: a side of the magnified render stays within this, and the factor within kMaxSharpFactor.
constexpr int32_t kSharpSideCap = 7372;
constexpr int32_t kMaxSharpFactor = 4;

// A real brought to int32 toward zero (NaN gives 0), so that huge spacings cannot overflow.
int32_t Trunc(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
}

TPFile* TextFileOf(const TObj& part) { return part.root ? part.root->container.get() : nullptr; }

// --- the stored look and the drawn area ---

// Coordinates are held within this so that pixel arithmetic cannot overflow.
constexpr double kPixelLimit = 1 << 30;

// The box around the four corners of (x0, y0)-(x1, y1) mapped through m: floor - before, ceil + after.
TRect MappedBox(double x0, double y0, double x1, double y1, const Affine& m, int32_t before, int32_t after) {
  const double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  double lx = std::numeric_limits<double>::infinity(), ly = lx, hx = -lx, hy = -lx;
  for (int i = 0; i < 4; ++i) {
    const double x = m.X(xs[i], ys[i]), y = m.Y(xs[i], ys[i]);
    lx = std::min(lx, x), hx = std::max(hx, x), ly = std::min(ly, y), hy = std::max(hy, y);
  }
  const auto pixel = [](double v) { return Trunc(std::clamp(v, -kPixelLimit, kPixelLimit)); };
  return {pixel(std::floor(lx)) - before, pixel(std::floor(ly)) - before, pixel(std::ceil(hx)) + after,
          pixel(std::ceil(hy)) + after};
}

// Where a picture of `box` (placed at 0, 0; the part's centre at half its size) is read and drawn when
// the target area `r` is drawn through a transform that is not a whole-pixel shift.
struct DrawnArea {
  TRect source;  // in the picture
  TRect target;  // in the target's placement coordinates, inside r
};

DrawnArea FindDrawnArea(const TRect& r, const DrawTransform& t, const TRect& box) {
  const double hx = box.Width() * 0.5, hy = box.Height() * 0.5;
  DrawnArea a;
  // The picture's origin lies half its size before the part's centre: the shift applies in the part's
  // frame, after the mapping, so that it holds at every scale and turn.
  Affine toPicture = t.toLocal;
  toPicture.c += hx;
  toPicture.f += hy;
  a.source = Intersect(MappedBox(r.left, r.top, r.right, r.bottom, toPicture, 1, 2), box);
  if (a.source.IsEmpty()) return a;
  a.target = Intersect(MappedBox(a.source.left - hx, a.source.top - hy, a.source.right - hx,
                                 a.source.bottom - hy, t.toTarget, 1, 1),
                       r);
  return a;
}

// The part's appear transition at its current progress, applied to `img` in place.
void AppearTransition(TObj& part, TImg& img) {
  if (part.GetPageEffect() == 0) return;
  const double progress = part.GetTransitionProgress();
  if (!(progress > 1e-10)) return;
  AnimEffectDM().DrawTransition(img, nullptr, part.GetPageEffectWord(), progress, &part);
}

void WriteRaw(TVFile& stream, const TImg& img) {
  stream.Clear();
  if (img.HasPixels()) stream.Write(img.pixels(), int64_t{img.width()} * img.height() * 4);
}

}  // namespace

void StoreRenderedLook(TObj& part, TImg& image, TVFile& raw) {
  TPFile* file = TextFileOf(part);
  if (!file) return;
  TVFile look(file, part.GetFullPath() + "!1");
  image.SaveToStream(&look, 100);
  WriteRaw(raw, image);
}

void EnsureRawLook(TObj& part, TVFile& raw, bool solidColourLook) {
  const int64_t need = int64_t{part.width} * part.height * 4;
  if (raw.GetSize() == need || !PictureSizeFits(part)) return;
  TImg img(part.width, part.height);
  if (!img.HasPixels()) return;
  TPFile* file = TextFileOf(part);
  std::vector<uint8_t> look;
  if (file) look = TVFile(file, part.GetFullPath() + "!1").ReadWhole().value_or(std::vector<uint8_t>{});
  if (static_cast<int64_t>(look.size()) == need) {
    std::memcpy(img.pixels(), look.data(), look.size());
  } else if (solidColourLook && look.size() < 5) {
    uint8_t bgra[4] = {0, 0, 0, 0};
    std::copy(look.begin(), look.end(), bgra);
    img.Fill(uint32_t{bgra[0]} | uint32_t{bgra[1]} << 8 | uint32_t{bgra[2]} << 16 | uint32_t{bgra[3]} << 24);
  } else {
    img.LoadFromMemory(look.data(), look.size());
  }
  WriteRaw(raw, img);
}

void DrawRenderedLook(TObj& part, TVFile& raw, TImg& target, const TRect& clip, const DrawTransform& t,
                      int32_t alpha) {
  const int32_t w = part.width, h = part.height;
  const TRect box{0, 0, w, h};
  const TRect r = Intersect(clip, target.placeRect());
  if (r.IsEmpty() || box.IsEmpty() || !PictureSizeFits(part)) return;
  const Affine& m = t.toLocal;
  if (IsWholePixelShift(m)) {
    const int32_t dx = w / 2 + static_cast<int32_t>(m.c), dy = h / 2 + static_cast<int32_t>(m.f);
    const TRect src = Intersect(Shifted(r, dx, dy), box);
    if (src.IsEmpty()) return;
    const std::unique_ptr<TImg> img = TImg::CreateFromStreamRegion(&raw, box, src);
    AppearTransition(part, *img);
    img->DrawTo(target, Shifted(src, -dx, -dy), alpha);
    return;
  }
  const DrawnArea area = FindDrawnArea(r, t, box);
  if (area.source.IsEmpty() || area.target.IsEmpty()) return;
  const std::unique_ptr<TImg> img = TImg::CreateFromStreamRegion(&raw, box, area.source);
  AppearTransition(part, *img);
  const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  img->DrawAffine(target, area.target, matrix, alpha, w * 0.5, h * 0.5);
}

namespace {

// Sharp renders kept at most over all text parts, in bytes; a render beyond it is drawn and dropped.
constexpr int64_t kSharpKeptBytes = int64_t{256} << 20;

int64_t& SharpKeptBytes() {
  static int64_t bytes = 0;
  return bytes;
}

}  // namespace

SharpRender::~SharpRender() { SharpKeptBytes() -= keptBytes; }

namespace {

// --- layout ---

// One character of a line (a surrogate pair counts as one) with its format.
struct LineChar {
  std::string text;  // UTF-8
  const platform::CharFormat* format;
};

std::vector<LineChar> CharsOf(const platform::RichText& rich, const platform::TextLine& line) {
  const std::u16string& chars = rich.Characters();
  std::vector<LineChar> out;
  const int32_t end = std::min<int32_t>(line.start + line.length, rich.Length());
  for (int32_t i = line.start; i < end;) {
    const bool pair = chars[i] >= 0xD800 && chars[i] < 0xDC00 && i + 1 < end && chars[i + 1] >= 0xDC00 &&
                      chars[i + 1] < 0xE000;
    const int32_t n = pair ? 2 : 1;
    out.push_back({platform::Utf16ToUtf8(std::u16string_view(chars).substr(i, n)), &rich.FormatAt(i)});
    i += n;
  }
  return out;
}

// The pixel size of a character: its points x 4/3 x scale, toward zero, made positive.
int32_t PixelSize(const platform::CharFormat& f, double s) {
  return std::abs(Trunc(f.Points() * 4.0 / 3.0 * s));
}

// The glyph font of a format at a cell height; vertical writing takes the "@" variant of the font.
platform::TextFont FontFor(const platform::CharFormat& f, bool vertical, int32_t height, bool underline) {
  platform::TextFont font;
  font.name = vertical && f.fontName.rfind('@', 0) != 0 ? "@" + f.fontName : f.fontName;
  font.height = height;
  font.bold = f.bold;
  font.italic = f.italic;
  font.underline = underline;
  font.strikeOut = f.strikeOut;
  return font;
}

// A line's measure: its length along the line, height (thickness of a column), the largest ascent and
// the largest character size.
struct LineMeasure {
  int64_t length = 0;
  int32_t height = 0;
  int32_t ascent = 0;
  int32_t largest = 0;
  bool uniform = false;  // measured as a whole
};

// Uniform lines without character spacing are measured with one width call; others per character, with
// the character spacing between characters.
LineMeasure MeasureLine(const std::vector<LineChar>& chars, const platform::CharFormat& lineFormat, int32_t b,
                        double s, bool vertical, int32_t height) {
  LineMeasure m;
  m.height = height;
  m.uniform = b == 0 && std::all_of(chars.begin(), chars.end(),
                                    [&](const LineChar& c) { return *c.format == lineFormat; });
  if (m.uniform) {
    const platform::TextFont font =
        FontFor(lineFormat, vertical, PixelSize(lineFormat, s), lineFormat.underline);
    std::string text;
    for (const LineChar& c : chars) text += c.text;
    m.length = platform::TextWidth(font, text);
    const platform::TextMetrics metrics = platform::FontMetrics(font);
    m.height = std::max(m.height, metrics.height);
    m.ascent = metrics.ascent;
    m.largest = Trunc(lineFormat.Points() * 1.3364 * s);
    return m;
  }
  double length = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const platform::CharFormat& f = *chars[i].format;
    const int32_t c = PixelSize(f, s);
    const platform::TextFont font = FontFor(f, vertical, c, f.underline);
    length =
        std::trunc(length + platform::TextWidth(font, chars[i].text) + (i + 1 < chars.size() ? s * b : 0));
    const platform::TextMetrics metrics = platform::FontMetrics(font);
    m.height = std::max(m.height, metrics.height);
    m.ascent = std::max(m.ascent, metrics.ascent);
    m.largest = std::max(m.largest, c);
  }
  m.length = static_cast<int64_t>(std::clamp(length, -kPixelLimit, kPixelLimit));
  return m;
}

// A one-bit glyph canvas for the visible part of a character cell: `columns` x `rows` destination pixels,
// 4x4 bits each, white (set bits) throughout. Null when the shared bitmap cannot be had.
QImage* ClearedMask(int32_t columns, int32_t rows) {
  QImage& bitmap = GetMonoBitmap(4 * columns, 4 * rows);
  if (bitmap.isNull()) return nullptr;
  std::memset(bitmap.bits(), 0xFF, static_cast<size_t>(bitmap.bytesPerLine()) * bitmap.height());
  return &bitmap;
}

platform::MonoSurface SurfaceOf(QImage& bitmap) {
  return {bitmap.bits(), static_cast<int32_t>(bitmap.bytesPerLine()), bitmap.width(), bitmap.height(), false};
}

// The columns [first, last) of [from, from + extent) that the mask reduction writes into a line of
// `size` pixels: it cuts at the end of the line and after 8192 pixels.
std::pair<int64_t, int64_t> MaskSpan(int64_t from, int64_t extent, int64_t size, int64_t cap) {
  const int64_t n = std::min({extent, size - from, cap});
  return {std::max<int64_t>(from, 0), from + n};
}

// A pen position in a glyph canvas; positions this far off draw nothing either way.
int32_t Pen(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
}

// Draws one character of horizontal text: the glyph at four times its size drawn on baseline 4 x ascent
// of a cell w4 x h pixels whose left edge is at `left` and top at `top`, its 4x4 coverage written into
// the image in `colour` (0x00RRGGBB). Only the part of the cell inside the image is rasterised.
void ComposeHorizontal(TImg& image, const platform::TextFont& font4, const std::string& text, uint32_t colour,
                       int64_t left, int64_t top, int64_t w4, int32_t h, int32_t ascent) {
  auto [x0, x1] = MaskSpan(left, w4, image.width(), 8192);
  auto [y0, y1] = MaskSpan(top, h, image.height(), std::numeric_limits<int32_t>::max());
  // The cell is four times the character's advance wide and as high as the line, so that a large
  // character would be rasterised and reduced over many times its own area: only the cells' pixels the
  // glyph can ink are (the others' coverage is 0, which leaves the image as it is).
  const platform::MonoInk ink = platform::MonoTextInk(font4, text);
  if (ink.empty()) return;
  const auto pixelFloor = [](int64_t bits) { return bits >= 0 ? bits / 4 : -((-bits + 3) / 4); };
  x0 = std::max(x0, left + pixelFloor(w4 + ink.left));
  x1 = std::min(x1, left + pixelFloor(w4 + ink.right + 3));
  y0 = std::max(y0, top + pixelFloor(4 * int64_t{ascent} + ink.top));
  y1 = std::min(y1, top + pixelFloor(4 * int64_t{ascent} + ink.bottom + 3));
  if (x0 >= x1 || y0 >= y1) return;
  QImage* mask = ClearedMask(static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0));
  if (!mask) return;
  platform::MonoSurface surface = SurfaceOf(*mask);
  platform::DrawTextMono(surface, font4, Pen(w4 - 4 * (x0 - left)), Pen(4 * int64_t{ascent} - 4 * (y0 - top)),
                         text);
  image.DrawMask4x(mask->bits(), surface.stride, SwapRedBlue(colour), static_cast<int32_t>(x0),
                   static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0),
                   false, false);
}

// Inks (clears) the bits of rows [y0, y1) and columns [x0, x1) of a mask, clipped.
void InkRows(platform::MonoSurface& s, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
  x0 = std::max<int64_t>(x0, 0), x1 = std::min<int64_t>(x1, s.width);
  for (int64_t y = std::max<int64_t>(y0, 0); y < std::min<int64_t>(y1, s.height); ++y)
    for (int64_t x = x0; x < x1; ++x)
      s.bits[y * s.stride + x / 8] &= static_cast<uint8_t>(~(0x80u >> (x % 8)));
}

// Draws one character of a column: the glyph of the "@" font drawn at the top left of a bitmap `bw` wide
// and g high (an underline as the first `underlineRows` rows across w4), turned a quarter turn clockwise
// into the image: bitmap columns run down the image from `along`, bitmap rows leftwards from `across`
// pixels off the right edge.
void ComposeVertical(TImg& image, const platform::TextFont& font4, const std::string& text, uint32_t colour,
                     int64_t along, int64_t across, int32_t bw, int32_t w4, int32_t g,
                     int32_t underlineRows) {
  const int32_t ascent = platform::FontMetrics(font4).ascent;
  const auto [x0, x1] = MaskSpan(along, bw / 4, image.height(), 8192);
  const auto [y0, y1] = MaskSpan(across, g / 4, image.width(), std::numeric_limits<int32_t>::max());
  if (x0 >= x1 || y0 >= y1) return;
  QImage* mask = ClearedMask(static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0));
  if (!mask) return;
  platform::MonoSurface surface = SurfaceOf(*mask);
  const int64_t dx = 4 * (x0 - along), dy = 4 * (y0 - across);
  platform::DrawTextMono(surface, font4, Pen(-dx), Pen(ascent - dy), text);
  if (underlineRows > 0) InkRows(surface, -dx, w4 - dx, -dy, underlineRows - dy);
  image.DrawMask4x(mask->bits(), surface.stride, SwapRedBlue(colour), static_cast<int32_t>(x0),
                   static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0),
                   true, false);
}

// The start of a line of `length` in an extent by alignment.
int64_t LineStart(platform::TextAlign align, int32_t margin, int32_t extent, int64_t length) {
  switch (align) {
    case platform::TextAlign::Center:
      return (extent - length) / 2;
    case platform::TextAlign::Right:
      return extent - length;
    default:
      return margin;
  }
}

int32_t UsedExtent(double v) { return std::max(1, Trunc(v)); }

}  // namespace

TRect TTextObjData::RenderHorizontal(TImg& image, int32_t a, int32_t b, double s) {
  platform::RichText& rich = HiddenRichEdit();
  const int32_t x0 = Trunc(6 * s);
  int64_t y = x0, widest = 0;
  const int32_t spacing4 = Trunc(4.0 * b * s);
  for (const platform::TextLine& line : rich.Lines()) {
    const platform::CharFormat& lineFormat = rich.FormatAt(line.start);
    ProcessMessagesGuarded();
    const std::vector<LineChar> chars = CharsOf(rich, line);
    const LineMeasure m = MeasureLine(chars, lineFormat, b, s, false, PixelSize(lineFormat, s));
    int64_t x = LineStart(line.align, x0, image.width(), m.length);
    for (size_t i = 0; i < chars.size(); ++i) {
      const platform::CharFormat& f = *chars[i].format;
      const int32_t c = PixelSize(f, s);
      const platform::TextFont font4 = FontFor(f, false, 4 * c, f.underline);
      const int64_t w4 =
          int64_t{platform::TextWidth(font4, chars[i].text)} + (i + 1 < chars.size() ? spacing4 : 0);
      if (w4 > 0) {
        const int64_t top = line.align == platform::TextAlign::Center  ? y - (m.largest - c) / 2
                            : line.align == platform::TextAlign::Right ? y + c - m.ascent
                                                                       : y;
        ComposeHorizontal(image, font4, chars[i].text, f.colour, x - w4 / 4, top, w4, m.height, m.ascent);
      }
      x = std::clamp<int64_t>(x + (w4 + 2) / 4 - 1, -kPixelLimit, kPixelLimit);
    }
    widest = std::max(widest, x);
    y = Trunc(static_cast<double>(y) + s * a + m.height);
    if (y > image.height()) break;
  }
  return {0, 0, UsedExtent(widest - 6 * s), UsedExtent(y - 6 * s)};
}

TRect TTextObjData::RenderVertical(TImg& image, int32_t a, int32_t b, double s) {
  platform::RichText& rich = HiddenRichEdit();
  const int32_t x0 = Trunc(6 * s);
  int64_t y = x0, longest = 0;
  const int32_t spacing4 = Trunc(4.0 * b * s);
  for (const platform::TextLine& line : rich.Lines()) {
    const platform::CharFormat& lineFormat = rich.FormatAt(line.start);
    ProcessMessagesGuarded();
    const std::vector<LineChar> chars = CharsOf(rich, line);
    const LineMeasure m = MeasureLine(chars, lineFormat, b, s, true, 0);
    const int32_t thickness = m.uniform ? PixelSize(lineFormat, s) : m.largest;
    int64_t x = LineStart(line.align, x0, image.height(), m.length);
    for (size_t i = 0; i < chars.size(); ++i) {
      const platform::CharFormat& f = *chars[i].format;
      const int32_t c = PixelSize(f, s);
      const platform::TextFont font4 = FontFor(f, true, 4 * c, false);
      const int64_t w4 =
          int64_t{platform::TextWidth(font4, chars[i].text)} + (i + 1 < chars.size() ? spacing4 : 0);
      if (w4 > 0) {
        const int32_t g = platform::FontMetrics(font4).height;
        ComposeVertical(image, font4, chars[i].text, f.colour, x, y + (thickness + 1 - c) / 2,
                        f.italic ? 2 * w4 : w4, w4, g, f.underline ? thickness * 6 / 24 : 0);
      }
      x = std::clamp<int64_t>(x + (w4 + 2) / 4 - 1, -kPixelLimit, kPixelLimit);
    }
    longest = std::max(longest, x);
    y = Trunc(static_cast<double>(y) + s * a + thickness);
    if (y > image.width()) break;
  }
  return {0, 0, UsedExtent(y - 6 * s), UsedExtent(longest - 6 * s)};
}

TRect TTextObjData::MeasureText(bool currentContent) {
  if (!currentContent) LoadRtfToRichEdit();
  platform::RichText& rich = HiddenRichEdit();
  std::vector<platform::TextLine> lines = rich.Lines();
  while (!lines.empty() && lines.back().length == 0) lines.pop_back();
  int64_t longest = 0, total = 0;
  for (const platform::TextLine& line : lines) {
    ProcessMessagesGuarded();
    const std::vector<LineChar> chars = CharsOf(rich, line);
    int32_t height = PixelSize(rich.FormatAt(line.start), 1);
    int64_t width = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
      const platform::CharFormat& f = *chars[i].format;
      const platform::TextFont font = FontFor(f, Vertical != 0, PixelSize(f, 1), f.underline);
      const int32_t w = platform::TextWidth(font, chars[i].text);
      width += w + (i + 1 < chars.size() ? CharSpace : 0);
      height = std::max(height, platform::FontMetrics(font).height);
      if (i + 1 == chars.size() && chars[i].text != " " && f.italic) width += w / 2;
    }
    longest = std::max(longest, width);
    total += int64_t{height} + LineSpace;
    if (total > kMeasureCap) break;
  }
  if (!lines.empty()) total -= LineSpace;
  longest = std::min<int64_t>(longest, kMeasureCap);
  total = std::min<int64_t>(total, kMeasureCap);
  int32_t w = static_cast<int32_t>(longest) + 12, h = static_cast<int32_t>(total) + 12;
  if (Vertical) std::swap(w, h);
  return {-(w / 2), -(h / 2), -(w / 2) + w, -(h / 2) + h};
}

namespace {

// The bytes of the part's "<path>!Effect"; empty without one.
std::vector<uint8_t> EffectBytes(TObj& part) {
  TPFile* file = TextFileOf(part);
  if (!file) return {};
  return TVFile(file, part.GetFullPath() + "!Effect").ReadWhole().value_or(std::vector<uint8_t>{});
}

// Applies the part's image effects, their geometry multiplied by `scale`, when it has any.
void ApplyPartEffect(TObj& part, TImg& image, int32_t scale) {
  TPFile* file = TextFileOf(part);
  if (!file) return;
  TVFile stream(file, part.GetFullPath() + "!Effect");
  if (stream.GetSize() <= 0) return;
  TEffect effect = TEffect::CreateFromStream(&stream);
  effect.Scale = scale;
  effect.Apply(image);
}

}  // namespace

void TTextObjData::Render(TImg* target) {
  NeedRender = 0;
  PumpLockGuard pumpLock;
  LoadRtfToRichEdit();
  platform::RichText& rich = HiddenRichEdit();
  const platform::CharFormat& first = rich.FormatAt(0);
  Size = first.Points();
  Color = first.colour & 0xFFFFFF;
  Bold = first.bold;
  Italic = first.italic;
  Underline = first.underline;
  StrikeOut = first.strikeOut;
  Alignment = static_cast<int32_t>(rich.Lines().front().align);
  // A part of a damaged record's size keeps the look it has.
  if (!target && !PictureSizeFits(*Obj)) return;
  std::unique_ptr<TImg> own;
  if (!target) own = std::make_unique<TImg>(Obj->width, Obj->height);
  TImg& image = target ? *target : *own;
  if (Vertical)
    RenderVertical(image, LineSpace, CharSpace, 1);
  else
    RenderHorizontal(image, LineSpace, CharSpace, 1);
  if (target) return;
  ApplyPartEffect(*Obj, image, 1);
  if (RawImageFile) StoreRenderedLook(*Obj, image, *RawImageFile);
}

void TTextObjData::ReleaseRenderCache() {
  if (NeedRender) Render(nullptr);
  if (RawImageFile) RawImageFile->Clear();
}

namespace {

// The normal path of TTextObjData::Draw: the stored look, rendered first when outdated.
void DrawStoredText(TTextObjData& data, TImg& target, const TRect& clip, const DrawTransform& t,
                    int32_t alpha) {
  if (data.NeedRender) data.Render(nullptr);
  if (!data.RawImageFile) return;
  EnsureRawLook(*data.Obj, *data.RawImageFile, false);
  DrawRenderedLook(*data.Obj, *data.RawImageFile, target, clip, t, alpha);
}

// The larger length of the two part-to-target rows, rounded half up.
int32_t ZoomOf(const DrawTransform& t) {
  const double z = std::max(std::hypot(t.toTarget.a, t.toTarget.b), std::hypot(t.toTarget.d, t.toTarget.e));
  return Trunc(std::floor(z + 0.5));
}

bool SharpRenderIsFor(const SharpRender& r, const TTextObjData& data, int32_t factor,
                      const std::vector<uint8_t>& effect) {
  return r.factor == factor && r.width == data.Obj->width && r.height == data.Obj->height &&
         r.lineSpace == data.LineSpace && r.charSpace == data.CharSpace && r.vertical == data.Vertical &&
         r.rtf == data.Rtf && r.effect == effect;
}

}  // namespace

void TTextObjData::Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t alpha) {
  alpha = alpha * DrawFrameAndBackground(target, clip, t, alpha) / 255;
  if (MagnifiedTextFlag()) {
    const int32_t zoom = ZoomOf(t);
    if (zoom > 1) {
      DrawMagnified(target, clip, t, alpha, zoom);
      return;
    }
  }
  DrawStoredText(*this, target, clip, t, alpha);
}

void TTextObjData::DrawMagnified(TImg& target, const TRect& clip, const DrawTransform& t, int32_t alpha,
                                 int32_t factor) {
  const int32_t w = Obj->width, h = Obj->height;
  int32_t f = factor;
  if (w > 0 && int64_t{f} * w > kSharpSideCap) f = kSharpSideCap / w;
  if (h > 0 && int64_t{f} * h > kSharpSideCap) f = kSharpSideCap / h;
  f = std::min(f, kMaxSharpFactor);
  // Below twice the size a sharp render gains nothing, and the steps below need a factor of at least 1.
  if (f < 2) {
    DrawStoredText(*this, target, clip, t, alpha);
    return;
  }
  const TRect r = Intersect(clip, target.placeRect());
  if (r.IsEmpty() || w <= 0 || h <= 0) return;
  std::vector<uint8_t> effect = EffectBytes(*Obj);
  std::unique_ptr<SharpRender> fresh;  // a new render until it is kept
  if (!sharpRender || !SharpRenderIsFor(*sharpRender, *this, f, effect)) {
    sharpRender.reset();
    fresh = std::make_unique<SharpRender>();
    SharpRender* sharp = fresh.get();
    sharp->factor = f, sharp->width = w, sharp->height = h;
    sharp->lineSpace = LineSpace, sharp->charSpace = CharSpace, sharp->vertical = Vertical;
    sharp->effect = std::move(effect);
    PumpLockGuard pumpLock;
    LoadRtfToRichEdit();
    sharp->rtf = Rtf;
    const auto render = [this](TImg& image, double s) {
      return Vertical ? RenderVertical(image, LineSpace, CharSpace, s)
                      : RenderHorizontal(image, LineSpace, CharSpace, s);
    };
    TImg natural(w, h);
    const TRect n1 = render(natural, 1);
    sharp->image = std::make_unique<TImg>(w * f, h * f);
    TImg& large = *sharp->image;
    if (!large.HasPixels()) return;
    large.MovePlaceRect(0, 0);
    TRect nf = render(large, f);
    sharp->rx = static_cast<double>(nf.right) / n1.right;
    sharp->ry = static_cast<double>(nf.bottom) / n1.bottom;
    if (sharp->rx > f || sharp->ry > f) {
      large.Fill(0);
      nf = render(large, static_cast<double>(f) * f / std::max(sharp->rx, sharp->ry));
      sharp->rx = static_cast<double>(nf.right) / n1.right;
      sharp->ry = static_cast<double>(nf.bottom) / n1.bottom;
    }
    ApplyPartEffect(*Obj, large, f);
    const int64_t bytes = int64_t{large.width()} * large.height() * 4;
    if (SharpKeptBytes() + bytes <= kSharpKeptBytes) {
      fresh->keptBytes = bytes;
      SharpKeptBytes() += bytes;
      sharpRender = std::move(fresh);
    }
  }
  const SharpRender& sharp = fresh ? *fresh : *sharpRender;
  const TRect box{0, 0, w, h};
  TRect dst = r;
  if (!IsWholePixelShift(t.toLocal)) {
    dst = FindDrawnArea(r, t, box).target;
    if (dst.IsEmpty()) return;
  }
  const TImg* image = sharp.image.get();
  std::unique_ptr<TImg> moving;
  if (Obj->GetPageEffect() != 0 && Obj->GetTransitionProgress() > 1e-10) {
    moving = TImg::CreateCopy(*image);
    AppearTransition(*Obj, *moving);
    image = moving.get();
  }
  const Affine& m = t.toLocal;
  const double matrix[6] = {m.a * sharp.rx, m.b * sharp.rx, m.c * sharp.rx,
                            m.d * sharp.ry, m.e * sharp.ry, m.f * sharp.ry};
  image->DrawAffine(target, dst, matrix, alpha, w * sharp.rx / 2, h * sharp.ry / 2);
}

namespace {

// A rectangle from 64-bit edges held where its width and height stay within int32 (block values read
// from a file may add up beyond it).
constexpr int64_t kRectLimit = int64_t{1} << 29;

TRect ClampedRect(int64_t l, int64_t t, int64_t r, int64_t b) {
  const auto c = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kRectLimit, kRectLimit));
  };
  return {c(l), c(t), c(r), c(b)};
}

// The part's centred rectangle grown by the block's margins and `grow` on every side, and by `shadow`
// to the right and down.
TRect GrownBox(const TTextBkColorData& b, int32_t w, int32_t h, int64_t grow, int64_t shadow) {
  const TRect box = CenteredRect(w, h);
  return ClampedRect(box.left - grow - MarginPixels(b.FrameAddSizeL, w),
                     box.top - grow - MarginPixels(b.FrameAddSizeT, h),
                     box.right + grow + MarginPixels(b.FrameAddSizeR, w) + shadow,
                     box.bottom + grow + MarginPixels(b.FrameAddSizeB, h) + shadow);
}

}  // namespace

TRect TTextObjData::GetFrameRect() const {
  if (!BkColorData0 && !BkColorData1) return CenteredRect(Obj->width, Obj->height);
  TRect out{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const TTextBkColorData* b : {BkColorData0.get(), BkColorData1.get()}) {
    if (!b) continue;
    const TRect r =
        GrownBox(*b, Obj->width, Obj->height, b->FrameType ? b->FrameLineSize : 0, b->ShadowLength);
    out = {std::min(out.left, r.left), std::min(out.top, r.top), std::max(out.right, r.right),
           std::max(out.bottom, r.bottom)};
  }
  return out;
}

// --- frames and backgrounds ---

namespace {

// Each channel (alpha, red, green, blue) of the two colours weighted g and 1024 - g.
uint32_t Gradient(uint32_t c1, uint32_t c2, int64_t g) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int64_t a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
    out |= static_cast<uint32_t>((g * b + (1024 - g) * a) / 1024) << shift;
  }
  return out;
}

// The colour of each band row from the outer edge inwards, computed per row (a frame width read from a
// file may be far larger than any picture).
class FrameBand {
 public:
  FrameBand(int32_t type, int32_t w, uint32_t c1, uint32_t c2) : type_(type), c1_(c1), c2_(c2) {
    const int64_t width = std::max(w, 0);
    switch (type) {
      case 2:
        Bands({c1, c2, c1}, width / 3);
        break;
      case 3:
        Bands({c1, c1, c1, c2, c1}, width / 5);
        break;
      case 4:
        Bands({c1, c2, c1, c1, c1}, width / 5);
        break;
      case 5:
        Bands({c1, c2, c1, c2, c1}, width / 5);
        break;
      case 6:
        Bands({c1, c2, c1, c1, c1, c2, c1}, width / 7);
        break;
      case 7:
      case 8:
      case 9:
      case 10:
      case 11:
        rows_ = std::max<int64_t>(width, 2);
        break;
      default:
        Bands({c1}, width);
    }
  }
  int64_t Rows() const { return rows_; }
  uint32_t Colour(int64_t i) const {
    if (!pattern_.empty()) return pattern_[static_cast<size_t>(i / k_)];
    return Gradient(c1_, c2_, Weight(i));
  }

 private:
  void Bands(std::initializer_list<uint32_t> colours, int64_t k) {
    pattern_ = colours;
    k_ = std::max<int64_t>(k, 1);
    rows_ = k_ * static_cast<int64_t>(pattern_.size());
  }
  // The gradient weight 0..1024 of row i.
  int64_t Weight(int64_t i) const {
    const int64_t n = rows_, half = n / 2;
    // A frame of 2 pixels has no thirds; its outer third is taken as one pixel.
    const int64_t third = std::max<int64_t>(n / 3, 1);
    switch (type_) {
      case 7:
        return 1024 * i / (n - 1);
      case 8:
        return i <= half ? 1024 * i / half : 1024 - 1024 * (n - 1 - i) / half;
      case 9:
        return i <= half ? 1024 * i / half : 1024 * (n - 1 - i) / half;
      case 10:
        return i <= third ? 1024 * i / third : i <= 2 * n / 3 ? 1024 : 1024 * (n - 1 - i) / third;
      default: {
        const double m = static_cast<double>(n) / 2, d = static_cast<double>(i) - m;
        return static_cast<int64_t>(1024 * std::sqrt(m * m - d * d) / m);
      }
    }
  }

  int32_t type_;
  uint32_t c1_, c2_;
  std::vector<uint32_t> pattern_;  // banded profiles: the colours, k_ rows each
  int64_t k_ = 1;
  int64_t rows_ = 0;
};

uint32_t* PixelAt(TImg& image, int64_t x, int64_t y) {
  const TRect& p = image.placeRect();
  if (x < p.left || x >= p.right || y < p.top || y >= p.bottom) return nullptr;
  return &image.Row(static_cast<int32_t>(y - p.top))[x - p.left];
}

// Sets the pixels of column x, rows [y0, y1), or of row y, columns [x0, x1), clipped to the image.
void PutColumn(TImg& image, int64_t x, int64_t y0, int64_t y1, uint32_t colour) {
  const TRect& p = image.placeRect();
  if (x < p.left || x >= p.right) return;
  for (int64_t y = std::max<int64_t>(y0, p.top); y < std::min<int64_t>(y1, p.bottom); ++y)
    image.Row(static_cast<int32_t>(y - p.top))[x - p.left] = colour;
}

void PutRow(TImg& image, int64_t y, int64_t x0, int64_t x1, uint32_t colour) {
  const TRect& p = image.placeRect();
  if (y < p.top || y >= p.bottom) return;
  uint32_t* row = image.Row(static_cast<int32_t>(y - p.top)) - p.left;
  for (int64_t x = std::max<int64_t>(x0, p.left); x < std::min<int64_t>(x1, p.right); ++x) row[x] = colour;
}

// The band rows [0, rows) whose lines can meet the image, in increasing order: each side's band row i
// lies at a known column or row, so only an image extent's worth of rows per side matters.
std::vector<std::pair<int64_t, int64_t>> VisibleRows(const TRect& p, int64_t L, int64_t T, int64_t R,
                                                     int64_t B, int64_t rows) {
  std::vector<std::pair<int64_t, int64_t>> ranges = {{p.left - L, p.right - L},
                                                     {R - p.right, R - p.left},
                                                     {p.top - T, p.bottom - T},
                                                     {B - p.bottom, B - p.top}};
  for (auto& [from, to] : ranges) from = std::max<int64_t>(from, 0), to = std::min(to, rows);
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int64_t, int64_t>> merged;
  for (const auto& r : ranges) {
    if (r.first >= r.second) continue;
    if (!merged.empty() && r.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, r.second);
    else
      merged.push_back(r);
  }
  return merged;
}

// Each channel (c1 x H + c2 x G) / 256.
uint32_t Mix256(uint32_t c1, uint32_t c2, int32_t g) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
    out |= ((a * static_cast<uint32_t>(256 - g) + b * static_cast<uint32_t>(g)) / 256) << shift;
  }
  return out;
}

// A translucent result at the inner end of a rounded corner laid over the pixel already there.
uint32_t MixWithOld(uint32_t fresh, uint32_t old) {
  const uint32_t an = fresh >> 24, ao = old >> 24;
  if (an + ao == 0) return 0;
  uint32_t out = std::max(an, ao) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t n = (fresh >> shift) & 0xFF, o = (old >> shift) & 0xFF;
    out |= ((n * an + o * ao) / (an + ao)) << shift;
  }
  return out;
}

// Redraws the corner square [x0, x0 + q) x [y0, y0 + q) (clipped to the image) around the arc centre
// (cx, cy). Squared distances are taken in doubles, exact for any picture's coordinates, so that radii
// read from a file cannot overflow them.
void RoundCorner(TImg& image, const FrameBand& band, int64_t x0, int64_t y0, int64_t cx, int64_t cy,
                 int64_t q) {
  const int64_t n = band.Rows();
  const double outer = static_cast<double>(q + 1) * static_cast<double>(q + 1);
  const double innerRadius = static_cast<double>(q - n - 1);
  const double inner = innerRadius > 0 ? innerRadius * innerRadius : 0;
  const uint32_t beyondOuter = n > 0 ? band.Colour(0) & 0xFFFFFF : 0;
  const uint32_t pastInner = n > 0 ? band.Colour(n - 1) & 0xFFFFFF : 0;
  const TRect& p = image.placeRect();
  for (int64_t y = std::max<int64_t>(y0, p.top); y < std::min<int64_t>(y0 + q, p.bottom); ++y) {
    for (int64_t x = std::max<int64_t>(x0, p.left); x < std::min<int64_t>(x0 + q, p.right); ++x) {
      uint32_t* pixel = PixelAt(image, x, y);
      const double dx = static_cast<double>(x - cx), dy = static_cast<double>(y - cy), d2 = dx * dx + dy * dy;
      if (d2 > outer) {
        *pixel = 0;
        continue;
      }
      if (d2 < inner || n == 0) continue;
      const double e = static_cast<double>(q) - std::sqrt(d2);
      const int64_t k = std::min(static_cast<int64_t>(std::floor(e)), n - 1);
      double fraction = e - static_cast<double>(k);
      const bool innerEnd = k == n - 1;
      if (innerEnd) {
        if (fraction >= 1.5) continue;
        fraction = fraction < 0.5 ? 0 : fraction - 0.5;
      }
      const uint32_t here = k < 0 ? beyondOuter : band.Colour(k);
      const uint32_t next = innerEnd ? pastInner : band.Colour(k + 1);
      const uint32_t colour = Mix256(here, next, static_cast<int32_t>(256 * fraction));
      *pixel = innerEnd && (colour >> 24) < 255 ? MixWithOld(colour, *pixel) : colour;
    }
  }
}

}  // namespace

void TTextObjData::DrawFrame(TImg& image, const TRect& rect, int32_t type, int32_t width, int32_t radius,
                             uint32_t c1, uint32_t c2) {
  if (!image.HasPixels() || width <= 0) return;
  const FrameBand band(type, width, c1, c2);
  const int64_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom, q = std::max(radius, 0);
  for (const auto& [from, to] : VisibleRows(image.placeRect(), L, T, R, B, band.Rows())) {
    for (int64_t i = from; i < to; ++i) {
      const uint32_t c = band.Colour(i);
      if (c == 0) continue;
      const int64_t cut = q > 0 ? q : i;
      PutColumn(image, L + i, T + cut, B - cut, c);
      PutColumn(image, R - 1 - i, T + cut, B - cut, c);
      PutRow(image, T + i, L + cut, R - cut, c);
      PutRow(image, B - 1 - i, L + cut, R - cut, c);
    }
  }
  if (q == 0) return;
  RoundCorner(image, band, L, T, L + q, T + q, q);
  RoundCorner(image, band, R - q, T, R - q - 1, T + q, q);
  RoundCorner(image, band, L, B - q, L + q, B - q - 1, q);
  RoundCorner(image, band, R - q, B - q, R - q - 1, B - q - 1, q);
}

namespace {

// The background part of a block (kind n >= 2): the child at index n - 2 when it bears the block's
// name, else the first child of that name, whose index the block then keeps.
TObj* BackgroundPart(TObj& part, TTextBkColorData& block) {
  const uint32_t kind = block.BkTypeWord & 0xFFFF;
  if (kind < 2) return nullptr;
  const size_t at = kind - 2;
  if (at < part.children.size() && part.children[at]->name == block.BkObjName) return part.children[at].get();
  for (size_t i = 0; i < part.children.size(); ++i) {
    if (part.children[i]->name != block.BkObjName) continue;
    if (i + 2 <= 0xFFFF) block.BkTypeWord = (block.BkTypeWord & ~0xFFFFu) | static_cast<uint32_t>(i + 2);
    return part.children[i].get();
  }
  return nullptr;
}

uint32_t WithAlpha(uint32_t colour, uint32_t alpha) {
  return (colour & 0xFFFFFF) | std::min(alpha, 255u) << 24;
}

// Multiplies the alpha of every pixel of `rect` by alpha / 255.
void ScaleAlpha(TImg& image, const TRect& rect, uint32_t alpha) {
  const TRect& p = image.placeRect();
  const TRect r = Intersect(rect, p);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* row = image.Row(y - p.top) - p.left;
    for (int32_t x = r.left; x < r.right; ++x) row[x] = WithAlpha(row[x], (row[x] >> 24) * alpha / 255);
  }
}

}  // namespace

int32_t TTextObjData::DrawFrameAndBackground(TImg& target, const TRect& clip, const DrawTransform& t,
                                             int32_t alpha) {
  TTextBkColorData* block = nullptr;
  const TTextBkColorData* other = nullptr;
  double r = 0;
  if (Obj->pageIndex != 0) {
    block = BkColorData1 ? BkColorData1.get() : BkColorData0.get();
  } else {
    block = BkColorData0.get();
    if (Obj->GetPageEffect() != 0) {
      r = std::clamp(Obj->GetTransitionProgress(), 0.0, 1.0);
      other = BkColorData1.get();
    }
  }
  if (!block) return 255;
  // During the transition from page 0 the alphas move towards the other pages' block.
  const auto blend = [r](uint32_t page0, uint32_t others) {
    return static_cast<uint32_t>((1 - r) * page0 + r * others);
  };
  const uint32_t otherBackground = other && (other->BkTypeWord & 0xFFFF) != 0 ? other->BkColor >> 24 : 0;
  const uint32_t backgroundAlpha = blend(block->BkColor >> 24, otherBackground);
  const auto textAlpha =
      static_cast<int32_t>(blend(block->BkTypeWord >> 24, other ? other->BkTypeWord >> 24 : 0));

  const int32_t w = Obj->width, h = Obj->height;
  const int32_t frame = block->FrameType ? block->FrameLineSize : 0;
  const int32_t radius = block->FrameType ? block->FrameLineRSize : 0;
  const TRect area = GrownBox(*block, w, h, 0, 0);
  const int64_t shadowLength = block->ShadowLength;
  const TRect shadow = ClampedRect(area.left + shadowLength, area.top + shadowLength,
                                   area.right + shadowLength, area.bottom + shadowLength);
  const uint32_t kind = block->BkTypeWord & 0xFFFF;
  TObj* background = BackgroundPart(*Obj, *block);
  const bool hasShadow = block->ShadowLength != 0 && (block->ShadowColor >> 24) != 0;
  const bool hasFrame = frame > 0 && ((block->FrameColor1 >> 24) != 0 || (block->FrameColor2 >> 24) != 0);
  const bool hasFill = kind == 1 && backgroundAlpha != 0;
  if (!hasShadow && !hasFrame && !hasFill && !background) return textAlpha;

  const TRect visible = Intersect(clip, target.placeRect());
  if (visible.IsEmpty()) return textAlpha;
  const Affine& m = t.toLocal;
  const bool shift = IsWholePixelShift(m);
  const TRect frameRect = GetFrameRect();
  const TRect local = shift ? Shifted(visible, static_cast<int32_t>(m.c), static_cast<int32_t>(m.f))
                            : MappedBox(visible.left, visible.top, visible.right, visible.bottom, m, 1, 2);
  const TRect scratchRect = Intersect(local, frameRect);
  if (scratchRect.IsEmpty()) return textAlpha;
  std::unique_ptr<TImg> scratch =
      TImg::CreateInRect(scratchRect.left, scratchRect.top, scratchRect.right, scratchRect.bottom);
  if (!scratch->HasPixels()) return textAlpha;
  if (hasShadow) scratch->FillRect(shadow, block->ShadowColor);
  if (hasFill)
    scratch->FillRect(area, WithAlpha(block->BkColor, backgroundAlpha));
  else if (hasShadow && !background)
    scratch->FillRect(area, 0xFFFFFFFF);
  if (background && background->width > 0 && background->height > 0 && !area.IsEmpty()) {
    if (block->BkTypeWord & 0x10000) {
      DrawTiled(*background, *scratch, Intersect(area, scratchRect), -1);
    } else {
      // Only the visible part of the area is drawn, the background part's centre at the area's centre.
      const TRect shown = Intersect(area, scratchRect);
      const int32_t cx = area.left + area.Width() / 2, cy = area.top + area.Height() / 2;
      const std::unique_ptr<TImg> picture =
          TImg::CreateInRect(shown.left - cx, shown.top - cy, shown.right - cx, shown.bottom - cy);
      DrawTreeToImage(*background, *background, *picture, -1,
                      static_cast<double>(area.Width()) / background->width,
                      static_cast<double>(area.Height()) / background->height);
      picture->DrawTo(*scratch, shown, 255);
    }
    ScaleAlpha(*scratch, area, backgroundAlpha);
  }
  if (block->FrameType)
    DrawFrame(*scratch, area, block->FrameType, frame, radius, block->FrameColor1, block->FrameColor2);
  if (shift) {
    scratch->DrawTo(target, Shifted(scratchRect, -static_cast<int32_t>(m.c), -static_cast<int32_t>(m.f)),
                    alpha);
  } else {
    const TRect dst = Intersect(
        MappedBox(scratchRect.left, scratchRect.top, scratchRect.right, scratchRect.bottom, t.toTarget, 1, 1),
        visible);
    const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    if (!dst.IsEmpty()) scratch->DrawAffine(target, dst, matrix, alpha, 0, 0);
  }
  return textAlpha;
}

// --- registration ---

namespace {

TTextObjData& DrawnTextOf(KindData& data) { return static_cast<TTextObjData&>(data); }

TRect MeasureHook(TTextObjData& data) {
  const TRect m = data.MeasureText(true);
  return {0, 0, m.Width(), m.Height()};
}

void RenderHook(TTextObjData& data) { data.Render(nullptr); }

void DrawTextPart(KindData& data, const DrawCall& call) {
  DrawnTextOf(data).Draw(call.target, call.clip, call.transform, call.alpha);
}

}  // namespace

void RegisterTextDraw() {
  SetTextRenderHooks({MeasureHook, RenderHook});
  KindHandlers k = KindTable(kindText);
  k.Render = [](KindData& d) { DrawnTextOf(d).Render(nullptr); };
  k.GetFrameRect = [](KindData& d) { return DrawnTextOf(d).GetFrameRect(); };
  k.GetContentRect = [](KindData& d) { return DrawnTextOf(d).MeasureText(false); };
  k.PrepareForSave = [](KindData& d, int32_t, std::vector<std::string>&) {
    DrawnTextOf(d).ReleaseRenderCache();
  };
  k.Recompress = [](KindData& d, int32_t) { DrawnTextOf(d).ReleaseRenderCache(); };
  // A running board writes the text record only at the next save: a clone, which takes the streams as
  // they are, would get the record the part had before.
  k.WriteForCopy = [](KindData& d) {
    TTextObjData& text = DrawnTextOf(d);
    text.Save(nullptr);
    text.ReleaseRenderCache();
  };
  RegisterKind(kindText, k);
  RegisterDrawRoutine(kindText, DrawTextPart);
}

}  // namespace quillory
