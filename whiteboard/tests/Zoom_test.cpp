// Zoom and magnifier: the zoom steps with their limit and even view sizes, the wheel modes, the disabled
// keys, zooming to a magnification, the eraser's size in the view, a part's rectangle on the screen and
// the snap to a whole page after a page drag.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "journal/Services.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory::zoom_test {
namespace {

// Counts the requests the engine makes of the window and answers its questions with values a test
// can set. It does not register itself; the fixture's slot members do that.
class ZoomShell final : public NullShellServices {
 public:
  bool IsBoardWindowShown() override { return true; }
  void RequestBoardUpdate() override { ++updates; }
  void CaptureScreenBehind() override { ++captures; }
  void InvalidateBoard() override { ++boardInvalidations; }
  // Keeps the code and the parameter and drops the part, which no test here looks at.
  void PostCommand(int32_t code, TObj*, int32_t parameter) override { commands.push_back({code, parameter}); }
  // The two offsets differ, so a rectangle with x and y mixed up does not pass.
  std::pair<int32_t, int32_t> ClientToScreen(int32_t x, int32_t y) override { return {x + 1000, y + 2000}; }
  std::optional<std::pair<int32_t, int32_t>> CursorOverBoard() override { return cursor; }
  std::pair<int32_t, int32_t> ClientSize() override { return client; }
  // Empty means the cursor is not over the board, and the menu items then zoom about the centre of
  // the client area below.
  std::optional<std::pair<int32_t, int32_t>> cursor;
  std::pair<int32_t, int32_t> client{0, 0};
  void FullScreenMItemClick() override { ++fullScreenSwitches; }
  int32_t fullScreenSwitches = 0;
  int32_t updates = 0;
  int32_t captures = 0;
  int32_t boardInvalidations = 0;
  std::vector<std::pair<int32_t, int32_t>> commands;
};

// Logs the page steps, -1 for back and 1 for forward, without turning a page, so the page a test
// sets stays put.
class ZoomRun final : public NullRunServices {
 public:
  void StepPage(TObj&, int32_t direction) override { steps.push_back(direction); }
  std::vector<int32_t> steps;
};

// Logs view changes as pairs of the new and the old rectangle, and page changes by the position
// before the change.
class ZoomJournal final : public NullJournalServices {
 public:
  void NotifyViewChanged(const TRect& view, int32_t, int32_t, TObj*, const TRect& old) override {
    views.push_back({view, old});
  }
  void NotifyPropertyChanged(TObj&, SysVarCode code, TObj*, const OldValue& old, int32_t) override {
    // A notice of another kind is logged as -100, a position no case uses, so it shows up as a
    // mismatch instead of being lost.
    pageNotices.push_back(code == SysVarCode::PagePos && std::holds_alternative<OldPagePos>(old)
                              ? std::get<OldPagePos>(old).pagePos
                              : -100);
  }
  std::vector<std::pair<TRect, TRect>> views;
  std::vector<double> pageNotices;
};

// Replaces adding a page and giving feedback by counters, so the snap tests see the decision
// without its effects on the board.
class ZoomEngine final : public TKRExeDM {
 public:
  void NextPage() override { ++nextPages; }
  void StartFeedback(int32_t kind, int32_t, int32_t) override { feedback.push_back(kind); }
  int32_t nextPages = 0;
  std::vector<int32_t> feedback;
};

// A board of w x h on a window of the same size.
class ZoomTest : public ::testing::Test {
 protected:
  // The page size and pages must be in place before the engine starts on the root, and the view is
  // then given the same size, so the test begins at 100 %. Pages are added up to the count but not
  // removed, so a repeated start with the same count adds none.
  void Start(int32_t w, int32_t h, int32_t pages = 1) {
    root->width = w;
    root->height = h;
    while (root->PageCount() < pages) root->InsertPage(root->PageCount(), "", -1);
    engine.StartBoard(root.get());
    engine.ResizeView(nullptr, {0, 0, 1, 1}, w, h);
    engine.Settings.WheelMode = 0;
    // Starting and resizing may report changes of their own. The view log and the update count are
    // cleared last; the other counters, the captures among them, run on over repeated starts.
    journal.views.clear();
    shell.updates = 0;
  }
  // The view at 100 %, against which the tests check whether anything is magnified.
  TRect Whole() const { return engine.Board->placeRect(); }

