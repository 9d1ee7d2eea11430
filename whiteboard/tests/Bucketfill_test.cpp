// The bucket's fills: the outside of an outline in a mask, the ink fill of one seen colour with its
// ring, and the colour test under the ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Img.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Releasefixture.h"

namespace quillory::bucketfill_test {
namespace {

// An engine whose active ink map is a w x h map with its change plane, over a board image of bw x bh.
class BucketFillTest : public ::testing::Test {
 protected:
  void Make(int32_t w, int32_t h, int32_t bw, int32_t bh, uint32_t boardColour) {
    map = testing::AttachInkMap(engine, w, h);
    engine.Board = std::make_unique<TImg>(bw, bh);
    engine.Board->Fill(boardColour);
    engine.CutWorkBuffer = AllocInkBuffer(static_cast<uint64_t>(w) * (h + 2) + 4);
  }
  ~BucketFillTest() override { engine.ink.ActiveInkMap = nullptr; }

  uint8_t& Ink(int32_t x, int32_t y) { return map[static_cast<size_t>(y) * engine.ink.InkWidth + x]; }
  uint8_t Change(int32_t x, int32_t y) {
    return map[engine.ink.InkBufferSize + static_cast<size_t>(y) * engine.ink.InkWidth + x];
  }
  uint8_t Fill(int32_t x, int32_t y) {
    return engine.CutWorkBuffer[static_cast<size_t>(y) * engine.ink.InkWidth + x];
  }

  TKRExeDM engine;
  InkBuffer map;
};

// A mask of w x h with the border of the rectangle [l, r] x [t, b] drawn as 192.
std::vector<uint8_t> Outline(int32_t w, int32_t h, int32_t l, int32_t t, int32_t r, int32_t b) {
  std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
  for (int32_t x = l; x <= r; ++x) mask[t * w + x] = mask[b * w + x] = 192;
  for (int32_t y = t; y <= b; ++y) mask[y * w + l] = mask[y * w + r] = 192;
  return mask;
}

TEST_F(BucketFillTest, MaskFillMarksTheInsideOfAClosedOutlineOnly) {
  Make(20, 12, 20, 12, 0xFFFFFFFF);
  std::vector<uint8_t> mask = Outline(20, 12, 3, 2, 15, 9);
  EXPECT_EQ(engine.FillMaskSpan(mask.data(), 8, 5), 11 * 6);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const bool border =
          ((x == 3 || x == 15) && y >= 2 && y <= 9) || ((y == 2 || y == 9) && x >= 3 && x <= 15);
      const bool inside = x > 3 && x < 15 && y > 2 && y < 9;
      EXPECT_EQ(mask[y * 20 + x], border ? 192 : inside ? 3 : 0) << x << "," << y;
    }
}

TEST_F(BucketFillTest, MaskFillFromTheCornerMarksTheOutsideAndBeginsAtTheRowStart) {
  Make(20, 12, 20, 12, 0xFFFFFFFF);
  std::vector<uint8_t> mask = Outline(20, 12, 0, 2, 15, 9);  // touches column 0
  EXPECT_EQ(engine.FillMaskSpan(mask.data(), 19, 11), 20 * 12 - 16 * 8);
  EXPECT_EQ(mask[5 * 20 + 8], 0);    // inside untouched
  EXPECT_EQ(mask[0 * 20 + 0], 3);    // the row start above the outline
  EXPECT_EQ(mask[5 * 20 + 16], 3);   // right of the outline
  EXPECT_EQ(mask[5 * 20 + 0], 192);  // the outline itself
  std::vector<uint8_t> inside = Outline(20, 12, 0, 2, 15, 9);
  EXPECT_EQ(engine.FillMaskSpan(inside.data(), 5, 5), 14 * 6);
  EXPECT_EQ(inside[5 * 20 + 1], 3);  // the span runs to the outline at the row start
}

TEST_F(BucketFillTest, MaskFillSeededOnTheOutlineMarksNothing) {
  Make(20, 12, 20, 12, 0xFFFFFFFF);
  std::vector<uint8_t> mask = Outline(20, 12, 3, 2, 15, 9);
  const std::vector<uint8_t> before = mask;
  EXPECT_EQ(engine.FillMaskSpan(mask.data(), 3, 5), 0);
  EXPECT_EQ(mask, before);
}

// Vertical one-pixel corridors joined alternately at the top and the bottom: every cell is a span of its
// own and each leads to the next, so a fill that recursed once per span would go some 100,000 levels
// deep.
TEST_F(BucketFillTest, AWindingCorridorFillsWithoutRunningOutOfStack) {
  const int32_t w = 512, h = 512;
  Make(w, h, w, h, 0xFFFFFFFF);
  std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
  int32_t open = 0;
  for (int32_t x = 1; x < w; x += 2)
    for (int32_t y = 0; y < h; ++y) {
      const bool gap = ((x / 2) % 2 == 0) ? y == h - 1 : y == 0;
      if (!gap) mask[static_cast<size_t>(y) * w + x] = 192;
    }
  for (uint8_t m : mask) open += m == 0;
  EXPECT_EQ(engine.FillMaskSpan(mask.data(), 0, 0), open);
  EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), 0);
}

