// Compositing of one image onto another: the straight-alpha over operation, tiling, the centred stamp,
// the affine draw, the burn-in of a sample through a matrix and the text coverage masks. Pixel arithmetic
// is integer throughout (or float where that gives the same integers); the span loops run several pixels a
// step, in AVX2 where the processor has it, and the over rule's in AVX-512 where it has that.

#include <immintrin.h>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "core/Colors.h"
#include "core/Img.h"
#include "core/Imglanes.h"
#include "core/Imgpixel.h"
#include "core/Rowworkers.h"

namespace quillory {

namespace {

inline int32_t Ch(uint32_t p, int shift) { return static_cast<int32_t>((p >> shift) & 0xFF); }

inline uint32_t Pack(int32_t a, int32_t r, int32_t g, int32_t b) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The bilinear sample at (sx, sy) in 1/32768 pixel, from one pixel before the source on.
uint32_t BilinearAt(const TImg& src, int64_t sx, int64_t sy) {
  const auto px = static_cast<int32_t>(sx / 32), py = static_cast<int32_t>(sy / 32);
  const int32_t cx = (px + 512) >> 10, cy = (py + 512) >> 10;
  const auto w = static_cast<uint32_t>(src.width()), h = static_cast<uint32_t>(src.height());
  if (px < 0 || py < 0 || uint32_t(cx - 1) >= w - 1 || uint32_t(cy - 1) >= h - 1)
    return src.SampleBilinear(px, py).pixel;
  // All four neighbours inside: read them directly.
  const uint32_t* top = src.Row(cy - 1) + (cx - 1);
  const uint32_t p[4] = {top[0], top[1], top[w], top[w + 1]};
  return pixel::Mix(p, (px + 512) & 1023, (py + 512) & 1023).pixel;
}

// One destination row of the burn-in: column i maps to the source point (m0 i + bx + m2, m3 i + by + m5),
// where bx and by are the row's terms of the matrix, in the order of the rule's formula. The source's
// placement starts at (left, top).
struct MappedRow {
  double m0, bx, m2, left, m3, by, m5, top;
  double X(int32_t i) const { return m0 * i + bx + m2; }
  double Y(int32_t i) const { return m3 * i + by + m5; }
  // The sample position in 1/1024 pixel of the source, truncated; the point lies in the source.
  int32_t SourceX(int32_t i) const { return static_cast<int32_t>((X(i) - left) * 1024); }
  int32_t SourceY(int32_t i) const { return static_cast<int32_t>((Y(i) - top) * 1024); }
  // Whether the sample positions of the columns [i0, i1) step by whole 1/1024ths exactly, so that the affine
  // draw's fixed-point steps give them: an axis whose terms are all multiples of 1/1024, summing to less
  // than 2^30 in magnitude, is mapped without rounding; one that does not move along the row keeps its
  // value.
  bool StepsExactly(int32_t i0, int32_t i1) const {
    const double far = std::max(std::fabs(double(i0)), std::fabs(double(i1)));
    const auto exact = [&](double m, double b, double shift, double origin) {
      const auto grid = [](double v) { return v * 1024 == std::floor(v * 1024); };
      return m == 0 || (grid(m) && grid(b) && grid(shift) && grid(origin) &&
                        std::fabs(m) * far + std::fabs(b) + std::fabs(shift) + std::fabs(origin) < 0x1p30);
    };
    return exact(m0, bx, m2, left) && exact(m3, by, m5, top);
  }
};

// Whether positions in 1/32768 pixel and pixel indices of the source fit 32-bit lanes.
bool FitsLanes(const TImg& src) {
  return src.width() < 65536 && src.height() < 65536 &&
         int64_t{src.width()} * (src.height() + 1) < (1ll << 31);
}

namespace sse2 {

using V = __m128i;
using F = __m128;
struct Quad {  // the four neighbours of each lane
  V tl, tr, bl, br;
};
constexpr int32_t kLanes = 4;
constexpr int kAllLanes = 0xFFFF;
#define QUILLORY_SPAN_TARGET

using namespace lanes::sse2;

// x / 255 in every 16-bit lane, exact for any lane value.
inline V Div255Lanes(V x) { return Srl16<7>(MulHiU16(x, Set1(0x80818081u))); }
// (x - 1) / 255 in every 16-bit lane for x from 1 to 65535, in one step: the quotient of a sum to which 1
// was added along with its other terms.
inline V Div255After1(V x) { return MulHiU16(x, Set1(257 * 0x10001u)); }

// (w x Sc + (255 - w) x Dc + bias) / 255 of the colour channels for the weights w (0..255 in each 32-bit
// lane), in 16-bit lanes; the alpha bytes come out 0.
inline V WeighColours(V s, V d, V w, V bias16) {
  const V zero = Zero(), weights = Or(Or(w, Sll32<8>(w)), Sll32<16>(w)),
          rest = Xor(weights, Set1(0x00FFFFFF));
  const V biasAnd1 = Add16(bias16, Set1(0x00010001u));
  const V lo = Add16(Add16(Mul16(UnpackLo8(s, zero), UnpackLo8(weights, zero)),
                           Mul16(UnpackLo8(d, zero), UnpackLo8(rest, zero))),
                     biasAnd1);  // at most 65153
  const V hi = Add16(Add16(Mul16(UnpackHi8(s, zero), UnpackHi8(weights, zero)),
                           Mul16(UnpackHi8(d, zero), UnpackHi8(rest, zero))),
                     biasAnd1);
  return PackUs16(Div255After1(lo), Div255After1(hi));
}

// The bytes at `shift` of `low` and `high` as one pair of 16-bit lanes.
template <int shift>
inline V ChannelPair(V low, V high) {
  const V byte = Set1(0xFF);
  return Or(And(Srl32<shift>(low), byte), Sll32<16>(And(Srl32<shift>(high), byte)));
}

// SSE2 has no gather: the lanes are read one by one.
inline Quad Neighbours(const uint32_t* pixels, int32_t width, V x, V y) {
  alignas(16) uint32_t xs[kLanes], ys[kLanes], p[4][kLanes];
  Store(xs, x);
  Store(ys, y);
  for (int32_t k = 0; k < kLanes; ++k) {
    const uint32_t* top = pixels + size_t{ys[k]} * uint32_t(width) + xs[k];
    p[0][k] = top[0], p[1][k] = top[1], p[2][k] = top[width], p[3][k] = top[width + 1];
  }
  return {Load(p[0]), Load(p[1]), Load(p[2]), Load(p[3])};
}

#include "core/Imgover.inc"
#include "core/Imgspan.inc"
#undef QUILLORY_SPAN_TARGET

}  // namespace sse2

namespace avx2 {

using V = __m256i;
using F = __m256;
struct Quad {  // the four neighbours of each lane
  V tl, tr, bl, br;
};
constexpr int32_t kLanes = 8;
constexpr int kAllLanes = -1;
#define QUILLORY_SPAN_TARGET [[gnu::target("avx2")]]

using namespace lanes::avx2;

// x / 255 in every 16-bit lane, exact for any lane value.
QUILLORY_SPAN_TARGET inline V Div255Lanes(V x) { return Srl16<7>(MulHiU16(x, Set1(0x80818081u))); }
// (x - 1) / 255 in every 16-bit lane for x from 1 to 65535, in one step.
QUILLORY_SPAN_TARGET inline V Div255After1(V x) { return MulHiU16(x, Set1(257 * 0x10001u)); }

// (w x Sc + (255 - w) x Dc + bias) / 255 of the colour channels for the weights w (0..255 in each 32-bit
// lane); the alpha bytes come out 0. The channel bytes, moved down by 128 to be signed, meet the weight
// pairs (w, 255 - w) in one multiply-add; 128 x 255 is added back, and 1 for the division.
QUILLORY_SPAN_TARGET inline V WeighColours(V s, V d, V w, V bias16) {
  const V flip = Set1(0x80808080u), pairs = Sub32(Set1(0xFF00), Mul16(w, Set1(255)));  // w | (255 - w) << 8
  const V spreadLo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, -1, -1, 4, 5, 4, 5, 4, 5, -1, -1, 0, 1, 0, 1, 0, 1,
                                      -1, -1, 4, 5, 4, 5, 4, 5, -1, -1);
  const V spreadHi = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, -1, -1, 12, 13, 12, 13, 12, 13, -1, -1, 8, 9, 8, 9, 8,
                                      9, -1, -1, 12, 13, 12, 13, 12, 13, -1, -1);
  // Nothing is added in the alpha lanes, whose weights are 0: they come out 0.
  const V add = And(Add16(bias16, Set1(32641u * 0x10001u)), _mm256_set1_epi64x(0x0000FFFFFFFFFFFF));
  const V sd = Xor(s, flip), dd = Xor(d, flip);
  const V lo = Add16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(pairs, spreadLo), UnpackLo8(sd, dd)), add);
  const V hi = Add16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(pairs, spreadHi), UnpackHi8(sd, dd)), add);
  return PackUs16(Div255After1(lo), Div255After1(hi));
}

