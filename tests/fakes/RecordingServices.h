// Recording fakes of the services that the lower subsystems call upwards: the shell, run engine and
// dialogs (also used by the common helpers), the edit event hub, the script language, the whiteboard
// engine, the network, the page list window and the renderer. Each fake writes what it was asked into a
// call log, in order: its own, or one it shares with the others so that a test sees the whole sequence
// across services. The shell, run and dialogs fakes install themselves for their life; RecordingServices
// installs a full set sharing one log.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "board/Connector.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Img.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "parts/Services.h"
#include "platform/Serviceslot.h"
#include "render/Services.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "tests/fakes/RecordingDocfilesServices.h"
#include "whiteboard/Services.h"

namespace quillory::testing {

inline std::string NameOf(const TObj* part) { return part ? part->name : "none"; }

inline std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The old value of an edit notice as text.
inline std::string OldValueText(const OldValue& old) {
  struct Text {
    std::string operator()(std::monostate) const { return "none"; }
    std::string operator()(double v) const { return Num(v); }
    std::string operator()(int32_t v) const { return std::to_string(v); }
    std::string operator()(uint32_t v) const { return std::to_string(v); }
    std::string operator()(std::string_view v) const { return std::string(v); }
    std::string operator()(const OldPagePos& v) const { return Num(v.pagePos) + "," + Num(v.targetPage); }
  };
  return std::visit(Text{}, old);
}

struct CallLog {
  std::vector<std::string> calls;
  void Add(std::string call) { calls.push_back(std::move(call)); }
  // The calls that start with one of `prefixes`, in order.
  std::vector<std::string> Starting(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      for (const char* p : prefixes)
        if (c.rfind(p, 0) == 0) {
          out.push_back(c);
          break;
        }
    return out;
  }
  void Clear() { calls.clear(); }
};

// A board window the test describes; monitors come from the user-interface host as with no shell.
class RecordingShell final : public NullShellServices {
 public:
  RecordingShell() : RecordingShell(ownCalls_) {}
  explicit RecordingShell(std::vector<std::string>& log) : calls(log), previous_(ShellSlot::Install(this)) {}
  ~RecordingShell() override { ShellSlot::Install(previous_); }

  int GetMonitorRect(int index, platform::Rect* monitor, platform::Rect* workArea) override {
    return fallback_.GetMonitorRect(index, monitor, workArea);
  }
  platform::WindowId FrontWindow() override { return frontWindow; }
  void SetFrontWindow(platform::WindowId window) override { frontWindow = window; }
  platform::WindowId BoardWindowHandle() override { return boardWindow; }
  platform::WindowId HintWindowHandle() override { return hintWindow; }
  bool IsMainFormDisabled() override { return mainFormDisabled; }
  bool IsMainFormMinimised() override { return minimised; }
  void EnableMainForm() override {
    mainFormDisabled = false;
    calls.push_back("enable-main-form");
  }
  void ShowBoardWindow() override { calls.push_back("show-board-window"); }
  std::string GetDocumentsFolder() override { return documentsFolder; }
  std::string TempFolder() override { return fallback_.TempFolder(); }
  void RequestBoardUpdate() override {
    ModeFlags().updatePending = true;
    calls.push_back("board-update");
  }
  void InvalidateBoard() override { calls.push_back("invalidate-board"); }
  TObj* DocumentRoot() override { return documentRoot; }
  void ForgetPart(TObj& part, int32_t page, TObj* sender) override {
    calls.push_back("window-forget:" + part.name + ":" + std::to_string(page) + ":" + NameOf(sender));
  }
  std::string DataFolder() override { return dataFolder; }
  std::string ProgramFolder() override { return programFolder; }
  void FormResize() override { calls.push_back("form-resize"); }
  void UpdateViewTransform() override { calls.push_back("view-transform"); }
  // --- Ink clearing ---
  void CaptureTransparentBackground(TObj& container) override {
    calls.push_back("capture-desktop:" + container.name);
  }
  // Figure parts: the hit test as "hit-test:<x>,<y>", answering `hitPart`.
  TObj* HitTest(double x, double y) override {
    calls.push_back("hit-test:" + Num(x) + "," + Num(y));
    return hitPart;
  }
  // Pen and paint icons: the share icons a test installs.
  const TImg* ShareIcon(int32_t index) override {
    const auto it = shareIcons.find(index);
    return it == shareIcons.end() ? nullptr : it->second;
  }
  // Part references: "post-command:<code>:<part>:<text>".
  void PostCommandText(int32_t code, TObj* part, const std::string& text) override {
    calls.push_back("post-command:" + std::to_string(code) + ":" + NameOf(part) + ":" + text);
  }