  ZoomShell shell;
  ZoomRun run;
  ZoomJournal journal;
  // The slots come after the fakes they point to and before the root and the engine. On teardown
  // the engine goes first, then the root it was started on, and the services are still registered
  // for both.
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  platform::ScopedService<JournalSlot, JournalServices> journalSlot{&journal};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  ZoomEngine engine;
};

// --- Zoom steps ---

TEST_F(ZoomTest, TheFirstStepShowsTheEvenViewAroundThePointAtOnce) {
  // 1280 / 1.5 is 853.3, brought down to the even width 852; 720 / 1.5 is 480. Centred on (640,
  // 360) this gives 214 to 1066 and 120 to 600.
  Start(1280, 720);
  engine.ZoomAt(true, 640, 360, true);
  EXPECT_EQ(engine.ViewRect, (TRect{214, 120, 1066, 600}));
  EXPECT_FALSE(engine.ZoomBackValid) << "from 100 % no animation";
  ASSERT_EQ(journal.views.size(), 1u);
  EXPECT_EQ(journal.views[0].second, Whole());
  EXPECT_EQ(shell.captures, 1);
  EXPECT_EQ(engine.ZoomStartRect, Whole());
  EXPECT_GE(shell.updates, 1) << "a full repaint is asked for";
}

// The cursor position and the centre of the 1280 x 720 client area are the same point, so both
// ways of finding it must give the same view.
TEST_F(ZoomTest, TheMenuItemsZoomAboutTheCursorElseTheCentreAndBackTo100) {
  Start(1280, 720);
  const TRect stepIn{214, 120, 1066, 600};
  shell.cursor = std::pair{640, 360};
  engine.ZoomMItemClick(WhiteboardServices::kZoomIn);
  EXPECT_EQ(engine.ViewRect, stepIn);
  engine.ZoomMItemClick(WhiteboardServices::kZoom100);
  EXPECT_EQ(engine.ViewRect, Whole());
  shell.cursor.reset();
  shell.client = {1280, 720};
  engine.ZoomMItemClick(WhiteboardServices::kZoomIn);
  EXPECT_EQ(engine.ViewRect, stepIn);
  engine.ZoomMItemClick(WhiteboardServices::kZoomOut);
  EXPECT_EQ(engine.ViewRect, Whole());
}

// Eight steps in reach 1.5 to the eighth power, 25.63. The ninth would be 38.44 and is refused
// without starting an animation.
TEST_F(ZoomTest, StepsArePowersOfOneAndAHalfUpToTheLimit) {
  Start(1280, 720);
  const double steps[] = {1.5, 2.25, 3.375, 5.0625, 7.59, 11.39, 17.09, 25.63};
  for (const double m : steps) {
    engine.ZoomAt(true, 640, 360, false);
    // A step is ignored while an animation is pending, so each one has to be completed before the
    // next.
    engine.CompleteZoomAnimation();
    EXPECT_NEAR(engine.Magnification(), m, m * 0.02) << "even view sizes round the steps a little";
    EXPECT_EQ(engine.ViewRect.Width() % 2, 0);
    EXPECT_EQ(engine.ViewRect.Height() % 2, 0);
  }
  EXPECT_EQ(shell.captures, 1) << "the screen behind is captured once per magnified period";
  const TRect before = engine.ViewRect;
  engine.ZoomAt(true, 640, 360, false);
  EXPECT_FALSE(engine.ZoomBackValid) << "38.44 is refused";
  EXPECT_EQ(engine.ViewRect, before);
  // Seven of the eight steps are taken back, which leaves 1.5. The step after that must land on
  // the whole image and not on a rounded size close to it.
  for (int32_t i = 0; i < 7; ++i) {
    engine.ZoomAt(false, 640, 360, false);
    engine.CompleteZoomAnimation();
  }
  EXPECT_NEAR(engine.Magnification(), 1.5, 0.01);
  engine.ZoomAt(false, 640, 360, false);
  EXPECT_EQ(engine.ViewRect, Whole()) << "back to exactly 100 %";
  EXPECT_FALSE(engine.ZoomBackValid);
  engine.ZoomAt(false, 640, 360, false);
  EXPECT_EQ(engine.ViewRect, Whole());
}

// A step from an already magnified view leaves ViewRect alone and puts its target in ZoomBackRect.
// 1280 / 2.25 is 568.9, so the target is 568 wide, and it must still be so after the third call.
// The paint then moves the view there and reports the first step's view as the old one.
TEST_F(ZoomTest, ALaterStepAnimatesAndTheNextPaintReachesIt) {
  Start(1280, 720);
  engine.ZoomAt(true, 640, 360, true);
  const TRect first = engine.ViewRect;
  journal.views.clear();
  engine.ZoomAt(true, 640, 360, true);
  EXPECT_TRUE(engine.ZoomBackValid);
  EXPECT_EQ(engine.ViewRect, first);
  EXPECT_EQ(engine.ZoomStartRect, Whole());
  engine.ZoomAt(true, 640, 360, true);
  EXPECT_EQ(engine.ZoomBackRect.Width(), 568) << "no step while the animation is pending";
  engine.PaintDirty();
  EXPECT_FALSE(engine.ZoomBackValid);
  EXPECT_EQ(engine.ViewRect.Width(), 568);
  ASSERT_EQ(journal.views.size(), 1u);
  EXPECT_EQ(journal.views[0].second, first);
}

// An image size, odd in several cases, and the point to zoom about, mostly in a corner or on an
// edge where the view is pushed against the image's border.
struct EvenCase {
  int32_t w, h, x, y;
};

TEST_F(ZoomTest, ViewsStayEvenAndInsideTheImage) {
  const EvenCase cases[] = {{1001, 701, 0, 0},
                            {1001, 701, 1000, 700},
                            {999, 333, 500, 1},
                            {640, 480, 639, 0},
                            {1281, 719, 17, 718}};
  for (const EvenCase& c : cases) {
    Start(c.w, c.h);
    for (int32_t i = 0; i < 3; ++i) {
      engine.ZoomAt(true, c.x, c.y, true);
      engine.CompleteZoomAnimation();
      const TRect& v = engine.ViewRect;
      EXPECT_EQ(v.Width() % 2, 0) << c.w << "x" << c.h;
      EXPECT_EQ(v.Height() % 2, 0) << c.w << "x" << c.h;
      EXPECT_GE(v.left, 0);
      EXPECT_GE(v.top, 0);
      EXPECT_LE(v.right, c.w);
      EXPECT_LE(v.bottom, c.h);
    }
    // Back to 100 %, so the next image does not start from this one's magnified view.
    engine.ResetZoom();
  }
}

// One wheel or menu step on a board of three pages, with whether it zooms and which page steps it
// asks for.
struct WheelCase {
  const char* name;
  int32_t mode;
  bool explicitStep, zoomIn;
  int32_t page;
  bool zooms;
  std::vector<int32_t> steps;
};

// In mode 2 a zoom-in turns one page back and a zoom-out one page forward, and nothing happens
// beyond page 0 or page 2. An explicit step zooms whatever the mode.
TEST_F(ZoomTest, WheelModes) {
  const WheelCase cases[] = {{"zoom mode", 0, false, true, 0, true, {}},
                             {"quiet wheel", 1, false, true, 0, false, {}},
                             {"quiet wheel, menu zooms", 1, true, true, 0, true, {}},
                             {"pages: back from the first page", 2, false, true, 0, false, {}},
                             {"pages: back", 2, false, true, 2, false, {-1}},
                             {"pages: forward", 2, false, false, 0, false, {1}},
                             {"pages: forward from the last page", 2, false, false, 2, false, {}},
                             {"pages, menu zooms", 2, true, true, 1, true, {}}};
  for (const WheelCase& c : cases) {
    Start(800, 600, 3);
    engine.Settings.WheelMode = c.mode;
    // The page is held both as an index and as a position, and the two are kept equal, as on a
    // board at rest.
    root->pageIndex = c.page;
    root->pagePos = c.page;
    run.steps.clear();
    engine.ZoomAt(c.zoomIn, 400, 300, c.explicitStep);
    EXPECT_EQ(engine.ViewRect != Whole(), c.zooms) << c.name;
    EXPECT_EQ(run.steps, c.steps) << c.name;
    engine.ResetZoom();
  }
}

// Bit 0 of the flags must stop the wheel and also the explicit step, which gets past the wheel
// modes.
TEST_F(ZoomTest, DisabledKeysAndMissingToolsStopEveryZoom) {
  Start(800, 600);
  engine.Settings.FlagsB = 1;  // page keys and wheel zoom off
  engine.ZoomAt(true, 400, 300, false);
  engine.ZoomAt(true, 400, 300, true);
  EXPECT_EQ(engine.ViewRect, Whole());
  engine.Settings.FlagsB = 0;
  ModeFlags().EditingTools = false;
  engine.ZoomAt(true, 400, 300, true);
  // The flag is global and this fixture does not reset it, so it is set back here for the tests
  // that follow.
  ModeFlags().EditingTools = true;
  EXPECT_EQ(engine.ViewRect, Whole());
}

// The captured flag is read after the background update that follows the reset. The first zoom
// made capture 1, so the second zoom must bring the count to 2.
TEST_F(ZoomTest, ResetZoomDropsTheCaptureOnTheNextZoom) {
  Start(800, 600);
  engine.ZoomAt(true, 400, 300, true);
  engine.ResetZoom();
  EXPECT_EQ(engine.ViewRect, Whole());
  EXPECT_EQ(engine.ZoomStartRect, Whole());
  engine.UpdateZoomBackground();
  EXPECT_FALSE(engine.ScreenBehindCaptured);
  engine.ZoomAt(true, 400, 300, true);
  EXPECT_EQ(shell.captures, 2) << "a new magnified period captures again";
}

// With the cursor on the bottom-right corner, the 852 x 480 view ends there: 1280 - 852 is 428 and
// 720 - 480 is 240.
TEST_F(ZoomTest, MenuItemsZoomAroundTheCursorEvenWhenTheWheelIsQuiet) {
  Start(1280, 720);
  engine.Settings.WheelMode = 1;
  shell.cursor = std::pair{1280, 720};
  engine.ZoomMItemClick(WhiteboardServices::kZoomIn);
  EXPECT_EQ(engine.ViewRect, (TRect{428, 240, 1280, 720}))
      << "the bottom-right corner stays under the cursor";
  engine.ZoomMItemClick(WhiteboardServices::kZoomOut);
  EXPECT_EQ(engine.ViewRect, Whole()) << "out from 1.5 is 100 % at once";
  engine.ZoomMItemClick(WhiteboardServices::kZoomIn);
  engine.ZoomMItemClick(WhiteboardServices::kZoomIn);
  // The second step in starts from a magnified view and is animated, so the magnification is not
  // reached until this call.
  engine.CompleteZoomAnimation();
  EXPECT_NEAR(engine.Magnification(), 2.25, 0.05);
  engine.ZoomMItemClick(WhiteboardServices::kZoom100);
  EXPECT_EQ(engine.ViewRect, Whole());
  engine.Settings.FlagsB = 1;  // page keys and wheel zoom off: the menu items too
  engine.ZoomMItemClick(WhiteboardServices::kZoomIn);
  EXPECT_EQ(engine.ViewRect, Whole());
}

TEST_F(ZoomTest, TheFullScreenItemRunsTheWindowsSwitch) {
  Start(800, 600);
  engine.FullScreenMItemClick();
  EXPECT_EQ(shell.fullScreenSwitches, 1);
}

// --- Zoom to a magnification ---

TEST_F(ZoomTest, ZoomToRectPlacesThePagePointUnderTheClientPoint) {
  // A request that is carried out answers 1.0, whatever the magnification was before; a query with
  // -1 answers the current one. So asking for 2 gives 1.0 here and the query afterwards gives 2.0.
  // The view is 1280 / 2 by 720 / 2, centred.
  Start(1280, 720);
  EXPECT_EQ(engine.ZoomToRect(-1, 0, 0, 0, 0), 1.0);
  EXPECT_EQ(engine.ViewRect, Whole());
  EXPECT_EQ(engine.ZoomToRect(2, 640, 360, 0, 0), 1.0);
  EXPECT_EQ(engine.ViewRect, (TRect{320, 180, 960, 540}));
  EXPECT_EQ(shell.captures, 1);
  EXPECT_EQ(journal.views.size(), 1u);
  EXPECT_EQ(engine.ZoomToRect(-1, 0, 0, 0, 0), 2.0) << "m = -1 only answers";
  EXPECT_EQ(engine.ViewRect, (TRect{320, 180, 960, 540}));
  EXPECT_EQ(engine.ZoomToRect(2, 640, 360, 0, 0), 1.0);
  EXPECT_EQ(journal.views.size(), 1u) << "the same view changes nothing";

  // Further in: an animation, which the next call completes first.
  EXPECT_EQ(engine.ZoomToRect(4, 640, 360, 0, 0), 1.0);
  EXPECT_TRUE(engine.ZoomBackValid);
  // At 4 the view is 320 x 180 around (640, 360): 480 to 800 and 270 to 450. Until the animation
  // is completed this is the target, not the view.
  EXPECT_EQ(engine.ZoomBackRect, (TRect{480, 270, 800, 450}));
  EXPECT_EQ(engine.ZoomToRect(-1, 0, 0, 0, 0), 4.0);
  EXPECT_FALSE(engine.ZoomBackValid);

  EXPECT_EQ(engine.ZoomToRect(1, 0, 0, 0, 0), 1.0);
  EXPECT_EQ(engine.ViewRect, Whole()) << "back to 100 % at once";
}

// A refused request answers the current magnification, 2.0, and leaves the view as it is. That
// tells it from one carried out, which answers 1.0.
TEST_F(ZoomTest, ZoomToRectRefusesMagnificationsWithoutAView) {
  Start(1280, 720);
  engine.ZoomToRect(2, 640, 360, 0, 0);
  const TRect view = engine.ViewRect;
  // NaN needs its own case because every ordering comparison with it is false, so a plain test for
  // m <= 0 would let it through.
  for (const double m : {0.0, -3.0, std::nan("")}) {
    EXPECT_EQ(engine.ZoomToRect(m, 640, 360, 0, 0), 2.0) << m;
    EXPECT_EQ(engine.ViewRect, view) << m;
  }
  // A magnification of 3 is valid in itself, so the refusal comes from the page's width alone.
  root->width = 0;
  EXPECT_EQ(engine.ZoomToRect(3, 640, 360, 0, 0), 2.0) << "a page without width";
  EXPECT_EQ(engine.ViewRect, view);
}

// The first pair is the client point, the second the page point measured from the page's centre.
// (640, 360) from the centre is the bottom-right corner; placed at client (0, 0), the view would
// start at (1280, 720), outside the image, so it is moved back to start at (640, 360). The second
// call is the mirror image of this at the top-left corner.
TEST_F(ZoomTest, ZoomToRectShiftsTheViewBackIntoTheImage) {
  Start(1280, 720);
  EXPECT_EQ(engine.ZoomToRect(2, 0, 0, 640, 360), 1.0);
  EXPECT_EQ(engine.ViewRect, (TRect{640, 360, 1280, 720}));
  engine.ResetZoom();
  EXPECT_EQ(engine.ZoomToRect(2, 1280, 720, -640, -360), 1.0);
  EXPECT_EQ(engine.ViewRect, (TRect{0, 0, 640, 360}));
}

// --- Eraser size and part rectangles ---

struct EraserCase {
  // An index into the pen widths, not a size; 40 is deliberately out of range and must give the
  // minimum, 1.
  int32_t widthIndex;
  TRect view;
  int32_t size;
};

// The size shrinks with the part of the board in view: index 3 gives 8 on the full width of 200
// and 8 * 50 / 200 = 2 on a view 50 wide.
TEST_F(ZoomTest, EraserSizeInTheViewRoundsHalvesUpAndIsAtLeastOne) {
  Start(200, 100);
  const EraserCase cases[] = {{3, {0, 0, 200, 100}, 8},  {3, {0, 0, 50, 25}, 2},  {2, {0, 0, 75, 38}, 2},
                              {4, {0, 0, 30, 15}, 2},    {4, {0, 0, 25, 12}, 2},  {0, {0, 0, 50, 25}, 1},
                              {40, {0, 0, 200, 100}, 1}, {6, {10, 10, 40, 25}, 3}};
  for (const EraserCase& c : cases) {
    engine.Settings.PenWidthIndex[5] = c.widthIndex;
    // Set directly, because zooming would not produce odd widths such as 75 or 25.
    engine.ViewRect = c.view;
    EXPECT_EQ(engine.GetEraserSize(), c.size) << c.widthIndex << " " << c.view.Width();
  }
}

TEST_F(ZoomTest, PartScreenRectIsTheViewedBoundsOnTheScreen) {
  Start(400, 300);
  TObj* part = TObj::CreateChild(*root, "Part", kindControl, 0);
  part->width = 40;
  part->height = 20;
  BoardViewTransform& view = ViewTransform();
  // The view transform is global, so it is saved here and put back at the end.
  const BoardViewTransform saved = view;
  view.scaleX = view.scaleY = 1;
  view.offsetX = view.offsetY = 0;
  const TRect bounds = part->GetBoundsRect(root.get(), 1, 1, nullptr);
  // The view offset is subtracted and the window's position added. With no offset the bounds move
  // by (1000, 2000); with an offset of (10, -5) they move by 1000 - 10 = 990 and 2000 + 5 = 2005.
  EXPECT_EQ(engine.PartScreenRect(*part, false), Shifted(bounds, 1000, 2000));
  view.offsetX = 10;
  view.offsetY = -5;
  EXPECT_EQ(engine.PartScreenRect(*part, false), Shifted(bounds, 990, 2005));
  const int32_t cx = (bounds.left + bounds.right) / 2 + 990, cy = (bounds.top + bounds.bottom) / 2 + 2005;
  // With the second argument true the answer is a 32 x 32 square about the centre of the part,
  // whatever the part's own size.
  EXPECT_EQ(engine.PartScreenRect(*part, true), (TRect{cx - 16, cy - 16, cx + 16, cy + 16}));
  view = saved;
}

// --- Page drag ---

struct SnapCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // Page positions, where the fraction is the way to the next page: 2.7 is page 2 dragged seven
  // tenths towards page 3.
  double start, dragged;
  // 1 is a drag forward and 2 a drag back; another value, as in the case with 3, turns no page.
  int32_t direction;
  bool force;
  double result;
  bool feedback;
};

