// Press, release and click of the run engine, driven through the board window's calls with a manual
// clock; scripts, playback, pastes and notices are checked in the fakes' call log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "run/Simmain.h"
#include "run/tests/Pointerfakes.h"
#include "shell/Services.h"

namespace quillory::pointerpress_test {
namespace {

using Lines = std::vector<std::string>;
using testing::PointerBoard;

constexpr uint8_t kClickNextPage = 0x01;

class PointerPress : public ::testing::Test {
 protected:
  // Hover, press and release at one point through the board window's calls (no record).
  void Click(TObj& part, uint32_t holdMs, bool moved = false, ShiftState shift = 0) {
    Press(part, shift);
    b.clock.Advance(holdMs);
    Release(moved);
  }
  void Press(TObj& part, ShiftState shift = 0) {
    b.engine.TrackPointer(10, 10, &part, b.root.get(), 0, 1, 1.0, 1.0, nullptr);
    b.engine.PointerDown(10, 10, &part, b.root.get(), 1, 0, shift, 1.0, 1.0, nullptr);
  }
  void Release(bool moved = false) { b.engine.PointerUp(10, 10, 0, b.root.get(), moved ? 1 : 0, 0, nullptr); }

  PointerBoard b;
};

// --- The click decision ---

TEST_F(PointerPress, AClickIsAReleaseWithin750MsWithoutMoving) {
  struct Case {
    uint64_t pressAt;  // clock at the press; the tick count is its low 32 bits
    uint32_t holdMs;
    bool moved;
    bool clicks;
  };
  const Case cases[] = {
      {100000, 0, false, true},
      {100000, 750, false, true},
      {100000, 751, false, false},
      {100000, 5000, false, false},
      {100000, 10, true, false},
      // The tick counter wraps between press and release.
      {0xFFFFFF00u, 750, false, true},
      {0xFFFFFF00u, 751, false, false},
      {0xFFFFFFFFu, 1, false, true},
  };
  TObj& part = b.Child(*b.root, "P", 3);
  part.anim.mouseModes = kClickNextPage;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pressAt) + " held " + std::to_string(c.holdMs) + (c.moved ? " moved" : ""));
    part.SetPagePos(0);
    b.clock.now = c.pressAt;
    Click(part, c.holdMs, c.moved);
    EXPECT_EQ(part.pageIndex, c.clicks ? 1 : 0);
    EXPECT_EQ(b.engine.mousePointer.Buttons, 0u);
    EXPECT_EQ(b.engine.mousePointer.DragPart, nullptr);
  }
}

// The engine's own distance check through press, drags and release: the pointer must stay within 31
// pixels of the press all along (a drag of 32 counts even when the pointer comes back), and the release
// must come within 750 ms.
TEST_F(PointerPress, AClickStaysWithin31PixelsAndEndsWithin750Ms) {
  struct Step {
    int32_t dx, dy;
  };
  struct Case {
    uint32_t holdMs;
    std::vector<Step> path;  // drag steps from the press point; the release is at the last one
    bool moved;
    bool clicks;
  };
  const Case cases[] = {
      {750, {{31, 0}}, false, true},         {751, {{31, 0}}, false, false},
      {750, {{32, 0}}, true, false},         {750, {{0, -31}}, false, true},
      {750, {{0, -32}}, true, false},        {750, {{22, 22}}, false, true},  // 968 square pixels
      {750, {{23, 23}}, true, false},                                         // 1058
      {750, {{32, 0}, {0, 0}}, true, false}, {751, {{32, 0}}, true, false},
  };
  TObj& part = b.Child(*b.root, "P", 3);
  part.anim.mouseModes = kClickNextPage;
  for (const Case& c : cases) {
    const Step last = c.path.back();
    SCOPED_TRACE(std::to_string(c.holdMs) + " ms to " + std::to_string(last.dx) + "," +
                 std::to_string(last.dy));
    part.SetPagePos(0);
    Press(part);
    for (const Step& s : c.path) b.engine.ProcessDrag(10 + s.dx, 10 + s.dy, nullptr);
    EXPECT_EQ(b.engine.mousePointer.Moved != 0, c.moved);
    b.clock.Advance(c.holdMs);
    b.engine.PointerUp(10 + last.dx, 10 + last.dy, 0, b.root.get(), 0, 0, nullptr);
    EXPECT_EQ(part.pageIndex, c.clicks ? 1 : 0);
  }
}

