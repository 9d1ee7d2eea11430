// Inserting parts by mode on a small shown board: the frame and its follow-ups, the default insertion
// (target choice, pens replacing pens, sound names in recordings, placing at the point with fitting and
// keeping inside, parts taken out of other parts, the own parent's other page), the background mode,
// the transparency conversion, clearing the page background, and one undo and redo of each step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "docfiles/Docfiles.h"
#include "docfiles/tests/Docboard.h"

namespace quillory::insertmode_test {
namespace {

using testing::Docboard;
using testing::kDarkGrey;
using testing::kLightGrey;
using testing::kMidGrey;
using testing::kWhitePixel;
using Snapshot = Docboard::Snapshot;

// Mixing Docboard into the gtest fixture lets each test use the board, the hub and the logged
// services as its own members. A part made with a null parent stands alone, like a received file,
// while one made with the board as parent already belongs to it.
class InsertTest : public ::testing::Test, public Docboard {
 public:
  // One step as the user makes it: the set-up's edits closed as a step of their own, the insertion, then
  // its step closed.
  TObj* Step(const std::function<TObj*()>& insert) {
    // Without this first mark the set-up's edits would share a step with the insertion, and one
    // undo would go back past the snapshot taken just before.
    hub.MarkUndoStep();
    TObj* made = insert();
    hub.MarkUndoStep();
    return made;
  }
};

TEST_F(InsertTest, NullPartReturnsNullAndTouchesNothing) {
  EXPECT_EQ(InsertObjectByMode(nullptr, nullptr, kInsertDefault, 0, 0, 0), nullptr);
  EXPECT_TRUE(services.log.calls.empty());
}

TEST_F(InsertTest, DefaultInsertionClonesIntoTheBoardAtThePointInOneUndoStep) {
  TObj* file = AddPicture(nullptr, "Photo", 20, 10, kLightGrey);
  const Snapshot before = State();
  TObj* made = Step([&] { return InsertObjectByMode(file, nullptr, kInsertDefault, 74, 38, 0); });
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->parent, board.get());
  EXPECT_EQ(made->name, "Photo");
  // Client (74, 38) is board (10, -10): y counts upward in parts.
  EXPECT_DOUBLE_EQ(made->x, 10);
  EXPECT_DOUBLE_EQ(made->y, 10);
  EXPECT_EQ(PixelOf(*made, 0, 0), kLightGrey);
  // Starting keeps the logged calls with these prefixes in their order. Listing "post:" and
  // "set-active:" although none is expected makes the comparison also prove that the plain mode
  // neither selects the part nor posts a command. The busy state has to enclose all the other
  // calls.
  EXPECT_EQ(
      services.log.Starting({"busy:", "init-run:", "run-page-changed:", "show:", "post:", "set-active:"}),
      (std::vector<std::string>{"busy:on", "show:Photo", "init-run:Photo", "run-page-changed:Photo:0",
                                "show:Photo", "busy:off"}));
  ExpectUndoRedo(before, State());
}

// The target and the point are the same in both calls, so the mode alone decides the parent: the
// default climbs from the holder to its root, the board, while the child mode stays with the
// holder. Using the file twice also needs the first insertion to leave it in place.
TEST_F(InsertTest, ModeZeroWithATargetInsideAPartInsertsIntoTheTargetsRoot) {
  TObj* holder = AddPicture(board.get(), "Holder", 40, 40, kWhitePixel);
  TObj* file = AddPicture(nullptr, "Photo", 8, 8, kLightGrey);
  TObj* made = InsertObjectByMode(file, holder, kInsertDefault, 64, 48, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->parent, board.get());
  TObj* child = InsertObjectByMode(file, holder, kInsertAsChild, 64, 48, 0);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent, holder);
}

TEST_F(InsertTest, APartPutIntoAScaledPartKeepsItsScreenSizeAndLandsUnderThePoint) {
  TObj* holder = AddPicture(board.get(), "Holder", 40, 40, kWhitePixel);
  holder->SetX(20);
  holder->SetScaleX(2);
  holder->SetScaleY(2);
  TObj* file = AddPicture(nullptr, "Photo", 10, 10, kLightGrey);
  // Client (94, 38) is board (30, -10), which is (5, -5) in the holder's frame.
  TObj* made = InsertObjectByMode(file, holder, kInsertAsChild, 94, 38, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->parent, holder);
  // The holder doubles what it contains, so 0.5 * 2 = 1 keeps the picture at its own size on the
  // screen.
  EXPECT_NEAR(made->scaleX, 0.5, 1e-12);
  EXPECT_NEAR(made->scaleY, 0.5, 1e-12);
  // The holder sits at x = 20: (30 - 20) / 2 = 5 across, and 10 / 2 = 5 upward.
  EXPECT_NEAR(made->x, 5, 1e-9);
  EXPECT_NEAR(made->y, 5, 1e-9);
}

