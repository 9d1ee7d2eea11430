// The end of ruled and enclosing strokes, the stroke-rectangle repaint and the script's ink line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "journal/Services.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Fakes.h"
#include "whiteboard/tests/Inkboard.h"

namespace quillory::strokeend_test {
namespace {

using testing::FakeShell;

// Run services for the tests, registered in RunSlot as long as the object lives. DrawInkLine's
// target is switched through onRunBoard, which starts false so that lines go to the engine's
// active ink map unless a test asks otherwise.
class InkRun final : public NullRunServices {
 public:
  InkRun() : installed_(this) {}
  bool ScriptDrawsOnRunBoard() override { return onRunBoard; }
  bool onRunBoard = false;

 private:
  // Declared after onRunBoard, so it is destroyed first and the service is withdrawn before the
  // field it answers from is gone.
  platform::ScopedService<RunSlot, RunServices> installed_;
};

// Records draw-layer notices in call order, so a test can check both how many were sent and which
// rectangle they carried. The part and the last argument are dropped.
class InkJournal final : public NullJournalServices {
 public:
  InkJournal() : installed_(this) {}
  void NotifyDrawLayerChanged(const TRect* rect, int32_t page, TObj*, int32_t) override {
    // The pointer may be null, so the rectangle is copied by value here; a notice without one is
    // stored as a default TRect.
    notices.push_back({rect != nullptr ? *rect : TRect{}, page});
  }
  struct Notice {
    TRect rect;
    int32_t page;
  };
  std::vector<Notice> notices;

 private:
  platform::ScopedService<JournalSlot, JournalServices> installed_;
};

// Keeps the requested feedbacks in a list instead of starting them. The base method does not run,
// so no feedback state of TKRExeDM follows from a recorded call.
class Engine final : public TKRExeDM {
 public:
  void StartFeedback(int32_t kind, int32_t x, int32_t y) override { feedback.push_back({kind, x, y}); }
  struct Feedback {
    int32_t kind, x, y;
  };
  std::vector<Feedback> feedback;
};

// Used both as the current tool and as the index into PenKind, PenColor and PenFlags, so a test
// sets up exactly the pen that the stroke is finished with.
constexpr int32_t kPen = 7;

class StrokeEnd : public ::testing::Test {
 protected:
  // Runs after the test body and before the members are destroyed, so the ink buffers are released
  // while the services are still installed.
  void TearDown() override { engine.ink.FreeDrawDataCaches(true); }

  // Puts the engine on a board of w x h with the tested pen chosen. With highRes the ink map has
  // twice the size, 40 x 20 becoming 80 x 40. DirtyPending is cleared last, so when it is true
  // afterwards the tested call set it.
  void Start(int32_t w, int32_t h, bool highRes) {
    testing::StartInkBoard(engine, *root, w, h, highRes);
    engine.Tool = kPen;
    engine.DirtyPending = false;
  }
  uint8_t& At(int32_t x, int32_t y) { return testing::InkAt(engine, x, y); }
  // Ink and change marks share one buffer: the mark of a pixel lies InkBufferSize bytes behind its
  // ink, at the same row and column offset. On a 40-pixel-wide map, pixel (30, 15) has its ink at
  // 15 * 40 + 30 = 630 and its mark at 630 + InkBufferSize. The tests look at bit 0.
  uint8_t Changed(int32_t x, int32_t y) {
    return engine.ink.ActiveInkMap[size_t(y) * engine.ink.InkWidth + x + engine.ink.InkBufferSize];
  }
  // Writes the ink bytes alone and sets no change marks, so a mark found later comes from the
  // tested call.
  void FillMap(uint8_t b) {
    std::fill_n(engine.ink.ActiveInkMap, size_t(engine.ink.InkWidth) * engine.ink.InkHeight, b);
  }

