// Recording into a recording part: arming and the clock, waits, what is not recorded, code rewrites,
// variables, the pointer, placement differences, the word limit, ink and view, and the end of a
// recording with its start values.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Placement.h"
#include "board/Valdata.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "journal/tests/Ownvariable.h"
#include "journal/tests/Recorderfakes.h"
#include "render/Ink.h"
#include "render/tests/Inkdocument.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::recorder_test {
namespace {

using Words = std::vector<int32_t>;

// Wraps a plain number as a journal value word, so expected entries can be written by hand.
// Strings and doubles are held differently: their value word gives an index into Strings or
// Doubles, read with ValueIndex.
int32_t Int(int32_t n) { return static_cast<int32_t>(IntegerValue(n)); }
// Builds an entry's middle word, with the wait in the top byte and the code below it. Code(2, 1)
// is 0x01000002. A wait of 127 is the largest that leaves the sign bit clear; 128 << 24 would
// already set it.
int32_t Code(int32_t code, int32_t wait) { return code | wait << 24; }

// A shown 16 x 12 board "Board" with "A", "A/B", a sound part "Snd" and the recording part "Rec" (two
// pages) recording the board, with the hub.
class Recorder : public ::testing::Test {
 protected:
  // The parts are raw pointers owned by the tree under doc. The recording data is attached by hand
  // here, and j() casts kindData without a check, so a part passed through that cast needs its
  // TRecObjData first.
  Recorder() {
    board = doc.root.get();
    board->InsertPage(1, "second", -1);
    a = TObj::CreateChild(*board, "A", kindControl, -1);
    b = TObj::CreateChild(*a, "B", kindControl, -1);
    rec = TObj::CreateChild(*board, "Rec", kindRecording, -1);
    rec->InsertPage(1, "on", -1);
    rec->kindData = std::make_unique<TRecObjData>(*rec);
    doc.Bind(ink);
    whiteboard.ink = &ink;
    whiteboard.document = board;
    services.shell.documentRoot = board;
  }

  TRecObjData& j() { return *static_cast<TRecObjData*>(rec->kindData.get()); }
  // Moves the step counter and nothing else: no part is stepped and no notice goes out, so a wait
  // in an entry comes purely from these calls.
  void Step(int32_t n) { services.run.stepCounter += n; }
  // Arms the recording as a click on the part would.
  void Arm() {
    // The turn to page 1 arms the part, and the turn back to page 0 must leave it armed. Both go
    // through OnPageChanged, because setting pageIndex alone tells the recording nothing.
    rec->pageIndex = 1;
    j().OnPageChanged(nullptr);
    rec->pageIndex = 0;
    j().OnPageChanged(nullptr);
  }
  // Starts recording the board at once.
  void Start() { j().StartRecording(board); }
  int32_t Ref(TObj* part) { return j().GetPartRefId(part); }

