#include "core/Compresscolor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "core/Img.h"

namespace quillory::compresscolor_test {
namespace {

// An image on (0, 0, w, h) with pixel (x, y) = f(x, y).
std::unique_ptr<TImg> Picture(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& f) {
  auto img = TImg::CreateInRect(0, 0, w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img->Row(y)[x] = f(x, y);
  return img;
}

// One row holding the pixels in order.
std::unique_ptr<TImg> Row(const std::vector<uint32_t>& pixels) {
  return Picture(int32_t(pixels.size()), 1, [&](int32_t x, int32_t) { return pixels[size_t(x)]; });
}

uint32_t Rgb(int32_t r, int32_t g, int32_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

uint32_t PaletteRgb(const Palette768& palette, int32_t entry) {
  return Rgb(palette[size_t(3 * entry)], palette[size_t(3 * entry + 1)], palette[size_t(3 * entry + 2)]);
}

std::vector<uint8_t> Map(TCompressColorF& reduction, const TImg& frame, bool transparent) {
  std::vector<uint8_t> indices(size_t(frame.width()) * size_t(frame.height()), 0xEE);
  reduction.MapPixels(frame, indices.data(), transparent);
  return indices;
}

// Parameterised cases are named, and printed, by their `name`.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// One frame's colours reduced to a palette (entries past the used ones would stay 0xAA if not cleared).
struct Reduced {
  Reduced(const TImg& frame, bool transparent) {
    palette.fill(0xAA);
    reduction.Init();
    reduction.AddColors(frame);
    entries = reduction.BuildPalette(palette, transparent);
  }

  TCompressColorF reduction;
  Palette768 palette;
  int32_t entries = 0;
};

int64_t TotalWeight(const TCompressColorF& reduction) {
  return std::accumulate(reduction.weights().begin(), reduction.weights().end(), int64_t{0});
}

TEST(Compresscolor, OneColourGivesBlackAndThatColour) {
  for (const bool transparent : {false, true}) {
    const Reduced r(*Picture(4, 4, [](int32_t, int32_t) { return 0xFF336699; }), transparent);
    const int32_t first = transparent ? 1 : 0;
    EXPECT_EQ(r.entries, first + 2) << transparent;
    EXPECT_EQ(r.reduction.colours(), (std::vector<uint32_t>{0, 0x336699}));
    EXPECT_EQ(r.reduction.weights(), (std::vector<int64_t>{0, 1}));  // one run, counted once
    EXPECT_EQ(PaletteRgb(r.palette, first), 0u);
    EXPECT_EQ(PaletteRgb(r.palette, first + 1), 0x336699u);
    EXPECT_EQ(PaletteRgb(r.palette, first + 2), 0u);  // unused entries are cleared
    EXPECT_EQ(PaletteRgb(r.palette, 255), 0u);
  }
}

TEST(Compresscolor, RunsAndAlternationsCountOncePerColour) {
  const uint32_t a = 0xFF0000FF, b = 0xFF00FF00, c = 0x00FF0000;  // alpha plays no part
  TCompressColorF reduction;
  reduction.Init();
  // A B A B A A A C A: the last A follows C and B, neither of which is A.
  reduction.AddColors(*Row({a, b, a, b, a, a, a, c, a}));
  EXPECT_EQ(reduction.colours(), (std::vector<uint32_t>{0x0000FF, 0x00FF00, 0xFF0000}));
  EXPECT_EQ(reduction.weights(), (std::vector<int64_t>{2, 1, 1}));
  // A second frame starts with no colour remembered.
  reduction.AddColors(*Row({b}));
  EXPECT_EQ(reduction.weights(), (std::vector<int64_t>{2, 2, 1}));
}

// 2049 distinct colours, each once: one too many, so precision drops until they fit; colours that
// coincide at the lower precision keep the sum of their weights.
struct DropCase {
  std::string name;
  uint32_t (*colour)(uint32_t i);
  int32_t dropBits;
  uint32_t lastKey;  // the one colour that merges with no other
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class CompresscolorDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(CompresscolorDrop, MergedKeysKeepAllTheirWeights) {
  const DropCase& c = GetParam();
  std::vector<uint32_t> pixels;
  for (uint32_t i = 0; i < 2049; ++i) pixels.push_back(0xFF000000 | c.colour(i));
  TCompressColorF reduction;
  reduction.Init();
  reduction.AddColors(*Row(pixels));
  EXPECT_EQ(reduction.dropBits(), c.dropBits);
  ASSERT_EQ(reduction.colours().size(), 513u);
  EXPECT_EQ(TotalWeight(reduction), 2049);
  // Pairs in blue and in green meet: four colours per key, wherever they stood in the sorted order.
  for (size_t i = 0; i + 1 < reduction.colours().size(); ++i)
    EXPECT_EQ(reduction.weights()[i], 4) << std::hex << reduction.colours()[i];
  EXPECT_EQ(reduction.colours().back(), c.lastKey);
  EXPECT_EQ(reduction.weights().back(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompresscolorDrop,
                         ::testing::Values(
                             // Green 0..8, blue 0..255: dropping one bit pairs both channels.
                             DropCase{"OneBitPairsGreenAndBlue", [](uint32_t i) { return i; }, 1, 0x000800},
                             // Every channel even: one bit merges nothing, so the precision drops by two.
                             DropCase{"EvenChannelsNeedTwoBits",
                                      [](uint32_t i) { return (i >> 7) * 2 << 8 | (i & 127) * 2; }, 2,
                                      0x002000}),
                         CaseName<DropCase>);

TEST(Compresscolor, ColoursAfterTheDropCountAtTheLowerPrecision) {
  std::vector<uint32_t> pixels;
  for (uint32_t i = 0; i < 2049; ++i) pixels.push_back(0xFF000000 | i);
  pixels.push_back(0xFF000003);  // at one bit dropped: key 0x000002, after 0x000800
  TCompressColorF reduction;
  reduction.Init();
  reduction.AddColors(*Row(pixels));
  ASSERT_EQ(reduction.dropBits(), 1);
  EXPECT_EQ(reduction.weights()[1], 5);
  EXPECT_EQ(TotalWeight(reduction), 2050);
}

// A 64 x 64 frame of 4096 colours whose channels each take the 16 values base + step x j.
std::unique_ptr<TImg> Cube(int32_t base, int32_t step) {
  return Picture(64, 64, [=](int32_t x, int32_t y) {
    const int32_t i = y * 64 + x;
    return 0xFF000000 | Rgb(base + step * (i >> 8), base + step * (i >> 4 & 15), base + step * (i & 15));
  });
}

struct ExpandCase {
  std::string name;
  int32_t base, step, dropBits;
  // kept channel value -> palette value: v x 255 / (256 - 2^dropBits), rounded, so the highest is 255
  std::vector<std::pair<int32_t, int32_t>> expanded;
};

void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.name; }

class CompresscolorExpand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(CompresscolorExpand, KeptValuesSpreadOverTheFullRange) {
  const ExpandCase& c = GetParam();
  const Reduced r(*Cube(c.base, c.step), false);
  ASSERT_EQ(r.reduction.dropBits(), c.dropBits);
  ASSERT_EQ(r.entries, 256);
  ASSERT_EQ(r.reduction.colours().size(), 256u);
  auto expand = [&](int32_t kept) {
    for (const auto& [from, to] : c.expanded)
      if (from == kept) return to;
    ADD_FAILURE() << "kept value " << kept << " is not one of the case";
    return -1;
  };
  for (int32_t i = 0; i < 256; ++i) {
    const uint32_t key = r.reduction.colours()[size_t(i)];
    const uint32_t want =
        Rgb(expand(int32_t(key >> 16 & 255)), expand(int32_t(key >> 8 & 255)), expand(int32_t(key & 255)));
    EXPECT_EQ(PaletteRgb(r.palette, i), want) << std::hex << key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompresscolorExpand,
    ::testing::Values(
        ExpandCase{
            "TwoBits",
            224,
            2,
            2,
            {{224, 227}, {228, 231}, {232, 235}, {236, 239}, {240, 243}, {244, 247}, {248, 251}, {252, 255}}},
        ExpandCase{
            "FourBits",
            128,
            8,
            4,
            {{128, 136}, {144, 153}, {160, 170}, {176, 187}, {192, 204}, {208, 221}, {224, 238}, {240, 255}}},
        ExpandCase{"FiveBits",
                   0,
                   16,
                   5,
                   {{0, 0}, {32, 36}, {64, 73}, {96, 109}, {128, 146}, {160, 182}, {192, 219}, {224, 255}}}),
    CaseName<ExpandCase>);

TEST(Compresscolor, ManyColoursGiveAtMost255PlusTheTransparentEntry) {
  uint32_t seed = 7;
  auto noise = Picture(64, 64, [&](int32_t x, int32_t) {
    seed = seed * 1664525 + 1013904223;
    return (x % 5 == 0 ? 0u : 0xFF000000u) | seed >> 8;
  });
  for (const bool transparent : {false, true}) {
    Reduced r(*noise, transparent);
    EXPECT_EQ(r.entries, 256) << transparent;
    EXPECT_EQ(r.reduction.colours().size(), transparent ? 255u : 256u);
    std::vector<uint8_t> indices(64 * 64);
    EXPECT_EQ(r.reduction.MapPixels(*noise, indices.data(), transparent), 256);
    if (!transparent) continue;
    for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(indices[size_t(x)] == 0, x % 5 == 0) << x;
  }
}

// 255 well-separated colours: red and green in steps of 32, blue in steps of 64, black left out.
std::vector<uint32_t> Grid(size_t count) {
  std::vector<uint32_t> grid;
  for (int32_t r = 0; r < 256; r += 32)
    for (int32_t g = 0; g < 256; g += 32)
      for (int32_t b = 0; b < 256; b += 64)
        if (r + g + b > 0 && grid.size() < count) grid.push_back(0xFF000000 | Rgb(r, g, b));
  return grid;
}

struct MergeCase {
  std::string name;
  size_t gridColours;
  bool transparent;
  int32_t weightA, weightB;  // of 0x111111 and 0x111112, one apart
  uint32_t kept, gone;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class CompresscolorMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(CompresscolorMerge, CheapestColourMergesIntoItsNearest) {
  const MergeCase& c = GetParam();
  std::vector<uint32_t> pixels = Grid(c.gridColours);
  const uint32_t a = 0xFF111111, b = 0xFF111112, spacer1 = pixels[0], spacer2 = pixels[1];
  for (int32_t i = 0; i < c.weightA; ++i) pixels.insert(pixels.end(), {a, spacer1, spacer2});
  for (int32_t i = 0; i < c.weightB; ++i) pixels.insert(pixels.end(), {b, spacer1, spacer2});
  TCompressColorF reduction;
  reduction.Init();
  reduction.AddColors(*Row(pixels));
  const int64_t total = TotalWeight(reduction);
  Palette768 palette;
  reduction.BuildPalette(palette, c.transparent);
  // Black (weight 0, cost 0) went first, then the cheaper of the close pair.
  const std::vector<uint32_t>& colours = reduction.colours();
  EXPECT_EQ(colours.size(), c.transparent ? 255u : 256u);
  EXPECT_EQ(std::find(colours.begin(), colours.end(), 0u), colours.end());
  EXPECT_EQ(std::find(colours.begin(), colours.end(), c.gone), colours.end());
  const auto kept = std::find(colours.begin(), colours.end(), c.kept);
  ASSERT_NE(kept, colours.end());
  EXPECT_EQ(reduction.weights()[size_t(kept - colours.begin())], c.weightA + c.weightB);
  EXPECT_EQ(TotalWeight(reduction), total);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompresscolorMerge,
                         ::testing::Values(
                             // Distance 1 times weight: 1 for A, 3 for B.
                             MergeCase{"LighterGoes", 255, false, 1, 3, 0x111112, 0x111111},
                             // Both cost 2: the later in key order goes.
                             MergeCase{"EqualCostsTheLaterGoes", 254, true, 2, 2, 0x111111, 0x111112}),
                         CaseName<MergeCase>);

TEST(Compresscolor, FewColoursMapExactlyAndTransparentPixelsToEntryZero) {
  // 0x000001 is in use, so the transparent entry takes the next free key, 0x000002.
  const std::vector<uint32_t> pixels = {0x00FFFFFF, 0xFF000001, 0xFFFF0000, 0x00000000,
                                        0xFF00FF00, 0xFF000001, 0x80FFFFFF, 0xFF00FF00};
  auto frame = Picture(4, 2, [&](int32_t x, int32_t y) { return pixels[size_t(y * 4 + x)]; });
  for (const bool transparent : {false, true}) {
    Reduced r(*frame, transparent);
    // Black added in front, black, 000001, 00FF00, FF0000, FFFFFF.
    EXPECT_EQ(r.entries, transparent ? 7 : 6);
    if (transparent) {
      EXPECT_EQ(PaletteRgb(r.palette, 0), 0x000002u);
    }
    std::vector<uint8_t> indices(8);
    EXPECT_EQ(r.reduction.MapPixels(*frame, indices.data(), transparent), r.entries);
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (transparent && pixels[i] >> 24 == 0) {
        EXPECT_EQ(indices[i], 0) << i;
      } else {
        EXPECT_LT(indices[i], r.entries);
        EXPECT_EQ(PaletteRgb(r.palette, indices[i]), pixels[i] & 0xFFFFFF) << transparent << " " << i;
      }
    }
  }
}

// Expected indices below come from a separate model of the mapping rules (error 3/8 right, 3/8 down,
// the rest down-right, divisions toward zero, the 6-bit cell cache).
TEST(Compresscolor, FlatColourBetweenTwoEntriesIsDitheredInAChequerboard) {
  Reduced r(*Row({0xFF404040, 0xFF808080}), false);
  ASSERT_EQ(r.entries, 3);
  const auto indices = Map(r.reduction, *Picture(4, 2, [](int32_t, int32_t) { return 0xFF606060; }), false);
  EXPECT_EQ(indices, (std::vector<uint8_t>{1, 2, 1, 2, 2, 1, 2, 1}));
}

TEST(Compresscolor, DiffusesAGradientOverFewColours) {
  Reduced r(*Row({0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}), false);
  ASSERT_EQ(r.entries, 5);
  auto gradient = Picture(8, 4, [](int32_t x, int32_t y) {
    return 0xFF000000 | Rgb(std::min(255, x * 32 + 16), y * 64 + 10, (x + y) * 20);
  });
  EXPECT_EQ(Map(r.reduction, *gradient, false),
            (std::vector<uint8_t>{0, 0, 0, 3, 0, 3, 3, 3, 0, 0, 3, 1, 4, 3, 1, 4,
                                  2, 2, 4, 2, 3, 1, 4, 4, 2, 1, 2, 4, 2, 4, 4, 3}));
}

TEST(Compresscolor, FinePrecisionLooksUpEachColourOfACell) {
  Reduced r(*Row({0xFF000022}), false);
  ASSERT_EQ(r.entries, 2);  // black, 0x000022
  // Blue 17 lies halfway (the first entry wins); 12 plus the carried 6 makes 18, in the same cell.
  EXPECT_EQ(Map(r.reduction, *Row({0xFF000011, 0xFF00000C}), false), (std::vector<uint8_t>{0, 1}));
}

TEST(Compresscolor, CoarsePrecisionSharesOneAnswerPerCellAcrossFrames) {
  // 256 groups of 8 colours that meet when two bits drop, and one more colour 16 away from black: 2049
  // colours, then 257 keys, of which the extra one merges into black.
  std::vector<uint32_t> pixels;
  for (int32_t r = 0; r < 256; r += 32)
    for (int32_t g = 0; g < 256; g += 32)
      for (int32_t b = 0; b < 256; b += 64)
        for (int32_t d = 0; d < 8; ++d)
          pixels.push_back(0xFF000000 | Rgb(r + (d & 4) / 2, g + (d & 2), b + (d & 1) * 2));
  pixels.push_back(0xFF040000);
  Reduced r(*Row(pixels), false);
  ASSERT_EQ(r.reduction.dropBits(), 2);
  ASSERT_EQ(r.entries, 256);
  EXPECT_EQ(r.reduction.colours()[0], 0u);
  EXPECT_EQ(r.reduction.weights()[0], 9);
  // Red 16 is halfway between 0 and 32 (black wins); 11 plus the carried 6 makes 17, nearer 32 (entry
  // 32), but lands in the cell already answered.
  EXPECT_EQ(Map(r.reduction, *Row({0xFF100000, 0xFF0B0000}), false), (std::vector<uint8_t>{0, 0}));
  auto gradient = Picture(
      8, 4, [](int32_t x, int32_t y) { return 0xFF000000 | Rgb(x * 30 + 1, y * 50 + 3, x * y * 9 + 2); });
  EXPECT_EQ(Map(r.reduction, *gradient, false),
            (std::vector<uint8_t>{0,  32, 64, 96,  128, 160, 192, 192, 8,  40, 72, 105, 136, 137, 169, 233,
                                  12, 44, 77, 109, 109, 174, 206, 238, 20, 53, 85, 117, 150, 182, 182, 247}));
}

TEST(Compresscolor, ImagesWithoutPixelsAddAndMapNothing) {
  TCompressColorF reduction;
  reduction.Init();
  TImg empty;
  reduction.AddColors(empty);
  EXPECT_TRUE(reduction.colours().empty());
  Palette768 palette;
  EXPECT_EQ(reduction.BuildPalette(palette, true), 2);  // the transparent entry and black
  EXPECT_EQ(reduction.MapPixels(empty, nullptr, true), 2);
  reduction.Release();
  EXPECT_TRUE(reduction.colours().empty());
}

}  // namespace
}  // namespace quillory::compresscolor_test
