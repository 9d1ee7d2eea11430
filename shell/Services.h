// What the subsystems below the shell ask of the application shell.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "core/Rect.h"
#include "platform/Keys.h"
#include "platform/Serviceslot.h"
#include "platform/Sysfile.h"
#include "platform/Tempfolder.h"
#include "platform/Uihost.h"

namespace quillory {

class TObj;
class TImg;
class TStylusDM;
struct DisplayItem;
struct RunPointerState;

// Process-wide mode flags, set at start-up and by the run engine.
struct BoardModeFlags {
  bool EditingTools = true;          // the editing tools are present (the full program)
  bool SelfRunningEditable = false;  // a self-running file that allows editing
  bool RunOnly = false;              // a run-only file
  bool BoardRunning = false;         // a run is in progress
  bool UpdateNeeded = false;         // the board window's update pass should run at the next idle tick
  bool player = false;               // this process is the playback program
  // --- Player program ---
  bool RecordingPlayback = false;  // the player opened a recording: the control bar is in use
  // --- Run engine: engine ---
  bool runActive = false;      // the second running flag, set and cleared with `BoardRunning`
  int32_t UpdateBusy = 0;      // raised while part trees are rendered or documents saved
  bool updatePassRan = false;  // the main loop ran an update pass (the pointer-move handling reads it)
};

// The flags of this process.
inline BoardModeFlags& ModeFlags() {
  static BoardModeFlags flags;
  return flags;
}

// A text mask of the board window (`TMainForRunF::RenderTextMask`): `width` x `height` words, row by row
// from the top, each holding the ink's alpha (0 to 254) in its top byte with the colour bits 0.
struct TextMask {
  std::vector<uint32_t> words;
  int32_t width = 0;
  int32_t height = 0;
};

// The cursor module's screen cursor ids the tools choose among, and the class library's size-all cursor.
namespace BoardCursorIds {
inline constexpr platform::CursorId CURPTON = 1001;
inline constexpr platform::CursorId CURPN = 1009;
inline constexpr platform::CursorId CURPT = 1023;
inline constexpr platform::CursorId CURZOOM = 1029;
inline constexpr platform::CursorId CURMARKER = 1030;
inline constexpr platform::CursorId CURCUT = 1031;
inline constexpr platform::CursorId CURKRERA = 1032;
inline constexpr platform::CursorId CURMARKER1 = 1036;
inline constexpr platform::CursorId CURPOINT = 1045;
inline constexpr platform::CursorId CURHIDE = 1046;
// --- Run-mode pointer ---
inline constexpr platform::CursorId CURPTOFF = 1000;
inline constexpr platform::CursorId CURDROFF = 1002;
inline constexpr platform::CursorId CURLINKDRAG = 1033;
inline constexpr platform::CursorId CURLINKON = 1035;
inline constexpr platform::CursorId CURDEFKR = 1038;
inline constexpr platform::CursorId crSizeAll = -22;
}  // namespace BoardCursorIds

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // --- Board window and screens, as the common helpers use them ---
  // Copies the full and the work-area rectangle of monitor `index` (-1: the one the board window uses)
  // into the outputs given; returns the number of monitors. An index outside them copies nothing.
  virtual int GetMonitorRect(int index, platform::Rect* monitor, platform::Rect* workArea) = 0;
  // `frontWindow`: the window the board window keeps in front.
  virtual platform::WindowId FrontWindow() = 0;
  virtual void SetFrontWindow(platform::WindowId window) = 0;
  // `boardWindowHandle`, `hintWindowHandle`: 0 while there is no such window.
  virtual platform::WindowId BoardWindowHandle() = 0;
  virtual platform::WindowId HintWindowHandle() = 0;
  // The board window (the main form) is disabled / minimised; false without a board window.
  virtual bool IsMainFormDisabled() = 0;
  virtual bool IsMainFormMinimised() = 0;
  // Enables the board window and repaints it.
  virtual void EnableMainForm() = 0;
  // Shows the board window again after the progress window hid; failures are ignored.
  virtual void ShowBoardWindow() = 0;
  // The user's documents folder, without a trailing separator; empty when unknown.
  virtual std::string GetDocumentsFolder() = 0;
  // `TempFolder`: the folder for work files and temporary names, created when missing; empty when it
  // cannot be had.
  virtual std::string TempFolder() = 0;

  // Sets the update-needed flag so that the board window's update pass runs at the next idle tick.
  virtual void RequestBoardUpdate() = 0;
  // Marks the whole board for a full repaint.
  virtual void InvalidateBoard() = 0;
  // The root part the board window shows, or none.
  virtual TObj* DocumentRoot() = 0;
  // Drops every reference the board window keeps to `part` (page -1: all pages).
  virtual void ForgetPart(TObj& part, int32_t page, TObj* sender) = 0;
  // The data folder chosen at start-up.
  virtual std::string DataFolder() = 0;
  // `ProgramFolder`: the folder that holds the program files; empty: the running program's folder.
  virtual std::string ProgramFolder() = 0;
  // `RunBoardUpdateNow`: while a board runs, the board window's update pass at once.
  virtual void RunBoardUpdateNow() = 0;
  // `TMainForRunF::FormResize`: the board window lays itself out again.
  virtual void FormResize() = 0;
  // `TMainForRunF::UpdateViewTransform`: the board window recomputes its view of the document root.
  virtual void UpdateViewTransform() = 0;
  // The synthesise-move flag: after its next repaint the board window feeds a pointer move at the cursor,
  // so that cursor shape and hover follow what changed.
  virtual void SetSynthesiseMove() = 0;
  // --- Rendering (render/) ---
  // The part the board window draws behind `page` of the shown document (shared remote, camera or
  // presentation part), or none.
  virtual TObj* GetPageBackgroundPart(int32_t page) = 0;
  // The board window shows `page` as a transparent desktop page whose background the whiteboard engine
  // holds.
  virtual bool IsDesktopOverlayPage(int32_t page) = 0;

