/*
 * Checks TImg::DrawText against a reference built here. ExpectedCoverage draws the same line with
 * the text engine on a bitmap of twice the width and height, then folds each 2 x 2 block into one
 * pixel's alpha. The parameterised cases and the compositing test compare the image with that
 * reference, while the others check alpha limits and the cases that draw nothing. The reference
 * uses the text engine itself, so these tests cover sampling and blending, not glyph shapes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Img.h"
#include "platform/Textengine.h"
#include "shell/Services.h"

namespace quillory::imgtext_test {
namespace {

// The coverage image the text image rule gives for a line drawn by the text engine on a white bitmap
// of twice the size, at the pen position the rule names.
std::vector<uint32_t> ExpectedCoverage(int32_t w, int32_t h, const std::string& text, int32_t height,
                                       uint32_t colour, bool centred) {
  std::vector<uint32_t> bitmap(size_t(4) * w * h, 0xFFFFFFFFu);
  platform::TextSurface surface{bitmap.data(), 2 * w, 2 * h};
  const platform::TextFont font{"ＭＳゴシック", height};
  // Centring is done in doubled pixels, and a line wider than the bitmap starts at a negative x: a
  // width of 280 on a 90 pixel image gives (180 - 280) / 2 = -50.
  const int32_t x = centred ? (2 * w - platform::TextWidth(font, text)) / 2 : 0;
  // Integer division truncates toward zero, so height 36 puts the pen at y 7 and height -28 at y
  // -5.
  platform::DrawTextLine(surface, font, x, height * 7 / 36, text, 0x000000);
  std::vector<uint32_t> out(size_t(w) * h, 0);
  for (int32_t y = 0; y < 2 * h; ++y)
    for (int32_t bx = 0; bx < 2 * w; ++bx) {
      const uint32_t b = bitmap[size_t(y) * 2 * w + bx] & 0xFF;
      // Skipping untouched sub-pixels leaves an untouched pixel at 0, without the colour bits.
      if (b == 255) continue;
      uint32_t& p = out[size_t(y / 2) * w + bx / 2];
      // Alpha builds up over the block's four visits. Three black sub-pixels give 189, so 240 can
      // only be reached on the fourth and the sum never overflows the byte. A value of 252 adds 3
      // / 4 = 0, which stores the colour with alpha 0.
      uint32_t alpha = (p >> 24) + (255 - b) / 4;
      if (alpha >= 240) alpha = 255;
      p = alpha << 24 | colour;
    }
  return out;
}

std::vector<uint32_t> Pixels(const TImg& img) {
  return {img.pixels(), img.pixels() + size_t(img.width()) * img.height()};
}

struct TextCase {
  const char* name;
  std::string text;
  int32_t height;
  bool centred;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class DrawTextCase : public ::testing::TestWithParam<TextCase> {};

TEST_P(DrawTextCase, FollowsTheSamplingRule) {
  const TextCase& c = GetParam();
  TImg img(90, 24);
  img.DrawText(c.text, c.height, 0x123456, c.centred);
  std::vector<uint32_t> expected = ExpectedCoverage(90, 24, c.text, c.height, 0x123456, c.centred);
  // Over a transparent image the coverage shows as it is, but a coverage pixel of alpha 0 (one
  // sub-pixel barely touched) leaves the image's pixel alone.
  for (uint32_t& p : expected)
    if (p >> 24 == 0) p = 0;
  EXPECT_EQ(Pixels(img), expected);
  // Guards against a match between two blank images.
  EXPECT_FALSE(img.IsTransparent());
}

INSTANTIATE_TEST_SUITE_P(Img, DrawTextCase,
                         ::testing::Values(TextCase{"LatinFromTheLeft", "Ag", 36, false},
                                           TextCase{"LatinCentred", "Ag", 36, true},
                                           TextCase{"KanaCentred", "テキスト", 30, true},
                                           TextCase{"WiderThanTheImageCentred", "ＷＷＷＷＷＷＷ", 40, true},
                                           TextCase{"EmHeight", "Ab", -28, false}),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           // GoogleTest needs these names to be unique and free of spaces.
                           return std::string(info.param.name);
                         });

TEST(Imgtext, FullyCoveredPixelsBecomeOpaqueAndNoAlphaStopsBetween240And254) {
  // Four black sub-pixels give 4 x 63 = 252, which counts as opaque.
  TImg img(40, 20);
  img.DrawText("█", 36, 0xFF0000, false);
  int32_t opaque = 0;
  for (const uint32_t p : Pixels(img)) {
    const uint32_t alpha = p >> 24;
    EXPECT_TRUE(alpha < 240 || alpha == 255) << alpha;
    if (alpha > 0) {
      EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u);
    }
    opaque += alpha == 255;
  }
  // Without this, an image with nothing drawn would pass the loop.
  EXPECT_GT(opaque, 5 * 10);
}

TEST(Imgtext, CompositesOverTheImageFromItsTopLeft) {
  // The rectangle is 40 x 20 with a negative origin, so matching index k on both sides shows that
  // drawing starts at the top left pixel, not at coordinate (0, 0).
  auto img = TImg::CreateInRect(-20, -10, 20, 10);
  img->Fill(0xFF00FF00);
  img->DrawText("█", 36, 0x0000FF, true);
  const std::vector<uint32_t> coverage = ExpectedCoverage(40, 20, "█", 36, 0x0000FF, true);
  int32_t opaque = 0;
  for (size_t k = 0; k < coverage.size(); ++k) {
    const uint32_t alpha = coverage[k] >> 24;
    // Partly covered pixels are blends and are not compared.
    if (alpha == 0) {
      EXPECT_EQ(img->pixels()[k], 0xFF00FF00u) << k;
    } else if (alpha == 255) {
      EXPECT_EQ(img->pixels()[k], 0xFF0000FFu) << k;
    }
    opaque += alpha == 255;
  }
  EXPECT_GT(opaque, 0);
}

TEST(Imgtext, EmptyImagesEmptyTextAndThePlayerDrawNothing) {
  TImg empty;
  empty.DrawText("A", 20, 0, false);
  EXPECT_FALSE(empty.HasPixels());

  TImg img(20, 10);
  img.DrawText("", 20, 0, true);
  EXPECT_TRUE(img.IsTransparent());

  ModeFlags().player = true;
  img.DrawText("A", 20, 0, false);
  // The flag outlives this test, so it is cleared for those that run later.
  ModeFlags().player = false;
  EXPECT_TRUE(img.IsTransparent());
}

}  // namespace
}  // namespace quillory::imgtext_test
