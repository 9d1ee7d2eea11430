// The journal model: the value encodings and the number rule, the property and given-value encoders
// (run state from the recording run engine), variables whole and by changed elements, the reference
// tables, appending with waits, sound starts and the ink bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "journal/Recobj.h"
#include "journal/tests/Ownvariable.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::recobj_test {
namespace {

using testing::AddOwnVariable;

// A board with a recording part "Rec" holding a child "Sound", and parts "A" and "A/B" beside it.
class Journal : public ::testing::Test {
 protected:
  // The recording part has the board as its parent, so the board is the journal's target, while
  // Sound hangs below the recording part itself. Members are built in declaration order and
  // destroyed in reverse: services exists before these parts are created, and the journal goes
  // before the tree that it points into.
  Journal() {
    board = TObj::CreateRoot("Board", kindShell);
    rec = TObj::CreateChild(*board, "Rec", kindRecording, -1);
    sound = TObj::CreateChild(*rec, "Sound", kindSound, -1);
    a = TObj::CreateChild(*board, "A", kindControl, -1);
    b = TObj::CreateChild(*a, "B", kindControl, -1);
    journal = std::make_unique<TRecObjData>(*rec);
  }

  // The kind of the word isn't checked here, so a caller must know that it holds an index into
  // Doubles. An integer word passed by mistake would read at an unrelated index.
  double DoubleOf(JournalValue v) const { return journal->Doubles[ValueIndex(v)]; }
  // Blocks holds pointers, so the returned reference stays good when later encodings make the list
  // grow.
  const TRecArrayData& BlockOf(JournalValue v) const { return *journal->Blocks[ValueIndex(v)]; }
  // Block data is a plain byte buffer, so the numbers are copied out instead of read through a
  // cast pointer. The byte count must be a multiple of 4: the vector is sized by whole numbers,
  // but the copy takes the full byte count.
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
  // The board is a root and has no parent to aim at, so a journal made on it targets the part
  // itself.
  TRecObjData own(*board);
  EXPECT_EQ(own.Target, board.get());
}

// An entry is three numbers: a reference, a code word and a value. A lone wait counts as empty
// whatever its length, but two waits in a row already count as content, so emptiness is not the
// same as having no part or variable entries.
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
  // The wait sits in the top byte of the code word. 127 is the largest that leaves the sign bit of
  // the 32-bit number clear (127 << 24 is 0x7F000000). One step more moves the whole wait into an
  // entry of its own in front, and the code word then carries no wait.
  journal->AppendEntry(0, 2, 127, IntegerValue(3));
  EXPECT_EQ(journal->Entries,
            (std::vector<int32_t>{0, 127 << 24 | 2, static_cast<int32_t>(IntegerValue(3))}));
  journal->Entries.clear();
  journal->AppendEntry(0, 2, 128, IntegerValue(3));
  EXPECT_EQ(journal->Entries,
            (std::vector<int32_t>{kWaitRef, 0, 128, 0, 2, static_cast<int32_t>(IntegerValue(3))}));
}

// The first wait of 5 rides in its code word, and the 300 is too long for that and becomes a
// separate wait entry. The sum has to take in both forms: 5 + 300 + 20 is 325 steps, or 3250 ms.
TEST_F(Journal, DurationSumsEveryWaitInTenMsSteps) {
  journal->AppendEntry(0, 2, 5, IntegerValue(1));
  journal->AppendEntry(0, static_cast<int32_t>(kVariableEntry), 300, IntegerValue(1));
  journal->Entries.insert(journal->Entries.end(), {kWaitRef, 0, -20});  // a negative wait counts its size
  EXPECT_EQ(journal->GetDurationMs(), (5 + 300 + 20) * 10);
}

// The size of Doubles is the room made so far and DoubleCount is how much of it is used. 1023
// values fit in the first 1024 slots. The next one lands at index 1023, and filling that last slot
// already brings the second 1024. Values written before the growth must survive it.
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

// A point has bit 30 set, x + 0x4000 in bits 15 to 29 and y + 0x4000 in bits 0 to 14. The offset
// makes both halves non-negative: x = -16384 becomes 0 and y = 16383 becomes 0x7FFF, which gives
// 0x40007FFF. Each coordinate can therefore run from -16384 to 16383.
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
                                           PointCase{"Negative", -1, -1,
                                                     0x40000000u | 0x3FFFu << 15 | 0x3FFFu}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
  const char* name;
  double value;
  bool integer;
};

class NumberRule : public Journal, public ::testing::WithParamInterface<NumberCase> {};

