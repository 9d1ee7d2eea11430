#include "shell/Layeredpixels.h"

#include <algorithm>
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

// One composed pixel as the layered picture holds it.
uint32_t LayeredPixel(uint32_t s, const LayeredPixelRule& rule) {
  if (rule.colourKey) return (s & 0xFFFFFF) == kLayeredKeyColour ? 0 : s | 0xFF000000u;
  const uint32_t alpha = AlphaOf(s);
  if (alpha == 0) return rule.empty;
  if (alpha == 255 && rule.maxAlpha == 255) return s;
  const uint32_t a = alpha > rule.alphaLow ? std::min(alpha, rule.maxAlpha) : rule.alphaHigh;
  return a << 24 | (Channel(s, 16) * a / 255) << 16 | (Channel(s, 8) * a / 255) << 8 |
         Channel(s, 0) * a / 255;
}

// The captured channel with the board's premultiplied share taken out, limited to 0..255.
uint32_t Uncomposited(uint32_t s, uint32_t d, int shift) {
  const int32_t value = (static_cast<int32_t>(Channel(s, shift)) - static_cast<int32_t>(Channel(d, shift))) *
                        255 / (255 - static_cast<int32_t>(AlphaOf(d)));
  return static_cast<uint32_t>(std::clamp(value, 0, 255));
}

bool BeyondNoise(uint32_t s, uint32_t b, int32_t margin) {
  for (const int shift : {0, 8, 16})
    if (std::abs(static_cast<int32_t>(Channel(s, shift)) - static_cast<int32_t>(Channel(b, shift))) > margin)
      return true;
  return false;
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
    for (int32_t i = 0; i < area.Width(); ++i) {
      const uint32_t pixel = LayeredPixel(from[i], rule);
      if (to[i] == pixel) continue;
      to[i] = pixel;
      changed = true;
    }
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
  for (int32_t j = std::max(0, -y); j < rows; ++j) {
    const uint32_t* board = BitmapRow(bitmap, y + j) + x;
    uint32_t* row = capture.Row(j);
    uint32_t last = 0xFFFFFFFFu;
    for (int32_t i = std::max(0, -x); i < columns; ++i) {
      const uint32_t d = board[i], s = row[i];
      if (d <= hit) {
        last = mode == 1 ? s & 0xFFFFFF : s;
      } else if (AlphaOf(d) < 255) {
        const uint32_t colour =
            Uncomposited(s, d, 16) << 16 | Uncomposited(s, d, 8) << 8 | Uncomposited(s, d, 0);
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
  // Rows with the same runs share one band, so a board of large empty areas makes a small region.
  std::vector<QRect> rects;
  std::vector<std::pair<int32_t, int32_t>> runs, bandRuns;
  int32_t bandTop = 0;
  const auto closeBand = [&](int32_t bottom) {
    for (const auto& [left, right] : bandRuns)
      rects.emplace_back(left, bandTop, right - left, bottom - bandTop);
  };
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    runs.clear();
    const uint32_t* row = BitmapRow(bitmap, y);
    for (int32_t x = 0; x < bitmap.width();) {
      if (AlphaOf(row[x]) == 0) {
        ++x;
        continue;
      }
      const int32_t left = x;
      while (x < bitmap.width() && AlphaOf(row[x]) != 0) ++x;
      runs.emplace_back(left, x);
    }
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
