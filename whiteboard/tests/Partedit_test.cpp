// The part-edit actions on a part and on the board, as the tool-bar runner presets them and as the panel
// answers them; duplicating, showing a part on the next and on every page; the part
// menu's changes with the old values the hub gets; the size dialog and the editors of each kind.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Sysvar.h"
#include "parts/Exeobj.h"
#include "whiteboard/Krpopupmenu.h"
#include "whiteboard/tests/Parteditboard.h"

namespace quillory::partedit_test {
namespace {

using testing::EditLog;
using testing::Parteditboard;

// Runs the engine's real part-edit code and checks the ordered log of calls it makes to the
// services, together with the state left on the parts. Each test builds its own Parteditboard,
// sets the active part, the panel's fields or a menu item, and calls an entry point such as
// RunPartEditPanel, ChangePartByMenu or EditPart. All fakes write into one log, so the order of
// the lines is part of what is expected, and a test with several actions clears the log between
// them or allows for the earlier lines. A part's live fields and its placement on a page are
// separate values, which is why several tests check both.
std::string Code(SysVarCode code) { return std::to_string(static_cast<int32_t>(code)); }

// One row of the action table. The lists leave out the closing "undo step", which the loop
// appends, so an empty list still expects that one line.
struct ActionCase {
  int32_t code;
  EditLog onPart;   // the run's active part is A
  EditLog onBoard;  // no active part: the board itself
};

// Every action but the ones that change the part tree beyond a log line (7, 10, 12, 13, 14: below).
TEST(PartEditActionTest, EachCodeOnAPartAndOnTheBoardIsOneUndoStep) {
  // The notice prefixes take their number from SysVarCode through Code, so these rows follow the
  // enumeration, while the 61 in the rows of code 20 is written out and has to be kept in step by
  // hand.
  const std::string drag = "notice A " + Code(SysVarCode::MouseActionAndDrag) + " old ";
  const std::string dragB = "notice B " + Code(SysVarCode::MouseActionAndDrag) + " old ";
  // Insertions land at 100,50, the middle of the 200 x 100 client area the shell fake reports,
  // except for code 5, which uses the cursor position 30,40. With a part active, codes 2, 3 and
  // 108 name A as its own parent, while 8, 9 and 11 insert into the board. Without one, codes 18,
  // 20, 24 and 25 are applied to A and then B, and code 9 inserts with 108 instead of 103.
  const ActionCase cases[] = {
      {1, {"delete page"}, {"delete page"}},
      {2,
       {"clear background removal", "insert 107 A into A at 100,50"},
       {"clear background removal", "insert 107 Board into Board at 100,50"}},
      {3,
       {"clear background removal", "insert 108 A into A at 100,50"},
       {"clear background removal", "insert 108 Board into Board at 100,50"}},
      {108,
       {"clear background removal", "insert 108 A into A at 100,50"},
       {"clear background removal", "insert 108 Board into Board at 100,50"}},
      {4, {"add page none 110"}, {"add page none 110"}},
      {5,
       {"clear background removal", "insert 110 Board into Board at 30,40"},
       {"clear background removal", "insert 110 Board into Board at 30,40"}},
      {6, {"add page none 010"}, {"add page none 010"}},
      {8,
       {"clear background removal", "insert 102 A into Board at 100,50"},
       {"clear background removal", "insert 102 Board into Board at 100,50"}},
      {9,
       {"clear background removal", "insert 103 A into Board at 100,50"},
       {"clear background removal", "insert 108 Board into Board at 100,50"}},
      {11, {"clear background removal", "insert 111 A into Board at 100,50"}, {}},
      {15, {"colour dialog A"}, {"colour dialog Board"}},
      {16, {"part information"}, {"part information"}},
      {17, {"animation editor"}, {"animation editor"}},
      {18, {drag + "0"}, {drag + "0", dragB + "0"}},
      {19, {}, {}},
      {20,
       {"text notice A 61 '1' old '' at -1"},
       {"text notice A 61 '1' old '' at -1", "text notice B 61 '1' old '' at -1"}},
      {22, {"post 8 none data 1 A"}, {"post 8 none data 1 Board"}},
      {23, {"part search"}, {"part search"}},
      {24, {"panel command 24 A"}, {"panel command 24 A", "panel command 24 B"}},
      {25, {"panel command 25 A"}, {"panel command 25 A", "panel command 25 B"}},
      {26, {"connector editor A"}, {"connector editor Board"}},
      {34, {"post 48 none 0"}, {"post 48 none 0"}},
      {35, {"post 25 none 0"}, {"post 25 none 0"}},
      {-1, {}, {}},
      {21, {}, {}},
  };
  for (const ActionCase& c : cases)
    for (const bool onBoard : {false, true}) {
      // A new board for each run, because the actions change flags and parts, and a shared board
      // would let one row alter the result of the next.
      Parteditboard t;
      // Fixed parts: code 18 makes them movable (the notice carries the old mode word 0), code 19 finds
      // them fixed already.
      for (TObj* part : {t.a, t.b}) part->anim.dragFlags = 0;
      t.RunPreset(c.code, onBoard ? nullptr : t.a);
      // The whole log is compared, so an extra call or a changed order fails as well as a missing
      // call.
      EditLog expected = onBoard ? c.onBoard : c.onPart;
      expected.push_back("undo step");
      EXPECT_EQ(t.log, expected) << "code " << c.code << (onBoard ? " on the board" : " on A");
    }
}

// The shell fake makes no part itself but returns whatever shell.inserted holds, so the test
// decides what the insertion "made". Bit 4 in dragFlags is what makes that part movable, and so
// what decides whether it stays active.
TEST(PartEditActionTest, TheCodesThatMakeAPartLeaveItActiveWhenItCanBeMoved) {
  Parteditboard t;
  TObj* made = TObj::CreateChild(*t.board, "Made", kindShape, 0);
  t.shell.inserted = made;
  made->anim.dragFlags = 4;
  t.RunPreset(2, t.a);
  EXPECT_EQ(t.run.active, made);
  made->anim.dragFlags = 0;
  // The run starts with A active again, yet ends with no active part: the insertion drops the old
  // selection first, and the fixed new part does not take its place.
  t.RunPreset(2, t.a);
  EXPECT_EQ(t.run.active, nullptr) << "insertions start from no active part";
  // Codes 3 and 9 keep a part active even when nothing was made: the part, or the parent below the board.
  t.shell.inserted = nullptr;
  t.RunPreset(3, t.a);
  EXPECT_EQ(t.run.active, t.a);
  TObj* group = TObj::CreateChild(*t.board, "Group", kindShape, 0);
  TObj* inner = TObj::CreateChild(*group, "Inner", kindShape, 0);
  // Inner lies two levels down, so the part kept active is its ancestor directly below the board,
  // Group, and not Inner itself.
  t.RunPreset(9, inner);
  EXPECT_EQ(t.run.active, group);
}

// RunPreset can't be used here, since it makes the active part and the panel's target the same.
// The target is the board, so code 34 itself is valid, and what is tested is the check of the
// active part when the run ends.
TEST(PartEditActionTest, AnActivePartOutsideTheBoardIsDroppedAtTheEnd) {
  Parteditboard t;
  auto other = TObj::CreateRoot("Other", kindShape);
  t.run.active = other.get();
  t.engine.PartEditPanel.Target = t.board.get();
  t.engine.PartEditPanel.PresetAction = 34;
  t.engine.RunPartEditPanel(nullptr, 0);
  EXPECT_EQ(t.run.active, nullptr);
}

// ResultAction and EditTarget1 are left over from before the call. Passing a part instead of a
// preset takes the shown-panel path, which has to ignore both: code 10 would add a third child,
// and the edit target would log a "type 0" line.
TEST(PartEditActionTest, TheShownPanelAnswersCancelledAndOnlyTheActivePartChanges) {
  Parteditboard t;
  t.engine.PartEditPanel.ResultAction = 10;
  t.engine.PartEditPanel.EditTarget1 = t.b;
  ModeFlags().UpdateBusy = 1;  // inside a queued command
  t.engine.RunPartEditPanel(t.a, 1);
  EXPECT_EQ(t.run.active, t.a);
  // The busy flag is lowered to 0 for the update pass, as the line logged by the shell fake
  // proves, and must be back at its earlier value of 1 afterwards. Otherwise the queued command
  // around this call would carry on with the wrong flag.
  EXPECT_EQ(t.log, (EditLog{"update pass at busy 0", "undo step"}));
  EXPECT_EQ(ModeFlags().UpdateBusy, 1);
  EXPECT_EQ(t.board->children.size(), 2u) << "nothing duplicated";
  // The board as the part: no active part.
  t.engine.RunPartEditPanel(t.board.get(), 0);
  EXPECT_EQ(t.run.active, nullptr);
}

// Code -1 logs nothing of its own, so the line before the undo step can come from the edit target
// alone. EditTarget2 is cleared before the second run so that EditTarget1 is tested by itself.
TEST(PartEditActionTest, APresetEditTargetOpensItsEditorBeforeTheCode) {
  Parteditboard t;
  TObj* sound = TObj::CreateChild(*t.board, "Sound", kindShape, 0);
  sound->kind = kindSound;
  t.engine.PartEditPanel.EditTarget2 = sound;
  t.RunPreset(-1, sound);
  EXPECT_EQ(t.log, (EditLog{"sound editor Sound", "undo step"}));
  t.log.clear();
  t.engine.PartEditPanel.EditTarget2 = nullptr;
  t.engine.PartEditPanel.EditTarget1 = t.a;
  t.RunPreset(-1, t.a);
  EXPECT_EQ(t.log, (EditLog{"type 0", "undo step"}));
}

// Code 7 takes away just the placement on the current page, 0, and leaves the part in the tree
// with its other pages. Code 13 removes the part itself.
TEST(PartEditActionTest, RemovingAPartFromTheCurrentPageOrFromAllPages) {
  {
    Parteditboard t;
    t.a->PlaceOnAllPages();
    t.RunPreset(7, t.a);
    ASSERT_EQ(t.board->children.size(), 2u);
    EXPECT_EQ(t.a->GetPlacement(0), nullptr);
    EXPECT_NE(t.a->GetPlacement(1), nullptr);
  }
  {
    Parteditboard t;
    t.a->PlaceOnAllPages();
    t.RunPreset(13, t.a);
    EXPECT_EQ(t.board->children.size(), 1u) << "A left the tree";
    // The structure has to be recorded while the part is still in the tree, so this is the first
    // line. The removal notice is second to last, just before "undo step", and reports page -1
    // instead of a page index.
    EXPECT_EQ(t.log.front(), "undo structure A");
    EXPECT_EQ(t.log[t.log.size() - 2], "added none removed A page -1");
  }
}

// The y axis points up, so eight units right and down from 30,-10 is 38,-18. Both the live
// position and the placement on page 0 must hold it, or the copy would jump when the page is shown
// from its placements.
TEST(PartEditActionTest, DuplicateLiesEightUnitsRightAndDownWithoutConnections) {
  Parteditboard t;
  t.a->AddConnector(0, 0, nullptr);
  t.b->AddConnector(0, 0, nullptr);
  t.a->connectors[0]->ConnectTo(*t.b->connectors[0], nullptr);
  t.a->anim.dragFlags = 0x10;  // fixed, with the hover animation
  t.RunPreset(10, t.a);
  ASSERT_EQ(t.board->children.size(), 3u);
  TObj* copy = t.run.active;
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, t.a);
  EXPECT_EQ(copy->parent, t.board.get());
  EXPECT_EQ(copy->x, 38);
  EXPECT_EQ(copy->y, -18);
  const Placement* key = copy->GetPlacement(0);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->x, 38);
  EXPECT_EQ(key->y, -18);
  // 0x10 | 4 gives 0x14: the movable bit is added and the flag of the original is kept.
  EXPECT_EQ(copy->anim.dragFlags, 0x14) << "a fixed original gives a movable copy";
  EXPECT_EQ(copy->anim.runFlags & 0x10, 0x10);
  // The connector itself is copied, but its link to B is not. A link copied along would tie B to
  // two parts after one duplicate.
  ASSERT_EQ(copy->connectors.size(), 1u);
  EXPECT_TRUE(copy->connectors[0]->connections.empty());
  EXPECT_EQ(t.a->connectors[0]->connections.size(), 1u) << "the original keeps its connection";
  EXPECT_EQ(t.log, (EditLog{"run init " + copy->name, "run show " + copy->name,
                            "added " + copy->name + " removed none page -1", "undo step"}));
}