// The bytes at `shift` of `low` and `high` as one pair of 16-bit lanes, each moved by one byte shuffle.
template <int shift>
QUILLORY_SPAN_TARGET inline V ChannelPair(V low, V high) {
  const V first = _mm256_setr_epi32(0, 4, 8, 12, 0, 4, 8, 12);  // of each 32-bit lane in its 128-bit half
  const V toLow = Add32(Set1(0x80808000u | shift / 8), first);
  const V toHigh = Add32(Set1(0x80008080u | (shift / 8) << 16), Sll32<16>(first));
  return Or(_mm256_shuffle_epi8(low, toLow), _mm256_shuffle_epi8(high, toHigh));
}

// The pixels left and right of index[k] + row for the lanes k, k + 1, k + 4 and k + 5, in pairs.
QUILLORY_SPAN_TARGET inline V Pairs(const uint32_t* pixels, const uint32_t* index, int32_t k, int32_t row) {
  const auto at = [&](int32_t lane) { return reinterpret_cast<const __m128i*>(pixels + index[lane] + row); };
  const __m128i lo = _mm_unpacklo_epi64(_mm_loadl_epi64(at(k)), _mm_loadl_epi64(at(k + 1)));
  const __m128i hi = _mm_unpacklo_epi64(_mm_loadl_epi64(at(k + 4)), _mm_loadl_epi64(at(k + 5)));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

QUILLORY_SPAN_TARGET inline V Evens(V a, V b) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
}

