// The journal model: the value encodings and the number rule, the property and given-value encoders
// (run state from the recording run engine), variables whole and by changed elements, the reference
// tables, appending with waits, sound starts and the ink bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "journal/Recobj.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory {
namespace {

constexpr int32_t kOwnVariable = 1 << 20;

TValData* AddVariable(TObj& part, const std::string& name, uint8_t type) {
  auto* value = new TValData();
  value->type = type;
  value->owner = &part;
  part.scriptData.variables.push_back(VariableEntry{name, kOwnVariable, "", OwnedValue(value), nullptr});
  return value;
}

// A board with a recording part "Rec" holding a child "Sound", and parts "A" and "A/B" beside it.
class Journal : public ::testing::Test {
 protected:
  Journal() {
    board = TObj::CreateRoot("Board", kindShell);
    rec = TObj::CreateChild(*board, "Rec", kindRecording, -1);
    sound = TObj::CreateChild(*rec, "Sound", kindSound, -1);
    a = TObj::CreateChild(*board, "A", kindControl, -1);
    b = TObj::CreateChild(*a, "B", kindControl, -1);
    journal = std::make_unique<TRecObjData>(*rec);
  }

  double DoubleOf(JournalValue v) const { return journal->Doubles[ValueIndex(v)]; }
  const TRecArrayData& BlockOf(JournalValue v) const { return *journal->Blocks[ValueIndex(v)]; }
  std::vector<int32_t> IntsOf(const TRecArrayData& block) const {
    std::vector<int32_t> ints(block.Data.size() / 4);
    std::memcpy(ints.data(), block.Data.data(), block.Data.size());
    return ints;
  }