// The board starts with three pages, so index 2 is the last and the action has to append index 3.
// Just x is stored in the placement of page 2. The y, alpha, angle and scale values exist only in
// the live fields, so finding them on page 3 shows that the part is copied as it stands and not
// from its old placement.
TEST(PartEditActionTest, NextPageOnTheLastPageAppendsOneAndShowsThePartThereAsItIs) {
  Parteditboard t;
  t.board->GoToPagePos(nullptr, -1, 2);
  t.a->EnsurePlacement(2);
  t.a->x = 12;
  t.a->y = 5;
  t.a->alpha = 100;
  t.a->angle = 0.5;
  t.a->scaleX = 2;
  t.a->StoreX(false, nullptr);
  t.RunPreset(12, t.a);
  ASSERT_EQ(t.board->PageCount(), 4);
  EXPECT_EQ(t.board->pageIndex, 3);
  const Placement* key = t.a->GetPlacement(3);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->x, 12);
  EXPECT_EQ(key->y, 5);
  EXPECT_EQ(key->alpha, 100);
  EXPECT_EQ(key->angle, 0.5);
  EXPECT_EQ(key->scaleX, 2);
  // The log is searched instead of compared whole, because this test cares about one thing in it:
  // adding the page must not close an undo step of its own.
  EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "undo step"), 1) << "the new page is in the same step";
}