QUILLORY_SPAN_TARGET inline V Odds(V a, V b) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xDD));
}

// Gathers are slow on some processors: each lane's two neighbours in a row are read by one 8-byte load and
// the pairs sorted by shuffles.
QUILLORY_SPAN_TARGET inline Quad Neighbours(const uint32_t* pixels, int32_t width, V x, V y) {
  alignas(32) uint32_t index[kLanes];
  Store(index, _mm256_add_epi32(_mm256_mullo_epi32(y, Set1(uint32_t(width))), x));
  const V top0 = Pairs(pixels, index, 0, 0), top2 = Pairs(pixels, index, 2, 0);
  const V bottom0 = Pairs(pixels, index, 0, width), bottom2 = Pairs(pixels, index, 2, width);
  return {Evens(top0, top2), Odds(top0, top2), Evens(bottom0, bottom2), Odds(bottom0, bottom2)};
}

#include "core/Imgover.inc"
#include "core/Imgspan.inc"
#undef QUILLORY_SPAN_TARGET

}  // namespace avx2

namespace avx512 {

using V = __m512i;
using F = __m512;
constexpr int32_t kLanes = 16;
#define QUILLORY_SPAN_TARGET [[gnu::target("avx512f,avx512bw")]]

using namespace lanes::avx512;

// x / 255 in every 16-bit lane, exact for any lane value.
QUILLORY_SPAN_TARGET inline V Div255Lanes(V x) { return Srl16<7>(MulHiU16(x, Set1(0x80818081u))); }
// (x - 1) / 255 in every 16-bit lane for x from 1 to 65535, in one step.
QUILLORY_SPAN_TARGET inline V Div255After1(V x) { return MulHiU16(x, Set1(257 * 0x10001u)); }

// (w x Sc + (255 - w) x Dc + bias) / 255 of the colour channels for the weights w (0..255 in each 32-bit
// lane), as the AVX2 form computes it, four 128-bit blocks at a time.
QUILLORY_SPAN_TARGET inline V WeighColours(V s, V d, V w, V bias16) {
  const V flip = Set1(0x80808080u), pairs = Sub32(Set1(0xFF00), Mul16(w, Set1(255)));  // w | (255 - w) << 8
  // The AVX2 form's byte shuffles in every block: bytes 0 1 0 1 0 1 - - 4 5 4 5 4 5 - -, and 8 9 ... 12 13.
  const V spreadLo = _mm512_set4_epi32(int(0xFFFF0504), 0x05040504, int(0xFFFF0100), 0x01000100);
  const V spreadHi = _mm512_set4_epi32(int(0xFFFF0D0C), 0x0D0C0D0C, int(0xFFFF0908), 0x09080908);
  const V add = And(Add16(bias16, Set1(32641u * 0x10001u)), _mm512_set1_epi64(0x0000FFFFFFFFFFFF));
  const V sd = Xor(s, flip), dd = Xor(d, flip);
  const V lo = Add16(_mm512_maddubs_epi16(_mm512_shuffle_epi8(pairs, spreadLo), UnpackLo8(sd, dd)), add);
  const V hi = Add16(_mm512_maddubs_epi16(_mm512_shuffle_epi8(pairs, spreadHi), UnpackHi8(sd, dd)), add);
  return PackUs16(Div255After1(lo), Div255After1(hi));
}

#include "core/Imgover.inc"
#undef QUILLORY_SPAN_TARGET

}  // namespace avx512

// The span loops of one instruction set.
struct SpanLoops {
  void (*over)(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t opacity, uint32_t round,
               uint32_t bias);
  void (*bilinear)(const TImg& src, uint32_t* out, int32_t n, int64_t sx, int64_t sy, int64_t A, int64_t C);
  void (*mapped)(const TImg& src, uint32_t* out, int32_t n, int32_t i0, const MappedRow& row);
  void (*shiftedBurn)(const TImg& src, uint32_t* dst, int32_t n, int32_t x, int32_t y);
};