class PageSnap : public ZoomTest, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(PageSnap, LandsOnAWholePage) {
  const SnapCase& c = GetParam();
  // Five pages leave room after every position used here, so no case runs into the adding of a
  // page.
  Start(400, 300, 5);
  // Sets up by hand the state a drag leaves behind: the root already stands at the dragged
  // position, and the engine remembers where the drag began.
  root->pagePos = c.dragged;
  engine.PagePosAtPress = c.start;
  engine.PagePosDragged = c.dragged;
  engine.PageDragDirection = c.direction;
  engine.SnapPageAfterDrag(c.force);
  EXPECT_DOUBLE_EQ(root->pagePos, c.result);
  // -1 marks that no page drag is under way; the direction must not survive the snap.
  EXPECT_EQ(engine.PageDragDirection, -1);
  // One notice with the dragged position as the old value, sent even when the page ends where it
  // was.
  EXPECT_EQ(journal.pageNotices, std::vector<double>{c.dragged});
  EXPECT_EQ(shell.boardInvalidations, 1);
  // In these cases feedback 8 comes exactly when the result equals the start, so the drag has
  // turned no page.
  EXPECT_EQ(engine.feedback, c.feedback ? std::vector<int32_t>{8} : std::vector<int32_t>{});
  EXPECT_EQ(engine.nextPages, 0);
}

