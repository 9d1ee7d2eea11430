#include "journal/Inkresample.h"

#include <algorithm>
#include <vector>

namespace quillory {

namespace {

// One row's horizontal blend: its weight n (0..48) and the three channels on the 0..48 scale.
struct RowBlend {
  uint32_t n = 0;
  uint32_t blue = 0;
  uint32_t green = 0;
  uint32_t red = 0;
};

// The quotients come from single-precision division: a correctly rounded quotient of numerators up to
// 2304 by divisors up to 48 never reaches the next whole number unless it is one, so truncating it
// gives the exact integer quotient, and the row loops vectorise.
inline RowBlend BlendRow(uint32_t left, uint32_t right, uint32_t fx) {
  const uint32_t a = (16 - fx) * (left >> 6);
  const uint32_t b = fx * (right >> 6);
  const uint32_t n = a + b;
  const float d = static_cast<float>(n == 0 ? 1 : n);  // n = 0 makes every numerator 0
  const auto quotient = [d](uint32_t x) { return static_cast<uint32_t>(static_cast<float>(x) / d); };
  return {n, quotient(a * (left & 0x30u) + b * (right & 0x30u)),
          quotient(4 * (a * (left & 0x0Cu) + b * (right & 0x0Cu))),
          quotient(16 * (a * (left & 3u) + b * (right & 3u)))};
}

// The 2-bit channel (x div s + 8) div 16 with x = n1 t + n2 u, which is (x + 8s) div 16s: the count of
// the thresholds 8s, 24s and 40s that x reaches. No division, so the loops vectorise; x stays below
// 36865 and 40s below 30721.
inline uint16_t TwoBits(uint16_t x, uint16_t s) {
  return static_cast<uint16_t>((x >= static_cast<uint16_t>(8 * s)) + (x >= static_cast<uint16_t>(24 * s)) +
                               (x >= static_cast<uint16_t>(40 * s)));
}

inline uint8_t BlendColumn(uint16_t n, uint16_t blue, uint16_t green, uint16_t red, uint16_t m,
                           uint16_t blue2, uint16_t green2, uint16_t red2, uint16_t fy) {
  const auto n1 = static_cast<uint16_t>(n * (16 - fy));
  const auto n2 = static_cast<uint16_t>(m * fy);
  const auto s = static_cast<uint16_t>(n1 + n2);
  const auto mix = [&](uint16_t t, uint16_t u) { return static_cast<uint16_t>(n1 * t + n2 * u); };
  const auto alpha = static_cast<uint16_t>(((s >> 4) + 8) >> 4 & 3);
  const uint16_t bits =
      static_cast<uint16_t>(alpha << 6 | TwoBits(mix(blue, blue2), s) << 4 |
                            TwoBits(mix(green, green2), s) << 2 | TwoBits(mix(red, red2), s));
  // With s = 0 every threshold is 0 and every sum 0, which would count 3: such a pixel stays empty.
  return static_cast<uint8_t>(s == 0 ? 0 : bits);
}

inline uint8_t BlendColumn(const RowBlend& top, const RowBlend& bottom, uint32_t fy) {
  const auto u = [](uint32_t v) { return static_cast<uint16_t>(v); };
  return BlendColumn(u(top.n), u(top.blue), u(top.green), u(top.red), u(bottom.n), u(bottom.blue),
                     u(bottom.green), u(bottom.red), u(fy));
}

// Source row and fraction of target row i, as InkSourcePos gives them.
inline void SourceAxis(int32_t from, int32_t to, int32_t i, int32_t& lo, int32_t& hi, int32_t& f) {
  const int64_t scaled = int64_t{from} * i;
  lo = static_cast<int32_t>(scaled / to);
  f = static_cast<int32_t>(scaled * 16 / to) - 16 * lo;
  hi = std::min(lo + 1, from - 1);
}

// The source columns and fractions of every target column.
struct ColumnMap {
  std::vector<int32_t> c, c1;
  std::vector<uint32_t> fx;
  ColumnMap(int32_t w, int32_t W) : c(W), c1(W), fx(W) {
    for (int32_t j = 0; j < W; ++j) {
      int32_t f = 0;
      SourceAxis(w, W, j, c[j], c1[j], f);
      fx[j] = static_cast<uint32_t>(f);
    }
  }
};

// The blends of one source row at every target column, one array per field. Every value of the column
// blend fits 16 bits (sums up to 768 x 48), which lets the loops run eight pixels a step.
struct BlendedRow {
  std::vector<uint16_t> left, right, n, blue, green, red;
  int32_t source = -1;
  explicit BlendedRow(int32_t W) : left(W), right(W), n(W), blue(W), green(W), red(W) {}
  void Blend(const uint8_t* row, const ColumnMap& map, int32_t W, int32_t r) {
    for (int32_t j = 0; j < W; ++j) {
      left[j] = row[map.c[j]];
      right[j] = row[map.c1[j]];
    }
    for (int32_t j = 0; j < W; ++j) {
      const RowBlend b = BlendRow(left[j], right[j], map.fx[j]);
      n[j] = static_cast<uint16_t>(b.n);
      blue[j] = static_cast<uint16_t>(b.blue);
      green[j] = static_cast<uint16_t>(b.green);
      red[j] = static_cast<uint16_t>(b.red);
    }
    source = r;
  }
};

}  // namespace

InkSamplePos InkSourcePos(int32_t w, int32_t h, int32_t W, int32_t H, int32_t i, int32_t j) {
  InkSamplePos at;
  SourceAxis(h, H, i, at.r, at.r1, at.fy);
  SourceAxis(w, W, j, at.c, at.c1, at.fx);
  return at;
}

std::optional<InkSamplePos> InkPointPos(double x, double y, int32_t w, int32_t h) {
  if (!(x >= 0 && y >= 0 && x < w && y < h)) return std::nullopt;
  InkSamplePos at;
  at.c = static_cast<int32_t>(x);
  at.r = static_cast<int32_t>(y);
  at.fx = static_cast<int32_t>((x - at.c) * 16);
  at.fy = static_cast<int32_t>((y - at.r) * 16);
  at.c1 = std::min(at.c + 1, w - 1);
  at.r1 = std::min(at.r + 1, h - 1);
  return at;
}

uint8_t SampleInk2Bit(const uint8_t* src, int32_t w, const InkSamplePos& at) {
  const uint8_t* top = src + int64_t{at.r} * w;
  const uint8_t* bottom = src + int64_t{at.r1} * w;
  const auto fx = static_cast<uint32_t>(at.fx);
  return BlendColumn(BlendRow(top[at.c], top[at.c1], fx), BlendRow(bottom[at.c], bottom[at.c1], fx),
                     static_cast<uint32_t>(at.fy));
}

bool AnyInkMark(const uint8_t* marks, int32_t w, const InkSamplePos& at) {
  const uint8_t* top = marks + int64_t{at.r} * w;
  const uint8_t* bottom = marks + int64_t{at.r1} * w;
  return (top[at.c] | top[at.c1] | bottom[at.c] | bottom[at.c1]) != 0;
}

void ResampleInk2Bit(const uint8_t* src, int32_t w, int32_t h, uint8_t* dst, int32_t W, int32_t H) {
  const ColumnMap map(w, W);
  // The blends of the two source rows in use; a source row serves several target rows when enlarging.
  BlendedRow upper(W), lower(W);
  for (int32_t i = 0; i < H; ++i) {
    int32_t r = 0, r1 = 0, fy = 0;
    SourceAxis(h, H, i, r, r1, fy);
    if (upper.source != r) {
      if (lower.source == r)
        std::swap(upper, lower);
      else
        upper.Blend(src + int64_t{r} * w, map, W, r);
    }
    if (lower.source != r1) lower.Blend(src + int64_t{r1} * w, map, W, r1);
    uint8_t* out = dst + int64_t{i} * W;
    const auto f = static_cast<uint16_t>(fy);
    for (int32_t j = 0; j < W; ++j)
      out[j] = BlendColumn(upper.n[j], upper.blue[j], upper.green[j], upper.red[j], lower.n[j], lower.blue[j],
                           lower.green[j], lower.red[j], f);
  }
}

void ResampleInkMask(const uint8_t* src, int32_t w, int32_t h, uint8_t* dst, int32_t W, int32_t H) {
  const ColumnMap map(w, W);
  for (int32_t i = 0; i < H; ++i) {
    int32_t r = 0, r1 = 0, fy = 0;
    SourceAxis(h, H, i, r, r1, fy);
    const uint8_t* top = src + int64_t{r} * w;
    const uint8_t* bottom = src + int64_t{r1} * w;
    uint8_t* out = dst + int64_t{i} * W;
    for (int32_t j = 0; j < W; ++j) {
      const int32_t c = map.c[j], c1 = map.c1[j];
      out[j] = (top[c] | top[c1] | bottom[c] | bottom[c1]) != 0 ? 1 : 0;
    }
  }
}

TRect ResampleInkMarked(const uint8_t* src, const uint8_t* srcMarks, int32_t w, int32_t h, uint8_t* dst,
                        std::initializer_list<uint8_t*> dstMarks, int32_t W, int32_t H, const TRect& area) {
  const TRect clip = Intersect(area, {0, 0, W, H});
  TRect written{W, H, 0, 0};
  for (int32_t i = clip.top; i < clip.bottom; ++i) {
    for (int32_t j = clip.left; j < clip.right; ++j) {
      const InkSamplePos at = InkSourcePos(w, h, W, H, i, j);
      if (!AnyInkMark(srcMarks, w, at)) continue;
      const int64_t k = int64_t{i} * W + j;
      dst[k] = SampleInk2Bit(src, w, at);
      for (uint8_t* marks : dstMarks)
        if (marks != nullptr) marks[k] = 1;
      written = {std::min(written.left, j), std::min(written.top, i), std::max(written.right, j + 1),
                 std::max(written.bottom, i + 1)};
    }
  }
  return written.IsEmpty() ? TRect{} : written;
}

}  // namespace quillory
