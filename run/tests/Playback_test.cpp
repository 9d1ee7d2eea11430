// Page playback, transitions, page steps and the pointer position of the run engine, with the page
// position checked after every 10 ms step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "run/Simmain.h"
#include "run/tests/Playfakes.h"

namespace quillory::playback_test {
namespace {

using testing::PlayServices;

// Steps the run engine by hand and compares the page position with a formula after each step. One
// AnimateRunningParts call stands for 10 ms, so at 1000 ms per page a hundred calls move the part
// by one page. The fixture has to name the running root before anything can play, and clears the
// log so that a test sees its own calls alone. Playback, transitions and page moves share the
// running list: a part enters it when it starts to move and leaves it at the end, which is why the
// tests check it next to the position. The pointer tests reuse the same tree with a turned and
// mirrored part.
class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayServices::AddPages(*root, 1);
    part = TObj::CreateChild(*root, "P", kindControl, 0);
    PlayServices::AddPages(*part, 3);
    part->anim.pageTime = 1000;
    part->anim.loopCount = 1;
    PlayServices::Bind(*part);
    engine.runningRoot = root.get();
    fakes.services.log.Clear();
  }
  bool Listed() const { return engine.InRunningList(*part); }
  std::vector<std::string> Log(std::initializer_list<const char*> prefixes) const {
    return fakes.services.log.Starting(prefixes);
  }

  PlayServices fakes;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
  TObj* part = nullptr;
  TSimMainF engine;
};

constexpr double kTol = 1e-9;

// The expected position is a function of the elapsed time. The lambdas in the table capture
// nothing, which lets them convert to this plain function pointer.
struct PlayCase {
  const char* name;
  uint8_t mode;
  int lastStep;                // the step at which the playback ends
  double (*expected)(int ms);  // the page position after `ms` of playback
};

TEST_F(Playback, OnePassOfThreePagesByMode) {
  const PlayCase cases[] = {
      {"repeat", 1, 300, [](int ms) { return ms < 3000 ? ms / 1000.0 : 0.0; }},
      {"up to the last page", 3, 300, [](int ms) { return std::min(ms / 1000.0, 2.0); }},
      // Back on page 0 is not past it: the pass ends with the next step.
      {"back and forth", 2, 401,
       [](int ms) { return ms <= 2000 ? ms / 1000.0 : std::max(0.0, (4000 - ms) / 1000.0); }},
  };
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    part->anim.animMode = c.mode;
    // Rewinds the part, since the case before may have ended on another page, as mode 3 does on
    // page 2.
    part->SetPagePos(0);
    // With -1 for the loops, the part's own loopCount applies, which the fixture set to one pass.
    engine.StartPlay(*part, -1, 0, nullptr);
    ASSERT_TRUE(Listed());
    for (int step = 1; step <= c.lastStep; ++step) {
      engine.AnimateRunningParts();
      ASSERT_NEAR(part->pagePos, c.expected(step * 10), kTol) << "step " << step;
      // The playing flag must drop at exactly the last step, neither earlier nor later.
      ASSERT_EQ(part->anim.playing != 0, step < c.lastStep) << "step " << step;
    }
    EXPECT_FALSE(Listed());
    EXPECT_EQ(part->pageIndex, static_cast<int32_t>(c.expected(c.lastStep * 10)));
    // An extra step after the end must leave the part where it is.
    engine.AnimateRunningParts();
    EXPECT_NEAR(part->pagePos, c.expected(c.lastStep * 10), kTol);
  }
}

TEST_F(Playback, StartAndEndReportThePlayStateAndFireTheEvent) {
  part->anim.animMode = 1;
  engine.StartPlay(*part, -1, 0, root.get());
  for (int step = 0; step < 300; ++step) engine.AnimateRunningParts();
  // The start is reported with the board that was passed as the sender, the end with the part
  // itself and a 1 in the first value. At the end the notice comes first, then the recorders are
  // stopped, and the event is fired last.
  EXPECT_EQ(Log({"notice:P:54", "event:P:36", "stop-recorders"}),
            (std::vector<std::string>{"notice:P:54:Board:0,0,0", "event:P:36", "notice:P:54:P:1,0,0",
                                      "stop-recorders:P", "event:P:36"}));
}

