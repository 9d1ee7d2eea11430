// `TMainForRunF`, the board window: it shows the running board through the whiteboard engine, runs the
// deferred board commands and the repaint in its update pass, keeps its caption current and watches the
// pointer from the run engine's loop. While it exists it answers the board-window operations of
// `ShellServices`.
//
// Units: Mainforrun.cpp (creation, Qt events, pointer routing), Updatepass.cpp (update pass and
// application handlers), Pointerwatch.cpp (the 200 ms pointer watch), Caption.cpp (caption, title and
// run-time menu states), Boardview.cpp (display list and dirty rectangles), Repaint.cpp (view transform,
// repaint, paint and resize), Commandqueue.cpp (posting), Runcommand.cpp (the executor),
// Displaymodes.cpp (monitors, the window rectangle and the window modes), Siblinglink.cpp (the link with
// other programs of the family), Partdrag.cpp (dragging parts out), Presentation.cpp (the presentation
// link), Runtimemenu.cpp (the pop-up menus' items), Windowguards.cpp (position,
// session end, text size, file dialogs), Slideshow.cpp (the slide show's page-state snapshot),
// Hintwindow.cpp and Hintwinf.cpp (the pop-up hint and the help-hint window).
#pragma once

#include <QImage>
#include <QMargins>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "core/Procutil.h"
#include "core/Rect.h"
#include "platform/Keys.h"
#include "platform/Shellopen.h"
#include "platform/Uihost.h"
#include "platform/qt/Linklistener.h"
#include "render/Services.h"
#include "shell/Boardview.h"
#include "shell/Commandqueue.h"
#include "shell/Services.h"
#include "shell/Stylus.h"

class QAction;
class QMenu;
class QDrag;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace quillory {

class TDropSource;
class TImg;
class TKRExeDM;
class TMainForRunF;
class TMyHintWindow;
class THintWinF;
struct RunPointerGrab;
struct WindowPos;
class ShellServices;
struct RunPointerState;
enum class DragTarget;

namespace platform {
struct Rect;
}

class TMainForRunF : public QWidget {
 public:
  // A hidden window without a document; installs the board window's services until it is destroyed.
  TMainForRunF();
  ~TMainForRunF() override;
  TMainForRunF(const TMainForRunF&) = delete;
  TMainForRunF& operator=(const TMainForRunF&) = delete;

  // --- The document ---
  // The window takes `root` as the document it edits, runs and shows; answers it.
  TObj* SetRootDocument(std::unique_ptr<TObj> root);
  // Ends the document's run and frees it; the engine and the window hold no pointer to it afterwards.
  void FreeRootDocument();
  // --- Document switch (Switchdocument.cpp) ---
  // The parentless `document` becomes the running document: the run stops, the engine binds it and the
  // board runs it as after start-up; the old document is freed. With `resetWindow` a bordered window
  // goes back to its start rectangle.
  void SwitchDocument(std::unique_ptr<TObj> document, bool resetWindow);
  // Before the running board gives way to another: saves it, or asks as ending the board does; false
  // when the user cancels or the save failed.
  bool OfferSaveBeforeReplace();

  // --- Update pass and application handlers (Updatepass.cpp) ---
  // Runs queued commands or repaints what changed; defers while a repaint, a resize or a run step is busy.
  void UpdatePass();
  // While a board runs, the update pass at once.
  void RunBoardUpdateNow();
  // Sets the caption-refresh flag; a file-list board rebuilds its list page.
  void InvalidateBoard();
  void AppDeactivated();
  void AppActivated();
  void AppMinimised();
  void AppRestored();
  void FormDeactivate();
  void FormActivate() {}
  // The print menu item: posts the print command for the board root.
  void PrintMItemClick();
  // The data folder opened by the desktop; a failure is shown.
  void OpenDataFolder();
  // After a failure in input handling, a command or the run loop: the pointer, pump and repaint guards
  // back to idle.
  void ResetInputState();

  // --- Pointer watch (Pointerwatch.cpp) ---
  // Run from the run engine's loop at most every 200 ms while a board runs.
  void MouseCheckTimerTimer();

  // --- Caption (Caption.cpp) ---
  // Sets the window title and the application title to the texts below, each only when it differs;
  // nothing while there is no board root or the part whose pages are shown has none. A file-list board
  // first has the list page of the root's current page built.
  void UpdateCaption();
  // The caption text and application title the current state asks for; the caption is empty without a
  // board root.
  std::string CaptionText() const;
  std::string ApplicationTitleText() const;
  // Sets the item states of the run-time pop-up menu before it opens.
  void RunTimePopupMenuPopup();
  // The run-time pop-up menu, a child of the window that sets its item states as it opens; its eight
  // items carry their names as object names.
  QMenu* CreateRunTimePopupMenu();
  QMenu* const RunTimePopupMenu = CreateRunTimePopupMenu();

  // --- View and dirty-region redraw (Boardview.cpp, Repaint.cpp) ---
  void UpdateViewTransform();
  void BeginRedrawPass();
  int32_t MarkPartTree(TObj* part, bool changed, int32_t position);
  int32_t RegisterDisplayItem(TObj* part, bool changed, int32_t position);
  // Adds the active part's last frame to the dirty list when a dirty rectangle meets it.
  void ApplyActiveFrameRule();
  void FlushDirtyRects();
  void ClearChangeFlags();
  // Repaints one client rectangle at once. Virtual so that tests and benchmarks can see the areas a pass
  // repaints without painting them.
  virtual void RepaintRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void AddPendingPaintRect(const TRect& rect);
  // A window paint request for `clip` (client pixels; empty: the whole client area).
  void FormPaint(const TRect& clip);
  // Records the client size, tells the engine and repaints everything at the next pass.
  void FormResize();
  // Drops every reference to `part` and its subtree.
  void ForgetPart(TObj* part, TObj* other, int32_t code);
  BoardRedrawState& Redraw() { return redraw_; }
  // The display items of the tool parts shown, which the repaint leaves to the whiteboard engine to draw
  // over the ink; valid until the next call.
  const std::vector<DisplayItem>& ToolPartItems();
  // --- View, repaint, paint and resize (Repaint.cpp) ---
  // The captured desktop picture a translucent board shows through a zoomed desktop page; set by the
  // display modes.
  std::unique_ptr<TImg> BackgroundImage;
  // The page-background camera part, outside the document; drawn behind camera pages.
  std::unique_ptr<TObj> BackgroundCamera;

