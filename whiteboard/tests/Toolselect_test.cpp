// Tool selection: the side effects of a tool change, the grid that goes with the tool, and the cursor
// and bar edge zone chosen for the pointer position on the test clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"

namespace quillory::toolselect_test {
namespace {

namespace cur = BoardCursorIds;

class ToolShell final : public NullShellServices {
 public:
  ToolShell() : installed_(this) {}
  void SetLayeredInputCapture(bool capture) override { captures.push_back(capture); }
  uint32_t LastReleaseTick() override { return releaseTick; }
  std::pair<int32_t, int32_t> LastReleasePoint() override { return releasePoint; }
  bool IsOnSelectedPart(int32_t, int32_t) override { return onSelected; }
  bool IsListBoard() override { return listBoard; }

  std::vector<bool> captures;
  bool listBoard = false;
  uint32_t releaseTick = 0;
  std::pair<int32_t, int32_t> releasePoint{0, 0};
  bool onSelected = false;

 private:
  // Declared last, so it is built after the fields above and destroyed before them; the registered
  // object is complete for as long as it is installed.
  platform::ScopedService<ShellSlot, ShellServices> installed_;
};

// Holds the active part of a running board as a plain pointer and does not own it. A non-null
// value is what the cursor table uses as a run selection.
class ToolRun final : public NullRunServices {
 public:
  ToolRun() : installed_(this) {}
  TObj* ActivePart() override { return active; }
  void SetActivePart(TObj* part) override { active = part; }
  TObj* active = nullptr;

 private:
  platform::ScopedService<RunSlot, RunServices> installed_;
};

// The real engine with two outputs caught, so that the tests can count repaints and see which
// button a hint was built for.
class ToolEngine final : public TKRExeDM {
 public:
  using TKRExeDM::InvalidateRect;
  // Records the rectangle instead of passing it on to the base. Overriding one overload would hide
  // the base's others, hence the using declaration above.
  void InvalidateRect(const TRect& rect) override { invalidated.push_back(rect); }
  // Receives kNoButton when there is no button to name, so a lost hint is logged as well.
  void BuildToolHint(uint8_t id, TObj*, int32_t, int32_t) override { hintButtons.push_back(id); }
  std::vector<TRect> invalidated;
  std::vector<uint8_t> hintButtons;
};

// A 400 x 300 board with a bar of eraser, pen 0 and pen 1 along the bottom edge.
class ToolSelectTest : public ::testing::Test {
 protected:
  // Builds the bar by hand: slot n spans x from 50n to 50n + 50 and y from 250 to 300, so the
  // point (60, 260) lies on slot 1, which is pen 6. The view equals the whole board, meaning 100
  // %, and the zeroed grid table leaves no visible grid until a test fills it.
  ToolSelectTest() {
    engine.Board = TImg::CreateInRect(0, 0, 400, 300);
    engine.ViewRect = engine.Board->placeRect();
    const int32_t ids[] = {5, 6, 7};
    for (int32_t slot = 0; slot < 3; ++slot) {
      engine.Settings.ButtonIds[slot] = ids[slot];
      engine.ButtonRects[slot] = {50 * slot, 250, 50 * slot + 50, 300};
    }
    engine.Settings.ButtonCount = 3;
    engine.ToolbarShown = true;
    engine.Settings.GridTable = {};
  }
  // The mode flags are global. Without this reset, a test that sets the player or running flag
  // would change the tests after it.
  ~ToolSelectTest() override { ModeFlags() = BoardModeFlags{}; }

