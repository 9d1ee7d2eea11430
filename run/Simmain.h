// `TSimMainF`, the run engine: the 10 ms main loop of the program, the value-change queue, board events
// and the run-mode life of parts, page playback and transitions, and the offline run of exports. One
// instance lives for the process (`SimMain()`); it answers the run slot of the lower subsystems.
//
// Units: Simmain.cpp (state, tick, step loop, start and stop, pause, speed, run clock, deferred
// deletion), Valuequeue.cpp (the value-change queue), Runevents.cpp (board events, event-index lists,
// show and hide, page changes, active part, pointer over, pointer target), Playback.cpp (playback,
// transitions, page steps, pointer position), Offline.cpp (the offline run).
//
// The engine is a plain object: the programs drive `SimMainLoopTimerTimer` from a 10 ms timer on the
// user-interface thread (`RunTimer`), tests call it directly with a manual clock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/Geometry.h"
#include "core/Img.h"
#include "core/Rect.h"
#include "run/Printlines.h"
#include "run/Services.h"

namespace quillory {

class TCardData;
class TConnector;
class TObj;
class TValData;

// The record of one pointer acting on a running board: the mouse's (held by the engine) and one per
// further pen or finger contact (listed by the board window). Window y grows downward, part y upward:
// every y taken from or written into a part is negated.
struct RunPointerState {
  int32_t Id = -1;  // -1 the mouse; else the pen contact
  uint8_t IsMouse = 1;
  double X = 0, Y = 0;       // board-window pixels, offset included
  int32_t EventFlags = 0;    // of the event being dispatched: 1 move, 2 press, 4 release
  TObj* Board = nullptr;     // the displayed root
  TObj* Part = nullptr;      // the part under the pointer that takes pointer actions
  TObj* DragPart = nullptr;  // "@mousedrag"
  uint8_t Moved = 0;         // moved 32 pixels or more since the press: the release is no click
  uint32_t Buttons = 0;      // 1 left, 2 right, 4 middle
  int32_t PressX = 0, PressY = 0;
  int32_t LastX = 0, LastY = 0;
  int32_t OffsetX = 0, OffsetY = 0;
  double GrabX = 0, GrabY = 0;  // the grabbed part's x and negated y at the press
  double GrabPagePos = 0;
  double ParentPagePos = 0;
  int16_t Handle = 0;  // hit-test code: 1 body, 2..9 sizing handles, 10 table cell, 12 + n connector n
  double ViewScaleX = 1.0, ViewScaleY = 1.0;
  DrawTransform ParentXform;              // window pixels <-> the grabbed part's parent (a table: the table)
  DrawTransform PartXform;                // window pixels <-> the grabbed part
  DrawTransform LocalXform;               // the grabbed part <-> its parent, scale 1
  double GrabScaleX = 0, GrabScaleY = 0;  // 0 in x: nothing to put back
  double GrabAngle = 0;                   // negated angle at the press; turning drags add to it
  double PointerAngle = 1e10;             // 1e10: not measured yet
  double PressScaleX = 0, PressScaleY = 0;
  double PressAngle = 0;
  double LinkPagePos = 0;
  double GrabPointX = 0, GrabPointY = 0;
  double GestureZoom = 0;
  TRect GestureViewRect;
  double GestureDistance = 0, GestureAngle = 0;
  int32_t SavedParentPageId = 0;
  TObj* PressBoard = nullptr;
  int32_t DownValue = 0;   // "@mousedown"
  int32_t ClickValue = 0;  // "@mouseclick"
  platform::WindowId Form = 0;
  uint32_t PressTick = 0;
  uint8_t ModeByte = 0;  // low 4 bits mouse mode, high 4 bits parent mode
  uint8_t DragMode = 0;
  int16_t GrabHandle = 0;
  int32_t Decision = 0;  // a handle drag of drag mode 4 or 5: 0 undecided, -1 sizing, 1 turning
  uint8_t Rotating = 0;
  uint8_t KeepAspect = 0;
  uint8_t Pressed = 0;
  uint8_t InGesture = 0;
  RunPointerState* GestureLeader = nullptr;
  RunPointerState* GesturePartner = nullptr;