  platform::WindowId frontWindow = 0;
  platform::WindowId boardWindow = 0;
  platform::WindowId hintWindow = 0;
  bool mainFormDisabled = false;
  bool minimised = false;
  std::string documentsFolder;
  TObj* documentRoot = nullptr;
  TObj* hitPart = nullptr;  // what HitTest answers
  std::string dataFolder = "/data/Quillory/";
  std::string programFolder;  // empty: the running program's folder
  // Pen and paint icons.
  std::map<int32_t, const TImg*> shareIcons;

 private:
  std::vector<std::string> ownCalls_;

 public:
  std::vector<std::string>& calls;

 private:
  NullShellServices fallback_;
  ShellServices* previous_;
};

class RecordingRun final : public NullRunServices {
 public:
  std::vector<std::string> opened;

 public:
  RecordingRun() : RecordingRun(ownCalls_) {}
  explicit RecordingRun(std::vector<std::string>& log) : calls(log), previous_(RunSlot::Install(this)) {}
  ~RecordingRun() override { RunSlot::Install(previous_); }

  void AddLine(const std::string& line) override { lines.push_back(line); }
  bool FormExists() override { return formExists; }
  void FormActivate(platform::WindowId window) override { activated.push_back(window); }
  void SetPause(bool toggle) override {
    if (toggle) paused = !paused;
  }
  bool IsPaused() override { return paused; }
  std::string ShellOpen(const std::string& command, const std::string& argument) override {
    opened.push_back(command + "|" + argument);
    return {};
  }
  void PartDeleted(TObj& part) override { calls.push_back("part-deleted:" + part.name); }
  // Keeps the part while `running`, as a run engine queues it for its next tick.
  void DeleteLater(std::unique_ptr<TObj>& part, TObj* sender) override {
    calls.push_back("delete-later:" + part->name + ":" + NameOf(sender));
    if (running) queued.push_back(part.release());
  }
  bool IsQueuedForDeletion(const TObj& part) override {
    return std::find(queued.begin(), queued.end(), &part) != queued.end();
  }
  void HidePart(TObj& part) override { calls.push_back("hide:" + part.name); }
  void PageChanged(TObj& container, int32_t oldPage) override {
    calls.push_back("run-page-changed:" + container.name + ":" + std::to_string(oldPage));
  }
  TObj* ActivePart() override { return active; }
  void SetActivePart(TObj* part) override {
    active = part;
    calls.push_back("set-active:" + NameOf(part));
  }
  TObj* HeldPart() override { return held; }
  TObj* RunningRoot() override { return runningRoot; }
  void SetRunningRoot(TObj* root) override {
    runningRoot = root;
    calls.push_back("running-root:" + NameOf(root));
  }
  void FreeRenderedPictureBelow(TObj& part) override { calls.push_back("free-picture-below:" + part.name); }
  void FreeRenderedPictureOf(TObj& root) override { calls.push_back("free-picture-of:" + root.name); }
  void QueueConnectorPrune(TObj& part) override { calls.push_back("prune-later:" + part.name); }
  TObj* ConnectorDragPart() override { return connectorDragPart; }
  std::vector<TConnector*> SavedConnectorCopies() override { return savedConnectorCopies; }
  // Figure parts: the dragged connector as "dragged:<localX>,<localY>", or "dragged:none".
  void SetDraggedConnector(TConnector* connector) override {
    calls.push_back("dragged:" +
                    (connector ? Num(connector->localX) + "," + Num(connector->localY) : "none"));
  }
  // --- Journal model: the run state the test sets ---
  bool IsRunning() override { return running; }
  RunPointer GetCurrentPointer() override { return pointer; }
  std::pair<double, double> GetPointerPos(TObj&) override { return pointerPos; }
  RunKey LastKey(int32_t which) override { return keys[which]; }
  int32_t StepCounter() override { return stepCounter; }
  double TimeValue() override { return timeValue; }
  double DateValue() override { return dateValue; }
  double SpeedValue() override { return speedValue; }
  std::pair<int32_t, int32_t> PagePlayback(TObj&) override { return pagePlayback; }
  // Part references: "insert-event-entry:<index>:<code>" and "purge-value:<owner>".
  void InsertEventEntry(int32_t index, int32_t code) override {
    calls.push_back("insert-event-entry:" + std::to_string(index) + ":" + std::to_string(code));
  }
  void PurgeChangedValue(TValData& value) override { calls.push_back("purge-value:" + NameOf(value.owner)); }
  // --- Edit event hub ---
  void ShowPart(TObj& part) override { calls.push_back("show:" + part.name); }
  RunPointer pointer;
  std::pair<double, double> pointerPos{0, 0};
  RunKey keys[3];
  int32_t stepCounter = 0;
  double timeValue = 0;
  double dateValue = 0;
  double speedValue = 0;
  std::pair<int32_t, int32_t> pagePlayback{0, 0};
  // --- Script compiler: "error-part:<part>", "error-text:<text>", "make-room", "remove-event-entry:<n>" ---
  void SetErrorPart(TObj* part) override {
    errorPart = part;
    calls.push_back("error-part:" + NameOf(part));
  }
  std::string ErrorText() override { return errorText; }
  void SetErrorText(const std::string& text) override {
    errorText = text;
    calls.push_back("error-text:" + text);
  }
  void MakeRoomForError() override { calls.push_back("make-room"); }
  void RemoveEventEntry(int32_t index) override {
    calls.push_back("remove-event-entry:" + std::to_string(index));
  }
  std::string errorText;
  // --- Script interpreter, variable access: the part `SetErrorPart` set; "key-consumed" ---
  TObj* ErrorPart() override { return errorPart; }
  void SetKeyConsumed() override { calls.push_back("key-consumed"); }
  TObj* errorPart = nullptr;