  // Members are destroyed in reverse order, so the engine goes first, while the clock and both
  // fakes still exist.
  testing::ManualClock clock;
  ToolShell shell;
  ToolRun run;
  ToolEngine engine;
};

// Starting from tool 6, each of the five selections is a real change and logs one capture switch:
// false for the arrow, tool 4, and true for the other four.
TEST_F(ToolSelectTest, OnlyTheArrowLetsEmptyPixelsThroughInLayeredDisplay) {
  engine.Tool = 6;
  for (const uint8_t tool : {4, 3, 5, 2, 7}) engine.SetTool(tool);
  EXPECT_EQ(shell.captures, (std::vector<bool>{false, true, true, true, true}));
  engine.SetTool(7);
  EXPECT_EQ(shell.captures.size(), 5u) << "selecting the current tool again changes nothing";
}

// The player flag has to stop three separate entry points: the direct tool change, the button's
// switch and the grid menu item.
TEST_F(ToolSelectTest, ThePlayerSelectsNoTool) {
  ModeFlags().player = true;
  engine.Tool = 6;
  engine.SetTool(3);
  engine.SwitchTool(5);
  engine.GridMItemClick();
  EXPECT_EQ(engine.Tool, 6);
  EXPECT_FALSE(engine.Settings.GridDisplay);
  EXPECT_TRUE(shell.captures.empty());
}

// StartTool follows the selected tool when the board runs and is not the file list; either
// condition alone leaves it at 6.
TEST_F(ToolSelectTest, ARunningBoardTakesTheToolAsStartToolButTheFileListBoardDoesNot) {
  struct Case {
    const char* name;
    bool running, listBoard;
    int32_t startTool;
  };
  const Case cases[] = {{"editing", false, false, 6},
                        {"running", true, false, 3},
                        {"running file-list board", true, true, 6},
                        {"file-list board not running", false, true, 6}};
  for (const Case& c : cases) {
    ModeFlags().BoardRunning = c.running;
    shell.listBoard = c.listBoard;
    // Both values go back to 6 before each case. Selecting the tool that is already current does
    // nothing, so without this the later cases would test no change at all.
    engine.Tool = 6;
    engine.Settings.StartTool = 6;
    engine.SetTool(3);
    EXPECT_EQ(engine.Tool, 3) << c.name;
    EXPECT_EQ(engine.Settings.StartTool, c.startTool) << c.name;
  }
}

// The held figure is a child of the board, so dropping it has to clear the engine's pointer and
// also take the part out of the root's children. The local pointer is not used after the tool
// change.
TEST_F(ToolSelectTest, ChangingToolDropsTheHeldPartFromAllItsPages) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  root->InsertPage(1, "", -1);
  TObj* held = TObj::CreateChild(*root, "Draw", kindShell, -1);
  ASSERT_EQ(held->parent, root.get());
  engine.HeldFigure = held;
  engine.Tool = 6;
  engine.SetTool(5);
  EXPECT_EQ(engine.HeldFigure, nullptr);
  EXPECT_TRUE(root->children.empty());
}

// The child must be marked in both rounds, the container in the hidden one alone.
TEST_F(ToolSelectTest, ScissorsMarkAHiddenContainerAndItsChildren) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  TObj* child = TObj::CreateChild(*root, "A", kindShell, -1);
  engine.Container = root.get();
  for (const bool hidden : {false, true}) {
    root->hidden = hidden;
    // Cleared after the hidden state is set and before the tool change, so that flags found later
    // come from selecting the scissors and not from the setup.
    root->SetChangeFlags(0);
    child->SetChangeFlags(0);
    engine.Tool = 6;
    engine.ScissorsFrameColor = 0;
    engine.SetTool(3);
    EXPECT_EQ(engine.ScissorsFrameColor, 0xFF0000u);
    EXPECT_NE(child->changeFlags, 0) << hidden;
    // A child passes only the upper change bits to its ancestors.
    EXPECT_EQ((root->changeFlags & 0x0F) != 0, hidden) << "container marked only when hidden";
  }
}

// One tool setup and the grid expected for it. The column indexes the settings' grid table, whose
// row 0 holds the step and row 3 the opacity; 255 stands for no grid. The width is a width index,
// not a size in pixels.
struct GridCase {
  const char* name;
  uint8_t tool, kind;
  int32_t width;
  bool gridOn;
  int32_t drawingStep, drawingOpacity;
  int32_t column;
  bool connectors;
};

