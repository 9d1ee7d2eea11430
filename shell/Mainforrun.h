// `TMainForRunF`, the board window: it shows the running board through the whiteboard engine, runs the
// deferred board commands and the repaint in its update pass, keeps its caption current and watches the
// pointer from the run engine's loop. While it exists it answers the board-window operations of
// `ShellServices`.
//
// Units: Mainforrun.cpp (creation, Qt events, pointer routing), Updatepass.cpp (update pass and
// application handlers), Pointerwatch.cpp (the 200 ms pointer watch), Caption.cpp (caption, title and
// run-time menu states), Boardview.cpp (display list and dirty rectangles), Repaint.cpp (view transform,
// repaint, paint and resize), Commandqueue.cpp (posting), Runcommand.cpp (the executor),
// Displaymodes.cpp (monitors, the window rectangle and the window modes).
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "core/Rect.h"
#include "platform/Keys.h"
#include "shell/Boardview.h"
#include "shell/Commandqueue.h"

class QMenu;

namespace quillory {

class TImg;
class TMainForRunF;
class ShellServices;
struct RunPointerState;

// Who fed a pointer event to the handlers: none (a move the repaint synthesises), the window itself
// (its own mouse events), the pen-tablet module or the run engine.
enum class MouseSender { None, Window, Stylus, RunEngine };
enum class MouseButton { Left, Right, Middle };
namespace platform {
struct Rect;
}

// --- Update pass and pointer watch ---
// `TStylusDM`, the pen-tablet module, as far as the board window's handlers drive it. Until pen-tablet
// input is built the window makes none, and these do nothing.
class TStylusDM {
 public:
  virtual ~TStylusDM() = default;
  virtual void SetRealTimeStylus(bool) {}
  virtual void RestartCalibration() {}
  virtual void OnAppActivate() {}
  virtual void OnAppDeactivate() {}
  // The pointer routing's calls. The filters see the window's own mouse events first and answer true
  // when the event is to be dropped because the pen drives the pointer.
  virtual bool OnSystemMouseDown(MouseButton, ShiftState, int32_t, int32_t) { return false; }
  virtual bool OnSystemMouseMove(ShiftState, int32_t, int32_t) { return false; }
  virtual bool OnSystemMouseUp(MouseButton, ShiftState, int32_t, int32_t) { return false; }
  // The pointer entered (`Attach`) or left (`Detach`) the board window.
  virtual void Attach(TMainForRunF&) {}
  virtual void Detach() {}
  // The Shift axis lock fixed one axis: the remembered coordinates of that axis are stale.
  virtual void ClearRememberedX() {}
  virtual void ClearRememberedY() {}
};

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
  // --- View, repaint, paint and resize (Repaint.cpp) ---
  // The captured desktop picture a translucent board shows through a zoomed desktop page; set by the
  // display modes.
  std::unique_ptr<TImg> BackgroundImage;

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
  // Asks every other borderless board window of the system to minimise. The link between board
  // windows is not built yet: it asks none.
  virtual void MinimizeOtherBoards() {}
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
  // The running program's path; the start-up compares the document with it.
  std::string ProgramFile;
  // Enabled by the first creation in the process; the start-up runs on its third tick.
  QTimer StartTimer;

