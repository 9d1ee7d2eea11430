// Ink maps scaled to an image's size and composed over its pixels.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Imglanes.h"
#include "core/Imgpixel.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {
namespace {

// What composing one ink byte over a pixel needs, for a clear pixel (index d) and a visible one (256 +
// d): each new channel is (old * k + ink * a) >> 8, k and the weighted ink colour set so that an opaque
// ink byte and a clear pixel take the ink colour as it is; the new alpha is the larger of the ink's and
// the old one. An empty byte leaves the pixel as it is (k = 256, nothing added), so that a run of pixels
// is composed without testing each byte. The three channels are worked on at once, 16 bits apart (blue,
// red, green from the low end): old * k + ink * a is at most 255 * 256, so no channel carries into the
// next.
struct ComposeEntry {
  uint64_t add;  // ink * a of each channel in its 16 bits
  uint32_t k;
  uint32_t alpha;  // in bits 31-24
};

const std::array<ComposeEntry, 512>& ComposeTable() {
  static const std::array<ComposeEntry, 512> table = [] {
    const auto spread = [](uint64_t r, uint64_t g, uint64_t b) { return b | r << 16 | g << 32; };
    std::array<ComposeEntry, 512> t{};
    for (uint32_t d = 0; d < 256; ++d) {
      const uint32_t a = (d >> 6) * 255 / 3;
      const uint32_t r = (d & 3) * 255 / 3, g = ((d >> 2) & 3) * 255 / 3, b = ((d >> 4) & 3) * 255 / 3;
      if (d < 64) {
        t[d] = t[256 + d] = {0, 256, 0};
        continue;
      }
      t[d] = {spread(r << 8, g << 8, b << 8), 0, a << 24};
      t[256 + d] = a == 255 ? t[d] : ComposeEntry{spread(r * a, g * a, b * a), 256 - a, a << 24};
    }
    return t;
  }();
  return table;
}

inline void ComposeInked(uint32_t& p, uint8_t d, const std::array<ComposeEntry, 512>& table) {
  const ComposeEntry& e = table[d + (p > 0x00FFFFFFu ? 256 : 0)];
  const uint64_t channels = (p & 0x00FF00FFu) | uint64_t{p & 0xFF00u} << 24;
  const uint64_t mixed = (channels * e.k + e.add) >> 8;
  p = std::max(e.alpha, p & 0xFF000000u) | (static_cast<uint32_t>(mixed) & 0x00FF00FFu) |
      (static_cast<uint32_t>(mixed >> 24) & 0xFF00u);
}

#if defined(__SSE2__)

// Composing a map looks at spans of ink bytes, a block of spans at once.
constexpr size_t kInkSpan = 32;
constexpr size_t kBlockSpans = 32;

namespace sse2 {

using namespace lanes::sse2;
constexpr uint32_t kLanes = 4;

// kLanes ink bytes, one in each lane.
inline V LoadInk(const uint8_t* d) {
  uint32_t four;
  std::memcpy(&four, d, 4);
  return _mm_unpacklo_epi16(UnpackLo8(_mm_cvtsi32_si128(static_cast<int32_t>(four)), Zero()), Zero());
}
// The alpha lane of each pixel of 16-bit channels in all four of its lanes.
inline V AlphaLanes(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
// Bit k set when byte k of the span at `d` is inked (at least 64): bit 7 of d | d << 1.
inline uint32_t InkedBytes(const uint8_t* d) {
  const auto half = [d](size_t at) {
    const V v = _mm_loadu_si128(reinterpret_cast<const V*>(d + at));
    return static_cast<uint32_t>(MoveMask(Or(v, _mm_add_epi8(v, v))));
  };
  return half(0) | half(16) << 16;
}

#include "render/Inkcompose.inc"

}  // namespace sse2

// Everything of the AVX2 loop is compiled for AVX2; clang takes the target as a function attribute.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {

using namespace lanes::avx2;
constexpr uint32_t kLanes = 8;

inline V LoadInk(const uint8_t* d) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)));
}
inline V AlphaLanes(V a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF); }
inline uint32_t InkedBytes(const uint8_t* d) {
  const V v = _mm256_loadu_si256(reinterpret_cast<const V*>(d));
  return static_cast<uint32_t>(MoveMask(Or(v, _mm256_add_epi8(v, v))));
}

#include "render/Inkcompose.inc"

}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif

