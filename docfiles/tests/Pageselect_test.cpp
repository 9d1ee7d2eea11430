// The page list window over a real board, hub and page commands: layouts, zoom, scrolling and snapping,
// the refresh order and what holds it, thumbnails kept by page ID, clicks, drags, the view-frame pan,
// the buttons, drops on a cell, the stored bounds and settings word.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Pages.h"
#include "core/Img.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Pageselect.h"
#include "docfiles/tests/Dropboard.h"
#include "docfiles/tests/Pageboard.h"
#include "docfiles/tests/Shownform.h"
#include "parts/Imageobj.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::pageselect_test {
namespace {

using testing::ManualClock;
using testing::Pageboard;

// One distinct colour per page of the five-page board, so a single pixel tells which page a
// thumbnail shows.
const uint32_t kPageColours[] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFFDDEE00};

// A picture part of one colour covering page `page` of the board.
TObj& CoverPage(TObj& board, int32_t page, uint32_t colour) {
  // The part is as large as the board, so that nearly any pixel of the page's thumbnail has its
  // colour. The board owns the part.
  TObj& part = *TObj::CreateChild(board, "Cover", kindPicture, page);
  part.width = board.width;
  part.height = board.height;
  TImg image(part.width, part.height);
  image.Fill(colour);
  dynamic_cast<TImageObjData&>(*part.kindData).SetPageImage(-1, &image, nullptr);
  return part;
}

// The board window as the page list asks it: the board, the pointer, the monitors, forwarded keys.
class PagelistShell : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return root; }
  bool PointerButtonHeld() override { return held; }
  uint32_t LastReleaseTick() override { return releaseTick; }
  // The return value is the number of monitors whatever index is asked. An index out of range
  // leaves both rectangles untouched, and either pointer may be null. The full area and the work
  // area are the same here.
  int GetMonitorRect(int index, platform::Rect* monitor, platform::Rect* workArea) override {
    const auto count = static_cast<int>(workAreas.size());
    if (index >= 0 && index < count) {
      if (monitor) *monitor = workAreas[static_cast<size_t>(index)];
      if (workArea) *workArea = workAreas[static_cast<size_t>(index)];
    }
    return count;
  }
  TRect GetBoardRect() override { return boardRect; }
  std::pair<int32_t, int32_t> CursorClientPos() override { return pointer; }
  // Commands are recorded and not run. Tests check the posted code and, where they need its
  // effect, call the handler themselves.
  void PostCommand(int32_t code, TObj*, int32_t) override { posted.push_back(code); }
  void ForwardKeyDown(uint16_t& key, ShiftState) override { keys.push_back(key); }
  bool AcceptsOleDrops() override { return acceptsOle; }

  TObj* root = nullptr;
  bool held = false;
  uint32_t releaseTick = 0;
  // One monitor of 1280 x 1024 by default; a test adds a second one by appending a rectangle.
  std::vector<platform::Rect> workAreas{{0, 0, 1280, 1024}};
  TRect boardRect{0, 0, 800, 600};
  std::pair<int32_t, int32_t> pointer{0, 0};
  std::vector<int32_t> posted;
  std::vector<uint16_t> keys;
  bool acceptsOle = true;
};

class PageListTest : public ::testing::Test {
 protected:
  // The settings are filled in before any window exists, because the window reads its zoom when it
  // is constructed and its bounds when it is shown.
  PageListTest() {
    shell.root = pb.board.get();
    for (int32_t p = 0; p < 5; ++p) covers.push_back(&CoverPage(*pb.board, p, kPageColours[p]));
    pb.engine.Settings.PageListRect = {0, 0, 614, 216};
    pb.engine.Settings.PageListZoom = 3;
  }
  // The window has to go in the destructor body, which runs before the members are destroyed.
  // Later it would outlive the board, shell and services it uses.
  ~PageListTest() override { FreePageSelectF(); }

