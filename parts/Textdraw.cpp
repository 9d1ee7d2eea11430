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

TRect Shifted(const TRect& r, int32_t dx, int32_t dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

TPFile* FileOf(const TObj& part) { return part.root ? part.root->container.get() : nullptr; }

// --- the stored look and the drawn area ---

// Coordinates are held within this so that pixel arithmetic cannot overflow.
constexpr double kPixelLimit = 1 << 30;

bool IsWholePixelShift(const Affine& m) {
  return m.a == 1 && m.b == 0 && m.d == 0 && m.e == 1 && m.c == std::trunc(m.c) && m.f == std::trunc(m.f) &&
         std::fabs(m.c) < kPixelLimit && std::fabs(m.f) < kPixelLimit;
}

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
  a.source = Intersect(MappedBox(r.left + hx, r.top + hy, r.right + hx, r.bottom + hy, t.toLocal, 1, 2), box);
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
  TPFile* file = FileOf(part);
  if (!file) return;
  TVFile look(file, part.GetFullPath() + "!1");
  image.SaveToStream(&look, 100);
  WriteRaw(raw, image);
}

void EnsureRawLook(TObj& part, TVFile& raw, bool solidColourLook) {
  const int64_t need = int64_t{part.width} * part.height * 4;
  if (raw.GetSize() == need) return;
  TImg img(part.width, part.height);
  if (!img.HasPixels()) return;
  TPFile* file = FileOf(part);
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
  if (r.IsEmpty() || box.IsEmpty()) return;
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

SharpRender::~SharpRender() = default;

void RegisterTextDraw() {}

}  // namespace quillory
