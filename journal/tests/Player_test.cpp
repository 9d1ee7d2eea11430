// Playing a recording part: its speed, stepping through batches, the end rules, the board put back at
// the end, pauses and the play command, faults during a step, deleted parts, the "Out" pulse, the
// recorded pointer and the hub's step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Img.h"
#include "journal/Hub.h"
#include "journal/Recarray.h"
#include "journal/Recobj.h"
#include "journal/Services.h"
#include "journal/tests/Ownvariable.h"
#include "platform/Serviceslot.h"
#include "shell/Boardview.h"
#include "tests/fakes/RecordingScriptReports.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::player_test {
namespace {

// Steps a recording part's journal by hand and checks what reaches the board, the journal's state
// and counters, and the hub's list of players. The journal is a flat list of triples (reference,
// code word, value); Play begins playback and Steps then calls PlaybackStep as often as a test
// asks, so no clock is involved. Faults come from a failing hub installed for a scope, while
// script runs and errors are read from recording fakes. The pointer tests add a pointer part and a
// scaled view to the same fixture, and the hub tests step through Tick instead.
constexpr double kPi = 3.14159265358979323846;

// A hub whose property notices fail, as a setter that runs out of memory would.
struct FailingHub final : NullJournalServices {
  void NotifyPropertyChanged(TObj&, SysVarCode, TObj*, const OldValue&, int32_t) override {
    // The exception leaves through the entry being applied, so a batch must change a property to
    // trigger it; a batch that is a pure wait passes without a fault.
    throw std::runtime_error("setter failed");
  }
};

// A shown and running 100 x 100 board with the part "A" and the recording part "Rec", whose journal
// holds a head of start values for A's x and two timed batches.
class Player : public ::testing::Test {
 protected:
  Player() {
    board = TObj::CreateRoot("Board", kindShell);
    board->width = board->height = 100;
    a = TObj::CreateChild(*board, "A", kindControl, -1);
    rec = TObj::CreateChild(*board, "Rec", kindRecording, -1);
    rec->kindData = std::make_unique<TRecObjData>(*rec);
    // A borrowed pointer: Rec owns the journal through kindData, so this one dangles once Rec is
    // destroyed.
    journal = static_cast<TRecObjData*>(rec->kindData.get());
    services.whiteboard.currentDocument = board.get();
    services.run.runningRoot = board.get();
    const int32_t ref = journal->GetPartRefId(a);
    // The code word holds the code in its low byte and the wait from bit 24 up, so 2 | 5 << 24 is
    // code 2 after 5 steps. The waits add up to 5 + 3 = 8 steps, and the first triple, without a
    // wait, is applied when playback begins.
    journal->Entries = {ref, 2,           Int(0),    //
                        ref, 2 | 5 << 24, Int(10),   // 5 steps later, with
                        ref, 3,           Int(20),   // y in the same batch
                        ref, 2 | 3 << 24, Int(30)};  // 3 steps after that
    // The text must not be empty here: with an empty one the end rule leaves the journal in
    // jsEmpty instead of paused or stopped.
    journal->Content = "recorded";
    journal->State = jsStopped;
  }
  // The view transform is shared by the whole process, so the scale and offsets that a pointer
  // test sets would otherwise reach the tests after it.
  ~Player() override { ViewTransform() = BoardViewTransform{}; }