constexpr SpanLoops kSse2Loops{sse2::OverSpan, sse2::BilinearSamples, sse2::MappedSamples, sse2::ShiftedBurn};
constexpr SpanLoops kAvx2Loops{avx2::OverSpan, avx2::BilinearSamples, avx2::MappedSamples, avx2::ShiftedBurn};
// AVX-512 serves the over rule; the other loops gain little from it and stay AVX2.
constexpr SpanLoops kAvx512Loops{avx512::OverSpan, avx2::BilinearSamples, avx2::MappedSamples,
                                 avx2::ShiftedBurn};

std::atomic<pixel::Simd>& ChosenSimd() {
  static std::atomic<pixel::Simd> chosen{[] {
    for (const pixel::Simd simd : {pixel::Simd::kAvx512, pixel::Simd::kAvx2})
      if (pixel::SimdSupported(simd)) return simd;
    return pixel::Simd::kSse2;
  }()};
  return chosen;
}

const SpanLoops& Loops() {
  switch (ChosenSimd().load(std::memory_order_relaxed)) {
    case pixel::Simd::kAvx512:
      return kAvx512Loops;
    case pixel::Simd::kAvx2:
      return kAvx2Loops;
    case pixel::Simd::kSse2:
      break;
  }
  return kSse2Loops;
}

}  // namespace

namespace pixel {

bool SimdSupported(Simd simd) {
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  switch (simd) {
    case Simd::kSse2:
      return true;
    case Simd::kAvx2:
      return avx2;
    case Simd::kAvx512:
      return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }
  return false;
}

Simd UseSimd(Simd simd) { return ChosenSimd().exchange(simd); }

Simd SimdInUse() { return ChosenSimd().load(std::memory_order_relaxed); }

}  // namespace pixel

void TImg::DrawTo(TImg& dest, const TRect& rect, int32_t opacity) const {
  if (!HasPixels() || !dest.HasPixels() || opacity <= 0) return;
  opacity = std::min(opacity, 255);
  int32_t dx = rect.left - dest.placeRect_.left, dy = rect.top - dest.placeRect_.top;
  int32_t w = rect.Width(), h = rect.Height(), sx = 0, sy = 0;
  if (dx < 0) w += dx, sx = -dx, dx = 0;
  if (dy < 0) h += dy, sy = -dy, dy = 0;
  if (dx + w > dest.width_) w = dest.width_ - dx;
  if (dy + h > dest.height_) h = dest.height_ - dy;
  // A rect larger than the source must not read past the source's store.
  w = std::min(w, width_ - sx);
  h = std::min(h, height_ - sy);
  if (w <= 0 || h <= 0) return;
  const SpanLoops& loops = Loops();
  for (int32_t i = 0; i < h; ++i) loops.over(dest.Row(dy + i) + dx, Row(sy + i) + sx, w, opacity, 128, 127);
}

void TImg::TileTo(TImg& dest, const TRect& rect) const {
  if (!HasPixels() || !dest.HasPixels()) return;
  const TRect r = Intersect(rect, dest.placeRect_);  // the rect lies inside; this only guards the store
  const SpanLoops& loops = Loops();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = Row((y - rect.top) % height_);
    uint32_t* dst = dest.Row(y - dest.placeRect_.top) - dest.placeRect_.left;
    for (int32_t x = r.left; x < r.right;) {
      const int32_t j = (x - rect.left) % width_;
      const int32_t n = std::min(r.right - x, width_ - j);
      loops.over(dst + x, src + j, n, 255, 128, 127);
      x += n;
    }
  }
}

void TImg::DrawPartTo(TImg& dest, const TRect& rect, int32_t opacity, int32_t offset) const {
  if (!HasPixels() || !dest.HasPixels() || opacity <= 0 || rect.IsEmpty()) return;
  opacity = std::min(opacity, 255);
  const TRect r = Intersect(rect, dest.placeRect_);  // guards the destination's store
  const int64_t last = int64_t{offset} + int64_t{rect.Height() - 1} * width_ + rect.Width();
  if (r.IsEmpty() || offset < 0 || last > int64_t{width_} * height_) return;  // the block lies in the source
  const SpanLoops& loops = Loops();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = pixels() + offset + int64_t{y - rect.top} * width_ + (r.left - rect.left);
    loops.over(dest.Row(y - dest.placeRect_.top) + (r.left - dest.placeRect_.left), src, r.Width(), opacity,
               128, 127);
  }
}

uint32_t StampOver(uint32_t d, uint32_t s) {
  const int32_t as = static_cast<int32_t>(s >> 24);
  const int32_t ad = static_cast<int32_t>(d >> 24);
  const int32_t t = ad * (255 - as) / 255, sum = as + t;
  return Pack(std::max(as, ad), (as * Ch(s, 16) + t * Ch(d, 16) + sum / 2) / sum,
              (as * Ch(s, 8) + t * Ch(d, 8) + sum / 2) / sum, (as * Ch(s, 0) + t * Ch(d, 0) + sum / 2) / sum);
}