// The expected scale is the smallest of 1, 128 / w and 96 / h, so a small picture is never
// enlarged. The position is the point measured from the board's centre, then limited so that the
// scaled half width and half height stay within 64 and 48.
struct FitCase {
  const char* name;
  int32_t w, h;    // the picture
  int32_t cx, cy;  // the client point
  double scale;    // expected on both axes
  double x, y;     // expected position
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one InsertTest already has.
class Fits : public InsertTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(Fits, ThePictureIsFittedIntoAndKeptInsideTheBoard) {
  const FitCase& c = GetParam();
  TObj* made = InsertObjectByMode(AddPicture(nullptr, "Photo", c.w, c.h, kLightGrey), nullptr, kInsertDefault,
                                  c.cx, c.cy, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_NEAR(made->scaleX, c.scale, 1e-12);
  EXPECT_NEAR(made->scaleY, c.scale, 1e-12);
  EXPECT_NEAR(made->x, c.x, 1e-9);
  EXPECT_NEAR(made->y, c.y, 1e-9);
}

// For the first case the scaled height is 125 * 0.512 = 64, half of it 32. The point y = 90 lies
// at 48 - 90 = -42, which is limited to -(48 - 32) = -16. "Inside" needs no limit: 50 - 64 = -14
// and 48 - 40 = 8. The names become parts of the test names, so they may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Board128x96, Fits,
    ::testing::Values(
        // 128 / 250 = 0.512: the scaled width equals the board's, so x always ends at 0.
        FitCase{"WiderThanTheBoardAnywhere", 250, 125, 3, 90, 0.512, 0, -(48 - 125 * 0.512 / 2)},
        FitCase{"WiderThanTheBoardInTheMiddle", 250, 125, 64, 48, 0.512, 0, 0},
        // 96 / 200 = 0.48 is below 128 / 100.
        FitCase{"TallerThanTheBoard", 100, 200, 64, 48, 0.48, 0, 0},
        // Ten pixels from the left edge: moved right until the left edge lies on the board's.
        FitCase{"NearTheLeftEdge", 40, 30, 10, 48, 1, -64 + 20, 0},
        FitCase{"NearTheBottomRightCorner", 40, 30, 127, 95, 1, 64 - 20, -(48 - 15)},
        FitCase{"Inside", 40, 30, 50, 40, 1, -14, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InsertTest, APenReplacesThePenOnTheTargetsPage) {
  TObj* oldPen = TObj::CreateChild(*board, "Pen", kindPen, -1);
  TObj::CreateChild(*board, "Other", kindPicture, -1);
  auto pen = TObj::CreateRoot("NewPen", kindPen);
  // The new pen is a root of its own, so it exists before the snapshot without being on the board.
  const Snapshot before = State();
  TObj* made = Step([&] { return InsertObjectByMode(pen.get(), nullptr, kInsertAsChild, 64, 48, 0); });
  ASSERT_NE(made, nullptr);
  std::vector<std::string> onPage;
  for (TObj* p : CurrentPageParts(*board)) onPage.push_back(p->name);
  // The new pen does not take over the old one's place in the order: it comes last, after "Other".
  EXPECT_EQ(onPage, (std::vector<std::string>{"Other", "NewPen"}));
  // Replacing takes the old pen's placement off the page. The pointer is still read here, so the
  // part object has to outlive its removal.
  EXPECT_EQ(oldPen->GetPlacement(0), nullptr);
  ExpectUndoRedo(before, State());
}

TEST_F(InsertTest, ASoundDroppedOnARecordingTakesTheFirstFreeSoundName) {
  TObj* recording = TObj::CreateChild(*board, "Rec", kindRecording, -1);
  // "Sound" and "Sound_0" are both taken, which forces the search past the plain name and the
  // first number to "Sound_1". The sound's own name, "Chime", is dropped.
  TObj::CreateChild(*recording, "Sound", kindSound, -1);
  TObj::CreateChild(*recording, "Sound_0", kindSound, -1);
  auto sound = TObj::CreateRoot("Chime", kindSound);
  TObj* made = InsertObjectByMode(sound.get(), recording, kInsertAsChild, 64, 48, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->parent, recording);
  EXPECT_EQ(made->name, "Sound_1");
}

TEST_F(InsertTest, InsertingOntoAnotherPageOfItsOwnParentPlacesTheSamePart) {
  TObj* part = AddPicture(board.get(), "Card", 10, 10, kLightGrey);
  part->x = 5;
  board->SetPagePos(1);
  const auto children = board->children.size();
  const Snapshot before = State();
  // Null means here that no new part was made, not that the call failed. The point is ignored as
  // well: client (0, 0) would be x = -64, yet the part keeps x = 5 on the new page.
  EXPECT_EQ(Step([&] { return InsertObjectByMode(part, nullptr, kInsertDefault, 0, 0, 0); }), nullptr);
  EXPECT_EQ(board->children.size(), children);
  ASSERT_NE(part->GetPlacement(1), nullptr);
  EXPECT_DOUBLE_EQ(part->GetPlacement(1)->x, 5);
  ExpectUndoRedo(before, State());
}

TEST_F(InsertTest, APartTakenOutOfAScaledTurnedPartKeepsItsLookOnTheBoard) {
  TObj* holder = AddPicture(board.get(), "Holder", 40, 40, kWhitePixel);
  // Both axes get the same scale on purpose. With unequal scales a turned child would be sheared,
  // and no single angle and pair of scales could reproduce its look.
  holder->SetScaleX(2);
  holder->SetScaleY(2);
  holder->SetAngle(0.5);
  TObj* inner = AddPicture(holder, "Inner", 6, 4, kLightGrey);
  inner->SetAlpha(100);
  inner->SetAngle(0.25);
  TObj* made = InsertObjectByMode(inner, nullptr, kInsertAsChild, 64, 48, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->parent, board.get());
  EXPECT_EQ(made->alpha, 100);
  // The angles add up, 0.5 + 0.25, and the holder's scale of 2 multiplies the inner part's own
  // scale of 1.
  EXPECT_NEAR(made->angle, 0.75, 1e-12);
  EXPECT_NEAR(made->scaleX, 2, 1e-9);
  EXPECT_NEAR(made->scaleY, 2, 1e-9);
}

TEST_F(InsertTest, ABackgroundCoversTheBoardBelowEverythingAndReplacesTheOldOne) {
  TObj* oldBack = AddPicture(board.get(), "OldBack", 16, 16, kWhitePixel);
  // Drag mode 6 is what makes this part count as the old background. "Top" has no such mode and
  // must survive the insertion.
  oldBack->SetMouseDragMode(6, nullptr);
  AddPicture(board.get(), "Top", 8, 8, kLightGrey);
  TImg ink(kWidth, kHeight);
  ink.Fill(0xFF00FF00);
  PictureOf(*board).SetPageImage(-1, &ink, nullptr);
  TObj* file = AddPicture(nullptr, "Sky", 32, 24, kDarkGrey);
  // The turn is there to be undone: a background has to end at angle 0 to cover the board. The
  // point (5, 5) is likewise given only to be ignored.
  file->SetAngle(0.3);
  const Snapshot before = State();
  TObj* made = Step([&] { return InsertObjectByMode(file, nullptr, kInsertBackground, 5, 5, 0); });
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(oldBack->GetPlacement(0), nullptr);
  std::vector<std::string> onPage;
  for (TObj* p : CurrentPageParts(*board)) onPage.push_back(p->name);
  EXPECT_EQ(onPage, (std::vector<std::string>{"Sky", "Top"}));
  // Only the low four bits are compared, because they hold the drag mode. The new part takes 6, so
  // a later background insertion can find and replace it in turn.
  EXPECT_EQ(made->anim.dragFlags & 0x0F, 6);
  EXPECT_EQ(made->anim.mouseModes, 0);
  // 128 / 32 = 4 and 96 / 24 = 4, so the picture covers the board exactly.
  EXPECT_DOUBLE_EQ(made->scaleX, 4);
  EXPECT_DOUBLE_EQ(made->scaleY, 4);
  EXPECT_EQ(made->x, 0);
  EXPECT_EQ(made->y, 0);
  EXPECT_EQ(made->angle, 0);
  EXPECT_EQ(PixelOf(*board, 0, 0), 0u);
  EXPECT_EQ(board->container->header.backgroundColor, 0xFFFFFFu);
  // 16777215 is 0xFFFFFF in decimal: the colour stored in the header and the last one reported to
  // the services have to agree.
  EXPECT_EQ(services.log.Starting({"board-colour:"}).back(), "board-colour:16777215");
  ExpectUndoRedo(before, State());
}

TEST_F(InsertTest, ClearPageBackgroundEmptiesThePagePictureAndRemovesTheBackgroundParts) {
  TObj* back = AddPicture(board.get(), "Back", 16, 16, kWhitePixel);
  back->SetMouseDragMode(7, nullptr);
  TObj* front = AddPicture(board.get(), "Front", 16, 16, kWhitePixel);
  // Mode 5 is the counter-example: "Back" with mode 7 leaves the page, while this part stays
  // although it has the same size and picture.
  front->SetMouseDragMode(5, nullptr);
  SetPicture(*board, kLightGrey);
  // ClearPageBackground returns no part, so the two marks that Step would set are placed by hand.
  hub.MarkUndoStep();
  const Snapshot before = State();
  ClearPageBackground();
  hub.MarkUndoStep();
  EXPECT_EQ(back->GetPlacement(0), nullptr);
  EXPECT_NE(front->GetPlacement(0), nullptr);
  EXPECT_EQ(PixelOf(*board, 10, 10), 0u);
  ExpectUndoRedo(before, State());
}

TEST_F(InsertTest, TransparencyFlagsTakeTheBoardColourOutAndShrinkThePart) {
  TObj* file = AddPicture(nullptr, "Logo", 40, 30, 0xFF404040);
  TImg picture(40, 30);
  picture.Fill(0xFF404040);
  // The light area is 5 - (-5) = 10 wide and 7 - (-3) = 10 high. Once the surrounding 0xFF404040
  // is gone, the 40 x 30 part has to shrink to exactly that.
  picture.FillRect({-5, -3, 5, 7}, kLightGrey);
  PictureOf(*file).SetPageImage(0, &picture, nullptr);
  Drops().DropTransparencyFlags = 1;
  const Snapshot before = State();
  TObj* made = Step([&] { return InsertObjectByMode(file, nullptr, kInsertAsChild, 64, 48, 0); });
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->width, 10);
  EXPECT_EQ(made->height, 10);
  EXPECT_EQ(PixelOf(*made, 0, 0), kLightGrey);
  ExpectUndoRedo(before, State());
}

struct FollowUpCase {
  const char* name;
  int32_t mode;
  // True inserts a part that is already on the board's page. No new part is made then, but the
  // selection and the command must still go to the existing one.
  bool partOfTheBoard;
  std::vector<std::string> calls;  // set-active, post and click feedback, in order
};

class FollowUps : public InsertTest, public ::testing::WithParamInterface<FollowUpCase> {};

TEST_P(FollowUps, SelectThePartAndPostTheCommand) {
  const FollowUpCase& c = GetParam();
  TObj* own = AddPicture(board.get(), "Own", 8, 8, kLightGrey);
  TObj* file = AddPicture(nullptr, "Photo", 8, 8, kLightGrey);
  const auto children = board->children.size();
  shell.pointer = {7, 9};
  // Drops what the set-up logged, so that only the calls of the insertion are compared.
  services.log.Clear();
  TObj* made = InsertObjectByMode(c.partOfTheBoard ? own : file, nullptr, c.mode, 64, 48, 0);
  EXPECT_EQ(board->children.size(), children + (made ? 1 : 0));
  EXPECT_EQ(made == nullptr, c.partOfTheBoard);
  EXPECT_EQ(services.log.Starting({"set-active:", "post:", "click-feedback:"}), c.calls);
}

// Code 134 selects without posting, while 0 and 124 do neither.
INSTANTIATE_TEST_SUITE_P(
    Codes, FollowUps,
    ::testing::Values(
        FollowUpCase{"ActionPanel", 121, false, {"set-active:Photo", "post:1:Photo:4"}},
        FollowUpCase{"ActionPanelForAPartOfTheBoard", 121, true, {"set-active:Own", "post:1:Own:4"}},
        FollowUpCase{"EditorForAPartOfTheBoard", 123, true, {"set-active:Own", "post:34:Own:0"}},
        FollowUpCase{"Editor", 123, false, {"set-active:Photo", "post:34:Photo:0"}},
        FollowUpCase{"Animation", 136, false, {"set-active:Photo", "post:6:Photo:0"}},
        FollowUpCase{"Select", 134, false, {"set-active:Photo"}}, FollowUpCase{"PlainDefault", 0, false, {}},
        FollowUpCase{"UnlistedCode", 124, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::insertmode_test
