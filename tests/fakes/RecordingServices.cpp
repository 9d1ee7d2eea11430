/*
 * Replaces the services around the board for a test: calls that announce something become
 * colon-separated lines or list entries in order of arrival, and questions are answered from
 * fields and tables the test fills. The shell, run, dialogs and parts recorders take over their
 * slot when constructed and restore the earlier occupant when destroyed, so they must end in
 * reverse order of creation. Journal, script, whiteboard and tables write to a CallLog handed to
 * them, which shows the order of calls across them when they share one. Parts deleted during a run
 * wait in a queue that RecordingServices empties.
 */
#include "tests/fakes/RecordingServices.h"

namespace quillory::testing {

// Lets optional parts go into a log line without a null check at the call; a part really named
// "none" reads the same as no part.
std::string NameOf(const TObj* part) { return part ? part->name : "none"; }

// Fifteen significant digits hide binary rounding, so 0.1 + 0.2 gives "0.3" and 3.0 gives "3". The
// longest result, such as "-1.23456789012345e-308", has 22 characters and fits the buffer.
std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// std::visit picks the overload for the alternative held, so a new alternative of OldValue needs
// one here too. The unsigned type has its own, which keeps 4294967295 from being printed as -1.
std::string OldValueText(const OldValue& old) {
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

void CallLog::Add(std::string call) { calls.push_back(std::move(call)); }

// Returns the matching calls in log order. A prefix should include its colon where names overlap:
// "compile:" leaves out "compile-tree:" lines, while "compile" takes both.
std::vector<std::string> CallLog::Starting(std::initializer_list<const char*> prefixes) const {
  std::vector<std::string> out;
  for (const auto& c : calls)
    for (const char* p : prefixes)
      if (c.rfind(p, 0) == 0) {
        // Leaving the inner loop after the first match keeps a call that fits two of the prefixes
        // from being returned twice.
        out.push_back(c);
        break;
      }
  return out;
}

void CallLog::Clear() { calls.clear(); }

// Without a log from the test, `calls` refers to the object's own list; handing ownCalls_ on binds
// a reference and reads nothing from it.
RecordingShell::RecordingShell() : RecordingShell(ownCalls_) {}

// The list is held by reference and must outlive this object. Install returns the earlier occupant
// of the slot, which the destructor needs.
RecordingShell::RecordingShell(std::vector<std::string>& log)
    : calls(log), previous_(ShellSlot::Install(this)) {}

RecordingShell::~RecordingShell() { ShellSlot::Install(previous_); }

// The monitor data and the returned count come from the fallback; a test can replace just the work
// area asked for with index -1.
int RecordingShell::GetMonitorRect(int index, platform::Rect* monitor, platform::Rect* workArea) {
  const int count = fallback_.GetMonitorRect(index, monitor, workArea);
  // Has to follow the fallback call, which receives the same pointer and could otherwise overwrite
  // the test's rectangle. Callers may pass null for workArea, hence the last check.
  if (index == -1 && boardWorkArea && workArea) *workArea = *boardWorkArea;
  return count;
}

platform::WindowId RecordingShell::FrontWindow() { return frontWindow; }

void RecordingShell::SetFrontWindow(platform::WindowId window) { frontWindow = window; }

platform::WindowId RecordingShell::BoardWindowHandle() { return boardWindow; }

platform::WindowId RecordingShell::HintWindowHandle() { return hintWindow; }

bool RecordingShell::IsMainFormDisabled() { return mainFormDisabled; }

bool RecordingShell::IsMainFormMinimised() { return minimised; }

// Also changes the state, so a later IsMainFormDisabled answers false as it would after a real
// enabling.
void RecordingShell::EnableMainForm() {
  mainFormDisabled = false;
  calls.push_back("enable-main-form");
}

void RecordingShell::ShowBoardWindow() { calls.push_back("show-board-window"); }

std::string RecordingShell::GetDocumentsFolder() { return documentsFolder; }

std::string RecordingShell::TempFolder() { return fallback_.TempFolder(); }

// Besides the log line this sets the shared mode flag, which code under test may read. The
// destructor does not reset it, so it can outlast this object.
void RecordingShell::RequestBoardUpdate() {
  ModeFlags().UpdateNeeded = true;
  calls.push_back("board-update");
}

void RecordingShell::InvalidateBoard() { calls.push_back("invalidate-board"); }

TObj* RecordingShell::DocumentRoot() { return documentRoot; }

// The prefix differs from the journal's "hub-forget" and "undo-forget", so the three notices about
// a vanishing part can be told apart in a shared log.
void RecordingShell::ForgetPart(TObj& part, int32_t page, TObj* sender) {
  calls.push_back("window-forget:" + part.name + ":" + std::to_string(page) + ":" + NameOf(sender));
}

std::string RecordingShell::DataFolder() { return dataFolder; }

std::string RecordingShell::ProgramFolder() { return programFolder; }

void RecordingShell::FormResize() { calls.push_back("form-resize"); }

void RecordingShell::UpdateViewTransform() { calls.push_back("view-transform"); }

void RecordingShell::CaptureTransparentBackground(TObj& container) {
  calls.push_back("capture-desktop:" + container.name);
}

// The point is logged but has no influence on the answer: hitPart is returned wherever the caller
// points.
TObj* RecordingShell::HitTest(double x, double y) {
  calls.push_back("hit-test:" + Num(x) + "," + Num(y));
  return hitPart;
}

// Uses find rather than indexing, so asking for an unknown icon gives null and adds no entry to
// the table.
const TImg* RecordingShell::ShareIcon(int32_t index) {
  const auto it = shareIcons.find(index);
  return it == shareIcons.end() ? nullptr : it->second;
}

// The numeric and the text form of a posted command carry different prefixes, "shell-post" here
// and "post-command" below, so a test can see which one was used.
void RecordingShell::PostCommand(int32_t code, TObj* part, int32_t parameter) {
  calls.push_back("shell-post:" + std::to_string(code) + ":" + NameOf(part) + ":" +
                  std::to_string(parameter));
}

void RecordingShell::PostCommandText(int32_t code, TObj* part, const std::string& text) {
  calls.push_back("post-command:" + std::to_string(code) + ":" + NameOf(part) + ":" + text);
}

RecordingRun::RecordingRun() : RecordingRun(ownCalls_) {}

// As with the shell, a list passed in is shared by reference; giving several recorders the same
// one shows how their calls interleave.
RecordingRun::RecordingRun(std::vector<std::string>& log) : calls(log), previous_(RunSlot::Install(this)) {}

RecordingRun::~RecordingRun() { RunSlot::Install(previous_); }

void RecordingRun::AddLine(const std::string& line) { lines.push_back(line); }

bool RecordingRun::FormExists() { return formExists; }

void RecordingRun::FormActivate(platform::WindowId window) { activated.push_back(window); }

// A call with false changes nothing, and two calls with true cancel each other out.
void RecordingRun::SetPause(bool toggle) {
  if (toggle) paused = !paused;
}

bool RecordingRun::IsPaused() { return paused; }

// Goes to `opened`, not to `calls`. The empty string returned stands for success, so no failure
// can be simulated here.
std::string RecordingRun::ShellOpen(const std::string& command, const std::string& argument) {
  opened.push_back(command + "|" + argument);
  return {};
}

// The question is recorded with the part's full path, where the lines in `calls` use its bare
// name. The answer is the same launchAllowed for whatever item is asked about.
bool RecordingRun::MayLaunch(TObj& part, const std::string& item, const std::string& arguments) {
  launchQuestions.push_back(part.GetFullPath() + "|" + item + "|" + arguments);
  return launchAllowed;
}

void RecordingRun::PartDeleted(TObj& part) { calls.push_back("part-deleted:" + part.name); }

// The pointer must not be null, because the name is read through it; that has to happen before
// release() empties it.
void RecordingRun::DeleteLater(std::unique_ptr<TObj>& part, TObj* sender) {
  calls.push_back("delete-later:" + part->name + ":" + NameOf(sender));
  // During a run ownership passes to the queue, and DeleteQueued frees the part later. Otherwise
  // the caller's pointer is left untouched and the caller still owns the part.
  if (running) queued.push_back(part.release());
}

// Compares addresses, not names. A part handed to DeleteLater while `running` was false is not in
// the queue and gives false.
bool RecordingRun::IsQueuedForDeletion(const TObj& part) {
  return std::find(queued.begin(), queued.end(), &part) != queued.end();
}

void RecordingRun::HidePart(TObj& part) { calls.push_back("hide:" + part.name); }

void RecordingRun::PageChanged(TObj& container, int32_t oldPage) {
  calls.push_back("run-page-changed:" + container.name + ":" + std::to_string(oldPage));
}

TObj* RecordingRun::ActivePart() { return active; }

// The stored part is what ActivePart answers from now on; clearing it with null is logged as
// "set-active:none".
void RecordingRun::SetActivePart(TObj* part) {
  active = part;
  calls.push_back("set-active:" + NameOf(part));
}

TObj* RecordingRun::HeldPart() { return held; }

TObj* RecordingRun::RunningRoot() { return runningRoot; }

// Updates the answer of RunningRoot as well as the log, so code that sets the root and reads it
// back sees its own value.
void RecordingRun::SetRunningRoot(TObj* root) {
  runningRoot = root;
  calls.push_back("running-root:" + NameOf(root));
}

void RecordingRun::FreeRenderedPictureBelow(TObj& part) {
  calls.push_back("free-picture-below:" + part.name);
}

void RecordingRun::FreeRenderedPictureOf(TObj& root) { calls.push_back("free-picture-of:" + root.name); }

void RecordingRun::QueueConnectorPrune(TObj& part) { calls.push_back("prune-later:" + part.name); }

TObj* RecordingRun::ConnectorDragPart() { return connectorDragPart; }

std::vector<TConnector*> RecordingRun::SavedConnectorCopies() { return savedConnectorCopies; }

// A connector is identified by its local position, for example "dragged:10,2.5"; null, the end of
// a drag, reads "dragged:none".
void RecordingRun::SetDraggedConnector(TConnector* connector) {
  calls.push_back("dragged:" + (connector ? Num(connector->localX) + "," + Num(connector->localY) : "none"));
}

bool RecordingRun::IsRunning() { return running; }

RunPointer RecordingRun::GetCurrentPointer() { return pointer; }

// The part is ignored: the test's single position is given for whichever part asks, with no
// conversion into that part's coordinates.
std::pair<double, double> RecordingRun::GetPointerPos(TObj&) { return pointerPos; }

RunKey RecordingRun::LastKey(int32_t which) { return keys[which]; }

int32_t RecordingRun::StepCounter() { return stepCounter; }

double RecordingRun::TimeValue() { return timeValue; }

double RecordingRun::DateValue() { return dateValue; }

double RecordingRun::SpeedValue() { return speedValue; }

// One pair serves for all parts, so a test with several playing parts cannot give them different
// answers.
std::pair<int32_t, int32_t> RecordingRun::PagePlayback(TObj&) { return pagePlayback; }

void RecordingRun::InsertEventEntry(int32_t index, int32_t code) {
  calls.push_back("insert-event-entry:" + std::to_string(index) + ":" + std::to_string(code));
}

// Identifies the value by its owner, or "none" for a value without one. The value itself is left
// unchanged.
void RecordingRun::PurgeChangedValue(TValData& value) {
  calls.push_back("purge-value:" + NameOf(value.owner));
}

void RecordingRun::ShowPart(TObj& part) { calls.push_back("show:" + part.name); }

// Kept as well as logged, so ErrorPart returns the part set last; null clears it.
void RecordingRun::SetErrorPart(TObj* part) {
  errorPart = part;
  calls.push_back("error-part:" + NameOf(part));
}

std::string RecordingRun::ErrorText() { return errorText; }

// Setting an empty text is logged too, as "error-text:" with nothing behind it, so clearing the
// message remains visible.
void RecordingRun::SetErrorText(const std::string& text) {
  errorText = text;
  calls.push_back("error-text:" + text);
}

void RecordingRun::MakeRoomForError() { calls.push_back("make-room"); }

void RecordingRun::RemoveEventEntry(int32_t index) {
  calls.push_back("remove-event-entry:" + std::to_string(index));
}

TObj* RecordingRun::ErrorPart() { return errorPart; }

void RecordingRun::SetKeyConsumed() { calls.push_back("key-consumed"); }

void RecordingRun::InitPartTreeForRun(TObj& part) { calls.push_back("init-run:" + part.name); }

void RecordingRun::MarkPartShown(TObj& part) { calls.push_back("mark-shown:" + part.name); }

// The mode is logged as its plain number and a click without a sender ends in "none", as in
// "click:Button:0:none".
void RecordingRun::ClickPart(TObj& part, int32_t mode, TObj* sender) {
  calls.push_back("click:" + part.name + ":" + std::to_string(mode) + ":" + NameOf(sender));
}

// The three key notices share one layout and differ in their prefix. The text comes last, so
// colons within it cannot be mistaken for the start of another field.
void RecordingRun::FireKeyDown(TObj& part, int32_t flag, const std::string& text) {
  calls.push_back("key-down:" + part.name + ":" + std::to_string(flag) + ":" + text);
}

void RecordingRun::FireKeyPress(TObj& part, int32_t flag, const std::string& text) {
  calls.push_back("key-press:" + part.name + ":" + std::to_string(flag) + ":" + text);
}

void RecordingRun::FireKeyUp(TObj& part, int32_t flag, const std::string& text) {
  calls.push_back("key-up:" + part.name + ":" + std::to_string(flag) + ":" + text);
}

// The position is a double and keeps its fraction: 2.5 on a part named Book gives "goto:Book:2.5".
void RecordingRun::GotoPage(TObj& part, double position) {
  calls.push_back("goto:" + part.name + ":" + Num(position));
}

// Three loops without waiting and without a sender on a part named Film give
// "start-play:Film:3:0:none".
void RecordingRun::StartPlay(TObj& part, int32_t loops, int32_t wait, TObj* sender) {
  calls.push_back("start-play:" + part.name + ":" + std::to_string(loops) + ":" + std::to_string(wait) + ":" +
                  NameOf(sender));
}

void RecordingRun::StopPlay(TObj& part, TObj* sender) {
  calls.push_back("stop-play:" + part.name + ":" + NameOf(sender));
}

void RecordingRun::SetSpeed(double percent, TObj* sender) {
  calls.push_back("speed:" + Num(percent) + ":" + NameOf(sender));
}

// Looked up by the part's address, so parts with equal names have separate entries; a part without
// an entry has no lines.
std::vector<std::string> RecordingRun::GetPartValueLines(TObj& part) {
  auto it = valueLines.find(&part);
  return it == valueLines.end() ? std::vector<std::string>{} : it->second;
}

void RecordingRun::CancelPageTransition(TObj& part) { calls.push_back("cancel-transition:" + part.name); }

bool RecordingRun::OfflineRunActive() { return offline; }

// The array parameter is really a pointer, so the compiler does not check its length; callers must
// supply four numbers.
void RecordingRun::SetExportView(const double view[4]) {
  calls.push_back("export-view:" + Num(view[0]) + "," + Num(view[1]) + "," + Num(view[2]) + "," +
                  Num(view[3]));
}

TRect RecordingRun::ExportArea() { return exportArea; }

bool RecordingRun::TraceOn() { return traceOn; }

// Drawing part A at 1.5, 2 with mode 0 and no caller gives "draw:A:1.5,2:0:none"; the comma keeps
// the point together as one field.
void RecordingRun::RegisterDraw(TObj& part, double x, double y, int32_t mode, TObj* caller) {
  calls.push_back("draw:" + part.name + ":" + Num(x) + "," + Num(y) + ":" + std::to_string(mode) + ":" +
                  NameOf(caller));
}

RecordingDialogs::RecordingDialogs() : RecordingDialogs(ownCalls_) {}

// The input dialog's captions, answers and count of freed dialogs live in fields; `calls` receives
// the notices to the other dialogs.
RecordingDialogs::RecordingDialogs(std::vector<std::string>& log)
    : calls(log), previous_(DialogsSlot::Install(this)) {}

RecordingDialogs::~RecordingDialogs() { DialogsSlot::Install(previous_); }

// The parameters hide the members of the same name, hence `this->`. The initial text must be kept
// because GetInputDlgResult falls back on it. Repeated calls return the same window id and
// overwrite what the previous one stored.
platform::WindowId RecordingDialogs::CreateInputDlg(const std::string& caption, const std::string& text,
                                                    const std::string& prompt) {
  this->caption = caption;
  this->prompt = prompt;
  initialText = text;
  return kDialog;
}

// Without an answer from the test the initial text comes back, as from a dialog nobody typed in.
// An answer set to the empty string counts as an answer. okPressed is independent of both, so a
// test must set it to simulate acceptance.
RecordingDialogs::InputDlgResult RecordingDialogs::GetInputDlgResult(platform::WindowId) {
  return {answerText.value_or(initialText), okPressed};
}

// The window id is not checked; the count lets a test see that a dialog it caused to open was also
// freed.
void RecordingDialogs::FreeInputDlg(platform::WindowId) { ++freed; }

void RecordingDialogs::LoadText(TObj& part) { calls.push_back("load-text:" + part.name); }

void RecordingDialogs::PrintErrorTrace(TExecDM&, const std::string& text) {
  calls.push_back("error-trace:" + text);
}

void RecordingDialogs::HintEditUpdateDisplay() { calls.push_back("hint-edit-update"); }

void RecordingDialogs::AnimEditUpdateDisplay() { calls.push_back("anim-edit-update"); }

bool RecordingDialogs::HintEditExists() { return hintEditExists; }

void RecordingDialogs::SetHintEditCaption(const std::string& text) { calls.push_back("caption:" + text); }

bool RecordingDialogs::HintEditHasWatchList() { return watchList; }

// A missing target, a missing value and a value without an owner are all written as "none" in
// their field.
void RecordingDialogs::ReportWatchedChange(TExecDM&, const std::string& name, int32_t flags, TObj* target,
                                           TValData* value, int32_t height) {
  char hex[16];
  // The flags are written in hexadecimal without a prefix, so 26 appears as "1a". The cast to
  // unsigned matches %x and makes -1 "ffffffff", which fits the buffer.
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(flags));
  calls.push_back("watch:" + name + ":" + hex + ":" + NameOf(target) + ":" +
                  (value ? NameOf(value->owner) : std::string("none")) + ":" + std::to_string(height));
}

// The log is held by reference and must outlive the journal. Nothing is installed here, unlike in
// the constructors of the shell and run recorders.
RecordingJournal::RecordingJournal(CallLog& log) : log_(log) {}

TObj* RecordingJournal::RecordingDocument() { return recordingDocument; }

// The file and the last argument are left out of the line, so a test cannot tell from the log
// which sender caused the change.
void RecordingJournal::NotifyTableDataChanged(TObj& part, const std::string& stream, TVFile*, TObj*) {
  log_.Add("table:" + part.name + ":" + stream);
}

// Codes appear as numbers. Code 5 on a part named Box, no sender, an old value of 2.5 and index 0
// give "notice:Box:5:none:2.5:0".
void RecordingJournal::NotifyPropertyChanged(TObj& part, SysVarCode code, TObj* sender, const OldValue& old,
                                             int32_t index) {
  log_.Add("notice:" + part.name + ":" + std::to_string(CodeOf(code)) + ":" + NameOf(sender) + ":" +
           OldValueText(old) + ":" + std::to_string(index));
}

// Both texts go in unescaped, the new one in the middle and the old one at the end. Compare the
// whole line instead of splitting it at colons, since a text may contain some.
void RecordingJournal::NotifyTextChanged(TObj& part, SysVarCode code, const std::string& newText,
                                         TObj* sender, int32_t index, const std::string& oldText) {
  log_.Add("textnotice:" + part.name + ":" + std::to_string(CodeOf(code)) + ":" + newText + ":" +
           NameOf(sender) + ":" + std::to_string(index) + ":" + oldText);
}

void RecordingJournal::NotifyRecorders(TObj& part, SysVarCode code) {
  log_.Add("recorders:" + part.name + ":" + std::to_string(CodeOf(code)));
}

bool RecordingJournal::IsRecording() { return recording; }

// The answer is false whatever the state of the recorder, so the code under test sees a case in
// which no player was stopped.
bool RecordingJournal::StopAllPlayers() {
  log_.Add("stop-players");
  return false;
}

TObj* RecordingJournal::UndoPart() { return undoPart; }

void RecordingJournal::ForgetPart(TObj& part) { log_.Add("hub-forget:" + part.name); }

void RecordingJournal::UndoForgetPart(TObj& part) { log_.Add("undo-forget:" + part.name); }

void RecordingJournal::CutRecordingPage(TObj& part, int32_t goOn) {
  log_.Add("cut-recording:" + part.name + ":" + std::to_string(goOn));
}

// Undo and network notices for the same change have separate prefixes, here "undo-structure" and
// below "net-structure", so a test can check that both were sent and in which order.
void RecordingJournal::UndoRecordPartStructure(TObj& part, TObj* sender) {
  log_.Add("undo-structure:" + part.name + ":" + NameOf(sender));
}

void RecordingJournal::NetSendPartStructure(TObj& part, TObj* sender) {
  log_.Add("net-structure:" + part.name + ":" + NameOf(sender));
}

// Removed comes before added. A plain insertion of B on page 2 without a sender reads
// "added-removed:none:B:2:none"; a replacement names both parts.
void RecordingJournal::NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t page, TObj* sender) {
  log_.Add("added-removed:" + NameOf(removed) + ":" + NameOf(added) + ":" + std::to_string(page) + ":" +
           NameOf(sender));
}

