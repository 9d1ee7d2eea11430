// The user-interface host of the programs: Qt message boxes, the progress window TProgressF, screens,
// cursors and the mouse capture.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <QCursor>
#include <QPointer>
#include <QRect>

#include "platform/Uihost.h"

class QDialog;
class QMessageBox;
class QWidget;

namespace quillory::platform {

class TProgressF;

// Our texts use "\r" for a line break; Qt wants "\n".
std::string ToDisplayText(const std::string& text);

// The id of a widget of this program, and back; WidgetOf gives nullptr unless the widget still exists.
WindowId IdOf(const QWidget* widget);
QWidget* WidgetOf(WindowId window);

// The rectangle of a top-level window with the frame the window manager gave it. While no frame is known
// it is the window's own rectangle: before the window is framed, and while a frame read during a
// reframing (a hidden window shown again) does not enclose the window.
QRect FrameGeometry(const QWidget& window);

class QtUiHost final : public UiHost {
 public:
  QtUiHost();
  ~QtUiHost() override;

  WindowId CreateMessageBox(MsgType type, MsgButtons buttons, const std::string& text) override;
  void SetMessageBoxText(WindowId box, const std::string& text) override;
  void PrepareMessageBox(MsgType type, MsgButtons buttons, const std::string& text) override;
  int ShowModal(WindowId window) override;
  void DestroyWindow(WindowId window) override;
  Rect WindowRect(WindowId window) override;
  void MoveWindow(WindowId window, int32_t x, int32_t y) override;
  void SetStayOnTop(WindowId window, bool onTop) override;
  void SetActivationHandler(WindowId window, std::function<void(WindowId)> handler) override;
  void RefitWhenFramed(WindowId window, std::function<void()> fit) override;

  Point PointerPos() override;
  std::vector<MonitorInfo> Monitors() override;
  std::vector<DesktopWindow> DesktopWindows() override;
  WindowId ActiveWindow() override;
  // --- Other programs' windows: on X11 only ---
  bool ActivateDesktopWindow(WindowId window) override;
  bool ResizeDesktopWindow(WindowId window, int32_t width, int32_t height) override;
  bool PressDesktopKey(uint16_t key) override;
  // --- Mouse buttons (the message window) ---
  uint32_t MouseButtons() override;
  // Latched by an application event filter made on first use.
  uint32_t TakeMouseButtonPresses(uint32_t buttons) override;
  // --- Screen pixels: a 1x1 grab of the screen under the point ---
  std::optional<uint32_t> ScreenPixel(int32_t x, int32_t y) override;
  bool GrabScreen(const Rect& area, ScreenGrab& out) override;
  // XInput 2 raw events, watched from the first call on (Desktopx11.cpp).
  uint32_t TakeDesktopPresses(uint32_t which) override;
  // Through XFixes and the core pointer query (platform/qt/Cursorx11.cpp).
  bool DesktopCursor(DesktopCursorShape& out) override;
  uint32_t DesktopButtonsDown() override;
  bool IsTaskBarAt(Point at) override;
  bool IsAppActive() override;
  WindowId FocusWindow() override;
  bool IsWindowEnabled(WindowId window) override;
  WindowId WindowOwner(WindowId window) override;
  std::optional<FormInfo> GetFormInfo(WindowId window) override;
  uint32_t SystemColor(int index) override;

  void SetScreenCursor(CursorId cursor) override;
  CursorId WindowCursor(WindowId window) override;
  void SetWindowCursor(WindowId window, CursorId cursor) override;
  void RegisterCursor(CursorId cursor, const CursorPicture& picture) override;
  WindowId MouseCapture() override;
  void CaptureMouse(WindowId window) override;
  void ReleaseMouseCapture() override;

  bool ProgressExists() override { return true; }
  WindowId ProgressWindow() override;
  WindowId ProgressCancelBtn() override;
  bool ProgressVisible() override;
  void ShowProgress(const Rect& workArea) override;
  void HideProgress() override;
  void CloseProgress() override;
  void SetProgressCaption(const std::string& caption) override;
  std::string ProgressLabel() override;
  void SetProgressLabel(const std::string& text) override;
  void SetProgressBar(int position) override;
  void SetProgressHeight(int height) override;
  void RepaintProgress(bool withBar) override;
  void SetCancelBtn(bool visible, bool enabled) override;
  bool CancelBtnVisible() override;
  bool CancelBtnEnabled() override;

  void ProcessMessages() override;

  bool ClipboardHasData() override;
  std::vector<std::string> ClipboardFiles() override;
  // Rich text (text parts).
  std::string ClipboardRtf() override;
  std::string ClipboardPlainText() override;
  void SetClipboardRichText(const std::string& rtf, const std::string& plain) override;
  // Metafile parts.
  std::string ClipboardMetafile() override;
  // Board parts (copy and paste) on the application's clipboard.
  void SetClipboardCopy(const ClipboardCopy& copy) override;
  ClipboardOffer ClipboardContent() override;
  // A non-native QFileDialog (Filedialog.cpp).
  bool RunFileDialog(FileDialogRequest& request) override;
  // A non-native font dialog, so that tests can answer it like any other window.
  bool RunFontDialog(FontDialogRequest& request) override;

  bool ModalWindowOpen() override { return modalDepth_ > 0; }
  void RefuseModalWindows() override;

 private:
  // The progress window is made on first use in a phase and freed when the phase ends.
  TProgressF& Progress();

  struct OwnedBox {
    std::unique_ptr<QMessageBox> box;
    MsgButtons buttons;
  };
  std::map<WindowId, OwnedBox> boxes_;
  // Modal windows waiting for their answer, innermost last; and whether every answer is the refusing one.
  int modalDepth_ = 0;
  bool refusing_ = false;
  // Runs the dialog's modal loop in front of every window of the program, the stay-on-top tool windows
  // included; its result.
  int ExecInFront(QDialog& dialog);
  // Counts a modal window for the life of its modal loop.
  class ModalLoop {
   public:
    explicit ModalLoop(int& depth) : depth_(depth) { ++depth_; }
    ~ModalLoop() { --depth_; }
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

   private:
    int& depth_;
  };
  std::unique_ptr<TProgressF> progress_;
  // The program's own cursors by id.
  std::map<CursorId, QCursor> cursors_;
  QCursor CursorOf(CursorId cursor) const;
  std::string labelText_;  // as given, before "\r" became line breaks
  // The application's event filter that latches mouse presses; it belongs to the application.
  QPointer<QObject> pressLatch_;
  // The application's event filter that ends a hold on the mouse once a modal window blocks its window,
  // made with the first hold; it belongs to the application.
  QPointer<QObject> modalGrabRelease_;
};

}  // namespace quillory::platform