  // --- Shared background (net/Strips.cpp) ---
  // What a serving board sends as the background of its current page.
  struct SharedBackground {
    enum class Kind {
      Wait,     // not now: no board image, or a file dialog covers the board
      None,     // no live background on this page
      Picture,  // `image`, compared with what was sent
      Desktop,  // `image`, the desktop behind the layered window: changed pixels carry alpha bit 0
      Screen,   // the screen under the window, `width` x `height`, captured a strip at a time
    };
    Kind kind = Kind::None;
    TImg* image = nullptr;
    int32_t width = 0, height = 0;
  };
  // Chosen by the current page's display mode: the camera part's picture on camera pages; the desktop
  // behind the layered window on desktop pages (and presentation pages while see-through); none on a
  // page with a captured background.
  virtual SharedBackground SharedBackgroundSource() = 0;
  // Fills `image` (its size kept) with the screen under the board window from window row `top`, opaque;
  // false where the screen cannot be read.
  virtual bool GrabScreenUnderWindow(int32_t top, TImg& image) = 0;
  // `TMainForRunF::BlitToLayeredWindow`: takes the window's own picture out of a capture at window
  // pixel (x, y); nothing while not layered.
  virtual void BlitToLayeredWindow(TImg& image, int32_t x, int32_t y, int32_t mode) = 0;

  // --- Selection frames (render/Frames.h) ---
  // The minimum-alpha mask (an alpha byte only) while the board window is in its layered display, ORed
  // into selected pixels so that they keep taking the pointer; 0 otherwise.
  virtual uint32_t LayeredHitMask() = 0;

  // --- Ink clearing (render/Inkclear.cpp) ---
  // `TMainForRunF::CaptureTransparentBackground`: the board window captures the desktop behind its
  // transparent window into the current page of `container`.
  virtual void CaptureTransparentBackground(TObj& container) = 0;

  // --- Figure parts (parts/Figureobj.h) ---
  // `TMainForRunF::HitTest`: the part the board window finds at the point (x, y) of the shown document
  // root's frame; none when none (or without a board window).
  virtual TObj* HitTest(double x, double y) = 0;

  // --- Pen and paint icons (parts/Penobj.h, parts/Paintobj.h) ---
  // `TCursorDM`'s share icon `index` (32 x 32, opaque), or none when there is no such icon.
  virtual const TImg* ShareIcon(int32_t index) = 0;

  // --- Part references (script/Bindings.cpp) ---
  // `TMainForRunF::PostCommandText`: queues the deferred board command `code` for `part` (none: the
  // board ignores it) with a copy of `text`; the board window carries it out at its next update pass.
  virtual void PostCommandText(int32_t code, TObj* part, const std::string& text) = 0;

