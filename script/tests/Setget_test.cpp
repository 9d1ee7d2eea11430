/*
 * Runs short scripts that call @Set and @Get on a part, then checks the stored fields, the values
 * the script got, the edit notices and the calls passed on to other services. Recording fakes for
 * the run engine, the whiteboard and the tables sit in their service slots while a fixture lives.
 * A test builds a part with Board or Fresh, runs a script on it, and reads the script's variables
 * through ScriptTree::Elements. Notices and posted commands share one log, and reading the notices
 * empties it, so tests call Notices beforehand to drop what building the board left there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "script/Exec.h"
#include "script/tests/Scripttree.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Services.h"

namespace quillory::setget_test {
namespace {

using testing::ScriptTree;

// The bar is added once out has text, so an empty list gives "" and a test can compare with "" to
// say that nothing was called.
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : "|") + item;
  return out;
}

// A null part shows as "-", which keeps the field count of a logged call the same.
std::string NameOr(const TObj* part) { return part ? part->name : "-"; }

// The run engine's playback and card sets, and the run-time errors reported through it.
class SetGetRun final : public NullRunServices {
 public:
  void ResetPlayState(TObj& part, TObj* sender) override {
    calls.push_back("reset-play:" + part.name + ":" + NameOr(sender));
  }
  void CardCommand(TObj& group, const std::string& command, TObj* caller) override {
    calls.push_back("card:" + group.name + ":" + command + ":" + NameOr(caller));
  }
  // An empty text is passed to the base but not logged, so the expected lists hold real messages
  // alone.
  void SetErrorText(const std::string& text) override {
    if (!text.empty()) calls.push_back("error:" + text);
    NullRunServices::SetErrorText(text);
  }
  std::vector<std::string> calls;
};

// The tool bar and its buttons.
class SetGetBoard final : public NullWhiteboardServices {
 public:
  // The force argument is logged as a suffix, so a call without it would not match the expected
  // ":forced".
  void ShowToolbar(bool show, bool force) override {
    calls.push_back(std::string("toolbar:") + (show ? "show" : "hide") + (force ? ":forced" : ""));
  }
  void RebuildToolbar() override { calls.push_back("rebuild"); }
  void ShowToolPanelByName(std::string_view name) override { calls.push_back("panel:" + std::string(name)); }
  void SetPenKindByName(std::string_view name, std::string_view value) override {
    calls.push_back("kind:" + std::string(name) + ":" + std::string(value));
  }
  void SetPenSizeByName(std::string_view name, std::string_view value) override {
    calls.push_back("size:" + std::string(name) + ":" + std::string(value));
  }
  void SetPenColorByName(std::string_view name, std::string_view value) override {
    calls.push_back("colour:" + std::string(name) + ":" + std::string(value));
  }
  std::vector<std::string> calls;
};

// Table properties: "linewidth" is a layer keyword of two layers, "colcount" a table-wide one; only
// "rowatmouse" reads anything.
class SetGetTables final : public NullTablesServices {
 public:
  // The result steers the script side. For "linewidth" without a layer, 2 makes the statement run
  // again for the second layer; layers 0 and 1 give 1; layer 7 gives -1. Both -1 and the 0 for an
  // unknown name end in error 7.
  int32_t SetProperty(KindData&, const std::string& name, int32_t layer, const std::string& value) override {
    calls.push_back("table-set:" + name + ":" + std::to_string(layer) + ":" + value);
    if (name == "linewidth") return layer == -1 ? 2 : layer < 2 ? 1 : -1;
    return name == "colcount" ? 1 : 0;
  }
  // With found false the caller reports error 8, whatever text is returned.
  std::string GetScriptValue(KindData&, const std::string& name, bool& found) override {
    calls.push_back("table-get:" + name);
    found = name == "rowatmouse";
    return found ? "3" : "";
  }
  std::vector<std::string> calls;
};

// The table services take their KindData by reference, so a table part needs an object here; the
// fake never looks into it.
class TableData final : public KindData {};

// A board whose part "P" (with `pages` pages) runs the scripts, beside the parts "A" and "B" placed
// before it.
class SetGetTest : public ::testing::Test {
 protected:
  // Puts the shared mode flags back to their defaults, since one test turns the player on.
  ~SetGetTest() override { ModeFlags() = BoardModeFlags{}; }

  // A and B come first, so P has place 2 in the board's order. The posz rows depend on that.
  TObj& Board(int32_t pages = 1, uint8_t kind = kindControl) {
    tree.Part("A", "");
    tree.Part("B", "");
    TObj& part = tree.Part("P", "", kind);
    // A new part already has one page, so the loop starts at 1: pages = 3 inserts "p1" and "p2".
    for (int32_t page = 1; page < pages; ++page)
      part.InsertPage(page, "p" + std::to_string(page), part.NewPageId());
    // Inserted pages get per-page times and effect words: start without them.
    part.pageAttributes.pageDurations.reset();
    // Without the two lists the part relies on anim.pageTime and anim.defaultEffect. Tests that
    // need a list set one themselves.
    part.pageAttributes.pageEffects.reset();
    return part;
  }
  // A part "P" of `kind` with `pages` pages, alone in a new container, for one case of a table.
  TObj& Fresh(uint8_t kind = kindControl, int32_t pages = 1) {
    // A new container per call keeps the parts of earlier cases from becoming siblings of this
    // one.
    TObj& container = *TObj::CreateChild(*tree.root, "C", kindControl, -1);
    TObj& part = *TObj::CreateChild(container, "P", kind, -1);
    for (int32_t page = 1; page < pages; ++page)
      part.InsertPage(page, "p" + std::to_string(page), part.NewPageId());
    // Inserted pages get per-page times and effect words: start without them.
    part.pageAttributes.pageDurations.reset();
    part.pageAttributes.pageEffects.reset();
    return part;
  }
  // Replaces the whole script, so a second call on the same part does not repeat the statements of
  // the first.
  void Run(TObj& part, const std::string& script) {
    part.scriptData.script = script;
    tree.Run(part);
  }
  // The edit notices since the last call, "<part>:<code>:<sender>" each.
  std::string Notices() {
    // Cuts the part and code out of each entry, then the sender: "notice:P:53:P" becomes "P:53:P".
    // A text notice carries the new text between code and sender, and one more colon is skipped
    // for it, so that text must not hold a colon itself. When no colon follows the sender, the
    // rest of the entry is taken.
    std::vector<std::string> out;
    for (const std::string& call : tree.services.log.Starting({"notice:", "textnotice:"})) {
      const size_t start = call.find(':') + 1;
      size_t end = call.find(':', call.find(':', start) + 1);
      std::string head = call.substr(start, end - start);
      if (call.starts_with("textnotice:")) end = call.find(':', end + 1);  // after the new text
      const size_t senderEnd = call.find(':', end + 1);
      out.push_back(head + ":" + call.substr(end + 1, senderEnd - end - 1));
    }
    // This empties the whole log, posted commands included, so PostedCommands has to be read
    // before Notices.
    tree.services.log.Clear();
    return Join(out);
  }
  std::string PostedCommands() { return Join(tree.services.log.Starting({"post-command:"})); }

  ScriptTree tree;
  SetGetRun run;
  SetGetBoard board;
  SetGetTables tables;
  // The slots are declared after the fakes they point to and so are destroyed first; no slot is
  // left holding a destroyed fake.
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&board};
  platform::ScopedService<TablesSlot, TablesServices> tablesSlot{&tables};
};

// --- Every row, set and read back ---

struct RowCase {
  // Becomes part of the generated test name, so it may hold letters, digits and underscores but no
  // blanks, and must differ from row to row.
  const char* name;
  int32_t pages;
  const char* property;  // as the script writes it
  const char* value;     // a script expression
  // Reads the field straight from the part, so a wrong conversion in @Set cannot be hidden by the
  // opposite one in @Get.
  std::string (*stored)(const TObj&);
  const char* storedText;
  const char* readBack;  // what "@Get" then gives
  const char* notices;   // "<part>:<code>:<sender>" joined by "|"
};
// googletest finds this by its name and argument types and prints a failing row as the assignment
// it tests.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.property << " = " << c.value; }
std::string RowName(const ::testing::TestParamInfo<RowCase>& info) { return info.param.name; }

std::string Memo(const TObj& p) { return p.memo; }
// The place is asked from the part and not read from a field, so this shows the order after the
// move.
std::string ZIndex(const TObj& p) { return std::to_string(p.GetZIndex(-1)); }
std::string DispAnim(const TObj& p) { return std::to_string(p.anim.dispAnim); }
std::string LoopCount(const TObj& p) { return std::to_string(p.anim.loopCount); }
std::string LoopAnim(const TObj& p) { return std::to_string(p.anim.loopAnim); }
std::string MinWait(const TObj& p) { return std::to_string(p.anim.animMinWaitMs); }
std::string MaxWait(const TObj& p) { return std::to_string(p.anim.animMaxWaitMs); }
std::string AnimMode(const TObj& p) { return std::to_string(p.anim.animMode); }
std::string AutoZero(const TObj& p) { return std::to_string(p.anim.autoZeroPage); }
std::string StepAnim(const TObj& p) { return std::to_string(p.anim.stepAnim); }
// Shows the whole byte, so a row also proves that the bits belonging to the other property were
// left alone.
std::string DragByte(const TObj& p) { return std::to_string(p.anim.dragFlags); }
std::string MouseByte(const TObj& p) { return std::to_string(p.anim.mouseModes); }
std::string JumpPage(const TObj& p) { return std::to_string(p.anim.mouseJumpPage); }
// The word packs three values: the low byte is the time in quarters, bits 8 to 15 the parameter,
// and the bits from 16 up the mode. The default 0x40000 is mode 4 with the rest zero, so parameter
// 7 gives 0x40700, which is 263936.
std::string Effect(const TObj& p) { return std::to_string(p.anim.defaultEffect); }

class SetGetRow : public SetGetTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(SetGetRow, SetsTheFieldAndReadsItBack) {
  const RowCase& c = GetParam();
  TObj& part = Board(c.pages);
  // Both halves of each byte start non-zero so that a lost half shows. From 0x21, mousemode 5
  // gives 0x25 (37) and mouseparentmode 7 gives 0x71 (113). From 0x14, mousedragmode 20 is clamped
  // to 15 and keeps bit 0x10, giving 31.
  part.anim.dragFlags = 0x14;
  part.anim.mouseModes = 0x21;
  Notices();
  // Set and get run in one script, and r catches the result of @Set, which is 0 in each row.
  Run(part,
      std::string("r = @Set(\"") + c.property + "\", " + c.value + "); t = @Get(\"" + c.property + "\");");
  EXPECT_EQ(c.stored(part), c.storedText);
  EXPECT_EQ(ScriptTree::Elements(part, "t"), c.readBack);
  EXPECT_EQ(ScriptTree::Elements(part, "r"), "0");
  EXPECT_EQ(Notices(), c.notices);
  // Changing dispanim or loopanim restarts playback with the part as its own sender; the other
  // properties must not touch the run engine. The std::string makes this a comparison of text and
  // not of pointers.
  EXPECT_EQ(Join(run.calls), c.property == std::string("dispanim") || c.property == std::string("loopanim")
                                 ? "reset-play:P:P"
                                 : "");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SetGetRow,
    ::testing::Values(
        RowCase{"MemoKeepsItsBlanks", 1, "memo", "\" two words \"", Memo, " two words ", " two words ", ""},
        RowCase{"PosZMovesInTheParentsOrder", 1, "posz", "0", ZIndex, "0", "0", "P:53:P"},
        RowCase{"PosZBeyondTheListIsTheTop", 1, "posz", "9", ZIndex, "2", "2", "P:53:P"},
        RowCase{"DispAnimIsAFlag", 1, "dispanim", "7", DispAnim, "1", "1", ""},
        RowCase{"AnimCountTakesTheLowByte", 1, "animcount", "300", LoopCount, "44", "44", ""},
        RowCase{"LoopAnimOff", 1, "loopanim", "0.5", LoopAnim, "0", "0", ""},
        RowCase{"MinWaitTruncatesMilliseconds", 1, "animminwaittime", "0.0015", MinWait, "1", "0.001", ""},
        RowCase{"MaxWaitKeepsTheLow16Bits", 1, "animmaxwaittime", "70", MaxWait, "4464", "4.464", ""},
        RowCase{"AnimModeOneIsUpToTheLastPage", 1, "animmode", "1", AnimMode, "3", "1", ""},
        RowCase{"AnimModeBelowOneRepeats", 1, "animmode", "-5", AnimMode, "1", "0", ""},
        RowCase{"AnimModeAboveOneGoesBackAndForth", 1, "animmode", "7", AnimMode, "2", "2", ""},
        RowCase{"AutoZeroPageIsAFlag", 1, "autozeropage", "\"3\"", AutoZero, "1", "1", ""},
        RowCase{"StepAnimIsAFlag", 1, "stepanim", "1", StepAnim, "1", "1", ""},
        RowCase{"DragModeClampsTo15", 1, "mousedragmode", "20", DragByte, "31", "15", "P:96:P"},
        RowCase{"DragModeKeepsTheOverBit", 1, "mousedragmode", "-3", DragByte, "16", "0", "P:96:P"},
        RowCase{"MouseModeIsTheLowNibble", 1, "mousemode", "5", MouseByte, "37", "5", "P:96:P"},
        RowCase{"ParentModeIsTheHighNibble", 1, "mouseparentmode", "7", MouseByte, "113", "7", "P:96:P"},
        RowCase{"UnchangedModeSendsNothing", 1, "mousemode", "1", MouseByte, "33", "1", ""},
        RowCase{"JumpPageRaisedToMinusFour", 3, "mousejumppage", "-9", JumpPage, "-4", "-4", "P:98:P"},
        RowCase{"JumpPageLoweredToTheLastPage", 3, "mousejumppage", "7", JumpPage, "2", "2", "P:98:P"},
        RowCase{"MouseOverAnimIsBit0x10", 1, "mouseoveranim", "0", DragByte, "4", "0", ""},
        RowCase{"EffectTimeClampsTo16Quarters", 1, "animeffecttime", "10", Effect, "262160", "4", "P:97:P"},
        RowCase{"EffectTimeTruncatesQuarters", 1, "animeffecttime", "0.6", Effect, "262146", "0.5", "P:97:P"},
        RowCase{"EffectTimeBelowZeroIsZero", 1, "animeffecttime", "-2", Effect, "262144", "0", ""},
        RowCase{"EffectModeClampsTo255", 1, "animeffectmode", "300", Effect, "16711680", "255", "P:97:P"},
        RowCase{"EffectParamIsBits8To15", 1, "animeffectparam", "7", Effect, "263936", "7", "P:97:P"}),
    RowName);

// --- Reading fields the script did not write ---

TEST_F(SetGetTest, GetReadsEachFieldAsStored) {
  TObj& part = Board(3);
  part.memo = "note";
  part.anim.animMode = 2;
  part.anim.loopCount = 9;
  // The low nibble 0xA reads as mousemode 10 and the high nibble as mouseparentmode 5.
  part.anim.mouseModes = 0x5A;
  // The low nibble reads as mousedragmode 3 and bit 0x10 as mouseoveranim 1.
  part.anim.dragFlags = 0x13;
  part.anim.mouseJumpPage = -2;
  part.anim.animMinWaitMs = 250;
  // Times are stored in milliseconds and read in seconds, so 1500 gives 1.5.
  part.anim.pageTime = 1500;
  part.anim.defaultEffect = 0x00030509;
  Run(part,
      "a = @Get(\"name\"); b = @Get(\"memo\"); c = @Get(\"animmode\"); d = @Get(\"animcount\");"
      "e = @Get(\"mousemode\"); f = @Get(\"mouseparentmode\"); g = @Get(\"mousedragmode\");"
      "h = @Get(\"mouseoveranim\"); i = @Get(\"mousejumppage\"); j = @Get(\"animminwaittime\");"
      "k = @Get(\"pagetime\"); m = @Get(\"posz\"); n = @Get(\"tool\");");
  const char* const expected[][2] = {{"a", "P"},   {"b", "note"}, {"c", "2"}, {"d", "9"},  {"e", "10"},
                                     {"f", "5"},   {"g", "3"},    {"h", "1"}, {"i", "-2"}, {"j", "0.25"},
                                     {"k", "1.5"}, {"m", "2"},    {"n", ""}};
  for (const auto& [variable, text] : expected)
    EXPECT_EQ(ScriptTree::Elements(part, variable), text) << variable;
  // Reading must neither restart playback nor report an error; "tool" reads as empty without one.
  EXPECT_EQ(Join(run.calls), "");
}

TEST_F(SetGetTest, EffectGetRunsOncePerPage) {
  TObj& part = Board(3);
  // The low bytes 4, 8 and 12 are quarters and read as 1, 2 and 3; the modes in the upper half are
  // 1, 2 and 3 as well.
  part.pageAttributes.pageEffects = std::vector<uint32_t>{0x00010004, 0x00020008, 0x0003000C};
  Run(part, "t = @Get(\"animeffecttime\"); m = @Get(\"AnimEffectMode\"); x = @Get(\"animeffectmode\", 9);");
  EXPECT_EQ(ScriptTree::Elements(part, "t"), "1,2,3");
  EXPECT_EQ(ScriptTree::Elements(part, "m"), "1,2,3");
  // An index beyond the pages reads the last; the statement still runs once per page.
  EXPECT_EQ(ScriptTree::Elements(part, "x"), "3,3,3");
}

// --- Page times ---

TEST_F(SetGetTest, PageTimeInAStatementWithoutRepetitionCoversEveryPage) {
  TObj& part = Board(4);
  part.pageAttributes.pageDurations = std::vector<int32_t>{1, 2, 3, 4};
  // Cleared first, so that the check at the end shows that setting page times marks no change.
  part.changeFlags = 0;
  Run(part, "@Set(\"pagetime\", 2.5);");
  // The first pass (no index) drops the list and sets the default; the others make the list again.
  EXPECT_EQ(part.anim.pageTime, 2500);
  // Page 0 has its 2500 from the new default, which fills the list when the second pass makes it
  // again.
  EXPECT_EQ(part.pageAttributes.pageDurations, (std::vector<int32_t>{2500, 2500, 2500, 2500}));
  EXPECT_EQ(Notices(), "");
  EXPECT_EQ(part.changeFlags, 0);
}

TEST_F(SetGetTest, PageTimeOfEachPassGoesToItsPage) {
  TObj& part = Board(4);
  part.pageAttributes.pageDurations = std::vector<int32_t>{1, 2, 3, 4};
  // Reading "@" makes the first pass the page 0 pass.
  Run(part, "@Set(\"pagetime\", @ + 0.5);");
  // No pass runs without an index here, so the default keeps its 1000 and each page gets its own
  // number plus half a second.
  EXPECT_EQ(part.anim.pageTime, 1000);
  EXPECT_EQ(part.pageAttributes.pageDurations, (std::vector<int32_t>{500, 1500, 2500, 3500}));
}

TEST_F(SetGetTest, PageTimeByIndex) {
  // Index 2 makes a list filled with the default 1000 and changes its last entry. Index -1 sets
  // the default and leaves no list. Indexes 3 and -2 lie outside the three pages and change
  // nothing. 0.0004 seconds is less than a millisecond and becomes 0, as does a text that is not a
  // number.
  const struct {
    const char* script;
    int32_t defaultTime;
    // No value means that the part must have no list at all, which is not the same as a list of
    // defaults.
    std::optional<std::vector<int32_t>> list;
  } cases[] = {
      {"@Set(\"pagetime\", 2, 2.5);", 1000, std::vector<int32_t>{1000, 1000, 2500}},
      {"@Set(\"pagetime\", -1, 2.5);", 2500, std::nullopt},
      {"@Set(\"pagetime\", 3, 2.5);", 1000, std::nullopt},
      {"@Set(\"pagetime\", -2, 2.5);", 1000, std::nullopt},
      {"@Set(\"pagetime\", 1, 0.0004);", 1000, std::vector<int32_t>{1000, 0, 1000}},
      {"@Set(\"pagetime\", 0, \"x\");", 1000, std::vector<int32_t>{0, 1000, 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Three pages, and a new part each time, because a list made by one case would change the
    // outcome of the next.
    TObj& part = Fresh(kindControl, 3);
    part.scriptData.script = c.script;
    tree.Run(part);
    EXPECT_EQ(part.anim.pageTime, c.defaultTime);
    EXPECT_EQ(part.pageAttributes.pageDurations, c.list);
  }
}

TEST_F(SetGetTest, PageTimeIndexBelowMinusOneKeepsAnExistingList) {
  TObj& part = Board(3);
  // With a list in place, an index below -1 must neither drop it, as -1 would, nor write to it.
  part.pageAttributes.pageDurations = std::vector<int32_t>{10, 20, 30};
  Run(part, "@Set(\"pagetime\", -5, 9);");
  EXPECT_EQ(part.pageAttributes.pageDurations, (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(part.anim.pageTime, 1000);
}

TEST_F(SetGetTest, PageTimeGet) {
  TObj& part = Board(3);
  // A negative time reads as -1 whatever its size, not as -0.02. Without a list the statement runs
  // once and gives one element.
  part.anim.pageTime = -20;
  Run(part, "a = @Get(\"pagetime\");");
  EXPECT_EQ(ScriptTree::Elements(part, "a"), "-1");
  part.pageAttributes.pageDurations = std::vector<int32_t>{250, -1, 4000};
  // Indexes are clamped when reading: -7 gives the first page and 12 the last. The list makes each
  // statement run once per page, hence three equal elements.
  Run(part, "b = @Get(\"pagetime\"); c = @Get(\"pagetime\", -7); d = @Get(\"pagetime\", 12);");
  EXPECT_EQ(ScriptTree::Elements(part, "b"), "0.25,-1,4");
  EXPECT_EQ(ScriptTree::Elements(part, "c"), "0.25,0.25,0.25");
  EXPECT_EQ(ScriptTree::Elements(part, "d"), "4,4,4");
}

// --- Effect words per page ---

TEST_F(SetGetTest, EffectWithoutAListStartsAtTheCurrentPageAndFillsTheRest) {
  // The default word 0x40000 is the starting point, so parameter 5 gives 0x40500 on each page.
  TObj& part = Board(3);
  Notices();
  Run(part, "@Set(\"animeffectparam\", 5);");
  // Pass 0 changes the current page's word (which makes the list); the passes 1 and 2 their pages.
  EXPECT_EQ(part.pageAttributes.pageEffects, (std::vector<uint32_t>{0x40500, 0x40500, 0x40500}));
  // One notice per pass, three in all, although the script has a single statement.
  EXPECT_EQ(Notices(), "P:97:P|P:97:P|P:97:P");
}

TEST_F(SetGetTest, EffectByIndex) {
  // Index -1 writes the mode to all pages and keeps their low bytes. Indexes 3 and -2 are outside
  // the pages and change nothing. A time of 1.3 is 5.2 quarters, cut to 5, so the last word
  // becomes 0x30005.
  const struct {
    const char* script;
    std::vector<uint32_t> words;
  } cases[] = {
      {"@Set(\"animeffectmode\", -1, 2);", {0x20001, 0x20002, 0x20003}},
      {"@Set(\"animeffectmode\", 1, 2);", {0x10001, 0x20002, 0x30003}},
      {"@Set(\"animeffectmode\", 3, 2);", {0x10001, 0x20002, 0x30003}},
      {"@Set(\"animeffectmode\", -2, 2);", {0x10001, 0x20002, 0x30003}},
      {"@Set(\"animeffecttime\", 2, 1.3);", {0x10001, 0x20002, 0x30005}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    TObj& part = Fresh(kindControl, 3);
    part.pageAttributes.pageEffects = std::vector<uint32_t>{0x10001, 0x20002, 0x30003};
    part.scriptData.script = c.script;
    tree.Run(part);
    EXPECT_EQ(part.pageAttributes.pageEffects, c.words);
    // While a list exists the default word stays at its initial value, also for index -1.
    EXPECT_EQ(part.anim.defaultEffect, 0x40000u);
  }
}

// --- Part targets and side effects ---

TEST_F(SetGetTest, ReachesAnotherPart) {
  TObj& part = Board();
  // The prefix "@A@" sends the call to part A, while t is still a variable of P, the part that
  // runs the script.
  Run(part, "@A@Set(\"memo\", \"for A\"); t = @B@Get(\"name\");");
  EXPECT_EQ(tree.root->children.Named("A")->memo, "for A");
  EXPECT_EQ(part.memo, "");
  EXPECT_EQ(ScriptTree::Elements(part, "t"), "B");
}

TEST_F(SetGetTest, PosZOfAPartWithoutParent) {
  TObj& root = *tree.root;
  Notices();
  // The board has no parent and so no place in an order: the set does nothing and the get is
  // empty. The last statement shows that the script still runs on.
  root.scriptData.script = "@Set(\"posz\", 1); t = @Get(\"posz\"); u = @Get(\"name\");";
  tree.Run(root);
  EXPECT_EQ(ScriptTree::Elements(root, "t"), "");
  EXPECT_EQ(ScriptTree::Elements(root, "u"), "Board");
  EXPECT_EQ(Notices(), "");
}

TEST_F(SetGetTest, StepAnimFloorsThePagePosition) {
  TObj& part = Board(3);
  // A position between two pages: turning stepanim off leaves it at 1.5, and turning it on cuts it
  // down to the whole page 1.
  part.pagePos = 1.5;
  Run(part, "@Set(\"stepanim\", 0);");
  EXPECT_EQ(part.pagePos, 1.5);
  Run(part, "@Set(\"stepanim\", 1);");
  EXPECT_EQ(part.pagePos, 1.0);
}

TEST_F(SetGetTest, CardAndMessageAreCommands) {
  TObj& part = Board();
  // The card command goes to A as the group, with P as its caller. The message is posted as
  // command 84 for P, and its name is accepted in capitals with blanks around it.
  Run(part, "@A@Set(\"card\", \"shuffle 3\"); @Set(\" MESSAGE \", \"+1\");");
  EXPECT_EQ(Join(run.calls), "card:A:shuffle 3:P");
  EXPECT_EQ(PostedCommands(), "post-command:84:P:+1");
}

// --- Names that nothing knows, and the table fallback ---

TEST_F(SetGetTest, NameIsCaseAndBlankInsensitive) {
  TObj& part = Board();
  // Blanks and a tab around the name are ignored in both calls.
  Run(part, "@Set(\" MeMo \", \"x\"); t = @Get(\"\tMEMO\");");
  EXPECT_EQ(part.memo, "x");
  EXPECT_EQ(ScriptTree::Elements(part, "t"), "x");
  EXPECT_EQ(Join(run.calls), "");
}

TEST_F(SetGetTest, UnknownNamesReportErrorsSevenAndEight) {
  // Error 7 belongs to @Set and 8 to @Get, and the message repeats the name as written, blanks
  // included. "name" can be read but not set, while "card" and "message" can be set but not read.
  // After a failed @Get, "!!" still supplies its right side.
  const struct {
    const char* script;
    uint8_t kind;
    const char* errors;
    const char* result;  // of r
  } cases[] = {
      {"r = @Set(\" Nosuch \", 1);", kindControl, "error:7:@Set  Nosuch  is not found.", "0"},
      {"r = @Set(\"name\", \"Q\");", kindControl, "error:7:@Set name is not found.", "0"},
      {"r = @Get(\"card\");", kindPicture, "error:8:@Get card is not found.", ""},
      {"r = @Get(\"message\");", kindControl, "error:8:@Get message is not found.", ""},
      {"r = @Get(\"x\") !! \"-\";", kindControl, "error:8:@Get x is not found.", "-"},
      // A table keyword on a part of another kind is taken silently.
      {"r = @Set(\"LineWidth\", 3);", kindPicture, "", "0"},
      {"r = @Get(\" linewidth\");", kindControl, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    run.calls.clear();
    TObj& part = Fresh(c.kind);
    part.scriptData.script = c.script;
    tree.Run(part);
    EXPECT_EQ(Join(run.calls), c.errors);
    EXPECT_EQ(ScriptTree::Elements(part, "r"), c.result);
    EXPECT_EQ(part.name, "P");
    // Parts of other kinds must not reach the table services, not even with a table keyword.
    EXPECT_EQ(Join(tables.calls), "");
  }
}

TEST_F(SetGetTest, TablePartsTakeTheirKeywords) {
  // Tables get the name trimmed and in lower case, while an error quotes it as the script wrote
  // it. Without an index the layer is -1, and the second run passes layer 1, which gives r two
  // elements. The index of "RowAtMouse" is accepted, though the read call has no place for it.
  // "memo" is known to all parts and is answered before the table is asked.
  const struct {
    const char* script;
    const char* tableCalls;
    const char* errors;
    const char* result;  // of r
  } cases[] = {
      // Two layers: the statement runs again for the second.
      {"r = @Set(\" LineWidth \", \"4\");", "table-set:linewidth:-1:4|table-set:linewidth:1:4", "", "0,0"},
      {"r = @Set(\"linewidth\", 1, 5);", "table-set:linewidth:1:5", "", "0"},
      {"r = @Set(\"linewidth\", 7, 5);", "table-set:linewidth:7:5", "error:7:@Set linewidth is not found.",
       "0"},
      {"r = @Set(\"colcount\", 3);", "table-set:colcount:-1:3", "", "0"},
      {"r = @Set(\"Bogus\", 1);", "table-set:bogus:-1:1", "error:7:@Set Bogus is not found.", "0"},
      {"r = @Get(\"RowAtMouse\", 2);", "table-get:rowatmouse", "", "3"},
      {"r = @Get(\"linewidth\");", "table-get:linewidth", "error:8:@Get linewidth is not found.", ""},
      {"r = @Get(\"card\");", "table-get:card", "error:8:@Get card is not found.", ""},
      {"r = @Get(\"memo\");", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    run.calls.clear();
    // Both logs belong to the fixture and not to the part, so a new part alone would not empty
    // them.
    tables.calls.clear();
    TObj& part = Fresh(kindTable);
    part.kindData = std::make_unique<TableData>();
    Run(part, c.script);
    EXPECT_EQ(Join(tables.calls), c.tableCalls);
    EXPECT_EQ(Join(run.calls), c.errors);
    EXPECT_EQ(ScriptTree::Elements(part, "r"), c.result);
  }
}

// --- The tool command ---

TEST_F(SetGetTest, ToolCommands) {
  // The text is split at blanks and its command words are lower-cased; what follows "type" is
  // passed on as one value, "3 5". Text that is no tool bar command is posted as command 85 with
  // its first word alone, so "pageup go now" posts "pageup". The tool bar is rebuilt in all cases,
  // also for an empty text.
  const struct {
    const char* text;
    const char* board;
    const char* posted;
  } cases[] = {
      {"  HIDE  ", "toolbar:hide:forced|rebuild", ""},
      {"show", "toolbar:show:forced|rebuild", ""},
      {"pen0 size 3", "size:pen0:3|rebuild", ""},
      {"Pen1  Type   3 5 ", "kind:pen1:3 5|rebuild", ""},
      {"pen2 color 12", "colour:pen2:12|rebuild", ""},
      {"eraser show", "panel:eraser|rebuild", ""},
      {"pageno SHOW", "panel:pageno|rebuild", ""},
      {"Rec", "rebuild", "post-command:85:P:rec"},
      {"pageup go now", "rebuild", "post-command:85:P:pageup"},
      {"", "rebuild", "post-command:85:P:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    board.calls.clear();
    tree.services.log.Clear();
    TObj& part = Fresh();
    // The @Get comes along to show that "tool" has no readable value yet reports no error.
    part.scriptData.script = std::string("t = @Get(\"tool\"); @Set(\"TOOL\", \"") + c.text + "\");";
    tree.Run(part);
    EXPECT_EQ(Join(board.calls), c.board);
    EXPECT_EQ(Join(tree.services.log.Starting({"post-command:"})), c.posted);
    EXPECT_EQ(ScriptTree::Elements(part, "t"), "");
    // This log is not cleared between cases, so an error in an earlier case would show here too.
    EXPECT_EQ(Join(run.calls), "");
  }
}

TEST_F(SetGetTest, ThePlayerOnlyParsesToolCommands) {
  // Set before the script runs; the fixture's destructor turns it off again.
  ModeFlags().player = true;
  TObj& part = Board();
  Run(part,
      "@Set(\"tool\", \"hide\"); @Set(\"tool\", \"rec\"); @Set(\"tool\", \"pen0 size 3\"); @Set(\"memo\", "
      "1);");
  // Not even the rebuild that follows each tool command in the full program happens here.
  EXPECT_EQ(Join(board.calls), "");
  EXPECT_EQ(PostedCommands(), "");
  // Everything else behaves as in the full program.
  EXPECT_EQ(part.memo, "1");
}

}  // namespace
}  // namespace quillory::setget_test
