// A user-interface host for tests: a desktop the test lays out (monitors, pointer, other programs'
// windows), message boxes answered from a queue (the refusing answer when it is empty), and a progress
// window whose state the test reads and whose Cancel button it can press. Calls that change what the
// user sees are recorded in order in `calls`.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Uihost.h"

namespace quillory::testing {

class RecordingUiHost final : public platform::UiHost {
 public:
  using WindowId = platform::WindowId;
  using Rect = platform::Rect;

  struct Box {
    platform::MsgType type;
    platform::MsgButtons buttons;
    std::string text;
    WindowId id = 0;
    platform::Point placedAt{};  // the last position before the box was shown
    bool stayOnTop = false;
    bool hasActivationHandler = false;
  };

  struct ProgressWindowState {
    bool visible = false;
    std::string caption;
    std::string label;
    int bar = 0;
    int height = 0;
    bool cancelVisible = false;
    bool cancelEnabled = true;
    int labelRepaints = 0;
    Rect workArea;  // of the last show
  };

  static constexpr WindowId kProgressWindow = 0x7001;
  static constexpr WindowId kCancelBtn = 0x7002;

  // Installs itself for the life of the object.
  RecordingUiHost();
  ~RecordingUiHost() override;

  // The user presses Cancel in the progress window.
  void ClickCancel();

  WindowId CreateMessageBox(platform::MsgType type, platform::MsgButtons buttons,
                            const std::string& text) override;
  // The box's `text` changes; recorded as "box-text:<text>".
  void SetMessageBoxText(WindowId box, const std::string& text) override;
  // Recorded in `prepared` only: no box exists.
  void PrepareMessageBox(platform::MsgType, platform::MsgButtons, const std::string& text) override {
    prepared.push_back(text);
  }
  int ShowModal(WindowId window) override;
  void DestroyWindow(WindowId window) override;
  Rect WindowRect(WindowId window) override;
  void MoveWindow(WindowId window, int32_t x, int32_t y) override;
  void SetStayOnTop(WindowId window, bool onTop) override;
  void SetActivationHandler(WindowId window, std::function<void(WindowId)> handler) override;
  // The fit waits in `refits` until the test frames the window (`Frame`); none waits for a window in
  // `framed`.
  void RefitWhenFramed(WindowId window, std::function<void()> fit) override;
  // The window manager puts a frame with these margins round the window (its rectangle in `windows` grows
  // outward), then the fit waiting for it runs.
  void Frame(WindowId window, int32_t left, int32_t top, int32_t right, int32_t bottom);

  platform::Point PointerPos() override;
  std::vector<platform::MonitorInfo> Monitors() override;
  std::vector<platform::DesktopWindow> DesktopWindows() override;
  // Recorded in `calls` as "activate-desktop:<window>" and "desktop-key:<code>".
  bool ActivateDesktopWindow(WindowId window) override;
  bool PressDesktopKey(uint16_t key) override;
  WindowId ActiveWindow() override;
  bool IsAppActive() override;
  WindowId FocusWindow() override;
  bool IsWindowEnabled(WindowId window) override;
  WindowId WindowOwner(WindowId window) override;
  std::optional<platform::FormInfo> GetFormInfo(WindowId window) override;
  uint32_t SystemColor(int index) override;

  void SetScreenCursor(platform::CursorId cursor) override;
  platform::CursorId WindowCursor(WindowId window) override;
  void SetWindowCursor(WindowId window, platform::CursorId cursor) override;
  // Registered cursors are kept by id.
  void RegisterCursor(platform::CursorId cursor, const platform::CursorPicture& picture) override {
    registeredCursors[cursor] = picture;
  }
  std::map<platform::CursorId, platform::CursorPicture> registeredCursors;
  WindowId MouseCapture() override;
  void CaptureMouse(WindowId window) override;
  void ReleaseMouseCapture() override;

  bool ProgressExists() override;
  WindowId ProgressWindow() override;
  WindowId ProgressCancelBtn() override;
  bool ProgressVisible() override;
  void ShowProgress(const Rect& workArea) override;
  void HideProgress() override;
  // A new window's state follows.
  void CloseProgress() override;
  void SetProgressCaption(const std::string& caption) override;
  std::string ProgressLabel() override;
  void SetProgressLabel(const std::string& text) override;
  void SetProgressBar(int position) override;
  void SetProgressHeight(int height) override;
  void RepaintProgress(bool) override;
  void SetCancelBtn(bool visible, bool enabled) override;
  bool CancelBtnVisible() override;
  bool CancelBtnEnabled() override;

  void ProcessMessages() override;
  // --- Mouse buttons (the message window): the buttons the test holds ---
  uint32_t MouseButtons() override { return mouseButtons; }
  uint32_t mouseButtons = 0;
  // The presses the test made since the code last took them.
  uint32_t TakeMouseButtonPresses(uint32_t buttons) override {
    const uint32_t taken = pressedButtons & buttons;
    pressedButtons &= ~buttons;
    return taken;
  }
  uint32_t pressedButtons = 0;

