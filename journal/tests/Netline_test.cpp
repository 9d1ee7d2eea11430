// The journal's network form: the send buffer's first entry as a packet's block and line, lines received
// (also lines no sender of ours wrote) parsed into the receive buffer's entries with their pages, and
// round trips from one board's send buffer to another board.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Pages.h"
#include "board/Valdata.h"
#include "core/Binio.h"
#include "journal/Recobj.h"
#include "journal/tests/Ownvariable.h"
#include "script/Lexer.h"
#include "script/Vocabulary.h"
#include "tests/fakes/RecordingScriptReports.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::netline_test {
namespace {

// A shown board of three pages (on its first) with "A" on every page, "A/B" on A's pages and a
// variable "w" on A; the parentless send and receive buffers.
class Netline : public ::testing::Test {
 public:
  // The fakes are members declared ahead of the board, so they exist before this body builds parts
  // and are destroyed after them. `send` and `receive` are declared after the parts they are built
  // from, so each buffer is destroyed before its part. Keep that declaration order.
  Netline() {
    board = MakeBoard();
    // `a`, `b` and `w` are plain pointers into the tree that `board` owns, so they are valid as
    // long as `board` is.
    a = board->FindByPath("A");
    b = board->FindByPath("A/B");
    w = testing::AddOwnArray(*a, "w", vtDouble, 1);
    // Received paths are looked up from this root; the two-board test redirects a line by changing
    // it.
    services.shell.documentRoot = board.get();
    sendPart = TObj::CreateRoot("RecForSend", kindRecording);
    receivePart = TObj::CreateRoot("RecForRecive", kindRecording);
    send = std::make_unique<TRecObjData>(*sendPart);
    receive = std::make_unique<TRecObjData>(*receivePart);
    services.net.receivePart = receivePart.get();
  }

  static std::unique_ptr<TObj> MakeBoard() {
    auto root = TObj::CreateRoot("Board", kindShell);
    // The new root already has its first page, so two insertions make three.
    root->InsertPage(1, "second", -1);
    root->InsertPage(2, "third", -1);
    TObj* a = TObj::CreateChild(*root, "A", kindControl, -1);
    a->PlaceOnAllPages();
    // A's own pages exist before B is placed, so B gets a placement on each of them. Tests that
    // read `b->GetPlacement(2)` or pass one of A's page IDs for a line about B need this order.
    a->InsertPage(1, "Two", -1);
    a->InsertPage(2, "Three", -1);
    TObj::CreateChild(*a, "B", kindControl, -1)->PlaceOnAllPages();
    return root;
  }

  // Serializes the send buffer's first entry: the result word, and the bytes into `bytes`.
  uint32_t Serialize(std::vector<uint8_t>& bytes) {
    VectorSink sink(bytes);
    ByteWriter out(sink);
    // Serializing leaves the entry in the buffer. A caller that wants the next entry must erase
    // the three words of this one first.
    return send->SerializeFirstEntry(out);
  }
  std::string SerializedLine(uint32_t* result = nullptr) {
    std::vector<uint8_t> bytes;
    const uint32_t r = Serialize(bytes);
    if (result != nullptr) *result = r;
    return std::string(bytes.begin(), bytes.end());
  }
  // Receives `line` with the packet's page ID and the block (or none).
  void Receive(const std::string& line, int32_t pageId, std::unique_ptr<TRecArrayData>* block = nullptr) {
    TokenList tokens;
    std::vector<int32_t> positions;
    // The positions belong to this exact string, so the same `line` has to go on to
    // `ApplyNetworkLine` with them.
    Tokenize(*receivePart, tokens, &positions, line);
    std::unique_ptr<TRecArrayData> none;
    // Both arms are lvalues of one type, so the callee gets the caller's own pointer rather than a
    // temporary. That lets a test look at the block after the call; without a block the callee
    // sees an empty pointer.
    receive->ApplyNetworkLine(line, tokens, positions, block != nullptr ? *block : none, pageId);
  }
  int32_t PageId(int32_t page) { return board->GetPageId(page); }
  // The messages reported, their texts only.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const std::string& line : reports.lines) {
      // The text starts after the third space counted from index 8 and ends before the last " in
      // ", so an " in " inside the message is kept. For a line shaped like "12345678 b c text in
      // d", `at` goes 9, 11, 13, and four characters are taken: "text". A search that fails
      // returns npos, and adding 1 wraps `at` to 0, so the line must have all these fields.
      size_t at = line.find(' ', 8) + 1;
      at = line.find(' ', at) + 1;
      at = line.find(' ', at) + 1;
      out.push_back(line.substr(at, line.rfind(" in ") - at));
    }
    return out;
  }

  testing::RecordingServices services;
  testing::RecordingParts parts;
  testing::RecordingScriptReports reports;
  std::unique_ptr<TObj> board;
  TObj* a;
  TObj* b;
  TValData* w;
  std::unique_ptr<TObj> sendPart;
  std::unique_ptr<TObj> receivePart;
  std::unique_ptr<TRecObjData> send;
  std::unique_ptr<TRecObjData> receive;
};