TEST_F(PointerPress, MouseDownIsOneThenFourOnADoubleClickAndZeroOnEachRelease) {
  TObj& part = b.Child(*b.root, "P", 3);
  part.anim.mouseModes = kClickNextPage;
  PointerBoard::Bind(part, SysVarCode::MouseDown);
  Click(part, 50);
  Click(part, 50, false, ssDouble);
  EXPECT_EQ(b.Log({"run:"}),
            (Lines{"run:P:16:1:0", "run:P:16:0:0", "run:P:16:1:0", "run:P:16:4:0", "run:P:16:0:0"}));
}

TEST_F(PointerPress, ClickBindingsRunTwiceFirstWithOneThenWithZero) {
  TObj& part = b.Child(*b.root, "P", 3);
  part.anim.mouseModes = kClickNextPage;
  PointerBoard::Bind(part, SysVarCode::MouseClick);
  PointerBoard::Bind(part, SysVarCode::MouseClick);
  Click(part, 100);
  EXPECT_EQ(b.Log({"run:"}), (Lines{"run:P:17:0:1", "run:P:17:0:1", "run:P:17:0:0", "run:P:17:0:0"}));
  EXPECT_EQ(b.engine.mousePointer.ClickValue, 0);
}

TEST_F(PointerPress, ABindingToAMissingEntryIsReportedOncePerPass) {
  TObj& part = b.Child(*b.root, "P", 3);
  part.anim.mouseModes = kClickNextPage;
  PointerBoard::Bind(part, SysVarCode::MouseClick);
  part.scriptData.events.back().entry = 100;
  Click(part, 100);
  const Lines lines = b.Log({"line:"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("関係式の呼び出しｴﾗｰが発生しました。"), std::string::npos);
  EXPECT_EQ(part.pageIndex, 1);
}

TEST_F(PointerPress, NothingButThePositionAndPartIsTakenWhileTheRunIsNotActive) {
  TObj& part = b.Child(*b.root, "P", 3);
  part.anim.mouseModes = kClickNextPage;
  b.engine.runActive = false;
  Click(part, 10);
  EXPECT_EQ(part.pageIndex, 0);
  EXPECT_EQ(b.engine.mousePointer.Part, &part);
  EXPECT_EQ(b.engine.mousePointer.Buttons, 0u);
}

// --- Modes ---

TEST_F(PointerPress, ParentModeOneTakesTheParentToTheJumpPage) {
  struct Case {
    int16_t jump;
    int32_t from;
    int32_t to;
  };
  const Case cases[] = {
      {-7, 1, 1},              // no page change
      {-6, 0, 2}, {-6, 2, 1},  // back without transition, wrapping
      {-5, 2, 0}, {-5, 0, 1},  // forward without transition, wrapping
      {-4, 0, 0}, {-4, 2, 1},  // back, not below the first page
      {-3, 2, 2}, {-3, 0, 1},  // forward, not past the last page
      {-2, 0, 2}, {-2, 1, 0},  // back through the page step, wrapping
      {-1, 2, 0}, {-1, 1, 2},  // forward through the page step, wrapping
      {0, 2, 0},  {2, 0, 2},
  };
  TObj& parent = b.Child(*b.root, "Q", 3);
  TObj& part = b.Child(parent, "C", 1);
  part.anim.mouseModes = 1 << 4;
  for (const Case& c : cases) {
    SCOPED_TRACE("jump " + std::to_string(c.jump) + " from " + std::to_string(c.from));
    parent.SetPagePos(c.from);
    part.anim.mouseJumpPage = c.jump;
    Click(part, 100);
    EXPECT_EQ(parent.pageIndex, c.to);
    EXPECT_DOUBLE_EQ(parent.pagePos, c.to);
  }
}

TEST_F(PointerPress, MouseAndParentModesStartAndStopPlayback) {
  struct Case {
    const char* name;
    uint8_t modes;
    int clicks;
    Lines expected;
  };
  const Case cases[] = {
      {"play", 0x03, 1, {"start-play:P:-1:-1"}},
      {"play or stop", 0x04, 2, {"start-play:P:-1:-1", "stop-play:P"}},
      {"play while pressed", 0x05, 1, {"start-play:P:-1:0", "stop-play:P"}},
      {"play the parent", 0x20, 1, {"start-play:Q:3:-1"}},
      {"play or stop the parent", 0x30, 2, {"start-play:Q:3:-1", "stop-play:Q"}},
      {"stop the parent", 0x40, 1, {"stop-play:Q"}},
  };
  TObj& parent = b.Child(*b.root, "Q", 3);
  TObj& part = b.Child(parent, "P", 2);
  part.anim.loopCount = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.log.Clear();
    part.anim.mouseModes = c.modes;
    for (int i = 0; i < c.clicks; ++i) Click(part, 100);
    EXPECT_EQ(b.Log({"start-play:", "stop-play:"}), c.expected);
    part.anim.playing = parent.anim.playing = 0;
  }
}

