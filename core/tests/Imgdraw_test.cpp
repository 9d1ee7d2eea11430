#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <ostream>
#include <thread>
#include <vector>

#include "core/Img.h"
#include "core/Imgpixel.h"

// Readable case names for the SIMD levels (found by argument-dependent lookup).
namespace quillory::pixel {
void PrintTo(Simd simd, std::ostream* out) {
  *out << (simd == Simd::kAvx512 ? "AVX-512" : simd == Simd::kAvx2 ? "AVX2" : "SSE2");
}
}  // namespace quillory::pixel

namespace quillory::imgdraw_test {
namespace {

std::unique_ptr<TImg> Picture(int32_t w, int32_t h, const std::vector<uint32_t>& pixels, int32_t left = 0,
                              int32_t top = 0) {
  auto img = TImg::CreateInRect(left, top, left + w, top + h);
  std::copy(pixels.begin(), pixels.end(), img->pixels());
  return img;
}

std::vector<uint32_t> Pixels(const TImg& img) {
  return {img.pixels(), img.pixels() + static_cast<size_t>(img.width()) * img.height()};
}

// Sets FastDrawFlag for the life of the object.
struct FastDraw {
  explicit FastDraw(bool on) : previous(FastDrawFlag()) { FastDrawFlag() = on; }
  ~FastDraw() { FastDrawFlag() = previous; }
  bool previous;
};

TEST(Imgdraw, OverRuleAndOpacity) {
  struct Case {
    uint32_t src, dst;
    int32_t opacity;
    uint32_t expected;
    const char* why;
  } cases[] = {
      {0xFFFF0000, 0x800000FF, 128, 0xC0AA0055, "a 128, outA 192, w 170"},
      {0x64123456, 0x00FFFFFF, 255, 0x64123456, "onto transparent: colour with alpha a"},
      {0x64FF0000, 0xFF0000FF, 255, 0xFF64009B, "onto opaque: (100 Sc + 155 Dc + 127) / 255"},
      {0x80010000, 0xFF000000, 255, 0xFF010000, "the channel sum is rounded (+127)"},
      {0x00FF0000, 0xFF0000FF, 255, 0xFF0000FF, "a 0 leaves the destination"},
      {0x64FF0000, 0xFF0000FF, 1, 0xFF0000FF, "opacity 1: a = (100 + 128) / 255 = 0"},
      {0xFF123456, 0x40ABCDEF, 255, 0xFF123456, "a 255 copies the source"},
      {0xFF123456, 0xFFFFFFFF, 254, 0xFF133557, "opacity 254: a = 254"},
  };
  for (const Case& c : cases) {
    auto src = Picture(1, 1, {c.src});
    auto dst = Picture(1, 1, {c.dst});
    src->DrawTo(*dst, {0, 0, 1, 1}, c.opacity);
    EXPECT_EQ(dst->Row(0)[0], c.expected) << c.why;
  }
}

TEST(Imgdraw, DrawToClipsAgainstTheDestinationOnly) {
  std::vector<uint32_t> numbered;
  for (uint32_t i = 0; i < 12; ++i) numbered.push_back(0xFF000000 | (i + 1));
  auto src = Picture(4, 3, numbered);
  struct Case {
    TRect rect;
    int32_t dx, dy;  // a destination pixel and the source index it must show (0: untouched)
    uint32_t index;
  } cases[] = {
      {{-3, -2, 1, 1}, 0, 0, 12},  // 3 left of and 2 above the destination: source (3, 2) at the corner
      {{-3, -2, 1, 1}, 1, 0, 0},   //
      {{2, 2, 6, 5}, 2, 2, 1},     // hanging over the right and bottom edges
      {{2, 2, 6, 5}, 3, 3, 6},     //
      {{2, 2, 6, 5}, 1, 1, 0},     //
      {{4, 0, 8, 3}, 3, 0, 0},     // entirely outside
      {{0, 0, 6, 5}, 3, 2, 12},    // a rect larger than the source draws the source only
      {{0, 0, 6, 5}, 0, 3, 0},     //
  };
  for (const Case& c : cases) {
    auto dest = TImg::CreateInRect(0, 0, 4, 4);
    src->DrawTo(*dest, c.rect, 255);
    EXPECT_EQ(dest->GetPixel(c.dx, c.dy), c.index ? 0xFF000000 | c.index : 0u)
        << c.rect.left << "," << c.rect.top << " at " << c.dx << "," << c.dy;
  }
  auto dest = TImg::CreateInRect(0, 0, 4, 4);
  src->DrawTo(*dest, {0, 0, 4, 3}, 0);
  EXPECT_TRUE(dest->IsTransparent());
}

TEST(Imgdraw, TileToAndDrawPartTo) {
  auto tile = Picture(2, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
  auto dest = TImg::CreateInRect(0, 0, 6, 3);
  tile->TileTo(*dest, {1, 0, 6, 3});
  const std::vector<uint32_t> tiled = {0, 0xFF000001, 0xFF000002, 0xFF000001, 0xFF000002, 0xFF000001,
                                       0, 0xFF000003, 0xFF000004, 0xFF000003, 0xFF000004, 0xFF000003,
                                       0, 0xFF000001, 0xFF000002, 0xFF000001, 0xFF000002, 0xFF000001};
  EXPECT_EQ(Pixels(*dest), tiled);

  std::vector<uint32_t> numbered;
  for (uint32_t i = 0; i < 16; ++i) numbered.push_back(0xFF000000 | i);
  auto src = Picture(4, 4, numbered);
  auto part = TImg::CreateInRect(0, 0, 2, 2);
  src->DrawPartTo(*part, {0, 0, 2, 2}, 255, 5);  // the block from source pixel (1, 1)
  EXPECT_EQ(Pixels(*part), (std::vector<uint32_t>{0xFF000005, 0xFF000006, 0xFF000009, 0xFF00000A}));
  src->DrawPartTo(*part, {0, 0, 2, 2}, 255, 11);  // a block reaching past the source draws nothing
  EXPECT_EQ(part->Row(0)[0], 0xFF000005u);
}

TEST(Imgdraw, StampCenteredPlacesTheCentreAndBlends) {
  auto src = Picture(3, 3, std::vector<uint32_t>(9, 0x80FF0000));
  src->Row(0)[0] = 0;  // transparent source pixels change nothing
  auto dest = Picture(10, 10, std::vector<uint32_t>(100, 0xFF0000FF), -5, -5);
  dest->StampCentered(0, 0, *src);
  EXPECT_EQ(dest->Row(4)[4], 0xFF0000FFu);
  EXPECT_EQ(dest->Row(5)[5], 0xFF80007Fu);  // t = 127, s = 255: red 128, blue 127
  EXPECT_EQ(dest->Row(6)[6], 0xFF80007Fu);
  EXPECT_EQ(dest->Row(7)[7], 0xFF0000FFu);
  EXPECT_EQ(dest->Row(3)[5], 0xFF0000FFu);
}

TEST(Imgdraw, DrawAffineChoosesNearestOrBilinear) {
  const double identity[6] = {1, 0, 0, 0, 1, 0};
  const double almost[6] = {1.0000001, 0, 0, 0, 1, 0};
  const double half[6] = {0.5, 0, 0, 0, 0.5, 0};
  struct Case {
    const double* matrix;
    bool fast;
    uint32_t red;  // of the pixel drawn at (1, 1): 0 truncating (nearest), 1 rounding (bilinear)
    const char* why;
  } cases[] = {
      {identity, false, 0, "the identity samples nearest"},
      {almost, false, 0, "floor(1.0000001 x 32768 + 0.5) is still 32768"},
      {half, false, 1, "scaling samples bilinear and rounds"},
      {half, true, 0, "FastDrawFlag forces nearest"},
  };
  for (const Case& c : cases) {
    FastDraw fast(c.fast);
    auto src = Picture(4, 4, std::vector<uint32_t>(16, 0x80010000));
    auto dest = Picture(2, 2, std::vector<uint32_t>(4, 0xFF000000));
    src->DrawAffine(*dest, {0, 0, 2, 2}, c.matrix, 255, 0, 0);
    EXPECT_EQ(dest->Row(1)[1], 0xFF000000 | c.red << 16) << c.why;
  }
}

TEST(Imgdraw, DrawAffineMapsThroughMatrixOffsetAndPlacement) {
  std::vector<uint32_t> numbered;
  for (uint32_t i = 0; i < 4; ++i) numbered.push_back(0xFF000000 | (i + 1));
  auto src = Picture(4, 1, numbered, -2, 0);
  const double mirror[6] = {-1, 0, 1, 0, 1, 0};  // destination x -> source 1 - x
  auto dest = TImg::CreateInRect(0, 0, 5, 1);
  src->DrawAffine2(*dest, {0, 0, 5, 1}, mirror, 255, 0, 0);
  // Source x = 1 - x lies in [-2, 2): destination 0..3 show source buffer 3, 2, 1, 0; 4 is outside.
  EXPECT_EQ(Pixels(*dest), (std::vector<uint32_t>{0xFF000004, 0xFF000003, 0xFF000002, 0xFF000001, 0}));

  const double quarter[6] = {0, 1, 0, 1, 0, 0};  // (x, y) -> (y, x)
  auto column = TImg::CreateInRect(0, 0, 1, 4);
  auto row = Picture(4, 1, numbered);
  row->DrawAffine(*column, {0, 0, 1, 4}, quarter, 255, 0, 0);
  EXPECT_EQ(Pixels(*column), (std::vector<uint32_t>{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004}));

  const double shift[6] = {1, 0, 0, 0, 1, 0};
  auto shifted = TImg::CreateInRect(0, 0, 4, 1);
  row->DrawAffine(*shifted, {0, 0, 4, 1}, shift, 255, 2, 0);  // the offset moves the sample point
  EXPECT_EQ(Pixels(*shifted), (std::vector<uint32_t>{0xFF000003, 0xFF000004, 0, 0}));
}

TEST(Imgdraw, DrawAffineUprightAtScaleMatchesTheMirroredPictureDrawnMirrored) {
  // Upright at the picture's scale a draw reads whole pieces of source rows; the mirrored picture drawn
  // through a mirroring matrix gives the same samples one by one. Clear, translucent and opaque pixels
  // on both sides; shifts whole and in quarters, with the picture's ends inside and outside the clip.
  constexpr int32_t w = 37, h = 5, destW = 30;
  std::vector<uint32_t> upright(w * h), mirrored(w * h), background(destW * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t alpha = (x * 7 + y * 3) % 4 == 0 ? 0 : x % 3 == 0 ? 0x80 : 0xFF;
      const uint32_t p =
          alpha << 24 | uint32_t(x * 13 & 0xFF) << 16 | uint32_t(y * 40) << 8 | uint32_t(x * y);
      upright[static_cast<size_t>(y * w + x)] = p;
      mirrored[static_cast<size_t>(y * w + (w - 1 - x))] = p;
    }
  for (size_t i = 0; i < background.size(); ++i)
    background[i] = (i % 5 == 0   ? 0x40000000u
                     : i % 5 == 1 ? 0u
                                  : 0xFF000000u) |
                    uint32_t(i * 2654435761u >> 8);
  const auto src = Picture(w, h, upright), srcMirrored = Picture(w, h, mirrored);
  struct Case {
    double shift;
    int32_t opacity;
  } cases[] = {{0, 255}, {3, 255}, {-4, 128}, {2.5, 200}, {-6.75, 255}, {20.25, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "shift " << c.shift << ", opacity " << c.opacity);
    auto direct = Picture(destW, h, background), sampled = Picture(destW, h, background);
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    src->DrawAffine(*direct, {0, 0, destW, h}, identity, c.opacity, c.shift, 0);
    // Destination x reads source column floor(x + shift), which the mirrored picture holds at w - 1 - it.
    const double whole = std::floor(c.shift);
    const double mirror[6] = {-1, 0, w - 1 - whole + (c.shift - whole), 0, 1, 0};
    srcMirrored->DrawAffine(*sampled, {0, 0, destW, h}, mirror, c.opacity, 0, 0);
    EXPECT_EQ(Pixels(*direct), Pixels(*sampled));
  }
}

TEST(Imgdraw, DrawAffineCompositesWithOpacity) {
  const double identity[6] = {1, 0, 0, 0, 1, 0};
  struct Case {
    uint32_t src, dst;
    int32_t opacity;
    uint32_t expected;
  } cases[] = {
      {0xFF204060, 0x00000000, 128, 0x80204060},  // onto transparent: c = 128 x 255 / 255
      {0xFFFF0000, 0x800000FF, 128, 0xC0AA0055},  // outA 192, w 170, truncated
      {0xFF204060, 0xFF000000, 0, 0xFF000000},
  };
  for (const Case& c : cases) {
    auto src = Picture(1, 1, {c.src});
    auto dst = Picture(1, 1, {c.dst});
    src->DrawAffine(*dst, {0, 0, 1, 1}, identity, c.opacity, 0, 0);
    EXPECT_EQ(dst->Row(0)[0], c.expected);
  }
}

TEST(Imgdraw, BlendMask2xCountsOneBitsIntoFiveLevels) {
  // Each byte covers four output pixels, two bits each; rows 0 and 1 of the bitmap form output row 0.
  const uint8_t bits[2] = {0b11'10'00'11, 0b11'10'00'00};  // coverage 4, 2, 0, 2
  struct Case {
    bool inverted;
    uint32_t dst;
    std::vector<uint32_t> expected;
  } cases[] = {
      {false, 0, {0xFF102030, 0x80102030, 0, 0x80102030}},
      {true, 0, {0, 0x80102030, 0xFF102030, 0x80102030}},
      // Over opaque black, level 128: t = 127, channels C x 128 / 255.
      {false, 0xFF000000, {0xFF102030, 0xFF081018, 0xFF000000, 0xFF081018}},
  };
  for (const Case& c : cases) {
    auto dest = Picture(4, 1, std::vector<uint32_t>(4, c.dst));
    dest->BlendMask2x(bits, 1, 0x102030, 0, 0, 4, 1, c.inverted);
    EXPECT_EQ(Pixels(*dest), c.expected) << c.inverted << " over " << c.dst;
  }
}

// The over rule as written, case by case, for an effective alpha `a`; `bias` is added before dividing.
uint32_t ReferenceOver(uint32_t d, uint32_t s, int32_t a, int32_t bias) {
  if (a == 0) return d;
  if (a == 255) return s;
  const int32_t ad = static_cast<int32_t>(d >> 24);
  const auto ch = [](uint32_t p, int shift) { return static_cast<int32_t>((p >> shift) & 0xFF); };
  int32_t w = a, outA = 255;
  if (ad == 0) return (s & 0xFFFFFF) | uint32_t(a) << 24;
  if (ad != 255) {
    outA = 255 - (255 - a) * (255 - ad) / 255;
    w = a * 255 / outA;
  }
  uint32_t out = uint32_t(outA) << 24;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= uint32_t((w * ch(s, shift) + (255 - w) * ch(d, shift) + bias) / 255) << shift;
  return out;
}

// Pixels with alphas 0, 255 and in between, so that every case of the rule occurs.
std::unique_ptr<TImg> Noise(int32_t w, int32_t h, uint32_t seed, int32_t left = 0, int32_t top = 0) {
  auto img = TImg::CreateInRect(left, top, left + w, top + h);
  for (int32_t i = 0; i < w * h; ++i) {
    seed = seed * 1664525 + 1013904223;
    const uint32_t kind = seed >> 30;
    const uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : (seed >> 8) & 0xFF;
    img->pixels()[i] = alpha << 24 | ((seed * 2654435761u) >> 8);
  }
  return img;
}

// Noise whose rows, by y mod 4 (shifted by `phase`), are left as they are, made opaque, made transparent,
// or given runs of 11 opaque, 11 transparent and 11 noisy pixels: the loops' whole-step shortcuts (copy,
// skip, opaque destination) then occur beside the general case and across step boundaries.
std::unique_ptr<TImg> Rows(int32_t w, int32_t h, uint32_t seed, int32_t phase, int32_t left = 0,
                           int32_t top = 0) {
  auto img = Noise(w, h, seed, left, top);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& p = img->Row(y)[x];
      const int32_t kind = (y + phase) % 4, run = x / 11 % 3;
      if (kind == 1 || (kind == 3 && run == 0)) p |= 0xFF000000u;
      if (kind == 2 || (kind == 3 && run == 1)) p &= 0x00FFFFFFu;
    }
  return img;
}

// The bilinear sample as the rule reads, in plain integers (x, y in 1/1024 pixel).
uint32_t ReferenceBilinear(const TImg& img, int32_t x, int32_t y) {
  if (x < 0 || y < 0) return 0;
  const int32_t cx = (x + 512) / 1024, cy = (y + 512) / 1024, fx = (x + 512) % 1024, fy = (y + 512) % 1024;
  if (cx > img.width() || cy > img.height()) return 0;
  const auto at = [&](int32_t px, int32_t py) -> uint32_t {
    return px < 0 || py < 0 || px >= img.width() || py >= img.height() ? 0 : img.Row(py)[px];
  };
  const uint32_t p[4] = {at(cx - 1, cy - 1), at(cx, cy - 1), at(cx - 1, cy), at(cx, cy)};
  if (p[0] == p[1] && p[0] == p[2] && p[0] == p[3]) return p[0];
  const int64_t w[4] = {(1024 - fx) * (1024 - fy) >> 10, fx * (1024 - fy) >> 10, (1024 - fx) * fy >> 10,
                        fx * fy >> 10};
  int64_t total = 0, weights = 0, sums[3] = {};
  for (int i = 0; i < 4; ++i) {
    const int64_t t = int64_t(p[i] >> 24) * w[i];
    total += t;
    weights += w[i];
    for (int c = 0; c < 3; ++c) sums[c] += t * ((p[i] >> (8 * c)) & 0xFF);
  }
  if (total == 0) return 0;
  uint32_t out = uint32_t((total + weights / 2) / weights) << 24;
  for (int c = 0; c < 3; ++c) out |= uint32_t((sums[c] + total / 2) / total) << (8 * c);
  return out;
}

// The affine draw of `src` into the clip of `dst` step by step as the rule reads.
void ReferenceAffine(const TImg& src, TImg& dst, const TRect& clip, const double m[6], int32_t opacity,
                     double offsetX, double offsetY, bool fast) {
  const auto fixed = [](double v) { return static_cast<int64_t>(std::floor(v * 32768 + 0.5)); };
  const int64_t A = fixed(m[0]), B = fixed(m[1]), C = fixed(m[3]), D = fixed(m[4]);
  const auto tx = static_cast<int64_t>((offsetX + m[2] - src.placeRect().left) * 32768);
  const auto ty = static_cast<int64_t>((offsetY + m[5] - src.placeRect().top) * 32768);
  const bool nearest = fast || (A * B == 0 && std::abs(A) + std::abs(B) == 32768 && C * D == 0 &&
                                std::abs(C) + std::abs(D) == 32768);
  const int64_t sw = int64_t{src.width()} * 32768, sh = int64_t{src.height()} * 32768;
  for (int32_t y = clip.top; y < clip.bottom; ++y)
    for (int32_t x = clip.left; x < clip.right; ++x) {
      const int64_t sx = tx + B * y + A * x, sy = ty + D * y + C * x;
      uint32_t& d = dst.Row(y - dst.placeRect().top)[x - dst.placeRect().left];
      if (nearest) {
        if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
        const uint32_t p = src.Row(int32_t(sy / 32768))[sx / 32768];
        d = ReferenceOver(d, p, opacity * int32_t(p >> 24) / 255, 0);
      } else {
        if (sx < -32768 || sy < -32768 || sx >= sw || sy >= sh) continue;
        const uint32_t p = ReferenceBilinear(src, int32_t(sx / 32), int32_t(sy / 32));
        if ((p >> 24) == 0) continue;
        d = ReferenceOver(d, p, opacity * int32_t(p >> 24) / 255, 127);
      }
    }
}

// The compositing loops of each instruction set, on the same inputs.
class ImgdrawSimd : public ::testing::TestWithParam<pixel::Simd> {
 protected:
  void SetUp() override {
    if (!pixel::SimdSupported(GetParam())) GTEST_SKIP() << "the processor lacks this instruction set";
    previous_ = pixel::UseSimd(GetParam());
  }
  void TearDown() override {
    if (pixel::SimdSupported(GetParam())) pixel::UseSimd(previous_);
  }

