// The panel's actions on a part (every row of both tables), the panel for one part near the tool bar,
// and placing a part the whiteboard engine prepared.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "docfiles/Docfiles.h"
#include "docfiles/tests/Dropboard.h"

namespace quillory::droppanel_test {
namespace {

using testing::Dropboard;
using testing::kDarkGrey;
using testing::kMidGrey;

// A kind without loader or drawing whose parts still carry kind data (the table's properties go to it).
struct PlainData final : KindData {};

// Base of the panel tests: the shown board plus a scripted engine, with the handlers of kindTable
// swapped for the lifetime of one test.
class PanelCommandTest : public ::testing::Test, public Dropboard {
 protected:
  PanelCommandTest() {
    // Parts of kindTable must carry kind data here, since SetProperty takes a KindData reference
    // and the logged property calls need something to go to.
    KindHandlers table;
    table.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<PlainData>(); };
    previousTable_ = RegisterKind(kindTable, table);
  }
  // The registration lives outside the fixture, so the former handlers go back for whatever test
  // runs next.
  ~PanelCommandTest() override { RegisterKind(kindTable, previousTable_); }

  // A part of `kind` on the board with `pages` pages; the dragged part of the drop.
  TObj* Part(uint8_t kind, int32_t pages) {
    // Besides making the part, this sets the drop state: modes act on Drops().DropSourcePart, and
    // the page limit is checked against Drops().DropTarget. Tests that pass nullptr to
    // DoPanelCommand still call it for that reason.
    TObj* part = TObj::CreateChild(*board, "Piece", kind, -1);
    part->width = part->height = 20;
    while (part->PageCount() < pages) part->InsertPage(part->PageCount(), "", -1);
    Drops().DropSourcePart = part;
    Drops().DropTarget = board.get();
    return part;
  }
  // Packs the state a command may touch into one string, so an unwanted side effect fails the same
  // comparison as a missing effect. A part with mouse mode 0, parent mode 5 and one page reads
  // "mouse0/5 drag4 zero0 pages1". The drag mode is the low four bits of dragFlags; the other bits
  // are left out.
  static std::string Describe(const TObj& part) {
    return "mouse" + std::to_string(part.GetMouseMode()) + "/" + std::to_string(part.GetMouseParentMode()) +
           " drag" + std::to_string(part.anim.dragFlags & 0x0F) + " zero" +
           std::to_string(part.anim.autoZeroPage) + " pages" + std::to_string(part.PageCount()) +
           (part.hidden ? " hidden" : "");
  }

