#include "shell/Layeredpixels.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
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

// Four pixels from `p` on have no alpha.
bool FourEmpty(const uint32_t* p) {
  uint64_t a = 0, b = 0;
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, p + 2, sizeof b);
  return ((a | b) & 0xFF000000FF000000u) == 0;
}

// Whether no pixel of the row has alpha (0), some have (1) or all have (2): one pass over the row that
// AVX2 takes eight pixels a step where the processor has it.
[[gnu::target_clones("avx2", "default")]] int32_t RowAlphaKind(const uint32_t* row, int32_t width) {
  uint32_t any = 0, least = 255;
  for (int32_t x = 0; x < width; ++x) {
    any |= row[x];
    least = std::min(least, AlphaOf(row[x]));
  }
  return AlphaOf(any) == 0 ? 0 : least != 0 ? 2 : 1;
}

// The runs of pixels with alpha in one row, as (first, past the last) columns.
void AlphaRuns(const uint32_t* row, int32_t width, std::vector<std::pair<int32_t, int32_t>>& runs) {
  runs.clear();
  // Rows wholly empty or wholly taken are the common ones.
  const int32_t kind = RowAlphaKind(row, width);
  if (kind == 0) return;
  if (kind == 2) {
    runs.emplace_back(0, width);
    return;
  }
  for (int32_t x = 0; x < width;) {
    // Empty stretches go four pixels a step.
    while (x + 4 <= width && FourEmpty(row + x)) x += 4;
    while (x < width && AlphaOf(row[x]) == 0) ++x;
    const int32_t left = x;
    while (x < width && AlphaOf(row[x]) != 0) ++x;
    if (x > left) runs.emplace_back(left, x);
  }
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
  // Rows with the same runs share one band, so a board of large empty areas makes a small region. A
  // hatched page makes tens of thousands of rectangles: their buffer is kept from one call to the next,
  // since fresh memory for it costs more than finding them.
  static thread_local std::vector<QRect> rects;
  rects.clear();
  std::vector<std::pair<int32_t, int32_t>> runs, bandRuns;
  int32_t bandTop = 0;
  const auto closeBand = [&](int32_t bottom) {
    for (const auto& [left, right] : bandRuns)
      rects.emplace_back(left, bandTop, right - left, bottom - bandTop);
  };
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    AlphaRuns(BitmapRow(bitmap, y), bitmap.width(), runs);
    if (y > 0 && runs == bandRuns) continue;
    closeBand(y);
    bandRuns.swap(runs);
    bandTop = y;
  }
  closeBand(bitmap.height());
  QRegion region;
  region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

}  // namespace quillory
