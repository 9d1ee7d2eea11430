// Pointer moves: ink notices batched per run step, straight markers, page swipes and drags, slides from
// the page and undo buttons, the magnifier's pan, the part copy, the figure pens' shapes, the hover test
// and points far off the board.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "parts/Figureobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Penboard.h"

namespace quillory::pointerdrag_test {
namespace {

using testing::Penboard;
using Cursor = ShellServices::BoardCursor;

// The board window's cursor and tablet as the handlers see them.
class TabletShell : public testing::FakeShell {
 public:
  Cursor CurrentCursor() override { return cursor; }
  void SetBoardCursor(Cursor c) override { cursor = c; }
  // The far-point test feeds this NaN, infinity and 1e300. With a NaN x offset the pointer keeps
  // the x it was moved to, while a huge finite offset carries it more than a million pixels away.
  std::pair<double, double> TabletOffset() override { return offset; }
  int32_t TabletPressure() override { return pressure; }
  Cursor cursor = Cursor::Default;
  std::pair<double, double> offset{0, 0};
  // The default of -1 means that the tablet reports no pressure; the pressure cases below use 4096
  // for full pressure.
  int32_t pressure = -1;
};

class DragTest : public ::testing::Test {
 protected:
  // The fixtures derived from this class inherit this function, so the three registrations run
  // again for each of their suites in the same process.
  static void SetUpTestSuite() {
    RegisterFigureKind();
    RegisterPenKind();
    RegisterPaintKind();
  }
  // A test that turns pages needs a board with several of them: SwipeTest asks for 3 and SlideTest
  // for 20, while plain DragTest cases run on a single page.
  explicit DragTest(int32_t pages = 1) : board(true, pages) {}

  // Moves the held left button along a straight line in steps of at most `step` pixels.
  void DragTo(int32_t x, int32_t y, int32_t step = 4) {
    // The start is copied before the loop because each Move changes the engine's pointer. A drag
    // therefore continues from wherever the last event left it, which lets tests chain several
    // DragTo calls.
    const int32_t x0 = engine.PointerX, y0 = engine.PointerY;
    // The longer axis sets the number of moves: from (40, 40) to (200, 40) it is 160 / 4 = 40. The
    // minimum of 1 sends a move even for a target closer than one step.
    const int32_t n = std::max({std::abs(x - x0) / step, std::abs(y - y0) / step, 1});
    // Each point is computed from the start, multiplying before dividing, so rounding does not add
    // up and the last move, with i == n, lands exactly on the target.
    for (int32_t i = 1; i <= n; ++i) board.Move(x0 + (x - x0) * i / n, y0 + (y - y0) * i / n, 1);
  }

