// See-through boards on a faked desktop: the layered window, its picture and input region, desktop
// captures and their refresh on the test clock, "$TrImage" parts, page display modes 0 to 3, clicks
// through the board, the task bar and the player's differences.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "dialogs/Services.h"
#include "parts/Imageobj.h"
#include "platform/Uihost.h"
#include "run/Printform.h"
#include "run/Printlines.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Boardsettings.h"
#include "whiteboard/Krexe.h"

namespace quillory::seethrough_test {
namespace {

// Runs a real board window against a recording UI host and a hand-driven clock, so what the window
// does to the desktop can be read back as plain values. The fixture shows a 64 x 48 board on a
// monitor of the same size painted in one colour; tests then layer the window, present small
// composed pictures or freeze the desktop, and check the bitmap, the input region, the grabbed
// areas and the page's placements. The engine behind ExeDM() and the mode flags are global, so the
// fixture saves and restores them. A desktop page has to be entered before anything can be
// presented or captured.
constexpr int32_t kWidth = 64, kHeight = 48;
// Written without an alpha byte, as screen pixels are; captured pictures hold it opaque, which is
// why expectations add 0xFF000000.
constexpr uint32_t kDesktop = 0x336699;
constexpr uint8_t kArrow = 4, kPen = 5;

// Shared ground for the tests: the board window, its root object and the recorded desktop. The
// saved flags and settings cover what the tests change in globals, so a test that changes other
// engine state has to put it back itself.
class SeeThroughTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    // Both copies are taken before anything below touches the globals, and derived fixtures rely
    // on this when they change flags after calling this method.
    savedFlags_ = ModeFlags();
    savedSettings_ = ExeDM()->Settings;
    // The second rectangle is the work area: it ends 8 rows above the monitor's bottom, so
    // full-screen and work-area sizes differ (48 against 40 rows) and cannot be mistaken for each
    // other.
    ui.monitors = {{{0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight - 8}}};
    ui.screenWidth = kWidth;
    ui.screenPixels.assign(static_cast<size_t>(kWidth) * kHeight, kDesktop);
    window = std::make_unique<TMainForRunF>();
    // ShowRoot takes over the object and returns a plain pointer. The helpers read pages through
    // it, so a test that shows another board must assign it again.
    root = testing::ShowRoot(*window, TObj::CreateRoot("Board", kindControl));
    root->width = kWidth;
    root->height = kHeight;
    window->setGeometry(0, 0, kWidth, kHeight);
    ExeDM()->StartBoard(root);
    // Starting with the pen makes the tool change on entering layered mode visible: a see-through
    // window switches to the arrow, the player keeps the pen.
    ExeDM()->SwitchTool(kPen);
  }
  void TearDown() override {
    // The window goes first, so its closing still runs under the test's settings and flags.
    window.reset();
    ExeDM()->Settings = savedSettings_;
    ModeFlags() = savedFlags_;
  }

  // Shown: only a window on the screen is taken out of a screen capture.
  void EnterDesktopPage() {
    root->SetPageWindowMode(1, nullptr);
    window->show();
    window->SetLayeredMode(true);
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_FALSE(window->LayeredBitmap.isNull());
  }
  // A layered page whose parts show fully opaque (the camera's): what lies under them is not seen.
  void EnterOpaquePartsPage() {
    EnterDesktopPage();
    // The mode is changed after the window is layered, because choosing mode 3 through
    // SetPageDisplayMode does not layer a window by itself.
    root->SetPageWindowMode(3, nullptr);
  }
  uint32_t Layered(int32_t x, int32_t y) const {
    // Reads the stored premultiplied value directly. The bitmap must exist and (x, y) must lie
    // inside it, as nothing is checked here.
    return reinterpret_cast<const uint32_t*>(window->LayeredBitmap.constScanLine(y))[x];
  }
  // A composed board: transparent but for an opaque block of 10 x 10 at (left, 5).
  void PresentBlock(uint32_t colour = 0xFF204060, int32_t left = 5) {
    // Rows 5 to 14 and columns left to left + 9 are filled, so with the default the point (6, 6)
    // is inside and (30, 30) is empty. A left of up to 54 still fits the 64 columns.
    TImg image(kWidth, kHeight);
    image.Fill(0);
    for (int32_t y = 5; y < 15; ++y)
      for (int32_t x = left; x < left + 10; ++x) image.Row(y)[x] = colour;
    window->PresentLayeredImage(image, {0, 0, kWidth, kHeight});
  }
  // Counts placements by name prefix, so a name that continues after "$TrImage" counts too. A page
  // without a list gives 0.
  int32_t CapturedParts(int32_t page) const {
    int32_t count = 0;
    if (const PlacementList* list = root->PageList(page))
      for (const auto& placement : *list)
        if (placement->part != nullptr && placement->part->name.rfind("$TrImage", 0) == 0) ++count;
    return count;
  }

