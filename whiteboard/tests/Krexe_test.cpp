// The data module: creation, binding to a page container, the part carried across a page change, the
// repaint of a page change from the ink comparison, resizing (plain, zoomed, same size, nested), and the
// slots the lower subsystems call.
#include "whiteboard/Krexe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory::krexe_test {
namespace {

// Records what the engine tells the window. It counts as shown from the start, because the engine
// ignores a resize while the window is hidden.
class FakeShell final : public NullShellServices {
 public:
  bool IsBoardWindowShown() override { return shown; }
  void SetViewChanged() override { ++viewChanged; }
  void SetPenToolFlag(bool pen) override { penFlags.push_back(pen); }
  void RequestBoardUpdate() override { ++updates; }
  bool shown = true;
  int viewChanged = 0;
  int updates = 0;
  // Keeps every value in order, so a test sees the number of notices as well as the last one.
  std::vector<bool> penFlags;
};

class FakeRun final : public NullRunServices {
 public:
  TObj* ActivePart() override { return active; }
  // Null means that no part is active, in which case a page change carries nothing along.
  TObj* active = nullptr;
};

// One view notice as the journal received it; the notice's last rectangle is not kept.
struct ViewNotice {
  TRect view;
  int32_t width;
  int32_t height;
  TObj* sender;
};

// Keeps undo records and network sends in separate lists, so a test can check that a change of a
// part went to both. The pointers are borrowed and serve for comparison.
class FakeJournal final : public NullJournalServices {
 public:
  void UndoRecordPartStructure(TObj& part, TObj*) override { undone.push_back(&part); }
  void NetSendPartStructure(TObj& part, TObj*) override { sent.push_back(&part); }
  void NotifyViewChanged(const TRect& view, int32_t width, int32_t height, TObj* sender,
                         const TRect&) override {
    views.push_back({view, width, height, sender});
  }
  std::vector<TObj*> undone;
  std::vector<TObj*> sent;
  std::vector<ViewNotice> views;
};

// The engine with its repaint requests recorded.
class Engine final : public TKRExeDM {
 public:
  using TKRExeDM::InvalidateRect;
  // Stores the request instead of passing it on, so nothing is painted. The using declaration
  // above keeps the base class's other overloads callable, which this override would otherwise
  // hide.
  void InvalidateRect(const TRect& rect) override { invalidated.push_back(rect); }
  // The repaints of the board itself: without the tool-bar buttons' rectangles and the empty ones.
  std::vector<TRect> BoardInvalidations() const {
    std::vector<TRect> board;
    for (const TRect& r : invalidated)
      if (!r.IsEmpty() && !IsButtonRect(r)) board.push_back(r);
    return board;
  }
  // A slot has two rectangles and either one counts. The match is exact, so a board rectangle that
  // happens to equal a button's is filtered out too.
  bool IsButtonRect(const TRect& r) const {
    for (int32_t slot = 0; slot < Settings.ButtonCount; ++slot)
      if (r == ButtonRects[slot] || r == ButtonRects2[slot]) return true;
    return false;
  }
  std::vector<TRect> invalidated;
};

// Puts the three fakes in their slots, then builds a root and an engine. The usual course of a
// test is MakeBoard, PutInk, Start and then the call under test.
class DataModuleTest : public ::testing::Test {
 protected:
  // A board of `pages` pages of w x h; the engine draws with high-resolution ink unless told otherwise.
  void MakeBoard(int32_t w, int32_t h, int32_t pages) {
    // Sets the page size and appends pages until there are enough; it does not remove any.
    root->width = w;
    root->height = h;
    while (root->PageCount() < pages) root->InsertPage(root->PageCount(), "", -1);
  }
  // Stores `page`'s ink: a map of the page's ink size with the given pixels set.
  void PutInk(int32_t page, const std::vector<std::pair<int32_t, int32_t>>& pixels) {
    // The ink map has twice the page's width and height with high-resolution ink, so highRes must
    // have its final value before this runs. For a 40 x 30 page the map is 80 x 60, and pixel (3,
    // 4) is byte 4 * 80 + 3 = 323. The buffer has two rows more than that, left at zero.
    const int32_t w = root->width * (highRes ? 2 : 1);
    const int32_t h = root->height * (highRes ? 2 : 1);
    std::vector<uint8_t> map(static_cast<size_t>(w) * (h + 2), 0);
    for (auto [x, y] : pixels) map[static_cast<size_t>(y) * w + x] = 0xC3;
    TVFile stream(root->container.get(), DrawDataStreamName(page));
    // A failure marks the test as failed but returns from this helper alone; the test itself runs
    // on.
    ASSERT_TRUE(WriteInkStream(stream, w, h, map.data()));
  }
  // Binds the engine and gives the window its size.
  void Start(int32_t width, int32_t height) {
    // StartBoard leaves a board of one pixel, and the ResizeView after it gives the real size and
    // loads the ink. The ink resolution is set between the two, so that the ink is loaded with it.
    engine.StartBoard(root.get());
    engine.Settings.HighResInk = highRes;
    engine.ResizeView(nullptr, {0, 0, 1, 1}, width, height);
    // Drops what starting up has recorded, so the lists and the counter hold only what the test
    // itself causes.
    engine.invalidated.clear();
    journal.views.clear();
    shell.updates = 0;
  }
  // Sets the root's page fields by hand and then tells the engine. The order matters: PageChanged
  // gets the old page as an argument and finds the new one on the root.
  void TurnTo(int32_t page) {
    const int32_t old = root->pageIndex;
    root->pageIndex = page;
    root->pagePos = page;
    engine.PageChanged(root.get(), old);
  }