  // --- Records and dispatch (Pointerstate.cpp) ---
  void InitMouse();
  // A fresh record of pen contact `id` on `board`, with the view's scales.
  void InitStylus(int32_t id, TObj* board);
  // One raw event of a pen contact: `flags` 1 move, 2 press, 4 release; client pixels without the offset.
  void Dispatch(int32_t flags, double x, double y);
  // Puts back what the pressed pointer changed when its contact is cancelled.
  void RestoreOnCancel();

  // --- Two-pointer gestures (Gesture.cpp) ---
  // (Re)starts the gesture this record leads.
  void BeginGesture();
  // Applies the current positions of the leader's pointers.
  void UpdateGesture();
  void UpdateViewGesture();
};

// The queue of deferred variable changes, allocated once with the engine.
struct ValueChangeQueue {
  static constexpr int32_t kSlots = 65536;
  static constexpr int32_t kMaxCount = 65535;
  static constexpr int32_t kNoSlot = 0x10000;
  std::unique_ptr<TValData*[]> entries;  // kSlots, null when free
  int32_t count = 0;                     // slots in use from slot 0
  std::unique_ptr<TValData*[]> scratch;  // kSlots + 1: the drain's taken values
};

// What an offline run sets aside of the interactive run.
struct OfflineSave {
  bool BoardRunning = false;
  bool paused = false;
  double speed = 100;
  TObj* runningRoot = nullptr;
  std::vector<TObj*> runningList;
  uint32_t stepCounter = 0;
  // The exported root's animation settings, which the export changes for its own pass.
  uint8_t rootDispAnim = 0;
  uint8_t rootLoopAnim = 0;
  uint8_t rootStepAnim = 0;
  double rootTransitionTarget = -1.0;
};

// The part whose animation follows a part's page move (state 3), and the move's time per page.
struct PageMoveLink {
  TObj* part = nullptr;
  TObj* link = nullptr;
  int32_t stepTime = 1000;
};

class TSimMainF : public RunServices {
 public:
  // Seeds the process-wide random generator and reads the clock.
  TSimMainF();
  // Sets the stop request of an active run and frees the lists.
  ~TSimMainF() override;
  TSimMainF(const TSimMainF&) = delete;
  TSimMainF& operator=(const TSimMainF&) = delete;

  // --- Main loop, start and stop (Simmain.cpp) ---
  void StartRun(TObj* part);
  void RequestStop() override;
  bool StopRequested() override { return stopRequested; }
  void StopRun(bool keepTimer, bool keepDocument);
  // The tick.
  void SimMainLoopTimerTimer();
  // The step loop of one tick.
  void RunSteps();
  // Through the common `ToggleRunPause`, which reaches `ApplyPause` by the run slot.
  void TogglePause() override;
  void ApplyPause();
  void SetSpeed(double percent, TObj* sender) override;
  uint32_t GetRunTime();
  void DeleteLater(std::unique_ptr<TObj>& part, TObj* sender) override;
  void RunDeferredDeletes();
  // Puts the part into `RunningList` (once) and switches the run indicator on for the running root.
  void AddRunning(TObj& part);
  // Takes the part out of `RunningList`, the run indicator off for the running root, and updates the
  // caption.
  void RemoveRunning(TObj& part);
  bool InRunningList(const TObj& part) const;
  // The timer is enabled (the programs' timer fires the tick only then).
  bool TimerEnabled() const { return timerEnabled; }

  // --- Lesson pages (Actionpageform.cpp) ---
  // Shows the lesson-page form modally unless one is open.
  void ShowLessonPages() override;

  // --- Value-change queue (Valuequeue.cpp) ---
  void QueueChangedValue(TValData& value) override;
  void DequeueChangedValue(TValData& value) override;
  void PurgeChangedValue(TValData& value) override;
  void DrainChangedValues();
  void CollectQueuedValues(TObj* part);

  // --- Board events and the run-mode life of parts (Runevents.cpp) ---
  // Runs the event binding at `index` of the running root's event list with its code as cause.
  void RunEventBinding(int32_t index);
  void RebuildEventLists();
  void RemoveEventEntry(int32_t index) override;
  void InsertEventEntry(int32_t index, int32_t code) override;
  void InitPartTreeForRun(TObj& part) override;
  void ResetPartTreeAfterRun(TObj& part);
  void PageChanged(TObj& part, int32_t oldPage) override;
  void HidePart(TObj& part) override;
  void ShowPart(TObj& part) override;
  void MarkPartShown(TObj& part) override;
  void PartDeleted(TObj& part) override;
  void SetActivePart(TObj* part) override;
  void RevealAndSelectPart(TObj& part);
  void RefreshPartWindows(TObj* part);
  void SetPointerOver(TObj& part, bool over) override;
  TObj* FindPointerTarget(TObj* stop, TObj* hit);