// Figure pen and bucket at width index 6 or 7 take column 0 and connectors. With the grid switched
// on but the drawing grid invisible, by step 0 or opacity 0, they fall back to column 3 and keep
// the connectors. With it off they stay on column 0 even at step 0, as the bucket row shows. Width
// index 5 gets no connectors.
TEST_F(ToolSelectTest, GridColumnFollowsTheTool) {
  const GridCase cases[] = {
      {"figure pen, width 6, grid off", 6, 6, 6, false, 10, 100, 0, true},
      {"bucket, width 7, grid off, no drawing step", 6, 7, 7, false, 0, 100, 0, true},
      {"figure pen, drawing opacity 0, grid on", 6, 6, 6, true, 10, 0, 3, true},
      {"figure pen, drawing step 0, grid on", 6, 6, 7, true, 0, 100, 3, true},
      {"figure pen of width 5, grid on", 6, 6, 5, true, 10, 100, 3, false},
      {"marker, grid off", 6, 1, 6, false, 10, 100, 255, false},
      {"eraser, grid on", 5, 0, 6, true, 10, 100, 3, false},
  };
  for (const GridCase& c : cases) {
    engine.Tool = c.tool;
    engine.Settings.PenKind[c.tool] = c.kind;
    engine.Settings.PenWidthIndex[c.tool] = c.width;
    engine.Settings.GridDisplay = c.gridOn;
    // This and the emptied ToolGrid below keep a case from inheriting the grid the case before it
    // applied.
    engine.Settings.GridShown = false;
    engine.Settings.GridTable[0][kGridDrawing] = c.drawingStep;
    engine.Settings.GridTable[3][kGridDrawing] = c.drawingOpacity;
    engine.Settings.GridTable[0][kGridNormal] = 20;
    engine.Settings.GridTable[3][kGridNormal] = 50;
    engine.ToolGrid = {};
    engine.ApplyToolGrid();
    EXPECT_EQ(engine.ToolGrid.column, c.column) << c.name;
    EXPECT_EQ(engine.ToolGrid.connectors, c.connectors) << c.name;
    // Column 255 lies outside the table, so it must not be used as an index.
    if (c.column != 255) {
      EXPECT_EQ(engine.ToolGrid.step, engine.Settings.GridTable[0][c.column]) << c.name;
      EXPECT_EQ(engine.ToolGrid.opacity, engine.Settings.GridTable[3][c.column]) << c.name;
    }
  }
}

// Counts the repaints: one when the grid first appears, none for the same grid again, one more
// when it is switched off.
TEST_F(ToolSelectTest, GridRepaintsOnlyWhenAVisibleGridChanges) {
  engine.Tool = 5;
  engine.Settings.GridTable[0][kGridNormal] = 20;
  engine.Settings.GridTable[3][kGridNormal] = 50;
  engine.Settings.GridDisplay = true;
  engine.ApplyToolGrid();
  ASSERT_EQ(engine.invalidated.size(), 1u);
  EXPECT_EQ(engine.invalidated[0], engine.Board->placeRect());
  engine.ApplyToolGrid();
  EXPECT_EQ(engine.invalidated.size(), 1u) << "unchanged";
  engine.GridMItemClick();
  EXPECT_FALSE(engine.Settings.GridDisplay);
  EXPECT_EQ(engine.invalidated.size(), 2u) << "switched off";
  // The grid is off at this point, so the next click switches it on again, now with opacity 0.
  // Nothing on the board would look different, and the count stays at 2.
  engine.Settings.GridTable[3][kGridNormal] = 0;
  engine.GridMItemClick();
  EXPECT_EQ(engine.invalidated.size(), 2u) << "a grid of opacity 0 needs no repaint";
}

// One pointer situation. The shown cursor is part of the input because the marker choice depends
// on what is already displayed; sinceRelease is the time in milliseconds since the pen left the
// board.
struct CursorCase {
  const char* name;
  uint8_t tool, kind;
  bool zoomed, hoverPart, hoverInk, runSelection, buttonDown;
  int32_t x, y;
  uint32_t sinceRelease;
  bool dotWhileDrawing;
  platform::CursorId shown;
  platform::CursorId expected;  // 0: no choice
};