  static int32_t Int(int32_t n) { return static_cast<int32_t>(IntegerValue(n)); }
  // Sets the state first and then begins, which applies the head of start values at once; a test
  // that wants the head to see a board value sets that value before this call.
  void Play() {
    journal->State = jsPlaying;
    journal->BeginPlayback();
  }
  void Steps(int32_t n) {
    for (int32_t i = 0; i < n; ++i) journal->PlaybackStep();
  }
  bool Listed() const { return std::find(hub.Players.begin(), hub.Players.end(), rec) != hub.Players.end(); }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // board and its parts go while the hub and the fakes they may still report to are alive.
  testing::RecordingServices services;
  testing::RecordingScriptReports reports;
  TCommToLXLinkF hub;
  std::unique_ptr<TObj> board;
  TObj* a;
  TObj* rec;
  TRecObjData* journal;
};

TEST_F(Player, SpeedFollowsTheAngle) {
  struct Case {
    double angle;
    bool paused, offline;
    // In percent of the recorded pace: at 100 one call of PlaybackStep plays one step of the
    // journal, at 200 it plays two.
    int64_t speed;
  } cases[] = {
      {0, false, false, 100},
      {-kPi, false, false, 200},
      {kPi, false, false, 50},
      {std::nan(""), false, false, 100},
      {-1e10, false, false, 9999900},  // what speed 0 stores: 99999 %, not an overflow
      {std::numeric_limits<double>::infinity(), false, false, 0},
      {-std::numeric_limits<double>::infinity(), false, false, 9999900},
      {0, true, false, 0},
      {0, true, true, 100},  // an export steps on while the run is paused
  };
  for (const Case& c : cases) {
    rec->angle = c.angle;
    services.run.paused = c.paused;
    services.run.offline = c.offline;
    EXPECT_EQ(journal->PlaybackSpeed(), c.speed) << c.angle << " " << c.paused << c.offline;
  }
}

// With waits of 5 and 3 the batches fall due at steps 5 and 8, so x stays 7 through step 4, is 10
// from step 5 to step 7 and becomes 30 at step 8.
TEST_F(Player, BatchesFallDueAfterTheirWaits) {
  a->x = 7;
  Play();
  EXPECT_TRUE(Listed());
  EXPECT_EQ(a->x, 7);  // the head took the board's value before it applied
  EXPECT_EQ(journal->PlayTotalSteps, 8);
  Steps(4);
  EXPECT_EQ(a->x, 7);
  Steps(1);
  EXPECT_EQ(a->x, 10);
  EXPECT_EQ(a->y, 20);
  // Progress runs from 0 to 50 in whole numbers, rounded down: 5 * 50 / 8 is 250 / 8, which gives
  // 31.
  EXPECT_EQ(journal->PlayCounters[kPlayProgress], 5 * 50 / 8);
  Steps(2);
  EXPECT_EQ(a->x, 10);
  Steps(1);
  // Played to the end without repeat or return flag: paused at the end with the played state.
  EXPECT_EQ(a->x, 30);
  EXPECT_EQ(journal->State, jsPaused);
  EXPECT_TRUE(journal->Playing);
  EXPECT_EQ(journal->PlayCounters[kPlayProgress], 50);
}

TEST_F(Player, ProgressFollowsThePlayedStepsAtEveryStep) {
  const int32_t ref = journal->GetPartRefId(a);
  // The totals lie below, at and above 50, the end of the progress scale. With 3 steps progress
  // goes 16, 33, 50; with 1234 it is still 0 after 24 steps (1200 / 1234) and becomes 1 after 25
  // (1250 / 1234).
  for (const int32_t total : {1, 3, 49, 50, 51, 99, 101, 1234}) {
    journal->Entries = {ref, 2, Int(0), kWaitRef, 0, total, ref, 2, Int(1)};
    // Played twice: the second run starts again from no progress.
    for (int run = 0; run < 2; ++run) {
      Play();
      ASSERT_EQ(journal->PlayTotalSteps, total);
      // The loop ends by the end rule: without repeat or return flag the journal pauses there,
      // with Playing still set.
      while (journal->Playing && journal->State == jsPlaying) {
        Steps(1);
        const int64_t played = journal->PlayedSteps;
        const int64_t expected = played < total ? played * 50 / total : 50;
        ASSERT_EQ(journal->PlayCounters[kPlayProgress], expected) << total << " after " << played;
      }
      EXPECT_EQ(journal->PlayedSteps, total);
      // A journal paused at its end still counts as playing, so it is ended here before the next
      // run begins.
      journal->EndPlayback();
    }
  }
}

// Two calls play 4 steps, one short of the first wait of 5; the third reaches 6 and the batch is
// due.
TEST_F(Player, TwiceTheSpeedHalvesTheWaits) {
  rec->angle = -kPi;
  Play();
  Steps(2);
  EXPECT_EQ(a->x, 0);
  Steps(1);
  EXPECT_EQ(a->x, 10);
}

TEST_F(Player, APausedRunDoesNotAdvance) {
  Play();
  services.run.paused = true;
  // These 20 calls must not be saved up: after the pause the full wait of 5 steps is still to be
  // played.
  Steps(20);
  EXPECT_EQ(a->x, 0);
  services.run.paused = false;
  Steps(5);
  EXPECT_EQ(a->x, 10);
}

TEST_F(Player, TheEndRuleRepeatsEndsOrPauses) {
  struct Case {
    const char* name;
    double scaleX;
    bool autoZero;
    std::string content;
    uint8_t state;
    bool playing;
  } cases[] = {
      {"repeat", -1, false, "recorded", jsPlaying, true},
      {"empty text", 1, false, "", jsEmpty, false},
      {"return to start", 1, true, "recorded", jsStopped, false},
      {"pause", 1, false, "recorded", jsPaused, true},
  };
  // The cases share one journal, so each sets both flags and the text anew; a negative scaleX asks
  // for the repeat, autoZeroPage for the return to the start.
  for (const Case& c : cases) {
    rec->scaleX = c.scaleX;
    rec->anim.autoZeroPage = c.autoZero;
    journal->Content = c.content;
    a->x = 0;
    Play();
    Steps(8);
    EXPECT_EQ(journal->State, c.state) << c.name;
    EXPECT_EQ(journal->Playing, c.playing) << c.name;
    // A player paused at the end keeps its place in the hub's list, while one that ended has left
    // it.
    EXPECT_EQ(Listed(), c.playing) << c.name;
    if (c.state == jsPlaying) {
      // Cursor 3 is one triple on: the repeat has already applied the head again and waits for the
      // second triple.
      EXPECT_EQ(journal->PlayCounters[kPlayCursor], 3) << c.name;  // started again
    }
    journal->EndPlayback();
  }
}

// Beginning playback writes the board's x, 7, into the head, and the end applies the head again.
// The journal has no start value for y, so y keeps the 20 that the batch gave it.
TEST_F(Player, TheEndPutsTheBoardBackUnlessStepAnim) {
  rec->anim.autoZeroPage = true;
  a->x = 7;
  a->y = 4;
  Play();
  Steps(8);
  EXPECT_EQ(journal->State, jsStopped);
  EXPECT_EQ(a->x, 7);   // the refreshed head
  EXPECT_EQ(a->y, 20);  // no start value for y in this journal

  // autoZeroPage is still set, so the difference in x comes from stepAnim alone: the last batch's
  // 30 stays.
  rec->anim.stepAnim = true;
  a->x = 7;
  Play();
  Steps(8);
  EXPECT_EQ(a->x, 30);
}

TEST_F(Player, ANegativeWaitPausesUntilThePlayCommand) {
  const int32_t ref = journal->GetPartRefId(a);
  // No head of start values: the first entry comes one step in.
  journal->Entries = {ref, 2 | 1 << 24, Int(1), kWaitRef, 0, -1, ref, 2, Int(2), ref, 3 | 4 << 24, Int(3)};
  Play();
  // The first of these steps applies x = 1 and meets the wait of -1 in the same batch, which
  // pauses; the other two find the journal paused and do nothing.
  Steps(3);
  EXPECT_EQ(journal->State, jsPaused);
  EXPECT_EQ(a->x, 1);
  const int32_t progress = journal->PlayCounters[kPlayProgress];
  Steps(3);
  EXPECT_EQ(journal->PlayCounters[kPlayProgress], progress);
  // The play command (code 17, 12) from another journal continues with the next batch at once.
  auto other = TObj::CreateChild(*board, "Other", kindRecording, -1);
  other->kindData = std::make_unique<TRecObjData>(*other);
  auto& command = *static_cast<TRecObjData*>(other->kindData.get());
  // The entry is addressed to Rec as a part, and the command then acts on the journal that Rec
  // holds, not on the one that applies the entry.
  command.ApplyEntry(*rec, 17, IntegerValue(12), -1);
  EXPECT_EQ(journal->State, jsPlaying);
  Steps(1);
  EXPECT_EQ(a->x, 2);
  // Stop (11) ends playback in state 3.
  command.ApplyEntry(*rec, 17, IntegerValue(11), -1);
  EXPECT_FALSE(journal->Playing);
  EXPECT_EQ(journal->State, jsStopped);
}

TEST_F(Player, AFaultEndsPlaybackWithItsReportAndFreesTheGuard) {
  Play();
  {
    FailingHub failing;
    platform::ScopedService<JournalSlot, JournalServices> installed(&failing);
    // The first four steps only wait; the fifth applies the batch with x and y, and the notice of
    // the change throws.
    Steps(5);
  }
  EXPECT_FALSE(journal->Playing);
  EXPECT_EQ(journal->State, jsStopped);
  EXPECT_FALSE(Listed());
  ASSERT_FALSE(reports.lines.empty());
  EXPECT_EQ(reports.lines.back(), "run-time error Rec 11 記録の再生時にエラーが発生しました。");
  // Later playback applies again.
  Play();
  // ApplyDueEntries turns away nested calls with a guard. Were it still set after the throw, this
  // batch would return at once without applying anything.
  Steps(5);
  EXPECT_EQ(a->x, 10);
}

TEST_F(Player, AFaultWhileTheEndPutsTheBoardBackIsCaughtInTheStep) {
  const int32_t ref = journal->GetPartRefId(a);
  journal->Entries = {ref, 2, Int(0), kWaitRef, 0, 3};  // the last batch is a pure wait: no setter
  rec->anim.autoZeroPage = true;
  // Playback must begin before the failing hub is installed, since beginning already applies the
  // head and would fail there. The fault then first comes at step 3, when the end applies the head
  // again.
  Play();
  FailingHub failing;
  platform::ScopedService<JournalSlot, JournalServices> installed(&failing);
  Steps(3);
  EXPECT_FALSE(journal->Playing);
  EXPECT_EQ(journal->State, jsStopped);
  EXPECT_FALSE(Listed());
  // Exactly one report: ending the playback after the fault must not run into the same fault a
  // second time.
  EXPECT_EQ(reports.lines.size(), 1u);
}

TEST_F(Player, DeletedPartsAreSkippedAndTheirRecordingEnds) {
  Play();
  // The hub and the journal drop their references before Destroy frees the part; the other way
  // round they would hold a dangling pointer to A.
  hub.ForgetPart(*a);
  journal->ForgetPartTree(a);
  TObj::Destroy(a);
  Steps(8);  // A's entries find nothing
  EXPECT_EQ(journal->State, jsPaused);

  // Rec lies in the board's own tree, so forgetting the board also takes the recording part
  // itself, and that ends its playback.
  journal->ForgetPartTree(board.get());
  EXPECT_FALSE(journal->Playing);
  EXPECT_EQ(journal->State, jsStopped);
}

TEST_F(Player, OutPulsesZeroOneZeroAtTheEnd) {
  TValData* out = testing::AddOwnVariable(*rec, "Out", vtDouble);
  // The helper adds the variable without an element; this gives it the one element that the pulse
  // writes and the watcher reads.
  out->doubles = {0};
  TObj* watcher = TObj::CreateChild(*board, "W", kindControl, -1);
  watcher->scriptData.code = {1};
  out->watchers = std::vector<ValueWatcher>{{watcher, 0}};
  std::vector<double> seen;
  // Copies the value while the watcher runs, because afterwards the final 0 alone would be left to
  // see.
  reports.onExecute = [&](TObj&, int32_t, TValData* v) { seen.push_back(v->doubles[0]); };
  rec->anim.autoZeroPage = true;
  Play();
  Steps(8);
  EXPECT_EQ(seen, (std::vector<double>{1, 0}));  // 0 was held already: only the changes are told
  EXPECT_EQ(out->doubles[0], 0);
}

TEST_F(Player, AnEmptyJournalIsRebuiltFromItsText) {
  // A single pure wait of 0 steps counts as an empty journal, so beginning playback builds the
  // entries from the text.
  journal->Entries = {kWaitRef, 0, 0};
  journal->Content = "A.x=5;";
  Play();
  EXPECT_GT(journal->EntryCount(), 0);
  EXPECT_NE(journal->Entries[0], kWaitRef);
}

TEST_F(Player, StartValuesForAMovieApplyTheFirstBatch) {
  const int32_t ref = journal->GetPartRefId(a);
  journal->Entries = {ref, 2, Int(5), ref, 3, Int(6), ref, 2 | 4 << 24, Int(9)};
  // The result is the index behind the first batch: two triples make 6. The third triple has a
  // wait and is left alone, so x is 5 and not 9.
  EXPECT_EQ(journal->ApplyStartValues(), 6);
  EXPECT_EQ(a->x, 5);
  EXPECT_EQ(a->y, 6);
  EXPECT_FALSE(journal->Playing);
}

// The head's data blocks keep their index and ranges and take the board's current elements.
TEST_F(Player, RefreshingTheStartValuesRefillsTheirBlocksInPlace) {
  struct Case {
    const char* what;
    uint8_t varType;  // vtUntyped: the table's cells (code 14)
    uint8_t blockType;
    uint8_t refreshedType;
    std::vector<std::string> expected;  // the elements of range (1, 3) as text
  };
  // The range (1, 3) is half open and means elements 1 and 2. The table has just the lines c0 and
  // c1, so element 2 lies past its end and takes c1 again. In the second case the block changes
  // its type along with the variable.
  const Case cases[] = {
      {"ints", vtInt, btInts, btInts, {"11", "12"}},
      {"ints of a variable now holding doubles", vtDouble, btInts, btDoubles, {"11.5", "12.5"}},
      {"texts", vtString, btStrings, btStrings, {"t1", "t2"}},
      {"cells, the last repeated past the table's end", vtUntyped, btInts, btStrings, {"c1", "c1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TObj* owner = c.varType == vtUntyped ? TObj::CreateChild(*board, "T", kindTable, -1) : a;
    auto block = std::make_unique<TRecArrayData>();
    const int32_t old[2] = {0, 0};
    block->SetInts(2, old);
    if (c.blockType == btStrings) block->SetStrings(2, {"", ""});
    // The setters describe a whole array as (0, 2); this moves the two old elements to places 1
    // and 2, so a refresh that ignored the ranges would fetch elements 0 and 1.
    block->Ranges = {1, 3};
    journal->Blocks.clear();
    journal->Blocks.push_back(std::move(block));
    const auto blockValue = static_cast<int32_t>(MakeValue(jvBlock, 0));
    TValData* var = nullptr;
    if (c.varType == vtUntyped) {
      owner->kindData = std::make_unique<KindData>();
      services.tables.dataLines[owner->kindData.get()] = {"c0", "c1"};
      journal->Entries = {journal->GetPartRefId(owner), 14, blockValue};
    } else {
      var = testing::AddOwnArray(*a, std::string("V") + c.what, c.varType, 4);
      // All three lists are filled whatever the variable's type, so the result shows that the
      // refresh picks the list by type.
      var->ints = {10, 11, 12, 13};
      var->doubles = {10.5, 11.5, 12.5, 13.5};
      var->texts = {"t0", "t1", "t2", "t3"};
      journal->Entries = {journal->GetVariableRefId(var), static_cast<int32_t>(kVariableEntry), blockValue};
    }
    // The pure wait closes the head, which leaves the block's entry as the one start value.
    journal->Entries.insert(journal->Entries.end(), {kWaitRef, 0, 5});
    journal->RefreshStartValues();
    EXPECT_EQ(journal->Entries[2], blockValue);
    const TRecArrayData& refreshed = *journal->Blocks[0];
    EXPECT_EQ(refreshed.Type, c.refreshedType);
    EXPECT_EQ(refreshed.Ranges, (std::vector<int32_t>{1, 3}));
    std::vector<std::string> got;
    for (size_t i = 0; i < 2; ++i) {
      if (refreshed.Type == btStrings) {
        got.push_back(i < refreshed.StringData.size() ? refreshed.StringData[i] : "?");
      } else if (refreshed.Type == btInts && refreshed.Data.size() == 8) {
        int32_t n;
        std::memcpy(&n, refreshed.Data.data() + i * 4, 4);
        got.push_back(std::to_string(n));
      } else if (refreshed.Type == btDoubles && refreshed.Data.size() == 16) {
        double d;
        std::memcpy(&d, refreshed.Data.data() + i * 8, 8);
        // A stream writes 11.5 as "11.5", where std::to_string would give "11.500000".
        std::ostringstream text;
        text << d;
        got.push_back(text.str());
      }
    }
    EXPECT_EQ(got, c.expected);
  }
}

// The block holds 2 ints while its range speaks of 1000000000. Refreshing by the range would build
// a block of about 4 GB, so the block stays as it is, with its 8 bytes.
TEST_F(Player, RefreshingSkipsABlockWhoseRangesDoNotMatchItsElements) {
  TValData* var = testing::AddOwnArray(*a, "V", vtInt, 4);
  var->ints = {10, 11, 12, 13};
  auto block = std::make_unique<TRecArrayData>();
  const int32_t old[2] = {7, 8};
  block->SetInts(2, old);
  block->Ranges = {0, 1000000000};  // as a damaged file may hold them
  journal->Blocks.push_back(std::move(block));
  journal->Entries = {journal->GetVariableRefId(var),
                      static_cast<int32_t>(kVariableEntry),
                      static_cast<int32_t>(MakeValue(jvBlock, 0)),
                      kWaitRef,
                      0,
                      5};
  journal->RefreshStartValues();
  EXPECT_EQ(journal->Blocks[0]->Data.size(), 8u);
  EXPECT_EQ(journal->Blocks[0]->Ranges, (std::vector<int32_t>{0, 1000000000}));
}

TEST_F(Player, RefreshingRebuildsTheConnectorBlockAndATableWithoutBlockTakesItsFirstCell) {
  TObj* table = TObj::CreateChild(*board, "T", kindTable, -1);
  table->kindData = std::make_unique<KindData>();
  services.tables.dataLines[table->kindData.get()] = {"first", "second"};
  journal->Blocks.push_back(std::make_unique<TRecArrayData>());
  journal->Entries = {journal->GetPartRefId(a),
                      104,
                      static_cast<int32_t>(MakeValue(jvBlock, 0)),
                      journal->GetPartRefId(table),
                      14,
                      Int(0),
                      kWaitRef,
                      0,
                      5};
  // The connector is added after the empty block was put in place, so its bytes can come from the
  // refresh alone.
  a->AddConnector(0, 0, nullptr);
  journal->RefreshStartValues();
  EXPECT_EQ(journal->Entries[2], static_cast<int32_t>(MakeValue(jvBlock, 0)));
  TRecArrayData withConnector;
  withConnector.SetConnectors(a);
  EXPECT_EQ(journal->Blocks[0]->Type, btConnectors);
  EXPECT_EQ(journal->Blocks[0]->Data, withConnector.Data);
  // The entry held the number 0; it now holds a text value, whose index leads to the cell's text
  // in the journal's string table.
  const auto cell = static_cast<JournalValue>(journal->Entries[5]);
  ASSERT_EQ(ValueKind(cell), jvString);
  EXPECT_EQ(journal->Strings[static_cast<size_t>(ValueIndex(cell))], "first");
}

TEST_F(Player, ThePauseCommandHoldsPlaybackWithItsCounters) {
  Play();
  Steps(2);
  auto& command = *journal;  // a recording part may address itself
  command.ApplyEntry(*rec, 17, IntegerValue(13), -1);
  EXPECT_EQ(journal->State, jsPaused);
  EXPECT_TRUE(journal->Playing);
  Steps(10);
  EXPECT_EQ(journal->PlayedSteps, 2);
  command.ApplyEntry(*rec, 17, IntegerValue(12), -1);
  // The 2 steps played before the pause still count, so 3 more reach the first wait of 5.
  Steps(3);
  EXPECT_EQ(a->x, 10);
}

TEST_F(Player, HugeWaitsCountIn64Bits) {
  const int32_t ref = journal->GetPartRefId(a);
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  journal->Entries = {ref, 2 | 1 << 24, Int(1), kWaitRef, 0, kMax, kWaitRef, 0, -kMax - 1, ref, 2, Int(2)};
  rec->angle = -1e10;
  Play();
  // 1 + 2147483647 + 2147483648 = 4294967296: the total takes the size of the negative wait, and
  // for the smallest int32 that size does not fit into 32 bits.
  EXPECT_EQ(journal->PlayTotalSteps, int64_t{kMax} * 2 + 2);
  Steps(3);
  // At the highest speed a call plays 99999 steps, so three make 299997. As progress that is
  // 299997 * 50 / 4294967296, which rounds down to 0.
  EXPECT_EQ(journal->PlayedSteps, 3 * 99999);
  EXPECT_EQ(journal->PlayCounters[kPlayProgress], 0);
  EXPECT_EQ(a->x, 1);
}

TEST_F(Player, TheHubEndsPlaybackWhenItsPartLeavesAllPagesOrIsDeleted) {
  Play();
  hub.NotifyPartAddedOrRemoved(rec, nullptr, 0, nullptr);  // one page: still plays
  EXPECT_TRUE(journal->Playing);
  hub.NotifyPartAddedOrRemoved(rec, nullptr, -1, nullptr);
  EXPECT_FALSE(journal->Playing);
  EXPECT_EQ(journal->State, jsStopped);

  Play();
  TObj::Destroy(rec);
  // Destroying the part empties its slot but keeps the slot in the list, and the next Tick removes
  // it. The fixture's rec and journal dangle from here on.
  EXPECT_TRUE(std::all_of(hub.Players.begin(), hub.Players.end(), [](TObj* p) { return p == nullptr; }));
  hub.Tick();
  EXPECT_TRUE(hub.Players.empty());
}

// --- The pointer ---

class PlayerPointer : public Player {
 protected:
  PlayerPointer() {
    pointer = TObj::CreateChild(*rec, "$Pointer", kindControl, -1);
    pointer->width = 20;
    pointer->height = 10;
    pointer->hidden = true;
    // With this the pointer has two pages, 0 and 1, so a recorded cursor shape of 3 lies beyond
    // its last page.
    pointer->InsertPage(1, "two", -1);
    services.whiteboard.hasViewImage = true;
    ViewTransform().scaleX = ViewTransform().scaleY = 2;
    ViewTransform().offsetX = 10;
    ViewTransform().offsetY = 5;
  }
  TObj* pointer;
};

TEST_F(PlayerPointer, APointerEntryMovesACopyOfThePointerPicture) {
  journal->ApplyEntry(*rec, 55, PackPoint(30, 40), -1);
  ASSERT_NE(journal->PlayOverlay, nullptr);
  EXPECT_NE(journal->PlayOverlay, pointer);
  // The picture is placed around the recorded point: its left edge is 30 - 20 / 2 = 20 and its top
  // edge, with y going up, 40 + 10 / 2 = 45.
  EXPECT_EQ(journal->PlayPointerX, 20);
  EXPECT_EQ(journal->PlayPointerY, 45);
  // Client (30, -95), 40 x 20 at the view scale, grown by 1.
  EXPECT_EQ(journal->PlayDrawRect, (TRect{29, -96, 71, -74}));
  EXPECT_NE(std::find(services.run.calls.begin(), services.run.calls.end(), "mark-shown:$Pointer"),
            services.run.calls.end());
}

TEST_F(PlayerPointer, ACursorShapeSelectsThePageClampedToTheCopy) {
  // An x of -16100 marks the entry as a cursor shape, and y then carries the page. The 3 is kept
  // as recorded even though the pointer has fewer pages.
  journal->ApplyEntry(*rec, 55, PackPoint(-16100, 3), -1);
  EXPECT_EQ(journal->PlayDrawPage, 3);
  EXPECT_EQ(journal->PlayOverlay, nullptr);  // no move
  journal->ApplyEntry(*rec, 55, PackPoint(0, 0), -1);
  const auto image = TImg::CreateInRect(-200, -200, 200, 200);
  journal->DrawPointerOnBoard(*image, image->placeRect());
  ASSERT_EQ(services.render.treeDrawings.size(), 1u);
  EXPECT_EQ(services.render.treeDrawings[0].width, 40);
  EXPECT_EQ(services.render.treeDrawings[0].height, 20);
}

TEST_F(PlayerPointer, WithoutAViewImageNothingMoves) {
  services.whiteboard.hasViewImage = false;
  journal->ApplyEntry(*rec, 55, PackPoint(30, 40), -1);
  EXPECT_EQ(journal->PlayOverlay, nullptr);
  EXPECT_TRUE(journal->PlayDrawRect.IsEmpty());
}

TEST_F(PlayerPointer, AnExportFrameScalesThePointerToTheFrame) {
  journal->ApplyEntry(*rec, 55, PackPoint(30, -40), -1);
  // The frame is 200 x 100 for a board of 100 x 100, so the pointer of 20 x 10 is drawn as 40 x
  // 10. The view's scale of 2 plays no part, or the height would be 20.
  const auto frame = TImg::CreateInRect(0, 0, 200, 100);
  journal->DrawPointerInFrame(*frame);
  ASSERT_EQ(services.render.treeDrawings.size(), 1u);
  EXPECT_EQ(services.render.treeDrawings[0].width, 40);
  EXPECT_EQ(services.render.treeDrawings[0].height, 10);
  EXPECT_EQ(services.render.treeDrawings[0].scaleX, 2);
  EXPECT_EQ(services.render.treeDrawings[0].scaleY, 1);
}

TEST_F(PlayerPointer, APauseAndTheEndDropTheCopy) {
  journal->ApplyEntry(*rec, 55, PackPoint(30, 40), -1);
  Play();
  journal->EndPlayback();
  EXPECT_EQ(journal->PlayOverlay, nullptr);
  EXPECT_TRUE(journal->PlayDrawRect.IsEmpty());
}

// --- The hub ---

TEST_F(Player, TheHubStepsEveryPlayerAndCompactsItsSlots) {
  hub.Players = {nullptr};
  Play();
  TObj* other = TObj::CreateChild(*board, "Other", kindRecording, -1);
  other->kindData = std::make_unique<TRecObjData>(*other);
  hub.AddPlayer(*other);
  // Rec has taken the empty slot at the front and Other was appended, so the list has two slots
  // and not three.
  ASSERT_EQ(hub.Players, (std::vector<TObj*>{rec, other}));
  hub.RemovePlayer(*other);
  for (int i = 0; i < 5; ++i) hub.Tick();
  EXPECT_EQ(a->x, 10);
  EXPECT_EQ(hub.Players, (std::vector<TObj*>{rec}));
}

}  // namespace
}  // namespace quillory::player_test