// The two numbers are logged as passed, and the notice that the list has changed uses the same
// layout under "pages-changed".
void RecordingJournal::UndoRecordPageList(TObj& container, int32_t a, int32_t b, TObj* sender) {
  log_.Add("undo-pages:" + container.name + ":" + std::to_string(a) + ":" + std::to_string(b) + ":" +
           NameOf(sender));
}

void RecordingJournal::NotifyPageListChanged(TObj& container, int32_t a, int32_t b, TObj* sender) {
  log_.Add("pages-changed:" + container.name + ":" + std::to_string(a) + ":" + std::to_string(b) + ":" +
           NameOf(sender));
}

void RecordingJournal::UndoRecordConnectors(TObj& part, TObj* sender) {
  log_.Add("undo-connectors:" + part.name + ":" + NameOf(sender));
}

void RecordingJournal::NotifyConnectorsChanged(TObj& part, TObj* sender) {
  log_.Add("connectors-changed:" + part.name + ":" + NameOf(sender));
}

void RecordingJournal::UndoRecordPartInfo(TObj& part, TObj* sender) {
  log_.Add("undo-info:" + part.name + ":" + NameOf(sender));
}

void RecordingJournal::NetSendPartInfo(TObj& part, TObj* sender) {
  log_.Add("net-info:" + part.name + ":" + NameOf(sender));
}

