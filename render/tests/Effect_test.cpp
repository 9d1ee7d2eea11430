// Effect streams are laid out here byte by byte, not by our writer; expected pixels are worked out by
// hand from the effect rules (the comments show the arithmetic).
#include "render/Effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Img.h"
#include "core/Vfile.h"
#include "core/tests/Streamtest.h"
#include "render/tests/Blurliteral.h"

namespace quillory::effect_test {
namespace {

using testing::ScratchStreams;

// Little-endian bytes laid out field by field.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& U8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& I32(int64_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    return *this;
  }
  Bytes& F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  Bytes& Raw(std::initializer_list<uint8_t> raw) {
    b.insert(b.end(), raw);
    return *this;
  }
  Bytes& Text(const std::string& s) {
    I32(static_cast<int64_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

// The fixed head of a stream up to ColorType, every field a distinct value.
Bytes Head(int32_t version) {
  Bytes s;
  s.I32(version).U8(1).I32(30).I32(6).I32(11).I32(12).I32(200).U8(1).I32(0x123456);
  s.U8(1).I32(3).I32(2).I32(-40).I32(1).U8(1).I32(0xABCDEF).U8(1);
  s.U8(1).I32(5).I32(-1).U8(1).I32(4);
  return s;
}

void ExpectHead(const TEffect& e) {
  EXPECT_EQ(e.Shadow, 1);
  EXPECT_EQ(e.ShadowAngle, 30);
  EXPECT_EQ(e.ShadowLen, 6);
  EXPECT_EQ(e.ShadowReserved[0], 11);
  EXPECT_EQ(e.ShadowReserved[1], 12);
  EXPECT_EQ(e.ShadowDrawRate, 200);
  EXPECT_EQ(e.ShadowColorFlag, 1);
  EXPECT_EQ(e.ShadowColor, 0x123456u);
  EXPECT_EQ(e.Frame, 1);
  EXPECT_EQ(e.FrameOutWidth, 3);
  EXPECT_EQ(e.FrameInWidth, 2);
  EXPECT_EQ(e.FrameLight, -40);
  EXPECT_EQ(e.FrameShade, 1);
  EXPECT_EQ(e.FrameColorFlag, 1);
  EXPECT_EQ(e.FrameColor, 0xABCDEFu);
  EXPECT_EQ(e.JustFrame, 1);
  EXPECT_EQ(e.Shade, 1);
  EXPECT_EQ(e.ShadeR, 5);
  EXPECT_EQ(e.ShadeRate, -1);
  EXPECT_EQ(e.ChangeColor, 1);
  EXPECT_EQ(e.ColorType, 4);
}

// Four reserved texts in every stored form: empty, UTF-8, UTF-16 (bit 30) and scrambled (bit 31).
Bytes& MixedTexts(Bytes& s) {
  s.I32(0).Text("abc");
  s.I32(0x40000004).Raw({'a', 0, 'b', 0});  // the count is in bytes
  s.I32(int64_t{0x80000002}).Raw({0x41, 0x42});
  return s;
}

void ExpectSameSettings(const TEffect& a, const TEffect& b) {
  EXPECT_EQ(a.Shadow, b.Shadow);
  EXPECT_EQ(a.ShadowAngle, b.ShadowAngle);
  EXPECT_EQ(a.ShadowLen, b.ShadowLen);
  EXPECT_EQ(a.ShadowReserved, b.ShadowReserved);
  EXPECT_EQ(a.ShadowDrawRate, b.ShadowDrawRate);
  EXPECT_EQ(a.ShadowColorFlag, b.ShadowColorFlag);
  EXPECT_EQ(a.ShadowColor, b.ShadowColor);
  EXPECT_EQ(a.Frame, b.Frame);
  EXPECT_EQ(a.FrameOutWidth, b.FrameOutWidth);
  EXPECT_EQ(a.FrameInWidth, b.FrameInWidth);
  EXPECT_EQ(a.FrameLight, b.FrameLight);
  EXPECT_EQ(a.FrameShade, b.FrameShade);
  EXPECT_EQ(a.FrameColorFlag, b.FrameColorFlag);
  EXPECT_EQ(a.FrameColor, b.FrameColor);
  EXPECT_EQ(a.JustFrame, b.JustFrame);
  EXPECT_EQ(a.Shade, b.Shade);
  EXPECT_EQ(a.ShadeR, b.ShadeR);
  EXPECT_EQ(a.ShadeRate, b.ShadeRate);
  EXPECT_EQ(a.ChangeColor, b.ChangeColor);
  EXPECT_EQ(a.ColorType, b.ColorType);
  EXPECT_EQ(a.ColorParam, b.ColorParam);
  EXPECT_EQ(a.Trans, b.Trans);
  EXPECT_EQ(a.TransType, b.TransType);
  EXPECT_EQ(a.TransParam, b.TransParam);
}

TEST(EffectStream, DefaultsRoundTripWithTheWrittenLayout) {
  ScratchStreams streams;
  auto stream = streams.Make();
  TEffect saved;
  saved.SaveToStream(*stream);
  EXPECT_EQ(saved.Version, 4244);
  Bytes expected;
  expected.I32(4244).U8(0).I32(45).I32(4).I32(0).I32(0).I32(128).U8(0).I32(0);
  expected.U8(0).I32(2).I32(0).I32(0).I32(0).U8(0).I32(0).U8(0);
  expected.U8(0).I32(1).I32(10).U8(0).I32(0);
  for (int i = 0; i < 4; ++i) expected.I32(0);
  for (int i = 0; i < 4; ++i) expected.F64(0);
  for (int i = 0; i < 4; ++i) expected.I32(0);
  expected.U8(0).I32(0);
  for (int i = 0; i < 4; ++i) expected.I32(0);
  for (int i = 0; i < 4; ++i) expected.F64(0);
  expected.I32(0).I32(0).U8(0).U8(0).I32(0);  // two texts, two reserved bytes, an empty reserved list
  EXPECT_EQ(ScratchStreams::Contents(*stream), expected.b);

  const TEffect read = TEffect::CreateFromStream(stream.get());
  EXPECT_EQ(read.Version, 4244);
  EXPECT_EQ(read.Scale, 1);
  ExpectSameSettings(read, TEffect());
}

TEST(EffectStream, EverySettingRoundTripsAndARewriteReplacesLongerBytes) {
  ScratchStreams streams;
  auto stream = streams.Make(std::vector<uint8_t>(400, 0xEE));
  TEffect e;
  e.Shadow = 1, e.ShadowAngle = -30, e.ShadowLen = 9, e.ShadowReserved = {7, -8}, e.ShadowDrawRate = 77;
  e.ShadowColorFlag = 1, e.ShadowColor = 0x00FF8040, e.Frame = 1, e.FrameOutWidth = 10, e.FrameInWidth = 3;
  e.FrameLight = -100, e.FrameShade = 4, e.FrameColorFlag = 1, e.FrameColor = 0x0102030, e.JustFrame = 1;
  e.Shade = 1, e.ShadeR = 7, e.ShadeRate = -1, e.ChangeColor = 1, e.ColorType = 3;
  e.ColorParam = {12.5, -0.25, 200, -255}, e.Trans = 1, e.TransType = 2, e.TransParam = {1e-3, 99.5, 0, -7};
  e.Scale = 3;
  e.SaveToStream(*stream);
  EXPECT_EQ(stream->GetSize(), 198);
  const TEffect read = TEffect::CreateFromStream(stream.get());
  ExpectSameSettings(read, e);
  EXPECT_EQ(read.Scale, 1);
}

struct VersionCase {
  const char* name;
  int32_t version;
  bool integers;
};

std::ostream& operator<<(std::ostream& os, const VersionCase& c) { return os << c.name; }

class EffectVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(EffectVersions, ReadTheirParametersAndSkipEveryTextForm) {
  const VersionCase& c = GetParam();
  Bytes s = Head(c.version);
  MixedTexts(s);
  if (c.integers) {
    s.I32(50).I32(-20).I32(255).I32(-255);
  } else {
    s.F64(50).F64(-20.5).F64(255).F64(-255);
  }
  MixedTexts(s).U8(1).I32(1);
  MixedTexts(s);
  if (c.integers) {
    s.I32(100).I32(0).I32(-3).I32(70);
  } else {
    s.F64(100).F64(0.125).F64(-3).F64(70);
  }
  s.Text("x").Text("");
  s.U8(9).U8(9).I32(2).I32(1).I32(2);  // reserved bytes and list: never read
  ScratchStreams streams;
  auto stream = streams.Make(s.b);
  const TEffect e = TEffect::CreateFromStream(stream.get());
  EXPECT_EQ(e.Version, c.version);
  ExpectHead(e);
  const std::array<double, 4> colour =
      c.integers ? std::array<double, 4>{50, -20, 255, -255} : std::array<double, 4>{50, -20.5, 255, -255};
  const std::array<double, 4> trans =
      c.integers ? std::array<double, 4>{100, 0, -3, 70} : std::array<double, 4>{100, 0.125, -3, 70};
  EXPECT_EQ(e.ColorParam, colour);
  EXPECT_EQ(e.Trans, 1);
  EXPECT_EQ(e.TransType, 1);
  EXPECT_EQ(e.TransParam, trans);
}

const VersionCase kVersions[] = {
    {"v458_integers", 458, true},
    {"v990621_integers", 990621, true},
    {"v4244_doubles", 4244, false},
};

INSTANTIATE_TEST_SUITE_P(Effect, EffectVersions, ::testing::ValuesIn(kVersions),
                         [](const ::testing::TestParamInfo<VersionCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(EffectStream, UnknownVersionsEmptyAndMissingStreamsGiveTheDefaults) {
  ScratchStreams streams;
  for (int32_t version : {0, 457, 459, 4243, 4245, 990620, 990622, -4244}) {
    auto stream = streams.Make(Head(version).b);
    const TEffect e = TEffect::CreateFromStream(stream.get());
    EXPECT_EQ(e.Version, 0) << version;
    ExpectSameSettings(e, TEffect());
  }
  auto empty = streams.Make();
  ExpectSameSettings(TEffect::CreateFromStream(empty.get()), TEffect());
  ExpectSameSettings(TEffect::CreateFromStream(nullptr), TEffect());
}

TEST(EffectStream, AShortStreamReadsZerosForItsMissingBytes) {
  Bytes s = Head(4244);
  s.b.resize(33);  // two of FrameOutWidth's four bytes (0x03, 0x00) are there
  s.b[31] = 0x0D, s.b[32] = 0x0C;
  ScratchStreams streams;
  auto stream = streams.Make(s.b);
  const TEffect e = TEffect::CreateFromStream(stream.get());
  EXPECT_EQ(e.Version, 4244);
  EXPECT_EQ(e.Frame, 1);
  EXPECT_EQ(e.ShadowColor, 0x123456u);
  EXPECT_EQ(e.FrameOutWidth, 0x0C0D);
  EXPECT_EQ(e.FrameInWidth, 0);
  EXPECT_EQ(e.ShadeR, 0);
  EXPECT_EQ(e.ShadeRate, 0);
  EXPECT_EQ(e.ColorParam, (std::array<double, 4>{0, 0, 0, 0}));
}

TEST(EffectStream, ATextLongerThanTheStreamLeavesTheRestZero) {
  Bytes s = Head(458);
  s.I32(0).I32(0x00FFFFFF).Raw({'a', 'b'});  // a UTF-8 text claiming 16 MB
  ScratchStreams streams;
  auto stream = streams.Make(s.b);
  const TEffect e = TEffect::CreateFromStream(stream.get());
  ExpectHead(e);
  EXPECT_EQ(e.ColorParam, (std::array<double, 4>{0, 0, 0, 0}));
  EXPECT_EQ(e.Trans, 0);
  EXPECT_EQ(e.TransType, 0);
}

TEST(Effect, AssignCopiesTheSettingsButNotVersionOrScale) {
  TEffect a;
  a.Version = 458, a.Scale = 4, a.Frame = 1, a.FrameColor = 0x112233, a.ShadowReserved = {5, 6};
  a.TransParam = {1, 2, 3, 4};
  TEffect b;
  b.Version = 4244, b.Scale = 2;
  b.Assign(a);
  ExpectSameSettings(b, a);
  EXPECT_EQ(b.Version, 4244);
  EXPECT_EQ(b.Scale, 2);
}

// ---- pictures ----

// An image of w x h with the listed pixels set (x, y, colour); the rest transparent.
struct Px {
  int32_t x, y;
  uint32_t c;
};

std::unique_ptr<TImg> Picture(int32_t w, int32_t h, std::initializer_list<Px> pixels) {
  auto img = std::make_unique<TImg>(w, h);
  for (const Px& p : pixels) img->Row(p.y)[p.x] = p.c;
  return img;
}

uint32_t At(const TImg& img, int32_t x, int32_t y) { return img.Row(y)[x]; }

// Every pixel of `img` against the function of (x, y).
template <class F>
void ExpectPixels(const TImg& img, F expected) {
  for (int32_t y = 0; y < img.height(); ++y)
    for (int32_t x = 0; x < img.width(); ++x)
      ASSERT_EQ(At(img, x, y), expected(x, y)) << std::hex << "at (" << std::dec << x << ", " << y << ")";
}

TEffect FrameEffect(int32_t out, int32_t in) {
  TEffect e;
  e.Frame = 1, e.FrameOutWidth = out, e.FrameInWidth = in;
  return e;
}

constexpr uint32_t kRed = 0xFFFF0000;

TEST(EffectFrame, NoWidthsDrawNothing) {
  auto img = Picture(7, 7, {{3, 3, kRed}, {4, 3, 0x80FF0000}, {0, 0, 0xFF00FF00}});
  FrameEffect(0, 0).Apply(*img);
  ExpectPixels(*img, [](int32_t x, int32_t y) -> uint32_t {
    if (x == 3 && y == 3) return kRed;
    if (x == 4 && y == 3) return 0x80FF0000;
    return x == 0 && y == 0 ? 0xFF00FF00 : 0;
  });
}

// Outer width 2: Ro = 3, Ri raised to 1. The frame reaches every pixel within 3 of the shape.
TEST(EffectFrame, OuterWidthTwoReachesThreePixelsOut) {
  auto img = Picture(9, 9, {{4, 4, kRed}});
  FrameEffect(2, 0).Apply(*img);
  ExpectPixels(*img, [](int32_t x, int32_t y) -> uint32_t {
    return (x - 4) * (x - 4) + (y - 4) * (y - 4) <= 9 ? kRed : 0;
  });
}

TEST(EffectFrame, ScaleWidensTheFrame) {
  auto img = Picture(13, 13, {{6, 6, kRed}});
  TEffect e = FrameEffect(2, 0);
  e.Scale = 2;  // Ro = 6
  e.Apply(*img);
  ExpectPixels(*img, [](int32_t x, int32_t y) -> uint32_t {
    return (x - 6) * (x - 6) + (y - 6) * (y - 6) <= 36 ? kRed : 0;
  });
}

// Shade 2: So = 1, Si = -1. Outside, alpha = trunc(255 (3 - d) / 2) beyond distance 1; the inner pixel's
// alpha is (255 - 255) / 2 = 0, so the shape keeps its colour. The frame colour is green, but the inner
// pixel's colour is blended back to its own because the shape is opaque.
TEST(EffectFrame, SoftOuterEdgeInFrameColour) {
  auto img = Picture(9, 9, {{4, 4, kRed}});
  TEffect e = FrameEffect(2, 0);
  e.FrameShade = 2, e.FrameColorFlag = 1, e.FrameColor = 0x00FF00;
  e.Apply(*img);
  ExpectPixels(*img, [](int32_t x, int32_t y) -> uint32_t {
    const int32_t d2 = (x - 4) * (x - 4) + (y - 4) * (y - 4);
    switch (d2) {
      case 0:
        return kRed;
      case 1:
        return 0xFF00FF00;  // distance 1 is not beyond So
      case 2:
        return 0xCA00FF00;  // 255 x (3 - 1.41421) / 2 = 202.2
      case 4:
        return 0x7F00FF00;  // 127.5
      case 5:
        return 0x6100FF00;  // 255 x (3 - 2.23607) / 2 = 97.4
      case 8:
        return 0x1500FF00;  // 255 x (3 - 2.82843) / 2 = 21.9
      default:
        return 0;  // distance 3 gives alpha 0: no frame pixel
    }
  });
}

// Relief 50: frame pixels whose nearest shape pixel lies down or right of them (offset sum > 0) get value
// + 50 (red stays 255), the others value - 50 (0xCD0000). The shape pixel's nearest transparent pixel is
// the one above it, so it darkens too.
TEST(EffectFrame, ReliefBrightensEdgesFacingDownAndRight) {
  auto img = Picture(9, 9, {{4, 4, kRed}});
  TEffect e = FrameEffect(2, 0);
  e.FrameLight = 50;
  e.Apply(*img);
  ExpectPixels(*img, [](int32_t x, int32_t y) -> uint32_t {
    const int32_t ox = x - 4, oy = y - 4;
    if (ox * ox + oy * oy > 9) return 0;
    return ox + oy < 0 ? kRed : 0xFFCD0000;
  });
}

// Outer width 1 (Ro = 2) around two translucent pixels: each outside pixel takes the largest alpha of the
// shape pixels within 2, and that pixel's colour; on equal alphas the first in scan order wins. The shape
// pixels themselves become opaque (inner band, outer width set).
TEST(EffectFrame, OuterBandTakesTheStrongestNeighbourFirstOnTies) {
  auto img = Picture(7, 6, {{2, 3, 0x64FF0000}, {4, 3, 0xC800FF00}});
  FrameEffect(1, 0).Apply(*img);
  EXPECT_EQ(At(*img, 3, 3), 0xC800FF00u);  // both at 1: 200 beats 100
  EXPECT_EQ(At(*img, 1, 3), 0x64FF0000u);  // only the red one within 2
  EXPECT_EQ(At(*img, 0, 3), 0x64FF0000u);  // at exactly 2
  EXPECT_EQ(At(*img, 3, 1), 0u);           // both sqrt 5 away
  EXPECT_EQ(At(*img, 2, 3), 0xFFFF0000u);
  EXPECT_EQ(At(*img, 4, 3), 0xFF00FF00u);

  auto tie = Picture(7, 6, {{2, 3, 0xC8FF0000}, {4, 3, 0xC800FF00}});
  FrameEffect(1, 0).Apply(*tie);
  EXPECT_EQ(At(*tie, 3, 3), 0xC8FF0000u);
  EXPECT_EQ(At(*tie, 3, 4), 0xC8FF0000u);
}

// A translucent pixel in a blue frame: inside, alpha 255 and colour (blue x 127 + red x 128) / 255 =
// (128, 0, 127); outside, the neighbour's alpha 128 with the frame colour.
TEST(EffectFrame, TranslucentRimBlendsIntoTheFrame) {
  auto img = Picture(7, 7, {{3, 3, 0x80FF0000}});
  TEffect e = FrameEffect(1, 0);  // Ro = 2
  e.FrameColorFlag = 1, e.FrameColor = 0x0000FF;
  e.Apply(*img);
  ExpectPixels(*img, [](int32_t x, int32_t y) -> uint32_t {
    const int32_t d2 = (x - 3) * (x - 3) + (y - 3) * (y - 3);
    if (d2 == 0) return 0xFF80007F;
    return d2 <= 4 ? 0x800000FF : 0;
  });
}

// Inner width 1 without outer width: the block's border pixels (each with a transparent pixel next to it)
// become frame pixels of the block's alpha in the frame colour; with JustFrame the inside is cleared.
TEST(EffectFrame, JustFrameKeepsOnlyTheInnerBand) {
  auto img = std::make_unique<TImg>(7, 7);
  img->FillRect({img->placeRect().left + 2, img->placeRect().top + 2, img->placeRect().left + 5,
                 img->placeRect().top + 5},
                0xC0102030);
  TEffect e = FrameEffect(0, 1);
  e.FrameColorFlag = 1, e.FrameColor = 0x0000FF, e.JustFrame = 1;
  e.Apply(*img);
  ExpectPixels(*img, [](int32_t x, int32_t y) -> uint32_t {
    const bool block = x >= 2 && x <= 4 && y >= 2 && y <= 4;
    return block && !(x == 3 && y == 3) ? 0xC00000FF : 0;
  });
}

// Inner width 2 with shade 1 and no outer width (Ro = 1): Ri = 2, Si = 1, around a one-pixel hole (the
// image border is not searched). Pixels 1 from the hole keep alpha A; sqrt 2 away, D = 360 and the alpha
// is (510 - 360) / 1 = 150; 2 away it is 0; farther there is no frame pixel.
TEST(EffectFrame, SoftInnerBandFadesInwards) {
  TImg img(9, 9);
  img.Fill(0xFF00FF00);
  img.Row(4)[4] = 0;
  TEffect e = FrameEffect(0, 2);
  e.FrameShade = 1, e.JustFrame = 1;
  e.Apply(img);
  EXPECT_EQ(At(img, 4, 5), 0xFF00FF00u);
  EXPECT_EQ(At(img, 3, 4), 0xFF00FF00u);
  EXPECT_EQ(At(img, 5, 5), 0x9600FF00u);
  EXPECT_EQ(At(img, 3, 3), 0x9600FF00u);
  EXPECT_EQ(At(img, 4, 6), 0u);
  EXPECT_EQ(At(img, 6, 6), 0u);
  EXPECT_EQ(At(img, 0, 0), 0u);
}

// ---- shadow ----

struct ShadowCase {
  const char* name;
  int32_t angle, len, scale;
  int32_t sx, sy;  // where the shadow of the pixel at (1, 1) lands
};

std::ostream& operator<<(std::ostream& os, const ShadowCase& c) { return os << c.name; }

class EffectShadow : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(EffectShadow, FallsAtItsDistanceAndAngle) {
  const ShadowCase& c = GetParam();
  auto img = Picture(12, 12, {{1, 1, kRed}});
  TEffect e;
  e.Shadow = 1, e.ShadowAngle = c.angle, e.ShadowLen = c.len, e.Scale = c.scale;
  e.Apply(*img);
  ExpectPixels(*img, [&](int32_t x, int32_t y) -> uint32_t {
    if (x == 1 && y == 1) return kRed;
    return x == c.sx && y == c.sy ? 0x80FF0000 : 0;  // alpha 255 x 128 / 255
  });
}

const ShadowCase kShadows[] = {
    {"right_4", 0, 4, 1, 5, 1},        {"down_4", 90, 4, 1, 1, 5},
    {"diagonal_4", 45, 4, 1, 4, 4},  // floor(2.83 + 0.5) = 3
    {"scaled_right_8", 0, 4, 2, 9, 1}, {"left_off_the_image", 180, 4, 1, -1, -1},
};

INSTANTIATE_TEST_SUITE_P(Effect, EffectShadow, ::testing::ValuesIn(kShadows),
                         [](const ::testing::TestParamInfo<ShadowCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(EffectShadowColour, UsesTheShadowColourUnderTheShape) {
  auto img = Picture(6, 3, {{1, 1, 0xFF0000FF}, {2, 1, 0xCC00FF00}});
  TEffect e;
  e.Shadow = 1, e.ShadowAngle = 0, e.ShadowLen = 1, e.ShadowDrawRate = 255, e.ShadowColorFlag = 1;
  e.ShadowColor = 0x00123456;
  e.Apply(*img);
  EXPECT_EQ(At(*img, 1, 1), 0xFF0000FFu);
  // (2, 1): the translucent green over the shadow 0xFF123456: weight 204, (204 x 255 + 51 x 0x34 + 127) / 255.
  EXPECT_EQ(At(*img, 2, 1), 0xFF04D611u);
  EXPECT_EQ(At(*img, 3, 1), 0xCC123456u);
  EXPECT_EQ(At(*img, 0, 1), 0u);
}

// The picture is cleared under its shadow, so even the colour of an invisible pixel goes.
TEST(EffectShadowColour, ATransparentPictureCastsNoShadow) {
  auto img = Picture(5, 5, {{2, 2, 0x00FFFFFF}});
  TEffect e;
  e.Shadow = 1, e.ShadowLen = 1;
  e.Apply(*img);
  ExpectPixels(*img, [](int32_t, int32_t) { return 0u; });
}

// ---- blur ----

struct BlurCase {
  const char* name;
  int32_t r, rate;
  uint32_t p00, p10, p01, p11;  // the 2 x 2 result
};

std::ostream& operator<<(std::ostream& os, const BlurCase& c) { return os << c.name; }

class EffectBlur : public ::testing::TestWithParam<BlurCase> {};

// The source: red, green / blue, white. With radius 1 the kernel covers the pixel, its left and its
// upper neighbour.
TEST_P(EffectBlur, TwoByTwoByHand) {
  const BlurCase& c = GetParam();
  auto img = Picture(2, 2, {{0, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}, {0, 1, 0xFF0000FF}, {1, 1, 0xFFFFFFFF}});
  TEffect e;
  e.Shade = 1, e.ShadeR = c.r, e.ShadeRate = c.rate;
  e.Apply(*img);
  EXPECT_EQ(At(*img, 0, 0), c.p00);
  EXPECT_EQ(At(*img, 1, 0), c.p10);
  EXPECT_EQ(At(*img, 0, 1), c.p01);
  EXPECT_EQ(At(*img, 1, 1), c.p11);
}

const BlurCase kBlurs[] = {
    // (self + left + up) / 3
    {"plain_average_of_three", 1, 10, 0x55550000, 0xAA555500, 0xAA550055, 0xFF55AAAA},
    // centre 255 x 11: (11 self + left + up) / 13
    {"rate_0_keeps_the_pixel", 1, 0, 0xD7D70000, 0xEB13D700, 0xEB1300D7, 0xFFD7EBEB},
    // centre -1020, total -510: (4 self - left - up) / 2, clamped
    {"negative_rate_sharpens", 1, -1, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
    // total 255 x 2 - 510 = 0: unchanged
    {"zero_total_changes_nothing", 1, 13, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
    {"radius_0_changes_nothing", 0, 10, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
};

INSTANTIATE_TEST_SUITE_P(Effect, EffectBlur, ::testing::ValuesIn(kBlurs),
                         [](const ::testing::TestParamInfo<BlurCase>& i) {
                           return std::string(i.param.name);
                         });

struct ChordCase {
  const char* name;
  int32_t w, h, shadeR, scale, rate;
};

std::ostream& operator<<(std::ostream& os, const ChordCase& c) { return os << c.name; }

class EffectBlurChords : public ::testing::TestWithParam<ChordCase> {};

TEST_P(EffectBlurChords, MatchTheLiteralKernel) {
  const ChordCase& c = GetParam();
  std::mt19937 random(static_cast<uint32_t>(c.w) * 131 + static_cast<uint32_t>(c.shadeR) * 7 +
                      static_cast<uint32_t>(c.rate));
  TImg img(c.w, c.h), literal(c.w, c.h);
  for (int32_t y = 0; y < c.h; ++y)
    for (int32_t x = 0; x < c.w; ++x) {
      // A third transparent, a third opaque, a third translucent.
      uint32_t p = random();
      p = (p % 3 == 0) ? 0 : (p % 3 == 1 ? p | 0xFF000000 : p);
      img.Row(y)[x] = literal.Row(y)[x] = p;
    }
  TEffect e;
  e.Shade = 1, e.ShadeR = c.shadeR, e.Scale = c.scale, e.ShadeRate = c.rate;
  e.Apply(img);
  testing::BlurLiteral(literal, std::min(c.shadeR * c.scale, TEffect::kMaxShadeRadius), c.rate);
  ExpectPixels(img, [&](int32_t x, int32_t y) { return At(literal, x, y); });
}

const ChordCase kChords[] = {
    {"r1_rate10", 9, 7, 1, 1, 10},
    {"r2_rate10", 9, 7, 2, 1, 10},
    {"r3_rate5", 11, 8, 3, 1, 5},
    {"r5_rate0", 12, 9, 5, 1, 0},
    {"r8_negative", 17, 13, 8, 1, -1},
    {"r4_scale2", 16, 11, 4, 2, 10},
    {"r5_rate100", 10, 6, 5, 1, 100},
    {"r7_wider_than_image", 3, 2, 7, 1, 10},
    {"r10_tall", 4, 25, 10, 1, 3},
    {"r200_capped_at_160", 5, 3, 100, 2, 10},
    {"r8_huge_rate_divides_in_integers", 17, 10, 8, 1, 2147483647},
    {"r1_huge_rate_divides_in_doubles", 10, 6, 1, 1, 2147483647},
};

INSTANTIATE_TEST_SUITE_P(Effect, EffectBlurChords, ::testing::ValuesIn(kChords),
                         [](const ::testing::TestParamInfo<ChordCase>& i) {
                           return std::string(i.param.name);
                         });

// ---- colour change ----

struct ColourCase {
  const char* name;
  int32_t type;
  std::array<double, 4> p;
  uint32_t in, out;
};

std::ostream& operator<<(std::ostream& os, const ColourCase& c) { return os << c.name; }

class EffectColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(EffectColour, ChangesEveryPixel) {
  const ColourCase& c = GetParam();
  TImg img(3, 2);
  img.Fill(c.in);
  TEffect e;
  e.ChangeColor = 1, e.ColorType = c.type, e.ColorParam = c.p;
  e.Apply(img);
  ExpectPixels(img, [&](int32_t, int32_t) { return c.out; });
}

const ColourCase kColours[] = {
    // a 128 - 10, r 16 + 20, g 32 - 300 -> 0, b 48 + 0.9 -> 48
    {"add", 0, {-10, 20, -300, 0.9}, 0x80102030, 0x76240030},
    {"add_clamps_high", 0, {200, 255, 0, -0.5}, 0x80FF2030, 0xFFFF202F},
    {"percent_inverts_when_negative", 1, {-100, -100, -100, -100}, 0x80102030, 0x7FEFDFCF},
    {"percent_scales", 1, {50, 200, 100, 0}, 0x80102030, 0x40202000},
    {"percent_above_range_clamps", 1, {100, 2000, 100, 100}, 0x80102030, 0x80FF2030},
    // hue 0 -> 180: cyan, alpha kept
    {"hue_red_to_cyan", 2, {100, 180, 0, 0}, 0x80FF0000, 0x8000FFFF},
    // hue 240 -> 420, one turn off: 60, yellow
    {"hue_wraps_above_360", 2, {100, 180, 0, 0}, 0xFF0000FF, 0xFFFFFF00},
    // hue 0 -> -90, one turn on: 270 (c = 255, r = (255 x 300 + 300) / 600 = 128)
    {"hue_wraps_below_0", 2, {100, -90, 0, 0}, 0xFFFF0000, 0xFF8000FF},
    // saturation 255 -> 100 % -> 50 % -> 127: c = 127, l = 128
    {"saturation_halved", 3, {50, 0, 0, 0}, 0x40FF0000, 0x40FF8080},
    {"saturation_limited_to_100", 3, {100, 500, 0, 0}, 0xFFFF8080, 0xFFFF0000},
    // value 255 -> 100 % -> 50 % -> 127
    {"brightness_lowered", 4, {100, -50, 0, 0}, 0xFFFF0000, 0xFF7F0000},
    // parameters that give no number count as 0
    {"hue_not_a_number", 2, {NAN, 0, 0, 0}, 0x80FF0000, 0x80FF0000},
    {"saturation_not_a_number", 3, {100, NAN, 0, 0}, 0xFFFF0000, 0xFFFFFFFF},  // saturation 0: white
    {"add_not_a_number", 0, {NAN, 1, 1, 1}, 0x80102030, 0x00112131},
    {"unknown_kind_changes_nothing", 5, {100, 100, 100, 100}, 0x12345678, 0x12345678},
};

INSTANTIATE_TEST_SUITE_P(Effect, EffectColour, ::testing::ValuesIn(kColours),
                         [](const ::testing::TestParamInfo<ColourCase>& i) {
                           return std::string(i.param.name);
                         });

// ---- transform ----

std::unique_ptr<TImg> Gradient(int32_t w, int32_t h) {
  auto img = std::make_unique<TImg>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      img->Row(y)[x] = 0xFF000000u | static_cast<uint32_t>(x * 40) << 16 | static_cast<uint32_t>(y * 50);
  return img;
}

TEffect TransformEffect(int32_t type, std::array<double, 4> q, int32_t scale = 1) {
  TEffect e;
  e.Trans = 1, e.TransType = type, e.TransParam = q, e.Scale = scale;
  return e;
}

// With all parameters 0 the slant is the identity: pixel (x, y) samples (x, y) x 1024, its upper-left
// corner, on an odd-sized picture too (the centre is W / 2 exactly, not rounded).
TEST(EffectTransform, ZeroSlantSamplesEachPixelAtItsUpperLeftCorner) {
  for (int32_t scale : {1, 3}) {
    auto img = Gradient(5, 3);
    auto original = TImg::CreateCopy(*img);
    TransformEffect(1, {0, 0, 0, 0}, scale).Apply(*img);
    ExpectPixels(*img,
                 [&](int32_t x, int32_t y) { return original->SampleBilinear(x * 1024, y * 1024).pixel; });
  }
}

// Trapezoid with Q0 = Q1 = 0 on 4 x 4: u' = 4 / 5 u, so column x samples X = (x - 2) x 0.8 x 1024 + 2048.
TEST(EffectTransform, TrapezoidNarrowsRows) {
  auto img = Gradient(4, 4);
  auto original = TImg::CreateCopy(*img);
  TransformEffect(0, {0, 0, 0, 0}).Apply(*img);
  const int32_t xs[4] = {409, 1228, 2048, 2867};
  ExpectPixels(*img, [&](int32_t x, int32_t y) { return original->SampleBilinear(xs[x], y * 1024).pixel; });
}

// Wave with period 0 and amplitude 10 along x: sin(0) = 0 leaves x; Q2 = 100, Q3 = 1 moves y by sin(u).
TEST(EffectTransform, WaveShiftsRowsBySine) {
  auto img = Gradient(4, 3);
  auto original = TImg::CreateCopy(*img);
  TransformEffect(2, {0, 10, 100, 1}).Apply(*img);
  ExpectPixels(*img, [&](int32_t x, int32_t y) {
    const double u = x - 2.0;
    const auto sampleY = static_cast<int32_t>((std::sin(u) + (y - 1.5)) * 1024 + 1536);
    return original->SampleBilinearClamped(x * 1024, sampleY).pixel;
  });
}

// Slant 400: u' = 4 v + u, so row 0 (v = -2) samples X = (x - 8) x 1024, left of the picture.
TEST(EffectTransform, SamplesOffThePictureAreTransparent) {
  auto img = Gradient(4, 4);
  TransformEffect(1, {400, 0, 0, 0}).Apply(*img);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(*img, x, 0), 0u) << x;
}

TEST(EffectTransform, UnknownKindLeavesThePictureCleared) {
  auto img = Gradient(3, 3);
  TransformEffect(3, {0, 0, 0, 0}).Apply(*img);
  ExpectPixels(*img, [](int32_t, int32_t) { return 0u; });
}

TEST(EffectTransform, ExtremeParametersStayInsideThePicture) {
  for (const std::array<double, 4>& q : {std::array<double, 4>{1e300, -1e300, NAN, INFINITY},
                                         std::array<double, 4>{-INFINITY, 1e20, 1e-300, -1e15}}) {
    for (int32_t type : {0, 1, 2}) {
      auto img = Gradient(4, 4);
      TransformEffect(type, q).Apply(*img);
      EXPECT_TRUE(img->HasPixels());
    }
  }
}

// ---- order ----

// The frame comes before the shadow: the shadow is cast by the framed shape, so it lies 2 + 4 pixels to
// the right of the shape pixel.
TEST(Effect, ShadowFollowsTheFrame) {
  auto img = Picture(12, 5, {{2, 2, kRed}});
  TEffect e = FrameEffect(1, 0);
  e.Shadow = 1, e.ShadowAngle = 0, e.ShadowLen = 4;
  e.Apply(*img);
  EXPECT_EQ(At(*img, 4, 2), kRed);         // the frame's edge
  EXPECT_EQ(At(*img, 8, 2), 0x80FF0000u);  // its shadow
  EXPECT_EQ(At(*img, 9, 2), 0u);
}

}  // namespace
}  // namespace quillory::effect_test
