// `TMainForRunF`, the board window: it shows the running board through the whiteboard engine, runs the
// deferred board commands and the repaint in its update pass, keeps its caption current and watches the
// pointer from the run engine's loop. While it exists it answers the board-window operations of
// `ShellServices`.
//
// Units: Mainforrun.cpp (creation, Qt events, pointer routing), Updatepass.cpp (update pass and
// application handlers), Pointerwatch.cpp (the 200 ms pointer watch), Caption.cpp (caption, title and
// run-time menu states), Boardview.cpp (display list and dirty rectangles), Repaint.cpp (view transform,
// repaint, paint and resize), Commandqueue.cpp (posting), Runcommand.cpp (the executor).
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "board/Obj.h"
#include "core/Rect.h"
#include "shell/Boardview.h"
#include "shell/Commandqueue.h"

class QMenu;

namespace quillory {

class TImg;
class ShellServices;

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
  // The board area in window coordinates.
  TRect GetBoardRect() const;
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
  bool ConfirmExit = false;
  std::array<uint32_t, 256> PaletteTable{};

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

  // --- Closing, end of a board and temporary files (Closing.cpp) ---
  bool freeingDocument_ = false;
  // Opens `CommandLineDocument` in this window for the next board.
  void ReopenBoard();

  // --- Pen mode: press ---
  enum class PointerEvent { Press, Move, Release };
  // Hands a press, move or release at client point (x, y) with the button mask to the engine, then
  // paints what it left dirty.
  void RoutePointer(PointerEvent kind, int32_t x, int32_t y, int32_t buttons);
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
// 2: the next close really frees the board window (the end of the last board).
inline int32_t ExitMode = 0;
// The path of the last saved board, kept in the user's settings; empty when none was saved.
void WriteLastSaveFileName(const std::string& path);
std::string ReadLastSaveFileName();
// The mail folder's name in the data folder.
inline constexpr char kMailFolderName[] = "メール送信用";

// A board window and the document it opened from a file and owns.
struct ShownBoard {
  std::unique_ptr<TMainForRunF> window;
  TObj* document = nullptr;
};

// Opens the board file at `path`, binds the whiteboard engine to it and shows it in a board window of the
// page size (kept within the screen's work area). Nullopt, after the error message, when the file cannot
// be opened as a board; the engine must exist.
std::optional<ShownBoard> OpenBoardWindow(const std::string& path);

}  // namespace quillory