TEST_F(ToolSelectTest, CursorTable) {
  TObj* const someone = reinterpret_cast<TObj*>(&engine);  // only compared, never used
  // The dot rows pin both limits around a release at (100, 100). At x = 149, 49 away, the dot
  // gives way to the marker at once; at 148 it stays up to 1999 ms and is replaced at 2000. With
  // the dot disabled, the marker rows change at 1000 ms instead. Nearness keeps a dot but does not
  // start one: with another cursor shown, the marker is chosen.
  const CursorCase cases[] = {
      {"eraser", 5, 0, false, false, false, false, false, 100, 100, 0, true, 0, cur::CURKRERA},
      {"eraser over a part", 5, 0, false, true, false, false, false, 100, 100, 0, true, 0, 0},
      {"zoomed eraser on the board", 5, 0, true, false, false, false, false, 100, 100, 0, true, 0,
       cur::crSizeAll},
      {"zoomed eraser over ink", 5, 0, true, false, true, false, false, 100, 100, 0, true, 0, cur::CURKRERA},
      {"zoomed eraser on the edge", 5, 0, true, false, false, false, false, 0, 100, 0, true, 0,
       cur::CURKRERA},
      {"pen during a run selection", 6, 1, false, false, false, true, false, 100, 100, 0, true, 0,
       cur::CURKRERA},
      {"magnifier", 2, 0, false, false, false, false, false, 100, 100, 0, true, 0, cur::CURZOOM},
      {"scissors", 3, 0, false, false, false, false, false, 100, 100, 0, true, 0, cur::CURCUT},
      {"arrow", 4, 0, false, false, false, false, false, 100, 100, 0, true, 0, 0},
      {"bucket", 6, 7, false, false, false, false, false, 100, 100, 0, true, 0, cur::CURPT},
      {"figure pen", 6, 6, false, false, false, false, false, 100, 100, 0, true, 0, cur::CURPN},
      {"pen over a part", 6, 1, false, true, false, false, false, 100, 100, 0, true, 0, 0},
      {"dot: drawing", 6, 1, false, false, false, false, true, 100, 100, 0, true, 0, cur::CURPOINT},
      {"dot: far from the release", 6, 1, false, false, false, false, false, 149, 100, 0, true, cur::CURPOINT,
       cur::CURMARKER},
      {"dot: near, soon, dot shown", 6, 1, false, false, false, false, false, 148, 100, 1999, true,
       cur::CURPOINT, cur::CURPOINT},
      {"dot: near, soon, other shown", 6, 1, false, false, false, false, false, 100, 100, 10, true, 0,
       cur::CURMARKER},
      {"dot: near, later, marker shown", 6, 1, false, false, false, false, false, 100, 100, 2000, true,
       cur::CURMARKER, cur::CURMARKER},
      {"dot: near, later, other shown", 6, 1, false, false, false, false, false, 100, 100, 2000, true,
       cur::CURPOINT, cur::CURMARKER1},
      {"no dot: marker shown, soon", 6, 1, false, false, false, false, false, 100, 100, 999, false,
       cur::CURMARKER, cur::CURMARKER1},
      {"no dot: marker shown, later", 6, 1, false, false, false, false, false, 100, 100, 1000, false,
       cur::CURMARKER1, cur::CURMARKER},
      {"no dot: other shown, drawing", 6, 1, false, false, false, false, true, 100, 100, 5000, false, 0,
       cur::CURMARKER1},
      {"no dot: other shown", 6, 1, false, false, false, false, false, 100, 100, 5000, false, 0,
       cur::CURMARKER},
      {"over a button", 4, 0, false, false, false, false, false, 60, 260, 0, true, 0, cur::CURPTON},
  };
  for (const CursorCase& c : cases) {
    engine.Tool = c.tool;
    engine.Settings.PenKind[c.tool] = c.kind;
    // Viewing 200 x 150 of the 400 x 300 board is a magnification of 2, which is what turns the
    // eraser's cursor into the move cursor over empty board.
    engine.ViewRect = c.zoomed ? TRect{0, 0, 200, 150} : engine.Board->placeRect();
    engine.HoverOnPart = c.hoverPart;
    engine.HoverOnInk = c.hoverInk;
    run.active = c.runSelection ? someone : nullptr;
    engine.PointerButtons = c.buttonDown ? 1 : 0;
    engine.PointerX = c.x;
    engine.PointerY = c.y;
    shell.releasePoint = {100, 100};
    // Unsigned arithmetic, so a clock reading below sinceRelease wraps around, and subtracting the
    // tick from the current time in 32 bits still gives sinceRelease.
    shell.releaseTick = static_cast<uint32_t>(clock.now) - c.sinceRelease;
    // The flag works the other way round from the field: bit 0x40 set means no dot.
    engine.Settings.FlagsB = c.dotWhileDrawing ? 0 : 0x40;
    // Set before the call for two reasons: the choice reads it, and in the rows without a choice
    // it must come out unchanged.
    shell.SetBoardCursorId(c.shown);
    const bool chosen = engine.UpdateCursorAndHint(false, nullptr);
    EXPECT_EQ(chosen, c.expected != 0) << c.name;
    EXPECT_EQ(shell.BoardCursorId(), c.expected != 0 ? c.expected : c.shown) << c.name;
  }
  // The pointer does not refer to a real part, so it is removed before the fixture is torn down.
  run.active = nullptr;
}

