#include "platform/Textengine.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillory::platform {
namespace {

TEST(Textengine, FontTableMapsWindowsNamesAndPassesOthersThrough) {
  EXPECT_EQ(FontFamilyFor("ＭＳ ゴシック"), "Noto Sans Mono CJK JP");
  EXPECT_EQ(FontFamilyFor("ＭＳゴシック"), "Noto Sans Mono CJK JP");
  EXPECT_EQ(FontFamilyFor("ＭＳ Ｐゴシック"), "Noto Sans CJK JP");
  EXPECT_EQ(FontFamilyFor("ＭＳ 明朝"), "Noto Serif CJK JP");
  EXPECT_EQ(FontFamilyFor("DejaVu Sans"), "DejaVu Sans");
}

TEST(Textengine, FixedPitchGothicHasHalfWidthLatinAndFullWidthKana) {
  // Only the fixed-pitch CJK face gives every Latin letter the same width and a kana twice that.
  const TextFont font{"ＭＳゴシック", -40};
  EXPECT_EQ(TextWidth(font, "i"), 20);
  EXPECT_EQ(TextWidth(font, "W"), 20);
  EXPECT_EQ(TextWidth(font, "あ"), 40);
  EXPECT_EQ(TextWidth(font, "iWあ"), 80);
  const TextFont proportional{"ＭＳ Ｐゴシック", -40};
  EXPECT_LT(TextWidth(proportional, "i"), TextWidth(proportional, "W"));
}

TEST(Textengine, PositiveHeightIsTheCellAndNegativeTheEm) {
  // The cell of the gothic face is taller than its em, so the same number as a cell height gives
  // smaller letters; zero gives no font at all.
  const int32_t em = TextWidth({"ＭＳゴシック", -60}, "あ");
  const int32_t cell = TextWidth({"ＭＳゴシック", 60}, "あ");
  EXPECT_EQ(em, 60);
  EXPECT_GT(cell, 30);
  EXPECT_LT(cell, 60);
  EXPECT_EQ(TextWidth({"ＭＳゴシック", 0}, "あ"), 0);
}

// Bounds of the pixels whose blue byte is below 255 on a white surface: left, top, right, bottom.
std::vector<int32_t> InkBounds(const std::vector<uint32_t>& pixels, int32_t w) {
  std::vector<int32_t> b = {w, 1 << 30, -1, -1};
  for (size_t i = 0; i < pixels.size(); ++i) {
    if ((pixels[i] & 0xFF) == 0xFF) continue;
    const auto x = static_cast<int32_t>(i % w), y = static_cast<int32_t>(i / w);
    b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
  }
  return b;
}

TEST(Textengine, DrawsBlackOntoWhiteWithinTheCellAndKeepsAlpha) {
  const int32_t w = 120, h = 60;
  std::vector<uint32_t> pixels(w * h, 0x12FFFFFFu);
  TextSurface surface{pixels.data(), w, h};
  // A full block covers its whole advance from the pen position (a full-width one in this face).
  DrawTextLine(surface, {"ＭＳゴシック", -40}, 10, 5, "█", 0x000000);
  const std::vector<int32_t> b = InkBounds(pixels, w);
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(b[2], 10 + 40);
  EXPECT_GE(b[1], 5);
  EXPECT_LE(b[3], 5 + 60);
  int32_t black = 0;
  for (uint32_t p : pixels) {
    EXPECT_EQ(p >> 24, 0x12u);
    EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);  // grey only
    black += (p & 0xFFFFFF) == 0;
  }
  EXPECT_GT(black, 40 * 30);
}

TEST(Textengine, ClipsAtEveryEdge) {
  const int32_t w = 16, h = 16;
  std::vector<uint32_t> pixels(w * h, 0xFFFFFFFFu);
  TextSurface surface{pixels.data(), w, h};
  for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{-30, -30}, {8, 8}, {-10, 4}, {4, -40}})
    DrawTextLine(surface, {"ＭＳゴシック", 80}, x, y, "あ█W", 0x000000);
  EXPECT_LT(InkBounds(pixels, w)[0], w);  // something landed, nothing outside was touched (ASan)
}

}  // namespace
}  // namespace quillory::platform