uint32_t BurnOver(uint32_t pixel, uint32_t sample) {
  const uint32_t a = sample >> 24;
  return a == 0 ? pixel : pixel::Blend(pixel, sample, a, 127);
}

void TImg::StampCentered(int32_t x, int32_t y, const TImg& source) {
  if (!HasPixels() || !source.HasPixels()) return;
  const int32_t ox = x - source.width_ / 2 - placeRect_.left;
  const int32_t oy = y - source.height_ / 2 - placeRect_.top;
  for (int32_t i = std::max(0, -oy); i < source.height_ && oy + i < height_; ++i) {
    const uint32_t* src = source.Row(i);
    uint32_t* dst = Row(oy + i);
    for (int32_t j = std::max(0, -ox); j < source.width_ && ox + j < width_; ++j) {
      if ((src[j] >> 24) != 0) dst[ox + j] = StampOver(dst[ox + j], src[j]);
    }
  }
}

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The steps i in [0, n) with lo <= base + step x i < hi.
std::pair<int64_t, int64_t> StepsInside(int64_t base, int64_t step, int64_t lo, int64_t hi, int64_t n) {
  int64_t first = 0, end = n;
  if (step == 0) {
    if (base < lo || base >= hi) end = 0;
  } else if (step > 0) {
    first = FloorDiv(lo - base + step - 1, step);
    end = FloorDiv(hi - base - 1, step) + 1;
  } else {
    first = FloorDiv(base - hi, -step) + 1;
    end = FloorDiv(base - lo, -step) + 1;
  }
  return {std::max<int64_t>(first, 0), std::min(end, n)};
}

// The nearest samples of n destination steps from (sx, sy) by (A, C), in 1/32768 pixel, all inside the
// source.
void NearestSamples(const TImg& src, uint32_t* out, int32_t n, int64_t sx, int64_t sy, int64_t A, int64_t C) {
  for (int32_t i = 0; i < n; ++i, sx += A, sy += C)
    out[i] = src.Row(static_cast<int32_t>(sy >> 15))[sx >> 15];
}

// Rows a draw hands out at a time; a turned picture spreads its work over them unevenly, so threads take
// the next chunk as they finish one.
constexpr int32_t kChunkRows = 16;
// Columns drawn per row before the next row of a chunk: a turned picture is then read from a small
// neighbourhood at a time.
constexpr int32_t kTile = 64;

// Draws rows [y0, y1) (at most kChunkRows) in tiles of kTile columns: `columns(y)` gives the run [first,
// end) of row y that is drawn, `span(y, i0, i1)` draws a piece of it.
template <class Columns, class Span>
void DrawTiled(int32_t y0, int32_t y1, const Columns& columns, const Span& span) {
  int64_t first[kChunkRows], end[kChunkRows];
  int64_t from = std::numeric_limits<int64_t>::max(), to = std::numeric_limits<int64_t>::min();
  for (int32_t y = y0; y < y1; ++y) {
    const auto [a, b] = columns(y);
    first[y - y0] = a, end[y - y0] = b;
    if (a < b) from = std::min(from, a), to = std::max(to, b);
  }
  for (int64_t tile = from; tile < to; tile += kTile)
    for (int32_t y = y0; y < y1; ++y) {
      const int64_t i0 = std::max(first[y - y0], tile), i1 = std::min(end[y - y0], tile + kTile);
      if (i0 < i1) span(y, i0, i1);
    }
}

}  // namespace