// Page 1 already has a placement, moved to x = -50 to tell it from the one on page 0. The action
// overwrites it with the live x of 30 and keeps the same object, so a pointer held to the
// placement stays valid.
TEST(PartEditActionTest, NextPageOnAMiddlePageReplacesTheExistingPlacement) {
  Parteditboard t;
  t.a->PlaceOnAllPages();
  Placement* old = t.a->GetPlacement(1);
  ASSERT_NE(old, nullptr);
  old->x = -50;
  t.RunPreset(12, t.a);
  EXPECT_EQ(t.board->PageCount(), 3);
  EXPECT_EQ(t.board->pageIndex, 1);
  EXPECT_EQ(t.a->GetPlacement(1)->x, 30);
  EXPECT_EQ(t.a->GetPlacement(1), old) << "the same keyframe, not a second one";
  EXPECT_EQ(t.log,
            (EditLog{"undo structure A", "send structure A", "notice Board 131 old 0,-1", "undo step"}));
}

// The scale is stored on page 0 only, and x and y were stored there by Parteditboard, so the same
// values on pages 1 and 2 must come from the action. With no active part it changes nothing but
// still closes an undo step.
TEST(PartEditActionTest, AllPagesGivesThePartTheSamePlacementEverywhereButNotForTheBoard) {
  Parteditboard t;
  t.a->scaleY = 3;
  t.a->StoreScaleY(false, nullptr);
  t.RunPreset(14, t.a);
  for (int32_t page = 0; page < 3; ++page) {
    const Placement* key = t.a->GetPlacement(page);
    ASSERT_NE(key, nullptr) << page;
    EXPECT_EQ(key->x, 30) << page;
    EXPECT_EQ(key->y, -10) << page;
    EXPECT_EQ(key->scaleY, 3) << page;
  }
  EXPECT_EQ(t.log, (EditLog{"undo structure A", "send structure A", "undo step"}));
  t.log.clear();
  t.RunPreset(14, nullptr);
  EXPECT_EQ(t.log, (EditLog{"undo step"}));
}