  std::vector<std::string> lines;
  std::vector<platform::WindowId> activated;
  bool formExists = false;
  bool paused = false;
  bool running = false;
  // Taken over by DeleteLater and freed by RecordingServices::DeleteQueued; a plain list so that tests
  // of lower subsystems, which link no part tree, can use this fake.
  std::vector<TObj*> queued;
  TObj* active = nullptr;
  TObj* held = nullptr;
  TObj* runningRoot = nullptr;
  TObj* connectorDragPart = nullptr;
  std::vector<TConnector*> savedConnectorCopies;
  // --- Journal data blocks ---
  void InitPartTreeForRun(TObj& part) override { calls.push_back("init-run:" + part.name); }
  void MarkPartShown(TObj& part) override { calls.push_back("mark-shown:" + part.name); }
  // --- Applying journal entries ---
  void ClickPart(TObj& part, int32_t mode, TObj* sender) override {
    calls.push_back("click:" + part.name + ":" + std::to_string(mode) + ":" + NameOf(sender));
  }
  void FireKeyDown(TObj& part, int32_t flag, const std::string& text) override {
    calls.push_back("key-down:" + part.name + ":" + std::to_string(flag) + ":" + text);
  }
  void FireKeyPress(TObj& part, int32_t flag, const std::string& text) override {
    calls.push_back("key-press:" + part.name + ":" + std::to_string(flag) + ":" + text);
  }
  void FireKeyUp(TObj& part, int32_t flag, const std::string& text) override {
    calls.push_back("key-up:" + part.name + ":" + std::to_string(flag) + ":" + text);
  }
  void GotoPage(TObj& part, double position) override {
    calls.push_back("goto:" + part.name + ":" + Num(position));
  }
  void StartPlay(TObj& part, int32_t page, int32_t count, TObj* sender) override {
    calls.push_back("start-play:" + part.name + ":" + std::to_string(page) + ":" + std::to_string(count) +
                    ":" + NameOf(sender));
  }
  void StopPlay(TObj& part, TObj* sender) override {
    calls.push_back("stop-play:" + part.name + ":" + NameOf(sender));
  }
  void SetSpeed(double percent, TObj* sender) override {
    calls.push_back("speed:" + Num(percent) + ":" + NameOf(sender));
  }
  std::vector<std::string> GetPartValueLines(TObj& part) override {
    auto it = valueLines.find(&part);
    return it == valueLines.end() ? std::vector<std::string>{} : it->second;
  }
  void CancelPageTransition(TObj& part) override { calls.push_back("cancel-transition:" + part.name); }
  bool OfflineRunActive() override { return offline; }
  void SetExportView(const double view[4]) override {
    calls.push_back("export-view:" + Num(view[0]) + "," + Num(view[1]) + "," + Num(view[2]) + "," +
                    Num(view[3]));
  }
  TRect ExportArea() override { return exportArea; }
  std::map<const TObj*, std::vector<std::string>> valueLines;
  bool offline = false;
  TRect exportArea;
  // --- Interpreter: the trace switch the test sets ---
  bool TraceOn() override { return traceOn; }
  bool traceOn = false;
  // --- Script control operations: "draw:<part>:<x>,<y>:<mode>:<caller>" ---
  void RegisterDraw(TObj& part, double x, double y, int32_t mode, TObj* caller) override {
    calls.push_back("draw:" + part.name + ":" + Num(x) + "," + Num(y) + ":" + std::to_string(mode) + ":" +
                    NameOf(caller));
  }

 private:
  std::vector<std::string> ownCalls_;

 public:
  std::vector<std::string>& calls;

 private:
  RunServices* previous_;
};

// An input dialog whose answer the test sets; its window is registered with the recording host.
class RecordingDialogs final : public NullDialogsServices {
 public:
  static constexpr platform::WindowId kDialog = 0x5001;