  TPageSelectF& Show() {
    DocfilesService().ShowPageList();
    return *PageSelectF();
  }
  // Runs refresh steps as the run loop does until the list is up to date; the pages rendered in order.
  std::vector<int32_t> RefreshAll(TPageSelectF& list) {
    // A page counts as rendered when a step turns its flag from dirty to clean and it has a
    // thumbnail. The limit of 50 steps ends the loop should the pending flag stay set.
    std::vector<int32_t> order;
    for (int i = 0; i < 50 && list.RefreshPending; ++i) {
      std::vector<const TImg*> before;
      for (auto& t : list.Thumbnails) before.push_back(t.get());
      // The flags are copied before the step because the step changes them in place. The loop
      // below checks both sizes, since the step may also change the number of entries.
      const std::vector<uint8_t> dirty = list.DirtyFlags;
      DocfilesService().RefreshPageListStep();
      for (size_t p = 0; p < dirty.size() && p < list.DirtyFlags.size(); ++p)
        if (dirty[p] && !list.DirtyFlags[p] && list.Thumbnails[p]) order.push_back(static_cast<int32_t>(p));
    }
    return order;
  }
  // In window coordinates, and valid only for the current layout and scroll position, so tests lay
  // out the grid before asking.
  static QPoint CellCentre(TPageSelectF& list, int32_t page) {
    const TRect cell = list.CellRect(page);
    return {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
  }
  // Calls the handlers directly with no move in between, so the press cannot turn into a drag.
  void Click(TPageSelectF& list, QPoint at) {
    list.FormMouseDown(at.x(), at.y());
    list.FormMouseUp();
  }

  // The order of these members matters: each slot comes after the service it points to and is
  // therefore destroyed before it.
  Pageboard pb{5};
  PagelistShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  BoardDocfilesServices files;
  platform::ScopedService<DocfilesSlot, DocfilesServices> filesSlot{&files};
  // The tick count moves only when a test advances this clock, so the delay after a button release
  // can be checked to the millisecond.
  ManualClock clock;
  std::vector<TObj*> covers;
};

// --- Layout and zoom ---

// The window can be read at the size it opens at and at its smallest. Its buttons stand at steps of 51
// pixels but are 52 wide, so that each shares its edge with the next.
TEST_F(PageListTest, TheWindowCanBeReadAtItsSizes) {
  // Overlaps that are expected, worded as the checker reports them. Twelve buttons in their order
  // from left to right give eleven neighbouring pairs; any other overlap still fails.
  std::vector<std::string> sharedEdges;
  const char* buttons[] = {"AddNewPageBtn", "AddSamePageBtn", "DeletePageBtn",  "MoveToPrvBtn",
                           "MoveToNextBtn", "ShuffleBtn",     "StartSlidShowBtn", "AnimConfigBtn",
                           "ZoomOutBtn",    "ZoomInBtn",      "MoveToPage0Btn", "CloseBtn"};
  for (size_t i = 0; i + 1 < std::size(buttons); ++i)
    sharedEdges.push_back(std::string(buttons[i]) + " overlaps " + buttons[i + 1]);
  for (const QSize size : {QSize(614, 216), QSize(614, 81)}) {
    SCOPED_TRACE(size.height());
    TPageSelectF& list = Show();
    list.resize(size);
    EXPECT_EQ(testing::ShownFormFaults(list, sharedEdges), std::vector<std::string>{});
  }
}


// The client size, board size and zoom go in; the direction and thumbnail size are what the layout
// must produce.
struct LayoutCase {
  int32_t clientWidth, clientHeight, boardWidth, boardHeight, perLine;
  bool horizontal;
  int32_t thumbWidth, thumbHeight;
};

// The parameter comes through WithParamInterface because PageListTest already derives from the
// test base, and TestWithParam would bring in a second one.
class PageListLayoutTest : public PageListTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PageListLayoutTest, TheWindowShapeChoosesTheDirectionAndTheThumbnailSize) {
  const LayoutCase c = GetParam();
  pb.board->width = c.boardWidth;
  pb.board->height = c.boardHeight;
  pb.engine.Settings.PageListZoom = c.perLine;
  pb.engine.Settings.PageListRect = {0, 0, c.clientWidth, c.clientHeight};
  TPageSelectF& list = Show();
  // The expected thumbnails hold for exactly this size, so a window that was not given it stops
  // the test here.
  ASSERT_EQ(list.width(), c.clientWidth);
  ASSERT_EQ(list.height(), c.clientHeight);
  list.LayoutGrid(false);
  EXPECT_EQ(list.Horizontal, c.horizontal);
  EXPECT_EQ(list.ThumbWidth, c.thumbWidth);
  EXPECT_EQ(list.ThumbHeight, c.thumbHeight);
}

// One per line at 161 rows gives a width of 161 * 40 / 30 = 214.7, cut to 214. Three give 159 / 3
// = 53 rows and 70 columns. In the tall window 610 * 30 / 40 = 457.5 becomes 457, and 609 / 2 =
// 304 gives 228. The last case would be 0 wide and is raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PageListLayoutTest,
    ::testing::Values(
        // Wider than the page: columns of PerLine rows scrolling sideways; 161 usable rows with one per
        // line, 159 with three.
        LayoutCase{614, 216, 40, 30, 1, true, 214, 161}, LayoutCase{614, 216, 40, 30, 3, true, 70, 53},
        // Taller: rows of PerLine columns scrolling down; 610 usable columns with one per line, 609 with
        // two.
        LayoutCase{614, 900, 40, 30, 1, false, 610, 457}, LayoutCase{614, 900, 40, 30, 2, false, 304, 228},
        // A page far taller than wide never gives a thumbnail below 1 x 1.
        LayoutCase{614, 216, 40, 100000, 1, true, 1, 161}));

// 0x103 has the low byte 3 and 10 is the highest value accepted. 0, 11 and the 255 of 0x1FF fall
// outside 1 to 10 and become 1, not the nearest limit.
TEST_F(PageListTest, TheStoredWordsLowByteGivesThePerLineAndOutOfRangeGivesOne) {
  for (const auto& [word, perLine] : std::vector<std::pair<int32_t, int32_t>>{
           {0x103, 3}, {10, 10}, {0, 1}, {11, 1}, {0x1FF, 1}}) {
    pb.engine.Settings.PageListZoom = word;
    TPageSelectF list;
    EXPECT_EQ(list.PerLine, perLine) << word;
  }
}