  // Read by both PutInk and Start; a test that wants single resolution must clear it before
  // either.
  bool highRes = true;
  FakeShell shell;
  FakeRun run;
  FakeJournal journal;
  // The slots are filled before the engine is declared, because its constructor already tells the
  // shell that the tool is no pen. The slot for the engine itself has to follow the engine.
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  platform::ScopedService<JournalSlot, JournalServices> journalSlot{&journal};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  Engine engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
};

// --- Creation and binding ---

TEST_F(DataModuleTest, CreationSetsToolsPensAndTellsTheWindowTheToolIsNoPen) {
  // Before a board is bound the tool is the eraser, 5, while 6 is remembered as the last pen.
  // StartBoard then switches to pen 6.
  EXPECT_EQ(engine.Tool, 5);
  EXPECT_EQ(engine.LastTool, 5);
  EXPECT_EQ(engine.PressedButton, 5);
  EXPECT_EQ(engine.LastPen, 6);
  EXPECT_EQ(engine.NextPenCandidate, 6);
  EXPECT_EQ(engine.ScrubBasePage, -1);
  EXPECT_EQ(engine.FeedbackHit, -1);
  EXPECT_EQ(engine.PressureMode, 1);
  EXPECT_EQ(engine.Settings.ToolbarAlpha, 128);
  EXPECT_EQ(engine.Settings.ButtonCount, 14);
  EXPECT_EQ(engine.Settings.PenColor[7], 0x0000FF);
  ASSERT_NE(engine.IconAtlas, nullptr);
  EXPECT_EQ(engine.Container, nullptr);
  EXPECT_EQ(engine.Board, nullptr);
  // Exactly one notice, given during construction.
  EXPECT_EQ(shell.penFlags, std::vector<bool>{false});
  // The standard eraser, width index 4, is 12 pixels wide.
  EXPECT_EQ(engine.GetEraserSize(), 12);
}

TEST_F(DataModuleTest, StartBoardBindsAOnePixelBoardAndDropsThePreviousInk) {
  MakeBoard(8, 6, 2);
  Start(8, 6);
  ASSERT_NE(engine.ink.ActiveInkMap, nullptr);
  // These are set by hand to values a fresh engine would not have, so the checks below show that
  // binding again resets them.
  engine.ink.InkDirty = true;
  engine.ink.InkEverChanged = true;
  engine.LastNewPart = root.get();

  engine.StartBoard(root.get());
  EXPECT_EQ(engine.Container, root.get());
  EXPECT_EQ(engine.ink.PageContainer, root.get());
  EXPECT_EQ(engine.CurrentDocument(), root.get());
  // Binding does not take over the page's 8 x 6: the board stays at one pixel, without an ink map,
  // until the next ResizeView.
  EXPECT_EQ(engine.BoardWidth, 1);
  EXPECT_EQ(engine.ink.BoardHeight, 1);
  ASSERT_NE(engine.Board, nullptr);
  EXPECT_EQ(engine.Board->placeRect(), (TRect{0, 0, 1, 1}));
  EXPECT_EQ(engine.ViewRect, (TRect{0, 0, 1, 1}));
  EXPECT_EQ(engine.NextPageButtonState, -1);
  EXPECT_EQ(engine.LastNewPart, nullptr);
  EXPECT_FALSE(engine.ink.InkDirty);
  EXPECT_FALSE(engine.ink.InkEverChanged);
  EXPECT_EQ(engine.ink.ActiveInkMap, nullptr);
  EXPECT_FALSE(engine.ink.InkSnapshot);
  // The standard start tool is pen 0.
  EXPECT_EQ(engine.PressedButton, 6);
  EXPECT_EQ(engine.LastTool, 6);
  EXPECT_EQ(engine.LastPen, 6);
}

// --- Resizing ---

TEST_F(DataModuleTest, FirstResizeSizesTheBoardLoadsTheInkAndReportsTheView) {
  MakeBoard(40, 30, 1);
  PutInk(0, {{3, 4}});
  engine.StartBoard(root.get());
  // Set so that the check below sees the resize clear it.
  engine.ResizePending = true;
  engine.ResizeView(nullptr, {0, 0, 1, 1}, 40, 30);

  EXPECT_FALSE(engine.ResizePending);
  EXPECT_EQ(engine.Board->placeRect(), (TRect{0, 0, 40, 30}));
  EXPECT_EQ(engine.ViewRect, (TRect{0, 0, 40, 30}));
  EXPECT_EQ(engine.ink.BoardWidth, 40);
  // High-resolution ink: the map is twice the page.
  EXPECT_EQ(engine.ink.InkWidth, 80);
  EXPECT_EQ(engine.ink.InkHeight, 60);
  ASSERT_NE(engine.ink.ActiveInkMap, nullptr);
  // Byte 323 of the 80-wide map is the pixel stored above. The snapshot holds the same ink, which
  // later comparisons start from.
  EXPECT_EQ(engine.ink.ActiveInkMap[4 * 80 + 3], 0xC3);
  EXPECT_EQ(engine.ink.SnapshotValid, 1);
  EXPECT_EQ(engine.ink.InkSnapshot[4 * 80 + 3], 0xC3);
  ASSERT_EQ(journal.views.size(), 1u);
  EXPECT_EQ(journal.views[0].view, (TRect{0, 0, 40, 30}));
  EXPECT_EQ(journal.views[0].width, 40);
  EXPECT_EQ(journal.views[0].sender, root.get());
  // The board's repaint covers the area passed in, not the whole new board.
  EXPECT_EQ(engine.BoardInvalidations(), (std::vector<TRect>{{0, 0, 1, 1}}));
  // Back at zero; a depth left standing would make the next resize count as nested.
  EXPECT_EQ(engine.PaintDepth, 0);
}

TEST_F(DataModuleTest, ResizeWhileZoomedKeepsTheViewProportional) {
  MakeBoard(200, 100, 1);
  Start(200, 100);
  // The view is set directly. Both sides grow by 1.5, so 50 becomes 75 and 25 becomes 37.5,
  // rounded to 38; 75 becomes 112.5, rounded to 113. Halves therefore go up, and rounding to even
  // would give 112.
  engine.ViewRect = {50, 25, 150, 75};
  engine.ResizeView(nullptr, {0, 0, 1, 1}, 300, 150);
  EXPECT_EQ(engine.ViewRect, (TRect{75, 38, 225, 113}));
  EXPECT_EQ(engine.Board->placeRect(), (TRect{0, 0, 300, 150}));
  ASSERT_EQ(journal.views.size(), 1u);
  EXPECT_EQ(journal.views[0].view, engine.ViewRect);
}

TEST_F(DataModuleTest, ResizeWithoutZoomShowsTheWholeNewBoard) {
  MakeBoard(200, 100, 1);
  Start(200, 100);
  // The view covered the whole old board, so it becomes the whole new one, even though the sides
  // change by different factors.
  engine.ResizeView(nullptr, {0, 0, 1, 1}, 120, 90);
  EXPECT_EQ(engine.ViewRect, (TRect{0, 0, 120, 90}));
}

TEST_F(DataModuleTest, ResizeToTheSameSizeCopiesTheSourceRowsAndInvalidatesOnlyTheArea) {
  MakeBoard(16, 12, 1);
  Start(16, 12);
  // Kept to check that the same image object is still in use: a resize to the same size must not
  // create a new board.
  const TImg* board = engine.Board.get();
  // A 4 x 3 rendering of the area (10, 2)-(14, 5) whose pixels name their own source position.
  TImg source(4, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) source.Row(y)[x] = 0xFF000000u | (y << 8) | x;
  engine.ResizeView(&source, {10, 2, 14, 5}, 16, 12);

  EXPECT_EQ(engine.Board.get(), board);
  EXPECT_TRUE(journal.views.empty());
  EXPECT_EQ(engine.Board->Row(2)[10], 0xFF000000u);
  // Board pixel (13, 4) is source pixel (3, 2), as the area starts at (10, 2), and (2 << 8) | 3 is
  // 0x203. Row 5 lies just below the area and stays empty.
  EXPECT_EQ(engine.Board->Row(4)[13], 0xFF000203u);
  EXPECT_EQ(engine.Board->Row(5)[10], 0u);
  EXPECT_EQ(engine.invalidated, (std::vector<TRect>{{10, 2, 14, 5}}));

  // Without a source only the area is invalidated, clipped to the board.
  engine.invalidated.clear();
  engine.ResizeView(nullptr, {12, 10, 20, 20}, 16, 12);
  EXPECT_EQ(engine.invalidated, (std::vector<TRect>{{12, 10, 16, 12}}));
}

TEST_F(DataModuleTest, ASourceSmallerThanItsAreaIsCopiedOnlyAsFarAsItReaches) {
  MakeBoard(16, 12, 1);
  Start(16, 12);
  TImg source(2, 1);
  source.Row(0)[0] = source.Row(0)[1] = 0xFF112233u;
  // The area is 8 x 8 but the source is 2 x 1. The copy must not read past the source, and the
  // repaint shrinks to the pixels really copied.
  engine.ResizeView(&source, {0, 0, 8, 8}, 16, 12);
  EXPECT_EQ(engine.Board->Row(0)[1], 0xFF112233u);
  EXPECT_EQ(engine.Board->Row(0)[2], 0u);
  EXPECT_EQ(engine.Board->Row(1)[0], 0u);
  EXPECT_EQ(engine.invalidated, (std::vector<TRect>{{0, 0, 2, 1}}));
}

TEST_F(DataModuleTest, SameSizeWhileZoomedMapsTheAreaIntoTheView) {
  MakeBoard(200, 100, 1);
  Start(200, 100);
  engine.ViewRect = {100, 50, 200, 100};
  // The view is half the board each way and starts at (100, 50). So 20 maps to 100 + 20 / 2 = 110
  // and 40 to 120, 10 to 55 and 30 to 65. One pixel more on each side gives the rectangle below.
  engine.ResizeView(nullptr, {20, 10, 40, 30}, 200, 100);
  EXPECT_EQ(engine.invalidated, (std::vector<TRect>{{109, 54, 121, 66}}));
}

TEST_F(DataModuleTest, ANestedResizeOnlyInvalidates) {
  MakeBoard(16, 12, 1);
  Start(16, 12);
  // A depth of 1 stands for a paint already running. The new size 30 x 20 is then not applied, but
  // the area is still invalidated and the pending flag cleared. The depth must come back as 1,
  // since the outer call still counts on it.
  engine.PaintDepth = 1;
  engine.ResizePending = true;
  engine.ResizeView(nullptr, {1, 2, 3, 4}, 30, 20);
  EXPECT_EQ(engine.Board->placeRect(), (TRect{0, 0, 16, 12}));
  EXPECT_EQ(engine.BoardWidth, 16);
  EXPECT_FALSE(engine.ResizePending);
  EXPECT_EQ(engine.invalidated, (std::vector<TRect>{{1, 2, 3, 4}}));
  EXPECT_EQ(engine.PaintDepth, 1);
}

TEST_F(DataModuleTest, AnAreaOutsideTheBoardOnlyRequestsThePendingUpdate) {
  MakeBoard(16, 12, 1);
  Start(16, 12);
  // The area clips to nothing, so there is no rectangle to invalidate. Whether the window is asked
  // to update then depends on DirtyPending alone.
  engine.DirtyPending = false;
  engine.ResizeView(nullptr, {20, 20, 30, 30}, 16, 12);
  EXPECT_TRUE(engine.invalidated.empty());
  EXPECT_EQ(shell.updates, 0);
  engine.DirtyPending = true;
  engine.ResizeView(nullptr, {20, 20, 30, 30}, 16, 12);
  EXPECT_TRUE(engine.invalidated.empty());
  EXPECT_EQ(shell.updates, 1);
  EXPECT_EQ(engine.PaintDepth, 0);
}

TEST_F(DataModuleTest, AResizeWhileTheWindowIsHiddenIsIgnored) {
  MakeBoard(16, 12, 1);
  Start(16, 12);
  shell.shown = false;
  engine.ResizePending = true;
  engine.ResizeView(nullptr, {0, 0, 1, 1}, 30, 20);
  // Unlike the nested case the flag stays set, so the resize is still marked as outstanding.
  EXPECT_TRUE(engine.ResizePending);
  EXPECT_EQ(engine.BoardWidth, 16);
  EXPECT_TRUE(engine.invalidated.empty());
}

// --- Page changes: the repaint ---

TEST_F(DataModuleTest, IdenticalInkOnBothPagesInvalidatesNothingFromTheComparison) {
  // The second pixel (70, 50) fits because the high-resolution map is 80 x 60.
  MakeBoard(40, 30, 2);
  PutInk(0, {{5, 5}, {70, 50}});
  PutInk(1, {{5, 5}, {70, 50}});
  Start(40, 30);
  TurnTo(1);
  // Only the page buttons repaint: both rectangles of the page-number and the next-page button.
  const int32_t pageNo = engine.FindButtonSlot(12);
  const int32_t next = engine.FindButtonSlot(13);
  // The slots index the rectangle arrays below, so a negative result has to stop the test here.
  ASSERT_GE(pageNo, 0);
  ASSERT_GE(next, 0);
  // The full list is compared, not just the board's part: a box from the ink comparison would show
  // up as a fifth rectangle.
  EXPECT_EQ(engine.invalidated, (std::vector<TRect>{engine.ButtonRects[pageNo], engine.ButtonRects2[pageNo],
                                                    engine.ButtonRects[next], engine.ButtonRects2[next]}));
  EXPECT_EQ(engine.ink.ActiveCache->page, 1);
  EXPECT_EQ(shell.viewChanged, 1);
  // The page change makes the snapshot invalid, as it was taken of the page before.
  EXPECT_EQ(engine.ink.SnapshotValid, 0);
}

// One pixel of ink that differs between two pages, and the window rectangle that must be repainted
// for it. The pixel is given in ink map coordinates, which are doubled with high-resolution ink.
struct PixelCase {
  const char* name;
  bool highRes;
  TRect view;    // the zoomed view, or the empty rectangle for none
  int32_t x, y;  // the differing ink pixel
  TRect box;     // window pixels invalidated
};

class PageChangePixel : public DataModuleTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(PageChangePixel, OneChangedPixelInvalidatesASmallBoxAroundIt) {
  const PixelCase& c = GetParam();
  highRes = c.highRes;
  MakeBoard(40, 30, 2);
  // Pixel (1, 1) is on both pages, so a box that reached it would show that equal ink was counted
  // as a change.
  PutInk(0, {{1, 1}});
  PutInk(1, {{1, 1}, {c.x, c.y}});
  Start(40, 30);
  // Set after Start, whose ResizeView would otherwise reset the view to the whole board.
  if (!c.view.IsEmpty()) engine.ViewRect = c.view;
  TurnTo(1);
  EXPECT_EQ(engine.BoardInvalidations(), (std::vector<TRect>{c.box}));
}

// For pixel (35, 19) at double resolution, columns 35 to 36 halve to 17 to 18 and widen to 16 to
// 19. In the last case column 51 halves to 25 to 26 and widens to 24 to 27. The view starts at 20
// and doubles, giving 8 to 14, and the final pixel on each side makes 7 to 15.
INSTANTIATE_TEST_SUITE_P(
    Boxes, PageChangePixel,
    ::testing::Values(
        // The map has the board's size: exactly the pixel.
        PixelCase{"board_size_ink", false, {}, 17, 9, {17, 9, 18, 10}},
        PixelCase{"last_column_and_row", false, {}, 39, 29, {39, 29, 40, 30}},
        // The box may reach past the board; the dirty rectangle clips it.
        PixelCase{"first_pixel_high_res", true, {}, 0, 0, {-1, -1, 2, 2}},
        // Twice the board: scaled down, one pixel outward on each side.
        PixelCase{"high_res_ink", true, {}, 35, 19, {16, 8, 19, 11}},
        // Zoomed to the right half at twice the size: mapped into the window and grown by one.
        PixelCase{"zoomed", false, {20, 0, 40, 15}, 25, 5, {9, 9, 13, 13}},
        PixelCase{"zoomed_high_res", true, {20, 0, 40, 15}, 51, 10, {7, 7, 15, 15}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataModuleTest, WithoutInkShownBeforeTheWholeBoardIsInvalidated) {
  MakeBoard(40, 30, 2);
  Start(40, 30);
  // Frees the ink of the page shown. With nothing to compare the new page against, the engine has
  // to repaint the whole board.
  engine.ink.FreeDrawDataCaches(true);
  TurnTo(1);
  EXPECT_EQ(engine.BoardInvalidations(), (std::vector<TRect>{{0, 0, 40, 30}}));
}

TEST_F(DataModuleTest, OnlyThePageContainerWithABoardImageIsFollowed) {
  MakeBoard(40, 30, 2);
  TObj* child = TObj::CreateChild(*root, "A", kindPicture, 0);
  // A page change is followed only for the bound container: a child is ignored before and after
  // binding, and so is the root as long as it is not bound.
  engine.PageChanged(child, 0);
  EXPECT_EQ(shell.viewChanged, 0);
  engine.PageChanged(root.get(), 0);  // not bound yet
  EXPECT_EQ(shell.viewChanged, 0);
  Start(40, 30);
  engine.PageChanged(child, 0);
  EXPECT_EQ(shell.viewChanged, 0);
  EXPECT_TRUE(engine.invalidated.empty());
}

// --- Page changes: the part carried along ---

class CarriedPartTest : public DataModuleTest {
 protected:
  // Creates a part with a part inside it on page 0 of three. Its geometry uses a different value
  // in each field, so a field that is left out or mixed up in the copy shows. Start comes last and
  // clears the records.
  void SetUp() override {
    MakeBoard(40, 30, 3);
    part = TObj::CreateChild(*root, "Part", kindPicture, 0);
    part->x = 5;
    part->y = -3;
    part->scaleX = 2;
    part->scaleY = 0.5;
    part->angle = 0.25;
    part->alpha = 200;
    inner = TObj::CreateChild(*part, "Inner", kindPicture, 0);
    Start(40, 30);
  }
  TObj* part = nullptr;
  TObj* inner = nullptr;
};

TEST_F(CarriedPartTest, TheActivePartsTopPartIsPlacedOnTheNewPageWithItsGeometry) {
  // The nested part is the active one, but the part directly on the board is carried, since that
  // is what has placements on the pages.
  run.active = inner;
  TurnTo(1);
  const Placement* placed = part->GetPlacement(1);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->x, 5);
  EXPECT_EQ(placed->y, -3);
  EXPECT_EQ(placed->scaleX, 2);
  EXPECT_EQ(placed->scaleY, 0.5);
  EXPECT_EQ(placed->angle, 0.25);
  EXPECT_EQ(placed->alpha, 200);
  EXPECT_EQ(engine.CarriedPart, part);
  // One undo record and one network send for the single placement that was added.
  EXPECT_EQ(journal.undone, std::vector<TObj*>{part});
  EXPECT_EQ(journal.sent, std::vector<TObj*>{part});
  // Carrying adds a placement; the one on the page left remains.
  EXPECT_NE(part->GetPlacement(0), nullptr);
}

TEST_F(CarriedPartTest, TurningAgainUntouchedRemovesItFromThePageLeft) {
  run.active = part;
  TurnTo(1);
  // The placement on page 1 was made by carrying and still has the geometry it was given, so it is
  // taken away when the page is left. The one on page 0 was there before and is kept. The part
  // goes on to page 2.
  TurnTo(2);
  EXPECT_EQ(part->GetPlacement(1), nullptr);
  EXPECT_NE(part->GetPlacement(2), nullptr);
  EXPECT_NE(part->GetPlacement(0), nullptr);
  EXPECT_EQ(engine.CarriedPart, part);
}

TEST_F(CarriedPartTest, MovedOnTheNewPageItStaysThere) {
  run.active = part;
  TurnTo(1);
  // Moving x from 5 to 9 makes this placement differ from what was carried, which turns it into
  // one to keep. The part is still carried on to page 2.
  part->GetPlacement(1)->x = 9;
  TurnTo(2);
  EXPECT_NE(part->GetPlacement(1), nullptr);
  EXPECT_NE(part->GetPlacement(2), nullptr);
}

TEST_F(CarriedPartTest, APartPlacedOnTheNewPageAlreadyIsNotCarried) {
  // The placement exists before the page change, so the engine has nothing to add. It must not
  // remember the part as carried either, or it would remove this placement when the page is left.
  part->EnsurePlacement(1);
  run.active = part;
  TurnTo(1);
  EXPECT_EQ(engine.CarriedPart, nullptr);
  EXPECT_TRUE(journal.undone.empty());
  // Nothing carried, nothing removed when turning on.
  TurnTo(0);
  EXPECT_NE(part->GetPlacement(1), nullptr);
}

TEST_F(CarriedPartTest, WithoutAnActivePartOnTheBoardNothingIsCarried) {
  auto other = TObj::CreateRoot("Other", kindShell);
  // The active part hangs under another root. Its top part is not on the bound board, so it must
  // not be placed there.
  run.active = TObj::CreateChild(*other, "Elsewhere", kindPicture, 0);
  TurnTo(1);
  EXPECT_EQ(engine.CarriedPart, nullptr);
  EXPECT_EQ(part->GetPlacement(1), nullptr);
  EXPECT_TRUE(journal.undone.empty());
}

TEST_F(CarriedPartTest, ACarriedPartDeletedSinceIsLeftAlone) {
  run.active = part;
  TurnTo(1);
  // The fake's pointer is cleared before the part is destroyed, as it would dangle otherwise. The
  // engine still remembers the part and must find out that it is gone without touching it.
  run.active = nullptr;
  TObj::Destroy(part);
  TurnTo(2);
  EXPECT_EQ(engine.CarriedPart, nullptr);
}

// --- Slots ---

TEST_F(DataModuleTest, PenSettingsOutsideThePenToolsAnswerNothing) {
  EXPECT_EQ(engine.PenKind(6), 1);
  EXPECT_EQ(engine.PenWidthIndex(7), 1);
  EXPECT_EQ(engine.PenFlags(6), 1);
  // Ids on either side of the pens, and one far beyond, answer 0 and are not used as an index into
  // the pen settings.
  for (int32_t tool : {-1, 11, 66}) {
    EXPECT_EQ(engine.PenKind(tool), 0) << tool;
    EXPECT_EQ(engine.PenWidthIndex(tool), 0) << tool;
    EXPECT_EQ(engine.PenFlags(tool), 0) << tool;
  }
}

// One combination of pen settings and the answer expected for it.
struct AltModeCase {
  const char* name;
  uint8_t kind;
  int32_t widthIndex;
  int32_t flags;
  bool alt;
};

class PenAltMode : public DataModuleTest, public ::testing::WithParamInterface<AltModeCase> {};

TEST_P(PenAltMode, FollowsKindWidthAndSizeIndex) {
  const AltModeCase& c = GetParam();
  engine.Tool = 8;
  // The settings are indexed by tool id, so the entries of tool 8, the current one, must be set.
  engine.Settings.PenKind[8] = c.kind;
  engine.Settings.PenWidthIndex[8] = c.widthIndex;
  engine.Settings.PenFlags[8] = c.flags;
  EXPECT_EQ(engine.PenUsesAltMode(), c.alt);
}

// Kind 3 gives true except with width index 7, and kind 4 gives true as it is. Kinds 5 and 10
// depend on the flags: 0x0001 is not enough, while 0x0100 and 0x0300 have a bit in the second byte
// and give true.
INSTANTIATE_TEST_SUITE_P(Kinds, PenAltMode,
                         ::testing::Values(AltModeCase{"plain", 1, 1, 0, false},
                                           AltModeCase{"marker", 3, 1, 0, true},
                                           AltModeCase{"marker_width7", 3, 7, 0, false},
                                           AltModeCase{"kind4", 4, 2, 0, true},
                                           AltModeCase{"ruled_no_size", 5, 1, 0x0001, false},
                                           AltModeCase{"ruled_size", 5, 1, 0x0300, true},
                                           AltModeCase{"kind10_size", 10, 1, 0x0100, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataModuleTest, EraserSizeFollowsTheZoomAndIsAtLeastOne) {
  MakeBoard(200, 100, 1);
  Start(200, 100);
  engine.Settings.PenWidthIndex[5] = 3;  // 8 pixels
  EXPECT_EQ(engine.GetEraserSize(), 8);
  // The view shows 50 of 200 columns, so the size is a quarter: 8 * 50 / 200 = 2. For the 1-pixel
  // eraser that would be less than a pixel, and the result is held at 1.
  engine.ViewRect = {0, 0, 50, 25};
  EXPECT_EQ(engine.GetEraserSize(), 2);
  engine.Settings.PenWidthIndex[5] = 0;  // 1 pixel, a quarter of it
  EXPECT_EQ(engine.GetEraserSize(), 1);
  // A width index as high as 40 also answers 1 here.
  engine.Settings.PenWidthIndex[5] = 40;
  EXPECT_EQ(engine.GetEraserSize(), 1);
}

TEST_F(DataModuleTest, InkChangesAgainstTheSnapshotInvalidateTheirBox) {
  highRes = false;
  MakeBoard(40, 30, 1);
  Start(40, 30);
  // The snapshot still equals the ink loaded by Start, so the first call finds no change and asks
  // for no repaint.
  engine.InvalidateInkChanges();
  EXPECT_TRUE(engine.invalidated.empty());
  engine.ink.ActiveInkMap[7 * 40 + 3] = 0xC0;
  engine.ink.ActiveInkMap[9 * 40 + 30] = 0xC0;
  engine.InvalidateInkChanges();
  // One box covers both pixels. Its right edge is 30 + 1 for the pixel itself and one more, 32;
  // the bottom is 9 + 1 + 1 = 11.
  EXPECT_EQ(engine.invalidated, (std::vector<TRect>{{3, 7, 32, 11}}));
}

// Ink pixels changed against the snapshot on a 40 x 30 board, and the rectangle repainted: single
// resolution maps 1:1 and grows right and bottom by one; double resolution scales the columns and rows
// and widens them by one; a zoomed view widens the box by 2 before mapping it.
struct InkBoxCase {
  const char* name;
  bool highRes;
  TRect view;
  std::vector<std::pair<int32_t, int32_t>> changed;
  std::vector<TRect> invalidated;
};

class InkChangeBox : public DataModuleTest, public ::testing::WithParamInterface<InkBoxCase> {};

TEST_P(InkChangeBox, CoversTheChangedInkInWindowPixels) {
  const InkBoxCase& c = GetParam();
  highRes = c.highRes;
  MakeBoard(40, 30, 1);
  Start(40, 30);
  // Set after Start, which has set the view to the whole board.
  engine.ViewRect = c.view;
  const int32_t w = engine.ink.InkWidth;
  // Flipping bits makes the byte differ from the snapshot whatever it held. InkWidth is the row
  // length, 80 at double resolution.
  for (auto [x, y] : c.changed) engine.ink.ActiveInkMap[y * w + x] ^= 0x81;
  engine.InvalidateInkChanges();
  EXPECT_EQ(engine.invalidated, c.invalidated);
}

// In Double, column 6 halves to 3 and widens to 2; the right edge 62 halves to 31, then the usual
// one and the widening make 33. In Zoomed, columns 12 to 16 widen to 10 to 18, map to (10 - 10) *
// 2 = 0 and (18 - 10) * 2 = 16, and one more on the right gives 17. The results are not clipped,
// so they may be negative or pass the board's edge.
INSTANTIATE_TEST_SUITE_P(
    Resolutions, InkChangeBox,
    ::testing::Values(
        InkBoxCase{"Unchanged", false, {0, 0, 40, 30}, {}, {}},
        InkBoxCase{"Single", false, {0, 0, 40, 30}, {{3, 7}, {30, 9}}, {{3, 7, 32, 11}}},
        InkBoxCase{"OnePixel", false, {0, 0, 40, 30}, {{0, 0}}, {{0, 0, 2, 2}}},
        InkBoxCase{"WordEdges", false, {0, 0, 40, 30}, {{8, 1}, {39, 1}, {17, 2}}, {{8, 1, 41, 4}}},
        InkBoxCase{"InsideAWord", false, {0, 0, 40, 30}, {{13, 5}, {14, 6}}, {{13, 5, 16, 8}}},
        InkBoxCase{"Double", true, {0, 0, 40, 30}, {{6, 14}, {61, 19}}, {{2, 6, 33, 12}}},
        InkBoxCase{"DoubleEdge", true, {0, 0, 40, 30}, {{79, 59}}, {{38, 28, 42, 32}}},
        InkBoxCase{"Zoomed", false, {10, 10, 30, 25}, {{12, 12}, {15, 14}}, {{0, 0, 17, 15}}},
        InkBoxCase{"ZoomedDouble", true, {10, 10, 30, 25}, {{24, 24}, {31, 29}}, {{-2, -2, 19, 17}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataModuleTest, ViewRectsRequestsAndTheMagnifiedView) {
  TRect view, image;
  // Without a board image there are no rectangles to give, and the call says so.
  EXPECT_FALSE(engine.GetViewRects(view, image));
  MakeBoard(200, 100, 1);
  Start(200, 100);
  engine.ViewRect = {10, 20, 110, 70};
  ASSERT_TRUE(engine.GetViewRects(view, image));
  EXPECT_EQ(view, engine.ViewRect);
  EXPECT_EQ(image, (TRect{0, 0, 200, 100}));
  EXPECT_EQ(engine.PageSize(), (std::pair<int32_t, int32_t>{200, 100}));
  // Until a view is requested, the current one is the answer.
  EXPECT_EQ(engine.RequestedView(), engine.ViewRect);
  engine.RequestView({1, 2, 3, 4}, nullptr);
  EXPECT_EQ(engine.RequestedView(), (TRect{1, 2, 3, 4}));
  // The flag and the image must go together, so that the flag does not claim an image that has
  // been freed.
  engine.ZoomBackValid = true;
  engine.ZoomBackImage = std::make_unique<TImg>(2, 2);
  engine.FreeMagnifiedView();
  EXPECT_FALSE(engine.ZoomBackValid);
  EXPECT_EQ(engine.ZoomBackImage, nullptr);
}

TEST_F(DataModuleTest, ResetZoomShowsTheWholeBoardAndTellsTheJournal) {
  MakeBoard(200, 100, 1);
  Start(200, 100);
  // The whole board is already in view, so nobody is told. After the view is narrowed, the same
  // call reports once and repaints the whole board.
  engine.ResetZoom();
  EXPECT_TRUE(journal.views.empty());
  engine.ViewRect = {10, 20, 110, 70};
  engine.ResetZoom();
  EXPECT_EQ(engine.ViewRect, (TRect{0, 0, 200, 100}));
  ASSERT_EQ(journal.views.size(), 1u);
  EXPECT_EQ(journal.views[0].view, (TRect{0, 0, 200, 100}));
  EXPECT_EQ(engine.invalidated, (std::vector<TRect>{{0, 0, 200, 100}}));
}

TEST_F(DataModuleTest, UndoRedoStateMarksTheFacesOnlyWhenItChanges) {
  // Both values are false already, so this changes nothing and the button faces are not marked for
  // redrawing.
  engine.SetUndoRedoState(false, false);
  EXPECT_FALSE(engine.FacesStale);
  engine.SetUndoRedoState(true, false);
  EXPECT_TRUE(engine.UndoAvailable);
  EXPECT_FALSE(engine.RedoAvailable);
  EXPECT_TRUE(engine.FacesStale);
}

}  // namespace
}  // namespace quillory::krexe_test