  RecordingDialogs() : RecordingDialogs(ownCalls_) {}
  explicit RecordingDialogs(std::vector<std::string>& log)
      : calls(log), previous_(DialogsSlot::Install(this)) {}
  ~RecordingDialogs() override { DialogsSlot::Install(previous_); }

  platform::WindowId CreateInputDlg(const std::string& caption, const std::string& text,
                                    const std::string& prompt) override {
    this->caption = caption;
    this->prompt = prompt;
    initialText = text;
    return kDialog;
  }
  InputDlgResult GetInputDlgResult(platform::WindowId) override {
    return {answerText.value_or(initialText), okPressed};
  }
  void FreeInputDlg(platform::WindowId) override { ++freed; }
  void LoadText(TObj& part) override { calls.push_back("load-text:" + part.name); }
  // --- Script compiler: "error-trace:<text>" ---
  void PrintErrorTrace(TExecDM&, const std::string& text) override { calls.push_back("error-trace:" + text); }

  std::string caption, prompt, initialText;
  std::optional<std::string> answerText;  // none: as cancelled, the initial text stays
  bool okPressed = false;
  int freed = 0;
  // --- Journal data blocks ---
  void HintEditUpdateDisplay() override { calls.push_back("hint-edit-update"); }
  void AnimEditUpdateDisplay() override { calls.push_back("anim-edit-update"); }
  // --- Interpreter: the part-information window the test opens; "caption:<text>" and
  // "watch:<name>:<flags hex>:<target>:<value's owner>:<height>" ---
  bool HintEditExists() override { return hintEditExists; }
  void SetHintEditCaption(const std::string& text) override { calls.push_back("caption:" + text); }
  bool HintEditHasWatchList() override { return watchList; }
  void ReportWatchedChange(TExecDM&, const std::string& name, int32_t flags, TObj* target, TValData* value,
                           int32_t height) override {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(flags));
    calls.push_back("watch:" + name + ":" + hex + ":" + NameOf(target) + ":" +
                    (value ? NameOf(value->owner) : std::string("none")) + ":" + std::to_string(height));
  }
  bool hintEditExists = false;
  bool watchList = false;

 private:
  std::vector<std::string> ownCalls_;

 public:
  std::vector<std::string>& calls;

 private:
  DialogsServices* previous_;
};

class RecordingJournal final : public NullJournalServices {
 public:
  explicit RecordingJournal(CallLog& log) : log_(log) {}
  // --- Part references: the document root of a recording in progress the test sets ---
  TObj* RecordingDocument() override { return recordingDocument; }
  TObj* recordingDocument = nullptr;

  void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj* sender, const OldValue& old,
                             int32_t index) override {
    log_.Add("notice:" + part.name + ":" + std::to_string(CodeOf(code)) + ":" + NameOf(sender) + ":" +
             OldValueText(old) + ":" + std::to_string(index));
  }
  void NotifyTextChanged(TObj& part, SysVarCode code, const std::string& newText, TObj* sender, int32_t index,
                         const std::string& oldText) override {
    log_.Add("textnotice:" + part.name + ":" + std::to_string(CodeOf(code)) + ":" + newText + ":" +
             NameOf(sender) + ":" + std::to_string(index) + ":" + oldText);
  }
  void NotifyRecorders(TObj& part, SysVarCode code) override {
    log_.Add("recorders:" + part.name + ":" + std::to_string(CodeOf(code)));
  }
  bool IsRecording() override { return recording; }
  bool StopAllPlayers() override {
    log_.Add("stop-players");
    return false;
  }
  TObj* UndoPart() override { return undoPart; }
  void ForgetPart(TObj& part) override { log_.Add("hub-forget:" + part.name); }
  void UndoForgetPart(TObj& part) override { log_.Add("undo-forget:" + part.name); }
  void CutRecordingPage(TObj& part, int32_t goOn) override {
    log_.Add("cut-recording:" + part.name + ":" + std::to_string(goOn));
  }
  void UndoRecordPartStructure(TObj& part, TObj* sender) override {
    log_.Add("undo-structure:" + part.name + ":" + NameOf(sender));
  }
  void NetSendPartStructure(TObj& part, TObj* sender) override {
    log_.Add("net-structure:" + part.name + ":" + NameOf(sender));
  }
  void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t page, TObj* sender) override {
    log_.Add("added-removed:" + NameOf(removed) + ":" + NameOf(added) + ":" + std::to_string(page) + ":" +
             NameOf(sender));
  }
  void UndoRecordPageList(TObj& container, int32_t a, int32_t b, TObj* sender) override {
    log_.Add("undo-pages:" + container.name + ":" + std::to_string(a) + ":" + std::to_string(b) + ":" +
             NameOf(sender));
  }
  void NotifyPageListChanged(TObj& container, int32_t a, int32_t b, TObj* sender) override {
    log_.Add("pages-changed:" + container.name + ":" + std::to_string(a) + ":" + std::to_string(b) + ":" +
             NameOf(sender));
  }
  void UndoRecordConnectors(TObj& part, TObj* sender) override {
    log_.Add("undo-connectors:" + part.name + ":" + NameOf(sender));
  }
  void NotifyConnectorsChanged(TObj& part, TObj* sender) override {
    log_.Add("connectors-changed:" + part.name + ":" + NameOf(sender));
  }
  void UndoRecordPartInfo(TObj& part, TObj* sender) override {
    log_.Add("undo-info:" + part.name + ":" + NameOf(sender));
  }
  void NetSendPartInfo(TObj& part, TObj* sender) override {
    log_.Add("net-info:" + part.name + ":" + NameOf(sender));
  }
  bool recording = false;
  TObj* undoPart = nullptr;
  // --- Ink strokes and clearing ---
  void NotifyDrawLayerChanged(const TRect* rect, int32_t page, TObj* origin, int32_t undo) override {
    log_.Add("ink-changed:" +
             (rect ? std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
                         std::to_string(rect->right) + "," + std::to_string(rect->bottom)
                   : std::string("page")) +
             ":" + std::to_string(page) + ":" + NameOf(origin) + ":" + std::to_string(undo));
  }
  void NotifyImageChanged(TObj& part, const TImg& newImage, int32_t page, TObj* origin,
                          const TImg& oldImage) override {
    log_.Add("image-changed:" + part.name + ":" + std::to_string(page) + ":" + NameOf(origin) + ":" +
             std::to_string(newImage.width()) + "x" + std::to_string(newImage.height()) + ":" +
             std::to_string(oldImage.width()) + "x" + std::to_string(oldImage.height()));
  }
  void MarkUndoStep() override { log_.Add("undo-step"); }
  void ClearUndoJournal() override { log_.Add("clear-undo"); }
  // --- Journal data blocks ---
  void NotifyPartRenamed(const std::string& oldName, TObj& part, TObj* sender) override {
    log_.Add("renamed:" + oldName + ":" + part.name + ":" + NameOf(sender));
  }

 private:
  CallLog& log_;
};

