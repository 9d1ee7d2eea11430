// What lower subsystems ask of the run engine. Until the run engine install their implementation, the null
// one below answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Rect.h"
#include "parts/Services.h"
#include "platform/Keys.h"
#include "platform/Serviceslot.h"
#include "platform/Uihost.h"

namespace quillory {

class TObj;
class TConnector;
class TValData;
struct RunPointerState;

// --- Variable tables (run/Vartable.cpp) ---
// A variable name dropped from the part-information window: the container the table goes into, the part
// that owns the variable, the root of the view of the drop, the drop point in board units (y downward)
// and the variable's dimension sizes (none for a plain value).
struct VariableDrop {
  std::string name;
  TObj* targetParent = nullptr;
  TObj* variableOwner = nullptr;
  TObj* dropBase = nullptr;
  double x = 0, y = 0;
  std::vector<int32_t> dims;
};

// --- Journal model (journal/Recobj.cpp) ---
// The pointer of a run: the part pressed with its press value, and the part dragged.
struct RunPointer {
  TObj* pressed = nullptr;
  int32_t pressValue = 0;
  TObj* dragged = nullptr;
  int32_t clickValue = 0;  // "@mouseclick" of `pressed`: 1 during the first pass of its click entries
};
// --- Pointer input routing (shell/Pointerrouting.cpp) ---
// What the current pointer record holds: the part it grabbed, the handle code of the grab (1 the body)
// and whether it is down.
struct RunPointerGrab {
  TObj* part = nullptr;
  int32_t code = 0;
  bool down = false;
};
// The last key of one kind (down, press, up) with the part it went to.
struct RunKey {
  TObj* target = nullptr;
  std::string text;
};

class RunServices {
 public:
  virtual ~RunServices() = default;
  // `TSimMainF::ShellOpen`: opens a file, folder, program or web address; "" on success, else the
  // failure text. Runs on the command worker thread and touches no window.
  virtual std::string ShellOpen(const std::string& command, const std::string& argument) = 0;
  // The one launch permission of the board that `part` belongs to: true when it may open `item` with
  // `arguments` (texts for the user's question). The board's first request asks the user; the answer
  // holds for that board until it closes or ClearLaunchPermission. A refusal is logged for `part`.
  // User-interface thread only.
  virtual bool MayLaunch(TObj& part, const std::string& item, const std::string& arguments) = 0;
  // Sets the launch permission back to asking (a board arrived from a peer).
  virtual void ClearLaunchPermission() = 0;
  // The board has ended for good: the programs its scripts queued that the command thread has not
  // started (the ticks that start them are over) start now, in order; a failure shows its text.
  virtual void StartQueuedPrograms() = 0;

  // `TPrintF::AddLine`: queues one line for the message window (dropped when the window is disabled or
  // more than 10000 lines wait).
  virtual void AddLine(const std::string& line) = 0;
  // The run engine's form exists; its activation handler `TSimMainF::FormActivate` puts an activated
  // form of another window at the top of the topmost windows.
  virtual bool FormExists() = 0;
  virtual void FormActivate(platform::WindowId activated) = 0;
  // `TSimMainF::SetPause`: with `toggle`, inverts the pause flag and shows it on its buttons.
  virtual void SetPause(bool toggle) = 0;
  // The pause flag.
  virtual bool IsPaused() = 0;

