// The board window's text masks: each mask pixel from the ink of its 2 x 2 block of hand-built monochrome
// bitmaps, and the masks of real labels, of an empty text, of a negative height and of heights no label
// has.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Textengine.h"
#include "shell/Textmask.h"

namespace quillory::textmask_test {
namespace {

// A monochrome bitmap from rows of "X" (ink) and "." (none), `stride` bytes a row; the bytes past the
// pixels are filled with set bits, which are no pixels and must not count.
struct HandBitmap {
  HandBitmap(const std::vector<std::string>& rows, int32_t stride, bool inkSet)
      : bits(size_t(stride) * rows.size(), 0) {
    const auto width = static_cast<int32_t>(rows.front().size());
    for (size_t y = 0; y < rows.size(); ++y) {
      uint8_t* row = bits.data() + y * size_t(stride);
      std::fill(row, row + stride, uint8_t{0xFF});
      for (int32_t x = 0; x < width; ++x) {
        const bool ink = rows[y][size_t(x)] == 'X';
        const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
        if (ink == inkSet)
          row[x / 8] |= bit;
        else
          row[x / 8] &= static_cast<uint8_t>(~bit);
      }
    }
    surface = {bits.data(), stride, width, static_cast<int32_t>(rows.size()), inkSet};
  }
  std::vector<uint8_t> bits;
  platform::MonoSurface surface;
};

std::vector<uint32_t> Alphas(const TextMask& mask) {
  std::vector<uint32_t> alphas;
  for (const uint32_t word : mask.words) {
    EXPECT_EQ(word & 0xFFFFFFu, 0u) << "colour bits";
    alphas.push_back(word >> 24);
  }
  return alphas;
}

TEST(TextMaskTest, EachPixelCountsTheInkOfItsUpperAndLowerPair) {
  // Blocks left to right: none, one above (left or right), both above, one below, one in each pair,
  // three, four. Alpha is floor(255 a / 4) + floor(255 b / 4).
  const std::vector<std::string> rows = {
      "..X..XXX..X.XXXX",
      "........X.X.X.XX",
  };
  for (const bool inkSet : {true, false}) {
    const HandBitmap bitmap(rows, 4, inkSet);
    const TextMask mask = TextMaskFromBitmap(bitmap.surface, 8, 1);
    EXPECT_EQ(mask.width, 8);
    EXPECT_EQ(mask.height, 1);
    EXPECT_EQ(Alphas(mask), (std::vector<uint32_t>{0, 63, 63, 127, 63, 126, 190, 254})) << inkSet;
  }
}

TEST(TextMaskTest, RowsAndColumnsOfTheMaskReadTheirOwnBlocks) {
  const HandBitmap bitmap(
      {
          "XX....",
          "XX....",
          "....X.",
          "......",
      },
      1, true);
  const TextMask mask = TextMaskFromBitmap(bitmap.surface, 3, 2);
  EXPECT_EQ(mask.width, 3);
  EXPECT_EQ(mask.height, 2);
  EXPECT_EQ(Alphas(mask), (std::vector<uint32_t>{254, 0, 0, 0, 0, 63}));
}

TEST(TextMaskTest, ANegativeHeightGivesTheFixedBlock) {
  const TextMask mask = RenderTextMask("７", -1);
  ASSERT_EQ(mask.width, 50);
  ASSERT_EQ(mask.height, 50);
  ASSERT_EQ(mask.words.size(), 2500u);
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 50; ++x)
      ASSERT_EQ(mask.words[size_t(y * 50 + x)], y < 25 ? 0xFF808080u : 0xFFFFFF00u) << x << "," << y;
}

TEST(TextMaskTest, AnEmptyTextIsTheMaskOfOneBlank) {
  const TextMask empty = RenderTextMask("", 24), blank = RenderTextMask(" ", 24);
  EXPECT_EQ(empty.width, blank.width);
  EXPECT_EQ(empty.height, blank.height);
  EXPECT_EQ(empty.words, blank.words);
  EXPECT_GE(empty.width, 1);
  const std::vector<uint32_t> alphas = Alphas(empty);
  EXPECT_TRUE(std::all_of(alphas.begin(), alphas.end(), [](uint32_t a) { return a == 0; }));
}

TEST(TextMaskTest, ALabelIsMeasuredAtItsHeightAndInkedFromTwiceIt) {
  const platform::TextFont font{"ＭＳ ゴシック", 24};
  for (const std::string label : {"８", "≪", " -."}) {
    const TextMask mask = RenderTextMask(label, 24);
    EXPECT_EQ(mask.width, platform::TextWidth(font, label)) << label;
    EXPECT_EQ(mask.height, platform::FontMetrics(font).height) << label;
    ASSERT_EQ(mask.words.size(), size_t(mask.width) * size_t(mask.height)) << label;
    const std::vector<uint32_t> alphas = Alphas(mask);
    // Strokes two mask pixels wide or more give full blocks at twice the size.
    EXPECT_EQ(*std::max_element(alphas.begin(), alphas.end()), 254u) << label;
  }
}

TEST(TextMaskTest, HeightsNoLabelHasGiveABlankMaskOfAtLeastOnePixel) {
  for (const int32_t height : {0, 1 << 30, INT32_MAX}) {
    const TextMask mask = RenderTextMask("８", height);
    EXPECT_GE(mask.width, 1) << height;
    EXPECT_GE(mask.height, 1) << height;
    ASSERT_EQ(mask.words.size(), size_t(mask.width) * size_t(mask.height)) << height;
    const std::vector<uint32_t> alphas = Alphas(mask);
    EXPECT_TRUE(std::all_of(alphas.begin(), alphas.end(), [](uint32_t a) { return a == 0; })) << height;
  }
}

}  // namespace
}  // namespace quillory::textmask_test
