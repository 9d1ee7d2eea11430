/*
 * Checks how the engine queues deferred changes of script values and hands them to watchers. The
 * fixture's Store writes a value's pending copy and queues the value once; DrainChangedValues then
 * commits the pending copies and runs the watching statements, which WatcherLog turns into lines
 * for the tests to compare. Actions hooked to a statement offset let a watcher store or free
 * values in the middle of a drain. The services are reached through slots that are filled for the
 * length of one test. The last test drives the queue from compiled scripts instead of hand-made
 * values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "journal/Services.h"
#include "run/Simmain.h"
#include "script/Reports.h"
#include "script/Scriptservices.h"
#include "script/tests/Scripttree.h"

namespace quillory::valuequeue_test {
namespace {

using Lines = std::vector<std::string>;

// The statements that watchers run, written down as "<part>:<offset>:<cause>"; a statement may act.
class WatcherLog final : public NullScriptReports {
 public:
  void Execute(TObj& part, int32_t codeOffset, TValData*, ExecCause cause) override {
    // The line is written before the action runs, so the log keeps the order of the calls even if
    // an action were to cause another notification.
    lines.push_back(part.name + ":" + std::to_string(codeOffset) + ":" +
                    std::to_string(static_cast<int>(cause)));
    if (auto it = actions.find(codeOffset); it != actions.end()) it->second();
  }
  Lines lines;
  std::map<int32_t, std::function<void()>> actions;
};

// Counts the hub's ticks, which shows how often a drain does its step work, whatever the queue
// holds.
class TickCounter final : public NullJournalServices {
 public:
  void Tick() override { ++ticks; }
  int ticks = 0;
};

// An engine over scalar variables that a watcher part "W" watches, each at its own statement offset
// (value i at offset i). Values are owned as the parts own theirs, so that freeing one goes through
// the script language's destroy path.
class ValueQueueTest : public ::testing::Test {
 protected:
  ValueQueueTest() : root(TObj::CreateRoot("Board", kindControl)) {
    watcher = TObj::CreateChild(*root, "W", kindControl, -1);
    // Four words, so that the offsets 0 to 3 which the tests give their watchers lie inside the
    // code.
    watcher->scriptData.code.assign(4, 0);
  }

  // The returned reference names the heap object and not the vector's entry, so it stays good when
  // later calls make the vector grow.
  TValData& NewValue() {
    OwnedValue& v = values.emplace_back(new TValData());
    v->type = vtDouble;
    v->doubles = {0};
    v->pendingDoubles = {0};
    // The new value is already counted here, hence the minus 1: the first value is watched at
    // offset 0, the second at offset 1.
    v->watchers = std::vector<ValueWatcher>{{watcher, static_cast<int32_t>(values.size() - 1)}};
    return *v;
  }
  // A "#=" store as the interpreter's commit makes it.
  void Store(TValData& v, double x) {
    // Only the pending copy changes; `doubles` keeps the old number until the commit. For a value
    // that is already queued this is all that happens, so the last store before a drain wins.
    v.pendingDoubles[0] = x;
    if (!v.queued) {
      // Set before the call because a full queue commits at once and clears the flag inside it.
      // Set afterwards, it would stay true and the next store would not queue the value.
      v.queued = true;
      engine.QueueChangedValue(v);
    }
  }

  // The order of these members matters, as they are destroyed from the last to the first: the
  // scoped slots end before the four objects they point to.
  TSimMainF engine;
  ScriptLanguageServices script;
  WatcherLog log;
  TickCounter journal;
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&script};
  platform::ScopedService<ScriptReportSlot, ScriptReports> reportSlot{&log};
  platform::ScopedService<JournalSlot, JournalServices> journalSlot{&journal};
  std::unique_ptr<TObj> root;
  TObj* watcher = nullptr;
  // Declared last and so destroyed first, while the engine and the script services can still be
  // reached through their slots.
  std::vector<OwnedValue> values;
};

TEST_F(ValueQueueTest, HundredChangesInOneStepNotifyOnceWithTheDeferredCauseAtTheNextStep) {
  TValData& v = NewValue();
  for (int i = 1; i <= 100; ++i) Store(v, i);
  EXPECT_EQ(engine.queue.count, 1);
  EXPECT_TRUE(log.lines.empty());
  engine.DrainChangedValues();
  EXPECT_EQ(log.lines, Lines{"W:0:206"});
  EXPECT_EQ(v.doubles[0], 100);
  EXPECT_FALSE(v.queued);
  EXPECT_EQ(v.queueSlot, TValData::kNoQueueSlot);
  EXPECT_EQ(engine.queue.count, 0);
}

TEST_F(ValueQueueTest, AllCommitsOfAStepComeBeforeTheFirstNotificationAndAnUnchangedValueTellsNobody) {
  TValData& a = NewValue();
  TValData& same = NewValue();
  TValData& b = NewValue();
  // A number that `b` never holds, so the check also fails if the action does not run.
  double seenB = -1;
  // Runs for `a`, the first in the queue. Were each value committed just before its own
  // notification, `b` would still read 0 here.
  log.actions[0] = [&] { seenB = b.doubles[0]; };
  Store(a, 1);
  // Equal to the initial 0: the value takes a slot, but the commit finds no change, which is why
  // offset 1 is missing from the log.
  Store(same, 0);
  Store(b, 2);
  engine.DrainChangedValues();
  EXPECT_EQ(seenB, 2);
  EXPECT_EQ(log.lines, (Lines{"W:0:206", "W:2:206"}));
  EXPECT_FALSE(same.queued);
}

TEST_F(ValueQueueTest, AValueQueuedByAWatcherWaitsForTheNextStep) {
  TValData& a = NewValue();
  TValData& b = NewValue();
  log.actions[0] = [&] { Store(b, b.doubles[0] + 1); };
  log.actions[1] = [&] { Store(a, a.doubles[0] + 1); };
  Store(a, 1);
  for (int step = 1; step <= 4; ++step) {
    engine.DrainChangedValues();
    EXPECT_EQ(log.lines.size(), static_cast<size_t>(step)) << step;
    EXPECT_EQ(engine.queue.count, 1) << step;
  }
  // Drain 1 commits a = 1 and queues b = 1, drain 2 commits b = 1 and queues a = 2, drain 3
  // commits a = 2 and queues b = 2, drain 4 commits b = 2. The 3 then stored for `a` is still
  // pending.
  EXPECT_EQ(a.doubles[0], 2);
  EXPECT_EQ(b.doubles[0], 2);
}

struct RemovalCase {
  const char* name;
  int removed;     // of three values queued in order
  int count;       // the queue's count afterwards
  Lines notified;  // by the next drain
};

void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class ValueQueueRemoval : public ValueQueueTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(ValueQueueRemoval, LowersCountOnlyForTheLastSlotAndTheDrainSkipsTheGap) {
  const RemovalCase& c = GetParam();
  // The values become 1, 2 and 3, all different from the initial 0, so each one left in the queue
  // must produce a line.
  for (int i = 0; i < 3; ++i) Store(NewValue(), i + 1);
  TValData& gone = *values[static_cast<size_t>(c.removed)];
  engine.DequeueChangedValue(gone);
  EXPECT_FALSE(gone.queued);
  EXPECT_EQ(engine.queue.count, c.count);
  // Holds for the last slot too: entry 2 is cleared although the count of 2 no longer covers it.
  EXPECT_EQ(engine.queue.entries[c.removed], nullptr);
  // Taking it out twice changes nothing.
  engine.DequeueChangedValue(gone);
  EXPECT_EQ(engine.queue.count, c.count);
  engine.DrainChangedValues();
  EXPECT_EQ(log.lines, c.notified);
}

// Taking out slot 1 leaves value 0, a gap and value 2, so the count has to stay 3 for the drain to
// reach value 2. Only without slot 2 can it fall to 2.
INSTANTIATE_TEST_SUITE_P(Cases, ValueQueueRemoval,
                         ::testing::Values(RemovalCase{"Last", 2, 2, {"W:0:206", "W:1:206"}},
                                           RemovalCase{"Middle", 1, 3, {"W:0:206", "W:2:206"}},
                                           RemovalCase{"First", 0, 3, {"W:1:206", "W:2:206"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValueQueueTest, PurgeLetsGoOfEverySlotHoldingTheValue) {
  TValData& a = NewValue();
  TValData& b = NewValue();
  // `b` goes first, so that slot 0 holds `b` and the two entries for `a` are slots 1 and 2.
  Store(b, 1);
  Store(a, 1);
  // A slot that names the value twice, as a stale copy in the table can.
  engine.queue.entries[engine.queue.count++] = &a;
  engine.PurgeChangedValue(a);
  EXPECT_FALSE(a.queued);
  // Both entries are cleared, but only the last slot lowers the count, from 3 to 2; slot 1 stays
  // behind as a gap.
  EXPECT_EQ(engine.queue.count, 2);
  EXPECT_EQ(engine.queue.entries[1], nullptr);
  engine.DrainChangedValues();
  EXPECT_EQ(log.lines, Lines{"W:1:206"});
}

TEST_F(ValueQueueTest, AFullQueueReusesAFreedSlot) {
  // Created at full size and never grown, because the queue keeps the addresses of these elements.
  std::vector<TValData> many(ValueChangeQueue::kMaxCount);
  for (TValData& v : many) {
    // Store is bypassed, so the flag is set by hand. These fillers get no watchers and therefore
    // add nothing to the log.
    v.queued = true;
    engine.QueueChangedValue(v);
  }
  ASSERT_EQ(engine.queue.count, ValueChangeQueue::kMaxCount);
  // A slot in the middle leaves a gap without lowering the count, so the queue still looks full
  // and the next value has to find the gap.
  engine.DequeueChangedValue(many[1234]);
  TValData& late = NewValue();
  Store(late, 7);
  EXPECT_EQ(late.queueSlot, 1234);
  EXPECT_EQ(engine.queue.entries[1234], &late);
  EXPECT_EQ(engine.queue.count, ValueChangeQueue::kMaxCount);
  EXPECT_TRUE(log.lines.empty());
  engine.DrainChangedValues();
  EXPECT_EQ(log.lines, Lines{"W:0:206"});
  EXPECT_EQ(late.doubles[0], 7);
}

TEST_F(ValueQueueTest, AFullQueueWithNoFreeSlotCommitsAndNotifiesAtOnce) {
  std::vector<TValData> many(ValueChangeQueue::kMaxCount);
  for (TValData& v : many) {
    v.queued = true;
    engine.QueueChangedValue(v);
  }
  TValData& late = NewValue();
  Store(late, 7);
  // No drain has run yet: the line comes from within Store itself.
  EXPECT_EQ(log.lines, Lines{"W:0:206"});
  EXPECT_EQ(late.doubles[0], 7);
  EXPECT_FALSE(late.queued);
  EXPECT_EQ(engine.queue.count, ValueChangeQueue::kMaxCount);
  // Not lost for good: the next store queues it again (or again takes effect at once).
  Store(late, 8);
  EXPECT_EQ(late.doubles[0], 8);
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(ValueQueueTest, AnEmptyDrainStillRunsTheHubsStepWork) {
  engine.DrainChangedValues();
  engine.DrainChangedValues();
  EXPECT_EQ(journal.ticks, 2);
  Store(NewValue(), 1);
  engine.DrainChangedValues();
  // One tick for each drain, whether it found no value or one.
  EXPECT_EQ(journal.ticks, 3);
}

TEST_F(ValueQueueTest, CollectingRebuildsTheQueueFromTheQueuedFlagsOfTheRunningTree) {
  TObj& a = *TObj::CreateChild(*root, "A", kindControl, -1);
  TObj& b = *TObj::CreateChild(a, "B", kindControl, -1);
  // Returns the value and not its table entry: a later emplace_back may move the entries, while
  // the value stays where it is.
  const auto own = [](TObj& part, const std::string& name, bool queued) -> TValData& {
    VariableEntry& e = part.scriptData.variables.emplace_back();
    e.name = name;
    e.code = 0x1000 << 8;
    e.ownValue.reset(new TValData());
    e.ownValue->queued = queued;
    return *e.ownValue;
  };
  TValData& qa = own(a, "x", true);
  own(a, "y", false);
  TValData& qb = own(b, "z", true);
  // A reference to another part's queued variable is not collected twice.
  VariableEntry& ref = b.scriptData.variables.emplace_back();
  ref.code = (2 << 20) | (1 << 8);
  ref.refValue = &qa;
  // Queued in the engine but owned by no part of the tree, so the rebuild must drop it: the count
  // below is 2, not 3.
  Store(NewValue(), 1);
  engine.runningRoot = root.get();
  engine.CollectQueuedValues(nullptr);
  ASSERT_EQ(engine.queue.count, 2);
  // The parent's value comes before the child's.
  EXPECT_EQ(engine.queue.entries[0], &qa);
  EXPECT_EQ(engine.queue.entries[1], &qb);
  EXPECT_EQ(qb.queueSlot, 1);
  // Without a running tree, collecting just empties the queue.
  engine.runningRoot = nullptr;
  engine.CollectQueuedValues(nullptr);
  EXPECT_EQ(engine.queue.count, 0);
}

// A value marked queued while no run was active reaches its watchers at the end of the start.
TEST_F(ValueQueueTest, AValueQueuedBeforeTheRunIsNotifiedByTheStartsDrain) {
  TObj& a = *TObj::CreateChild(*root, "A", kindControl, -1);
  VariableEntry& e = a.scriptData.variables.emplace_back();
  e.name = "x";
  e.code = 0x1000 << 8;
  e.ownValue.reset(new TValData());
  TValData& v = *e.ownValue;
  v.type = vtDouble;
  v.doubles = {0};
  // The pending number and the flag are set directly, so no slot exists until CollectQueuedValues
  // finds the value in the tree.
  v.pendingDoubles = {5};
  v.queued = true;
  v.watchers = std::vector<ValueWatcher>{{watcher, 3}};
  engine.runningRoot = root.get();
  engine.CollectQueuedValues(nullptr);
  engine.DrainChangedValues();
  EXPECT_EQ(log.lines, Lines{"W:3:206"});
  EXPECT_EQ(v.doubles[0], 5);
  // Cleared before the fixture frees the tree, so that the engine does not keep a pointer to it.
  engine.runningRoot = nullptr;
}

struct DestroyCase {
  const char* name;
  bool requeueFirst;  // the victim is queued again by an earlier watcher before it is freed
};

void PrintTo(const DestroyCase& c, std::ostream* os) { *os << c.name; }

class ValueQueueDestroy : public ValueQueueTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(ValueQueueDestroy, AWatcherFreeingAValueTheDrainStillHoldsTakesItOutOfTheDrain) {
  TValData& first = NewValue();
  TValData& second = NewValue();
  NewValue();  // the victim, value 2
  TValData& last = NewValue();
  // By now the drain has committed the victim, so this store gives it a slot for the next step
  // while its notification of this step is still due.
  if (GetParam().requeueFirst) log.actions[0] = [&] { Store(*values[2], 9); };
  // Frees the victim just before its turn. The drain must pass over it and still reach value 3.
  log.actions[1] = [&] { values[2].reset(); };
  Store(first, 1);
  Store(second, 1);
  Store(*values[2], 1);
  Store(last, 1);
  engine.DrainChangedValues();
  EXPECT_EQ(log.lines, (Lines{"W:0:206", "W:1:206", "W:3:206"}));
  // Queued again, it also left its new slot.
  EXPECT_EQ(engine.queue.count, 0);
  // A slot left over from the second store would show up here as a fourth line.
  engine.DrainChangedValues();
  EXPECT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(engine.queue.count, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueQueueDestroy,
                         ::testing::Values(DestroyCase{"Waiting", false}, DestroyCase{"QueuedAgain", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two parts that store into each other with "#=" advance one hop per step, never recursively.
TEST(ValueQueueScripts, TwoPartsUpdatingEachOtherAdvanceOneHopPerStep) {
  testing::ScriptTree tree;
  TSimMainF engine;
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
  TObj& a = tree.Part("A", "a #= @B@b + 1;");
  TObj& b = tree.Part("B", "b #= @A@a + 1;");
  CompilePart(a, false);
  CompilePart(b, false);
  tree.Run(a);
  tree.Run(b);
  EXPECT_EQ(testing::ScriptTree::Elements(a, "a"), "0");
  EXPECT_EQ(testing::ScriptTree::Elements(b, "b"), "0");
  // Both sides read what the step before committed. The runs above left 1 pending on each side, so
  // drain 1 shows 1 and 1, and its watchers compute 2 and 2 for drain 2.
  for (int step = 1; step <= 3; ++step) {
    engine.DrainChangedValues();
    EXPECT_EQ(testing::ScriptTree::Elements(a, "a"), std::to_string(step)) << step;
    EXPECT_EQ(testing::ScriptTree::Elements(b, "b"), std::to_string(step)) << step;
  }
  // The tree is declared before the engine and would outlive it, so the parts are freed here while
  // the engine still fills the run slot.
  tree.root.reset();
}

}  // namespace
}  // namespace quillory::valuequeue_test