TEST_F(PointerPress, PressAndHoldStepsForwardOnThePressAndBackOnTheRelease) {
  struct Case {
    int32_t from;
    int32_t whilePressed;
    int32_t afterRelease;
  };
  // On the last page the press cannot advance, yet the release still steps back.
  const Case cases[] = {{0, 1, 0}, {1, 2, 1}, {2, 2, 1}};
  TObj& root = *b.root;
  PointerBoard::AddPages(root, 3);
  root.anim.mouseModes = 0x02;
  for (const Case& c : cases) {
    SCOPED_TRACE("from page " + std::to_string(c.from));
    root.SetPagePos(c.from);
    Press(root);
    EXPECT_EQ(root.pageIndex, c.whilePressed);
    EXPECT_NE(root.anim.runFlags & TSimMainF::kHeldPage, 0);
    Release();
    EXPECT_EQ(root.pageIndex, c.afterRelease);
    EXPECT_EQ(root.anim.runFlags & TSimMainF::kHeldPage, 0);
  }
}

TEST_F(PointerPress, AReplayedClickUsesThePartsOwnModes) {
  TObj& part = b.Child(*b.root, "P", 3);
  part.anim.mouseModes = kClickNextPage;
  b.engine.mousePointer.ModeByte = 0;
  b.engine.ClickPart(part, -1, nullptr);
  EXPECT_EQ(part.pageIndex, 1);
  part.anim.mouseModes = 0;
  b.engine.mousePointer.ModeByte = kClickNextPage;
  b.engine.ClickPart(part, -2, nullptr);
  EXPECT_EQ(part.pageIndex, 1);
}

TEST_F(PointerPress, ALinkClickChoosesTheTargetPageFromThePositionAndTheTargetPage) {
  struct Case {
    const char* name;
    double pos;
    int32_t targetPage;
    int32_t to;
  };
  // The part is placed on pages 0 and 2 of its parent's four.
  const Case cases[] = {
      {"the next page showing the part", 0, -1, 2},
      {"counting on from the target page once nearly there", 0.97, 3, 0},
      {"the target page while it shows the part", 0.5, 2, 2},
      {"past a target page without the part", 0.5, 3, 2},
      {"from the lower page below 5 %", 0.02, 0, 2},
  };
  TObj& parent = b.Child(*b.root, "Q", 4);
  TObj& part = *TObj::CreateChild(parent, "L", kindControl, 0);
  part.EnsurePlacement(2);
  part.anim.mouseModes = 0x70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parent.anim.transitionState = 0;
    parent.SetPagePos(c.pos);
    parent.anim.targetPage = c.targetPage;
    Click(part, 100);
    // Pages that show the part differently are moved through; others are gone to at once.
    if (parent.anim.transitionState == 3)
      EXPECT_EQ(parent.anim.targetPage, c.to);
    else
      EXPECT_EQ(parent.pageIndex, c.to);
  }
  // A click during the move ends it.
  parent.anim.transitionState = 3;
  b.engine.AddRunning(parent);
  Click(part, 100);
  EXPECT_EQ(parent.anim.transitionState, 0);
}