  // --- Deferred command queue (Commandqueue.cpp, Runcommand.cpp) ---
  TEventData* PostCommand(void* data, intptr_t param, BoardCommand code);
  TEventData* PostCommandText(void* data, intptr_t param, const std::string& text, BoardCommand code);
  int32_t CountQueuedCommands(void* data, intptr_t param, BoardCommand code) const;
  // Runs one command; called only by the update pass.
  void RunCommand(TEventData& item);
  CommandQueue& Commands() { return commandQueue_; }

  // --- Command-line switches (Switches.cpp) ---
  // Applies the switches of the process command line to this window, the run engine and `root` (none:
  // no document is changed); `startPage` receives the number of the last "/R" (the caller sets -2
  // first). A password given with "/P" goes into CommandLinePassword and leaves the process command
  // line and argument memory, so a later call keeps it. Runs before the whiteboard engine binds `root`:
  // the page list and the shuffle move ink streams behind the engine's caches.
  void ApplyCommandLineSwitches(TObj* root, int32_t& startPage);
  // The document password given with "/P"; a single TAB, which no stored password equals, without one.
  std::string CommandLinePassword = "\t";

  // --- Life cycle (Formcreate.cpp) ---
  // The set-up the window's creation runs once: fields, program folder, temporary folder, start timer.
  void FormCreate();
  // Closes what the window tracks and frees what it owns, the document last but for its tool windows.
  void FormDestroy();
  // The full-screen command: asks the board command dialog for full screen (bordered window) or the
  // normal window (borderless) and posts the mode changes it requested.
  void FullScreenMItemClick();
  // Ends the application's message loop; the start-up's refusals and the end of the program use it.
  virtual void TerminateApplication();
  // The colour depth of the window's screen in bits per pixel.
  virtual int32_t ScreenDepth() const;
  bool ApplicationEnded = false;
  // Set whenever the user brings the program back (the task bar, a click); a screen recording ends on it.
  bool TaskbarActivated = false;
  // The running program's path; the start-up compares the document with it.
  std::string ProgramFile;
  // Enabled by the first creation in the process; the start-up runs on its third tick.
  QTimer StartTimer;

  // --- Sibling-product link (Siblinglink.cpp) ---
  // In an edit-link process: writes the document to its own file (".bhn" as a container, ".jpeg" or
  // ".jpg" as a JPEG parts file, nothing for any other) and tells the owner window when it lives and
  // takes drops; false when nothing was written.
  bool SendEditLinkResult();
  // The clip object of the board window whose id is `id`: this window's own `clipObject`, or the one a
  // live peer saved for it, kept in `fetchedClipObject` until the next fetch; none otherwise.
  TObj* FetchClipObject(uint32_t id);
  // A random window id from 1 to 2^31 - 1: the window's name on the link and in its copies' signatures.
  static uint32_t DrawClipWindowId();
  // Takes the window mutex under a fresh id and serves the link there; without a mutex the id stays
  // for the clipboard alone. Ends both again.
  void StartSiblingLink();
  void StopSiblingLink();
  // A request of a peer: the answer, or none for a message this window does not serve.
  std::optional<uint32_t> OnLinkRequest(const platform::LinkRequest& request);
  // `TMainForRunF::BringAppToFront`: the window restored and raised.
  void BringAppToFront();
  // The work behind a drop query (empty text), a handed-over part's file or an edit-link notice.
  uint32_t AcceptDroppedObject(const std::string& text);
  // `TMainForRunF::PasteSentPart` (command 12): the handed-over `draggedPart` lands at the cursor.
  void PasteSentPart(intptr_t window);
  // Hands `part` to the peer `target`; true when it took it.
  bool SendPartToWindow(uint32_t target, TObj& part);
  // The saved document of a notice replaces the part it names, centre and scale kept.
  void ApplyEditLinkResult(const std::string& text);
  // Asks every other board window of this user to minimise: the borderless ones do.
  virtual void MinimizeOtherBoards();
  // Remembers the part path and file handed to an edit process this window started; only their
  // notices are applied.
  void RecordEditLink(const std::string& partPath, const std::string& file);
  // The detached copy of the part last copied to the clipboard, which a paste of the copy's signed
  // picture offers again; freed with the window.
  std::unique_ptr<TObj> clipObject;
  std::unique_ptr<TObj> fetchedClipObject;
  // A part a peer handed over, owned here while `draggedPart` refers to it until command 12 ran.
  std::unique_ptr<TObj> sentPart;
  uint32_t ClipWindowId = DrawClipWindowId();
  std::string lastNoticeText;
  std::vector<std::pair<std::string, std::string>> editLinks;

  // --- Presentation link (Presentation.cpp) ---
  // Opens a presentation file in the office suite's slide show, kept as state 1; a message names a file
  // that could not be shown. Closes the one before.
  void OpenPresentation(const std::string& path);
  // Ends the viewer this window started; state 0.
  void ClosePresentation();
  // The window under the board: the largest other program's window by the scoring of the presentation
  // search (`presentationOnly`: presentation windows only); searched twice; 0 when none.
  platform::WindowId FindHostWindow(bool presentationOnly);
  // After the board root turned to its next page in a run: steps the window under a see-through board.
  void StepHostPresentation();
  // A window of the viewer this window started.
  bool IsStartedViewerWindow(const platform::DesktopWindow& window) const;
  // `window` is still among the desktop's windows.
  static bool IsLiveDesktopWindow(platform::WindowId window);
  // Brings `host` to the front, presses Page Down into it and takes the front back.
  void StepHostWindow(platform::WindowId host);
  platform::WindowId PresentationWindow = 0;
  std::string associatedViewer;
  std::optional<platform::StartedProgram> presentationProcess;

