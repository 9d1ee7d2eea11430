// The player's seek into a page of the document root and its play/pause command, on the test clock.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::rootplay_test {
namespace {

// Counts the blocks the sound ring turns.
class RingCounter final : public NullMediaServices {
 public:
  // Hands out the same zeroed 2048 bytes on each call, so the count is what tells a test how far
  // the ring has turned.
  const uint8_t* MixBlock() override {
    ++blocks;
    return block_.data();
  }
  int64_t blocks = 0;

 private:
  std::array<uint8_t, 2048> block_{};
};

// Each change notice of a run step takes `stepCost` ms of wall time on the test clock.
class SlowSteps final : public NullJournalServices {
 public:
  explicit SlowSteps(testing::ManualClock& clock) : clock_(clock) {}
  // The test clock moves here while the engine is still inside its seek. With `stepCost` at 0 it
  // stands still, however many steps run.
  void NotifyPropertyChanged(TObj&, SysVarCode, TObj*, const OldValue&, int32_t) override {
    ++notices;
    clock_.Advance(stepCost);
  }
  int64_t notices = 0;
  uint64_t stepCost = 0;

 private:
  testing::ManualClock& clock_;
};

class RootPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mode flags are shared by the whole process, so the old set is copied here and put back
    // in TearDown.
    savedFlags_ = ModeFlags();
    ModeFlags().BoardRunning = true;
    while (root->PageCount() < 3) root->InsertPage(root->PageCount(), "", -1);
    root->anim.animMode = 1;
    root->anim.loopCount = 0;
    services.shell.documentRoot = root.get();
    // The root is handed to the engine directly, without StartRun, so no start scripts or timing
    // reset come before the seek.
    engine.runningRoot = root.get();
  }
  void TearDown() override { ModeFlags() = savedFlags_; }

  BoardModeFlags savedFlags_;
  testing::ManualClock clock;
  testing::RecordingServices services;
  RingCounter ring;
  SlowSteps journal{clock};
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot_{&ring};
  platform::ScopedService<JournalSlot, JournalServices> journalSlot_{&journal};
  // Declared after the slots, so it is destroyed before them and its deletion still finds the
  // counting services in place.
  std::unique_ptr<TObj> root = TObj::CreateRoot("Rec", kindControl);
  TSimMainF engine;
  // The pause goes through the run slot.
  platform::ScopedService<RunSlot, RunServices> runSlot_{&engine};
};

TEST_F(RootPlay, ASeekWithSoundStepsThroughTheTimeAndTurnsTheRingWholeTurns) {
  // With 10000 ms to a page, the expected position is page + ms / 10000: 5000 ms into page 1 gives
  // 1.5.
  for (int32_t page = 0; page < 3; ++page) root->SetPageDuration(page, 10000);
  engine.StartPlay(*root, 0, 0, nullptr);
  struct Case {
    int32_t page, ms;
    double position;
  };
  // The targets go forward and back, so a seek can't rely on where the last one ended. The 9 ms of
  // page 2 are less than one 10 ms step, so the position stays at 2.0.
  for (const Case& c : {Case{1, 5000, 1.5}, Case{0, 2500, 0.25}, Case{2, 9, 2.0}, Case{1, 0, 1.0}}) {
    ring.blocks = 0;
    engine.SeekRoot(c.page, c.ms, true);
    EXPECT_EQ(root->pageIndex, c.page) << c.ms;
    EXPECT_NEAR(root->pagePos, c.position, 1e-9) << c.ms;
    EXPECT_EQ(root->anim.targetPage, -1);
    EXPECT_EQ(ring.blocks % 256, 0) << c.ms;
  }
  // 5 s: 500 steps of 1764 bytes give 430 blocks, after 82 turned first.
  ring.blocks = 0;
  engine.SeekRoot(0, 5000, true);
  // 500 * 1764 = 882000 bytes fill 430 whole blocks of 2048, and 82 + 430 = 512 is two turns of
  // 256.
  EXPECT_EQ(ring.blocks, 512);
}

TEST_F(RootPlay, ASilentSeekGivesUpAfterOneSecondOfWallTime) {
  for (int32_t page = 0; page < 3; ++page) root->SetPageDuration(page, 10);  // a page a step, reported
  engine.StartPlay(*root, 0, 0, nullptr);
  journal.stepCost = 100;
  const int64_t before = journal.notices;
  engine.SeekRoot(0, 60000, false);
  // At 100 ms a notice, ten notices use up the second; 15 leaves room for notices beyond one a
  // step.
  EXPECT_LE(journal.notices - before, 15) << "not the 6000 steps of a minute";
  EXPECT_EQ(ring.blocks, 0);
  journal.stepCost = 0;
  const int64_t fast = journal.notices;
  engine.SeekRoot(0, 1000, false);
  // 1000 ms are 100 steps of 10 ms, and each turns a page and so gives at least one notice.
  EXPECT_GE(journal.notices - fast, 100) << "steps that take no time all run";
}

TEST_F(RootPlay, WithoutADocumentRootASeekDoesNothing) {
  // The engine still has its `runningRoot`; the seek has to stop on the shell's missing document
  // root.
  services.shell.documentRoot = nullptr;
  root->SetPagePos(2);
  engine.SeekRoot(0, 5000, true);
  EXPECT_EQ(root->pageIndex, 2);
  EXPECT_EQ(ring.blocks, 0);
}

TEST_F(RootPlay, ThePlayCommandStartsPausesAndResumesARecording) {
  ModeFlags().RecordingPlayback = true;
  root->anim.loopCount = 1;
  ASSERT_FALSE(root->anim.playing);
  engine.ToggleRootPlay();
  EXPECT_TRUE(root->anim.playing);
  EXPECT_EQ(root->anim.loopsLeft, 1);
  EXPECT_FALSE(engine.IsPaused());
  engine.ToggleRootPlay();
  EXPECT_TRUE(engine.IsPaused());
  engine.ToggleRootPlay();
  EXPECT_FALSE(engine.IsPaused());
  // Outside a recording it only pauses and resumes the run.
  ModeFlags().RecordingPlayback = false;
  // Playback is ended first, so that the `playing` check below shows that the command did not
  // start it again.
  engine.StopPlay(*root, nullptr);
  engine.ToggleRootPlay();
  EXPECT_TRUE(engine.IsPaused());
  EXPECT_FALSE(root->anim.playing);
  engine.ToggleRootPlay();
}

}  // namespace
}  // namespace quillory::rootplay_test