// The flags choose the last number of the posted command: 1 for the first flag, 2 for the second
// and 3 for neither. Feedback is cleared before each post.
TEST(PartEditActionTest, ThePopupPostsTheDropPanelOfItsKind) {
  Parteditboard t;
  t.engine.ShowPartPopup(t.a, true, false);
  t.engine.ShowPartPopup(t.a, false, true);
  t.engine.ShowPartPopup(nullptr, false, false);
  EXPECT_EQ(t.log, (EditLog{"clear feedback", "post 1 A 1", "clear feedback", "post 1 A 2", "clear feedback",
                            "post 1 none 3"}));
}

// --- Menu changes ---

struct MenuCase {
  const char* item;
  double scaleX, scaleY, angle;
  int32_t alpha;
  EditLog notices;  // the hub's notices with the old values
};

// Old values go out in the order scale X, scale Y, angle, and a property the item leaves alone
// sends no notice: MagHMItem flips X from 2 to -2 and reports X alone.
TEST(PartMenuTest, EachChangeStoresTheNewValueAndSendsTheOldOne) {
  constexpr double kPi = std::numbers::pi;
  const std::string sx = "notice A " + Code(SysVarCode::ScaleX) + " old ";
  const std::string sy = "notice A " + Code(SysVarCode::ScaleY) + " old ";
  const std::string an = "notice A " + Code(SysVarCode::Angle) + " old ";
  const std::string al = "notice A " + Code(SysVarCode::Alpha) + " old ";
  // A starts at scale (2, 3), angle 1 and alpha 200.
  const MenuCase cases[] = {
      {"Mag1MItem", 1, 1, 1, 200, {sx + "2", sy + "3"}},
      {"Mag2MItem", 4, 6, 1, 200, {sx + "2", sy + "3"}},
      {"Mag05MItem", 1, 1.5, 1, 200, {sx + "2", sy + "3"}},
      {"MagHMItem", -2, 3, 1, 200, {sx + "2"}},
      {"MagVMItem", 2, -3, 1, 200, {sy + "3"}},
      {"Mag1AndAngle0MItem", 1, 1, 0, 200, {sx + "2", sy + "3", an + "1"}},
      {"Angle0MItem", 2, 3, 0, 200, {an + "1"}},
      {"Left15MItem", 2, 3, 1 + kPi / 12, 200, {an + "1"}},
      {"Left45MItem", 2, 3, 1 + kPi / 4, 200, {an + "1"}},
      {"Left90MItem", 2, 3, 1 + kPi / 2, 200, {an + "1"}},
      {"Left180MItem", 2, 3, 1 + kPi, 200, {an + "1"}},
      {"Left360MItem", 2, 3, 1 + 2 * kPi, 200, {an + "1"}},
      {"Right15MItem", 2, 3, 1 - kPi / 12, 200, {an + "1"}},
      {"Right45MItem", 2, 3, 1 - kPi / 4, 200, {an + "1"}},
      {"Right90MItem", 2, 3, 1 - kPi / 2, 200, {an + "1"}},
      {"Right180MItem", 2, 3, 1 - kPi, 200, {an + "1"}},
      {"Right360MItem", 2, 3, 1 - 2 * kPi, 200, {an + "1"}},
      {"Tr100MItem", 2, 3, 1, 255, {al + "200"}},
      {"Tr75MItem", 2, 3, 1, 192, {al + "200"}},
      {"Tr50MItem", 2, 3, 1, 128, {al + "200"}},
      {"Tr25MItem", 2, 3, 1, 64, {al + "200"}},
      {"Tr0MItem", 2, 3, 1, 0, {al + "200"}},
  };
  for (const MenuCase& c : cases) {
    Parteditboard t;
    t.a->scaleX = 2;
    t.a->scaleY = 3;
    t.a->angle = 1;
    t.a->alpha = 200;
    // The starting values go into the placement as well, so that live fields and keyframe agree
    // before the item runs and the checks below can show that both were changed.
    t.a->StoreScaleX(false, nullptr);
    t.a->StoreScaleY(false, nullptr);
    t.a->StoreAngle(false, nullptr);
    t.a->StoreAlpha(false, nullptr);
    TMenuItem item;
    item.name = c.item;
    t.engine.ChangePartByMenu(&item, *t.a);
    EXPECT_DOUBLE_EQ(t.a->scaleX, c.scaleX) << c.item;
    EXPECT_DOUBLE_EQ(t.a->scaleY, c.scaleY) << c.item;
    EXPECT_DOUBLE_EQ(t.a->angle, c.angle) << c.item;
    EXPECT_EQ(t.a->alpha, c.alpha) << c.item;
    const Placement* key = t.a->GetPlacement(0);
    EXPECT_DOUBLE_EQ(key->angle, c.angle) << c.item << ": the keyframe holds the new value";
    EXPECT_EQ(key->alpha, c.alpha) << c.item;
    // Only lines that begin with "notice " are compared; other calls an item makes are left out of
    // this check.
    EditLog notices;
    for (const std::string& line : t.log)
      if (line.rfind("notice ", 0) == 0) notices.push_back(line);
    EXPECT_EQ(notices, c.notices) << c.item;
    EXPECT_EQ(t.log.back(), "undo step") << c.item;
  }
}