int32_t Red(uint8_t d) { return d & 3; }
int32_t Green(uint8_t d) { return (d >> 2) & 3; }
int32_t Blue(uint8_t d) { return (d >> 4) & 3; }

// One source position of a bilinear sample: the two neighbours (already resolved at the edges) and
// the weight of the second in 1/256.
struct Tap {
  int32_t first;
  int32_t second;
  int32_t frac;
};

// Where target index i of `count` falls in a source of `size`: index size * i / count and the rest in
// 1/256, rounded. The last source index has `second` on the margin (the row below the map) or, with
// `clamp`, on itself.
std::vector<Tap> SpreadTaps(int32_t size, int32_t count, bool clamp) {
  std::vector<Tap> taps(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t f = static_cast<int32_t>(int64_t{size} * i / count);
    const int32_t frac = static_cast<int32_t>(std::lround(256.0 * i * size / count - 256.0 * f));
    const int32_t second = f + 1 < size ? f + 1 : clamp ? f : size;
    taps[static_cast<size_t>(i)] = {f, second, frac};
  }
  return taps;
}

// A window of `span` source indices from `start` spread over `count`: u = round(256 i span / count +
// 256 start); neighbours clamped into the source.
std::vector<Tap> WindowTaps(int32_t size, int32_t start, int32_t span, int32_t count) {
  std::vector<Tap> taps(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int64_t u = std::llround(256.0 * i * span / count + 256.0 * start);
    const int64_t f = u >= 0 ? u / 256 : -((-u + 255) / 256);
    const auto inside = [size](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, 0, size - 1));
    };
    taps[static_cast<size_t>(i)] = {inside(f), inside(f + 1), static_cast<int32_t>(u - 256 * f)};
  }
  return taps;
}

// The blend of one horizontal pair at weight fx: alpha and channels, each channel 16 times its 2-bit value.
struct Pair {
  int32_t alpha, r, g, b;
};

Pair BlendPair(uint8_t a, uint8_t b, int32_t fx) {
  if (a == b) return {InkAlpha(a) * 256, 16 * Red(a), 16 * Green(a), 16 * Blue(a)};
  const int32_t P = (256 - fx) * InkAlpha(a), Q = fx * InkAlpha(b), sum = P + Q;
  if (sum == 0) return {0, 0, 0, 0};
  return {sum, 16 * (P * Red(a) + Q * Red(b)) / sum, 16 * (P * Green(a) + Q * Green(b)) / sum,
          16 * (P * Blue(a) + Q * Blue(b)) / sum};
}

uint8_t Bilinear(uint8_t a, uint8_t b, uint8_t c, uint8_t d, int32_t fx, int32_t fy) {
  const Pair top = BlendPair(a, b, fx), bottom = BlendPair(c, d, fx);
  const int64_t Dt = int64_t{top.alpha} * (256 - fy), Db = int64_t{bottom.alpha} * fy, S = Dt + Db;
  if (S == 0) return 0;
  const auto channel = [&](int32_t t, int32_t u) { return static_cast<int32_t>((t * Dt + u * Db) / S); };
  const int32_t r = channel(top.r, bottom.r), g = channel(top.g, bottom.g), bl = channel(top.b, bottom.b);
  return static_cast<uint8_t>((((S / 256 + 128) / 256) << 6) + ((bl + 8) / 16 << 4) + ((g + 8) / 16 << 2) +
                              (r + 8) / 16);
}

// The first index from `x` where either row has a non-zero byte, or `width`.
int32_t NextInk(const uint8_t* r0, const uint8_t* r1, int32_t x, int32_t width) {
  while (x + 8 <= width && (Load8(r0 + x) | Load8(r1 + x)) == 0) x += 8;
  while (x < width && (r0[x] | r1[x]) == 0) ++x;
  return x;
}

// From an inked index, where the next eight empty columns of both rows begin, or `width`.
int32_t InkEnd(const uint8_t* r0, const uint8_t* r1, int32_t x, int32_t width) {
  while (x + 8 <= width && (Load8(r0 + x) | Load8(r1 + x)) != 0) x += 8;
  return x + 8 <= width ? x : width;
}

// A neighbour weighed 0 does not change a sample (its alpha weighs nothing, and a pair without alpha adds
// nothing): it is read from the first tap instead, so that empty stretches are found in fewer bytes. Not
// where four equal neighbours are copied, which looks at every neighbour.
void DropUnweighed(std::vector<Tap>& taps) {
  for (Tap& t : taps)
    if (t.frac == 0) t.second = t.first;
}