  // --- Playback, transitions, page steps (Playback.cpp) ---
  void StartPlay(TObj& part, int32_t loops, int32_t wait, TObj* sender) override;
  void StopPlay(TObj& part, TObj* sender) override;
  void ResetPlayState(TObj& part, TObj* sender) override;
  void GotoPage(TObj& part, double position) override;
  void CancelPageTransition(TObj& part) override;
  void StartPageMove(TObj& part, int32_t from, int32_t to, bool force);
  void StepPage(TObj& part, int32_t direction, TObj* sender);
  void StepPage(TObj& part, int32_t direction) override { StepPage(part, direction, nullptr); }
  double GetPointerPos(TObj& part, bool wantY);
  void AnimateRunningParts();
  bool AnimatingRunningParts() override { return animatingParts; }
  bool AdvancePlayback(TObj& part);
  bool AdvanceTransition(TObj& part);
  // --- Run engine: playback ---
  // The click that moves a part's pages to a link target makes `link` the part whose placements continue
  // the move, one page per `stepTime` ms; a new page move or transition resets it.
  void SetPageLink(TObj& part, TObj* link, int32_t stepTime);
  // `part` goes away: no page move keeps it, as the moving part or as its link.
  void ForgetPageLinks(const TObj& part);

  // --- Player: play, pause and seeking of the document root (Rootplay.cpp) ---
  // The player's play/pause command: outside recording playback only the run pause; in it a stopped or
  // paused root plays, a playing one pauses. The caption follows.
  void ToggleRootPlay() override;
  // `StartPlay` of a root, whose stopped play starts anew on the page it shows: that page's parts begin
  // again with it.
  void StartRootPlay(TObj& root, int32_t loops, int32_t wait);
  // Jumps the root's run to `ms` into `page`: the page's parts start afresh and the run steps through the
  // time. With `feedSound` the sound ring turns with the steps (whole turns in all); without it the steps
  // stop after 1 s of wall time. Nothing without a document root.
  void SeekRoot(int32_t page, int32_t ms, bool feedSound);

  // --- Pointer records and dispatch (Pointerstate.cpp) ---
  // A position without any run-mode action; a null record is the current one.
  void NotePointer(int32_t x, int32_t y, TObj* part, TObj* board, platform::WindowId form, double scaleX,
                   double scaleY, RunPointerState* record);
  // The record of the current pointer: the first listed pen record outside a gesture, else the mouse's.
  RunPointerState* CurrentPointerRecord() override;
  // The current record, or `record` when one is given.
  RunPointerState& RecordOr(RunPointerState* record) { return record ? *record : *CurrentPointerRecord(); }
  void SetPointerPosition(double x, double y, TObj* part, TObj* root, double scaleX, double scaleY) override;
  void DispatchPointer(RunPointerState& record, int32_t code, double x, double y) override {
    record.Dispatch(code, x, y);
  }
  void RestorePointerOnCancel(RunPointerState& record) override { record.RestoreOnCancel(); }
  RunPointerGrab CurrentPointerGrab() override;
  // Whole pixels for the press and drag operations: truncated toward zero after clamping.
  static int32_t WholePixel(double v);