  // --- Board settings (Settingsfile.cpp) ---
  // A desktop shortcut named `name` to `target` with `description` (no arguments, folder or icon);
  // false when it cannot be written.
  virtual bool CreateDesktopShortcut(const std::string& target, const std::string& name,
                                     const std::string& description) = 0;
  // `TMainForRunF::ApplyDocumentOptions`: the board window takes its flags from the document header.
  virtual void ApplyDocumentOptions() = 0;
  // The board is a generated file-list board.
  virtual bool IsListBoard() = 0;
  // --- Page list (docfiles/Pageselectform.cpp) ---
  // The board window takes dropped links, texts and pictures (its start-up's drop flag).
  virtual bool AcceptsOleDrops() = 0;
  // --- File-list board entries (parts/Exeobj.cpp) ---
  // `ProgramFile`: the path of the running program file.
  virtual std::string ProgramFile() = 0;
  // --- File-list board (docfiles/Listboard.cpp) ---
  // Sets or clears the board window's file-list-board flag.
  virtual void SetListBoard(bool on) = 0;
  // A desktop link file `path` to `target` with the argument words `arguments` (platform::JoinArguments)
  // and `description`; false when it cannot be written.
  virtual bool CreateShortcutFile(const std::string& path, const std::string& target,
                                  const std::string& arguments, const std::string& description) = 0;
  // --- Whiteboard engine (whiteboard/) ---
  // `TMainForRunF::PostCommand`: queues deferred board command `code` with its data part (none: the
  // board window itself) and parameter; nothing runs at once.
  virtual void PostCommand(int32_t code, TObj* part, int32_t parameter) = 0;
  // `TMainForRunF::PresentLayeredImage`: puts a composed image on the window at `rect` (client pixels); on
  // the layered window its empty pixels turn see-through.
  virtual void PresentLayeredImage(const TImg& image, const TRect& rect) = 0;
  // The board window exists and is shown (not minimised).
  virtual bool IsBoardWindowShown() = 0;
  // The client width and height of the board window.
  virtual std::pair<int32_t, int32_t> ClientSize() = 0;
  // `TMainForRunF::GetBoardRect` and whether the board window uses it (full-screen or monitor placement).
  virtual TRect GetBoardRect() = 0;
  virtual bool UsesBoardArea() = 0;
  // The lowest value a face pixel may have (0x02000000 on a 32-bit display).
  virtual uint32_t MinimumFaceValue() = 0;
  // The current recording time in 1/100 s, negative when not recording.
  virtual int32_t RecordingTime() = 0;
  // The window mode (2 borderless full screen).
  virtual int32_t WindowMode() = 0;
  // The scroll offset of the board window's view.
  virtual std::pair<int32_t, int32_t> ScrollOffset() = 0;
  // The two zoom factors of the board window.
  virtual std::pair<double, double> ZoomFactors() = 0;
  // The display items of tool parts its page rendering set aside, drawn over the ink; none when none.
  virtual const std::vector<DisplayItem>* ToolPartItems() = 0;
  // The board window's camera hold is on and the camera client holds its picture.
  virtual bool CameraHoldActive() = 0;
  // The view-changed flag and the pen-tool flag of the board window.
  virtual void SetViewChanged() = 0;
  virtual void SetPenToolFlag(bool pen) = 0;
  // `TMainForRunF::StartOperationRecording`.
  virtual void StartOperationRecording() = 0;
  // `TMainForRunF::InsertObjectByMode`: places or converts a part by a drop code at client (x, y); the
  // new part or none.
  virtual TObj* InsertObjectByMode(TObj* part, TObj* parent, int32_t code, int32_t x, int32_t y) = 0;
  // Clears the background-removal flags applied to inserted pictures.
  virtual void ClearBackgroundRemoval() = 0;
  // The pointer position in client coordinates.
  virtual std::pair<int32_t, int32_t> CursorClientPos() = 0;
  // `TCursorDM::DrawCursorPicture`: cursor picture n into the image.
  virtual void DrawCursorPicture(int32_t n, TImg& image) = 0;
  // --- Tool-bar hit tests (whiteboard/Krexebar.cpp) ---
  // `TMainForRunF::IsOnSelectedPart`: the client point lies on the run-mode selected part.
  virtual bool IsOnSelectedPart(int32_t x, int32_t y) = 0;
  // --- Run engine ---
  // `TMainForRunF::UpdateCaption`: the window caption follows the board, page and run state.
  virtual void UpdateCaption() = 0;
  // --- Pen mode: release ---
  // `TMainForRunF::PostCommand` for the commands whose parameter is a part (41, 42, 43, 45) or whose data
  // is a number (66, the text word); `part` is the data part.
  virtual void PostCommandToPart(int32_t code, TObj* part, int32_t data, TObj* parameter) = 0;
  // The page-state snapshot is active; `TMainForRunF::RestorePageStates` ends it.
  virtual bool PageStateSnapshotActive() = 0;
  virtual void RestorePageStates() = 0;
  // Clears the pressed-button flags the input pad left.
  virtual void ClearPressedButtonFlags() = 0;
  // Clears the pending insert target and removes the selection.
  virtual void ClearInsertTarget() = 0;
  // `TMainForRunF::DoPanelCommand`: runs panel command 24 or 25 of the part action panel for `part`.
  virtual void DoPanelCommand(TObj& part, int32_t command) = 0;
  // `TMainForRunF::PartAtPoint`: the topmost part whose frame contains the client point, or none.
  virtual TObj* PartAtPoint(int32_t x, int32_t y) = 0;
  // --- Run engine: engine ---
  // `TMainForRunF::ResetInputState`: drops the pointer's pressed and captured state after a failure.
  virtual void ResetInputState() = 0;
  // The run has stopped: the board window ends the board (`TMainForRunF::EndBoard`), unless it stopped
  // the run itself to free its document.
  virtual void CloseDocument() = 0;
  // Sets the operation-recording counter (steps of 10 ms; see `RecordingTime`).
  virtual void SetRecordingTime(int32_t time) = 0;
  // `TMainForRunF::StopOperationRecording`.
  virtual void StopOperationRecording() = 0;
  // The board is shown over a captured picture of the desktop (the layered window);
  // `TMainForRunF::RefreshDesktopBackground` captures the next band of the desktop behind it.
  virtual bool DesktopDisplayMode() = 0;
  virtual void RefreshDesktopBackground() = 0;
  // `TMainForRunF::MouseCheckTimerTimer`: the 200 ms pointer check.
  virtual void MouseCheckTimerTimer() = 0;
  // Repaints every child window of the board window.
  virtual void RepaintChildForms() = 0;
  // The board window is closing.
  virtual bool IsClosing() = 0;
  // The speed the board window shows in its caption; -1 when it shows none.
  virtual double ShownSpeed() = 0;
  virtual void SetShownSpeed(double percent) = 0;
  // The board window's master volume in percent (0 ... 100); -1 when none applies.
  virtual int32_t MasterVolume() = 0;
  // --- Pen mode: press ---
  // The board window's cursors the pointer handlers choose among.
  enum class BoardCursor : int32_t { Default, Eraser, Pen, Hidden, Swipe, PartCopy, CopyDrag };
  virtual BoardCursor CurrentCursor() = 0;
  virtual void SetBoardCursor(BoardCursor cursor) = 0;
  // While pen-tablet input is active: the offsets the tablet adds to pointer positions, and the pen's
  // pressure 0..4096 (-1 when it reports none).
  virtual std::pair<double, double> TabletOffset() = 0;
  virtual int32_t TabletPressure() = 0;
  // `StrokeInProgress`: set at pen and eraser presses; the main loop skips its work while it is set.
  virtual void SetStrokeInProgress(bool on) = 0;
  // The board window registered a drag of 32 px; a part is being dragged out of the board.
  virtual bool DraggedPast32() = 0;
  virtual bool PartDragOutActive() = 0;
  // The current drag-target part, or none; the window shows pages translucent.
  virtual TObj* DragTargetPart() = 0;
  virtual bool TranslucentDisplay() = 0;
  // --- Run engine: events ---
  // `TMainForRunF::StepHostPresentation`: after the running board turned to its next page, the window
  // under a see-through board (a presentation, the desktop) steps with it.
  virtual void StepHostPresentation() = 0;
  // The pointer button is held down over the board window.
  virtual bool PointerButtonHeld() = 0;
  // Since the press the pointer moved 32 pixels or more, or a key was pressed.
  virtual bool PointerMovedSincePress() = 0;
  // The board window has no border and is not maximized.
  virtual bool BorderlessNotMaximized() = 0;
  // --- Document files: opening files ---
  // `TMainForRunF::SwitchDocument` (part, 1): the parentless `part` becomes the board's running document;
  // the board window takes it over (moves it out of `part`).
  virtual void SwitchDocument(std::unique_ptr<TObj>& part) = 0;
  // --- Network: a board received from a peer ---
  // Queues the document switch (command 71) to the parentless `document`, which the queue takes over;
  // the window switches with its size kept.
  virtual void PostSwitchDocument(std::unique_ptr<TObj>& document) = 0;
  // Before the running board gives way to another: saves it or asks as ending the board does; false when
  // the user cancels or the save failed.
  virtual bool OfferSaveBeforeReplace() = 0;
  // --- Board commands: the board window's operations of its display, link and input parts ---
  // Puts the board window into or out of the topmost band without moving or sizing it.
  virtual void SetTopmost(bool topmost) = 0;
  // `TMainForRunF::SetWindowMode`, `TMainForRunF::SetPageDisplayMode`.
  virtual void SetWindowMode(int32_t mode) = 0;
  virtual void SetPageDisplayMode(int32_t mode, bool capture) = 0;
  // `TMainForRunF::CloseOtherForms`.
  virtual void CloseOtherForms() = 0;
  // Cancels the application's hint; shows the help-hint window `THintWinF` in its normal state.
  virtual void CancelHint() = 0;
  virtual void ShowHelpHintWindow() = 0;
  // `TMainForRunF::SuspendHints`: no pop-up hint shows while `suspend` holds (a drop-down list is open).
  virtual void SuspendHints(bool suspend) = 0;
  // The board window's panel-open flag: a pop-up panel of the tool bar or the part panel is shown.
  virtual void SetPanelOpen(bool open) = 0;
  // Detaches the pen-tablet module `TStylusDM` from the board window and attaches it again.
  virtual void DetachStylus() = 0;
  virtual void AttachStylus() = 0;
  // Pops `RunTimePopupMenu` up at the screen point.
  virtual void PopupRunTimeMenu(int32_t x, int32_t y) = 0;
  // The playback program's control bar is in use; its `PlayerPopupMenu` at the screen point.
  virtual bool PlayerControlBarInUse() = 0;
  virtual void PopupPlayerMenu(int32_t x, int32_t y) = 0;
  // The last click point in client coordinates.
  virtual std::pair<int32_t, int32_t> LastClickPoint() = 0;
  // Inserts the part a sibling program handed over under `reference`.
  virtual void PasteSiblingPart(intptr_t reference) = 0;
  // Starts a drag of `part` out of the window; finishes a recorded one at the cursor.
  virtual void StartPartDrag(TObj& part) = 0;
  virtual void FinishPartDrag() = 0;
  // `TMainForRunF::SavePageStates`.
  virtual void SavePageStates() = 0;
  // --- Board view and repaint ---
  // `TMainForRunF::RemoveBackgroundCapture`: with `remove` false, whether `page` of the board root holds
  // a captured-background part (-1: the current page).
  virtual bool RemoveBackgroundCapture(int32_t page, bool remove) = 0;
  // The player's control bar: shown at the bottom of the board window, laid out after a resize, and its
  // part `image.placeRect()` (client pixels) drawn into `image`.
  virtual bool ControlBarShown() = 0;
  virtual void LayoutControlBar() = 0;
  virtual void PaintControlBar(TImg& image) = 0;
  // --- Bar and zoom (whiteboard/Toolbarshow.cpp, whiteboard/Zoom.cpp) ---
  // The tick of the board window's last pointer movement.
  virtual uint32_t LastPointerMoveTick() = 0;
  // The board window is the active window; the settings dialog is shown.
  virtual bool IsBoardWindowActive() = 0;
  virtual bool IsSettingsDialogVisible() = 0;
  // `TMainForRunF::CaptureScreenBehind`: keeps what the screen shows behind the board window.
  virtual void CaptureScreenBehind() = 0;
  // A client point in screen coordinates.
  virtual std::pair<int32_t, int32_t> ClientToScreen(int32_t x, int32_t y) = 0;
  // --- Tool selection and board keys (Toolselect.cpp, Boardkeys.cpp) ---
  // `TMainForRunF::SetLayeredInputCapture`: whether empty board pixels take the pointer in the layered
  // display (false lets clicks there reach the windows below).
  virtual void SetLayeredInputCapture(bool capture) = 0;
  // The board window's cursor as a screen cursor id (`BoardCursorIds` below, or a class-library id).
  virtual platform::CursorId BoardCursorId() = 0;
  virtual void SetBoardCursorId(platform::CursorId cursor) = 0;
  // The tick (`TickCount`) and client point of the board window's last pointer release on the board.
  virtual uint32_t LastReleaseTick() = 0;
  // The tick of the board window's last pointer press on the board (a click's length with the above).
  virtual uint32_t LastPressTick() = 0;
  // `forcedrelease`: the last release was made by the window or a table part took a key since the press;
  // such a release is no click.
  virtual bool ReleaseForced() = 0;
  virtual std::pair<int32_t, int32_t> LastReleasePoint() = 0;
  // `TMainForRunF::IsTransparentPage`: the current page shows see-through in the layered display.
  virtual bool IsTransparentPage() = 0;
  // Moves the system pointer by (dx, dy) screen pixels.
  virtual void MovePointerBy(int32_t dx, int32_t dy) = 0;
  // `TMainForRunF::FormMouseMove` at the cursor's client position with the pointer handlers' last shift
  // state.
  virtual void FeedPointerMoveAtCursor() = 0;
  // The board window takes the focus when it is visible but not active.
  virtual void FocusBoardWindow() = 0;
  // The screen cursor in client pixels when the window under it is the board window.
  virtual std::optional<std::pair<int32_t, int32_t>> CursorOverBoard() = 0;
  // The board window's typing flag: a key press made a text part.
  virtual void SetTypingFlag() = 0;
  // `TMainForRunF::FullScreenMItemClick`: the board window's full-screen switch.
  virtual void FullScreenMItemClick() = 0;
  // --- Document files: saving and the open dialog ---
  // `IsPresentationFile`: a lower-case extension of a presentation file, while this board is not joined
  // to another board's sharing.
  virtual bool IsPresentationFile(const std::string& extension) = 0;
  // The board window was started to edit a part of another board window (an edit link).
  virtual bool IsEditLink() = 0;
  // `TMainForRunF::SendEditLinkResult`: writes the edit-link document to its own file and tells the
  // owner; false when nothing was written.
  virtual bool SendEditLinkResult() = 0;
  // --- Run-mode pointer (run/Pointerstate.cpp, run/Pointerpress.cpp) ---
  // The board window's records of further pen contacts, in list order (`stylusPointers`).
  virtual std::vector<RunPointerState*> StylusPointerRecords() = 0;
  // `TMainForRunF::HitTest` at board-window pixel (x, y): the part there and its handle code in `code` (0
  // when none); with `restrict`, only parts lying below it are tested.
  virtual TObj* PointerHitTest(double x, double y, int32_t& code, TObj* restrict) = 0;
  // `TMainForRunF::FindInputTableAt`: a table with an input layer under window pixel (x, y) outside
  // `part`, or none.
  virtual TObj* FindInputTableAt(TObj* part, double x, double y) = 0;
  // --- The on-board input pad (whiteboard/Inputpad.cpp) ---
  // `TMainForRunF::RenderTextMask`: the mask of one line of UTF-8 text in "ＭＳ ゴシック" at the font
  // height `height` (an empty text is one blank, a negative height gives the fixed 50 x 50 block); never
  // smaller than 1 x 1.
  virtual TextMask RenderTextMask(const std::string& text, int32_t height) = 0;
  // The shift state of the board window's last pointer event.
  virtual ShiftState PointerShiftState() = 0;
  // `TCursorDM::SizingCursor`: the cursor for handle `handle` of `part` seen in `board` (`kind` 0 and 2
  // while hovering); 0 for none.
  virtual platform::CursorId SizingCursor(const TObj& part, const TObj* board, int32_t handle,
                                          int32_t kind) = 0;
  // --- Run engine: keys ---
  // Sets the board window's pointer-moved flag: the current press ends in no click.
  virtual void MarkPointerMoved() = 0;
  // The board window's current shift state: the modifier keys and mouse buttons held.
  virtual ShiftState CurrentShiftState() = 0;
  // --- Document files: dropped files ---
  // Brings the application to the front.
  virtual void BringToFront() = 0;
  // --- Message window (run/Printform.cpp) ---
  // `TMainForRunF::ForwardKeyDown`, `TMainForRunF::ForwardKeyPress`: a key of another window goes to the
  // board window as its own keys would (run-mode keys, pause, full screen); a consumed key becomes 0.
  virtual void ForwardKeyDown(uint16_t& key, ShiftState shift) = 0;
  virtual void ForwardKeyPress(uint16_t& key) = 0;
  // --- Control texts (run/Controltext.cpp) ---
  // `TMainForRunF::CountQueuedCommands`: the queued commands `code` (as its sender numbers it) with
  // this data part (none: the board window) and parameter.
  virtual int32_t CountQueuedCommands(int32_t code, TObj* part, int32_t parameter) = 0;
  // --- Text editor (dialogs/Texteditform.cpp) ---
  // `TMainForRunF::PostCommand` and `CountQueuedCommands` for the commands whose data is a text editor
  // window (14, 15, 16, 69) and whose parameter is a part (none: 0).
  virtual void PostEditorCommand(int32_t code, const void* editor, TObj* part) = 0;
  virtual int32_t CountEditorCommands(int32_t code, const void* editor, TObj* part) = 0;
  // The board window's key-blocking flag (`commandBusy`): busy commands wait in its queue.
  virtual bool CommandBusy() = 0;
  virtual void SetCommandBusy(bool busy) = 0;
  // --- Inserting new parts (whiteboard/Newparts.cpp) ---
  // `TMainForRunF::HideOtherForms` and `TMainForRunF::RestoreOtherForms`: the program's other forms that
  // meet `rect` (all without one) are parked off the screen before a screen grab, and brought back.
  virtual void HideOtherForms(const TRect* rect, bool clear) = 0;
  virtual void RestoreOtherForms(const TRect* rect, bool repaint) = 0;
  // `TMainForRunF::SetLayeredMode`: enters or leaves the layered window.
  virtual void SetLayeredMode(bool on) = 0;
  // --- The scissors' cut over a see-through board (whiteboard/Cutlasso.cpp) ---
  // What the screen shows under the board window's client rectangle `area`, with the program's other
  // forms moved away, into `image` (of the area's size), every alpha 255; false, and `image` untouched,
  // where nothing was captured (no board window, offscreen, the desktop refuses).
  virtual bool CaptureScreenUnderBoard(const TRect& area, TImg& image) = 0;
  // --- Screen recording (media/Recscreen.cpp) ---
  // `TMainForRunF::TaskbarActivated`: the user activated the board window since the flag was cleared.
  virtual bool TaskbarActivated() = 0;
  virtual void SetTaskbarActivated(bool on) = 0;
  // --- Page operations (whiteboard/Pageops.cpp) ---
  // The board window has no border (its border style is none).
  virtual bool BorderStyleNone() = 0;
  // In the transparent display, the layered-window refresh starts again at once with a full repaint.
  virtual void RestartLayeredRefresh() = 0;
  // `TMainForRunF::InsertObjectByMode` at the board window's remembered pointer position, with its
  // capture option bits (bit 0 the background colour made transparent, bit 1 the outside) set first;
  // the part inserted, or none.
  virtual TObj* InsertObjectAtDropPoint(TObj* part, TObj* parent, int32_t code, int32_t captureOptions) = 0;
  // --- Board context menu (whiteboard/Krpopupmenu.cpp) ---
  // `TMainForRunF::PostCommand` whose parameter is a pointer (a menu item, a part or the engine), with its
  // data part (none: the board window itself).
  virtual void PostPointerCommand(int32_t code, TObj* part, const void* parameter) = 0;
  // The board window's pop-up hint level (0 no hints) and `TMainForRunF::SetHintLevel`.
  virtual int32_t HintLevel() = 0;
  virtual void SetHintLevel(int32_t level) = 0;
  // --- Settings dialog (dialogs/Krexedialog.cpp) ---
  // `TMainForRunF::SetTextSize`: the tool windows' text size in points.
  virtual void SetToolTextSize(int32_t size) = 0;
  // `TMainForRunF::FitWindowToPage`: the board window fits itself to the new board size.
  virtual void FitWindowToBoard() = 0;
  // `TMainForRunF::PrintMItemClick`: the board window's print item.
  virtual void PrintMItemClick() = 0;
  // --- Clipboard (whiteboard/Clipboard.cpp) ---
  // The board window's id in clipboard signatures and on the link: a random number from 1 to 2^31 - 1
  // drawn when the window was made; 0 without a window.
  virtual uint32_t ClipWindowId() = 0;
  // `TMainForRunF::FetchClipObject`: the clip object of the board window whose id is `id`, which that
  // window keeps (another process's is read over the link and kept until the next fetch); none for an
  // id of no live board window.
  virtual TObj* FetchClipObject(uint32_t id) = 0;
  // The board window keeps `part` as its clip object (`clipObject`) and frees the one before.
  virtual void SetClipObject(std::unique_ptr<TObj>& part) = 0;
  // --- Sibling-product link (shell/Siblinglink.cpp) ---
  // The board window remembers the part path and the file it handed to an edit process it started:
  // only that process's notices about them are applied.
  virtual void RecordEditLink(const std::string& partPath, const std::string& file) = 0;
  // --- Board command dialog (dialogs/Krdialog.cpp) ---
  // `TMainForRunF::OpenDataFolder`: the data folder opened by the desktop.
  virtual void OpenDataFolder() = 0;
  // --- Cameras (media/Captureimage.cpp) ---
  // The page-background camera part the board window keeps, or none.
  virtual TObj* PageBackgroundCamera() = 0;
  // The board window keeps `part` as its page-background camera and frees the one before; none frees it.
  virtual void SetPageBackgroundCamera(std::unique_ptr<TObj>& part) = 0;
  // --- Settings dialog (dialogs/Krexedialog.cpp) ---
  // The board window's pen-tablet module; none before pen input is present.
  virtual TStylusDM* StylusModule() = 0;
};