TEST_F(PageListTest, ZoomStepsStopAtOneAndTenAndStoreTheWordWithTheVisibleBit) {
  TPageSelectF& list = Show();
  // The fixture stored 3; showing the window alone adds the visible bit 0x100.
  EXPECT_EQ(pb.engine.Settings.PageListZoom, 0x103);
  // Twelve clicks are more than the 7 steps from 3 to 10, and below more than the 9 back to 1, so
  // both limits are hit repeatedly. Zooming out means more thumbnails per line.
  for (int i = 0; i < 12; ++i) list.ZoomOutBtn->click();
  EXPECT_EQ(list.PerLine, 10);
  EXPECT_EQ(pb.engine.Settings.PageListZoom, 0x10A);
  for (int i = 0; i < 12; ++i) list.ZoomInBtn->click();
  EXPECT_EQ(list.PerLine, 1);
  EXPECT_EQ(pb.engine.Settings.PageListZoom, 0x101);
  // Closing drops the visible bit and keeps the zoom, so 0x101 becomes 1.
  list.CloseBtn->click();
  EXPECT_FALSE(list.isVisible());
  EXPECT_EQ(pb.engine.Settings.PageListZoom, 1);
}

// --- Bounds ---

TEST_F(PageListTest, BoundsOffEveryMonitorOpenA600By200WindowCentredOnTheBoard) {
  // The left edge at 2000 lies beyond the single monitor's 1280. The board's centre is (500, 400),
  // so a 600 x 200 window starts at (200, 300). The minimum width then widens it to 614 without
  // centring it again.
  pb.engine.Settings.PageListRect = {2000, 100, 2614, 316};
  shell.boardRect = {100, 100, 900, 700};
  TPageSelectF& list = Show();
  // The window keeps its minimum width.
  EXPECT_EQ(list.geometry(), QRect(200, 300, 614, 200));
}

TEST_F(PageListTest, StoredBoundsOnASecondMonitorAreKept) {
  // The second monitor covers 1280 to 2560, so the stored left edge of 1300 is now on a screen and
  // the bounds are used unchanged.
  shell.workAreas.push_back({1280, 0, 2560, 1024});
  pb.engine.Settings.PageListRect = {1300, 50, 1914, 266};
  TPageSelectF& list = Show();
  EXPECT_EQ(list.geometry(), QRect(1300, 50, 614, 216));
}

TEST_F(PageListTest, MovingTheWindowStoresItsBoundsOnlyWhileTheRunLoopRuns) {
  TPageSelectF& list = Show();
  list.setGeometry(50, 60, 614, 216);
  // The move reaches the window as an event, so the events have to be processed before the
  // settings are read. The run loop is not marked as running yet, and the stored bounds stay as
  // they were.
  QApplication::processEvents();
  EXPECT_EQ(pb.engine.Settings.PageListRect, (TRect{0, 0, 614, 216}));
  pb.services.run.running = true;
  list.setGeometry(70, 80, 614, 216);
  QApplication::processEvents();
  // Stored as edges and not as a size: 70 + 614 = 684 and 80 + 216 = 296.
  EXPECT_EQ(pb.engine.Settings.PageListRect, (TRect{70, 80, 684, 296}));
}

// --- Refresh ---

TEST_F(PageListTest, TheCurrentPageIsRenderedFirstThenTheFollowingOnesWrappingAround) {
  pb.board->GoToPagePos(nullptr, -1, 2);
  TPageSelectF& list = Show();
  // Page -1 marks all pages, so the order returned is the complete one and not a remainder of
  // earlier steps.
  list.InvalidatePage(-1);
  EXPECT_EQ(RefreshAll(list), (std::vector<int32_t>{2, 3, 4, 0, 1}));
  EXPECT_FALSE(list.RefreshPending);
  for (int32_t p = 0; p < 5; ++p) {
    ASSERT_NE(list.Thumbnails[static_cast<size_t>(p)], nullptr);
    const TImg& thumb = *list.Thumbnails[static_cast<size_t>(p)];
    EXPECT_EQ(thumb.width(), list.ThumbWidth);
    EXPECT_EQ(thumb.GetPixel(2, 2), kPageColours[p]) << p;
  }
}

TEST_F(PageListTest, AHeldBoardButtonAndHalfASecondAfterItsReleaseHoldTheRefresh) {
  TPageSelectF& list = Show();
  list.InvalidatePage(-1);
  // Everything is rendered first, so that the flag of page 3 alone shows whether a step was held
  // back.
  RefreshAll(list);
  list.InvalidatePage(3);
  shell.held = true;
  DocfilesService().RefreshPageListStep();
  EXPECT_TRUE(list.DirtyFlags[3]);
  shell.held = false;
  // The release is set to the present tick. At 499 ms the step still does nothing, and at exactly
  // 500 ms it renders.
  shell.releaseTick = TickCount();
  clock.Advance(499);
  DocfilesService().RefreshPageListStep();
  EXPECT_TRUE(list.DirtyFlags[3]);
  clock.Advance(1);
  DocfilesService().RefreshPageListStep();
  EXPECT_FALSE(list.DirtyFlags[3]);
}