  // --- Screen pixels: a scripted picture laid on the desktop at `screenOrigin` (no pixel elsewhere) ---
  std::optional<uint32_t> ScreenPixel(int32_t x, int32_t y) override {
    const int32_t px = x - screenOrigin.x;
    const int32_t py = y - screenOrigin.y;
    if (px < 0 || py < 0 || px >= screenWidth ||
        py >= static_cast<int32_t>(screenPixels.size()) / std::max(screenWidth, 1))
      return std::nullopt;
    return screenPixels[static_cast<size_t>(py) * static_cast<size_t>(screenWidth) + static_cast<size_t>(px)];
  }
  platform::Point screenOrigin{};
  int32_t screenWidth = 0;
  std::vector<uint32_t> screenPixels;  // 0x00RRGGBB, row by row
  // --- See-through boards: grabs of the scripted picture (black beyond it), each area kept; presses
  // anywhere on the desktop the test made; the task bar's rectangle ---
  bool GrabScreen(const Rect& area, platform::ScreenGrab& out) override {
    grabbedAreas.push_back(area);
    if (screenWidth <= 0 || area.Width() <= 0 || area.Height() <= 0) return false;
    out.width = area.Width();
    out.height = area.Height();
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
    for (int32_t y = 0; y < out.height; ++y)
      for (int32_t x = 0; x < out.width; ++x)
        out.pixels[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)] =
            ScreenPixel(area.left + x, area.top + y).value_or(0);
    return true;
  }
  std::vector<Rect> grabbedAreas;
  uint32_t TakeDesktopPresses(uint32_t which) override {
    const uint32_t taken = desktopPresses & which;
    desktopPresses &= ~which;
    return taken;
  }
  uint32_t desktopPresses = 0;
  // The desktop's cursor as a test sets it; none: the desktop does not tell.
  bool DesktopCursor(platform::DesktopCursorShape& out) override {
    if (!desktopCursor) return false;
    out = *desktopCursor;
    return true;
  }
  std::optional<platform::DesktopCursorShape> desktopCursor;
  // --- Screen capture: a resize of a desktop window is recorded as "resize-desktop:<window>:<w>x<h>" and,
  // unless refused, changes the window's frame and client area in `desktop` ---
  bool ResizeDesktopWindow(WindowId window, int32_t width, int32_t height) override {
    calls.push_back("resize-desktop:" + std::to_string(window) + ":" + std::to_string(width) + "x" +
                    std::to_string(height));
    if (refuseResize) return false;
    for (platform::DesktopWindow& w : desktop) {
      if (w.handle != window) continue;
      const int32_t dw = width - w.frame.Width(), dh = height - w.frame.Height();
      w.frame.right += dw, w.frame.bottom += dh;
      w.client.right += dw, w.client.bottom += dh;
      return true;
    }
    return false;
  }
  bool refuseResize = false;
  bool IsTaskBarAt(platform::Point at) override {
    return at.x >= taskBar.left && at.x < taskBar.right && at.y >= taskBar.top && at.y < taskBar.bottom;
  }
  Rect taskBar{};

  bool ClipboardHasData() override;
  std::vector<std::string> ClipboardFiles() override { return clipboardFiles; }
  // Board parts and their texts go through the test process's own clipboard, which never leaves it.
  void SetClipboardCopy(const platform::ClipboardCopy& copy) override;
  platform::ClipboardOffer ClipboardContent() override;
  std::string ClipboardPlainText() override;
  std::string ClipboardMetafile() override;

  // The next scripted answer of the file dialog, or a cancel when none is queued. `typed` names are
  // taken as typed into the dialog: a name without folder lands in the request's initial folder, and
  // one without extension gets the default extension in force after `filterIndex` was chosen.
  bool RunFileDialog(platform::FileDialogRequest& request) override;

  Box* FindBox(WindowId id);

  // What the test sets up.
  std::deque<int> answers;
  std::vector<std::string> prepared;  // texts of the boxes laid out unshown
  std::function<int(WindowId)> onShowModal;  // answers instead of the queue when set
  std::function<void()> onPump;
  platform::Point boxSize{300, 120};
  platform::Point pointer{};
  std::vector<platform::MonitorInfo> monitors;
  std::vector<platform::DesktopWindow> desktop;
  std::map<WindowId, Rect> windows;  // rectangles of boxes and of the desktop's windows
  std::map<WindowId, std::function<void()>> refits;
  std::set<WindowId> framed;
  WindowId activeWindow = 0;
  bool appActive = true;
  WindowId focusWindow = 0;
  std::set<WindowId> disabled;
  std::map<WindowId, WindowId> owners;
  std::map<WindowId, platform::FormInfo> forms;  // this program's forms
  bool clipboardHasData = false;
  std::vector<std::string> clipboardFiles;  // the files a paste finds
  struct FileDialogAnswer {
    bool ok = true;
    std::vector<std::string> typed;
    int32_t filterIndex = 0;  // 0: the request's own
  };
  std::deque<FileDialogAnswer> fileDialogAnswers;

  // What the test reads.
  std::vector<Box> boxes;
  std::vector<std::string> calls;
  ProgressWindowState progress;
  std::vector<platform::FileDialogRequest> fileDialogs;  // as they were when shown
  platform::CursorId screenCursor = platform::crDefault;
  std::map<WindowId, platform::CursorId> cursors;
  WindowId capture = 0;
  int pumps = 0;
  int desktopListings = 0;  // calls of DesktopWindows

 private:
  platform::UiHost* previous_;
};

}  // namespace quillory::testing
