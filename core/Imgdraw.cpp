// Compositing of one image onto another: the straight-alpha over operation, tiling, the centred stamp,
// the affine draw and the text coverage masks. Pixel arithmetic is integer throughout.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Colors.h"
#include "core/Img.h"
#include "core/Imgpixel.h"

namespace quillory {

namespace pixel {

OverTable::OverTable() {
  for (int32_t a = 0; a < 256; ++a)
    for (int32_t ad = 0; ad < 256; ++ad) {
      // The over rule's cases in one form: a = 0 keeps the destination (weight 0, alpha Ad), Ad = 0
      // takes the source colour (weight 255, alpha a), Ad = 255 weighs by a (alpha 255).
      const int32_t out = 255 - (255 - a) * (255 - ad) / 255;
      outA[a << 8 | ad] = static_cast<uint8_t>(out);
      weight[a << 8 | ad] = static_cast<uint8_t>(out == 0 ? 0 : a * 255 / out);
    }
}

const OverTable& Over() {
  static const OverTable table;
  return table;
}

}  // namespace pixel

namespace {

inline int32_t Ch(uint32_t p, int shift) { return static_cast<int32_t>((p >> shift) & 0xFF); }

inline uint32_t Pack(int32_t a, int32_t r, int32_t g, int32_t b) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The over rule on a span of pixels, four at a time where the processor has SSE2: weights and result
// alphas come per pixel from the rule's table, the channels are weighed in 16-bit lanes.
void OverSpan(uint32_t* dst, const uint32_t* src, int32_t n, const uint8_t* effective) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(127), one = _mm_set1_epi16(1);
  const __m128i full = _mm_set1_epi16(255), colour = _mm_set1_epi32(0x00FFFFFF);
  const pixel::OverTable& table = pixel::Over();
  for (; i + 4 <= n; i += 4) {
    uint32_t w[4], outA[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t a = effective[src[i + k] >> 24], ad = dst[i + k] >> 24;
      const uint32_t index = a << 8 | ad;
      w[k] = ad == 255 ? a : table.weight[index];
      outA[k] = ad == 255 ? 255 : table.outA[index];
    }
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const auto weigh = [&](__m128i s16, __m128i d16, uint32_t w0, uint32_t w1) {
      const __m128i wv = _mm_set_epi16(short(w1), short(w1), short(w1), short(w1), short(w0), short(w0),
                                       short(w0), short(w0));
      __m128i x = _mm_add_epi16(_mm_mullo_epi16(s16, wv), _mm_mullo_epi16(d16, _mm_sub_epi16(full, wv)));
      x = _mm_add_epi16(x, bias);  // at most 65152: exact division by 255 below
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
    };
    const __m128i lo = weigh(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), w[0], w[1]);
    const __m128i hi = weigh(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), w[2], w[3]);
    const __m128i alpha =
        _mm_set_epi32(int(outA[3] << 24), int(outA[2] << 24), int(outA[1] << 24), int(outA[0] << 24));
    const __m128i out = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(lo, hi), colour), alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
  }
#endif
  for (; i < n; ++i) {
    const uint32_t a = effective[src[i] >> 24];
    if (a != 0) dst[i] = pixel::Blend(dst[i], src[i], a, 127);
  }
}

// One row of the over operation; `effective` maps a source alpha to the effective alpha at the
// operation's opacity.
void OverRow(uint32_t* dst, const uint32_t* src, int32_t n, const uint8_t* effective, bool opaqueRuns) {
  if (!opaqueRuns) {
    OverSpan(dst, src, n, effective);
    return;
  }
  for (int32_t i = 0; i < n;) {
    // Opaque runs at full opacity are copied whole: the common case of pictures without transparency.
    int32_t j = i;
    while (j < n && (src[j] >> 24) == 255) ++j;
    std::memcpy(dst + i, src + i, static_cast<size_t>(j - i) * 4);
    i = j;
    while (j < n && (src[j] >> 24) != 255) ++j;
    OverSpan(dst + i, src + i, j - i, effective);
    i = j;
  }
}

// Effective alpha of each source alpha at `opacity` (1..255): (opacity x As + 128) / 255.
struct Effective {
  uint8_t alpha[256];
  explicit Effective(int32_t opacity) {
    for (uint32_t as = 0; as < 256; ++as)
      alpha[as] = static_cast<uint8_t>(opacity == 255 ? as : (uint32_t(opacity) * as + 128) / 255);
  }
};

}  // namespace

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
  const Effective effective(opacity);
  for (int32_t i = 0; i < h; ++i)
    OverRow(dest.Row(dy + i) + dx, Row(sy + i) + sx, w, effective.alpha, opacity == 255);
}