TEST_F(Playback, StopPageStopsExactlyOnIt) {
  // A duration of -1 makes page 1 a stop page: playback runs through page 0 in 100 steps and ends
  // there.
  part->SetPageDuration(1, -1);
  engine.StartPlay(*part, -1, 0, nullptr);
  int step = 0;
  // The bound of 300 steps keeps the loop finite if the part should fail to stop.
  while (part->anim.playing && step < 300) {
    engine.AnimateRunningParts();
    ++step;
    ASSERT_NEAR(part->pagePos, std::min(step / 100.0, 1.0), kTol) << "step " << step;
  }
  EXPECT_EQ(step, 100);
  // Exact comparison: the stop has to set the position to the page itself, not leave a sum of
  // small steps close to it.
  EXPECT_EQ(part->pagePos, 1.0);
  EXPECT_FALSE(Listed());
}

TEST_F(Playback, StartWaitDelaysByWholeStepsThenCarriesTheRest) {
  engine.StartPlay(*part, -1, 25, nullptr);
  // The wait of 25 ms shrinks to 15 and then 5. The third step spends 5 ms on the rest of the wait
  // and plays the other 5 ms, hence 0.005.
  const double expected[] = {0, 0, 0.005, 0.015, 0.025};
  const int32_t waits[] = {15, 5, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    engine.AnimateRunningParts();
    EXPECT_NEAR(part->pagePos, expected[i], kTol) << "step " << i + 1;
    EXPECT_EQ(part->playWaitMs, waits[i]) << "step " << i + 1;
  }
}

TEST_F(Playback, StepAnimShowsWholePagesWhileThePlayPositionMovesSmoothly) {
  part->anim.stepAnim = 1;
  engine.StartPlay(*part, -1, 0, nullptr);
  for (int step = 1; step < 300; ++step) {
    engine.AnimateRunningParts();
    ASSERT_NEAR(part->anim.animPos, step / 100.0, kTol) << "step " << step;
    // The tolerance is added before rounding down because a sum of hundredths may end just below a
    // whole page, and floor would then give the page before.
    ASSERT_EQ(part->pagePos, std::floor(part->anim.animPos + kTol)) << "step " << step;
  }
}

TEST_F(Playback, StartOnAPlayingPartOnlyTakesLoopsAndWait) {
  engine.StartPlay(*part, 2, 0, nullptr);
  for (int step = 0; step < 10; ++step) engine.AnimateRunningParts();
  fakes.services.log.Clear();
  // A second start neither rewinds nor announces anything: the position stays at the 0.1 reached
  // after ten steps, while the loops and the wait are replaced.
  engine.StartPlay(*part, 5, 40, nullptr);
  EXPECT_EQ(part->anim.loopsLeft, 5);
  EXPECT_EQ(part->playWaitMs, 40);
  EXPECT_NEAR(part->anim.animPos, 0.1, kTol);
  EXPECT_TRUE(Log({"notice", "event"}).empty());
  EXPECT_EQ(engine.PagePlayback(*part), std::make_pair(5, 40));
}

TEST_F(Playback, NothingPlaysWhileTheBoardIsNotRunning) {
  ModeFlags().BoardRunning = false;
  engine.StartPlay(*part, -1, 0, nullptr);
  EXPECT_FALSE(part->anim.playing);
  EXPECT_FALSE(Listed());
  // Without a running board there are no steps to carry a transition, so the part must be on the
  // page as soon as the call returns.
  engine.GotoPage(*part, 2);
  EXPECT_EQ(part->pagePos, 2);
  EXPECT_EQ(part->anim.transitionState, 0);
}

TEST_F(Playback, GotoCurrentPositionEndsTheTransitionAndAnotherOneRetargets) {
  engine.GotoPage(*part, 2);
  ASSERT_TRUE(Listed());
  for (int step = 1; step <= 50; ++step) {
    engine.AnimateRunningParts();
    ASSERT_NEAR(part->pagePos, step / 100.0, kTol) << "step " << step;
  }
  // Going to the position the part already has works as a stop: the target returns to -1, the part
  // leaves the list, and it rests at 0.5 between two pages.
  engine.GotoPage(*part, part->pagePos);
  EXPECT_EQ(part->anim.transitionState, 0);
  EXPECT_EQ(part->anim.transitionTarget, -1.0);
  EXPECT_FALSE(Listed());
  engine.AnimateRunningParts();
  EXPECT_NEAR(part->pagePos, 0.5, kTol);

  engine.GotoPage(*part, 2);
  for (int step = 1; step <= 10; ++step) engine.AnimateRunningParts();
  // Retargets at 0.6 while the transition is under way. The state stays 1 and the position goes on
  // from 0.6, reaching 1 after 40 more steps.
  engine.GotoPage(*part, 1);
  EXPECT_EQ(part->anim.transitionState, 1);
  EXPECT_EQ(part->anim.transitionTarget, 1);
  for (int step = 1; step <= 40; ++step) {
    engine.AnimateRunningParts();
    ASSERT_NEAR(part->pagePos, 0.6 + step / 100.0, kTol) << "step " << step;
  }
  EXPECT_EQ(part->pagePos, 1.0);
  EXPECT_EQ(part->anim.transitionState, 0);
  EXPECT_FALSE(Listed());
}

