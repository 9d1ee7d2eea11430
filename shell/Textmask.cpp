/*
 * Text is drawn in one-bit ink at double size, then averaged down to smooth alpha. RenderTextMask
 * measures the line, draws it into a local bitmap and hands that to TextMaskFromBitmap. Sizes that
 * cannot be had fall back to BlankTextMask, so the size to use is the one in the returned mask.
 */
#include "shell/Textmask.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

namespace quillory {
namespace {

constexpr char kTextMaskFont[] = "ＭＳ ゴシック";
constexpr int32_t kBlockSide = 50;
// Far beyond any label; keeps a runaway height from asking for gigabytes.
constexpr int64_t kMaxMaskWords = int64_t{1} << 26;

// What a negative height asks for: grey over yellow.
TextMask FixedMaskBlock() {
  TextMask mask{std::vector<uint32_t>(size_t{kBlockSide} * kBlockSide), kBlockSide, kBlockSide};
  // Word 25 * 50 = 1250 starts row 25, so rows 0 to 24 are grey and 25 to 49 yellow.
  const auto half = mask.words.begin() + (kBlockSide / 2) * kBlockSide;
  std::fill(mask.words.begin(), half, 0xFF808080u);
  std::fill(half, mask.words.end(), 0xFFFFFF00u);
  return mask;
}

// A mask without ink of the size asked, or 1 x 1 when that size is empty or more than can be had.
TextMask BlankTextMask(int32_t width, int32_t height) {
  const TextMask least{std::vector<uint32_t>(1), 1, 1};
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxMaskWords) return least;
  try {
    return {std::vector<uint32_t>(size_t(width) * size_t(height)), width, height};
  } catch (const std::bad_alloc&) {
    return least;
  }
}

}  // namespace

TextMask TextMaskFromBitmap(const platform::MonoSurface& bitmap, int32_t width, int32_t height) {
  TextMask mask = BlankTextMask(width, height);
  // A size other than the one asked means the 1 x 1 fallback, which the loops below would write
  // past.
  if (mask.width != width || mask.height != height || bitmap.bits == nullptr) return mask;
  auto ink = [&bitmap](int32_t x, int32_t y) -> int32_t {
    if (x >= bitmap.width || y >= bitmap.height) return 0;
    const uint8_t byte = bitmap.bits[size_t(y) * size_t(bitmap.stride) + size_t(x / 8)];
    // The leftmost pixel is the high bit: x = 10 reads byte 1 with mask 0x20.
    return ((byte & (0x80 >> (x % 8))) != 0) == bitmap.inkSet ? 1 : 0;
  };
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t a = ink(2 * x, 2 * y) + ink(2 * x + 1, 2 * y);
      const int32_t b = ink(2 * x, 2 * y + 1) + ink(2 * x + 1, 2 * y + 1);
      // Each pair is rounded down by itself, so full ink gives 127 + 127 = 254, not 255.
      const auto alpha = static_cast<uint32_t>(255 * a / 4 + 255 * b / 4);
      mask.words[size_t(y) * size_t(width) + size_t(x)] = alpha << 24;
    }
  return mask;
}

TextMask RenderTextMask(const std::string& text, int32_t height) {
  if (height < 0) return FixedMaskBlock();
  const std::string line = text.empty() ? " " : text;
  const platform::TextFont font{kTextMaskFont, height};
  const int32_t w = std::max(platform::TextWidth(font, line), 1);
  const int32_t t = std::max(platform::FontMetrics(font).height, 1);
  // Beyond half the 32-bit range, doubling the height would overflow.
  if (height > INT32_MAX / 2 || int64_t{w} * t > kMaxMaskWords) return BlankTextMask(w, t);
  const platform::TextFont twice{kTextMaskFont, 2 * height};
  // Rows round up to whole bytes: w = 5 needs 10 bits, so 2 bytes.
  const int32_t stride = (2 * w + 7) / 8;
  std::vector<uint8_t> bits;
  try {
    bits.assign(size_t(stride) * size_t(2 * t), 0);
  } catch (const std::bad_alloc&) {
    return BlankTextMask(w, t);
  }
  platform::MonoSurface bitmap{bits.data(), stride, 2 * w, 2 * t, true};
  platform::DrawTextMono(bitmap, twice, 0, platform::FontMetrics(twice).ascent, line);
  return TextMaskFromBitmap(bitmap, w, t);
}

}  // namespace quillory
