// Applying journal entries to a board: the table of codes as recorded (senders, exceptions, the literal
// rules of table cells), undo by applying the same entry twice, the geometry and keyframe writers,
// variables whole and by elements, recorded ink painted on layers of the recorded and of another size,
// and the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "journal/Inkresample.h"
#include "journal/Recobj.h"
#include "journal/tests/Ownvariable.h"
#include "render/Ink.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::apply_test {
namespace {

using testing::Num;

// A board of three pages with a recording part "Rec" and a control part "A" of three pages on every
// page; the journal plays.
class Apply : public ::testing::Test {
 public:
  // The board gets its three pages before the parts exist, because PlaceOnAllPages can give a part
  // a place only on pages already there. The state is jsPlaying because notices then carry Rec as
  // their sender; the case that switches to jsRecording expects none. The log is cleared last, so
  // calls made during this setup cannot turn up in a test's expected list.
  Apply() {
    board = TObj::CreateRoot("Board", kindShell);
    board->InsertPage(1, "second", -1);
    board->InsertPage(2, "third", -1);
    board->SetPageName(0, "first");
    rec = TObj::CreateChild(*board, "Rec", kindRecording, -1);
    a = TObj::CreateChild(*board, "A", kindControl, -1);
    a->InsertPage(1, "Two", -1);
    a->InsertPage(2, "Three", -1);
    for (TObj* p : {rec, a}) p->PlaceOnAllPages();
    journal = std::make_unique<TRecObjData>(*rec);
    journal->State = jsPlaying;
    services.log.Clear();
  }

  // A number that is not written as a whole-number word lies in the journal's own pool, and the
  // value word carries just its kind and index. The result therefore has a meaning only together
  // with this fixture's journal.
  JournalValue Double(double v) { return MakeValue(jvDouble, journal->AddDouble(v)); }
  JournalValue Text(const std::string& t) { return MakeValue(jvString, journal->AddString(t)); }
  // The value word has room for the first index alone, so a reader finds the other numbers by
  // counting on from it. They are added in one run for that reason, with nothing else added in
  // between. An empty list would leave the index at -1.
  JournalValue Doubles(JournalValueKind kind, std::initializer_list<double> values) {
    int32_t first = -1;
    for (double v : values) {
      const int32_t i = journal->AddDouble(v);
      if (first < 0) first = i;
    }
    return MakeValue(kind, first);
  }
  // The journal takes ownership of the block, and the value refers to it by its position: the
  // first block added gives index 0. NextBlockToRead is moved to the count of blocks, past the one
  // just added.
  JournalValue Block(std::unique_ptr<TRecArrayData> block) {
    journal->Blocks.push_back(std::move(block));
    journal->NextBlockToRead = static_cast<int32_t>(journal->Blocks.size());
    return MakeValue(jvBlock, static_cast<int32_t>(journal->Blocks.size()) - 1);
  }
  // Appends the entry and applies it for undo; returns the word index of the entry.
  int32_t Undo(TObj& part, int32_t code, JournalValue value) {
    // The size before the append is the index at which the new entry begins. Its value word lies
    // two further on, which is why callers look at Entries[word + 2] to see what the entry holds
    // after the exchange. The expected result 1 holds also for an entry that changes nothing, such
    // as cells of a table with a push button.
    const auto word = static_cast<int32_t>(journal->Entries.size());
    journal->AppendEntry(0, code, 0, value);
    EXPECT_EQ(journal->UndoApplyEntry(part, code, word, 0), 1);
    return word;
  }
  // The calls that start with one of `prefixes`, in order.
  std::vector<std::string> Calls(const std::vector<std::string>& prefixes) const {
    // The search with rfind at position 0 accepts a match at the start of the call and nowhere
    // else. The order of the log is kept, so a comparison with the result also checks the order of
    // the calls. With no prefixes the result is empty, so a case that lists none makes no claim
    // about calls.
    std::vector<std::string> out;
    for (const std::string& call : services.log.calls)
      if (std::any_of(prefixes.begin(), prefixes.end(),
                      [&](const std::string& p) { return call.rfind(p, 0) == 0; }))
        out.push_back(call);
    return out;
  }