 private:
  KindHandlers previousTable_;
};

// --- Actions by code: each ends the command ---

struct ActionCase {
  const char* name;
  int32_t code;
  uint8_t kind;
  // Mouse mode set before the command, so that a change back to 0 can be seen.
  uint8_t mouseBefore;
  // Expected text of Describe after the command.
  std::string after;
  // Expected log of the table service, as name=value; a layer other than -1 would add "@" and its
  // number.
  std::vector<std::string> properties;
  // Whether the command leaves the part as the active one.
  bool active;
};

class PanelActionTest : public PanelCommandTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(PanelActionTest, ChangesThePartAndEndsTheCommand) {
  const ActionCase& c = GetParam();
  TObj* part = Part(c.kind, 1);
  part->SetMouseMode(c.mouseBefore, nullptr);
  // Parent mode 5 is a marker: a 5 in the result means the command left it alone, a 0 that it was
  // reset. Code 24 on a picture turns 0/5 into 1/0, while code 36 keeps 0/5.
  part->SetMouseParentMode(5, nullptr);
  // The answer -1 tells the caller that the command is finished and no insertion follows.
  EXPECT_EQ(DoPanelCommand(part, c.code, 0), -1);
  EXPECT_EQ(Describe(*part), c.after);
  EXPECT_EQ(tables.calls, c.properties);
  EXPECT_EQ(services.run.active == part, c.active);
}

// Code 24 depends on the kind. A picture gets mouse mode 1; sound, recording and execution parts
// get 3, and the first two also grow from one page to two. A table instead drops to mouse mode 0
// and receives InputEnableMode=1, which code 25 sets back to 0. The three drag codes are the ones
// that make the part active.
INSTANTIATE_TEST_SUITE_P(
    Codes, PanelActionTest,
    ::testing::Values(
        ActionCase{"DragMode4", 18, kindPicture, 0, "mouse0/5 drag4 zero0 pages1", {}, true},
        ActionCase{"DragMode0", 19, kindPicture, 0, "mouse0/5 drag0 zero0 pages1", {}, true},
        ActionCase{"DragMode6", 31, kindPicture, 0, "mouse0/5 drag6 zero0 pages1", {}, true},
        ActionCase{"InputOnAPicture", 24, kindPicture, 0, "mouse1/0 drag4 zero0 pages1", {}, false},
        ActionCase{"InputOnASound", 24, kindSound, 0, "mouse3/0 drag4 zero0 pages2", {}, false},
        ActionCase{"InputOnARecording", 24, kindRecording, 0, "mouse3/0 drag4 zero0 pages2", {}, false},
        ActionCase{"InputOnAnExecutionPart", 24, kindExecution, 0, "mouse3/0 drag4 zero0 pages1", {}, false},
        ActionCase{
            "InputOnATable", 24, kindTable, 1, "mouse0/0 drag4 zero0 pages1", {"InputEnableMode=1"}, false},
        ActionCase{"DraggingAPicture", 25, kindPicture, 1, "mouse0/0 drag4 zero0 pages1", {}, false},
        ActionCase{
            "DraggingATable", 25, kindTable, 1, "mouse0/0 drag4 zero0 pages1", {"InputEnableMode=0"}, false},
        ActionCase{"AutoZeroPage", 30, kindPicture, 0, "mouse0/5 drag4 zero1 pages1", {}, false},
        ActionCase{"ParentMode9", 33, kindPicture, 1, "mouse0/9 drag4 zero0 pages1", {}, false},
        ActionCase{"Hide", 36, kindPicture, 0, "mouse0/5 drag4 zero0 pages1 hidden", {}, false}),
    [](const auto& info) { return info.param.name; });

// --- Actions by mode, on the dragged part ---

struct ModeActionCase {
  const char* name;
  int32_t mode;
  uint8_t kind;
  int32_t pages;
  // Page 2 is made current so that deleting page 0 is told apart from deleting the current page.
  bool trPageFirst;  // page 0 is named "TrPage" and page 2 is current
  // -1 when the mode was carried out here, or the mode itself when it is handed back for the
  // insertion.
  int32_t result;
  std::string after;
  bool onCurrentPage;
};

class PanelModeTest : public PanelCommandTest, public ::testing::WithParamInterface<ModeActionCase> {};

TEST_P(PanelModeTest, ActsOnTheDraggedPartOrPassesTheMode) {
  const ModeActionCase& c = GetParam();
  TObj* part = Part(c.kind, c.pages);
  if (c.trPageFirst) {
    part->SetPageName(0, "TrPage");
    part->SetPagePos(2);
  }
  // Code 0 selects no action, so the mode alone decides.
  EXPECT_EQ(DoPanelCommand(part, 0, c.mode), c.result);
  EXPECT_EQ(Describe(*part), c.after);
  // Being on the page takes both a page list for the board's current page and a placement of the
  // part there; if either is missing the part counts as off the page.
  EXPECT_EQ(board->PageList(board->pageIndex) != nullptr && part->GetPlacement(board->pageIndex) != nullptr,
            c.onCurrentPage);
  if (c.trPageFirst) {
    // The page count alone would not show which page went, so the name of the new first page is
    // checked too.
    EXPECT_NE(part->GetPageName(0), "TrPage");
  }
}

// Mode 101 depends on the page count: with three pages the current one goes and two remain, but a
// part with one page keeps it and leaves the board's page instead. Mode 119 takes the part off the
// page and keeps all three pages. Modes 102 and 115 change nothing here and come back as the
// result.
INSTANTIATE_TEST_SUITE_P(
    Modes, PanelModeTest,
    ::testing::Values(
        ModeActionCase{"DeleteCurrentPage", 101, kindPicture, 3, false, -1, "mouse0/0 drag4 zero0 pages2",
                       true},
        ModeActionCase{"OnePageLeavesThePage", 101, kindPicture, 1, false, -1, "mouse0/0 drag4 zero0 pages1",
                       false},
        ModeActionCase{"OffThePage", 119, kindPicture, 3, false, -1, "mouse0/0 drag4 zero0 pages3", false},
        ModeActionCase{"DeleteTrPage", 127, kindPicture, 3, true, -1, "mouse0/0 drag4 zero0 pages2", true},
        ModeActionCase{"Clickable", 137, kindPicture, 1, false, -1, "mouse2/0 drag4 zero0 pages1", true},
        ModeActionCase{"InputLikeCode24", 138, kindSound, 1, false, -1, "mouse3/0 drag4 zero0 pages2", true},
        ModeActionCase{"InsertModePassesThrough", 102, kindPicture, 1, false, 102,
                       "mouse0/0 drag4 zero0 pages1", true},
        ModeActionCase{"PageModeUnderTheLimit", 115, kindPicture, 1, false, 115,
                       "mouse0/0 drag4 zero0 pages1", true}),
    [](const auto& info) { return info.param.name; });

// Code 36 with mode 0 hides the part, so an unchanged description shows that mode -1 stops the
// command before the code is looked at.
TEST_F(PanelCommandTest, ModeMinusOneDoesNothing) {
  TObj* part = Part(kindPicture, 1);
  const std::string before = Describe(*part);
  EXPECT_EQ(DoPanelCommand(part, 36, -1), -1);
  EXPECT_EQ(Describe(*part), before);
}

TEST_F(PanelCommandTest, PageModesRefuseATargetOfOverNineHundredNinetyNinePages) {
  // Called for the drop target it sets; the part itself plays no role.
  Part(kindPicture, 1);
  while (board->PageCount() < 1000) board->InsertPage(board->PageCount(), "", -1);
  for (int32_t mode : {kInsertCurrentPage, kInsertOnNewPage, kInsertCopyPage, kInsertAllPages}) {
    // Cleared for each mode, so that every refusal must bring its own single message.
    ui.boxes.clear();
    EXPECT_EQ(DoPanelCommand(nullptr, 0, mode), -1) << mode;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"すでにページ数が1000以上のため追加出来ません。"}) << mode;
  }
  // Pages count from 0, so 999 is the last of 1000. With 999 pages left the same mode passes
  // again, which puts the limit exactly between 999 and 1000.
  board->DeletePage(999, nullptr);
  EXPECT_EQ(DoPanelCommand(nullptr, 0, kInsertOnNewPage), kInsertOnNewPage);
}

