// Pen strokes: brush set-up, widths, every dab mode checked pixel by pixel against hand-computed rings,
// the segment walk, the change plane, and the drop pen's dynamics.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "render/Ink.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::inkstroke_test {
namespace {

using testing::RecordingServices;

constexpr int32_t kEraser = 5;
constexpr int32_t kPen = 6;
// An ink byte packs four two-bit fields: alpha in the top two bits, then blue, green and red. So
// 0xC3 is 11 00 00 11, and 0x15 is 1 in each colour channel with no alpha.
constexpr uint8_t kRed = 0xC3;         // opaque, red 3
constexpr uint8_t kBlueBlend = 0x70;   // alpha 1, blue 3
constexpr uint8_t kGreenBlend = 0xCC;  // alpha 3, green 3

using Offsets = std::set<std::pair<int32_t, int32_t>>;

// The eight pixels at (+-a, +-b) and (+-b, +-a).
Offsets Octants(int32_t a, int32_t b) {
  // The set drops duplicates, so the result has eight entries only when a and b differ and neither
  // is zero. Octants(0, 1) and Octants(1, 1) give four each, Octants(1, 2) gives eight.
  Offsets out;
  for (int32_t sa : {-1, 1})
    for (int32_t sb : {-1, 1}) {
      out.insert({sa * a, sb * b});
      out.insert({sb * b, sa * a});
    }
  return out;
}

Offsets Union(std::initializer_list<Offsets> parts) {
  Offsets out;
  for (const Offsets& p : parts) out.insert(p.begin(), p.end());
  return out;
}

// An ink layer over a two-plane map the test owns.
class InkStrokeTest : public ::testing::Test {
 protected:
  // Lays out two planes in one buffer: w x h map bytes, two spare rows, then the change plane
  // starting at InkBufferSize. Only the map gets `fill`; the rest starts at zero. The layer's
  // pointer is taken again each time because assign may move the storage. A repeated call wipes
  // the earlier picture, so copy it first if it is still needed.
  void SetMap(int32_t w, int32_t h, uint8_t fill = 0) {
    buffer.assign(2 * static_cast<size_t>(w) * (h + 2) + 4, 0);
    std::fill(buffer.begin(), buffer.begin() + static_cast<size_t>(w) * h, fill);
    ink.ActiveInkMap = buffer.data();
    ink.InkWidth = w;
    ink.InkHeight = h;
    ink.InkBufferSize = w * (h + 2);
  }
  // Selects the pen as the current tool, so a test that wants another tool must set it after this
  // call. StrokeInk is the colour at full coverage, StrokeBlendInk the one used for partial
  // coverage.
  void UsePen(uint8_t kind, uint8_t strokeInk, uint8_t blend) {
    services.whiteboard.tool = kPen;
    services.whiteboard.penKind[kPen] = kind;
    ink.StrokeInk = strokeInk;
    ink.StrokeBlendInk = blend;
  }
  // The mask is sized from the layer's current width and height, so SetMap has to come first.
  void UseAltStroke() {
    ink.AltStrokeMask = AllocInkBuffer(static_cast<uint64_t>(ink.InkWidth) * (ink.InkHeight + 2) + 4);
  }
  uint8_t Px(int32_t i, int32_t j) const { return buffer[static_cast<size_t>(j) * ink.InkWidth + i]; }
  // The change plane has the same row layout as the map, shifted by InkBufferSize bytes.
  uint8_t Change(int32_t i, int32_t j) const {
    return buffer[static_cast<size_t>(j) * ink.InkWidth + i + ink.InkBufferSize];
  }
  // Every pixel of the map: `expected(a, b)` with (a, b) the offset from (cx, cy).
  template <class Expect>
  void ExpectMap(int32_t cx, int32_t cy, Expect expected) {
    // Coordinates here are whole map pixels, while dabs and segments are given in half pixels:
    // DrawDab(10, 10) is centred on pixel (5, 5). The ASSERT ends only this helper at the first
    // wrong pixel; the calling test goes on.
    for (int32_t j = 0; j < ink.InkHeight; ++j)
      for (int32_t i = 0; i < ink.InkWidth; ++i)
        ASSERT_EQ(Px(i, j), expected(i - cx, j - cy)) << "pixel " << i << "," << j;
  }