class RecordingScript final : public NullScriptServices {
  static std::string CauseText(ExecCause cause) { return std::to_string(static_cast<int32_t>(cause)); }

 public:
  explicit RecordingScript(CallLog& log) : log_(log) {}
  // Event bindings made by BindAllEvents carry the event code as their entry, so the log reads
  // "event:<part>:<code>".
  void Execute(TObj& program, int32_t entry, TObj* source, SysVarCode event) override {
    if (&program == source && entry == CodeOf(event))
      log_.Add("event:" + program.name + ":" + std::to_string(entry));
    else
      log_.Add("execute:" + program.name + ":" + std::to_string(entry) + ":" + NameOf(source) + ":" +
               std::to_string(CodeOf(event)));
  }
  void ClearCompileErrors(TObj& part, bool deep) override {
    log_.Add("clear-errors:" + part.name + (deep ? ":deep" : ""));
  }
  void DetachPartFromVariables(TObj& part) override { log_.Add("detach:" + part.name); }
  void DetachPartTreeFromVariables(TObj& part) override { log_.Add("detach-tree:" + part.name); }
  void RefreshReferencesToPart(TObj& part) override { log_.Add("refresh:" + part.name); }
  void RefreshReferencesToPartTree(TObj& part) override { log_.Add("refresh-tree:" + part.name); }
  void CompilePartTree(TObj& part, bool run) override {
    log_.Add("compile-tree:" + part.name + (run ? ":run" : ""));
  }
  void CompilePart(TObj& part, bool run) override { log_.Add("compile:" + part.name + (run ? ":run" : "")); }
  void RecompileDependants(TObj& part) override { log_.Add("recompile-dependants:" + part.name); }
  void ClearVariableReferences(TObj& part) override { log_.Add("clear-references:" + part.name); }
  void ConvertOldSystemVariableNames(TObj& part) override { log_.Add("convert-sysvars:" + part.name); }
  void ConvertOldOperators(TObj& part) override { log_.Add("convert-operators:" + part.name); }
  void ConvertOldStringConcat(TObj& part, bool ask) override {
    log_.Add("convert-concat:" + part.name + (ask ? ":ask" : ""));
  }
  bool ValueText(const TValData& value, std::string& text) override {
    for (auto& [v, t] : values)
      if (v == &value) {
        text = t;
        return true;
      }
    return false;
  }
  // Texts of the variables a test made up; their pointers are never read through.
  std::vector<std::pair<const TValData*, std::string>> values;