// Every step-th byte of `row` into `out`, kept when inked; kStep (when not 0) is the step known to the
// compiler, so that the common half size is picked many bytes at a time.
template <int32_t kStep>
void PickRow(const uint8_t* row, int32_t step, int32_t count, uint8_t* out) {
  const size_t by = static_cast<size_t>(kStep != 0 ? kStep : step);
  for (int32_t j = 0; j < count; ++j) {
    const uint8_t v = row[static_cast<size_t>(j) * by];
    out[j] = v >= 64 ? v : 0;
  }
}

// Bilinear resampling into a zero-filled target of W x `rows.size()`. With `copyEqual`, four equal
// neighbours are copied as they are. Empty stretches of the source rows are skipped a word at a time.
void Resample(const uint8_t* src, int32_t w0, std::vector<Tap> cols, std::vector<Tap> rows, bool copyEqual,
              uint8_t* dst) {
  if (!copyEqual) {
    DropUnweighed(cols);
    DropUnweighed(rows);
  }
  const int32_t W = static_cast<int32_t>(cols.size());
  // Columns that weigh nothing but their first neighbour and advance by one step (a map at a whole
  // fraction of its size): a row that weighs nothing but its first row too is a pick of every step-th
  // byte, made without looking for ink.
  const int32_t step = W > 1 ? cols[1].first - cols[0].first : 1;
  bool picked = !copyEqual;
  for (int32_t j = 0; picked && j < W; ++j)
    picked = cols[static_cast<size_t>(j)].frac == 0 &&
             cols[static_cast<size_t>(j)].first == cols[0].first + j * step;
  // firstTarget[x]: the first target column whose second tap is at least x.
  std::vector<int32_t> firstTarget(static_cast<size_t>(w0) + 1, W);
  for (int32_t j = 0, covered = -1; j < W; ++j)
    for (; covered < cols[static_cast<size_t>(j)].second; ++covered)
      firstTarget[static_cast<size_t>(covered) + 1] = j;
  for (size_t i = 0; i < rows.size(); ++i) {
    const uint8_t* r0 = src + static_cast<size_t>(rows[i].first) * w0;
    const uint8_t* r1 = src + static_cast<size_t>(rows[i].second) * w0;
    uint8_t* out = dst + i * static_cast<size_t>(W);
    const int32_t fy = rows[i].frac;
    if (picked && fy == 0) {
      if (step == 2)
        PickRow<2>(r0 + cols[0].first, step, W, out);
      else
        PickRow<0>(r0 + cols[0].first, step, W, out);
      continue;
    }
    int32_t j = 0;
    while (j < W) {
      const int32_t ink = NextInk(r0, r1, cols[static_cast<size_t>(j)].first, w0);
      if (ink > cols[static_cast<size_t>(j)].second) {
        j = std::max(j + 1, firstTarget[static_cast<size_t>(ink)]);
        continue;
      }
      const int32_t end = InkEnd(r0, r1, ink, w0);
      for (; j < W && cols[static_cast<size_t>(j)].first < end; ++j) {
        const Tap& col = cols[static_cast<size_t>(j)];
        const uint8_t a = r0[col.first], b = r0[col.second], c = r1[col.first], d = r1[col.second];
        if (copyEqual && a == b && a == c && a == d) {
          out[j] = a;
        } else if (col.frac == 0 && fy == 0) {
          out[j] = a >= 64 ? a : 0;  // the sample is its first neighbour
        } else if ((a | b | c | d) >= 64) {
          out[j] = Bilinear(a, b, c, d, col.frac, fy);
        }
      }
    }
  }
}

// A band of source rows summed down each column: the alpha, the alpha-weighted red, green and blue and
// the largest alpha, one byte each. No byte adds more than 9, so a band of kBandRows rows cannot carry.
// inked[k] tells whether the 16 columns from 16 k were added to at all.
constexpr int32_t kBandRows = 28;
constexpr int32_t kBandBlock = 16;

struct ColumnBand {
  explicit ColumnBand(int32_t w)
      : sums(5 * static_cast<size_t>(w)), inked(static_cast<size_t>(w / kBandBlock + 1)), width(w) {}
  uint8_t* Plane(int32_t k) { return sums.data() + static_cast<size_t>(k) * static_cast<size_t>(width); }
  void Clear() {
    std::fill(sums.begin(), sums.end(), uint8_t{0});
    std::fill(inked.begin(), inked.end(), uint8_t{0});
  }
  std::vector<uint8_t> sums;
  std::vector<uint8_t> inked;
  int32_t width;
};