// A null rectangle means the whole page and is written as "page". Otherwise the edges follow as
// left, top, right, bottom: "ink-changed:1,2,30,40:0:none:1".
void RecordingJournal::NotifyDrawLayerChanged(const TRect* rect, int32_t page, TObj* origin, int32_t undo) {
  log_.Add("ink-changed:" +
           (rect ? std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
                       std::to_string(rect->right) + "," + std::to_string(rect->bottom)
                 : std::string("page")) +
           ":" + std::to_string(page) + ":" + NameOf(origin) + ":" + std::to_string(undo));
}

// Records sizes, new before old: a 40 by 30 picture replacing a 20 by 10 one ends in
// ":40x30:20x10". A change of pixels at equal size has to be checked by other means.
void RecordingJournal::NotifyImageChanged(TObj& part, const TImg& newImage, int32_t page, TObj* origin,
                                          const TImg& oldImage) {
  log_.Add("image-changed:" + part.name + ":" + std::to_string(page) + ":" + NameOf(origin) + ":" +
           std::to_string(newImage.width()) + "x" + std::to_string(newImage.height()) + ":" +
           std::to_string(oldImage.width()) + "x" + std::to_string(oldImage.height()));
}

void RecordingJournal::MarkUndoStep() { log_.Add("undo-step"); }