  // Variables a test makes with NewValue: the board model only passes their pointers back here.
  struct FakeValue {
    std::string name;
    uint8_t flags = 0;
    bool statementWatcher = true;
    int32_t firstConnector = -1;
    ValueElements elements;
  };
  TValData* NewValue(const std::string& name, uint8_t flags,
                     ValueElements elements = ValueElements{0, {0}, {}}) {
    fakeValues.push_back(FakeValue{name, flags, true, -1, std::move(elements)});
    return reinterpret_cast<TValData*>(&fakeValues.back());
  }
  static FakeValue& Fake(const TValData& v) {
    return *reinterpret_cast<FakeValue*>(const_cast<TValData*>(&v));
  }
  uint8_t ValueFlags(const TValData& v) override { return Fake(v).flags; }
  bool HasStatementWatcher(const TValData& v) override { return Fake(v).statementWatcher; }
  int32_t FirstConnectorIndex(const TValData& v) override { return Fake(v).firstConnector; }
  void SetFirstConnectorIndex(TValData& v, int32_t index) override { Fake(v).firstConnector = index; }
  ValueElements Elements(const TValData& v) override { return Fake(v).elements; }
  void FillAll(TValData& v, ExecCause cause, TObj* origin) override {
    Fake(v).elements = {0, {0}, {}};
    log_.Add("fill:" + Fake(v).name + ":" + CauseText(cause) + ":" + NameOf(origin));
  }
  // Like the variables, notes only what changes.
  void Assign(TValData& v, const TValData& source, ExecCause cause, TObj* origin) override {
    const ValueElements& from = Fake(source).elements;
    ValueElements& to = Fake(v).elements;
    if (to.type == from.type && to.numbers == from.numbers && to.texts == from.texts) return;
    to = from;
    log_.Add("assign:" + Fake(v).name + "=" + Fake(source).name + ":" + CauseText(cause) + ":" +
             NameOf(origin));
  }
  void AssignFromPart(TValData& v, TObj& part, SysVarCode code, ExecCause cause, TObj* origin) override {
    const double value = code == SysVarCode::PagePos ? part.pagePos : CodeOf(code) == 101 ? 1 : 0;
    Fake(v).elements = {0, {value}, {}};
    log_.Add("assign-from:" + Fake(v).name + "=" + part.name + ":" + std::to_string(CodeOf(code)) + ":" +
             CauseText(cause) + ":" + NameOf(origin));
  }
  std::deque<FakeValue> fakeValues;
  // Values made with NewValue stay with the fake; values the document readers made are freed.
  void DestroyValue(TValData* v) override {
    for (const FakeValue& f : fakeValues)
      if (reinterpret_cast<const TValData*>(&f) == v) return;
    delete v;
  }

 private:
  CallLog& log_;
};

class RecordingWhiteboard final : public NullWhiteboardServices {
 public:
  explicit RecordingWhiteboard(CallLog& log) : log_(log) {}
  int32_t BoardTool() override { return tool; }
  TObj* SelectedPart() override { return selected; }
  void SetSelectedPart(TObj* part) override {
    selected = part;
    log_.Add("set-selected:" + NameOf(part));
  }
  void FreeDrawDataCaches(bool discard) override { log_.Add(discard ? "free-ink:discard" : "free-ink"); }
  void LoadPageInk() override { log_.Add("load-ink"); }
  void ClearInkChanged() override { log_.Add("clear-ink-changed"); }
  bool ShowsHiddenPartsOnGrid() override { return showsHiddenOnGrid; }
  TObj* PageContainer() override { return pageContainer; }
  void TakePageSize(int32_t w, int32_t h) override {
    log_.Add("page-size:" + std::to_string(w) + "x" + std::to_string(h));
  }
  void ResetZoom() override { log_.Add("reset-zoom"); }
  bool showsHiddenOnGrid = false;
  TObj* pageContainer = nullptr;
  TObj* FindTextTemplate(TObj& container) override {
    auto it = textTemplates.find(&container);
    return it == textTemplates.end() ? nullptr : it->second;
  }
  int32_t tool = 0;
  TObj* selected = nullptr;
  std::map<TObj*, TObj*> textTemplates;  // container to its text template
  // --- Ink strokes and clearing ---
  uint8_t PenKind(int32_t t) override { return penKind[t & 15]; }
  int32_t PenWidthIndex(int32_t t) override { return penWidthIndex[t & 15]; }
  int32_t PenFlags(int32_t t) override { return penFlags[t & 15]; }
  int32_t GetEraserSize() override { return eraserSize; }
  bool PenUsesAltMode() override { return penUsesAltMode; }
  bool HighResInk() override { return highResInk; }
  int32_t EraserButtonAction() override { return eraserButtonAction; }
  void InvalidateInkChanges() override { log_.Add("invalidate-ink-changes"); }
  void InvalidateRect(const TRect& r) override {
    log_.Add("invalidate:" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
             std::to_string(r.right) + "," + std::to_string(r.bottom));
  }
  void SetBoardBackColor(uint32_t colour) override { log_.Add("back-colour:" + std::to_string(colour)); }
  // --- Applying journal entries: the caches and the view the test sets ---
  TObj* CurrentDocument() override { return currentDocument; }
  TKRDrawDataCache* GetDrawDataCache(int32_t page) override {
    auto it = caches.find(page);
    return it == caches.end() ? nullptr : it->second;
  }
  uint8_t* GetObjectInkMap(TObj&, int32_t width, int32_t height, int32_t page) override {
    log_.Add("object-ink:" + std::to_string(width) + "x" + std::to_string(height) + ":" +
             std::to_string(page));
    return objectInk;
  }
  std::pair<int32_t, int32_t> PageSize() override { return pageSize; }
  TRect RequestedView() override { return requestedView; }
  void RequestView(const TRect& r, TObj* part) override {
    requestedView = r;
    log_.Add("request-view:" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
             std::to_string(r.right) + "," + std::to_string(r.bottom) + ":" + NameOf(part));
  }
  TObj* currentDocument = nullptr;
  std::map<int32_t, TKRDrawDataCache*> caches;
  uint8_t* objectInk = nullptr;
  std::pair<int32_t, int32_t> pageSize{0, 0};
  TRect requestedView;
  // --- Script compiler: the board settings the test sets ---
  bool SilenceScriptErrors() override { return silenceScriptErrors; }
  bool IgnoreDivisionByZero() override { return ignoreDivisionByZero; }
  bool silenceScriptErrors = false;
  bool ignoreDivisionByZero = true;
  // --- Edit event hub ---
  InkLayer* Ink() override { return ink; }
  bool GetViewRects(TRect& v, TRect& image) override {
    v = view;
    image = viewImage;
    return hasViewImage;
  }
  void FreeMagnifiedView() override { log_.Add("free-magnified"); }
  void BoardPageChanged() override { log_.Add("wb-page-changed"); }
  InkLayer* ink = nullptr;
  TRect view;
  TRect viewImage;
  bool hasViewImage = false;
  std::array<uint8_t, 16> penKind{};
  std::array<int32_t, 16> penWidthIndex{};
  std::array<int32_t, 16> penFlags{};
  int32_t eraserSize = 1;
  bool penUsesAltMode = false;
  bool highResInk = false;
  int32_t eraserButtonAction = 0;