TEST_F(PageListTest, ADropRendersAtOnceDespiteAHeldButton) {
  TPageSelectF& list = Show();
  list.InvalidatePage(-1);
  RefreshAll(list);
  list.InvalidatePage(1);
  shell.held = true;
  // The flag overrides the held button for one step, which also clears it. Left set, it would let
  // later refreshes through while the user is drawing.
  list.RefreshAtOnce = true;
  DocfilesService().RefreshPageListStep();
  EXPECT_FALSE(list.DirtyFlags[1]);
  EXPECT_FALSE(list.RefreshAtOnce);
}

TEST_F(PageListTest, ARepaintedPictureShowsInItsThumbnail) {
  TPageSelectF& list = Show();
  list.InvalidatePage(-1);
  RefreshAll(list);
  TImg blue(pb.board->width, pb.board->height);
  blue.Fill(0xFF0000FF);
  dynamic_cast<TImageObjData&>(*covers[4]->kindData).SetPageImage(-1, &blue, nullptr);
  // The notice is sent by the test. The cover stands on page 4 alone, so just that one thumbnail
  // may be rendered again.
  DocfilesService().InvalidatePartPages(*covers[4], -1);
  EXPECT_EQ(RefreshAll(list), std::vector<int32_t>{4});
  EXPECT_EQ(list.Thumbnails[4]->GetPixel(5, 5), 0xFF0000FFu);
}

// --- Notices: which pages they mark ---

TEST_F(PageListTest, NoticesMarkThePagesTheyConcern) {
  TPageSelectF& list = Show();
  // A part on pages 1 and 3 only.
  TObj& both = *TObj::CreateChild(*pb.board, "Both", kindPicture, 1);
  both.EnsurePlacement(3);
  // Returns the marked pages and clears the marks, so that each case below starts from a clean
  // list.
  const auto marked = [&] {
    std::vector<int32_t> pages;
    for (size_t p = 0; p < list.DirtyFlags.size(); ++p)
      if (list.DirtyFlags[p]) pages.push_back(static_cast<int32_t>(p));
    list.DirtyFlags.assign(list.DirtyFlags.size(), 0);
    list.FullRepaintPending = false;
    return pages;
  };
  // Marks everything once and discards the result, which leaves clean flags for all pages before
  // the first case.
  list.InvalidatePage(-1);
  marked();
  struct Case {
    const char* notice;
    std::function<void()> send;
    std::vector<int32_t> pages;
  };
  // For a part, a change of its image marks the board pages it stands on, 1 and 3, whatever page
  // of its own changed. For the board the number is the board page itself. A board property marks
  // the current page 0, while code 131 marks none.
  const std::vector<Case> cases = {
      {"ink of page 2", [&] { files.InvalidatePage(2); }, {2}},
      {"board image of page 4", [&] { files.InvalidatePartPages(*pb.board, 4); }, {4}},
      {"part image", [&] { files.InvalidatePartPages(both, 0); }, {1, 3}},
      {"part off page 3", [&] { files.InvalidatePartPage(both, 3); }, {3}},
      {"part off every page", [&] { files.InvalidatePartPage(both, -1); }, {1, 3}},
      {"board data", [&] { files.InvalidateObject(*pb.board, "x"); }, {0, 1, 2, 3, 4}},
      {"part data", [&] { files.InvalidateObject(both, "x"); }, {1, 3}},
      {"parts added and removed", [&] { files.InvalidateParts(&both, nullptr); }, {1, 3}},
      {"board property", [&] { files.PropertyChanged(*pb.board, 5); }, {0}},
      {"board page position", [&] { files.PropertyChanged(*pb.board, 131); }, {}},
      {"part property", [&] { files.PropertyChanged(both, 5); }, {1, 3}},
  };
  for (const Case& c : cases) {
    c.send();
    EXPECT_EQ(marked(), c.pages) << c.notice;
  }
  // Sent again because the helper clears the repaint flag. A change of page position alters no
  // thumbnail, but the window still has to be painted anew.
  files.PropertyChanged(*pb.board, 131);
  EXPECT_TRUE(list.FullRepaintPending);
  EXPECT_TRUE(list.RefreshPending);
}

// --- Thumbnails kept by page ID ---