// Adds the columns [x, end) of one source row to the band, a byte at a time.
void AddColumns(const uint8_t* row, int32_t x, int32_t end, ColumnBand& band) {
  uint8_t *A = band.Plane(0), *R = band.Plane(1), *G = band.Plane(2), *B = band.Plane(3), *T = band.Plane(4);
  for (; x < end; ++x) {
    const uint8_t d = row[x];
    const int32_t a = InkAlpha(d);
    if (a == 0) continue;
    A[x] = static_cast<uint8_t>(A[x] + a);
    R[x] = static_cast<uint8_t>(R[x] + Red(d) * a);
    G[x] = static_cast<uint8_t>(G[x] + Green(d) * a);
    B[x] = static_cast<uint8_t>(B[x] + Blue(d) * a);
    T[x] = std::max<uint8_t>(T[x], static_cast<uint8_t>(a));
    band.inked[static_cast<size_t>(x / kBandBlock)] = 1;
  }
}

// Adds one source row of `w` bytes to the band; blocks of 16 columns without ink are passed over.
void AddRowToBand(const uint8_t* row, int32_t w, ColumnBand& band) {
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i low2 = _mm_set1_epi8(3), bit6 = _mm_set1_epi8(0x40);
  for (; x + kBandBlock <= w; x += kBandBlock) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    if (_mm_movemask_epi8(_mm_or_si128(v, _mm_add_epi8(v, v))) == 0) continue;
    band.inked[static_cast<size_t>(x / kBandBlock)] = 1;
    // c * alpha for c of 0..3: c where bit 6 is set plus 2 c where bit 7 is.
    const __m128i has1 = _mm_cmpeq_epi8(_mm_and_si128(v, bit6), bit6),
                  has2 = _mm_cmplt_epi8(v, _mm_setzero_si128());
    const auto weighed = [&](__m128i c) {
      const __m128i twice = _mm_and_si128(c, has2);
      return _mm_add_epi8(_mm_and_si128(c, has1), _mm_add_epi8(twice, twice));
    };
    const __m128i alpha = _mm_and_si128(_mm_srli_epi16(v, 6), low2);
    const __m128i parts[5] = {alpha, weighed(_mm_and_si128(v, low2)),
                              weighed(_mm_and_si128(_mm_srli_epi16(v, 2), low2)),
                              weighed(_mm_and_si128(_mm_srli_epi16(v, 4), low2)), alpha};
    for (int32_t k = 0; k < 5; ++k) {
      auto* at = reinterpret_cast<__m128i*>(band.Plane(k) + x);
      const __m128i old = _mm_loadu_si128(at);
      _mm_storeu_si128(at, k == 4 ? _mm_max_epu8(old, parts[k]) : _mm_add_epi8(old, parts[k]));
    }
  }
#endif
  AddColumns(row, x, w, band);
}

// One box of the reduction: its sums and largest alpha.
struct BoxSums {
  int32_t a, r, g, b, top;
};

// Adds the band's columns of each box to its sums; boxes over blocks without ink are passed over.
void AddBandToBoxes(ColumnBand& band, const std::vector<int32_t>& lefts, int32_t fx,
                    std::vector<BoxSums>& boxes) {
  const int32_t w = band.width;
  const uint8_t *A = band.Plane(0), *R = band.Plane(1), *G = band.Plane(2), *B = band.Plane(3),
                *T = band.Plane(4);
  for (size_t j = 0; j < boxes.size(); ++j) {
    const int32_t left = lefts[j], end = left + std::min(fx, w - left);
    bool inked = false;
    for (int32_t k = left / kBandBlock; !inked && k <= (end - 1) / kBandBlock; ++k)
      inked = band.inked[static_cast<size_t>(k)] != 0;
    if (!inked) continue;
    BoxSums& box = boxes[j];
    for (int32_t x = left; x < end; ++x) {
      box.a += A[x];
      box.r += R[x];
      box.g += G[x];
      box.b += B[x];
      box.top = std::max<int32_t>(box.top, T[x]);
    }
  }
}