  // --- Pointer press, release and click (Pointerpress.cpp) ---
  // Positions are whole board-window pixels, offset included; a null record is the current one, which
  // then also takes the part, board, handle and scales given. While the run is not active only the
  // position (and by the press the part and board) is stored.
  // The pointer is over `part` (null: none) without a press: modes, cursor, hint and pointer-move events.
  void TrackPointer(int32_t x, int32_t y, TObj* part, TObj* board, platform::WindowId form, int32_t handle,
                    double scaleX, double scaleY, RunPointerState* record);
  // `button` 0 left, 1 right, 2 middle went down: "@mousedown", press-and-hold, the drag target.
  void PointerDown(int32_t x, int32_t y, TObj* part, TObj* board, int32_t handle, int32_t button,
                   ShiftState shift, double scaleX, double scaleY, RunPointerState* record);
  // A button went up: the drop, "@mousedown" 0, the click decision, connector snapping and pruning.
  void PointerUp(int32_t x, int32_t y, platform::WindowId form, TObj* board, uint8_t moved, int32_t button,
                 RunPointerState* record);
  // The running root's pointer-move bindings ("@mousex", "@mousey") while the board runs, in list order.
  void RunPointerMoveEvents();
  // The click of `part` after a press of `duration` ms; a negative duration replays a click with the
  // part's own modes.
  void ClickPart(TObj& part, int32_t duration, TObj* sender, RunPointerState* record);
  // After a drop, attaches a snapping connector to what lies under it.
  void SnapConnector(platform::WindowId form, TConnector& connector);
  // Starts dragging `part`, or (null) drops the dragged part; a null record is the current one.
  void SetDragPart(TObj* part, RunPointerState* record);
  // Puts the dragged part back to how it was grabbed and drops it.
  void CancelDrag(RunPointerState* record);
  // The value lines `part` offers when dropped onto a table, appended to `list` (a table answers its own
  // cell list instead).
  std::vector<std::string> GetPartValueLines(TObj& part, std::vector<std::string>& list);
  // Hooks without effect, kept for their callers.
  void EmptyHook() {}
  void ReleaseHook() {}
  // The routing's calls, for the current record.
  void TrackPointer(double x, double y, TObj* part, TObj* root, int32_t code, double scaleX,
                    double scaleY) override;
  void PointerDown(double x, double y, TObj* part, TObj* root, int32_t code, int32_t button, uint16_t shift,
                   double scaleX, double scaleY) override;
  void PointerUp(double x, double y, TObj* pressed, TObj* root, TObj* releasedOn, TObj* foundInside,
                 bool moved, int32_t button) override;
  void CancelDrag() override { CancelDrag(nullptr); }
  void ClickPart(TObj& part, int32_t mode, TObj* sender) override { ClickPart(part, mode, sender, nullptr); }
  void SnapConnector(TConnector& connector) override;
  std::vector<std::string> GetPartValueLines(TObj& part) override;
  std::string HintText() override { return RunHintText; }
  void QueueConnectorPrune(TObj& part) override;
  // The board window's release: the next handle drag decides afresh between sizing and turning.
  void ResetSizingChoice() override { CurrentPointerRecord()->Decision = 0; }
  // Every real move reaches the engine as the track or drag step that follows the notice, which
  // carries nothing more.
  void NotePointerMoved() override {}
  // The connector a new figure's end offers to the parts below it while it looks for one to join; a
  // left release ends it.
  void SetDraggedConnector(TConnector* connector) override { draggedConnector = connector; }
  TConnector* DraggedConnector() override { return draggedConnector; }
  TConnector* draggedConnector = nullptr;
  // Hover text of the part under the pointer.
  std::string RunHintText;
  // The connector being snapped; cleared by each left release.
  TConnector* SnappingConnector = nullptr;
  // Parts that lost a connection while connectors re-connected; pruned at the next left release.
  std::vector<TObj*> ConnectorPruneList;
  // The part a mouse mode acts on: single-page parts hand it to their parent, up to the root's child.
  static TObj& ActingPart(TObj& part);
  // The part's held-page run flag: a press-and-hold page step is under way.
  static constexpr uint8_t kHeldPage = 0x80;
  // `part` is being deleted: no pen record and no pending prune keeps it.
  void ForgetPointerPart(TObj& part);
  // Steps of the operations above.
  void ChoosePointerModes(RunPointerState& r, TObj* part, const TObj* board);
  void UpdatePointerCursor(const RunPointerState& r, const TObj* board, bool moved);
  bool PressTableCell(RunPointerState& r, TObj& part, TObj* board, int32_t x, int32_t y);
  void GrabByParentMode(RunPointerState& r, TObj& part, TObj* target, TObj* board, int32_t x, int32_t y);
  void GrabForLinkDrag(RunPointerState& r, TObj& part, TObj& parent, const TObj* board, int32_t x, int32_t y);
  void PressMouseMode(RunPointerState& r, TObj& part);
  void ReleaseMouseMode(RunPointerState& r, TObj& part);
  void ReconnectAfterRelease(TObj& part, platform::WindowId form);
  void ClickMouseMode(TObj& acting, uint8_t mouseMode, TObj* sender);
  void JumpParent(TObj& parent, int32_t jump, TObj* sender);
  void MoveToLinkTarget(TObj& part, TObj& parent, bool follow);
  TObj* PartUnderConnector(const TConnector& connector);
  TObj* SocketSibling(const TConnector& connector);
  void DropOnTable(TObj& dropped, RunPointerState& r);
  void SendCardMove(TObj& dropped);

