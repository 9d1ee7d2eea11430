// A running board for the pointer operations: a root with pages, the engine installed in the run slot with
// playback written down, and fakes of the board window, whiteboard engine, tables, journal and script
// language that write into one call log. Script entries log what the current pointer shows them:
// "run:<part>:<event>:<@mousedown>:<@mouseclick>".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Rect.h"
#include "journal/Services.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "whiteboard/Services.h"

namespace quillory::testing {

// Replaces everything the run engine talks to during pointer handling, so that a test can set what
// lies under the pointer and read back what the engine did. PointerBoard owns the fakes, the board
// and the shared log, and puts each fake into its service slot for as long as it lives. Pointer
// calls go into the real engine code. This class overrides only playback and line output, while
// hit tests, pinch state, table cells and cursors come from public fields that the test fills in
// first. Scripts are not interpreted: running one only logs the pointer values at that moment.
class PointerEngine final : public TSimMainF {
 public:
  explicit PointerEngine(CallLog& log) : log_(log) {}
  void StartPlay(TObj& part, int32_t loops, int32_t wait, TObj*) override {
    // The flag is set although nothing plays, because it outlives the call: a second click in
    // play-or-stop mode has to find the part playing in order to stop it.
    part.anim.playing = 1;
    log_.Add("start-play:" + part.name + ":" + std::to_string(loops) + ":" + std::to_string(wait));
  }
  void StopPlay(TObj& part, TObj*) override {
    part.anim.playing = 0;
    log_.Add("stop-play:" + part.name);
  }
  void AddLine(const std::string& line) override { log_.Add("line:" + line); }

 private:
  CallLog& log_;
};

class PointerScript final : public NullScriptServices {
 public:
  explicit PointerScript(CallLog& log) : log_(log) {}
  void Execute(TObj& program, int32_t, TObj*, SysVarCode event) override {
    // Read during the call through the run service, so the entry holds what a script would see at
    // that moment. A double-click press on P logs "run:P:16:4:0", and the release after it logs
    // "run:P:16:0:0".
    const RunPointer p = RunService().GetCurrentPointer();
    log_.Add("run:" + program.name + ":" + std::to_string(CodeOf(event)) + ":" +
             std::to_string(p.pressValue) + ":" + std::to_string(p.clickValue));
  }

 private:
  CallLog& log_;
};

// One thing lies under every point: `hit` with handle `code`.
class PointerShell final : public NullShellServices {
 public:
  explicit PointerShell(CallLog& log) : log_(log) {}
  TObj* PointerHitTest(double, double, int32_t& code, TObj*) override {
    // The handle is written even when `hit` is null, which stands for an empty area.
    code = hitCode;
    return hit;
  }
  std::vector<RunPointerState*> StylusPointerRecords() override { return records; }
  TObj* FindInputTableAt(TObj*, double, double) override { return inputTable; }
  ShiftState PointerShiftState() override { return shift; }
  TObj* DocumentRoot() override { return shown; }
  platform::CursorId SizingCursor(const TObj&, const TObj*, int32_t, int32_t kind) override {
    // Adding the kind keeps it readable in the result: kind 2 gives cursor 2002.
    return 2000 + kind;
  }
  void SetBoardCursorId(platform::CursorId cursor) override {
    log_.Add("cursor:" + std::to_string(cursor));
    // The base call keeps BoardCursorId() in step with the log, and tests compare that value.
    NullShellServices::SetBoardCursorId(cursor);
  }
  TObj* hit = nullptr;
  int32_t hitCode = 1;
  // Filled by the test, and the order matters: the engine takes the first record outside a gesture
  // as the current one. A record has to be taken out of here before it is freed.
  std::vector<RunPointerState*> records;
  TObj* inputTable = nullptr;
  ShiftState shift = 0;
  TObj* shown = nullptr;

 private:
  CallLog& log_;
};

class PointerWhiteboard final : public NullWhiteboardServices {
 public:
  explicit PointerWhiteboard(CallLog& log) : log_(log) {}
  bool TwoFingerPinch() override { return pinch; }
  void FinishTransformDrag(int32_t flag) override {
    log_.Add("finish-transform-drag:" + std::to_string(flag));
  }
  void RestoreViewRect(bool wholePage, const TRect& rect) override {
    // The flag prints as 1 or 0 and the rectangle as left, top, right, bottom, as in
    // "restore-view:1:10,20,110,220".
    log_.Add("restore-view:" + std::to_string(wholePage) + ":" + std::to_string(rect.left) + "," +
             std::to_string(rect.top) + "," + std::to_string(rect.right) + "," + std::to_string(rect.bottom));
  }
  TObj* CurrentDocument() override { return board; }
  bool pinch = false;
  TObj* board = nullptr;

