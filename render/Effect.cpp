#include "render/Effect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <vector>

#include "core/Binio.h"
#include "core/Colors.h"
#include "core/Img.h"
#include "core/Progress.h"
#include "core/Storedtext.h"
#include "core/Vfile.h"

namespace quillory {

namespace {

constexpr int kReservedTextsA = 4, kReservedTextsB = 4, kReservedTextsC = 4, kReservedTextsD = 2;

bool IsOpaque(uint32_t p) { return (p >> 24) != 0; }

// A real channel value truncated toward zero and limited to 0..255; NaN gives 0.
int32_t ClampByte(double v) {
  if (v >= 255) return 255;
  return v > 0 ? static_cast<int32_t>(v) : 0;
}

// A real value truncated toward zero and limited to lo..hi (which int32 holds); NaN gives 0.
int32_t TruncateWithin(double v, double lo, double hi) {
  return std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(v, lo, hi));
}

int32_t ClampByte(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255)); }

uint32_t Argb(int32_t a, int32_t r, int32_t g, int32_t b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

// The stream followed by a few zero bytes, so that a field cut by the end reads its missing bytes as
// zeros; whatever lies beyond damages the reader, which then reads zeros too.
class PaddedStream final : public ByteSource {
 public:
  explicit PaddedStream(TVFile& file) : file_(file), size_(static_cast<uint64_t>(file.GetSize()) + 8) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* dst, size_t count) const override {
    return file_.Seek(static_cast<int64_t>(offset)).Read(dst, static_cast<int64_t>(count));
  }

 private:
  TVFile& file_;
  uint64_t size_;
};

void SkipTexts(ByteReader& in, int count) {
  for (int i = 0; i < count; ++i) ReadStoredText(in);
}

void WriteEmptyTexts(ByteWriter& out, int count) {
  for (int i = 0; i < count; ++i) out.Text("");
}

std::array<double, 4> ReadParams(ByteReader& in, bool integers) {
  std::array<double, 4> params{};
  for (double& p : params) p = integers ? in.I32() : in.F64();
  return params;
}

// ---- frame ----

// Row half-widths of the disc of squared radius `r2` for row offsets -reach..reach: the largest m with
// m^2 + dy^2 <= r2.
std::vector<int32_t> DiscHalfWidths(int64_t r2, int32_t reach) {
  std::vector<int32_t> half(static_cast<size_t>(2 * reach + 1));
  for (int32_t dy = -reach; dy <= reach; ++dy) {
    const int64_t rest = r2 - int64_t{dy} * dy;
    auto m = static_cast<int64_t>(std::sqrt(static_cast<double>(rest)));
    while (m * m > rest) --m;
    while ((m + 1) * (m + 1) <= rest) ++m;
    half[static_cast<size_t>(dy + reach)] = static_cast<int32_t>(std::min<int64_t>(m, reach));
  }
  return half;
}

// A radius and the disc searched for it inside a W x H image. Every two pixels of the image lie less than
// W + H apart, so a larger radius reaches exactly what W + H reaches.
struct Disc {
  int32_t reach = 0;
  std::vector<int32_t> half;  // by row offset + reach

  Disc(int64_t radius, int32_t w, int32_t h) {
    reach = static_cast<int32_t>(std::clamp<int64_t>(radius, 0, int64_t{w} + h));
    half = DiscHalfWidths(int64_t{reach} * reach, reach);
  }
  int32_t Half(int32_t dy) const { return half[static_cast<size_t>(dy + reach)]; }
};

constexpr uint8_t kInnerCandidate = 1, kOuterCandidate = 2;

// Step 1: marks the pixels within each radius of an edge pixel.
void MarkCandidates(const TImg& image, const Disc& inner, const Disc& outer, std::vector<uint8_t>& marks) {
  const int32_t w = image.width(), h = image.height();
  const auto mark = [&](const Disc& disc, int32_t x, int32_t y, uint8_t bit) {
    for (int32_t dy = -disc.reach; dy <= disc.reach; ++dy) {
      const int32_t yy = y + dy;
      if (yy < 0 || yy >= h) continue;
      const int32_t m = disc.Half(dy);
      const int32_t from = std::max(x - m, 0), to = std::min(x + m, w - 1);
      uint8_t* row = marks.data() + static_cast<size_t>(yy) * w;
      for (int32_t xx = from; xx <= to; ++xx) row[xx] |= bit;
    }
  };
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = image.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      const bool opaque = IsOpaque(row[x]);
      const bool left = x > 0 && IsOpaque(row[x - 1]);
      const bool up = y == 0 || IsOpaque(image.Row(y - 1)[x]);
      if (opaque == left && opaque == up) continue;
      mark(inner, x, y, kInnerCandidate);
      mark(outer, x, y, kOuterCandidate);
    }
  }
}

