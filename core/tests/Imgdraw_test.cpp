#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Img.h"

namespace quillory {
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

TEST(Imgdraw, DrawMask4xCountsZeroBitsInto17Levels) {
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

TEST(Imgdraw, DrawMask4xVerticalRunsTopToBottomRightToLeft) {
  // Two output rows of one pixel each: row 0 full coverage, row 1 none.
  const uint8_t bits[8] = {0x0F, 0x0F, 0x0F, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF};
  auto dest = TImg::CreateInRect(0, 0, 3, 2);
  dest->DrawMask4x(bits, 1, 0x000000FF, 0, 0, 1, 2, true, false);
  // Output row i goes to column 3 - 1 - i, output pixel j to row j.
  EXPECT_EQ(Pixels(*dest), (std::vector<uint32_t>{0, 0, 0xFFFF0000, 0, 0, 0}));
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

TEST(Imgdraw, DrawToMatchesTheRuleOnEveryAlphaPair) {
  auto src = Noise(64, 64, 1);
  for (int32_t opacity : {1, 77, 128, 254, 255}) {
    auto dst = Noise(64, 64, 2);
    auto expected = TImg::CreateCopy(*dst);
    for (int32_t i = 0; i < 64 * 64; ++i) {
      const int32_t as = static_cast<int32_t>(src->pixels()[i] >> 24);
      const int32_t a = opacity == 255 ? as : (opacity * as + 128) / 255;
      expected->pixels()[i] = ReferenceOver(expected->pixels()[i], src->pixels()[i], a, 127);
    }
    src->DrawTo(*dst, {0, 0, 64, 64}, opacity);
    ASSERT_EQ(Pixels(*dst), Pixels(*expected)) << opacity;
  }
}

TEST(Imgdraw, DrawAffineMatchesThePerPixelRule) {
  const double turn = 0.4, c = std::cos(turn), s = std::sin(turn);
  const double matrices[][6] = {
      {c / 1.3, s / 1.3, 3.2, -s / 1.3, c / 1.3, -4.7},  // turned and scaled
      {0.45, 0, -2, 0, 0.6, 1.5},                        // scaled up
      {-1, 0, 5, 0, 1, 0},                               // mirrored (nearest)
      {1.7, 0.2, 0, -0.1, 1.9, 0},                       // sheared down
  };
  auto translucent = Noise(23, 17, 3, -11, -8);
  auto opaque = Noise(23, 17, 5, -11, -8);
  for (int32_t i = 0; i < 23 * 17; ++i) opaque->pixels()[i] |= 0xFF000000u;
  for (const TImg* src : {translucent.get(), opaque.get()})
    for (bool fast : {false, true})
      for (const auto& m : matrices)
        for (int32_t opacity : {255, 100}) {
          FastDraw flag(fast);
          auto dst = Noise(40, 36, 4, -20, -18);
          auto expected = TImg::CreateCopy(*dst);
          // The draw, step by step as the rule reads.
          const auto fixed = [](double v) { return static_cast<int64_t>(std::floor(v * 32768 + 0.5)); };
          const int64_t A = fixed(m[0]), B = fixed(m[1]), C = fixed(m[3]), D = fixed(m[4]);
          const auto tx = static_cast<int64_t>((0.25 + m[2] - src->placeRect().left) * 32768);
          const auto ty = static_cast<int64_t>((-0.5 + m[5] - src->placeRect().top) * 32768);
          const bool nearest = fast || (A * B == 0 && std::abs(A) + std::abs(B) == 32768 && C * D == 0 &&
                                        std::abs(C) + std::abs(D) == 32768);
          const int64_t sw = 23 * 32768, sh = 17 * 32768;
          for (int32_t y = -18; y < 16; ++y)
            for (int32_t x = -20; x < 20; ++x) {
              const int64_t sx = tx + B * y + A * x, sy = ty + D * y + C * x;
              uint32_t& d = expected->Row(y + 18)[x + 20];
              if (nearest) {
                if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
                const uint32_t p = src->Row(int32_t(sy / 32768))[sx / 32768];
                d = ReferenceOver(d, p, opacity * int32_t(p >> 24) / 255, 0);
              } else {
                if (sx < -32768 || sy < -32768 || sx >= sw || sy >= sh) continue;
                const BilinearSample p = src->SampleBilinear(int32_t(sx / 32), int32_t(sy / 32));
                if (p.a == 0) continue;
                d = ReferenceOver(d, p.pixel, opacity * p.a / 255, 127);
              }
            }
          src->DrawAffine(*dst, {-20, -18, 20, 16}, m, opacity, 0.25, -0.5);
          ASSERT_EQ(Pixels(*dst), Pixels(*expected)) << m[0] << " fast " << fast << " opacity " << opacity;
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

}  // namespace
}  // namespace quillory