// The parent follows the clicked link part for as many rounds as the part's own loop count says, ending
// on the part's first page; 0 follows without end. What the parent had left of its own playback counts
// no more.
TEST_F(PointerPress, ALinkClickKeepsTheClickedPartsLoopCount) {
  const struct {
    int loops;
    int rounds;  // rounds before the parent stops; -1 it never stops
  } cases[] = {{1, 1}, {2, 2}, {0, -1}};
  TObj& parent = b.Child(*b.root, "Q", 4);
  TObj& part = *TObj::CreateChild(parent, "L", kindControl, 0);
  part.EnsurePlacement(2).x = 100;
  part.anim.mouseModes = 0x80;  // the parent goes to the link target and follows the part
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "loop count " << c.loops);
    b.engine.CancelPageTransition(parent);
    parent.SetPagePos(0);
    parent.anim.loopsLeft = 7;
    part.anim.loopCount = static_cast<uint8_t>(c.loops);
    Click(part, 100);
    ASSERT_EQ(parent.anim.transitionState, 3);
    EXPECT_EQ(parent.anim.loopsLeft, c.loops);
    // A round moves from page 0 toward page 2, through the half of the way to page 1.
    int rounds = 0;
    for (int step = 0; step < 1000 && b.engine.InRunningList(parent); ++step) {
      const double before = parent.pagePos;
      b.engine.AnimateRunningParts();
      if (before < 0.5 && parent.pagePos >= 0.5) ++rounds;
    }
    if (c.rounds < 0) {
      EXPECT_TRUE(b.engine.InRunningList(parent));
    } else {
      EXPECT_FALSE(b.engine.InRunningList(parent));
      EXPECT_EQ(rounds, c.rounds);
      EXPECT_EQ(parent.pageIndex, 0);
    }
  }
}

TEST_F(PointerPress, DragsOfTheParentGrabItByTheHandleTowardThePressedPart) {
  struct Case {
    double x, y;  // the pressed part in its parent, y upward
    int16_t handle;
  };
  const Case cases[] = {{0, 5, 7},    {5, 0, 7},   {10, 1, 6},    {10, 10, 5}, {0.1, 10, 8},
                        {-10, 10, 2}, {-10, 1, 3}, {-10, -10, 4}, {1, -10, 9}, {10, -10, 7}};
  TObj& parent = b.Child(*b.root, "Q", 1);
  TObj& part = b.Child(parent, "P", 1);
  part.anim.mouseModes = 0xC0;  // drag sizes the parent
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    part.x = c.x;
    part.y = c.y;
    Press(part);
    EXPECT_EQ(b.engine.mousePointer.GrabHandle, c.handle);
    EXPECT_EQ(b.engine.mousePointer.Part, &parent);
    EXPECT_EQ(b.engine.mousePointer.DragPart, &parent);
    EXPECT_EQ(b.engine.mousePointer.DragMode, 3);
    Release();
  }
}

// --- Hover ---