// Calls visit(dx, dy, pixel) for every pixel of the image in the disc around (x, y), rows top to bottom,
// columns left to right.
template <class Visit>
void ForEachInDisc(const TImg& image, const Disc& disc, int32_t x, int32_t y, Visit visit) {
  for (int32_t dy = -disc.reach; dy <= disc.reach; ++dy) {
    const int32_t yy = y + dy;
    if (yy < 0 || yy >= image.height()) continue;
    const int32_t m = disc.Half(dy);
    const uint32_t* row = image.Row(yy);
    for (int32_t dx = std::max(-m, -x); dx <= m && x + dx < image.width(); ++dx) visit(dx, dy, row[x + dx]);
  }
}

// The nearest of the pixels offered, the first on equal distance: its squared distance and whether it
// lies down or to the right (row + column offset > 0).
struct Nearest {
  int64_t d2 = -1;
  bool towards = false;

  void Offer(int64_t distance2, int32_t dx, int32_t dy) {
    if (d2 < 0 || distance2 < d2) d2 = distance2, towards = dx + dy > 0;
  }
};

int64_t Distance2(int32_t dx, int32_t dy) { return int64_t{dx} * dx + int64_t{dy} * dy; }

struct FrameGeometry {
  int64_t ro, ri, so, si;
};

// Step 2: the frame pixel of an opaque inner candidate, with its direction flag; nullopt for none.
struct FramePixel {
  uint32_t argb;
  bool towards;
};

std::optional<FramePixel> InnerPixel(const TEffect& e, const TImg& image, const Disc& disc,
                                     const FrameGeometry& g, int32_t x, int32_t y) {
  Nearest near;
  ForEachInDisc(image, disc, x, y, [&](int32_t dx, int32_t dy, uint32_t p) {
    if (!IsOpaque(p)) near.Offer(Distance2(dx, dy), dx, dy);
  });
  if (near.d2 < 0) return std::nullopt;
  const uint32_t own = image.Row(y)[x];
  const int32_t a = static_cast<int32_t>(own >> 24);
  uint32_t colour = (e.FrameColorFlag ? e.FrameColor : own) & 0xFFFFFF;
  int32_t alpha = a;
  if (e.FrameOutWidth != 0) {
    alpha = 255;
    if (e.FrameInWidth == 0) {
      // The shape's anti-aliased rim blends into the frame.
      uint32_t mixed = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = colour >> shift & 0xFF, o = own >> shift & 0xFF;
        mixed |= ((c * static_cast<uint32_t>(255 - a) + o * static_cast<uint32_t>(a)) / 255) << shift;
      }
      colour = mixed;
    }
  }
  if (g.si < g.ri) {
    const auto d = static_cast<int64_t>(std::sqrt(static_cast<double>(near.d2)) * 255);
    if (g.si * 255 < d) alpha = static_cast<int32_t>((g.ri * 255 - d) / (g.ri - g.si));
  }
  return FramePixel{static_cast<uint32_t>(alpha) << 24 | colour, near.towards};
}

// Step 3: the frame pixel of a transparent outer candidate.
std::optional<FramePixel> OuterPixel(const TEffect& e, const TImg& image, const Disc& disc,
                                     const FrameGeometry& g, int32_t x, int32_t y) {
  int32_t bestAlpha = -1;
  uint32_t bestColour = 0;
  Nearest near;
  const bool soft = g.so < g.ro;
  ForEachInDisc(image, disc, x, y, [&](int32_t dx, int32_t dy, uint32_t n) {
    if (!IsOpaque(n)) return;
    const int64_t d2 = Distance2(dx, dy);
    near.Offer(d2, dx, dy);
    int32_t a = static_cast<int32_t>(n >> 24);
    const double dist = std::sqrt(static_cast<double>(d2));
    if (soft && dist > static_cast<double>(g.so))
      a = static_cast<int32_t>(a * (static_cast<double>(g.ro) - dist) / static_cast<double>(g.ro - g.so));
    if (a > bestAlpha) bestAlpha = a, bestColour = n;
  });
  if (bestAlpha <= 0) return std::nullopt;
  const uint32_t colour = (e.FrameColorFlag ? e.FrameColor : bestColour) & 0xFFFFFF;
  return FramePixel{static_cast<uint32_t>(bestAlpha) << 24 | colour, near.towards};
}