TEST_F(Playback, GotoBackwardRunsDownToTheTarget) {
  part->SetPagePos(2);
  engine.GotoPage(*part, 0.5);
  // From 2 down to 0.5 is a page and a half, so 150 steps at the usual pace.
  for (int step = 1; step <= 150; ++step) {
    engine.AnimateRunningParts();
    ASSERT_NEAR(part->pagePos, 2 - step / 100.0, kTol) << "step " << step;
  }
  EXPECT_FALSE(Listed());
}

// Targets that are no number, endless or many laps off: each transition ends within a lap and a half,
// on the page it would land on (a page position that is no number counts as page 0).
TEST_F(Playback, GotoFarOrNoNumberTargetEndsWithinALap) {
  const struct {
    const char* name;
    double target;
    double end;  // -1: any page
  } cases[] = {
      {"no number", std::nan(""), 0},
      {"endless up", INFINITY, 2},
      {"endless down", -INFINITY, 0},
      {"two laps on", 7, 1},
      {"beyond the int range", 3e9 + 1, 1},
      {"beyond the int range backward", -3e9 - 1, 2},
      {"beyond what laps count down", 1e300, -1},
      {"the same backward", -1e300, -1},
  };
  part->anim.animMode = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    part->SetPagePos(1);
    engine.GotoPage(*part, c.target);
    int steps = 0;
    // 450 steps are four and a half pages, which is a lap and a half of three pages.
    while (Listed() && steps < 450) {
      engine.AnimateRunningParts();
      ++steps;
    }
    EXPECT_FALSE(Listed()) << "still running toward " << part->anim.transitionTarget;
    EXPECT_EQ(part->anim.transitionState, 0);
    if (c.end >= 0) {
      EXPECT_EQ(part->pagePos, c.end);
    }
    EXPECT_GE(part->pagePos, 0);
    EXPECT_LE(part->pagePos, 2);
    // The checks above don't abort the test, so a transition that is still running is cancelled
    // before it can disturb the next case.
    engine.CancelPageTransition(*part);
  }
}

// Like the playback table, but the expected position depends on the step, and the effect word
// decides whether there is a transition at all.
struct StepCase {
  const char* name;
  uint32_t effect;  // the effect word of the last page
  uint8_t mode;
  int steps;  // steps of the transition, 0: a jump
  double (*expected)(int step);
};

TEST_F(Playback, StepForwardFromTheLastOfFourPages) {
  const StepCase cases[] = {
      {"with an effect runs on through 4 to page 0", 0x40004, 1, 100,
       [](int step) { return step < 100 ? std::min(3 + step / 100.0, 4 - 1e-10) : 0.0; }},
      {"back and forth runs back to page 0", 0x40004, 2, 300, [](int step) { return 3 - step / 100.0; }},
      {"without an effect or a difference jumps", 0x40000, 1, 0, [](int) { return 0.0; }},
  };
  // Leaves the part with four pages in all, although the fixture already gave it three: page 3 is
  // the last one and the position wraps at 4.
  PlayServices::AddPages(*part, 4);
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    part->anim.animMode = c.mode;
    // The effect is stored on the page being left, page 3, not on page 0 where the step leads.
    part->StorePageEffect(3, c.effect);
    part->SetPagePos(3);
    fakes.services.log.Clear();
    engine.StepPage(*part, 1, root.get());
    // The notice belongs to a transition; a jump sends none.
    EXPECT_EQ(Log({"notice:P:1:"}).size(), c.steps ? 1u : 0u);
    EXPECT_EQ(Listed(), c.steps != 0);
    for (int step = 1; step <= c.steps; ++step) {
      engine.AnimateRunningParts();
      ASSERT_NEAR(part->pagePos, c.expected(step), kTol) << "step " << step;
    }
    // For the jumping case the loop above doesn't run, so this proves that StepPage itself already
    // moved the part.
    EXPECT_EQ(part->pagePos, 0);
    EXPECT_EQ(part->pageIndex, 0);
    EXPECT_FALSE(Listed());
  }
}