  // The order of these members matters. They are destroyed from last to first, so the journal goes
  // before the board that holds its part, and the recording services outlive both.
  testing::RecordingServices services;
  std::unique_ptr<TObj> board;
  TObj* rec;
  TObj* a;
  std::unique_ptr<TRecObjData> journal;
};

// --- The table of codes as recorded ---

struct EntryCase {
  std::string name;
  int32_t code;
  // The value is a function rather than a finished word because strings, doubles and blocks are
  // stored in the journal of the running test, which does not exist yet when the table of cases is
  // built.
  std::function<JournalValue(Apply&)> value;
  std::function<void(Apply&)> before;  // may be empty
  // Selects the calls that are compared with the list below. A wide prefix such as "notice:"
  // together with an empty list demands silence from all parts, while "notice:A" looks at the part
  // A alone.
  std::vector<std::string> prefixes;
  std::vector<std::string> calls;
  std::function<void(Apply&)> check;  // may be empty
};

class ApplyEntryCases : public Apply, public ::testing::WithParamInterface<EntryCase> {};

// The preparation runs before the log is cleared, so a move it makes itself, such as
// SetPagePos(2), is not counted. The value is built after that, when the part already has the
// state the case asked for.
TEST_P(ApplyEntryCases, AppliesTheCodesRow) {
  const EntryCase& c = GetParam();
  if (c.before) c.before(*this);
  services.log.Clear();
  journal->ApplyEntry(*a, c.code, c.value(*this), -1);
  EXPECT_EQ(Calls(c.prefixes), c.calls);
  if (c.check) c.check(*this);
}

// Makes the value function for a whole number, which needs no place in the pools and therefore
// ignores the fixture.
const auto kInt = [](int32_t n) { return [n](Apply&) { return IntegerValue(n); }; };

// In the expected strings a notice names the part, a number and the sender. The number need not be
// the entry's code: codes 1, 15, 103 and 131 all report a page move as 131. For playback, the text
// "1,3,2" starts with a flag, and the 3 and 2 after it are handed to start-play; "0" alone is
// enough to stop. The name of each case becomes part of the test's name, so it has to be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Codes, ApplyEntryCases,
    ::testing::Values(
        EntryCase{"PagePositionMoves",
                  1,
                  kInt(2),
                  nullptr,
                  {"notice:A"},
                  {"notice:A:131:Rec:none:-1"},
                  [](Apply& t) { EXPECT_EQ(t.a->pagePos, 2); }},
        EntryCase{"PagePositionFloorsUnderStepAnim",
                  1,
                  [](Apply& t) { return t.Double(1.5); },
                  [](Apply& t) { t.a->anim.stepAnim = 1; },
                  {"notice:A"},
                  {"notice:A:131:Rec:none:-1"},
                  [](Apply& t) { EXPECT_EQ(t.a->pagePos, 1); }},
        EntryCase{"PagePositionUnchangedSendsNothing", 1, kInt(0), nullptr, {"notice:"}, {}, nullptr},
        EntryCase{"PagePositionThatIsNoNumberGoesToTheFirstPage",
                  1,
                  [](Apply& t) { return t.Double(std::nan("")); },
                  [](Apply& t) { t.a->SetPagePos(2); },
                  {"notice:A"},
                  {"notice:A:131:Rec:none:-1"},
                  [](Apply& t) {
                    // The part was put on page 2 beforehand. Starting from page 0, the fallback to
                    // the first page would be no change and would send no notice, so the case
                    // could not tell a fallback from an ignored entry.
                    EXPECT_EQ(t.a->pagePos, 0);
                    EXPECT_EQ(t.a->pageIndex, 0);
                  }},
        EntryCase{"RecordingJournalPassesNoSender",
                  1,
                  kInt(1),
                  [](Apply& t) { t.journal->State = jsRecording; },
                  {"notice:A"},
                  {"notice:A:131:none:none:-1"},
                  nullptr},
        EntryCase{"PeerMovesNoExecutionPart",
                  1,
                  kInt(2),
                  [](Apply& t) {
                    // Two conditions are needed together here: the part is of the execution kind,
                    // and receivePart is set, which marks the entry as coming from a peer. The
                    // page then stays at 0 and no part is notified.
                    t.a->kind = kindExecution;
                    t.services.net.receivePart = t.rec;
                  },
                  {"notice:"},
                  {},
                  [](Apply& t) { EXPECT_EQ(t.a->pagePos, 0); }},
        EntryCase{"TextDiffers",
                  10,
                  [](Apply& t) { return t.Text("hello"); },
                  nullptr,
                  {"notice:A"},
                  {"notice:A:10:Rec:none:-1"},
                  [](Apply& t) { EXPECT_EQ(t.a->text, "hello"); }},
        EntryCase{"NumberTextIsItsDecimal",
                  10,
                  [](Apply& t) { return t.Double(2.5); },
                  nullptr,
                  {"notice:A"},
                  {"notice:A:10:Rec:none:-1"},
                  [](Apply& t) { EXPECT_EQ(t.a->text, "2.5"); }},
        EntryCase{"PageByNameIgnoringCase",
                  15,
                  [](Apply& t) { return t.Text("THREE"); },
                  nullptr,
                  {"notice:A"},
                  {"notice:A:131:Rec:none:-1"},
                  [](Apply& t) { EXPECT_EQ(t.a->pagePos, 2); }},
        EntryCase{"UnknownPageNameIgnored",
                  15,
                  [](Apply& t) { return t.Text("nine"); },
                  nullptr,
                  {"notice:"},
                  {},
                  nullptr},
        EntryCase{"ClickOne", 17, kInt(1), nullptr, {"click:"}, {"click:A:-1:Rec"}, nullptr},
        EntryCase{"ClickTwo", 17, kInt(2), nullptr, {"click:"}, {"click:A:-2:Rec"}, nullptr},
        EntryCase{"PeerClicksNoExecutionPart",
                  17,
                  kInt(1),
                  [](Apply& t) {
                    // The same pair of conditions as for the page move holds back the click. The
                    // click cases above, without them, do reach A.
                    t.a->kind = kindExecution;
                    t.services.net.receivePart = t.rec;
                  },
                  {"click:"},
                  {},
                  nullptr},
        EntryCase{"KeyDown",
                  20,
                  [](Apply& t) { return t.Text("a"); },
                  nullptr,
                  {"key-"},
                  {"key-down:A:1:a"},
                  nullptr},
        EntryCase{"KeyPress",
                  21,
                  [](Apply& t) { return t.Text("b"); },
                  nullptr,
                  {"key-"},
                  {"key-press:A:1:b"},
                  nullptr},
        EntryCase{
            "KeyUp", 22, [](Apply& t) { return t.Text("c"); }, nullptr, {"key-"}, {"key-up:A:1:c"}, nullptr},
        EntryCase{"GotoTellsTheOldPositionThenGoes",
                  38,
                  kInt(2),
                  nullptr,
                  {"notice:A", "goto:"},
                  {"notice:A:1:Rec:0,-1:-1", "goto:A:2", "notice:A:38:Rec:none:-1"},
                  nullptr},
        EntryCase{"PeerGotoHeldOnTheBoard",
                  38,
                  kInt(2),
                  [](Apply& t) {
                    // The goto must still go out while page input is held. Just the "goto:" calls
                    // are compared, so the notices around it are left open by this case.
                    t.services.net.receivePart = t.rec;
                    t.services.net.holdsPageInput = true;
                  },
                  {"goto:"},
                  {"goto:A:2"},
                  nullptr},
        EntryCase{"PlaybackStarts",
                  54,
                  [](Apply& t) { return t.Text("1,3,2"); },
                  nullptr,
                  {"start-play", "stop-play"},
                  {"start-play:A:3:2:Rec"},
                  nullptr},
        EntryCase{"PlaybackStopsWithMissingNumbers",
                  54,
                  [](Apply& t) { return t.Text("0"); },
                  nullptr,
                  {"start-play", "stop-play"},
                  {"stop-play:A:Rec"},
                  nullptr},
        EntryCase{"PlaybackNotForExecutionParts",
                  54,
                  [](Apply& t) { return t.Text("1,3,2"); },
                  [](Apply& t) { t.a->kind = kindExecution; },
                  {"start-play", "stop-play"},
                  {},
                  nullptr},
        EntryCase{"Resize",
                  63,
                  [](Apply& t) { return t.Text("-20,-10,20,10"); },
                  nullptr,
                  {},
                  {},
                  [](Apply& t) {
                    // The text gives left, top, right and bottom, and the size is their
                    // difference: 20 - (-20) = 40 wide and 10 - (-10) = 20 high.
                    EXPECT_EQ(t.a->width, 40);
                    EXPECT_EQ(t.a->height, 20);
                  }},
        EntryCase{"BoardPageFromPeer",
                  64,
                  kInt(2),
                  [](Apply& t) {
                    // The entry is applied to A, yet the page that changes is that of the document
                    // root, so the root has to be set first. The hold on page input starts as true
                    // so that the check can see it being released along with the page change.
                    t.services.shell.documentRoot = t.board.get();
                    t.services.net.holdsPageInput = true;
                  },
                  {},
                  {},
                  [](Apply& t) {
                    EXPECT_EQ(t.board->pagePos, 2);
                    EXPECT_FALSE(t.services.net.holdsPageInput);
                  }},
        EntryCase{"MouseAndDragBytes",
                  96,
                  kInt(0x1203),
                  nullptr,
                  {"notice:A"},
                  {"notice:A:96:Rec:4:-1"},
                  [](Apply& t) {
                    // One word carries two bytes: of 0x1203 the high byte 0x12 goes to mouseModes
                    // and the low byte 3 to dragFlags.
                    EXPECT_EQ(t.a->anim.mouseModes, 0x12);
                    EXPECT_EQ(t.a->anim.dragFlags, 3);
                    // The mask is compared with itself, not with nonzero, so every bit of
                    // cfAllChanged has to be set; other change flags may be set as well.
                    EXPECT_EQ(t.a->changeFlags & cfAllChanged, cfAllChanged);
                  }},
        EntryCase{"EffectWordOfTheCurrentPage",
                  97,
                  kInt(5),
                  nullptr,
                  {"notice:A"},
                  {"notice:A:97:Rec:262144:0"},
                  [](Apply& t) { EXPECT_EQ(t.a->GetPageEffectWordAt(0), 5u); }},
        EntryCase{"JumpPage",
                  98,
                  kInt(-1),
                  nullptr,
                  {"notice:A"},
                  {"notice:A:98:Rec:0:-1"},
                  [](Apply& t) { EXPECT_EQ(t.a->anim.mouseJumpPage, -1); }},
        EntryCase{"AnimationSwitches",
                  99,
                  kInt(0b1001),
                  nullptr,
                  {"notice:A"},
                  {"notice:A:99:Rec:0:-1"},
                  [](Apply& t) {
                    // Of the four switch bits the outer two are set in 0b1001, and they turn on
                    // dispAnim and stepAnim. The middle two are clear, so the other switches have
                    // to read 0. The undo case with 6 covers the opposite pattern.
                    EXPECT_EQ(t.a->anim.dispAnim, 1);
                    EXPECT_EQ(t.a->anim.autoZeroPage, 0);
                    EXPECT_EQ(t.a->anim.loopAnim, 0);
                    EXPECT_EQ(t.a->anim.stepAnim, 1);
                  }},
        EntryCase{"AnimationSwitchesOnlyFromAWholeNumber",
                  99,
                  [](Apply& t) { return t.Double(9); },
                  nullptr,
                  {"notice:"},
                  {},
                  nullptr},
        EntryCase{"CurrentPageName",
                  102,
                  [](Apply& t) { return t.Text("Eins"); },
                  nullptr,
                  {"notice:A"},
                  {"notice:A:102:Rec::-1"},
                  [](Apply& t) { EXPECT_EQ(t.a->GetPageName(0), "Eins"); }},
        EntryCase{"PageById",
                  103,
                  [](Apply& t) { return t.Double(t.a->GetPageId(1) + 0.25); },
                  nullptr,
                  {"notice:A"},
                  {"notice:A:131:Rec:none:-1"},
                  [](Apply& t) { EXPECT_EQ(t.a->pagePos, 1.25); }},
        EntryCase{"PageByIdAndTarget",
                  131,
                  [](Apply& t) {
                    // The first number is a page id plus the fraction of the way to the next page,
                    // the second the id of the target page. Adding 0.0 turns the id into a double,
                    // since a braced list of doubles does not accept an integer variable.
                    return t.Doubles(jvTwoDoubles, {t.a->GetPageId(1) + 0.5, t.a->GetPageId(2) + 0.0});
                  },
                  nullptr,
                  {"notice:A", "cancel-"},
                  {"cancel-transition:A", "notice:A:131:Rec:none:-1"},
                  [](Apply& t) {
                    // The id has been turned into a page index and the fraction kept: the page at
                    // index 1 plus 0.5 gives 1.5. The target is stored as an index too.
                    EXPECT_EQ(t.a->pagePos, 1.5);
                    EXPECT_EQ(t.a->anim.targetPage, 2);
                  }},
        EntryCase{"Speed", 150, kInt(50), nullptr, {"speed:"}, {"speed:50:Rec"}, nullptr},
        EntryCase{"PointerWordsAreNotDecodedHere",
                  55,
                  [](Apply&) { return PackPoint(3, 4); },
                  nullptr,
                  {},
                  {},
                  nullptr},
        EntryCase{"UnknownCode", 77, kInt(1), nullptr, {"notice:", "click:"}, {}, nullptr}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

// Geometry codes take two calls, first the write into the part's field, then ApplyEntry for the
// consequences. The value must end up in the keyframe of the board's current page as well as in
// the part, and the event has to come before the notice.
TEST_F(Apply, AlphaEntryStickInTheKeyframeAndFiresItsEvent) {
  testing::BindAllEvents(*a);
  journal->SetGeometryDirect(*a, 4, IntegerValue(100));
  journal->ApplyEntry(*a, 4, IntegerValue(100), -1);
  EXPECT_EQ(a->alpha, 100);
  EXPECT_EQ(a->GetPlacement(board->pageIndex)->alpha, 100);
  EXPECT_EQ(Calls({"event:A", "notice:A"}),
            (std::vector<std::string>{"event:A:4", "notice:A:4:Rec:none:-1"}));
}

// The board is the parent of the part that is playing. Turning its page at once is avoided; the
// page is kept in ReturnPage instead, as the index 2 and not as the id that the entry carried.
TEST_F(Apply, RecordingPartsOwnParentKeepsItsPageUntilPlaybackEnds) {
  journal->ApplyEntry(*board, 103, Double(board->GetPageId(2)), -1);
  EXPECT_EQ(board->pageIndex, 0);
  EXPECT_EQ(journal->ReturnPage, 2);
}

// The text holds the path below the board, a comma and the new name, so "A/B,C" makes B inside A
// into C. The second entry names an existing path, "A/C", so that its being addressed to A rather
// than to the board is the sole reason for it to be ignored.
TEST_F(Apply, RenameOnTheBoardFindsThePartByItsPath) {
  TObj* b = TObj::CreateChild(*a, "B", kindControl, -1);
  journal->ApplyEntry(*board, 94, Text("A/B,C"), -1);
  EXPECT_EQ(b->name, "C");
  EXPECT_EQ(Calls({"renamed:"}), (std::vector<std::string>{"renamed:B:C:Rec"}));
  journal->ApplyEntry(*a, 94, Text("A/C,D"), -1);  // only on a board root
  EXPECT_EQ(b->name, "C");
}

// --- Table cells (code 14) ---

struct CellsCase {
  std::string name;
  std::function<JournalValue(Apply&)> value;
  // The lines expected in the table, joined with "|" in the way the recorded "cells:" call shows
  // them.
  std::string cells;
};

class TableCells : public Apply, public ::testing::WithParamInterface<CellsCase> {};

// The fake keeps its lines under the address of a part's kindData, so that object has to be made
// before lines can be registered for it. Other and Lines stand beside T on the same board, where a
// text naming one of them can find it.
TEST_P(TableCells, TakeLiteralsNamedPartsOrBlocks) {
  TObj* table = TObj::CreateChild(*board, "T", kindTable, -1);
  TObj* source = TObj::CreateChild(*board, "Other", kindTable, -1);
  TObj* lines = TObj::CreateChild(*board, "Lines", kindText, -1);
  table->kindData = std::make_unique<KindData>();
  source->kindData = std::make_unique<KindData>();
  services.tables.dataLines[source->kindData.get()] = {"x", "y"};
  services.run.valueLines[lines] = {"1", "2", "3"};
  services.log.Clear();
  journal->ApplyEntry(*table, 14, GetParam().value(*this), -1);
  EXPECT_EQ(Calls({"cells:"}), (std::vector<std::string>{"cells:" + GetParam().cells + ":Rec"}));
}

// The first character decides. A blank, a digit or a sign makes the text a literal: the blank is
// dropped from " 12", while "-Other" is kept whole although a table named Other exists. Any other
// text is tried as a part's name, and a name that is not found becomes a single line itself.
INSTANTIATE_TEST_SUITE_P(
    Literals, TableCells,
    ::testing::Values(CellsCase{"BlankMakesALiteral", [](Apply& t) { return t.Text(" 12"); }, "12"},
                      CellsCase{"DigitIsALiteral", [](Apply& t) { return t.Text("12"); }, "12"},
                      CellsCase{"SignIsALiteral", [](Apply& t) { return t.Text("-Other"); }, "-Other"},
                      CellsCase{"NumberTurnsIntoText", [](Apply&) { return IntegerValue(7); }, "7"},
                      CellsCase{"TableNameCopiesItsCells", [](Apply& t) { return t.Text("Other"); }, "x|y"},
                      CellsCase{"TextPartGivesItsValues", [](Apply& t) { return t.Text("Lines"); }, "1|2|3"},
                      CellsCase{"UnknownNameIsOneLine", [](Apply& t) { return t.Text("Nobody"); }, "Nobody"},
                      CellsCase{"StringBlockGivesItsLines",
                                [](Apply& t) {
                                  // A block needs no name lookup; its strings are taken as the
                                  // lines directly, one cell for each.
                                  auto block = std::make_unique<TRecArrayData>();
                                  block->SetStrings(2, {"p", "q"});
                                  return t.Block(std::move(block));
                                },
                                "p|q"}),
    [](const ::testing::TestParamInfo<CellsCase>& info) { return info.param.name; });

// The same text fills a table in the cases above, so the kind of the part is what stops it here.
TEST_F(Apply, CellsOnlyForTables) {
  journal->ApplyEntry(*a, 14, Text("12"), -1);
  EXPECT_TRUE(Calls({"cells:"}).empty());
}

// --- Undo: the same entry applied twice ---

struct UndoCase {
  std::string name;
  int32_t code;
  std::function<JournalValue(Apply&)> value;
  // Reads the state concerned as text, so that a pair such as width and height can be compared in
  // one step and the same test body serves all the codes.
  std::function<std::string(const TObj&)> field;
  std::string after;  // the field after the first application
};

class UndoTwice : public Apply, public ::testing::WithParamInterface<UndoCase> {};

// Applying an entry exchanges its value with the part's state. The first application writes the
// new value and leaves the old one in the entry, the second puts the old one back, and the third
// is a redo. The starting state is read from the part instead of being written in the table, so
// the defaults of a part may change without touching the cases.
TEST_P(UndoTwice, RestoresTheFieldAndRedoesIt) {
  const UndoCase& c = GetParam();
  const std::string before = c.field(*a);
  const JournalValue value = c.value(*this);
  const auto word = static_cast<int32_t>(journal->Entries.size());
  journal->AppendEntry(0, c.code, 0, value);
  journal->UndoApplyEntry(*a, c.code, word, 0);
  EXPECT_EQ(c.field(*a), c.after);
  journal->UndoApplyEntry(*a, c.code, word, 0);
  EXPECT_EQ(c.field(*a), before);
  journal->UndoApplyEntry(*a, c.code, word, 0);
  EXPECT_EQ(c.field(*a), c.after);
}

// The target page is shown beside the position because both belong to what has to come back. A
// plain page position leaves the target at -1, as in "2/-1".
const auto kPagePos = [](const TObj& p) { return Num(p.pagePos) + "/" + std::to_string(p.anim.targetPage); };

// The values are pooled doubles even where the codes hold whole numbers. The mouse word is put
// together again from its two bytes: 0x12 * 256 + 3 = 4611.
INSTANTIATE_TEST_SUITE_P(
    Codes, UndoTwice,
    ::testing::Values(
        UndoCase{"PagePosition", 1, [](Apply& t) { return t.Double(2); }, kPagePos, "2/-1"},
        UndoCase{"Text", 10, [](Apply& t) { return t.Text("new"); }, [](const TObj& p) { return p.text; },
                 "new"},
        UndoCase{"Resize", 63, [](Apply& t) { return t.Text("-20,-10,20,10"); },
                 [](const TObj& p) { return std::to_string(p.width) + "x" + std::to_string(p.height); },
                 "40x20"},
        UndoCase{"MouseWord", 96, [](Apply& t) { return t.Double(0x1203); },
                 [](const TObj& p) { return std::to_string(p.anim.mouseModes * 256 + p.anim.dragFlags); },
                 "4611"},
        UndoCase{"EffectWord", 97, [](Apply& t) { return t.Double(5); },
                 [](const TObj& p) { return std::to_string(p.GetPageEffectWordAt(p.pageIndex)); }, "5"},
        UndoCase{"JumpPage", 98, [](Apply& t) { return t.Double(2); },
                 [](const TObj& p) { return std::to_string(p.anim.mouseJumpPage); }, "2"},
        UndoCase{"AnimationSwitches", 99, [](Apply& t) { return t.Double(6); },
                 [](const TObj& p) {
                   // The digits follow the order of the four fields, so 6, with the two middle
                   // bits set, reads "0110". ApplyEntry ignores code 99 when it comes as a double,
                   // but the undo path takes it from one.
                   return std::to_string(p.anim.dispAnim) + std::to_string(p.anim.autoZeroPage) +
                          std::to_string(p.anim.loopAnim) + std::to_string(p.anim.stepAnim);
                 },
                 "0110"},
        UndoCase{"PageName", 102, [](Apply& t) { return t.Text("renamed"); },
                 [](const TObj& p) { return p.GetPageName(p.pageIndex); }, "renamed"},
        UndoCase{"PageById", 103, [](Apply& t) { return t.Double(t.a->GetPageId(1) + 0.5); }, kPagePos,
                 "1.5/-1"},
        UndoCase{"PageByIdWithTarget", 131,
                 [](Apply& t) {
                   // The first id gives the position and the second the target, hence "2/1".
                   // Choosing a target before the position shows that the two are not mixed up.
                   return t.Doubles(jvTwoDoubles, {t.a->GetPageId(2) + 0.0, t.a->GetPageId(1) + 0.0});
                 },
                 kPagePos, "2/1"}),
    [](const ::testing::TestParamInfo<UndoCase>& info) { return info.param.name; });

// Playback has no field to exchange, so the entry holds the opposite action: after starting from
// "1,3,2" its flag is 0, and the next application stops. The numbers 3 and 2 stay in the text,
// since a later redo needs them to start again.
TEST_F(Apply, UndoOfPlaybackStartStopsItAndHoldsTheOppositeFlag) {
  const int32_t word = Undo(*a, 54, Text("1,3,2"));
  EXPECT_EQ(journal->Strings[ValueIndex(journal->Entries[word + 2])], "0,3,2");
  journal->UndoApplyEntry(*a, 54, word, 0);
  EXPECT_EQ(Calls({"start-play", "stop-play"}),
            (std::vector<std::string>{"start-play:A:3:2:Rec", "stop-play:A:Rec"}));
  EXPECT_EQ(journal->Strings[ValueIndex(journal->Entries[word + 2])], "1,3,2");
}

// After the rename the entry must hold its own inverse. The path then has to end in the new name,
// because that is where the part is found now, and the old name follows the comma: "A/B,C" turns
// into "A/C,B".
TEST_F(Apply, UndoOfARenameRenamesBack) {
  TObj* b = TObj::CreateChild(*a, "B", kindControl, -1);
  const int32_t word = Undo(*board, 94, Text("A/B,C"));
  EXPECT_EQ(b->name, "C");
  EXPECT_EQ(journal->Strings[ValueIndex(journal->Entries[word + 2])], "A/C,B");
  journal->UndoApplyEntry(*board, 94, word, 0);
  EXPECT_EQ(b->name, "B");
}

// The block and the table trade contents, so the block is left with the table's one old line
// although it held two before. With a push button registered for the table, a second entry with
// the same block must do nothing; the log is not cleared in between, so the count stays at the one
// call from the first entry.
TEST_F(Apply, UndoOfCellsExchangesThemUnlessATableHasAPushButton) {
  TObj* table = TObj::CreateChild(*board, "T", kindTable, -1);
  table->kindData = std::make_unique<KindData>();
  services.tables.dataLines[table->kindData.get()] = {"old"};
  auto block = std::make_unique<TRecArrayData>();
  block->SetStrings(2, {"n1", "n2"});
  const JournalValue value = Block(std::move(block));
  Undo(*table, 14, value);
  EXPECT_EQ(Calls({"cells:"}), (std::vector<std::string>{"cells:n1|n2:Rec"}));
  EXPECT_EQ(journal->Blocks[0]->StringData, (std::vector<std::string>{"old"}));
  services.tables.pushButtons.insert(table->kindData.get());
  Undo(*table, 14, value);
  EXPECT_EQ(Calls({"cells:"}).size(), 1u);
}

// --- Geometry ---

struct GeometryCase {
  std::string name;
  int32_t code;
  double value;
  std::function<double(const TObj&)> field;
  double want;
};

class Geometry : public Apply, public ::testing::WithParamInterface<GeometryCase> {};

// The size 40 by 20 is there for the codes that give a width or a height, which are stored as
// scales: 80 / 40 = 2 and 10 / 20 = 0.5. After the direct write the field is set back through both
// kinds of number, a double and a whole one. The start is then read from the field, and the second
// exchange must return to exactly that.
TEST_P(Geometry, DirectWriteThenExchange) {
  const GeometryCase& c = GetParam();
  a->width = 40;
  a->height = 20;
  journal->SetGeometryDirect(*a, c.code, Double(c.value));
  EXPECT_DOUBLE_EQ(c.field(*a), c.want);
  journal->SetGeometryDirect(*a, c.code, Double(0));  // back to a known start for the exchange
  journal->SetGeometryDirect(*a, c.code, IntegerValue(0));
  const double start = c.field(*a);
  const JournalValue v = Double(c.value);
  journal->SwapGeometry(*a, c.code, v);
  EXPECT_DOUBLE_EQ(c.field(*a), c.want);
  journal->SwapGeometry(*a, c.code, v);
  EXPECT_DOUBLE_EQ(c.field(*a), start);
}

// Alpha is a whole number in the part, so 100.9 loses its fraction and is not rounded up to 101.
INSTANTIATE_TEST_SUITE_P(
    Codes, Geometry,
    ::testing::Values(GeometryCase{"X", 2, 12.5, [](const TObj& p) { return p.x; }, 12.5},
                      GeometryCase{"Y", 3, -7, [](const TObj& p) { return p.y; }, -7},
                      GeometryCase{"AlphaTruncated", 4, 100.9, [](const TObj& p) { return double(p.alpha); },
                                   100},
                      GeometryCase{"Angle", 5, 0.5, [](const TObj& p) { return p.angle; }, 0.5},
                      GeometryCase{"ScaleX", 6, 2, [](const TObj& p) { return p.scaleX; }, 2},
                      GeometryCase{"WidthByScale", 7, 80, [](const TObj& p) { return p.scaleX; }, 2},
                      GeometryCase{"ScaleY", 8, 3, [](const TObj& p) { return p.scaleY; }, 3},
                      GeometryCase{"HeightByScale", 9, 10, [](const TObj& p) { return p.scaleY; }, 0.5}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return info.param.name; });

// Code 7 is recorded as a width but kept as a scale, so the exchange converts both ways. Coming
// in, 80 / 40 gives the scale 2; going out, the old scale 1.5 is turned into the width 60 before
// it is stored.
TEST_F(Apply, ExchangeWritesTheFieldBeforeIntoTheEntry) {
  a->width = 40;
  a->scaleX = 1.5;
  const JournalValue v = Double(80);
  journal->SwapGeometry(*a, 7, v);
  EXPECT_EQ(journal->Doubles[ValueIndex(v)], 60);  // width x scale
  EXPECT_EQ(a->scaleX, 2);
}

// The text "5" is not read as a number. The view value is refused because of its kind, although
// its index does lead to doubles in the pool. Both would otherwise move x away from 0.
TEST_F(Apply, DirectWriteTakesOnlyNumbers) {
  journal->SetGeometryDirect(*a, 2, Text("5"));
  journal->SetGeometryDirect(*a, 2, Doubles(jvView, {1, 2, 3, 4}));
  EXPECT_EQ(a->x, 0);
}

// --- Keyframes ---

TEST_F(Apply, KeyframeWritersFillTheirFields) {
  // Code 122 writes two keyframes from three numbers: x on the given page, the id of another page,
  // and x there. So 7 lands on page 1 and 9 on the page with this id, which has index 2. Alpha is
  // cut to a whole number as in the direct write, 99.7 to 99.
  const int32_t id2 = board->GetPageId(2);
  journal->SetPlacementValue(*a, 0, 112, Double(5));
  journal->SetPlacementValue(*a, 0, 114, Double(99.7));
  journal->SetPlacementValue(*a, 1, 122, Doubles(jvPlacement, {7, double(id2), 9}));
  journal->SetPlacementValue(*a, 0, 132, Doubles(jvTwoDoubles, {1.5, 2}));
  EXPECT_EQ(a->GetPlacement(0)->x, 5);
  EXPECT_EQ(a->GetPlacement(0)->alpha, 99);
  EXPECT_EQ(a->GetPlacement(1)->x, 7);
  EXPECT_EQ(a->GetPlacement(2)->x, 9);
  EXPECT_EQ(a->GetPlacement(0)->pagePos, 1.5);
  EXPECT_EQ(a->GetPlacement(0)->targetPage, 2);
}

// The value comes from EncodeProperty instead of being spelled out, so the writer and the reader
// of code 133 are held to one layout, and changing the order of the numbers in one of them alone
// fails here. The four values differ between the two keyframes, so an exchange of the two would
// show.
TEST_F(Apply, Code133WritesBothKeyframesAsItsWriterLaidThemOut) {
  a->GetPlacement(0)->pagePos = 1.25;
  a->GetPlacement(0)->targetPage = 1;
  a->GetPlacement(2)->pagePos = 2.5;
  a->GetPlacement(2)->targetPage = 0;
  board->anim.targetPage = 2;
  const JournalValue written = journal->EncodeProperty(a, 133, a->GetPlacement(2));
  // Both keyframes are blanked after encoding. Without this the checks below would find the values
  // that were set by hand, even if nothing had been written back.
  for (int32_t page : {0, 2}) *a->GetPlacement(page) = Placement{a};
  journal->SetPlacementValue(*a, 0, 133, written);
  EXPECT_EQ(a->GetPlacement(0)->pagePos, 1.25);
  EXPECT_EQ(a->GetPlacement(0)->targetPage, 1);
  EXPECT_EQ(a->GetPlacement(2)->pagePos, 2.5);
  EXPECT_EQ(a->GetPlacement(2)->targetPage, 0);
}

// The part is placed on page 0 alone. Writing a value for page 1 must leave it absent there,
// because a new keyframe would make the part appear on a page where it has no place.
TEST_F(Apply, KeyframeOnAPageWithoutOneIsNotMade) {
  TObj* only = TObj::CreateChild(*board, "Only", kindControl, 0);
  journal->SetPlacementValue(*only, 1, 112, Double(5));
  EXPECT_EQ(only->GetPlacement(1), nullptr);
}

// At a board position of 0.25 the part stands a quarter of the way from the first keyframe to the
// second: 10 + 0.25 * (30 - 10) = 15. The keyframe code 112 is reported under the code of the
// field it changes, 2 for x. A second refresh finds the same value and must stay silent.
TEST_F(Apply, RefreshInterpolatesBetweenThisAndTheNextKeyframe) {
  a->GetPlacement(0)->x = 10;
  a->GetPlacement(1)->x = 30;
  board->pagePos = 0.25;
  services.log.Clear();
  journal->RefreshFromPlacement(*a, 112);
  EXPECT_DOUBLE_EQ(a->x, 15);
  EXPECT_EQ(Calls({"notice:A"}), (std::vector<std::string>{"notice:A:2:Rec:none:-1"}));
  journal->RefreshFromPlacement(*a, 112);  // unchanged: no second commit
  EXPECT_EQ(Calls({"notice:A"}).size(), 1u);
}

// --- Variables ---

class Variables : public Apply {
 public:
  TValData& Var(uint8_t type, int32_t n) { return *testing::AddOwnArray(*a, "v", type, n); }
  // Ranges holds pairs of a first index and an index one past the last. The values lie packed
  // behind each other in the order of the pairs, whatever gaps there are between the ranges, as
  // raw bytes of 8 for each double.
  JournalValue DoubleBlock(std::vector<int32_t> ranges, std::vector<double> values) {
    auto block = std::make_unique<TRecArrayData>();
    block->Type = btDoubles;
    block->Ranges = std::move(ranges);
    block->Data.resize(values.size() * 8);
    std::memcpy(block->Data.data(), values.data(), block->Data.size());
    return Block(std::move(block));
  }
};

// The first range puts 10 and 20 into elements 1 and 2, the second starts with 30 at element 3.
// Its elements 4 and 5 do not exist in an array of four, so 40 and 50 are dropped while the rest
// of the block still counts.
TEST_F(Variables, WholeValueWritesRangesSkippingIndexesBeyondTheSize) {
  TValData& v = Var(vtDouble, 4);
  journal->ApplyVariableValue(v, DoubleBlock({1, 3, 3, 6}, {10, 20, 30, 40, 50}));
  EXPECT_EQ(v.doubles, (std::vector<double>{0, 10, 20, 30}));
}

// One number fills the whole array. A text does the same but cannot be held by an array of
// doubles, so the type changes and the texts are made as many as there were elements.
TEST_F(Variables, SingleNumberGoesToEveryElementAndTextChangesTheType) {
  TValData& v = Var(vtDouble, 3);
  journal->ApplyVariableValue(v, IntegerValue(7));
  EXPECT_EQ(v.doubles, (std::vector<double>{7, 7, 7}));
  journal->ApplyVariableValue(v, Text("x"));
  EXPECT_EQ(v.type, vtString);
  EXPECT_EQ(v.texts, (std::vector<std::string>{"x", "x", "x"}));
}

// Unlike a whole value, single elements do not reach the variable at once. They wait in a second
// array of the same size, with a mark for each element written, since a pending 0 could not be
// told from an untouched one. The flag records that the variable is queued.
TEST_F(Variables, ElementsArePendingMarkedAndQueuedOnce) {
  TValData& v = Var(vtDouble, 4);
  journal->ApplyVariableElements(v, DoubleBlock({2, 4}, {5, 6}));
  EXPECT_EQ(v.doubles, (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(v.pendingDoubles, (std::vector<double>{0, 0, 5, 6}));
  EXPECT_EQ(v.pendingMarks, (std::vector<uint8_t>{0, 0, 1, 1}));
  EXPECT_TRUE(v.queued);
}

// The range asks for four doubles and the data has two. The block is refused as a whole by both
// ways of applying it, so not even the two values present are written and the variable is not
// queued.
TEST_F(Variables, BlockThatPromisesMoreThanItHoldsChangesNothing) {
  TValData& v = Var(vtDouble, 4);
  journal->ApplyVariableValue(v, DoubleBlock({0, 4}, {1, 2}));
  journal->ApplyVariableElements(v, DoubleBlock({0, 4}, {1, 2}));
  EXPECT_EQ(v.doubles, (std::vector<double>{0, 0, 0, 0}));
  EXPECT_FALSE(v.queued);
}

// --- Recorded ink ---

// An ink block of a w x h layer holding runs of (position, bytes).
std::unique_ptr<TRecArrayData> InkBlock(int32_t w, int32_t h,
                                        std::vector<std::pair<int32_t, std::vector<uint8_t>>> runs) {
  // The first range covers a header of four bytes with width and height, low byte first. Run
  // positions are shifted by these 4 in Ranges, while Data has no gaps. A run of two bytes at
  // position 35 thus has the range 39 to 41, but its bytes are Data[4] and Data[5].
  auto block = std::make_unique<TRecArrayData>();
  block->Type = btInkChange;
  block->Ranges = {0, 4};
  block->Data = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h),
                 static_cast<uint8_t>(h >> 8)};
  for (auto& [pos, bytes] : runs) {
    block->Ranges.push_back(4 + pos);
    block->Ranges.push_back(4 + pos + static_cast<int32_t>(bytes.size()));
    block->Data.insert(block->Data.end(), bytes.begin(), bytes.end());
  }
  return block;
}

class Ink : public Apply {
 public:
  // Board and layer are both 16 by 12 in these tests, so a board unit is one pixel. BoardRunning
  // has to be on for ink to be painted, and it is a flag shared by the whole program, which is why
  // the destructor turns it off again for the tests that follow.
  Ink() : cache(layer, board.get(), 0) {
    ModeFlags().BoardRunning = true;
    board->width = 16;
    board->height = 12;
    services.whiteboard.caches[0] = &cache;
    services.shell.documentRoot = board.get();
  }
  ~Ink() override { ModeFlags().BoardRunning = false; }
  // Both planes share one buffer: the pixels come first, and the change marks begin one plane
  // further on. The pointer to the marks has to be set after the buffer is allocated, and it would
  // be left dangling if the buffer were replaced without it.
  void Layer(int32_t w, int32_t h) {
    cache.buffer = AllocInkBuffer(*InkPlaneBytes(w, h) * 2 + 4);
    cache.changePlane = cache.buffer.get() + *InkPlaneBytes(w, h);
    cache.width = w;
    cache.height = h;
  }
  uint8_t Pixel(int32_t x, int32_t y) const { return cache.buffer[y * cache.width + x]; }
  uint8_t Change(int32_t x, int32_t y) const { return cache.changePlane[y * cache.width + x]; }

  // The layer is declared before the cache because members are built in this order and the cache
  // is constructed with the layer.
  InkLayer layer;
  TKRDrawDataCache cache;
};

// Position 16 * 2 + 3 is the pixel (3, 2), and the second byte goes to its right neighbour. The
// rectangle reported to the hub is exact, with right and bottom one past the last pixel: 3,2,5,3.
// The area to repaint is one pixel larger on every side: 2,1,6,4.
TEST_F(Ink, SameSizeCopiesTheRunsAndTellsTheHub) {
  Layer(16, 12);
  auto block = InkBlock(16, 12, {{16 * 2 + 3, {0xC3, 0xF0}}});
  journal->ApplyDrawLayerBlock(0, *block);
  EXPECT_EQ(Pixel(3, 2), 0xC3);
  EXPECT_EQ(Pixel(4, 2), 0xF0);
  EXPECT_EQ(Change(3, 2), 1);
  EXPECT_EQ(Change(5, 2), 0);
  EXPECT_TRUE(cache.dirty);
  EXPECT_EQ(Calls({"ink-changed:", "invalidate:"}),
            (std::vector<std::string>{"invalidate:2,1,6,4", "ink-changed:3,2,5,3:0:Rec:1"}));
}

TEST_F(Ink, AnotherSizeIsResampledNotClipped) {
  Layer(16, 12);
  // A block of an 8 x 6 layer: one opaque red pixel at (7, 5), the far corner, lands near (14..15, 10..11).
  auto block = InkBlock(8, 6, {{8 * 5 + 7, {0xC3}}});
  // Position 47 in a layer 8 wide is its last pixel. Taken as a position in the layer 16 wide it
  // would be (15, 2), so the checks at the far corner tell resampling from plain copying.
  journal->ApplyDrawLayerBlock(0, *block);
  EXPECT_EQ(Pixel(15, 11), 0xC3);
  EXPECT_EQ(Pixel(14, 10), 0xC3);
  EXPECT_EQ(Pixel(0, 0), 0);
  EXPECT_EQ(Change(15, 11), 1);
  EXPECT_EQ(Change(0, 0), 0);
}

TEST_F(Ink, BaselineFollowsTheLayerSizeAndMarksThePaintedPixels) {
  Layer(16, 12);
  // The baseline is laid out like the layer's buffer: a plane for 8 by 6 has 8 * 8 bytes, two rows
  // more than the height, and four bytes follow the second plane. InkMask points into InkBase, so
  // it is set after the assignment, which may move the storage.
  journal->InkBase.assign(8 * 8 * 2 + 4, 0);
  journal->InkMask = journal->InkBase.data() + 8 * 8;
  journal->InkWidth = 8;
  journal->InkHeight = 6;
  // The block has the size of the layer and not that of the baseline. The baseline must be brought
  // to 16 by 12 before the mark is set, or the index 17 for pixel (1, 1) would mean another pixel.
  auto block = InkBlock(16, 12, {{16 + 1, {0xFF}}});
  journal->ApplyDrawLayerBlock(0, *block);
  EXPECT_EQ(journal->InkWidth, 16);
  EXPECT_EQ(journal->InkHeight, 12);
  EXPECT_EQ(journal->InkMask[16 + 1], 1);
}

// Three blocks that must leave no trace: one while the board is not running, one whose last byte
// would fall behind the layer, and one with fewer bytes than its range promises. In the last two
// the first pixel would have fitted, so the loop at the end also shows that a damaged block is
// checked before painting begins.
TEST_F(Ink, NothingWhileTheBoardIsNotRunningOrTheBlockIsDamaged) {
  Layer(16, 12);
  ModeFlags().BoardRunning = false;
  journal->ApplyDrawLayerBlock(0, *InkBlock(16, 12, {{0, {0xFF}}}));
  ModeFlags().BoardRunning = true;
  auto past = InkBlock(16, 12, {{16 * 12 - 1, {0xFF, 0xFF}}});  // runs past the layer's end
  journal->ApplyDrawLayerBlock(0, *past);
  auto shortData = InkBlock(16, 12, {{0, {0xFF, 0xFF}}});
  shortData->Data.pop_back();
  journal->ApplyDrawLayerBlock(0, *shortData);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(Pixel(x, y), 0);
  EXPECT_TRUE(Calls({"ink-changed:"}).empty());
}

// The pixel and the first byte after the header change places, so the block holds what is needed
// to go back. Bit 0x200 of the header's range end flips with every exchange: 260 becomes 772 and
// then 260 again. The number therefore tells on which side of the exchange the block is.
TEST_F(Ink, UndoExchangesPixelsAndFlipsTheHeaderBit) {
  Layer(16, 12);
  cache.buffer[5] = 0x40;
  auto block = InkBlock(16, 12, {{5, {0xFF}}});
  block->Ranges[1] = 260;
  journal->SwapDrawLayerBlock(0, *block);
  EXPECT_EQ(Pixel(5, 0), 0xFF);
  EXPECT_EQ(block->Data[4], 0x40);
  EXPECT_EQ(block->Ranges[1], 260 | 0x200);
  journal->SwapDrawLayerBlock(0, *block);
  EXPECT_EQ(Pixel(5, 0), 0x40);
  EXPECT_EQ(block->Data[4], 0xFF);
  EXPECT_EQ(block->Ranges[1], 260);
}

// The block has one byte for a spot that covers several layer pixels: grid (3, 2) of 8 by 6 is
// around (6, 4) here. The even background makes the way back exact, so the loop at the end finds
// blended pixels that were left over beside the centre.
TEST_F(Ink, UndoOnAnotherSizeReturnsTheLayer) {
  Layer(16, 12);
  for (int32_t i = 0; i < 16 * 12; ++i) cache.buffer[i] = 0xC0;  // opaque black everywhere
  auto block = InkBlock(8, 6, {{8 * 2 + 3, {0xFF}}});
  journal->SwapDrawLayerBlock(0, *block);
  EXPECT_EQ(Pixel(6, 4), 0xFF);
  EXPECT_EQ(block->Data[4], 0xC0);  // the layer's pixel there, in the recorded grid
  journal->SwapDrawLayerBlock(0, *block);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(Pixel(x, y), 0xC0) << x << "," << y;
}

// The journal's part is a root of its own, without any link to the board. The layer has to be
// found through the shown document, and the part still appears as the sender, though this
// journal's state was not set to playing.
TEST_F(Ink, UndoWorksOnTheShownBoardFromAPartOutsideIt) {
  Layer(16, 12);
  auto undoPart = TObj::CreateRoot("Undo", kindRecording);
  TRecObjData undo(*undoPart);
  auto block = InkBlock(16, 12, {{16 + 2, {0xFF}}});
  undo.SwapDrawLayerBlock(0, *block);
  EXPECT_EQ(Pixel(2, 1), 0xFF);
  EXPECT_EQ(Change(2, 1), 1);
  EXPECT_EQ(Calls({"ink-changed:"}), (std::vector<std::string>{"ink-changed:2,1,3,2:0:Undo:1"}));
}

// A recording part inside a part of half the board's size: its grid lies on that part's box, which the
// part's position and scale carry onto the board.
class InkInsidePart : public Ink {
 public:
  // The base class has already set the board's size and registered the cache when this runs. The
  // tests use this second journal, whose part sits inside G; the one inherited from the base
  // belongs to the part directly on the board.
  InkInsidePart() {
    Layer(16, 12);
    group = TObj::CreateChild(*board, "G", kindControl, -1);
    group->width = 8;
    group->height = 6;
    group->PlaceOnAllPages();
    inner = TObj::CreateChild(*group, "Rec", kindRecording, -1);
    inner->PlaceOnAllPages();
    recording = std::make_unique<TRecObjData>(*inner);
    recording->State = jsPlaying;
  }
  TObj* group;
  TObj* inner;
  // As a member of the derived class this is destroyed before the board in the base, so the part
  // it was built on is still there at that time.
  std::unique_ptr<TRecObjData> recording;
};

TEST_F(InkInsidePart, CentredPartPaintsItsGridOntoItsBox) {
  auto block = InkBlock(8, 6, {{0, {0xC3}}, {8 * 5 + 7, {0xF0}}});
  recording->ApplyDrawLayerBlock(0, *block);
  // The part's box is the middle of the board: grid (0, 0) is layer (4, 3), grid (7, 5) layer (11, 8).
  EXPECT_EQ(Pixel(4, 3), 0xC3);
  // The offset is half of the space left over: (16 - 8) / 2 = 4 and (12 - 6) / 2 = 3, so (7, 5)
  // moves to (11, 8). The pixels just outside the box, checked below, stay empty.
  EXPECT_EQ(Pixel(11, 8), 0xF0);
  EXPECT_EQ(Change(4, 3), 1);
  EXPECT_EQ(Pixel(3, 3), 0);
  EXPECT_EQ(Pixel(12, 9), 0);
  EXPECT_EQ(Change(0, 0), 0);
  // A single rectangle spans both runs, from the first pixel to one past the last, which here is
  // the whole box.
  EXPECT_EQ(Calls({"ink-changed:"}), (std::vector<std::string>{"ink-changed:4,3,12,9:0:Rec:1"}));
}

TEST_F(InkInsidePart, MovedAndScaledPartCarriesTheGridWithIt) {
  // The journal already exists when the scale changes, so the way from grid to layer has to be
  // worked out when a block is applied and cannot be kept from the construction.
  group->scaleX = 2;
  group->scaleY = 2;
  auto block = InkBlock(8, 6, {{8 * 2 + 3, {0xC3}}});
  recording->ApplyDrawLayerBlock(0, *block);
  // Twice the size over the whole board: grid (3, 2) is layer (6, 4); the pixels between grid points
  // blend with the empty ones around.
  EXPECT_EQ(Pixel(6, 4), 0xC3);
  EXPECT_EQ(Pixel(0, 0), 0);
  EXPECT_EQ(Pixel(10, 8), 0);
  EXPECT_EQ(Change(6, 4), 1);
}

TEST_F(InkInsidePart, NothingWhereNoRunIsNear) {
  // The box that ran from 4 to 12 across now runs from 104 to 112, past the board's width of 16.
  // With no pixel touched, the hub must not be told of a change either.
  group->x = 100;  // the part's box lies off the board
  recording->ApplyDrawLayerBlock(0, *InkBlock(8, 6, {{0, {0xFF}}}));
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(Pixel(x, y), 0);
  EXPECT_TRUE(Calls({"ink-changed:"}).empty());
}

// The mask points into the baseline's storage, so growing the planes from 2 * 4 to 4 * 6 bytes has
// to set it anew. The two planes are resampled differently: the pixel next to the corner is 0x83
// and no longer 0xC3, while the marks stay 0 or 1. The old mark (0, 0) covers the new (1, 1) at
// index 5 but does not reach (2, 0).
TEST_F(Apply, BaselineResizesBothPlanes) {
  journal->InkBase.assign(2 * 4 * 2 + 4, 0);
  journal->InkMask = journal->InkBase.data() + 2 * 4;
  journal->InkWidth = 2;
  journal->InkHeight = 2;
  journal->InkBase[0] = 0xC3;
  journal->InkMask[0] = 1;
  journal->ResizeBaseline(4, 4);
  ASSERT_EQ(journal->InkBase.size(), 4u * 6 * 2 + 4);
  EXPECT_EQ(journal->InkMask, journal->InkBase.data() + 4 * 6);
  EXPECT_EQ(journal->InkBase[1], 0x83);
  EXPECT_EQ(journal->InkMask[5], 1);
  EXPECT_EQ(journal->InkMask[2], 0);
}

// --- The view ---

TEST_F(Apply, ViewIsRequestedOnceInPixelsOfThePage) {
  // The recorded view is in fractions of the page, which makes 0.25 and 0.75 of 800 the edges 200
  // and 600, and 0.5 and 1 of 600 the edges 300 and 600. Asking for the same rectangle again must
  // bring neither a second request nor another repaint.
  services.whiteboard.currentDocument = board.get();
  services.whiteboard.pageSize = {800, 600};
  journal->ApplyEntry(*a, 52, Doubles(jvView, {0.25, 0.5, 0.75, 1}), -1);
  EXPECT_TRUE(journal->HasViewEntries);
  journal->ApplyView(0.25, 0.5, 0.75, 1);  // the same rectangle again
  EXPECT_EQ(Calls({"request-view:", "invalidate:"}),
            (std::vector<std::string>{"request-view:200,300,600,600:Rec", "invalidate:0,0,800,600"}));
}

// In an offline run the request goes to the export and not to the whiteboard. The recorded view is
// the full page, and what arrives is the export area as fractions of the board: 4 / 16 and 3 / 12
// give 0.25, 12 / 16 and 9 / 12 give 0.75.
TEST_F(Apply, ViewOfAnOfflineExportTakesItsArea) {
  services.run.offline = true;
  services.run.runningRoot = board.get();
  services.run.exportArea = {4, 3, 12, 9};
  board->width = 16;
  board->height = 12;
  journal->ApplyEntry(*a, 52, Doubles(jvView, {0, 0, 1, 1}), -1);
  EXPECT_EQ(Calls({"export-view:"}), (std::vector<std::string>{"export-view:0.25,0.25,0.75,0.75"}));
}

// The view in force before is in pixels, 400 by 300 of a page of 800 by 600, and has to be turned
// into fractions for the entry: 0, 0, 0.5, 0.5. The view from the entry goes the other way, to
// 400,300,800,600.
TEST_F(Apply, UndoOfAViewHoldsTheViewBefore) {
  services.whiteboard.currentDocument = board.get();
  services.whiteboard.pageSize = {800, 600};
  services.whiteboard.requestedView = {0, 0, 400, 300};
  const JournalValue v = Doubles(jvView, {0.5, 0.5, 1, 1});
  Undo(*board, 52, v);
  // The exchange writes over the entry's four doubles where they lie, so the index from before
  // still leads to them. The address is taken after the call, as growth of the pool would make an
  // earlier one invalid.
  const double* d = &journal->Doubles[ValueIndex(v)];
  EXPECT_EQ(std::vector<double>(d, d + 4), (std::vector<double>{0, 0, 0.5, 0.5}));
  EXPECT_EQ(services.whiteboard.requestedView, (TRect{400, 300, 800, 600}));
}

}  // namespace
}  // namespace quillory::apply_test
