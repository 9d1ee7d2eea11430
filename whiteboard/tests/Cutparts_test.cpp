// What the scissors do to the parts and the page a cut meets: parts the outline crosses are erased where
// the cut took them (or replaced by an erased copy when other pages show them), the new part inherits a
// crossed part's script and settings, rectangles (zoomed or not) and the pen-stroke fallback cut their
// box, and over empty board the page's own picture (and on a see-through board the screen) is taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "docfiles/tests/Pageboard.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"
#include "whiteboard/tests/Lassoboard.h"

namespace quillory::cutparts_test {
namespace {

using testing::LassoBoard;

constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kScreen = 0xFF000000;  // what the fake screen shows
constexpr int32_t kRectangle = 1;
constexpr int32_t kPenTool = 6;  // the first pen of the bar

TObj& OnlyNewPart(LassoBoard& b) {
  const PlacementList* list = b.t.board->PageList(b.t.board->pageIndex);
  EXPECT_NE(list, nullptr);
  return *list->back()->part;
}

uint32_t PicturePixel(TObj& part, int32_t x, int32_t y) {
  auto* data = dynamic_cast<TImageObjData*>(part.kindData.get());
  if (data == nullptr) return 0;
  const std::unique_ptr<TImg> picture = data->PagePicture(part.pageIndex);
  return picture && picture->HasPixels() ? picture->GetPixel(x, y) : 0;
}

// A movable part half inside the outline (board x 0..10; the outline's inside ends at x 4.5) loses the
// pixels lying two mask pixels or more inside, keeps the seam, and the new part holds the cut half.
TEST(CutParts, APartTheOutlineCrossesIsErasedWhereTheCutTookIt) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  b.Picture("Pic", 10, 4, 5, 0, kGreen);
  b.Outline(b.w, b.h);
  b.t.engine.Tool = pointer::kScissors;

  b.t.ExpectOneUndoStep([&] {
    ASSERT_TRUE(b.t.engine.CutWithScissors(0, true, false));
    EXPECT_EQ(b.t.services.run.active, &OnlyNewPart(b));
  });

  // Undo and redo exchange the part's object: the crossed part is the one still named so.
  const PlacementList* list = b.t.board->PageList(0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  TObj& part = *(*list)[0]->part;
  EXPECT_EQ(part.name, "Pic");
  // Part columns -5..-1 (board x 0..4, mask columns 40..48, the outline itself at 50 being inside) lay
  // two mask pixels or more inside and are gone; the picture is cropped to the rest, which keeps its
  // place on the board.
  EXPECT_EQ(part.width, 5);
  EXPECT_EQ(part.height, 4);
  EXPECT_DOUBLE_EQ(part.x, 7);
  EXPECT_EQ(testing::PagePixel(part, 0), kGreen);
  TObj& cut = *(*list)[1]->part;
  EXPECT_EQ(cut.name, "Image");
  EXPECT_DOUBLE_EQ(cut.scaleX, 0.5);  // two image pixels per board unit
  // The cut half: board x 0 to 4.5 at two pixels per unit.
  EXPECT_EQ(cut.width, 32);  // at least 32
  EXPECT_EQ(PicturePixel(cut, 0, 0), kGreen);
}

// A part that is also placed on another page is replaced on this page by an erased copy at its z
// position; the other page keeps the whole part. Without a cut of its pixels (a plain lasso) nothing is
// copied and the part stays.
TEST(CutParts, APartOnOtherPagesIsReplacedHereByAnErasedCopy) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  b.t.board->InsertPage(1, "", -1);
  TObj& back = b.Picture("Back", 4, 4, 20, 0, kBlue);
  TObj& part = b.Picture("Pic", 10, 4, 5, 0, kGreen);
  TObj& front = b.Picture("Front", 4, 4, -20, 0, kBlue);
  auto placement = std::make_unique<Placement>();
  placement->part = &part;
  b.t.board->EnsurePageList(1).push_back(std::move(placement));
  b.Outline(b.w, b.h);

