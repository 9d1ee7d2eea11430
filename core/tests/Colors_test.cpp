/*
 * Pins the exact integer results of the colour conversions, the colour combo and the fixed
 * palette. Packed HSV holds hue in tenths of a degree above bit 16, saturation in bits 8 to 15 and
 * value in the low byte. RGB to HSV also takes the previous HSV, because greys have no hue of
 * their own and black has no saturation either. The combo and palette tests are tables of inputs
 * and results, chosen mostly at the borders between ranges.
 */
#include "core/Colors.h"

#include <gtest/gtest.h>
#include <algorithm>

#include "tests/fakes/RecordingUiHost.h"

namespace quillory::colors_test {
namespace {

PackedHsv Hsv(uint32_t h, uint32_t s, uint32_t v) { return h << 16 | s << 8 | v; }

TEST(Hsv, ConvertsBothWays) {
  const struct {
    uint32_t rgb;
    PackedHsv hsv;
  } cases[] = {
      {0xFF0000, Hsv(0, 255, 255)},    {0xFFFF00, Hsv(600, 255, 255)},  {0x00FF00, Hsv(1200, 255, 255)},
      {0x00FFFF, Hsv(1800, 255, 255)}, {0x0000FF, Hsv(2400, 255, 255)}, {0xFF00FF, Hsv(3000, 255, 255)},
      {0x808080, Hsv(0, 0, 128)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RgbToHsv(c.rgb, 0), c.hsv) << std::hex << c.rgb;
    EXPECT_EQ(HsvToRgb(c.hsv), c.rgb) << std::hex << c.hsv;
  }
}

TEST(Hsv, IntegerStepsTruncateTowardZero) {
  // Chroma is 128 - 32 = 96, so hue is (64 - 32) x 600 / 96 = 200 and saturation 96 x 255 / 128 =
  // 191.25, cut to 191.
  EXPECT_EQ(RgbToHsv(0x804020, 0), Hsv(200, 191, 128));
  // The offset is added to blue's 2400, giving 2314; rounding down instead of toward zero would
  // give 2313.
  EXPECT_EQ(RgbToHsv(0x2040FF, 0), Hsv(2314, 223, 255));  // (32 - 64) x 600 / 223 = -86
  // The way back is not exact: 0x804020 returns as 0x804121, because saturation and chroma were
  // both cut.
  EXPECT_EQ(HsvToRgb(Hsv(200, 191, 128)), 0x804121u);     // chroma 95, lowest 33, green 33 + 32
}

TEST(Hsv, GreysAndBlackKeepThePreviousHueAndSaturation) {
  const PackedHsv previous = Hsv(1500, 100, 40);
  EXPECT_EQ(RgbToHsv(0x505050, previous), Hsv(1500, 0, 0x50));  // grey: hue kept
  EXPECT_EQ(RgbToHsv(0x000000, previous), Hsv(1500, 100, 0));   // black: saturation kept too
  // A previous value that still gives the colour is returned as it is.
  const PackedHsv blackWithHue = Hsv(900, 200, 0);
  EXPECT_EQ(RgbToHsv(0x000000, blackWithHue), blackWithHue);
  // Ties between the largest channels go to green, then blue.
  EXPECT_EQ(RgbToHsv(0x00FFFF, 0) >> 16, 1800u);
  // Taking red as the largest would give an offset of -600, while blue gives 2400 + 600 = 3000.
  EXPECT_EQ(RgbToHsv(0xFF00FF, 0) >> 16, 3000u);  // red and blue: blue
}

TEST(Colors, SwapsRedAndBlueAndResolvesSystemColours) {
  EXPECT_EQ(SwapRedBlue(0x7F123456), 0x563412u);
  testing::RecordingUiHost host;
  EXPECT_EQ(ColorToRgb(0x00563412), 0x123456u);
  // System colour 5 (window background) is white by default, 8 (window text) black.
  EXPECT_EQ(ColorToRgb(0xFF000005), 0xFFFFFFu);
  // A top byte of 0xFF marks the low byte as a system colour index instead of a colour.
  EXPECT_EQ(ColorToRgb(0xFF000008), 0x000000u);
}

TEST(Colors, ComboIndexOfBasicAndCustomColours) {
  // Red counts 1, green 2 and blue 4, so yellow is 3. Any channel other than 0 or 255 gives the
  // custom index 8, as 0xFF00FE does, and the top byte is ignored.
  const struct {
    uint32_t colour;
    int index;
  } cases[] = {
      {0x000000, 0}, {0xFF0000, 1}, {0x00FF00, 2}, {0xFFFF00, 3},   {0x0000FF, 4},
      {0xFFFFFF, 7}, {0x800000, 8}, {0xFF00FE, 8}, {0xAAFFFFFF, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(ColorComboIndex(c.colour), c.index) << std::hex << c.colour;
}

TEST(Colors, ColorComboTakesTheColourAndPadsToNineItems) {
  const struct {
    uint32_t rgb;
    int32_t countBefore, index, tag;
  } cases[] = {
      {0x00FFFF00, 0, 3, 0xFFFF00}, {0x7F0000FF, 4, 4, 0x0000FF}, {0x00123456, 12, 8, 0x123456},
  };
  for (const auto& c : cases) {
    ColorComboState combo{c.countBefore, -1, 0};
    SetColorComboIndex(combo, c.rgb);
    EXPECT_EQ(combo.itemCount, std::max(9, c.countBefore)) << std::hex << c.rgb;
    EXPECT_EQ(combo.itemIndex, c.index) << std::hex << c.rgb;
    EXPECT_EQ(combo.tag, c.tag) << std::hex << c.rgb;
    // Index 8 is the custom item, whose colour is held only in the tag, so the lookup is checked
    // for 0 to 7.
    if (c.index < 8) EXPECT_EQ(BasicComboColor(c.index), static_cast<uint32_t>(c.tag));
  }
}

TEST(Colors, FixedPalette) {
  // Black returns at 8, 35, 99 and 224, which makes blocks of 27, 64 and 125 entries, the cubes of
  // 3, 4 and 5 levels. From 224 on, greys rise by 8: 31 x 8 = 0xF8 at 255. Indices outside 0 to
  // 255 give 0.
  const struct {
    int index;
    uint32_t rgb;
  } cases[] = {
      {0, 0x000000},   {1, 0xFF0000},  {3, 0xFFFF00},   {6, 0x00FFFF},   {7, 0xFFFFFF},   {8, 0x000000},
      {9, 0x800000},   {10, 0xFF0000}, {34, 0xFFFFFF},  {35, 0x000000},  {36, 0x560000},  {38, 0xFF0000},
      {98, 0xFFFFFF},  {99, 0x000000}, {100, 0x400000}, {223, 0xFFFFFF}, {224, 0x000000}, {225, 0x080808},
      {255, 0xF8F8F8}, {256, 0},       {-1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PaletteIndexToColor(c.index), c.rgb) << c.index;
}

}  // namespace
}  // namespace quillory::colors_test