void RecordingJournal::ClearUndoJournal() { log_.Add("clear-undo"); }

// The second name is read from the part at the moment of the call, so a notice sent before the
// part takes its new name shows up as the old name twice.
void RecordingJournal::NotifyPartRenamed(const std::string& oldName, TObj& part, TObj* sender) {
  log_.Add("renamed:" + oldName + ":" + part.name + ":" + NameOf(sender));
}

// The cause is a scoped value without a text form, so its number goes into the log lines.
std::string RecordingScript::CauseText(ExecCause cause) {
  return std::to_string(static_cast<int32_t>(cause));
}

RecordingScript::RecordingScript(CallLog& log) : log_(log) {}

// A part running its own program at the entry equal to the event's code gets the short form
// "event:<part>:<code>". BindAllEvents sets up bindings of this kind. Any other combination,
// including a null source, is written out in full.
void RecordingScript::Execute(TObj& program, int32_t entry, TObj* source, SysVarCode event) {
  if (&program == source && entry == CodeOf(event))
    log_.Add("event:" + program.name + ":" + std::to_string(entry));
  else
    log_.Add("execute:" + program.name + ":" + std::to_string(entry) + ":" + NameOf(source) + ":" +
             std::to_string(CodeOf(event)));
}

// The suffix appears just for the deep form, so a search for the prefix finds both and an exact
// comparison tells them apart.
void RecordingScript::ClearCompileErrors(TObj& part, bool deep) {
  log_.Add("clear-errors:" + part.name + (deep ? ":deep" : ""));
}