// A drag moves at most one page: 3.9 from 2 lands on 3, and 0.4 on 1. A movement of 0.02 is too
// small and falls back to 2. From the fractional start 2.5, a drag to 2.6 goes to the next whole
// page, 3, while no movement leaves 2.5 alone. Forcing returns to the start even from 2.7.
INSTANTIATE_TEST_SUITE_P(Cases, PageSnap,
                         ::testing::Values(SnapCase{"Forward", 2, 2.7, 1, false, 3, false},
                                           SnapCase{"BarelyMoved", 2, 2.02, 1, false, 2, true},
                                           SnapCase{"Back", 2, 1.3, 2, false, 1, false},
                                           SnapCase{"BackAtMostOnePage", 2, 0.4, 2, false, 1, false},
                                           SnapCase{"ForwardAtMostOnePage", 2, 3.9, 1, false, 3, false},
                                           SnapCase{"Forced", 2, 2.7, 1, true, 2, true},
                                           SnapCase{"OtherDirection", 2, 2.7, 3, false, 2, true},
                                           SnapCase{"NotBeforeTheFirstPage", 0, -0.6, 2, false, 0, true},
                                           SnapCase{"FractionalStartUnmoved", 2.5, 2.5, 1, false, 2.5, true},
                                           SnapCase{"FractionalStartMoved", 2.5, 2.6, 1, false, 3, false},
                                           SnapCase{"BackToTheStart", 3, 2.4, 1, false, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pages count from 0, so page 2 is the last of three. The drag to 2.6 snaps back to 2 and asks for
// a new page once; the engine here counts that request without adding one, so the position stays
// at 2.
TEST_F(ZoomTest, APageDragBeyondTheLastPageAddsOne) {
  Start(400, 300, 3);
  engine.PagePosAtPress = 2;
  engine.PagePosDragged = 2.6;
  engine.PageDragDirection = 1;
  engine.SnapPageAfterDrag(false);
  EXPECT_EQ(engine.nextPages, 1);
  EXPECT_DOUBLE_EQ(root->pagePos, 2);
}

// The state 102 is what marks a running page drag. Without it the call posts nothing; with it the
// state returns to 0 and command 46 is posted, so the snap itself is left to the command's
// handler.
TEST_F(ZoomTest, FinishingAPageDragPostsTheSnapOnlyWhileOneRuns) {
  Start(400, 300);
  engine.FinishTransformDrag(1);
  EXPECT_TRUE(shell.commands.empty());
  engine.GestureState = 102;
  engine.FinishTransformDrag(1);
  EXPECT_EQ(engine.GestureState, 0);
  EXPECT_EQ(shell.commands, (std::vector<std::pair<int32_t, int32_t>>{{46, 1}}));
}

}  // namespace
}  // namespace quillory::zoom_test