// On page 0 the order starts as A, B, C, so one step forward gives index 1 and the front gives 2.
// Page 0 is the current page, so the single-page items leave A at index 0 on page 1, while the two
// "All" items act on both pages.
TEST(PartMenuTest, LayerItemsMoveThePartOnTheCurrentPageOrOnEveryPage) {
  struct LayerCase {
    const char* item;
    int32_t page0, page1;  // A's index afterwards on pages 0 and 1 (A, B, C on both)
  };
  const LayerCase cases[] = {{"ZFMItem", 1, 0},  {"ZBMItem", 0, 0},     {"ZMFMItem", 2, 0},
                             {"ZMBMItem", 0, 0}, {"ZMFAllMItem", 2, 2}, {"ZMBAllMItem", 0, 0}};
  for (const LayerCase& c : cases) {
    Parteditboard t;
    TObj::CreateChild(*t.board, "C", kindShape, 0);
    for (TObj* part : {t.a, t.b}) part->EnsurePlacement(1);
    TObj::CreateChild(*t.board, "D", kindShape, 1);
    TMenuItem item;
    item.name = c.item;
    t.engine.ChangePartByMenu(&item, *t.a);
    EXPECT_EQ(t.a->GetZIndex(0), c.page0) << c.item;
    EXPECT_EQ(t.a->GetZIndex(1), c.page1) << c.item;
    EXPECT_EQ(t.log.back(), "undo step") << c.item;
  }
}

