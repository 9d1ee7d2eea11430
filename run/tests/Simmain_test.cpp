// The run engine's tick and step loop on a hand-moved clock, with the other subsystems' calls written
// down in order by recording fakes.
#include "run/Simmain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Scriptdata.h"
#include "core/Clock.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "net/Services.h"
#include "parts/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Services.h"

namespace quillory::simmain_test {
namespace {

using Log = std::vector<std::string>;

// The clock of these tests: moved by hand; counts how often the wall time is read; `onRead` lets a test
// move it while a step works.
class StepClock final : public Clock {
 public:
  uint64_t NowMs() override { return now; }
  int64_t WallSeconds() override {
    ++wallReads;
    return wallSeconds;
  }
  // Starts well above zero so that the largest backwards jump tested, 5000 ms, still leaves a
  // positive time: 100000 becomes 95000.
  uint64_t now = 100000;
  int64_t wallSeconds = 1700000000;
  // Goes up on each wall-time reading, also on those a test causes itself, so a test that calls
  // LocalNow has to subtract its own reading.
  int wallReads = 0;
};

// Like the other recording fakes, it writes to the fixture's single log, which is what lets a test
// compare the order of calls across subsystems. The plain fields below are the answers a test sets
// by hand.
class LogShell final : public NullShellServices {
 public:
  explicit LogShell(Log& log) : log_(log) {}
  void UpdateCaption() override { log_.push_back("caption"); }
  // Lowers the flag as a finished update pass would, so one request gives one pass instead of a
  // pass at each following tick.
  void RunBoardUpdateNow() override {
    log_.push_back("update-pass");
    ModeFlags().UpdateNeeded = false;
  }
  // Raises the real mode flag besides logging. The requests made while a run starts are therefore
  // pending at the first tick, which works them off inside Start() before the log is emptied.
  void RequestBoardUpdate() override {
    log_.push_back("request-update");
    ModeFlags().UpdateNeeded = true;
  }
  void ForgetPart(TObj& part, int32_t page, TObj*) override {
    log_.push_back("forget:" + part.name + ":" + std::to_string(page));
  }
  void ResetInputState() override { log_.push_back("reset-input"); }
  void CloseDocument() override { log_.push_back("close-document"); }
  int32_t RecordingTime() override { return recordingTime; }
  void SetRecordingTime(int32_t time) override { recordingTime = time; }
  // The time is logged before it is set back to -1, so the entry shows where the recording ended,
  // for example "stop-recording:599900". The value -1 stands for no recording.
  void StopOperationRecording() override {
    log_.push_back("stop-recording:" + std::to_string(recordingTime));
    recordingTime = -1;
  }
  bool DesktopDisplayMode() override { return desktopMode; }
  void RefreshDesktopBackground() override { log_.push_back("desktop-upkeep"); }
  // Logs before throwing, so the log of a failed tick still shows how far the tick came.
  void MouseCheckTimerTimer() override {
    log_.push_back("mouse-check");
    if (throwOnMouseCheck) throw std::runtime_error("mouse check");
  }
  void RepaintChildForms() override { log_.push_back("repaint-children"); }
  bool IsClosing() override { return closing; }
  double ShownSpeed() override { return shownSpeed; }
  void SetShownSpeed(double percent) override {
    shownSpeed = percent;
    log_.push_back("shown-speed:" + std::to_string(static_cast<int>(percent)));
  }

  int32_t recordingTime = -1;
  bool desktopMode = false;
  bool throwOnMouseCheck = false;
  bool closing = false;
  // At this negative default a speed change writes no "shown-speed" entry. A test that expects one
  // first sets a speed the window is taken to show.
  double shownSpeed = -1;

 private:
  Log& log_;
};

class LogWhiteboard final : public NullWhiteboardServices {
 public:
  explicit LogWhiteboard(Log& log) : log_(log) {}
  void SetRunIndicator(bool running) override {
    log_.push_back(std::string("run-indicator:") + (running ? "1" : "0"));
  }
  // The count stays up until the engine calls ResetBusyCounter or a test changes it, so a test can
  // play an operation that never finishes.
  int32_t BusyCounter() override { return busy; }
  void ResetBusyCounter() override { busy = 0; }
  void DrawRecordButton(int32_t time) override { log_.push_back("record-button:" + std::to_string(time)); }
  void SetPauseMenuChecked(bool paused) override {
    log_.push_back(std::string("pause-menu:") + (paused ? "1" : "0"));
  }
  int32_t busy = 0;

 private:
  Log& log_;
};

class LogJournal final : public NullJournalServices {
 public:
  explicit LogJournal(Log& log) : log_(log) {}
  void Tick() override { log_.push_back("hub-tick"); }
  void RunUndoRequest() override { log_.push_back("undo-request"); }
  bool IsRecordingPaused() override { return recordingPaused; }
  // Writes the variable's number rather than a name, and "-" when no part is given as sender, so
  // "notice:Board:150:Knob" reads as part, code and sender.
  void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj* sender, const OldValue&, int32_t) override {
    log_.push_back("notice:" + part.name + ":" + std::to_string(CodeOf(code)) + ":" +
                   (sender ? sender->name : "-"));
  }
  bool recordingPaused = false;

