#include "journal/Inkresample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillory::inkresample_test {
namespace {

using Plane = std::vector<uint8_t>;

// The rule written out literally, one pixel at a time, with plain divisions.
uint8_t Literal(const Plane& src, int32_t w, int32_t h, int32_t W, int32_t H, int32_t i, int32_t j) {
  const int64_t r = int64_t{h} * i / H;
  const int64_t fy = int64_t{h} * i * 16 / H - 16 * r;
  const int64_t c = int64_t{w} * j / W;
  const int64_t fx = int64_t{w} * j * 16 / W - 16 * c;
  const bool right = c + 1 >= w, below = r + 1 >= h;
  const auto at = [&](int64_t y, int64_t x) { return static_cast<int64_t>(src[y * w + x]); };
  const int64_t tl = at(r, c);
  const int64_t tr = right ? tl : at(r, c + 1);
  const int64_t bl = below ? tl : at(r + 1, c);
  const int64_t br = right && below ? tl : right ? bl : below ? tr : at(r + 1, c + 1);
  if (tl < 64 && tr < 64 && bl < 64 && br < 64) return 0;
  struct Row {
    int64_t n, blue, green, red;
  };
  const auto row = [&](int64_t p, int64_t q) {
    const int64_t a = (16 - fx) * (p / 64), b = fx * (q / 64), n = a + b;
    if (n == 0) return Row{0, 0, 0, 0};
    return Row{n, (a * (p & 0x30) + b * (q & 0x30)) / n, 4 * (a * (p & 0x0C) + b * (q & 0x0C)) / n,
               16 * (a * (p & 3) + b * (q & 3)) / n};
  };
  const Row top = row(tl, tr), bottom = row(bl, br);
  const int64_t n1 = top.n * (16 - fy), n2 = bottom.n * fy, s = n1 + n2;
  const auto mix = [&](int64_t t, int64_t u) { return s == 0 ? 0 : (n1 * t + n2 * u) / s; };
  const int64_t alpha = ((s / 16 + 8) / 16) & 3;
  return static_cast<uint8_t>(alpha << 6 | ((mix(top.blue, bottom.blue) + 8) & 0xF0) |
                              ((mix(top.green, bottom.green) + 8) / 16) << 2 |
                              (mix(top.red, bottom.red) + 8) / 16);
}

Plane RandomPlane(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 random(seed);
  Plane plane(static_cast<size_t>(w) * h);
  // Half the pixels empty (their colour bits must not count), the rest any ink byte.
  for (uint8_t& p : plane) p = static_cast<uint8_t>(random() % 2 ? random() % 64 : random() % 256);
  return plane;
}

struct SizeCase {
  std::string name;
  int32_t w, h, W, H;
};

class InkResampleSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(InkResampleSizes, WholePlaneMatchesTheRulePixelByPixel) {
  const SizeCase& s = GetParam();
  const Plane src = RandomPlane(s.w, s.h, static_cast<uint32_t>(s.w * 131 + s.H));
  Plane dst(static_cast<size_t>(s.W) * s.H, 0xEE);
  ResampleInk2Bit(src.data(), s.w, s.h, dst.data(), s.W, s.H);
  for (int32_t i = 0; i < s.H; ++i)
    for (int32_t j = 0; j < s.W; ++j) {
      const uint8_t want = Literal(src, s.w, s.h, s.W, s.H, i, j);
      ASSERT_EQ(dst[static_cast<size_t>(i) * s.W + j], want) << "row " << i << " column " << j;
      ASSERT_EQ(SampleInk2Bit(src.data(), s.w, InkSourcePos(s.w, s.h, s.W, s.H, i, j)), want);
    }
}

TEST_P(InkResampleSizes, MaskMarksWhereAnyOfTheFourSourcesIsMarked) {
  const SizeCase& s = GetParam();
  Plane marks(static_cast<size_t>(s.w) * s.h, 0);
  marks[static_cast<size_t>(s.h / 2) * s.w + s.w / 2] = 7;
  marks.back() = 1;  // the bottom-right corner: clamped neighbours
  Plane dst(static_cast<size_t>(s.W) * s.H, 0xEE);
  ResampleInkMask(marks.data(), s.w, s.h, dst.data(), s.W, s.H);
  for (int32_t i = 0; i < s.H; ++i)
    for (int32_t j = 0; j < s.W; ++j) {
      const InkSamplePos at = InkSourcePos(s.w, s.h, s.W, s.H, i, j);
      const auto m = [&](int32_t r, int32_t c) { return marks[static_cast<size_t>(r) * s.w + c] != 0; };
      const bool any = m(at.r, at.c) || m(at.r, at.c1) || m(at.r1, at.c) || m(at.r1, at.c1);
      ASSERT_EQ(dst[static_cast<size_t>(i) * s.W + j], any ? 1 : 0) << "row " << i << " column " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, InkResampleSizes,
                         ::testing::Values(SizeCase{"Double", 16, 12, 32, 24}, SizeCase{"Half", 32, 24, 16, 12},
                                         SizeCase{"Same", 9, 7, 9, 7}, SizeCase{"UnevenUp", 7, 5, 23, 17},
                                         SizeCase{"UnevenDown", 23, 17, 7, 5},
                                         SizeCase{"OneRow", 9, 1, 20, 3}, SizeCase{"OnePixel", 1, 1, 4, 4},
                                         SizeCase{"WideToTall", 20, 3, 4, 15}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST(InkResample, EveryByteBesideEachAlphaLevelBlendsAsTheRuleAtEveryFraction) {
  // For bytes p of every alpha level a row p, 0, p, 1, ..., p, 255 enlarged 16 times: every source
  // column then meets every fraction, with every byte on its right and on its left.
  for (const int32_t p : {0x00, 0x3F, 0x40, 0x6A, 0x7F, 0x80, 0x95, 0xBF, 0xC0, 0xC3, 0xCC, 0xF0, 0xFF}) {
    Plane src(512);
    for (int32_t q = 0; q < 256; ++q) {
      src[2 * q] = static_cast<uint8_t>(p);
      src[2 * q + 1] = static_cast<uint8_t>(q);
    }
    Plane dst(512 * 16);
    ResampleInk2Bit(src.data(), 512, 1, dst.data(), 512 * 16, 1);
    for (int32_t k = 0; k < 512 * 16; ++k)
      ASSERT_EQ(dst[k], Literal(src, 512, 1, 512 * 16, 1, 0, k)) << p << " " << k;
  }
}

TEST(InkResample, RedPixelSpreadsWithLowerAlphaAndEmptyStaysEmpty) {
  // One opaque red pixel and three empty ones, 2 x 2 to 4 x 4.
  const Plane src = {0xC3, 0x00, 0x00, 0x00};
  Plane dst(16, 0xEE);
  ResampleInk2Bit(src.data(), 2, 2, dst.data(), 4, 4);
  const Plane want = {0xC3, 0x83, 0x00, 0x00,  //
                      0x83, 0x43, 0x00, 0x00,  //
                      0x00, 0x00, 0x00, 0x00,  //
                      0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(dst, want);
}

TEST(InkResample, ColourOfAnEmptyNeighbourNeverCounts) {
  // An empty pixel carrying colour bits beside opaque blue: the blend stays pure blue.
  const Plane src = {0xF0, 0x3F};
  Plane dst(4, 0);
  ResampleInk2Bit(src.data(), 2, 1, dst.data(), 4, 1);
  EXPECT_EQ(dst[0], 0xF0);
  EXPECT_EQ(dst[1], 0xB0);  // half the weight: alpha 2, still blue only
}

TEST(InkResample, MarkedResampleWritesOnlyNearMarksAndReportsTheirBounds) {
  const int32_t w = 8, h = 8, W = 16, H = 16;
  Plane src(w * h, 0xFF), marks(w * h, 0);
  marks[3 * w + 4] = 1;
  Plane dst(W * H, 0x11), dstMarks(W * H, 0);
  const TRect bounds =
      ResampleInkMarked(src.data(), marks.data(), w, h, dst.data(), {dstMarks.data()}, W, H, {0, 0, W, H});
  // Target pixels whose source rows include row 3 (rows 2 and 3 read it) and whose source columns
  // include column 4 (columns 3 and 4): target rows 4..7, columns 6..9.
  EXPECT_EQ(bounds, (TRect{6, 4, 10, 8}));
  for (int32_t i = 0; i < H; ++i)
    for (int32_t j = 0; j < W; ++j) {
      const bool inside = j >= 6 && j < 10 && i >= 4 && i < 8;
      EXPECT_EQ(dst[i * W + j], inside ? 0xFF : 0x11) << i << "," << j;
      EXPECT_EQ(dstMarks[i * W + j], inside ? 1 : 0) << i << "," << j;
    }
  // An area that misses the marks writes nothing.
  EXPECT_TRUE(
      ResampleInkMarked(src.data(), marks.data(), w, h, dst.data(), {}, W, H, {0, 0, 4, 4}).IsEmpty());
}

}  // namespace
}  // namespace quillory::inkresample_test
