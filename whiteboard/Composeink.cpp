// The ink of the current page and the tools' outline in the composed view: read 1:1 when the ink map
// matches the window, else resampled in fixed point (32768 per ink pixel, 256 steps per weight).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>

#include "core/Imglanes.h"
#endif

#include "core/Img.h"
#include "core/Imgpixel.h"
#include "core/Rowworkers.h"
#include "render/Ink.h"
#include "whiteboard/Composegrid.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int64_t kOne = 32768;

// How many window rows below the composed one the full-view compose fetches board and ink ahead, so that
// their loads overlap the work on the rows above them.
constexpr int32_t kAhead = 2;

// Window rows handed to one thread at a time: every row is composed on its own, from the board, the ink
// and the grid, which the threads only read.
constexpr int32_t kComposeChunkRows = 16;

// From ink column x, the first group of eight columns where either row holds a byte, else the last
// whole group before `end`.
int64_t NextInked(const uint8_t* r0, const uint8_t* r1, int64_t x, int64_t end) {
#if defined(__SSE2__)
  const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (; x + 32 <= end; x += 32) {
    const __m128i v = _mm_or_si128(_mm_or_si128(load(r0 + x), load(r0 + x + 16)),
                                   _mm_or_si128(load(r1 + x), load(r1 + x + 16)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF) break;
  }
#endif
  while (x + 8 <= end && (Load8(r0 + x) | Load8(r1 + x)) == 0) x += 8;
  return x;
}

// Where one window column or row reads the ink map: ink index `index`, and while `pair` also the next
// index, weighed frac / 256 against (256 - frac) / 256.
struct Tap {
  int64_t index;
  int32_t frac;
  bool pair;
};

// Window index i at `step`. Where the window shows more than one ink pixel per window pixel, the window
// pixel's centre is sampled between its ink pixels, so that at twice the size each window pixel weighs
// its 2 x 2 block alike; otherwise the nearest ink pixel at its left or top edge is taken.
Tap TapAt(int64_t i, int64_t step, int64_t offset, int64_t size) {
  if (step <= kOne) return {i * step / kOne + offset, 0, false};
  const int64_t u = i * step + (step - kOne) / 2;
  const int64_t index = u / kOne + offset;
  const bool pair = index < size - 1;
  return {index, pair ? static_cast<int32_t>((u / 128) & 255) : 0, pair};
}

// Ink colour (8-bit channels) at alpha a of 256 over one pixel: nothing at 0, opaque from 255 on, as it
// is over a clear pixel, else blended channel by channel with the larger alpha.
inline void PutInk(uint32_t& p, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  if (a == 0) return;
  const uint32_t old = p >> 24;
  if (a >= 255) {
    p = 0xFF000000u | r << 16 | g << 8 | b;
  } else if (old == 0) {
    p = a << 24 | r << 16 | g << 8 | b;
  } else {
    const auto mix = [&](int shift, uint32_t ink) {
      return ((((p >> shift) & 0xFF) * (256 - a) + ink * a) >> 8) << shift;
    };
    p = std::max(a, old) << 24 | mix(16, r) | mix(8, g) | mix(0, b);
  }
}

// The samples of one window pixel, each weighed by its alpha level times its position weight (of
// 65536); the pixel takes alpha (weight + 384) / 768 of 256 and the weighed mean colour.
struct Mix {
  int32_t weight = 0;
  int32_t r = 0, g = 0, b = 0;  // weighted 2-bit channel values

  void Add(uint8_t d, int32_t positionWeight) {
    const int32_t w = (d >> 6) * positionWeight;
    weight += w;
    r += w * (d & 3);
    g += w * ((d >> 2) & 3);
    b += w * ((d >> 4) & 3);
  }
  void Put(uint32_t& p) const {
    if (weight == 0) return;
    PutInk(p, static_cast<uint32_t>(weight + 384) / 768, static_cast<uint32_t>(85 * r / weight),
           static_cast<uint32_t>(85 * g / weight), static_cast<uint32_t>(85 * b / weight));
  }
};

// The mix of four samples weighed alike (each 128 x 128), as the high-resolution map at the window's
// size asks for every pixel, from tables: each byte's level and level-weighed channels packed a byte
// each, so that four bytes are summed at once; the alpha and mean colour of each sum.
class EvenQuad {
 public:
  EvenQuad() {
    for (uint32_t d = 0; d < 256; ++d) {
      const uint32_t level = d >> 6;
      packed_[d] = level | level * (d & 3) << 8 | level * ((d >> 2) & 3) << 16 | level * ((d >> 4) & 3) << 24;
    }
    for (int32_t levels = 1; levels <= 12; ++levels) {
      alpha_[levels] = static_cast<uint32_t>(levels * 128 * 128 + 384) / 768;
      for (int32_t sum = 0; sum <= 36; ++sum) colour_[levels][sum] = static_cast<uint8_t>(85 * sum / levels);
    }
  }
  void Put(uint32_t& p, uint8_t a, uint8_t b, uint8_t c, uint8_t d) const {
    const uint32_t sum = packed_[a] + packed_[b] + packed_[c] + packed_[d];
    const uint32_t levels = sum & 0xFF;
    if (levels == 0) return;
    const std::array<uint8_t, 37>& colour = colour_[levels];
    PutInk(p, alpha_[levels], colour[(sum >> 8) & 0xFF], colour[(sum >> 16) & 0xFF], colour[sum >> 24]);
  }

 private:
  std::array<uint32_t, 256> packed_{};
  std::array<uint32_t, 13> alpha_{};
  std::array<std::array<uint8_t, 37>, 13> colour_{};
};

const EvenQuad& EvenQuads() {
  static const EvenQuad quads;
  return quads;
}

// The even quads of n window pixels from two ink rows read from their first column on, one by one.
void PutEvenQuadPixels(const EvenQuad& quads, const uint8_t* a, const uint8_t* b, uint32_t* pixels,
                       size_t n) {
  for (size_t j = 0; j < n; ++j, a += 2, b += 2)
    if (((a[0] | a[1] | b[0] | b[1]) & 0xC0) != 0) quads.Put(pixels[j], a[0], a[1], b[0], b[1]);
}

// The board pixels under a window row from the first column the ink covers on, and the two ink rows that
// the row reads from their first column on.
struct QuadRows {
  const uint32_t* board;
  const uint8_t* ink0;
  const uint8_t* ink1;
};

using EvenQuadsRow = void (*)(const EvenQuad& quads, const QuadRows& rows, const QuadRows& ahead,
                              uint32_t* pixels, size_t n);

// The board row under the composed one is copied in whole vectors rather than by memcpy, whose copies of
// this size may leave it out of the cache that the layers over it read next.
using CopyPixelsLoop = void (*)(uint32_t* dst, const uint32_t* src, size_t n);

void CopyPixels(uint32_t* dst, const uint32_t* src, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 64);
  std::memcpy(dst + i, src + i, (n - i) * sizeof(uint32_t));
}

