// Recolouring and transparency of pictures: means to the nearest value, the hue/saturation/brightness
// shift from a working copy, the one-colour mode, the hue wrap, and the alpha offset searches.
#include <gtest/gtest.h>

#include <vector>

#include "core/Colors.h"
#include "dialogs/Colorrecolor.h"

namespace quillory::colorrecolor_test {
namespace {

// Checks the pixel arithmetic behind the colour chooser on plain vectors of 0xAARRGGBB values,
// with no dialog or part involved. RecolorPixels and ApplyAlphaOffset read a source vector and
// write a second one of the same size, so a test can fill the two differently and see which of
// them a channel came from. Alpha changes take two steps: SearchAlphaOffset turns a count of
// alphas and a wanted mean into one offset, which is then added to the pixels and clamped.
// Expected colours are built from packed HSV values that hold the hue above bit 16, on a circle of
// 3600.
uint32_t Hue(uint32_t rgb) { return RgbToHsv(rgb, 0) >> 16; }

// Mixes opaque, partly transparent and wholly transparent pixels with a grey and pure primaries,
// so one picture meets the alpha handling and the HSV conversion at both zero and full saturation.
std::vector<uint32_t> Picture() {
  return {0xFF204060, 0x80C03010, 0xFF10E050, 0x00FFFFFF, 0x40808080, 0xFFFF0000, 0xFF0000FF, 0x7F336699};
}

TEST(ColourMeans, RoundToTheNearestValueWithoutOverflowingAChannel) {
  // One white pixel: a mean of (sum + 128) / n would give 383 and spill into the next channel.
  const std::vector<uint32_t> white = {0xFFFFFFFF};
  EXPECT_EQ(MeanVisibleColor(white), 0xFFFFFFu);
  // The transparent white pixel must stay out of the mean: counted in, it would raise blue to (1 +
  // 2 + 255 + 1) / 3 = 86.
  const std::vector<uint32_t> two = {0xFF000001, 0xFF000002, 0x00FFFFFF};
  EXPECT_EQ(MeanVisibleColor(two), 0x000002u) << "(3 + 1) / 2 over the visible ones";
  const std::vector<uint32_t> none = {0x00123456, 0x00FFFFFF};
  EXPECT_EQ(MeanVisibleColor(none), 0x123456u) << "the first pixel when none is visible";
  EXPECT_EQ(MeanVisibleColor({}), 0u);
  const std::vector<uint32_t> alphas = {0x01000000, 0x02000000};
  EXPECT_EQ(MeanAlpha(alphas), 2) << "(3 + 1) / 2";
}

TEST(Recolour, PickingTheMeanGivesEachPixelItsOwnColourThroughHsv) {
  const std::vector<uint32_t> source = Picture();
  std::vector<uint32_t> stored = source;
  const uint32_t mean = MeanVisibleColor(source);
  // With the same colour as start and goal the shift is zero, yet the pixels still pass through
  // HSV and back. The expected value below therefore takes the same round trip instead of being
  // the source pixel.
  ASSERT_TRUE(RecolorPixels(source, stored, mean, mean, false));
  const PackedHsv hf = RgbToHsv(mean, 0);
  for (size_t i = 0; i < source.size(); ++i) {
    EXPECT_EQ(stored[i] & 0xFFFFFF, HsvToRgb(RgbToHsv(source[i] & 0xFFFFFF, hf))) << i;
    EXPECT_EQ(stored[i] >> 24, source[i] >> 24) << "alphas kept";
  }
}

TEST(Recolour, StoredAlphasStayAndColoursComeFromTheWorkingCopy) {
  const std::vector<uint32_t> source = {0xFF00FF00, 0xFF00FF00};
  // These colours differ from the working copy on purpose: 0x10FF0000 can come out only if the
  // alpha is read here and the green that turns red is read from source.
  std::vector<uint32_t> stored = {0x10123456, 0x20ABCDEF};
  ASSERT_TRUE(RecolorPixels(source, stored, 0x00FF00, 0xFF0000, false));
  EXPECT_EQ(stored[0], 0x10FF0000u);
  EXPECT_EQ(stored[1], 0x20FF0000u);
}

TEST(Recolour, OneColourGivesEveryPixelThePickedHue) {
  const std::vector<uint32_t> source = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF804020};
  std::vector<uint32_t> stored = source;
  // A plain shift from red to yellow is +600 and would keep the hues apart, with red at 600 but
  // green at 1200 + 600 = 1800. In this mode both must end at 600.
  ASSERT_TRUE(RecolorPixels(source, stored, 0xFF0000, 0xFFFF00, true));
  for (const uint32_t p : stored) EXPECT_EQ(Hue(p & 0xFFFFFF), Hue(0xFFFF00)) << std::hex << p;
}

TEST(Recolour, AHueShiftPastTheCircleWrapsToItsStart) {
  // From blue-magenta (hue 3000) to yellow (600): -2400; a pixel at hue 100 lands at 1300.
  const uint32_t from = HsvToRgb(3000u << 16 | 255u << 8 | 255u);
  const uint32_t to = HsvToRgb(600u << 16 | 255u << 8 | 255u);
  const uint32_t pixel = HsvToRgb(100u << 16 | 255u << 8 | 255u);
  EXPECT_EQ(RecolorOne(pixel, from, to, false), HsvToRgb(1300u << 16 | 255u << 8 | 255u));
  // And the other way: 3000 - 600 = +2400; hue 1500 lands at 3900 - 3600 = 300.
  const uint32_t green = HsvToRgb(1500u << 16 | 255u << 8 | 255u);
  EXPECT_EQ(RecolorOne(green, to, from, false), HsvToRgb(300u << 16 | 255u << 8 | 255u));
}

TEST(Recolour, ShardsGiveTheSameBytesAsOneWalk) {
  std::vector<uint32_t> source(300000);
  uint32_t seed = 12345;
  for (uint32_t& p : source) {
    seed = seed * 1103515245u + 12345u;
    p = seed;
    // When bit 8 of the seed is set the pixel repeats its left neighbour, which gives runs of
    // equal colours. Pixel 0 has no neighbour and copies itself.
    if (seed & 0x100) p = source[&p - source.data() > 0 ? static_cast<size_t>(&p - source.data() - 1) : 0];
  }
  std::vector<uint32_t> one = source, many = source;
  ASSERT_TRUE(RecolorPixels(source, one, 0x336699, 0xCC3300, false, 1));
  ASSERT_TRUE(RecolorPixels(source, many, 0x336699, 0xCC3300, false, 4));
  EXPECT_EQ(one, many);
}

TEST(Recolour, APictureOfAnotherSizeOrNoPixelsIsLeftAlone) {
  const std::vector<uint32_t> source = {0xFF00FF00, 0xFF00FF00};
  std::vector<uint32_t> stored = {0xFF123456};
  EXPECT_FALSE(RecolorPixels(source, stored, 0, 0xFF0000, false));
  EXPECT_EQ(stored[0], 0xFF123456u);
  std::vector<uint32_t> empty;
  // Equal sizes are not enough for true: with nothing to recolour the answer is false as well.
  EXPECT_FALSE(RecolorPixels(empty, empty, 0, 0xFF0000, false));
  std::vector<uint32_t> longer = {0x80000000, 0x80000000};
  EXPECT_FALSE(ApplyAlphaOffset(stored, longer, 10));
  EXPECT_EQ(longer[0], 0x80000000u);
}

TEST(AlphaSearch, MeanZeroKeepsFormerlyVisiblePixelsAtTheMinimumAndTransparentOnesAtZero) {
  const std::vector<uint32_t> working = {0xFF000000, 0x80112233, 0x00FFFFFF, 0x01000000};
  // The opening mean counts the transparent pixel too: (255 + 128 + 0 + 1 + 2) / 4 = 96.
  const int32_t opening = MeanAlpha(working);
  const int32_t offset = SearchAlphaOffset(CountPixelAlphas(working), 0, opening);
  std::vector<uint32_t> stored = working;
  ASSERT_TRUE(ApplyAlphaOffset(working, stored, offset));
  EXPECT_EQ(stored[0] >> 24, static_cast<uint32_t>(kMinVisibleAlpha));
  EXPECT_EQ(stored[1] >> 24, static_cast<uint32_t>(kMinVisibleAlpha));
  EXPECT_EQ(stored[1] & 0xFFFFFF, 0x112233u) << "colours stay";
  EXPECT_EQ(stored[2] >> 24, 0u);
  // Alpha 1 already counts as visible, so this pixel ends at the minimum while its neighbour with
  // alpha 0 stays at 0.
  EXPECT_EQ(stored[3] >> 24, static_cast<uint32_t>(kMinVisibleAlpha));
}

TEST(AlphaSearch, ReachesTheWantedMeanFromEitherSide) {
  const std::vector<uint32_t> half(64, 0x80FFFFFF);
  const int32_t up = SearchAlphaOffset(CountPixelAlphas(half), 255, 128);
  // From 128 it takes at least +127 to reach 255, and a larger offset clamps to the same result,
  // so a range is accepted.
  EXPECT_GE(up, 127);
  EXPECT_LE(up, 255);
  std::vector<uint32_t> stored = half;
  ApplyAlphaOffset(half, stored, up);
  EXPECT_EQ(MeanAlpha(stored), 255);
  for (int32_t wanted : {0, 1, 50, 128, 200}) {
    const int32_t offset = SearchAlphaOffset(CountPixelAlphas(half), wanted, 128);
    std::vector<int32_t> clamped;
    int64_t sum = 0;
    // The sum is clamped by hand because ApplyAlphaOffset holds visible pixels at
    // kMinVisibleAlpha, which would hide whether the search itself hit a mean of 0 or 1.
    for (const uint32_t p : half) sum += std::clamp(static_cast<int32_t>(p >> 24) + offset, 0, 255);
    EXPECT_EQ((sum + 32) / 64, wanted) << wanted;
  }
  const std::vector<int32_t> parts = {255, 100, 0};
  // Clamping makes the plain difference wrong here. The mean starts at 356 / 3 = 118, and 50 - 118
  // = -68 would give 187 + 32 + 0 and a mean of 73. An offset near -105 is needed: 150 + 0 + 0
  // gives 50.
  const int32_t offset = SearchAlphaOffset(CountAlphas(parts), 50, (355 + 1) / 3);
  int32_t sum = 0;
  for (const int32_t a : parts) sum += std::clamp(a + offset, 0, 255);
  EXPECT_EQ((sum + 1) / 3, 50);
}

}  // namespace
}  // namespace quillory::colorrecolor_test