  b.t.ExpectOneUndoStep([&] { ASSERT_TRUE(b.t.engine.CutWithScissors(0, true, false)); });

  const PlacementList* list = b.t.board->PageList(0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[0]->part, &back);
  TObj& copy = *(*list)[1]->part;
  EXPECT_NE(&copy, &part);
  EXPECT_EQ(copy.width, 5);
  EXPECT_DOUBLE_EQ(copy.x, 7);
  EXPECT_EQ((*list)[2]->part, &front);
  EXPECT_EQ((*list)[3]->part->name, "Image");
  EXPECT_EQ(part.GetPlacement(0), nullptr);
  ASSERT_NE(part.GetPlacement(1), nullptr);
  EXPECT_EQ(part.width, 10);
  EXPECT_EQ(testing::PagePixel(part, 0), kGreen);

  b.t.Undo();
  b.Outline(b.w, b.h);
  ASSERT_TRUE(b.t.engine.CutWithScissors(0, false, false));
  list = b.t.board->PageList(0);
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[1]->part->name, "Pic");
  EXPECT_EQ((*list)[1]->part->width, 10);
}

struct Inheriting {
  const char* name;
  bool wholeInside;  // a second part lies wholly inside the outline
  bool inherits;
};

class CutPartsInherit : public ::testing::TestWithParam<Inheriting> {};

// The new part takes the script and settings of the first part the outline crosses, unless a part moves
// into it whole.
TEST_P(CutPartsInherit, TheNewPartTakesTheCrossedPartsScriptAndSettings) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  TObj& part = b.Picture("Pic", 10, 4, 5, 0, kGreen);
  part.scriptData.script = "on click\nend\n";
  part.anim.mouseModes = 3;
  part.anim.pageTime = 250;
  if (GetParam().wholeInside) b.Picture("Inside", 4, 4, -8, 0, kBlue);
  b.Outline(b.w, b.h);

  ASSERT_TRUE(b.t.engine.CutWithScissors(0, true, false));

  TObj& cut = OnlyNewPart(b);
  ASSERT_EQ(cut.name, "Image");
  if (GetParam().inherits) {
    EXPECT_EQ(cut.scriptData.script, "on click\nend\n");
    EXPECT_EQ(cut.anim.mouseModes, 3);
    EXPECT_EQ(cut.anim.pageTime, 250);
  } else {
    EXPECT_EQ(cut.scriptData.script, "");
    EXPECT_EQ(cut.anim.mouseModes, 0);
  }
  EXPECT_EQ(cut.anim.dragFlags & 0x0F, 4);
  EXPECT_NE(cut.anim.runFlags & 0x10, 0);
}