#if defined(__SSE2__)

// Ink rows are passed over kBlock pixels at a time where they hold no ink.
constexpr size_t kBlock = 32;

// Whether a byte of the `count` bytes (8 or a multiple of 16) at a or at b reaches level 1.
inline bool HasInk(const uint8_t* a, const uint8_t* b, size_t count) {
  if (count == 8) return ((Load8(a) | Load8(b)) & 0xC0C0C0C0C0C0C0C0u) != 0;
  const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  __m128i bytes = _mm_setzero_si128();
  for (size_t k = 0; k < count; k += 16) bytes = _mm_or_si128(bytes, _mm_or_si128(load(a + k), load(b + k)));
  const __m128i levels = _mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(0xC0)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(levels, _mm_setzero_si128())) != 0xFFFF;
}

namespace sse2 {

using namespace lanes::sse2;
constexpr size_t kInkLanes = 4;

inline V LoadQuads(const uint8_t* r0, const uint8_t* r1) {
  return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const V*>(r0)),
                            _mm_loadl_epi64(reinterpret_cast<const V*>(r1)));
}
// The alpha lane of each pixel of 16-bit channels in all four of its lanes.
inline V AlphaLanes(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
// Of each lane's four bytes (each below 4), the sum of values x levels x 85: one multiply-add for the even
// bytes and one for the odd.
inline V WeighedSums(V levels, V values) {
  const V evenBytes = Set1(0x00FF00FFu);
  return Mul16(Add32(Madd16(And(levels, evenBytes), And(values, evenBytes)),
                     Madd16(Srl16<8>(levels), Srl16<8>(values))),
               Set1(85));
}
// Of each lane's four bytes, their sum.
inline V LevelSums(V levels) {
  const V evenBytes = Set1(0x00FF00FFu);
  return Madd16(Add16(And(levels, evenBytes), Srl16<8>(levels)), Set1(0x00010001u));
}

#include "whiteboard/Composeink.inc"

}  // namespace sse2

