// The engine's button slots and tools: hit tests on both bar copies, pressed states, tool switching,
// the pen grid step, showing the bar, undo requests and the page commands of the buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Buttonfakes.h"

namespace quillory::krexebar_test {
namespace {

using testing::Log;

// The engine with the rectangles it invalidates recorded.
class InvalidatingEngine final : public TKRExeDM {
 public:
  using TKRExeDM::InvalidateRect;
  // Records the rectangle without calling the base method, so a test can compare which areas were
  // reported and in which order.
  void InvalidateRect(const TRect& rect) override { invalidated.push_back(rect); }
  std::vector<TRect> invalidated;
};

// A bar of dialog, eraser, pen 0 and pen 1 down the left edge; the eraser also on the right edge.
class ButtonSlotTest : public ::testing::Test {
 protected:
  ButtonSlotTest() {
    // The ids differ from their slot numbers, so mixing up the two shows: id 6 sits in slot 2,
    // whose rectangle is {0, 100, 50, 150}.
    const int32_t ids[] = {1, 5, 6, 7};
    for (int32_t slot = 0; slot < 4; ++slot) {
      engine.Settings.ButtonIds[slot] = ids[slot];
      engine.ButtonRects[slot] = {0, 50 * slot, 50, 50 * slot + 50};
      // The second copy is parked far outside the board, so no point used in these tests can hit
      // it by accident.
      engine.ButtonRects2[slot] = {-100000, -100000, -100000, -100000};
    }
    // Slot 1, the eraser, is the one slot with a reachable second rectangle, at the same height as
    // its first.
    engine.ButtonRects2[1] = {500, 50, 550, 100};
    engine.Settings.ButtonCount = 4;
    engine.ToolbarShown = true;
  }