INSTANTIATE_TEST_SUITE_P(Parts, CutPartsInherit,
                         ::testing::Values(Inheriting{"CrossedOnly", false, true},
                                           Inheriting{"WithAWholePart", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RectangleCase {
  const char* name;
  TRect view;    // the zoomed part of the 40 x 30 board image; empty: not zoomed
  TRect stroke;  // board-image pixels
  int32_t width;
  int32_t height;
};

class CutPartsRectangle : public ::testing::TestWithParam<RectangleCase> {};

// A rectangle cut always makes a part: over empty board one of the rectangle's size in image pixels
// (one per ink pixel here), at least 32 x 32, without a picture; a zoomed view maps the rectangle
// through the view first and widens it by one pixel.
TEST_P(CutPartsRectangle, MakesAPartOfTheRectanglesSize) {
  const RectangleCase& c = GetParam();
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  if (!c.view.IsEmpty()) b.t.engine.ViewRect = c.view;
  b.t.engine.ink.CutOutlineRect = c.stroke;
  b.t.engine.Tool = pointer::kScissors;

  ASSERT_TRUE(b.t.engine.CutWithScissors(kRectangle, false, false));

  TObj& cut = OnlyNewPart(b);
  EXPECT_EQ(cut.name, "Image");
  EXPECT_EQ(cut.width, c.width);
  EXPECT_EQ(cut.height, c.height);
  EXPECT_TRUE(testing::PagePixel(cut, 0) == 0);
  EXPECT_EQ(b.t.services.run.active, &cut);
  EXPECT_EQ(b.t.engine.Tool, pointer::kArrow);
}

INSTANTIATE_TEST_SUITE_P(Boxes, CutPartsRectangle,
                         ::testing::Values(RectangleCase{"Small", {}, {10, 10, 12, 12}, 32, 32},
                                           RectangleCase{"Large", {}, {5, 5, 30, 25}, 51, 41},
                                           RectangleCase{"BeyondTheBoard", {}, {-5, -5, 50, 40}, 80, 60},
                                           RectangleCase{"Zoomed", {10, 10, 30, 25}, {0, 0, 40, 30}, 45, 35}),
                         [](const auto& info) { return std::string(info.param.name); });

// An open hide-pen stroke covers its rectangle: the ink inside goes into a hide part of the rectangle's
// size that stays in place unselected.
TEST(CutParts, AnOpenHidePenStrokeCoversItsRectangle) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  b.Ink(20, 20, 40, 40);
  b.t.engine.ink.CutOutlineRect = {5, 5, 25, 25};  // ink pixels 10..50

  b.t.ExpectOneUndoStep([&] { ASSERT_TRUE(b.t.engine.CutWithScissors(kRectangle, true, true)); });

  TObj& hide = OnlyNewPart(b);
  EXPECT_EQ(hide.PageCount(), 2);
  EXPECT_EQ(hide.width, 41);
  EXPECT_EQ(hide.height, 41);
  EXPECT_EQ(hide.anim.dragFlags & 0x0F, 0);
  EXPECT_EQ(b.t.services.run.active, nullptr);
  EXPECT_EQ(b.At(25, 25), 0);
}

// A rectangle wholly beside the board cuts nothing and changes nothing.
TEST(CutParts, ARectangleBesideTheBoardCutsNothing) {
  const TRect beside[] = {{-100, -100, -50, -50}, {500, 5, 900, 20}, {5, 400, 20, 900}};
  for (const TRect& stroke : beside) {
    LassoBoard b;
    ASSERT_NE(b.map, nullptr);
    b.Ink(0, 0, b.w, b.h);
    const std::string before = testing::BoardText(*b.t.board);
    b.t.engine.ink.CutOutlineRect = stroke;

    EXPECT_FALSE(b.t.engine.CutWithScissors(kRectangle, true, false)) << stroke.left;
    EXPECT_EQ(testing::BoardText(*b.t.board), before);
    EXPECT_EQ(b.At(0, 0), testing::kRedInk);
  }
}

// A board window whose page is see-through and whose screen shows one colour.
class SeeThroughShell final : public NullShellServices {
 public:
  explicit SeeThroughShell(TObj& root) : root_(root) {}
  TObj* DocumentRoot() override { return &root_; }
  bool IsTransparentPage() override { return true; }
  std::pair<int32_t, int32_t> ClientSize() override { return {40, 30}; }
  bool CaptureScreenUnderBoard(const TRect& area, TImg& image) override {
    asked = area;
    if (!answers) return false;
    image.Fill(kScreen);
    return true;
  }
  bool IsDesktopOverlayPage(int32_t) override { return desktopPage; }
  TRect asked;
  bool answers = true;
  bool desktopPage = false;

 private:
  TObj& root_;
};

// Over empty board the cut takes the page's own picture and cuts the hole out of it; on a see-through
// board the screen under the cut is taken in front of it, or, where the screen cannot be read, the page
// alone.
class CutPartsBackground : public ::testing::TestWithParam<int> {};  // 0 shown, 1 see-through, 2 refused

TEST_P(CutPartsBackground, TheCutTakesThePagesOwnPicture) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  b.t.board->width = testing::Pageboard::kWidth;
  b.t.board->height = testing::Pageboard::kHeight;
  testing::FillPagePicture(*b.t.board, 0, kBlue);
  SeeThroughShell shell(*b.t.board);
  shell.answers = GetParam() == 1;
  std::optional<platform::ScopedService<ShellSlot, ShellServices>> installed;
  if (GetParam() != 0) installed.emplace(&shell);
  b.Outline(b.w, b.h);

  b.t.ExpectOneUndoStep([&] { ASSERT_TRUE(b.t.engine.CutWithScissors(0, true, false)); });

  TObj& cut = OnlyNewPart(b);
  ASSERT_EQ(cut.name, "Image");
  EXPECT_EQ(PicturePixel(cut, 0, 0), GetParam() == 1 ? kScreen : kBlue);
  if (GetParam() != 0) {
    // The mask box in board-image pixels: ink 11..49 halved.
    EXPECT_EQ(shell.asked, (TRect{5, 5, 25, 25}));
  }
  // The board's own picture lost the cut's inside and keeps the rest.
  EXPECT_EQ(PicturePixel(*b.t.board, -5, 0) >> 24, 0u);
  EXPECT_EQ(PicturePixel(*b.t.board, 15, 0), kBlue);
}

std::string BackgroundCaseName(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"Shown", "SeeThrough", "ScreenRefused"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Boards, CutPartsBackground, ::testing::Values(0, 1, 2), BackgroundCaseName);

// Zoomed, the screen shows another part of the board: the cut takes the desktop picture the engine holds
// for a desktop page instead of the screen, and on another page only the page's picture.
TEST(CutParts, ZoomedTheCutTakesTheHeldDesktopPicture) {
  for (const bool desktopPage : {true, false}) {
    LassoBoard b;
    ASSERT_NE(b.map, nullptr);
    testing::FillPagePicture(*b.t.board, 0, kBlue);
    SeeThroughShell shell(*b.t.board);
    shell.desktopPage = desktopPage;
    platform::ScopedService<ShellSlot, ShellServices> installed(&shell);
    b.t.engine.ViewRect = {10, 10, 30, 25};
    b.t.engine.Desktop = TImg::CreateFilledInRect({0, 0, 30, 20}, kScreen);  // smaller than the board
    b.Outline(b.w, b.h);

    ASSERT_TRUE(b.t.engine.CutWithScissors(0, true, false));

    TObj& cut = OnlyNewPart(b);
    EXPECT_EQ(shell.asked, TRect{}) << "the screen is not read while zoomed";
    EXPECT_EQ(PicturePixel(cut, 0, 0), desktopPage ? kScreen : kBlue);
  }
}

// Over fixed parts only, the cut takes them into the new part with the page's picture and leaves them
// as they were; the page's picture loses the cut's inside, and no part enters it.
TEST(CutParts, FixedPartsGoIntoTheCutOfThePagesPictureAndStay) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  testing::FillPagePicture(*b.t.board, 0, kBlue);
  TObj& fixed = b.Picture("Fixed", 6, 4, -5, 0, kGreen, 0);
  TObj& far = b.Picture("Far", 6, 4, 15, 0, kGreen, 0);
  b.Outline(b.w, b.h);
  const std::string fixedBefore = testing::BoardText(fixed);

  ASSERT_TRUE(b.t.engine.CutWithScissors(0, true, false));

  const PlacementList* list = b.t.board->PageList(0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0]->part, &fixed);
  EXPECT_EQ((*list)[1]->part, &far);
  EXPECT_EQ(testing::BoardText(fixed), fixedBefore);
  TObj& cut = *(*list)[2]->part;
  // The page's picture is the new part's own; the fixed part inside comes along as a child.
  EXPECT_EQ(PicturePixel(cut, 0, 0), kBlue);
  const PlacementList* held = cut.PageList(0);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->size(), 1u);
  EXPECT_EQ((*held)[0]->part->name, "Fixed");
  EXPECT_EQ(PicturePixel(*b.t.board, -5, 0) >> 24, 0u);
  EXPECT_EQ(PicturePixel(*b.t.board, 15, 0), kBlue);
}