 private:
  Log& log_;
};

class LogNet final : public NullNetServices {
 public:
  explicit LogNet(Log& log) : log_(log) {}
  bool NetFormExists() override { return netForm; }
  void PollServer() override { Poll("poll-sending", failSending); }
  void PollSession() override { Poll("poll-session", failSession); }
  void StopSession() override { log_.push_back("stop-session"); }
  bool SerialLinkExists() override { return serial; }
  void PollSerial() override { Poll("poll-serial", failSerial); }
  bool netForm = false, serial = false;
  bool failSending = false, failSession = false, failSerial = false;

 private:
  // Notes the call before failing, so a poll that throws is still seen in the tick's order.
  void Poll(const char* name, bool fail) {
    log_.push_back(name);
    if (fail) throw std::runtime_error(name);
  }
  Log& log_;
};

class LogMedia final : public NullMediaServices {
 public:
  explicit LogMedia(Log& log) : log_(log) {}
  bool CameraExists() override { return camera; }
  void CopyNewFrames() override {
    log_.push_back("poll-camera");
    if (failCamera) throw std::runtime_error("camera");
  }
  void ResetRates() override { log_.push_back("resync"); }
  void SetPaused(bool paused) override {
    log_.push_back(std::string("sound-paused:") + (paused ? "1" : "0"));
  }
  void StopOutput() override { log_.push_back("stop-sound"); }
  // The idle pump's sound step: the test may spend wall time here.
  bool WaveModuleExists() override { return true; }
  // Leaves no log entry, so the idle pump's runs do not show up in the order tests. Moving the
  // clock from here is how a test makes a single step look slow.
  void WaveTimerTimer() override {
    if (onPump) onPump();
  }
  bool camera = false, failCamera = false;
  std::function<void()> onPump;

 private:
  Log& log_;
};

class LogDialogs final : public NullDialogsServices {
 public:
  explicit LogDialogs(Log& log) : log_(log) {}
  void RefreshPartInfo() override { log_.push_back("part-info"); }
  void CloseTextEditor() override { log_.push_back("close-text-editor"); }
  void SetAnimPauseButton(bool down) override {
    log_.push_back(std::string("pause-button:") + (down ? "1" : "0"));
  }

 private:
  Log& log_;
};

class LogParts final : public NullPartsServices {
 public:
  explicit LogParts(Log& log) : log_(log) {}
  void ClearRunAnswers() override { log_.push_back("clear-answers"); }

 private:
  Log& log_;
};

class LogDocfiles final : public NullDocfilesServices {
 public:
  explicit LogDocfiles(Log& log) : log_(log) {}
  void RefreshPageListStep() override { log_.push_back("page-list"); }

 private:
  Log& log_;
};

// A table's pressed button cell: a step stamp that expires more than 10 steps later.
struct PressedCell final : KindData {
  // Step number of the press. With a stamp of 1 the cell stays pressed up to step 11 and goes back
  // at step 12.
  uint32_t stamp = 0;
  bool reset = false;
};

class CellTables final : public NullTablesServices {
 public:
  bool ExpirePressedCell(KindData& table, uint32_t stepCounter) override {
    // The cast is unchecked: while these tables are installed, a part listed for a timed reset
    // must carry a PressedCell as its kind data.
    auto& cell = static_cast<PressedCell&>(table);
    if (cell.stamp + 10 >= stepCounter) return false;
    cell.stamp = 0;
    cell.reset = true;
    return true;
  }
};

// An engine in the run slot with every neighbour recording, and a board root to run.
class SimMainTest : public ::testing::Test {
 protected:
  // The mode flags and progress state are global and outlive a test, so they are set to defaults
  // first. The clock goes in before the engine is made, so that whatever the engine reads while
  // being built is the hand-moved time.
  SimMainTest() {
    ModeFlags() = BoardModeFlags();
    ProgressGlobals() = ProgressState();
    previousClock_ = ClockSlot::Install(&clock);
    engine = std::make_unique<TSimMainF>();
    previousRun_ = RunSlot::Install(engine.get());
    // The initializers fill Previous by position, so their order must match the order of its
    // fields. As the fields are untyped, a swapped pair would compile and put the wrong service
    // back in the destructor.
    previous_ = {ShellSlot::Install(&shell),     WhiteboardSlot::Install(&whiteboard),
                 JournalSlot::Install(&journal), NetSlot::Install(&net),
                 MediaSlot::Install(&media),     DialogsSlot::Install(&dialogs),
                 PartsSlot::Install(&parts),     DocfilesSlot::Install(&docfiles)};
    root = TObj::CreateRoot("Board", kindControl);
  }
  // The run is stopped while the root, the engine and the fakes still exist, because stopping
  // calls into them. The root goes before the engine, since a part leaving the tree can be handed
  // to the engine. The slots get their former services back before the fakes, being members, are
  // destroyed after this body.
  ~SimMainTest() override {
    engine->StopRun(true, true);
    root.reset();
    engine.reset();
    ShellSlot::Install(static_cast<ShellServices*>(previous_.shell));
    WhiteboardSlot::Install(static_cast<WhiteboardServices*>(previous_.whiteboard));
    JournalSlot::Install(static_cast<JournalServices*>(previous_.journal));
    NetSlot::Install(static_cast<NetServices*>(previous_.net));
    MediaSlot::Install(static_cast<MediaServices*>(previous_.media));
    DialogsSlot::Install(static_cast<DialogsServices*>(previous_.dialogs));
    PartsSlot::Install(static_cast<PartsServices*>(previous_.parts));
    DocfilesSlot::Install(static_cast<DocfilesServices*>(previous_.docfiles));
    RunSlot::Install(previousRun_);
    ClockSlot::Install(previousClock_);
    // Undoes what a test left in the globals, such as a raised busy guard or the pump lock that
    // some ways of stopping keep, so that the next test does not inherit it.
    ModeFlags() = BoardModeFlags();
    ProgressGlobals() = ProgressState();
  }