// One Undo must bring the part back completely and one Redo must hide it again.
TEST_F(PanelCommandTest, HidingIsOneUndoStep) {
  TObj* part = Part(kindPicture, 1);
  EXPECT_EQ(DoPanelCommand(part, 36, 0), -1);
  EXPECT_TRUE(part->hidden);
  Undo();
  EXPECT_FALSE(part->hidden);
  Redo();
  EXPECT_TRUE(part->hidden);
}

TEST_F(PanelCommandTest, AddPageAddsAfterTheCurrentPage) {
  const int32_t pages = board->PageCount();
  // Adding a page concerns the board, so no part is needed.
  EXPECT_EQ(DoPanelCommand(nullptr, 6, 0), -1);
  EXPECT_EQ(board->PageCount(), pages + 1);
}

TEST_F(PanelCommandTest, DialogsOpenForThePartOrTheActivePart) {
  TObj* part = Part(kindPicture, 1);
  services.run.active = part;
  EXPECT_EQ(DoPanelCommand(part, 15, 0), -1);
  EXPECT_EQ(DoPanelCommand(part, 16, 0), -1);
  EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"colour:Piece", "hint-edit:Piece"}));
}

TEST_F(PanelCommandTest, FrontBringsTheDraggedPartToTheTop) {
  TObj* part = Part(kindPicture, 1);
  // Created later and therefore above the first part; without it the part would already be topmost
  // and the command would have nothing to prove.
  TObj::CreateChild(*board, "Over", kindPicture, -1);
  ASSERT_FALSE(part->IsTopmost());
  EXPECT_EQ(DoPanelCommand(part, 113, 0), -1);
  EXPECT_TRUE(part->IsTopmost());
}