  // --- Start-up sequence (Startsequence.cpp) ---
  // One tick of `StartTimer`: nothing while the whiteboard engine is missing, the start-up on the third.
  void StartTimerTimer();
  // The whole start-up: chooses and opens the document, decides the mode flags, applies switches,
  // settings and options, asks for the password, places and shows the window and starts the run.
  void RunStartup();
  // Copies the document's option words into the fields below; nothing without a document.
  void ApplyDocumentOptions();
  // What the drop target hands over: a web link, a file-group name or title, a picture (kind 2) or plain
  // text (Oledrop.cpp).
  void OnOleDrop(const std::string& link, const std::string& fileGroup, std::unique_ptr<TImg> graphic,
                 int32_t kind, const std::string& text);
  std::string DocumentsFolder;
  int32_t EditLinkWindow = 0;
  bool NewBoardFromPanel = false;
  uint32_t OptionWordA = 0, OptionWordB = 0;
  bool PasswordRequired = false;
  bool AcceptFiles = false;
  bool RefuseDroppedFiles = false;
  bool StayOnTop = false;
  bool PresentationShown = false;
  bool ConfirmExit = false;
  // The board settings' flags the document's options override: the error display and the page keys.
  bool ShowRunErrors = false;
  bool PageKeysA = false, PageKeysB = false;
  int32_t FrameStyle = 0;
  int8_t HintLevel = 0;
  // `TMainForRunF::SetHintLevel`: the pop-up hint level here, in the engine and in the document's options.
  void SetHintLevel(int32_t level);
  // --- Hint windows (Hintwindow.cpp, Hintwinf.cpp) ---
  // `TMainForRunF::SuspendHints`: while `suspend` holds no pop-up hint of the program shows.
  void SuspendHints(bool suspend);
  // Closes the pop-up hint; shows the help-hint window in its normal state (not in the player).
  void CancelHint();
  void ShowHelpHintWindow();
  // The window's own hints show; `SetHintLevel` turns them off with level 0.
  bool ShowHint = true;
  // The pop-up hint window, and the help-hint window "ヒント" (none in the player); made at creation.
  std::unique_ptr<TMyHintWindow> HintWindow;
  std::unique_ptr<THintWinF> HintWinF;
  int32_t DisplayBitsPerPixel = 32;
  int32_t HitAlphaLow = 1, HitAlphaHigh = 2;
  uint32_t HitPixelLow = 0x01000000, HitPixelHigh = 0x02000000;
  // The drop target's last drop: the file-group name or title.
  std::string DropSourceName;

  // --- Board-window fields other Parts own; set by start-up and the display modes ---
  // The document root being edited and run, owned by the window, and the root shown (the same after
  // start-up); none before start-up and after the end of a board.
  TObj* RootDocument = nullptr;
  TObj* ShownDocument = nullptr;
  std::string EditLinkName;
  bool FastDrawingOption = false;
  int32_t Volume = 100;
  int32_t Speed = 100;
  bool BoardClosing = false;
  bool ListBoard = false;
  bool LayeredBoard = false;
  int32_t PresentationState = 0;
  bool hostStepping = false;
  // Set while a pop-up panel is shown: the presentation link and background captures hold off.
  bool PanelOpen = false;
  int32_t MonitorIndex = 0;
  int32_t WindowMode = -1;
  // 2 until the board is shown: nothing is painted.
  int32_t PaintState = 2;
  TRect BoardRect;
  // Set while the update pass runs queued commands.
  bool runningCommands = false;
  // Set by `InvalidateBoard` and view changes; the pointer watch rebuilds the caption.
  bool captionRefresh = false;
  // A press on a layered board that let it through: remembered until the next release.
  bool pressRemembered = false;
  int32_t pressX = -1, pressY = -1;
  int32_t hintAnchorX = -1000, hintAnchorY = 0;
  bool displayChanged = false;
  // --- See-through boards: the layered window and the desktop behind it (Layered.cpp, Desktopcapture.cpp) ---
  // Puts the composed image (its first pixel at the rectangle's top-left corner) on the window: into the
  // shown pixels, or on the layered window into its picture, whose empty pixels turn see-through.
  void PresentLayeredImage(const TImg& image, const TRect& rect);
  // Enters or leaves the layered window: frameless, on top, translucent, on the chosen monitor. Without
  // editing tools (the player, run-only boards) only the key colour is see-through.
  void SetLayeredMode(bool on);
  // Empty layered pixels catch the pointer (on) or let clicks through to the desktop (off).
  void SetLayeredInputCapture(bool on);
  // Takes the window's own picture out of a screen capture taken at window pixel (x, y); mode 1 keeps
  // the board's alpha, mode 0 makes the capture opaque. Nothing while hidden or not layered.
  void BlitToLayeredWindow(TImg& image, int32_t x, int32_t y, int32_t mode) const;
  // Captures desktop band `band` (-1 the whole window) behind the window into `BackgroundImage`, parking
  // the program's other forms first when asked; true when a background pixel changed. False and nothing
  // captured while not layered, zoomed (for a band) or when the desktop cannot be read.
  bool CaptureScreenBehind(int32_t band, bool park);
  // Run-loop tick while layered: captures the next band once interval / 8 passed.
  void RefreshDesktopBackground();
  // Freezes the see-through background of `page` (-1, -2: the current one) into a "$TrImage" picture part
  // at the back of the container's page (none: the board root); one per page.
  void CaptureTransparentBackground(int32_t page, TObj* container);
  // Whether `page` (< 0: the current one) of the board root holds a captured background; with `remove`
  // such parts are taken off the page instead (and false is answered).
  bool RemoveBackgroundCapture(int32_t page, bool remove);
  // Empties the board root's picture of its current page and repaints the board.
  void ClearPagePicture();
  // The part drawn behind `page`: while joined the serving board's background; else the camera part on
  // camera pages, the presentation part on presentation pages, none otherwise.
  TObj* GetPageBackgroundPart(int32_t page) const;
  // The live background a serving board sends for its current page (see `ShellServices`).
  ShellServices::SharedBackground SharedBackgroundSource();
  // The current page is see-through now; `page` (< 0: the current one) is a desktop page of the
  // layered full-screen window.
  bool IsTransparentPage() const;
  bool IsDesktopOverlayPage(int32_t page);
  // Parks the program's other forms meeting `rect` (none: all) off screen, with `clear` also showing
  // nothing of the board there; brings them back. Only while layered.
  void HideOtherForms(const TRect* rect, bool clear);
  void RestoreOtherForms(const TRect* rect, bool repaint);
  // `TMainForRunF::SetPageDisplayMode`: the current page shows opaque (0), over the desktop (1), over the
  // presentation (2) or over the camera (3); with `capture` the present background is frozen first.
  void SetPageDisplayMode(int32_t mode, bool capture);
  // Display mode of the page last examined.
  int32_t PageDisplayMode = 0;
  // The premultiplied picture of the whole layered window; null while not layered.
  QImage LayeredBitmap;
  // Empty layered pixels carry the hit colour and so catch the pointer (else clicks there pass through).
  bool LayeredCapture = true;
  // The window's input region as last pushed: where its pixels take the pointer.
  QRegion LayeredInputRegionShown;
  // Next desktop band to capture: -1 a full capture is due, -2 suspended on a page with a captured
  // background, else 0 to 7; and the tick of the last refresh.
  int32_t RefreshBand = -1;
  uint32_t RefreshTick = 0;
  // The part drawn behind presentation pages; none until a presentation runs. Camera pages show
  // `BackgroundCamera`.
  TObj* PresentationPart = nullptr;
  // Whether a paint now shows the board: it is shown, and composed pixels have reached every pixel of the
  // window since the window took its size, or, on a layered board, its layered picture has been pushed.
  bool ShowsComposedBoard() const {
    return PaintState == 0 && ((LayeredBoard && layeredPushed_) || (presented_ && unpresented_.isEmpty()));
  }
  // --- Update pass and pointer watch ---
  // The pointer routing moves the window with the pointer while this is set.
  bool windowDrag = false;
  // The pen-tablet module, or none.
  std::unique_ptr<TStylusDM> StylusDM;

