// The page and structure modes of inserting on small boards: a part's pages as board pages with their
// ink fitted to the board, as pages of another part, new board pages, covering first pages, the hidden
// flag, a page holding the part, the page limit, and one undo taking back each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "docfiles/Docfiles.h"
#include "docfiles/tests/Pageboard.h"

namespace quillory::pagemodes_test {
namespace {

using testing::InkSummary;
using testing::Pageboard;
using testing::PagePixel;
using testing::WriteUniformInk;

// A loaded document of `pages` pages of w x h.
std::unique_ptr<TObj> LoadedDocument(int32_t pages, int32_t w, int32_t h) {
  // The root is not attached to a board, so the caller owns the whole document. Pages are appended
  // until the count is reached, which works whatever number of pages a new root starts with.
  auto doc = TObj::CreateRoot("Loaded", kindPicture);
  doc->width = w;
  doc->height = h;
  while (doc->PageCount() < pages) doc->InsertPage(doc->PageCount(), "", -1);
  return doc;
}

// The part is created on the board's current page and belongs to the board's tree, so the returned
// pointer is borrowed. It goes stale once an undo or redo replaces the part, and such tests look
// the part up again by name.
TObj* PictureOnBoard(Pageboard& t, const std::string& name, int32_t w, int32_t h) {
  TObj* part = TObj::CreateChild(*t.board, name, kindPicture, t.board->pageIndex);
  part->width = w;
  part->height = h;
  return part;
}

TEST(PageModesTest, AllPagesOfAPartGoAfterTheBoardsCurrentPageWithTheirInkFitted) {
  // The ink values 64 to 68 tell the five old pages apart, so the final list shows both where the
  // new pages went and that the old ones kept their order.
  Pageboard t(5);
  for (int32_t p = 0; p < 5; ++p)
    WriteUniformInk(*t.board, p, Pageboard::kWidth, Pageboard::kHeight, static_cast<uint8_t>(64 + p));
  // With page 2 current, the three new pages take places 3, 4 and 5, and the old pages 3 and 4
  // move to 6 and 7.
  t.board->SetPagePos(2);
  auto part = LoadedDocument(3, 64, 36);
  WriteUniformInk(*part, 0, 32, 18, 200);  // 16:9 on a 4:3 board: heightened to 32 x 24
  WriteUniformInk(*part, 1, 40, 30, 201);  // the board's own ratio: kept

  TObj* result = nullptr;
  // The checks after this call read the inserted state, so the undo helper has to end with the
  // step applied, not taken back.
  t.ExpectOneUndoStep([&] { result = InsertByPageMode(part.get(), t.board.get(), kInsertAllPages, 0, 0); });

  EXPECT_EQ(result, nullptr);
  ASSERT_EQ(t.board->PageCount(), 8);
  // One entry per page as width x height:value. The "-" is the part's third page, which was given
  // no ink and must not gain an empty layer.
  const std::vector<std::string> ink = {"40x30:64",  "40x30:65", "40x30:66", "32x24:200",
                                        "40x30:201", "-",        "40x30:67", "40x30:68"};
  for (int32_t p = 0; p < 8; ++p) EXPECT_EQ(InkSummary(*t.board, p), ink[p]) << "page " << p;
  // The layer grew from 18 to 24 rows, and the 6 extra rows are split evenly: rows 0 to 2 are
  // empty, rows 3 to 20 hold the ink and rows 21 to 23 are empty. The indices are row times the
  // width of 32.
  const std::optional<InkMapData> fitted = LoadDrawData(*t.board, 3);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->map[0], 0);              // the empty rows above
  EXPECT_EQ(fitted->map[3 * 32], 200);       // the layer's first row
  EXPECT_EQ(fitted->map[21 * 32 - 1], 200);  // its last row
  EXPECT_EQ(fitted->map[21 * 32], 0);        // the empty rows below
  EXPECT_EQ(t.board->pageIndex, 3);          // the first new page
}

// A layer whose ratio differs from the board's by more than 1 % is widened or heightened.
struct AspectCase {
  // Becomes the suffix of the generated test name, so it must be unique within the suite and hold
  // only letters and digits.
  const char* name;
  int32_t boardW, boardH, layerW, layerH;
  // The expected summary of the new page's ink, as width x height:value. The size is the fitted
  // one and the value 99 is what the test writes.
  const char* result;
};

class InkAspect : public ::testing::TestWithParam<AspectCase> {};

TEST_P(InkAspect, OfTheCurrentPageAddedToTheBoard) {
  const AspectCase& c = GetParam();
  Pageboard t(1);
  // The board's size is replaced before the insert because the fitting compares the layer with the
  // board's ratio at that moment.
  t.board->width = c.boardW;
  t.board->height = c.boardH;
  auto part = LoadedDocument(1, c.layerW, c.layerH);
  WriteUniformInk(*part, 0, c.layerW, c.layerH, 99);
  InsertByPageMode(part.get(), t.board.get(), kInsertCurrentPage, 0, 0);
  ASSERT_EQ(t.board->PageCount(), 2);
  EXPECT_EQ(InkSummary(*t.board, 1), c.result);
}

// 40 x 30 on 64 x 36 is widened to 30 * 64 / 36 = 53.3, cut to 53. 161:90 is 1.789 and 32:18 is
// 1.778, about 0.6 % apart, so that layer stays. 32 x 18 on 40 x 30 is heightened to 32 * 30 / 40
// = 24.
INSTANTIATE_TEST_SUITE_P(
    PageModes, InkAspect,
    ::testing::Values(AspectCase{"FourThirdsOnSixteenNinthsIsWidened", 64, 36, 40, 30, "53x30:99"},
                      AspectCase{"WithinOnePercentKeepsItsSize", 161, 90, 32, 18, "32x18:99"},
                      AspectCase{"SixteenNinthsOnFourThirdsIsHeightened", 40, 30, 32, 18, "32x24:99"}),
    [](const auto& info) { return std::string(info.param.name); });

// With a part as the target, its own page stays first and the two new ones follow, which makes
// three. The current page moves to the first new one, and the part answers clicks itself instead
// of passing them to its parent.
TEST(PageModesTest, PagesAddedToAPartGrowItAndAdvanceOnEachClick) {
  Pageboard t(1);
  TObj* target = PictureOnBoard(t, "Target", 40, 20);
  auto part = LoadedDocument(2, 60, 20);
  testing::FillPagePicture(*part, 0, 0xFF0000FF);
  testing::FillPagePicture(*part, 1, 0xFFFF0000);

  TObj* result = InsertByPageMode(part.get(), target, kInsertAllPagesAdvancing, 0, 0);

  // Pages added to a part return that part, whereas pages added to the board return null.
  EXPECT_EQ(result, target);
  // The target takes the larger extent: 40 grows to the 60 of the inserted pages, and the equal
  // height of 20 stays.
  EXPECT_EQ(target->width, 60);
  EXPECT_EQ(target->height, 20);
  ASSERT_EQ(target->PageCount(), 3);
  EXPECT_EQ(target->pageIndex, 1);
  EXPECT_EQ(PagePixel(*target, 1), 0xFF0000FFu);
  EXPECT_EQ(PagePixel(*target, 2), 0xFFFF0000u);
  EXPECT_EQ(target->GetMouseParentMode(), 0);
  EXPECT_NE(target->GetMouseMode(), 0);
}

TEST(PageModesTest, OneUndoTakesBackTheCurrentPageAddedToAPart) {
  Pageboard t(1);
  TObj* target = PictureOnBoard(t, "Target", 40, 20);
  auto part = LoadedDocument(2, 60, 20);
  // The note stands on the part's page 1, which is then made current. A copy of page 0 by mistake
  // would therefore arrive without it.
  TObj* note = TObj::CreateChild(*part, "Note", kindControl, 1);
  note->EnsurePlacement(1).x = 8;
  part->SetPagePos(1);

  t.ExpectOneUndoStep([&] { InsertByPageMode(part.get(), target, kInsertCurrentPageAdvancing, 0, 0); });

  EXPECT_EQ(target->width, 60);
  // One page is added and not two, since this mode takes just the current page. Source page 1
  // lands on target page 1, so the note is looked for there with its x of 8.
  ASSERT_EQ(target->PageCount(), 2);
  const TObj* copy = target->FindChild("Note");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(const_cast<TObj*>(copy)->GetPlacement(1)->x, 8);
}

// The same 60-wide page makes an unscaled target grow. At a horizontal scale of 0 the page is
// still added but the width stays 40, so the growth must not depend on dividing by the scale.
TEST(PageModesTest, ATargetScaledToNothingKeepsItsSize) {
  Pageboard t(1);
  TObj* target = PictureOnBoard(t, "Target", 40, 20);
  target->scaleX = 0;
  // The Store call takes no value of its own, so the field has to be assigned first.
  target->StoreScaleX(false, nullptr);
  auto part = LoadedDocument(1, 60, 20);
  InsertByPageMode(part.get(), target, kInsertCurrentPage, 0, 0);
  EXPECT_EQ(target->width, 40);
  EXPECT_EQ(target->PageCount(), 2);
}

// A covering first page: grey or transparent, shown each time, one second long, gone on a click.
struct CoverCase {
  const char* name;
  int32_t mode;
  // The pixel expected on the new page 0. The picture's own pixel is checked on page 1, where the
  // cover pushes it.
  uint32_t pixel;
};

class CoverPage : public ::testing::TestWithParam<CoverCase> {};

TEST_P(CoverPage, OfAOnePagePicture) {
  Pageboard t(1);
  TObj* part = PictureOnBoard(t, "Photo", 10, 8);
  testing::FillPagePicture(*part, 0, 0xFF123456);

  // The cover modes change the inserted part itself. The board passed as the target gains no page
  // from them in this test's terms; it is the part whose page count goes from 1 to 2.
  t.ExpectOneUndoStep([&] { InsertByPageMode(part, t.board.get(), GetParam().mode, 0, 0); });

  // Undo and redo put copies in its place.
  part = t.board->FindChild("Photo");
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->PageCount(), 2);
  EXPECT_EQ(PagePixel(*part, 0), GetParam().pixel);
  EXPECT_EQ(PagePixel(*part, 1), 0xFF123456u);
  EXPECT_EQ(part->GetPageDuration(0), 1000);
  EXPECT_EQ(part->GetPageDuration(1), 1000);
  EXPECT_EQ(part->anim.autoZeroPage, 1);
  EXPECT_EQ(part->pageIndex, 0);
  EXPECT_NE(part->GetMouseMode(), 0);
  EXPECT_EQ(part->GetMouseParentMode(), 0);
}

