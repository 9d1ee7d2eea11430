// Applying the batch of entries that is due: where a batch ends, what the wait after it does, the
// pages an entry is meant for with and without the recorded pages, and the two passes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "journal/Recobj.h"
#include "journal/Services.h"
#include "journal/tests/Ownvariable.h"
#include "platform/Serviceslot.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::playback_test {
namespace {

// A hub that runs `onNotice` at every property notice, as a change that steps the players would.
struct NoticeHub final : NullJournalServices {
  std::function<void(TObj&)> onNotice;
  void NotifyPropertyChanged(TObj& part, SysVarCode, TObj*, const OldValue&, int32_t) override {
    if (onNotice) onNotice(part);
  }
};

// A board of three pages (on its first) with "A" on every page and the playing recording part "Rec".
class DueEntries : public ::testing::Test {
 protected:
  DueEntries() {
    board = TObj::CreateRoot("Board", kindShell);
    board->InsertPage(1, "second", -1);
    board->InsertPage(2, "third", -1);
    rec = TObj::CreateChild(*board, "Rec", kindRecording, -1);
    a = TObj::CreateChild(*board, "A", kindControl, -1);
    for (TObj* p : {rec, a}) p->PlaceOnAllPages();
    journal = std::make_unique<TRecObjData>(*rec);
    journal->State = jsPlaying;
    refA = journal->GetPartRefId(a);
  }

  // An entry on A: `code` with `wait` steps before it and the page index `page` in the code word.
  void Add(int32_t code, int32_t value, int32_t wait = 0, int32_t page = 0) {
    journal->Entries.insert(journal->Entries.end(), {refA, code | page << 8 | wait << 24, value});
  }
  void AddWait(int32_t steps) { journal->Entries.insert(journal->Entries.end(), {kWaitRef, 0, steps}); }
  static int32_t Int(int32_t n) { return static_cast<int32_t>(IntegerValue(n)); }
  int32_t& Cursor() { return journal->PlayCounters[kPlayCursor]; }
  int64_t& DueStep() { return journal->PlayDueStep; }