  // --- Start-up sequence (Startsequence.cpp) ---
  // One tick of `StartTimer`: nothing while the whiteboard engine is missing, the start-up on the third.
  void StartTimerTimer();
  // The whole start-up: chooses and opens the document, decides the mode flags, applies switches,
  // settings and options, asks for the password, places and shows the window and starts the run.
  void RunStartup();
  // Copies the document's option words into the fields below; nothing without a document.
  void ApplyDocumentOptions();
  // What the drop target hands over: a web link, a file-group name, a graphic (kind 2) or plain text.
  void OnOleDrop(const std::string& link, const std::string& fileGroup, std::unique_ptr<TObj> graphic,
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
  int32_t DisplayBitsPerPixel = 32;
  int32_t HitAlphaLow = 1, HitAlphaHigh = 2;
  uint32_t HitPixelLow = 0x01000000, HitPixelHigh = 0x02000000;
  // Files waiting for the insertion command the start-up posts.
  std::vector<std::string> PendingOpenFiles;
  // The drop target's last drop: the file-group name, and the graphic its one drop-list entry stands for.
  std::string DropSourceName;
  std::unique_ptr<TObj> DroppedGraphic;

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
  // Copies the composed image (its first pixel at the rectangle's top-left corner) into the shown
  // pixels, clipped to the client area, and repaints that area.
  void PresentImage(const TImg& image, const TRect& rect);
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
  // The window's frame rectangle on the screen; moving and sizing the window by it.
  TRect WindowBounds() const;
  void SetWindowBounds(const TRect& bounds);
  // Window size minus client size (dx, dy); 0 while the frame is not known.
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
  // Applies the Shift axis lock to a point.
  void ConstrainToAxis(int32_t& x, int32_t& y);
  // Further pen contacts: their stylus ids and their run-engine pointer records, in the same order.
  std::vector<int32_t> stylusIds;
  std::vector<RunPointerState*> stylusPointers;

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

  // --- Pen mode: the pointer as the engine's handlers take it ---
  // While a tablet event is routed: the tablet's offsets from the whole pixel and its pressure 0..4096.
  std::pair<double, double> TabletOffset() const { return tabletOffset_; }
  int32_t TabletPressure() const { return tabletPressure_; }
  void SetStrokeInProgress(bool on) { strokeInProgress_ = on; }
  bool StrokeInProgress() const { return strokeInProgress_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  // --- Update pass and pointer watch ---
  // Minimise, restore and the window's own deactivation.
  void changeEvent(QEvent* event) override;
  // Runs one queued command for the update pass (`RunCommand`).
  virtual void RunQueuedCommand(TEventData& item) { RunCommand(item); }
  // A new pen-tablet module after a display change.
  virtual std::unique_ptr<TStylusDM> CreateStylusModule() { return std::make_unique<TStylusDM>(); }

 private:
  std::unique_ptr<TObj> rootDocument_;
  BoardRedrawState redraw_;
  CommandQueue commandQueue_;
  // The pixels on screen, client-sized, and the bitmap view onto them that paints draw from.
  std::unique_ptr<TImg> presented_;
  QImage presentedView_;
  std::unique_ptr<ShellServices> services_;
  ShellServices* previousServices_ = nullptr;

  // --- View, repaint, paint and resize (Repaint.cpp) ---
  // Display changes reported by Qt's screens set `displayChanged`.
  void WatchScreens();
  // Set while `RepaintRect` runs: a repaint asked for meanwhile waits in the pending paint rectangle.
  bool repainting_ = false;

  // --- Display modes (Displaymodes.cpp) ---
  void SetSizeableWindowMode(int32_t mode);
  void SetFullScreenWindowMode();
  void SetWindowFlagShown(Qt::WindowType flag, bool on);
  // --- Closing, end of a board and temporary files (Closing.cpp) ---
  bool freeingDocument_ = false;

  // --- Pen mode: press ---
  enum class PointerEvent { Press, Move, Release };
  // Hands a press, move or release at client point (x, y) with the button mask to the engine, then
  // paints what it left dirty.
  void RoutePointer(PointerEvent kind, int32_t x, int32_t y, int32_t buttons);
  static int32_t ButtonMask(Qt::MouseButtons buttons);
  std::pair<double, double> tabletOffset_{0, 0};
  int32_t tabletPressure_ = -1;
  bool strokeInProgress_ = false;

  // --- Deferred command queue: the executor's steps (Runcommand.cpp, Runcommandsteps.cpp) ---
  // `part` is the board root or lies below it: a part deleted after its command was posted is not.
  bool InBoard(const void* part) const;
  void RunContextMenu(intptr_t listBoardItem);
  void RunExit();
  // Saves under the last saved name (built from the date when there is none); ends the board when saved.
  void SaveAndEnd();
  void EndBoardWithoutSaving();
  void RunCut(BoardCommand code, intptr_t variant);
  void RunToolbarButton(intptr_t id);
  void RunSelectPart(TObj* part, intptr_t packedPoint);
  void RunRecompile(TObj* part);
  // The playback program's own steps; true for a code it runs as the full program does.
  bool RunPlayerCommand(const TEventData& item);
};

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