TEST_F(PanelCommandTest, AgainClearsTheSelectionAndTheTransparencyBeforeInsertingSeparately) {
  TObj* part = Part(kindPicture, 1);
  SetPicture(*part, kMidGrey);
  Drops().DropTransparencyFlags = 3;
  // Drops the entries made by the setup, so the first selection found below belongs to the
  // command.
  services.log.Clear();
  EXPECT_EQ(DoPanelCommand(part, 11, 0), -1);
  EXPECT_EQ(Drops().DropTransparencyFlags, 0);
  const std::vector<std::string> selections = services.log.Starting({"set-active:"});
  // The selection must be cleared first and set again afterwards, hence at least two entries with
  // "none" in front.
  ASSERT_GE(selections.size(), 2u);
  EXPECT_EQ(selections[0], "set-active:none");
}

TEST_F(PanelCommandTest, TheModesOfTheDraggedBoardDeleteItsCurrentPage) {
  const int32_t pages = board->PageCount();
  // The board itself is the dragged part here, so mode 101 deletes a page of the board.
  Drops().DropSourcePart = board.get();
  EXPECT_EQ(DoPanelCommand(board.get(), 0, 101), -1);
  EXPECT_EQ(board->PageCount(), pages - 1);
}

// --- The panel for one part ---

struct PlaceCase {
  const char* name;
  // Pointer position in window coordinates, which may lie outside the window.
  std::pair<int32_t, int32_t> cursor;
  std::pair<int32_t, int32_t> dropPoint;
};

class DropObjPanelTest : public PanelCommandTest, public ::testing::WithParamInterface<PlaceCase> {};

// The window is 400 by 300 with a button in the top left and one in the bottom right corner. A
// cursor at (-20, 500) is pulled to (0, 299), the last row being 300 - 1. One at (10, 20) lies on
// the first button and moves to its inner corner (50, 50); one at (390, 280) moves to (350, 250).
TEST_P(DropObjPanelTest, ANewPartStaysInTheWindowAndClearOfToolBarButtons) {
  const PlaceCase& c = GetParam();
  shell.client = {400, 300};
  engine.Settings.ButtonIds[0] = 1;
  engine.Settings.ButtonIds[1] = 5;
  engine.ButtonRects[0] = {0, 0, 50, 50};
  engine.ButtonRects[1] = {350, 250, 400, 300};
  // The second set of rectangles is put far outside, so that it cannot catch a cursor.
  engine.ButtonRects2[0] = engine.ButtonRects2[1] = {-100000, -100000, -100000, -100000};
  engine.Settings.ButtonCount = 2;
  engine.ToolbarShown = true;
  shell.pointer = c.cursor;
  // The panel cancels, yet the drop point worked out before it opened stays readable.
  engine.result = -1;
  TObj* part = AddPicture(nullptr, "New", 10, 10, kMidGrey);
  ShowDropObjPanel(part, 1, false);
  EXPECT_EQ(std::make_pair(Drops().DropPointX, Drops().DropPointY), c.dropPoint);
  EXPECT_EQ(engine.shownNames, std::vector<std::string>{"New"});
}