// Here the log must stay quite empty: unlike a panel code that does nothing, an unknown item does
// not even close an undo step.
TEST(PartMenuTest, AnUnknownItemOrNoneChangesNothing) {
  Parteditboard t;
  TMenuItem item;
  item.name = "GridMItem";
  t.engine.ChangePartByMenu(&item, *t.a);
  t.engine.ChangePartByMenu(nullptr, *t.a);
  EXPECT_TRUE(t.log.empty());
}

// Applying the scale turns it into real size: the scale returns to 1 and the width takes it over.
// The width is checked as a lower bound because the turn widens the box too: 40 x 20 turned by
// 0.25 is about 43.7 wide.
TEST(PartMenuTest, ApplyingTheScaleAnnouncesItThenCommitsTheOldScales) {
  Parteditboard t;
  t.a->scaleX = 2;
  t.a->scaleY = 2;
  t.a->angle = 0.25;
  TMenuItem item;
  item.name = "ApplyMagAndAngle";
  t.engine.ChangePartByMenu(&item, *t.a);
  EXPECT_EQ(t.a->scaleX, 1);
  EXPECT_EQ(t.a->angle, 0);
  EXPECT_GE(t.a->width, 40) << "twice as wide, and the turned box around it";
  EditLog expected = {"text notice A 61 '1' old '' at -1",
                      "text notice A 61 '0' old '' at -1",
                      "notice A " + Code(SysVarCode::ScaleX) + " old 2",
                      "notice A " + Code(SysVarCode::ScaleY) + " old 2",
                      "notice A " + Code(SysVarCode::Angle) + " old 0.25",
                      "undo step"};
  // Searching for "notice" anywhere in the line keeps the text notices as well, which the prefix
  // test used for the menu items would drop.
  EditLog got;
  for (const std::string& line : t.log)
    if (line.find("notice") != std::string::npos || line == "undo step") got.push_back(line);
  EXPECT_EQ(got, expected);
}