  testing::RecordingServices services;
  testing::RecorderWhiteboard whiteboard;
  testing::RecorderMedia media;
  // Declared before hubSlot_, which takes its address. Members are destroyed in reverse order, so
  // the slot is given up before the hub goes.
  TCommToLXLinkF hub;
  // The hub answers the edit notices, as in the programs.
  platform::ScopedService<JournalSlot, JournalServices> hubSlot_{&hub};
  testing::InkDocument doc{16, 12};
  InkLayer ink;
  TObj* board;
  TObj* a;
  TObj* b;
  TObj* rec;
};

// --- Arming and waits ---

TEST_F(Recorder, AnArmedRecordingStartsItsClockWithTheFirstChange) {
  // Armed at step 40, first change at step 47: the start step must be 47, and the seven idle steps
  // must not show up as a wait. The entry carries 1, not 7.
  services.run.stepCounter = 40;
  Arm();
  EXPECT_EQ(j().State, jsArmed);
  EXPECT_TRUE(j().Entries.empty());
  EXPECT_EQ(hub.ActiveRecorders, std::vector<TObj*>{rec});
  Step(7);
  a->x = 5;
  j().RecordChange(a, nullptr, 2, nullptr);
  EXPECT_EQ(j().State, jsRecording);
  EXPECT_EQ(j().StartStep, 47);
  // An entry is three words: the part's reference, the code with its wait, and the value.
  // RecordChange is not handed the value; the 5 is read from the part, so the property has to be
  // set before the call.
  EXPECT_EQ(j().Entries, (Words{Ref(a), Code(2, 1), Int(5)}));
  EXPECT_EQ(media.log, (std::vector<std::string>{"prepare", "start:Rec"}));
}

TEST_F(Recorder, WaitsUpTo127RideInTheCodeWordLongerOnesGoFirst) {
  struct Case {
    int32_t steps;
    Words words;
  };
  // A started recording's clock stands one step back: its first entry waits 1.
  const Words first{0, Code(2, 1), Int(5)};
  // At 127 steps the wait still fits the top byte of the code word. At 128 a separate entry
  // {kWaitRef, 0, 128} comes first and the change itself then waits 0, so one change costs six
  // words instead of three.
  const Case cases[] = {
      {0, {0, Code(2, 0), Int(5)}},
      {127, {0, Code(2, 127), Int(5)}},
      {128, {kWaitRef, 0, 128, 0, Code(2, 0), Int(5)}},
      {300, {kWaitRef, 0, 300, 0, Code(2, 0), Int(5)}},
  };
  a->x = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    Start();
    j().RecordChange(a, nullptr, 2, nullptr);
    Step(c.steps);
    j().RecordChange(a, nullptr, 2, nullptr);
    EXPECT_EQ(Words(j().Entries.begin(), j().Entries.begin() + 3), first);
    EXPECT_EQ(Words(j().Entries.begin() + 3, j().Entries.end()), c.words);
    // Ends the run so that the next case starts afresh: each pass expects its first entry at the
    // front of Entries, again with reference 0 and wait 1.
    j().EndRecording();
  }
}

// --- What is not recorded ---