TEST_F(BucketFillTest, InkFillPaintsTheMatchingAreaWithinAnInkFrame) {
  Make(30, 20, 30, 20, 0xFFFFFFFF);
  for (int32_t x = 5; x <= 20; ++x) Ink(x, 4) = Ink(x, 14) = 0xC0;  // black frame
  for (int32_t y = 4; y <= 14; ++y) Ink(5, y) = Ink(20, y) = 0xC0;
  engine.FillBox = {};
  EXPECT_EQ(engine.FillInkSpan(10, 10, 0xC3, 0xFFFFFFFF), 14 * 9);
  EXPECT_EQ(engine.FillBox, (TRect{6, 5, 20, 14}));
  EXPECT_EQ(Ink(6, 5), 0xC3);
  EXPECT_EQ(Change(19, 13), 1);
  EXPECT_EQ(Fill(12, 7), 255);
  EXPECT_EQ(Ink(5, 7), 0xC0);  // the frame stays
  EXPECT_EQ(Ink(2, 2), 0);     // outside stays
  EXPECT_EQ(Change(2, 2), 0);
  EXPECT_EQ(Fill(5, 7), 0);
}

TEST_F(BucketFillTest, InkFillDoesNotSeedRowsAlreadyHoldingTheFillByte) {
  Make(10, 3, 10, 3, 0xFFFFFFFF);
  // Rows 0 and 2 already hold the fill byte but still look like the reference colour (a tolerant match).
  for (int32_t x = 0; x < 10; ++x) Ink(x, 0) = Ink(x, 2) = 0x7F;
  ASSERT_TRUE(TKRExeDM::IsSimilarColor(engine.InkColorAt(0, 0), 0xFFFFFFFF));
  engine.FillBox = {};
  EXPECT_EQ(engine.FillInkSpan(4, 1, 0x7F, 0xFFFFFFFF), 10);
  EXPECT_EQ(Fill(4, 0), 0);
  EXPECT_EQ(engine.FillBox, (TRect{0, 1, 10, 2}));
}

TEST_F(BucketFillTest, InkFillSeededOnAnotherColourPaintsNothing) {
  Make(10, 10, 10, 10, 0xFFFFFFFF);
  engine.FillBox = {};
  EXPECT_EQ(engine.FillInkSpan(4, 4, 0xC3, 0xFF000000), 0);
  EXPECT_TRUE(engine.FillBox.IsEmpty());
  EXPECT_EQ(Ink(4, 4), 0);
}

TEST_F(BucketFillTest, GrowFillMaskRingsASinglePixelWithTwentyCells) {
  std::vector<uint8_t> mask(20 * 20, 0);
  mask[10 * 20 + 10] = 255;
  TKRExeDM::GrowFillMask(mask.data(), 20, 20);
  int32_t ring = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const int32_t dx = std::abs(x - 10), dy = std::abs(y - 10);
      const uint8_t v = mask[y * 20 + x];
      if (dx == 0 && dy == 0) {
        EXPECT_EQ(v, 255);
      } else if (dx <= 2 && dy <= 2 && !(dx == 2 && dy == 2)) {
        EXPECT_EQ(v, 0x80) << x << "," << y;
        ++ring;
      } else {
        EXPECT_EQ(v, 0) << x << "," << y;
      }
    }
  EXPECT_EQ(ring, 20);
}

TEST_F(BucketFillTest, GrowFillMaskIgnoresFilledCellsInTheTwoPixelBorder) {
  std::vector<uint8_t> mask(10 * 10, 0);
  mask[1 * 10 + 5] = 255;
  mask[5 * 10 + 8] = 255;
  const std::vector<uint8_t> before = mask;
  TKRExeDM::GrowFillMask(mask.data(), 10, 10);
  EXPECT_EQ(mask, before);
}

