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
  };

  static constexpr WindowId kProgressWindow = 0x7001;
  static constexpr WindowId kCancelBtn = 0x7002;

  // Installs itself for the life of the object.
  RecordingUiHost() : previous_(platform::UiHostSlot::Install(this)) {}
  ~RecordingUiHost() override { platform::UiHostSlot::Install(previous_); }

  // The user presses Cancel in the progress window.
  void ClickCancel() {
    if (progress.visible && progress.cancelVisible) progress.cancelEnabled = false;
  }

  WindowId CreateMessageBox(platform::MsgType type, platform::MsgButtons buttons,
                            const std::string& text) override {
    const WindowId id = 0x1000 + boxes.size();
    boxes.push_back({type, buttons, text, id});
    windows[id] = {0, 0, boxSize.x, boxSize.y};
    calls.push_back("box:" + text);
    return id;
  }
  int ShowModal(WindowId window) override {
    if (Box* box = FindBox(window)) box->placedAt = {windows[window].left, windows[window].top};
    calls.push_back("modal");
    if (onShowModal) return onShowModal(window);
    const Box* box = FindBox(window);
    if (answers.empty()) return box ? platform::RefusingAnswer(box->buttons) : platform::mrCancel;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void DestroyWindow(WindowId window) override {
    windows.erase(window);
    calls.push_back("destroy");
  }
  Rect WindowRect(WindowId window) override {
    auto it = windows.find(window);
    return it == windows.end() ? Rect{} : it->second;
  }
  void MoveWindow(WindowId window, int32_t x, int32_t y) override {
    auto it = windows.find(window);
    if (it == windows.end()) return;
    Rect& r = it->second;
    r = {x, y, x + r.Width(), y + r.Height()};
  }
  void SetStayOnTop(WindowId window, bool onTop) override {
    if (Box* box = FindBox(window)) box->stayOnTop = onTop;
  }
  void SetActivationHandler(WindowId window, std::function<void(WindowId)> handler) override {
    if (Box* box = FindBox(window)) box->hasActivationHandler = static_cast<bool>(handler);
  }

  platform::Point PointerPos() override { return pointer; }
  std::vector<platform::MonitorInfo> Monitors() override { return monitors; }
  std::vector<platform::DesktopWindow> DesktopWindows() override { return desktop; }
  WindowId ActiveWindow() override { return activeWindow; }
  bool IsAppActive() override { return appActive; }
  WindowId FocusWindow() override { return focusWindow; }
  bool IsWindowEnabled(WindowId window) override { return !disabled.contains(window); }
  WindowId WindowOwner(WindowId window) override {
    auto it = owners.find(window);
    return it == owners.end() ? 0 : it->second;
  }
  std::optional<platform::FormInfo> GetFormInfo(WindowId window) override {
    auto it = forms.find(window);
    if (it == forms.end()) return std::nullopt;
    return it->second;
  }
  uint32_t SystemColor(int index) override { return platform::DefaultSystemColor(index); }

  void SetScreenCursor(platform::CursorId cursor) override {
    screenCursor = cursor;
    calls.push_back("screen-cursor:" + std::to_string(cursor));
  }
  platform::CursorId WindowCursor(WindowId window) override {
    auto it = cursors.find(window);
    return it == cursors.end() ? platform::crDefault : it->second;
  }
  void SetWindowCursor(WindowId window, platform::CursorId cursor) override { cursors[window] = cursor; }
  WindowId MouseCapture() override { return capture; }
  void CaptureMouse(WindowId window) override { capture = window; }
  void ReleaseMouseCapture() override { capture = 0; }

  bool ProgressExists() override { return true; }
  WindowId ProgressWindow() override { return kProgressWindow; }
  WindowId ProgressCancelBtn() override { return kCancelBtn; }
  bool ProgressVisible() override { return progress.visible; }
  void ShowProgress() override {
    progress.visible = true;
    calls.push_back("progress-show");
  }
  void HideProgress() override {
    progress.visible = false;
    calls.push_back("progress-hide");
  }
  void SetProgressCaption(const std::string& caption) override { progress.caption = caption; }
  std::string ProgressLabel() override { return progress.label; }
  void SetProgressLabel(const std::string& text) override { progress.label = text; }
  void SetProgressBar(int position) override { progress.bar = std::clamp(position, 0, 100); }
  void SetProgressHeight(int height) override { progress.height = height; }
  void RepaintProgress(bool) override { ++progress.labelRepaints; }
  void SetCancelBtn(bool visible, bool enabled) override {
    progress.cancelVisible = visible;
    progress.cancelEnabled = enabled;
  }
  bool CancelBtnVisible() override { return progress.cancelVisible; }
  bool CancelBtnEnabled() override { return progress.cancelEnabled; }

  void ProcessMessages() override {
    ++pumps;
    if (onPump) onPump();
  }

  bool ClipboardHasData() override { return clipboardHasData; }

  Box* FindBox(WindowId id) {
    for (Box& box : boxes) {
      if (box.id == id) return &box;
    }
    return nullptr;
  }

  // What the test sets up.
  std::deque<int> answers;
  std::function<int(WindowId)> onShowModal;  // answers instead of the queue when set
  std::function<void()> onPump;
  platform::Point boxSize{300, 120};
  platform::Point pointer{};
  std::vector<platform::MonitorInfo> monitors;
  std::vector<platform::DesktopWindow> desktop;
  std::map<WindowId, Rect> windows;  // rectangles of boxes and of the desktop's windows
  WindowId activeWindow = 0;
  bool appActive = true;
  WindowId focusWindow = 0;
  std::set<WindowId> disabled;
  std::map<WindowId, WindowId> owners;
  std::map<WindowId, platform::FormInfo> forms;  // this program's forms
  bool clipboardHasData = false;

  // What the test reads.
  std::vector<Box> boxes;
  std::vector<std::string> calls;
  ProgressWindowState progress;
  platform::CursorId screenCursor = platform::crDefault;
  std::map<WindowId, platform::CursorId> cursors;
  WindowId capture = 0;
  int pumps = 0;

 private:
  platform::UiHost* previous_;
};

}  // namespace quillory::testing