  testing::RecordingServices services;
  std::unique_ptr<TObj> board;
  TObj* rec;
  TObj* a;
  std::unique_ptr<TRecObjData> journal;
  int32_t refA = 0;
};

TEST_F(DueEntries, ABatchRunsUpToTheNextEntryWithAWait) {
  Add(2, Int(1), 4);  // the first entry's wait was counted when the batch became due
  Add(3, Int(2));
  Add(4, Int(100), 5);
  Add(5, Int(30));
  DueStep() = 10;
  journal->ApplyDueEntries(0);
  EXPECT_EQ(a->x, 1);
  EXPECT_EQ(a->y, 2);
  EXPECT_EQ(a->alpha, 255);
  EXPECT_EQ(Cursor(), 6);
  EXPECT_EQ(DueStep(), 15);
  journal->ApplyDueEntries(0);
  EXPECT_EQ(a->alpha, 100);
  EXPECT_EQ(a->angle, 30);
  EXPECT_EQ(Cursor(), 12);
  EXPECT_EQ(DueStep(), 15);
}

TEST_F(DueEntries, APureWaitEndsTheBatchAndAddsItsSteps) {
  Add(2, Int(1));
  AddWait(300);
  Add(3, Int(2));
  journal->ApplyDueEntries(0);
  EXPECT_EQ(Cursor(), 3);
  EXPECT_EQ(DueStep(), 300);
  EXPECT_EQ(a->y, 0);
}

TEST_F(DueEntries, ANegativeWaitPausesWithoutMovingTheDueStep) {
  Add(2, Int(1));
  AddWait(-1);
  Add(3, Int(2));
  DueStep() = 7;
  rec->changeFlags = 0;
  journal->PlayDrawRect = TRect{0, 0, 10, 10};
  journal->ApplyDueEntries(0);
  EXPECT_EQ(journal->State, jsPaused);
  EXPECT_EQ(Cursor(), 3);
  EXPECT_EQ(DueStep(), 7);
  EXPECT_TRUE(journal->PlayDrawRect.IsEmpty());
  EXPECT_NE(rec->changeFlags, 0);
  // Resumed, the batch after the pause applies the pure wait's batch at once.
  journal->State = jsPlaying;
  journal->ApplyDueEntries(0);
  EXPECT_EQ(Cursor(), 9);
  EXPECT_EQ(a->y, 2);
}

TEST_F(DueEntries, PlaybackTakesEveryPageAsTheCurrentOne) {
  Add(2, Int(8), 0, 2);
  journal->ApplyDueEntries(0);
  EXPECT_EQ(a->x, 8);
  EXPECT_EQ(services.log.Starting({"notice:A"}), std::vector<std::string>{"notice:A:2:Rec:none:-1"});
}

TEST_F(DueEntries, RecordedPagesSendOtherPagesToTheirKeyframes) {
  Add(2, Int(8), 0, 2);
  Add(3, Int(9), 0, 0);
  Add(4, Int(50), 0, kAnyPageIndex);
  journal->ApplyDueEntries(1);
  EXPECT_EQ(a->x, 0);
  EXPECT_EQ(a->GetPlacement(2)->x, 8);
  EXPECT_EQ(a->y, 9);
  EXPECT_EQ(a->alpha, 50);
  EXPECT_EQ(services.log.Starting({"notice:A"}),
            (std::vector<std::string>{"notice:A:3:Rec:none:-1", "notice:A:4:Rec:none:-1"}));
}

TEST_F(DueEntries, KeyframeCodesRefreshOnlyOnTheShownPage) {
  const int32_t x1 = 112;  // "@x1"
  Add(x1, Int(5), 0, 1);
  journal->ApplyDueEntries(1);
  EXPECT_EQ(a->GetPlacement(1)->x, 5);
  EXPECT_EQ(a->x, 0);
  Add(x1, Int(6), 0, 0);
  journal->ApplyDueEntries(1);
  EXPECT_EQ(a->GetPlacement(0)->x, 6);
  EXPECT_EQ(a->x, 6);
}

TEST_F(DueEntries, VariablesAndTheZOrderTakeTheirOwnRoads) {
  TValData* v = testing::AddOwnArray(*a, "v", vtDouble, 1);
  journal->Entries.insert(journal->Entries.end(),
                          {journal->GetVariableRefId(v), static_cast<int32_t>(kVariableEntry), Int(3)});
  ASSERT_EQ(a->GetZIndex(0), 1);
  Add(53, static_cast<int32_t>(MakeValue(jvString, journal->AddString("0"))));
  Add(53, Int(1));  // only a text moves a part in the z order
  journal->ApplyDueEntries(0);
  EXPECT_EQ(v->doubles, std::vector<double>{3});
  EXPECT_EQ(a->GetZIndex(0), 0);
}

TEST_F(DueEntries, TheGeometryOfTheWholeBatchIsInPlaceBeforeTheFirstNotice) {
  TObj* b = TObj::CreateChild(*board, "B", kindControl, -1);
  b->PlaceOnAllPages();
  Add(2, Int(1));
  journal->Entries.insert(journal->Entries.end(), {journal->GetPartRefId(b), 3, Int(4)});
  std::vector<double> seen;
  NoticeHub hub;
  hub.onNotice = [&](TObj&) { seen.push_back(b->y); };
  platform::ScopedService<JournalSlot, JournalServices> hubSlot(&hub);
  journal->ApplyDueEntries(0);
  EXPECT_EQ(seen, (std::vector<double>{4, 4}));
}

TEST_F(DueEntries, APartLostToAnEarlierEntryOfTheBatchIsSkippedInTheSecondPass) {
  TObj* b = TObj::CreateChild(*board, "B", kindControl, -1);
  b->PlaceOnAllPages();
  const int32_t refB = journal->GetPartRefId(b);
  Add(2, Int(1));
  journal->Entries.insert(journal->Entries.end(), {refB, 3, Int(4)});
  std::vector<std::string> noticed;
  NoticeHub hub;
  hub.onNotice = [&](TObj& part) {
    noticed.push_back(part.name);
    // A's change takes B away: its row no longer resolves.
    journal->PartRefs[static_cast<size_t>(refB)] = PartRef{"Gone", nullptr};
  };
  platform::ScopedService<JournalSlot, JournalServices> hubSlot(&hub);
  journal->ApplyDueEntries(0);
  EXPECT_EQ(noticed, std::vector<std::string>{"A"});
  EXPECT_EQ(b->y, 4);  // the first pass had placed it
  EXPECT_EQ(Cursor(), 6);
}

TEST_F(DueEntries, ANestedCallReturnsAtOnce) {
  TRecObjData other(*rec);
  other.Entries = {refA, 3, Int(6)};
  other.PartRefs = journal->PartRefs;
  Add(2, Int(1));
  NoticeHub hub;
  hub.onNotice = [&](TObj&) { other.ApplyDueEntries(0); };
  platform::ScopedService<JournalSlot, JournalServices> hubSlot(&hub);
  journal->ApplyDueEntries(0);
  EXPECT_EQ(other.PlayCounters[kPlayCursor], 0);
  EXPECT_EQ(a->y, 0);
  other.ApplyDueEntries(0);
  EXPECT_EQ(a->y, 6);
}

TEST_F(DueEntries, LostPartsAndBadCursorsChangeNothing) {
  Add(2, Int(1));
  journal->PartRefs[0] = PartRef{"Gone", nullptr};
  journal->ApplyDueEntries(0);
  EXPECT_EQ(Cursor(), 3);
  for (const int32_t cursor : {-3, 1, 3, 300}) {
    Cursor() = cursor;
    journal->ApplyDueEntries(0);
    EXPECT_EQ(Cursor(), cursor);
  }
  EXPECT_TRUE(services.log.Starting({"notice:"}).empty());
}

}  // namespace
}  // namespace quillory::playback_test