TEST_F(BucketFillTest, PaintFillHaloPaintsOnlyRingCellsOverInkThatIsNotOpaque) {
  Make(20, 20, 20, 20, 0xFFFFFFFF);
  std::vector<uint8_t> mask(20 * 20, 0);
  mask[10 * 20 + 10] = 255;
  TKRExeDM::GrowFillMask(mask.data(), 20, 20);
  Ink(9, 10) = 0xC0;   // opaque: kept
  Ink(11, 10) = 0x80;  // translucent: painted
  Ink(10, 10) = 0x41;  // the filled cell itself: kept
  engine.PaintFillHalo(mask.data(), 20, 20, 0x45);
  EXPECT_EQ(Ink(9, 10), 0xC0);
  EXPECT_EQ(Change(9, 10), 0);
  EXPECT_EQ(Ink(11, 10), 0xC5);
  EXPECT_EQ(Ink(10, 8), 0xC5);
  EXPECT_EQ(Change(10, 8), 1);
  EXPECT_EQ(Ink(10, 10), 0x41);
  EXPECT_EQ(Ink(8, 8), 0);  // a corner of the 5 x 5 square is no ring cell
  engine.PaintFillHalo(mask.data(), 20, 20, 0);
  EXPECT_EQ(Ink(11, 10), 0xC5);  // opaque now
  Ink(10, 12) = 0x80;
  engine.PaintFillHalo(mask.data(), 20, 20, 0);
  EXPECT_EQ(Ink(10, 12), 0);  // an erasing fill clears the ring
}

struct PointCase {
  const char* name;
  uint8_t ink;
  uint32_t board;
  uint32_t seen;
};

class InkColorAtTest : public BucketFillTest, public ::testing::WithParamInterface<PointCase> {};

TEST_P(InkColorAtTest, ShowsTheInkOverTheBoard) {
  const PointCase& c = GetParam();
  Make(4, 4, 4, 4, c.board);
  Ink(1, 2) = c.ink;
  EXPECT_EQ(engine.InkColorAt(1, 2), c.seen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InkColorAtTest,
    ::testing::Values(PointCase{"NoInkShowsTheBoard", 0x3F, 0xFF123456, 0xFF123456},
                      PointCase{"OpaqueInkHidesTheBoard", 0xC6, 0xFF123456, 0xFFAA5500},
                      PointCase{"LevelOneBlends", 0x43, 0xFF000000, 0xFF540000},
                      PointCase{"LevelTwoBlends", 0x8C, 0xFFFFFFFF, 0xFF55FF55},
                      PointCase{"ClearBoardGivesTheInkWithItsAlpha", 0x70, 0, 0x550000FF}),
    [](const ::testing::TestParamInfo<PointCase>& info) { return std::string(info.param.name); });

TEST_F(BucketFillTest, InkColorAtIsZeroOutsideAndReadsTheBoardScaled) {
  Make(8, 6, 4, 3, 0xFF000000);
  engine.Board->Row(1)[2] = 0xFFABCDEF;  // ink pixels (4..5, 2..3) map onto it
  EXPECT_EQ(engine.InkColorAt(-1, 0), 0u);
  EXPECT_EQ(engine.InkColorAt(8, 0), 0u);
  EXPECT_EQ(engine.InkColorAt(0, 6), 0u);
  EXPECT_EQ(engine.InkColorAt(4, 2), 0xFFABCDEFu);
  EXPECT_EQ(engine.InkColorAt(3, 2), 0xFFABCDEFu);  // (3 * 4 + 4) / 8 = 2
  EXPECT_EQ(engine.InkColorAt(2, 2), 0xFF000000u);
  EXPECT_EQ(engine.InkColorAt(7, 5), 0xFF000000u);  // the last ink pixel stays on the board
}

struct MatchCase {
  const char* name;
  uint32_t a, b;
  bool same;
};

class IsSimilarColorTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(IsSimilarColorTest, Compares) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(TKRExeDM::IsSimilarColor(c.a, c.b), c.same);
  EXPECT_EQ(TKRExeDM::IsSimilarColor(c.b, c.a), c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsSimilarColorTest,
    ::testing::Values(MatchCase{"Equal", 0xFF102030, 0xFF102030, true},
                      MatchCase{"OpaqueChannelOffBySeven", 0xFF102030, 0xFF172030, true},
                      MatchCase{"OpaqueChannelOffByEight", 0xFF102030, 0xFF102038, false},
                      MatchCase{"ClearColoursAlwaysMatch", 0x00FF0000, 0x0000FF00, true},
                      MatchCase{"AlphaOffBySeven", 0x07FFFFFF, 0x00FFFFFF, true},
                      MatchCase{"AlphaOffByEight", 0x08000000, 0x00000000, false},
                      MatchCase{"HalfAlphaToleratesMore", 0x80100000, 0x801E0000, true}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::bucketfill_test