// Without a board window: the monitors of the user-interface host (the primary one for -1) and a
// remembered `frontWindow`.
class NullShellServices : public ShellServices {
 public:
  // --- Bar and zoom ---
  // Without a window that tracks its pointer, it counts as just moved: the cursor never hides by itself.
  uint32_t LastPointerMoveTick() override { return TickCount(); }
  bool IsBoardWindowActive() override { return false; }
  bool IsSettingsDialogVisible() override { return false; }
  void CaptureScreenBehind() override {}
  std::pair<int32_t, int32_t> ClientToScreen(int32_t x, int32_t y) override { return {x, y}; }
  int GetMonitorRect(int index, platform::Rect* monitor, platform::Rect* workArea) override {
    const auto monitors = platform::Ui().Monitors();
    const int count = static_cast<int>(monitors.size());
    if (index == -1) index = 0;
    if (index >= 0 && index < count) {
      if (monitor) *monitor = monitors[index].bounds;
      if (workArea) *workArea = monitors[index].workArea;
    }
    return count;
  }
  platform::WindowId FrontWindow() override { return frontWindow_; }
  void SetFrontWindow(platform::WindowId window) override { frontWindow_ = window; }
  platform::WindowId BoardWindowHandle() override { return 0; }
  platform::WindowId HintWindowHandle() override { return 0; }
  bool IsMainFormDisabled() override { return false; }
  bool IsMainFormMinimised() override { return false; }
  void EnableMainForm() override {}
  void ShowBoardWindow() override {}
  std::string GetDocumentsFolder() override { return {}; }
  // The program's own subfolder once start-up prepared it; before that the per-user folder.
  std::string TempFolder() override { return platform::TempFolderInUse(); }
  void RequestBoardUpdate() override { ModeFlags().UpdateNeeded = true; }
  void InvalidateBoard() override {}
  TObj* DocumentRoot() override { return nullptr; }
  void ForgetPart(TObj&, int32_t, TObj*) override {}
  std::string DataFolder() override { return {}; }
  // --- Board settings (Settingsfile.cpp) ---
  bool CreateDesktopShortcut(const std::string&, const std::string&, const std::string&) override {
    return false;
  }
  void ApplyDocumentOptions() override {}
  bool IsListBoard() override { return false; }
  // --- Page list ---
  bool AcceptsOleDrops() override { return false; }
  // --- File-list board entries ---
  std::string ProgramFile() override { return {}; }
  // --- File-list board: no window to switch, no shortcut written ---
  void SetListBoard(bool) override {}
  bool CreateShortcutFile(const std::string&, const std::string&, const std::string&,
                          const std::string&) override {
    return false;
  }
  std::string ProgramFolder() override { return {}; }
  void RunBoardUpdateNow() override {}
  void FormResize() override {}
  void UpdateViewTransform() override {}
  void SetSynthesiseMove() override {}
  TObj* GetPageBackgroundPart(int32_t) override { return nullptr; }
  bool IsDesktopOverlayPage(int32_t) override { return false; }
  // --- Shared background: none ---
  SharedBackground SharedBackgroundSource() override { return {}; }
  bool GrabScreenUnderWindow(int32_t, TImg&) override { return false; }
  void BlitToLayeredWindow(TImg&, int32_t, int32_t, int32_t) override {}
  uint32_t LayeredHitMask() override { return 0; }
  // --- Ink clearing ---
  void CaptureTransparentBackground(TObj&) override {}
  TObj* HitTest(double, double) override { return nullptr; }
  // Pen and paint icons.
  const TImg* ShareIcon(int32_t) override { return nullptr; }
  // Part references: without a board window no command runs.
  void PostCommandText(int32_t, TObj*, const std::string&) override {}
  // --- Whiteboard engine: without a board window nothing is shown or posted ---
  void PostCommand(int32_t, TObj*, int32_t) override {}
  void PresentLayeredImage(const TImg&, const TRect&) override {}
  bool IsBoardWindowShown() override { return false; }
  std::pair<int32_t, int32_t> ClientSize() override { return {0, 0}; }
  TRect GetBoardRect() override { return {}; }
  bool UsesBoardArea() override { return false; }
  uint32_t MinimumFaceValue() override { return 0x02000000; }
  int32_t RecordingTime() override { return -1; }
  int32_t WindowMode() override { return 0; }
  std::pair<int32_t, int32_t> ScrollOffset() override { return {0, 0}; }
  std::pair<double, double> ZoomFactors() override { return {1.0, 1.0}; }
  const std::vector<DisplayItem>* ToolPartItems() override { return nullptr; }
  bool CameraHoldActive() override { return false; }
  void SetViewChanged() override {}
  void SetPenToolFlag(bool) override {}
  void StartOperationRecording() override {}
  TObj* InsertObjectByMode(TObj*, TObj*, int32_t, int32_t, int32_t) override { return nullptr; }
  void ClearBackgroundRemoval() override {}
  std::pair<int32_t, int32_t> CursorClientPos() override { return {0, 0}; }
  void DrawCursorPicture(int32_t, TImg&) override {}
  // --- Tool-bar hit tests: no selected part without a board window ---
  bool IsOnSelectedPart(int32_t, int32_t) override { return false; }
  // --- Run engine ---
  void UpdateCaption() override {}
  // --- Pen mode: release ---
  void PostCommandToPart(int32_t, TObj*, int32_t, TObj*) override {}
  bool PageStateSnapshotActive() override { return false; }
  void RestorePageStates() override {}
  void ClearPressedButtonFlags() override {}
  void ClearInsertTarget() override {}
  void DoPanelCommand(TObj&, int32_t) override {}
  TObj* PartAtPoint(int32_t, int32_t) override { return nullptr; }
  // --- Run engine: engine ---
  void ResetInputState() override {}
  void CloseDocument() override {}
  void SetRecordingTime(int32_t) override {}
  void StopOperationRecording() override {}
  bool DesktopDisplayMode() override { return false; }
  void RefreshDesktopBackground() override {}
  void MouseCheckTimerTimer() override {}
  void RepaintChildForms() override {}
  bool IsClosing() override { return false; }
  double ShownSpeed() override { return -1; }
  int32_t MasterVolume() override { return -1; }
  void SetShownSpeed(double) override {}
  // --- Pen mode: press (no board window: no tablet, no drags) ---
  BoardCursor CurrentCursor() override { return cursor_; }
  void SetBoardCursor(BoardCursor cursor) override { cursor_ = cursor; }
  std::pair<double, double> TabletOffset() override { return {0, 0}; }
  int32_t TabletPressure() override { return -1; }
  void SetStrokeInProgress(bool) override {}
  bool DraggedPast32() override { return false; }
  bool PartDragOutActive() override { return false; }
  TObj* DragTargetPart() override { return nullptr; }
  bool TranslucentDisplay() override { return false; }
  // --- Run engine: events ---
  void StepHostPresentation() override {}
  bool PointerButtonHeld() override { return false; }
  bool PointerMovedSincePress() override { return false; }
  bool BorderlessNotMaximized() override { return false; }
  // --- Document files: without a board window the part stays with the caller ---
  void SwitchDocument(std::unique_ptr<TObj>&) override {}
  void PostSwitchDocument(std::unique_ptr<TObj>&) override {}
  bool OfferSaveBeforeReplace() override { return true; }
  // --- Board commands: until the display, link and input parts are built nothing changes ---
  void SetTopmost(bool) override {}
  void SetWindowMode(int32_t) override {}
  void SetPageDisplayMode(int32_t, bool) override {}
  void CloseOtherForms() override {}
  void CancelHint() override {}
  void ShowHelpHintWindow() override {}
  void SuspendHints(bool) override {}
  void SetPanelOpen(bool) override {}
  void DetachStylus() override {}
  void AttachStylus() override {}
  void PopupRunTimeMenu(int32_t, int32_t) override {}
  bool PlayerControlBarInUse() override { return false; }
  void PopupPlayerMenu(int32_t, int32_t) override {}
  std::pair<int32_t, int32_t> LastClickPoint() override { return {0, 0}; }
  void PasteSiblingPart(intptr_t) override {}
  void StartPartDrag(TObj&) override {}
  void FinishPartDrag() override {}
  void SavePageStates() override {}
  // --- Board view and repaint: no captured backgrounds and no control bar until they are built ---
  bool RemoveBackgroundCapture(int32_t, bool) override { return false; }
  bool ControlBarShown() override { return false; }
  void LayoutControlBar() override {}
  void PaintControlBar(TImg&) override {}
  // --- Tool selection and board keys: no layered display, no pointer, the cursor remembered ---
  void SetLayeredInputCapture(bool) override {}
  platform::CursorId BoardCursorId() override { return cursorId_; }
  void SetBoardCursorId(platform::CursorId cursor) override { cursorId_ = cursor; }
  uint32_t LastReleaseTick() override { return 0; }
  uint32_t LastPressTick() override { return 0; }
  bool ReleaseForced() override { return false; }
  std::pair<int32_t, int32_t> LastReleasePoint() override { return {0, 0}; }
  bool IsTransparentPage() override { return false; }
  void MovePointerBy(int32_t, int32_t) override {}
  void FeedPointerMoveAtCursor() override {}
  void FocusBoardWindow() override {}
  std::optional<std::pair<int32_t, int32_t>> CursorOverBoard() override { return std::nullopt; }
  void SetTypingFlag() override {}
  void FullScreenMItemClick() override {}
  bool IsPresentationFile(const std::string&) override { return false; }
  bool IsEditLink() override { return false; }
  bool SendEditLinkResult() override { return false; }
  // --- Run-mode pointer: no board window, no contacts, nothing under the pointer ---
  std::vector<RunPointerState*> StylusPointerRecords() override { return {}; }
  TObj* PointerHitTest(double, double, int32_t& code, TObj*) override {
    code = 0;
    return nullptr;
  }
  TObj* FindInputTableAt(TObj*, double, double) override { return nullptr; }
  // --- The on-board input pad: without a board window labels have no ink ---
  TextMask RenderTextMask(const std::string&, int32_t) override { return {{0}, 1, 1}; }
  ShiftState PointerShiftState() override { return 0; }
  platform::CursorId SizingCursor(const TObj&, const TObj*, int32_t, int32_t) override { return 0; }
  // --- Run engine: keys: no board window, no press, no keys held ---
  void MarkPointerMoved() override {}
  ShiftState CurrentShiftState() override { return 0; }
  // --- Document files: dropped files ---
  void BringToFront() override {}
  // --- Message window: no board window takes the keys ---
  void ForwardKeyDown(uint16_t&, ShiftState) override {}
  void ForwardKeyPress(uint16_t&) override {}
  // --- Control texts: no board window, nothing queued ---
  int32_t CountQueuedCommands(int32_t, TObj*, int32_t) override { return 0; }
  // --- Text editor: no board window, no queue ---
  void PostEditorCommand(int32_t, const void*, TObj*) override {}
  int32_t CountEditorCommands(int32_t, const void*, TObj*) override { return 0; }
  bool CommandBusy() override { return false; }
  void SetCommandBusy(bool) override {}
  // --- Inserting new parts: no other forms to park, no layered window ---
  void HideOtherForms(const TRect*, bool) override {}
  void RestoreOtherForms(const TRect*, bool) override {}
  void SetLayeredMode(bool) override {}
  // --- The scissors' cut: no board window, no screen to read ---
  bool CaptureScreenUnderBoard(const TRect&, TImg&) override { return false; }
  // --- Screen recording: no board window to activate ---
  bool TaskbarActivated() override { return false; }
  void SetTaskbarActivated(bool) override {}
  // --- Page operations: no board window, no transparent display ---
  bool BorderStyleNone() override { return false; }
  void RestartLayeredRefresh() override {}
  TObj* InsertObjectAtDropPoint(TObj*, TObj*, int32_t, int32_t) override { return nullptr; }
  // --- Board context menu: no board window, nothing posted, no hints ---
  void PostPointerCommand(int32_t, TObj*, const void*) override {}
  int32_t HintLevel() override { return 0; }
  void SetHintLevel(int32_t) override {}
  // --- Settings dialog: no board window to take the text size or to fit ---
  void SetToolTextSize(int32_t) override {}
  void FitWindowToBoard() override {}
  void PrintMItemClick() override {}
  // --- Clipboard: no window signs a copy or keeps its clip object (the copy's caller frees it) ---
  uint32_t ClipWindowId() override { return 0; }
  TObj* FetchClipObject(uint32_t) override { return nullptr; }
  void RecordEditLink(const std::string&, const std::string&) override {}
  void SetClipObject(std::unique_ptr<TObj>&) override {}

 private:
  platform::WindowId frontWindow_ = 0;
  BoardCursor cursor_ = BoardCursor::Default;
  platform::CursorId cursorId_ = 0;
  // --- Board command dialog: without the board window no folder opens ---
  void OpenDataFolder() override {}
  // --- Cameras: no board window keeps a page-background camera (the part stays with the caller) ---
  TObj* PageBackgroundCamera() override { return nullptr; }
  void SetPageBackgroundCamera(std::unique_ptr<TObj>&) override {}
  // --- Settings dialog: no board window, no pen-tablet module ---
  TStylusDM* StylusModule() override { return nullptr; }
};

using ShellSlot = platform::ServiceSlot<ShellServices, NullShellServices>;

inline ShellServices& ShellService() { return ShellSlot::Get(); }

}  // namespace quillory
