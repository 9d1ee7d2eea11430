#include "shell/Layeredpixels.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <vector>

#include "core/Img.h"

namespace quillory {
namespace {

uint32_t AlphaOf(uint32_t pixel) { return pixel >> 24; }
uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

uint32_t* BitmapRow(QImage& bitmap, int32_t y) { return reinterpret_cast<uint32_t*>(bitmap.scanLine(y)); }
const uint32_t* BitmapRow(const QImage& bitmap, int32_t y) {
  return reinterpret_cast<const uint32_t*>(bitmap.constScanLine(y));
}

TRect BitmapRect(const QImage& bitmap) { return {0, 0, bitmap.width(), bitmap.height()}; }

// x / 255 truncated, exactly, for x up to 255 x 255.
uint32_t Div255(uint32_t x) { return (x + 1 + ((x + 1) >> 8)) >> 8; }

// One composed pixel as the layered picture holds it. Written without branches over selects, so that
// the compiler can take several pixels a step: red and blue are premultiplied in one product.
uint32_t LayeredPixel(uint32_t s, uint32_t empty, uint32_t maxAlpha, uint32_t alphaLow, uint32_t alphaHigh) {
  const uint32_t alpha = AlphaOf(s);
  const uint32_t a = alpha > alphaLow ? std::min(alpha, maxAlpha) : alphaHigh;
  uint32_t rb = (s & 0x00FF00FFu) * a + 0x00010001u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  const uint32_t g = Div255(Channel(s, 8) * a);
  const uint32_t premultiplied = a << 24 | rb | g << 8;
  const uint32_t kept = alpha == 255 && maxAlpha == 255 ? s : premultiplied;
  return alpha == 0 ? empty : kept;
}

// A row of composed pixels into the layered picture; any bit set in the answer tells a change. Made
// twice: AVX2 takes eight pixels a step where the processor has it.
[[gnu::target_clones("avx2", "default")]] uint32_t ComposeRow(const uint32_t* from, uint32_t* to,
                                                              int32_t count, const LayeredPixelRule& rule) {
  // The rule in locals: the stores into the picture cannot change them, so the loop keeps them in
  // registers.
  const uint32_t empty = rule.empty, maxAlpha = rule.maxAlpha, low = rule.alphaLow, high = rule.alphaHigh;
  uint32_t differs = 0;
  if (rule.colourKey) {
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t pixel = (from[i] & 0xFFFFFF) == kLayeredKeyColour ? 0 : from[i] | 0xFF000000u;
      differs |= to[i] ^ pixel;
      to[i] = pixel;
    }
    return differs;
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t pixel = LayeredPixel(from[i], empty, maxAlpha, low, high);
    differs |= to[i] ^ pixel;
    to[i] = pixel;
  }
  return differs;
}

// 255 x 2^32 / d rounded up, for d from 1 to 255: (v x factor) >> 32 is v x 255 / d exactly for every v
// up to 255, without a division per pixel.
const std::array<uint64_t, 256>& UncompositeFactors() {
  static const std::array<uint64_t, 256> factors = [] {
    std::array<uint64_t, 256> table{};
    for (uint64_t d = 1; d < table.size(); ++d) table[d] = (uint64_t{255} << 32) / d + 1;
    return table;
  }();
  return factors;
}

// The captured channel with the board's premultiplied share taken out, limited to 0..255; `factor` is
// that of 255 minus the board's alpha.
uint32_t Uncomposited(uint32_t s, uint32_t d, int shift, uint64_t factor) {
  const int32_t v = static_cast<int32_t>(Channel(s, shift)) - static_cast<int32_t>(Channel(d, shift));
  if (v <= 0) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(255, (static_cast<uint64_t>(v) * factor) >> 32));
}

bool BeyondNoise(uint32_t s, uint32_t b, int32_t margin) {
  for (const int shift : {0, 8, 16})
    if (std::abs(static_cast<int32_t>(Channel(s, shift)) - static_cast<int32_t>(Channel(b, shift))) > margin)
      return true;
  return false;
}