  // --- Drags (Drag.cpp) ---
  // One drag step to the window position (x, y); a null record is the current one. Commits only what
  // changed, so a pointer resting on a pressed part sends no edit notices.
  void ProcessDrag(int32_t x, int32_t y, RunPointerState* record);
  // The routing's drag step for the current record, at the position made whole pixels by WholePixel.
  void ProcessDrag(double x, double y) override;
  // The page position between trunc(`pos`) and `endPage` whose path point of the grab point (gx, gy) of
  // `part` lies nearest to (qx, qy) of the parent's frame (y upward); `pos` itself where the keyframes of
  // the two pages do not turn the part.
  double NearestPathPagePos(TObj& part, double pos, int32_t endPage, double gx, double gy, double qx,
                            double qy);
  // `MovingPart`: the active part while its body move or connector drag is committed, else none; its
  // connectors then drag their partners only from its plain connectors.
  TObj* MovingPart = nullptr;
  TObj* ConnectorDragPart() override { return MovingPart; }

  // --- Keys in run mode (Runkeys.cpp) ---
  // A key-down of the board window while the board runs; `part` is the window's board. Table input, the
  // zoom and active-part keys, the key events, then the page keys; a consumed key becomes 0.
  void KeyDown(TObj& part, uint16_t& key, ShiftState shift) override;
  // A typed character: table input, the key events, else direct typing; 0 when a table took it.
  void KeyPress(TObj& part, uint16_t& character) override;
  // A key-up: table input, then the key events; 0 when a table took it.
  void KeyUp(TObj& part, uint16_t& key, ShiftState shift) override;
  // The text the key events of `key` carry: a name from a fixed table, else the character of its low 7
  // bits.
  static std::string KeyName(uint16_t key);
  // Event 20, 21 or 22 on `part` and then on the parts shown on its current page, depth first. With
  // `replaceText` set only `part` is served, and its event reads `text` for the call (journal playback).
  void FireKeyDown(TObj& part, int32_t replaceText, const std::string& text) override;
  void FireKeyPress(TObj& part, int32_t replaceText, const std::string& text) override;
  void FireKeyUp(TObj& part, int32_t replaceText, const std::string& text) override;
  // `part` or a part shown below it on its current pages listens to a key event.
  static bool HasKeyHandlers(const TObj* part);
  // The text and the part of the key event being delivered (0 down, 1 press, 2 up).
  RunKey LastKey(int32_t which) override;
  void SetKeyConsumed() override { KeyConsumed = true; }
  // Event 20 + `which` on `part` (and its shown children unless `replaceText`).
  void FireKey(int32_t which, TObj& part, bool replaceText, const std::string& text);
  // The part's own entries of event 20 + `which`, in list order.
  void RunKeyEntries(int32_t which, TObj& part);
  // `TTableObjData::KeyInput` of a table part at the pointer; true when it took the key.
  bool OfferKeyToTable(TObj& table, uint16_t key, uint16_t character, ShiftState shift, bool keyUp);

  // "-1" outside a delivery of the event; the part whose entries run, none outside.
  std::string KeyDownText = "-1", KeyPressText = "-1", KeyUpText = "-1";
  TObj* KeyDownPart = nullptr;
  TObj* KeyPressPart = nullptr;
  TObj* KeyUpPart = nullptr;
  bool KeyConsumed = false;  // a script stored into "@keydown" during the delivery
  bool KeyTyped = false;     // set by every typed character; the pointer's press and release clear it

  // --- "@Draw" into the ink layer (Drawink.cpp) ---
  // At most 10 parts a step, each once: a later request for a registered part replaces its request; an
  // eleventh part is refused with a line for `caller`. Modes above 255 count as 255.
  void RegisterDraw(TObj& part, double x, double y, int32_t mode, TObj* caller) override;
  // Draws registration `index` into the current page's ink (the export map in an offline run); a part
  // no longer on the running board loses its registration and cached image. False when the
  // registration was removed.
  bool DrawPartIntoInk(int32_t index);
  // Every registration in order, then none.
  void DrawRegisteredParts();
  // `part` with its children rendered at ink scale, placed about the centre of the part's own box.
  std::unique_ptr<TImg> RenderForDraw(TObj& part, double sx, double sy);
  // A part changed its look: the first cached rendering of it or of a part below it goes, so that the
  // next stamp renders it afresh.
  void FreeRenderedPictureBelow(TObj& part) override;
  // The cached rendering of `root` itself goes.
  void FreeRenderedPictureOf(TObj& root) override;