  // Starts the run and lets the first tick take up the timing reset; the log starts empty after it.
  void Start() {
    engine->StartRun(root.get());
    // The clock has not moved since the start, and the timing reset is still up, so this tick
    // gives no step and the step counter is 0 when the test takes over. It also runs the update
    // pass requested by the start, which would otherwise appear in the test's log.
    engine->SimMainLoopTimerTimer();
    log.clear();
  }
  void Tick(uint64_t ms) {
    clock.now += ms;
    engine->SimMainLoopTimerTimer();
  }
  // The steps `ms` of wall time give in ticks of 10 ms.
  uint32_t StepsOver(uint64_t ms) {
    const uint32_t before = engine->stepCounter;
    // A length that is not a multiple of 10 is rounded up to whole ticks: 15 would give two ticks
    // and 20 ms.
    for (uint64_t t = 0; t < ms; t += 10) Tick(10);
    return engine->stepCounter - before;
  }
  int Count(const std::string& entry) const {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
  }

  StepClock clock;
  // Declared ahead of the fakes because they keep a reference to it, so it is destroyed after
  // them.
  Log log;
  LogShell shell{log};
  LogWhiteboard whiteboard{log};
  LogJournal journal{log};
  LogNet net{log};
  LogMedia media{log};
  LogDialogs dialogs{log};
  LogParts parts{log};
  LogDocfiles docfiles{log};
  std::unique_ptr<TSimMainF> engine;
  std::unique_ptr<TObj> root;