// The row's pixels with alpha as bits, 64 pixels a word (bit i of word k for pixel 64k + i), the bits
// past the row's end clear. Once for any processor, four pixels a step, and once with AVX2, eight.
void AlphaMaskRowSse2(const uint32_t* row, int32_t width, uint64_t* mask) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)), zero = _mm_setzero_si128();
  int32_t x = 0;
  for (; x + 64 <= width; x += 64) {
    uint64_t empty = 0;
    for (int32_t i = 0; i < 64; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + i));
      const __m128i none = _mm_cmpeq_epi32(_mm_and_si128(v, alpha), zero);
      empty |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(none))) << i;
    }
    mask[x / 64] = ~empty;
  }
  if (x == width) return;
  uint64_t bits = 0;
  for (int32_t i = 0; x + i < width; ++i) bits |= static_cast<uint64_t>(AlphaOf(row[x + i]) != 0) << i;
  mask[x / 64] = bits;
}

[[gnu::target("avx2")]] void AlphaMaskRowAvx2(const uint32_t* row, int32_t width, uint64_t* mask) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)), zero = _mm256_setzero_si256();
  int32_t x = 0;
  for (; x + 64 <= width; x += 64) {
    uint64_t empty = 0;
    for (int32_t i = 0; i < 64; i += 8) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x + i));
      const __m256i none = _mm256_cmpeq_epi32(_mm256_and_si256(v, alpha), zero);
      empty |= static_cast<uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(none))) << i;
    }
    mask[x / 64] = ~empty;
  }
  if (x < width) AlphaMaskRowSse2(row + x, width - x, mask + x / 64);
}

void AlphaMaskRow(const uint32_t* row, int32_t width, uint64_t* mask) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  (avx2 ? AlphaMaskRowAvx2 : AlphaMaskRowSse2)(row, width, mask);
}

// The columns where a row mask changes, left to right (a run starts at every even one and ends at the
// next), into `edges`, which has room for the row's width + 5; answers their count. A mask word has few
// changes on any page: four are written whether there or not, so that the loop rarely mispredicts.
int32_t MaskEdges(const std::vector<uint64_t>& mask, int32_t width, int32_t* edges) {
  int32_t count = 0;
  uint64_t carry = 0;  // the last bit of the word before
  for (size_t k = 0; k < mask.size(); ++k) {
    uint64_t changes = mask[k] ^ (mask[k] << 1 | carry);
    carry = mask[k] >> 63;
    const int32_t base = static_cast<int32_t>(k * 64);
    for (int32_t i = 0; i < 4; ++i) {
      edges[count] = base + std::countr_zero(changes);
      count += changes != 0 ? 1 : 0;
      changes &= changes - 1;
    }
    for (; changes != 0; changes &= changes - 1) edges[count++] = base + std::countr_zero(changes);
  }
  if (carry != 0) edges[count++] = width;
  return count;
}

// The runs of a row mask as rectangles from `top` to `bottom`.
void AddMaskRuns(const std::vector<uint64_t>& mask, int32_t width, int32_t top, int32_t bottom,
                 std::vector<int32_t>& edges, std::vector<QRect>& rects) {
  const int32_t count = MaskEdges(mask, width, edges.data());
  for (int32_t i = 0; i < count; i += 2)
    rects.emplace_back(edges[i], top, edges[i + 1] - edges[i], bottom - top);
}

}  // namespace

bool ComposeLayeredPixels(const TImg& image, const TRect& rect, const TRect& board,
                          const LayeredPixelRule& rule, QImage& bitmap) {
  if (!image.HasPixels() || bitmap.isNull()) return false;
  const TRect source{rect.left, rect.top, rect.left + image.width(), rect.top + image.height()};
  const TRect area = Intersect(Intersect(Intersect(rect, source), board), BitmapRect(bitmap));
  bool changed = false;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const uint32_t* from = image.Row(y - rect.top) + (area.left - rect.left);
    uint32_t* to = BitmapRow(bitmap, y) + area.left;
    if (ComposeRow(from, to, area.Width(), rule) != 0) changed = true;
  }
  return changed;
}

bool SwapEmptyPixels(QImage& bitmap, const TRect& board, uint32_t hit, bool on) {
  if (bitmap.isNull()) return false;
  const TRect area = Intersect(board, BitmapRect(bitmap));
  const uint32_t from = on ? 0 : hit, to = on ? hit : 0;
  bool changed = false;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint32_t* row = BitmapRow(bitmap, y);
    for (int32_t x = area.left; x < area.right; ++x)
      if (row[x] == from) {
        row[x] = to;
        changed = true;
      }
  }
  return changed;
}