 private:
  CallLog& log_;
};

// Text styles of the text parts the test names; installs itself for its life.
class RecordingParts final : public NullPartsServices {
 public:
  RecordingParts() : previous_(PartsSlot::Install(this)) {}
  ~RecordingParts() override { PartsSlot::Install(previous_); }
  std::optional<TextStyle> TextStyleOf(TObj& part) override {
    auto it = textStyles.find(&part);
    if (it == textStyles.end()) return std::nullopt;
    return it->second;
  }
  std::map<TObj*, TextStyle> textStyles;
  // --- Script interpreter, variable access: "<part>:<code>" per text change told ---
  void NotifyTextChanged(TObj& part, SysVarCode code) override {
    textChanges.push_back(part.name + ":" + std::to_string(CodeOf(code)));
  }
  std::vector<std::string> textChanges;

 private:
  PartsServices* previous_;
};

class RecordingNet final : public NullNetServices {
 public:
  bool IsJoined() override { return joined; }
  int32_t StationNumber() override { return station; }
  TObj* ReceivePart() override { return receivePart; }
  bool joined = false;
  int32_t station = 0;
  TObj* receivePart = nullptr;

  // --- text parts ---
  bool IsSharingActive() override { return sharingActive; }
  void QueueChangedPart(TObj& part) override { queued.push_back(&part); }
  bool sharingActive = false;
  std::vector<TObj*> queued;

  // --- journal data blocks ---
  void DropPendingPart(TObj& part) override { dropped.push_back(&part); }
  std::vector<TObj*> dropped;

  // --- journal data blocks: page changes held by local input ---
  bool HoldsPageInput() override { return holdsPageInput; }
  bool holdsPageInput = false;

  // --- Applying journal entries ---
  void ClearInputHold() override { holdsPageInput = false; }
  // --- edit event hub ---
  TObj* SendPart() override { return sendPart; }
  TObj* sendPart = nullptr;
};