TEST_F(Playback, StepWhilePlayingStopsAndJumps) {
  engine.StartPlay(*part, -1, 0, nullptr);
  for (int step = 0; step < 150; ++step) engine.AnimateRunningParts();
  engine.StepPage(*part, -1, nullptr);
  EXPECT_FALSE(part->anim.playing);
  // The step back from 1.5 goes to page 1, the start of the page being played, not to page 0.
  EXPECT_EQ(part->pagePos, 1);
  EXPECT_FALSE(Listed());
}

TEST_F(Playback, PageMoveToADifferentPageRunsAtTheLinkPace) {
  TObj* child = TObj::CreateChild(*part, "C", kindControl, 0);
  // Gives the child a different place on page 2, so that there is something to move between the
  // pages.
  child->EnsurePlacement(2).x = 100;
  engine.StartPageMove(*part, 0, 2, false);
  ASSERT_EQ(part->anim.transitionState, 3);
  // The 500 ms cover the whole move, not one page: it takes 50 steps, although the target is two
  // pages away.
  engine.SetPageLink(*part, nullptr, 500);
  for (int step = 1; step < 50; ++step) {
    engine.AnimateRunningParts();
    // During the move the position measures progress from 0 to 1 rather than the way to page 2.
    // After 49 steps it is 0.98, and the last step sets it to the target page.
    ASSERT_NEAR(part->pagePos, step / 50.0, kTol) << "step " << step;
    ASSERT_EQ(part->anim.targetPage, 2);
  }
  engine.AnimateRunningParts();
  EXPECT_EQ(part->pagePos, 2);
  EXPECT_FALSE(Listed());

  // Pages that look alike are reached at once.
  engine.StartPageMove(*part, 2, 1, false);
  EXPECT_EQ(part->pagePos, 1);
  EXPECT_FALSE(Listed());
}

TEST_F(Playback, PageMoveFollowsItsLinkPartAcrossThePages) {
  const struct {
    const char* name;
    int16_t loops;
    std::vector<double> positions;  // after each step
    bool listed;                    // afterwards
  } cases[] = {
      {"endless: wraps at once and goes on",
       0,
       {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 2, 0, 0.1},
       true},
      {"one loop: the wrap ends on the link's page",
       1,
       {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0},
       false},
  };
  TObj* link = TObj::CreateChild(*part, "L", kindControl, 0);
  link->EnsurePlacement(2).x = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    part->SetPagePos(0);
    engine.StartPageMove(*part, 0, 2, false);
    engine.SetPageLink(*part, link, 100);
    // Set after the move has started, so the case's own count applies: 0 runs without end, 1
    // finishes at the first wrap.
    part->anim.loopsLeft = c.loops;
    for (size_t step = 0; step < c.positions.size(); ++step) {
      engine.AnimateRunningParts();
      ASSERT_NEAR(part->pagePos, c.positions[step], kTol) << "step " << step + 1;
    }
    EXPECT_EQ(Listed(), c.listed);
    // The endless case is still listed at this point and has to be taken out before the next one
    // begins.
    engine.CancelPageTransition(*part);
    EXPECT_FALSE(Listed());
  }
}

TEST_F(Playback, ResetPlayStateFollowsTheSettings) {
  const struct {
    uint8_t dispAnim, shown, loopAnim;
    bool plays;
  } cases[] = {{1, 1, 0, true}, {1, 0, 1, false}, {0, 0, 1, true}, {0, 1, 0, false}};
  // With dispAnim set, the shown flag decides whether the part plays; without it, loopAnim
  // decides. The second and fourth cases set the flag that must be ignored.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "display " << int(c.dispAnim) << " shown " << int(c.shown)
                                      << " loop " << int(c.loopAnim));
    // Leaves a loop count of 7 and a wait of 30 behind, so the checks can tell fresh values from
    // old ones.
    engine.StartPlay(*part, 7, 30, nullptr);
    part->anim.dispAnim = c.dispAnim;
    part->anim.loopAnim = c.loopAnim;
    part->anim.runFlags = c.shown ? 0x10 : 0;
    part->anim.loopCount = 3;
    engine.StopPlay(*part, nullptr);
    engine.ResetPlayState(*part, nullptr);
    EXPECT_EQ(part->anim.playing != 0, c.plays);
    EXPECT_EQ(Listed(), c.plays);
    EXPECT_EQ(part->anim.loopsLeft, c.plays ? 3 : 0);
    // A restart takes 3 loops from loopCount and clears the wait. If nothing starts, the old wait
    // of 30 stays as it was.
    EXPECT_EQ(part->playWaitMs, c.plays ? 0 : 30);
    engine.StopPlay(*part, nullptr);
  }
}