// The grey cover is opaque, with alpha 0xFF. The transparent one is a pixel of 0, so nothing of
// the picture behind it shows until the page turns.
INSTANTIATE_TEST_SUITE_P(PageModes, CoverPage,
                         ::testing::Values(CoverCase{"Grey", kInsertGreyCover, 0xFFC0C0C0},
                                           CoverCase{"Transparent", kInsertTransparentPage, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageModesTest, ToggleHiddenIsUndoable) {
  Pageboard t(1);
  TObj* part = PictureOnBoard(t, "Part", 10, 10);
  // The part pointer is read again after the undo check, so undoing this mode has to change the
  // part in place. The second call below runs the toggle back the other way.
  t.ExpectOneUndoStep([&] { InsertByPageMode(part, t.board.get(), kInsertToggleHidden, 0, 0); });
  EXPECT_TRUE(part->hidden);
  InsertByPageMode(part, t.board.get(), kInsertToggleHidden, 0, 0);
  EXPECT_FALSE(part->hidden);
}

// The part's page 0 is duplicated as page 1 and made current. Comparing the pixel on page 1 shows
// that the content came along and not just an empty page.
TEST(PageModesTest, ACopyOfAPartsCurrentPageFollowsIt) {
  Pageboard t(1);
  TObj* part = PictureOnBoard(t, "Part", 10, 10);
  testing::FillPagePicture(*part, 0, 0xFF00FF00);
  t.ExpectOneUndoStep([&] { InsertByPageMode(part, t.board.get(), kInsertCopyPage, 0, 0); });
  ASSERT_EQ(part->PageCount(), 2);
  EXPECT_EQ(part->pageIndex, 1);
  EXPECT_EQ(PagePixel(*part, 1), 0xFF00FF00u);
  EXPECT_EQ(part->GetMouseMode(), 1);
}

TEST(PageModesTest, ACopyOfTheBoardsCurrentPageCarriesItsPartsAndInk) {
  Pageboard t(2);
  TObj* part = PictureOnBoard(t, "Part", 10, 10);
  WriteUniformInk(*t.board, 0, Pageboard::kWidth, Pageboard::kHeight, 77);
  // Passing the board as both part and target selects the copy of a board page. The copy goes
  // between the old pages 0 and 1.
  InsertByPageMode(t.board.get(), t.board.get(), kInsertCopyPage, 0, 0);
  ASSERT_EQ(t.board->PageCount(), 3);
  EXPECT_EQ(t.board->pageIndex, 1);
  // The part is not duplicated: the same object gains a placement on the new page.
  EXPECT_NE(part->GetPlacement(1), nullptr);
  EXPECT_EQ(InkSummary(*t.board, 1), "40x30:77");
}

// The whiteboard refuses a page at 1000 pages.
class EmptyPageLimit : public ::testing::TestWithParam<int32_t> {};

// 1 page becomes 2, 999 become 1000, and 1000 stay 1000. The last case checks that the insert is
// refused quietly, without replacing a page.
TEST_P(EmptyPageLimit, AtAndBelowTheLimit) {
  Pageboard t(GetParam());
  InsertByPageMode(t.board.get(), t.board.get(), kInsertEmptyPage, 0, 0);
  EXPECT_EQ(t.board->PageCount(), std::min(GetParam() + 1, 1000));
}

INSTANTIATE_TEST_SUITE_P(PageModes, EmptyPageLimit, ::testing::Values(1, 999, 1000),
                         [](const auto& info) { return "Pages" + std::to_string(info.param); });

TEST(PageModesTest, AnEmptyPageGoesAfterTheCurrentOne) {
  Pageboard t(2);
  TObj* part = PictureOnBoard(t, "Part", 10, 10);
  InsertByPageMode(t.board.get(), t.board.get(), kInsertEmptyPage, 0, 0);
  ASSERT_EQ(t.board->PageCount(), 3);
  EXPECT_EQ(t.board->pageIndex, 1);
  // Unlike a copied page, an empty page takes over no placements, so the part remains on page 0
  // alone.
  EXPECT_EQ(part->GetPlacement(1), nullptr);
}

TEST(PageModesTest, APartGoesOntoANewBoardPageAsAMovableCopy) {
  Pageboard t(2);
  auto part = LoadedDocument(1, 12, 12);
  InsertByPageMode(part.get(), t.board.get(), kInsertOnNewPage, 0, 0);
  ASSERT_EQ(t.board->PageCount(), 3);
  EXPECT_EQ(t.board->pageIndex, 1);
  // The board started without children, so its one child must be the copy. The loaded document
  // stays with the test and is freed by it.
  ASSERT_EQ(t.board->children.size(), 1u);
  TObj& copy = *t.board->children.begin()->get();
  EXPECT_NE(copy.GetPlacement(1), nullptr);
  EXPECT_EQ(copy.GetPlacement(0), nullptr);
  // Only the low four bits are compared, so other drag flags may be set without failing the test.
  EXPECT_EQ(copy.anim.dragFlags & 0x0F, 4);
}

TEST(PageModesTest, ANewBoardPageWithAPartIsOneUndoStep) {
  Pageboard t(2);
  auto part = LoadedDocument(1, 12, 12);
  t.ExpectOneUndoStep([&] { InsertByPageMode(part.get(), t.board.get(), kInsertOnNewPage, 0, 0); });
  EXPECT_EQ(t.board->PageCount(), 3);
}

TEST(PageModesTest, ACopyOfTheBoardsCurrentPageIsOneUndoStep) {
  Pageboard t(1);
  PictureOnBoard(t, "Part", 10, 10);
  t.ExpectOneUndoStep([&] { InsertByPageMode(t.board.get(), t.board.get(), kInsertCopyPage, 0, 0); });
  EXPECT_EQ(t.board->PageCount(), 2);
}

TEST(PageModesTest, APartOnANewBoardPageLosesTheBoardColourWhenTheDropAsksForTransparency) {
  Pageboard t(1);
  // The colour carries no alpha here, while the picture below holds the same colour as opaque
  // pixels. The two must count as equal for the surround to be cleared.
  t.board->container->header.backgroundColor = 0x404040;
  auto part = LoadedDocument(1, 40, 30);
  TImg picture(40, 30);
  picture.Fill(0xFF404040);
  // The square runs from -5 to 5 and from -3 to 7, so it is 10 x 10. Its corners count from a
  // point inside the picture; counted from the top left corner it would be clipped.
  picture.FillRect({-5, -3, 5, 7}, 0xFFC0C0C0);
  KindTable(part->kind).SetPageImage(*part->kindData, 0, picture, nullptr);
  // The drop state is shared by the whole process. Resetting the flag in a destructor also covers
  // an early return from a failed ASSERT, so later tests do not inherit it.
  struct Flags {
    Flags() { Drops().DropTransparencyFlags = 1; }
    ~Flags() { Drops().DropTransparencyFlags = 0; }
  } flags;
  t.ExpectOneUndoStep([&] { InsertByPageMode(part.get(), t.board.get(), kInsertOnNewPage, 0, 0); });
  ASSERT_EQ(t.board->children.size(), 1u);
  TObj& copy = *t.board->children.begin()->get();
  // The board's colour went transparent and the copy shrank to what is left.
  EXPECT_EQ(copy.width, 10);
  EXPECT_EQ(copy.height, 10);
  EXPECT_EQ(PagePixel(copy, 0), 0xFFC0C0C0u);
}

TEST(PageModesTest, APageHoldingThePartFollowsTheTargetsCurrentPage) {
  Pageboard t(1);
  TObj* target = PictureOnBoard(t, "Album", 30, 30);
  // The named second page shows the order afterwards: the new page has an empty name and stands at
  // 1, and "last" is pushed to 2.
  target->InsertPage(1, "last", -1);
  auto part = LoadedDocument(1, 12, 12);
  t.ExpectOneUndoStep([&] { InsertByPageMode(part.get(), target, kInsertFixedChildPage, 0, 0); });
  ASSERT_EQ(target->PageCount(), 3);
  EXPECT_EQ(target->pageIndex, 1);
  EXPECT_EQ(target->GetPageName(1), "");
  EXPECT_EQ(target->GetPageName(2), "last");
  EXPECT_EQ(target->GetMouseMode(), 1);
}

TEST(PageModesTest, APageWithoutPartsBecomesOnePictureThatLooksLikeIt) {
  Pageboard t(2);
  testing::FillPagePicture(*t.board, 0, 0xFF204080);
  TObj* result = nullptr;
  t.ExpectOneUndoStep(
      [&] { result = InsertByPageMode(t.board.get(), t.board.get(), kInsertPageImage, 0, 0); });
  // The pointer from the call may belong to a part that the undo removed, so the result is fetched
  // again by name.
  result = t.board->FindChild("PageImage");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->width, Pageboard::kWidth);
  EXPECT_EQ(result->height, Pageboard::kHeight);
  EXPECT_EQ(PagePixel(*result, 0), 0xFF204080u);
  // The page's picture moves and is not copied: the board page is left transparent, or the picture
  // would show twice when the new part is dragged away.
  EXPECT_EQ(PagePixel(*t.board, 0), 0u);
  EXPECT_NE(result->GetPlacement(0), nullptr);
  EXPECT_EQ(result->GetPlacement(1), nullptr);
  EXPECT_EQ(result->anim.dragFlags & 0x0F, 4);
}

TEST(PageModesTest, ThePartsOfAPageMoveIntoThePagePicture) {
  Pageboard t(1);
  testing::FillPagePicture(*t.board, 0, 0xFF204080);
  TObj* part = PictureOnBoard(t, "Sticker", 6, 6);
  part->x = 5;
  part->StoreX(false, nullptr);
  t.board->scriptData.script = "x = 1";
  TObj* result = nullptr;
  t.ExpectOneUndoStep(
      [&] { result = InsertByPageMode(t.board.get(), t.board.get(), kInsertPageImage, 0, 0); });
  result = t.board->FindChild("PageImage");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(t.board->FindChild("Sticker"), nullptr);  // it left the only page it was on
  const TObj* copy = result->FindChild("Sticker");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->x, 5);
  EXPECT_EQ(PagePixel(*result, 0), 0xFF204080u);
  EXPECT_EQ(PagePixel(*t.board, 0), 0u);
  EXPECT_EQ(result->scriptData.script, "x = 1");
}