void RecordingScript::DetachPartFromVariables(TObj& part) { log_.Add("detach:" + part.name); }

void RecordingScript::DetachPartTreeFromVariables(TObj& part) { log_.Add("detach-tree:" + part.name); }

void RecordingScript::RefreshReferencesToPart(TObj& part) { log_.Add("refresh:" + part.name); }

void RecordingScript::RefreshReferencesToPartTree(TObj& part) { log_.Add("refresh-tree:" + part.name); }

// Here and in CompilePart ":run" marks a compilation that is to be followed by a run; nothing is
// compiled or run by the recorder.
void RecordingScript::CompilePartTree(TObj& part, bool run) {
  log_.Add("compile-tree:" + part.name + (run ? ":run" : ""));
}

void RecordingScript::CompilePart(TObj& part, bool run) {
  log_.Add("compile:" + part.name + (run ? ":run" : ""));
}

void RecordingScript::RecompileDependants(TObj& part) { log_.Add("recompile-dependants:" + part.name); }

void RecordingScript::ClearVariableReferences(TObj& part) { log_.Add("clear-references:" + part.name); }

void RecordingScript::ConvertOldSystemVariableNames(TObj& part) { log_.Add("convert-sysvars:" + part.name); }

void RecordingScript::ConvertOldOperators(TObj& part) { log_.Add("convert-operators:" + part.name); }