// --- Sending ---

struct SendCase {
  // Becomes the gtest parameter name, so it must be unique within the suite and made of letters,
  // digits or underscores.
  std::string name;
  // A callback, because the cases are built before any fixture exists, while entries need the
  // parts and the send buffer of the running test.
  std::function<void(Netline&)> append;  // the entry to send
  std::string line;
  // The entry's page ID, joined by `kNetBlockFollows` when the value is a block, or `kNoPageId`
  // for a variable. Zero does not by itself mean that nothing was sent: page ID 0 gives it too, so
  // the line has to be checked as well.
  uint32_t result;
};

class SendCases : public Netline, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendCases, WritesTheLineAndTheResultWord) {
  GetParam().append(*this);
  uint32_t result = 0;
  EXPECT_EQ(SerializedLine(&result), GetParam().line);
  EXPECT_EQ(result, GetParam().result);
}

// An entry is three int32 words: the reference index, the code in the low 8 bits with the page
// above it, and the value. Code 2 on page ID 12 gives 2 + 12 * 256 = 3074. The send buffer holds a
// page ID there, whereas the receive buffer holds a page index.
void AppendPart(Netline& t, TObj* part, int32_t code, int32_t pageId, JournalValue value) {
  t.send->Entries.insert(t.send->Entries.end(),
                         {t.send->GetPartRefId(part), code | pageId << 8, static_cast<int32_t>(value)});
}
// A group value stores just the index of its first double, and readers take the following ones by
// position. The values must therefore be added one after another with nothing in between. An empty
// list would pass -1 as the index.
JournalValue Doubles(TRecObjData& j, JournalValueKind kind, std::initializer_list<double> values) {
  int32_t first = -1;
  for (double v : values) {
    const int32_t i = j.AddDouble(v);
    if (first < 0) first = i;
  }
  return MakeValue(kind, first);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, SendCases,
    ::testing::Values(
        SendCase{"XOfANestedPartOnPage12", [](Netline& t) { AppendPart(t, t.b, 2, 12, IntegerValue(-5)); },
                 "A/B/@x=-5;", 12},
        SendCase{"DoubleValue",
                 [](Netline& t) { AppendPart(t, t.a, 5, 3, MakeValue(jvDouble, t.send->AddDouble(0.25))); },
                 "A/@a=0.25;", 3},
        SendCase{"PlacementGroup",
                 [](Netline& t) {
                   AppendPart(t, t.a, 122, 7, Doubles(*t.send, jvPlacement, {1.5, -2, 3}));
                 },
                 "A/@x2=1.5,-2,3;", 7},
        SendCase{
            "EscapedText",
            [](Netline& t) { AppendPart(t, t.a, 10, 0, MakeValue(jvString, t.send->AddString("a\"b\n"))); },
            "A/@t=\"a\\\"b\\n\";", 0},
        SendCase{"PackedPoint", [](Netline& t) { AppendPart(t, t.a, 55, 1, PackPoint(3, -4)); }, "A/@m=3,-4;",
                 1},
        SendCase{"ViewOfTheRoot",
                 [](Netline& t) {
                   // The root contributes no path, so the line begins directly with the property
                   // name.
                   AppendPart(t, t.board.get(), 52, kNoPageId, Doubles(*t.send, jvView, {0, 0.5, 1, 1}));
                 },
                 "+zoom=0,0.5,1,1;", kNoPageId},
        SendCase{"WholeVariable",
                 [](Netline& t) {
                   // A variable entry has `kVariableEntry` where a part entry has code and page.
                   // It carries no page, which is why the result word is `kNoPageId`.
                   t.send->Entries.insert(t.send->Entries.end(), {t.send->GetVariableRefId(t.w),
                                                                  static_cast<int32_t>(kVariableEntry),
                                                                  static_cast<int32_t>(IntegerValue(3))});
                 },
                 "A/w=3;", kNoPageId},
        SendCase{"ChangedElements",
                 [](Netline& t) {
                   // The low bit marks a change of elements rather than of the whole variable, and
                   // shows in the line as "#" after the name.
                   t.send->Entries.insert(t.send->Entries.end(), {t.send->GetVariableRefId(t.w),
                                                                  static_cast<int32_t>(kVariableEntry | 1),
                                                                  static_cast<int32_t>(IntegerValue(3))});
                 },
                 "A/w#=3;", kNoPageId},
        SendCase{"NothingForAnEmptyJournal", [](Netline&) {}, "", 0},
        SendCase{"NothingForAWait",
                 [](Netline& t) {
                   // Just the first entry is looked at: the wait yields nothing, although an entry
                   // that could be sent stands behind it.
                   t.send->Entries.insert(t.send->Entries.end(), {kWaitRef, 0, 5});
                   AppendPart(t, t.a, 2, 0, IntegerValue(1));
                 },
                 "", 0},
        SendCase{"NothingForAPartThatIsGone",
                 [](Netline& t) {
                   AppendPart(t, t.a, 2, 0, IntegerValue(1));
                   // The reference must be replaced after `AppendPart`, which is what creates
                   // `PartRefs[0]`. With a null object nothing is written, even though the
                   // reference still has a name.
                   t.send->PartRefs[0] = PartRef{"Gone", nullptr};
                 },
                 "", 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(Netline, ABlockTravelsInItsMemoryFormBeforeTheLine) {
  auto block = std::make_unique<TRecArrayData>();
  const int32_t values[] = {7, 8};
  block->SetInts(2, values);
  send->Blocks.push_back(std::move(block));
  send->Blocks.push_back(std::make_unique<TRecArrayData>());
  send->Blocks.back()->SetInts(2, values);
  // The value refers to index 1 of `send->Blocks`, and the same number appears in the line as
  // "D1".
  AppendPart(*this, a, 91, 4, MakeValue(jvBlock, 1));
  std::vector<uint8_t> bytes;
  EXPECT_EQ(Serialize(bytes), kNetBlockFollows | 4);
  // size, 2 range items (0, 2), type 1, two int32 elements
  const int32_t form[] = {28, 2, 0, 2, 1, 7, 8};
  // The size word counts itself: 7 words of 4 bytes are 28. The assertion has to stop the test
  // here, since the comparison below reads that many bytes, and the line must still follow them.
  ASSERT_GT(bytes.size(), sizeof form);
  EXPECT_EQ(std::memcmp(bytes.data(), form, sizeof form), 0);
  EXPECT_EQ(std::string(bytes.begin() + sizeof form, bytes.end()),
            "A/" + TheProgF().GetSystemNameById(91) + "=D1;");
}

TEST_F(Netline, AnEmptyBlockWritesNoBytesButKeepsTheBit) {
  send->Blocks.push_back(std::make_unique<TRecArrayData>());
  AppendPart(*this, a, 91, 4, MakeValue(jvBlock, 0));
  uint32_t result = 0;
  EXPECT_EQ(SerializedLine(&result), "A/" + TheProgF().GetSystemNameById(91) + "=D0;");
  // The bit is set although no block bytes precede the line, so it cannot be read as a promise of
  // a non-empty block.
  EXPECT_EQ(result, kNetBlockFollows | 4);
}

// --- Receiving ---

std::vector<int32_t> Words(std::initializer_list<int32_t> words) { return words; }

TEST_F(Netline, ALineWithoutABlockTakesThePageOfThePacket) {
  Receive("A/@x=7;", PageId(0));
  // Reference 0 is the first part named by the line. The upper bits hold page index 0, looked up
  // from the packet's page ID.
  EXPECT_EQ(receive->Entries, Words({0, 2 | 0 << 8, static_cast<int32_t>(IntegerValue(7))}));
  EXPECT_EQ(a->x, 7);
  EXPECT_EQ(services.log.Starting({"notice:A"}), std::vector<std::string>{"notice:A:2:RecForRecive:none:-1"});
}

TEST_F(Netline, AChangeOnAnotherPageGoesIntoThatPagesKeyframe) {
  // B lies on A's pages, so the ID comes from A and not from the board.
  Receive("A/B/@y=9;", a->GetPageId(2));
  // Code 3 on page index 2: 3 + 2 * 256 = 515.
  EXPECT_EQ(receive->Entries[1], 3 | 2 << 8);
  // The shown value stays as it was, and no notice goes out, because the page changed is not the
  // one being shown.
  EXPECT_EQ(b->y, 0);
  EXPECT_EQ(b->GetPlacement(2)->y, 9);
  EXPECT_TRUE(services.log.Starting({"notice:"}).empty());
}

TEST_F(Netline, APageTheParentLacksDropsTheStatement) {
  // Neither ID belongs to a page of the board, A's parent. The statement is dropped without a
  // message.
  for (const int32_t pageId : {kNoPageId, 999}) {
    Receive("A/@x=7;", pageId);
    EXPECT_TRUE(receive->Entries.empty());
  }
  EXPECT_EQ(a->x, 0);
  EXPECT_TRUE(Messages().empty());
}

struct PageCase {
  std::string name;
  std::string line;
  // Page IDs are known once the fixture has built its board, so the case supplies a function
  // instead of a number.
  std::function<int32_t(Netline&)> pageId;
  int32_t pageIndex;
};

class PageCases : public Netline, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageCases, ThePageIndexComesFromThePagesTheCodeConcerns) {
  Receive(GetParam().line, GetParam().pageId(*this));
  ASSERT_EQ(receive->Entries.size(), 3u);
  // Shifting out the 8 code bits leaves the page index.
  EXPECT_EQ(receive->Entries[1] >> 8, GetParam().pageIndex);
}

// An effect word is looked up among the part's own pages, whereas x is looked up among the
// parent's. An unknown ID also differs: for the effect word it becomes `kAnyPageIndex`, while for
// x it drops the statement.
INSTANTIATE_TEST_SUITE_P(Codes, PageCases,
                         ::testing::Values(PageCase{"EffectWordOnTheOwnPages", "A/@AnimEffectData=1;",
                                                    [](Netline& t) { return t.a->GetPageId(2); }, 2},
                                           PageCase{"EffectWordOfAnUnknownPageIsAny", "A/@AnimEffectData=1;",
                                                    [](Netline&) { return 999; }, kAnyPageIndex},
                                           PageCase{"ResizeIsAnyPage", "A/@SendResize=\"0,0,4,4\";",
                                                    [](Netline&) { return kNoPageId; }, kAnyPageIndex},
                                           PageCase{"TheRootHasNoParent", "@pagecount=3;",
                                                    [](Netline&) { return kNoPageId; }, kAnyPageIndex},
                                           PageCase{"ParentsPage", "A/B/@x=1;",
                                                    [](Netline& t) { return t.a->GetPageId(1); }, 1}),
                         [](const auto& info) { return info.param.name; });

struct ValueCase {
  std::string name;
  std::string text;  // after "A/@x="
  uint32_t kind;
  // The expected numbers, with an integer value also written as a double so that one comparison
  // serves all kinds.
  std::vector<double> doubles;
};

class ValueCases : public Netline, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueCases, NumbersAndGroupsTakeTheirKinds) {
  Receive("A/@x=" + GetParam().text + ";", PageId(0));
  ASSERT_EQ(receive->Entries.size(), 3u);
  const auto value = static_cast<JournalValue>(receive->Entries[2]);
  EXPECT_EQ(ValueKind(value), GetParam().kind);
  std::vector<double> doubles;
  // An integer sits inside the value word itself. Other kinds hold an index into `Doubles`, and
  // the kind tells how many values to read from there.
  if (ValueKind(value) == jvInteger) {
    doubles.push_back(ValueInteger(value));
  } else {
    for (int32_t i = 0; i < DoublesOfKind(ValueKind(value)); ++i)
      doubles.push_back(receive->Doubles[ValueIndex(value) + i]);
  }
  EXPECT_EQ(doubles, GetParam().doubles);
}

// -65535 still fits in the value word, while 65536 moves to a double. One to five numbers select
// the kind; with six or eleven just the first is kept, and it takes its kind as if it stood alone:
// -1.5 a double, 9 an integer.
INSTANTIATE_TEST_SUITE_P(
    Forms, ValueCases,
    ::testing::Values(ValueCase{"SmallWholeNumber", "-65535", jvInteger, {-65535}},
                      ValueCase{"LargeWholeNumber", "65536", jvDouble, {65536}},
                      ValueCase{"Real", "-0.5", jvDouble, {-0.5}},
                      ValueCase{"Two", "1,-2", jvTwoDoubles, {1, -2}},
                      ValueCase{"Three", "1.5,-2,3", jvPlacement, {1.5, -2, 3}},
                      ValueCase{"Four", "1,2,3,4", jvView, {1, 2, 3, 4}},
                      ValueCase{"Five", "1,2,3,4,5", jvFiveDoubles, {1, 2, 3, 4, 5}},
                      ValueCase{"SixKeepTheFirst", "-1.5,2,3,4,5,6", jvDouble, {-1.5}},
                      ValueCase{"ElevenKeepTheFirst", "9,1,1,1,1,1,1,1,1,1,1", jvInteger, {9}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Netline, ABlockNamedWithoutABlockIsRefusedWithTheMessage) {
  Receive("A/@x=D3;", PageId(0));
  EXPECT_TRUE(receive->Entries.empty());
  // The message says D0 although the line says D3: a received line can refer to a single block,
  // which is number 0 whatever the sender called it.
  EXPECT_EQ(Messages(), std::vector<std::string>{"ﾃﾞｰﾀ D0 が記録ﾃﾞｰﾀにありません。"});
}

TEST_F(Netline, TheBlockThatCameIsBlockZeroAndIsHandedBack) {
  auto block = std::make_unique<TRecArrayData>();
  // Remembered before the call to show afterwards that the same object came back.
  TRecArrayData* lent = block.get();
  Receive("A/@d=D5;", PageId(0), &block);
  EXPECT_EQ(receive->Entries[2], static_cast<int32_t>(MakeValue(jvBlock, 0)));
  EXPECT_EQ(block.get(), lent);
  // The caller keeps ownership, so the entry's block index 0 does not point into `receive->Blocks`
  // once the call has returned.
  EXPECT_TRUE(receive->Blocks.empty());
}

struct RefusedCase {
  std::string name;
  std::string line;
  // Empty when the line is refused silently.
  std::vector<std::string> messages;
};

class RefusedCases : public Netline, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCases, NothingIsAppended) {
  Receive(GetParam().line, PageId(0));
  EXPECT_TRUE(receive->Entries.empty());
  EXPECT_EQ(Messages(), GetParam().messages);
  EXPECT_EQ(a->x, 0);
}

// A missing part is reported by the path step that failed, "C" rather than "A/C". Unknown system
// names and variables are dropped without a message, as is a path with no assignment.
INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedCases,
    ::testing::Values(RefusedCase{"NamesAreCaseSensitive", "a/@x=1;", {"部品名 a が見つかりません。"}},
                      RefusedCase{"MissingPart", "A/C/@x=1;", {"部品名 C が見つかりません。"}},
                      RefusedCase{"UnknownSystemNameIsSilent", "A/@nosuchname=1;", {}},
                      RefusedCase{"UnknownVariableIsSilent", "A/nosuch=1;", {}},
                      RefusedCase{"PathWithoutAssignment", "A/@x;", {}},
                      RefusedCase{"OtherTokenAfterThePath", "A/@x+1;", {"設定する変数が見つかりません。"}},
                      RefusedCase{"MinusString", "A/@t=-\"s\";", {"文字列定数にマイナスは付けられません。"}},
                      RefusedCase{"NoValue", "A/@x=;", {"設定する値が見つかりません。"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Netline, VariablesMatchIgnoringCaseAndAreSetAtOnce) {
  // Variables have no page, so `kNoPageId` does not drop this statement as it would for x.
  Receive("A/W=4;", kNoPageId);
  EXPECT_EQ(receive->Entries,
            Words({0, static_cast<int32_t>(kVariableEntry), static_cast<int32_t>(IntegerValue(4))}));
  EXPECT_EQ(w->doubles, std::vector<double>{4});
  // Nothing is cleared here because A is a control; the next test makes it an execution part.
  EXPECT_EQ(parts.runAnswersCleared, 0);
}

TEST_F(Netline, AValueForAnExecutionPartsVariableAsksBeforeLaunchingAgain) {
  a->kind = kindExecution;
  Receive("A/w#=4;", kNoPageId);
  EXPECT_EQ(receive->Entries[1], static_cast<int32_t>(kVariableEntry | 1));
  EXPECT_EQ(parts.runAnswersCleared, 1);
  EXPECT_EQ(services.run.launchPermissionCleared, 1);
  // Setting a property of the same execution part leaves both counters at 1, so the clearing is
  // tied to variables.
  Receive("A/@x=4;", PageId(0));
  EXPECT_EQ(parts.runAnswersCleared, 1);
  EXPECT_EQ(services.run.launchPermissionCleared, 1);
}

TEST_F(Netline, EachLineStartsFromAnEmptyBuffer) {
  Receive("A/@t=\"one\";", PageId(0));
  Receive("A/@a=0.5;", PageId(0));
  EXPECT_EQ(receive->Entries.size(), 3u);
  // The string of the first line is gone from the buffer, yet A's text below is still "one":
  // emptying the buffer does not undo what was applied.
  EXPECT_EQ(receive->Strings.size(), 0u);
  EXPECT_EQ(receive->DoubleCount, 1);
  EXPECT_EQ(receive->PartRefs.size(), 1u);
  EXPECT_EQ(a->text, "one");
  EXPECT_EQ(a->angle, 0.5);
}

// --- Both sides ---

TEST_F(Netline, AChangeRecordedOnOneBoardAppearsOnAnother) {
  auto other = MakeBoard();
  TObj* otherB = other->FindByPath("A/B");
  b->x = 12.5;
  b->text = "hi \"you\"";
  // Codes 2 and 10 are x and the text, so two entries are queued, which is the number of rounds in
  // the loop below.
  send->NetAddProperty(b, nullptr, 2, -1);
  send->NetAddProperty(b, nullptr, 10, -1);
  // From here on received paths lead to the other board, while the queued entries still refer to
  // parts of the first.
  services.shell.documentRoot = other.get();
  for (int n = 0; n < 2; ++n) {
    std::vector<uint8_t> bytes;
    const uint32_t result = Serialize(bytes);
    ASSERT_FALSE(bytes.empty());
    // The mask removes the block bit, leaving the page ID. That ID must also exist on the other
    // board's A, or the statement would be dropped.
    Receive(std::string(bytes.begin(), bytes.end()), static_cast<int32_t>(result & kNetPageIdMask));
    // Removes the three words just sent so that the next round serializes the second entry.
    send->Entries.erase(send->Entries.begin(), send->Entries.begin() + 3);
  }
  EXPECT_EQ(otherB->x, 12.5);
  EXPECT_EQ(otherB->text, "hi \"you\"");
}

TEST_F(Netline, ResettingKeepsTheDoublesAllocation) {
  Receive("A/@a=0.5;", PageId(0));
  // `Doubles.size()` is the allocated room, and `DoubleCount` says how many are in use. Resetting
  // zeroes the count alone, so elements past `DoubleCount` are leftovers and must not be read as
  // values.
  const size_t capacity = receive->Doubles.size();
  receive->ResetNetworkBuffer();
  EXPECT_EQ(receive->DoubleCount, 0);
  EXPECT_EQ(receive->Doubles.size(), capacity);
  EXPECT_TRUE(receive->Entries.empty() && receive->PartRefs.empty() && receive->VarRefs.empty());
}

}  // namespace
}  // namespace quillory::netline_test