  // --- Value parts and variable tables (Valueobj.cpp, Vartable.cpp) ---
  // Turns the text part of the running board into a table of its lines or a value part, as one undo
  // step; nothing for any other part or without a started board.
  void CalcTextPart(TObj& part) override;
  // Three lines or more without "=" or "(": a table part "Table" filled from the lines.
  void MakeLineTable(TObj& part, const std::string& t);
  void MakeVariableTable(const VariableDrop& drop) override;
  // --- Control texts (Controltext.cpp) ---
  // Board command 84: the control text a script set as "message" of `part` steers its pages, sends its
  // page or closes the board window; any other text does nothing. The player has no control texts.
  void ControlText(TObj& part, const std::string& text) override;
  // A sign text or a number found `part` playing or in a transition: that is stopped, and true.
  bool StopPageActivity(TObj& part);

  // --- Offline run (Offline.cpp) ---
  void BeginOfflineRun(TObj& part, double position);
  void AdvanceOfflineRun(int32_t timeMs);
  void EndOfflineRun();

  // --- Card sets (Carddata.cpp) ---
  // "@Set" "card": the command (any case) for the set of `group`, made on its first command; only
  // while `group` lies in the running board, never in an offline run. `caller` runs the script.
  void CardCommand(TObj& group, const std::string& command, TObj* caller) override;
  // Slots of the group part's current page that lost their answer id get it back as text and as their
  // first script line (recompiled, not run).
  void RestoreSlotLabels(TObj& group) override;
  // Every set forgets its home layout (before a save).
  void ClearCardCaches() override;
  // One run step of every set; a set that is done is freed.
  void AnimateCardSets();
  // `part` goes away: its moves end, a set of which it is the group part is freed.
  void ForgetCardPart(TObj& part);
  // Frees the sets whose group part went, unless a set is at work.
  void DropForgottenCardSets();
  // The card sets, in creation order.
  std::vector<std::unique_ptr<TCardData>> cardSets;
  int32_t cardBusy = 0;  // a command or step of the sets is under way

  // ===================== State =====================
  // --- Run state ---
  TObj* runningRoot = nullptr;
  bool runActive = false;
  bool stopRequested = false;
  bool paused = false;
  bool offlineRun = false;
  // A screen recording runs or builds its pages: sound and MIDI parts stay silent.
  bool MuteSounds = false;
  bool tickBusy = false;
  bool netPollBusy = false;
  bool animatingParts = false;  // inside `AnimateRunningParts`
  bool timingReset = false;
  bool timerEnabled = false;

  // --- Timing ---
  uint32_t lastTickTime = 0;
  uint32_t lastHousekeepingTime = 0;
  // --- Player: the control bar's seek and progress run every 100 ms ---
  uint32_t lastPlayerBarTime = 0;
  uint64_t accumulator = 0;  // elapsed ms x speed percent not yet consumed; a step takes 1000
  uint32_t stepCounter = 0;
  double speed = 100;  // whole percent, 0..99999
  double rememberedSpeed = 100;
  int32_t watchdogCounter = 0;
  int32_t lastTimeValue = 0;
  int32_t lastDateValue = 19000101;
  TObj* errorPart = nullptr;
  std::string errorText;

  // --- Lists ---
  std::vector<TObj*> runningList;  // `RunningList`: playing or in a page transition
  bool runningListExists = false;
  // Positions in the running root's `events` list of the bindings of events 27, 28 and 29, ascending.
  std::unique_ptr<std::vector<int32_t>> stepEvents, timeEvents, dateEvents;
  ValueChangeQueue queue;
  struct DeferredDeletion {
    std::unique_ptr<TObj> part;
    TObj* sender = nullptr;
  };
  std::unique_ptr<std::vector<DeferredDeletion>> deferredDeletions;
  std::vector<TObj*> timedParts;  // tables that show a pressed button cell
  TObj* activePart = nullptr;
  RunPointerState mousePointer;