// Step 4: the value raised by `light` when the nearest pixel across the edge lies down or to the right,
// else lowered.
uint32_t Relief(uint32_t argb, bool towards, int32_t light) {
  const PackedHsv hsv = RgbToHsv(argb & 0xFFFFFF, 0);
  const int64_t value = int64_t{hsv & 0xFF} + (towards ? int64_t{light} : -int64_t{light});
  const uint32_t rgb = HsvToRgb((hsv & ~0xFFu) | static_cast<uint32_t>(ClampByte(value)));
  return (argb & 0xFF000000u) | (rgb & 0xFFFFFF);
}

void ApplyFrame(const TEffect& e, TImg& image) {
  const int64_t s = e.Scale;
  FrameGeometry g{};
  g.ro = s * (int64_t{e.FrameOutWidth} + 1);
  g.ri = s * e.FrameInWidth;
  if (g.ri == 0 && g.ro != 1) g.ri = 1;
  g.so = g.ro - s * e.FrameShade;
  g.si = g.ri - s * e.FrameShade;
  const int32_t w = image.width(), h = image.height();
  TImg frame(w, h);
  if (!frame.HasPixels()) return;
  std::vector<uint8_t> marks;
  try {
    marks.assign(static_cast<size_t>(w) * h, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  const Disc inner(g.ri, w, h), outer(g.ro, w, h);
  MarkCandidates(image, inner, outer, marks);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = image.Row(y);
    const uint8_t* mark = marks.data() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      std::optional<FramePixel> p;
      if (IsOpaque(row[x])) {
        if ((mark[x] & kInnerCandidate) && g.ri > 0) p = InnerPixel(e, image, inner, g, x, y);
      } else if ((mark[x] & kOuterCandidate) && g.ro > 1) {
        p = OuterPixel(e, image, outer, g, x, y);
      }
      if (!p) continue;
      frame.Row(y)[x] = e.FrameLight != 0 ? Relief(p->argb, p->towards, e.FrameLight) : p->argb;
    }
  }
  if (e.JustFrame) image.Fill(0);
  frame.DrawTo(image, image.placeRect(), 255);
}

// ---- shadow ----

// A pixel offset; offsets beyond the image's size all miss it alike.
int32_t Offset(double v, int32_t size) {
  const double limit = static_cast<double>(size) + 1;
  return static_cast<int32_t>(std::clamp(v, -limit, limit));
}

void ApplyShadow(const TEffect& e, TImg& image) {
  const int32_t w = image.width(), h = image.height();
  const double theta = e.ShadowAngle * std::numbers::pi / 180;
  const double len = static_cast<double>(int64_t{e.Scale} * e.ShadowLen);
  const int32_t dx = Offset(std::floor(std::cos(theta) * len + 0.5), w);
  const int32_t dy = Offset(std::floor(std::sin(theta) * len + 0.5), h);
  const std::unique_ptr<TImg> copy = TImg::CreateCopy(image);
  if (!copy || !copy->HasPixels()) return;
  image.Fill(0);
  for (int32_t y = 0; y < h; ++y) {
    ProcessMessagesGuarded();
    const int32_t ty = y + dy;
    if (ty < 0 || ty >= h) continue;
    const uint32_t* src = copy->Row(y);
    uint32_t* dst = image.Row(ty);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t tx = x + dx;
      if (!IsOpaque(src[x]) || tx < 0 || tx >= w) continue;
      const int32_t a = ClampByte(int64_t{src[x] >> 24} * e.ShadowDrawRate / 255);
      dst[tx] = static_cast<uint32_t>(a) << 24 | ((e.ShadowColorFlag ? e.ShadowColor : src[x]) & 0xFFFFFF);
    }
  }
  copy->DrawTo(image, image.placeRect(), 255);
}

// ---- blur ----

// Sums of the picture's columns left of each column c = -r .. w + r of one row, per channel (alpha, red,
// green, blue interleaved), kept modulo 2^32: a chord's sum is at most 2 x 160 x 255, so the difference
// of two entries is exact. Entry k holds the columns left of k - r.
void PrefixRow(const uint32_t* row, int32_t w, int32_t r, uint32_t* prefix) {
  uint32_t sum[4] = {0, 0, 0, 0};
  uint32_t* out = prefix;
  const auto put = [&] {
    out[0] = sum[0], out[1] = sum[1], out[2] = sum[2], out[3] = sum[3];
    out += 4;
  };
  for (int32_t k = 0; k <= r; ++k) put();
  for (int32_t x = 0; x < w; ++x) {
    const uint32_t p = row[x];
    sum[0] += p >> 24;
    sum[1] += p >> 16 & 0xFF;
    sum[2] += p >> 8 & 0xFF;
    sum[3] += p & 0xFF;
    put();
  }
  for (int32_t k = 0; k < r; ++k) put();
}