void RecordingScript::ConvertOldStringConcat(TObj& part, bool ask) {
  log_.Add("convert-concat:" + part.name + (ask ? ":ask" : ""));
}

// Searches by address, so the value is not looked into and may be a fake handle. When nothing is
// found, `text` keeps what the caller had in it.
bool RecordingScript::ValueText(const TValData& value, std::string& text) {
  for (auto& [v, t] : values)
    if (v == &value) {
      text = t;
      return true;
    }
  return false;
}

// The returned pointer is a handle to a FakeValue, not a real TValData, and must not be
// dereferenced; the accessors below convert it back. It starts with a statement watcher and first
// connector index -1. The handle stays good as long as the element remains in fakeValues at the
// same address.
TValData* RecordingScript::NewValue(const std::string& name, uint8_t flags, ValueElements elements) {
  fakeValues.push_back(FakeValue{name, flags, true, -1, std::move(elements)});
  return reinterpret_cast<TValData*>(&fakeValues.back());
}

// Undoes the cast made in NewValue, so it may be used just for values created there. The
// const_cast lets one helper serve readers and writers.
RecordingScript::FakeValue& RecordingScript::Fake(const TValData& v) {
  return *reinterpret_cast<FakeValue*>(const_cast<TValData*>(&v));
}

uint8_t RecordingScript::ValueFlags(const TValData& v) { return Fake(v).flags; }

bool RecordingScript::HasStatementWatcher(const TValData& v) { return Fake(v).statementWatcher; }

int32_t RecordingScript::FirstConnectorIndex(const TValData& v) { return Fake(v).firstConnector; }

void RecordingScript::SetFirstConnectorIndex(TValData& v, int32_t index) { Fake(v).firstConnector = index; }

// Returns a copy, so changing the result does not change the stored value; Assign and the fill
// methods do that.
ValueElements RecordingScript::Elements(const TValData& v) { return Fake(v).elements; }

// Resets the value to a single number 0 with no texts, whatever it held before, and logs this even
// if it was 0 already.
void RecordingScript::FillAll(TValData& v, ExecCause cause, TObj* origin) {
  Fake(v).elements = {0, {0}, {}};
  log_.Add("fill:" + Fake(v).name + ":" + CauseText(cause) + ":" + NameOf(origin));
}

void RecordingScript::Assign(TValData& v, const TValData& source, ExecCause cause, TObj* origin) {
  const ValueElements& from = Fake(source).elements;
  ValueElements& to = Fake(v).elements;
  // An assignment that would change nothing is dropped without a log line, so giving 2 to a value
  // already holding 2 leaves no trace. Type, numbers and texts must all agree for that.
  if (to.type == from.type && to.numbers == from.numbers && to.texts == from.texts) return;
  to = from;
  log_.Add("assign:" + Fake(v).name + "=" + Fake(source).name + ":" + CauseText(cause) + ":" +
           NameOf(origin));
}

void RecordingScript::AssignFromPart(TValData& v, TObj& part, SysVarCode code, ExecCause cause,
                                     TObj* origin) {
  // PagePos reads the part's real position, code 101 gives 1 and any other code gives 0. Unlike
  // Assign, this logs even when the result equals the old value.
  const double value = code == SysVarCode::PagePos ? part.pagePos : CodeOf(code) == 101 ? 1 : 0;
  Fake(v).elements = {0, {value}, {}};
  log_.Add("assign-from:" + Fake(v).name + "=" + part.name + ":" + std::to_string(CodeOf(code)) + ":" +
           CauseText(cause) + ":" + NameOf(origin));
}

// Fake values are elements of fakeValues and were not allocated singly, so they must not reach
// delete; they stay in the list. Anything else is taken to be a real value on the heap and is
// freed, and null passes through harmlessly.
void RecordingScript::DestroyValue(TValData* v) {
  for (const FakeValue& f : fakeValues)
    if (reinterpret_cast<const TValData*>(&f) == v) return;
  delete v;
}

RecordingWhiteboard::RecordingWhiteboard(CallLog& log) : log_(log) {}

int32_t RecordingWhiteboard::BoardTool() { return tool; }

TObj* RecordingWhiteboard::SelectedPart() { return selected; }

// SelectedPart answers with this part from now on; null is logged as "set-selected:none".
void RecordingWhiteboard::SetSelectedPart(TObj* part) {
  selected = part;
  log_.Add("set-selected:" + NameOf(part));
}

// Dropping the caches without keeping changes is marked by a suffix, so a search for "free-ink"
// finds both forms.
void RecordingWhiteboard::FreeDrawDataCaches(bool discard) {
  log_.Add(discard ? "free-ink:discard" : "free-ink");
}

void RecordingWhiteboard::LoadPageInk() { log_.Add("load-ink"); }