  // --- Display modes (Displaymodes.cpp) ---
  // The monitor for full screen and window placement: the board settings' monitor (1-based, 0
  // automatic) when the system has it, else the first; by the window's or the pointer's place only when
  // that index is not enumerated.
  int32_t ChooseMonitor() const;
  // The first enumerated monitor with the largest overlap with `rect` (screen pixels); 0 when none meets it.
  int32_t MonitorOfLargestOverlap(const TRect& rect) const;
  // The board area in window coordinates: the client area, or borderless the work area of the monitor
  // `MonitorIndex`.
  TRect GetBoardRect() const;
  // The sizeable window's frame rectangle on the chosen monitor (`MonitorIndex` := it): the engine's saved
  // rectangle while its title strip is on the work area, else the board root's size fitted and centred
  // there. Stored as the engine's saved rectangle.
  TRect ComputeStartWindowRect();
  // Sizes the window around the shown document's page, centred on the chosen monitor's work area;
  // borderless, the window takes that work area.
  void FitWindowToPage();
  // 0 sizeable, 4 sizeable and on top, 7 the default rectangle (a second 7 returns to the rectangle before
  // the first, the mode counting as 0), 2 borderless over the chosen monitor. The player's window keeps
  // its mode.
  void SetWindowMode(int32_t mode);
  // Puts the window into the stay-on-top band without moving or sizing it.
  void KeepOnTop();
  // Puts the window into the topmost band, or out of it, without moving, sizing or hiding it.
  void SetTopmost(bool topmost);
  // A borderless window that is not minimised stays on top and closes the program's other shown and
  // enabled forms, the help-hint window aside, which stays above it.
  void CloseOtherForms();
  // The window's frame rectangle on the screen; moving and sizing the window by it.
  TRect WindowBounds() const;
  void SetWindowBounds(const TRect& bounds);
  // Window size minus client size (dx, dy); 0 while the frame is not known. A window framed before and
  // given its border back counts the frame it had until the window manager frames it again.
  std::pair<int32_t, int32_t> FrameSizes() const;
  // Where a second mode-7 reset returns the window to.
  TRect RestoreRect;
  // --- Closing, end of a board and temporary files (Closing.cpp) ---
  // Fills the palette table and prepares this process's temporary folder (`TempFolder`), once per process.
  void PrepareTempFolder();
  // The close question: whether the window may close now.
  bool FormCloseQuery();
  enum class CloseAction { None, Free };
  // The close handler: asks the run to stop and answers whether the window goes (only once `ExitMode` is
  // 2; otherwise `EndBoard` closes it again when the run has stopped).
  CloseAction FormClose();
  // For a close that must not ask.
  void PrepareExit();
  // The exit menu item.
  void Exit1Click();
  // A request from outside to end the program (a termination signal): every modal window is refused,
  // and as soon as nothing waits for the user, no operation holds the message pump (a save lets
  // waiting messages run only under its lock) and the start-up is over, the board is kept as a session end that cannot ask keeps it (`KeepBoardUnasked`) and closes as
  // the exit item closes it, without questions. A board already closing is not saved again; a save that
  // fails does not hold the program. The standard error names the file that took the unsaved work, or
  // says that it could be saved nowhere, and the program then ends with status 1.
  void RequestTermination();
  // The end of a board, once its run has stopped: the next board of a file-list board in this window, or
  // the real end.
  void EndBoard();
  // Set while the window frees its own document: that run's stop is no end of the board.
  bool FreeingDocument() const { return freeingDocument_; }
  std::array<uint32_t, 256> PaletteTable{};