// A hide-pen outline covers what lies under it: a movable part inside stays on the page where it was.
TEST(CutParts, AHidePenOutlineLeavesThePartsUnderItsCover) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  TObj& part = b.Picture("Pic", 6, 4, -5, 0, kGreen);
  b.Outline(b.w, b.h);

  b.t.ExpectOneUndoStep([&] { ASSERT_TRUE(b.t.engine.CutWithScissors(0, true, true)); });

  const PlacementList* list = b.t.board->PageList(0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]->part, &part);
  EXPECT_DOUBLE_EQ(part.x, -5);
  TObj& cover = *(*list)[1]->part;
  EXPECT_EQ(cover.PageCount(), 2);
  EXPECT_TRUE(cover.children.empty());
  EXPECT_EQ(b.t.services.run.active, nullptr);
}

struct AroundStroke {
  const char* name;
  int32_t tool;
  int32_t width;  // of the new part: the stroke rectangle's, widened by 2 for the bucket pen
};

class CutPartsAroundStroke : public ::testing::TestWithParam<AroundStroke> {};

// The pen-stroke cut's fallback puts the stroke back into the ink and cuts its rectangle (widened by the
// pen unless the scissors drew it), lifting the stroke.
TEST_P(CutPartsAroundStroke, PutsTheStrokeBackAndCutsItsRectangle) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  InkLayer& ink = b.t.engine.ink;
  ink.PreviewRect = {20, 20, 40, 40};  // ink pixels
  ink.PreviewSize = {b.w, b.h};
  ink.PreviewAfter = AllocInkBuffer(400);
  ink.PreviewBefore = AllocInkBuffer(400);
  std::memset(ink.PreviewAfter.get(), testing::kRedInk, 400);
  std::memset(ink.PreviewBefore.get(), 0, 400);
  ink.CutOutlineRect = {5, 5, 25, 25};  // board-image pixels: ink 10..50
  b.t.engine.Tool = GetParam().tool;
  b.t.engine.Settings.PenKind[kPenTool] = 7;

  b.t.engine.CutAroundPenStroke();

  TObj& cut = OnlyNewPart(b);
  ASSERT_EQ(cut.name, "Image");
  EXPECT_EQ(cut.width, GetParam().width);
  EXPECT_EQ(PicturePixel(cut, 0, 0), InkToArgb(testing::kRedInk));
  EXPECT_EQ(b.At(25, 25), 0);         // lifted
  EXPECT_EQ(ink.PreviewAfter[0], 0);  // the saved region now holds what the map held
  EXPECT_EQ(ink.CutOutlineMask, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Tools, CutPartsAroundStroke,
                         ::testing::Values(AroundStroke{"Scissors", pointer::kScissors, 41},
                                           AroundStroke{"BucketPen", kPenTool, 49}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a saved stroke region, or with one kept for another map size, the fallback changes nothing.
TEST(CutParts, TheFallbackWithoutAUsableStrokeRegionChangesNothing) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  InkLayer& ink = b.t.engine.ink;
  ink.CutOutlineRect = {5, 5, 25, 25};
  const std::string before = testing::BoardText(*b.t.board);
  b.t.engine.CutAroundPenStroke();
  EXPECT_EQ(testing::BoardText(*b.t.board), before);

  ink.PreviewRect = {20, 20, 30, 30};
  ink.PreviewSize = {b.w + 1, b.h};
  ink.PreviewAfter = AllocInkBuffer(100);
  std::memset(ink.PreviewAfter.get(), testing::kRedInk, 100);
  b.t.engine.CutAroundPenStroke();
  EXPECT_EQ(testing::BoardText(*b.t.board), before);
  EXPECT_EQ(b.At(25, 25), 0);
}

}  // namespace
}  // namespace quillory::cutparts_test
