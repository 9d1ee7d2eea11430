// End to end: a board built here, saved and opened again, runs in the run engine. These tests need the
// board events, the value-change queue and page playback of the run engine's other units.
#include "run/tests/Runboard.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillory::runboard_test {
namespace {

using testing::RunBoard;
using testing::ScriptTree;

// A builds the start, every-step and deferred statements; B reads A's deferred value.
void BuildChain(RunBoard& board) {
  board.tree.Part("A", "started = @simstart; ticks = @simtime; x #= @simtime;");
  board.tree.Part("B", "y = @A@x;");
}

TEST(RunBoardEndToEnd, StartAndEveryStepScriptsRun) {
  RunBoard board;
  BuildChain(board);
  board.SaveAndOpen();
  board.engine->StartRun(board.opened.get());
  EXPECT_EQ(ScriptTree::Elements(board.Opened("A"), "started"), "1");
  board.Ticks(1);  // the timing reset
  board.Ticks(5);
  EXPECT_EQ(board.engine->stepCounter, 5u);
  EXPECT_EQ(ScriptTree::Elements(board.Opened("A"), "ticks"), "5");
}

TEST(RunBoardEndToEnd, DeferredChainMovesOneHopPerStep) {
  RunBoard board;
  BuildChain(board);
  board.SaveAndOpen();
  board.engine->StartRun(board.opened.get());
  board.Ticks(1);
  for (uint32_t step = 1; step <= 4; ++step) {
    board.Ticks(1);
    // A's store of this step waits in the queue; B has the value of the step before.
    EXPECT_EQ(ScriptTree::Elements(board.Opened("A"), "x"), std::to_string(step - 1)) << step;
    EXPECT_EQ(ScriptTree::Elements(board.Opened("A"), "x", true), std::to_string(step)) << step;
    EXPECT_EQ(ScriptTree::Elements(board.Opened("B"), "y"), std::to_string(step - 1)) << step;
  }
}

TEST(RunBoardEndToEnd, PageChangeHidesThenShows) {
  RunBoard board;
  TObj& root = *board.tree.root;
  root.InsertPage(1, "second", -1);
  TObj& both = board.tree.Part("Both", "b = @r;");
  both.PlaceOnAllPages();
  board.tree.Part("First", "f = @r;");
  TObj* second = TObj::CreateChild(root, "Second", kindControl, 1);
  second->scriptData.script = "s = @r;";
  board.SaveAndOpen();
  board.engine->StartRun(board.opened.get());
  const auto shows = [&](const std::string& part) {
    return std::count(board.script.events.begin(), board.script.events.end(), part + ":4");
  };
  // The start shows the root's current page: each shown part's event 4 runs twice (unshown, shown).
  EXPECT_EQ(shows("Both"), 2);
  EXPECT_EQ(shows("First"), 2);
  EXPECT_EQ(shows("Second"), 0);
  board.script.events.clear();
  board.opened->GoToPagePos(nullptr, 1, 1.0);
  board.Ticks(2);
  std::erase_if(board.script.events, [](const std::string& e) { return !e.ends_with(":4"); });
  EXPECT_EQ(board.script.events, (std::vector<std::string>{"First:4", "Second:4", "Second:4"}));
}

}  // namespace
}  // namespace quillory::runboard_test