  // Member order matters: the services are installed before the engine is built and outlive it,
  // and boardSlot comes last because it needs the engine's address and must let go of it before
  // the engine is destroyed.
  FakeShell shell;
  InkRun run;
  InkJournal journal;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  Engine engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
};

// --- Ruled strokes ---

struct RuledCase {
  const char* name;
  uint8_t penKind;
  uint8_t before;  // every map byte before
  uint8_t after;   // every byte of the filled rectangle afterwards
};

class RuledFill : public StrokeEnd, public ::testing::WithParamInterface<RuledCase> {};

// The rectangle covers columns 30 to 39 and rows 15 to 19, but column 39 and row 19, which are
// also the map's last, keep their ink and get no mark. A rectangle that ends inside the map is
// filled up to its last row, as the test of the stroke without width shows.
TEST_P(RuledFill, BlendsThePenColourIntoTheRectangleLeavingTheLastRowAndColumn) {
  Start(40, 20, false);
  engine.Settings.PenKind[kPen] = GetParam().penKind;
  engine.Settings.PenColor[kPen] = 0xFF0000;  // red: ink 0xC3
  FillMap(GetParam().before);
  engine.ink.CutOutlineRect = {30, 15, 40, 20};  // reaching the map's right and bottom edges

  engine.FillRuledStroke();

  for (int32_t y = 12; y < 20; ++y)
    for (int32_t x = 26; x < 40; ++x) {
      // 9 columns by 4 rows are filled. The loops start a few pixels before the rectangle, so ink
      // spilling over its left or top side is noticed too.
      const bool inside = x >= 30 && x < 39 && y >= 15 && y < 19;
      ASSERT_EQ(At(x, y), inside ? GetParam().after : GetParam().before) << x << "," << y;
      ASSERT_EQ(Changed(x, y) & 1, inside ? 1 : 0) << x << "," << y;
    }
  // The bounds keep the whole rectangle, including the row and column that were not painted.
  EXPECT_EQ(engine.ink.StrokeBounds, (TRect{30, 15, 40, 20}));
  // No snapshot was taken beforehand, so the fill has to take it itself.
  EXPECT_EQ(engine.ink.SnapshotValid, 1);
  EXPECT_EQ(engine.ink.InkSnapshot[0], GetParam().before);
  ASSERT_EQ(journal.notices.size(), 1u);
  EXPECT_EQ(journal.notices[0].rect, (TRect{30, 15, 40, 20}));
}

// An ink byte holds four 2-bit fields: coverage on top, then blue, green and red. Red at full
// coverage is 11 00 00 11 = 0xC3. For the marker over blue the old ink weighs 3 and the pen 1, and
// adding 2 before dividing by 4 rounds: red gives 5 / 4 = 1 and blue 11 / 4 = 2, which packs to 11
// 10 00 01 = 0xE1.
INSTANTIATE_TEST_SUITE_P(
    Pens, RuledFill,
    ::testing::Values(RuledCase{"MarkerOverEmpty", 4, 0x00, 0x43},  // coverage 1: alpha 1, the pen's colour
                      RuledCase{"SolidOverEmpty", 3, 0x00, 0xC3},   // coverage 3
                      // Coverage 1 over opaque blue: alpha 3, red (0 + 3 + 2) / 4, blue (9 + 0 + 2) / 4.
                      RuledCase{"MarkerOverBlue", 4, 0xF0, 0xE1}),
    [](const auto& info) { return std::string(info.param.name); });

// CutOutlineRect is in board pixels and doubles on the fine map: {5, 5, 5, 8} becomes {10, 10, 10,
// 16}. The empty width is raised to one map pixel, so column 10 is filled in rows 10 to 15 and
// column 11 stays blank.
TEST_F(StrokeEnd, ARuledStrokeWithoutWidthFillsOneColumn) {
  Start(40, 20, true);  // an 80 x 40 map
  engine.Settings.PenKind[kPen] = 3;
  engine.Settings.PenColor[kPen] = 0x00FF00;  // green: ink 0xCC
  engine.ink.CutOutlineRect = {5, 5, 5, 8};
  engine.FillRuledStroke();
  EXPECT_EQ(engine.ink.StrokeBounds, (TRect{10, 10, 11, 16}));
  for (int32_t y = 9; y < 17; ++y) {
    EXPECT_EQ(At(10, y), y >= 10 && y < 16 ? 0xCC : 0) << y;
    EXPECT_EQ(At(11, y), 0) << y;
  }
}

// The fill works on map pixels, here {40, 20, 60, 30}, while the dirty rectangle must be back in
// window pixels. Left unconverted, its left side of 40 would miss the expected 20.
TEST_F(StrokeEnd, ARuledFillRepaintsItsRectangleInWindowPixels) {
  Start(40, 20, true);  // an 80 x 40 map
  engine.Settings.PenKind[kPen] = 3;
  engine.ink.CutOutlineRect = {20, 10, 30, 15};
  engine.FillRuledStroke();
  ASSERT_TRUE(engine.DirtyPending);
  const TRect& dirty = engine.DirtyRect;
  // The first check demands that the rectangle is covered, the second that the repaint exceeds it
  // by at most 2 pixels a side, which leaves room for rounding.
  EXPECT_TRUE(dirty.left <= 20 && dirty.top <= 10 && dirty.right >= 30 && dirty.bottom >= 15);
  EXPECT_TRUE(dirty.left >= 18 && dirty.top >= 8 && dirty.right <= 32 && dirty.bottom <= 17);
}

// --- Enclosing pens ---

struct EnclosingCase {
  const char* name;
  bool moved;      // the pointer moved past the tap distance
  int32_t gap2;    // press to release, squared
  uint32_t after;  // ms after the press
  bool cancelled;
  int32_t command;  // posted, 0 none
  bool feedback;
};

class EnclosingPen : public StrokeEnd, public ::testing::WithParamInterface<EnclosingCase> {};

// A moved stroke posts one command: 36 when the outline counts as closed, 37 when the rectangle is
// used instead. A tap posts none and may start a feedback.
TEST_P(EnclosingPen, CutsAlongTheOutlineByTheRectangleOrOffersTheTapOverlay) {
  Start(100, 60, false);
  engine.Settings.PenKind[kPen] = 5;
  engine.ink.TakeInkSnapshot();
  engine.ink.StrokeBounds = {10, 10, 30, 30};  // a diagonal of 800 squared
  engine.MovedPastTap = GetParam().moved;
  // The release tick is 1000 + after, so the two tap cases lie 750 and 751 ms after the press, on
  // either side of the limit.
  engine.PressTick = 1000;
  engine.PressX = engine.PressY = 12;
  engine.StrokeLastX = engine.StrokeLastY = 14;
  // The pointer differs from the stroke's last point in y, 15 against 14, so the feedback position
  // checked below shows that the pointer's place is used.
  engine.PointerX = 14;
  engine.PointerY = 15;

  engine.FinishEnclosingStroke(0, 0, 1000 + GetParam().after, GetParam().cancelled, GetParam().gap2);

  if (GetParam().command == 0) {
    EXPECT_TRUE(shell.commands.empty());
  } else {
    ASSERT_EQ(shell.commands.size(), 1u);
    EXPECT_EQ(shell.commands[0].code, GetParam().command);
    EXPECT_EQ(shell.commands[0].parameter, 3);
    // The outline's rectangle grows by the pen width (2) where the cut follows the outline.
    const TRect want = GetParam().command == 36 ? TRect{8, 8, 32, 32} : TRect{10, 10, 30, 30};
    // For command 36 the rectangle grows from 10 - 2 = 8 to 30 + 2 = 32 on both axes; for 37 it
    // stays as the stroke left it.
    EXPECT_EQ(engine.ink.CutOutlineRect, want);
  }
  if (GetParam().feedback) {
    ASSERT_EQ(engine.feedback.size(), 1u);
    EXPECT_EQ(engine.feedback[0].kind, 3);
    EXPECT_EQ(engine.feedback[0].x, 14);
    EXPECT_EQ(engine.feedback[0].y, 15);
  } else {
    EXPECT_TRUE(engine.feedback.empty());
  }
}

// The gap is judged against the squared diagonal of 800: 100 is an eighth of it and counts as
// closed, 200 is a quarter and does not. 2304 is 48 squared.
INSTANTIATE_TEST_SUITE_P(Strokes, EnclosingPen,
                         ::testing::Values(EnclosingCase{"ClosedLoop", true, 100, 5000, false, 36, false},
                                           EnclosingCase{"GapOf48", true, 2304, 5000, false, 37, false},
                                           EnclosingCase{"ShortComparedWithItsGap", true, 200, 5000, false,
                                                         37, false},
                                           EnclosingCase{"TapWithin750ms", false, 0, 750, false, 0, true},
                                           EnclosingCase{"TapAfter750ms", false, 0, 751, false, 0, false},
                                           EnclosingCase{"CancelledTap", false, 0, 10, true, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stroke is the closed loop of the cases above, so the mask is built from its outline. It has
// one byte for each of the 100 x 60 map pixels, and no value besides the two final marks may be
// left in it.
TEST_F(StrokeEnd, AClosedOutlineLeavesOnlyOutsideAndInsideMarksInTheMask) {
  Start(100, 60, false);
  engine.Settings.PenKind[kPen] = 5;
  engine.ink.TakeInkSnapshot();
  engine.ink.StrokeBounds = {10, 10, 30, 30};
  engine.MovedPastTap = true;
  engine.FinishEnclosingStroke(0, 0, 0, false, 100);
  ASSERT_TRUE(engine.ink.CutOutlineMask);
  const uint8_t* mask = engine.ink.CutOutlineMask.get();
  EXPECT_TRUE(std::all_of(mask, mask + 100 * 60, [](uint8_t b) { return b == 3 || b == 0x80; }));
}

// The press at x = 10 and the far end at x = 60 lie 50 apart, hence the gap of 2500. A ruled
// stroke is cut along its line, command 36, even though its ends do not meet.
TEST_F(StrokeEnd, ARuledEnclosingStrokeCutsItsLineWidenedAcross) {
  Start(100, 60, false);
  engine.Settings.PenKind[kPen] = 5;
  engine.Settings.PenFlags[kPen] = 2 << 8;  // ruled, width entry 27: 15 pixels
  engine.ink.TakeInkSnapshot();
  engine.ink.StrokeBounds = {10, 18, 60, 22};
  engine.ink.AxisLockVertical = 0;
  engine.MovedPastTap = true;
  engine.PressX = 10;
  engine.PressY = 20;
  engine.FinishEnclosingStroke(0, 0, 0, false, 2500);
  ASSERT_EQ(shell.commands.size(), 1u);
  EXPECT_EQ(shell.commands[0].code, 36);
  // The line runs horizontally at y = 20 and is widened by 15 pixels to both sides across it,
  // giving 5 and 35; its ends at x = 10 and 60 are not extended.
  EXPECT_EQ(engine.ink.CutOutlineRect, (TRect{10, 5, 60, 35}));
}

// --- The stroke-rectangle repaint ---

TEST_F(StrokeEnd, AStrokeRectangleIsRepaintedWithAMarginOfEightInkPixels) {
  Start(100, 60, true);  // map pixels are half board pixels: 8 * 0.5 + 2 = 6
  engine.InvalidateStrokeRect({40, 20, 50, 30});
  ASSERT_TRUE(engine.DirtyPending);
  // The margin of 6 is applied to all four sides: 40 - 6, 20 - 6, 50 + 6 and 30 + 6.
  EXPECT_EQ(engine.DirtyRect, (TRect{34, 14, 56, 36}));
}

// --- The script's ink line ---

TEST_F(StrokeEnd, AnInkLinePaintsItsDiscsAndLeavesTheStrokesBrush) {
  Start(40, 20, false);
  // A radius unlike the line's width of 4, so that a brush left over from the line would show in
  // the checks below.
  engine.ink.SetBrushRadius(7);
  const double radius = engine.ink.BrushRadius;
  const int32_t reach = engine.ink.BrushReach;
  engine.ink.StrokeInk = 0x55;

  engine.DrawInkLine(20, 20, 60, 20, 0xC3, 4);  // map pixels (10, 10) to (30, 10), 4 wide

  for (int32_t x = 10; x <= 30; ++x) {
    EXPECT_EQ(At(x, 10), 0xC3) << x;
    EXPECT_EQ(Changed(x, 10) & 1, 1) << x;
  }
  EXPECT_EQ(At(20, 13), 0);
  EXPECT_EQ(At(5, 10), 0);
  EXPECT_EQ(engine.LineInk, 0xC3);
  EXPECT_EQ(engine.LineWidth, 4);
  EXPECT_TRUE(engine.ink.InkDirty);
  EXPECT_EQ(engine.ink.BrushRadius, radius);
  EXPECT_EQ(engine.ink.BrushReach, reach);
  EXPECT_EQ(engine.ink.StrokeInk, 0x55);
  EXPECT_TRUE(engine.DirtyPending);
  // The right and bottom sides are exclusive, therefore they must lie beyond pixel 30 and row 10,
  // while left and top may equal 10.
  const TRect& pending = engine.ink.SnapshotPendingRect;
  EXPECT_TRUE(pending.left <= 10 && pending.right > 30 && pending.top <= 10 && pending.bottom > 10);
}

// An ink of -1 clears the bytes under the line to 0, coverage included; pixels beside the line and
// before its start keep 0xFF.
TEST_F(StrokeEnd, ANegativeInkErasesAlongTheLine) {
  Start(40, 20, false);
  FillMap(0xFF);
  engine.DrawInkLine(20, 20, 60, 20, -1, 4);
  for (int32_t x = 10; x <= 30; ++x) EXPECT_EQ(At(x, 10), 0) << x;
  EXPECT_EQ(At(20, 15), 0xFF);
  EXPECT_EQ(At(5, 10), 0xFF);
}

struct FarCase {
  const char* name;
  int32_t x0, y0, x1, y1;
  int32_t row;  // the map row drawn across the whole map, -1 none
};

class FarInkLine : public StrokeEnd, public ::testing::WithParamInterface<FarCase> {};

// The ends lie up to 2^32 - 1 apart, a distance that does not fit int32_t, and walking such a line
// disc by disc would take billions of steps. Clipping first keeps the work to the size of the map.
TEST_P(FarInkLine, IsClippedToTheMapBeforeTheWalk) {
  Start(40, 20, false);
  const auto& c = GetParam();
  engine.DrawInkLine(c.x0, c.y0, c.x1, c.y1, 0xFF, 2);
  int32_t drawn = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) drawn += At(x, y) != 0;
  if (c.row < 0) {
    EXPECT_EQ(drawn, 0);
    // Without an expected row there is none to index, so the count of painted pixels decides
    // alone.
    return;
  }
  for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(At(x, c.row), 0xFF) << x;
}

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Rows follow from halving y: 20 gives row 10 and 8 gives row 4. The end at x = 79 halves to 39,
// the map's last column, so that line still crosses the whole map.
INSTANTIATE_TEST_SUITE_P(Lines, FarInkLine,
                         ::testing::Values(FarCase{"AcrossFromEndToEnd", kMin, 20, kMax, 20, 10},
                                           FarCase{"FromFarLeft", kMin, 8, 79, 8, 4},
                                           FarCase{"AboveTheMap", kMin, -1000, kMax, -1000, -1},
                                           FarCase{"FarRightDownwards", kMax, kMin, kMax, kMax, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both ends lie on y = x, so clipping must keep the slope for the line to pass through pixels (0,
// 0) to (19, 19). Pixel (30, 5) is far off the diagonal.
TEST_F(StrokeEnd, AFarDiagonalThroughTheMapDrawsTheMapsPartOfIt) {
  Start(40, 20, false);
  engine.DrawInkLine(kMin, kMin, kMax, kMax, 0xFF, 4);
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(At(i, i), 0xFF) << i;
  EXPECT_EQ(At(30, 5), 0);
}

// The same line as in the disc test, but the engine's own map must stay blank. The run board's map
// is expected at 40 x 20 with the line in row 10, whose first painted byte is 10 * 40 + 10 = 410.
TEST_F(StrokeEnd, WhileTheRunDrawsOnItsBoardTheLineGoesToTheRunBoardsMap) {
  Start(40, 20, false);
  run.onRunBoard = true;
  engine.DrawInkLine(20, 20, 60, 20, 0xC3, 4);
  EXPECT_TRUE(std::all_of(engine.ink.ActiveInkMap, engine.ink.ActiveInkMap + 40 * 20,
                          [](uint8_t b) { return b == 0; }));
  ASSERT_TRUE(engine.ink.OtherInkMap);
  ASSERT_EQ(engine.ink.OtherInkWidth, 40);
  ASSERT_EQ(engine.ink.OtherInkHeight, 20);
  for (int32_t x = 10; x <= 30; ++x) EXPECT_EQ(engine.ink.OtherInkMap[10 * 40 + x], 0xC3) << x;
}

}  // namespace
}  // namespace quillory::strokeend_test