 private:
  CallLog& log_;
};

// Tables hold `cells`; a paste writes "paste:<values joined by |>:<flag>:<source>".
class PointerTables final : public NullTablesServices {
 public:
  explicit PointerTables(CallLog& log) : log_(log) {}
  // The table asked for is ignored, so every table on the board offers the same cells.
  std::vector<std::string> DataLines(KindData&) override { return cells; }
  void PasteValues(KindData&, const std::vector<std::string>& values, int32_t flag, TObj* source) override {
    std::string joined;
    // An empty value after the first still gets its separator: "10", "", "20" grows from "10" to
    // "10|" to "10||20".
    for (const std::string& v : values) joined += (joined.empty() ? "" : "|") + v;
    log_.Add("paste:" + joined + ":" + std::to_string(flag) + ":" + NameOf(source));
  }
  std::vector<std::string> cells;

 private:
  CallLog& log_;
};

// Its notices leave out the sender: "notice:<part>:<code>:<old value>".
class PointerJournal final : public NullJournalServices {
 public:
  explicit PointerJournal(CallLog& log) : log_(log) {}
  void MarkUndoStep() override { log_.Add("undo-step"); }
  void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj*, const OldValue& old, int32_t) override {
    log_.Add("notice:" + part.name + ":" + std::to_string(CodeOf(code)) + ":" + OldValueText(old));
  }
  void UndoRecordPartStructure(TObj& part, TObj*) override { log_.Add("undo-structure:" + part.name); }
  void NetSendPartStructure(TObj& part, TObj*) override { log_.Add("net-structure:" + part.name); }

 private:
  CallLog& log_;
};

// The board "Board" with `pages` pages, running, its engine installed.
class PointerBoard {
 public:
  // All members exist and the slots are filled before this body runs, so adding pages already
  // reaches the fakes.
  explicit PointerBoard(int pages = 1) {
    ModeFlags().BoardRunning = true;
    AddPages(*root, pages);
    engine.runningRoot = root.get();
    engine.runActive = true;
    shell.shown = root.get();
    whiteboard.board = root.get();
    InstallSimMain(&engine);
  }
  // Runs before any member is destroyed, so the global engine pointer and the engine's root are
  // cleared while both objects still exist. The root is destroyed before the engine, which would
  // otherwise be left pointing at it.
  ~PointerBoard() {
    InstallSimMain(nullptr);
    engine.runningRoot = nullptr;
    ModeFlags().BoardRunning = false;
  }
  PointerBoard(const PointerBoard&) = delete;
  PointerBoard& operator=(const PointerBoard&) = delete;

  // `count` is the total wanted, not the number to add: a root with one page and a count of 3 gets
  // two more, and a part with enough pages stays as it is.
  static void AddPages(TObj& part, int count) {
    while (part.PageCount() < count) part.InsertPage(part.PageCount(), "", -1);
  }
  // A child of `parent` on all its pages with `pages` pages of its own.
  TObj& Child(TObj& parent, const std::string& name, int pages, uint8_t kind = kindControl) {
    TObj* part = TObj::CreateChild(parent, name, kind, -1);
    part->PlaceOnAllPages();
    AddPages(*part, pages);
    return *part;
  }
  // Kind data for parts whose kind the test program does not register (tables).
  static void GiveKindData(TObj& part) { part.kindData = std::make_unique<KindData>(); }
  // Entries of `part`'s own code run for `code` (its code is long enough for them).
  static void Bind(TObj& part, SysVarCode code) {
    // Eight elements cover entry 0, which is used below. A test that wants a missing entry moves
    // the binding past the end, for example to 100. Longer code is never cut.
    if (part.scriptData.code.size() < 8) part.scriptData.code.resize(8);
    // Binding the same code twice adds two entries, and the code then runs once for each.
    part.scriptData.events.push_back(EventBinding{code, &part, 0});
  }
  std::vector<std::string> Log(std::initializer_list<const char*> prefixes) const {
    return log.Starting(prefixes);
  }

  ManualClock clock;
  // Declared before the fakes because each keeps a reference to it; it is also destroyed after
  // them.
  CallLog log;
  RecordingServices services;
  PointerEngine engine{log};
  PointerScript script{log};
  PointerShell shell{log};
  PointerWhiteboard whiteboard{log};
  PointerTables tables{log};
  PointerJournal journal{log};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);

 private:
  // The slots come last so that they are emptied first on destruction, before the root and the
  // fakes they point to go away.
  platform::ScopedService<RunSlot, RunServices> runSlot_{&engine};
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot_{&script};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot_{&shell};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot_{&whiteboard};
  platform::ScopedService<TablesSlot, TablesServices> tablesSlot_{&tables};
  platform::ScopedService<JournalSlot, JournalServices> journalSlot_{&journal};
};

}  // namespace quillory::testing