  // --- "@Draw" registrations and the parts' rendered pictures ---
  struct DrawRequest {
    TObj* part = nullptr;
    double x = 0, y = 0;  // in the part's parent's frame, y up
    int32_t mode = 255;   // 0 erase under the box, below 0 erase under the picture, else opacity
  };
  static constexpr size_t kMaxDrawParts = 10;
  std::vector<DrawRequest> drawRequests;
  // A part's rendering at ink scale, placed about the centre of the part's own box; kept between steps.
  struct DrawnImage {
    TObj* part = nullptr;
    std::unique_ptr<TImg> image;
  };
  std::vector<DrawnImage> drawImages;
  int32_t drawRenders = 0;  // parts rendered for "@Draw": the image cache's misses

  // --- Offline run ---
  TObj* offlineRoot = nullptr;
  OfflineSave offlineSave;
  double exportView[4] = {0, 0, 1, 1};
  uint8_t exportViewFlag = 0;
  TRect exportArea;

  // --- Opening files and programs (Shellopen.cpp) ---
  // The answer a board's user gave to its requests to open files, addresses and programs.
  enum class LaunchAnswer : uint8_t { Ask, Allowed, Refused };
  std::string ShellOpen(const std::string& command, const std::string& argument) override;
  bool MayLaunch(TObj& part, const std::string& item, const std::string& arguments) override;
  void ClearLaunchPermission() override;
  void StartQueuedPrograms() override;
  // The permission of the board `root`: Ask until its user answered.
  LaunchAnswer LaunchAnswerOf(const TObj& root) const;

  // --- Message window (Printform.cpp) ---
  // Lines and the error report's room go to the process's message window; without one, lines are
  // dropped.
  void AddLine(const std::string& line) override {
    if (PrintWindow* window = PrintForm()) window->AddLine(line);
  }
  void MakeRoomForError() override {
    if (PrintWindow* window = PrintForm()) window->MakeRoomForError();
  }
  // The trace switch, set by the message window's trace button.
  bool TraceOn() override { return traceSwitch; }
  bool traceSwitch = false;

  // ===================== Run slot answers =====================
  bool IsRunning() override { return ModeFlagsBoardRunning(); }
  bool IsPaused() override { return paused; }
  void SetPause(bool toggle) override {
    if (toggle) ApplyPause();
  }
  bool FormExists() override { return true; }
  // Another window activated while the engine's activation handler is set (a message box) goes to the
  // top of the topmost windows.
  void FormActivate(platform::WindowId activated) override;
  TObj* ActivePart() override { return activePart; }
  // The active part holds the pointer's mouse modes and the tables' input: no other part takes them.
  TObj* HeldPart() override { return activePart; }
  TObj* RunFocusPart() override { return activePart; }
  // Connectors are edited in place on their parts: the engine keeps no copies and holds none aside.
  std::vector<TConnector*> SavedConnectorCopies() override { return {}; }
  std::vector<std::pair<std::string, const TConnector*>> HeldAsideConnectors() override { return {}; }
  // The export view that a recording session gave the offline run.
  bool ViewZoomRect(double rect[4]) override;
  // An offline run draws on the exported board's own ink, never on the page the window shows.
  bool ScriptDrawsOnRunBoard() override { return offlineRun; }
  TObj* RunningRoot() override { return runningRoot; }
  void SetRunningRoot(TObj* root) override { runningRoot = root; }
  bool IsQueuedForDeletion(const TObj& part) override;
  RunPointer GetCurrentPointer() override;
  std::pair<double, double> GetPointerPos(TObj& part) override;
  int32_t StepCounter() override { return static_cast<int32_t>(stepCounter); }
  int32_t UnsteppedSteps() override;
  double SpeedValue() override { return speed; }
  int32_t LastTimeValue() override { return lastTimeValue; }
  int32_t LastDateValue() override { return lastDateValue; }
  double TimeValue() override { return lastTimeValue; }
  double DateValue() override { return lastDateValue; }
  void SetErrorPart(TObj* part) override { errorPart = part; }
  TObj* ErrorPart() override { return errorPart; }
  std::string ErrorText() override { return errorText; }
  void SetErrorText(const std::string& text) override { errorText = text; }
  bool IsPagePlaying(TObj& part) override;
  bool IsTransitionRunning(TObj& part) override;
  std::pair<int32_t, int32_t> PagePlayback(TObj& part) override;
  bool OfflineRunActive() override { return offlineRun; }
  bool SoundsMuted() override { return MuteSounds; }
  void SetMuteSounds(bool on) override { MuteSounds = on; }
  void SetExportView(const double view[4]) override;
  TRect ExportArea() override { return exportArea; }
  void SetExportArea(const TRect& area) override { exportArea = area; }
  // --- Pen tablets (shell/Stylus.cpp) ---
  RunPointerState* InitStylusPointer(int32_t stylusId) override;
  void FreeStylusPointer(RunPointerState* record) override;
  // --- Board hit tests ---
  TObj* GetClickTarget(TObj* root, TObj* part) override { return FindPointerTarget(root, part); }
  void AddPressedButton(TObj& part) override {
    if (std::find(timedParts.begin(), timedParts.end(), &part) == timedParts.end())
      timedParts.push_back(&part);
  }