QUILLORY_AVX2_BEGIN
namespace avx2 {

using namespace lanes::avx2;
constexpr size_t kInkLanes = 8;

// As the plain HasInk, 32 bytes of each row at a time where the count allows.
inline bool HasInk(const uint8_t* a, const uint8_t* b, size_t count) {
  if (count % 32 != 0) return quillory::HasInk(a, b, count);
  __m256i bytes = _mm256_setzero_si256();
  for (size_t k = 0; k < count; k += 32)
    bytes =
        _mm256_or_si256(bytes, _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k))));
  return _mm256_testz_si256(bytes, _mm256_set1_epi8(static_cast<char>(0xC0))) == 0;
}

inline V LoadQuads(const uint8_t* r0, const uint8_t* r1) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1));
  return _mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b));
}
inline V AlphaLanes(V a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF); }
// As the plain WeighedSums, each value looked up as value x 85 (which fits a byte) and multiplied by its
// level and added to its neighbour's in one step.
inline V WeighedSums(V levels, V values) {
  const V times85 = _mm256_setr_epi8(0, 85, static_cast<char>(170), static_cast<char>(255), 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 85, static_cast<char>(170), static_cast<char>(255),
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  return _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(times85, values), levels),
                           _mm256_set1_epi16(1));
}
inline V LevelSums(V levels) {
  return _mm256_madd_epi16(_mm256_maddubs_epi16(levels, _mm256_set1_epi8(1)), _mm256_set1_epi16(1));
}

#include "whiteboard/Composeink.inc"

// As the plain CopyPixels, in half the instructions.
void CopyPixels(uint32_t* dst, const uint32_t* src, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const V a = Load(src + i), b = Load(src + i + 8);
    Store(dst + i, a);
    Store(dst + i + 8, b);
  }
  std::memcpy(dst + i, src + i, (n - i) * sizeof(uint32_t));
}

}  // namespace avx2
QUILLORY_AVX2_END

EvenQuadsRow EvenQuadsLoop() {
  return pixel::SimdInUse() != pixel::Simd::kSse2 ? avx2::CopyEvenQuads : sse2::CopyEvenQuads;
}

CopyPixelsLoop CopyLoop() { return pixel::SimdInUse() != pixel::Simd::kSse2 ? avx2::CopyPixels : CopyPixels; }

#else

// The board pixels, then the ink eight pixels at a time: a group whose 32 ink bytes all lie below level 1
// leaves its pixels as they are.
void CopyEvenQuads(const EvenQuad& quads, const QuadRows& rows, const QuadRows&, uint32_t* pixels, size_t n) {
  constexpr uint64_t kLevels = 0xC0C0C0C0C0C0C0C0u;
  const uint8_t* r0 = rows.ink0;
  const uint8_t* r1 = rows.ink1;
  CopyPixels(pixels, rows.board, n);
  for (size_t i = 0; i < n; i += 8) {
    const uint8_t* a = r0 + 2 * i;
    const uint8_t* b = r1 + 2 * i;
    if (i + 8 <= n && ((Load8(a) | Load8(a + 8) | Load8(b) | Load8(b + 8)) & kLevels) == 0) continue;
    PutEvenQuadPixels(quads, a, b, pixels + i, std::min<size_t>(8, n - i));
  }
}

EvenQuadsRow EvenQuadsLoop() { return CopyEvenQuads; }

CopyPixelsLoop CopyLoop() { return CopyPixels; }

#endif

}  // namespace