  // --- Pointer input routing (Pointerrouting.cpp) ---
  // The published handlers; other code calls them to feed events (client pixels). A press whose shift
  // set holds `ssDouble` is the double-click press.
  void FormMouseDown(MouseSender sender, MouseButton button, ShiftState shift, int32_t x, int32_t y);
  void FormMouseMove(MouseSender sender, ShiftState shift, int32_t x, int32_t y);
  void FormMouseUp(MouseSender sender, MouseButton button, ShiftState shift, int32_t x, int32_t y);
  // Ends a left press whose release never came.
  void FinishPendingPress();
  // A move of the pen contact that drives the pointer.
  void FeedPenMove(int32_t x, int32_t y);
  // Every further pen contact that is down is released where it was last (with `cancel`, its press is
  // undone); then all are dropped.
  void ReleaseStylusPointers(bool cancel = false);
  // Applies the Shift axis lock to a point.
  void ConstrainToAxis(int32_t& x, int32_t& y);
  // Further pen contacts: their stylus ids and their run-engine pointer records, in the same order.
  std::vector<int32_t> stylusIds;
  std::vector<RunPointerState*> stylusPointers;
  // One wheel step down (away from the user) or up at client point (x, y); `handled` set when used.
  void FormMouseWheelDown(ShiftState shift, int32_t x, int32_t y, bool& handled);
  void FormMouseWheelUp(ShiftState shift, int32_t x, int32_t y, bool& handled);
  void FormMouseEnter();
  void FormMouseLeave();
  // The pointer state. Points are client pixels, ticks `TickCount` values.
  ShiftState lastShift = 0;    // of the window's own last mouse event; fed-in events take it
  bool foreignInput = false;   // a fed-in event came while active: the window's own are dropped
  bool pendingPress = false;   // a left press of the window's own waits for its release
  bool deferredPress = false;  // a double-click press waits to be replayed as a single press
  int32_t axisState = 0;       // 0 none, 1 Shift press waiting for a direction, 2 horizontal, 3 vertical
  int32_t axisLock = 0;        // the applied lock, 2 or 3
  int32_t axisOriginX = 0, axisOriginY = 0;
  int32_t pressPointX = 0, pressPointY = 0, moveX = 0, moveY = 0, releaseX = 0, releaseY = 0;
  uint32_t pressTick = 0, moveTick = 0, releaseTick = 0;
  bool releaseSeen = false;
  // Since the press the window made the release itself, or a table part took a key: the release is no
  // click.
  bool forcedRelease = false;
  int32_t heldButtons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  bool moved = false;       // a held pointer went 32 pixels or more from the press point
  TObj* pressedPart = nullptr;
  int32_t pressedCode = 0;  // handle code of `pressedPart`
  TObj* hoverPart = nullptr;
  bool pointerActivity = false;  // real pointer input came since the last synthetic move
  bool windowMoved = false;
  int32_t dragWindowLeft = 0, dragWindowTop = 0, dragScreenX = 0, dragScreenY = 0;
  bool dragOutPending = false;
  TObj* draggedPart = nullptr;  // the part dragged out of the window (a reference only)
  QWidget* dragSourceForm = nullptr;
  bool oleDragActive = false;
  bool returnedToActive = false;
  // --- Drag and drop of parts (Partdrag.cpp) ---
  // `TMainForRunF::StartOleDrag` (command 56): drags `part` out of the window; true when a drag took place.
  bool StartPartDrag(TObj& part);
  // The drag itself: ends by a cancel, by a release over a window of this program (command 13 posted,
  // `draggedPart` kept) or by another program taking the parts file. False without a data folder.
  bool DoPartDragOut(TObj& part);
  // `TMainForRunF::EndPartDrag` (command 13): drops the part, then clears the drag's fields.
  void FinishPartDrag();
  // Where the dragged part goes: the board, the page list, a peer board window, or the board again.
  void DropDraggedPart();
  // A part drag of this window may end on the board.
  bool FormDragOver() const;
  // Hands `draggedPart` to the pending-drop handling at the cursor; clears the drag's fields.
  void FormDragDrop();
  // The peer board window a drag of this window was released over, as it told over the link; 0 none.
  uint32_t partDragTarget = 0;
  // Set when this window itself saw the release of its own part drag.
  bool partDragReleasedHere = false;
  // After a part drag that left the left button down (cancelled), the board window takes the mouse
  // capture for that button's release (`pointerTakenBack` until then).
  void TakePointerBackAfterDrag();
  bool pointerTakenBack = false;
  // Tells the drop source of the part drag under way where the pointer is and shows the cursor it asks
  // for; nothing between drags.
  void PartDragFeedback(bool noEffect, DragTarget target, int32_t x, int32_t y);
  // The drop source and the drag of the part drag under way; none between drags.
  std::shared_ptr<TDropSource> partDragSource;
  QDrag* partDrag = nullptr;
  // A slide show holds a snapshot of the page state: clicks turn pages.
  bool SlideShowActive = false;

  // --- Window commands: the pop-up menus and their items (Runtimemenu.cpp) ---
  // Opens the run-time menu / the player's menu at screen point (x, y) and returns; the items act when
  // chosen. The player's menu is a child of the window that sets its item states as it opens.
  void PopupRunTimeMenu(int32_t x, int32_t y);
  void PopupPlayerMenu(int32_t x, int32_t y);
  QMenu* CreatePlayerPopupMenu();
  QMenu* const PlayerPopupMenu = CreatePlayerPopupMenu();
  void PlayerPopupMenuPopup();
  // The closing conversation, as the window's close button starts it.
  void ExitMItemClick();
  // Translucency (opacity 192/255) on and off; the window keeps or gets a frame.
  void DispTrMItemClick();
  // The window's frame off and on, the client size kept.
  void DispBoarderMItemClick();
  void KRP_PauseMItemClick();
  // Player: playback repeats endlessly or once. Nothing in the full program.
  void KRP_RepMItemClick();
  // Player: the volume or speed step of `item` (a volume or speed item of either menu), clamped.
  // Nothing in the full program.
  void KRP_PopupMItmeClick(const QObject* item);
  // Sets the player's `Volume` (0 mutes); the MIDI player takes its levels again at it.
  void SetPlayerVolume(int32_t volume);
  // The 100 %, zoom-in or zoom-out step of `item` at the pointer; nothing for any other sender.
  void KRP_ZoomMItemClick(const QObject* item);
  void VersionMItemClick();
  // Queues the video save (command 60); only the player acts on it.
  void SaveAVIFileMItemClick();