TEST_F(PageListTest, AddedDeletedAndMovedPagesKeepTheOtherThumbnails) {
  TPageSelectF& list = Show();
  list.InvalidatePage(-1);
  RefreshAll(list);
  // The addresses are kept, not the pictures. Finding the same address at another index proves
  // that a thumbnail moved with its page and was not rendered again.
  std::vector<const TImg*> cached;
  for (auto& t : list.Thumbnails) cached.push_back(t.get());

  pb.board->GoToPagePos(nullptr, -1, 1);
  list.AddNewPageBtn->click();  // a new page 2
  ASSERT_EQ(pb.board->PageCount(), 6);
  // The new page has an ID but no thumbnail yet, and the old pages 2 to 4 have moved up to 3 to 5.
  EXPECT_EQ(list.Thumbnails[2], nullptr);
  EXPECT_EQ(list.PageIds[2], pb.board->GetPageId(2));
  EXPECT_EQ(list.Thumbnails[3].get(), cached[2]);
  EXPECT_EQ(list.Thumbnails[5].get(), cached[4]);

  list.DeletePageBtn->click();  // the new page again
  ASSERT_EQ(pb.board->PageCount(), 5);
  for (int32_t p = 0; p < 5; ++p) EXPECT_EQ(list.Thumbnails[static_cast<size_t>(p)].get(), cached[p]) << p;

  pb.board->GoToPagePos(nullptr, -1, 3);
  list.MoveToPrvBtn->click();  // page 3 before page 2
  EXPECT_EQ(list.Thumbnails[2].get(), cached[3]);
  EXPECT_EQ(list.Thumbnails[3].get(), cached[2]);
  for (int32_t p = 0; p < 5; ++p) EXPECT_EQ(list.PageIds[static_cast<size_t>(p)], pb.board->GetPageId(p));
  EXPECT_TRUE(list.FullRepaintPending);
}

TEST_F(PageListTest, DeletingTheOnlyEntryKeepsOneMarkedEntryForPageZero) {
  TPageSelectF& list = Show();
  // After clearing, asking for page 0 leaves the list with a single entry. The notice below then
  // reports that entry's ID as gone with no new one in its place, though the board itself is
  // unchanged.
  list.ClearThumbnails();
  list.GetThumbnail(0);
  const int32_t id = list.PageIds[0];
  list.PageListChanged(*pb.board, id, kNoPageId);
  ASSERT_EQ(list.PageIds.size(), 1u);
  EXPECT_TRUE(list.DirtyFlags[0]);
  EXPECT_EQ(list.PageIds[0], id);  // the board still has five pages: the ID is not renewed
}

// --- Pointer ---

TEST_F(PageListTest, AClickGoesToThePageAndOnTheEmptyCellsAppendsAPage) {
  TPageSelectF& list = Show();
  list.LayoutGrid(true);
  Click(list, CellCentre(list, 4));
  EXPECT_EQ(pb.board->pageIndex, 4);
  // The board has pages 0 to 4, so cell 5 is the first empty one. A click there appends a page and
  // goes to it.
  Click(list, CellCentre(list, 5));
  EXPECT_EQ(pb.board->PageCount(), 6);
  EXPECT_EQ(pb.board->pageIndex, 5);
}

TEST_F(PageListTest, ADragOfMoreThan32PixelsScrollsAndSnapsToWholeLinesInsteadOfClicking) {
  pb.engine.Settings.PageListZoom = 1;
  TPageSelectF& list = Show();
  list.LayoutGrid(true);
  // A line is one thumbnail and 4 pixels of gap, which is 214 + 4 = 218 in this window.
  const int32_t pitch = list.ThumbWidth + 4;
  // 32 pixels: still a click on page 0.
  list.FormMouseDown(300, 80);
  list.FormMouseMove(268, 80);
  EXPECT_EQ(list.ScrollPos, 0);
  // Further left: the grid follows at twice the distance.
  list.FormMouseMove(200, 80);
  // The distance counts from the press and not from the 32-pixel threshold: 300 - 200 = 100,
  // doubled to 200.
  EXPECT_EQ(list.ScrollPos, 200);
  list.FormMouseUp();
  // Releasing rounds to the nearest line: (200 + 109) / 218 is 1, so the position becomes 218. The
  // page stays at 0 because a drag is not a click.
  EXPECT_EQ(list.ScrollPos, pitch * ((200 + pitch / 2) / pitch));
  EXPECT_EQ(pb.board->pageIndex, 0);
  // Dragging right scrolls back, never below 0; a long drag stops one line past the last page.
  list.FormMouseDown(100, 80);
  list.FormMouseMove(400, 80);
  EXPECT_EQ(list.ScrollPos, 0);
  list.FormMouseUp();
  list.FormMouseDown(600, 80);
  list.FormMouseMove(0, 80);
  // 600 pixels doubled would be 1200, beyond the limit of 5 * 218 = 1090.
  EXPECT_EQ(list.ScrollPos, 5 * pitch);
  list.FormMouseUp();
}