  // The order of these members matters: services is built from log and engine, and shell refers
  // into services, so each must come after what it uses.
  Log log;
  InvalidatingEngine engine;
  testing::ButtonServices services{log, engine};
  testing::ButtonShell& shell = services.shell;
};

// One point and the id expected there, kNoButton where no button should be found.
struct HitCase {
  const char* name;
  int32_t x, y;
  uint8_t id;
};

TEST_F(ButtonSlotTest, ButtonAtFindsTheSlotOnEitherCopy) {
  // Left and top edges belong to a rectangle, right and bottom edges do not. Slot 3 covers x 0 to
  // 49 and y 150 to 199, so (0, 199) hits it while x = 50 or y = 200 misses. The point (525, 125)
  // is level with slot 2, whose second rectangle is parked away.
  const HitCase cases[] = {{"first slot", 25, 25, 1},
                           {"second rectangle", 525, 75, 5},
                           {"last slot", 0, 199, 7},
                           {"right edge is outside", 50, 25, kNoButton},
                           {"below the bar", 25, 200, kNoButton},
                           {"mirror of another slot", 525, 125, kNoButton}};
  for (const HitCase& c : cases) {
    EXPECT_EQ(engine.ButtonAt(c.x, c.y), c.id) << c.name;
    // For these ids both methods must agree. They differ for an id that is on the bar but unknown,
    // which has its own test below.
    EXPECT_EQ(engine.IsPointOnToolbar(c.x, c.y), c.id != kNoButton) << c.name;
  }
}

TEST_F(ButtonSlotTest, NoHitWhileHiddenOrOnTheSelectedPart) {
  // The selected area covers a corner of slot 0. (25, 25) lies in both and is refused, while (35,
  // 25) is in the same slot but clear of the area and still hits.
  shell.selectedArea = {0, 0, 30, 30};
  EXPECT_EQ(engine.ButtonAt(25, 25), kNoButton);
  EXPECT_FALSE(engine.IsPointOnToolbar(25, 25));
  EXPECT_EQ(engine.ButtonAt(35, 25), 1);
  // Uses the point that hit just before, so the hidden bar is the sole reason for the miss.
  engine.ToolbarShown = false;
  EXPECT_EQ(engine.ButtonAt(35, 25), kNoButton);
  EXPECT_FALSE(engine.IsPointOnToolbar(35, 25));
}

TEST_F(ButtonSlotTest, AnIdBeyondTheVocabularyIsOnTheBarButNoButton) {
  // Slot 3 keeps its rectangle, y 150 to 199, and gets an id that ButtonAt does not accept. The
  // point therefore still counts as toolbar, although no button is reported.
  engine.Settings.ButtonIds[3] = 80;
  EXPECT_EQ(engine.ButtonAt(25, 175), kNoButton);
  EXPECT_TRUE(engine.IsPointOnToolbar(25, 175));
}

TEST_F(ButtonSlotTest, SlotsCountOnlyUpToTheButtonCount) {
  // Id 5 now sits in slots 1 and 2, and the search must return the lower one. Slot 4 gets an id
  // and a rectangle but lies past the count of 4, so neither the search nor the hit test may see
  // it.
  engine.Settings.ButtonIds[2] = 5;
  engine.Settings.ButtonIds[4] = 66;
  engine.ButtonRects[4] = {0, 200, 50, 250};
  EXPECT_EQ(engine.FindButtonSlot(5), 1);
  EXPECT_EQ(engine.FindButtonSlot(7), 3);
  EXPECT_EQ(engine.FindButtonSlot(66), -1);
  EXPECT_EQ(engine.ButtonAt(25, 225), kNoButton);
  engine.Settings.ButtonCount = 40;  // a damaged count reads no further than the slots
  // With the larger count slot 4 takes part, so the id that was missing before is found there.
  EXPECT_EQ(engine.FindButtonSlot(66), 4);
}

// The state argument is -1 to toggle, 0 to release and 1 to press; before and after are the
// pressed state around the call.
struct PressCase {
  const char* name;
  uint8_t id;
  int32_t before;
  int32_t state;
  int32_t after;
};

TEST_F(ButtonSlotTest, SetButtonPressedSetsOrToggles) {
  // Id 66 is in no slot, so pressing it must leave everything as it was and read back as 0.
  const PressCase cases[] = {{"toggle up", 6, 0, -1, 1}, {"toggle down", 6, 1, -1, 0},
                             {"press", 6, 0, 1, 1},      {"already pressed", 6, 1, 1, 1},
                             {"release", 6, 1, 0, 0},    {"absent", 66, 0, 1, 0}};
  for (const PressCase& c : cases) {
    // All slots start in the same state, so the check on slot 0 below shows that the call touched
    // no more than the slot of its id.
    engine.ButtonStates.fill(c.before);
    engine.invalidated.clear();
    engine.SetButtonPressed(c.id, c.state);
    EXPECT_EQ(engine.IsButtonPressed(c.id), c.after) << c.name;
    EXPECT_EQ(engine.ButtonStates[0], c.before) << c.name;
    // A change repaints both rectangles of the slot.
    const std::vector<TRect> repainted = {engine.ButtonRects[2], engine.ButtonRects2[2]};
    // When before equals after, the expected list is empty: pressing a button that is already down
    // must not cause a repaint.
    EXPECT_EQ(engine.invalidated, c.before != c.after ? repainted : std::vector<TRect>{}) << c.name;
  }
}

TEST_F(ButtonSlotTest, InvalidateButtonRepaintsBothCopiesOfTheFirstSlot) {
  // With id 5 in slots 1 and 3, the rectangles of slot 1 alone are expected. Id 66 has no slot and
  // adds nothing.
  engine.Settings.ButtonIds[3] = 5;
  engine.InvalidateButton(5);
  engine.InvalidateButton(66);
  EXPECT_EQ(engine.invalidated, (std::vector<TRect>{{0, 50, 50, 100}, {500, 50, 550, 100}}));
}

TEST_F(ButtonSlotTest, ShowingOrHidingRepaintsTheOldBarAreas) {
  // The fixture's bar is already shown, so this call changes nothing and must stay quiet.
  engine.ShowToolbar(true, false);
  EXPECT_EQ(engine.invalidated, std::vector<TRect>{});
  engine.ShowToolbar(false, false);
  EXPECT_EQ(engine.invalidated, std::vector<TRect>{}) << "nothing without a board image";
  // From here on there is a board image, so the next change of visibility does report areas.
  engine.Board = std::make_unique<TImg>(600, 300);
  engine.ShowToolbar(true, false);
  // The old areas go first; the new layout repaints what it moves.
  ASSERT_GE(engine.invalidated.size(), 2u);
  // The first area is the union of the four slots, 50 wide and 4 * 50 = 200 high. The second is
  // the eraser's copy alone, so the slots parked at -100000 must not widen it.
  EXPECT_EQ(engine.invalidated[0], (TRect{0, 0, 50, 200}));
  EXPECT_EQ(engine.invalidated[1], (TRect{500, 50, 550, 100}));
}

// Id 6 is in slot 2, giving 2 * 2 = 4 when up and 5 when pressed. An id without a slot gives -1,
// which callers must not use as an index.
TEST_F(ButtonSlotTest, FaceIndexIsTwiceTheSlotPlusPressed) {
  EXPECT_EQ(engine.GetFaceIndex(6), 4);
  engine.SetButtonPressed(6, 1);
  EXPECT_EQ(engine.GetFaceIndex(6), 5);
  EXPECT_EQ(engine.GetFaceIndex(1), 0);
  EXPECT_EQ(engine.GetFaceIndex(2), -1);
}

struct NextPenCase {
  const char* name;
  uint8_t tool;
  uint8_t next;
};

TEST_F(ButtonSlotTest, SelectNextPenWrapsAlongTheBar) {
  // The bar reads 1, 5, 6, 7, and id 1 takes no part in the rotation. From 7 the search wraps past
  // it to 5, and tool 4, which has no slot, also ends at 5.
  const NextPenCase cases[] = {{"pen 1 wraps to the eraser", 7, 5},
                               {"eraser to pen 0", 5, 6},
                               {"pen 0 to pen 1", 6, 7},
                               {"a tool off the bar starts at the front", 4, 5}};
  for (const NextPenCase& c : cases) {
    engine.Tool = c.tool;
    engine.SelectNextPen();
    EXPECT_EQ(engine.Tool, c.next) << c.name;
  }
}

TEST_F(ButtonSlotTest, SelectNextPenWithoutPensChangesNothing) {
  // The bar now holds 1, 2, 3 and 4, none of which the rotation accepts, so the search has to end
  // without a result and keep the tool.
  engine.Settings.ButtonIds[1] = 2;
  engine.Settings.ButtonIds[2] = 3;
  engine.Settings.ButtonIds[3] = 4;
  engine.Tool = 4;
  engine.SelectNextPen();
  EXPECT_EQ(engine.Tool, 4);
}

TEST_F(ButtonSlotTest, SwitchToolMovesThePressedLook) {
  engine.Tool = 5;
  // Assigning Tool directly does not press a button, so the matching state of slot 1 is set by
  // hand.
  engine.ButtonStates[1] = 1;
  engine.SwitchTool(7);
  EXPECT_EQ(engine.Tool, 7);
  EXPECT_EQ(engine.LastPen, 7);
  EXPECT_EQ(engine.IsButtonPressed(5), 0);
  EXPECT_EQ(engine.IsButtonPressed(7), 1);
  // Switching to the tool already in use must leave its button down; a plain toggle would release
  // it here.
  engine.SwitchTool(7);
  EXPECT_EQ(engine.IsButtonPressed(7), 1);
}

// The last three fields are what is expected after the call: the logged calls, the scissors frame
// colour and whether HoverOnPart survived.
struct ToolCase {
  const char* name;
  uint8_t tool;
  Log calls;
  uint32_t frame;
  bool hover;
};

TEST_F(ButtonSlotTest, SetToolDeselectsForPensAndScissors) {
  const ToolCase cases[] = {{"pen", 8, {"deselect"}, 0, false},
                            {"scissors", 3, {"deselect"}, 0xFF0000, false},
                            {"arrow", 4, {}, 0, true},
                            {"eraser", 5, {}, 0, true},
                            {"magnifier", 2, {}, 0, false}};
  for (const ToolCase& c : cases) {
    // Tool 6 is none of the tools under test, so no case counts as choosing the same tool again.
    // The other values are reset to their opposite so that a change by SetTool can be seen.
    engine.Tool = 6;
    engine.ScissorsFrameColor = 0;
    engine.HoverOnPart = true;
    log.clear();
    // SetTool returns the tool that was in use before the call, which lets a caller go back to it.
    EXPECT_EQ(engine.SetTool(c.tool), 6) << c.name;
    EXPECT_EQ(engine.Tool, c.tool) << c.name;
    EXPECT_EQ(log, c.calls) << c.name;
    EXPECT_EQ(engine.ScissorsFrameColor, c.frame) << c.name;
    EXPECT_EQ(engine.HoverOnPart, c.hover) << c.name;
  }
}

TEST_F(ButtonSlotTest, SetToolWithoutEditingToolsOrForTheSameToolChangesNothing) {
  engine.Tool = 6;
  EXPECT_EQ(engine.SetTool(6), 6);
  // With this flag off both SetTool and SwitchTool must refuse, and SetTool then returns the
  // unchanged tool. The flag outlives the call, so it is set back by hand before the checks.
  ModeFlags().EditingTools = false;
  EXPECT_EQ(engine.SetTool(3), 6);
  engine.SwitchTool(3);
  ModeFlags().EditingTools = true;
  EXPECT_EQ(engine.Tool, 6);
  EXPECT_EQ(log, Log{});
}

TEST_F(ButtonSlotTest, ToolOfARunningBoardBecomesTheStartTool) {
  // The flag has to be on during SetTool, since that is when the tool is also stored in the
  // settings; it is cleared again before the result is read.
  ModeFlags().BoardRunning = true;
  engine.SetTool(9);
  ModeFlags().BoardRunning = false;
  EXPECT_EQ(engine.Settings.StartTool, 9);
}

// Kind, width and step are written to the settings for the given tool; result is the step expected
// back, with 0 meaning no grid.
struct GridCase {
  const char* name;
  uint8_t tool;
  uint8_t kind;
  int32_t width;
  int32_t step;
  int32_t result;
};

TEST_F(ButtonSlotTest, PenGridStep) {
  // A step comes back for kinds 6 and 7 with width index 6 or 7, and then it is at least 1, so 0
  // and -4 both become 1. Width index 5, kind 1 or the eraser as tool give 0, whatever the table
  // holds.
  const GridCase cases[] = {{"figure pen ruled", 6, 6, 6, 12, 12},
                            {"bucket ruled", 10, 7, 7, 8, 8},
                            {"step 0 counts as 1", 7, 6, 7, 0, 1},
                            {"negative step", 7, 6, 7, -4, 1},
                            {"figure pen unruled", 6, 6, 5, 12, 0},
                            {"marker", 6, 1, 6, 12, 0},
                            {"eraser", 5, 6, 6, 12, 0}};
  for (const GridCase& c : cases) {
    engine.Tool = c.tool;
    engine.Settings.PenKind[c.tool] = c.kind;
    engine.Settings.PenWidthIndex[c.tool] = c.width;
    engine.Settings.GridTable[0][kGridDrawing] = c.step;
    EXPECT_EQ(engine.GetPenGridStep(), c.result) << c.name;
  }
}

TEST_F(ButtonSlotTest, HidingForcedMovesTheBarAwayKeepingItsSize) {
  // The mode is 3 with the bit 0x100 added. Forced hiding drops that bit, which leaves 3.
  engine.Settings.ToolbarDisplayMode = 0x103;
  engine.ShowToolbar(false, true);
  EXPECT_FALSE(engine.ToolbarShown);
  EXPECT_EQ(engine.Settings.ToolbarDisplayMode, 3);
  // Each 50 x 50 rectangle moves to the corner -100000 and keeps its size, so its far edges are
  // -100000 + 50 = -99950.
  EXPECT_EQ(engine.ButtonRects[2], (TRect{-100000, -100000, -99950, -99950}));
  EXPECT_EQ(engine.ButtonRects2[1], (TRect{-100000, -100000, -99950, -99950}));
  EXPECT_EQ(engine.ButtonAt(25, 125), kNoButton);
}

TEST_F(ButtonSlotTest, HidingUnforcedKeepsTheTemporaryMode) {
  engine.Settings.ToolbarDisplayMode = 0x103;
  engine.ShowToolbar(false, false);
  EXPECT_FALSE(engine.ToolbarShown);
  // Without force the bit 0x100 stays set, unlike in the test before.
  EXPECT_EQ(engine.Settings.ToolbarDisplayMode, 0x103);
  engine.ShowToolbar(true, false);
  EXPECT_TRUE(engine.ToolbarShown);
}

TEST_F(ButtonSlotTest, UndoAndRedoAskTheJournalButNotInThePlayer) {
  engine.UndoMItemClick();
  engine.RedoMItemClick();
  // The second pair of calls runs as the player and must add nothing, so the log holds one undo
  // and one redo.
  ModeFlags().player = true;
  engine.UndoMItemClick();
  engine.RedoMItemClick();
  ModeFlags().player = false;
  EXPECT_EQ(log, (Log{"undo", "redo"}));
}

// --- Pages ---

// A board of `pages` pages whose ink stream of page p holds the byte p.
std::unique_ptr<TObj> BoardWithInk(int32_t pages) {
  auto root = TObj::CreateRoot("Board", kindPicture);
  while (root->PageCount() < pages) root->InsertPage(root->PageCount(), "", -1);
  // The stream name carries the page number, so when pages shift, the byte inside still tells
  // which page the ink came from.
  for (int32_t p = 0; p < pages; ++p)
    TVFile(root->container.get(), "DrawData." + std::to_string(p)).WriteByte(p);
  return root;
}

// The byte each page's ink stream holds, -1 for an empty or missing stream.
std::vector<int32_t> InkBytes(TObj& root) {
  std::vector<int32_t> bytes;
  for (int32_t p = 0; p < root.PageCount(); ++p) {
    const std::string name = "DrawData." + std::to_string(p);
    // The stream is looked up before it is opened, and a missing stream and an empty one both give
    // -1, so the tests need not care which of the two a blank page has.
    if (!root.container->HasStream(name)) {
      bytes.push_back(-1);
      continue;
    }
    TVFile stream(root.container.get(), name);
    bytes.push_back(stream.GetSize() == 0 ? -1 : stream.ReadByte());
  }
  return bytes;
}

TEST_F(ButtonSlotTest, AddPageCopiesThePageWithItsPartsAndInk) {
  auto root = BoardWithInk(3);
  TObj* part = TObj::CreateChild(*root, "A", kindShape, 0);
  part->x = 40;
  shell.documentRoot = root.get();
  engine.Container = root.get();
  // The second argument asks for a copy of the current page; the next test passes false there and
  // gets an empty page.
  engine.AddPage(nullptr, true, true, false);
  ASSERT_EQ(root->PageCount(), 4);
  EXPECT_EQ(root->pageIndex, 1);
  ASSERT_NE(root->PageList(1), nullptr);
  // The new page lists the same part object, not a duplicate, together with the part's values such
  // as x = 40.
  EXPECT_EQ((*root->PageList(1))[0]->part, part);
  EXPECT_EQ((*root->PageList(1))[0]->x, 40);
  // Byte 0 appears twice, for the page and its copy, and the former pages 1 and 2 have moved up by
  // one with their ink.
  EXPECT_EQ(InkBytes(*root), (std::vector<int32_t>{0, 0, 1, 2}));
  EXPECT_EQ(log.back(), "undo step");
}

TEST_F(ButtonSlotTest, AddPageMakesAnEmptyPageAfterTheCurrentOne) {
  auto root = BoardWithInk(2);
  TObj::CreateChild(*root, "A", kindShape, 0);
  shell.documentRoot = root.get();
  engine.Container = root.get();
  engine.AddPage(nullptr, false, true, false);
  ASSERT_EQ(root->PageCount(), 3);
  EXPECT_EQ(root->pageIndex, 1);
  // A page without parts has no list at all, so code that reads PageList must expect null.
  EXPECT_EQ(root->PageList(1), nullptr);
  EXPECT_EQ(root->GetPageDuration(1), 1000);
  // The new page 1 has no ink, and the old page 1 is now page 2 with its byte 1.
  EXPECT_EQ(InkBytes(*root), (std::vector<int32_t>{0, -1, 1}));
}

TEST_F(ButtonSlotTest, AddPageRecordsUndoButNotInThePlayer) {
  for (const bool player : {false, true}) {
    // Each pass gets its own board, so the page count starts at 1 both times.
    auto root = BoardWithInk(1);
    engine.Container = root.get();
    ModeFlags().player = player;
    log.clear();
    engine.AddPage(nullptr, false, true, false);
    ModeFlags().player = false;
    EXPECT_EQ(root->PageCount(), 2) << player;
    // The two undo records must come before the change is announced. In the player they are left
    // out, while the page is still added and the closing undo step is still logged.
    const Log undo = {"undo page list", "undo part info", "page list changed", "undo step"};
    const Log plain = {"page list changed", "undo step"};
    EXPECT_EQ(log, player ? plain : undo);
  }
}

TEST_F(ButtonSlotTest, ThePlayerDeletesNoPage) {
  auto root = BoardWithInk(2);
  shell.documentRoot = root.get();
  engine.Container = root.get();
  // The board has two pages, so a deletion would show in the count; the flag alone must prevent
  // it.
  ModeFlags().player = true;
  engine.DeleteCurrentPage();
  ModeFlags().player = false;
  EXPECT_EQ(root->PageCount(), 2);
}

TEST_F(ButtonSlotTest, AddPageStopsAtAThousandPages) {
  auto root = TObj::CreateRoot("Board", kindPicture);
  while (root->PageCount() < 999) root->InsertPage(root->PageCount(), "", -1);
  engine.Container = root.get();
  engine.AddPage(nullptr, false, true, false);
  EXPECT_EQ(root->PageCount(), 1000);
  // At 1000 pages a further request is ignored, both for a copy and for an empty page with the
  // container passed explicitly.
  engine.AddPage(nullptr, true, true, false);
  engine.AddPage(root.get(), false, true, false);
  EXPECT_EQ(root->PageCount(), 1000);
}

TEST_F(ButtonSlotTest, DeleteCurrentPageTakesItsInkAlong) {
  auto root = BoardWithInk(3);
  // The middle page is deleted so that a page on each side shows what happened: page 0 keeps its
  // ink, and page 2 becomes page 1 with its byte 2.
  root->SetPagePos(1);
  shell.documentRoot = root.get();
  engine.Container = root.get();
  engine.DeleteCurrentPage();
  ASSERT_EQ(root->PageCount(), 2);
  EXPECT_EQ(InkBytes(*root), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(log.back(), "undo step");
}

}  // namespace
}  // namespace quillory::krexebar_test