void RecordingWhiteboard::ClearInkChanged() { log_.Add("clear-ink-changed"); }

bool RecordingWhiteboard::ShowsHiddenPartsOnGrid() { return showsHiddenOnGrid; }

TObj* RecordingWhiteboard::PageContainer() { return pageContainer; }

void RecordingWhiteboard::TakePageSize(int32_t w, int32_t h) {
  log_.Add("page-size:" + std::to_string(w) + "x" + std::to_string(h));
}

void RecordingWhiteboard::ResetZoom() { log_.Add("reset-zoom"); }

// Templates are found by the container's address; a container without an entry has none, which
// lets a test cover that case by leaving the table empty.
TObj* RecordingWhiteboard::FindTextTemplate(TObj& container) {
  auto it = textTemplates.find(&container);
  return it == textTemplates.end() ? nullptr : it->second;
}

// The mask keeps the index between 0 and 15, so tool 17 reads entry 1 and -1 reads entry 15. The
// three pen tables therefore need sixteen entries.
uint8_t RecordingWhiteboard::PenKind(int32_t t) { return penKind[t & 15]; }

int32_t RecordingWhiteboard::PenWidthIndex(int32_t t) { return penWidthIndex[t & 15]; }

int32_t RecordingWhiteboard::PenFlags(int32_t t) { return penFlags[t & 15]; }

int32_t RecordingWhiteboard::GetEraserSize() { return eraserSize; }

bool RecordingWhiteboard::PenUsesAltMode() { return penUsesAltMode; }

bool RecordingWhiteboard::HighResInk() { return highResInk; }
bool RecordingWhiteboard::ShowsButtonsPressedLonger() { return buttonsPressedLonger; }

int32_t RecordingWhiteboard::EraserButtonAction() { return eraserButtonAction; }

void RecordingWhiteboard::InvalidateInkChanges() { log_.Add("invalidate-ink-changes"); }

// The four numbers are edges, not a position with width and height.
void RecordingWhiteboard::InvalidateRect(const TRect& r) {
  log_.Add("invalidate:" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom));
}

// The colour is written in decimal, so 0xFF0000 appears as 16711680.
void RecordingWhiteboard::SetBoardBackColor(uint32_t colour) {
  log_.Add("back-colour:" + std::to_string(colour));
}

TObj* RecordingWhiteboard::CurrentDocument() { return currentDocument; }

// A page without an entry gives null, and the lookup adds none, so asking does not alter the
// table.
TKRDrawDataCache* RecordingWhiteboard::GetDrawDataCache(int32_t page) {
  auto it = caches.find(page);
  return it == caches.end() ? nullptr : it->second;
}

// The requested size is logged but does not shape the result: the test's buffer is returned as it
// is and must be large enough for what the caller reads.
uint8_t* RecordingWhiteboard::GetObjectInkMap(TObj&, int32_t width, int32_t height, int32_t page) {
  log_.Add("object-ink:" + std::to_string(width) + "x" + std::to_string(height) + ":" + std::to_string(page));
  return objectInk;
}

std::pair<int32_t, int32_t> RecordingWhiteboard::PageSize() { return pageSize; }

TRect RecordingWhiteboard::RequestedView() { return requestedView; }

// Takes effect at once, so RequestedView returns this rectangle on the next question.
void RecordingWhiteboard::RequestView(const TRect& r, TObj* part) {
  requestedView = r;
  log_.Add("request-view:" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ":" + NameOf(part));
}

bool RecordingWhiteboard::SilenceScriptErrors() { return silenceScriptErrors; }

bool RecordingWhiteboard::IgnoreDivisionByZero() { return ignoreDivisionByZero; }

InkLayer* RecordingWhiteboard::Ink() { return ink; }

// Both rectangles are written even when the answer is false, so the return value decides whether a
// caller may use them.
bool RecordingWhiteboard::GetViewRects(TRect& v, TRect& image) {
  v = view;
  image = viewImage;
  return hasViewImage;
}

void RecordingWhiteboard::FreeMagnifiedView() { log_.Add("free-magnified"); }

void RecordingWhiteboard::BoardPageChanged() { log_.Add("wb-page-changed"); }

// Starts from a std::string because two string literals cannot be joined with +. Undo available
// and redo not gives "undo-buttons:1:0".
void RecordingWhiteboard::SetUndoRedoState(bool undo, bool redo) {
  log_.Add(std::string("undo-buttons:") + (undo ? "1" : "0") + ":" + (redo ? "1" : "0"));
}

RecordingParts::RecordingParts() : previous_(PartsSlot::Install(this)) {}

RecordingParts::~RecordingParts() { PartsSlot::Install(previous_); }

// A part without an entry has no style at all, which differs from a default style; callers must
// handle the empty result.
std::optional<TextStyle> RecordingParts::TextStyleOf(TObj& part) {
  auto it = textStyles.find(&part);
  if (it == textStyles.end()) return std::nullopt;
  return it->second;
}

void RecordingParts::ClearRunAnswers() { ++runAnswersCleared; }

// Goes to textChanges, separate from the journal's "textnotice" lines, so the two notices about
// one edit can be checked independently.
void RecordingParts::NotifyTextChanged(TObj& part, SysVarCode code) {
  textChanges.push_back(part.name + ":" + std::to_string(CodeOf(code)));
}

bool RecordingNet::IsJoined() { return joined; }