// One output channel: (255 x kernel sum + (centre - 255) x own) / total, truncated, clamped. The double
// quotient is exact after truncation while the numerator stays below 2^53: a quotient that is not whole
// lies at least 1 / |total| from the next whole number, more than its rounding error |n / total| x 2^-53.
struct ShadeDivider {
  int64_t centre, total;
  bool inDouble;
  double totalD;

  ShadeDivider(int64_t c, int64_t t, int32_t r) : centre(c), total(t), totalD(static_cast<double>(t)) {
    const int64_t kernelMax = 255 * 255 * 4 * int64_t{r} * r;
    const int64_t centreMax = (c >= 255 ? c - 255 : 255 - c) * 255;
    inDouble = centreMax < (int64_t{1} << 52) - kernelMax;
  }
  int32_t operator()(uint32_t sum, uint32_t own) const {
    const int64_t n = 255 * int64_t{sum} + (centre - 255) * int64_t{own};
    if (inDouble) return ClampByte(static_cast<int64_t>(static_cast<double>(n) / totalD));
    return ClampByte(n / total);
  }
};

void ApplyShade(TImg& image, int32_t r, int32_t rate) {
  const int32_t w = image.width(), h = image.height();
  // The kernel: 255 on the disc of radius r around (r, r) over offsets -r..r-1, its centre replaced.
  const std::vector<int32_t> half = DiscHalfWidths(int64_t{r} * r, r);
  int64_t cells = 0;
  for (int32_t dy = -r; dy < r; ++dy) {
    const int32_t m = half[static_cast<size_t>(dy + r)];
    cells += std::min(m, r - 1) + m + 1;
  }
  const int64_t r2 = int64_t{r} * r;
  const int64_t centre = rate >= 0 ? 255 * (1 + (10 - int64_t{rate}) * r2) : -1020 * r2;
  const int64_t total = 255 * (cells - 1) + centre;
  if (total == 0) return;
  const ShadeDivider divide(centre, total, r);
  const size_t stride = (static_cast<size_t>(w) + 2 * r + 1) * 4, lanes = static_cast<size_t>(w) * 4;
  const auto ring = static_cast<size_t>(2 * r);
  std::vector<uint32_t> prefixes, sums;
  try {
    prefixes.resize(stride * ring);
    sums.resize(lanes);
  } catch (const std::bad_alloc&) {
    return;
  }
  const std::unique_ptr<TImg> copy = TImg::CreateCopy(image);
  if (!copy || !copy->HasPixels()) return;
  const auto prefixOf = [&](int32_t y) { return prefixes.data() + static_cast<size_t>(y) % ring * stride; };
  // Source row y's sums enter the ring once, when output row y - r + 1 first needs them.
  for (int32_t y = 0; y < std::min(r - 1, h); ++y) PrefixRow(copy->Row(y), w, r, prefixOf(y));
  for (int32_t y = 0; y < h; ++y) {
    ProcessMessagesGuarded();
    if (y + r - 1 < h) PrefixRow(copy->Row(y + r - 1), w, r, prefixOf(y + r - 1));
    std::fill(sums.begin(), sums.end(), 0u);
    // Row offset dy adds, for every x, the chord x - m .. x + min(m, r - 1) of source row y + dy.
    for (int32_t dy = std::max(-r, -y); dy <= std::min(r - 1, h - 1 - y); ++dy) {
      const int32_t m = half[static_cast<size_t>(dy + r)];
      const uint32_t* p = prefixOf(y + dy);
      const uint32_t* hi = p + static_cast<size_t>(std::min(m, r - 1) + 1 + r) * 4;
      const uint32_t* lo = p + static_cast<size_t>(r - m) * 4;
      uint32_t* acc = sums.data();
      for (size_t i = 0; i < lanes; ++i) acc[i] += hi[i] - lo[i];
    }
    const uint32_t* own = copy->Row(y);
    uint32_t* out = image.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t* s = sums.data() + static_cast<size_t>(x) * 4;
      const uint32_t c = own[x];
      out[x] = Argb(divide(s[0], c >> 24), divide(s[1], c >> 16 & 0xFF), divide(s[2], c >> 8 & 0xFF),
                    divide(s[3], c & 0xFF));
    }
  }
}