// The pointer stays a dot only near where the pen left the board, however far apart the two points lie.
TEST_F(ToolSelectTest, TheDotStaysOnlyNearTheReleasePoint) {
  // The extreme coordinates check the distance for overflow. From kMin to kMax is 4294967295,
  // which wraps to -1 in 32 bits and would pass as near. From kMin to 1 << 24 wraps to a negative
  // number, which would pass a plain upper limit. The one pair that is really 48 apart must still
  // keep the dot.
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  const struct {
    std::pair<int32_t, int32_t> pointer, release;
    platform::CursorId expected;
  } cases[] = {
      {{kMax, kMax}, {kMin, kMin}, cur::CURMARKER}, {{kMin, 0}, {kMax, 0}, cur::CURMARKER},
      {{0, kMax}, {0, kMin}, cur::CURMARKER},       {{kMax, kMin}, {kMax - 48, kMin}, cur::CURPOINT},
      {{1 << 24, 0}, {kMin, 0}, cur::CURMARKER},
  };
  engine.Tool = 6;
  engine.Settings.PenKind[6] = 1;
  engine.Settings.FlagsB = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pointer.first << "," << c.pointer.second << " released at "
                                      << c.release.first << "," << c.release.second);
    std::tie(engine.PointerX, engine.PointerY) = c.pointer;
    shell.releasePoint = c.release;
    // Ten milliseconds is well inside the 2000 ms limit, so the distance alone decides the result.
    shell.releaseTick = static_cast<uint32_t>(clock.now) - 10;
    // Restored for each pair, because a marker left by the previous one would rule out the dot.
    shell.SetBoardCursorId(cur::CURPOINT);
    engine.UpdateCursorAndHint(false, nullptr);
    EXPECT_EQ(shell.BoardCursorId(), c.expected);
  }
}

// The pointer rests on slot 1, so the first call names button 6. The second has the same pointer
// but reports it on the selected part, which hides the button: no cursor is chosen and the hint
// gets kNoButton.
TEST_F(ToolSelectTest, HintNamesTheButtonUnlessThePointerIsOnTheSelectedPart) {
  engine.Tool = 4;
  engine.PointerX = 60;
  engine.PointerY = 260;
  engine.UpdateCursorAndHint(false, nullptr);
  shell.onSelected = true;
  EXPECT_FALSE(engine.UpdateCursorAndHint(false, nullptr));
  EXPECT_EQ(engine.hintButtons, (std::vector<uint8_t>{6, kNoButton}));
}

// The zone begins at the first button's top, y = 250, and reaches along the edge beyond the
// buttons: x = 300 is far right of the last one, which ends at 150.
TEST_F(ToolSelectTest, AHiddenBottomBarShowsWhenThePointerReachesItsEdgeZone) {
  engine.Tool = 4;
  engine.ToolbarShown = false;
  engine.PointerX = 300;
  engine.PointerY = 249;
  engine.UpdateCursorAndHint(false, nullptr);
  EXPECT_FALSE(engine.ToolbarShown) << "above the first button's top";
  // Moves the clock so that the stored show time can be told from the time of the first call.
  clock.now += 5;
  engine.PointerY = 250;
  engine.UpdateCursorAndHint(false, nullptr);
  EXPECT_TRUE(engine.ToolbarShown);
  EXPECT_EQ(engine.ToolbarShowTime, static_cast<uint32_t>(clock.now));
  engine.ToolbarShown = false;
  // The pointer is still inside the zone, so the display mode is the one thing that keeps the bar
  // hidden.
  engine.Settings.ToolbarDisplayMode = 1;
  engine.UpdateCursorAndHint(false, nullptr);
  EXPECT_FALSE(engine.ToolbarShown) << "a bar hidden by F3 stays hidden";
}

