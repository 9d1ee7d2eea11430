// The offline run of exports: steps per frame time, one pass of the root, and the interactive run and
// the root's settings given back as they were.
#include <gtest/gtest.h>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "run/Simmain.h"
#include "run/tests/Playfakes.h"
#include "script/tests/Scripttree.h"

namespace quillory::offline_test {
namespace {

using testing::PlayServices;

// A board of 3 pages of 1000 ms that plays 5 passes when shown and loops.
std::unique_ptr<TObj> MakeBoard() {
  auto root = TObj::CreateRoot("Board", kindControl);
  PlayServices::AddPages(*root, 3);
  root->anim.pageTime = 1000;
  // Five passes and looping are settings an offline run has to override; otherwise the root would
  // go on after 3000 ms.
  root->anim.loopCount = 5;
  root->anim.loopAnim = 1;
  root->anim.dispAnim = 1;
  return root;
}

class Offline : public ::testing::Test {
 protected:
  // SetUp runs after the members are built, so calls logged during their construction don't show
  // up in a test's log.
  void SetUp() override { fakes.services.log.Clear(); }
  // Declared first, so the services exist before the root and the engine are built and are
  // destroyed after them.
  PlayServices fakes;
  std::unique_ptr<TObj> root = MakeBoard();
  TSimMainF engine;
};

TEST_F(Offline, FramesAdvanceTheirStepsOnlyForward) {
  engine.BeginOfflineRun(*root, 0);
  const struct {
    int32_t time;
    uint32_t steps;
  } frames[] = {{0, 0}, {40, 4}, {80, 8}, {35, 8}, {89, 8}, {90, 9}};
  for (const auto& f : frames) {
    engine.AdvanceOfflineRun(f.time);
    EXPECT_EQ(engine.stepCounter, f.steps) << f.time << " ms";
  }
  engine.EndOfflineRun();
}

TEST_F(Offline, TheRootPlaysOnePassInWholePages) {
  const struct {
    const char* name;
    uint8_t mode;
    int32_t finalPage;
  } cases[] = {{"repeat ends on page 0", 1, 0}, {"up to the last page stays there", 3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh board, because the previous one has already played its pass to the
    // end.
    root = MakeBoard();
    root->anim.animMode = c.mode;
    engine.BeginOfflineRun(*root, 0);
    EXPECT_TRUE(engine.OfflineRunActive());
    for (int32_t time = 0; time < 3000; time += 40) {
      engine.AdvanceOfflineRun(time);
      // Integer division on purpose: at 2960 ms the root must show page 2, not position 2.96.
      ASSERT_EQ(root->pagePos, time / 1000) << time << " ms";
      ASSERT_TRUE(root->anim.playing) << time << " ms";
    }
    // Runs on for the length of another full pass, so a second pass would be noticed as a playing
    // root or a wrong page.
    for (int32_t time = 3000; time <= 6000; time += 40) {
      engine.AdvanceOfflineRun(time);
      ASSERT_EQ(root->pagePos, c.finalPage) << time << " ms";
      ASSERT_FALSE(root->anim.playing) << time << " ms";
    }
    engine.EndOfflineRun();
    EXPECT_FALSE(engine.OfflineRunActive());
  }
}

TEST_F(Offline, TheInteractiveRunAndTheRootsSettingsComeBackUnchanged) {
  const struct {
    const char* name;
    bool paused;
    // A run that was already paused must not get its sound back at the end, so the resuming call
    // is missing in that case.
    std::vector<std::string> sound;
  } cases[] = {{"running", false, {"sound-paused:1", "sound-paused:0"}},
               {"paused", true, {"sound-paused:1"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root = MakeBoard();
    // The interactive run belongs to a different root than the exported one, so a mix-up of the
    // two shows in the checks.
    auto other = TObj::CreateRoot("Other", kindControl);
    // Settings the run may change for its single pass in whole pages are given recognisable values
    // first, to be compared after the end.
    root->anim.stepAnim = 0;
    root->anim.transitionTarget = 1.5;
    engine.runningRoot = other.get();
    engine.runningList = {other.get()};
    engine.paused = c.paused;
    // Arbitrary values: a reset to a default would not match them afterwards.
    engine.speed = 250;
    engine.stepCounter = 777;
    fakes.services.log.Clear();

    engine.BeginOfflineRun(*root, 0);
    EXPECT_EQ(engine.RunningRoot(), root.get());
    // During the run the exported root is alone in the list; the other root's entry is set aside
    // and must return at the end.
    EXPECT_EQ(engine.runningList, std::vector<TObj*>{root.get()});
    // Moves the run on by 1500 ms, so the counter and root settings checked below must have
    // survived real steps, not just a begin and an end.
    engine.AdvanceOfflineRun(1500);
    engine.EndOfflineRun();

    EXPECT_EQ(fakes.services.log.Starting({"sound-paused"}), c.sound);
    EXPECT_EQ(fakes.services.log.Starting({"export"}), (std::vector<std::string>{"export:1", "export:0"}));
    EXPECT_EQ(engine.paused, c.paused);
    EXPECT_EQ(engine.speed, 250);
    EXPECT_EQ(engine.stepCounter, 777u);
    EXPECT_EQ(engine.runningList, std::vector<TObj*>{other.get()});
    EXPECT_EQ(engine.RunningRoot(), other.get());
    EXPECT_TRUE(ModeFlags().BoardRunning);
    EXPECT_EQ(root->anim.dispAnim, 1);
    EXPECT_EQ(root->anim.loopAnim, 1);
    EXPECT_EQ(root->anim.stepAnim, 0);
    EXPECT_EQ(root->anim.transitionTarget, 1.5);
    EXPECT_EQ(engine.exportViewFlag, 0);
  }
}

TEST_F(Offline, ExportAreaBecomesFractionsOfTheRunningBoard) {
  root->width = 800;
  root->height = 400;
  engine.runningRoot = root.get();
  // The area is set before the run begins, which turns it into fractions of the running board:
  // 200/800 and 600/800 across, 100/400 and 300/400 down.
  engine.exportArea = TRect{200, 100, 600, 300};
  engine.BeginOfflineRun(*root, 0);
  EXPECT_EQ(std::vector<double>(engine.exportView, engine.exportView + 4),
            (std::vector<double>{0.25, 0.25, 0.75, 0.75}));
  engine.EndOfflineRun();
}

TEST_F(Offline, EndWithoutBeginAndAdvanceWithoutBeginChangeNothing) {
  engine.stepCounter = 5;
  // In a begun run, 1000 ms would be 100 steps; here the counter must stay at 5, and the end must
  // send no sound or export call.
  engine.AdvanceOfflineRun(1000);
  engine.EndOfflineRun();
  EXPECT_EQ(engine.stepCounter, 5u);
  EXPECT_TRUE(fakes.services.log.calls.empty());
}

// With the value-change queue, the show and hide of parts and the deferred deletion at work.
using OfflineWithTheWholeEngine = Offline;

TEST_F(OfflineWithTheWholeEngine, PlayingChildStaysOnItsFinalPage) {
  TObj* child = TObj::CreateChild(*root, "C", kindControl, 0);
  child->PlaceOnAllPages();
  // Pages added later take the page time the part has then.
  child->anim.pageTime = 500;
  PlayServices::AddPages(*child, 3);
  child->anim.dispAnim = 1;
  child->anim.animMode = 3;
  child->anim.loopCount = 1;
  engine.BeginOfflineRun(*root, 0);
  // The child's pass of 3 * 500 ms is over at 1500 ms. The root is then on its second page, from
  // 1000 to 2000 ms, so the frames at 1600 and 1990 ms see no page turn between them.
  engine.AdvanceOfflineRun(1600);
  EXPECT_FALSE(child->anim.playing);
  EXPECT_EQ(child->pagePos, 2);
  // Until the root turns its page, whose keyframe places the child anew.
  engine.AdvanceOfflineRun(1990);
  EXPECT_EQ(child->pagePos, 2);
  engine.EndOfflineRun();
}

TEST_F(OfflineWithTheWholeEngine, DeletionsRequestedInAStepAreCarriedOutAfterIt) {
  TObj* child = TObj::CreateChild(*root, "C", kindControl, 0);
  engine.BeginOfflineRun(*root, 0);
  std::unique_ptr<TObj> taken(child);
  engine.DeleteLater(taken, nullptr);
  EXPECT_TRUE(engine.IsQueuedForDeletion(*child));
  // 10 ms is exactly one step, so the request has to be carried out by the time this call returns.
  engine.AdvanceOfflineRun(10);
  EXPECT_EQ(engine.deferredDeletions, nullptr);
  engine.EndOfflineRun();
}

TEST_F(OfflineWithTheWholeEngine, QueuedValuesAreDrainedAndPickedUpAgain) {
  testing::ScriptTree tree;
  // Makes this engine the run service for the rest of the test. Being declared after the tree, it
  // is uninstalled before the tree is destroyed.
  platform::ScopedService<RunSlot, RunServices> run{&engine};
  engine.runningRoot = tree.root.get();
  // The script runs before the offline run begins, so its value is waiting when the first step
  // comes.
  TObj& part = tree.Ran("P", "double a; a #= 5;");
  engine.BeginOfflineRun(*tree.root, 0);
  engine.AdvanceOfflineRun(10);
  EXPECT_EQ(testing::ScriptTree::Elements(part, "a"), "5");
  EXPECT_EQ(engine.queue.count, 0);
  // Queued in the last frame and not drained: the interactive run finds it in its queue.
  tree.Run(part);
  engine.EndOfflineRun();
  // A value left over at the end must not be lost with the offline run: it is still counted in the
  // queue and still marked as queued.
  EXPECT_EQ(engine.queue.count, 1);
  EXPECT_TRUE(testing::ScriptTree::Value(part, "a")->queued);
}

}  // namespace
}  // namespace quillory::offline_test