  // The run engine (TSimMainF). `part` is being deleted: drop every reference to it.
  virtual void PartDeleted(TObj& part) = 0;
  // Offered a part that left the tree: during a run the engine takes it (moves it out of `part`) and
  // deletes it at the next tick; otherwise it leaves it with the caller, who deletes it at once.
  virtual void DeleteLater(std::unique_ptr<TObj>& part, TObj* sender) = 0;
  // True while `part` waits in the deferred-deletion list.
  virtual bool IsQueuedForDeletion(const TObj& part) = 0;
  // Takes a shown part off the running board.
  virtual void HidePart(TObj& part) = 0;
  // A container switched pages from `oldPage`.
  virtual void PageChanged(TObj& container, int32_t oldPage) = 0;
  // The active (selected) part of a run, or none.
  virtual TObj* ActivePart() = 0;
  virtual void SetActivePart(TObj* part) = 0;
  // The part held under the pointer in a run, or none.
  virtual TObj* HeldPart() = 0;
  // The root of the document being run, or none.
  virtual TObj* RunningRoot() = 0;
  // Makes `root` (or none) the document being run.
  virtual void SetRunningRoot(TObj* root) = 0;
  // Frees the first rendered picture of the cache that belongs to `part` or a descendant of it.
  virtual void FreeRenderedPictureBelow(TObj& part) = 0;
  // Frees the rendered picture of `root` itself.
  virtual void FreeRenderedPictureOf(TObj& root) = 0;
  // `TSimMainF::ClearCardCaches`: clears the cached card orders and references of all card sets.
  virtual void ClearCardCaches() = 0;
  // Adds `part` (once) to the parts whose free connectors are pruned at the next pointer release.
  virtual void QueueConnectorPrune(TObj& part) = 0;
  // The part the user drags by one of its connectors, or none.
  virtual TObj* ConnectorDragPart() = 0;
  // The copies of a part's connectors that the engine keeps while the user edits connectors, in the
  // engine's order, each with its owner; empty when none are kept.
  virtual std::vector<TConnector*> SavedConnectorCopies() = 0;
  // --- Clones (board/Clone.cpp) ---
  // The connectors the engine holds aside for its active part, each with the name of the variable it
  // was linked to; empty when it holds none.
  virtual std::vector<std::pair<std::string, const TConnector*>> HeldAsideConnectors() = 0;
  // --- Rendering (render/) ---
  // An offline run (movie or image export) is in progress; its root is RunningRoot.
  virtual bool OfflineRunActive() = 0;
  // --- Screen recording (media/Recscreen.cpp) ---
  // `TSimMainF::MuteSounds`: while set, sound and MIDI parts neither start nor adjust their playback.
  virtual bool SoundsMuted() = 0;
  virtual void SetMuteSounds(bool on) = 0;
  // The run view's zoom rectangle as fractions X0, Y0, X1, Y1 of the board; false while it is not active.
  virtual bool ViewZoomRect(double rect[4]) = 0;
  // --- Figure parts (parts/Figureobj.h) ---
  // Sets `draggedConnector`, the connector being dragged (none: cleared).
  virtual void SetDraggedConnector(TConnector* connector) = 0;
  // --- Journal model (journal/Recobj.cpp) ---
  // The run engine runs the board.
  virtual bool IsRunning() = 0;
  // `TSimMainF::GetCurrentPointer`.
  virtual RunPointer GetCurrentPointer() = 0;
  // `TSimMainF::GetPointerPos`: the pointer in `part`'s coordinates, y downward; 0, 0 when not running.
  virtual std::pair<double, double> GetPointerPos(TObj& part) = 0;
  // --- Table input (tables/Tableinput.cpp) ---
  // `runfocuspart`: while set, table input reaches only this part; none when it is not set.
  virtual TObj* RunFocusPart() = 0;
  // The last key down (0), press (1) or up (2).
  virtual RunKey LastKey(int32_t which) = 0;
  // The step counter, +1 per 10 ms step.
  virtual int32_t StepCounter() = 0;
  // The 10 ms steps the run's clock has reached at its speed that the engine has not stepped yet.
  virtual int32_t UnsteppedSteps() = 0;
  // The run's time value (hhmmss) and date value (yyyymmdd), and its speed value.
  virtual double TimeValue() = 0;
  virtual double DateValue() = 0;
  virtual double SpeedValue() = 0;
  // The loops left and the start wait in ms of `part`'s page playback, as the play-state notice (code 54)
  // carries them.
  virtual std::pair<int32_t, int32_t> PagePlayback(TObj& part) = 0;
  // --- Script variables (script/Values.h) ---
  // `TSimMainF::QueueChangedValue`: puts a value whose queued flag the caller set into the change queue;
  // the next step commits its pending elements.
  virtual void QueueChangedValue(TValData& value) = 0;
  // `TSimMainF::DequeueChangedValue`: takes a queued value out of its slot and clears its queued flag.
  virtual void DequeueChangedValue(TValData& value) = 0;
  // The clock values last reported to the time and date events of the run ("@nowtime", "@nowdate").
  virtual int32_t LastTimeValue() = 0;
  virtual int32_t LastDateValue() = 0;
  // --- Script compiler (script/Compiler.cpp) ---
  // The part whose run-time error is being reported (none outside a report) and the error text that
  // "@error" reads and clears.
  virtual void SetErrorPart(TObj* part) = 0;
  virtual std::string ErrorText() = 0;
  virtual void SetErrorText(const std::string& text) = 0;
  // `TPrintF::MakeRoomForError`: the message window makes room before a run-time error's lines.
  virtual void MakeRoomForError() = 0;
  // `TSimMainF::RemoveEventEntry`: the binding at item `index` (three items per binding) left the
  // running root's event list.
  virtual void RemoveEventEntry(int32_t index) = 0;
  // --- Part references (script/Bindings.cpp) ---
  // `TSimMainF::InsertEventEntry`: an event binding of `code` went into the running root's event list
  // at word position `index` (three words per binding, as the list is stored).
  virtual void InsertEventEntry(int32_t index, int32_t code) = 0;
  // `TSimMainF::PurgeChangedValue`: every slot of the change queue that holds the value lets it go.
  virtual void PurgeChangedValue(TValData& value) = 0;
  // --- Journal data blocks (journal/Applyblock.cpp) ---
  // `TSimMainF::InitPartTreeForRun`: prepares a part tree that joined the board for the run.
  virtual void InitPartTreeForRun(TObj& part) = 0;
  // `TSimMainF::MarkPartShown`: a part that joined the current pages counts as shown.
  virtual void MarkPartShown(TObj& part) = 0;
  // --- Applying journal entries (journal/Apply.cpp) ---
  // `TSimMainF::ClickPart`: clicks the part as a press and release in a run would (mode -1 or -2), on
  // behalf of `sender`.
  virtual void ClickPart(TObj& part, int32_t mode, TObj* sender) = 0;
  // `TSimMainF::FireKeyDown`, `TSimMainF::FireKeyPress`, `TSimMainF::FireKeyUp`: the part's key event
  // with the key's text.
  virtual void FireKeyDown(TObj& part, int32_t flag, const std::string& text) = 0;
  virtual void FireKeyPress(TObj& part, int32_t flag, const std::string& text) = 0;
  virtual void FireKeyUp(TObj& part, int32_t flag, const std::string& text) = 0;
  // `TSimMainF::GotoPage`: the part goes to the page position with its page transition.
  virtual void GotoPage(TObj& part, double position) = 0;
  // `TSimMainF::StartPlay`, `TSimMainF::StopPlay`: page playback of the part; `loops` below 0 plays the
  // part's loop count, `wait` below 0 draws a random start wait (ms).
  virtual void StartPlay(TObj& part, int32_t loops, int32_t wait, TObj* sender) = 0;
  virtual void StopPlay(TObj& part, TObj* sender) = 0;
  // `TSimMainF::SetSpeed`: the run speed in percent.
  virtual void SetSpeed(double percent, TObj* sender) = 0;
  // `TSimMainF::GetPartValueLines`: the values of a text part's lines.
  virtual std::vector<std::string> GetPartValueLines(TObj& part) = 0;
  // `TSimMainF::CancelPageTransition`: ends the part's running page transition.
  virtual void CancelPageTransition(TObj& part) = 0;
  // The export view of an offline run becomes the four fractions (left, top, right, bottom) of the
  // board and is marked given.
  virtual void SetExportView(const double view[4]) = 0;
  // The export area of an offline run in board pixels; empty when none is held.
  virtual TRect ExportArea() = 0;
  // --- The clip dialog's area for the next export of a recording session; empty clears it ---
  virtual void SetExportArea(const TRect& area) = 0;
  // --- Edit event hub (journal/Hub.cpp) ---
  // `TSimMainF::ShowPart`: shows a part that was added on its parent's current page.
  virtual void ShowPart(TObj& part) = 0;
  // The engine steps the page playback and page transitions of its running parts: what they change is
  // the board's own doing, no edit of the user's.
  virtual bool AnimatingRunningParts() = 0;
  // --- Interpreter (script/Exec.cpp) ---
  // The trace switch of the message window: every statement that starts writes a trace line.
  virtual bool TraceOn() = 0;
  // --- Property access by name (script/Setget.cpp) ---
  // `TSimMainF::ResetPlayState`: while running, starts or stops `part`'s page playback as its animation
  // settings now say.
  virtual void ResetPlayState(TObj& part, TObj* sender) = 0;
  // `TSimMainF::CardCommand`: runs the card-set command `command` on the group part `group`; `caller`
  // is the part whose script runs.
  virtual void CardCommand(TObj& group, const std::string& command, TObj* caller) = 0;
  // `TSimMainF::RestoreSlotLabels`: every slot of the group part's current page that lost its answer id
  // gets it back as text and as its first script line.
  virtual void RestoreSlotLabels(TObj& group) = 0;
  // --- Script interpreter: variable access (script/Access.cpp) ---
  // The part whose run-time error is being reported (set by `SetErrorPart`); none outside a report.
  virtual TObj* ErrorPart() = 0;
  // Sets the key-consumed flag: the key being handled goes no further.
  virtual void SetKeyConsumed() = 0;
  // --- Script control operations (script/Control.cpp) ---
  // `TSimMainF::RegisterDraw`: the next step draws `part` into the ink layer at (x, y) in its parent's
  // coordinates with `mode` (0 erase under the part, negative erase under its picture, 1-255 opacity);
  // `caller` is the part whose script asked.
  virtual void RegisterDraw(TObj& part, double x, double y, int32_t mode, TObj* caller) = 0;
  // --- Whiteboard engine (whiteboard/) ---
  // `TSimMainF::StepPage`: moves the part one page back (-1) or forward (+1).
  virtual void StepPage(TObj& part, int32_t direction) = 0;
  // The part's page playback runs; a page transition of it runs.
  virtual bool IsPagePlaying(TObj& part) = 0;
  virtual bool IsTransitionRunning(TObj& part) = 0;
  // `TSimMainF::TogglePause`: pauses or resumes the run.
  virtual void TogglePause() = 0;
  // `TSimMainF::ToggleRootPlay`: the player's play/pause command (outside recording playback the pause).
  virtual void ToggleRootPlay() = 0;
  // `TSimMainF::CalcTextPart`: turns the text part's lines into value parts.
  virtual void CalcTextPart(TObj& part) = 0;
  // --- Variable tables (run/Vartable.cpp) ---
  // `TValueObjF::MakeVariableTable`: the dropped variable becomes a table bound to it both ways.
  virtual void MakeVariableTable(const VariableDrop& drop) = 0;
  // --- Pen mode: release ---
  // `TSimMainF::SnapConnector`: snaps a connector of a new figure to a connector under it.
  virtual void SnapConnector(TConnector& connector) = 0;
  // --- Pen mode: convert ---
  // The flag that sends script drawing to the run board's ink map instead of the shown page's.
  virtual bool ScriptDrawsOnRunBoard() = 0;
  // --- Board commands (shell/Runcommand.cpp) ---
  // `TSimMainF::RequestStop`: the running board ends at the next tick.
  virtual void RequestStop() = 0;
  // The running board has a stop request (`RequestStop`) not yet carried out.
  virtual bool StopRequested() = 0;
  // `TSimMainF::ControlText`: "+1", "-1", "+N", "-N" or a number moves `part`'s pages; "Send"
  // sends the page, "Quit" closes the board window.
  virtual void ControlText(TObj& part, const std::string& text) = 0;
  // The lesson-page generator `TActionPageF`, shown modally when none is open.
  virtual void ShowLessonPages() = 0;
  // --- Pointer input routing (shell/Pointerrouting.cpp) ---
  // Points are board pixels; `button` 0 left, 1 right, 2 middle; scales are the view's.
  // `TSimMainF::TrackPointer`: records the pointer over `part` (handle `code`), its cursor and hint.
  virtual void TrackPointer(double x, double y, TObj* part, TObj* root, int32_t code, double scaleX,
                            double scaleY) = 0;
  // `TSimMainF::PointerDown`: the run-mode press.
  virtual void PointerDown(double x, double y, TObj* part, TObj* root, int32_t code, int32_t button,
                           uint16_t shift, double scaleX, double scaleY) = 0;
  // `TSimMainF::PointerUp`: the run-mode release over `releasedOn`, `foundInside` the part found
  // inside the active part.
  virtual void PointerUp(double x, double y, TObj* pressed, TObj* root, TObj* releasedOn, TObj* foundInside,
                         bool moved, int32_t button) = 0;
  // `TSimMainF::ProcessDrag`: one move of the current pointer's drag.
  virtual void ProcessDrag(double x, double y) = 0;
  // `TSimMainF::CancelDrag`: the dragged part goes back to where the drag found it.
  virtual void CancelDrag() = 0;
  // `TSimMainF::SetPointerPosition`: stores the point in the current pointer record without dispatching.
  virtual void SetPointerPosition(double x, double y, TObj* part, TObj* root, double scaleX,
                                  double scaleY) = 0;
  // `TSimMainF::SetPointerOver`: the pointer lies over `part`'s box or not.
  virtual void SetPointerOver(TObj& part, bool over) = 0;
  // The pointer-moved notice: real pointer input arrived.
  virtual void NotePointerMoved() = 0;
  // The run engine's hint text, empty when none.
  virtual std::string HintText() = 0;
  // The current pointer record's grab.
  virtual RunPointerGrab CurrentPointerGrab() = 0;
  // The current pointer record's sizing-direction choice back to undecided.
  virtual void ResetSizingChoice() = 0;
  // `RunPointerState::Dispatch`: a move (1), press (2) or release (4) of one pointer record at client
  // point (x, y).
  virtual void DispatchPointer(RunPointerState& record, int32_t code, double x, double y) = 0;
  // --- Pen tablets (shell/Stylus.cpp) ---
  // `RunPointerState::InitStylus`: a new pointer record for pen contact `stylusId`, held by the engine
  // until `FreeStylusPointer`; none when the engine keeps no records.
  virtual RunPointerState* InitStylusPointer(int32_t stylusId) = 0;
  // `RunPointerState::RestoreOnCancel`: the record's press is undone.
  virtual void RestorePointerOnCancel(RunPointerState& record) = 0;
  // `TSimMainF::GetCurrentPointer` as its record: the pointer the run follows; none without an engine.
  virtual RunPointerState* CurrentPointerRecord() = 0;
  // Clears the references other records hold to `record` and frees it, unless it is the engine's own
  // mouse record.
  virtual void FreeStylusPointer(RunPointerState* record) = 0;
  // --- Keyboard routing (shell/Keyrouting.cpp) ---
  // `TSimMainF::KeyPress`, `TSimMainF::KeyDown`, `TSimMainF::KeyUp`: a character or a key of the board
  // window for `target` (table input, key events of scripts, direct typing); a consumed key becomes 0.
  virtual void KeyPress(TObj& target, uint16_t& key) = 0;
  virtual void KeyDown(TObj& target, uint16_t& key, ShiftState shift) = 0;
  virtual void KeyUp(TObj& target, uint16_t& key, ShiftState shift) = 0;
  // --- Board hit tests (shell/Hittest.cpp) ---
  // `TSimMainF::GetClickTarget`: the part that takes a press on `part` of the board `root`; none when no
  // part does.
  virtual TObj* GetClickTarget(TObj* root, TObj* part) = 0;
  // The connector the user drags, or none.
  virtual TConnector* DraggedConnector() = 0;
  // --- Table displays (tables/Tablebuttons.cpp) ---
  // Enters a table part showing a noted button press into the list of pressed buttons (once), which
  // releases it 10 steps after its stamp.
  virtual void AddPressedButton(TObj& part) = 0;
};

class NullRunServices : public RunServices {
 public:
  // Without a run engine nothing is opened.
  std::string ShellOpen(const std::string&, const std::string&) override { return {}; }
  bool MayLaunch(TObj&, const std::string&, const std::string&) override { return false; }
  void ClearLaunchPermission() override {}
  void StartQueuedPrograms() override {}
  void AddLine(const std::string&) override {}
  bool FormExists() override { return false; }
  void FormActivate(platform::WindowId) override {}
  void SetPause(bool) override {}
  bool IsPaused() override { return false; }
  void PartDeleted(TObj&) override {}
  // Without a run engine nothing runs, so the part goes at once.
  void DeleteLater(std::unique_ptr<TObj>&, TObj*) override {}
  bool IsQueuedForDeletion(const TObj&) override { return false; }
  void HidePart(TObj&) override {}
  void PageChanged(TObj&, int32_t) override {}
  TObj* ActivePart() override { return nullptr; }
  void SetActivePart(TObj*) override {}
  TObj* HeldPart() override { return nullptr; }
  TObj* RunningRoot() override { return nullptr; }
  void SetRunningRoot(TObj*) override {}
  void ClearCardCaches() override {}
  void FreeRenderedPictureBelow(TObj&) override {}
  void FreeRenderedPictureOf(TObj&) override {}
  void QueueConnectorPrune(TObj&) override {}
  TObj* ConnectorDragPart() override { return nullptr; }
  std::vector<TConnector*> SavedConnectorCopies() override { return {}; }
  std::vector<std::pair<std::string, const TConnector*>> HeldAsideConnectors() override { return {}; }
  bool OfflineRunActive() override { return false; }
  bool SoundsMuted() override { return false; }
  void SetMuteSounds(bool) override {}
  bool ViewZoomRect(double[4]) override { return false; }
  void SetDraggedConnector(TConnector*) override {}
  // --- Journal model ---
  bool IsRunning() override { return false; }
  RunPointer GetCurrentPointer() override { return {}; }
  std::pair<double, double> GetPointerPos(TObj&) override { return {0, 0}; }
  TObj* RunFocusPart() override { return nullptr; }
  RunKey LastKey(int32_t) override { return {}; }
  int32_t StepCounter() override { return 0; }
  int32_t UnsteppedSteps() override { return 0; }
  double TimeValue() override { return 0; }
  double DateValue() override { return 0; }
  double SpeedValue() override { return 0; }
  std::pair<int32_t, int32_t> PagePlayback(TObj&) override { return {0, 0}; }
  // Nothing is queued without a run engine.
  void QueueChangedValue(TValData&) override {}
  void DequeueChangedValue(TValData&) override {}
  int32_t LastTimeValue() override { return 0; }
  int32_t LastDateValue() override { return 19000101; }
  // Part references: no run, no event lists or queue to keep.
  void InsertEventEntry(int32_t, int32_t) override {}
  void PurgeChangedValue(TValData&) override {}
  // --- Journal data blocks ---
  void InitPartTreeForRun(TObj&) override {}
  void MarkPartShown(TObj&) override {}
  // --- Applying journal entries ---
  void ClickPart(TObj&, int32_t, TObj*) override {}
  void FireKeyDown(TObj&, int32_t, const std::string&) override {}
  void FireKeyPress(TObj&, int32_t, const std::string&) override {}
  void FireKeyUp(TObj&, int32_t, const std::string&) override {}
  void GotoPage(TObj&, double) override {}
  void StartPlay(TObj&, int32_t, int32_t, TObj*) override {}
  void StopPlay(TObj&, TObj*) override {}
  void SetSpeed(double, TObj*) override {}
  std::vector<std::string> GetPartValueLines(TObj&) override { return {}; }
  void CancelPageTransition(TObj&) override {}
  void SetExportView(const double[4]) override {}
  TRect ExportArea() override { return {}; }
  void SetExportArea(const TRect&) override {}  // sessions
  // --- Script compiler ---
  // The error text is kept even without a run engine, so that a report still reaches the message window.
  void SetErrorPart(TObj* part) override { errorPart_ = part; }
  std::string ErrorText() override { return errorText_; }
  void SetErrorText(const std::string& text) override { errorText_ = text; }
  void MakeRoomForError() override {}
  void RemoveEventEntry(int32_t) override {}

