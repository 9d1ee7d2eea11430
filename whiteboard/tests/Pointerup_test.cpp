// The pointer release: scissors cuts and taps, the magnifier's zoom, the bucket's fills and bands, the
// right button on the page buttons, the text pen, the pen tap's overlay and the end of every release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "parts/Figureobj.h"
#include "whiteboard/tests/Releasefixture.h"

namespace quillory::pointerup_test {
namespace {

using testing::Logged;
using testing::ReleaseTest;

// --- Scissors ---

struct CutCase {
  const char* name;
  std::vector<std::pair<int32_t, int32_t>> path;  // press, moves, release
  // The command number tells the three outlines apart: 36 for a closed loop, 37 for an open curve
  // and 38 for a straight line.
  const char* command;
};

class ScissorsCutTest : public ReleaseTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ScissorsCutTest, PostsTheCutOfTheOutline) {
  const CutCase& c = GetParam();
  // Press takes the tool, the gesture state to start in and the point: here the scissors, tool 3,
  // in state 12.
  Press(3, 12, c.path[0].first, c.path[0].second);
  for (size_t i = 1; i < c.path.size(); ++i) MoveTo(c.path[i].first, c.path[i].second, true);
  engine.MouseUp(c.path.back().first, c.path.back().second, 1, nullptr);
  EXPECT_EQ(shell.commands, std::vector<std::string>{c.command});
  EXPECT_TRUE(Logged(log, "stop play"));
  // The outline went to the cut commands with the gesture's box.
  EXPECT_TRUE(engine.ink.CutOutlineMask != nullptr);
  // The drawing mask is gone after the release because it now serves as the outline mask; the
  // width and box checked below are needed to read it.
  EXPECT_FALSE(engine.ink.CutMask);
  EXPECT_EQ(engine.ink.CutOutlineWidth, kW);
  EXPECT_EQ(engine.ink.CutOutlineRect.Width(), engine.ink.StrokeBounds.Width());
  EXPECT_EQ(engine.GestureState, 0);
}

// The open curve ends 200 pixels from its start after a path of 280, whereas the straight line is
// a single segment. The names become test names, so they may hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScissorsCutTest,
    ::testing::Values(
        // Ends 10 px from its start, box diagonal about 141 px.
        CutCase{"ClosedLoop", {{50, 50}, {150, 50}, {150, 150 - 1}, {50, 149}, {50, 60}}, "36 board 0"},
        CutCase{"LongCurve", {{20, 20}, {180, 20}, {180, 140}}, "37 board 0"},
        CutCase{"StraightLine", {{20, 20}, {180, 100}}, "38 board 0"}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST_F(ReleaseTest, ScissorsTapOnEmptyBoardMakesTheArrowTheTool) {
  Press(3, 12, 100, 80);
  // Five pixels across and two down still count as a tap, so no cut is posted and no outline is
  // kept.
  MoveTo(105, 82, true);
  engine.MouseUp(105, 82, 1, nullptr);
  EXPECT_EQ(engine.Tool, 4);
  // The tool change must also show on the tool bar: button 4 goes down and button 3 comes up.
  EXPECT_EQ(engine.IsButtonPressed(4), 1);
  EXPECT_EQ(engine.IsButtonPressed(3), 0);
  EXPECT_TRUE(shell.commands.empty());
  EXPECT_FALSE(engine.ink.CutOutlineMask);
}

TEST_F(ReleaseTest, ScissorsTapOnAChildSelectsItsTopPartAndOpensThePartActions) {
  Press(3, 12, 100, 80);
  // The press is recorded on the child, but the selection must land on the part that contains it.
  engine.PartAtPress = child;
  MoveTo(101, 80, true);
  engine.MouseUp(101, 80, 1, nullptr);
  EXPECT_EQ(services.run.active, part);
  EXPECT_TRUE(Logged(log, "overlay 6 at 101,80"));
  // Unlike a tap on the part that is already selected, this one leaves the scissors in place.
  EXPECT_EQ(engine.Tool, 3);
  EXPECT_TRUE(shell.commands.empty());
}

TEST_F(ReleaseTest, ScissorsTapOnTheSelectedPartMakesTheArrowTheTool) {
  // The part is active before the tap, so the tap selects nothing new and changes to the arrow,
  // with the same overlay opening.
  services.run.active = part;
  Press(3, 12, 100, 80);
  engine.PartAtPress = child;
  engine.MouseUp(100, 80, 1, nullptr);
  EXPECT_EQ(engine.Tool, 4);
  EXPECT_TRUE(Logged(log, "overlay 6 at 100,80"));
}

// --- Magnifier ---

struct ZoomCase {
  const char* name;
  TRect box;   // dragged from its top left; the release closes the outline one pixel up and left of that
  TRect view;  // after the release
};

class MagnifierZoomTest : public ReleaseTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(MagnifierZoomTest, ZoomsToTheBoxFromThirtyTwoPixels) {
  const ZoomCase& c = GetParam();
  // A board of 1000 x 600 replaces the usual one, so a tenth of it is a round 100 x 60.
  engine.Board = TImg::CreateInRect(0, 0, 1000, 600);
  engine.ViewRect = {0, 0, 1000, 600};
  Press(2, 11, c.box.left, c.box.top);
  MoveTo(c.box.right, c.box.top, true);
  MoveTo(c.box.right, c.box.bottom, true);
  engine.MouseUp(c.box.right, c.box.bottom, 1, nullptr);
  // A 60 x 36 box at (930, 560) is widened to 100 x 60 around its centre, which would end at
  // (1010, 608). It is then moved back inside to end at (1000, 600).
  EXPECT_EQ(engine.ViewRect, c.view);
  EXPECT_FALSE(engine.ink.CutMask);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MagnifierZoomTest,
    ::testing::Values(ZoomCase{"TwentyPixelsDoNotZoom", {100, 100, 120, 120}, {0, 0, 1000, 600}},
                      ZoomCase{"TenthOfTheBoard", {401, 201, 499, 259}, {400, 200, 500, 260}},
                      ZoomCase{"ShiftedBackInside", {930, 560, 990, 596}, {900, 540, 1000, 600}},
                      ZoomCase{"LargerThanTheBoardShowsItWhole", {-100, -100, 1200, 800}, {0, 0, 1000, 600}}),
    [](const ::testing::TestParamInfo<ZoomCase>& info) { return std::string(info.param.name); });

TEST_F(ReleaseTest, MagnifierTapGoesBackToTheLastTool) {
  // The magnifier returns to this tool when a tap gives it no box to zoom to; the view stays as it
  // was.
  engine.LastTool = 6;
  Press(2, 11, 100, 100);
  engine.MouseUp(100, 100, 1, nullptr);
  EXPECT_EQ(engine.Tool, 6);
  EXPECT_EQ(engine.ViewRect, (TRect{0, 0, kW, kH}));
}

// --- Bucket ---

class BucketReleaseTest : public ReleaseTest {
 protected:
  BucketReleaseTest() {
    // Pen slot 6 becomes a bucket, kind 7. The stroke colour is the same red with full opacity,
    // and the tests find it in the ink as 0xC3.
    engine.Settings.PenKind[6] = 7;
    engine.Settings.PenWidthIndex[6] = 0;
    engine.Settings.PenColor[6] = 0xFF0000;
    engine.StrokeColor = 0xFFFF0000;
  }
  // A black frame around [l, r) x [t, b).
  void Frame(int32_t l, int32_t t, int32_t r, int32_t b) {
    // The lines lie just outside the half-open box and include its corners. A gap would let the
    // fill run out over the page.
    for (int32_t x = l - 1; x <= r; ++x) Ink(x, t - 1) = Ink(x, b) = 0xC0;
    for (int32_t y = t - 1; y <= b; ++y) Ink(l - 1, y) = Ink(r, y) = 0xC0;
  }
  int32_t Count(uint8_t value, TRect area) {
    int32_t n = 0;
    // Right and bottom are excluded, matching the box given to Frame, so a full count equals width
    // x height.
    for (int32_t y = area.top; y < area.bottom; ++y)
      for (int32_t x = area.left; x < area.right; ++x) n += Ink(x, y) == value;
    return n;
  }
};

TEST_F(BucketReleaseTest, TapFillsTheFramedAreaAndRings) {
  Frame(50, 40, 90, 70);
  Press(6, 12, 60, 50);
  engine.MouseUp(60, 50, 1, nullptr);
  // The inside of the frame is 40 x 30, so exactly 1200 pixels take the bucket's colour.
  EXPECT_EQ(Count(0xC3, {50, 40, 90, 70}), 40 * 30);
  EXPECT_EQ(Ink(49, 45), 0xC0);  // the frame is opaque: the ring leaves it
  EXPECT_EQ(Ink(30, 30), 0);
  EXPECT_TRUE(Logged(log, "ink changed page 0 in a rectangle"));
  EXPECT_TRUE(Logged(log, "overlay 3 at 60,50"));
  // The fill's work buffer must be given back by the end of the release.
  EXPECT_FALSE(engine.CutWorkBuffer);
}

TEST_F(BucketReleaseTest, TapOnAnAreaOfTheBucketColourClearsIt) {
  for (int32_t y = 40; y < 70; ++y)
    for (int32_t x = 50; x < 90; ++x) Ink(x, y) = 0xC3;
  Press(6, 12, 60, 50);
  engine.MouseUp(60, 50, 1, nullptr);
  // The count covers the whole page, so the filled block must vanish without leaving a rim and
  // without colouring anything else.
  EXPECT_EQ(Count(0, {0, 0, kW, kH}), kW * kH);
}

TEST_F(BucketReleaseTest, TapOnMoreThanHalfThePageChangesNothing) {
  Ink(5, 5) = 0xCC;  // ink elsewhere, in the snapshot too
  // The snapshot uses the same row layout as the ink, so the pixel (5, 5) lies at 5 * kW + 5.
  engine.ink.InkSnapshot[5 * kW + 5] = 0xCC;
  Press(6, 12, 100, 100);
  engine.MouseUp(100, 100, 1, nullptr);
  // The empty area around the single inked pixel is nearly the whole page, far more than half of
  // it, so the tap must leave all kW * kH - 1 empty pixels empty.
  EXPECT_EQ(Count(0, {0, 0, kW, kH}), kW * kH - 1);
  EXPECT_EQ(Ink(5, 5), 0xCC);
}

struct BandCase {
  const char* name;
  double degrees;
  bool snapped;
};

class BucketBandTest : public BucketReleaseTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(BucketBandTest, BandsNearAnAxisBecomeExact) {
  const BandCase& c = GetParam();
  const double a = c.degrees * 3.14159265358979 / 180;
  // At 3 degrees the band ends at (180, 48) and at 6 degrees at (179, 57), so the release row is
  // clearly apart from the press row 40 in both cases.
  const int32_t x1 = 20 + static_cast<int32_t>(std::lround(160 * std::cos(a)));
  const int32_t y1 = 40 + static_cast<int32_t>(std::lround(160 * std::sin(a)));
  Press(6, 12, 20, 40);
  MoveTo(x1, y1, true);
  engine.MouseUp(x1, y1, 1, nullptr);
  // At the far end a snapped band lies on the press row; an unsnapped one has risen past its radius.
  EXPECT_EQ(Ink(x1 - 2, 40) != 0, c.snapped) << "on the press row";
  EXPECT_EQ(Ink(x1 - 2, y1) != 0, !c.snapped || y1 == 40) << "on the release row";
  // The overlay opens at the real release point, even when the band itself was moved onto the
  // axis.
  EXPECT_TRUE(Logged(log, "overlay 3 at " + std::to_string(x1) + "," + std::to_string(y1)));
}

INSTANTIATE_TEST_SUITE_P(Cases, BucketBandTest,
                         ::testing::Values(BandCase{"ThreeDegreesSnaps", 3, true},
                                           BandCase{"SixDegreesKeepsItsAngle", 6, false}),
                         [](const ::testing::TestParamInfo<BandCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(BucketReleaseTest, AStraightBandFromFarOffTheBoardIsDrawnOnTheMapOnly) {
  Press(6, 12, -2000000000, 40);
  // No move is sent here, so the flag is set by hand; otherwise the release could be taken for a
  // tap. The band is about two billion pixels long and may be painted only where the page is.
  engine.MovedPastTap = true;
  engine.MouseUp(100, 40, 1, nullptr);
  EXPECT_NE(Ink(0, 40), 0);
  EXPECT_NE(Ink(98, 40), 0);
  // The band ends near the release at x = 100 and must not run on to the right.
  EXPECT_EQ(Ink(120, 40), 0);
}

TEST_F(BucketReleaseTest, AnLShapedDragPaintsTheRectangle) {
  Press(6, 12, 30, 30);
  MoveTo(130, 30, true);
  MoveTo(130, 100, true);
  engine.MouseUp(130, 100, 1, nullptr);
  // Two sides of an L are enough: the corners (30, 30) and (130, 100) span 100 x 70 pixels.
  EXPECT_EQ(Count(0xC3, {30, 30, 130, 100}), 100 * 70);
  EXPECT_EQ(Ink(130, 100), 0);  // right and bottom edges excluded
  EXPECT_TRUE(Logged(log, "overlay 4 at 130,100"));
}

TEST_F(BucketReleaseTest, AClosedOutlineFillsItsInside) {
  Press(6, 12, 40, 40);
  MoveTo(120, 40, true);
  MoveTo(120, 110, true);
  MoveTo(40, 110, true);
  MoveTo(40, 41, true);
  // The release is 1 pixel below the press, which closes the outline; the two outer samples show
  // that the fill stays inside.
  engine.MouseUp(40, 41, 1, nullptr);
  EXPECT_EQ(Ink(80, 80), 0xC3);
  EXPECT_EQ(Ink(20, 20), 0);
  EXPECT_EQ(Ink(150, 120), 0);
}

// --- Right button ---

struct BackCase {
  const char* name;
  double pagePos;
  bool playing;
  std::vector<std::string> calls;
};

class RightClickNextPageTest : public ReleaseTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(RightClickNextPageTest, GoesOnePageBackNeverBelowTheFirst) {
  const BackCase& c = GetParam();
  root->pagePos = c.pagePos;
  // Both the page's own flag and the run engine's flag say that the board is playing, so the
  // release sees one consistent state.
  root->anim.playing = c.playing;
  services.run.playing = c.playing;
  const auto [x, y] = ButtonPoint(13);
  Press(5, 0, x, y);
  engine.PointerButtons = 2;
  EXPECT_TRUE(engine.MouseUp(x, y, 2, nullptr));
  std::vector<std::string> calls;
  // The log also holds other events, so just the page steps and the stop are compared, in their
  // order.
  for (const std::string& e : log)
    if (e.rfind("step", 0) == 0 || e == "stop play") calls.push_back(e);
  EXPECT_EQ(calls, c.calls);
  EXPECT_EQ(engine.PointerButtons, 0);
  EXPECT_TRUE(shell.commands.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RightClickNextPageTest,
                         ::testing::Values(BackCase{"SecondPage", 1, false, {"step -1"}},
                                           BackCase{"FirstPage", 0, false, {}},
                                           BackCase{"Playing", 1.5, true, {"stop play"}}),
                         [](const ::testing::TestParamInfo<BackCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ReleaseTest, RightClickOnThePageSelectsThePartUnderThePointer) {
  // The shell answers the hit test with this part, whatever the point.
  shell.hit = part;
  Press(6, 0, 100, 100);
  engine.PointerButtons = 2;
  EXPECT_TRUE(engine.MouseUp(100, 100, 2, nullptr));
  EXPECT_EQ(services.run.active, part);
  EXPECT_TRUE(shell.commands.empty());
  EXPECT_EQ(engine.Tool, 6);  // the arrow stood in only for the hit test
}

TEST_F(ReleaseTest, RightClickWithAPartSelectedShowsTheMenuOrThePageButtons) {
  services.run.active = part;
  Press(6, 0, 100, 100);
  engine.PointerButtons = 2;
  EXPECT_TRUE(engine.MouseUp(100, 100, 2, nullptr));
  // With a part already selected the click posts the menu command and drops the selection, besides
  // opening overlay 8.
  EXPECT_EQ(shell.commands, std::vector<std::string>{"9 board 0"});
  EXPECT_EQ(services.run.active, nullptr);
  EXPECT_TRUE(Logged(log, "overlay 8 at 100,100"));
}

// --- Pens ---

struct TextCase {
  const char* name;
  int32_t dx, dy;
  bool vertical;
};

class TextPenTest : public ReleaseTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextPenTest, AsksForVerticalTextWhenTallerThanWide) {
  const TextCase& c = GetParam();
  engine.Settings.PenKind[7] = 8;
  engine.Settings.PenColor[7] = 0x123456;
  engine.Settings.PenWidthIndex[7] = 2;
  // The part found at the point supplies the name at the end of the command.
  shell.partAtPoint = part;
  Press(7, 15, 50, 30);
  MoveTo(50 + c.dx, 30 + c.dy, false);
  engine.MouseUp(50 + c.dx, 30 + c.dy, 1, nullptr);
  // The last six digits are the pen's colour. The two words differ in one bit, 0x40000000, which
  // is set for vertical text.
  const std::string word = c.vertical ? "C2123456" : "82123456";
  EXPECT_EQ(shell.commands, std::vector<std::string>{"66 " + word + " Part"});
}

INSTANTIATE_TEST_SUITE_P(Cases, TextPenTest,
                         ::testing::Values(TextCase{"TallerThanWide", 20, 100, true},
                                           TextCase{"WiderThanTall", 100, 20, false}),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

struct TapCase {
  const char* name;
  uint32_t heldMs;
  bool overlay;
};

class PenTapTest : public ReleaseTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(PenTapTest, OpensTheToolSwitchOnlyWithinTheTapTime) {
  const TapCase& c = GetParam();
  Press(6, 14, 100, 100);
  // The clock is moved by hand, so the limit is tested exactly: 749 ms still count as a tap and
  // 750 ms do not.
  clock.Advance(c.heldMs);
  engine.MouseUp(100, 100, 1, nullptr);
  EXPECT_EQ(Logged(log, "overlay 3 at 100,100"), c.overlay);
  EXPECT_EQ(engine.GestureState, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PenTapTest,
                         ::testing::Values(TapCase{"Quick", 749, true}, TapCase{"Held", 750, false}),
                         [](const ::testing::TestParamInfo<TapCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ReleaseTest, PenTapOnInkOrWithAnOverlayOpenOpensNothing) {
  Press(6, 14, 100, 100);
  engine.HoverOnInk = true;
  engine.MouseUp(100, 100, 1, nullptr);
  Press(6, 14, 100, 100);
  // Hovering over ink is switched off again so that the open overlay alone has to stop the second
  // tap.
  engine.HoverOnInk = false;
  engine.FeedbackKind = 10;
  engine.FeedbackButtonCount = 1;
  engine.FeedbackButtonRects[0] = {0, 0, 5, 5};
  engine.MouseUp(100, 100, 1, nullptr);
  // rfind with position 0 matches at the start of an entry only, so npos means that the entry does
  // not begin with this text.
  for (const std::string& e : log) EXPECT_EQ(e.rfind("overlay 3", 0), std::string::npos) << e;
}

TEST_F(ReleaseTest, PenReleaseAcrossThe32BitRangeIsNoClosedStroke) {
  // Released at the other end of the coordinate range: 2^32 - 1 pixels from the press, not 1.
  Press(6, 14, INT32_MIN, 100);
  engine.MovedPastTap = true;
  engine.ink.StrokeBounds = {0, 0, 100, 100};
  // One second is past the tap time, so a tap cannot be the reason for an overlay here or in the
  // next test.
  clock.Advance(1000);
  engine.MouseUp(INT32_MAX, 100, 1, nullptr);
  for (const std::string& e : log) EXPECT_EQ(e.rfind("overlay", 0), std::string::npos) << e;
}

TEST_F(ReleaseTest, PenStrokeAcrossThe32BitRangeEndingAtItsStartIsClosed) {
  Press(6, 14, 100, 100);
  engine.MovedPastTap = true;
  engine.ink.StrokeBounds = {INT32_MIN, 100, INT32_MAX, 101};  // a box 2^32 - 1 pixels wide
  clock.Advance(1000);
  // Start and end are 1 pixel apart, tiny against the box. Computed in 32 bits the box width would
  // wrap to -1 and the stroke would look open.
  engine.MouseUp(101, 100, 1, nullptr);
  EXPECT_TRUE(Logged(log, "overlay 4 at 101,100"));
}

TEST_F(ReleaseTest, TextPenBoxWiderThanTheIntegerRangeAsksForLevelText) {
  engine.Settings.PenKind[7] = 8;
  engine.Settings.PenColor[7] = 0x123456;
  engine.Settings.PenWidthIndex[7] = 2;
  shell.partAtPoint = part;
  Press(7, 15, 50, 30);
  engine.MovedPastTap = true;
  // The width is 2147483657, ten more than the largest 32-bit integer. Wrapped to a negative
  // number it would seem less than the height of 100 and ask for vertical text.
  engine.ink.StrokeBounds = {-10, 0, INT32_MAX, 100};  // wider than INT32_MAX
  engine.MouseUp(50, 30, 1, nullptr);
  EXPECT_EQ(shell.commands, std::vector<std::string>{"66 82123456 Part"});
}

// --- End of a release ---

TEST_F(ReleaseTest, TheEndSettlesTheChangeMarksAndTheGesture) {
  // The release joins this area to the pending one: {10, 20, 30, 25} and {0, 0, 5, 5} give {0, 0,
  // 30, 25}.
  engine.ink.InkChangedRect = {10, 20, 30, 25};
  engine.ink.SnapshotPendingRect = {0, 0, 5, 5};
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) map[engine.ink.InkBufferSize + static_cast<size_t>(y) * kW + x] = 1;
  Press(5, 13, 100, 100);
  engine.MovedPastTap = true;
  engine.ink.AltStrokeMask = AllocInkBuffer(16);
  engine.EraserReclickUndo = 1;
  engine.MouseUp(100, 100, 1, nullptr);
  EXPECT_EQ(engine.ink.SnapshotPendingRect, (TRect{0, 0, 30, 25}));
  EXPECT_TRUE(engine.ink.InkChangedRect.IsEmpty());
  // Marks are cleared from (10, 20) to (29, 24), the changed area without its right and bottom
  // edges. The neighbours at x = 30 and y = 19 keep theirs.
  EXPECT_EQ(map[engine.ink.InkBufferSize + 20 * kW + 10], 0);
  EXPECT_EQ(map[engine.ink.InkBufferSize + 24 * kW + 29], 0);
  EXPECT_EQ(map[engine.ink.InkBufferSize + 24 * kW + 30], 1);
  EXPECT_EQ(map[engine.ink.InkBufferSize + 19 * kW + 10], 1);
  EXPECT_EQ(engine.GestureState, 0);
  EXPECT_EQ(engine.PointerButtons, 0);
  EXPECT_EQ(engine.EraserReclickUndo, 0);
  EXPECT_FALSE(engine.ink.AltStrokeMask);
}

TEST_F(ReleaseTest, NoBoardImageUsesNothing) {
  engine.Board.reset();
  Press(3, 12, 10, 10);
  EXPECT_FALSE(engine.MouseUp(10, 10, 1, nullptr));
  // The release gives up before touching the gesture, which is why state 12 is still there.
  EXPECT_EQ(engine.GestureState, 12);
}

// --- Figure pens ---

class FigurePenTest : public ReleaseTest {
 public:
  // The kind must be registered before the constructor creates a figure of it.
  static void SetUpTestSuite() { RegisterFigureKind(); }
  FigurePenTest() {
    figure = TObj::CreateChild(*root, "Figure", kindFigure, 0);
    engine.Settings.PenKind[6] = 6;
    // The figure is handed to the engine as the one being drawn, as a press with a figure pen
    // would have left it.
    engine.HeldFigure = figure;
  }
  // The cast is unchecked and relies on the figure having been created with kindFigure.
  TDrawObjData& Data() { return static_cast<TDrawObjData&>(*figure->kindData); }
  void Elements(std::initializer_list<FigureElement> elements) { Data().elements = elements; }

  TObj* figure = nullptr;
};

TEST_F(FigurePenTest, PolygonDoubleClickFinishesAndSelectsTheFigure) {
  engine.Settings.PenWidthIndex[6] = 6;  // the polygon style
  // The last two points are half a unit apart, which is the mark of a double click: the repeated
  // point is dropped and three remain.
  Elements({{0, 0, 0}, {1, 100, 0}, {1, 100, 100}, {1, 100.5, 100}});
  Press(6, 14, 120, 120);
  EXPECT_TRUE(engine.MouseUp(120, 120, 1, nullptr));
  EXPECT_EQ(Data().elements.size(), 3u);
  EXPECT_EQ(engine.HeldFigure, nullptr);
  EXPECT_EQ(services.run.active, figure);
  EXPECT_TRUE(Logged(log, "overlay 6 at 120,120"));
  EXPECT_EQ(engine.GestureState, 0);
}

TEST_F(FigurePenTest, PolygonDoubleClickNearTheStartClosesTheOutlineExactly) {
  engine.Settings.PenWidthIndex[6] = 6;
  // After the repeated point is dropped the outline ends at (3, 2), about 3.6 units from its
  // start, and that end is moved exactly onto (0, 0).
  Elements({{0, 0, 0}, {1, 100, 0}, {1, 100, 100}, {1, 3, 2}, {1, 3, 2}});
  Press(6, 14, 20, 20);
  engine.MouseUp(20, 20, 1, nullptr);
  ASSERT_EQ(Data().elements.size(), 4u);
  EXPECT_EQ(Data().elements.back().x, Data().elements.front().x);
  EXPECT_EQ(Data().elements.back().y, Data().elements.front().y);
}

TEST_F(FigurePenTest, PolygonClickKeepsTheFigureForMoreVertices) {
  engine.Settings.PenWidthIndex[6] = 6;
  // Two vertices clicked; the third element is the rubber band that follows the pointer to the click.
  Elements({{0, 0, 0}, {1, 100, 0}, {1, 100, 100}});
  engine.HeldFigureClicks = 2;
  Press(6, 14, 90, 90);
  engine.MouseUp(90, 90, 1, nullptr);
  EXPECT_EQ(engine.HeldFigure, figure);
  // The release counts the click and keeps the figure held, so the next moves can pull a new point
  // from the last vertex.
  EXPECT_EQ(engine.HeldFigureClicks, 3);
  EXPECT_EQ(engine.PointerButtons, 0);
  EXPECT_TRUE(shell.commands.empty());
}

TEST_F(FigurePenTest, PolygonWithTooFewElementsIsRemoved) {
  engine.Settings.PenWidthIndex[6] = 6;
  // A double click right after a move leaves nothing to keep.
  Elements({{0, 0, 0}, {0, 10, 10}, {1, 10.2, 10}});
  Press(6, 14, 20, 20);
  engine.MouseUp(20, 20, 1, nullptr);
  EXPECT_TRUE(Data().elements.empty());
  // A removed figure is reported by a command with its name, and it must not become the selected
  // part.
  EXPECT_EQ(shell.commands, std::vector<std::string>{"44 Figure -1"});
  EXPECT_EQ(engine.HeldFigure, nullptr);
  EXPECT_EQ(services.run.active, nullptr);
}

TEST_F(FigurePenTest, DrawnFigureIsFinishedAndAQuickTapRemovesIt) {
  Elements({{0, 0, 0}, {1, 100, 10}});
  Press(6, 14, 20, 20);
  MoveTo(90, 30, false);
  EXPECT_TRUE(engine.MouseUp(90, 30, 1, nullptr));
  EXPECT_EQ(engine.HeldFigure, nullptr);
  EXPECT_EQ(engine.GestureState, 0);
  // The finished figure still has its placement on page 0: letting go of it does not take it off
  // the page.
  EXPECT_NE(figure->GetPlacement(0), nullptr);

  TObj* tapped = TObj::CreateChild(*root, "Tapped", kindFigure, 0);
  // The count is taken after the second figure is added, so one child less afterwards means that
  // this figure was removed.
  const size_t before = root->children.size();
  engine.HeldFigure = tapped;
  // Another part is selected beforehand to show that the tap also clears the selection.
  services.run.active = part;
  Press(6, 14, 20, 20);
  EXPECT_TRUE(engine.MouseUp(20, 20, 1, nullptr));
  EXPECT_EQ(engine.HeldFigure, nullptr);
  EXPECT_EQ(root->children.size(), before - 1);
  EXPECT_EQ(services.run.active, nullptr);
}

}  // namespace
}  // namespace quillory::pointerup_test