bool LowerToHitPixel(QImage& bitmap, const TRect& area, uint32_t hit) {
  if (bitmap.isNull()) return false;
  const TRect inside = Intersect(area, BitmapRect(bitmap));
  bool changed = false;
  for (int32_t y = inside.top; y < inside.bottom; ++y) {
    uint32_t* row = BitmapRow(bitmap, y);
    for (int32_t x = inside.left; x < inside.right; ++x)
      if (row[x] > hit) {
        row[x] = hit;
        changed = true;
      }
  }
  return changed;
}

void UncompositeCapture(const QImage& bitmap, TImg& capture, int32_t x, int32_t y, int32_t mode,
                        uint32_t hit) {
  if (bitmap.isNull() || !capture.HasPixels()) return;
  const int32_t rows = std::min(capture.height(), bitmap.height() - y);
  const int32_t columns = std::min(capture.width(), bitmap.width() - x);
  const std::array<uint64_t, 256>& factors = UncompositeFactors();
  for (int32_t j = std::max(0, -y); j < rows; ++j) {
    const uint32_t* board = BitmapRow(bitmap, y + j) + x;
    uint32_t* row = capture.Row(j);
    uint32_t last = 0xFFFFFFFFu;
    for (int32_t i = std::max(0, -x); i < columns; ++i) {
      const uint32_t d = board[i], s = row[i];
      if (d <= hit) {
        last = mode == 1 ? s & 0xFFFFFF : s;
      } else if (AlphaOf(d) < 255) {
        const uint64_t factor = factors[255 - AlphaOf(d)];
        const uint32_t colour = Uncomposited(s, d, 16, factor) << 16 | Uncomposited(s, d, 8, factor) << 8 |
                                Uncomposited(s, d, 0, factor);
        last = (mode == 1 ? AlphaOf(d) << 24 : 0xFF000000u) | colour;
      }
      row[i] = last;
    }
  }
}

std::pair<int32_t, int32_t> DesktopBandRows(int32_t height, int32_t band) {
  if (band < 0 || band > 7) return {0, std::max(height, 0)};
  const int32_t h8 = (height + 7) / 8;
  if (band < 7) return {band * h8, std::max(0, std::min(h8, height - band * h8))};
  return {7 * h8, std::max(0, height - 7 * h8)};
}

bool MergeDesktopCapture(const TImg& capture, int32_t top, bool parked, TImg& background) {
  if (!capture.HasPixels() || !background.HasPixels()) return false;
  const int32_t rows = std::min(capture.height(), background.height() - top);
  const int32_t columns = std::min(capture.width(), background.width());
  bool changed = false;
  for (int32_t j = std::max(0, -top); j < rows; ++j) {
    const uint32_t* from = capture.Row(j);
    uint32_t* to = background.Row(top + j);
    for (int32_t i = 0; i < columns; ++i) {
      const uint32_t s = from[i], b = to[i];
      if ((s & 0xFFFFFF) == (b & 0xFFFFFF)) continue;
      if (!parked) {
        const uint32_t alpha = AlphaOf(s);
        if (alpha == 255 || !BeyondNoise(s, b, alpha >= 16 ? 12 : 4)) continue;
      }
      to[i] = s | 0xFF000000u;
      changed = true;
    }
  }
  return changed;
}

QRegion LayeredInputRegion(const QImage& bitmap) {
  // Rows with the same pixels with alpha share one band, so a board of large empty areas makes a small
  // region. A hatched page makes tens of thousands of rectangles: their buffer is kept from one call to
  // the next, since fresh memory for it costs more than finding them.
  static thread_local std::vector<QRect> rects;
  rects.clear();
  const int32_t width = bitmap.width();
  const size_t words = static_cast<size_t>(width + 63) / 64;
  std::vector<uint64_t> row(words), band(words);
  std::vector<int32_t> edges(static_cast<size_t>(width) + 5);
  int32_t bandTop = 0;
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    AlphaMaskRow(BitmapRow(bitmap, y), width, row.data());
    if (y > 0 && row == band) continue;
    AddMaskRuns(band, width, bandTop, y, edges, rects);
    band.swap(row);
    bandTop = y;
  }
  AddMaskRuns(band, width, bandTop, bitmap.height(), edges, rects);
  QRegion region;
  region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

}  // namespace quillory