// The keys post their items as small numbers; each reaches its action.
TEST(PartMenuTest, ApplyMagnificationTakesTheKeysItemsAndTheTargetRule) {
  Parteditboard t;
  t.a->scaleX = 2;
  // The pointer is just a small number with no TMenuItem behind it, so ApplyMagnification must
  // compare it with the key items before it reads any field. A's width then goes from 20 to 40
  // when the scale of 2 is applied.
  t.engine.ApplyMagnification(reinterpret_cast<const TMenuItem*>(intptr_t{TKRExeDM::kApplyScaleItem}));
  EXPECT_EQ(t.a->scaleX, 2) << "no active part: the board";
  t.run.active = t.a;
  t.engine.ApplyMagnification(reinterpret_cast<const TMenuItem*>(intptr_t{TKRExeDM::kApplyScaleItem}));
  EXPECT_EQ(t.a->scaleX, 1);
  EXPECT_EQ(t.a->width, 40);
  t.log.clear();
  t.engine.ApplyMagnification(reinterpret_cast<const TMenuItem*>(intptr_t{TKRExeDM::kApplySizeItem}));
  EXPECT_EQ(t.log, (EditLog{"post 27 A 0"}));
  // The menu's target when no part is active; a part outside the board gives the board.
  t.run.active = nullptr;
  t.b->scaleY = 4;
  t.engine.MenuTarget = t.b;
  // With a null item the scale is applied, as with kApplyScaleItem, here to the part in
  // MenuTarget.
  t.engine.ApplyMagnification(nullptr);
  EXPECT_EQ(t.b->scaleY, 1);
  auto other = TObj::CreateRoot("Other", kindShape);
  other->scaleX = 3;
  t.run.active = other.get();
  t.engine.ApplyMagnification(nullptr);
  EXPECT_EQ(other->scaleX, 3);
}

// --- Size dialog and editors ---

TEST(PartEditorTest, TheSizeDialogSetsTheRectangleAndSendsOldAndNewOrRecordsNothing) {
  Parteditboard t;
  t.engine.ShowResizeDialog(*t.a);
  EXPECT_EQ(t.log, (EditLog{"size dialog A mode 1"}));
  EXPECT_EQ(t.a->width, 20);
  t.log.clear();
  t.dialogs.sizeAnswer = TRect{-20, -5, 20, 5};
  t.engine.ShowResizeDialog(*t.a);
  EXPECT_EQ(t.a->width, 40);
  EXPECT_EQ(t.log, (EditLog{"size dialog A mode 1", "undo step",
                            "text notice A 63 '-20,-5,20,5' old '-10,-5,10,5' at -1", "undo step"}));
}