TKRExeDM::InkSampling TKRExeDM::GetInkSampling() const {
  InkSampling s;
  if (BoardWidth <= 0 || BoardHeight <= 0) return s;
  const auto step = [](int64_t inkSide, int64_t viewSide, int64_t boardSide) {
    const double v = std::floor(static_cast<double>(inkSide) * kOne * static_cast<double>(viewSide) /
                                    (static_cast<double>(boardSide) * static_cast<double>(boardSide)) +
                                0.5);
    return static_cast<int64_t>(std::clamp(v, 0.0, 0x1p40));
  };
  s.stepX = step(ink.InkWidth, ViewRect.Width(), BoardWidth);
  s.stepY = step(ink.InkHeight, ViewRect.Height(), BoardHeight);
  s.offsetX = int64_t{ViewRect.left} * ink.InkWidth / BoardWidth;
  s.offsetY = int64_t{ViewRect.top} * ink.InkHeight / BoardHeight;
  s.scaled = ink.InkWidth != BoardWidth || ink.InkHeight != BoardHeight || ViewRect.Width() != BoardWidth ||
             ViewRect.Height() != BoardHeight;
  return s;
}

void TKRExeDM::DrawBoardAndInk(TImg& out, const InkSampling& s, const GridLines* grid, bool faces) const {
  const uint8_t* map = ink.ActiveInkMap;
  const int64_t W = ink.InkWidth, H = ink.InkHeight;
  const TRect& r = out.placeRect();
  const TRect& b = Board->placeRect();
  const size_t width = static_cast<size_t>(r.Width());
  const CopyPixelsLoop copyPixels = CopyLoop();
  const auto copyRow = [&](int32_t y) {
    uint32_t* row = out.Row(y - r.top);
    copyPixels(row, Board->Row(y - b.top) + (r.left - b.left), width);
    return row;
  };
  const auto blendGrid = [&](uint32_t* row, int32_t y) {
    if (grid != nullptr) grid->BlendRow(row, y - r.top);
  };
  const auto inChunks = [&](const auto& composeRow) {
    RunRowChunks(r.top, r.bottom, int64_t{r.Width()} * r.Height(), kComposeChunkRows,
                 [&](int32_t y0, int32_t y1) {
                   for (int32_t y = y0; y < y1; ++y) composeRow(y);
                   if (faces) DrawFaces(out, {r.left, y0, r.right, y1});
                 });
  };
  if (!s.scaled) {
    const TRect area = Intersect(r, {0, 0, ink.InkWidth, ink.InkHeight});
    inChunks([&](int32_t y) {
      uint32_t* row = copyRow(y);
      if (y >= area.top && y < area.bottom)
        ComposeInkSpan(map + y * W + area.left, row + (area.left - r.left),
                       static_cast<size_t>(area.Width()));
      blendGrid(row, y);
    });
    return;
  }
  // The columns' taps from window column x0 on, up to the first that reads past the map.
  std::vector<Tap> cols;
  int32_t x0 = r.left;
  for (int32_t x = r.left; x < r.right; ++x) {
    const Tap t = TapAt(x, s.stepX, s.offsetX, W);
    if (t.index >= W) break;
    if (t.index < 0)
      x0 = x + 1;
    else
      cols.push_back(t);
  }
  const size_t n = cols.size();
  // firstFrom[k]: the first tap whose highest ink column is at least cols[0].index + k, so that a stretch
  // without ink is passed over at once.
  const int64_t base = n != 0 ? cols[0].index : 0;
  const int64_t end = n != 0 ? std::min(W, cols[n - 1].index + 2) : 0;  // past the last column read
  std::vector<size_t> firstFrom(n != 0 ? static_cast<size_t>(end - base + 1) : 0);
  for (size_t k = 0, i = 0; k < firstFrom.size(); ++k) {
    while (i < n && cols[i].index + cols[i].pair < base + static_cast<int64_t>(k)) ++i;
    firstFrom[k] = i;
  }
  // At twice the window's size every window pixel is the even mean of its own 2 x 2 ink block.
  bool even = n != 0;
  for (size_t i = 0; even && i < n; ++i)
    even = cols[i].pair && cols[i].frac == 128 && cols[i].index == base + 2 * static_cast<int64_t>(i);
  const EvenQuad& quads = EvenQuads();
  const EvenQuadsRow copyEvenQuads = EvenQuadsLoop();
  // The ink of the window row that reads ink row t.index (and the next while t.pair).
  const auto composeInk = [&](uint32_t* row, const Tap& t) {
    const int32_t fy = t.frac;
    const uint8_t* r0 = map + t.index * W;
    const uint8_t* r1 = fy > 0 ? r0 + W : r0;
    uint32_t* pixels = row + (x0 - r.left);
    for (size_t i = 0; i < n;) {
      // The next eight ink columns of either row that hold a byte, from the first column still to read.
      const int64_t x = NextInked(r0, r1, cols[i].index, end);
      i = std::max(i, firstFrom[static_cast<size_t>(x - base)]);
      for (; i < n && cols[i].index < x + 8; ++i) {
        const int64_t at = cols[i].index;
        const int32_t fx = cols[i].frac;
        if ((r0[at] | r0[at + 1] | r1[at] | r1[at + 1]) == 0) continue;
        if (fx == 128 && fy == 128) {
          quads.Put(pixels[i], r0[at], r0[at + 1], r1[at], r1[at + 1]);
          continue;
        }
        Mix m;
        m.Add(r0[at], (256 - fx) * (256 - fy));
        if (fx > 0) m.Add(r0[at + 1], fx * (256 - fy));
        if (fy > 0) {
          m.Add(r1[at], (256 - fx) * fy);
          if (fx > 0) m.Add(r1[at + 1], fx * fy);
        }
        m.Put(pixels[i]);
      }
    }
  };
  const size_t lead = static_cast<size_t>(x0 - r.left);  // window columns left of the ink
  // The board and ink under window row y at tap t, or those of the row above the bottom where y or t lies
  // past it: the rows a few rows below are fetched ahead while this one is composed.
  const auto quadRows = [&](int32_t y, const Tap& t) {
    const int32_t boardRow = std::min(y, r.bottom - 1) - b.top;
    const int64_t inkRow = std::clamp<int64_t>(t.index, 0, H - 2);
    const uint8_t* r0 = map + inkRow * W + base;
    return QuadRows{Board->Row(boardRow) + (x0 - b.left), r0, r0 + W};
  };
  inChunks([&](int32_t y) {
    const Tap t = TapAt(y, s.stepY, s.offsetY, H);
    const bool inked = t.index >= 0 && t.index < H && n != 0;
    uint32_t* row;
    if (inked && even && t.frac == 128) {
      row = out.Row(y - r.top);
      const uint32_t* under = Board->Row(y - b.top) + (r.left - b.left);
      copyPixels(row, under, lead);
      copyEvenQuads(quads, quadRows(y, t), quadRows(y + kAhead, TapAt(y + kAhead, s.stepY, s.offsetY, H)),
                    row + lead, n);
      copyPixels(row + lead + n, under + lead + n, width - lead - n);
    } else {
      row = copyRow(y);
      if (inked) composeInk(row, t);
    }
    blendGrid(row, y);
  });
}

void TKRExeDM::ComposeToolOutline(TImg& out, const InkSampling& s) const {
  const uint8_t* mask = ink.CutMask.get();
  if (mask == nullptr) return;
  const int64_t W = ink.InkWidth, H = ink.InkHeight;
  const TRect& r = out.placeRect();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const int64_t row = y * s.stepY / kOne + s.offsetY;
    if (row >= H) break;
    if (row < 0) continue;
    uint32_t* pixels = out.Row(y - r.top) - r.left;
    for (int32_t x = r.left; x < r.right; ++x) {
      const int64_t col = x * s.stepX / kOne + s.offsetX;
      if (col >= W) break;
      if (col < 0) continue;
      const uint8_t d = mask[row * W + col];
      if (d < 64) continue;
      // The outline stays solid over anything visible.
      const bool visible = pixels[x] > 0x00FFFFFFu;
      ComposeInkPixel(pixels[x], d);
      if (visible) pixels[x] |= 0xFF000000u;
    }
  }
}

}  // namespace quillory