void TImg::TileTo(TImg& dest, const TRect& rect) const {
  if (!HasPixels() || !dest.HasPixels()) return;
  const TRect r = Intersect(rect, dest.placeRect_);  // the rect lies inside; this only guards the store
  const Effective full(255);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = Row((y - rect.top) % height_);
    uint32_t* dst = dest.Row(y - dest.placeRect_.top) - dest.placeRect_.left;
    for (int32_t x = r.left; x < r.right;) {
      const int32_t j = (x - rect.left) % width_;
      const int32_t n = std::min(r.right - x, width_ - j);
      OverRow(dst + x, src + j, n, full.alpha, true);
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
  const Effective effective(opacity);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = pixels() + offset + int64_t{y - rect.top} * width_ + (r.left - rect.left);
    OverRow(dest.Row(y - dest.placeRect_.top) + (r.left - dest.placeRect_.left), src, r.Width(),
            effective.alpha, opacity == 255);
  }
}

uint32_t StampOver(uint32_t d, uint32_t s) {
  const int32_t as = static_cast<int32_t>(s >> 24);
  const int32_t ad = static_cast<int32_t>(d >> 24);
  const int32_t t = ad * (255 - as) / 255, sum = as + t;
  return Pack(std::max(as, ad), (as * Ch(s, 16) + t * Ch(d, 16) + sum / 2) / sum,
              (as * Ch(s, 8) + t * Ch(d, 8) + sum / 2) / sum, (as * Ch(s, 0) + t * Ch(d, 0) + sum / 2) / sum);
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

// Runs `rows` on [top, bottom) cut into chunks of kChunkRows rows. A large area is shared among worker
// threads in chunks of 16 rows dealt out in turn (so that a picture turned inside the area loads them
// evenly), each thread writing only its own rows; the call returns when all are done. Threads that cannot be
// started leave their chunks to the calling thread.
constexpr int32_t kChunkRows = 16;

// The nearest samples of one destination span, all inside the source; positions in 1/32768 pixel.
void NearestSpan(const TImg& src, uint32_t* dst, int64_t n, int64_t sx, int64_t sy, int64_t A, int64_t C,
                 uint32_t op) {
  for (; n > 0; --n, ++dst, sx += A, sy += C) {
    const uint32_t p = src.Row(static_cast<int32_t>(sy >> 15))[sx >> 15];
    const uint32_t c = pixel::Div255(op * (p >> 24));
    if (c != 0) *dst = pixel::Blend(*dst, p, c, 0);
  }
}

// The bilinear samples of one destination span, each from at least one pixel before the source on.
void BilinearSpan(const TImg& src, uint32_t* dst, int64_t n, int64_t sx, int64_t sy, int64_t A, int64_t C,
                  uint32_t op) {
  const uint32_t* pixels = src.pixels();
  const auto w = static_cast<uint32_t>(src.width()), h = static_cast<uint32_t>(src.height());
  const uint64_t size = uint64_t{w} * h;
  for (; n > 0; --n, ++dst, sx += A, sy += C) {
    const auto px = static_cast<int32_t>(sx / 32), py = static_cast<int32_t>(sy / 32);
    const int32_t cx = (px + 512) >> 10, cy = (py + 512) >> 10;
    // A turned picture is read across its rows: ask for the pixels a few steps ahead early.
    const uint64_t ahead = uint64_t((sy + 8 * C) >> 15) * w + uint64_t((sx + 8 * A) >> 15);
    if (ahead < size) __builtin_prefetch(pixels + ahead);
    BilinearSample s;
    // All four neighbours inside: read them directly.
    if (px >= 0 && py >= 0 && uint32_t(cx - 1) < w - 1 && uint32_t(cy - 1) < h - 1) {
      const uint32_t* top = pixels + size_t(cy - 1) * w + (cx - 1);
      const uint32_t* bottom = top + w;
      const uint32_t p[4] = {top[0], top[1], bottom[0], bottom[1]};
      s = pixel::Mix(p, (px + 512) & 1023, (py + 512) & 1023);
    } else {
      s = src.SampleBilinear(px, py);
    }
    if (s.a == 0) continue;
    const uint32_t c = pixel::Div255(op * static_cast<uint32_t>(s.a));
    if (c == 255)
      *dst = s.pixel;
    else if (c != 0)
      *dst = pixel::Blend(*dst, s.pixel, c, 127);
  }
}
constexpr int64_t kTile = 64;

template <class Rows>
void InChunks(int32_t top, int32_t bottom, int64_t area, const Rows& rows) {
  constexpr int64_t kAreaPerThread = 1 << 18;
  constexpr int32_t kChunk = kChunkRows;
  const int64_t wanted = std::min<int64_t>({area / kAreaPerThread, std::thread::hardware_concurrency(), 8});
  const int32_t chunks = (bottom - top + kChunk - 1) / kChunk;
  const int32_t threads = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(wanted, chunks)));
  const auto run = [&](int32_t k) {
    for (int32_t chunk = k; chunk < chunks; chunk += threads)
      rows(top + chunk * kChunk, std::min(bottom, top + (chunk + 1) * kChunk));
  };
  std::vector<std::thread> workers;
  std::vector<int32_t> leftOver;
  for (int32_t k = 1; k < threads; ++k) {
    try {
      workers.emplace_back(run, k);
    } catch (const std::system_error&) {
      leftOver.push_back(k);
    }
  }
  run(0);
  for (int32_t k : leftOver) run(k);
  for (std::thread& worker : workers) worker.join();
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
  // Draws the columns [i0, i1) of row y (counted from the clip's left edge).
  const auto drawSpan = [&](int32_t y, int64_t i0, int64_t i1) {
    uint32_t* dst = dest.Row(y - dest.placeRect_.top) - dest.placeRect_.left + r.left;
    const int64_t sx = tx + B * y + A * (r.left + i0), sy = ty + D * y + C * (r.left + i0);
    if (nearest)
      NearestSpan(*this, dst + i0, i1 - i0, sx, sy, A, C, op);
    else
      BilinearSpan(*this, dst + i0, i1 - i0, sx, sy, A, C, op);
  };
  // Draws rows [y0, y1) (at most kChunkRows) in tiles of 64 columns, so that a turned picture is read
  // from a small neighbourhood at a time. Only the columns whose sample point lies in range are visited.
  const auto drawRows = [&](int32_t y0, int32_t y1) {
    int64_t first[kChunkRows], end[kChunkRows], from = r.Width(), to = 0;
    for (int32_t y = y0; y < y1; ++y) {
      const int64_t sx0 = tx + B * y + A * r.left, sy0 = ty + D * y + C * r.left;
      const auto [xa, xb] = StepsInside(sx0, A, lo, sw, r.Width());
      const auto [ya, yb] = StepsInside(sy0, C, lo, sh, r.Width());
      first[y - y0] = std::max(xa, ya), end[y - y0] = std::min(xb, yb);
      if (first[y - y0] < end[y - y0]) from = std::min(from, first[y - y0]), to = std::max(to, end[y - y0]);
    }
    for (int64_t tile = from; tile < to; tile += kTile)
      for (int32_t y = y0; y < y1; ++y) {
        const int64_t i0 = std::max(first[y - y0], tile), i1 = std::min(end[y - y0], tile + kTile);
        if (i0 < i1) drawSpan(y, i0, i1);
      }
  };
  InChunks(r.top, r.bottom, int64_t{r.Width()} * r.Height(), drawRows);
}