// A whole number from -65535 to 65535 is stored in the word itself; anything else goes to Doubles
// and the word holds its index. The cases sit on both sides of each limit, and 0.5 shows that a
// small number with a fraction also needs the list.
TEST_P(NumberRule, SmallWholeNumbersRideInTheWord) {
  const NumberCase& c = GetParam();
  TValData* v = AddOwnVariable(*a, "v", vtDouble);
  v->doubles = {c.value};
  const JournalValue word = journal->EncodeVariable(v);
  if (c.integer) {
    EXPECT_EQ(ValueKind(word), jvInteger);
    EXPECT_EQ(ValueInteger(word), static_cast<int32_t>(c.value));
    // The count must stay 0, which shows that the number was not put into the list as well as into
    // the word.
    EXPECT_EQ(journal->DoubleCount, 0);
  } else {
    ASSERT_EQ(ValueKind(word), jvDouble);
    EXPECT_EQ(ValueIndex(word), 0);
    // NaN compares unequal to itself, so the equality check below would fail even for a correctly
    // stored NaN.
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(DoubleOf(word)));
    else
      EXPECT_EQ(DoubleOf(word), c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Journal, NumberRule,
                         ::testing::Values(NumberCase{"Zero", 0, true}, NumberCase{"Max", 65535, true},
                                           NumberCase{"Min", -65535, true},
                                           NumberCase{"JustAbove", 65536, false},
                                           NumberCase{"JustBelow", -65536, false},
                                           NumberCase{"Half", 0.5, false}, NumberCase{"Huge", 1e300, false},
                                           NumberCase{"NaN", NAN, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The top byte is the kind, 1, and the number sits below it with 0x10000 added. The offset keeps
// that part positive over the whole range, so a negative number can't spill into the kind byte:
// -65535 becomes 0x00001 and 65535 becomes 0x1FFFF.
TEST_F(Journal, IntegerWordHoldsTheNumberPlus0x10000) {
  EXPECT_EQ(IntegerValue(5), 0x01010005u);
  EXPECT_EQ(IntegerValue(-65535), 0x01000001u);
  EXPECT_EQ(IntegerValue(65535), 0x0101FFFFu);
}

// --- Variables ---

TEST_F(Journal, SingleElementVariablesGiveTheirValue) {
  TValData* i = AddOwnVariable(*a, "i", vtInt);
  // 70000 is past the 65535 limit, so even a variable of integer type ends up in the double list.
  i->ints = {70000};
  TValData* s = AddOwnVariable(*a, "s", vtString);
  s->texts = {"hello"};
  TValData* u = AddOwnVariable(*a, "u", vtUntyped);
  const JournalValue iv = journal->EncodeVariable(i);
  EXPECT_EQ(ValueKind(iv), jvDouble);
  EXPECT_EQ(DoubleOf(iv), 70000);
  const JournalValue sv = journal->EncodeVariable(s);
  EXPECT_EQ(ValueKind(sv), jvString);
  EXPECT_EQ(journal->Strings[ValueIndex(sv)], "hello");
  EXPECT_EQ(journal->EncodeVariable(u), IntegerValue(0));
}

// A whole array gives one range pair, first element and end, with the end not included: three
// elements are {0, 3}. Numbers go into Data as raw bytes, so two doubles take 16, while texts go
// into StringData. The untyped array adds no block and encodes as integer 0, which is why four
// variables leave three blocks.
TEST_F(Journal, ArrayVariablesBecomeWholeBlocksOfTheirType) {
  TValData* i = AddOwnVariable(*a, "i", vtInt);
  i->elementCount = 3;
  i->ints = {1, -2, 3};
  TValData* d = AddOwnVariable(*a, "d", vtDouble);
  d->elementCount = 2;
  d->doubles = {0.25, 8};
  TValData* s = AddOwnVariable(*a, "s", vtString);
  s->elementCount = 2;
  s->texts = {"x", "y"};
  TValData* u = AddOwnVariable(*a, "u", vtUntyped);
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

// Each run of set marks becomes a pair of first element and end in Ranges, and the elements of all
// runs follow one another in the data without gaps. Marks 0 1 1 0 1 give the runs 1 to 3 and 4 to
// 5, so the values kept are 11, 12 and 14. A reader has to walk the ranges to know which element a
// value belongs to.
TEST_F(Journal, ChangedElementsKeepOnlyTheFlaggedRuns) {
  TValData* i = AddOwnVariable(*a, "i", vtInt);
  i->elementCount = 5;
  i->ints = {10, 11, 12, 13, 14};
  i->pendingMarks = std::vector<uint8_t>{0, 1, 1, 0, 1};
  const TRecArrayData& block = BlockOf(journal->EncodeChangedElements(i));
  EXPECT_EQ(block.Type, btInts);
  EXPECT_EQ(block.Ranges, (std::vector<int32_t>{1, 3, 4, 5}));
  EXPECT_EQ(IntsOf(block), (std::vector<int32_t>{11, 12, 14}));

  TValData* d = AddOwnVariable(*a, "d", vtDouble);
  d->elementCount = 3;
  d->doubles = {1, 2, 3};
  d->pendingMarks = std::vector<uint8_t>{1, 0, 0};
  const TRecArrayData& db = BlockOf(journal->EncodeChangedElements(d));
  EXPECT_EQ(db.Type, btDoubles);
  EXPECT_EQ(db.Ranges, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(db.Data.size(), 8u);

  TValData* s = AddOwnVariable(*a, "s", vtString);
  s->elementCount = 3;
  s->texts = {"p", "q", "r"};
  s->pendingMarks = std::vector<uint8_t>{0, 0, 1};
  const TRecArrayData& sb = BlockOf(journal->EncodeChangedElements(s));
  EXPECT_EQ(sb.Type, btStrings);
  EXPECT_EQ(sb.StringData, (std::vector<std::string>{"r"}));
}

// The word 0 means that there is nothing to record. It can't be mistaken for a recorded zero,
// because IntegerValue(0) is 0x01010000. An untyped array gives 0 even with its marks set, as it
// has no values to keep.
TEST_F(Journal, NothingChangedRecordsNothing) {
  TValData* i = AddOwnVariable(*a, "i", vtInt);
  i->elementCount = 3;
  i->ints = {1, 2, 3};
  i->pendingMarks = std::vector<uint8_t>{0, 0, 0};
  EXPECT_EQ(journal->EncodeChangedElements(i), 0u);
  TValData* u = AddOwnVariable(*a, "u", vtUntyped);
  u->elementCount = 2;
  u->pendingMarks = std::vector<uint8_t>{1, 1};
  EXPECT_EQ(journal->EncodeChangedElements(u), 0u);
  EXPECT_TRUE(journal->Blocks.empty());

  // A single-element variable follows its mark too, but once marked it is given as a plain value
  // and not as a block of one element.
  TValData* one = AddOwnVariable(*a, "one", vtDouble);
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
  // The rows carry no part pointer, so both have to be looked up by path.
  journal->PartRefs = {{"+/Sound", nullptr}, {"A/B", nullptr}};
  journal->Target = a;  // as when the recording part now sits under another parent
  EXPECT_EQ(journal->ResolvePartRef(0), sound);
  // The search now starts at A, which has no child called A, so the row misses. The "+/" row above
  // does not depend on the target and still finds its part. Numbers outside the list, below or
  // above, give null as well.
  EXPECT_EQ(journal->ResolvePartRef(1), nullptr);
  EXPECT_EQ(journal->ResolvePartRef(2), nullptr);
  EXPECT_EQ(journal->ResolvePartRef(-1), nullptr);
}

// A failed lookup must leave the row open, since the part may be created later. Once it is found,
// the pointer is kept in the row.
TEST_F(Journal, AMissIsTriedAgainLater) {
  journal->PartRefs = {{"A/C", nullptr}};
  EXPECT_EQ(journal->ResolvePartRef(0), nullptr);
  TObj* c = TObj::CreateChild(*a, "C", kindControl, -1);
  EXPECT_EQ(journal->ResolvePartRef(0), c);
  EXPECT_EQ(journal->PartRefs[0].part, c);
}

TEST_F(Journal, VariableReferencesWithAndWithoutPath) {
  TValData* onB = AddOwnVariable(*b, "speed", vtDouble);
  TValData* onBoard = AddOwnVariable(*board, "total", vtInt);
  TValData* onSound = AddOwnVariable(*sound, "vol", vtInt);
  EXPECT_EQ(journal->GetVariableRefId(onB), 0);
  EXPECT_EQ(journal->GetVariableRefId(onSound), 1);
  EXPECT_EQ(journal->GetVariableRefId(onB), 0);
  EXPECT_EQ(journal->VarRefs[0].path, "A/B/speed");
  EXPECT_EQ(journal->VarRefs[1].path, "+/Sound/vol");

  // The rows are replaced by ones without a variable pointer, so each lookup has to work from the
  // text: the name after the last "/" and the part path in front of it.
  journal->VarRefs = {{"A/B/speed", nullptr},
                      {"total", nullptr},
                      {"+/Sound/vol", nullptr},
                      {"A/B/Speed", nullptr},
                      {"/total", nullptr}};
  EXPECT_EQ(journal->ResolveVariableRef(0), onB);
  EXPECT_EQ(journal->ResolveVariableRef(1), onBoard);  // no "/": the recording part's parent
  EXPECT_EQ(journal->ResolveVariableRef(2), onSound);
  EXPECT_EQ(journal->ResolveVariableRef(3), nullptr);  // names compare case-sensitively
  EXPECT_EQ(journal->ResolveVariableRef(4), onBoard);  // "" is the target itself
  EXPECT_EQ(journal->ResolveVariableRef(5), nullptr);
  EXPECT_EQ(TRecObjData::FindVariable(nullptr, "total"), nullptr);
}

// Retargeting starts from the pointer in a row, not from its path. A part row moves to the part's
// lastCopy; a variable row moves to the variable of the same name on its owner's lastCopy. The
// path is then rebuilt, so "A/B" becomes "B2" because the copy sits directly under the board.
TEST_F(Journal, RetargetToCopiesFollowsTheLatestCopy) {
  TValData* speed = AddOwnVariable(*b, "speed", vtDouble);
  TValData* only = AddOwnVariable(*a, "only", vtDouble);
  // These calls are made for the rows they add; the numbers they return don't matter here.
  journal->GetPartRefId(b);
  journal->GetVariableRefId(speed);
  journal->GetVariableRefId(only);
  journal->PartRefs.push_back({"A", nullptr});  // unresolved rows stay as they are
  TObj* copy = TObj::CreateChild(*board, "B2", kindControl, -1);
  TValData* copySpeed = AddOwnVariable(*copy, "speed", vtDouble);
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

// A part comes before its children, and its path ends with "/", unlike the paths in PartRefs. The
// starting part takes the path passed in, here the empty one. A is listed before Rec although Rec
// was created first, so the order of siblings is not that of creation.
TEST_F(Journal, CollectPartPathsWalksDepthFirst) {
  std::vector<PartRef> list;
  TRecObjData::CollectPartPaths(list, "", a);
  TObj::CreateChild(*b, "D", kindControl, -1);
  // The rows of the first walk are dropped, so the expected list holds the second walk alone,
  // which includes the new part D.
  list.clear();
  TRecObjData::CollectPartPaths(list, "", board.get());
  std::vector<std::string> paths;
  for (const PartRef& row : list) paths.push_back(row.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"", "A/", "A/B/", "A/B/D/", "Rec/", "Rec/Sound/"}));
  EXPECT_EQ(list[2].part, b);
}

// --- The property and given-value encoders ---

// What a value word stands for: its kind, its numbers (kind 1, 2 and the groups 5-8) or its text.
struct Decoded {
  uint32_t kind = 0;
  std::vector<double> numbers;
  std::string text;
  // The numbers are compared exactly, with no tolerance, so an expected value has to be the very
  // double that the encoder produces.
  bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  out << "kind " << d.kind << " [";
  for (double n : d.numbers) out << n << " ";
  return out << "] \"" << d.text << "\"";
}

// Int and Dbl with the same number are not equal, because their kinds differ. That lets a case
// tell whether a number was put in the word or in the double list.
Decoded Int(double n) { return {jvInteger, {n}, ""}; }
Decoded Dbl(double n) { return {jvDouble, {n}, ""}; }
Decoded Txt(const std::string& t) { return {jvString, {}, t}; }
Decoded Group(uint32_t kind, std::vector<double> n) { return {kind, std::move(n), ""}; }

// A part "Item12" on page 0 of the board with distinctive properties, the board's page 0 with ID 7
// and its own three pages with IDs 101-103.
class Encoders : public Journal {
 protected:
  Encoders() {
    // A page text starts with the ID, then a tab, then the name. The ID is read from the text, so
    // RebuildPageIds has to follow a change to it, here and for the part's own pages below.
    board->pages[0].text = "7\tb0";
    board->RebuildPageIds();
    board->anim.targetPage = 0;
    // The 12 at the end of the name is what the name number property gives back.
    p = TObj::CreateChild(*board, "Item12", kindControl, -1);
    p->InsertPage(1, "p1", -1);
    p->InsertPage(2, "p2", -1);
    for (int i = 0; i < 3; ++i) p->pages[i].text = std::to_string(101 + i) + "\tp" + std::to_string(i);
    p->RebuildPageIds();
    p->pagePos = 2.5;
    p->pageIndex = 2;
    // Width and height properties are the size times the scale: 40 * 2 is 80 and 30 * 0.5 is 15.
    // The scales are chosen so that one result of the scale properties is whole and goes into the
    // word, and the other has a fraction and goes to the list.
    p->x = 12;
    p->y = -7;
    p->alpha = 200;
    p->angle = 0.5;
    p->scaleX = 2;
    p->scaleY = 0.5;
    p->width = 40;
    p->height = 30;
    p->text = "hello";
    p->anim.transitionTarget = 1.75;
    // The two bytes are given as one number, mouse modes above drag flags, which makes 0x1234.
    p->anim.mouseModes = 0x12;
    p->anim.dragFlags = 0x34;
    p->anim.mouseJumpPage = 3;
    p->anim.dispAnim = 1;
    p->anim.loopAnim = 1;
    p->anim.targetPage = 1;
    p->anim.runFlags = 0x40;
    // This is the part's own placement on page 0 of the board. Its values differ from the part's
    // current ones and from those in other, so an encoder that reads the wrong source gives a
    // visibly wrong number.
    Placement* here = p->GetPlacement(0);
    here->pagePos = 1.5;
    here->x = 3;
    here->y = 4;
    here->alpha = 99;
    here->angle = 0.25;
    here->scaleX = 3;
    here->scaleY = 0.25;
    here->targetPage = 2;
    other.pagePos = 2;
    other.x = -5;
    other.y = 6;
    other.alpha = 17;
    other.angle = 1.5;
    other.scaleX = 0.5;
    other.scaleY = 4;
    other.targetPage = 1;
    services.run.pointer = {p, 3, p};
    services.run.pointerPos = {5, 6};
    // A key text counts for the part stored beside it. The third belongs to A, so asking Item12
    // for its key-up text gives an empty one.
    services.run.keys[0] = {p, "down"};
    services.run.keys[1] = {p, "press"};
    services.run.keys[2] = {a, "up"};
    services.run.stepCounter = 4242;
    services.run.timeValue = 123456;
    services.run.dateValue = 20261214;
    services.run.speedValue = 150;
    services.run.pagePlayback = {2, 5};
    services.run.active = p;
  }

  // For the group kinds, the index in the word is that of the first of several consecutive
  // doubles, and the kind alone tells how many there are. Kinds that aren't handled here, such as
  // blocks, come back without content, so tests on them look at the block itself.
  Decoded Decode(JournalValue v) const {
    const uint32_t kind = ValueKind(v);
    const int32_t i = ValueIndex(v);
    auto doubles = [&](int n) {
      return Group(kind, std::vector<double>(journal->Doubles.begin() + i, journal->Doubles.begin() + i + n));
    };
    switch (kind) {
      case jvInteger:
        return Int(ValueInteger(v));
      case jvDouble:
        return Dbl(journal->Doubles[i]);
      case jvString:
        return Txt(journal->Strings[i]);
      case jvView:
        return doubles(4);
      case jvPlacement:
        return doubles(3);
      case jvTwoDoubles:
        return doubles(2);
      case jvFiveDoubles:
        return doubles(5);
      default:
        return {kind, {}, ""};
    }
  }

  testing::ManualClock clock;
  TObj* p;
  Placement other;
};

struct PropertyCase {
  const char* name;
  uint8_t code;
  bool running;
  Decoded expected;
};

class PropertyEncoder : public Encoders, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(PropertyEncoder, GivesThePartsValueForTheCode) {
  const PropertyCase& c = GetParam();
  services.run.running = c.running;
  EXPECT_EQ(Decode(journal->EncodeProperty(p, c.code, &other)), c.expected);
}

// Codes 121 to 129 give three numbers: the value from the part's own placement, the ID of the
// board's page (7) and the value from other. For width that is 40 * 3 = 120 and 40 * 0.5 = 20. In
// code 103 the page index is replaced by the page's ID and the fraction is kept: position 2.5 is
// on the page with ID 103, so it gives 103.5. Where mouse cases come in pairs, the stopped one
// expects 0 although the run state still holds the pointer.
INSTANTIATE_TEST_SUITE_P(
    Journal, PropertyEncoder,
    ::testing::Values(
        PropertyCase{"PagePos", 1, false, Dbl(2.5)}, PropertyCase{"PagePos1", 111, false, Dbl(2.5)},
        PropertyCase{"X", 2, false, Int(12)}, PropertyCase{"X1", 112, false, Int(12)},
        PropertyCase{"Y", 3, false, Int(-7)}, PropertyCase{"Y1", 113, false, Int(-7)},
        PropertyCase{"Alpha", 4, false, Int(200)}, PropertyCase{"Alpha1", 114, false, Int(200)},
        PropertyCase{"Angle", 5, false, Dbl(0.5)}, PropertyCase{"Angle1", 115, false, Dbl(0.5)},
        PropertyCase{"ScaleX", 6, false, Int(2)}, PropertyCase{"ScaleY", 8, false, Dbl(0.5)},
        PropertyCase{"Width", 7, false, Int(80)}, PropertyCase{"Height", 9, false, Int(15)},
        PropertyCase{"Text", 10, false, Txt("hello")}, PropertyCase{"PageCount", 11, false, Int(3)},
        PropertyCase{"NameNumber", 13, false, Int(12)}, PropertyCase{"DataOfOtherKind", 14, false, Int(0)},
        PropertyCase{"PageName", 15, false, Txt("p2")}, PropertyCase{"RecPageName", 102, false, Txt("p2")},
        PropertyCase{"MouseDownRunning", 16, true, Int(3)},
        PropertyCase{"MouseDownStopped", 16, false, Int(0)}, PropertyCase{"MouseClick", 17, false, Int(1)},
        PropertyCase{"MouseSelectRunning", 18, true, Int(1)},
        PropertyCase{"MouseSelectStopped", 18, false, Int(0)},
        PropertyCase{"MouseDragRunning", 19, true, Int(1)},
        PropertyCase{"MouseDragStopped", 19, false, Int(0)}, PropertyCase{"KeyDown", 20, true, Txt("down")},
        PropertyCase{"KeyPress", 21, true, Txt("press")},
        PropertyCase{"KeyUpOfAnotherPart", 22, true, Txt("")},
        PropertyCase{"MouseOverRunning", 23, true, Int(1)},
        PropertyCase{"MouseOverStopped", 23, false, Int(0)}, PropertyCase{"MouseX", 24, true, Int(5)},
        PropertyCase{"MouseYNegated", 25, true, Int(-6)}, PropertyCase{"SimStartRunning", 26, true, Int(1)},
        PropertyCase{"SimStartStopped", 26, false, Int(0)},
        PropertyCase{"SimTimeRunning", 27, true, Int(4242)},
        PropertyCase{"SimTimeStopped", 27, false, Int(0)},
        PropertyCase{"NowTimeRunning", 28, true, Dbl(123456)},
        PropertyCase{"NowDateRunning", 29, true, Dbl(20261214)}, PropertyCase{"Goto", 38, false, Dbl(1.75)},
        PropertyCase{"Click", 51, false, Int(2)}, PropertyCase{"RunOrStopStopped", 54, false, Txt("0,2,5")},
        PropertyCase{"MouseActionAndDrag", 96, false, Int(0x1234)},
        PropertyCase{"AnimEffectData", 97, false, Dbl(0x40000)},
        PropertyCase{"AnimJumpPageNo", 98, false, Int(3)}, PropertyCase{"AnimFlags", 99, false, Int(10)},
        PropertyCase{"PageUid_", 103, false, Dbl(103.5)}, PropertyCase{"EffectiveScaleX", 116, false, Int(2)},
        PropertyCase{"EffectiveWidth", 117, false, Int(80)},
        PropertyCase{"EffectiveScaleY", 118, false, Dbl(0.5)},
        PropertyCase{"EffectiveHeight", 119, false, Int(15)},
        PropertyCase{"PagePos2", 121, false, Group(jvPlacement, {1.5, 7, 2})},
        PropertyCase{"X2", 122, false, Group(jvPlacement, {3, 7, -5})},
        PropertyCase{"Y2", 123, false, Group(jvPlacement, {4, 7, 6})},
        PropertyCase{"Alpha2", 124, false, Group(jvPlacement, {99, 7, 17})},
        PropertyCase{"Angle2", 125, false, Group(jvPlacement, {0.25, 7, 1.5})},
        PropertyCase{"ScaleX2", 126, false, Group(jvPlacement, {3, 7, 0.5})},
        PropertyCase{"Width2", 127, false, Group(jvPlacement, {120, 7, 20})},
        PropertyCase{"ScaleY2", 128, false, Group(jvPlacement, {0.25, 7, 4})},
        PropertyCase{"Height2", 129, false, Group(jvPlacement, {7.5, 7, 120})},
        PropertyCase{"PageUid", 131, false, Group(jvTwoDoubles, {103.5, 102})},
        PropertyCase{"PageAndTarget", 132, false, Group(jvTwoDoubles, {2.5, 1})},
        PropertyCase{"PagesOfBothPlacements", 133, false, Group(jvFiveDoubles, {2, 7, 1.5, 2, 1})},
        PropertyCase{"SimSpeed", 150, false, Int(150)}, PropertyCase{"Unknown", 200, false, Int(0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Encoders, PlayingPageRunsAndNowTimeComesFromTheWallClock) {
  p->anim.playing = 1;
  EXPECT_EQ(Decode(journal->EncodeProperty(p, 54, nullptr)), Txt("1,2,5"));
  // The expected time is worked out through the local time zone, as the encoder's result depends
  // on it too. Hours, minutes and seconds are packed as decimal digits, so 06:55:35 gives 65535
  // and still fits in the word, while a later time goes to the list. The test must pass in both
  // cases.
  const std::time_t wall = static_cast<std::time_t>(clock.wallSeconds);
  std::tm local{};
  localtime_r(&wall, &local);
  const double time = local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
  // tm_year counts from 1900 and tm_mon from 0. The eight-digit result is far above 65535, so a
  // date is expected in the list whatever the clock says.
  const double date = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
  EXPECT_EQ(journal->Doubles.size(), 0u);
  EXPECT_EQ(Decode(journal->EncodeProperty(p, 28, nullptr)), time < 65536 ? Int(time) : Dbl(time));
  EXPECT_EQ(Decode(journal->EncodeProperty(p, 29, nullptr)), Dbl(date));
}

TEST_F(Encoders, ClickOfARecordingPartTellsItsState) {
  // This second journal belongs to the recording part and supplies the state; the fixture's
  // journal does the encoding. The raw pointer is taken before the move, because own is null
  // afterwards while the object itself stays where it is.
  auto own = std::make_unique<TRecObjData>(*rec);
  TRecObjData* recJournal = own.get();
  rec->kindData = std::move(own);
  const std::pair<uint8_t, double> cases[] = {{jsEmpty, 10},   {jsArmed, 10},   {jsRecording, 10},
                                              {jsStopped, 11}, {jsPlaying, 12}, {jsPaused, 13}};
  // Empty, armed and recording share the value 10, and stopped, playing and paused have their own.
  // Both encoders must agree on the number, but the property gives it in the word and the given
  // value puts it in the list.
  for (const auto& [state, click] : cases) {
    recJournal->State = state;
    // The state is a byte, which a stream would print as a character, so it is widened for the
    // failure message.
    EXPECT_EQ(Decode(journal->EncodeProperty(rec, 17, nullptr)), Int(click)) << int{state};
    EXPECT_EQ(Decode(journal->EncodeGivenValue(rec, 17, {})), Dbl(click)) << int{state};
  }
}

TEST_F(Encoders, PlacementValuesStayZeroWithoutAKeyframe) {
  p->RemoveFromPage(-3, nullptr);
  // A root part sits on no page and so has no placement of its own. The whole group is then zero,
  // even the last number, although other is passed in and has an x of -5.
  std::unique_ptr<TObj> loose = TObj::CreateRoot("Loose", kindControl);
  EXPECT_EQ(Decode(journal->EncodeProperty(loose.get(), 122, &other)), Group(jvPlacement, {0, 0, 0}));
  EXPECT_EQ(Decode(journal->EncodeProperty(loose.get(), 133, nullptr)),
            Group(jvFiveDoubles, {0, 0, 0, 0, 0}));
}

TEST_F(Encoders, TableDataIsASourcePathOrItsLines) {
  TObj* table = TObj::CreateChild(*board, "T", kindTable, -1);
  table->kindData = std::make_unique<KindData>();
  // The fake table service finds its lines and sources by the address of the kind data, so that
  // object has to be in place before the entries are made.
  services.tables.dataLines[table->kindData.get()] = {"1,2", "3,4"};
  const JournalValue lines = journal->EncodeProperty(table, 14, nullptr);
  ASSERT_EQ(ValueKind(lines), jvBlock);
  EXPECT_EQ(BlockOf(lines).Type, btStrings);
  EXPECT_EQ(BlockOf(lines).Ranges, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(BlockOf(lines).StringData, (std::vector<std::string>{"1,2", "3,4"}));

  // With a source part set, the same property becomes the path of that part from the target, and
  // the lines are left out.
  services.tables.sources[table->kindData.get()] = b;
  EXPECT_EQ(Decode(journal->EncodeProperty(table, 14, nullptr)), Txt("A/B"));
  // The sharing send buffer always sends the lines.
  std::unique_ptr<TObj> sendPart = TObj::CreateRoot("RecForSend", kindRecording);
  TRecObjData send(*sendPart);
  // The source is still set at this point, so the block shows that the choice depends on the
  // journal that encodes and not on the table.
  EXPECT_EQ(ValueKind(send.EncodeProperty(table, 14, nullptr)), jvBlock);

  // Given text is split into lines without asking for the source. Both "\r\n" and "\n" end a line
  // and no carriage return is left behind, so this text gives three clean entries.
  const JournalValue given = journal->EncodeGivenValue(table, 14, std::string_view("a\r\nb\nc"));
  EXPECT_EQ(BlockOf(given).StringData, (std::vector<std::string>{"a", "b", "c"}));
}

struct GivenCase {
  const char* name;
  uint32_t code;
  // Text cases hold a view and not a copy. They use string literals, which live as long as the
  // program; a view of a temporary string would dangle by the time the test runs.
  OldValue value;
  bool running;
  Decoded expected;
};

class GivenEncoder : public Encoders, public ::testing::WithParamInterface<GivenCase> {};

// Unlike the property encoder, this one does not put small whole numbers in the word. Cases with
// an empty value show the codes for which the result is read from the part or the run state
// instead.
TEST_P(GivenEncoder, EveryNumberGoesToTheDoubleList) {
  const GivenCase& c = GetParam();
  services.run.running = c.running;
  EXPECT_EQ(Decode(journal->EncodeGivenValue(p, c.code, c.value)), c.expected);
}

// Just the low byte of the code picks the property, so 0x12345602 is handled as code 2. In code
// 103 the fraction is cut to eight decimals, not rounded: 1.000000019 is on the page with ID 102
// and gives 102.00000001, where rounding would give 102.00000002. In code 131 both positions
// become IDs: 2.5 gives 103.5 and page 0 gives 101.
INSTANTIATE_TEST_SUITE_P(
    Journal, GivenEncoder,
    ::testing::Values(
        GivenCase{"PagePos", 1, OldPagePos{1.25, 2}, false, Dbl(1.25)}, GivenCase{"X", 2, 5.0, false, Dbl(5)},
        GivenCase{"Y", 3, -3.0, false, Dbl(-3)}, GivenCase{"Alpha", 4, int32_t{128}, false, Dbl(128)},
        GivenCase{"Angle", 5, 0.75, false, Dbl(0.75)}, GivenCase{"ScaleX", 6, 2.0, false, Dbl(2)},
        GivenCase{"Width", 7, 64.0, false, Dbl(64)}, GivenCase{"ScaleY", 8, 3.0, false, Dbl(3)},
        GivenCase{"Height", 9, 48.0, false, Dbl(48)}, GivenCase{"Goto", 38, 2.0, false, Dbl(2)},
        GivenCase{"WithPageBits", 0x12345602u, 9.0, false, Dbl(9)},
        GivenCase{"Text", 10, std::string_view("old"), false, Txt("old")},
        GivenCase{"PageName", 102, std::string_view("pg"), false, Txt("pg")},
        GivenCase{"DataOfAControl", 14, 4.0, false, Dbl(4)},
        GivenCase{"RunOrStopStopped", 54, std::string_view("1,0,3"), false, Txt("1,0,3")},
        GivenCase{"MouseModes", 96, int32_t{258}, false, Dbl(258)},
        GivenCase{"EffectWord", 97, uint32_t{0x40001}, false, Dbl(0x40001)},
        GivenCase{"JumpPage", 98, int32_t{-2}, false, Dbl(-2)},
        GivenCase{"AnimFlags", 99, int32_t{5}, false, Dbl(5)},
        GivenCase{"PageUid_", 103, 1.000000019, false, Dbl(102.00000001)},
        GivenCase{"PageUid", 131, OldPagePos{2.5, 0}, false, Group(jvTwoDoubles, {103.5, 101})},
        GivenCase{"PageCount", 11, {}, false, Dbl(3)}, GivenCase{"NameNumber", 13, {}, false, Dbl(12)},
        GivenCase{"CurrentPageName", 15, {}, false, Txt("p2")}, GivenCase{"MouseDown", 16, {}, true, Dbl(3)},
        GivenCase{"Click", 17, {}, false, Dbl(1)}, GivenCase{"SelectRunning", 18, {}, true, Dbl(1)},
        GivenCase{"SelectStopped", 18, {}, false, Dbl(0)}, GivenCase{"Drag", 19, {}, true, Dbl(1)},
        GivenCase{"KeyDown", 20, {}, true, Txt("down")}, GivenCase{"KeyPress", 21, {}, true, Txt("press")},
        GivenCase{"KeyUp", 22, {}, true, Txt("")}, GivenCase{"MouseOver", 23, {}, true, Dbl(1)},
        GivenCase{"MouseX", 24, {}, true, Dbl(5)}, GivenCase{"MouseY", 25, {}, true, Dbl(-6)},
        GivenCase{"SimStart", 26, {}, false, Dbl(0)}, GivenCase{"SimTime", 27, {}, true, Dbl(4242)},
        GivenCase{"NowTime", 28, {}, true, Dbl(123456)}, GivenCase{"NowDate", 29, {}, true, Dbl(20261214)},
        GivenCase{"ClickTwo", 51, {}, false, Dbl(2)}, GivenCase{"Unknown", 200, 5.0, false, Dbl(0)}),
    [](const auto& info) { return std::string(info.param.name); });

// For a part that plays, the given text is ignored: the result has 0 in front and the page range
// of the current playback, 2 to 5. The table above has the stopped case, where the given text is
// kept as it is.
TEST_F(Encoders, GivenRunOrStopOfAPlayingPartSaysStopped) {
  p->anim.playing = 1;
  EXPECT_EQ(Decode(journal->EncodeGivenValue(p, 54, std::string_view("1,0,3"))), Txt("0,2,5"));
}

TEST_F(Encoders, GivenXIsADoubleWhereThePropertyIsAnInteger) {
  p->x = 5;
  EXPECT_EQ(journal->EncodeProperty(p, 2, nullptr), IntegerValue(5));
  const JournalValue given = journal->EncodeGivenValue(p, 2, 5.0);
  EXPECT_EQ(ValueKind(given), jvDouble);
  EXPECT_EQ(journal->Doubles[ValueIndex(given)], 5.0);
}

// --- Sound starts ---

int32_t W(JournalValue v) { return static_cast<int32_t>(v); }

// The entries fall at steps 10 and 60. The starts at 200 and 309 ms become steps 20 and 30, as the
// odd 9 ms are dropped. Each start takes 10 steps out of the 50-step wait, and the variable entry
// keeps the other 30, so it still falls at step 60 and the total stays 600 ms. A start is written
// as two entries with code 1, first on with the wait, then off with none.
TEST_F(Journal, TwoSoundStartsInOneWaitBothSplitIt) {
  const int32_t v = W(IntegerValue(4));
  journal->Entries = {0, 10 << 24 | 2, v, 0, static_cast<int32_t>(kVariableEntry | 50u << 24), v};
  journal->PartRefs = {{"A", a}};
  journal->InsertSoundStarts({{sound, 200}, {sound, 309}});
  const int32_t on = W(IntegerValue(1)), off = W(IntegerValue(0));
  EXPECT_EQ(journal->Entries, (std::vector<int32_t>{0, 10 << 24 | 2, v,              //
                                                    1, 10 << 24 | 1, on, 1, 1, off,  //
                                                    1, 10 << 24 | 1, on, 1, 1, off,  //
                                                    0, static_cast<int32_t>(kVariableEntry | 30u << 24), v}));
  EXPECT_EQ(journal->PartRefs[1].path, "+/Sound");
  EXPECT_EQ(journal->GetDurationMs(), 600);
}

// The journal ends at step 60. The first start, at step 100, needs a wait of 40, which fits in its
// code word. The second, at step 240, needs 140, which is over 127 and gets its own entry.
// PartRefs is empty here, so the sound takes row 0.
TEST_F(Journal, SoundStartsPastTheEndAreAppended) {
  const int32_t v = W(IntegerValue(4));
  journal->Entries = {0, 60 << 24 | 2, v};
  journal->InsertSoundStarts({{sound, 1000}, {sound, 2400}});
  const int32_t on = W(IntegerValue(1)), off = W(IntegerValue(0));
  EXPECT_EQ(journal->Entries, (std::vector<int32_t>{0, 60 << 24 | 2, v,              //
                                                    0, 40 << 24 | 1, on, 0, 1, off,  //
                                                    kWaitRef, 0, 140, 0, 1, on, 0, 1, off}));
}

// A start inside a separate wait entry cuts that entry in two, 200 and 100 steps, and the entry
// after it keeps its own wait of 5. The second half of the test has a start at 3 ms, which would
// be step 0; it is raised to step 1, and the entry behind it gives up that step and keeps 4.
TEST_F(Journal, SoundStartSplitsAWaitEntryAndTheFirstStartIsAtLeastOneStep) {
  const int32_t v = W(IntegerValue(4));
  journal->Entries = {kWaitRef, 0, 300, 0, 5 << 24 | 2, v};
  journal->InsertSoundStarts({{sound, 2000}});
  const int32_t on = W(IntegerValue(1)), off = W(IntegerValue(0));
  EXPECT_EQ(journal->Entries, (std::vector<int32_t>{kWaitRef, 0, 200, 0, 1, on, 0, 1, off,  //
                                                    kWaitRef, 0, 100, 0, 5 << 24 | 2, v}));
  journal->Entries = {1, 5 << 24 | 2, v};
  journal->InsertSoundStarts({{sound, 3}});
  EXPECT_EQ(journal->Entries, (std::vector<int32_t>{0, 1 << 24 | 1, on, 0, 1, off, 1, 4 << 24 | 2, v}));
}

// --- Ink bounds ---

// An ink-change block of a w x h page (built byte by byte) with the header pair and the pixel runs
// [first, end) of the page.
std::unique_ptr<TRecArrayData> InkBlock(uint16_t w, uint16_t h, std::vector<std::pair<int32_t, int32_t>> runs,
                                        int32_t header = 4) {
  auto block = std::make_unique<TRecArrayData>();
  block->Type = btInkChange;
  // The first pair covers the header, so pixel runs begin with the second pair.
  block->Ranges = {0, header};
  // The header is the width and then the height, 16 bits each with the low byte first.
  block->Data = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h),
                 static_cast<uint8_t>(h >> 8)};
  for (auto [first, end] : runs) {
    // Ranges count bytes from the start of the block and the header takes four, so pixel n of the
    // page lies at n + 4.
    block->Ranges.insert(block->Ranges.end(), {first + 4, end + 4});
    block->Data.insert(block->Data.end(), end - first, 1);
  }
  return block;
}

TEST_F(Journal, InkBoundsCoverEveryRowPieceAroundThePageCentre) {
  journal->Blocks.push_back(InkBlock(10, 4, {{12, 15}}));
  // The ink entry has code 50 and a block as its value. The wait in front of it must be passed
  // over.
  journal->Entries = {kWaitRef, 0, 3, 0, 50, W(MakeValue(jvBlock, 0))};
  journal->ComputeInkBounds();
  // Row 1, columns 2 to 4: left 2 - 5, right 5 - 5, top 1 - 2, bottom 0; one pixel margin around.
  EXPECT_EQ(journal->InkBounds, (TRect{-4, -2, 1, 1}));

  // A run from row 0 column 8 to row 2 column 2 covers three row pieces; odd sizes round the halves
  // toward zero.
  journal->Blocks.push_back(InkBlock(10, 4, {{8, 23}}, 260));
  journal->Entries.insert(journal->Entries.end(), {0, 50, W(MakeValue(jvBlock, 1))});
  // The second run touches columns 8 and 9 of row 0, all of row 1 and columns 0 to 2 of row 2, so
  // it spans the full width: left 0 - 5 - 1 = -6, right 10 - 5 + 1 = 6, top 0 - 2 - 1 = -3 and
  // bottom 3 - 2 + 1 = 2. The unusual end of its header pair, 260, must not shift the result.
  journal->ComputeInkBounds();
  EXPECT_EQ(journal->InkBounds, (TRect{-6, -3, 6, 2}));

  journal->Blocks.push_back(InkBlock(5, 3, {{0, 1}, {14, 15}}));
  // The earlier blocks stay in the list but no entry names them any more, so they don't count. For
  // the 5 x 3 page the halves are 2 and 1, and the two corner pixels give left 0 - 2 - 1 = -3 and
  // right 5 - 2 + 1 = 4.
  journal->Entries = {0, 50, W(MakeValue(jvBlock, 2))};
  journal->ComputeInkBounds();
  EXPECT_EQ(journal->InkBounds, (TRect{-3, -2, 4, 3}));
}

TEST_F(Journal, InkBoundsAreEmptyWithoutInkChanges) {
  // The bounds start with other numbers so that the test can see them being reset and not just
  // left alone.
  journal->InkBounds = {1, 2, 3, 4};
  journal->Blocks.push_back(InkBlock(10, 4, {{12, 15}}));
  // Other codes, variable entries and values of other kinds hold no ink.
  journal->Entries = {0,
                      2,
                      W(MakeValue(jvBlock, 0)),
                      0,
                      static_cast<int32_t>(kVariableEntry | 50u),
                      W(MakeValue(jvBlock, 0)),
                      0,
                      50,
                      W(IntegerValue(3)),
                      0,
                      50,
                      W(MakeValue(jvBlock, 9))};
  // The last entry has the right code and a block value, but its index 9 is past the single block
  // in the list, so it has to be passed over without reading there.
  journal->ComputeInkBounds();
  EXPECT_EQ(journal->InkBounds, TRect{});
  journal->Entries.clear();
  journal->ComputeInkBounds();
  EXPECT_EQ(journal->InkBounds, TRect{});
}

// --- Building from the text when the entries are needed ---

// Saving, measuring and bounding the ink each build an empty journal from its text first; the text
// holds a wait, an ink change of block 0 and a pause.
struct NeedsEntriesCase {
  const char* name;
  // A plain function pointer is enough, because the lambdas in the table below capture nothing.
  void (*use)(TRecObjData& journal);
};

// GoogleTest finds this function by the type of the parameter and prints the case name; without it
// the output would be the raw bytes of the struct.
void PrintTo(const NeedsEntriesCase& c, std::ostream* os) { *os << c.name; }

class JournalNeedingEntries : public Journal, public ::testing::WithParamInterface<NeedsEntriesCase> {};

TEST_P(JournalNeedingEntries, BuildsAnEmptyJournalFromItsTextAndMeasuresItsInk) {
  // The block goes into the list before the journal is used, as "D0" in the text refers to it by
  // index.
  journal->Content = "// \r\n#30;\r\n+kr=D0;\r\n#-5;\r\n";
  journal->Blocks.push_back(InkBlock(10, 4, {{12, 15}}));
  journal->Entries = {kWaitRef, 0, 7};  // one wait entry is empty too
  GetParam().use(*journal);
  // The wait of 7 is gone, so building replaces the old entries. The 30 steps ride with the ink
  // change, and the negative pause gets an entry of its own although its size is small. The
  // duration counts 30 + 5 steps.
  EXPECT_EQ(journal->Entries,
            (std::vector<int32_t>{0, 30 << 24 | 50, W(MakeValue(jvBlock, 0)), kWaitRef, 0, -5}));
  EXPECT_EQ(journal->PartRefs.at(0).part, board.get());
  // The ink bounds are expected for all three uses, so building from the text must work them out
  // too, even when just the duration was asked for.
  EXPECT_EQ(journal->InkBounds, (TRect{-4, -2, 1, 1}));
  EXPECT_EQ(journal->GetDurationMs(), 350);

  // Entries already there are kept, whatever the text says.
  journal->Content = "#1;";
  journal->InkBounds = {};
  GetParam().use(*journal);
  // Six numbers are the two entries built before; the new text holds a single wait.
  EXPECT_EQ(journal->Entries.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Uses, JournalNeedingEntries,
    ::testing::Values(NeedsEntriesCase{"Save", [](TRecObjData& j) { j.Save(); }},
                      NeedsEntriesCase{"GetDurationMs", [](TRecObjData& j) { j.GetDurationMs(); }},
                      NeedsEntriesCase{"ComputeInkBounds", [](TRecObjData& j) { j.ComputeInkBounds(); }}),
    [](const ::testing::TestParamInfo<NeedsEntriesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::recobj_test