 private:
  struct Previous {
    // Each pointer is cast back to exactly the service type it came from, which is what makes the
    // way through void* valid.
    void *shell, *whiteboard, *journal, *net, *media, *dialogs, *parts, *docfiles;
  } previous_{};
  Clock* previousClock_ = nullptr;
  RunServices* previousRun_ = nullptr;
};

// --- Steps per speed ---

struct SpeedCase {
  const char* name;
  double speed;
  uint32_t steps;  // in 1 s of ticks of 10 ms
};

// Each tick adds its milliseconds times the speed in percent to the accumulator, and a step costs
// 1000 units. At 50 % one second gives 1000 x 50 = 50000 units, so 50 steps. At 1 % a tick of 10
// ms adds just 10 units, and the single step comes with the hundredth tick, which shows that the
// remainders are carried over.
class SpeedSteps : public SimMainTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedSteps, OneSecondOfTicks) {
  engine->SetSpeed(GetParam().speed, nullptr);
  Start();
  EXPECT_EQ(StepsOver(1000), GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(SimMain, SpeedSteps,
                         ::testing::Values(SpeedCase{"Full", 100, 100}, SpeedCase{"Half", 50, 50},
                                           SpeedCase{"Double", 200, 200}, SpeedCase{"Stopped", 0, 0},
                                           SpeedCase{"OnePercent", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimMainTest, StepLoopLeavesAfterTenMillisecondsOfWorkAndKeepsTheRest) {
  engine->SetSpeed(200, nullptr);
  Start();
  // Every step's idle pump uses up 10 ms of wall time.
  media.onPump = [&] { clock.now += 10; };
  // 100 ms x 200 % = 20000 units. The first step takes 1000 of them and its pump moves the clock
  // by 10 ms, which ends the loop with 19000 units left for later.
  Tick(100);  // 20 steps of work waiting
  EXPECT_EQ(engine->stepCounter, 1u);
  EXPECT_EQ(engine->accumulator, 19000u);
  media.onPump = nullptr;
  // With no hand-moved time, the new units come from the 20 ms the pumps used: 20 x 200 = 4000, or
  // 4 steps on top of the 19 left over. The pump hook is off by now, so the loop can finish them
  // in one go.
  Tick(0);
  // The 20 ms of the two pumps (the step's and the tick's last) count as elapsed time of the next tick.
  EXPECT_EQ(engine->stepCounter, 1u + 19u + 4u);
  EXPECT_EQ(engine->accumulator, 0u);
}

// The request of 1e9 is held at 99999. 50000 x 99999 = 4999950000 is above the 4294967295 a 32-bit
// number can hold, so a narrower accumulator would lose steps. The tick stays under the 100 s
// beyond which elapsed time is dropped.
TEST_F(SimMainTest, HighestSpeedOverALongTickKeepsItsWholeAccumulator) {
  engine->SetSpeed(1e9, nullptr);
  EXPECT_EQ(engine->rememberedSpeed, 99999);
  Start();
  media.onPump = [&] { clock.now += 10; };
  Tick(50000);
  // 50000 ms x 99999 % does not fit 32 bits; one step ran before the loop left.
  EXPECT_EQ(engine->stepCounter, 1u);
  EXPECT_EQ(engine->accumulator, 50000ull * 99999ull - 1000ull);
}

// --- Wall-clock jumps ---

struct JumpCase {
  const char* name;
  int64_t jumpMs;
  uint32_t steps;  // in the tick after the jump
};

// Time that runs backwards or jumps by more than 100000 ms gives no steps, while exactly 100000 ms
// is still caught up: 100000 x 100 / 1000 = 10000 steps. They fit into one tick because the clock
// stands still while the steps work, so the 10 ms limit of the loop is not reached.
class ClockJumps : public SimMainTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(ClockJumps, JumpThenNormalTick) {
  Start();
  // The sum is made with signed numbers so that a negative jump moves the clock back.
  clock.now = static_cast<uint64_t>(static_cast<int64_t>(clock.now) + GetParam().jumpMs);
  const uint32_t before = engine->stepCounter;
  engine->SimMainLoopTimerTimer();
  EXPECT_EQ(engine->stepCounter - before, GetParam().steps);
  // The next tick measures from the new time: no burst.
  EXPECT_EQ(StepsOver(10), 1u);
}

INSTANTIATE_TEST_SUITE_P(SimMain, ClockJumps,
                         ::testing::Values(JumpCase{"Backwards", -5000, 0},
                                           JumpCase{"Suspend150s", 150000, 0},
                                           JumpCase{"JustOver100s", 100001, 0},
                                           JumpCase{"Exactly100sCatchesUp", 100000, 10000}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Pause ---

TEST_F(SimMainTest, PauseTwiceResetsTheAccumulatorAndOnlyTheHubStepsWhilePaused) {
  Start();
  // 15 ms x 100 % = 1500 units: one step and half a step left waiting, which the pause must throw
  // away.
  Tick(15);
  EXPECT_EQ(engine->stepCounter, 1u);
  EXPECT_EQ(engine->accumulator, 500u);
  log.clear();
  engine->TogglePause();
  EXPECT_TRUE(engine->IsPaused());
  EXPECT_EQ(log, (Log{"pause-button:1", "pause-menu:1", "caption", "caption", "sound-paused:1"}));
  log.clear();
  Tick(5);  // the reset tick: the half step waiting is gone
  EXPECT_EQ(engine->accumulator, 0u);
  EXPECT_EQ(engine->stepCounter, 1u);
  EXPECT_EQ(StepsOver(100), 10u);  // the clock runs on while paused
  EXPECT_EQ(Count("hub-tick"), 10);
  // Resuming raises the timing reset as well, so the 5 ms of the next tick are dropped and the 30
  // ms after it give exactly 3 steps.
  engine->TogglePause();
  EXPECT_FALSE(engine->IsPaused());
  log.clear();
  Tick(5);
  EXPECT_EQ(engine->accumulator, 0u);
  EXPECT_EQ(StepsOver(30), 3u);
  EXPECT_EQ(Count("hub-tick"), 3);  // unpaused, each step's queue drain begins with the hub's step work
}

// With the window closing, the second caption update and the call to pause the sound are left out,
// but the timing reset is still raised. No run is needed for the toggle.
TEST_F(SimMainTest, PauseWhileTheBoardWindowClosesLeavesTheSoundAlone) {
  shell.closing = true;
  engine->TogglePause();
  EXPECT_EQ(log, (Log{"pause-button:1", "pause-menu:1", "caption"}));
  EXPECT_TRUE(engine->timingReset);
}

// --- Clock events ---

TEST_F(SimMainTest, ClockEventsReadTheClockOnlyWhenBound) {
  // Without a binding to the time or date the wall clock is not read in 100 ticks, and the stored
  // values stay at their resting state of 0 and 19000101.
  Start();
  StepsOver(1000);
  EXPECT_EQ(clock.wallReads, 0);
  EXPECT_EQ(engine->LastTimeValue(), 0);
  EXPECT_EQ(engine->LastDateValue(), 19000101);
}

TEST_F(SimMainTest, ClockEventsFireAtTheFirstNewPeriodAfterTheStart) {
  // The bindings must be in the list before Start(), as the start of the run collects them. Events
  // added later would not be in the engine's index lists.
  root->scriptData.events.push_back({SysVarCode::NowTime, nullptr, -1});
  root->scriptData.events.push_back({SysVarCode::NowDate, nullptr, -1});
  // A multiple of 100, so the period borders are easy to follow: 100050 still lies in the starting
  // period, and 100100 is the first moment of a new one.
  clock.now = 100000;
  Start();
  Tick(50);  // same 100 ms period
  EXPECT_EQ(clock.wallReads, 0);
  Tick(50);
  const std::tm local = LocalNow();
  EXPECT_EQ(engine->LastTimeValue(), local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec);
  EXPECT_EQ(engine->LastDateValue(),
            (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
  // The two readings are one for the time and one for the date.
  const int reads = clock.wallReads - 1;  // LocalNow above
  EXPECT_EQ(reads, 2);
  // The starting wall time lies 20 seconds into a minute, so one more second changes the packed
  // number by exactly 1, without a carry into the minutes: 221320 becomes 221321 in UTC.
  clock.wallSeconds += 1;
  Tick(100);
  EXPECT_EQ(engine->LastTimeValue(), (local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec) + 1);
  engine->StopRun(true, true);
  EXPECT_EQ(engine->LastTimeValue(), 0);
  EXPECT_EQ(engine->LastDateValue(), 19000101);
}

// The lists hold positions in the root's event list, not copies of the events. The SimStart entry
// at position 1 belongs to none of the three lists but still counts, so the second SimTime entry
// is 3. The lists exist during a run and are released when it stops.
TEST_F(SimMainTest, StartCollectsTheStepTimeAndDateBindingsInListOrder) {
  auto& events = root->scriptData.events;
  events = {{SysVarCode::SimTime, nullptr, -1},
            {SysVarCode::SimStart, nullptr, -1},
            {SysVarCode::NowDate, nullptr, -1},
            {SysVarCode::SimTime, nullptr, -1},
            {SysVarCode::NowTime, nullptr, -1}};
  engine->StartRun(root.get());
  ASSERT_TRUE(engine->stepEvents && engine->timeEvents && engine->dateEvents);
  EXPECT_EQ(*engine->stepEvents, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(*engine->timeEvents, (std::vector<int32_t>{4}));
  EXPECT_EQ(*engine->dateEvents, (std::vector<int32_t>{2}));
  engine->StopRun(true, true);
  EXPECT_FALSE(engine->stepEvents || engine->timeEvents || engine->dateEvents);
}

// --- Deferred deletion ---

TEST_F(SimMainTest, DeleteLaterTwiceInOneTickDeletesOnce) {
  Start();
  TObj* part = TObj::CreateChild(*root, "Gone", kindControl, -1);
  part->RemoveFromPage(-3, root.get());  // out of the tree: the engine takes it
  EXPECT_TRUE(engine->IsQueuedForDeletion(*part));
  EXPECT_FALSE(root->IsSelfOrDescendant(part));
  // A second owner for a part the engine has already queued. DeleteLater has to empty this pointer
  // without queueing the part again; if the pointer kept the part, it would be deleted both here
  // and by the tick.
  std::unique_ptr<TObj> again(part);
  engine->DeleteLater(again, nullptr);
  EXPECT_EQ(again, nullptr);
  Tick(10);
  EXPECT_EQ(engine->deferredDeletions, nullptr);
  // It had left the tree, so the board window had nothing to forget.
  EXPECT_EQ(Count("forget:Gone:-2"), 0);
}

// Only a run has a tick that would carry out the deletion. Without one the pointer is left
// untouched, and the caller's unique_ptr deletes the part at the end of the test.
TEST_F(SimMainTest, DeleteLaterWithoutARunLeavesThePartWithTheCaller) {
  auto part = TObj::CreateRoot("Loose", kindControl);
  engine->DeleteLater(part, nullptr);
  EXPECT_NE(part, nullptr);
  EXPECT_EQ(engine->deferredDeletions, nullptr);
}

// --- Operation-recording clock ---

TEST_F(SimMainTest, OperationRecordingClockRedrawsEveryHundredStepsAndStopsAt599900) {
  Start();
  // The clock counts steps: two steps bring 98 to 100, a multiple of 100, which redraws the button
  // once.
  shell.recordingTime = 98;
  StepsOver(20);
  EXPECT_EQ(shell.recordingTime, 100);
  EXPECT_EQ(Count("record-button:100"), 1);
  journal.recordingPaused = true;
  StepsOver(10);
  EXPECT_EQ(shell.recordingTime, 100);
  journal.recordingPaused = false;
  // Ten steps away from the end: the 10 steps of StepsOver(100) reach 599900, where the button is
  // drawn a last time and then the recording is stopped.
  shell.recordingTime = 599890;
  log.clear();
  StepsOver(100);
  EXPECT_EQ(Count("record-button:599900"), 1);
  EXPECT_EQ(Count("stop-recording:599900"), 1);
  EXPECT_EQ(shell.recordingTime, -1);
}

TEST_F(SimMainTest, PlayerHasNoOperationRecordingClock) {
  ModeFlags().player = true;
  Start();
  shell.recordingTime = 5;
  StepsOver(100);
  EXPECT_EQ(shell.recordingTime, 5);
}

// --- Busy guards and watchdog ---

struct GuardCase {
  const char* name;
  // A plain function pointer, so the lambdas in the case list must not capture anything. What they
  // need is passed in.
  void (*raise)(TSimMainF&, LogWhiteboard&);
  int ticksUntilStop;
};

class BusyGuards : public SimMainTest, public ::testing::WithParamInterface<GuardCase> {};

// RequestStop only leaves a request, which a tick carries out once no guard is up. The test never
// lowers the guard, so the stop comes from the watchdog at the 500th tick. The whiteboard's
// counter does not hold it back when the editing tools are off, and the first tick stops the run.
TEST_P(BusyGuards, StopWaitsForTheGuardOrTheWatchdog) {
  Start();
  TObj* playing = TObj::CreateChild(*root, "Playing", kindControl, -1);
  engine->AddRunning(*playing);
  GetParam().raise(*engine, whiteboard);
  engine->RequestStop();
  int ticks = 0;
  // The bound of 600 ends the loop if the stop never comes, so that a failure shows as a wrong
  // count instead of a hang.
  while (engine->runActive && ticks < 600) {
    Tick(10);
    ++ticks;
  }
  EXPECT_EQ(ticks, GetParam().ticksUntilStop);
  EXPECT_FALSE(engine->runActive);
  EXPECT_FALSE(engine->tickBusy);
}

INSTANTIATE_TEST_SUITE_P(
    SimMain, BusyGuards,
    ::testing::Values(GuardCase{"ProgressPhase",
                                [](TSimMainF&, LogWhiteboard&) { ProgressGlobals().progressBusy = 1; }, 500},
                      GuardCase{"UpdateBusy", [](TSimMainF&, LogWhiteboard&) { ModeFlags().UpdateBusy = 2; },
                                500},
                      GuardCase{"WhiteboardBusy", [](TSimMainF&, LogWhiteboard& w) { w.busy = 1; }, 500},
                      GuardCase{"WhiteboardBusyWithoutEditingTools",
                                [](TSimMainF&, LogWhiteboard& w) {
                                  w.busy = 1;
                                  ModeFlags().EditingTools = false;
                                },
                                1},
                      GuardCase{"PumpLock", [](TSimMainF&, LogWhiteboard&) { LockPump(); }, 500},
                      GuardCase{"TickBusy", [](TSimMainF& e, LogWhiteboard&) { e.tickBusy = true; }, 500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimMainTest, WatchdogEmptiesTheRunningListButLeavesThePlayingFlags) {
  Start();
  TObj* playing = TObj::CreateChild(*root, "Playing", kindControl, -1);
  playing->anim.playing = 1;
  engine->AddRunning(*playing);
  engine->tickBusy = true;  // left set by a failed operation
  // One tick short of the limit: the list is still complete and the counter stands at 499. The
  // next tick empties the list, lowers the busy flag and starts the count again at 0.
  for (int i = 0; i < 499; ++i) Tick(10);
  EXPECT_TRUE(engine->InRunningList(*playing));
  EXPECT_EQ(engine->watchdogCounter, 499);
  Tick(10);
  EXPECT_FALSE(engine->InRunningList(*playing));
  EXPECT_EQ(playing->anim.playing, 1);
  EXPECT_EQ(engine->watchdogCounter, 0);
  EXPECT_FALSE(engine->tickBusy);
}

// --- The tick's order ---

TEST_F(SimMainTest, TickCallsTheOtherSubsystemsInOrder) {
  net.netForm = true;
  net.serial = true;
  media.camera = true;
  shell.desktopMode = true;
  Start();
  Tick(250);                         // past the 200 ms housekeeping
  EXPECT_EQ(Count("hub-tick"), 25);  // each step's queue drain
  // The hub entries come once per step, 250 ms x 100 % / 1000 = 25 times. Taking them out leaves
  // the calls made once in the tick. Of these, "part-info" and "mouse-check" belong to the 200 ms
  // housekeeping and are absent from a tick of 10 ms.
  std::erase(log, "hub-tick");
  EXPECT_EQ(log, (Log{"poll-sending", "poll-serial", "desktop-upkeep", "poll-camera", "undo-request",
                      "poll-session", "part-info", "mouse-check", "caption", "page-list"}));
}

// The same neighbours are switched on as in the test before, so the shorter log is due to the
// player flag alone. The steps themselves still run in full number.
TEST_F(SimMainTest, PlayerTickKeepsOnlyItsSteps) {
  ModeFlags().player = true;
  net.netForm = true;
  net.serial = true;
  media.camera = true;
  shell.desktopMode = true;
  Start();
  Tick(250);
  EXPECT_EQ(Count("hub-tick"), 25);
  std::erase(log, "hub-tick");
  EXPECT_EQ(log, (Log{"poll-serial", "mouse-check", "caption"}));
}

TEST_F(SimMainTest, PendingUpdatePassRunsAfterTheCaptionAndIsNoted) {
  Start();
  // Raised after Start(), because the first tick in there would already have used it up. The other
  // flag is lowered so that its later value can come from this tick alone.
  ModeFlags().UpdateNeeded = true;
  ModeFlags().updatePassRan = false;
  Tick(10);
  std::erase(log, "hub-tick");
  EXPECT_EQ(log, (Log{"undo-request", "caption", "update-pass", "page-list"}));
  EXPECT_TRUE(ModeFlags().updatePassRan);
}

TEST_F(SimMainTest, OfflineRunStopsTheTickAtOnce) {
  Start();
  // The tick returns before anything is logged, so neither steps nor the hub's work take place
  // during an offline run.
  engine->offlineRun = true;
  EXPECT_EQ(StepsOver(100), 0u);
  EXPECT_TRUE(log.empty());
  engine->offlineRun = false;
}

// --- Failures ---

struct PollFailureCase {
  const char* name;
  void (*arm)(LogNet&, LogMedia&);
  const char* box;
  bool endsSharing;
};

class PollFailures : public SimMainTest, public ::testing::WithParamInterface<PollFailureCase> {};

// The modal box lets timer ticks run inside the failing tick. Each of them fails again, and none
// may open a second box, or boxes would pile up without end. Once the box is closed, the same
// failure is reported anew. A failure of the two network polls also ends the session, while the
// serial link and the camera leave it alone.
TEST_P(PollFailures, BoxOnceWhileOpenAndTheTickGoesOn) {
  testing::RecordingUiHost ui;
  net.netForm = true;
  net.serial = true;
  media.camera = true;
  Start();
  // Armed after Start(), so that the first tick passes without a failure and the box count begins
  // with the tick below.
  GetParam().arm(net, media);
  int nested = 0;
  // While the modal box is open, the board keeps ticking and the poll keeps failing.
  ui.onShowModal = [&](platform::WindowId) {
    for (int i = 0; i < 3; ++i) {
      ++nested;
      Tick(10);
    }
    return 1;
  };
  Tick(10);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, GetParam().box);
  EXPECT_EQ(nested, 3);
  EXPECT_GE(Count("reset-input"), 1);
  EXPECT_EQ(Count("stop-session") > 0, GetParam().endsSharing);
  EXPECT_EQ(log.back(), "page-list");  // the tick ran to its end
  EXPECT_FALSE(engine->tickBusy);
  // Without the hook the next box closes without nested ticks, so the second box counted below
  // comes from this one tick.
  ui.onShowModal = nullptr;
  Tick(10);
  EXPECT_EQ(ui.boxes.size(), 2u);  // a new failure after the box closed shows again
}

INSTANTIATE_TEST_SUITE_P(
    SimMain, PollFailures,
    ::testing::Values(PollFailureCase{"PageSending", [](LogNet& n, LogMedia&) { n.failSending = true; },
                                      "ネットワークのエラー(1)が発生しました。", true},
                      PollFailureCase{"Serial", [](LogNet& n, LogMedia&) { n.failSerial = true; },
                                      "USB通信エラーが発生しました。", false},
                      PollFailureCase{"Camera", [](LogNet&, LogMedia& m) { m.failCamera = true; },
                                      "カメラのエラーが発生しました。.", false},
                      PollFailureCase{"Session", [](LogNet& n, LogMedia&) { n.failSession = true; },
                                      "ネットワークのエラー(2)が発生しました。", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimMainTest, FailureInTheRestOfTheTickClearsTheBusyFlagWithoutABox) {
  testing::RecordingUiHost ui;
  Start();
  shell.throwOnMouseCheck = true;
  // 250 ms are needed because the mouse check belongs to the 200 ms housekeeping. The log ends
  // there with the input reset: no hub entry, as the steps come later in the tick, and no caption.
  Tick(250);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(log, (Log{"undo-request", "part-info", "mouse-check", "reset-input"}));
  EXPECT_FALSE(engine->tickBusy);
  shell.throwOnMouseCheck = false;
  // The failed tick ran no step loop: its 250 ms are caught up now.
  EXPECT_EQ(StepsOver(10), 26u);
}

// --- Start and stop ---

TEST_F(SimMainTest, StartRunsItsStepsInOrder) {
  // Without a run the speed is just kept in rememberedSpeed, and the start takes it over as the
  // running speed.
  engine->SetSpeed(40, nullptr);  // remembered while idle
  engine->StartRun(root.get());
  // Showing the root asks for an update pass as its change marks go up, the queue's drain begins with
  // the hub's step work, and the start ends asking for an update pass.
  EXPECT_EQ(log, (Log{"clear-answers", "repaint-children", "request-update", "request-update", "hub-tick",
                      "request-update"}));
  EXPECT_TRUE(ModeFlags().BoardRunning);
  EXPECT_TRUE(ModeFlags().runActive);
  EXPECT_EQ(engine->RunningRoot(), root.get());
  EXPECT_EQ(engine->speed, 40);
  EXPECT_TRUE(engine->timingReset);
  EXPECT_TRUE(engine->TimerEnabled());
  log.clear();
  engine->StartRun(root.get());  // already running
  EXPECT_TRUE(log.empty());
}

TEST_F(SimMainTest, StartFromAChildRunsItsDocumentRoot) {
  TObj* child = TObj::CreateChild(*root, "Child", kindControl, -1);
  engine->StartRun(child);
  EXPECT_EQ(engine->RunningRoot(), root.get());
}

TEST_F(SimMainTest, StopRequestedRunsTheStopStepsAtTheNextTick) {
  Start();
  // Any time other than -1 counts as a recording in progress, so the stop has to end it. It does
  // so before the run indicator goes off.
  shell.recordingTime = 7;
  engine->RequestStop();
  Tick(10);
  EXPECT_EQ(log, (Log{"close-text-editor", "stop-recording:7", "run-indicator:0", "caption", "stop-sound",
                      "close-document"}));
  EXPECT_FALSE(ModeFlags().BoardRunning);
  EXPECT_FALSE(ModeFlags().runActive);
  EXPECT_FALSE(engine->TimerEnabled());
  EXPECT_EQ(engine->RunningRoot(), nullptr);
  EXPECT_FALSE(engine->runningListExists);
  // The caller that starts the next run releases the pump lock.
  EXPECT_EQ(ProgressGlobals().pumpLock, 1);
  ResetPumpLock();
}

// The pump lock stays at 1 when the timer is switched off, and is 0 when the timer is kept. No
// recording is active in these cases, so the logs have no "stop-recording" entry.
struct StopCase {
  const char* name;
  bool keepTimer, keepDocument, player;
  Log log;
  int pumpLock;
};

class StopSteps : public SimMainTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopSteps, InOrder) {
  ModeFlags().player = GetParam().player;
  Start();
  engine->StopRun(GetParam().keepTimer, GetParam().keepDocument);
  EXPECT_EQ(log, GetParam().log);
  EXPECT_EQ(ProgressGlobals().pumpLock, GetParam().pumpLock);
  EXPECT_EQ(engine->TimerEnabled(), GetParam().keepTimer);
  log.clear();
  // The first stop left no run, so a repeated stop with any cleanup still to offer must do
  // nothing: even the document is not closed a second time.
  engine->StopRun(false, false);  // no run: nothing
  EXPECT_TRUE(log.empty());
  ResetPumpLock();
}

INSTANTIATE_TEST_SUITE_P(
    SimMain, StopSteps,
    ::testing::Values(StopCase{"CloseDown",
                               false,
                               false,
                               false,
                               {"close-text-editor", "run-indicator:0", "caption", "stop-sound",
                                "close-document"},
                               1},
                      StopCase{"SwitchDocument",
                               false,
                               true,
                               false,
                               {"close-text-editor", "run-indicator:0", "caption", "stop-sound"},
                               1},
                      StopCase{"MessageWindowReset",
                               true,
                               true,
                               false,
                               {"close-text-editor", "run-indicator:0", "caption", "stop-sound"},
                               0},
                      StopCase{"Player", false, false, true, {"stop-sound", "close-document"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Speed and run time ---

struct ClampCase {
  const char* name;
  double percent;
  double speed;
};

// The speed is a whole percentage from 0 to 99999: fractions are cut off, so 150.7 gives 150, and
// a value that is not a number becomes 0. Both fields must agree, as the remembered one is used by
// the next start.
class SpeedClamp : public SimMainTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(SpeedClamp, Clamped) {
  Start();
  engine->SetSpeed(GetParam().percent, nullptr);
  EXPECT_EQ(engine->speed, GetParam().speed);
  EXPECT_EQ(engine->rememberedSpeed, GetParam().speed);
}

INSTANTIATE_TEST_SUITE_P(SimMain, SpeedClamp,
                         ::testing::Values(ClampCase{"Negative", -5, 0}, ClampCase{"Fraction", 150.7, 150},
                                           ClampCase{"Huge", 1e12, 99999},
                                           ClampCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(),
                                                     0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimMainTest, SpeedChangeIsReportedOnceAndShownWhereTheWindowShowsIt) {
  Start();
  TObj* sender = TObj::CreateChild(*root, "Knob", kindControl, -1);
  engine->SetSpeed(300, sender);
  EXPECT_EQ(log, (Log{"notice:Board:150:Knob"}));
  EXPECT_TRUE(engine->timingReset);
  log.clear();
  engine->SetSpeed(300, sender);
  EXPECT_TRUE(log.empty());
  // The engine already runs at 300, so there is no new notice, but the window shows 100. The shown
  // value is compared separately and is corrected together with the caption.
  shell.shownSpeed = 100;
  engine->SetSpeed(300, sender);
  EXPECT_EQ(log, (Log{"shown-speed:300", "caption"}));
}

TEST_F(SimMainTest, RunTimeCountsTheStepsAndTheTimeSinceTheLastTick) {
  engine->SetSpeed(50, nullptr);
  Start();
  Tick(50);  // 2500 units: two steps, 500 left
  EXPECT_EQ(engine->stepCounter, 2u);
  EXPECT_EQ(engine->GetRunTime(), 2u);
  // The clock moves without a tick. GetRunTime adds the open time itself: the 500 units left plus
  // 10 x 50 = 500 make a third step, although stepCounter is still 2.
  clock.now += 10;  // + 500 units
  EXPECT_EQ(engine->GetRunTime(), 3u);
}

// --- Timed resets ---

TEST_F(SimMainTest, PressedCellsGoBackAfterTenStepsInTheirOwnTime) {
  CellTables tables;
  // Puts the former tables service back at the end of the test. It is declared after `tables`, so
  // the slot is restored before that object is destroyed.
  const platform::ScopedService<TablesSlot, TablesServices> installed(&tables);
  Start();
  TObj* early = TObj::CreateChild(*root, "Early", kindControl, -1);
  TObj* late = TObj::CreateChild(*root, "Late", kindControl, -1);
  for (TObj* part : {early, late}) {
    part->kindData = std::make_unique<PressedCell>();
    engine->timedParts.push_back(part);
  }
  static_cast<PressedCell&>(*early->kindData).stamp = 1;
  static_cast<PressedCell&>(*late->kindData).stamp = 5;
  // Cleared so that any mark found later was set by the reset of a cell, not by creating the
  // parts.
  early->changeFlags = late->changeFlags = 0;
  StepsOver(120);  // step 12: 1 + 10 < 12, not yet 5 + 10
  EXPECT_EQ(engine->timedParts, (std::vector<TObj*>{late}));
  EXPECT_TRUE(static_cast<PressedCell&>(*early->kindData).reset);
  EXPECT_EQ(early->changeFlags & 0x73, 0x73);
  EXPECT_EQ(late->changeFlags, 0);
  // Four more steps make 16, and 5 + 10 = 15 lies below that. At step 15 the cell would still be
  // held.
  StepsOver(40);  // step 16
  EXPECT_TRUE(engine->timedParts.empty());
}

// A second press while the button is still waiting must not add a second entry, or the same part
// would be handled twice in the timed resets.
TEST_F(SimMainTest, APressedButtonIsListedOnce) {
  TObj* button = TObj::CreateChild(*root, "Button", kindControl, -1);
  engine->AddPressedButton(*button);
  engine->AddPressedButton(*button);
  EXPECT_EQ(engine->timedParts, std::vector<TObj*>{button});
}

// --- Current pointer ---

TEST_F(SimMainTest, CurrentPointerIsTheMouseRecord) {
  TObj* pressed = TObj::CreateChild(*root, "Pressed", kindControl, -1);
  // The four fields are given different roles to tell them apart in the result: DownValue comes
  // back as pressValue and ClickValue as clickValue, while Part and DragPart give the pressed and
  // the dragged part.
  engine->mousePointer.Part = pressed;
  engine->mousePointer.DownValue = 4;
  engine->mousePointer.ClickValue = 1;
  engine->mousePointer.DragPart = pressed;
  const RunPointer pointer = engine->GetCurrentPointer();
  EXPECT_EQ(pointer.pressed, pressed);
  EXPECT_EQ(pointer.pressValue, 4);
  EXPECT_EQ(pointer.clickValue, 1);
  EXPECT_EQ(pointer.dragged, pressed);
}

}  // namespace
}  // namespace quillory::simmain_test