// A group on two board pages: at (10, 5) at twice its size, then at (20, 0) at its own size.
TObj* GroupOfThree(Pageboard& t) {
  // The group gets two placements, but its members are placed on the group's own page 0 only.
  // Splitting it must therefore work out a position per member and board page.
  TObj* group = PictureOnBoard(t, "Group", 20, 20);
  Placement& first = group->EnsurePlacement(0);
  first.x = 10;
  first.y = 5;
  first.scaleX = first.scaleY = 2;
  Placement& second = group->EnsurePlacement(1);
  second.x = 20;
  group->ApplyPlacement(nullptr);
  for (int32_t i = 0; i < 3; ++i) {
    TObj* child = TObj::CreateChild(*group, "Member" + std::to_string(i), kindPicture, 0);
    Placement& k = child->EnsurePlacement(0);
    // The members stand at x 0, 3 and 6 with y 4, in the group's own units.
    k.x = 3 * i;
    k.y = 4;
    k.angle = 0.5;
    child->ApplyPlacement(nullptr);
  }
  return group;
}

TEST(PageModesTest, AGroupsChildrenBecomeSeparatePartsThatLookTheSameOnEveryPage) {
  Pageboard t(2);
  GroupOfThree(t);
  // Set to something other than null first, so that the null check below proves the call returned
  // it.
  TObj* result = t.board.get();
  t.ExpectOneUndoStep(
      [&] { result = InsertByPageMode(t.board->FindChild("Group"), t.board.get(), kInsertSeparate, 0, 0); });
  EXPECT_EQ(result, nullptr);  // the group showed no picture of its own
  EXPECT_EQ(t.board->FindChild("Group"), nullptr);
  for (int32_t i = 0; i < 3; ++i) {
    const std::string name = "Member" + std::to_string(i);
    TObj* part = t.board->FindChild(name);
    ASSERT_NE(part, nullptr) << name;
    const Placement* onFirst = part->GetPlacement(0);
    const Placement* onSecond = part->GetPlacement(1);
    ASSERT_NE(onFirst, nullptr) << name;
    ASSERT_NE(onSecond, nullptr) << name;
    // Page 0 doubles the member's offset and adds the group's corner: x is 10 + 2 * 3i and y is 5
    // + 2 * 4 = 13. On page 1 the scale is 1, so x is 20 + 3i and y is 4. Member2 thus lands at 22
    // and at 26.
    EXPECT_NEAR(onFirst->x, 10 + 6 * i, 1e-9) << name;
    EXPECT_NEAR(onFirst->y, 13, 1e-9) << name;
    EXPECT_NEAR(onFirst->scaleX, 2, 1e-9) << name;
    EXPECT_NEAR(onFirst->angle, 0.5, 1e-9) << name;
    EXPECT_NEAR(onSecond->x, 20 + 3 * i, 1e-9) << name;
    EXPECT_NEAR(onSecond->y, 4, 1e-9) << name;
    EXPECT_NEAR(onSecond->scaleY, 1, 1e-9) << name;
    EXPECT_EQ(part->anim.dragFlags & 0x0F, 4) << name;
  }
}