void TImg::DrawAffine2(TImg& dest, const TRect& clip, const double matrix[6], int32_t opacity, double offsetX,
                       double offsetY) const {
  DrawAffine(dest, clip, matrix, opacity, offsetX, offsetY);
}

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
  for (int32_t i = 0; i < h; ++i) {
    const int32_t line = y + i;
    if (line < 0 || line >= (vertical ? dw : dh)) continue;
    const uint8_t* rows[4];
    for (int k = 0; k < 4; ++k) rows[k] = bits + static_cast<size_t>(4 * i + k) * stride;
    for (int32_t j = std::max(0, -x); j < w; ++j) {
      const int shift = (j & 1) ? 0 : 4;
      int ones = 0;
      for (int k = 0; k < 4; ++k)
        ones += std::popcount(static_cast<unsigned>((rows[k][j >> 1] >> shift) & 0xF));
      const uint32_t entry = table[16 - ones];
      if (vertical)
        Row(x + j)[dw - 1 - line] |= entry;
      else
        Row(line)[x + j] |= entry;
    }
  }
}

void TImg::BlendMask2x(const uint8_t* bits, int32_t stride, uint32_t colour, int32_t x, int32_t y, int32_t w,
                       int32_t h, bool inverted) {
  if (!HasPixels() || !bits) return;
  static constexpr int32_t kLevels[5] = {0, 64, 128, 192, 255};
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
      const int shift = 6 - 2 * (j & 3);
      const int cov = std::popcount(static_cast<unsigned>((r0[j >> 2] >> shift) & 3)) +
                      std::popcount(static_cast<unsigned>((r1[j >> 2] >> shift) & 3));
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