// Tool 7 sits in the last slot. Going on from there must not select button 1 in slot 0, which is
// not a pen, but the eraser behind it.
TEST_F(ToolSelectTest, SelectNextPenSkipsToTheEraserAfterTheLastPen) {
  const int32_t ids[] = {1, 5, 6, 7};
  for (int32_t slot = 0; slot < 4; ++slot) engine.Settings.ButtonIds[slot] = ids[slot];
  engine.Settings.ButtonCount = 4;
  engine.Tool = 7;
  engine.SelectNextPen();
  EXPECT_EQ(engine.Tool, 5);
}

// A bar and a pointer position. The top and the left bar share the same first slot, so it takes
// the second slot, beside or below the first, to tell them apart.
struct ZoneCase {
  const char* name;
  TRect first, second;  // the first two slots of the bar
  TRect mirrorFirst;    // the first slot of the copy on the opposite edge
  int32_t position;
  int32_t x, y;
  bool shows;
};

// The limits are inclusive: a bar ending at 50 shows for a pointer at 50 but not at 51, and the
// right bar from 350 but not at 349. The copy on the opposite edge counts for position 4 and is
// ignored for position 11, with the same rectangles and pointer.
TEST_F(ToolSelectTest, EdgeZoneOfEveryBarEdge) {
  // An empty rectangle far off the board, which no pointer position used here can reach.
  const TRect none{-100000, -100000, -100000, -100000};
  const ZoneCase cases[] = {
      {"top bar, on its bottom row", {0, 0, 50, 50}, {50, 0, 100, 50}, none, 11, 300, 50, true},
      {"top bar, below it", {0, 0, 50, 50}, {50, 0, 100, 50}, none, 11, 300, 51, false},
      {"left bar, on its right column", {0, 0, 50, 50}, {0, 50, 50, 100}, none, 11, 50, 200, true},
      {"left bar, right of it", {0, 0, 50, 50}, {0, 50, 50, 100}, none, 11, 51, 200, false},
      {"right bar, from its left", {350, 0, 400, 50}, {350, 50, 400, 100}, none, 11, 350, 200, true},
      {"right bar, left of it", {350, 0, 400, 50}, {350, 50, 400, 100}, none, 11, 349, 200, false},
      {"mirror copy on the right", {0, 0, 50, 50}, {0, 50, 50, 100}, {350, 0, 400, 50}, 4, 360, 200, true},
      {"no mirror for this position",
       {0, 0, 50, 50},
       {0, 50, 50, 100},
       {350, 0, 400, 50},
       11,
       360,
       200,
       false},
  };
  for (const ZoneCase& c : cases) {
    engine.ButtonRects[0] = c.first;
    engine.ButtonRects[1] = c.second;
    // Slot 2 still holds the fixture's bottom-edge rectangle, which does not belong to the bars
    // tested here.
    engine.ButtonRects[2] = none;
    engine.ButtonRects2.fill(none);
    engine.ButtonRects2[0] = c.mirrorFirst;
    engine.Settings.ToolbarPosition = c.position;
    engine.Settings.ToolbarDisplayMode = 0;
    // Each case starts with a hidden bar in display mode 0, since mode 1 would keep it hidden
    // wherever the pointer is.
    engine.ToolbarShown = false;
    engine.Tool = 4;
    engine.PointerX = c.x;
    engine.PointerY = c.y;
    engine.UpdateCursorAndHint(false, nullptr);
    EXPECT_EQ(engine.ToolbarShown, c.shows) << c.name;
  }
}

}  // namespace
}  // namespace quillory::toolselect_test