// A renderer whose display list is what the test put into `items` (every item, whatever is asked).
class RecordingRender final : public NullRenderServices {
 public:
  void BuildDisplayList(TObj&, TObj&, double, double, double, std::vector<DisplayItem>& list) override {
    list.insert(list.end(), items.begin(), items.end());
  }
  // Selection frames are recorded with their numbers; DrawSelfToImage fills the image with `selfColour`.
  struct Frame {
    TObj* part;
    TRect rect;
    int32_t style, band, widthX, widthY;
  };
  void DrawSelectionFrame(TObj& part, TImg*, const TRect& rect, const DrawTransform&, const TObj*,
                          int32_t style, int32_t band, int32_t widthX, int32_t widthY) override {
    frames.push_back({&part, rect, style, band, widthX, widthY});
  }
  void DrawSelfToImage(TObj& part, TImg& image) override {
    drawnSelf.push_back(&part);
    image.Fill(selfColour);
  }
  // Tree drawings are recorded with the picture's size and the scale asked for.
  struct TreeDrawing {
    int32_t width, height;
    double scaleX, scaleY;
    bool controlsOpaque;
  };
  void DrawTreeToImage(TObj&, TObj&, TImg& image, double, double scaleX, double scaleY,
                       bool controlsOpaque) override {
    treeDrawings.push_back({image.width(), image.height(), scaleX, scaleY, controlsOpaque});
  }
  std::vector<DisplayItem> items;
  std::vector<Frame> frames;
  std::vector<TObj*> drawnSelf;
  std::vector<TreeDrawing> treeDrawings;
  uint32_t selfColour = 0xFF336699;
};

// Tables whose kind data the test made: cells set per table data, data lines the test put in.
class RecordingTables final : public NullTablesServices {
 public:
  explicit RecordingTables(CallLog& log) : log_(log) {}
  void SetCells(KindData& table, const std::vector<std::string>& lines, TObj* sender) override {
    std::string joined;
    for (const auto& l : lines) joined += (joined.empty() ? "" : "|") + l;
    cells[&table] = lines;
    log_.Add("cells:" + joined + ":" + NameOf(sender));
  }
  std::vector<std::string> DataLines(KindData& table) override {
    auto it = dataLines.find(&table);
    return it == dataLines.end() ? std::vector<std::string>{} : it->second;
  }
  // --- Journal model ---
  TObj* DataSourcePart(KindData& table) override {
    auto it = sources.find(&table);
    return it == sources.end() ? nullptr : it->second;
  }
  std::map<const KindData*, std::vector<std::string>> cells;
  std::map<const KindData*, std::vector<std::string>> dataLines;
  std::map<const KindData*, TObj*> sources;
  // --- Applying journal entries ---
  bool HasPushButtonLayer(KindData& table) override { return pushButtons.count(&table) != 0; }
  std::set<const KindData*> pushButtons;
  // --- Interpreter: "announce-cells:<sender>" ---
  void AnnounceCells(KindData&, TObj* sender) override { log_.Add("announce-cells:" + NameOf(sender)); }
  // --- Script diagnostics ---
  int32_t ColumnCount(KindData& table) override {
    auto it = sizes.find(&table);
    return it == sizes.end() ? 0 : it->second.first;
  }
  int32_t RowCount(KindData& table) override {
    auto it = sizes.find(&table);
    return it == sizes.end() ? 0 : it->second.second;
  }
  std::map<const KindData*, std::pair<int32_t, int32_t>> sizes;  // columns, rows
  // --- Script interpreter, "@d": a script's store replaces the data lines and logs
  // "store-cells:<cells joined by |>" ---
  void StoreCells(KindData& table, const std::vector<std::string>& lines) override {
    std::string joined;
    for (const auto& l : lines) joined += (joined.empty() ? "" : "|") + l;
    dataLines[&table] = lines;
    log_.Add("store-cells:" + joined);
  }

 private:
  CallLog& log_;
};

struct RecordingServices {
  ~RecordingServices() { DeleteQueued(); }
  // Deletes the parts the run engine took over, as its next tick would (before their parents go).
  void DeleteQueued() {
    std::vector<TObj*> parts = std::move(run.queued);
    run.queued.clear();
    for (TObj* part : parts) std::unique_ptr<TObj>{part};
  }
  CallLog log;
  RecordingShell shell{log.calls};
  RecordingRun run{log.calls};
  RecordingDialogs dialogs{log.calls};
  RecordingDocfilesServices docfiles{log.calls};
  RecordingJournal journal{log};
  RecordingScript script{log};
  RecordingWhiteboard whiteboard{log};
  RecordingNet net;
  RecordingRender render;
  RecordingTables tables{log};

 private:
  platform::ScopedService<JournalSlot, JournalServices> journalSlot_{&journal};
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot_{&script};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot_{&whiteboard};
  platform::ScopedService<NetSlot, NetServices> netSlot_{&net};
  platform::ScopedService<RenderSlot, RenderServices> renderSlot_{&render};
  platform::ScopedService<TablesSlot, TablesServices> tablesSlot_{&tables};
};

// Binds every event code the board model fires to an entry of the part itself, so that each fired
// event appears in the log as "event:<part>:<code>".
inline void BindAllEvents(TObj& part) {
  for (int32_t code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15})
    part.scriptData.events.push_back(EventBinding{static_cast<SysVarCode>(code), &part, code});
}

}  // namespace quillory::testing