TEST(PartEditorTest, EachKindOpensItsEditorOtherKindsStartTyping) {
  struct KindCase {
    uint8_t kind;
    const char* call;
  };
  // Kinds without an editor window of their own fall through to typing, which the engine fake logs
  // as "type 0".
  const KindCase cases[] = {{kindSound, "sound editor P"},
                            {kindRecording, "record editor P"},
                            {kindTable, "table editor P 400x300"},
                            {kindExecution, "type 0"},
                            {kindPicture, "type 0"},
                            {kindText, "type 0"}};
  for (const KindCase& c : cases) {
    Parteditboard t;
    TObj* part = TObj::CreateChild(*t.board, "P", kindShape, 0);
    part->kind = c.kind;
    t.engine.EditPart(part);
    EXPECT_EQ(t.log, (EditLog{c.call})) << int(c.kind);
  }
  Parteditboard t;
  t.engine.EditPart(nullptr);
  t.engine.EditPart(t.board.get());
  EXPECT_EQ(t.log, (EditLog{"type 0", "type 0"}));
  // The table editor's size is remembered for the next one.
  TObj* table = TObj::CreateChild(*t.board, "T", kindShape, 0);
  table->kind = kindTable;
  // With a null part EditPart takes the active one. The table fake changes the size it is given to
  // 640x480, so the second opening shows whether the engine kept it. The lines sit at indexes 2
  // and 3 because two "type 0" lines came first.
  t.run.active = table;
  t.engine.EditPart(nullptr);
  t.engine.EditPart(nullptr);
  EXPECT_EQ(t.log[2], "table editor T 400x300");
  EXPECT_EQ(t.log[3], "table editor T 640x480");
}

// The start word is handed to the editor, printed in decimal as 16777216, and then reset to 0 so
// that it can't reach the next editor. The feedback point 7,9 is the shell fake's last click.
TEST(PartEditorTest, TheGlobalEditorTakesTextPartsAndEmptiesATemplateCopy) {
  Parteditboard t;
  TObj* text = TObj::CreateChild(*t.board, "Text", kindShape, 0);
  text->kind = kindText;
  text->text = "TEXT";
  t.engine.PartToEdit = text;
  t.engine.TextStartWord = 0x1000000;
  t.engine.OpenTextEditor();
  ASSERT_EQ(t.log.size(), 2u);
  // rfind with position 0 is a test for a prefix. The name of the template part follows it and is
  // deliberately not compared.
  EXPECT_EQ(t.log[0].rfind("global text editor Text template ", 0), 0u) << t.log[0];
  EXPECT_NE(t.log[0].find(" rect 32x32 word 16777216"), std::string::npos) << t.log[0];
  EXPECT_EQ(t.log[1], "click feedback Text at 7,9");
  EXPECT_EQ(text->text, "");
  EXPECT_EQ(t.engine.TextStartWord, 0);
  EXPECT_EQ(t.run.active, text);
}

// This road logs the editor and nothing else: no click feedback, and the part does not become
// active. The start word is used up all the same.
TEST(PartEditorTest, OtherKindsGoToTheEnginesEditorAndKeepTheirText) {
  Parteditboard t;
  TObj* control = TObj::CreateChild(*t.board, "Button", kindShape, 0);
  control->kind = kindControl;
  control->text = "OK";
  t.engine.PartToEdit = control;
  t.engine.TextStartWord = -2;
  t.engine.OpenTextEditor();
  ASSERT_EQ(t.log.size(), 1u);
  EXPECT_EQ(t.log[0].rfind("engine text editor Button template ", 0), 0u) << t.log[0];
  EXPECT_EQ(control->text, "OK");
  EXPECT_EQ(t.engine.TextStartWord, 0);
  EXPECT_EQ(t.run.active, nullptr);
  // A part outside the board opens nothing.
  auto other = TObj::CreateRoot("Other", kindText);
  t.engine.PartToEdit = other.get();
  t.log.clear();
  t.engine.OpenTextEditor();
  EXPECT_TRUE(t.log.empty());
}

}  // namespace
}  // namespace quillory::partedit_test