// Box reduction of w0 x h0 into a zero-filled W x H target (w0 >= W, h0 >= H): alpha-weighted mean
// colour, largest alpha. Box j spans fx columns from w0 * j / W, likewise down. The rows of a box are
// first summed down each column, a block of columns at once, and blocks without ink are passed over.
void Reduce(const uint8_t* src, int32_t w0, int32_t h0, int32_t W, int32_t H, uint8_t* dst) {
  const int32_t fx = std::max(1, w0 / W), fy = std::max(1, h0 / H);
  std::vector<int32_t> lefts(static_cast<size_t>(W));
  for (int32_t j = 0; j < W; ++j) lefts[static_cast<size_t>(j)] = static_cast<int32_t>(int64_t{w0} * j / W);
  std::vector<BoxSums> boxes(static_cast<size_t>(W));
  ColumnBand band(w0);
  for (int32_t i = 0; i < H; ++i) {
    const int32_t top = static_cast<int32_t>(int64_t{h0} * i / H);
    const int32_t end = top + std::min(fy, h0 - top);
    std::fill(boxes.begin(), boxes.end(), BoxSums{});
    for (int32_t first = top; first < end; first += kBandRows) {
      band.Clear();
      for (int32_t y = first; y < std::min(end, first + kBandRows); ++y)
        AddRowToBand(src + static_cast<size_t>(y) * w0, w0, band);
      AddBandToBoxes(band, lefts, fx, boxes);
    }
    for (int32_t j = 0; j < W; ++j) {
      const BoxSums& b = boxes[static_cast<size_t>(j)];
      if (b.a != 0)
        dst[static_cast<size_t>(i) * W + j] =
            static_cast<uint8_t>((b.top << 6) + ((b.b / b.a) << 4) + ((b.g / b.a) << 2) + b.r / b.a);
    }
  }
}

// A zero-filled single-plane map of W x H (margin rows and 4 spare bytes); null when the size is not a
// map size or memory runs out.
InkBuffer NewMap(int32_t W, int32_t H) {
  const auto bytes = InkPlaneBytes(W, H);
  return bytes ? AllocInkBuffer(*bytes + 4) : nullptr;
}

