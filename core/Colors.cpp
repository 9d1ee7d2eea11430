/*
 * Converts colours between packed RGB, packed HSV, byte-swapped colour values, the item index of a
 * colour combo box and the entries of a fixed palette. HsvToRgb alone keeps state, its last
 * conversion per thread, and ColorToRgb alone asks the UI host, for system colours. RgbToHsv calls
 * HsvToRgb to test whether the earlier HSV form still stands for the colour, so the rounding of
 * the two belongs together.
 */
#include "core/Colors.h"

#include <algorithm>

#include "platform/Uihost.h"

namespace quillory {
namespace {

uint32_t Rgb(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// The level of step `k` in a cube of levels step x `unit`, the top step kept at 255.
int32_t CubeLevel(int32_t k, int32_t steps, int32_t unit) { return k == steps - 1 ? 255 : k * unit; }

// The digits of `k` in base `steps` are the channel steps, red lowest: k = 5 with steps 3 and unit
// 128 has digits 2, 1, 0 and gives 0xFF8000.
uint32_t CubeColor(int32_t k, int32_t steps, int32_t unit) {
  return Rgb(CubeLevel(k % steps, steps, unit), CubeLevel(k / steps % steps, steps, unit),
             CubeLevel(k / (steps * steps) % steps, steps, unit));
}

}  // namespace

PackedHsv RgbToHsv(uint32_t rgb, PackedHsv previous) {
  if (previous != 0 && HsvToRgb(previous) == rgb) return previous;
  const int32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  const int32_t max = std::max({r, g, b});
  const int32_t min = std::min({r, g, b});
  const int32_t diff = max - min;
  const int32_t saturation = max == 0 ? static_cast<int32_t>(previous >> 8 & 0xFF) : diff * 255 / max;
  int32_t hue;
  // Grey has no hue of its own, and `diff` is 0 here, so the divisions below must not be reached.
  if (min == max) {
    hue = static_cast<int32_t>(previous >> 16);
  } else if (g == max) {
    hue = (b - r) * 600 / diff + 1200;
  } else if (b == max) {
    hue = (r - g) * 600 / diff + 2400;
  } else {
    hue = (g - b) * 600 / diff + (g < b ? 3600 : 0);
  }
  return static_cast<uint32_t>(hue) << 16 | static_cast<uint32_t>(saturation) << 8 |
         static_cast<uint32_t>(max);
}

uint32_t HsvToRgb(PackedHsv hsv) {
  thread_local PackedHsv lastHsv = 0;
  thread_local uint32_t lastRgb = 0;
  if (hsv == lastHsv) return lastRgb;
  const int32_t v = hsv & 0xFF, s = hsv >> 8 & 0xFF, h = static_cast<int32_t>(hsv >> 16);
  uint32_t rgb;
  if (s == 0) {
    rgb = Rgb(v, v, v);
  } else {
    const int32_t c = v * s / 255;
    const int32_t l = v - c;
    // Adding 300 rounds to nearest, which lets 0x00FF80 survive the round trip: RgbToHsv gives hue
    // 1501, and part(301) with c = 255 is 128 again.
    auto part = [c](int32_t distance) { return (c * distance + 300) / 600; };
    if (h < 600) {
      rgb = Rgb(v, l + part(h), l);
    } else if (h < 1200) {
      rgb = Rgb(l + part(1200 - h), v, l);
    } else if (h < 1800) {
      rgb = Rgb(l, v, l + part(h - 1200));
    } else if (h < 2400) {
      rgb = Rgb(l, l + part(2400 - h), v);
    } else if (h < 3000) {
      rgb = Rgb(l + part(h - 2400), l, v);
    } else {
      rgb = Rgb(v, l, l + part(3600 - h));
    }
  }
  lastHsv = hsv;
  lastRgb = rgb;
  return rgb;
}

uint32_t SwapRedBlue(uint32_t colour) {
  return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

uint32_t ColorToRgb(uint32_t colour) {
  if ((colour >> 24) == 0xFF) colour = platform::Ui().SystemColor(static_cast<int>(colour & 0xFFFFFF));
  return SwapRedBlue(colour);
}

int32_t ColorComboIndex(uint32_t colour) {
  int32_t index = 0;
  for (int byte = 0; byte < 3; ++byte) {
    const uint32_t value = colour >> (8 * byte) & 0xFF;
    if (value != 0 && value != 255) return 8;
    // Byte 0 sets bit 2 and byte 2 sets bit 0, so 0xFFFF00 gives 3, and BasicComboColor(3) gives
    // it back.
    if (value == 255) index |= 4 >> byte;
  }
  return index;
}

void SetColorComboIndex(ColorComboState& combo, uint32_t rgb) {
  combo.itemCount = std::max(combo.itemCount, 9);
  combo.tag = static_cast<int32_t>(rgb & 0xFFFFFF);
  combo.itemIndex = ColorComboIndex(rgb & 0xFFFFFF);
}

uint32_t BasicComboColor(int32_t item) {
  return (item & 1 ? 0xFF0000u : 0) | (item & 2 ? 0x00FF00u : 0) | (item & 4 ? 0x0000FFu : 0);
}

uint32_t PaletteIndexToColor(int32_t index) {
  if (index < 0 || index > 255) return 0;
  if (index < 8) return Rgb(index & 1 ? 255 : 0, index & 2 ? 255 : 0, index & 4 ? 255 : 0);
  // The ranges are full cubes: 27 entries from 8, 64 from 35, 125 from 99; the last 32 are greys
  // from 0 to 248.
  if (index < 35) return CubeColor(index - 8, 3, 128);
  if (index < 99) return CubeColor(index - 35, 4, 86);
  if (index < 224) return CubeColor(index - 99, 5, 64);
  const int32_t grey = (index - 224) * 8;
  return Rgb(grey, grey, grey);
}

}  // namespace quillory