  // The clock and the UI host are declared ahead of the window, so they are built before it and
  // destroyed after it.
  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  std::unique_ptr<TMainForRunF> window;
  TObj* root = nullptr;

 private:
  BoardModeFlags savedFlags_;
  BoardSettings savedSettings_;
};

// The window fills the monitor's 48 rows while BoardRect stops at the work area's 40. Leaving
// layered mode has to undo the bitmap, the translucency and the input region together.
TEST_F(SeeThroughTest, TheLayeredWindowCoversItsMonitorOnTopAndTranslucent) {
  EnterDesktopPage();
  EXPECT_TRUE(window->LayeredBoard);
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(window->geometry(), QRect(0, 0, kWidth, kHeight));
  EXPECT_EQ(window->LayeredBitmap.size(), QSize(kWidth, kHeight));
  EXPECT_EQ(window->LayeredBitmap.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(window->BoardRect, (TRect{0, 0, kWidth, kHeight - 8})) << "the work area";
  EXPECT_EQ(ExeDM()->Tool, kArrow);
  EXPECT_FALSE(window->LayeredCapture) << "with the arrow, clicks pass the empty board";

  window->SetLayeredMode(false);
  EXPECT_FALSE(window->LayeredBoard);
  EXPECT_TRUE(window->LayeredBitmap.isNull());
  EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(window->LayeredInputRegionShown.isEmpty());
}

TEST_F(SeeThroughTest, EnteringTheLayeredWindowHidesTheToolWindows) {
  TObj* note = TObj::CreateChild(*root, "Note", kindPicture, -1);
  DialogsService().ShowAnimEdit(*note);
  DialogsService().HintEditSetPart(*note);
  DialogsService().ShowFindObj(true);
  TPrintF messages;
  messages.show();
  PrintWindow* const before = InstallPrintForm(&messages);
  std::vector<QWidget*> shown;
  // Collected before the board is layered, since afterwards the hidden forms could no longer be
  // told from forms that were never open. The print form is the fourth, next to the three dialogs.
  for (QWidget* form : QApplication::topLevelWidgets())
    if (form != window.get() && form->isVisible()) shown.push_back(form);
  EXPECT_GE(shown.size(), 4u) << "the four tool windows are up";
  EnterDesktopPage();
  for (QWidget* form : shown)
    EXPECT_FALSE(form->isVisible()) << form->metaObject()->className() << " stands between user and desktop";
  // The print form is a local of this test, so the earlier one is put back before it is destroyed.
  InstallPrintForm(before);
}

// The block is presented once; switching the tool alone has to redo both the input region and the
// empty pixels. With the pen, an empty pixel holds HitPixelLow, and with the arrow it returns to
// 0.
TEST_F(SeeThroughTest, TheInputRegionFollowsTheTool) {
  EnterDesktopPage();
  PresentBlock();
  EXPECT_EQ(window->LayeredInputRegionShown, QRegion(5, 5, 10, 10)) << "only the board's parts take clicks";
  ExeDM()->SwitchTool(kPen);
  EXPECT_TRUE(window->LayeredCapture);
  EXPECT_EQ(window->LayeredInputRegionShown, QRegion(0, 0, kWidth, kHeight - 8)) << "the pen takes the board";
  EXPECT_EQ(Layered(30, 30), window->HitPixelLow);
  ExeDM()->SwitchTool(kArrow);
  EXPECT_EQ(window->LayeredInputRegionShown, QRegion(5, 5, 10, 10));
  EXPECT_EQ(Layered(30, 30), 0u);
}

TEST_F(SeeThroughTest, ADesktopPageLetsATraceOfTheDesktopThroughUntilItsBackgroundIsFrozen) {
  EnterDesktopPage();
  PresentBlock(0xFFFFFFFF);
  // Opaque white is held down to 0xF0 in alpha and colour alike, as premultiplied pixels need: 240
  // of 255, leaving about 6% for the desktop.
  EXPECT_EQ(Layered(6, 6), 0xF0F0F0F0u);
  window->CaptureTransparentBackground(-1, nullptr);
  ASSERT_EQ(CapturedParts(root->pageIndex), 1);
  // The colour differs by one from the first picture, so the value read back cannot be left over
  // from it. With a frozen background on the page it passes unchanged.
  PresentBlock(0xFFFFFFFE);
  EXPECT_EQ(Layered(6, 6), 0xFFFFFFFEu);
}

TEST_F(SeeThroughTest, TheDesktopBehindIsCapturedWithoutTheBoardsOwnPixels) {
  EnterOpaquePartsPage();
  // The block touches the left edge: columns 0 to 9 of rows 5 to 14. In row 8, column 4 has no
  // desktop pixel to its left and stays white, while column 12 lies clear of the block.
  PresentBlock(0xFF204060, 0);
  ASSERT_TRUE(window->CaptureScreenBehind(-1, false));
  ASSERT_FALSE(ui.grabbedAreas.empty());
  EXPECT_EQ(ui.grabbedAreas.back(), (platform::Rect{0, 0, kWidth, kHeight}));
  const TImg& background = *window->BackgroundImage;
  EXPECT_EQ(background.Row(0)[0], 0xFF000000u | kDesktop);
  EXPECT_EQ(background.Row(8)[4], 0xFFFFFFFFu) << "under the board at a row's start nothing is known yet";
  EXPECT_EQ(background.Row(8)[12], 0xFF000000u | kDesktop) << "right of the board";
  // The result tells whether the background picture changed, not whether the screen was grabbed;
  // the grab below still takes place although the call returns false.
  EXPECT_FALSE(window->CaptureScreenBehind(-1, false)) << "nothing changed";

  // The 48 rows are split into eight bands of 6, so band 7 runs from row 42 to row 48.
  EXPECT_FALSE(window->CaptureScreenBehind(7, false));
  EXPECT_EQ(ui.grabbedAreas.back(), (platform::Rect{0, 42, kWidth, kHeight})) << "the last band";
}

TEST_F(SeeThroughTest, UnderTheBoardARowTakesTheDesktopColourLastSeenInIt) {
  EnterOpaquePartsPage();
  // Here the block starts at column 5, so columns 0 to 4 of row 8 show the desktop, and their
  // colour is carried on to the covered column 8.
  PresentBlock();
  ASSERT_TRUE(window->CaptureScreenBehind(-1, false));
  EXPECT_EQ(window->BackgroundImage->Row(8)[8], 0xFF000000u | kDesktop);
}

TEST_F(SeeThroughTest, OtherFormsOverTheBoardAreParkedAndBroughtBack) {
  EnterDesktopPage();
  QWidget other;
  other.setGeometry(10, 10, 20, 20);
  other.show();
  // Taken from the frame after showing, because the window system's frame can shift it from the
  // geometry asked for.
  const int32_t left = other.frameGeometry().left();
  window->HideOtherForms(nullptr, false);
  EXPECT_LT(other.frameGeometry().left(), kParkedLeft);
  window->RestoreOtherForms(nullptr, false);
  EXPECT_EQ(other.frameGeometry().left(), left);
}

TEST_F(SeeThroughTest, NoCaptureWhileNotLayeredOrForABandOfAZoomedView) {
  EXPECT_FALSE(window->CaptureScreenBehind(-1, false));
  EXPECT_TRUE(ui.grabbedAreas.empty());
  EnterDesktopPage();
  TKRExeDM& engine = *ExeDM();
  ASSERT_NE(engine.Board, nullptr);
  // A view smaller than the 64 x 48 board means it is zoomed. A band is then refused before any
  // grab, while -1, the whole window, is still captured.
  engine.ViewRect = {10, 10, 30, 25};
  EXPECT_FALSE(window->CaptureScreenBehind(3, false));
  EXPECT_TRUE(ui.grabbedAreas.empty());
  EXPECT_TRUE(window->CaptureScreenBehind(-1, false)) << "the whole window still";
}

TEST_F(SeeThroughTest, TheRefreshCapturesOneBandEachEighthOfTheInterval) {
  EnterDesktopPage();
  ExeDM()->Settings.BackgroundInterval = 800;
  // Starts the measuring at the test clock's present time. With an interval of 800 ms a step is
  // due after 100, so 99 ms give nothing and one more gives the first capture.
  window->RefreshTick = TickCount();
  clock.Advance(99);
  window->RefreshDesktopBackground();
  EXPECT_TRUE(ui.grabbedAreas.empty()) << "an eighth of 800 ms has not passed";
  clock.Advance(1);
  window->RefreshDesktopBackground();
  ASSERT_EQ(ui.grabbedAreas.size(), 1u);
  EXPECT_EQ(ui.grabbedAreas[0], (platform::Rect{0, 0, kWidth, kHeight})) << "a full capture first";
  // Nine steps go through the eight bands and wrap: band 7 starts at row 42, and the ninth step is
  // back at row 0. With the full capture that makes ten grabs, the number expected at the end.
  for (int32_t band = 0; band < 9; ++band) {
    clock.Advance(100);
    window->RefreshDesktopBackground();
    const int32_t top = (band % 8) * 6;
    EXPECT_EQ(ui.grabbedAreas.back(), (platform::Rect{0, top, kWidth, top + 6})) << "band " << band;
  }
  window->heldButtons = 1;
  clock.Advance(100);
  window->RefreshDesktopBackground();
  EXPECT_EQ(ui.grabbedAreas.size(), 10u) << "not while a button is held on the board";
}

TEST_F(SeeThroughTest, AFrozenBackgroundIsMadeOncePerPageAndStopsTheRefresh) {
  // Made before the freeze, so that the order in the page list shows the frozen picture going in
  // front of existing placements, which is behind them on the board.
  TObj* note = TObj::CreateChild(*root, "Note", kindPicture, -1);
  EnterDesktopPage();
  window->CaptureTransparentBackground(-1, nullptr);
  // The repeated call must find the existing picture and add nothing.
  window->CaptureTransparentBackground(-1, nullptr);
  ASSERT_EQ(CapturedParts(root->pageIndex), 1);
  const PlacementList& page = *root->PageList(root->pageIndex);
  EXPECT_EQ(page.front()->part->name, "$TrImage") << "at the back";
  EXPECT_EQ(page.back()->part, note);
  EXPECT_EQ(page.front()->part->anim.dragFlags & 0x0F, 7);
  EXPECT_DOUBLE_EQ(page.front()->scaleX, 1.0);
  // With false the call answers whether the page has a frozen background; with true, further down,
  // it takes the picture off and returns false.
  EXPECT_TRUE(window->RemoveBackgroundCapture(-1, false));

  const size_t grabs = ui.grabbedAreas.size();
  clock.Advance(1000);
  window->RefreshDesktopBackground();
  // Although 1000 ms have passed, the refresh finds the page frozen, marks that with -2 in
  // RefreshBand and grabs nothing.
  EXPECT_EQ(window->RefreshBand, -2);
  EXPECT_EQ(ui.grabbedAreas.size(), grabs);

  EXPECT_FALSE(window->RemoveBackgroundCapture(-1, true));
  EXPECT_EQ(CapturedParts(root->pageIndex), 0);
  EXPECT_FALSE(window->RemoveBackgroundCapture(-1, false));
}

TEST_F(SeeThroughTest, TheSameDesktopFrozenOnAnotherPageIsStoredOnce) {
  EnterDesktopPage();
  const int32_t first = root->pageIndex;
  // With true, each call freezes the current page and moves on to a new one. Two calls therefore
  // leave first and first + 1 frozen, and the board on first + 2.
  window->SetPageDisplayMode(1, true);
  window->SetPageDisplayMode(1, true);
  ASSERT_EQ(root->pageIndex, first + 2);
  // The frozen picture is expected at the front of the list; a missing or empty page gives null.
  const auto frozenOn = [this](int32_t page) -> TObj* {
    const PlacementList* list = root->PageList(page);
    return list != nullptr && !list->empty() ? list->front()->part : nullptr;
  };
  ASSERT_NE(frozenOn(first), nullptr);
  EXPECT_EQ(frozenOn(first + 1), frozenOn(first)) << "an unchanged desktop reuses the part";
  EXPECT_EQ(CapturedParts(first + 1), 1);
  EXPECT_EQ(frozenOn(first + 1)->GetPlacement(first + 1)->scaleX, frozenOn(first)->scaleX);

  // After this the third freeze cannot match the stored picture. Three frozen pages thus end with
  // two "$TrImage" children under the root.
  ui.screenPixels.assign(ui.screenPixels.size(), 0xFF8800);
  window->SetPageDisplayMode(1, true);
  ASSERT_NE(frozenOn(first + 2), nullptr);
  EXPECT_NE(frozenOn(first + 2), frozenOn(first)) << "a changed desktop is a picture of its own";
  int32_t frozenChildren = 0;
  for (const auto& child : root->children)
    if (child->name.rfind("$TrImage", 0) == 0) ++frozenChildren;
  EXPECT_EQ(frozenChildren, 2);
}

TEST_F(SeeThroughTest, NoFrozenBackgroundForAnOpaquePageOrWithoutTheLayeredWindow) {
  // Three refusals: an opaque page in a normal window, a desktop page in a normal window, and an
  // opaque page in a layered window. Both the page mode and the layering are needed.
  window->CaptureTransparentBackground(-1, nullptr);
  root->SetPageWindowMode(1, nullptr);
  window->CaptureTransparentBackground(-1, nullptr);
  EXPECT_EQ(CapturedParts(root->pageIndex), 0) << "not layered";
  EnterDesktopPage();
  root->SetPageWindowMode(0, nullptr);
  window->CaptureTransparentBackground(-1, nullptr);
  EXPECT_EQ(CapturedParts(root->pageIndex), 0) << "an opaque page";
}

// A root picture part of w x h whose one page is `colour` with the blocks `marks` of `markColour`.
std::unique_ptr<TObj> PictureRoot(const char* name, int32_t w, int32_t h, uint32_t colour,
                                  const std::vector<TRect>& marks = {}, uint32_t markColour = 0) {
  auto part = TObj::CreateRoot(name, kindPicture);
  part->width = w;
  part->height = h;
  TImg picture(w, h);
  picture.Fill(colour);
  // Mark rectangles exclude their right and bottom edges and must lie inside the picture, since
  // pixels are written without a check.
  for (const TRect& mark : marks)
    for (int32_t y = mark.top; y < mark.bottom; ++y)
      for (int32_t x = mark.left; x < mark.right; ++x) picture.Row(y)[x] = markColour;
  KindTable(kindPicture).SetPageImage(*part->kindData, 0, picture, nullptr);
  return part;
}

// Each pixel of `picture` as 'M' when nearer `mark` than `under`, else '.': rows top first.
std::vector<std::string> WhereMarksLie(const TImg& picture, uint32_t mark, uint32_t under) {
  // Sums the differences of the three colour bytes and ignores alpha. For a mark 0xC02020 over
  // 0x336699, a softened pixel 0xB03030 is 48 from the mark and 284 from the ground, so it counts
  // as 'M'. A tie counts as '.'.
  const auto distance = [](uint32_t a, uint32_t b) {
    int32_t sum = 0;
    for (int32_t shift : {0, 8, 16})
      sum += std::abs(static_cast<int32_t>((a >> shift) & 255) - static_cast<int32_t>((b >> shift) & 255));
    return sum;
  };
  std::vector<std::string> rows;
  for (int32_t y = 0; y < picture.height(); ++y) {
    std::string& row = rows.emplace_back();
    for (int32_t x = 0; x < picture.width(); ++x)
      row += distance(picture.Row(y)[x], mark) < distance(picture.Row(y)[x], under) ? 'M' : '.';
  }
  return rows;
}

// What a w x h picture shows of the marks when the board lies over it from its top-left, shrunk by
// `divisor`: 'M' where the board's point lies well inside a mark, '.' well outside every mark, '?' near a
// mark's edge (removing the board's background softens it).
std::vector<std::string> MarksAt(int32_t w, int32_t h, const std::vector<TRect>& marks, int32_t divisor) {
  // Half-width of the doubtful zone, in board pixels. For a mark from 8 to 24, points 10 to 21 are
  // surely inside and 6 to 9 and 22 to 25 are doubtful. Shrunk by 4, column 2 stands for point 8
  // and gives '?', column 3 for point 12 and gives 'M'.
  constexpr int32_t kEdge = 2;
  const auto inside = [](const TRect& r, int32_t x, int32_t y, int32_t grow) {
    return x >= r.left - grow && x < r.right + grow && y >= r.top - grow && y < r.bottom + grow;
  };
  std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (const TRect& mark : marks) {
        char& shown = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
        if (inside(mark, x * divisor, y * divisor, -kEdge))
          shown = 'M';
        else if (shown == '.' && inside(mark, x * divisor, y * divisor, kEdge))
          shown = '?';
      }
  return rows;
}

// `rows` with '?' wherever `expected` has one.
std::vector<std::string> Masked(std::vector<std::string> rows, const std::vector<std::string>& expected) {
  // Only the common area is masked; a picture of another size keeps its size and so still fails
  // the comparison.
  for (size_t y = 0; y < rows.size() && y < expected.size(); ++y)
    for (size_t x = 0; x < rows[y].size() && x < expected[y].size(); ++x)
      if (expected[y][x] == '?') rows[y][x] = '?';
  return rows;
}

// The board's own page picture (its background see-through) lies over a frozen background from the
// background's top-left corner, scaled to fit.
TEST_F(SeeThroughTest, TheBoardsPagePictureLiesOverTheFrozenBackgroundFromItsTopLeft) {
  constexpr uint32_t kMark = 0xFFC02020, kCamera = 0xFF20C040;
  // Near the board's top-left and bottom-right corners, on multiples of 4 so that a quarter is exact.
  const std::vector<TRect> marks{{8, 8, 24, 24}, {40, 28, 56, 44}};
  root = testing::ShowRoot(*window, PictureRoot("Board", kWidth, kHeight, 0xFFFFFFFF, marks, kMark));
  // The engine was started on the fixture's board, so it is started again on the one that replaces
  // it.
  ExeDM()->StartBoard(root);
  const struct {
    const char* page;
    int32_t mode;
    int32_t cameraWidth, cameraHeight;
    uint32_t under;
    int32_t w, h, divisor;
  } cases[] = {
      {"a desktop page", 1, 0, 0, 0xFF000000u | kDesktop, kWidth, kHeight, 1},
      // The board's 64 x 48 fitted into the camera's 32 x 12: a quarter of it.
      {"a camera page", 3, 32, 12, kCamera, 32, 12, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    if (c.cameraWidth > 0)
      window->BackgroundCamera = PictureRoot("Camera", c.cameraWidth, c.cameraHeight, kCamera);
    EnterDesktopPage();
    // EnterDesktopPage has just set mode 1, so the case's own mode is set after it and before the
    // freeze.
    root->SetPageWindowMode(c.mode, nullptr);
    window->CaptureTransparentBackground(-1, nullptr);
    ASSERT_EQ(CapturedParts(root->pageIndex), 1);
    TObj& frozen = *root->PageList(root->pageIndex)->front()->part;
    const std::unique_ptr<TImg> picture = dynamic_cast<TImageObjData&>(*frozen.kindData).PagePicture(0);
    ASSERT_TRUE(picture && picture->HasPixels());
    // The frozen picture takes the size of what lies behind: the board's 64 x 48 for the desktop,
    // 32 x 12 for the camera. There the height decides the scale, the lesser of 32/64 and 12/48,
    // so the board fills the left 16 columns and the rest shows the camera alone.
    ASSERT_EQ(picture->width(), c.w);
    ASSERT_EQ(picture->height(), c.h);
    const std::vector<std::string> expected = MarksAt(c.w, c.h, marks, c.divisor);
    EXPECT_EQ(Masked(WhereMarksLie(*picture, kMark, c.under), expected), expected);
    // Without this the next case would find the page already frozen and keep the old picture.
    window->RemoveBackgroundCapture(-1, true);
    window->BackgroundCamera.reset();
  }
}

// --- Page display modes ---

struct DisplayModeCase {
  // One row of the table: a page mode and a presentation state go in, and the layering and the
  // window mode are expected out. The name also becomes the test's name, so it must be unique and
  // alphanumeric.
  std::string name;
  int32_t mode;
  int32_t presentationState;
  bool layered;
  int32_t windowMode;
};

// GoogleTest finds this by argument type and prints the name in failure messages instead of the
// struct's raw bytes.
void PrintTo(const DisplayModeCase& c, std::ostream* out) { *out << c.name; }

class PageDisplayModeTest : public SeeThroughTest, public ::testing::WithParamInterface<DisplayModeCase> {};

TEST_P(PageDisplayModeTest, SetsThePageWordAndTheWindow) {
  const DisplayModeCase& c = GetParam();
  window->PresentationState = c.presentationState;
  window->SetPageDisplayMode(c.mode, false);
  // The page keeps the mode asked for even when the window cannot show it: mode 2 without a
  // running presentation is stored, yet the window stays unlayered with WindowMode at -1.
  EXPECT_EQ(root->GetPageWindowMode(root->pageIndex), c.mode);
  EXPECT_EQ(window->LayeredBoard, c.layered);
  EXPECT_EQ(window->WindowMode, c.windowMode);
  EXPECT_EQ(window->IsTransparentPage(), c.layered);
  window->SetPageDisplayMode(0, false);
  EXPECT_FALSE(window->LayeredBoard) << "back to an opaque page";
}

INSTANTIATE_TEST_SUITE_P(Modes, PageDisplayModeTest,
                         ::testing::Values(DisplayModeCase{"Opaque", 0, 0, false, -1},
                                           DisplayModeCase{"Desktop", 1, 0, true, 2},
                                           DisplayModeCase{"PresentationNotRunning", 2, 0, false, -1},
                                           DisplayModeCase{"PresentationRunning", 2, 1, true, 2},
                                           DisplayModeCase{"Camera", 3, 0, false, -1}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SeeThroughTest, CapturingFreezesTheDesktopPageAndGoesOnOnANewBlankPage) {
  // False changes the mode without freezing; the later call with true freezes this page and
  // carries mode 1 over to the new one.
  window->SetPageDisplayMode(1, false);
  ASSERT_TRUE(window->LayeredBoard);
  const int32_t first = root->pageIndex;
  window->SetPageDisplayMode(1, true);
  EXPECT_EQ(root->pageIndex, first + 1);
  EXPECT_EQ(CapturedParts(first), 1);
  EXPECT_EQ(CapturedParts(root->pageIndex), 0);
  EXPECT_EQ(root->GetPageWindowMode(root->pageIndex), 1);
}

TEST_F(SeeThroughTest, WindowModeTwoLayersADesktopPageAndASizeableModeLeavesIt) {
  root->SetPageWindowMode(1, nullptr);
  window->SetWindowMode(2);
  EXPECT_TRUE(window->LayeredBoard);
  EXPECT_FALSE(window->IsDesktopOverlayPage(-1)) << "the engine holds no desktop picture yet";
  // A layered desktop page is not yet an overlay page; the engine's desktop picture is needed as
  // well. Leaving the layered window ends the overlay although that picture is still there.
  ExeDM()->Desktop = std::make_unique<TImg>(kWidth, kHeight);
  EXPECT_TRUE(window->IsDesktopOverlayPage(-1));
  window->SetWindowMode(0);
  EXPECT_FALSE(window->LayeredBoard);
  EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(window->IsDesktopOverlayPage(-1));
  // The engine is shared between tests, so its picture is dropped here.
  ExeDM()->Desktop.reset();
}

TEST_F(SeeThroughTest, TheBackgroundPartFollowsThePageMode) {
  window->BackgroundCamera = TObj::CreateRoot("Camera", kindPicture);
  TObj* camera = window->BackgroundCamera.get();
  TObj* presentation = TObj::CreateChild(*root, "Slides", kindPicture, -1);
  window->PresentationPart = presentation;
  // Modes 0 and 1 have no part behind the page, 2 takes the presentation and 3 the camera. The
  // page mode alone decides; the window is not layered here.
  const std::vector<std::pair<int32_t, TObj*>> cases{
      {0, nullptr}, {1, nullptr}, {2, presentation}, {3, camera}};
  for (const auto& [mode, part] : cases) {
    root->SetPageWindowMode(mode, nullptr);
    EXPECT_EQ(window->GetPageBackgroundPart(root->pageIndex), part) << "mode " << mode;
  }
  window->BackgroundCamera.reset();
  // The part belongs to the board, and the window holds just a pointer to it.
  window->PresentationPart = nullptr;
}

// --- Clicks through the board ---

class ClickThroughTest : public SeeThroughTest {
 protected:
  // The base goes first: it saves the flags and settings that are changed next, so its TearDown
  // can restore them.
  void SetUp() override {
    SeeThroughTest::SetUp();
    ModeFlags().BoardRunning = true;
    ExeDM()->Settings.OperationFlags |= kOptToolPopupButtons;
    EnterDesktopPage();
    window->show();
  }
  void PressOnTheDesktopAt(int32_t x, int32_t y) {
    // The cursor and the button state must be in place before the timer method is called, as it
    // polls them. Calling it directly stands for one tick, with no waiting.
    QCursor::setPos(x, y);
    ui.desktopPresses = platform::kPressLeft;
    ui.mouseButtons = 1;
    window->MouseCheckTimerTimer();
  }
  void ReleaseAt(int32_t x, int32_t y) {
    QCursor::setPos(x, y);
    ui.mouseButtons = 0;
    window->MouseCheckTimerTimer();
  }
};

TEST_F(ClickThroughTest, AClickOnTheDesktopShowsTheToolFeedbackWhereItWasReleased) {
  // A release 31 pixels from the press still counts as a click and 32 does not. Feedback is
  // cleared in each round, or the first round's would still show in the second.
  for (const auto& [dx, shows] : std::vector<std::pair<int32_t, bool>>{{31, true}, {32, false}}) {
    ExeDM()->ClearFeedback();
    PressOnTheDesktopAt(20, 20);
    EXPECT_TRUE(window->pressRemembered);
    EXPECT_EQ(ExeDM()->FeedbackKind, 0) << "not before the release";
    ReleaseAt(20 + dx, 20);
    EXPECT_FALSE(window->pressRemembered);
    EXPECT_EQ(ExeDM()->FeedbackKind, shows ? 1 : 0) << "released " << dx << " pixels away";
  }
}

TEST_F(ClickThroughTest, NoClickThroughWhileTheEmptyBoardCatchesThePointer) {
  // The pen makes the whole work area take the pointer, so the press belongs to the board and must
  // not be remembered.
  ExeDM()->SwitchTool(kPen);
  PressOnTheDesktopAt(20, 20);
  EXPECT_FALSE(window->pressRemembered);
}

TEST_F(ClickThroughTest, LosingTheFocusToTheDesktopCountsAsAPress) {
  QCursor::setPos(40, 30);
  // No desktop press is recorded in the host; losing the focus is enough to remember the cursor's
  // place, and a release one pixel away completes the click.
  window->AppDeactivated();
  EXPECT_TRUE(window->pressRemembered);
  ReleaseAt(41, 31);
  EXPECT_EQ(ExeDM()->FeedbackKind, 1);
}

TEST_F(ClickThroughTest, PressesMadeWhileCommandsRanAreNoClicksThroughTheBoard) {
  ui.desktopPresses = platform::kPressLeft | platform::kPressRight;
  // Posting only queues the command; UpdatePass runs it and discards the presses gathered
  // meanwhile, so the timer call that follows finds nothing to remember.
  window->PostCommand(nullptr, 0, BoardCommand::bcCameraBackground);
  window->UpdatePass();
  EXPECT_EQ(ui.desktopPresses, 0u);
  QCursor::setPos(20, 20);
  window->MouseCheckTimerTimer();
  EXPECT_FALSE(window->pressRemembered);
}

TEST_F(SeeThroughTest, ATaskBarOverTheFirstToolButtonPutsTheBoardBackOnTop) {
  ModeFlags().BoardRunning = true;
  window->setWindowFlag(Qt::FramelessWindowHint, true);
  window->show();
  TKRExeDM& engine = *ExeDM();
  for (const bool taskBar : {false, true}) {
    // Cleared in both rounds so that only the timer method can bring it back. Qt hides a window
    // whose flags change, hence the show that follows.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    window->show();
    // The button spans rows 30 to 39 and the task bar starts at row 32, so they overlap; the empty
    // rectangle of the first round covers nothing.
    engine.ButtonRects[0] = {2, 30, 12, 40};
    ui.taskBar = taskBar ? platform::Rect{0, 32, kWidth, kHeight} : platform::Rect{};
    window->MouseCheckTimerTimer();
    EXPECT_EQ((window->windowFlags() & Qt::WindowStaysOnTopHint) != 0, taskBar);
  }
}

// --- The player ---

TEST_F(SeeThroughTest, ThePlayerKeysOneColourAndKeepsItsPagesAndForms) {
  ModeFlags().player = true;
  ModeFlags().EditingTools = false;
  window->SetPageDisplayMode(1, false);
  EXPECT_EQ(root->GetPageWindowMode(root->pageIndex), 0) << "display mode commands do nothing";
  EXPECT_FALSE(window->LayeredBoard);

  // Layered directly, because the display mode command above is ignored in the player.
  window->SetLayeredMode(true);
  ASSERT_TRUE(window->LayeredBoard);
  EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint) << "the player keeps its border";
  EXPECT_EQ(ExeDM()->Tool, kPen) << "and its tool";
  TImg image(kWidth, kHeight);
  image.Fill(0xFF101010);
  // The source alpha does not matter in the player: the filled ground becomes fully transparent
  // although it was opaque, and this half-transparent pixel comes out opaque. The input region is
  // that one pixel even with the pen, unlike on an editing board.
  image.Row(3)[4] = 0x80ABCDEF;
  window->PresentLayeredImage(image, {0, 0, kWidth, kHeight});
  EXPECT_EQ(Layered(0, 0), 0u);
  EXPECT_EQ(Layered(4, 3), 0xFFABCDEFu);
  EXPECT_EQ(window->LayeredInputRegionShown, QRegion(4, 3, 1, 1));
  clock.Advance(1000);
  window->RefreshDesktopBackground();
  EXPECT_TRUE(ui.grabbedAreas.empty()) << "the player captures no desktop";
  window->SetLayeredMode(false);
  EXPECT_TRUE(window->LayeredBitmap.isNull());
}

}  // namespace
}  // namespace quillory::seethrough_test
