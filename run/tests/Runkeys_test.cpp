/*
 * Sends key downs, key ups and key presses through the run engine on a five-page board and checks
 * which calls it makes, in which order, and whether the key comes back zeroed. Recording services
 * for scripts, shell, whiteboard, tables and journal, plus an engine subclass, append text lines
 * to one shared log, so the order across services shows as well. The fixture installs them in the
 * service slots, resets the global mode flags and builds the board; tests then add parts, bind
 * handlers, send keys and compare filtered log lines. The last test goes without the fixture and
 * runs real scripts in place of the recorder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "journal/Services.h"
#include "run/Simmain.h"
#include "script/Scriptservices.h"
#include "script/Services.h"
#include "script/tests/Scripttree.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "tests/fakes/RecordingServices.h"
#include "whiteboard/Services.h"

namespace quillory::runkeys_test {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;
using testing::CallLog;
using testing::NameOf;

// The three codes must stay consecutive from 20: KeysScript subtracts 20 from an event's code to
// get the slot it reads with LastKey, so down is slot 0, press slot 1 and up slot 2.
constexpr SysVarCode kDown = static_cast<SysVarCode>(20);
constexpr SysVarCode kPress = static_cast<SysVarCode>(21);
constexpr SysVarCode kUp = static_cast<SysVarCode>(22);

// Page steps, transitions, the active part, value parts and the message window written down.
class KeysEngine final : public TSimMainF {
 public:
  explicit KeysEngine(CallLog& log) : log_(log) {}
  // Records the step without turning the page. In the page-key cases the board's position
  // therefore stays where it was after a step, and the log line is the evidence.
  void StepPage(TObj& part, int32_t direction) override {
    log_.Add("step-page:" + part.name + ":" + std::to_string(direction));
  }
  void CancelPageTransition(TObj& part) override { log_.Add("cancel:" + part.name); }
  void CalcTextPart(TObj& part) override { log_.Add("calc:" + part.name); }
  // Has to store the part as well as log it, since this override replaces the engine's own setter.
  // Tests that assign activePart directly leave no "active:" line.
  void SetActivePart(TObj* part) override {
    activePart = part;
    log_.Add("active:" + NameOf(part));
  }
  void AddLine(const std::string& line) override { log_.Add("line:" + line); }

 private:
  CallLog& log_;
};

// Each statement run as "run:<program>:<entry>:<text of its event>:<part served>"; `onRun` plays what
// the statement's script does.
class KeysScript final : public NullScriptServices {
 public:
  explicit KeysScript(CallLog& log) : log_(log) {}
  void Execute(TObj& program, int32_t entry, TObj*, SysVarCode event) override {
    // The key is read while the statement runs, because its text and target hold just during the
    // delivery; afterwards both fall back to "-1" and null.
    const RunKey key = RunService().LastKey(CodeOf(event) - 20);
    log_.Add("run:" + program.name + ":" + std::to_string(entry) + ":" + key.text + ":" + NameOf(key.target));
    // Called after the line is logged, so whatever the hook changes or triggers appears behind its
    // own "run:" line.
    if (onRun) onRun(program, entry);
  }
  // With `stale` empty, each entry counts as a statement start; a test has to name the entries it
  // wants rejected.
  bool IsStatementStart(TObj&, int32_t entry) override { return stale.count(entry) == 0; }
  std::function<void(TObj&, int32_t)> onRun;
  std::set<int32_t> stale;  // entries that start no statement

 private:
  CallLog& log_;
};

class KeysShell final : public NullShellServices {
 public:
  explicit KeysShell(CallLog& log) : log_(log) {}
  void PostCommand(int32_t code, TObj*, int32_t) override { log_.Add("post:" + std::to_string(code)); }
  void MarkPointerMoved() override { log_.Add("pointer-moved"); }
  // KeyPress has no shift parameter, so the engine gets the modifiers of a typed character here. A
  // test sets `shift` before sending the press.
  ShiftState CurrentShiftState() override { return shift; }
  ShiftState shift = 0;

 private:
  CallLog& log_;
};

class KeysWhiteboard final : public NullWhiteboardServices {
 public:
  explicit KeysWhiteboard(CallLog& log) : log_(log) {}
  void ZoomMItemClick(int32_t item) override { log_.Add("zoom:" + std::to_string(item)); }
  void TypeIntoPart(TObj* part, uint16_t c, ShiftState shift) override {
    log_.Add("type:" + NameOf(part) + ":" + std::to_string(c) + ":" + std::to_string(shift));
  }
  // While this is true the engine leaves the board's pages alone, but events and active-part keys
  // go on as usual.
  bool PageKeysDisabled() override { return pageKeyLock; }
  bool pageKeyLock = false;

 private:
  CallLog& log_;
};

// "table:<key>:<character>:<shift>:<down|up>:<x>,<y>", taking the key when `takes` is set.
class KeysTables final : public NullTablesServices {
 public:
  explicit KeysTables(CallLog& log) : log_(log) {}
  // Key downs and ups arrive with character 0, typed characters with key 0. So
  // "table:34:0:1:down:0,0" is key 34 with Shift, and "table:0:97:0:down:0,0" is a typed 'a'.
  bool KeyInput(KindData&, double x, double y, uint16_t key, uint16_t character, ShiftState shift,
                bool keyUp) override {
    log_.Add("table:" + std::to_string(key) + ":" + std::to_string(character) + ":" + std::to_string(shift) +
             (keyUp ? ":up:" : ":down:") + testing::Num(x) + "," + testing::Num(y));
    return takes;
  }
  bool takes = false;

 private:
  CallLog& log_;
};

// "notice:<part>:<code>:<old value>:<moving part>".
class KeysJournal final : public NullJournalServices {
 public:
  explicit KeysJournal(CallLog& log) : log_(log) {}
  // The moving part is looked up at the moment of the notice, which lets a test prove that the
  // engine had it set during the commit and not just before or after.
  void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj*, const OldValue& old, int32_t) override {
    log_.Add("notice:" + part.name + ":" + std::to_string(CodeOf(code)) + ":" + testing::OldValueText(old) +
             ":" + NameOf(RunService().ConnectorDragPart()));
  }

 private:
  CallLog& log_;
};

// Shared setup for the key tests. Member order matters: members are destroyed in reverse, so the
// slots let go of the services before the services die, and the log that they all refer to goes
// after them.
class RunKeysTest : public ::testing::Test {
 protected:
  // The global flags are copied in the initializer list, before the body overwrites them, so that
  // the destructor can put them back for the next test.
  RunKeysTest() : saved(ModeFlags()), root(TObj::CreateRoot("Board", kindControl)) {
    ModeFlags() = BoardModeFlags();
    ModeFlags().BoardRunning = true;
    // A plain pointer without ownership; the tree belongs to `root`.
    engine.runningRoot = root.get();
    // Gives page positions 0 to 4, so "the last page" in the cases below is position 4.
    Pages(*root, 5);
  }
  ~RunKeysTest() override {
    // Parts that a handler took off the board are queued rather than deleted at once. The queue is
    // emptied here while the tree still exists; then the tree goes, and the flags come last.
    engine.RunDeferredDeletes();
    root.reset();
    ModeFlags() = saved;
  }

  // A null parent means the board itself. New parts have a placement on page 0 and none on page 1:
  // a test that turns the page must call EnsurePlacement(1) for a part that should still show.
  TObj& Part(const std::string& name, TObj* parent = nullptr, uint8_t kind = kindControl) {
    return *TObj::CreateChild(parent ? *parent : *root, name, kind, 0);
  }
  // Appends pages until the count is reached. A part that already has that many is left as it is;
  // nothing is removed.
  static void Pages(TObj& part, int32_t count) {
    while (part.PageCount() < count) part.InsertPage(part.PageCount(), "", -1);
  }
  // Binds entry `entry` of the part's own code to event `code`.
  static void Listen(TObj& part, SysVarCode code, int32_t entry) {
    // Entries are checked against the size of the code, so a listening part gets 64 elements:
    // entry 63 is the last in range and 64 the first beyond it. Existing code of that size or more
    // is kept.
    if (part.scriptData.code.size() < 64) part.scriptData.code.assign(64, 0);
    part.scriptData.events.push_back({code, &part, entry});
  }
  // Lines with other prefixes are left out silently, so an expectation covers just the kinds of
  // call it names. The lines keep their order.
  Lines Calls(std::initializer_list<const char*> prefixes) const { return log.Starting(prefixes); }
  // `key` is a local copy that KeyDown may change through its reference. The result is therefore 0
  // when the key was used up and the original code otherwise.
  uint16_t Down(uint16_t key, ShiftState shift = 0, TObj* part = nullptr) {
    engine.KeyDown(part ? *part : *root, key, shift);
    return key;
  }

  BoardModeFlags saved;
  // Declared ahead of the services because each of them keeps a reference to it.
  CallLog log;
  KeysEngine engine{log};
  KeysScript script{log};
  KeysShell shell{log};
  KeysWhiteboard whiteboard{log};
  KeysTables tables{log};
  KeysJournal journal{log};
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&script};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot{&whiteboard};
  platform::ScopedService<TablesSlot, TablesServices> tablesSlot{&tables};
  platform::ScopedService<JournalSlot, JournalServices> journalSlot{&journal};
  // Declared last, so the tree is built when the services are already in their slots.
  std::unique_ptr<TObj> root;
};

// --- Key names ---

struct NameCase {
  uint16_t key;
  // A std::string rather than a C string, because the name for key 0 is one NUL character, not an
  // empty text.
  std::string name;
};
// GoogleTest finds this by argument-dependent lookup and shows the key code in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.key; }

class KeyNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(KeyNameTest, NamesFromTheTableElseTheLowSevenBits) {
  EXPECT_EQ(TSimMainF::KeyName(GetParam().key), GetParam().name);
}

// These codes need the table, since masking would give a different text for nearly all of them:
// 188 & 127 is 60, which is '<' and not ','; 45 would give '-' instead of "INSERT". Space comes
// out the same either way.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyNameTest,
    ::testing::Values(NameCase{8, "BACKSPACE"}, NameCase{13, "ENTER"}, NameCase{16, "SHIFT"},
                      NameCase{17, "CONTROL"}, NameCase{18, "ALT"}, NameCase{19, "PAUSE"},
                      NameCase{27, "ESC"}, NameCase{32, " "}, NameCase{33, "PAGEUP"},
                      NameCase{34, "PAGEDOWN"}, NameCase{35, "END"}, NameCase{36, "HOME"},
                      NameCase{37, "LEFT"}, NameCase{38, "UP"}, NameCase{39, "RIGHT"}, NameCase{40, "DOWN"},
                      NameCase{45, "INSERT"}, NameCase{46, "DELETE"}, NameCase{96, "NUMPAD0"},
                      NameCase{105, "NUMPAD9"}, NameCase{106, "MULTIPLY"}, NameCase{107, "ADD"},
                      NameCase{108, "SEPARATOR"}, NameCase{109, "SUBTRACT"}, NameCase{110, "DECIMAL"},
                      NameCase{111, "DIVIDE"}, NameCase{112, "F1"}, NameCase{123, "F12"},
                      NameCase{144, "NUMLOCK"}, NameCase{145, "SCROLLLOCK"}, NameCase{188, ","},
                      NameCase{189, "-"}, NameCase{190, "."}, NameCase{191, "/"}));

// Codes outside the table become the single character of code & 127: 219 gives 91 '[', 226 gives
// 98 'b', and 300 gives 44 ','. Letters and digits are below 128 and map to themselves.
INSTANTIATE_TEST_SUITE_P(LowSevenBits, KeyNameTest,
                         ::testing::Values(NameCase{'A', "A"}, NameCase{'7', "7"}, NameCase{9, "\t"},
                                           NameCase{124, "|"}, NameCase{186, ":"}, NameCase{187, ";"},
                                           NameCase{192, "@"}, NameCase{219, "["}, NameCase{220, "\\"},
                                           NameCase{221, "]"}, NameCase{222, "^"}, NameCase{226, "b"},
                                           NameCase{7, "\a"}, NameCase{0, std::string(1, '\0')},
                                           NameCase{300, ","}));

// --- Key events ---

TEST_F(RunKeysTest, EveryHandlerRunsWithTheKeyNameThenWithMinusOneDepthFirstOverShownParts) {
  // The parts form the tree Board > (A > Child, Hidden > Under, B), and the expected list follows
  // it twice: once with "LEFT", once with "-1". Each served part gets one notice per pass, ahead
  // of its entries, even where it has two of them as A does.
  TObj& a = Part("A");
  TObj& child = Part("Child", &a);
  TObj& hidden = Part("Hidden");
  TObj& under = Part("Under", &hidden);
  // Alpha 0 hides the part on that page and takes its subtree along: Under is not hidden itself,
  // yet it is missing from both passes.
  hidden.GetPlacement(0)->alpha = 0;
  TObj& b = Part("B");
  for (TObj* p : {root.get(), &a, &child, &hidden, &under, &b}) Listen(*p, kDown, 4);
  Listen(a, kDown, 8);
  // An entry for another event on the same part; its absence from the list shows that entries are
  // picked by code.
  Listen(a, kUp, 12);

  EXPECT_EQ(Down(vkLeft), vkLeft);
  EXPECT_EQ(Calls({"run:", "notice:"}),
            (Lines{"notice:Board:20:0:none", "run:Board:4:LEFT:Board", "notice:A:20:0:none", "run:A:4:LEFT:A",
                   "run:A:8:LEFT:A", "notice:Child:20:0:none", "run:Child:4:LEFT:Child", "notice:B:20:0:none",
                   "run:B:4:LEFT:B", "notice:Board:20:0:none", "run:Board:4:-1:Board", "notice:A:20:0:none",
                   "run:A:4:-1:A", "run:A:8:-1:A", "notice:Child:20:0:none", "run:Child:4:-1:Child",
                   "notice:B:20:0:none", "run:B:4:-1:B"}));
  // Outside the delivery every part reads "-1".
  EXPECT_EQ(engine.LastKey(0).text, "-1");
  // The target is cleared together with the text, so no part is still named as served once the key
  // is done.
  EXPECT_EQ(engine.LastKey(0).target, nullptr);
}

TEST_F(RunKeysTest, KeyUpAndKeyPressFireTheirOwnEvents) {
  TObj& a = Part("A");
  Listen(a, kDown, 4);
  Listen(a, kPress, 8);
  Listen(a, kUp, 12);
  // KeyUp and KeyPress take the code by reference and may zero it, so both need a variable. The
  // key goes through KeyName and reads "Q", while the press delivers the character itself, 'q'.
  uint16_t key = 'Q';
  engine.KeyUp(*root, key, 0);
  uint16_t character = 'q';
  engine.KeyPress(*root, character);
  EXPECT_EQ(Calls({"run:"}), (Lines{"run:A:12:Q:A", "run:A:12:-1:A", "run:A:8:q:A", "run:A:8:-1:A"}));
  EXPECT_TRUE(engine.KeyTyped);
}

TEST_F(RunKeysTest, JournalPlaybackServesOnlyThePartWithTheGivenText) {
  TObj& a = Part("A");
  TObj& child = Part("Child", &a);
  Listen(a, kPress, 4);
  Listen(child, kPress, 4);
  // With 1 as the second argument just the given part is served, with the given text: Child does
  // not run and no "-1" pass follows. With 0, as used further down, the call walks the parts below
  // and takes the text already stored in the engine.
  engine.FireKeyPress(a, 1, "z");
  EXPECT_EQ(Calls({"run:"}), (Lines{"run:A:4:z:A"}));
  EXPECT_EQ(engine.KeyPressText, "-1");
}

// One bad or good entry placed between two valid ones. `withProgram` false binds it to a null
// program, and `stale` makes the script service deny that it starts a statement.
struct EntryCase {
  const char* name;
  bool withProgram;
  int32_t entry;
  bool stale;
  bool player;
  Lines expected;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class KeyEntryTest : public RunKeysTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(KeyEntryTest, AnInvalidEntryIsReportedAndTheOthersStillRun) {
  const EntryCase& c = GetParam();
  TObj& a = Part("A");
  Listen(a, kDown, 4);
  // Pushed by hand because Listen binds the part itself as program. It sits second of three, so
  // the run of entry 12 proves that the delivery went on after it.
  a.scriptData.events.push_back({kDown, c.withProgram ? &a : nullptr, c.entry});
  Listen(a, kDown, 12);
  if (c.stale) script.stale.insert(c.entry);
  ModeFlags().player = c.player;
  engine.FireKeyDown(a, 1, "K");
  EXPECT_EQ(Calls({"run:", "line:"}), c.expected);
}

// The message starts with the program's path, "Board/A", except where there is no program to name.
// Entry 64 fails on range, whereas 6 lies inside the code and fails because it is stale. A
// negative entry is passed over without a message, and the player reports nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyEntryTest,
    ::testing::Values(
        EntryCase{"Valid", true, 8, false, false, {"run:A:4:K:A", "run:A:8:K:A", "run:A:12:K:A"}},
        EntryCase{"NoProgram",
                  false,
                  8,
                  false,
                  false,
                  {"run:A:4:K:A", "line: >> 関係式の呼び出しｴﾗｰが発生しました。", "run:A:12:K:A"}},
        EntryCase{"BeyondTheCode",
                  true,
                  64,
                  false,
                  false,
                  {"run:A:4:K:A", "line:Board/A >> 関係式の呼び出しｴﾗｰが発生しました。", "run:A:12:K:A"}},
        EntryCase{"NoStatementStart",
                  true,
                  6,
                  true,
                  false,
                  {"run:A:4:K:A", "line:Board/A >> 関係式の呼び出しｴﾗｰが発生しました。", "run:A:12:K:A"}},
        EntryCase{"NegativeSkippedSilently", true, -1, false, false, {"run:A:4:K:A", "run:A:12:K:A"}},
        EntryCase{"PlayerSkipsWithoutMessage", true, 64, false, true, {"run:A:4:K:A", "run:A:12:K:A"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Scripts changing what is walked ---

TEST_F(RunKeysTest, AHandlerThatRecompilesLeavesTheRestOfTheCopiedListChecked) {
  TObj& a = Part("A");
  Listen(a, kDown, 4);
  Listen(a, kDown, 8);
  Listen(a, kDown, 12);
  // The first statement recompiles A: the list is rebuilt and entry 8 starts no statement any more.
  script.onRun = [&](TObj& program, int32_t entry) {
    if (entry != 4) return;
    // Replacing the list with 16 entries for a different event would pull the elements from under
    // a loop over the live vector. Entry 12 still runs, which shows that the loop goes over a
    // copy, and entry 8 is checked again just before its turn.
    program.scriptData.events.assign(16, EventBinding{kUp, &program, 20});
    script.stale.insert(8);
  };
  engine.FireKeyDown(a, 1, "K");
  EXPECT_EQ(Calls({"run:", "line:"}),
            (Lines{"run:A:4:K:A", "line:Board/A >> 関係式の呼び出しｴﾗｰが発生しました。", "run:A:12:K:A"}));
}

TEST_F(RunKeysTest, PartsTakenOffTheBoardOrHiddenByAHandlerAreNotServed) {
  TObj& a = Part("A");
  TObj& b = Part("B");
  TObj& c = Part("C");
  TObj& d = Part("D");
  TObj& program = Part("Program", &d);
  for (TObj* p : {&a, &b, &c}) Listen(*p, kDown, 4);
  // D's entry lives in a part that A's handler removes.
  d.scriptData.events.push_back({kDown, &program, 4});
  // Gives Program enough code for entry 4 to be in range, so the entry is dropped because its
  // program left the board and not because of the range check. The absence of a "line:" shows that
  // this happens silently.
  program.scriptData.code.assign(64, 0);
  script.onRun = [&](TObj& p, int32_t) {
    if (&p != &a) return;
    // Removal queues the part for deletion instead of freeing it, so the reference `b` can still
    // be used in the check at the end.
    b.RemoveFromPage(-1, nullptr);
    program.RemoveFromPage(-1, nullptr);
    c.GetPlacement(0)->alpha = 0;
  };
  ASSERT_TRUE(engine.IsRunning());
  // The walking form of FireKeyDown takes its text from here. It makes a single pass; the extra
  // "-1" pass belongs to KeyDown.
  engine.KeyDownText = "K";
  engine.FireKeyDown(*root, 0, {});
  EXPECT_EQ(Calls({"run:", "line:"}), (Lines{"run:A:4:K:A"}));
  EXPECT_TRUE(engine.IsQueuedForDeletion(b));
}

TEST_F(RunKeysTest, AHandlerThatTurnsThePageServesOnlyPartsShownOnTheNewPage) {
  TObj& a = Part("A");
  TObj& gone = Part("Gone");
  TObj& stays = Part("Stays");
  // Stays is now on pages 0 and 1, while Gone remains on page 0 alone. When A's handler turns to
  // page 1 in mid-walk, visibility is judged on the new page and Gone drops out.
  stays.EnsurePlacement(1);
  for (TObj* p : {&a, &gone, &stays}) Listen(*p, kDown, 4);
  script.onRun = [&](TObj& p, int32_t) {
    if (&p == &a) root->GoToPagePos(nullptr, -1, 1);
  };
  engine.FireKeyDown(*root, 0, {});
  EXPECT_EQ(Calls({"run:"}), (Lines{"run:A:4:-1:A", "run:Stays:4:-1:Stays"}));
}

// --- Consumption ---

TEST_F(RunKeysTest, AHandlerStoringIntoKeyDownStopsThePageKeys) {
  TObj& a = Part("A");
  Listen(a, kDown, 4);
  // Runs in both passes. Consuming the key does not cut the delivery short: the "-1" pass still
  // follows, and just the page step is left out.
  script.onRun = [](TObj&, int32_t) { RunService().SetKeyConsumed(); };
  EXPECT_EQ(Down(vkNext), 0);
  EXPECT_EQ(Calls({"run:", "step-page:"}), (Lines{"run:A:4:PAGEDOWN:A", "run:A:4:-1:A"}));
  // The flag starts clear at the next key.
  script.onRun = nullptr;
  EXPECT_EQ(Down(vkNext), vkNext);
  EXPECT_EQ(Calls({"step-page:"}), (Lines{"step-page:Board:1"}));
}

// One table under the pointer that takes or declines the key, with or without another active part.
struct TableCase {
  const char* name;
  bool takes;
  bool activeOther;  // a part other than the board is active
  uint16_t keyAfter;
  Lines expected;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class TableKeyTest : public RunKeysTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TableKeyTest, ATableUnderThePointerTakesKeysBeforeTheScripts) {
  const TableCase& c = GetParam();
  TObj& table = Part("Table", nullptr, kindTable);
  // KeyInput receives the kind data by reference, so a table part needs some before a key can be
  // offered to it.
  table.kindData = std::make_unique<KindData>();
  engine.mousePointer.Part = &table;
  tables.takes = c.takes;
  TObj& other = Part("Other");
  Listen(*root, kDown, 4);
  Listen(other, kDown, 4);
  // With another part active the table is not asked, and the events start at that part: Other runs
  // but the board's own entry does not.
  if (c.activeOther) engine.activePart = &other;
  // Shift+PageDown is also a zoom key. In the declined case the zero comes from that and not from
  // the table, and the handlers see the character of code 0.
  EXPECT_EQ(Down(vkNext, ssShift), c.keyAfter);
  EXPECT_EQ(Calls({"table:", "run:", "step-page:"}), c.expected);
}

// The `s` suffix is needed on texts with "\0": it keeps the full length, while a conversion from a
// plain C string would stop at the NUL and lose the part name.
INSTANTIATE_TEST_SUITE_P(Cases, TableKeyTest,
                         ::testing::Values(TableCase{"Taken", true, false, 0, {"table:34:0:1:down:0,0"}},
                                           TableCase{"Declined",
                                                     false,
                                                     false,
                                                     0,
                                                     {"table:34:0:1:down:0,0", "run:Board:4:\0:Board"s,
                                                      "run:Other:4:\0:Other"s, "run:Board:4:-1:Board",
                                                      "run:Other:4:-1:Other"}},
                                           TableCase{"NotOfferedWhileAnotherPartIsActive",
                                                     true,
                                                     true,
                                                     0,
                                                     {"run:Other:4:\0:Other"s, "run:Other:4:-1:Other"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunKeysTest, ATableTakingATypedCharacterMarksThePressMovedAndFiresNothing) {
  TObj& table = Part("Table", nullptr, kindTable);
  table.kindData = std::make_unique<KindData>();
  Listen(table, kPress, 4);
  engine.mousePointer.Part = &table;
  tables.takes = true;
  // One character for each outcome: 'a' is printable, 13 is Enter, and 9 is a control character
  // that keeps its value although the table took it. The table's own press handler stays silent
  // for all three.
  for (const uint16_t c : {uint16_t{'a'}, uint16_t{13}, uint16_t{9}}) {
    uint16_t character = c;
    engine.KeyPress(*root, character);
    // Printable characters and Enter are used up; other control characters go on to the window.
    EXPECT_EQ(character, c == 9 ? 9 : 0) << c;
  }
  EXPECT_EQ(Calls({"table:", "pointer-moved", "run:", "type:"}),
            (Lines{"table:0:97:0:down:0,0", "pointer-moved", "table:0:13:0:down:0,0", "pointer-moved",
                   "table:0:9:0:down:0,0", "pointer-moved"}));
}

TEST_F(RunKeysTest, ATableTakesKeyUpsWithTheUpMark) {
  TObj& table = Part("Table", nullptr, kindTable);
  table.kindData = std::make_unique<KindData>();
  // The listener is there to prove a negative: a key up taken by the table reaches no handler, not
  // even the board's.
  Listen(*root, kUp, 4);
  engine.mousePointer.Part = &table;
  tables.takes = true;
  uint16_t key = vkLeft;
  engine.KeyUp(*root, key, ssShift);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(Calls({"table:", "run:"}), (Lines{"table:37:0:0:up:0,0"}));
}

// --- Zoom keys ---

struct ZoomCase {
  uint16_t key;
  ShiftState shift;
  int32_t item;  // -1 none
};
void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.key << "/" << c.shift; }

class ZoomKeyTest : public RunKeysTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomKeyTest, ZoomKeysZeroTheKeyAndTheEventCarriesCodeZero) {
  const ZoomCase& c = GetParam();
  // Starts on a middle page, where PageUp and PageDown could both turn. A missing "step-page:"
  // line then means that the zoom used the key up, not that the board had no page to go to.
  root->GoToPagePos(nullptr, -1, 2);
  Listen(*root, kDown, 4);
  const uint16_t after = Down(c.key, c.shift);
  // For combinations that are no zoom keys just the absence of a zoom is checked; what else such a
  // key does is left to other tests.
  if (c.item < 0) {
    EXPECT_EQ(Calls({"zoom:"}), Lines{});
    return;
  }
  EXPECT_EQ(after, 0);
  // The zoom comes before the events. It has zeroed the key by then, so handlers read the
  // character of code 0 and the page keys see nothing to act on.
  EXPECT_EQ(Calls({"zoom:", "run:", "step-page:"}),
            (Lines{"zoom:" + std::to_string(c.item), "run:Board:4:\0:Board"s, "run:Board:4:-1:Board"}));
}

// The modifiers must match exactly: Home with Shift zooms, but Home with Shift and Ctrl does not.
// Several codes lead to the same item, such as 187, 59 and the numpad plus for item 1.
INSTANTIATE_TEST_SUITE_P(Cases, ZoomKeyTest,
                         ::testing::Values(ZoomCase{vkHome, ssShift, 0}, ZoomCase{vkPrior, ssShift, 1},
                                           ZoomCase{vkNext, ssShift, 2}, ZoomCase{'0', ssCtrl, 0},
                                           ZoomCase{vkNumpad0, ssCtrl, 0}, ZoomCase{187, ssCtrl, 1},
                                           ZoomCase{59, ssCtrl, 1}, ZoomCase{vkAdd, ssCtrl, 1},
                                           ZoomCase{189, ssCtrl, 2}, ZoomCase{vkInsert, ssCtrl, 2},
                                           ZoomCase{61, ssCtrl, 2}, ZoomCase{vkSubtract, ssCtrl, 2},
                                           ZoomCase{vkHome, ssShift | ssCtrl, -1},
                                           ZoomCase{'0', ssCtrl | ssShift, -1}, ZoomCase{vkEnd, ssShift, -1},
                                           ZoomCase{'1', ssCtrl, -1}));

TEST_F(RunKeysTest, WithoutTheEditingToolsShiftPageDownJumpsInsteadOfZooming) {
  // With the tools on, this same key is zoom item 2; turning them off hands it to the page keys,
  // which leave the code unchanged.
  ModeFlags().EditingTools = false;
  root->GoToPagePos(nullptr, -1, 2.5);
  EXPECT_EQ(Down(vkNext, ssShift), vkNext);
  EXPECT_EQ(Calls({"zoom:"}), Lines{});
  // trunc(7.5) = 7, capped at the last page.
  EXPECT_EQ(root->pagePos, 4);
}

// --- Active-part keys ---

struct NudgeCase {
  const char* name;
  uint16_t key;
  ShiftState shift;
  // Start values; the angle is given in degrees and converted to the radians that the part stores.
  double x, y, scaleX, scaleY, angleDegrees;
  int32_t width;
  double toX, toY, toScaleX, toScaleY, toAngleDegrees;
};
void PrintTo(const NudgeCase& c, std::ostream* os) { *os << c.name; }

class NudgeTest : public RunKeysTest, public ::testing::WithParamInterface<NudgeCase> {};

// Checks all five values in each case, so a key that also disturbed a value it should not touch
// would fail.
TEST_P(NudgeTest, ActivePartKeysMoveSizeAndTurnByWholeSteps) {
  const NudgeCase& c = GetParam();
  constexpr double kDegree = std::numbers::pi / 180;
  TObj& p = Part("P");
  p.width = c.width;
  // Fixed for all cases, so one unit of shown height is 1/50 = 0.02 of scaleY: Ctrl+Up takes 1 to
  // 1.02.
  p.height = 50;
  p.x = c.x;
  p.y = c.y;
  p.scaleX = c.scaleX;
  p.scaleY = c.scaleY;
  p.angle = c.angleDegrees * kDegree;
  engine.activePart = &p;
  // The keys are not consumed.
  EXPECT_EQ(Down(c.key, c.shift), c.key);
  EXPECT_DOUBLE_EQ(p.x, c.toX);
  EXPECT_DOUBLE_EQ(p.y, c.toY);
  EXPECT_DOUBLE_EQ(p.scaleX, c.toScaleX);
  EXPECT_DOUBLE_EQ(p.scaleY, c.toScaleY);
  // Compared with a tolerance, because converting between degrees and radians does not give exact
  // results.
  EXPECT_NEAR(p.angle, c.toAngleDegrees * kDegree, 1e-12);
}

// The results fit rounding in the direction of travel and then going one step on: 10.3 goes right
// to 12 and left to 9, and with steps of five 12 becomes 15, then 20. Sizes work on the shown
// size: 0.503 * 100 = 50.3 becomes 49, so the scale is 0.49. With width 0 there is nothing to
// divide by and the scale stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, NudgeTest,
    ::testing::Values(
        NudgeCase{"RightToTheNextWholeStep", vkRight, 0, 10.3, 0, 1, 1, 0, 100, 12, 0, 1, 1, 0},
        NudgeCase{"LeftToTheLastWholeStep", vkLeft, 0, 10.3, 0, 1, 1, 0, 100, 9, 0, 1, 1, 0},
        NudgeCase{"RightFromAWholeStep", vkRight, 0, 10, 0, 1, 1, 0, 100, 11, 0, 1, 1, 0},
        NudgeCase{"ShiftRightStepsFive", vkRight, ssShift, 12, 0, 1, 1, 0, 100, 20, 0, 1, 1, 0},
        NudgeCase{"UpRaisesY", vkUp, 0, 0, 2.5, 1, 1, 0, 100, 0, 4, 1, 1, 0},
        NudgeCase{"DownLowersY", vkDown, 0, 0, 2.5, 1, 1, 0, 100, 0, 1, 1, 1, 0},
        NudgeCase{"CtrlRightWidens", vkRight, ssCtrl, 0, 0, 1, 1, 0, 100, 0, 0, 1.01, 1, 0},
        NudgeCase{"CtrlLeftRoundsTheShownWidth", vkLeft, ssCtrl, 0, 0, 0.503, 1, 0, 100, 0, 0, 0.49, 1, 0},
        NudgeCase{"CtrlUpHeightens", vkUp, ssCtrl, 0, 0, 1, 1, 0, 100, 0, 0, 1, 1.02, 0},
        NudgeCase{"CtrlDownShortens", vkDown, ssCtrl, 0, 0, 1, 2, 0, 100, 0, 0, 1, 1.98, 0},
        NudgeCase{"CtrlShiftRightTurnsOneDegree", vkRight, ssCtrl | ssShift, 0, 0, 1, 1, 10.4, 100, 0, 0, 1,
                  1, 9},
        NudgeCase{"CtrlShiftLeftTurnsBack", vkLeft, ssCtrl | ssShift, 0, 0, 1, 1, -3, 100, 0, 0, 1, 1, -2},
        NudgeCase{"NoWidthKeepsTheScale", vkRight, ssCtrl, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0},
        NudgeCase{"OtherKeysLeaveThePart", 'A', 0, 3, 4, 1, 1, 0, 100, 3, 4, 1, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunKeysTest, AKeyboardMoveIsCommittedWithTheOldValueWhileThePartIsTheMovingOne) {
  TObj& p = Part("P");
  p.x = 10;
  engine.activePart = &p;
  Down(vkRight);
  Down(vkRight, ssCtrl);
  // The notice carries the value from before the change: 10 for the move, 1 for the scale. P is
  // the moving part just for the first of the two; resizing does not set it. P has no key
  // handlers, so no "notice:P:20" line can slip in under the shorter prefix.
  EXPECT_EQ(Calls({"notice:P:2", "notice:P:6"}), (Lines{"notice:P:2:10:P", "notice:P:6:1:none"}));
  EXPECT_EQ(engine.MovingPart, nullptr);
}

TEST_F(RunKeysTest, CtrlShiftArrowsAndHomeEndRestackThePart) {
  TObj& a = Part("A");
  TObj& b = Part("B");
  TObj& c = Part("C");
  engine.activePart = &b;
  // Joins the part names in the order of page 0's list, whose end is the front. Up and Home move B
  // towards the start, Down and End towards the end.
  const auto order = [&] {
    std::string s;
    for (const auto& k : *root->PageList(0)) s += k->part->name;
    return s;
  };
  Down(vkUp, ssCtrl | ssShift);
  EXPECT_EQ(order(), "BAC");
  Down(vkDown, ssCtrl | ssShift);
  EXPECT_EQ(order(), "ABC");
  Down(vkEnd, ssCtrl | ssShift);
  EXPECT_EQ(order(), "ACB");
  // Already the front: it stays.
  Down(vkEnd, ssCtrl | ssShift);
  EXPECT_EQ(order(), "ACB");
  Down(vkHome, ssCtrl | ssShift);
  EXPECT_EQ(order(), "BAC");
  (void)a;
  (void)c;
}

// --- Page keys ---

struct PageCase {
  const char* name;
  uint16_t key;
  ShiftState shift;
  // May lie between two pages, as 2.5 does in the jump cases.
  double from;
  bool tools;
  bool player;
  bool active;  // a part with three pages is active
  double to;    // the board's page position afterwards
  Lines expected;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PageKeyTest : public RunKeysTest, public ::testing::WithParamInterface<PageCase> {};

// The position and the calls are checked together, because a step shows up in the log alone while
// jumps and wraps really change the position.
TEST_P(PageKeyTest, PageKeysTurnStepOrWrap) {
  const PageCase& c = GetParam();
  ModeFlags().EditingTools = c.tools;
  ModeFlags().player = c.player;
  root->GoToPagePos(nullptr, -1, c.from);
  if (c.active) {
    TObj& p = Part("Active");
    // Three pages give the active part somewhere to go when Ctrl+PageDown is meant for it rather
    // than for the board.
    Pages(p, 3);
    engine.activePart = &p;
  }
  Down(c.key, c.shift);
  EXPECT_EQ(root->pagePos, c.to);
  EXPECT_EQ(Calls({"step-page:", "post:", "cancel:", "active:"}), c.expected);
}

// Jumps truncate and are then kept within the pages: 2.5 + 5 gives 7, capped at 4, and 2.5 - 5
// ends at 0. On the last page PageDown posts a command with the tools, goes to page 0 without
// them, and does nothing in the player. Space and Enter deselect an active part instead of
// stepping, except in the player, where they do neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageKeyTest,
    ::testing::Values(
        PageCase{"PageDownSteps", vkNext, 0, 0, true, false, false, 0, {"step-page:Board:1"}},
        PageCase{"PageDownOnTheLastPageAppends", vkNext, 0, 4, true, false, false, 4, {"post:47"}},
        PageCase{
            "PageDownOnTheLastPageWrapsWithoutTools", vkNext, 0, 4, false, false, false, 0, {"cancel:Board"}},
        PageCase{"PageUpSteps", vkPrior, 0, 2, true, false, false, 2, {"step-page:Board:-1"}},
        PageCase{"PageUpOnTheFirstPageStays", vkPrior, 0, 0, true, false, false, 0, {}},
        PageCase{"PageUpOnTheFirstPageWrapsWithoutTools",
                 vkPrior,
                 0,
                 0,
                 false,
                 false,
                 false,
                 0,
                 {"step-page:Board:-1"}},
        PageCase{"ShiftPageDownJumpsFive", vkNext, ssShift, 2.5, false, false, false, 4, {}},
        PageCase{"ShiftPageUpJumpsFiveToZero", vkPrior, ssShift, 2.5, false, false, false, 0, {}},
        PageCase{"HomeGoesFirst", vkHome, 0, 3, true, false, false, 0, {"cancel:Board"}},
        PageCase{"EndGoesLast", vkEnd, 0, 1, true, false, false, 4, {"cancel:Board"}},
        PageCase{"ShiftEndDoesNothing", vkEnd, ssShift, 1, true, false, false, 1, {}},
        PageCase{"SpaceSteps", vkSpace, 0, 0, true, false, false, 0, {"step-page:Board:1"}},
        PageCase{"EnterSteps", vkReturn, 0, 0, true, false, false, 0, {"step-page:Board:1"}},
        PageCase{"AltEnterDoesNothing", vkReturn, ssAlt, 0, true, false, false, 0, {}},
        PageCase{"BackSpaceStepsBack", vkBack, 0, 1, true, false, false, 1, {"step-page:Board:-1"}},
        PageCase{"SpaceWithAnActivePartDeselects", vkSpace, 0, 0, true, false, true, 0, {"active:none"}},
        PageCase{"EnterWithAnActivePartDeselects", vkReturn, 0, 0, true, false, true, 0, {"active:none"}},
        PageCase{"CtrlPageDownTurnsTheActivePart",
                 vkNext,
                 ssCtrl,
                 0,
                 true,
                 false,
                 true,
                 0,
                 {"step-page:Active:1"}},
        PageCase{"PlayerStopsAtTheLastPage", vkNext, 0, 4, false, true, false, 4, {}},
        PageCase{"PlayerStopsAtTheFirstPage", vkPrior, 0, 0, false, true, false, 0, {}},
        PageCase{"PlayerIgnoresCtrl", vkNext, ssCtrl, 0, false, true, false, 0, {}},
        PageCase{"PlayerSteps", vkNext, 0, 0, false, true, false, 0, {"step-page:Board:1"}},
        PageCase{"PlayerSpaceDoesNotDeselect", vkSpace, 0, 0, false, true, true, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike other active parts, a text part is not deselected by Space, which also does not turn the
// page behind it.
TEST_F(RunKeysTest, ATextPartStaysActiveOnSpace) {
  TObj& text = Part("Text", nullptr, kindText);
  engine.activePart = &text;
  Down(vkSpace);
  EXPECT_EQ(engine.activePart, &text);
  EXPECT_EQ(Calls({"active:", "step-page:"}), Lines{});
}

TEST_F(RunKeysTest, ThePageKeyLockKeepsThePagesButNotTheEventsOrTheActivePartKeys) {
  whiteboard.pageKeyLock = true;
  Listen(*root, kDown, 4);
  for (const uint16_t key : {vkSpace, vkReturn, vkBack, vkPrior, vkNext, vkHome, vkEnd}) {
    // Set again for each key, so that a page turned by one key could not hide behind the next.
    root->GoToPagePos(nullptr, -1, 2);
    EXPECT_EQ(Down(key), key);
    EXPECT_EQ(root->pagePos, 2) << key;
  }
  EXPECT_EQ(Calls({"step-page:", "post:", "cancel:"}), Lines{});
  // Seven keys with two passes each, the key name and then "-1", make 14 runs.
  EXPECT_EQ(Calls({"run:"}).size(), 14u);
  TObj& p = Part("P");
  engine.activePart = &p;
  Down(vkRight);
  EXPECT_EQ(p.x, 1);
}

// --- Typing and the player ---

TEST_F(RunKeysTest, ShiftEnterCalculatesTheActivePart) {
  TObj& p = Part("P", nullptr, kindText);
  engine.activePart = &p;
  Listen(*root, kDown, 4);
  // Shift+Enter is used up before any delivery, so the board's handler never runs. The second
  // press, in the player, is swallowed too but calculates nothing, which is why the log holds a
  // single "calc:" line.
  EXPECT_EQ(Down(vkReturn, ssShift), 0);
  ModeFlags().player = true;
  EXPECT_EQ(Down(vkReturn, ssShift), 0);
  EXPECT_EQ(Calls({"calc:", "run:", "step-page:"}), (Lines{"calc:P"}));
}

struct PressCase {
  const char* name;
  uint8_t underKind;  // 0: nothing under the pointer
  // Matters where the part under the pointer does not take the press: a text part then gets the
  // character, while with a control it goes to the board.
  uint8_t activeKind;
  Lines expected;
};
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class KeyPressTest : public RunKeysTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(KeyPressTest, TheCharacterGoesToTheTargetsHandlersElseIntoText) {
  const PressCase& c = GetParam();
  // Comes back as the last field of the "type:" lines, 1 for Shift.
  shell.shift = ssShift;
  TObj* under = c.underKind ? &Part("Under", nullptr, c.underKind) : nullptr;
  // The part under the pointer has a handler whatever its kind, so the picture cases show that the
  // kind decides who gets the press.
  if (under) Listen(*under, kPress, 8);
  engine.mousePointer.Part = under;
  engine.activePart = &Part("Active", nullptr, c.activeKind);
  uint16_t character = 'x';
  engine.KeyPress(*root, character);
  EXPECT_EQ(Calls({"run:", "type:"}), c.expected);
}

// Text and control parts under the pointer serve their own handlers and nothing is typed. A
// picture there is passed over, and its handler does not run. 120 is the code of 'x'.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyPressTest,
    ::testing::Values(
        PressCase{"TextUnderThePointer", kindText, kindText, {"run:Under:8:x:Under", "run:Under:8:-1:Under"}},
        PressCase{
            "ControlUnderThePointer", kindControl, kindText, {"run:Under:8:x:Under", "run:Under:8:-1:Under"}},
        PressCase{"OtherUnderThePointerGivesTheActiveTextPart", kindPicture, kindText, {"type:Active:120:1"}},
        PressCase{
            "AnActivePartNotTextLeavesTypingToTheBoard", kindPicture, kindControl, {"type:Board:120:1"}},
        PressCase{"NothingUnderThePointerServesTheBoard", 0, kindControl, {"type:Board:120:1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunKeysTest, WithoutAnyHandlerUnderTheBoardTheCharacterStartsText) {
  // With no part under the pointer and none active, the board is the target, and it has no press
  // handler below it at this point.
  uint16_t character = 'x';
  engine.KeyPress(*root, character);
  EXPECT_EQ(Calls({"type:"}), (Lines{"type:Board:120:0"}));
  // A handler anywhere under the target keeps the character from the text.
  Listen(Part("Deep", &Part("Holder")), kPress, 4);
  // Drops the line of the first press, so the empty result below speaks for the second one alone.
  log.Clear();
  engine.KeyPress(*root, character);
  EXPECT_EQ(Calls({"type:"}), Lines{});
}

TEST_F(RunKeysTest, ThePlayerFiresOnTheBoardWithoutActivePartKeysAndOffersItsOwnTable) {
  ModeFlags().player = true;
  ModeFlags().EditingTools = false;
  // Sub is the part handed to KeyDown as the board. The pointer is over nothing, so the table is
  // offered the key because it is that board itself.
  TObj& board = Part("Sub", nullptr, kindTable);
  board.kindData = std::make_unique<KindData>();
  TObj& p = Part("P");
  p.x = 5;
  engine.activePart = &p;
  Listen(board, kDown, 4);
  Listen(p, kDown, 4);
  tables.takes = true;
  // The table takes the key and the events still run, with the character of code 0.
  EXPECT_EQ(Down(vkRight, 0, &board), 0);
  // The arrow would have moved an active part from 5 to 6 outside the player. P's handler stays
  // silent too, since the events start at Sub and P lies outside it.
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(Calls({"table:", "run:"}),
            (Lines{"table:39:0:0:down:0,0", "run:Sub:4:\0:Sub"s, "run:Sub:4:-1:Sub"}));
}

// --- Handlers anywhere below ---

TEST_F(RunKeysTest, HasKeyHandlersLooksBelowAtShownPartsOnly) {
  // A null part is accepted and simply has no handlers.
  EXPECT_FALSE(TSimMainF::HasKeyHandlers(nullptr));
  TObj& a = Part("A");
  TObj& deep = Part("Deep", &a);
  EXPECT_FALSE(TSimMainF::HasKeyHandlers(root.get()));
  // Having some event is not enough: code 17 is none of the three key codes. The entry added after
  // it is for key up and is enough by itself, although Deep has no code, so bindings are looked at
  // here without checking their entries.
  deep.scriptData.events.push_back({static_cast<SysVarCode>(17), &deep, 0});
  EXPECT_FALSE(TSimMainF::HasKeyHandlers(root.get()));
  deep.scriptData.events.push_back({kUp, &deep, 0});
  EXPECT_TRUE(TSimMainF::HasKeyHandlers(root.get()));
  // Deep keeps its handler, but a hidden parent takes it out of the search, as it does out of a
  // delivery.
  a.GetPlacement(0)->alpha = 0;
  EXPECT_FALSE(TSimMainF::HasKeyHandlers(root.get()));
  a.GetPlacement(0)->alpha = 1;
  // A has no placement on page 1, so turning the page hides its subtree just as alpha 0 did.
  root->GoToPagePos(nullptr, -1, 1);
  EXPECT_FALSE(TSimMainF::HasKeyHandlers(root.get()));
}

// --- With the script language ---

TEST(RunKeysScripts, HandlersReadTheKeyNameOnceAndAStoreIntoKeyDownConsumesTheKey) {
  testing::ScriptTree tree;
  ScriptLanguageServices language;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&language};
  TSimMainF engine;
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
  // Saved and restored by hand, since no fixture does it here. The checks are EXPECTs, which do
  // not leave the test early, so the restore at the end is reached.
  const BoardModeFlags saved = ModeFlags();
  ModeFlags() = BoardModeFlags();
  ModeFlags().BoardRunning = true;
  engine.runningRoot = tree.root.get();
  TObj& counter = tree.Part("Counter", "if (@keydown == \"LEFT\") { n = n + 1; }");
  TObj& stopper = tree.Part("Stopper", "if (@keydown == \"PAGEDOWN\") { @keydown = 1; }");
  // Both scripts run once before any key is sent. Neither comparison holds at that time, so n is
  // not raised by this run.
  tree.Run(counter);
  tree.Run(stopper);
  uint16_t key = vkLeft;
  engine.KeyDown(*tree.root, key, 0);
  // One key makes two passes, but the second reads "-1" and fails the comparison, so n is 1 and
  // not 2. Without that reset a script could not tell a new key from an old one.
  EXPECT_EQ(testing::ScriptTree::Elements(counter, "n"), "1");
  EXPECT_EQ(key, vkLeft);
  key = vkNext;
  engine.KeyDown(*tree.root, key, 0);
  // The assignment to @keydown inside the script has the same effect as SetKeyConsumed in the
  // fixture tests: the key comes back as 0.
  EXPECT_EQ(key, 0);
  EXPECT_EQ(tree.reports.errors, Lines{});
  ModeFlags() = saved;
}

}  // namespace
}  // namespace quillory::runkeys_test