 private:
  pixel::Simd previous_ = pixel::Simd::kSse2;
};

TEST_P(ImgdrawSimd, DrawMask4xCountsZeroBitsInto17Levels) {
  // Two output pixels per byte: the high nibble is the left one.
  const uint8_t bits[4] = {0xF0, 0xF0, 0xF0, 0x00};  // left pixel 4 zero bits, right pixel 16
  struct Case {
    bool inverted;
    uint32_t left, right;
  } cases[] = {
      {false, 0x40112233, 0xFF112233},
      {true, 0xC0112233, 0},
  };
  for (const Case& c : cases) {
    auto dest = TImg::CreateInRect(0, 0, 2, 1);
    dest->DrawMask4x(bits, 1, 0x00332211, 0, 0, 2, 1, false, c.inverted);
    EXPECT_EQ(Pixels(*dest), (std::vector<uint32_t>{c.left, c.right})) << c.inverted;
  }
  const uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  auto untouched = TImg::CreateInRect(0, 0, 2, 1);
  untouched->DrawMask4x(ones, 1, 0x00332211, 0, 0, 2, 1, false, false);
  EXPECT_TRUE(untouched->IsTransparent());

  // Results are OR-ed in; x < 0 skips the first output pixels.
  auto ored = Picture(2, 1, {0x01000000, 0});
  ored->DrawMask4x(bits, 1, 0x00332211, 0, 0, 2, 1, false, false);
  EXPECT_EQ(Pixels(*ored), (std::vector<uint32_t>{0x41112233, 0xFF112233}));
  auto skipped = TImg::CreateInRect(0, 0, 2, 1);
  skipped->DrawMask4x(bits, 1, 0x00332211, -1, 0, 2, 1, false, false);  // output pixel 1 lands at column 0
  EXPECT_EQ(Pixels(*skipped), (std::vector<uint32_t>{0xFF112233, 0}));
}

TEST_P(ImgdrawSimd, DrawMask4xVerticalRunsTopToBottomRightToLeft) {
  // Two output rows of one pixel each: row 0 full coverage, row 1 none.
  const uint8_t bits[8] = {0x0F, 0x0F, 0x0F, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF};
  auto dest = TImg::CreateInRect(0, 0, 3, 2);
  dest->DrawMask4x(bits, 1, 0x000000FF, 0, 0, 1, 2, true, false);
  // Output row i goes to column 3 - 1 - i, output pixel j to row j.
  EXPECT_EQ(Pixels(*dest), (std::vector<uint32_t>{0, 0, 0xFFFF0000, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Loops, ImgdrawSimd,
                         ::testing::Values(pixel::Simd::kSse2, pixel::Simd::kAvx2, pixel::Simd::kAvx512),
                         [](const ::testing::TestParamInfo<pixel::Simd>& info) {
                           return info.param == pixel::Simd::kAvx512 ? "Avx512"
                                  : info.param == pixel::Simd::kAvx2 ? "Avx2"
                                                                     : "Sse2";
                         });

TEST_P(ImgdrawSimd, DrawToMatchesTheRuleOnEveryAlphaPair) {
  // Widths around and between the vector widths, so that whole steps and the pixels after them occur.
  for (int32_t width : {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 37, 48, 64}) {
    auto src = Rows(width, 16, 1, 0);
    for (int32_t opacity : {1, 77, 128, 200, 254, 255}) {
      auto dst = Rows(width, 16, 2, opacity % 4);
      auto expected = TImg::CreateCopy(*dst);
      for (int32_t i = 0; i < width * 16; ++i) {
        const int32_t as = static_cast<int32_t>(src->pixels()[i] >> 24);
        const int32_t a = opacity == 255 ? as : (opacity * as + 128) / 255;
        expected->pixels()[i] = ReferenceOver(expected->pixels()[i], src->pixels()[i], a, 127);
      }
      src->DrawTo(*dst, {0, 0, width, 16}, opacity);
      ASSERT_EQ(Pixels(*dst), Pixels(*expected)) << "width " << width << " opacity " << opacity;
    }
  }
}

TEST_P(ImgdrawSimd, DrawToMatchesTheRuleForEverySourceAlphaOnEveryBoardAlpha) {
  // Column x has source alpha x; down the column the board's alpha takes every value, and it changes from
  // pixel to pixel along a row, so that each step of the loops meets many board alphas at once.
  auto src = Noise(256, 256, 5), board = Noise(256, 256, 6);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      src->Row(y)[x] = (src->Row(y)[x] & 0xFFFFFF) | uint32_t(x) << 24;
      board->Row(y)[x] = (board->Row(y)[x] & 0xFFFFFF) | uint32_t((x + y) & 0xFF) << 24;
    }
  for (int32_t opacity : {128, 255}) {
    auto dst = TImg::CreateCopy(*board);
    src->DrawTo(*dst, src->placeRect(), opacity);
    for (int32_t i = 0; i < 256 * 256; ++i) {
      const int32_t as = static_cast<int32_t>(src->pixels()[i] >> 24);
      const int32_t a = opacity == 255 ? as : (opacity * as + 128) / 255;
      ASSERT_EQ(dst->pixels()[i], ReferenceOver(board->pixels()[i], src->pixels()[i], a, 127))
          << "source alpha " << as << " board alpha " << (board->pixels()[i] >> 24) << " opacity " << opacity;
    }
  }
}

TEST_P(ImgdrawSimd, DrawAffineMatchesThePerPixelRule) {
  const double turn = 0.4, c = std::cos(turn), s = std::sin(turn);
  struct Case {
    double m[6];
    const char* what;
  } cases[] = {
      {{c / 1.3, s / 1.3, 3.2, -s / 1.3, c / 1.3, -4.7}, "turned and scaled"},
      {{0.45, 0, -2, 0, 0.6, 1.5}, "scaled up"},
      {{0.37, 0.05, 1, -0.02, 0.41, 0}, "scaled up, slightly turned: many fractions"},
      {{-1, 0, 5, 0, 1, 0}, "mirrored (nearest)"},
      {{1.7, 0.2, 0, -0.1, 1.9, 0}, "sheared down"},
  };
  auto translucent = Noise(47, 33, 3, -23, -16);
  auto runs = Rows(47, 33, 8, 1, -23, -16);
  auto opaque = Noise(47, 33, 5, -23, -16);
  for (int32_t i = 0; i < 47 * 33; ++i) opaque->pixels()[i] |= 0xFF000000u;
  for (const TImg* src : {translucent.get(), opaque.get(), runs.get()})
    for (bool fast : {false, true})
      for (const Case& k : cases)
        for (int32_t opacity : {255, 100, 1}) {
          FastDraw flag(fast);
          auto dst = Rows(61, 45, 4, 0, -30, -22);
          auto expected = TImg::CreateCopy(*dst);
          const TRect clip{-27, -20, 28, 22};
          ReferenceAffine(*src, *expected, clip, k.m, opacity, 0.25, -0.5, fast);
          src->DrawAffine(*dst, clip, k.m, opacity, 0.25, -0.5);
          ASSERT_EQ(Pixels(*dst), Pixels(*expected)) << k.what << " fast " << fast << " opacity " << opacity;
        }
}

TEST_P(ImgdrawSimd, DrawAffineMixesOpaqueNeighboursExactlyAtManyFractions) {
  // About 10^5 samples whose fractions step by 95/1024 across and 29/1024 down: the divisions of the mix
  // come out whole now and then, where a rounding error would show.
  auto src = Noise(40, 40, 10);
  for (int32_t i = 0; i < 40 * 40; ++i) src->pixels()[i] |= 0xFF000000u;
  const double m[6] = {95.0 / 1024, 29.0 / 1024, 0, -29.0 / 1024, 95.0 / 1024, 0};
  auto dst = Noise(320, 320, 11, -160, -160);
  auto expected = TImg::CreateCopy(*dst);
  ReferenceAffine(*src, *expected, dst->placeRect(), m, 255, 0.3, 0.1, false);
  src->DrawAffine(*dst, dst->placeRect(), m, 255, 0.3, 0.1);
  EXPECT_EQ(Pixels(*dst), Pixels(*expected));
}

TEST_P(ImgdrawSimd, DrawAffineFromAPictureTooWideForPositionsIn32Bits) {
  // 140000 pixels x 32768 steps per pixel pass 2^32: such pictures are sampled with 64-bit positions.
  auto src = TImg::CreateInRect(0, 0, 140000, 3);
  for (int32_t i = 0; i < 140000 * 3; ++i) src->pixels()[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  const double m[6] = {0.9, 0, 135000, 0, 0.9, 0};
  auto dst = Noise(64, 2, 9);
  auto expected = TImg::CreateCopy(*dst);
  ReferenceAffine(*src, *expected, dst->placeRect(), m, 255, 0, 0, false);
  src->DrawAffine(*dst, dst->placeRect(), m, 255, 0, 0);
  EXPECT_EQ(Pixels(*dst), Pixels(*expected));
}

// The burn-in step by step as the rule reads: the point of pixel (i, j) in doubles, the sample truncated to
// 1/1024 pixel, a hidden sample leaving the pixel, the over rule with rounding otherwise.
void ReferenceBurn(const TImg& sample, TImg& dst, const double m[6]) {
  const TRect& in = sample.placeRect();
  for (int32_t j = dst.placeRect().top; j < dst.placeRect().bottom; ++j)
    for (int32_t i = dst.placeRect().left; i < dst.placeRect().right; ++i) {
      const double X = m[0] * i + m[1] * j + m[2], Y = m[3] * i + m[4] * j + m[5];
      if (X < in.left || X >= in.right || Y < in.top || Y >= in.bottom) continue;
      const uint32_t p = ReferenceBilinear(sample, static_cast<int32_t>((X - in.left) * 1024),
                                           static_cast<int32_t>((Y - in.top) * 1024));
      uint32_t& d = dst.Row(j - dst.placeRect().top)[i - dst.placeRect().left];
      d = ReferenceOver(d, p, int32_t(p >> 24), 127);
    }
}

TEST_P(ImgdrawSimd, BurnSampledMatchesThePerPixelRule) {
  const double turn = 0.5, c = std::cos(turn), s = std::sin(turn);
  struct Case {
    double m[6];
    const char* what;
  } cases[] = {
      {{c, s, 3.3, -s, c, -2.9}, "turned"},
      {{1, 0, 7, 0, 1, -3}, "unturned, whole pixels"},
      {{1, 0, 0.3, 0, 1, 0.7}, "unturned, between pixels"},
      {{1, 0, 0.5, 0, 1, -2.5}, "unturned, half pixels"},
      {{1, 0, -3.25, 0, 1, 1.75}, "unturned, quarter pixels"},
      {{1, 0, -30, 0, 1, 20}, "unturned, hanging over the destination's edges"},
      {{1, 0, 2 + 3.0 / 1024, 0, 1.5, 0.125}, "unturned, rows scaled"},
      {{0.5, 0, 2.25, 0, 0.75, -1.125}, "scaled on the 1/1024 grid"},
      {{1.0 / 3, 0, 0.1, 0, 1.0 / 3, 0}, "scaled off the grid"},
      {{-1, 0, 4, 0, 1, 2}, "mirrored"},
      {{0, 1, 1.5, 1, 0, -0.5}, "axes swapped"},
  };
  // Samples with hidden rows, hidden runs, opaque runs and noise; one opaque inside hidden margins of
  // varying width (a turned part's corners), whose rows are visited only where they show.
  auto runs = Rows(53, 37, 12, 2, -20, -15);
  auto framed = Noise(53, 37, 13, -20, -15);
  for (int32_t y = 0; y < 37; ++y)
    for (int32_t x = 0; x < 53; ++x) {
      uint32_t& p = framed->Row(y)[x];
      p = x < 2 + y % 9 || x >= 52 - y % 5 ? p & 0x00FFFFFFu : p | 0xFF000000u;
    }
  for (const TImg* sample : {runs.get(), framed.get()})
    for (const Case& k : cases) {
      auto dst = Rows(71, 55, 14, 1, -35, -27);
      auto expected = TImg::CreateCopy(*dst);
      ReferenceBurn(*sample, *expected, k.m);
      dst->BurnSampled(*sample, k.m);
      ASSERT_EQ(Pixels(*dst), Pixels(*expected)) << k.what;
    }
}

TEST_P(ImgdrawSimd, BurnSampledMixesOpaqueNeighboursExactlyAtManyFractions) {
  // An unturned background shares one pair of fractions along a row; shifts stepping by 37/1024 across
  // and 53/1024 down give rows at many of them, where a rounding error of the mix would show.
  auto sample = Noise(45, 9, 15, -20, -4);
  for (int32_t i = 0; i < 45 * 9; ++i) sample->pixels()[i] |= 0xFF000000u;
  for (int32_t k = 0; k < 28; ++k) {
    const double m[6] = {1, 0, k * 37.0 / 1024, 0, 1, k * 53.0 / 1024 - 1};
    auto dst = Noise(50, 12, 16, -25, -6);
    auto expected = TImg::CreateCopy(*dst);
    ReferenceBurn(*sample, *expected, m);
    dst->BurnSampled(*sample, m);
    ASSERT_EQ(Pixels(*dst), Pixels(*expected)) << "shift " << k;
  }
}

TEST(Imgdraw, LargeAffineDrawsEqualTheirPiecesDrawnOneByOne) {
  // A large area is drawn on several threads; small pieces of it on one. Both give the same pixels.
  auto src = Noise(300, 200, 6, -150, -100);
  const double m[6] = {0.55, 0.3, 0, -0.3, 0.55, 0};
  auto whole = Noise(1024, 768, 7, -512, -384);  // three times the area one thread takes
  auto pieces = TImg::CreateCopy(*whole);
  src->DrawAffine(*whole, whole->placeRect(), m, 200, 0.5, 0.5);
  for (int32_t top = -384; top < 384; top += 96)
    for (int32_t left = -512; left < 512; left += 128)
      src->DrawAffine(*pieces, {left, top, left + 128, top + 96}, m, 200, 0.5, 0.5);
  EXPECT_EQ(Pixels(*whole), Pixels(*pieces));
}

TEST(Imgdraw, LargeAffineDrawsOnTwoThreadsAtOnceEqualThoseDrawnInTurn) {
  // One draw at a time has the workers; the other, finding them busy, draws alone.
  auto src = Noise(300, 200, 6, -150, -100);
  const double m[6] = {0.55, 0.3, 0, -0.3, 0.55, 0};
  std::unique_ptr<TImg> together[2] = {Noise(1024, 768, 7, -512, -384), Noise(1024, 768, 8, -512, -384)};
  std::unique_ptr<TImg> inTurn[2] = {TImg::CreateCopy(*together[0]), TImg::CreateCopy(*together[1])};
  for (auto& dst : inTurn) src->DrawAffine(*dst, dst->placeRect(), m, 200, 0.5, 0.5);
  std::thread other([&] { src->DrawAffine(*together[1], together[1]->placeRect(), m, 200, 0.5, 0.5); });
  src->DrawAffine(*together[0], together[0]->placeRect(), m, 200, 0.5, 0.5);
  other.join();
  EXPECT_EQ(Pixels(*together[0]), Pixels(*inTurn[0]));
  EXPECT_EQ(Pixels(*together[1]), Pixels(*inTurn[1]));
}

TEST(Imgdraw, LargeAffineDrawsInAForkedChildWorkWithoutTheParentsWorkers) {
  auto src = Noise(300, 200, 6, -150, -100);
  const double m[6] = {0.55, 0.3, 0, -0.3, 0.55, 0};
  auto inParent = Noise(1024, 768, 7, -512, -384);
  auto inChild = TImg::CreateCopy(*inParent);
  src->DrawAffine(*inParent, inParent->placeRect(), m, 200, 0.5, 0.5);  // the workers exist from here on
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(30);  // a draw waiting for workers that the child does not have ends it
    src->DrawAffine(*inChild, inChild->placeRect(), m, 200, 0.5, 0.5);
    ::_exit(Pixels(*inChild) == Pixels(*inParent) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace quillory::imgdraw_test