TEST_F(PageListTest, DraggingTheViewFrameOfAZoomedBoardPansTheViewInsideTheBoard) {
  // The view shows 20 x 15 of the 40 x 30 board, so its frame is smaller than the cell and can be
  // dragged by its middle.
  pb.engine.Board = std::make_unique<TImg>(40, 30);
  pb.engine.ViewRect = {10, 5, 30, 20};
  TPageSelectF& list = Show();
  list.LayoutGrid(true);
  const TRect frame = list.GetViewFrameRect();
  const int32_t x = (frame.left + frame.right) / 2, y = (frame.top + frame.bottom) / 2;
  list.FormMouseDown(x, y);
  EXPECT_EQ(list.DragMode, 2);
  // Within this range 9 * 40 / ThumbWidth lies between 5.0 and 5.45 and is cut to 5. Outside it
  // the expected rectangle would be wrong for reasons of layout.
  ASSERT_GE(list.ThumbWidth, 66);
  ASSERT_LE(list.ThumbWidth, 72);
  list.FormMouseMove(x + 9, y);  // 9 * 40 / ThumbWidth: 5 board pixels right
  EXPECT_TRUE(pb.engine.ViewRequested);
  EXPECT_EQ(pb.engine.RequestedViewRect, (TRect{15, 5, 35, 20}));
  // A whole thumbnail width is 40 board pixels. The 20-wide view can go no further than 20 to 40
  // and keeps its size at the edge.
  list.FormMouseMove(x + list.ThumbWidth, y);  // far right: against the board's right edge
  EXPECT_EQ(pb.engine.RequestedViewRect, (TRect{20, 5, 40, 20}));
  list.FormMouseUp();
  EXPECT_EQ(list.ScrollPos, 0);
  EXPECT_EQ(list.DragMode, 0);
}

TEST_F(PageListTest, AnUnzoomedFrameIsTheWholeCellAndAPressOnItScrollsOrClicks) {
  pb.engine.Board = std::make_unique<TImg>(40, 30);
  pb.engine.ViewRect = {0, 0, 40, 30};
  TPageSelectF& list = Show();
  list.LayoutGrid(true);
  // With the whole board in view there is nothing to pan, so the press must start mode 1,
  // scrolling, and not mode 2.
  EXPECT_EQ(list.GetViewFrameRect(), list.CellRect(0));
  list.FormMouseDown(CellCentre(list, 0).x(), CellCentre(list, 0).y());
  EXPECT_EQ(list.DragMode, 1);
  list.FormMouseUp();
}

// --- Buttons ---

TEST_F(PageListTest, ThePageButtonsRunThePageCommands) {
  TPageSelectF& list = Show();
  pb.board->GoToPagePos(nullptr, -1, 2);
  // The copy goes in after page 2 and becomes current at 3. Moving it on takes it to 4, and the
  // current index follows.
  list.AddSamePageBtn->click();
  EXPECT_EQ(pb.board->PageCount(), 6);
  EXPECT_EQ(pb.board->pageIndex, 3);
  list.MoveToNextBtn->click();
  EXPECT_EQ(pb.board->pageIndex, 4);
  list.MoveToPage0Btn->click();
  EXPECT_EQ(pb.board->pageIndex, 0);
  list.DeletePageBtn->click();
  EXPECT_EQ(pb.board->PageCount(), 5);
}

// --- Painting ---

TEST_F(PageListTest, PaintingDrawsThumbnailsEmptyCellsNumbersAndTheCurrentFrame) {
  TPageSelectF& list = Show();
  list.InvalidatePage(-1);
  RefreshAll(list);
  // The image covers the whole window, so the cell rectangles can be used as pixel positions in
  // it.
  const std::unique_ptr<TImg> image = list.PaintRect({0, 0, list.width(), list.height()});
  ASSERT_NE(image, nullptr);
  const TRect empty = list.CellRect(5);
  EXPECT_EQ(image->GetPixel(empty.right - 3, empty.bottom - 3), 0xFFE0E0E0u);
  const TRect four = list.CellRect(4);
  EXPECT_EQ(image->GetPixel(four.left + 2, four.top + 2), kPageColours[4]);
  EXPECT_EQ(image->GetPixel(four.left - 1, four.top + 10), 0xFF000000u);
  // The current page's frame is blue on the cell's edge (the view is the whole board).
  const TRect zero = list.CellRect(0);
  EXPECT_EQ(image->GetPixel(zero.right - 1, zero.bottom - 10), 0xFF0000FFu);
  EXPECT_EQ(list.windowTitle().toStdString(), "ページ一覧 (0/5) ");
  // The title is rebuilt by painting, even for a small area, and shows a position between two
  // pages with its fraction.
  pb.board->pagePos = 2.5;
  list.PaintRect({0, 0, 10, 10});
  EXPECT_EQ(list.windowTitle().toStdString(), "ページ一覧 (2.5/5) ");
}

// --- Drops and keys ---

TEST_F(PageListTest, FilesDroppedOnACellAreAimedAtThatPage) {
  TPageSelectF& list = Show();
  list.LayoutGrid(true);
  const QPoint at = list.mapToGlobal(CellCentre(list, 3));
  // The pointer is given in screen coordinates, since the window is found under it when the drop
  // is aimed, apart from the drop event itself.
  shell.pointer = {at.x(), at.y()};
  list.DropFiles({"/tmp/photo.png"});
  EXPECT_EQ(shell.posted, std::vector<int32_t>{11});
  EXPECT_EQ(Drops().PendingDropList, std::vector<std::string>{"/tmp/photo.png"});
  // The posted command is just recorded by the shell, so the test runs the aiming step itself. It
  // finds the cell from the pointer, not from the file list.
  SetDropPoint(DropForm::PageList);
  EXPECT_EQ(Drops().DropTargetPage, 3);
  EXPECT_EQ(Drops().DropTarget, pb.board.get());
  // The cell's centre is the page's centre.
  EXPECT_LE(std::abs(Drops().DropPointX), 1);
  EXPECT_LE(std::abs(Drops().DropPointY), 1);
  // The drop list is shared by the whole process and would otherwise reach the next test.
  Drops().PendingDropList.clear();
}