TEST_F(Recorder, ChangesOutsideTheRulesAreNotRecorded) {
  TObj* sound = TObj::CreateChild(*a, "Snd", kindSound, -1);
  // A root of its own, hence not below the recorded board. The raw pointer serves the case table,
  // and ownOutside keeps the part alive until the test ends.
  TObj* outside = TObj::CreateRoot("Other", kindShell).release();
  std::unique_ptr<TObj> ownOutside(outside);
  TObj* otherRec = TObj::CreateChild(*a, "Rec2", kindRecording, -1);
  struct Case {
    const char* name;
    TObj* part;
    int32_t code;
    TObj* sender;
    bool recorded;
  };
  // The part, the code and the sender decide together. A sound loses its click and page but keeps
  // its x. A change to B sent by A is dropped, while the same change sent by a recording part or
  // from outside the board is kept, as is a change to the board itself sent by A.
  const Case cases[] = {
      {"the recording part itself", rec, 2, nullptr, false},
      {"a part outside the target", outside, 2, nullptr, false},
      {"the target's page", board, 1, nullptr, false},
      {"the target's page name", board, 15, nullptr, false},
      {"the target's transition", board, 38, nullptr, false},
      {"a sound's click", sound, 17, nullptr, false},
      {"a sound's page", sound, 1, nullptr, false},
      {"a sound's x", sound, 2, nullptr, true},
      {"a recording's page", otherRec, 131, nullptr, false},
      {"a change by a part inside", b, 2, a, false},
      {"a change of the recording's parent by a part inside", board, 2, a, true},
      {"a change by a recording inside", b, 2, otherRec, true},
      {"a change by a part outside", b, 2, outside, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    j().RecordChange(c.part, nullptr, c.code, c.sender);
    EXPECT_EQ(j().EntryCount(), c.recorded ? 1 : 0);
    j().EndRecording();
  }
}

TEST_F(Recorder, ScalesAreRecordedAsShownSizesAndAClickAsCode17) {
  Start();
  // The shown size is size times scale: 40 * 2 = 80 and 30 * 0.5 = 15. Codes 6 and 8 therefore
  // come out as 7 and 9, the codes that carry the sizes. No steps pass between the calls, so just
  // the first entry has a wait.
  a->width = 40;
  a->height = 30;
  a->scaleX = 2;
  a->scaleY = 0.5;
  j().RecordChange(a, nullptr, 6, nullptr);
  j().RecordChange(a, nullptr, 8, nullptr);
  j().RecordChange(a, nullptr, 51, nullptr);
  EXPECT_EQ(j().Entries, (Words{0, Code(7, 1), Int(80), 0, 9, Int(15), 0, 17, Int(2)}));
}

TEST_F(Recorder, AVariableIsRecordedWholeOrNotAtAll) {
  TValData* text = testing::AddOwnVariable(*a, "t", vtString);
  text->texts = {"hi"};
  Start();
  // Code 0 takes the whole variable. The entry's reference then indexes VarRefs instead of the
  // parts, with the path counted from the recorded board ("A/t"), and its value indexes Strings.
  j().RecordChange(a, text, 0, nullptr);
  ASSERT_EQ(j().EntryCount(), 1);
  const JournalEntry e = j().EntryAt(0);
  EXPECT_EQ(static_cast<uint32_t>(e.code), kVariableEntry | 1 << 24);
  EXPECT_EQ(j().VarRefs[e.ref].path, "A/t");
  EXPECT_EQ(j().Strings.at(ValueIndex(static_cast<JournalValue>(e.value))), "hi");
  // Nothing flagged as changed: nothing to record.
  j().RecordChange(a, text, 1, nullptr);
  EXPECT_EQ(j().EntryCount(), 1);
}

// --- The pointer ---

TEST_F(Recorder, ThePointerIsRecordedOnlyWithItsSettingAndARunningClock) {
  Arm();
  j().RecordPointer(board, 3, 4);
  EXPECT_TRUE(j().Entries.empty());  // the setting is off
  whiteboard.recordsPointer = true;
  j().RecordPointer(board, 3, 4);
  EXPECT_TRUE(j().Entries.empty());  // armed: a pointer move does not start the clock
  a->x = 1;
  j().RecordChange(a, nullptr, 2, nullptr);
  // These two steps become the wait of the first pointer entry. The second follows in the same
  // step, so its code word is a bare 55.
  Step(2);
  j().RecordPointer(board, 3, -4);
  j().RecordPointer(board, -16100, 7);
  std::unique_ptr<TObj> other = TObj::CreateRoot("Other", kindShell);
  j().RecordPointer(other.get(), 1, 1);
  // A took reference 0 with its change, so the board gets 1. Both coordinates share one value word
  // and may be negative. The move over the other root adds nothing, which is why the list ends
  // after the second pointer entry.
  EXPECT_EQ(j().Entries, (Words{0, Code(2, 1), Int(1), 1, Code(55, 2), static_cast<int32_t>(PackPoint(3, -4)),
                                1, 55, static_cast<int32_t>(PackPoint(-16100, 7))}));
}

// --- Placement differences ---

TEST_F(Recorder, ABoardBetweenPagesRecordsWhereItsPartsDifferFromTheirKeyframes) {
  Start();
  // The keyframe of A for page 0. Its x and alpha are made to differ from the part's own values,
  // 10 against 12 and 100 against 90; the entries must hold the part's values, 12 and 90.
  Placement& p = *a->GetPlacement(0);
  p.x = 10;
  p.alpha = 100;
  a->x = 12;
  a->alpha = 90;
  j().RecordPlacementDifferences(board, nullptr);
  EXPECT_TRUE(j().Entries.empty());  // a whole page position
  board->pagePos = 0.5;
  j().RecordPlacementDifferences(board, nullptr);
  EXPECT_EQ(j().Entries, (Words{0, Code(4, 1), Int(90), 0, 2, Int(12)}));
}

// --- The word limit ---

TEST_F(Recorder, TheWordLimitEndsTheRecordingWithItsMessageAndKeepsWhatWasRecorded) {
  Start();
  // 999999 words are 333333 whole entries, the largest multiple of three below the limit. The next
  // entry makes 1000002 and crosses it.
  j().Entries.assign(999999, 0);
  for (size_t w = 0; w < j().Entries.size(); w += 3) j().Entries[w + 1] = 2, j().Entries[w + 2] = Int(1);
  a->x = 3;
  j().RecordChange(a, nullptr, 2, nullptr);
  EXPECT_FALSE(j().Recording);
  EXPECT_EQ(j().State, jsStopped);
  // The message says that recording stops because the number of recorded lines went over 1000000.
  // The count it speaks of is words, not entries.
  EXPECT_EQ(services.run.lines,
            std::vector<std::string>{"Board/Rec >> 記録行数が1000000を超えたため記録を停止します。"});
  // The entry that crosses the limit is kept, not cut off, so the list ends up longer than the
  // limit.
  EXPECT_GT(j().Entries.size(), 1000000u);
  EXPECT_FALSE(j().Content.empty());
}

// --- Ink and view ---

TEST_F(Recorder, AStrokeIsRecordedAgainstTheBaselineAndMarkedInIt) {
  Start();
  ASSERT_FALSE(j().InkBase.empty());
  TKRDrawDataCache& cache = *ink.GetDrawDataCache(0);
  // Pixel (3, 2) of the 16 wide layer is index 2 * 16 + 3 = 35. The change plane has to mark it as
  // well as the ink plane holding the new value.
  cache.InkPlane()[2 * 16 + 3] = 0xC3;
  cache.changePlane[2 * 16 + 3] = 1;
  j().RecordDrawLayer(cache, {0, 0, 16, 12}, 1, nullptr);  // another page
  j().RecordDrawLayer(cache, {0, 0, 16, 12}, 0, a);        // a part inside drew it
  EXPECT_TRUE(j().Entries.empty());
  j().RecordDrawLayer(cache, {0, 0, 16, 12}, 0, nullptr);
  ASSERT_EQ(j().EntryCount(), 1);
  EXPECT_EQ(j().EntryAt(0).code, Code(50, 1));
  const TRecArrayData& block = *j().Blocks.at(0);
  // The last pair is the one changed pixel as a half-open range, 35 to 36, moved up by 4. Its
  // value is the last byte of the data.
  EXPECT_EQ(block.Ranges, (std::vector<int32_t>{0, 4, 4 + 35, 4 + 36}));
  EXPECT_EQ(block.Data.back(), 0xC3);
  // The mask remembers which pixels the recording touched; RestoreDrawLayer puts back the masked
  // ones.
  EXPECT_EQ(j().InkMask[35], 1);
}

TEST_F(Recorder, AViewChangeSetsTheFlagThatPutsTheStartViewFirst) {
  // The start view is stored as fractions of the 16 x 12 page: 4/16 and 3/12 give 0.25, 12/16 and
  // 9/12 give 0.75. The value word points at the first of four doubles in a row.
  whiteboard.view = {4, 3, 12, 9};
  Start();
  const double view[4] = {0, 0, 1, 1};
  j().RecordView(view, nullptr);
  EXPECT_TRUE(j().HasViewEntries);
  Step(1);
  j().EndRecording();
  ASSERT_GE(j().EntryCount(), 2);
  const JournalEntry first = j().EntryAt(0);
  EXPECT_EQ(first.code, 52);
  const double* start = &j().Doubles.at(ValueIndex(static_cast<JournalValue>(first.value)));
  EXPECT_EQ((std::vector<double>{start[0], start[1], start[2], start[3]}),
            (std::vector<double>{0.25, 0.25, 0.75, 0.75}));
}

// --- Ending a recording ---

TEST_F(Recorder, ARecordingWithoutChangesEndsEmpty) {
  Start();
  Step(50);
  j().EndRecording();
  EXPECT_EQ(j().State, jsEmpty);
  EXPECT_TRUE(j().Entries.empty());
  EXPECT_EQ(j().Content, "");
  // An ended recorder may leave a null slot in the hub's list until the next notice, so both forms
  // are accepted.
  EXPECT_TRUE(hub.ActiveRecorders.empty() || hub.ActiveRecorders[0] == nullptr);
}

TEST_F(Recorder, AnotherFinalPageIsAppendedEvenWithoutChanges) {
  Start();
  // The page is switched without RecordChange, so the end itself has to notice the difference. It
  // appends a wait for the steps passed and then the page, stored by its id and not its index.
  board->pageIndex = 1;
  Step(5);
  j().EndRecording();
  EXPECT_EQ(j().State, jsStopped);
  ASSERT_EQ(j().EntryCount(), 2);
  EXPECT_EQ(j().EntryAt(0).ref, kWaitRef);
  const JournalEntry page = j().EntryAt(1);
  EXPECT_EQ(page.code, 103);
  EXPECT_EQ(j().Doubles.at(ValueIndex(static_cast<JournalValue>(page.value))), board->GetPageId(1));
  EXPECT_FALSE(j().Content.empty());
}

TEST_F(Recorder, TheEndPutsStartValuesFirstAPartMadeMeanwhileStartsInvisible) {
  // The value before the start is 1 and the recorded one 9; the start entry must hold 1. Although
  // x is recorded twice, it gets a single start value.
  a->x = 1;
  Start();
  a->x = 9;
  j().RecordChange(a, nullptr, 2, nullptr);
  j().RecordChange(a, nullptr, 2, nullptr);
  TObj* made = TObj::CreateChild(*board, "New", kindControl, -1);
  made->y = 4;
  Step(1);
  j().RecordChange(made, nullptr, 3, nullptr);
  j().RecordChange(made, nullptr, 4, nullptr);
  j().EndRecording();
  // Start entries have bits 8 to 23 set and a wait of 0, so the code word for x is 0x00FFFF02. The
  // part made during the recording starts with y 4 and, under code 4, an alpha of 0.
  const int32_t any = 0x00FFFF00;
  const Words head(j().Entries.begin(), j().Entries.begin() + 9);
  EXPECT_EQ(head, (Words{0, 2 + any, Int(1), 1, 3 + any, Int(4), 1, 4 + any, Int(0)}));
  EXPECT_EQ(j().State, jsStopped);
}

TEST_F(Recorder, TheEndMakesThePointerPictureOnceAndGivesBackTheMicrophone) {
  whiteboard.recordsPointer = true;
  for (int run = 0; run < 2; ++run) {
    Start();
    j().RecordChange(a, nullptr, 2, nullptr);
    j().EndRecording();
  }
  int32_t pointers = 0;
  // rfind with position 0 is a prefix test, so a second picture with a suffix in its name would be
  // counted too.
  for (const auto& child : rec->children) pointers += child->name.rfind("$Pointer", 0) == 0;
  EXPECT_EQ(pointers, 1);
  TObj* pointer = rec->FindChild("$Pointer");
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(pointer->PageCount(), 5);
  EXPECT_TRUE(pointer->hidden);
  EXPECT_TRUE(pointer->clipToParent);
  EXPECT_EQ(pointer->y, rec->height / 2 + 24);
  EXPECT_EQ(media.log.back(), "release");
}

TEST_F(Recorder, WithoutSoundTheEndTakesTheSoundChildrenOff) {
  TObj* sound = TObj::CreateChild(*rec, "Voice", kindSound, -1);
  // The capture does hand the sound back, yet with recordsSound left false the part must go. It is
  // looked up by name afterwards, and the old pointer is not used again.
  media.captured = {{sound, 120}};
  Start();
  j().RecordChange(a, nullptr, 2, nullptr);
  j().EndRecording();
  EXPECT_EQ(rec->FindChild("Voice"), nullptr);
}

}  // namespace
}  // namespace quillory::recorder_test