INSTANTIATE_TEST_SUITE_P(Places, DropObjPanelTest,
                         ::testing::Values(PlaceCase{"OffTheBar", {200, 10}, {200, 10}},
                                           PlaceCase{"OutsideTheWindow", {-20, 500}, {0, 299}},
                                           PlaceCase{"OnATopLeftButton", {10, 20}, {50, 50}},
                                           PlaceCase{"OnABottomRightButton", {390, 280}, {350, 250}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PanelCommandTest, APasteShowsThePanelOnlyWhenTheSettingsAskForIt) {
  // A shown panel would cancel, so finding the part on the board proves the panel was not asked.
  engine.result = -1;
  engine.Settings.OptionWord2 = 0;
  ShowDropObjPanel(AddPicture(nullptr, "Pasted", 10, 10, kMidGrey), 1, true);
  // Not shown, the answer is "nothing": the part went in with mode 0.
  EXPECT_TRUE(engine.shown.empty());
  EXPECT_EQ(ChildNames(), std::vector<std::string>{"Pasted"});
  EXPECT_EQ(Drops().PendingInsertMode, -1);
  EXPECT_TRUE(Drops().ReplayPointerMove);
  EXPECT_EQ(Drops().DropSourcePart, nullptr);

  // Bit 0x40 asks for the panel on a paste; drops depend on 0x20 instead. Now the panel opens,
  // cancels, and the second part stays off the board.
  engine.Settings.OptionWord2 = 0x40;
  ShowDropObjPanel(AddPicture(nullptr, "Asked", 10, 10, kMidGrey), 1, true);
  EXPECT_EQ(engine.shownNames, std::vector<std::string>{"Asked"});
  EXPECT_EQ(ChildNames(), std::vector<std::string>{"Pasted"});
}

// A pasted part is the window's own part waiting for its place, which the panel is told; a dropped
// part is not.
TEST_F(PanelCommandTest, APastedPartIsTheWindowsOwnPendingPart) {
  engine.result = -1;
  engine.Settings.OptionWord2 = 0x40;
  // Hides the fixture's member of the same name within this test.
  BoardDocfilesServices services;
  std::unique_ptr<TObj> pasted = TObj::CreateRoot("Pasted", kindPicture);
  // The part is passed by reference and stays owned by the unique_ptr here, so cancelling must not
  // free it.
  services.ShowPastePanel(*pasted, true);
  ShowDropObjPanel(AddPicture(nullptr, "Dropped", 10, 10, kMidGrey), 1, false);
  ASSERT_EQ(engine.shown.size(), 2u);
  EXPECT_TRUE(engine.shown[0].ownPartPending);
  EXPECT_FALSE(engine.shown[1].ownPartPending);
  EXPECT_EQ(Drops().NewPartToPlace, nullptr);
}

TEST_F(PanelCommandTest, TheSelectedPartsPanelTargetsTheActivePartAndItsActionsKeepItSelected) {
  TObj* part = Part(kindPicture, 1);
  // A new part already has drag mode 4, so it starts from 0 to make the change by code 18 visible.
  part->SetMouseDragMode(0, nullptr);
  services.run.active = part;
  // An action code as the panel's answer, not an insert mode: the part is changed in place and
  // remains active.
  engine.result = 18;
  ShowDropObjPanel(part, 0, false);
  ASSERT_EQ(engine.shown.size(), 1u);
  EXPECT_EQ(engine.shown[0].target, part);
  EXPECT_EQ(part->anim.dragFlags & 0x0F, 4);
  EXPECT_EQ(services.run.active, part);
  EXPECT_EQ(engine.afterChanges, 1);
}

// --- Placing a prepared part ---

TEST_F(PanelCommandTest, APreparedPartIsPlacedAtTheCursor) {
  // Window coordinates become board coordinates with the origin in the middle, here (64, 48), and
  // y pointing up: 74 - 64 = 10 and 48 - 38 = 10.
  shell.pointer = {74, 38};
  std::unique_ptr<TObj> part = TObj::CreateRoot("Prepared", kindPicture);
  part->width = part->height = 10;
  SetPicture(*part, kMidGrey);
  PlacePreparedPart(part);
  // The call takes the part over and empties the caller's pointer; from then on the board owns it.
  EXPECT_EQ(part, nullptr);
  ASSERT_EQ(ChildNames(), std::vector<std::string>{"Prepared"});
  EXPECT_EQ(board->children[0]->x, 10);
  EXPECT_EQ(board->children[0]->y, 10);
  EXPECT_EQ(Drops().PreloadedPart, nullptr);
  EXPECT_EQ(Drops().PendingInsertMode, -1);
  EXPECT_TRUE(Drops().ReplayPointerMove);
}

}  // namespace
}  // namespace quillory::droppanel_test