int32_t Rounded(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

void ComposeInkPixel(uint32_t& p, uint8_t d) { ComposeInked(p, d, ComposeTable()); }

void ComposeInkMap(const uint8_t* map, int32_t width, int32_t height, TImg& image) {
  if (!image.HasPixels() || image.width() != width || image.height() != height) return;
  ComposeInkSpan(map, image.pixels(), static_cast<size_t>(width) * static_cast<size_t>(height));
}

void ComposeInkSpan(const uint8_t* map, uint32_t* pixels, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  const auto block = pixel::SimdInUse() != pixel::Simd::kSse2 ? avx2::ComposeBlock : sse2::ComposeBlock;
  while (i + kInkSpan <= count) {
    const size_t spans = std::min(kBlockSpans, (count - i) / kInkSpan);
    block(map + i, pixels + i, spans);
    i += spans * kInkSpan;
  }
#endif
  const auto& table = ComposeTable();
  for (; i < count; ++i) ComposeInked(pixels[i], map[i], table);
}

InkBuffer ScaleInkMap(const uint8_t* map, int32_t width, int32_t height, int32_t W, int32_t H) {
  InkBuffer out = NewMap(W, H);
  if (!out || width <= 0 || height <= 0) return out;
  if (width == W && height == H) {
    std::memcpy(out.get(), map, static_cast<size_t>(W) * static_cast<size_t>(H));
  } else if (int64_t{width} >= 3 * int64_t{W} && int64_t{height} >= 3 * int64_t{H}) {
    Reduce(map, width, height, W, H, out.get());
  } else {
    Resample(map, width, SpreadTaps(width, W, true), SpreadTaps(height, H, true), false, out.get());
  }
  return out;
}

void DrawInkMapToImage(const uint8_t* map, int32_t width, int32_t height, TImg& image) {
  if (map == nullptr || !image.HasPixels()) return;
  if (width == image.width() && height == image.height()) {
    ComposeInkMap(map, width, height, image);
    return;
  }
  const InkBuffer scaled = ScaleInkMap(map, width, height, image.width(), image.height());
  if (scaled) ComposeInkMap(scaled.get(), image.width(), image.height(), image);
}

InkBuffer ResizeInkMap(const uint8_t* map, int32_t w0, int32_t h0, int32_t W, int32_t H) {
  const auto plane = InkPlaneBytes(W, H);
  if (!plane) return nullptr;
  InkBuffer out = AllocInkBuffer(2 * *plane + 4);
  if (out) Resample(map, w0, SpreadTaps(w0, W, true), SpreadTaps(h0, H, false), true, out.get());
  return out;
}

// --- InkLayer: compositing ---

void InkLayer::DrawInkToImage(TImg& image, int32_t page) {
  if (page == -1) {
    DrawInkMapToImage(ActiveInkMap, InkWidth, InkHeight, image);
    return;
  }
  const TKRDrawDataCache* cache = GetDrawDataCache(page);
  DrawInkMapToImage(cache->InkPlane(), cache->width, cache->height, image);
}

void InkLayer::DrawRootInkToImage(TObj& root, TImg& image, int32_t page) {
  if (ModeFlags().BoardRunning && &root == PageContainer && InkDirty) SaveAllInk();
  if (const auto ink = LoadDrawData(root, page))
    DrawInkMapToImage(ink->map.get(), ink->width, ink->height, image);
}

void InkLayer::DrawObjectInk(TObj* root, TImg* image, int32_t page) {
  if (root == nullptr || page != OtherInkPage || root != OtherInkRoot) OtherInkMap.reset();
  if (root == nullptr) return;
  OtherInkPage = page;
  OtherInkRoot = root;
  if (!OtherInkMap) {
    auto ink = LoadDrawData(*root, page);
    if (!ink) return;
    OtherInkMap = std::move(ink->map);
    OtherInkWidth = ink->width;
    OtherInkHeight = ink->height;
  }
  if (image == nullptr || !image->HasPixels()) return;
  const int32_t w0 = OtherInkWidth, h0 = OtherInkHeight, W = image->width(), H = image->height();
  double zoom[4];
  const bool zoomed = RunService().ViewZoomRect(zoom);
  if (!zoomed && w0 == W && h0 == H) {
    ComposeInkMap(OtherInkMap.get(), w0, h0, *image);
    return;
  }
  int32_t x0 = 0, y0 = 0, spanW = w0, spanH = h0;
  if (zoomed) {
    x0 = Rounded(w0 * zoom[0]);
    y0 = Rounded(h0 * zoom[1]);
    spanW = Rounded((zoom[2] - zoom[0]) * w0);
    spanH = Rounded((zoom[3] - zoom[1]) * h0);
  }
  const InkBuffer window = NewMap(W, H);
  if (!window) return;
  Resample(OtherInkMap.get(), w0, WindowTaps(w0, x0, spanW, W), WindowTaps(h0, y0, spanH, H), false,
           window.get());
  ComposeInkMap(window.get(), W, H, *image);
}

const uint8_t* InkLayer::GetObjectInkMap(TObj& root, int32_t W, int32_t H, int32_t page) {
  DrawObjectInk(&root, nullptr, page);
  if (OtherInkMap && OtherInkWidth == W && OtherInkHeight == H) return OtherInkMap.get();
  InkBuffer map =
      OtherInkMap ? ScaleInkMap(OtherInkMap.get(), OtherInkWidth, OtherInkHeight, W, H) : NewMap(W, H);
  if (!map) return nullptr;
  OtherInkMap = std::move(map);
  OtherInkWidth = W;
  OtherInkHeight = H;
  return OtherInkMap.get();
}

void InkLayer::DrawInkToPlacedImage(TImg& image) {
  if (PageContainer == nullptr || ActiveInkMap == nullptr || !image.HasPixels()) return;
  const int64_t Wc = PageContainer->width, Hc = PageContainer->height;
  if (Wc <= 0 || Hc <= 0) return;
  const TRect place = image.placeRect();
  for (int32_t y = place.top; y < place.bottom; ++y) {
    const int64_t fromTop = y + Hc / 2;
    if (fromTop < 0) continue;
    const int64_t row = fromTop * InkHeight / Hc;
    if (row >= InkHeight) break;
    const uint8_t* ink = ActiveInkMap + row * InkWidth;
    uint32_t* out = image.Row(y - place.top);
    for (int32_t x = place.left; x < place.right; ++x) {
      const int64_t fromLeft = x + Wc / 2;
      if (fromLeft < 0) continue;
      const int64_t col = fromLeft * InkWidth / Wc;
      if (col >= InkWidth) break;
      ComposeInkPixel(out[x - place.left], ink[col]);
    }
  }
}

}  // namespace quillory