TEST_F(PointerPress, TheCursorFollowsTheModesUnderThePointer) {
  namespace ids = BoardCursorIds;
  struct Case {
    const char* name;
    uint8_t modes;
    uint8_t drag;
    int32_t handle;
    platform::CursorId cursor;
  };
  // The fake's sizing cursor is 2000 + the kind asked for.
  const Case cases[] = {
      {"drag along the link path", 0x50, 0, 1, ids::CURLINKDRAG},
      {"turn toward the link target", 0xA0, 0, 1, ids::CURLINKDRAG},
      {"go to the link target", 0x70, 0, 1, ids::CURLINKON},
      {"click", 0x01, 0, 1, ids::CURPTOFF},
      {"move", 0, 1, 1, ids::CURDROFF},
      {"move and turn", 0, 2, 3, 2002},
      {"move and size", 0, 3, 3, 2000},
      {"a click mode off the body sizes", 0x01, 4, 3, 2000},
      {"table cell", 0, 0, 10, ids::CURPTOFF},
      {"nothing", 0, 0, 1, platform::crDefault},
  };
  b.root->anim.dragFlags = 0;
  TObj& part = b.Child(*b.root, "P", 2);
  int32_t x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    part.anim.mouseModes = c.modes;
    part.anim.dragFlags = c.drag;
    b.engine.TrackPointer(++x, 10, &part, b.root.get(), 0, c.handle, 1.0, 1.0, nullptr);
    EXPECT_EQ(b.shell.BoardCursorId(), c.cursor);
  }
}

TEST_F(PointerPress, AMovingPointerRunsTheBoardsPointerMoveEvents) {
  TObj& part = b.Child(*b.root, "P", 1);
  PointerBoard::Bind(*b.root, SysVarCode::MouseX);
  PointerBoard::Bind(*b.root, SysVarCode::MouseY);
  for (int32_t x : {10, 10, 11}) b.engine.TrackPointer(x, 10, &part, b.root.get(), 0, 1, 1.0, 1.0, nullptr);
  EXPECT_EQ(b.Log({"run:"}),
            (Lines{"run:Board:24:0:0", "run:Board:25:0:0", "run:Board:24:0:0", "run:Board:25:0:0"}));
}

// --- Connectors after a release ---

TEST_F(PointerPress, AReleasePrunesTheQueuedPartsOnTheRunningBoardOnly) {
  TObj& part = b.Child(*b.root, "P", 1);
  TObj& queued = b.Child(*b.root, "Q", 1);
  queued.AddConnector(0, 0, nullptr);
  auto other = TObj::CreateRoot("Other", kindControl);
  PointerBoard::AddPages(*other, 1);
  TObj& elsewhere = b.Child(*other, "E", 1);
  elsewhere.AddConnector(0, 0, nullptr);
  b.engine.QueueConnectorPrune(queued);
  b.engine.QueueConnectorPrune(elsewhere);
  b.engine.QueueConnectorPrune(queued);
  EXPECT_EQ(b.engine.ConnectorPruneList.size(), 2u);
  Click(part, 10);
  EXPECT_TRUE(queued.connectors.empty());
  EXPECT_EQ(elsewhere.connectors.size(), 1u);
  EXPECT_TRUE(b.engine.ConnectorPruneList.empty());
}

TEST_F(PointerPress, ASnappingConnectorOfTheReleasedPartGetsAConnectorOnThePartUnderIt) {
  TObj& under = b.Child(*b.root, "S", 1);
  TObj& part = b.Child(*b.root, "P", 1);
  part.x = 30;
  part.y = -20;
  part.AddConnector(30, 20, nullptr);
  TConnector& snap = *part.connectors.front();
  snap.kind = 1;
  b.shell.hit = &under;
  Click(part, 10);
  ASSERT_EQ(under.connectors.size(), 1u);
  const TConnector& added = *under.connectors.front();
  EXPECT_EQ(added.kind, 0);
  EXPECT_NEAR(added.worldX, snap.worldX, 1);
  EXPECT_NEAR(added.worldY, snap.worldY, 1);
  EXPECT_EQ(b.engine.SnappingConnector, nullptr);
}

// --- Drops onto tables ---