TEST_F(Playback, ARecordingReplayedFromTheSharedBoardIsLeftToTheSharing) {
  auto receive = TObj::CreateRoot("Receive", kindRecording);
  fakes.services.net.receivePart = receive.get();
  part->kind = kindRecording;
  // The sender decides: a recording started by the receiving part is left alone, while the same
  // call without a sender plays it. The stop below follows the same rule.
  engine.StartPlay(*part, -1, 0, receive.get());
  EXPECT_FALSE(part->anim.playing);
  engine.StartPlay(*part, -1, 0, nullptr);
  engine.StopPlay(*part, receive.get());
  EXPECT_TRUE(part->anim.playing);
  // The player makes no such exception, and has no recorders to stop.
  ModeFlags().player = true;
  fakes.services.log.Clear();
  engine.StopPlay(*part, receive.get());
  ModeFlags().player = false;
  EXPECT_FALSE(part->anim.playing);
  EXPECT_TRUE(Log({"stop-recorders"}).empty());
  part->kind = kindControl;
}

// Adds a board size and a part turned by a quarter and mirrored, so that swapped axes or a lost
// sign change the result.
class PointerPos : public Playback {
 protected:
  void SetUp() override {
    // Must come first, because the base SetUp creates the part that is changed here.
    Playback::SetUp();
    root->width = 800;
    root->height = 600;
    part->x = 100;
    part->y = -50;  // centre at (100, 50) of the board, y down
    part->angle = std::numbers::pi / 2;
    part->scaleX = -1;
    engine.mousePointer.Board = root.get();
  }
};

TEST_F(PointerPos, TurnedAndMirroredPartSeesThePointerInItsOwnAxes) {
  struct Case {
    int32_t lastX, lastY;
    double viewScale;
    double x, yDown;
  };
  // The quarter turn with the mirror makes the part's x point down the screen and its downward y
  // point right. A pointer at 130, 50 is 30 right of the centre and reads (0, 30). At view scale
  // 2, the pointer 260, 100 is divided back to the same place.
  const Case cases[] = {
      {130, 50, 1, 0, 30}, {100, 80, 1, 30, 0}, {260, 100, 2, 0, 30}, {70, 40, 1, -10, -30}};
  for (const Case& c : cases) {
    engine.mousePointer.LastX = c.lastX;
    engine.mousePointer.LastY = c.lastY;
    engine.mousePointer.ViewScaleX = engine.mousePointer.ViewScaleY = c.viewScale;
    SCOPED_TRACE(::testing::Message() << c.lastX << "," << c.lastY << " at " << c.viewScale);
    EXPECT_NEAR(engine.GetPointerPos(*part, false), c.x, kTol);
    // The single-axis form returns y growing upward, while the pair below returns it growing
    // downward, so the two differ in sign.
    EXPECT_NEAR(engine.GetPointerPos(*part, true), -c.yDown, kTol);
    const auto [x, y] = engine.GetPointerPos(*part);
    EXPECT_NEAR(x, c.x, kTol);
    EXPECT_NEAR(y, c.yDown, kTol);
  }
}

TEST_F(PointerPos, BoardItselfAndNoRun) {
  engine.mousePointer.LastX = 30;
  engine.mousePointer.LastY = 40;
  // For the board itself the pointer is measured from its corner and not from its centre, with y
  // again negated.
  EXPECT_EQ(engine.GetPointerPos(*root, false), 30);
  EXPECT_EQ(engine.GetPointerPos(*root, true), -40);
  ModeFlags().BoardRunning = false;
  // Without a run both forms give zero, even though the pointer still holds 30 and 40.
  EXPECT_EQ(engine.GetPointerPos(*part, false), 0);
  EXPECT_EQ(engine.GetPointerPos(*part), std::make_pair(0.0, 0.0));
}

}  // namespace
}  // namespace quillory::playback_test