void TImg::DrawAffine(TImg& dest, const TRect& clip, const double m[6], int32_t opacity, double offsetX,
                      double offsetY) const {
  if (opacity <= 0 || !HasPixels() || !dest.HasPixels() || clip.Width() <= 0) return;
  const uint32_t op = static_cast<uint32_t>(std::min(opacity, 255));
  const auto fixed = [](double v) { return static_cast<int64_t>(std::floor(v * 32768 + 0.5)); };
  const int64_t A = fixed(m[0]), B = fixed(m[1]), C = fixed(m[3]), D = fixed(m[4]);
  const auto tx = static_cast<int64_t>((offsetX + m[2] - placeRect_.left) * 32768);
  const auto ty = static_cast<int64_t>((offsetY + m[5] - placeRect_.top) * 32768);
  const bool unitAxes =
      A * B == 0 && std::abs(A) + std::abs(B) == 32768 && C * D == 0 && std::abs(C) + std::abs(D) == 32768;
  const bool nearest = FastDrawFlag() || unitAxes;
  // The caller's clip lies inside the destination; intersecting only guards the store.
  const TRect r = Intersect(clip, dest.placeRect_);
  const int64_t sw = int64_t{width_} * 32768, sh = int64_t{height_} * 32768;
  // Nearest takes pixels with 0 <= s < size; bilinear samples from one pixel before the picture on.
  const int64_t lo = nearest ? 0 : -32768;
  const SpanLoops& loops = Loops();
  // Draws the columns [i0, i1) of row y (counted from the clip's left edge): the samples first, then the
  // over rule with the sample's alpha times the opacity, truncated, and the bilinear mode's rounding.
  const auto drawSpan = [&](int32_t y, int64_t i0, int64_t i1) {
    uint32_t* dst = dest.Row(y - dest.placeRect_.top) - dest.placeRect_.left + r.left + i0;
    const int64_t sx = tx + B * y + A * (r.left + i0), sy = ty + D * y + C * (r.left + i0);
    const auto n = static_cast<int32_t>(i1 - i0);
    // Upright at the picture's scale, the nearest samples of a span are a piece of one source row, drawn
    // from there (unless the source is the destination, which the draw writes as it reads).
    if (nearest && A == 32768 && C == 0 && this != &dest) {
      loops.over(dst, Row(static_cast<int32_t>(sy >> 15)) + (sx >> 15), n, op, 0, 0);
      return;
    }
    uint32_t samples[kTile];
    if (nearest)
      NearestSamples(*this, samples, n, sx, sy, A, C);
    else
      loops.bilinear(*this, samples, n, sx, sy, A, C);
    loops.over(dst, samples, n, op, 0, nearest ? 0 : 127);
  };
  // Only the columns whose sample point lies in range are visited.
  const auto columns = [&](int32_t y) {
    const int64_t sx0 = tx + B * y + A * r.left, sy0 = ty + D * y + C * r.left;
    const auto [xa, xb] = StepsInside(sx0, A, lo, sw, r.Width());
    const auto [ya, yb] = StepsInside(sy0, C, lo, sh, r.Width());
    return std::pair{std::max(xa, ya), std::min(xb, yb)};
  };
  RunRowChunks(r.top, r.bottom, int64_t{r.Width()} * r.Height(), kChunkRows,
               [&](int32_t y0, int32_t y1) { DrawTiled(y0, y1, columns, drawSpan); });
}

namespace {

// The first and last column of a row whose point can land in [min, max) along one axis, one column more
// either side for the rounding; hi < lo when none can.
void NarrowColumns(double slope, double at0, double min, double max, double& lo, double& hi) {
  if (std::fabs(slope) < 1e-12) {
    if (at0 < min || at0 >= max) hi = lo - 1;
    return;
  }
  double a = (min - at0) / slope, b = (max - at0) / slope;
  if (a > b) std::swap(a, b);
  lo = std::max(lo, std::floor(a) - 1);
  hi = std::min(hi, std::ceil(b) + 1);
}

// The columns [first, end) of a row in [lo, hi] whose points land in the rectangle. A point moves
// monotonically along a row, in doubles too, so they are one run: the ends of the narrowed run are tested
// as the rule tests each point.
std::pair<int64_t, int64_t> LandingColumns(const MappedRow& row, const TRect& in, double lo, double hi) {
  NarrowColumns(row.m0, row.bx + row.m2, in.left, in.right, lo, hi);
  NarrowColumns(row.m3, row.by + row.m5, in.top, in.bottom, lo, hi);
  if (lo > hi) return {0, 0};
  const auto lands = [&](int64_t i) {
    const double X = row.X(static_cast<int32_t>(i)), Y = row.Y(static_cast<int32_t>(i));
    return X >= in.left && X < in.right && Y >= in.top && Y < in.bottom;
  };
  auto first = static_cast<int64_t>(lo), last = static_cast<int64_t>(hi);
  while (first <= last && !lands(first)) ++first;
  while (last >= first && !lands(last)) --last;
  return {first, last + 1};
}

// Per row of the image, its columns from the first to the last pixel with alpha above 0, last exclusive
// ({0, 0} when it has none). Costs a look at the hidden pixels at either end of each row.
std::vector<std::pair<int32_t, int32_t>> VisibleRuns(const TImg& img) {
  constexpr int32_t kBlock = 8;
  const auto hidden = [](const uint32_t* p) {
    uint32_t bits = 0;
    for (int32_t x = 0; x < kBlock; ++x) bits |= p[x];
    return (bits >> 24) == 0;
  };
  std::vector<std::pair<int32_t, int32_t>> runs(static_cast<size_t>(img.height()));
  const int32_t w = img.width();
  for (int32_t y = 0; y < img.height(); ++y) {
    const uint32_t* row = img.Row(y);
    int32_t a = 0, b = w;
    while (a + kBlock <= w && hidden(row + a)) a += kBlock;
    while (a < w && (row[a] >> 24) == 0) ++a;
    if (a == w) continue;
    while (b - kBlock >= a && hidden(row + b - kBlock)) b -= kBlock;
    while ((row[b - 1] >> 24) == 0) --b;
    runs[y] = {a, b};
  }
  return runs;
}

}  // namespace