  // The board must be declared before the reference to its engine and before the shell, since
  // members are built in this order.
  Penboard board;
  testing::PenEngine& engine = board.engine;
  TabletShell shell;  // installed after the board's, so it answers for the test's life
  void SetUp() override {
    // This shell answers in place of the board's own, so it has to report the same client size and
    // scroll offset or the engine would work with a different geometry.
    shell.clientSize = board.shell.clientSize;
    shell.scrollOffset = board.shell.scrollOffset;
  }
};

// --- Ink notices ---

TEST_F(DragTest, AStrokeWithinOneRunStepSendsOneNoticeAndAFarJumpSendsItAtOnce) {
  board.UsePen(6, 0, 2, 0x0000FF);
  // The run step is set by hand, so the test decides which moves fall into the same step.
  board.run.step = 100;
  board.Press(40, 40, 1);
  for (int32_t x = 41; x <= 80; ++x) board.Move(x, 40, 1);
  EXPECT_TRUE(board.journal.inkNotices.empty()) << "one pending notice while the step lasts";
  // This is a copy, because the engine's rectangle goes on growing with the later moves and the
  // notice is compared with this earlier state.
  const TRect pending = engine.InkNoticeRect;
  EXPECT_LE(pending.left, 40);
  EXPECT_GE(pending.right, 80);
  // The next step still joins; the one after sends the notice.
  board.run.step = 101;
  board.Move(81, 40, 1);
  EXPECT_TRUE(board.journal.inkNotices.empty());
  board.run.step = 102;
  // Two steps after the area was begun, this move sends it. The notice still starts at the left
  // edge of step 100 and reaches at least x = 81, so the move made in step 101 is part of it.
  board.Move(82, 40, 1);
  ASSERT_EQ(board.journal.inkNotices.size(), 1u);
  EXPECT_EQ(board.journal.inkNotices[0].rect.left, pending.left);
  EXPECT_GE(board.journal.inkNotices[0].rect.right, 81);
  EXPECT_EQ(board.journal.inkNotices[0].page, 0);
  EXPECT_EQ(board.journal.inkNotices[0].undo, 0);
  // The release sends what is pending.
  const TRect beforeRelease = engine.InkNoticeRect;
  // The button is released where the last move ended, so the release adds no new area and the
  // second notice equals what was pending just before.
  board.Release(82, 40, 1);
  ASSERT_EQ(board.journal.inkNotices.size(), 2u);
  EXPECT_EQ(board.journal.inkNotices.back().rect, beforeRelease) << "the last dab lies inside it";
  EXPECT_TRUE(engine.InkNoticeRect.IsEmpty());
}

TEST_F(DragTest, AStraightMarkerTurningBackToItsPressSendsThePendingAreaAtOnce) {
  // Turning to the other axis restarts the stroke at the press, far from the area drawn in this step.
  board.UsePen(6, 3, 2, 0x0000FF);
  board.run.step = 100;
  board.Press(40, 40, 1);
  DragTo(200, 40);
  // Jumping two steps makes the next move send the area drawn so far. What is pending afterwards
  // is just the short piece near x = 200, hence the check that its left edge is beyond 150.
  board.run.step = 102;
  board.Move(201, 40, 1);
  const size_t sent = board.journal.inkNotices.size();
  ASSERT_GE(sent, 1u);
  const TRect previous = engine.InkNoticeRect;
  ASSERT_GT(previous.left, 150);
  // Seen from the press at (40, 40) this point is 1 pixel across and 160 down, so the marker's
  // axis changes from horizontal to vertical.
  board.Move(41, 200, 1);
  // Taking the ink back to its snapshot reports the whole page first.
  ASSERT_GT(board.journal.inkNotices.size(), sent) << "in the same step";
  // The newest notice must be the partial one holding the old piece near x = 200. The new pending
  // area then hugs the press column, with its right edge below 100, so the two distant areas are
  // not merged into one large rectangle.
  EXPECT_FALSE(board.journal.inkNotices.back().whole);
  EXPECT_EQ(board.journal.inkNotices.back().rect, previous);
  EXPECT_LT(engine.InkNoticeRect.right, 100);
}

TEST_F(DragTest, EraserNoticesAskForUndo) {
  board.UsePen(6, 0, 2, 0x0000FF);
  board.Stroke({{40, 40}, {100, 40}});
  // The stroke's gesture is cleared by hand so that the eraser, tool 5, starts from an idle state.
  engine.GestureState = 0;
  engine.SwitchTool(5);
  board.Press(60, 40, 1);
  // Moving the step on by 5 puts the move well past the step of the press, so its notice is sent
  // at once instead of waiting for the release.
  board.run.step += 5;
  board.Move(62, 40, 1);
  ASSERT_FALSE(board.journal.inkNotices.empty());
  EXPECT_EQ(board.journal.inkNotices.back().undo, 1);
  // InkAt takes map pixels, of which there are two per board pixel on each axis: (120, 80) is the
  // board point (60, 40) where the eraser was pressed.
  EXPECT_EQ(board.InkAt(120, 80), 0) << "erased";
}

TEST_F(DragTest, ALongStrokeSendsAtMostOneNoticePerRunStep) {
  board.UsePen(6, 0, 1, 0x00FF00);
  board.Press(20, 20, 1);
  // 10,000 samples zigzagging over the board, ten samples per run step.
  int32_t x = 20, y = 20, dx = 1;
  for (int32_t i = 1; i <= 10000; ++i) {
    // The loop adds 1000 steps for its 10,000 moves, so sending a notice for every move would far
    // exceed the limit checked at the end.
    if (i % 10 == 0) ++board.run.step;
    x += dx;
    // One sweep between x = 20 and x = 300 takes 280 moves. The loop therefore turns 35 times,
    // going down one row at each turn, and ends on row 55.
    if (x == 300 || x == 20) {
      dx = -dx;
      y = 20 + (y - 20 + 1) % 180;
    }
    board.Move(x, y, 1);
  }
  const auto notices = static_cast<int32_t>(board.journal.inkNotices.size());
  EXPECT_GT(notices, 0);
  EXPECT_LE(notices, board.run.step);
}

// --- Pen dynamics ---

struct PressureCase {
  const char* name;
  int32_t penFlags;
  int32_t pressure;
  double share;  // of the pen's width x 1.5; negative: the radius is left alone
};

TEST_F(DragTest, APressurePenTakesItsRadiusFromTheTabletWhenItsOptionIsOn) {
  const PressureCase cases[] = {{"half pressure", 1, 2048, 0.5},
                                {"full pressure", 1, 4096, 1},
                                {"option off", 0, 2048, -1},
                                {"no pressure reported", 1, -1, -1}};
  for (const PressureCase& c : cases) {
    // The option is stored before UsePen selects the pen, and each case writes it anew, so nothing
    // carries over from the case before.
    engine.Settings.PenFlags[6] = c.penFlags;
    board.UsePen(6, 1, 3, 0x0000FF);
    engine.GestureState = 0;
    shell.pressure = c.pressure;
    board.Press(100, 100, 1);
    board.Move(104, 100, 1);
    const double width = engine.ink.GetPenWidth(6);
    // With the tablet in charge the radius is pressure / 4096 x width x 1.5, so 2048 gives half of
    // the full radius. Without pressure, or with the option off, the end radius stays 0.
    EXPECT_DOUBLE_EQ(engine.ink.SegmentEndRadius, c.share < 0 ? 0 : c.share * width * 1.5) << c.name;
    if (c.share >= 0) {
      EXPECT_DOUBLE_EQ(engine.ink.SegmentStartRadius, c.share * width * 1.5) << c.name;
      EXPECT_DOUBLE_EQ(engine.ink.BrushRadius, c.share * width * 1.5) << c.name;
    }
    board.Release(104, 100, 1);
  }
}

TEST_F(DragTest, ASpeedPenWithoutPressureFollowsThePenDynamics) {
  board.UsePen(6, 9, 3, 0x0000FF);
  board.Press(100, 100, 1);
  // The moves are 10 pixels apart to give the pen a speed to work from; the shell's pressure stays
  // at -1, so the tablet contributes nothing.
  for (int32_t x = 110; x <= 200; x += 10) board.Move(x, 100, 1);
  const double level = engine.ink.GetPenDynamicsLevel();
  // The dynamics level uses the same 4096 scale as tablet pressure: a level of 4096 would give the
  // full width x 1.5.
  EXPECT_DOUBLE_EQ(engine.ink.SegmentEndRadius, level * engine.ink.GetPenWidth(6) * 1.5 / 4096);
}

// --- Straight markers ---

TEST_F(DragTest, AStraightMarkerRestartsFromThePressAlongTheNewAxis) {
  board.UsePen(6, 4, 2, 0xFF0000);
  ASSERT_TRUE(engine.PenUsesAltMode());
  board.Press(50, 50, 1);
  // The pointer drifts 3 pixels down while it goes 70 across. The ink must ignore the drift: map
  // row 100 is the press row 50, and map row 110 is board row 55, which stays empty.
  DragTo(120, 53);
  // Held on the press row.
  EXPECT_NE(board.InkAt(200, 100), 0);
  EXPECT_EQ(board.InkAt(200, 110), 0);
  // Now the pointer is 4 pixels across and 80 down from the press, so the vertical axis wins and
  // the stroke starts again from (50, 50).
  DragTo(54, 130);
  EXPECT_EQ(engine.ink.AxisLockVertical, 1);
  EXPECT_EQ(board.InkAt(200, 100), 0) << "the horizontal stroke is taken back";
  EXPECT_NE(board.InkAt(100, 200), 0) << "the vertical one runs down the press column";
  EXPECT_EQ(board.InkAt(110, 200), 0);
  // The bounds belong to the restarted stroke and begin at the press row.
  EXPECT_EQ(engine.ink.StrokeBounds.top, 50);
}

// --- Swipes and page drags ---

struct SwipeCase {
  const char* name;
  std::vector<std::pair<int32_t, int32_t>> path;  // after the press at (250, 100)
  bool swipeEnabled;
  // Expected engine state after the path: 102 while a page is being dragged and 0 otherwise. In
  // the swipe field below, 0 means still undecided, 1 ruled out and 2 recognised.
  int32_t state;
  int32_t swipe;
};

class SwipeTest : public DragTest {
 protected:
  SwipeTest() : DragTest(3) {}
};

TEST_F(SwipeTest, AHorizontalDragOfAThirdOfTheBoardTurnsThePage) {
  // The board is 320 pixels wide, so a third is about 107: going from 250 to 140 covers 110 and
  // turns the page, while going to 150 covers 100 and does not. For the last two cases the angles
  // come from 80 down over 70 left, about 49 degrees, and from 70 down over 80 left, about 41
  // degrees.
  const SwipeCase cases[] = {{"left a third", {{140, 100}}, true, 102, 2},
                             {"left, not yet a third", {{150, 100}}, true, 0, 0},
                             {"up first by more than a sixth", {{250, 40}, {140, 40}}, true, 0, 1},
                             {"swipes switched off", {{140, 100}}, false, 0, 1},
                             {"back and forth", {{235, 100}, {250, 100}}, true, 0, 1},
                             {"steeply down-left", {{180, 180}}, true, 0, 1},
                             {"down-left at 41 degrees", {{170, 170}}, true, 0, 0}};
  for (const SwipeCase& c : cases) {
    // Tool and gesture are set again for each case, because a recognised swipe leaves the engine
    // in state 102.
    engine.SwitchTool(4);
    engine.GestureState = 0;
    engine.Settings.SwipeEnabled = c.swipeEnabled;
    board.Press(250, 100, 1);
    for (auto [x, y] : c.path) DragTo(x, y);
    EXPECT_EQ(engine.GestureState, c.state) << c.name;
    EXPECT_EQ(engine.SwipeState, c.swipe) << c.name;
    board.Release(engine.PointerX, engine.PointerY, 1);
    engine.GestureState = 0;
  }
}

TEST_F(SwipeTest, ThePageDragFollowsThePointerAndGoingBackPastTheStartCancelsIt) {
  engine.SwitchTool(4);
  board.Press(250, 100, 1);
  DragTo(140, 100);
  ASSERT_EQ(engine.GestureState, 102);
  EXPECT_EQ(engine.PageDragDirection, 1);
  EXPECT_EQ(shell.cursor, Cursor::Swipe);
  ASSERT_NE(engine.PageDragImage, nullptr);
  // The drag is measured from the x stored by the engine when the swipe was recognised, not from
  // the press at 250, so the following moves are given relative to it.
  const int32_t start = engine.SwipeStartX;
  board.Move(start - 80, 100, 1);
  // The page moves twice as fast as the pointer: 80 pixels of a 320 pixel board are 2 x 80 / 320 =
  // 0.5 of a page.
  EXPECT_DOUBLE_EQ(engine.PagePosDragged, 2.0 * 80 / Penboard::kWidth);
  // Unlimited, 1000 pixels would be 6.25 pages. The position is held a hair below 1, so it does
  // not reach the next whole page number.
  board.Move(start - 1000, 100, 1);
  EXPECT_DOUBLE_EQ(engine.PagePosDragged, 1 - 1e-10) << "at most one page";
  // Three pixels behind the start are tolerated with the drag still alive; five pixels, in the
  // next move, end it and rule the swipe out.
  board.Move(start + 3, 100, 1);
  EXPECT_DOUBLE_EQ(engine.PagePosDragged, 0) << "behind the start the page stays";
  EXPECT_EQ(engine.GestureState, 102);
  board.Move(start + 5, 100, 1);
  EXPECT_EQ(engine.GestureState, 0);
  EXPECT_EQ(engine.SwipeState, 1);
  EXPECT_EQ(shell.cursor, Cursor::Default);
  EXPECT_DOUBLE_EQ(board.root->pagePos, 0);
}

TEST_F(SwipeTest, ThePageDragTintsTheBoardsBorder) {
  // Row 1 of this column holds the outer colour, row 2 the inner colour and row 3 the opacity: 128
  // is 0x80, which appears as the top byte of the expected pixels.
  engine.Settings.GridTable[1][kGridPageDrag] = 0x0000FF;
  engine.Settings.GridTable[2][kGridPageDrag] = 0x00FF00;
  engine.Settings.GridTable[3][kGridPageDrag] = 128;
  // The image is cleared first so that a pixel the tint leaves alone reads as 0.
  engine.Board->Fill(0);
  engine.SwitchTool(4);
  board.Press(250, 100, 1);
  DragTo(140, 100);
  ASSERT_EQ(engine.GestureState, 102);
  const TImg& image = *engine.Board;
  const int32_t w = image.width(), h = image.height();
  // The outer colour covers x = 0 to 3. The inner one reaches x = 8 at the left edge, but at the
  // top and on the right the whole tint is 8 pixels deep.
  const struct {
    int32_t x, y;
    uint32_t pixel;
  } pixels[] = {
      {0, 0, 0x800000FF},   {3, 100, 0x800000FF}, {4, 100, 0x8000FF00},     {8, 100, 0x8000FF00},
      {9, 100, 0},          {w - 9, 100, 0},      {w - 8, 100, 0x8000FF00}, {w - 1, 100, 0x800000FF},
      {100, 7, 0x8000FF00}, {100, 8, 0},          {100, h - 8, 0x8000FF00}, {100, h - 1, 0x800000FF}};
  for (const auto& p : pixels) EXPECT_EQ(image.Row(p.y)[p.x], p.pixel) << p.x << ", " << p.y;
}

TEST_F(SwipeTest, ARightwardSwipeDragsThePreviousPage) {
  // The drag starts on the second page, since the first one has no page before it.
  board.root->SetPagePos(1);
  engine.SwitchTool(4);
  board.Press(40, 100, 1);
  DragTo(150, 100);
  ASSERT_EQ(engine.GestureState, 102);
  EXPECT_EQ(engine.PageDragDirection, 2);
  // 160 pixels at double speed are one whole page, so the position falls from 1 to 0.
  board.Move(engine.SwipeStartX + 160, 100, 1);
  EXPECT_DOUBLE_EQ(engine.PagePosDragged, 0);
}

// --- Slides from buttons ---

struct SlideCase {
  const char* name;
  uint8_t button;
  int32_t page;
  int32_t distance;
  // Expected target page, counted from 0, so a board of 20 pages ends at 19.
  int32_t scrub;
};

class SlideTest : public DragTest {
 protected:
  SlideTest() : DragTest(20) {}
};

TEST_F(SlideTest, APageButtonSlideChoosesDDiv32PagesAwayWithinTheBoard) {
  // The distance is divided by 32 and the remainder dropped: 200 pixels are 6 pages, so page 5
  // leads to 11. From page 15, 400 pixels would reach 27 and are held at 19; from page 2, going
  // back 6 is held at 0.
  const SlideCase cases[] = {{"next, 64 px", 13, 0, 64, 2},
                             {"next, 200 px", 13, 5, 200, 11},
                             {"next, past the end", 13, 15, 400, 19},
                             {"previous, 100 px", 11, 10, 100, 7},
                             {"previous, past the start", 11, 2, 200, 0}};
  for (const SlideCase& c : cases) {
    board.root->SetPagePos(c.page);
    engine.GestureState = 0;
    const auto [x, y] = board.ButtonPoint(c.button);
    board.Press(x, y, 1);
    // Buttons 11 and 13 give the states 2 and 4 while held and 6 and 8 once sliding, four higher
    // in both cases.
    ASSERT_EQ(engine.GestureState, c.button - 9) << c.name;
    board.Move(x, y - c.distance, 1);
    EXPECT_EQ(engine.GestureState, c.button - 5) << c.name;
    EXPECT_EQ(engine.ScrubBasePage, c.page) << c.name;
    EXPECT_EQ(engine.ScrubPage, c.scrub) << c.name;
    // The slide releases the button's pressed state and leaves the pen, tool 6, selected.
    EXPECT_EQ(engine.IsButtonPressed(c.button), 0) << c.name;
    EXPECT_EQ(engine.Tool, 6) << c.name;
  }
}

TEST_F(SlideTest, HoldingUndoAndSlidingUndoesAndRedoesContinuously) {
  // Button 66 slides towards undo, with negative distances, and button 67 towards redo, with
  // positive ones.
  for (uint8_t button : {66, 67}) {
    board.journal.undoJumps.clear();
    engine.UndoAvailable = engine.RedoAvailable = true;
    engine.GestureState = 0;
    const auto [x, y] = board.ButtonPoint(button);
    board.Press(x, y, 1);
    board.Move(x, y - 50, 1);
    EXPECT_TRUE(board.journal.undoJumps.empty()) << "no slide before 64 px";
    board.Move(x, y - 70, 1);
    board.Move(x, y - 100, 1);
    board.Move(x, y - 80, 1);
    const int32_t sign = button == 66 ? -1 : 1;
    // After one opening entry each jump carries the distance from the press, not from the move
    // before. Going back from 100 to 80 therefore reports 80, and the move of 50 pixels leaves no
    // entry.
    EXPECT_EQ(board.journal.undoJumps, (std::vector<int32_t>{0x40000004, 70 * sign, 100 * sign, 80 * sign}));
    EXPECT_EQ(engine.GestureState, 9);
    // Choosing the pen again ends the slide before the second button is tried.
    engine.SetTool(6);
  }
}

// --- Magnifier pan ---

TEST_F(DragTest, TheMagnifierPansAZoomedViewWithinTheBoard) {
  engine.SwitchTool(2);
  // The view shows half of the board on each axis, so it is magnified twice and the pointer must
  // travel two pixels to shift it by one.
  engine.ViewRect = {80, 60, 240, 180};
  board.Press(160, 120, 1);
  ASSERT_EQ(engine.GestureState, 11);
  EXPECT_EQ(engine.ink.CutMask, nullptr);
  board.Move(120, 100, 1);
  EXPECT_TRUE(engine.ZoomBackValid);
  // The pointer went 40 left and 20 up, so the view moves 20 right and 10 down, as if the page
  // were pulled along.
  EXPECT_EQ(engine.ZoomBackRect, (TRect{100, 70, 260, 190}));
  board.Move(-400, -400, 1);
  // The far moves would push the view past the board. It stops at the corner and keeps its size of
  // 160 x 120.
  EXPECT_EQ(engine.ZoomBackRect, (TRect{160, 120, 320, 240}));
  board.Move(900, 900, 1);
  EXPECT_EQ(engine.ZoomBackRect, (TRect{0, 0, 160, 120}));
  EXPECT_EQ(board.InkedPixels(), 0);
}

// --- Part copy ---

TEST_F(DragTest, DraggingTheSelectedPartOutOfItsFrameCopiesIt) {
  TObj* part = TObj::CreateChild(*board.root, "Part", kindFigure, -2);
  part->width = part->height = 60;
  part->x = -60;  // client (100, 120)
  part->scaleX = part->scaleY = 1.5;
  engine.SwitchTool(4);
  // The engine treats the run engine's active part as the selected one, so a drag can copy the
  // part after this assignment.
  board.run.activePart = part;
  board.Press(100, 120, 1);
  // Ten pixels stay within the part's frame, so the gesture is only prepared, in state 103. The
  // copy is made when the pointer leaves the frame.
  board.Move(110, 120, 1);
  EXPECT_EQ(engine.GestureState, 103);
  EXPECT_EQ(shell.cursor, Cursor::PartCopy);
  DragTo(250, 120);
  ASSERT_EQ(engine.GestureState, 106);
  ASSERT_NE(engine.DragCopyPart, nullptr);
  TObj& copy = *engine.DragCopyPart;
  EXPECT_EQ(copy.parent, board.root.get());
  EXPECT_EQ(engine.DragCopySource, part);
  EXPECT_DOUBLE_EQ(copy.scaleX, 1.5);
  EXPECT_EQ(copy.anim.dragFlags & 0xF, 4);
  EXPECT_EQ(shell.cursor, Cursor::CopyDrag);
  // One added part must be reported for the whole drag, although DragTo sends many moves.
  EXPECT_EQ(board.journal.partsAdded, std::vector<TObj*>{&copy});
  board.Move(280, 30, 1);
  // Page coordinates start at the centre of the board with y upwards: client (280, 30) is 280 -
  // 160 = 120 and 120 - 30 = 90.
  EXPECT_DOUBLE_EQ(copy.x, 120);
  EXPECT_DOUBLE_EQ(copy.y, 90);
  board.Move(5000, 30, 1);
  // Half of the board's width is the limit for x; the raw position would be 5000 - 160 = 4840.
  EXPECT_DOUBLE_EQ(copy.x, 160) << "kept on the page";
}

// The board window hands an arrow press to the run engine after the engine's own press: the run engine
// then drags the selected part it grabbed, and only a press it left alone copies the part.
struct ArrowPressCase {
  const char* name;
  bool runEngineGrabs;
  int32_t gestureAfterMove;
};

// The run engine's pointer record: the part its press grabbed.
class GrabbingRun : public testing::PenRun {
 public:
  // The engine asks for this record to learn whether the run engine holds a part; a null part
  // means that the press was left alone.
  RunPointer GetCurrentPointer() override {
    RunPointer pointer;
    pointer.dragged = grabbed;
    return pointer;
  }
  TObj* grabbed = nullptr;
};

class ArrowPressTest : public DragTest, public ::testing::WithParamInterface<ArrowPressCase> {
 protected:
  GrabbingRun run;  // installed after the board's, so it answers for the test's life
};

TEST_P(ArrowPressTest, TheSelectedPartIsCopiedOnlyWhenTheRunEngineDoesNotDragIt) {
  const ArrowPressCase& c = GetParam();
  TObj* part = TObj::CreateChild(*board.root, "Part", kindFigure, -2);
  part->width = part->height = 60;
  part->x = -60;  // client (100, 120)
  engine.SwitchTool(4);
  // The part is set on this run object and not on the board's, because this one answers the
  // engine's calls during the test.
  run.activePart = part;
  board.Press(100, 120, 1, part);
  EXPECT_EQ(engine.GestureState, 0) << "the run engine has not seen the press yet";
  // The grab is set after Press and before Move, the order in which the board window delivers
  // them. Deciding at the press would be too early, hence state 0 just above.
  if (c.runEngineGrabs) run.grabbed = part;
  const bool taken = board.Move(110, 120, 1, part);
  EXPECT_EQ(engine.GestureState, c.gestureAfterMove);
  EXPECT_EQ(taken, c.gestureAfterMove != 0) << "a move the engine leaves goes on to the run engine";
  DragTo(250, 120);
  // With the part grabbed, even a drag far out of its frame makes no copy and reports no added
  // part.
  EXPECT_EQ(engine.DragCopyPart != nullptr, !c.runEngineGrabs);
  EXPECT_EQ(board.journal.partsAdded.size(), c.runEngineGrabs ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrowPressTest,
                         ::testing::Values(ArrowPressCase{"RunEngineDragsThePart", true, 0},
                                           ArrowPressCase{"NothingGrabbed", false, 103}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Figure pens ---

struct FigureCase {
  const char* name;
  int32_t widthIndex;
  std::pair<int32_t, int32_t> to;
  // Expected points relative to the press, with y downwards, unlike part positions. An empty list
  // stands for the circle, for which the test checks just the count of 3 elements.
  std::vector<FigureElement> elements;
};

TEST_F(DragTest, FigurePensShapeLinesRectanglesAndEllipses) {
  const FigureCase cases[] = {
      {"line", 0, {140, 90}, {{feLine, 0, 0}, {feLine, 40, -30}}},
      {"rectangle",
       2,
       {140, 90},
       {{feLine, 0, 0}, {feLine, 40, 0}, {feLine, 40, -30}, {feLine, 0, -30}, {feLine, 0, 0}}},
      {"small polygon drag is a circle", 6, {118, 104}, {}},
      {"large polygon drag is a rectangle",
       6,
       {160, 60},
       {{feLine, 0, 0}, {feLine, 60, 0}, {feLine, 60, -60}, {feLine, 0, -60}, {feLine, 0, 0}}}};
  for (const FigureCase& c : cases) {
    // For pen kind 6 the width index chooses the shape: 0 a line, 2 a rectangle, 4 an ellipse and
    // 6 a polygon.
    board.UsePen(6, 6, c.widthIndex, 0x000000);
    engine.GestureState = 0;
    board.Press(100, 120, 1);
    ASSERT_NE(engine.HeldFigure, nullptr) << c.name;
    DragTo(c.to.first, c.to.second);
    auto* data = dynamic_cast<TDrawObjData*>(engine.HeldFigure->kindData.get());
    ASSERT_NE(data, nullptr);
    if (!c.elements.empty()) {
      ASSERT_EQ(data->elements.size(), c.elements.size()) << c.name;
      for (size_t i = 0; i < c.elements.size(); ++i) {
        EXPECT_EQ(data->elements[i].type, c.elements[i].type) << c.name << " " << i;
        EXPECT_DOUBLE_EQ(data->elements[i].x, c.elements[i].x) << c.name << " " << i;
        EXPECT_DOUBLE_EQ(data->elements[i].y, c.elements[i].y) << c.name << " " << i;
      }
    } else {
      EXPECT_EQ(data->elements.size(), 3u) << c.name;
    }
    // A figure pen builds a part, so the board's ink must stay empty.
    EXPECT_EQ(board.InkedPixels(), 0) << c.name;
    // The held figure is taken off the page before the pointer is cleared, so the next press
    // starts a new figure.
    engine.HeldFigure->RemoveFromPage(-2, nullptr);
    engine.HeldFigure = nullptr;
  }
}

TEST_F(DragTest, AnEllipseIsACircleStretchedOverTheDraggedBox) {
  board.UsePen(6, 6, 4, 0x000000);
  board.Press(100, 120, 1);
  DragTo(180, 80);
  TObj& figure = *engine.HeldFigure;
  // The dragged box runs from (100, 80) to (180, 120). Its centre (140, 100) becomes (-20, 20) in
  // page coordinates.
  EXPECT_DOUBLE_EQ(figure.x, 140 - 160);
  EXPECT_DOUBLE_EQ(figure.y, 120 - 100);
  // The box is 80 x 40 and the circle has radius 20, so the figure is stretched by 80 / 40 = 2
  // across and left at 1 down. The outline starts and ends at the circle's top, y = -20.
  EXPECT_DOUBLE_EQ(figure.scaleX, 2);
  EXPECT_DOUBLE_EQ(figure.scaleY, 1);
  auto* data = dynamic_cast<TDrawObjData*>(figure.kindData.get());
  ASSERT_EQ(data->elements.size(), 3u);
  EXPECT_DOUBLE_EQ(data->elements[0].y, -20);
  EXPECT_DOUBLE_EQ(data->elements[2].y, -20);
}

TEST_F(DragTest, ClickedVerticesFollowThePointerAsARubberBandOnTheGrid) {
  // The pointer is 3 pixels right of the press. Step 1 keeps the 3 and step 10 rounds it to 0,
  // while the 30 pixels down fit both grids.
  const std::pair<int32_t, double> cases[] = {{1, 3}, {10, 0}};  // grid step, x of the vertex
  for (const auto& [step, x] : cases) {
    engine.Settings.GridTable[0][kGridDrawing] = step;
    board.UsePen(6, 6, 6, 0x000000);
    engine.GestureState = 0;
    board.Press(100, 120, 1);
    auto* data = dynamic_cast<TDrawObjData*>(engine.HeldFigure->kindData.get());
    // The second point and the click count are set by hand to imitate a polygon after its first
    // click. The move that follows has no button held.
    data->SetElement(1, feLine, 20, 0);
    engine.HeldFigureClicks = 1;
    board.Move(103, 150, 0);
    EXPECT_DOUBLE_EQ(data->elements[1].x, x) << step;
    EXPECT_DOUBLE_EQ(data->elements[1].y, 30) << step;
    engine.HeldFigure->RemoveFromPage(-2, nullptr);
    engine.HeldFigure = nullptr;
  }
}

// --- Hover ---

struct HoverCase {
  const char* name;
  uint8_t tool;
  std::pair<int32_t, int32_t> at;
  bool withPart;
  int32_t hitCode;
  bool onPart, onInk;
};

TEST_F(DragTest, HoverReportsInkWithinAButtonWidthOfTheEraser) {
  board.UsePen(6, 0, 2, 0x0000FF);
  board.Stroke({{100, 100}, {101, 100}});
  engine.GestureState = 0;
  TObj* part = TObj::CreateChild(*board.root, "Part", kindFigure, -2);
  // The eraser's reach is taken from a real button's width, so the test follows the layout.
  const int32_t reach = engine.ButtonRects[1].Width();
  const HoverCase cases[] = {{"eraser on the ink", 5, {100, 100}, false, 0, false, true},
                             {"eraser a button width away", 5, {100 + reach - 2, 100}, true, 0, false, true},
                             {"eraser far from ink", 5, {200, 100}, true, 0, false, false},
                             {"eraser over a reacting part", 5, {100, 100}, true, 10, true, false},
                             {"pen over a part near ink", 6, {100, 100}, true, 0, false, true},
                             {"eraser on the tool bar", 5, board.ButtonPoint(5), true, 10, false, false},
                             {"arrow over a part", 4, {200, 100}, true, 0, true, false},
                             {"scissors", 3, {200, 100}, true, 0, false, true}};
  for (const HoverCase& c : cases) {
    engine.SwitchTool(c.tool);
    // A hit code of 10 makes a part count as reacting, which wins over ink for the eraser. With
    // code 0 the ink wins, and the arrow reports the part either way. Over the tool bar neither is
    // reported.
    engine.MouseHover(c.at.first, c.at.second, c.withPart ? part : nullptr, c.hitCode);
    EXPECT_EQ(engine.HoverOnPart, c.onPart) << c.name;
    EXPECT_EQ(engine.HoverOnInk, c.onInk) << c.name;
  }
}

// --- Points far off the board ---

TEST_F(DragTest, FarAwayAndNonFinitePointsAreClippedToTheMap) {
  board.UsePen(6, 0, 2, 0xFF0000);
  board.Press(100, 100, 1);
  board.Move(std::numeric_limits<int32_t>::max(), 100, 1);
  EXPECT_NE(board.InkAt(2 * Penboard::kWidth - 1, 200), 0) << "drawn up to the map's edge";
  // This jumps across the whole integer range on both axes, where a difference held in 32 bits
  // would overflow.
  board.Move(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(), 1);
  board.Move(100, 100, 1);
  // Offsets that are not finite must not reach the pointer position: x stays at the plain 120.
  shell.offset = {std::nan(""), std::numeric_limits<double>::infinity()};
  board.Move(120, 100, 1);
  EXPECT_EQ(engine.PointerX, 120);
  shell.offset = {1e300, -1e300};
  board.Move(120, 100, 1);
  // A huge finite offset is cut to a large integer with its sign kept, so the pointer lies far out
  // on the correct side.
  EXPECT_GT(engine.PointerX, 1000000);
  EXPECT_LT(engine.PointerY, -1000000);
}

}  // namespace
}  // namespace quillory::pointerdrag_test