// ---- colour change ----

uint32_t ChangePixel(uint32_t p, int32_t type, const std::array<double, 4>& q) {
  const int32_t a = static_cast<int32_t>(p >> 24);
  switch (type) {
    case 0:
    case 1: {
      int32_t ch[4] = {a, static_cast<int32_t>(p >> 16 & 0xFF), static_cast<int32_t>(p >> 8 & 0xFF),
                       static_cast<int32_t>(p & 0xFF)};
      for (int k = 0; k < 4; ++k)
        ch[k] = ClampByte(type == 0 ? ch[k] + q[k] : ch[k] * q[k] / 100 + (q[k] < 0 ? 255 : 0));
      return Argb(ch[0], ch[1], ch[2], ch[3]);
    }
    case 2: {
      const PackedHsv hsv = RgbToHsv(p & 0xFFFFFF, 0);
      const int32_t degrees = static_cast<int32_t>(hsv >> 16) / 10;
      // Limited far beyond any hue so that the conversion stays defined; one turn is added or taken.
      int32_t n = TruncateWithin(degrees * q[0] / 100 + q[1], -1e6, 1e6);
      if (n < 0) {
        n += 360;
      } else if (n > 360) {
        n -= 360;
      }
      const uint32_t hue = static_cast<uint32_t>(n * 10) & 0xFFFF;
      return (p & 0xFF000000u) | (HsvToRgb(hue << 16 | (hsv & 0xFFFF)) & 0xFFFFFF);
    }
    case 3:
    case 4: {
      const PackedHsv hsv = RgbToHsv(p & 0xFFFFFF, 0);
      const int shift = type == 3 ? 8 : 0;
      const int32_t level = static_cast<int32_t>(hsv >> shift & 0xFF) * 100 / 255;
      const auto changed =
          static_cast<uint32_t>(TruncateWithin(level * q[0] / 100 + q[1], 0, 100) * 255 / 100);
      const PackedHsv out = (hsv & ~(0xFFu << shift)) | changed << shift;
      return (p & 0xFF000000u) | (HsvToRgb(out) & 0xFFFFFF);
    }
    default:
      return p;
  }
}

void ApplyColorChange(const TEffect& e, TImg& image) {
  uint32_t* p = image.pixels();
  const size_t count = static_cast<size_t>(image.width()) * image.height();
  for (size_t i = 0; i < count; ++i) {
    if (i % 256 == 0) ProcessMessagesGuarded();
    p[i] = ChangePixel(p[i], e.ColorType, e.ColorParam);
  }
}

// ---- transform ----

// A sample position in 1/1024 pixel, truncated; values no int32 holds (and NaN) give INT32_MIN, which
// lies outside every picture.
int32_t Fixed(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

void ApplyTransform(const TEffect& e, TImg& image) {
  const int32_t w = image.width(), h = image.height();
  const std::unique_ptr<TImg> copy = TImg::CreateCopy(image);
  if (!copy || !copy->HasPixels()) return;
  image.Fill(0);
  if (e.TransType < 0 || e.TransType > 2) return;
  const double s = e.Scale, W = w, H = h;
  const auto& q = e.TransParam;
  for (int32_t y = 0; y < h; ++y) {
    ProcessMessagesGuarded();
    uint32_t* out = image.Row(y);
    const double v = (y - H / 2) / s;
    for (int32_t x = 0; x < w; ++x) {
      const double u = (x - W / 2) / s;
      double u2 = u, v2 = v;
      if (e.TransType == 0) {
        u2 = (W / (std::fabs(W - q[0] / 100 * (H / 2 - v)) + 1) - q[1] / 100) * u;
      } else if (e.TransType == 1) {
        u2 = v * q[0] / 100 + u - u * q[2] / 100;
        v2 = v + u * q[1] / 100 - v * q[3] / 100;
      } else {
        u2 = std::sin(q[0] / 100 * v) * q[1] + u;
        v2 = std::sin(u * q[2] / 100) * q[3] + v;
      }
      out[x] =
          copy->SampleBilinearClamped(Fixed(u2 * 1024 * s + W * 512), Fixed(v2 * 1024 * s + H * 512)).pixel;
    }
  }
}

}  // namespace