void TImg::BurnSampled(const TImg& sample, const double m[6]) {
  if (!HasPixels() || !sample.HasPixels()) return;
  const TRect& in = sample.placeRect_;
  const auto rowAt = [&](int32_t j) {
    return MappedRow{m[0], m[1] * j, m[2], double(in.left), m[3], m[4] * j, m[5], double(in.top)};
  };
  // A background at the sample's scale along its rows, unturned, whose points lie on the 1/1024 grid across
  // (the terms across are the same in every row) maps each of its rows one pixel per pixel onto a row of
  // the sample, every point at the same fractions: its rows are burnt whole by a loop of their own, which
  // skips hidden pixels as it meets them.
  const int32_t left = placeRect_.left;
  const bool shifted =
      m[0] == 1 && m[1] == 0 && m[3] == 0 && rowAt(placeRect_.top).StepsExactly(left, placeRect_.right);
  // A row mapped along the sample's rows (an unturned background) reads only two of them; columns whose
  // points lie over neither row's visible run get hidden samples and are not visited. A point reads the
  // columns cx - 1 and cx for cx within 1/1024 of X - left + 1/2; the run is widened by one more column.
  const std::vector<std::pair<int32_t, int32_t>> runs =
      m[3] == 0 && !shifted ? VisibleRuns(sample) : std::vector<std::pair<int32_t, int32_t>>();
  const auto columns = [&](int32_t j) {
    const MappedRow row = rowAt(j);
    double lo = placeRect_.left, hi = placeRect_.right - 1;
    const double Y = row.Y(0);
    if (!runs.empty() && Y >= in.top && Y < in.bottom) {
      const int32_t cy = (row.SourceY(0) + 512) >> 10;
      int32_t from = sample.width_, to = 0;
      for (int32_t r = std::max(cy - 1, 0); r <= std::min(cy, sample.height_ - 1); ++r)
        if (runs[r].first < runs[r].second)
          from = std::min(from, runs[r].first), to = std::max(to, runs[r].second);
      if (from >= to) return std::pair<int64_t, int64_t>{0, 0};
      NarrowColumns(row.m0, row.bx + row.m2, in.left + from - 1.5, in.left + to + 1.5, lo, hi);
    }
    return LandingColumns(row, in, lo, hi);
  };
  const SpanLoops& loops = Loops();
  // The samples of a piece of row j, then the over rule at full opacity with the rounding of the rule.
  const auto burnSpan = [&](int32_t j, int64_t i0, int64_t i1) {
    const auto n = static_cast<int32_t>(i1 - i0);
    uint32_t samples[kTile];
    const MappedRow row = rowAt(j);
    const auto first = static_cast<int32_t>(i0);
    if (row.StepsExactly(first, first + n))
      loops.bilinear(sample, samples, n, int64_t{row.SourceX(first)} * 32, int64_t{row.SourceY(first)} * 32,
                     static_cast<int64_t>(row.m0 * 32768), static_cast<int64_t>(row.m3 * 32768));
    else
      loops.mapped(sample, samples, n, first, row);
    loops.over(Row(j - placeRect_.top) + (i0 - placeRect_.left), samples, n, 255, 0, 127);
  };
  RunRowChunks(placeRect_.top, placeRect_.bottom, int64_t{width_} * height_, kChunkRows,
               [&](int32_t y0, int32_t y1) {
                 if (!shifted) return DrawTiled(y0, y1, columns, burnSpan);
                 for (int32_t j = y0; j < y1; ++j) {
                   const auto [first, end] = columns(j);
                   if (first >= end) continue;
                   const MappedRow row = rowAt(j);
                   const auto i0 = static_cast<int32_t>(first);
                   loops.shiftedBurn(sample, Row(j - placeRect_.top) + (i0 - left),
                                     static_cast<int32_t>(end - first), row.SourceX(i0), row.SourceY(i0));
                 }
               });
}

void TImg::DrawAffine2(TImg& dest, const TRect& clip, const double matrix[6], int32_t opacity, double offsetX,
                       double offsetY) const {
  DrawAffine(dest, clip, matrix, opacity, offsetX, offsetY);
}