class TableDrop : public PointerPress {
 protected:
  void SetUp() override {
    table = &b.Child(*b.root, "T", 1, kindTable);
    PointerBoard::GiveKindData(*table);
    dropped = &b.Child(*b.root, "D", 1, kindText);
    dropped->anim.dragFlags = 1;
    dropped->text = "10\r\n\r\n20\r\n";
    b.shell.inputTable = table;
  }
  // Grabs the part at (0, 0), moves it to (50, -30) as a drag would and lets it go.
  void DragAndDrop() {
    Press(*dropped);
    dropped->x = 50;
    dropped->y = -30;
    b.log.Clear();
    Release(true);
  }
  TObj* table = nullptr;
  TObj* dropped = nullptr;
};

TEST_F(TableDrop, TheValueLinesGoToTheTableAndThePartJumpsBack) {
  DragAndDrop();
  EXPECT_EQ(b.Log({"paste:"}), (Lines{"paste:10||20:1:D"}));
  EXPECT_EQ(dropped->x, 0);
  EXPECT_EQ(dropped->y, 0);
  EXPECT_EQ(b.Log({"undo-step"}).size(), 1u);
}

TEST_F(TableDrop, ATableWithMouseModeTwoOrHiddenKeepsThePartWhereItWasDropped) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "mouse mode 2" : "hidden");
    table->anim.mouseModes = variant == 0 ? 2 : 0;
    table->hidden = variant == 1;
    DragAndDrop();
    EXPECT_EQ(b.Log({"paste:"}), (Lines{"paste:10||20:1:D"}));
    EXPECT_EQ(dropped->x, 50);
    dropped->x = dropped->y = 0;
  }
}

TEST_F(TableDrop, ADroppedTableGivesItsCells) {
  dropped->kind = kindTable;
  PointerBoard::GiveKindData(*dropped);
  b.tables.cells = {"a", "b"};
  DragAndDrop();
  EXPECT_EQ(b.Log({"paste:"}), (Lines{"paste:a|b:1:D"}));
}

TEST_F(TableDrop, NoTableOrNoValuesPastesNothing) {
  b.shell.inputTable = nullptr;
  DragAndDrop();
  b.shell.inputTable = table;
  dropped->text = " \r\n ";
  DragAndDrop();
  EXPECT_TRUE(b.Log({"paste:"}).empty());
  EXPECT_EQ(dropped->x, 50);
}

TEST(PartValueLines, TheWholeTextIsTrimmedThenEachLine) {
  struct Case {
    const char* text;
    Lines lines;
  };
  const Case cases[] = {
      {"10\n\n20", {"10", "", "20"}},
      {"\r\n\r\n10\r\n 20 \r\n\r\n", {"10", "20"}},
      {"\t5\t", {"5"}},
      {"", {}},
      {" \r\n ", {}},
  };
  PointerBoard b;
  TObj& text = b.Child(*b.root, "Text", 1, kindText);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    text.text = c.text;
    EXPECT_EQ(b.engine.GetPartValueLines(text), c.lines);
  }
  // A container offers the lines of its first text or table part.
  TObj& box = b.Child(*b.root, "Box", 1);
  b.Child(box, "Shape", 1);
  TObj& inner = b.Child(box, "Inner", 1, kindText);
  inner.text = "1\n2";
  Lines list{"kept"};
  EXPECT_EQ(b.engine.GetPartValueLines(box, list), (Lines{"kept", "1", "2"}));
}

// --- Cancel ---

TEST_F(PointerPress, CancelDragPutsThePartBackAndDropsIt) {
  TObj& part = b.Child(*b.root, "P", 1);
  part.anim.dragFlags = 1;
  part.angle = 0.5;
  Press(part);
  part.x = 40;
  part.y = 20;
  part.angle = 1.5;
  part.scaleX = 2;
  b.engine.CancelDrag();
  EXPECT_EQ(part.x, 0);
  EXPECT_EQ(part.y, 0);
  EXPECT_DOUBLE_EQ(part.angle, 0.5);
  EXPECT_EQ(part.scaleX, 1);
  EXPECT_EQ(b.engine.mousePointer.DragPart, nullptr);
}

}  // namespace
}  // namespace quillory::pointerpress_test