 private:
  // --- Pen tablets ---
  std::vector<std::unique_ptr<RunPointerState>> stylusRecords_;
  static bool ModeFlagsBoardRunning();

  // --- Run engine: playback ---
  std::vector<PageMoveLink> pageLinks;  // only parts whose move has a link or another step time
  PageMoveLink LinkOf(const TObj& part) const;
  void ResetPageLink(const TObj& part);
  bool OnRunningBoard(const TObj& part) const;
  // "<playing 1/0>,<loops left>,<start wait>": the state a play-state notice reports as replaced.
  static std::string PlayStateText(const TObj& part);
  // Board sharing replays a recording part's own playback; the received notice must not start or stop it.
  static bool ReceivedRecording(const TObj& part, const TObj* sender);
  // The pointer of the current record in `part`'s own frame, y downward; false when there is none.
  bool PointerInPart(TObj& part, double& x, double& y);
  // The two pages of `part` place some shown child visibly differently.
  static bool PagesDiffer(TObj& part, int32_t from, int32_t to);
  // The end of a playback pass: true when the playback ends.
  bool EndOfPass(TObj& part, int32_t rest, double& pos, bool& ended);
  // --- Main loop: engine ---
  // Shows a failed poll's box (not again while one is open), ends board sharing when asked and resets
  // the board window's input state.
  void PollFailed(const char* text, bool endSharing);
  // The operation-recording clock of one step.
  void AdvanceOperationRecording();
  // The work of one unpaused step: the queue, the every-step bindings, the running parts, the idle pump,
  // the held parts, the `@Draw` registrations.
  void StepWork();
  // Drags again every part that a pressed pen or finger contact of the board window holds outside a
  // gesture, at the contact's last place: a still contact keeps its part under it while the part's
  // parent, page or scripts move it.
  void DragHeldParts();
  // Events 28 and 29 when the clock's second or the date changed.
  void RunClockEvents();
  // Tables whose pressed button cell has shown long enough go back to normal.
  void ResetTimedParts();
  // The event-26 bindings of the running root, in list order.
  void RunStartStopBindings();
  bool pollBoxOpen = false;
  // --- Run engine: events (Valuequeue.cpp, Runevents.cpp) ---
  // While a drain runs, a value it took out and has yet to notify holds kDrainSlot + its scratch index
  // as slot index, so that its destruction can take it out of the scratch list too.
  static constexpr int32_t kDrainSlot = ValueChangeQueue::kNoSlot + 1;
  void ForgetDrainedValue(TValData& value);
  int32_t drainTaken = 0;  // scratch entries of the drain under way
  int32_t drainAt = -1;    // the scratch entry being notified; -1 outside a drain
  // The list of the board event `code` (27, 28 or 29); none for other codes.
  std::unique_ptr<std::vector<int32_t>>* EventList(int32_t code);
  // The kind's activity stops as the part leaves the running board.
  void StopKindActivity(TObj& part, bool parentTest);
  void HideChildren(TObj& part, int32_t page);
  TObj* WalkToPointerTarget(TObj* stop, TObj* hit);
  // --- Opening files and programs ---
  // The one launch permission: the answer and the board it was given for (none: ask).
  LaunchAnswer launchAnswer = LaunchAnswer::Ask;
  const TObj* launchBoard = nullptr;
};

// The process's engine, or none before it is made (and in the lower subsystems' tests).
TSimMainF* SimMain();
void InstallSimMain(TSimMainF* engine);

}  // namespace quillory