  testing::RecordingServices services;
  std::unique_ptr<TObj> board;
  TObj* rec;
  TObj* sound;
  TObj* a;
  TObj* b;
  std::unique_ptr<TRecObjData> journal;
};

// --- Construction and emptiness ---

TEST_F(Journal, NewJournalStartsEmptyTargetingTheParent) {
  EXPECT_TRUE(journal->IsEmpty());
  EXPECT_EQ(journal->Target, board.get());
  EXPECT_EQ(journal->State, jsEmpty);
  EXPECT_EQ(journal->InkPage, -1);
  EXPECT_EQ(journal->StartPage, -1);
  EXPECT_EQ(journal->StoredDouble3, 1.0);
  EXPECT_EQ(journal->StoredDouble4, 1.0);
  EXPECT_EQ(journal->PlayPointerX, 100000);
  EXPECT_EQ(journal->PlayDrawPage, -1);
  EXPECT_FALSE(journal->Messages.has_value());
  TRecObjData own(*board);
  EXPECT_EQ(own.Target, board.get());
}

TEST_F(Journal, OnlyAWaitEntryCountsAsEmpty) {
  journal->Entries = {kWaitRef, 0, 0};
  EXPECT_TRUE(journal->IsEmpty());
  journal->Entries = {kWaitRef, 0, 5};
  EXPECT_TRUE(journal->IsEmpty());
  journal->Entries = {0, 2, static_cast<int32_t>(IntegerValue(1))};
  EXPECT_FALSE(journal->IsEmpty());
  journal->Entries = {kWaitRef, 0, 5, kWaitRef, 0, 5};
  EXPECT_FALSE(journal->IsEmpty());
}

// --- Appending and waits ---

TEST_F(Journal, WaitsUpTo127StepsRideInTheCodeWord) {
  journal->AppendEntry(0, 2, 127, IntegerValue(3));
  EXPECT_EQ(journal->Entries, (std::vector<int32_t>{0, 127 << 24 | 2, static_cast<int32_t>(IntegerValue(3))}));
  journal->Entries.clear();
  journal->AppendEntry(0, 2, 128, IntegerValue(3));
  EXPECT_EQ(journal->Entries,
            (std::vector<int32_t>{kWaitRef, 0, 128, 0, 2, static_cast<int32_t>(IntegerValue(3))}));
}

TEST_F(Journal, DurationSumsEveryWaitInTenMsSteps) {
  journal->AppendEntry(0, 2, 5, IntegerValue(1));
  journal->AppendEntry(0, static_cast<int32_t>(kVariableEntry), 300, IntegerValue(1));
  journal->Entries.insert(journal->Entries.end(), {kWaitRef, 0, -20});  // a negative wait counts its size
  EXPECT_EQ(journal->GetDurationMs(), (5 + 300 + 20) * 10);
}

TEST_F(Journal, DoubleListGrowsBy1024WhenFull) {
  for (int i = 0; i < 1023; ++i) EXPECT_EQ(journal->AddDouble(i), i);
  EXPECT_EQ(journal->Doubles.size(), 1024u);
  EXPECT_EQ(journal->AddDouble(0.5), 1023);
  EXPECT_EQ(journal->DoubleCount, 1024);
  EXPECT_EQ(journal->Doubles.size(), 2048u);
  EXPECT_EQ(journal->Doubles[1023], 0.5);
  EXPECT_EQ(journal->Doubles[7], 7.0);
}

// --- The value word ---

struct PointCase {
  const char* name;
  int32_t x, y;
  uint32_t word;
};

class PackedPoint : public ::testing::TestWithParam<PointCase> {};

TEST_P(PackedPoint, PacksIntoFifteenBitsEach) {
  const PointCase& c = GetParam();
  const JournalValue v = PackPoint(c.x, c.y);
  EXPECT_EQ(v, c.word);
  EXPECT_GE(v, 0x40000000u);
  EXPECT_EQ(ValueKind(v), jvPoint);
  EXPECT_EQ(PointX(v), c.x);
  EXPECT_EQ(PointY(v), c.y);
}

INSTANTIATE_TEST_SUITE_P(Journal, PackedPoint,
                         ::testing::Values(PointCase{"LeftmostTopmost", -16384, 16383, 0x40007FFFu},
                                           PointCase{"Origin", 0, 0, 0x40000000u | 0x4000u << 15 | 0x4000u},
                                           PointCase{"RightmostLowest", 16383, -16384, 0x7FFF8000u},
                                           PointCase{"Negative", -1, -1, 0x40000000u | 0x3FFFu << 15 | 0x3FFFu}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
  const char* name;
  double value;
  bool integer;
};

class NumberRule : public Journal, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberRule, SmallWholeNumbersRideInTheWord) {
  const NumberCase& c = GetParam();
  TValData* v = AddVariable(*a, "v", vtDouble);
  v->doubles = {c.value};
  const JournalValue word = journal->EncodeVariable(v);
  if (c.integer) {
    EXPECT_EQ(ValueKind(word), jvInteger);
    EXPECT_EQ(ValueInteger(word), static_cast<int32_t>(c.value));
    EXPECT_EQ(journal->DoubleCount, 0);
  } else {
    ASSERT_EQ(ValueKind(word), jvDouble);
    EXPECT_EQ(ValueIndex(word), 0);
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(DoubleOf(word)));
    else
      EXPECT_EQ(DoubleOf(word), c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Journal, NumberRule,
                         ::testing::Values(NumberCase{"Zero", 0, true}, NumberCase{"Max", 65535, true},
                                           NumberCase{"Min", -65535, true}, NumberCase{"JustAbove", 65536, false},
                                           NumberCase{"JustBelow", -65536, false}, NumberCase{"Half", 0.5, false},
                                           NumberCase{"Huge", 1e300, false}, NumberCase{"NaN", NAN, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Journal, IntegerWordHoldsTheNumberPlus0x10000) {
  EXPECT_EQ(IntegerValue(5), 0x01010005u);
  EXPECT_EQ(IntegerValue(-65535), 0x01000001u);
  EXPECT_EQ(IntegerValue(65535), 0x0101FFFFu);
}

// --- Variables ---

TEST_F(Journal, SingleElementVariablesGiveTheirValue) {
  TValData* i = AddVariable(*a, "i", vtInt);
  i->ints = {70000};
  TValData* s = AddVariable(*a, "s", vtString);
  s->texts = {"hello"};
  TValData* u = AddVariable(*a, "u", vtUntyped);
  const JournalValue iv = journal->EncodeVariable(i);
  EXPECT_EQ(ValueKind(iv), jvDouble);
  EXPECT_EQ(DoubleOf(iv), 70000);
  const JournalValue sv = journal->EncodeVariable(s);
  EXPECT_EQ(ValueKind(sv), jvString);
  EXPECT_EQ(journal->Strings[ValueIndex(sv)], "hello");
  EXPECT_EQ(journal->EncodeVariable(u), IntegerValue(0));
}

TEST_F(Journal, ArrayVariablesBecomeWholeBlocksOfTheirType) {
  TValData* i = AddVariable(*a, "i", vtInt);
  i->elementCount = 3;
  i->ints = {1, -2, 3};
  TValData* d = AddVariable(*a, "d", vtDouble);
  d->elementCount = 2;
  d->doubles = {0.25, 8};
  TValData* s = AddVariable(*a, "s", vtString);
  s->elementCount = 2;
  s->texts = {"x", "y"};
  TValData* u = AddVariable(*a, "u", vtUntyped);
  u->elementCount = 4;

  const TRecArrayData& ib = BlockOf(journal->EncodeVariable(i));
  EXPECT_EQ(ib.Type, btInts);
  EXPECT_EQ(ib.Ranges, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(IntsOf(ib), (std::vector<int32_t>{1, -2, 3}));
  const JournalValue dv = journal->EncodeVariable(d);
  EXPECT_EQ(dv, MakeValue(jvBlock, 1));
  EXPECT_EQ(BlockOf(dv).Type, btDoubles);
  EXPECT_EQ(BlockOf(dv).Data.size(), 16u);
  const TRecArrayData& sb = BlockOf(journal->EncodeVariable(s));
  EXPECT_EQ(sb.Type, btStrings);
  EXPECT_EQ(sb.StringData, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(journal->EncodeVariable(u), IntegerValue(0));
  EXPECT_EQ(journal->Blocks.size(), 3u);
}

TEST_F(Journal, ChangedElementsKeepOnlyTheFlaggedRuns) {
  TValData* i = AddVariable(*a, "i", vtInt);
  i->elementCount = 5;
  i->ints = {10, 11, 12, 13, 14};
  i->pendingMarks = std::vector<uint8_t>{0, 1, 1, 0, 1};
  const TRecArrayData& block = BlockOf(journal->EncodeChangedElements(i));
  EXPECT_EQ(block.Type, btInts);
  EXPECT_EQ(block.Ranges, (std::vector<int32_t>{1, 3, 4, 5}));
  EXPECT_EQ(IntsOf(block), (std::vector<int32_t>{11, 12, 14}));

  TValData* d = AddVariable(*a, "d", vtDouble);
  d->elementCount = 3;
  d->doubles = {1, 2, 3};
  d->pendingMarks = std::vector<uint8_t>{1, 0, 0};
  const TRecArrayData& db = BlockOf(journal->EncodeChangedElements(d));
  EXPECT_EQ(db.Type, btDoubles);
  EXPECT_EQ(db.Ranges, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(db.Data.size(), 8u);

  TValData* s = AddVariable(*a, "s", vtString);
  s->elementCount = 3;
  s->texts = {"p", "q", "r"};
  s->pendingMarks = std::vector<uint8_t>{0, 0, 1};
  const TRecArrayData& sb = BlockOf(journal->EncodeChangedElements(s));
  EXPECT_EQ(sb.Type, btStrings);
  EXPECT_EQ(sb.StringData, (std::vector<std::string>{"r"}));
}

TEST_F(Journal, NothingChangedRecordsNothing) {
  TValData* i = AddVariable(*a, "i", vtInt);
  i->elementCount = 3;
  i->ints = {1, 2, 3};
  i->pendingMarks = std::vector<uint8_t>{0, 0, 0};
  EXPECT_EQ(journal->EncodeChangedElements(i), 0u);
  TValData* u = AddVariable(*a, "u", vtUntyped);
  u->elementCount = 2;
  u->pendingMarks = std::vector<uint8_t>{1, 1};
  EXPECT_EQ(journal->EncodeChangedElements(u), 0u);
  EXPECT_TRUE(journal->Blocks.empty());

  TValData* one = AddVariable(*a, "one", vtDouble);
  one->doubles = {4};
  one->pendingMarks = std::vector<uint8_t>{0};
  EXPECT_EQ(journal->EncodeChangedElements(one), 0u);
  (*one->pendingMarks)[0] = 1;
  EXPECT_EQ(journal->EncodeChangedElements(one), IntegerValue(4));
}

// --- References ---

TEST_F(Journal, PartReferencesAreRelativeToTheTargetOrTheRecordingPart) {
  EXPECT_EQ(journal->GetPartRefId(b), 0);
  EXPECT_EQ(journal->GetPartRefId(sound), 1);
  EXPECT_EQ(journal->GetPartRefId(board.get()), 2);
  EXPECT_EQ(journal->GetPartRefId(b), 0);
  ASSERT_EQ(journal->PartRefs.size(), 3u);
  EXPECT_EQ(journal->PartRefs[0].path, "A/B");
  EXPECT_EQ(journal->PartRefs[1].path, "+/Sound");
  EXPECT_EQ(journal->PartRefs[2].path, "");
}

TEST_F(Journal, ChildOfTheRecordingPartResolvesAfterTheRecordingPartMoved) {
  journal->PartRefs = {{"+/Sound", nullptr}, {"A/B", nullptr}};
  journal->Target = a;  // as when the recording part now sits under another parent
  EXPECT_EQ(journal->ResolvePartRef(0), sound);
  EXPECT_EQ(journal->ResolvePartRef(1), nullptr);
  EXPECT_EQ(journal->ResolvePartRef(2), nullptr);
  EXPECT_EQ(journal->ResolvePartRef(-1), nullptr);
}

TEST_F(Journal, AMissIsTriedAgainLater) {
  journal->PartRefs = {{"A/C", nullptr}};
  EXPECT_EQ(journal->ResolvePartRef(0), nullptr);
  TObj* c = TObj::CreateChild(*a, "C", kindControl, -1);
  EXPECT_EQ(journal->ResolvePartRef(0), c);
  EXPECT_EQ(journal->PartRefs[0].part, c);
}

TEST_F(Journal, VariableReferencesWithAndWithoutPath) {
  TValData* onB = AddVariable(*b, "speed", vtDouble);
  TValData* onBoard = AddVariable(*board, "total", vtInt);
  TValData* onSound = AddVariable(*sound, "vol", vtInt);
  EXPECT_EQ(journal->GetVariableRefId(onB), 0);
  EXPECT_EQ(journal->GetVariableRefId(onSound), 1);
  EXPECT_EQ(journal->GetVariableRefId(onB), 0);
  EXPECT_EQ(journal->VarRefs[0].path, "A/B/speed");
  EXPECT_EQ(journal->VarRefs[1].path, "+/Sound/vol");

  journal->VarRefs = {{"A/B/speed", nullptr}, {"total", nullptr}, {"+/Sound/vol", nullptr},
                      {"A/B/Speed", nullptr}, {"/total", nullptr}};
  EXPECT_EQ(journal->ResolveVariableRef(0), onB);
  EXPECT_EQ(journal->ResolveVariableRef(1), onBoard);  // no "/": the recording part's parent
  EXPECT_EQ(journal->ResolveVariableRef(2), onSound);
  EXPECT_EQ(journal->ResolveVariableRef(3), nullptr);  // names compare case-sensitively
  EXPECT_EQ(journal->ResolveVariableRef(4), onBoard);  // "" is the target itself
  EXPECT_EQ(journal->ResolveVariableRef(5), nullptr);
  EXPECT_EQ(TRecObjData::FindVariable(nullptr, "total"), nullptr);
}

TEST_F(Journal, RetargetToCopiesFollowsTheLatestCopy) {
  TValData* speed = AddVariable(*b, "speed", vtDouble);
  TValData* only = AddVariable(*a, "only", vtDouble);
  journal->GetPartRefId(b);
  journal->GetVariableRefId(speed);
  journal->GetVariableRefId(only);
  journal->PartRefs.push_back({"A", nullptr});  // unresolved rows stay as they are
  TObj* copy = TObj::CreateChild(*board, "B2", kindControl, -1);
  TValData* copySpeed = AddVariable(*copy, "speed", vtDouble);
  b->lastCopy = copy;
  TObj* aCopy = TObj::CreateChild(*board, "A2", kindControl, -1);
  a->lastCopy = aCopy;  // a copy without the variable keeps the row

  journal->RetargetToCopies();
  EXPECT_EQ(journal->PartRefs[0].path, "B2");
  EXPECT_EQ(journal->PartRefs[0].part, copy);
  EXPECT_EQ(journal->PartRefs[1].path, "A");
  EXPECT_EQ(journal->PartRefs[1].part, nullptr);
  EXPECT_EQ(journal->VarRefs[0].path, "B2/speed");
  EXPECT_EQ(journal->VarRefs[0].var, copySpeed);
  EXPECT_EQ(journal->VarRefs[1].path, "A/only");
  EXPECT_EQ(journal->VarRefs[1].var, only);
}

TEST_F(Journal, CollectPartPathsWalksDepthFirst) {
  std::vector<PartRef> list;
  TRecObjData::CollectPartPaths(list, "", a);
  TObj::CreateChild(*b, "D", kindControl, -1);
  list.clear();
  TRecObjData::CollectPartPaths(list, "", board.get());
  std::vector<std::string> paths;
  for (const PartRef& row : list) paths.push_back(row.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"", "A/", "A/B/", "A/B/D/", "Rec/", "Rec/Sound/"}));
  EXPECT_EQ(list[2].part, b);
}

}  // namespace
}  // namespace quillory
