// What the subsystems below the shell ask of the application shell.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Serviceslot.h"
#include "platform/Sysfile.h"
#include "platform/Uihost.h"
#include "core/Rect.h"

namespace quillory {

class TObj;
class TImg;
struct DisplayItem;

// Process-wide mode flags, set at start-up and by the run engine.
struct BoardModeFlags {
  bool editingTools = true;      // the editing tools are present (the full program)
  bool selfRunningEdit = false;  // a self-running file that allows editing
  bool runOnly = false;          // a run-only file
  bool boardRunning = false;     // a run is in progress
  bool updatePending = false;    // the board window's update pass should run at the next idle tick
  bool player = false;           // this process is the playback program
};

// The flags of this process.
inline BoardModeFlags& ModeFlags() {
  static BoardModeFlags flags;
  return flags;
}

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
  // --- Rendering (render/) ---
  // The part the board window draws behind `page` of the shown document (shared remote, camera or
  // presentation part), or none.
  virtual TObj* BackgroundPart(int32_t page) = 0;
  // The board window shows `page` as a transparent desktop page whose background the whiteboard engine
  // holds.
  virtual bool IsDesktopPage(int32_t page) = 0;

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

  // --- Whiteboard engine (whiteboard/) ---
  // `TMainForRunF::PostCommand`: queues deferred board command `code` with its data part (none: the
  // board window itself) and parameter; nothing runs at once.
  virtual void PostCommand(int32_t code, TObj* part, int32_t parameter) = 0;
  // `TMainForRunF::PresentImage`: puts a composed image on the window at `rect` (client pixels).
  virtual void PresentImage(const TImg& image, const TRect& rect) = 0;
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
  // The two selection-frame colours.
  virtual std::pair<uint32_t, uint32_t> FrameColours() = 0;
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
  // --- Run engine: events ---
  // `TMainForRunF::ApplyPageWindowMode`: the board window takes the display mode of the running board's
  // current page.
  virtual void ApplyPageWindowMode() = 0;
  // The pointer button is held down over the board window.
  virtual bool PointerButtonHeld() = 0;
  // Since the press the pointer moved 32 pixels or more, or a key was pressed.
  virtual bool PointerMovedSincePress() = 0;
  // The board window has no border and is not maximized.
  virtual bool BorderlessNotMaximized() = 0;
};

// Without a board window: the monitors of the user-interface host (the primary one for -1) and a
// remembered `frontWindow`.
class NullShellServices : public ShellServices {
 public:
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
  std::string TempFolder() override { return platform::UserTempFolder(); }
  void RequestBoardUpdate() override { ModeFlags().updatePending = true; }
  void InvalidateBoard() override {}
  TObj* DocumentRoot() override { return nullptr; }
  void ForgetPart(TObj&, int32_t, TObj*) override {}
  std::string DataFolder() override { return {}; }
  std::string ProgramFolder() override { return {}; }
  void RunBoardUpdateNow() override {}
  void FormResize() override {}
  void UpdateViewTransform() override {}
  TObj* BackgroundPart(int32_t) override { return nullptr; }
  bool IsDesktopPage(int32_t) override { return false; }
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
  void PresentImage(const TImg&, const TRect&) override {}
  bool IsBoardWindowShown() override { return false; }
  std::pair<int32_t, int32_t> ClientSize() override { return {0, 0}; }
  TRect GetBoardRect() override { return {}; }
  bool UsesBoardArea() override { return false; }
  uint32_t MinimumFaceValue() override { return 0x02000000; }
  int32_t RecordingTime() override { return -1; }
  int32_t WindowMode() override { return 0; }
  std::pair<int32_t, int32_t> ScrollOffset() override { return {0, 0}; }
  std::pair<uint32_t, uint32_t> FrameColours() override { return {0xFF000000, 0xFFFFFFFF}; }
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
  // --- Run engine: events ---
  void ApplyPageWindowMode() override {}
  bool PointerButtonHeld() override { return false; }
  bool PointerMovedSincePress() override { return false; }
  bool BorderlessNotMaximized() override { return false; }

 private:
  platform::WindowId frontWindow_ = 0;
};

using ShellSlot = platform::ServiceSlot<ShellServices, NullShellServices>;

inline ShellServices& ShellService() { return ShellSlot::Get(); }

}  // namespace quillory