int32_t RecordingNet::StationNumber() { return station; }

TObj* RecordingNet::ReceivePart() { return receivePart; }

bool RecordingNet::IsSharingActive() { return sharingActive; }

void RecordingNet::QueueChangedPart(TObj& part) { queued.push_back(&part); }

// Noted in a list of its own; the part is not taken out of `queued`, so a test can see both the
// queuing and the removal.
void RecordingNet::RemoveChangedPart(TObj& part) { dropped.push_back(&part); }

bool RecordingNet::HoldsPageInput() { return holdsPageInput; }

// Changes what HoldsPageInput answers afterwards and leaves no other record.
void RecordingNet::ClearInputHold() { holdsPageInput = false; }

TObj* RecordingNet::SendPart() { return sendPart; }

// Appends the prepared items behind whatever the list already holds, as a caller gathering several
// parts in one list would need.
void RecordingRender::BuildDisplayList(TObj&, TObj&, double, double, double, std::vector<DisplayItem>& list) {
  list.insert(list.end(), items.begin(), items.end());
}

// Keeps the part, rectangle and style numbers; the image and the transform are dropped and nothing
// is drawn.
void RecordingRender::DrawSelectionFrame(TObj& part, TImg*, const TRect& rect, const DrawTransform&,
                                         const TObj*, int32_t style, int32_t band, int32_t widthX,
                                         int32_t widthY) {
  frames.push_back({&part, rect, style, band, widthX, widthY});
}

// The page index is copied at the time of the call because it may change before the test looks.
// Both lists grow together, so equal positions belong to the same drawing. Filling the image with
// selfColour lets a test recognise the result by its pixels.
void RecordingRender::DrawSelfToImage(TObj& part, TImg& image) {
  drawnSelf.push_back(&part);
  drawnSelfPages.push_back(part.pageIndex);
  image.Fill(selfColour);
}

// Notes the size and scales asked for and leaves the image's pixels alone, unlike DrawSelfToImage.
void RecordingRender::DrawTreeToImage(TObj&, TObj&, TImg& image, double, double scaleX, double scaleY,
                                      bool controlsOpaque) {
  treeDrawings.push_back({image.width(), image.height(), scaleX, scaleY, controlsOpaque});
}

RecordingTables::RecordingTables(CallLog& log) : log_(log) {}

// Lines "a" and "b" without a sender give "cells:a|b:none". The list itself is kept in `cells`,
// where a test can compare the lines one by one.
void RecordingTables::SetCells(KindData& table, const std::vector<std::string>& lines, TObj* sender) {
  std::string joined;
  for (const auto& l : lines) joined += (joined.empty() ? "" : "|") + l;
  cells[&table] = lines;
  log_.Add("cells:" + joined + ":" + NameOf(sender));
}

// Reads what the test or StoreCells put there; lines given to SetCells go to another table and do
// not appear here.
std::vector<std::string> RecordingTables::DataLines(KindData& table) {
  auto it = dataLines.find(&table);
  return it == dataLines.end() ? std::vector<std::string>{} : it->second;
}

TObj* RecordingTables::DataSourcePart(KindData& table) {
  auto it = sources.find(&table);
  return it == sources.end() ? nullptr : it->second;
}

bool RecordingTables::HasPushButtonLayer(KindData& table) { return pushButtons.count(&table) != 0; }

void RecordingTables::AnnounceCells(KindData&, TObj* sender) { log_.Add("announce-cells:" + NameOf(sender)); }

// Columns are the first number of the pair and rows the second. Both come from the test's table
// and do not follow stored cells; an unlisted table has size 0.
int32_t RecordingTables::ColumnCount(KindData& table) {
  auto it = sizes.find(&table);
  return it == sizes.end() ? 0 : it->second.first;
}

int32_t RecordingTables::RowCount(KindData& table) {
  auto it = sizes.find(&table);
  return it == sizes.end() ? 0 : it->second.second;
}

// Unlike SetCells this changes what DataLines returns next, and its log line has no sender.
void RecordingTables::StoreCells(KindData& table, const std::vector<std::string>& lines) {
  std::string joined;
  for (const auto& l : lines) joined += (joined.empty() ? "" : "|") + l;
  dataLines[&table] = lines;
  log_.Add("store-cells:" + joined);
}

RecordingServices::RecordingServices() = default;

// Frees parts still waiting at the end of the test; `run` is a member and is still alive while
// this body executes.
RecordingServices::~RecordingServices() { DeleteQueued(); }

// Call this where the real run engine would delete its queued parts. Pointers to them kept by the
// test are invalid afterwards.
void RecordingServices::DeleteQueued() {
  // The queue is emptied before the first deletion, so a destructor that calls DeleteLater adds to
  // a fresh list and not to the one being walked.
  std::vector<TObj*> parts = std::move(run.queued);
  run.queued.clear();
  // The temporary unique_ptr takes over the raw pointer and deletes the part at the end of the
  // statement.
  for (TObj* part : parts) std::unique_ptr<TObj>{part};
}

// Gives the part one binding per listed code, 12 being left out, with itself as program and the
// code as entry, so RecordingScript::Execute can log the short "event:" form. Bindings are
// appended, so a second call would double them.
void BindAllEvents(TObj& part) {
  for (int32_t code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15})
    part.scriptData.events.push_back(EventBinding{static_cast<SysVarCode>(code), &part, code});
}

}  // namespace quillory::testing