 private:
  std::string errorText_;
  // --- Edit event hub ---
  void ShowPart(TObj&) override {}
  bool AnimatingRunningParts() override { return false; }

 public:
  // --- Interpreter ---
  bool TraceOn() override { return false; }
  // --- Property access by name: without a run engine nothing plays and there are no card sets ---
  void ResetPlayState(TObj&, TObj*) override {}
  void CardCommand(TObj&, const std::string&, TObj*) override {}
  void RestoreSlotLabels(TObj&) override {}
  // --- Script interpreter: variable access ---
  TObj* ErrorPart() override { return errorPart_; }
  void SetKeyConsumed() override {}
  // --- Script control operations: without a run engine nothing is drawn ---
  void RegisterDraw(TObj&, double, double, int32_t, TObj*) override {}
  // --- Whiteboard engine ---
  void StepPage(TObj&, int32_t) override {}
  bool IsPagePlaying(TObj&) override { return false; }
  bool IsTransitionRunning(TObj&) override { return false; }
  void TogglePause() override {}
  void ToggleRootPlay() override {}
  void CalcTextPart(TObj&) override {}
  // --- Variable tables: nothing runs, so nothing is made ---
  void MakeVariableTable(const VariableDrop&) override {}
  // --- Pen mode: release ---
  void SnapConnector(TConnector&) override {}
  // --- Pen mode: convert ---
  bool ScriptDrawsOnRunBoard() override { return false; }
  // --- Board commands: nothing runs ---
  void RequestStop() override {}
  bool StopRequested() override { return false; }
  void ControlText(TObj&, const std::string&) override {}
  void ShowLessonPages() override {}
  // --- Pointer input routing: no run engine, no pointer records ---
  void TrackPointer(double, double, TObj*, TObj*, int32_t, double, double) override {}
  void PointerDown(double, double, TObj*, TObj*, int32_t, int32_t, uint16_t, double, double) override {}
  void PointerUp(double, double, TObj*, TObj*, TObj*, TObj*, bool, int32_t) override {}
  void ProcessDrag(double, double) override {}
  void CancelDrag() override {}
  void SetPointerPosition(double, double, TObj*, TObj*, double, double) override {}
  void SetPointerOver(TObj&, bool) override {}
  void NotePointerMoved() override {}
  std::string HintText() override { return {}; }
  RunPointerGrab CurrentPointerGrab() override { return {}; }
  void ResetSizingChoice() override {}
  void DispatchPointer(RunPointerState&, int32_t, double, double) override {}
  // --- Pen tablets: without a run engine no contact gets a record ---
  RunPointerState* InitStylusPointer(int32_t) override { return nullptr; }
  void RestorePointerOnCancel(RunPointerState&) override {}
  RunPointerState* CurrentPointerRecord() override { return nullptr; }
  void FreeStylusPointer(RunPointerState*) override {}
  // --- Keyboard routing: without a run engine no key is used ---
  void KeyPress(TObj&, uint16_t&) override {}
  void KeyDown(TObj&, uint16_t&, ShiftState) override {}
  void KeyUp(TObj&, uint16_t&, ShiftState) override {}
  // --- Board hit tests: without a run nothing takes a press ---
  TObj* GetClickTarget(TObj*, TObj*) override { return nullptr; }
  TConnector* DraggedConnector() override { return nullptr; }
  // --- Table displays: nothing runs, so nothing is released ---
  void AddPressedButton(TObj&) override {}

 private:
  TObj* errorPart_ = nullptr;
};

using RunSlot = platform::ServiceSlot<RunServices, NullRunServices>;

inline RunServices& RunService() { return RunSlot::Get(); }

// Nothing that arrives from elsewhere may start a program unasked: the run's launch permission and the
// execution parts' own answers go back to "ask".
inline void ClearLaunchAnswers() {
  RunService().ClearLaunchPermission();
  PartsService().ClearRunAnswers();
}

}  // namespace quillory