TEST(PageModesTest, AGroupWithAPictureKeepsItAndLosesItsChildren) {
  Pageboard t(2);
  TObj* group = GroupOfThree(t);
  testing::FillPagePicture(*group, 0, 0xFF808080);
  // The group's own picture gives it a reason to stay, so it is returned instead of removed, with
  // no children left on its page 0.
  EXPECT_EQ(InsertByPageMode(group, t.board.get(), kInsertSeparate, 0, 0), group);
  EXPECT_NE(t.board->FindChild("Group"), nullptr);
  EXPECT_EQ(group->PageList(0), nullptr);
  EXPECT_NE(t.board->FindChild("Member1"), nullptr);
}

TEST(PageModesTest, ANestedPartIsTakenOutOntoTheBoardKeepingItsLook) {
  Pageboard t(1);
  TObj* frame = PictureOnBoard(t, "Frame", 20, 20);
  frame->x = 6;
  frame->scaleX = frame->scaleY = 3;
  frame->angle = 0.3;
  frame->StoreX(false, nullptr);
  frame->StoreScaleX(false, nullptr);
  frame->StoreScaleY(false, nullptr);
  frame->StoreAngle(false, nullptr);
  TObj* inner = TObj::CreateChild(*frame, "Inner", kindPicture, 0);
  inner->x = 2;
  inner->angle = 0.2;
  inner->StoreX(false, nullptr);
  inner->StoreAngle(false, nullptr);
  TObj* result = InsertByPageMode(inner, t.board.get(), kInsertSeparate, 0, 0);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->parent, t.board.get());
  // The offset of 2 is scaled by 3 to 6 and then turned by the frame's 0.3, giving 6 * cos and 6 *
  // sin, and the frame's x of 6 is added. The angles add up to 0.5 and the scale is the frame's.
  EXPECT_NEAR(result->x, 6 + 6 * std::cos(0.3), 1e-9);
  EXPECT_NEAR(result->y, 6 * std::sin(0.3), 1e-9);
  EXPECT_NEAR(result->scaleX, 3, 1e-9);
  EXPECT_NEAR(result->scaleY, 3, 1e-9);
  EXPECT_NEAR(result->angle, 0.5, 1e-9);
  EXPECT_EQ(frame->FindChild("Inner"), nullptr);
}

TEST(PageModesTest, OnlyThePageAndStructureModesArePageModes) {
  // The numbers are written out instead of the constants, so renumbering a mode fails here. The
  // loop also tries the gaps, such as 113 and 118, and both ends.
  const std::vector<int32_t> modes = {110, 111, 112, 114, 115, 116, 117, 120, 125, 126, 129, 131, 135};
  for (int32_t mode = 0; mode <= 140; ++mode)
    EXPECT_EQ(IsPageMode(mode), std::find(modes.begin(), modes.end(), mode) != modes.end()) << mode;
}

}  // namespace
}  // namespace quillory::pagemodes_test
