/*
 * Checks how the run engine runs bound scripts, shows and hides parts, starts their playback,
 * tracks the active part and the pointer, and forgets deleted parts. The engine subclass and the
 * service doubles write to one shared call log, so a test can compare the order of calls across
 * subsystems. Tests call the engine directly, or turn a page or delete a part on the board, which
 * reaches the engine through the run slot. They then compare filtered log lines, run flags and the
 * engine's lists. The fixture saves the process-wide mode flags and puts them back after the board
 * is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Pages.h"
#include "core/Clock.h"
#include "run/Simmain.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::runevents_test {
namespace {

using Lines = std::vector<std::string>;
using testing::CallLog;

// The engine with page playback, page steps and the message window written down instead of done.
class EventsEngine final : public TSimMainF {
 public:
  explicit EventsEngine(CallLog& log) : log_(log) {}
  // Sets `playing` as well as writing the line, so that engine code which looks at the flag later
  // finds the part in the state a real start would leave. The unnamed third argument is not
  // logged.
  void StartPlay(TObj& part, int32_t loops, int32_t, TObj* sender) override {
    part.anim.playing = 1;
    log_.Add("start-play:" + part.name + ":" + std::to_string(loops) + ":" + testing::NameOf(sender));
  }
  void StopPlay(TObj& part, TObj* sender) override {
    part.anim.playing = 0;
    log_.Add("stop-play:" + part.name + ":" + testing::NameOf(sender));
  }
  // The page does not move here, so a test that needs the step to have happened must set `pagePos`
  // itself.
  void StepPage(TObj& part, int32_t direction) override {
    log_.Add("step-page:" + part.name + ":" + std::to_string(direction));
  }
  void AddLine(const std::string& line) override { log_.Add("line:" + line); }

 private:
  CallLog& log_;
};

// What the board window, the whiteboard engine and the hub are told about a running board.
class RunShell final : public NullShellServices {
 public:
  explicit RunShell(CallLog& log) : log_(log) {}
  void StepHostPresentation() override { log_.Add("step-host-presentation"); }
  bool PointerButtonHeld() override { return held; }
  bool PointerMovedSincePress() override { return moved; }
  bool held = false;
  bool moved = false;

 private:
  CallLog& log_;
};

// Shares the log with the other doubles, which lets a test see that the old page is left before
// the page change is announced.
class RunWhiteboard final : public NullWhiteboardServices {
 public:
  explicit RunWhiteboard(CallLog& log) : log_(log) {}
  int32_t BoardTool() override { return tool; }
  void LeavePage(TObj&, int32_t page) override { log_.Add("leave-page:" + std::to_string(page)); }
  void SetRunIndicator(bool running) override { log_.Add(running ? "indicator:on" : "indicator:off"); }
  int32_t tool = 0;

 private:
  CallLog& log_;
};

// Adds the page notice to the shared log, where its place among the hide and show events can be
// checked.
class RunJournal final : public NullJournalServices {
 public:
  explicit RunJournal(CallLog& log) : log_(log) {}
  void NotifyBoardPageChanged() override { log_.Add("board-page-changed"); }

 private:
  CallLog& log_;
};

// Binds events 4, 18 and 23 of `part` to entries of its own, so that each shows in the log as
// "event:<part>:<code>".
void BindRunEvents(TObj& part) {
  // The entry number is the code itself, so the three bindings of a part differ in both fields.
  for (int32_t code : {4, 18, 23})
    part.scriptData.events.push_back({static_cast<SysVarCode>(code), &part, code});
}

class RunEventsTest : public ::testing::Test {
 protected:
  // The flags are copied before the body sets `BoardRunning`; `saved` is the first member, so the
  // copy is made ahead of the other members too.
  RunEventsTest() : saved(ModeFlags()), root(TObj::CreateRoot("Board", kindControl)) {
    ModeFlags().BoardRunning = true;
    engine.runningRoot = root.get();
  }
  // The board goes first, while the engine, the slots and the flags of the test are still in
  // place, because deleting a part calls back into the engine. Putting the flags back earlier
  // would change what that deletion does.
  ~RunEventsTest() override {
    root.reset();
    ModeFlags() = saved;
  }

  // A part on `page` of `parent` (the board when none), with events 4, 18 and 23 bound.
  TObj& Part(const std::string& name, int32_t page = 0, TObj* parent = nullptr) {
    // `page` counts in the parent, which must already have that page: call Pages() on it before
    // placing a part beyond page 0.
    TObj& p = *TObj::CreateChild(parent ? *parent : *root, name, kindControl, page);
    BindRunEvents(p);
    return p;
  }
  void Pages(TObj& part, int32_t count) {
    while (part.PageCount() < count) part.InsertPage(part.PageCount(), "", -1);
  }
  // Keeps the log's order and leaves out lines with other prefixes, so a test states just the
  // calls it is about.
  Lines Calls(std::initializer_list<const char*> prefixes) const { return services.log.Starting(prefixes); }

  BoardModeFlags saved;
  testing::RecordingServices services;
  // `services` must stay above this line, since the engine and the three doubles keep a reference
  // to its log.
  EventsEngine engine{services.log};
  RunShell shell{services.log};
  RunWhiteboard whiteboard{services.log};
  RunJournal journal{services.log};
  // The slots stand below the doubles they point to, so they are released before those doubles are
  // destroyed.
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot{&whiteboard};
  platform::ScopedService<JournalSlot, JournalServices> journalSlot{&journal};
  std::unique_ptr<TObj> root;
};

// --- Event bindings ---

struct BindingCase {
  const char* name;
  // Position in P's code where the script starts; 0 to 7 are inside when the code is filled with 8
  // elements.
  int32_t entry;
  bool withCode;
  bool player;
  Lines expected;
};
void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.name; }

class RunEventBindingTest : public RunEventsTest, public ::testing::WithParamInterface<BindingCase> {};

// The binding belongs to the board and points at P, so a good run logs P, the entry, the board as
// source and the event code: "execute:P:4:Board:26". The prefix "line:" catches the message that a
// bad entry gives instead.
TEST_P(RunEventBindingTest, RunsAGoodEntryWithItsCodeAsCauseAndReportsABadOne) {
  const BindingCase& c = GetParam();
  TObj& p = Part("P");
  if (c.withCode) p.scriptData.code.assign(8, 0);
  root->scriptData.events = {{SysVarCode::SimStart, &p, c.entry}};
  ModeFlags().player = c.player;
  engine.RunEventBinding(0);
  EXPECT_EQ(Calls({"execute:", "line:"}), c.expected);
}

// Entry 8 is the first one past the 8 elements, and without code even entry 0 is past the end.
// Both give the message on a board, while the player skips the same entry without one. A negative
// entry is skipped without a message outside the player too.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunEventBindingTest,
    ::testing::Values(
        BindingCase{"InsideTheCode", 4, true, false, {"execute:P:4:Board:26"}},
        BindingCase{"BeyondTheCode", 8, true, false, {"line:Board/P >> 関係式の呼び出しｴﾗｰが発生しました。"}},
        BindingCase{
            "PartWithoutCode", 0, false, false, {"line:Board/P >> 関係式の呼び出しｴﾗｰが発生しました。"}},
        BindingCase{"NegativeEntry", -1, true, false, {}},
        BindingCase{"PlayerSkipsSilently", 8, true, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunEventsTest, ABadBindingLeavesTheOthersRunning) {
  TObj& p = Part("P");
  p.scriptData.code.assign(8, 0);
  // The middle binding has no part, so its message starts with an empty path. The third must still
  // run after it.
  root->scriptData.events = {
      {SysVarCode::SimTime, &p, 0}, {SysVarCode::SimTime, nullptr, 0}, {SysVarCode::SimTime, &p, 4}};
  for (int32_t i = 0; i < 3; ++i) engine.RunEventBinding(i);
  EXPECT_EQ(Calls({"execute:", "line:"}),
            (Lines{"execute:P:0:Board:27", "line: >> 関係式の呼び出しｴﾗｰが発生しました。",
                   "execute:P:4:Board:27"}));
}

// --- Event-index lists ---

std::vector<int32_t> ListOf(const std::unique_ptr<std::vector<int32_t>>& list) {
  // A missing list comes back as {-1}, which no real index equals, so a test can tell it from a
  // list that exists but is empty.
  return list ? *list : std::vector<int32_t>{-1};
}

TEST_F(RunEventsTest, RebuildListsTheStepTimeAndDateBindingsInOrder) {
  TObj& p = Part("P");
  const auto b = [&p](int32_t code) { return EventBinding{static_cast<SysVarCode>(code), &p, 0}; };
  // The lists hold positions in this vector: code 27 stands at 1 and 3, code 28 at 2 and code 29
  // at 5. Codes 26 and 4 go into none of the three lists.
  root->scriptData.events = {b(26), b(27), b(28), b(27), b(4), b(29)};
  engine.RebuildEventLists();
  EXPECT_EQ(ListOf(engine.stepEvents), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(ListOf(engine.timeEvents), (std::vector<int32_t>{2}));
  EXPECT_EQ(ListOf(engine.dateEvents), (std::vector<int32_t>{5}));
  // Rebuilding keeps the lists, empty where nothing is bound.
  root->scriptData.events = {b(27)};
  engine.RebuildEventLists();
  EXPECT_EQ(ListOf(engine.stepEvents), (std::vector<int32_t>{0}));
  EXPECT_EQ(ListOf(engine.timeEvents), (std::vector<int32_t>{}));
}

TEST_F(RunEventsTest, InsertedAndRemovedBindingsShiftTheListsByOneBinding) {
  engine.stepEvents = std::make_unique<std::vector<int32_t>>(std::vector<int32_t>{1, 4});
  engine.timeEvents = std::make_unique<std::vector<int32_t>>(std::vector<int32_t>{2});
  // The callers give word positions, three words to a binding.
  engine.InsertEventEntry(0, 26);
  // Word 0 is binding 0, so the indexes from 0 up move by one: {1, 4} becomes {2, 5}. Code 26
  // itself joins no list.
  EXPECT_EQ(ListOf(engine.stepEvents), (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(ListOf(engine.timeEvents), (std::vector<int32_t>{3}));
  // Word 12 is binding 4. Index 5 moves to 6, while 2 and 3 lie before it and stay. Code 28 adds
  // the new index 4 to the time list.
  engine.InsertEventEntry(4 * 3, 28);
  EXPECT_EQ(ListOf(engine.stepEvents), (std::vector<int32_t>{2, 6}));
  EXPECT_EQ(ListOf(engine.timeEvents), (std::vector<int32_t>{3, 4}));
  // There was no date list until now; the first binding of code 29 makes one. The other lists move
  // up again, the time list to {4, 5}.
  engine.InsertEventEntry(0, 29);
  EXPECT_EQ(ListOf(engine.dateEvents), (std::vector<int32_t>{0}));
  EXPECT_EQ(ListOf(engine.stepEvents), (std::vector<int32_t>{3, 7}));
  // Binding 3 is in the step list, so 3 is dropped there and 7 becomes 6. The time list goes from
  // {4, 5} to {3, 4}.
  engine.RemoveEventEntry(3 * 3);
  EXPECT_EQ(ListOf(engine.stepEvents), (std::vector<int32_t>{6}));
  EXPECT_EQ(ListOf(engine.timeEvents), (std::vector<int32_t>{3, 4}));
  // The last entry of a list takes the list with it.
  engine.RemoveEventEntry(0);
  EXPECT_EQ(engine.dateEvents, nullptr);
  // Binding 0 was in the date list alone, yet the other two lists still move down by one. Without
  // that their indexes would point one binding too far.
  EXPECT_EQ(ListOf(engine.stepEvents), (std::vector<int32_t>{5}));
  EXPECT_EQ(ListOf(engine.timeEvents), (std::vector<int32_t>{2, 3}));
}

// --- Showing and hiding ---

TEST_F(RunEventsTest, ShowingFiresTwiceFirstUnshownThenShownAndShowsTheChildrenOfTheCurrentPage) {
  // A stands on its page 0, so A1 is shown with it, while A2 on page 1 gets neither the event nor
  // the flag 0x10.
  TObj& a = Part("A");
  Pages(a, 2);
  TObj& a1 = Part("A1", 0, &a);
  TObj& a2 = Part("A2", 1, &a);
  Lines seen;
  services.log.Clear();
  engine.ShowPart(a);
  EXPECT_EQ(Calls({"event:"}), (Lines{"event:A:4", "event:A:4", "event:A1:4", "event:A1:4"}));
  EXPECT_TRUE(a.anim.runFlags & 0x10);
  EXPECT_TRUE(a1.anim.runFlags & 0x10);
  EXPECT_FALSE(a2.anim.runFlags & 0x10);
  services.log.Clear();
  engine.HidePart(a);
  // Hiding runs event 4 once for a part, where showing ran it twice; in both, the parent comes
  // before its child.
  EXPECT_EQ(Calls({"event:"}), (Lines{"event:A:4", "event:A1:4"}));
  EXPECT_FALSE(a.anim.runFlags & 0x10);
  EXPECT_FALSE(a1.anim.runFlags & 0x10);
  services.log.Clear();
  // Unlike ShowPart, this runs event 4 once for a part, and it goes down to the child on the
  // current page as well.
  engine.MarkPartShown(a);
  EXPECT_EQ(Calls({"event:"}), (Lines{"event:A:4", "event:A1:4"}));
}

TEST_F(RunEventsTest, TurningAPageHidesTheLeavingPartsFirstThenShowsTheEnteringOnes) {
  Pages(*root, 2);
  TObj& a = Part("A", 0);
  // A is placed on both pages, so the turn neither hides nor shows it, and it has no event in the
  // lists below.
  a.EnsurePlacement(1);
  TObj& b = Part("B", 0);
  Part("B1", 0, &b);
  TObj& c = Part("C", 1);
  engine.ShowPart(*root);
  services.log.Clear();
  root->SetPagePos(1);
  // The whiteboard, the journal and the shell hear of the turn before a part's script runs. B
  // leaves together with its child B1, one event each, and C then enters with two.
  EXPECT_EQ(Calls({"event:", "leave-page", "board-page-changed", "step-host-presentation"}),
            (Lines{"leave-page:0", "board-page-changed", "step-host-presentation", "event:B:4", "event:B1:4",
                   "event:C:4", "event:C:4"}));
  // Mask 0x30 covers the shown bit 0x10 and bit 0x20. A part that stayed or entered must end with
  // 0x10 alone, and one that left with neither.
  EXPECT_EQ(a.anim.runFlags & 0x30, 0x10);
  EXPECT_EQ(b.anim.runFlags & 0x30, 0);
  EXPECT_EQ(c.anim.runFlags & 0x30, 0x10);
  // Back one page: no window mode for a step back.
  services.log.Clear();
  root->SetPagePos(0);
  EXPECT_EQ(Calls({"event:", "step-host-presentation"}),
            (Lines{"event:C:4", "event:B:4", "event:B:4", "event:B1:4", "event:B1:4"}));
}

TEST_F(RunEventsTest, APageChangeOfAnUnshownPartOnlyHidesTheChildrenOfThePreviousPage) {
  TObj& a = Part("A");
  Pages(a, 2);
  TObj& a1 = Part("A1", 0, &a);
  Part("A2", 1, &a);
  // A was not shown, so its child gets the shown bit by hand. The page change must clear it, but
  // must not show A2 inside a parent that is itself unshown.
  a1.anim.runFlags = 0x10;
  services.log.Clear();
  a.SetPagePos(1);
  EXPECT_EQ(Calls({"event:"}), (Lines{"event:A1:4"}));
  EXPECT_FALSE(a1.anim.runFlags & 0x10);
}

TEST_F(RunEventsTest, NothingHappensOnAPageChangeWhileNoBoardRuns) {
  Pages(*root, 2);
  Part("B", 0);
  Part("C", 1);
  engine.ShowPart(*root);
  services.log.Clear();
  // The flag is cleared after the parts were shown, so the missing events come from the flag and
  // not from parts that were unshown anyway.
  ModeFlags().BoardRunning = false;
  root->SetPagePos(1);
  EXPECT_EQ(Calls({"event:", "leave-page"}), Lines{});
}

// The two playback settings of a part and the start and stop lines expected at three moments of
// one run, one after the other.
struct PlayCase {
  const char* name;
  uint8_t dispAnim;
  uint8_t loopAnim;
  Lines atInit;  // InitPartTreeForRun of the board
  Lines atShow;  // then ShowPart of the board
  Lines atHide;  // then HidePart of the part
};
void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

class RunEventsPlay : public RunEventsTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(RunEventsPlay, ShownPartsStartAndStopTheirPlaybackByTheirSettings) {
  const PlayCase& c = GetParam();
  Pages(*root, 2);
  // P is never shown in this test, so a start line for P can only come from preparing the run.
  TObj& p = Part("P", 1);  // not on the current page
  TObj& q = Part("Q", 0);
  for (TObj* x : {&p, &q}) {
    x->anim.dispAnim = c.dispAnim;
    x->anim.loopAnim = c.loopAnim;
    // The loop count is the number in the start line: "start-play:Q:3:Q" is part Q, 3 loops, with
    // Q itself as the sender.
    x->anim.loopCount = 3;
  }
  engine.InitPartTreeForRun(*root);
  EXPECT_EQ(Calls({"start-play", "stop-play"}), c.atInit);
  services.log.Clear();
  engine.ShowPart(*root);
  EXPECT_EQ(Calls({"start-play", "stop-play"}), c.atShow);
  services.log.Clear();
  engine.HidePart(q);
  EXPECT_EQ(Calls({"start-play", "stop-play"}), c.atHide);
}

// `dispAnim` ties playback to being shown: Q starts on show and stops on hide. `loopAnim` alone
// starts both parts when the run is prepared, and hiding does not stop them. With both set,
// `dispAnim` decides, so nothing starts early.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunEventsPlay,
    ::testing::Values(
        PlayCase{"DispAnim", 1, 0, {}, {"start-play:Q:3:Q"}, {"stop-play:Q:Q"}},
        PlayCase{
            "LoopAnimStartsAtTheRunStartEvenUnseen", 0, 1, {"start-play:P:3:P", "start-play:Q:3:Q"}, {}, {}},
        PlayCase{"BothStartWhenShown", 1, 1, {}, {"start-play:Q:3:Q"}, {"stop-play:Q:Q"}},
        PlayCase{"Neither", 0, 0, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunEventsTest, InitKeepsOnlyTheModelAndPointerBitsAndListsPlayingParts) {
  TObj& p = Part("P");
  TObj& q = Part("Q");
  // All eight bits are set, so what is left afterwards is the mask itself: 0x43, which is 0x40 +
  // 0x02 + 0x01.
  p.anim.runFlags = 0xFF;
  p.anim.playing = 1;
  // Q is not playing; an unfinished transition is enough to put it on the running list.
  q.anim.transitionState = 2;
  root->anim.playing = 1;
  engine.InitPartTreeForRun(*root);
  EXPECT_EQ(p.anim.runFlags, 0x43);
  EXPECT_EQ(engine.runningList, (std::vector<TObj*>{root.get(), &p, &q}));
  // Three parts join the list, but the indicator is switched on once.
  EXPECT_EQ(Calls({"indicator"}), Lines{"indicator:on"});
  // Listed once, also when prepared again.
  engine.InitPartTreeForRun(p);
  EXPECT_EQ(engine.runningList.size(), 3u);
  engine.ResetPartTreeAfterRun(*root);
  // After the run the bits that the preparation kept are cleared too.
  EXPECT_EQ(p.anim.runFlags, 0);
  EXPECT_EQ(p.anim.playing, 0);
}

// --- Kind hooks ---

std::vector<std::string>* hookLog = nullptr;

// Carries no data; it gives the hooks a KindData to be called with.
class NotedKind final : public KindData {};

TEST_F(RunEventsTest, TheKindsRunWorkGoesThroughTheirHooks) {
  KindHandlers h;
  h.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<NotedKind>(); };
  h.RunShow = [](KindData&) { hookLog->push_back("show"); };
  // The two flags go into the line as 0 or 1, so "hide:1:1" means that the parent is a recording
  // and that an ancestor is playing.
  h.RunHide = [](KindData&, bool parentIsRecording, bool ancestorPlaying) {
    hookLog->push_back("hide:" + std::to_string(parentIsRecording) + ":" + std::to_string(ancestorPlaying));
  };
  h.RunReset = [](KindData&) { hookLog->push_back("reset"); };
  // Registered before the sound part is made, so that the part gets its data from this `create`.
  // The handlers that were there come back as the result and are put back at the end, because
  // later tests use the same table.
  const KindHandlers before = RegisterKind(kindSound, h);
  Lines hooks;
  hookLog = &hooks;
  TObj& rec = *TObj::CreateChild(*root, "R", kindRecording, 0);
  TObj& sound = *TObj::CreateChild(rec, "S", kindSound, 0);
  // The recording R is both the sound's parent and its playing ancestor, which makes both flags of
  // the hide hook 1.
  rec.anim.playing = 1;
  engine.ShowPart(sound);
  engine.HidePart(sound);
  engine.ResetPartTreeAfterRun(sound);
  EXPECT_EQ(hooks, (Lines{"show", "hide:1:1", "reset"}));
  // A deleted part stops without the test of its parent.
  hooks.clear();
  TObj::Destroy(&sound);
  EXPECT_EQ(hooks, (Lines{"hide:0:1"}));
  RegisterKind(kindSound, before);
  hookLog = nullptr;
}

// --- The active part ---

TEST_F(RunEventsTest, SelectingFiresEighteenOnTheOldPartThenTheNewOneAndOnlyOnAChange) {
  Pages(*root, 2);
  TObj& a = Part("A");
  TObj& b = Part("B");
  TObj& hidden = Part("H", 1);
  services.log.Clear();
  engine.SetActivePart(&a);
  // Choosing the part that is already active must not run its event 18 a second time.
  engine.SetActivePart(&a);
  EXPECT_EQ(Calls({"event:"}), Lines{"event:A:18"});
  EXPECT_EQ(engine.ActivePart(), &a);
  services.log.Clear();
  engine.SetActivePart(&b);
  EXPECT_EQ(Calls({"event:"}), (Lines{"event:A:18", "event:B:18"}));
  // The root and a part on a hidden page count as none.
  for (TObj* none : {root.get(), &hidden}) {
    // B is made active again in each round, since the round before left no active part; otherwise
    // there would be no change to report.
    engine.SetActivePart(&b);
    services.log.Clear();
    engine.SetActivePart(none);
    EXPECT_EQ(engine.ActivePart(), nullptr) << none->name;
    EXPECT_EQ(Calls({"event:"}), Lines{"event:B:18"}) << none->name;
  }
}

TEST_F(RunEventsTest, TheActivePartIsIgnoredInThePlayerAndWhileNoBoardRuns) {
  TObj& a = Part("A");
  // Each half switches off one condition alone, the player first and then the running board, so
  // both are shown to block the choice by themselves.
  ModeFlags().player = true;
  engine.SetActivePart(&a);
  EXPECT_EQ(engine.ActivePart(), nullptr);
  ModeFlags().player = false;
  ModeFlags().BoardRunning = false;
  engine.SetActivePart(&a);
  EXPECT_EQ(engine.ActivePart(), nullptr);
  EXPECT_EQ(Calls({"event:A:18"}), Lines{});
}

TEST_F(RunEventsTest, HidingOrDeletingTheActivePartClearsIt) {
  TObj& a = Part("A");
  engine.SetActivePart(&a);
  engine.HidePart(a);
  EXPECT_EQ(engine.ActivePart(), nullptr);
  TObj& b = Part("B");
  engine.SetActivePart(&b);
  // The pointer to the active part has to be cleared by the deletion itself, or the engine would
  // keep the address of a destroyed part.
  TObj::Destroy(&b);
  EXPECT_EQ(engine.ActivePart(), nullptr);
}

TEST_F(RunEventsTest, RevealingAPartTurnsItsAncestorsToThePageThatShowsIt) {
  TObj& a = Part("A");
  Pages(a, 3);
  TObj& x = Part("X", 2, &a);
  // X stands on page 2 of A while A is on page 0, so A has to turn before X can be seen.
  engine.RevealAndSelectPart(x);
  EXPECT_EQ(a.pageIndex, 2);
}

// --- Deletion ---

TEST_F(RunEventsTest, APressedTablePartDeletedWhileTheBoardIsStoppedIsNotLetGoLater) {
  TObj& p = Part("P");
  engine.AddPressedButton(p);
  // The engine must drop the part from `timedParts` even with no board running. If the clean-up
  // depended on this flag, the list would keep a pointer to a destroyed part.
  ModeFlags().BoardRunning = false;
  TObj::Destroy(&p);
  EXPECT_TRUE(engine.timedParts.empty());
}

TEST_F(RunEventsTest, ADeletedPartLeavesEveryListOfTheEngine) {
  TObj& p = Part("P");
  TObj& keep = Part("K");
  engine.AddRunning(keep);
  engine.AddRunning(p);
  // P is put into each place where the engine keeps a plain pointer to it, with K beside it in
  // both lists to show that other parts stay.
  engine.timedParts = {&p, &keep};
  engine.SetActivePart(&p);
  engine.mousePointer.Part = &p;
  engine.mousePointer.DragPart = &p;
  std::unique_ptr<TObj> later = TObj::CreateBlank();
  engine.deferredDeletions = std::make_unique<std::vector<TSimMainF::DeferredDeletion>>();
  // The queue owns the blank part but merely points at P as the sender. After P is deleted the
  // entry stays and its sender becomes null.
  engine.deferredDeletions->push_back({std::move(later), &p});
  TObj::Destroy(&p);
  EXPECT_EQ(engine.runningList, std::vector<TObj*>{&keep});
  EXPECT_EQ(engine.timedParts, std::vector<TObj*>{&keep});
  EXPECT_EQ(engine.ActivePart(), nullptr);
  EXPECT_EQ(engine.mousePointer.Part, nullptr);
  EXPECT_EQ(engine.mousePointer.DragPart, nullptr);
  EXPECT_EQ((*engine.deferredDeletions)[0].sender, nullptr);
  // Frees the blank part here, while the slots are filled. Left to the engine's own destruction,
  // it would go after they are released.
  engine.deferredDeletions.reset();
}

// --- The pointer ---

TEST_F(RunEventsTest, ThePointerOverAPartFiresTwentyThreeOnlyOnAChangeAndNotWithAnActivePart) {
  TObj& a = Part("A");
  TObj& b = Part("B");
  services.log.Clear();
  engine.SetPointerOver(a, true);
  // The repeated call changes nothing and gives no event: entering and leaving make the two lines.
  engine.SetPointerOver(a, true);
  engine.SetPointerOver(a, false);
  EXPECT_EQ(Calls({"event:"}), (Lines{"event:A:23", "event:A:23"}));
  engine.SetActivePart(&b);
  services.log.Clear();
  engine.SetPointerOver(a, true);
  EXPECT_EQ(Calls({"event:"}), Lines{});
  // With B active the pointer is not even noted on A, so bit 0x40 stays clear and a later leave
  // has nothing to undo.
  EXPECT_FALSE(a.anim.runFlags & 0x40);
}

TEST_F(RunEventsTest, PointerOverAnimationStepsPagesForwardAndBack) {
  TObj& a = Part("A");
  Pages(a, 3);
  a.anim.dragFlags = 0x10;
  engine.SetPointerOver(a, true);
  // Stands in for the step forward, which this engine logs without doing it; from page 1 the
  // pointer's leaving steps back.
  a.pagePos = 1;
  engine.SetPointerOver(a, false);
  EXPECT_EQ(Calls({"step-page"}), (Lines{"step-page:A:1", "step-page:A:-1"}));
}

TEST_F(RunEventsTest, HoldingTheButtonOverAHoldPartAdvancesItOnePageUntilThePointerLeaves) {
  TObj& a = Part("A");
  Pages(a, 3);
  // Mode 2 together with the held button turns A from page 0 to 1. Bit 0x80 marks that turn, and
  // the leave takes back the page and the bit.
  a.anim.mouseModes = 2;
  shell.held = true;
  engine.SetPointerOver(a, true);
  EXPECT_EQ(a.pageIndex, 1);
  EXPECT_TRUE(a.anim.runFlags & 0x80);
  engine.SetPointerOver(a, false);
  EXPECT_EQ(a.pageIndex, 0);
  EXPECT_FALSE(a.anim.runFlags & 0x80);
}

// The mode bytes of a parent and its child, the board tool and the player flag, with the part that
// should take a pointer placed on the child.
struct TargetCase {
  const char* name;
  uint8_t parentMouse;  // mouse-mode byte of the parent P
  uint8_t parentDrag;
  uint8_t childMouse;  // of the hit part C
  uint8_t childDrag;
  int32_t tool;
  bool player;
  const char* expected;  // "P", "C" or "none"
};
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class RunEventsTarget : public RunEventsTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(RunEventsTarget, WalksUpFromTheHitPartToTheFirstPartThatTakesThePointer) {
  const TargetCase& c = GetParam();
  TObj& p = Part("P");
  TObj& child = Part("C", 0, &p);
  // All four bytes are written, zeros included, because a new part's defaults would let it take
  // the pointer in cases that expect "none".
  p.anim.mouseModes = c.parentMouse;
  p.anim.dragFlags = c.parentDrag;
  child.anim.mouseModes = c.childMouse;
  child.anim.dragFlags = c.childDrag;
  whiteboard.tool = c.tool;
  ModeFlags().player = c.player;
  EXPECT_EQ(testing::NameOf(engine.FindPointerTarget(root.get(), &child)), c.expected);
}

// With no tool the search passes a plain child and reaches a movable parent, but drag value 6 on
// the child ends it there. Tool 6 looks at the hit part alone, for clicks and not for drags, so
// the clickable parent is not reached. The player still walks up, but counts clicks and not drags.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunEventsTarget,
    ::testing::Values(TargetCase{"ClickableChild", 0, 0, 0x10, 0, 0, false, "C"},
                      TargetCase{"MovableParent", 0, 1, 0, 0, 0, false, "P"},
                      TargetCase{"ChildThatDragsStopsTheWalk", 0, 1, 0, 6, 0, false, "none"},
                      TargetCase{"BackgroundOnTheBoard", 0, 6, 0, 0, 0, false, "none"},
                      TargetCase{"PenStopsAtTheHitPart", 0x10, 0, 0, 0, 6, false, "none"},
                      TargetCase{"PenStillClicks", 0, 0, 0x10, 0, 6, false, "C"},
                      TargetCase{"PenDoesNotDrag", 0, 0, 0, 2, 6, false, "none"},
                      TargetCase{"PlayerIgnoresDragModes", 0, 1, 0, 0, 0, true, "none"},
                      TargetCase{"PlayerClicks", 0x10, 0, 0, 0, 0, true, "P"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunEventsTest, WithAnActivePartThePointerGoesToItOrItsChildren) {
  TObj& a = Part("A");
  TObj& a1 = Part("A1", 0, &a);
  TObj& deep = Part("D", 0, &a1);
  TObj& other = Part("O");
  engine.SetActivePart(&a);
  // The hit is two levels below A, and the answer is A's direct child on the way to it, not the
  // deepest part.
  EXPECT_EQ(engine.FindPointerTarget(root.get(), &deep), &a1);
  EXPECT_EQ(engine.FindPointerTarget(root.get(), &a), &a);
  // Outside the active part the walk goes on as without one (a part is movable by default).
  EXPECT_EQ(engine.FindPointerTarget(root.get(), &other), &other);
}

// --- With the engine's start and stop ---

TEST(RunEventsWithStartAndStop, TwoStartBindingsRunInListOrderBeforeTheStepBindingsAndAgainAtTheStop) {
  // This test has no fixture, so it saves the flags itself and puts them back once the board is
  // gone.
  const BoardModeFlags saved = ModeFlags();
  testing::RecordingServices services;
  TSimMainF engine;
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
  TObj& p = *TObj::CreateChild(*root, "P", kindControl, 0);
  // Twelve elements, so that the highest entry used, 8, lies inside the code.
  p.scriptData.code.assign(12, 0);
  // The step binding comes first and the start entries run 4, then 0. The expected order therefore
  // shows that the event kind decides first and the place in the list second, not the entry
  // number.
  root->scriptData.events = {
      {SysVarCode::SimTime, &p, 8}, {SysVarCode::SimStart, &p, 4}, {SysVarCode::SimStart, &p, 0}};
  engine.StartRun(root.get());
  // A step is 10 ms, so moving the last tick back by that much makes one step due without waiting.
  engine.lastTickTime = TickCount() - 10;  // one step's time has passed
  engine.RunSteps();
  engine.StopRun(false, true);
  EXPECT_EQ(services.log.Starting({"execute:"}),
            (Lines{"execute:P:4:Board:26", "execute:P:0:Board:26", "execute:P:8:Board:27",
                   "execute:P:4:Board:26", "execute:P:0:Board:26"}));
  root.reset();
  ModeFlags() = saved;
}

}  // namespace
}  // namespace quillory::runevents_test