  // Declared before the layer, so the services are constructed first and destroyed last.
  RecordingServices services;
  InkLayer ink;
  std::vector<uint8_t> buffer;
};

// ---- brush set-up ----

struct BrushCase {
  const char* name;
  double r;
  int32_t strokeInk;
  int32_t reach;
  // With ink, the rows expect r squared, (r - 1) squared and (r - 0.5) squared: radius 3 gives 9,
  // 4 and 6.25. With stroke ink 0 all three equal r squared, which leaves no soft rim.
  double outer, inner, edge;
};

class BrushTest : public InkStrokeTest, public ::testing::WithParamInterface<BrushCase> {};

TEST_P(BrushTest, SetsReachAndSquaredRadii) {
  const BrushCase& c = GetParam();
  // The ink must be set before the radius, because SetBrushRadius chooses hard or soft limits from
  // it: radius 2 with ink 0 gives 4, 4, 4.
  ink.StrokeInk = c.strokeInk;
  ink.SetBrushRadius(c.r);
  EXPECT_EQ(ink.BrushReach, c.reach);
  EXPECT_DOUBLE_EQ(ink.BrushOuterSq, c.outer);
  EXPECT_DOUBLE_EQ(ink.BrushInnerSq, c.inner);
  EXPECT_DOUBLE_EQ(ink.BrushEdgeSq, c.edge);
}

// The positive radii fit a reach of r rounded up plus 2, so 1.5 gives 4; zero and negative radii
// give 0. An inked radius between 0 and 1 is a case of its own: its edge value is negative, which
// no squared radius can be, and so marks the thin brush.
INSTANTIATE_TEST_SUITE_P(Radii, BrushTest,
                         ::testing::Values(BrushCase{"pen3", 3, kRed, 5, 9, 4, 6.25},
                                           BrushCase{"pen1_5", 1.5, kRed, 4, 2.25, 0.25, 1},
                                           BrushCase{"eraser2", 2, 0, 4, 4, 4, 4},
                                           BrushCase{"zero", 0, kRed, 0, 0, 1, 0.25},
                                           BrushCase{"negative", -1, kRed, 0, 1, 4, 2.25},
                                           BrushCase{"thin0_5", 0.5, kRed, 3, 0.25, 1, 191.25 * 0.5 - 4096},
                                           BrushCase{"thinEraser", 0.5, 0, 3, 0.25, 0.25, 0.25}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- pen widths ----

struct WidthCase {
  const char* name;
  int32_t tool;
  uint8_t kind;
  int32_t widthIndex;
  // Bits 8 and up carry the size number of the ruled kinds: 0x200 is size 2. With no size there,
  // kind 5 falls back to the width index, as the ruled5NoSize row shows.
  int32_t flags;
  bool highRes;
  double width;
};

class PenWidthTest : public InkStrokeTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(PenWidthTest, FollowsKindAndTables) {
  const WidthCase& c = GetParam();
  // Set for each row, so a pen row that wrongly read the eraser's size would come out as 7 or 14.
  services.whiteboard.eraserSize = 7;
  services.whiteboard.highResInk = c.highRes;
  services.whiteboard.penKind[c.tool & 15] = c.kind;
  services.whiteboard.penWidthIndex[c.tool & 15] = c.widthIndex;
  services.whiteboard.penFlags[c.tool & 15] = c.flags;
  EXPECT_DOUBLE_EQ(ink.GetPenWidth(c.tool), c.width);
}

// High resolution doubles the eraser (7 to 14) and pen kind 0 at index 3 (3 to 6), but leaves the
// scissors at 3. A size or index outside its table, negative ones included, must yield width 1 and
// not read past the table.
INSTANTIATE_TEST_SUITE_P(Tools, PenWidthTest,
                         ::testing::Values(WidthCase{"eraser", kEraser, 0, 0, 0, false, 7},
                                           WidthCase{"eraserHighRes", kEraser, 0, 0, 0, true, 14},
                                           WidthCase{"scissors", 3, 0, 0, 0, true, 3},
                                           WidthCase{"pen0Index3", 6, 0, 3, 0, false, 3},
                                           WidthCase{"pen0Index3HighRes", 6, 0, 3, 0, true, 6},
                                           WidthCase{"drop9Index7", 8, 9, 7, 0, false, 30},
                                           WidthCase{"marker3Index6", 7, 3, 6, 0, false, 40},
                                           WidthCase{"kind6Index0", 9, 6, 0, 0, true, 2},
                                           WidthCase{"ruled5Size2", 10, 5, 0, 0x200, false, 15},
                                           WidthCase{"ruled10Size8", 6, 10, 0, 0x800, true, 90},
                                           WidthCase{"ruled5NoSize", 6, 5, 4, 0, true, 4},
                                           WidthCase{"kind8NotDoubled", 6, 8, 5, 0, true, 3},
                                           WidthCase{"sizeBeyondTable", 6, 5, 0, 0x900, false, 1},
                                           WidthCase{"indexBeyondTable", 6, 4, 99, 0, false, 1},
                                           WidthCase{"negativeIndex", 6, 1, -11, 0, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InkStrokeTest, PenKindIsThatOfTheCurrentPenOnly) {
  services.whiteboard.penKind[kPen] = 4;
  // The eraser's slot gets a kind as well, so the 0 expected below must come from the tool not
  // being a pen, not from an empty slot.
  services.whiteboard.penKind[kEraser] = 4;
  services.whiteboard.tool = kPen;
  EXPECT_EQ(ink.GetPenKind(), 4);
  services.whiteboard.tool = kEraser;
  EXPECT_EQ(ink.GetPenKind(), 0);
}

// ---- dabs ----

TEST_F(InkStrokeTest, EraserDabIsAHardEdgedHole) {
  SetMap(12, 12, kRed);
  services.whiteboard.tool = kEraser;
  ink.StrokeInk = 0;
  ink.SetBrushRadius(2);
  // The last argument is true for the first dab of a segment; DrawReference further down passes
  // step == 0 for it.
  ink.DrawDab(10, 10, true);
  // d2 = 4((i-5)^2 + (j-5)^2) <= 16: the 13 pixels within 2 of (5, 5); nothing partial around them.
  const Offsets hole = Union({{{0, 0}}, Octants(0, 1), Octants(0, 2), Octants(1, 1)});
  // Guards the expectation itself: 1 + 4 + 4 + 4 pixels, so none of the groups overlap.
  ASSERT_EQ(hole.size(), 13u);
  ExpectMap(5, 5, [&](int32_t a, int32_t b) { return hole.count({a, b}) ? 0 : kRed; });
  // Erasing the red pixels raises the flag; the soft pen dab on an empty map in the next test
  // leaves it at 0.
  EXPECT_EQ(ink.InkTouched, 1);
}

TEST_F(InkStrokeTest, SoftDabOfRadiusThreeHasRingsOfCoverageTwoAndOne) {
  SetMap(21, 21);
  UsePen(0, kRed, kGreenBlend);
  ink.SetBrushRadius(3);
  ink.DrawDab(20, 20, true);
  // L = 36, I = 16, E = 25 in quarter pixels: a2 + b2 <= 4 full, = 5 coverage 2, 8 and 9 coverage 1.
  const Offsets full = Union({{{0, 0}}, Octants(0, 1), Octants(0, 2), Octants(1, 1)});
  // Four times a2 + b2 is compared with the limits. Offset (1, 2) gives 20, above I = 16 but
  // within E = 25; (2, 2) gives 32 and (0, 3) gives 36, both still within L = 36.
  const Offsets two = Octants(1, 2);
  const Offsets one = Union({Octants(2, 2), Octants(0, 3)});
  ExpectMap(10, 10, [&](int32_t a, int32_t b) -> uint8_t {
    if (full.count({a, b})) return kRed;
    // On an empty pixel the coverage becomes the alpha and the colour comes from the blend ink,
    // whose own alpha of 3 is masked off: 0x8C for coverage 2, 0x4C for coverage 1.
    if (two.count({a, b})) return 0x80 | (kGreenBlend & 0x3F);
    if (one.count({a, b})) return 0x40 | (kGreenBlend & 0x3F);
    return 0;
  });
  EXPECT_EQ(ink.InkTouched, 0);
}

TEST_F(InkStrokeTest, SoftCoverageMixesWithTheInkBelowByItsAlpha) {
  SetMap(21, 21, 0xC0);   // opaque black
  UsePen(0, kRed, 0xFF);  // white blend
  ink.SetBrushRadius(3);
  ink.DrawDab(20, 20, true);
  // K = 3: coverage 2 gives (3 x 0 + 2 x 3 + 2) / 5 = 1 per channel, coverage 1 gives (0 + 3 + 2) / 4 = 1.
  EXPECT_EQ(Px(12, 11), 0xC0 | 0x15);
  EXPECT_EQ(Px(12, 12), 0xC0 | 0x15);
  // Full coverage replaces the pixel with the stroke ink, so neither the black below nor the white
  // blend shows at the centre.
  EXPECT_EQ(Px(10, 10), kRed);
}

struct ThinCase {
  const char* name;
  double r;
  // The coverage is 3r to the nearest whole number, at least 1: 0.1 gives 0.3 and is raised to 1,
  // 0.5 gives 1.5 and becomes 2, 0.9 gives 2.7 and becomes 3. Coverage 3 takes the stroke ink,
  // lower ones the blend colour with the coverage as alpha.
  uint8_t centre;
};

class ThinDabTest : public InkStrokeTest, public ::testing::WithParamInterface<ThinCase> {};

TEST_P(ThinDabTest, PaintsOnePixelWithCoverageThreeR) {
  SetMap(8, 8);
  UsePen(0, kRed, kGreenBlend);
  ink.SetBrushRadius(GetParam().r);
  ink.DrawDab(7, 6, true);  // pixel (3, 3)
  ExpectMap(3, 3, [&](int32_t a, int32_t b) -> uint8_t { return a == 0 && b == 0 ? GetParam().centre : 0; });
  // A single thin pixel must be marked as changed too.
  EXPECT_EQ(Change(3, 3), 1);
}

INSTANTIATE_TEST_SUITE_P(Radii, ThinDabTest,
                         ::testing::Values(ThinCase{"r0_1AtLeastOne", 0.1, 0x4C}, ThinCase{"r0_2", 0.2, 0x4C},
                                           ThinCase{"r0_5", 0.5, 0x8C}, ThinCase{"r0_7", 0.7, 0x8C},
                                           ThinCase{"r0_9Full", 0.9, kRed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InkStrokeTest, RadiusZeroPaintsNothing) {
  SetMap(8, 8);
  UsePen(0, kRed, kGreenBlend);
  ink.SetBrushRadius(0);
  // A whole segment is walked here, so the test covers the dabs along the way as well as the
  // start.
  ink.DrawStrokeSegment(2, 2, 10, 10);
  ExpectMap(0, 0, [](int32_t, int32_t) -> uint8_t { return 0; });
}

TEST_F(InkStrokeTest, TranslucentKindSevenPenPaintsHard) {
  SetMap(12, 12);
  // Had this pen stayed soft, the offsets with a2 + b2 of 5, 8 and 9 would come out partial, as in
  // the radius 3 test above.
  UsePen(7, kRed, kBlueBlend);  // blend alpha 1: hard mode
  ink.SetBrushRadius(3);
  ink.DrawDab(10, 10, true);
  // Hard: every pixel with a2 + b2 <= 9 takes the full ink, none is partial.
  ExpectMap(5, 5, [](int32_t a, int32_t b) -> uint8_t { return a * a + b * b <= 9 ? kRed : 0; });
}

TEST_F(InkStrokeTest, DabsNearTheEdgeStayInsideTheMap) {
  SetMap(6, 5);
  UsePen(0, kRed, kGreenBlend);
  ink.SetBrushRadius(3);
  // The centres lie at two corners, left of the map, beyond its bottom right and above it, so the
  // brush box is cut on each of the four sides.
  for (auto [x, y] : {std::pair{0, 0}, {11, 9}, {-4, 3}, {14, 12}, {5, -6}}) ink.DrawDab(x, y, true);
  // The margin rows and the change plane's bytes past the map stay as they were.
  for (size_t i = 6 * 5; i < static_cast<size_t>(ink.InkBufferSize); ++i) ASSERT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(Px(0, 0), kRed);
  EXPECT_NE(Px(5, 4), 0);
}

struct RuledCase {
  const char* name;
  uint8_t kind;
  // Non-zero makes the bar run along x, zero along y: the bar lies across the direction in which
  // the pen may move.
  uint8_t vertical;
};

class RuledDabTest : public InkStrokeTest, public ::testing::WithParamInterface<RuledCase> {};

TEST_P(RuledDabTest, PaintsABarAcrossTheLockedAxis) {
  const RuledCase& c = GetParam();
  SetMap(12, 12);
  UsePen(c.kind, kRed, kBlueBlend);
  services.whiteboard.penUsesAltMode = true;
  // Has to follow SetMap, whose size it uses, and precede both dabs, which share the mask.
  UseAltStroke();
  ink.AxisLockVertical = c.vertical;
  ink.SetBrushRadius(2);  // reach 4: half length 2
  ink.DrawDab(10, 10, true);
  ink.DrawDab(10, 10, false);  // blended once only
  // Kind 3 lays down the opaque stroke ink; the other kinds here give alpha 1 with the blend
  // colour, 0x40 | 0x30 = 0x70. The repeated dab must leave that value as it is.
  const uint8_t bar = c.kind == 3 ? kRed : 0x40 | (kBlueBlend & 0x3F);
  ExpectMap(5, 5, [&](int32_t a, int32_t b) -> uint8_t {
    const bool on = c.vertical ? (b == 0 && a >= -2 && a <= 2) : (a == 0 && b >= -2 && b <= 2);
    return on ? bar : 0;
  });
}

INSTANTIATE_TEST_SUITE_P(Pens, RuledDabTest,
                         ::testing::Values(RuledCase{"kind4Vertical", 4, 0},
                                           RuledCase{"kind4LockedVertical", 4, 1},
                                           RuledCase{"kind3Solid", 3, 0}, RuledCase{"kind10Locked", 10, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InkStrokeTest, TranslucentMarkerCrossingItselfDoesNotDarken) {
  SetMap(30, 30);
  // Opaque black ink under the middle of both strokes.
  for (int32_t i = 0; i < 30; ++i) buffer[15 * 30 + i] = 0xC0;
  UsePen(2, 0xFF, 0x7F);  // white at alpha 1
  // One mask serves all three segments, so they count as a single stroke. A pixel it has already
  // recorded is not blended again.
  UseAltStroke();
  ink.SetBrushRadius(2);
  ink.DrawStrokeSegment(4, 30, 56, 30);  // along row 15
  ink.DrawStrokeSegment(30, 4, 30, 56);  // along column 15, crossing the first
  ink.DrawStrokeSegment(56, 30, 4, 30);  // and back over the first
  // Over empty pixels: white at alpha 1; over the black row: (3 x 0 + 1 x 3 + 2) / 4 = 1 per channel.
  EXPECT_EQ(Px(15, 15), 0xD5);
  EXPECT_EQ(Px(8, 15), 0xD5);
  EXPECT_EQ(Px(15, 8), 0x7F);
  EXPECT_EQ(Px(8, 14), 0x7F);
  EXPECT_EQ(Px(14, 14), 0x7F);
  for (int32_t j = 0; j < 30; ++j)
    for (int32_t i = 0; i < 30; ++i) {
      const uint8_t p = Px(i, j);
      // A second blend over the black row would give (3 x 1 + 1 x 3 + 2) / 4 = 2 per channel, or
      // 0xEA, which is not among the accepted values. Scanning the whole map catches that anywhere
      // along the overlap.
      ASSERT_TRUE(p == 0 || p == 0x7F || p == 0xD5 || p == 0xC0) << i << "," << j << " " << int(p);
    }
}

// ---- segments ----

TEST_F(InkStrokeTest, ZeroLengthSegmentStampsOneFullDab) {
  SetMap(21, 21);
  UsePen(0, kRed, kGreenBlend);
  ink.SetBrushRadius(3);
  ink.DrawStrokeSegment(20, 20, 20, 20);
  // Copied before SetMap clears the buffer for the single dab it is compared with.
  std::vector<uint8_t> segment(buffer.begin(), buffer.begin() + 21 * 21);
  SetMap(21, 21);
  ink.DrawDab(20, 20, true);
  EXPECT_EQ(segment, std::vector<uint8_t>(buffer.begin(), buffer.begin() + 21 * 21));
}

TEST_F(InkStrokeTest, HorizontalSegmentOfTenPixelsReachesBothEnds) {
  SetMap(16, 8);
  services.whiteboard.tool = kEraser;
  std::fill(buffer.begin(), buffer.begin() + 16 * 8, kRed);
  ink.StrokeInk = 0;
  ink.SetBrushRadius(0.5);  // L = 1: a dab at an even x erases one pixel, at an odd x two
  // Both ends are even, so the walk from half pixel 2 to 22 clears columns 1 to 11 and nothing
  // beyond. The even y of 6 keeps the hole to row 3.
  ink.DrawStrokeSegment(2, 6, 22, 6);
  ExpectMap(0, 3, [](int32_t a, int32_t b) -> uint8_t { return b == 0 && a >= 1 && a <= 11 ? 0 : kRed; });
}

TEST_F(InkStrokeTest, StrokeMaskMarksTheCentreLineOfTheWalk) {
  SetMap(8, 6);
  ink.StrokeMask = AllocInkBuffer(8 * 8 + 4);
  UsePen(0, kRed, kGreenBlend);
  // Radius 0 paints nothing, yet the centre line must still be marked: the stroke mask does not
  // depend on the brush.
  ink.SetBrushRadius(0);
  ink.DrawStrokeSegment(1, 1, 9, 5);  // map (0, 0) to (4, 2): x major, error from 2
  // The error starts at 4 / 2 = 2 and gains 2 per column; once it has reached 4 the next move also
  // goes down a row. So y rises after columns 1 and 3.
  const Offsets line = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
  for (int32_t j = 0; j < 6; ++j)
    for (int32_t i = 0; i < 8; ++i)
      EXPECT_EQ(ink.StrokeMask[j * 8 + i], line.count({i, j}) ? 192 : 0) << i << "," << j;
  // These are half pixels too: y = 4 marks row 2, and x runs from column -5 to 20 on a map 8 wide.
  ink.MarkStrokeMask(-10, 4, 40, 4);  // clipped to the map
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(ink.StrokeMask[2 * 8 + i], 192);
}

TEST_F(InkStrokeTest, TaperedSegmentGrowsAlongTheWalkAndKeepsTheBrush) {
  SetMap(40, 20);
  UsePen(0, kRed, kGreenBlend);
  ink.SetBrushRadius(2);
  ink.SegmentStartRadius = 1;
  // Unequal start and end radii switch the taper on. The segment then changes the brush as it goes
  // and has to put radius, reach and squared limits back, which the next checks confirm.
  ink.SegmentEndRadius = 6;
  ink.DrawStrokeSegment(10, 20, 60, 20);
  EXPECT_DOUBLE_EQ(ink.BrushRadius, 2);
  EXPECT_EQ(ink.BrushReach, 4);
  EXPECT_DOUBLE_EQ(ink.BrushOuterSq, 4);
  auto height = [&](int32_t i) {
    int32_t n = 0;
    // Counts pixels of any coverage, so the soft rim is part of the height.
    for (int32_t j = 0; j < 20; ++j) n += Px(i, j) != 0;
    return n;
  };
  EXPECT_LT(height(5), height(30));
  // By the taper formula in DrawReference the last of the 50 steps has t = 50 / 51 and a radius
  // near 5.9, so 9 rows leave some slack.
  EXPECT_GE(height(30), 9);
}

struct ChangeCase {
  const char* name;
  int32_t tool;
  uint8_t kind;
  bool alt;
  bool altMode;
  uint8_t strokeInk;
  uint8_t blend;
  double r;
};

class ChangePlaneTest : public InkStrokeTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangePlaneTest, MarksEveryAlteredPixel) {
  const ChangeCase& c = GetParam();
  SetMap(40, 30);
  // Some ink already there, partly the stroke's own colour.
  for (int32_t i = 0; i < 40 * 30; i += 3) buffer[i] = i % 2 ? kRed : 0x9A;
  // The map before the stroke, without the change plane, is what decides which pixels were
  // altered.
  const std::vector<uint8_t> before(buffer.begin(), buffer.begin() + 40 * 30);
  services.whiteboard.tool = c.tool;
  services.whiteboard.penKind[c.tool] = c.kind;
  services.whiteboard.penUsesAltMode = c.altMode;
  ink.StrokeInk = c.strokeInk;
  ink.StrokeBlendInk = c.blend;
  if (c.alt) UseAltStroke();
  ink.SetBrushRadius(c.r);
  ink.DrawStrokeSegment(6, 8, 70, 44);
  ink.DrawStrokeSegment(70, 44, 20, 50);
  int32_t altered = 0;
  for (int32_t i = 0; i < 40 * 30; ++i) {
    // The rule is tested one way: an altered pixel must be marked, but a mark on a pixel whose
    // value stayed the same, such as red painted over red, is allowed.
    if (buffer[i] == before[i]) continue;
    ++altered;
    ASSERT_EQ(buffer[i + ink.InkBufferSize] & 1, 1) << i;
  }
  // Without this a stroke that painted nothing would pass.
  EXPECT_GT(altered, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ChangePlaneTest,
    ::testing::Values(ChangeCase{"hardEraser", kEraser, 0, false, false, 0, 0, 3},
                      ChangeCase{"softPen", kPen, 0, false, false, kRed, kGreenBlend, 2.5},
                      ChangeCase{"kind7Hard", kPen, 7, false, false, kRed, kBlueBlend, 2},
                      ChangeCase{"translucent", kPen, 2, true, false, kRed, kBlueBlend, 3},
                      ChangeCase{"ruled", kPen, 4, true, true, kRed, kBlueBlend, 3},
                      ChangeCase{"thin", kPen, 0, false, false, kRed, kGreenBlend, 0.6}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- segments running off the map ----

// The plain Bresenham walk over every step of the segment, ends included.
template <class Visit>
void EveryStep(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Visit visit) {
  const int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int64_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  // Equal distances count as along y. The walk under test must break the tie the same way, or the
  // two would differ on diagonals.
  const bool alongX = dy < dx;
  const int64_t major = alongX ? dx : dy, minor = alongX ? dy : dx;
  int64_t x = x0, y = y0, err = major / 2;
  // Runs major + 1 times, so both ends are visited and a segment of no length is visited once.
  for (int64_t step = 0; step <= major; ++step) {
    visit(static_cast<int32_t>(x), static_cast<int32_t>(y), step, major);
    // The sideways move is decided after the visit and made together with the move along the long
    // axis, so the visited points never include a corner between them.
    if (err >= major) {
      (alongX ? y : x) += alongX ? sy : sx;
      err -= major;
    }
    err += minor;
    (alongX ? x : y) += alongX ? sx : sy;
  }
}

struct OffMapCase {
  const char* name;
  int32_t tool;
  uint8_t kind;
  bool alt;
  bool altMode;
  uint8_t strokeInk;
  uint8_t blend;
  double r;
  // Unequal radii taper the segment; the script's disc line walks instead of the stroke when set.
  double startR, endR;
  bool discLine;
};

class OffMapSegmentTest : public InkStrokeTest, public ::testing::WithParamInterface<OffMapCase> {
 protected:
  // A fresh 40 x 30 map with some ink, the brush of the case and a stroke mask.
  void Prepare() {
    // Run before each drawing, so the tested walk and the reference start from identical maps,
    // masks and brushes.
    const OffMapCase& c = GetParam();
    SetMap(40, 30);
    for (int32_t i = 0; i < 40 * 30; i += 7) buffer[i] = i % 2 ? kRed : 0x9A;
    ink.StrokeMask = AllocInkBuffer(40 * 32 + 4);
    services.whiteboard.tool = c.tool;
    services.whiteboard.penKind[c.tool] = c.kind;
    services.whiteboard.penUsesAltMode = c.altMode;
    ink.StrokeInk = c.strokeInk;
    ink.StrokeBlendInk = c.blend;
    // A mask left from the previous drawing would keep its pixels from being blended again and
    // spoil the comparison.
    ink.AltStrokeMask.reset();
    if (c.alt) UseAltStroke();
    // Comes after the inks are set, because the brush limits depend on StrokeInk.
    ink.SetBrushRadius(c.r);
    ink.SegmentStartRadius = c.startR;
    ink.SegmentEndRadius = c.endR;
  }
  void Draw(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (GetParam().discLine)
      ink.DrawDiscLine(ink.ActiveInkMap, true, GetParam().tool == kEraser, x0, y0, x1, y1);
    else
      ink.DrawStrokeSegment(x0, y0, x1, y1);
  }
  // A dab at every step of the whole walk and the centre line through every map pixel it passes.
  void DrawReference(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const OffMapCase& c = GetParam();
    // The disc line leaves the stroke mask alone, so the reference does too. For strokes the
    // centre line is a separate walk in whole pixels: halving the coordinates first, with
    // truncation towards zero, can give other points than halving each step of the half-pixel
    // walk.
    if (!c.discLine)
      EveryStep(x0 / 2, y0 / 2, x1 / 2, y1 / 2, [&](int32_t x, int32_t y, int64_t, int64_t) {
        if (x >= 0 && y >= 0 && x < 40 && y < 30) ink.StrokeMask[y * 40 + x] = 192;
      });
    EveryStep(x0, y0, x1, y1, [&](int32_t x, int32_t y, int64_t step, int64_t major) {
      if (c.startR != c.endR) {
        // Dividing by major + 1 means the end radius is approached but never reached: over 100
        // steps, 1 to 7 ends at 1 + 6 x 100 / 101, about 6.94.
        const double t = static_cast<double>(step) / static_cast<double>(major + 1);
        ink.SetBrushRadius((1 - t) * c.startR + t * c.endR);
      }
      ink.DrawDab(x, y, step == 0);
    });
    // The loop leaves the last tapered radius in the brush, so the case's own is put back.
    if (c.startR != c.endR) ink.SetBrushRadius(c.r);
  }
  // Both planes of the map and the stroke mask.
  std::vector<uint8_t> Result() const {
    // Takes the whole buffer, spare rows and change plane included, so a stray write or a missing
    // mark counts as a difference as well as a wrong pixel.
    std::vector<uint8_t> out(buffer.begin(), buffer.end());
    out.insert(out.end(), ink.StrokeMask.get(), ink.StrokeMask.get() + 40 * 30);
    return out;
  }
};

TEST_P(OffMapSegmentTest, PaintsWhatTheWholeWalkPaints) {
  struct Segment {
    int32_t x0, y0, x1, y1;
  };
  // Half pixels of the 80 x 60 half-pixel map.
  const Segment segments[] = {
      {-300, -50, 60, 40},        // from far off the top left
      {70, 10, 500, 61},          // shallow, out to the right
      {90, 20, -200, 25},         // leftwards, out past the left edge
      {20, -400, 35, 200},        // steep, both ends off
      {41, 70, 43, -9},           // upwards, both ends just off
      {-1000, -950, 1000, 1050},  // diagonal through the map
      {-20, -13, 100, -9},        // above the map, near enough for the dabs to reach in
      {-2001, 37, 3, 29},         // ending just inside the left edge
  };
  for (const Segment& s : segments) {
    Prepare();
    Draw(s.x0, s.y0, s.x1, s.y1);
    const std::vector<uint8_t> walked = Result();
    Prepare();
    DrawReference(s.x0, s.y0, s.x1, s.y1);
    // Equality at each byte means that a walk entering the map from outside must arrive with the
    // same error term, and for a taper the same position along the segment, as if it had taken all
    // the steps before.
    ASSERT_EQ(walked, Result()) << s.x0 << "," << s.y0 << " to " << s.x1 << "," << s.y1;
    EXPECT_DOUBLE_EQ(ink.BrushRadius, GetParam().r);
  }
}

TEST_P(OffMapSegmentTest, SegmentsAcrossTheWholeIntegerRangeEnd) {
  // The distance between these is 4294967295, too large for int32_t, so the segment arithmetic
  // needs a wider type. Stamping a dab at each of that many steps would also keep the test from
  // finishing in any useful time.
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  Prepare();
  // Along the diagonal through pixel (10, 10), and far past the map on the other side.
  Draw(kMin, kMin, kMax, kMax);
  Draw(kMax, kMin + 7, kMin, kMax - 7);
  Draw(kMin, -3, kMax, 5);
  EXPECT_EQ(Change(10, 10), 1);
  // Ten rows below the diagonal, about 7 pixels from it, and so out of reach of the brushes used;
  // the tapered one is only about 4 wide in radius at the middle of its segment.
  EXPECT_EQ(Change(10, 20), 0);
  ink.MarkStrokeMask(kMin, kMax, kMax, kMin);
  EXPECT_DOUBLE_EQ(ink.BrushRadius, GetParam().r);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OffMapSegmentTest,
    ::testing::Values(OffMapCase{"hardEraser", kEraser, 0, false, false, 0, 0, 3, 0, 0, false},
                      OffMapCase{"softPen", kPen, 0, false, false, kRed, kGreenBlend, 2.5, 0, 0, false},
                      OffMapCase{"translucent", kPen, 2, true, false, kRed, kBlueBlend, 3, 0, 0, false},
                      OffMapCase{"ruled", kPen, 4, true, true, kRed, kBlueBlend, 4, 0, 0, false},
                      OffMapCase{"thin", kPen, 0, false, false, kRed, kGreenBlend, 0.6, 0, 0, false},
                      OffMapCase{"tapered", kPen, 0, false, false, kRed, kGreenBlend, 2, 1, 7, false},
                      OffMapCase{"discLineHard", kEraser, 0, false, false, 0, 0, 5, 0, 0, true},
                      OffMapCase{"discLineSoft", kPen, 0, false, false, kRed, kGreenBlend, 3.5, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InkStrokeTest, CutMaskTakesTheDabsInsteadOfTheMap) {
  SetMap(12, 12);
  UsePen(0, 0xFF, 0xFF);
  // The cut mask has the map's two-plane layout, 12 x 14 bytes each, so the same InkBufferSize
  // offset reaches its change plane.
  ink.CutMask = AllocInkBuffer(2 * 12 * 14 + 4);
  // Set after UsePen, which would otherwise make the pen current again.
  services.whiteboard.tool = kEraser;  // no hard mode while cutting
  ink.SetBrushRadius(2);
  ink.DrawDab(10, 10, true);
  EXPECT_EQ(ink.CutMask[5 * 12 + 5], 0xFF);
  EXPECT_EQ(ink.CutMask[5 * 12 + 5 + ink.InkBufferSize], 1);
  ExpectMap(0, 0, [](int32_t, int32_t) -> uint8_t { return 0; });
}

// ---- drop-pen dynamics ----

class PenDynamicsTest : public InkStrokeTest {
 protected:
  // Starts at 5000, the time that ResetPenDynamics receives from TickCount in these tests.
  testing::ManualClock clock{5000};
  // Moves the clock on and returns the new absolute time. Time adds up over ignored samples as
  // well: Tick(9), Tick(15) and Tick(1) reach 25 ms after the reset.
  uint32_t Tick(uint32_t ms) {
    clock.Advance(ms);
    return TickCount();
  }
};

TEST_F(PenDynamicsTest, IgnoresSamplesTooCloseInTime) {
  ink.ResetPenDynamics(100, 100, TickCount());
  ink.UpdatePenDynamics(150, 100, Tick(9), 8);  // 9 ms: ignored however far
  // An ignored sample leaves the last time and position alone, so the next interval is still
  // measured from the last one taken.
  EXPECT_EQ(ink.DynLastTime, 5000u);
  ink.UpdatePenDynamics(110, 105, Tick(15), 8);  // 24 ms and 125 px^2: ignored
  EXPECT_EQ(ink.DynLastTime, 5000u);
  EXPECT_EQ(ink.DynLastX, 100);
  ink.UpdatePenDynamics(110, 100, Tick(1), 8);  // 25 ms: taken
  EXPECT_EQ(ink.DynLastTime, 5025u);
  EXPECT_EQ(ink.DynLastX, 110);
  EXPECT_EQ(ink.GetPenDynamicsLevel(), 256);  // one whole 20 ms: 2048 / 8
}

TEST_F(PenDynamicsTest, RestingPenGrowsByWholeTwentyMillisecondsUpToFull) {
  ink.ResetPenDynamics(50, 50, TickCount());
  // At width 8 each whole 20 ms adds 2048 / 8 = 256. So 40 ms adds 512, 59 ms also counts as two,
  // 100 ms adds 1280, and 1000 ms would add 12800 but stops at 4096.
  const std::vector<std::pair<uint32_t, int32_t>> steps = {
      {40, 512}, {59, 1024}, {100, 2304}, {1000, 4096}, {40, 4096}};
  for (auto [ms, level] : steps) {
    ink.UpdatePenDynamics(50, 50, Tick(ms), 8);
    EXPECT_EQ(ink.GetPenDynamicsLevel(), level) << ms;
  }
}

TEST_F(PenDynamicsTest, FastMovementThinsThePen) {
  ink.ResetPenDynamics(0, 0, TickCount());
  ink.UpdatePenDynamics(100, 0, Tick(100), 1);
  // speed 250, average 125: 4096 - 125 x 4096 / 200 = 1536 below the grown level.
  EXPECT_EQ(ink.GetPenDynamicsLevel(), 1536);
  // 100 pixels in 100 ms give 250, so the unit is distance x 250 / ms. The level uses the mean of
  // this and the previous speed, (0 + 250) / 2.
  EXPECT_EQ(ink.DynSpeed, 250);
  EXPECT_EQ(ink.DynVelX, 125);
  EXPECT_EQ(ink.DynVelY, 0);
  ink.UpdatePenDynamics(200, 0, Tick(100), 1);  // average 250: thinned to nothing
  EXPECT_EQ(ink.GetPenDynamicsLevel(), 0);
  // The velocity is averaged in the same way, (125 + 250) / 2 = 187.5, and cut to 187.
  EXPECT_EQ(ink.DynVelX, 187);
}

TEST_F(PenDynamicsTest, SpeedRisesByAtMostTenDistanceOverWidthPerSample) {
  ink.ResetPenDynamics(0, 0, TickCount());
  ink.UpdatePenDynamics(0, 100, Tick(100), 8);
  // speed 250 would rise by more than 100 x 10 / 8 = 125: speed 125, average 62.
  EXPECT_EQ(ink.DynSpeed, 125);
  // The growth of 1280 is the smaller here; the speed limit would allow 4096 - 1269 = 2827.
  EXPECT_EQ(ink.GetPenDynamicsLevel(), std::min(5 * 256, 4096 - 62 * 4096 / 200));
}

TEST_F(PenDynamicsTest, FinishingFeedsTheTaperingTail) {
  ink.ResetPenDynamics(0, 0, TickCount());
  ink.DynLevel = 4096;
  ink.DynVelX = 64;
  ink.DynVelY = -16;
  services.whiteboard.tool = kPen;
  std::vector<std::pair<int32_t, int32_t>> fed;
  // The tail is handed to the callback point by point, each a thirty-second of the velocity
  // further on: 64 / 32 = 2 across and -16 / 32 = -0.5 down. After sixteen points that is 32 and
  // -8 from (10, 10).
  ink.FinishPenDynamics(10, 10, Tick(30), [&](int32_t x, int32_t y) { fed.push_back({x, y}); });
  ASSERT_EQ(fed.size(), 16u);
  EXPECT_EQ(fed[0], std::make_pair(12, 10));  // (10 + 2, 10 - 0.5 rounded away from zero)
  EXPECT_EQ(fed[15], std::make_pair(42, 2));
  EXPECT_EQ(ink.DynLastTime, 5030u);
  // The tail uses up the level, so the stroke has thinned to nothing by its end.
  EXPECT_LE(ink.GetPenDynamicsLevel(), 0);

  fed.clear();
  ink.DynLevel = 0;
  ink.FinishPenDynamics(10, 10, Tick(30), [&](int32_t x, int32_t y) { fed.push_back({x, y}); });
  EXPECT_TRUE(fed.empty());
  // The level is put back to full so that the eraser alone can be the reason for an empty tail.
  ink.DynLevel = 4096;
  services.whiteboard.tool = kEraser;
  ink.FinishPenDynamics(10, 10, Tick(30), [&](int32_t x, int32_t y) { fed.push_back({x, y}); });
  EXPECT_TRUE(fed.empty());
}

TEST_F(PenDynamicsTest, ZeroWidthDoesNotDivideByZero) {
  ink.ResetPenDynamics(0, 0, TickCount());
  // The growth per 20 ms is divided by the width, so width 0 needs its own path; the pen is then
  // expected at full level at once.
  ink.UpdatePenDynamics(0, 0, Tick(40), 0);
  EXPECT_EQ(ink.GetPenDynamicsLevel(), 4096);
}

}  // namespace
}  // namespace quillory::inkstroke_test