  // --- Window guards: position, session end, text size, file dialogs (Windowguards.cpp) ---
  // The position guard on a move or resize to `pos` from the bounds `before`: the size stays between
  // the form's minimum and the desktop, a bordered normal window of a running board with editing tools
  // leaves `before` as the engine's saved window rectangle, and a borderless window gets SWP_NOZORDER
  // while one of the program's own borderless panels or the hint window is active.
  void WindowPosChanging(WindowPos& pos, const TRect& before);
  // The end of the desktop session: the board is kept as its auto-save mode says (modes 1 and 2 save,
  // 3 does not; 0 asks when `mayAsk`, else as `KeepBoardUnasked`), then the run stops and the board
  // ends. False, with the board left running, when the user cancelled or a save failed.
  bool QueryEndSession(bool mayAsk);
  // Keeps the board of an end that cannot ask, when it has unsaved changes: where its auto-save mode
  // saves without a question (modes 1 and 2 with a last saved name, for a board whose save writes its
  // own file) it is saved there; where the mode would ask (mode 0, mode 2 without a last saved name, a
  // board whose save asks for a name) it is saved under a new dated name, never over its own file; mode
  // 3 keeps nothing. A save of its own file that fails falls back to the dated name. Nothing is saved
  // for the player, a board without editing tools or a board without unsaved changes. False when the
  // work could be saved nowhere; `savedTo` gets the file the work went into (empty when none).
  bool KeepBoardUnasked(std::string* savedTo = nullptr);
  // `TextSize` := `size`, or 15 below 9; the message window's and the help-hint window's text take it.
  void SetTextSize(int32_t size);
  // The text size of the tool windows in pixels, also the pop-up hints' font height.
  int32_t TextSize = 15;
  // A file dialog of the program opens / closes: it becomes the tracked modal window, and the one
  // before comes back.
  void FileOpenDialogShow(platform::WindowId dialog);
  void DialogClose();
  // The modal window open over the board (a form shown through `ShowModalTracked` or a file dialog);
  // 0 when none. `PreviousModalWindow`: the one an open file dialog replaced.
  platform::WindowId TrackedModalWindow = 0;
  platform::WindowId PreviousModalWindow = 0;
  // The window takes no input: it is disabled, or a modal window of the program blocks it.
  bool DisabledOrBlocked() const;
  // Shows the window again and brings it to the front, after the progress window or a step aside.
  void ShowAgain();

  // --- Slide show (Slideshow.cpp) ---
  // `TMainForRunF::SavePageStates` (command 73): takes a snapshot of the page times and the tool bar,
  // ending a held one first, and starts the slide show as the board settings' slide-show word says.
  void SavePageStates();
  // `TMainForRunF::RestorePageStates`: puts the snapshot back (pages deleted since are skipped) and
  // returns to the window; nothing without a snapshot.
  void RestorePageStates();
  // (page ID, duration in ms) pairs of the board root's pages while a snapshot with fixed times is held.
  std::vector<int32_t> SavedPageTimes;
  int32_t SavedToolbarMode = 0;

  // --- Operation recording (Recording.cpp) ---
  // `TMainForRunF::StartOperationRecording`: the count starts at 0, the ink is saved and the edit hub's
  // recording session starts; the record button shows its recording face.
  void StartOperationRecording();
  // `TMainForRunF::StopOperationRecording`: the session ends (its panel and dialogs run inside), the
  // count returns to -1 and the record button to its idle face.
  void StopOperationRecording();
  // `RecordingTime`: -1 while no operation recording runs, else its 10 ms steps, counted by the run loop.
  int32_t RecordingTime = -1;

  // --- Board hit tests (Hittest.cpp) ---
  // The part under board point (x, y) and its handle code (0 nothing, 1 body, 2..9 corners and edges,
  // 10 a table's input cell, 12 + n connector n); with `restrict`, only parts lying below it are tested.
  TObj* HitTest(double x, double y, int32_t& code, TObj* restrict = nullptr);
  // The part under the point inside the run engine's active part, or none.
  TObj* FindPartAt(double x, double y);
  TObj* FindInputTableAt(TObj* part, double x, double y);
  TObj* FindVisiblePartAt(double x, double y, bool textOnly);
  // Whether client point (x, y) lies on the active part (margin 24).
  bool IsOnSelectedPart(int32_t x, int32_t y);
  // The working list the hit tests walk: the display list with the items of parts changed since the last
  // repaint brought up to date (fresh transforms, their children listed anew). The window's own list is
  // never reordered; `FreeTemporaryItems` drops the working list and the items made for it.
  void ExpandChangedItems();
  void FreeTemporaryItems();

  // --- Keyboard routing (Keyrouting.cpp) ---
  // Key sources: the window's own keys (target: the board root), keys forwarded by another window, and
  // keys forwarded with the forward flag.
  static constexpr int32_t kKeySourceWindow = 0, kKeySourceForwarded = 3, kKeySourceForwardFlag = 4;
  // The published key handlers: a character, a key going down and a key going up. A key set to 0 was
  // consumed. Nothing happens while no board runs or the command queue drains (`commandBusy`).
  void FormKeyPress(uint16_t& key);
  void FormKeyDown(uint16_t& key, ShiftState shift);
  void FormKeyUp(uint16_t& key, ShiftState shift);
  // The shift set typing reads: that of the key event being routed, which X11 took when the key went
  // down; the keyboard asked later may have let go of Ctrl already. Without one, the last input event's.
  ShiftState TypingShiftState() const;
  // Keys another window of the program hands on (source 3, or 4 with `forward`).
  void ForwardKeyPress(QObject* sender, uint16_t& key, bool forward);
  void ForwardKeyDown(QObject* sender, uint16_t& key, bool forward, ShiftState shift);
  // The routing rules: the run engine, the whiteboard engine and the window's own key commands.
  void RouteKeyPress(QObject* sender, uint16_t& key, int32_t source);
  void RouteKeyDown(QObject* sender, uint16_t& key, ShiftState shift, int32_t source);
  void RouteKeyUp(QObject* sender, uint16_t& key, ShiftState shift, int32_t source);
  // A pen-tablet button: 1 clears the page's ink, 3 toggles pen and eraser, 5 the next pen, 7 and 9
  // turn the page back and forward; the pointer feedback is refreshed after each of these.
  void TabletButtonHook(int32_t code);