// What a drop offers becomes the drop list's items in their fixed order, each only when present; files
// are a shell drop. Links, texts and pictures are taken only when the board window takes them.
TEST_F(PageListTest, DroppedLinksTextsAndPicturesBecomeTheDropListsItems) {
  TPageSelectF& list = Show();
  QImage picture(24, 16, QImage::Format_RGB32);
  picture.fill(0xCC3300);
  const struct {
    const char* what;
    std::function<void(QMimeData&)> offer;
    bool boardTakesOle;
    std::vector<std::string> items;
    bool bitmap;
  } cases[] = {
      {"text", [](QMimeData& m) { m.setText("Hello"); }, true, {"*3Hello"}, false},
      {"picture", [&](QMimeData& m) { m.setImageData(picture); }, true, {"*2"}, true},
      {"link with its title and text",
       [](QMimeData& m) {
         m.setUrls({QUrl("http://example.test/page")});
         const QString moz = QStringLiteral("http://example.test/page\nThe page");
         // This format is UTF-16 with the address and the title on separate lines, so the byte
         // count is twice the number of code units.
         m.setData("text/x-moz-url", QByteArray(reinterpret_cast<const char*>(moz.utf16()), moz.size() * 2));
         m.setText("words");
       },
       true,
       {"*1http://example.test/page", "*2The page", "*3words"},
       false},
      {"text with a picture",
       [&](QMimeData& m) {
         m.setText("caption");
         m.setImageData(picture);
       },
       true,
       {"*3caption", "*2"},
       true},
      {"file",
       [](QMimeData& m) { m.setUrls({QUrl::fromLocalFile("/tmp/photo.png")}); },
       false,
       {"/tmp/photo.png"},
       false},
      {"text refused", [](QMimeData& m) { m.setText("Hello"); }, false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shell.acceptsOle = c.boardTakesOle;
    shell.posted.clear();
    // The leftover entry shows both outcomes: an accepted drop replaces the list, and a refused
    // one leaves it as it was.
    Drops().PendingDropList = {"left over"};
    QMimeData data;
    c.offer(data);
    // As the desktop delivers it: the drag enters, then drops.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &drop);
    if (c.items.empty()) {
      EXPECT_TRUE(shell.posted.empty());
      EXPECT_EQ(Drops().PendingDropList, std::vector<std::string>{"left over"});
      continue;
    }
    EXPECT_EQ(shell.posted, std::vector<int32_t>{11});
    EXPECT_EQ(Drops().PendingDropList, c.items);
    // A bare "*2" stands for a picture, whose pixels travel in DropBitmap. With a link, "*2" is
    // followed by the title and no bitmap is set.
    EXPECT_EQ(Drops().DropBitmap != nullptr, c.bitmap);
    if (c.bitmap && Drops().DropBitmap) EXPECT_EQ(Drops().DropBitmap->width(), 24);
    EXPECT_EQ(Drops().PendingInsertMode, 0);
  }
  Drops().PendingDropList.clear();
  Drops().DropBitmap.reset();
}

// A click turns the page as a played page turns (a sound that plays on goes on); the board's playback
// is as it was afterwards.
TEST_F(PageListTest, AClickTurnsThePageWithThePlaybackFlagHeld) {
  class PlaybackWatch final : public BoardDocfilesServices {
   public:
    explicit PlaybackWatch(TObj& board) : board_(board) {}
    // Notes the board's playback flag at the moment of each notice, which is while the page is
    // turning, and then passes the notice on so that the list still reacts.
    void PropertyChanged(TObj& part, int32_t code) override {
      if (&part == &board_) seen.push_back(board_.anim.playing);
      BoardDocfilesServices::PropertyChanged(part, code);
    }
    std::vector<int> seen;

   private:
    TObj& board_;
  } watch(*pb.board);
  // Takes the place of the fixture's service for this test. It is declared after the watch, so the
  // slot is released before the object it points to.
  const platform::ScopedService<DocfilesSlot, DocfilesServices> watchSlot{&watch};
  TPageSelectF& list = Show();
  list.LayoutGrid(true);
  pb.board->anim.playing = 0;
  Click(list, CellCentre(list, 2));
  ASSERT_EQ(pb.board->pageIndex, 2);
  // Without a notice the comparison below would match two empty lists and prove nothing.
  ASSERT_FALSE(watch.seen.empty());
  EXPECT_EQ(watch.seen, std::vector<int>(watch.seen.size(), 1));
  EXPECT_EQ(pb.board->anim.playing, 0);
}

TEST_F(PageListTest, KeysGoToTheBoardWindow) {
  TPageSelectF& list = Show();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(&list, &press);
  // Qt's key is translated to the Windows virtual-key code, in which the right arrow is 0x27.
  EXPECT_EQ(shell.keys, std::vector<uint16_t>{0x27});
}

// A picture file dropped on the page list: board command 11 puts it into the page under the cursor.
class PageListFileDropTest : public ::testing::Test, public testing::Dropboard {
 protected:
  PageListFileDropTest() {
    while (board->PageCount() < 5) board->InsertPage(board->PageCount(), "", -1);
  }
  // The window must be freed while the service slot below and the board of the base class still
  // exist.
  ~PageListFileDropTest() override { FreePageSelectF(); }

  BoardDocfilesServices files;
  platform::ScopedService<DocfilesSlot, DocfilesServices> filesSlot{&files};
};

TEST_F(PageListFileDropTest, AFileDroppedOnACellGoesIntoThatPageAtThePointUnderTheCursor) {
  DocfilesService().ShowPageList();
  TPageSelectF& list = *PageSelectF();
  list.LayoutGrid(true);
  const TRect cell = list.CellRect(3);
  // A cell scrolled out of the window could not be under the cursor, so the test requires it to be
  // at least partly visible.
  ASSERT_FALSE(Intersect(cell, TRect{0, 0, list.width(), list.height()}).IsEmpty());
  // A quarter across the cell, half way down: 32 board pixels left of the page's centre.
  const QPoint at = list.mapToGlobal(QPoint(cell.left + cell.Width() / 4, cell.top + cell.Height() / 2));
  shell.pointer = {at.x(), at.y()};
  // The drop list as the page list's drop leaves it for board command 11 (the posting is tested above).
  Drops().PendingDropList = {PictureFile("photo.png")};
  // Runs the drop without the posted command. The part is named after the file without its
  // extension and gets its placement on page 3, although page 3 is not the current one.
  OpenDroppedFiles(DropForm::PageList);
  ASSERT_EQ(ChildNames(), std::vector<std::string>{"photo"});
  const Placement* placement = board->children[0]->GetPlacement(3);
  ASSERT_NE(placement, nullptr);
  EXPECT_NEAR(placement->x, -32, 1);
  EXPECT_NEAR(placement->y, 0, 1);
  EXPECT_EQ(board->PageCount(), 5);
  // The page is marked and the next step may render it at once, so the dropped picture shows
  // without waiting for a button release.
  EXPECT_TRUE(list.DirtyFlags[3]);
  EXPECT_TRUE(list.RefreshAtOnce);
}

// A link, a text or a picture dropped on a cell goes into that page as a part, at the point under the
// cursor; the drop's other items describe the same thing and add nothing.
TEST_F(PageListFileDropTest, ALinkATextOrAPictureDroppedOnACellGoesIntoThatPage) {
  DocfilesService().ShowPageList();
  TPageSelectF& list = *PageSelectF();
  list.LayoutGrid(true);
  const TRect cell = list.CellRect(3);
  const QPoint at = list.mapToGlobal(QPoint(cell.left + cell.Width() / 4, cell.top + cell.Height() / 2));
  shell.pointer = {at.x(), at.y()};
  const struct {
    const char* what;
    std::vector<std::string> items;
    bool bitmap;
    const char* name;
    // The expected width of the part, or -1 where it depends on the content and is not checked.
    int32_t width;
  } cases[] = {
      {"text", {"*3Hello"}, false, "Text", -1},
      {"picture", {"*2"}, true, "Image", 24},
      {"link and its text", {"*1http://example.test/page", "*3http://example.test/page"}, false, "Link", -1},
      {"text before a picture", {"*3caption", "*2"}, true, "Text", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    while (!board->children.empty()) board->children.back()->RemoveFromPage(-1, nullptr);
    Drops().PendingDropList = c.items;
    if (c.bitmap) {
      Drops().DropBitmap = std::make_unique<TImg>(24, 16);
      Drops().DropBitmap->Fill(0xFFCC3300);
    }
    OpenDroppedFiles(DropForm::PageList);
    // The first item decides the kind of part: the link wins over its text, and the text over the
    // picture after it. A second part would make this list longer.
    ASSERT_EQ(ChildNames(), std::vector<std::string>{c.name});
    TObj& part = *board->children[0];
    if (c.width > 0) EXPECT_EQ(part.width, c.width);
    // The two characters of the item's mark are cut off, so "*3Hello" gives "Hello".
    if (std::string(c.name) == "Text") EXPECT_EQ(part.text, c.items[0].substr(2));
    const Placement* placement = part.GetPlacement(3);
    ASSERT_NE(placement, nullptr);
    EXPECT_NEAR(placement->x, -32, 1);
    // Both the list and the bitmap are used up, even when the bitmap was not inserted. A leftover
    // would otherwise join the next drop.
    EXPECT_TRUE(Drops().PendingDropList.empty());
    EXPECT_EQ(Drops().DropBitmap, nullptr);
  }
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(board->PageCount(), 5);
}

}  // namespace
}  // namespace quillory::pageselect_test