void TEffect::SetDefaults() {
  Shadow = 0;
  ShadowAngle = 45;
  ShadowLen = 4;
  ShadowReserved = {0, 0};
  ShadowDrawRate = 128;
  ShadowColorFlag = 0;
  ShadowColor = 0;
  Frame = 0;
  FrameOutWidth = 2;
  FrameInWidth = 0;
  FrameLight = 0;
  FrameShade = 0;
  FrameColorFlag = 0;
  FrameColor = 0;
  JustFrame = 0;
  Shade = 0;
  ShadeR = 1;
  ShadeRate = 10;
  ChangeColor = 0;
  ColorType = 0;
  ColorParam = {0, 0, 0, 0};
  Trans = 0;
  TransType = 0;
  TransParam = {0, 0, 0, 0};
}

TEffect TEffect::CreateFromStream(TVFile* stream) {
  TEffect e;
  if (!stream) return e;
  const PaddedStream bytes(*stream);
  ByteReader in(bytes);
  const int32_t version = in.I32();
  if (version != kVersion && version != kIntegerVersionA && version != kIntegerVersionB) return e;
  const bool integers = version != kVersion;
  e.Version = version;
  e.Shadow = in.U8();
  e.ShadowAngle = in.I32();
  e.ShadowLen = in.I32();
  e.ShadowReserved = {in.I32(), in.I32()};
  e.ShadowDrawRate = in.I32();
  e.ShadowColorFlag = in.U8();
  e.ShadowColor = in.U32();
  e.Frame = in.U8();
  e.FrameOutWidth = in.I32();
  e.FrameInWidth = in.I32();
  e.FrameLight = in.I32();
  e.FrameShade = in.I32();
  e.FrameColorFlag = in.U8();
  e.FrameColor = in.U32();
  e.JustFrame = in.U8();
  e.Shade = in.U8();
  e.ShadeR = in.I32();
  e.ShadeRate = in.I32();
  e.ChangeColor = in.U8();
  e.ColorType = in.I32();
  SkipTexts(in, kReservedTextsA);
  e.ColorParam = ReadParams(in, integers);
  SkipTexts(in, kReservedTextsB);
  e.Trans = in.U8();
  e.TransType = in.I32();
  SkipTexts(in, kReservedTextsC);
  e.TransParam = ReadParams(in, integers);
  SkipTexts(in, kReservedTextsD);
  return e;
}

void TEffect::SaveToStream(TVFile& stream) {
  Version = kVersion;
  stream.Clear();
  VFileBytes bytes(stream);
  ByteWriter out(bytes);
  out.I32(Version);
  out.U8(Shadow);
  out.I32(ShadowAngle);
  out.I32(ShadowLen);
  out.I32(ShadowReserved[0]);
  out.I32(ShadowReserved[1]);
  out.I32(ShadowDrawRate);
  out.U8(ShadowColorFlag);
  out.U32(ShadowColor);
  out.U8(Frame);
  out.I32(FrameOutWidth);
  out.I32(FrameInWidth);
  out.I32(FrameLight);
  out.I32(FrameShade);
  out.U8(FrameColorFlag);
  out.U32(FrameColor);
  out.U8(JustFrame);
  out.U8(Shade);
  out.I32(ShadeR);
  out.I32(ShadeRate);
  out.U8(ChangeColor);
  out.I32(ColorType);
  WriteEmptyTexts(out, kReservedTextsA);
  for (double p : ColorParam) out.F64(p);
  WriteEmptyTexts(out, kReservedTextsB);
  out.U8(Trans);
  out.I32(TransType);
  WriteEmptyTexts(out, kReservedTextsC);
  for (double p : TransParam) out.F64(p);
  WriteEmptyTexts(out, kReservedTextsD);
  out.U8(0);
  out.U8(0);
  out.I32(0);
}

void TEffect::Assign(const TEffect& other) {
  const int32_t version = Version, scale = Scale;
  *this = other;
  Version = version;
  Scale = scale;
}

void TEffect::Apply(TImg& image) const {
  if (!image.HasPixels()) return;
  if (Frame) ApplyFrame(*this, image);
  if (Shadow) ApplyShadow(*this, image);
  if (Shade) {
    const int64_t r = int64_t{Scale} * ShadeR;
    if (r >= 1) ApplyShade(image, static_cast<int32_t>(std::min<int64_t>(r, kMaxShadeRadius)), ShadeRate);
  }
  if (ChangeColor) ApplyColorChange(*this, image);
  if (Trans) ApplyTransform(*this, image);
}

}  // namespace quillory