  // --- Pen mode: the pointer as the engine's handlers take it ---
  // While a tablet event is routed: the tablet's offsets from the whole pixel and its pressure 0..4096.
  std::pair<double, double> TabletOffset() const {
    return StylusDM ? std::pair{StylusDM->fracX, StylusDM->fracY} : std::pair{0.0, 0.0};
  }
  int32_t TabletPressure() const { return StylusDM ? StylusDM->pressure : -1; }
  // --- Pen tablets (Pentablet.cpp) ---
  // The first paint makes the pen-tablet module, switches its stylus side on and opens WinTab when
  // preferred.
  void EnsureStylusModule();
  void SetStrokeInProgress(bool on) { strokeInProgress_ = on; }
  bool StrokeInProgress() const { return strokeInProgress_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // The position guard (Windowguards.cpp).
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // --- Pointer input routing (Pointerrouting.cpp) ---
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Drops (Oledrop.cpp): local files are a shell drop, anything else one OLE drop item.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // The hit tests the pointer routing makes; tests place parts under points through these.
  virtual TObj* PointerHitTest(double x, double y, int32_t& code) { return HitTest(x, y, code); }
  virtual TObj* PointerPartAt(double x, double y) { return FindPartAt(x, y); }
  void tabletEvent(QTabletEvent* event) override;
  // Touch points, the touch cancel, a lost grab and WinTab's packets.
  bool event(QEvent* event) override;
  // --- Keyboard routing (Keyrouting.cpp) ---
  // A Qt key press is the key-down, then its characters; a release is the key-up.
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Tab and Shift+Tab are board keys while no control of the window has the focus.
  bool focusNextPrevChild(bool next) override;
  // --- Update pass and pointer watch ---
  // Minimise, restore and the window's own deactivation.
  void changeEvent(QEvent* event) override;
  // Runs one queued command for the update pass (`RunCommand`).
  virtual void RunQueuedCommand(TEventData& item) { RunCommand(item); }
  // A new pen-tablet module after a display change.
  virtual std::unique_ptr<TStylusDM> CreateStylusModule() { return std::make_unique<TStylusDM>(this); }

 private:
  std::unique_ptr<TObj> rootDocument_;
  BoardRedrawState redraw_;
  std::vector<DisplayItem> toolPartItems_;
  CommandQueue commandQueue_;
  // The commands the start left queued: their batch belongs to opening the board, so what they change is
  // cleared from the undo journal once they ran.
  size_t startCommands_ = 0;
  // The pixels on screen, client-sized, and the bitmap view onto them that paints draw from.
  std::unique_ptr<TImg> presented_;
  QImage presentedView_;
  // The pixels of `presented_` that no composed image has reached yet.
  QRegion unpresented_;
  // A composed picture has reached the layered window.
  bool layeredPushed_ = false;
  std::unique_ptr<ShellServices> services_;
  ShellServices* previousServices_ = nullptr;
  // --- Sibling-product link (Siblinglink.cpp) ---
  std::unique_ptr<WindowMutex> windowMutex_;
  std::unique_ptr<platform::LinkListener> link_;

  // --- View, repaint, paint and resize (Repaint.cpp) ---
  // Display changes reported by Qt's screens set `displayChanged`.
  void WatchScreens();
  // Set while `RepaintRect` runs: a repaint asked for meanwhile waits in the pending paint rectangle.
  bool repainting_ = false;

  // --- Display modes (Displaymodes.cpp) ---
  void SetSizeableWindowMode(int32_t mode);
  // The sizeable window of `mode` (0, 4 or 7) at its rectangle, with the frame as it reads now.
  void PlaceForSizeableMode(int32_t mode);
  // The frame round the client as `FrameSizes` counts it.
  QMargins FrameMargins() const;
  mutable QMargins lastFrame_;  // as the window was last framed with its border
  void SetFullScreenWindowMode(int32_t pageMode);
  void PrepareDisplayModePage(int32_t mode);
  void SetWindowFlagsShown(Qt::WindowFlags flags, bool on);
  // --- See-through boards (Layered.cpp, Desktopcapture.cpp) ---
  void EnterLayeredWindow();
  // Copies the composed image into the shown pixels, clipped to the client area, and repaints that area.
  void PresentOnCanvas(const TImg& image, const TRect& rect);
  void SetTranslucent(bool on);
  void LeaveLayeredWindow();
  // Shows the layered picture and hands its input region to the desktop.
  void PushLayeredBitmap();
  // Moves the program's other visible forms meeting `rect` (none: all) 20000 pixels to the left; true
  // when any moved. `UnparkOtherForms` brings back every parked one.
  bool ParkOtherForms(const TRect* rect);
  void UnparkOtherForms();
  // The board is seen through the view of a zoom.
  bool ViewZoomed() const;
  // Empty pixels of the see-through board let clicks through to the desktop (arrow tool, not magnified).
  bool ClicksPassThrough() const;
  // The pointer watch's click-through and task-bar steps (Pointerwatch.cpp).
  void WatchClickThrough(TKRExeDM& engine);
  void KeepAboveTaskBar(const TKRExeDM& engine);
  // --- Window commands and guards (Runtimemenu.cpp, Windowguards.cpp) ---
  // A frame on the window: fixed when the document's frame option is 1, else sizeable.
  void SetBorderStyle();
  // Applies the position guard to the window as it now stands; `GuardWindowPosition` runs from the move
  // and resize events, `WatchSession` and `WatchFileDialogs` from the constructor.
  void GuardWindowPosition();
  void WatchSession();
  void WatchFileDialogs();
  bool guardingPosition_ = false;
  std::unique_ptr<QObject> fileDialogWatch_;
  // Saves the board under a new dated name in the day's folder of the auto-save folder, which becomes its
  // file. A name that another user holds is passed by for the next numbered one, and where the folder
  // has none left or the save fails there, the board goes into the user's own data folder. False, with
  // its file name as it was, when every save failed.
  bool SaveUnderDatedName();
  // Saves the board as `name`, which becomes its file when the save wrote a file of this user's own
  // there; false, with its file name as it was, otherwise.
  bool SaveAsOwnFile(const std::string& name);
  // A board that an end saves or asks about: the full program's document with its editing tools.
  bool BoardToKeep() const;

  // --- Closing, end of a board and temporary files (Closing.cpp) ---
  bool freeingDocument_ = false;
  // Set while the start-up runs; it lets waiting messages run, but the board is not there to close yet.
  bool startingUp_ = false;
  // Runs while a requested termination waits for the moment it can close the board.
  QTimer terminationTimer_;
  void TerminationTimerTimer();
  bool ReadyToTerminate() const;
  // The requested termination's save and close; once, however many requests reach it.
  void Terminate();
  bool terminating_ = false;
  // The termination's save of the board (`KeepBoardUnasked`), told on the standard error; a save that
  // found no place sets the exit status 1.
  void ReportKeptBoard();

  // --- Pointer input routing (Pointerrouting.cpp) ---
  enum class PointerKind { Press, Move, Release };
  // The handlers' common first steps; false when the event goes no further. Fed-in events get the last
  // shift state in `shift`.
  bool PointerPreamble(PointerKind kind, MouseSender sender, MouseButton button, ShiftState& shift, int32_t x,
                       int32_t y);
  // A held-back left press comes now, unseen by the pen-tablet filter.
  void ReplayPress(MouseSender sender, ShiftState shift, int32_t x, int32_t y);
  // False when the engine took the press for good.
  bool PressToWhiteboard(TKRExeDM& engine, MouseButton button, int32_t x, int32_t y);
  void PressToRunEngine(TKRExeDM* engine, MouseButton button, ShiftState shift, int32_t x, int32_t y);
  // True when the move ends there.
  bool PartDragMove(TKRExeDM& engine, int32_t x, int32_t y);
  bool MoveToWhiteboard(TKRExeDM& engine, MouseSender sender, int32_t x, int32_t y);
  void MoveToRunEngine(TKRExeDM* engine, int32_t x, int32_t y);
  bool DragOutWanted(TKRExeDM* engine, const RunPointerGrab& grab, int32_t x, int32_t y);
  void DragOut(TKRExeDM* engine, const RunPointerGrab& grab, int32_t x, int32_t y);
  bool ReleaseToWhiteboard(TKRExeDM& engine, MouseSender sender, int32_t x, int32_t y, TObj* foundInside);
  void ReleaseToRunEngine(TKRExeDM* engine, MouseButton button, int32_t x, int32_t y, TObj* foundInside,
                          bool windowWasMoved);
  void ClickChangesActivePart(TKRExeDM* engine, TObj* clicked, TObj* active);
  void SlideShowRelease(TKRExeDM* engine, MouseButton button);
  void ShowFeedbackForActive(TKRExeDM& engine);
  bool ToolbarButtonHeld(const TKRExeDM& engine) const;
  static bool EraserDragSelects(const TKRExeDM& engine);
  bool InDocument(const TObj* part) const;
  void RaisePartInfoWindow();
  void WheelStep(bool up, int32_t x, int32_t y, bool& handled);
  void StartWindowDrag();
  // Places the dragged window by the cursor's offset from the press once it moved 5 pixels.
  void FollowWindowDrag(int32_t x, int32_t y);
  // x and y from 1 to below the client size; within 1 pixel of the client edge or outside.
  bool InClient(int32_t x, int32_t y) const;
  bool NearClientEdge(int32_t x, int32_t y) const;
  bool Borderless() const;
  // Another window of the program lies under client point (x, y).
  bool OtherWindowAt(int32_t x, int32_t y) const;
  void SetPointerCursor(int32_t cursor);
  void SetPointerHint(const std::string& text);
  bool replaying_ = false;
  int32_t wheelRest_ = 0;  // wheel angle not yet a whole step
  // --- Keyboard routing (Keyrouting.cpp) ---
  bool HasFocusedVisibleControl() const;
  // The shift set of the key event being routed, while one is.
  std::optional<ShiftState> routedKeyShift_;
  // Ctrl with an arrow key: the volume and speed steps.
  void StepVolumeAndSpeed(uint16_t key, ShiftState shift);
  // Tab: the run's active part moves through the parts of a page.
  void StepActivePart(TObj& target, bool backward);
  // After a tablet button the pointer's cursor and hint are asked for again.
  void RefreshPointerFeedback();
  // --- Board hit tests (Hittest.cpp) ---
  // Display items in hit-test order (back to front) while a test runs, and those made for it.
  std::vector<BoardDisplayItem*> hitItems_;
  std::vector<std::unique_ptr<BoardDisplayItem>> hitTemporaries_;
  int32_t hitDepth_ = 0;
  // The (2r) x (2r) patch the pixel test draws into, kept for the next test.
  std::unique_ptr<TImg> hitPatch_;

  // --- Pen mode: press ---
  bool strokeInProgress_ = false;

  // --- Deferred command queue: the executor's steps (Runcommand.cpp, Runcommandsteps.cpp) ---
  // `part` is the board root or lies below it: a part deleted after its command was posted is not.
  bool InBoard(const void* part) const;
  // An execution part's recorded frames become the pages of a picture part in its place
  // (shell/Execpicture.cpp); one undo step gives the execution part back.
  void ExecPartToImage(TObj& part);
  void RunContextMenu(intptr_t listBoardItem);
  void RunExit();
  // Saves under the last saved name, built from the date when there is none; false when it failed.
  bool SaveUnderLastName();
  // The board closes: the run engine is asked to stop, and the stopped run ends the board.
  void StopBoard();
  void RunCut(BoardCommand code, intptr_t variant);
  void RunToolbarButton(intptr_t id);
  void RunSelectPart(TObj* part, intptr_t packedPoint);
  void RunRecompile(TObj* part);
  // The playback program's own steps; true for a code it runs as the full program does.
  bool RunPlayerCommand(const TEventData& item);
};

// --- Window commands (Runtimemenu.cpp) ---
// The item named `name` of one of the window's menus; the item must exist.
QAction& MenuAction(QMenu& menu, const char* name);

// --- Closing, end of a board and temporary files (Closing.cpp) ---
// The mail folder's name in the data folder.
inline constexpr char kMailFolderName[] = "メール送信用";

// --- Display modes (Displaymodes.cpp) ---
// Monitors beyond this many are not counted.
constexpr int32_t kMaxMonitors = 32;
// The left edge of a board window parked off the screen.
constexpr int32_t kParkedLeft = -15000;

// Copies the rectangle and the work area of monitor `index` (-1: `window.ChooseMonitor()`) into the
// outputs given; the monitor copied is the one holding the table entry's top-left corner (the nearest
// without one). Returns the number of monitors counted.
int32_t GetMonitorRect(const TMainForRunF& window, int32_t index, platform::Rect* monitor,
                       platform::Rect* workArea);

// `IsPresentationFile`: `extension` (lower case, with its point) is one of a presentation program's,
// and this board is not joined to another board's sharing.
bool IsPresentationFile(const std::string& extension);

// What the sizeable window's rectangle is computed from.
struct StartWindowInput {
  TRect workArea;                           // of the chosen monitor
  int32_t frameWidth = 0, frameHeight = 0;  // window size minus client size
  TRect saved;                              // the engine's saved window rectangle, empty for none
  int32_t boardWidth = 0, boardHeight = 0;
  bool widen = false;  // with editing tools: at least 640 wide, then at least 480 high
};
// The saved rectangle while its title strip meets the work area; else the board's size (widened when
// asked) shrunk until window and frame fit the work area, centred there.
TRect StartWindowRect(const StartWindowInput& in);

}  // namespace quillory
