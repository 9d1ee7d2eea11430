// Ink compositing: ink bytes over transparent, opaque and translucent pixels (expected values worked
// out by hand from the per-pixel rules), the choice between box reduction and bilinear scaling, clamped
// edges, the run board's cached map, zoom windows and placed images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Imgpixel.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "render/Ink.h"
#include "render/tests/Inkdocument.h"
#include "run/Services.h"
#include "shell/Services.h"

// Readable case names for the SIMD levels (found by argument-dependent lookup).
namespace quillory::pixel {
void PrintTo(Simd simd, std::ostream* out) { *out << (simd == Simd::kAvx2 ? "AVX2" : "SSE2"); }
}  // namespace quillory::pixel

namespace quillory::inkcomposite_test {
namespace {

using testing::Bytes;

using testing::InkMapOf;

Bytes Plane(const InkBuffer& m, int32_t w, int32_t h) { return Bytes(m.get(), m.get() + size_t(w) * h); }

std::vector<uint32_t> PixelsOf(const TImg& img) {
  return std::vector<uint32_t>(img.pixels(), img.pixels() + size_t(img.width()) * img.height());
}

struct ComposeCase {
  const char* name;
  uint8_t ink;
  uint32_t under;
  uint32_t expected;
};

class ComposeOne : public ::testing::TestWithParam<ComposeCase> {};

const ComposeCase kComposeCases[] = {
    ComposeCase{"empty_over_opaque", 0x00, 0xFF123456, 0xFF123456},
    ComposeCase{"alpha0_colour_over_transparent", 0x3F, 0x00000000, 0x00000000},
    ComposeCase{"opaque_white_over_transparent", 0xFF, 0x00000000, 0xFFFFFFFF},
    ComposeCase{"opaque_red_over_translucent", 0xC1, 0x80123456, 0xFF550000},
    ComposeCase{"opaque_blue_over_opaque", 0xF0, 0xFFFFFFFF, 0xFF0000FF},
    // alpha 1 (85) over a transparent pixel: the ink's full colour at alpha 85, old colour dropped
    ComposeCase{"alpha1_white_over_transparent", 0x7F, 0x00000000, 0x55FFFFFF},
    ComposeCase{"alpha1_white_over_clear_colour", 0x7F, 0x00ABCDEF, 0x55FFFFFF},
    // (255 * 171 + 0 * 85) >> 8 = 170
    ComposeCase{"alpha1_black_over_opaque_white", 0x40, 0xFFFFFFFF, 0xFFAAAAAA},
    // (255 * 171 + 255 * 85) >> 8 = 255
    ComposeCase{"alpha1_white_over_opaque_white", 0x7F, 0xFFFFFFFF, 0xFFFFFFFF},
    // k = 86: red (255 * 86) >> 8 = 85, blue (255 * 170) >> 8 = 169, alpha max(170, 64)
    ComposeCase{"alpha2_blue_over_translucent_red", 0xB0, 0x40FF0000, 0xAA5500A9},
    // alpha max(170, 240) = 240; channels scaled by 86 / 256
    ComposeCase{"alpha2_black_over_denser", 0x80, 0xF0102030, 0xF0050A10},
    // alpha 1 over the least visible pixel (alpha 1): blended, alpha 85
    ComposeCase{"alpha1_red_over_alpha1", 0x43, 0x01FFFFFF, 0x55FFAAAA}};

TEST_P(ComposeOne, FollowsThePixelRules) {
  const ComposeCase& c = GetParam();
  const InkBuffer map = InkMapOf(1, 1, {c.ink});
  TImg img(1, 1);
  img.pixels()[0] = c.under;
  ComposeInkMap(map.get(), 1, 1, img);
  EXPECT_EQ(img.pixels()[0], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pixels, ComposeOne, ::testing::ValuesIn(kComposeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same rules over a row long enough to be composed a word at a time, empty bytes beside inked ones.
TEST(InkCompose, AWideRowFollowsThePixelRulesAtEveryPosition) {
  constexpr int32_t kWidth = 70;
  const size_t n = std::size(kComposeCases);
  Bytes ink(kWidth);
  TImg img(kWidth, 1);
  for (size_t i = 0; i < kWidth; ++i) {
    ink[i] = kComposeCases[i % n].ink;
    img.pixels()[i] = kComposeCases[i % n].under;
  }
  const InkBuffer map = InkMapOf(kWidth, 1, ink);
  ComposeInkMap(map.get(), kWidth, 1, img);
  for (size_t i = 0; i < kWidth; ++i)
    EXPECT_EQ(img.pixels()[i], kComposeCases[i % n].expected) << i << " " << kComposeCases[i % n].name;
}

TEST(InkCompose, EveryPositionOfALongRowIsReached) {
  Bytes ink(19, 0);
  for (int i : {0, 7, 8, 15, 16, 18}) ink[size_t(i)] = 0xC0;
  ink[3] = 0x2C;  // alpha 0: nothing
  const InkBuffer map = InkMapOf(19, 1, ink);
  TImg img(19, 1);
  img.Fill(0xFF808080);
  ComposeInkMap(map.get(), 19, 1, img);
  for (int i = 0; i < 19; ++i)
    EXPECT_EQ(img.pixels()[i], ink[size_t(i)] == 0xC0 ? 0xFF000000 : 0xFF808080u) << i;
}

// The per-pixel rules written out plainly, one pixel at a time: the reference for whole maps.
uint32_t ReferencePixel(uint32_t p, uint8_t d) {
  const uint32_t A = (d >> 6) * 255 / 3, R = (d & 3) * 255 / 3, G = ((d >> 2) & 3) * 255 / 3,
                 B = ((d >> 4) & 3) * 255 / 3;
  if (A == 0) return p;
  if (A == 255 || p <= 0x00FFFFFF) return A << 24 | R << 16 | G << 8 | B;
  const uint32_t k = 256 - A;
  const auto channel = [&](int shift, uint32_t ink) {
    return ((((p >> shift) & 0xFF) * k + ink * A) >> 8) << shift;
  };
  return std::max(A, p >> 24) << 24 | channel(16, R) | channel(8, G) | channel(0, B);
}

struct RandomMapCase {
  const char* name;
  int32_t width, height;
  uint32_t alphaBits, alphaSet;  // alpha of a pixel under the ink: (random & alphaBits) | alphaSet
};

void PrintTo(const RandomMapCase& c, std::ostream* out) { *out << c.name; }


// Each case with the compositing loop of each instruction set.
class RandomMaps : public ::testing::TestWithParam<std::tuple<RandomMapCase, pixel::Simd>> {
 protected:
  void SetUp() override {
    if (!pixel::SimdSupported(simd())) GTEST_SKIP() << "the processor lacks this instruction set";
    previous_ = pixel::UseSimd(simd());
  }
  void TearDown() override {
    if (pixel::SimdSupported(simd())) pixel::UseSimd(previous_);
  }
  pixel::Simd simd() const { return std::get<1>(GetParam()); }

 private:
  pixel::Simd previous_ = pixel::Simd::kSse2;
};

TEST_P(RandomMaps, ComposeLikeThePlainRules) {
  const RandomMapCase& c = std::get<0>(GetParam());
  const size_t count = size_t(c.width) * c.height;
  // Ink of every byte value in runs of every length, with empty stretches between them, over pixels of
  // every colour.
  uint32_t seed = 2024;
  const auto next = [&seed] { return seed = seed * 1664525 + 1013904223; };
  Bytes map(count, 0);
  for (size_t i = 0; i < count;) {
    const uint32_t r = next();
    const size_t run = std::min<size_t>(count - i, 1 + (r >> 27));
    if ((r & 3) != 0)
      for (size_t k = i; k < i + run; ++k)
        map[k] = (r & 4) != 0 ? static_cast<uint8_t>(next() >> 24) : static_cast<uint8_t>(r >> 8);
    i += run;
  }
  TImg img(c.width, c.height);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t r = next();
    img.pixels()[i] = (r & 0x00FFFFFFu) | (((r >> 24) & c.alphaBits) | c.alphaSet) << 24;
  }
  std::vector<uint32_t> expected = PixelsOf(img);
  for (size_t i = 0; i < count; ++i) expected[i] = ReferencePixel(expected[i], map[i]);
  const InkBuffer m = InkMapOf(c.width, c.height, map);
  ComposeInkMap(m.get(), c.width, c.height, img);
  const std::vector<uint32_t> got = PixelsOf(img);
  for (size_t i = 0; i < count; ++i)
    ASSERT_EQ(got[i], expected[i]) << "pixel " << i << " ink " << int(map[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RandomMaps,
    ::testing::Combine(::testing::Values(RandomMapCase{"opaque_page", 333, 41, 0, 0xFF},
                                         RandomMapCase{"any_alpha", 257, 53, 0xFF, 0},
                                         RandomMapCase{"clear_or_faint", 1000, 11, 0x03, 0},
                                         RandomMapCase{"shorter_than_a_span", 31, 1, 0xFF, 0},
                                         RandomMapCase{"one_column", 1, 97, 0xFF, 0}),
                       ::testing::Values(pixel::Simd::kSse2, pixel::Simd::kAvx2)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == pixel::Simd::kAvx2 ? "_avx2" : "_sse2");
    });

TEST(InkScale, ReductionIsChosenOnlyAtThreeTimesTheSize) {
  // One opaque pixel at (1, 1): the 3 x 3 box of a 9 x 9 map keeps it; an 8 x 8 map is resampled
  // bilinearly, whose taps at (0, 0) and (2, 2) weigh (1, 1) at 0.
  Bytes nine(81, 0), eight(64, 0);
  nine[10] = 0xD7;
  eight[9] = 0xD7;
  const InkBuffer a = InkMapOf(9, 9, nine), b = InkMapOf(8, 8, eight);
  Bytes expected(9, 0);
  expected[0] = 0xD7;
  EXPECT_EQ(Plane(ScaleInkMap(a.get(), 9, 9, 3, 3), 3, 3), expected);
  EXPECT_EQ(Plane(ScaleInkMap(b.get(), 8, 8, 3, 3), 3, 3), Bytes(9, 0));
}

TEST(InkScale, BoardSizedMapsReduceWithFourByFourBoxesAndResampleBelowThreeTimes) {
  Bytes big(1600 * 1200, 0);
  big[1601] = 0xC6;  // a one-pixel stroke at (1, 1)
  const InkBuffer m = InkMapOf(1600, 1200, big);
  const InkBuffer reduced = ScaleInkMap(m.get(), 1600, 1200, 400, 300);
  EXPECT_EQ(reduced[0], 0xC6);  // full alpha kept
  EXPECT_EQ(Plane(reduced, 400, 300)[1], 0);
  const InkBuffer resampled = ScaleInkMap(m.get(), 1600, 1200, 600, 450);
  EXPECT_EQ(Plane(resampled, 600, 450), Bytes(600 * 450, 0));
}

TEST(InkScale, BoxReductionWeighsColoursByAlphaAndKeepsTheLargestAlpha) {
  // A 3 x 3 box holding opaque red 3 and alpha-1 green 3: sumA 4, red 9 / 4 = 2, green 3 / 4 = 0.
  Bytes box(9, 0);
  box[0] = 0xC3;
  box[8] = 0x4C;
  const InkBuffer m = InkMapOf(3, 3, box);
  EXPECT_EQ(ScaleInkMap(m.get(), 3, 3, 1, 1)[0], 0xC2);
}

TEST(InkScale, EnlargingKeepsTheLastRowAndColumnAtTheEdges) {
  const InkBuffer m = InkMapOf(2, 2, {0xC1, 0xC4, 0xD0, 0xFF});
  const Bytes out = Plane(ScaleInkMap(m.get(), 2, 2, 4, 4), 4, 4);
  EXPECT_EQ(out[0], 0xC1);
  EXPECT_EQ(out[3], 0xC4);
  EXPECT_EQ(out[12], 0xD0);
  EXPECT_EQ(out[15], 0xFF);
}

// The bilinear rule written out pixel by pixel, with no skipping: the reference for sparse maps.
uint8_t ReferenceSample(const Bytes& m, int32_t w0, int32_t h0, int32_t W, int32_t H, int32_t i, int32_t j) {
  const int32_t f = h0 * i / H, x = w0 * j / W;
  const int32_t fy = static_cast<int32_t>(std::lround(256.0 * i * h0 / H - 256.0 * f));
  const int32_t fx = static_cast<int32_t>(std::lround(256.0 * j * w0 / W - 256.0 * x));
  const int32_t x1 = std::min(x + 1, w0 - 1), f1 = std::min(f + 1, h0 - 1);
  const uint8_t a = m[size_t(f) * w0 + x], b = m[size_t(f) * w0 + x1], c = m[size_t(f1) * w0 + x],
                d = m[size_t(f1) * w0 + x1];
  if ((a | b | c | d) < 64) return 0;
  const auto al = [](uint8_t v) { return v >> 6; };
  const auto ch = [](uint8_t v, int s) { return (v >> s) & 3; };
  struct P {
    int64_t a, c[3];
  };
  const auto pair = [&](uint8_t p, uint8_t q) {
    P out{};
    const int64_t wp = int64_t(256 - fx) * al(p), wq = int64_t(fx) * al(q);
    out.a = p == q ? al(p) * 256 : wp + wq;
    for (int k = 0; k < 3; ++k)
      out.c[k] = p == q  ? 16 * ch(p, 2 * k)
                 : out.a ? 16 * (wp * ch(p, 2 * k) + wq * ch(q, 2 * k)) / out.a
                         : 0;
    return out;
  };
  const P top = pair(a, b), bottom = pair(c, d);
  const int64_t Dt = top.a * (256 - fy), Db = bottom.a * fy, S = Dt + Db;
  int64_t v = ((S / 256 + 128) / 256) << 6;
  for (int k = 0; k < 3; ++k) v += (S ? ((top.c[k] * Dt + bottom.c[k] * Db) / S + 8) / 16 : 0) << (2 * k);
  return static_cast<uint8_t>(v);
}

struct SparseCase {
  const char* name;
  int32_t w0, h0, W, H;
};

class SparseMaps : public ::testing::TestWithParam<SparseCase> {};

TEST_P(SparseMaps, ScaleLikeThePixelByPixelRule) {
  const SparseCase& c = GetParam();
  // Short strokes and lone pixels of every kind of byte, with long empty stretches between them.
  Bytes map(size_t(c.w0) * c.h0, 0);
  uint32_t seed = 12345;
  for (size_t i = 0; i < map.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    if ((seed >> 16) % 23 == 0) {
      const uint8_t v = static_cast<uint8_t>(seed >> 8);
      for (size_t k = i; k < std::min(map.size(), i + (seed >> 28)); ++k) map[k] = v;
    }
  }
  const InkBuffer m = InkMapOf(c.w0, c.h0, map);
  const Bytes out = Plane(ScaleInkMap(m.get(), c.w0, c.h0, c.W, c.H), c.W, c.H);
  for (int32_t i = 0; i < c.H; ++i)
    for (int32_t j = 0; j < c.W; ++j)
      ASSERT_EQ(out[size_t(i) * c.W + j], ReferenceSample(map, c.w0, c.h0, c.W, c.H, i, j)) << i << "," << j;
}

INSTANTIATE_TEST_SUITE_P(Sizes, SparseMaps,
                         ::testing::Values(SparseCase{"half", 96, 40, 48, 20},
                                           SparseCase{"third_across_half_down", 150, 40, 50, 20},
                                           SparseCase{"enlarge", 37, 23, 50, 31},
                                           SparseCase{"shrink_odd", 77, 29, 30, 13},
                                           SparseCase{"wide_to_tall", 90, 9, 31, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// The box reduction written out pixel by pixel: every byte of each box read, one division per channel.
Bytes ReferenceBoxes(const Bytes& m, int32_t w0, int32_t h0, int32_t W, int32_t H) {
  Bytes out(size_t(W) * H, 0);
  const int32_t fx = std::max(1, w0 / W), fy = std::max(1, h0 / H);
  for (int32_t i = 0; i < H; ++i)
    for (int32_t j = 0; j < W; ++j) {
      const int32_t top = int32_t(int64_t{h0} * i / H), left = int32_t(int64_t{w0} * j / W);
      int32_t sum[4] = {}, maxA = 0;
      for (int32_t y = top; y < std::min(h0, top + fy); ++y)
        for (int32_t x = left; x < std::min(w0, left + fx); ++x) {
          const uint8_t d = m[size_t(y) * w0 + x];
          const int32_t a = d >> 6;
          sum[0] += a;
          for (int k = 0; k < 3; ++k) sum[k + 1] += ((d >> (2 * k)) & 3) * a;
          maxA = std::max(maxA, a);
        }
      if (sum[0] != 0)
        out[size_t(i) * W + j] =
            uint8_t((maxA << 6) + (sum[3] / sum[0] << 4) + (sum[2] / sum[0] << 2) + sum[1] / sum[0]);
    }
  return out;
}

TEST(InkScale, TallBoxesOfFullInkKeepTheirColour) {
  // Every byte weighs the most there is (alpha 3, each channel 3) down 300 rows of one box.
  for (const uint8_t v : {uint8_t{0xFF}, uint8_t{0xC3}, uint8_t{0xF0}}) {
    const InkBuffer m = InkMapOf(40, 300, Bytes(40 * 300, v));
    EXPECT_EQ(ScaleInkMap(m.get(), 40, 300, 1, 1)[0], v) << int(v);
  }
}

struct BoxCase {
  const char* name;
  int32_t w0, h0, W, H;
  uint32_t strokeChance;  // one byte in this many starts a stroke
  uint32_t longest;       // strokes run up to this many bytes of one value
};

class BoxMaps : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxMaps, ReduceLikeTheByteByByteRule) {
  const BoxCase& c = GetParam();
  // Strokes of one byte (any alpha, faint bytes too) over an empty map, and lone bytes of every value.
  Bytes map(size_t(c.w0) * c.h0, 0);
  uint32_t seed = 777;
  for (size_t i = 0; i < map.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    if ((seed >> 12) % c.strokeChance != 0) continue;
    const uint8_t v = static_cast<uint8_t>(seed >> 24);
    const size_t run = 1 + (seed >> 4) % c.longest;
    for (size_t k = i; k < std::min(map.size(), i + run); ++k) map[k] = v;
  }
  const InkBuffer m = InkMapOf(c.w0, c.h0, map);
  EXPECT_EQ(Plane(ScaleInkMap(m.get(), c.w0, c.h0, c.W, c.H), c.W, c.H),
            ReferenceBoxes(map, c.w0, c.h0, c.W, c.H));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BoxMaps,
                         ::testing::Values(BoxCase{"sparse_thumbnail", 3840, 216, 286, 16, 997, 40},
                                           BoxCase{"dense_thumbnail", 3840, 216, 286, 16, 3, 30},
                                           BoxCase{"solid_runs", 1001, 300, 77, 23, 50, 5000},
                                           BoxCase{"lone_bytes", 257, 131, 19, 10, 2, 1},
                                           BoxCase{"narrow_boxes", 64, 40, 21, 13, 4, 9},
                                           BoxCase{"wide_boxes", 9000, 12, 1, 1, 40, 200},
                                           BoxCase{"tall_boxes", 60, 400, 2, 3, 2, 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The layer's drawing operations ---

// Ink laid out by hand, stored as page `page`'s stream.
void Put(testing::InkDocument& doc, int32_t page, int32_t w, int32_t h, const Bytes& pixels) {
  const InkBuffer m = InkMapOf(w, h, pixels);
  ASSERT_TRUE(SaveDrawData(*doc.root, page, w, h, m.get()));
}

class ZoomedRun final : public NullRunServices {
 public:
  bool ViewZoomRect(double rect[4]) override {
    std::copy(zoom, zoom + 4, rect);
    return zoomed;
  }
  bool zoomed = false;
  double zoom[4] = {0, 0, 1, 1};
};

class InkDrawing : public ::testing::Test {
 protected:
  InkDrawing() { doc.Bind(ink); }
  std::vector<uint32_t> Draw(TObj& root, int32_t page, int32_t w = 2, int32_t h = 2) {
    TImg img(w, h);
    ink.DrawObjectInk(&root, &img, page);
    return PixelsOf(img);
  }
  ZoomedRun run;
  platform::ScopedService<RunSlot, RunServices> installed{&run};
  testing::InkDocument doc{2, 2};
  InkLayer ink;
};

TEST_F(InkDrawing, WhiteboardInkComesFromTheActiveMapOrThePagesCache) {
  Put(doc, 1, 2, 2, {0, 0xF0, 0, 0});
  doc.root->pageIndex = 0;
  ink.LoadPageInk();
  ink.ActiveInkMap[0] = 0xC3;
  TImg active(2, 2), other(2, 2);
  ink.DrawInkToImage(active, -1);
  ink.DrawInkToImage(other, 1);
  EXPECT_EQ(PixelsOf(active), (std::vector<uint32_t>{0xFFFF0000, 0, 0, 0}));
  EXPECT_EQ(PixelsOf(other), (std::vector<uint32_t>{0, 0xFF0000FF, 0, 0}));
}

TEST_F(InkDrawing, AnotherDocumentsInkIsReadFromItsStreamAndScaled) {
  testing::InkDocument other;
  Put(other, 0, 4, 4, Bytes(16, 0xCC));
  TImg img(2, 2);
  ink.DrawRootInkToImage(*other.root, img, 0);
  EXPECT_EQ(PixelsOf(img), std::vector<uint32_t>(4, 0xFF00FF00));
}

TEST_F(InkDrawing, TheRunningBoardsOwnInkIsSavedBeforeItIsRead) {
  doc.root->pageIndex = 0;
  ink.LoadPageInk();
  ink.ActiveInkMap[3] = 0xFF;
  ink.InkDirty = true;
  ModeFlags().BoardRunning = true;
  TImg img(2, 2);
  ink.DrawRootInkToImage(*doc.root, img, 0);
  ModeFlags().BoardRunning = false;
  EXPECT_EQ(PixelsOf(img), (std::vector<uint32_t>{0, 0, 0, 0xFFFFFFFF}));
  EXPECT_FALSE(ink.InkDirty);
}

TEST_F(InkDrawing, TheRunBoardsMapIsDecodedOncePerPage) {
  Put(doc, 0, 2, 2, {0xC1, 0, 0, 0});
  EXPECT_EQ(Draw(*doc.root, 0)[0], 0xFF550000u);
  Put(doc, 0, 2, 2, {0xC2, 0, 0, 0});
  EXPECT_EQ(Draw(*doc.root, 0)[0], 0xFF550000u);  // still the decoded map
  EXPECT_EQ(Draw(*doc.root, 1), std::vector<uint32_t>(4, 0));
  EXPECT_EQ(Draw(*doc.root, 0)[0], 0xFFAA0000u);  // another page came between: decoded again
  testing::InkDocument second;
  Put(second, 0, 2, 2, {0xC3, 0, 0, 0});
  EXPECT_EQ(Draw(*second.root, 0)[0], 0xFFFF0000u);  // same page of another document
  ink.DrawObjectInk(nullptr, nullptr, 0);
  EXPECT_FALSE(ink.OtherInkMap);
}

TEST_F(InkDrawing, AZoomedRunViewDrawsOnlyItsWindowStretched) {
  Bytes map(16, 0);
  map[10] = 0xC1;  // (2, 2)
  map[15] = 0xCC;  // (3, 3)
  Put(doc, 0, 4, 4, map);
  run.zoomed = true;
  run.zoom[0] = run.zoom[1] = 0.5;
  EXPECT_EQ(Draw(*doc.root, 0), (std::vector<uint32_t>{0xFF550000, 0, 0, 0xFF00FF00}));
  run.zoomed = false;
  // Unzoomed, 4 x 4 into 2 x 2 resamples the whole map: taps (0, 0) and (2, 2) with no fraction.
  EXPECT_EQ(Draw(*doc.root, 0), (std::vector<uint32_t>{0, 0, 0, 0xFF550000}));
}

TEST_F(InkDrawing, ObjectInkMapIsScaledOrEmptyAndOwnedByTheLayer) {
  const uint8_t* none = ink.GetObjectInkMap(*doc.root, 3, 2, 4);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(Bytes(none, none + 6), Bytes(6, 0));
  Put(doc, 1, 2, 2, {0xC1, 0xC1, 0xC1, 0xC1});
  const uint8_t* same = ink.GetObjectInkMap(*doc.root, 2, 2, 1);
  EXPECT_EQ(same, ink.OtherInkMap.get());
  EXPECT_EQ(Bytes(same, same + 4), Bytes(4, 0xC1));
  const uint8_t* larger = ink.GetObjectInkMap(*doc.root, 4, 4, 1);
  EXPECT_EQ(Bytes(larger, larger + 16), Bytes(16, 0xC1));
  EXPECT_EQ(ink.OtherInkWidth, 4);
}

TEST_F(InkDrawing, PlacedImagesTakeTheNearestMapPixel) {
  // Page container 4 x 2 centred on the origin, map 8 x 4: board x -2..1 hits map columns 0, 2, 4, 6.
  doc.root->width = 4;
  Bytes map(32, 0);
  for (int c = 0; c < 8; ++c) map[size_t(c)] = static_cast<uint8_t>(0xC0 + c);
  map[16 + 2] = 0xFF;
  InkBuffer active = InkMapOf(8, 4, map);
  ink.ActiveInkMap = active.get();
  ink.InkWidth = 8;
  ink.InkHeight = 4;
  auto img = TImg::CreateInRect(-3, -1, 3, 1);
  ink.DrawInkToPlacedImage(*img);
  ink.ActiveInkMap = nullptr;
  EXPECT_EQ(PixelsOf(*img), (std::vector<uint32_t>{0, 0xFF000000, 0xFFAA0000, 0xFF005500, 0xFFAA5500, 0,  //
                                                   0, 0, 0xFFFFFFFF, 0, 0, 0}));
}

}  // namespace
}  // namespace quillory::inkcomposite_test