namespace {

// A clipped draw of TImg::DrawMask4x.
struct MaskDraw {
  TImg& dest;
  const uint8_t* bits;
  int32_t stride;
  const uint32_t* table;  // the pixel of each count of set bits
  int32_t x, y, w, h;
  bool vertical;
};

// A pixel's 4 x 4 bits lie in one byte of each of four bitmap rows, in the high nibble for an even column
// and in the low one for an odd column: the four bytes side by side in one word leave one count to take.
[[gnu::always_inline]] inline void DrawMaskRows(const MaskDraw& d) {
  const int32_t dw = d.dest.width(), dh = d.dest.height();
  const auto stride = static_cast<size_t>(d.stride);
  for (int32_t i = 0; i < d.h; ++i) {
    const int32_t line = d.y + i;
    if (line < 0 || line >= (d.vertical ? dw : dh)) continue;
    const uint8_t* row = d.bits + static_cast<size_t>(4 * i) * stride;
    for (int32_t j = std::max(0, -d.x); j < d.w; ++j) {
      const auto c = static_cast<size_t>(j >> 1);
      const uint32_t word = row[c] | uint32_t{row[stride + c]} << 8 | uint32_t{row[2 * stride + c]} << 16 |
                            uint32_t{row[3 * stride + c]} << 24;
      const int ones = __builtin_popcount(word & ((j & 1) ? 0x0F0F0F0Fu : 0xF0F0F0F0u));
      const uint32_t entry = d.table[16 - ones];
      if (d.vertical)
        d.dest.Row(d.x + j)[dw - 1 - line] |= entry;
      else
        d.dest.Row(line)[d.x + j] |= entry;
    }
  }
}

void DrawMaskRowsSse2(const MaskDraw& d) { DrawMaskRows(d); }
// Plain x86-64 counts bits in a dozen instructions; every processor with AVX2 has the one instruction.
[[gnu::target("avx2,popcnt")]] void DrawMaskRowsAvx2(const MaskDraw& d) { DrawMaskRows(d); }

}  // namespace

void TImg::DrawMask4x(const uint8_t* bits, int32_t stride, uint32_t colour, int32_t x, int32_t y, int32_t w,
                      int32_t h, bool vertical, bool inverted) {
  if (!HasPixels() || !bits) return;
  const uint32_t rgb = ColorToRgb(colour);
  uint32_t table[17];
  for (int k = 0; k <= 16; ++k) {
    const int level = inverted ? 16 - k : k;
    table[k] = level == 0 ? 0 : rgb | uint32_t(level == 16 ? 255 : 16 * level) << 24;
  }
  const int32_t dw = width_, dh = height_;
  if (!vertical) {
    if (x + w > dw) w = dw - x;
    if (y + h > dh) h = dh - y;
  } else {
    if (y + h > dw) h = dw - y;
    if (x + w > dh) w = dh - x;
  }
  w = std::min(w, 8192);
  if (w <= 0 || h <= 0) return;
  // Every processor with AVX-512 has AVX2 as well.
  const bool avx2 = ChosenSimd().load(std::memory_order_relaxed) != pixel::Simd::kSse2;
  (avx2 ? DrawMaskRowsAvx2 : DrawMaskRowsSse2)(MaskDraw{*this, bits, stride, table, x, y, w, h, vertical});
}

void TImg::BlendMask2x(const uint8_t* bits, int32_t stride, uint32_t colour, int32_t x, int32_t y, int32_t w,
                       int32_t h, bool inverted) {
  if (!HasPixels() || !bits) return;
  static constexpr int32_t kLevels[5] = {0, 64, 128, 192, 255};
  // Bits set in a two-bit pair: the coverage of one source row.
  static constexpr int kPairBits[4] = {0, 1, 1, 2};
  const uint8_t blank = inverted ? 0xFF : 0;
  const int32_t dw = width_, dh = height_;
  if (x >= dw || y >= dh) return;
  if (x + w > dw) w = dw - x;
  if (y + h > dh) h = dh - y;
  w = std::min(w, 16384);
  for (int32_t i = 0; i < h; ++i) {
    if (y + i < 0 || y + i >= dh) continue;
    const uint8_t* r0 = bits + static_cast<size_t>(2 * i) * stride;
    const uint8_t* r1 = r0 + stride;
    uint32_t* dst = Row(y + i) + x;
    for (int32_t j = std::max(0, -x); j < w; ++j) {
      // Four pixels share a byte of each row: a byte pair without ink is skipped whole.
      if ((j & 3) == 0 && r0[j >> 2] == blank && r1[j >> 2] == blank) {
        j += 3;
        continue;
      }
      const int shift = 6 - 2 * (j & 3);
      const int cov = kPairBits[(r0[j >> 2] >> shift) & 3] + kPairBits[(r1[j >> 2] >> shift) & 3];
      const int32_t m = kLevels[inverted ? 4 - cov : cov];
      if (m == 0) continue;
      const uint32_t d = dst[j];
      const int32_t ad = static_cast<int32_t>(d >> 24);
      const int32_t t = ad * (255 - m) / 255, sum = m + t;
      dst[j] = Pack(std::max(m, ad), (Ch(colour, 16) * m + Ch(d, 16) * t) / sum,
                    (Ch(colour, 8) * m + Ch(d, 8) * t) / sum, (Ch(colour, 0) * m + Ch(d, 0) * t) / sum);
    }
  }
}

}  // namespace quillory
