// The user-interface host: the windowing primitives that code below the shell needs for message boxes,
// the progress window, placement near the pointer, cursors and the event pump. The common helpers of
// core/ (Msgbox, Progress) build message boxes and progress on top of these; nothing else should call the
// window operations directly.
//
// The programs install the Qt host (platform/qt); tests install a recording one; without either, the
// null host writes messages to standard error, answers every question with its refusing choice and has
// no windows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Serviceslot.h"

namespace quillory::platform {

struct ClipboardCopy;
struct ClipboardOffer;

enum class MsgType { Error, Information, Warning, Confirmation };

// YesNoAcceptAll: Yes, No and "すべて受け入れる(A)", which answers mrYesToAll.
enum class MsgButtons { Ok, YesNo, OkCancel, YesCancel, YesNoCancel, YesNoYesToAll, YesNoAcceptAll };

// The modal results callers compare.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrYesToAll = 10 };

// A window of this or another program; 0 is none. Within the Qt host the value of a window of this
// program is the address of its QWidget; the host checks that such a widget still exists before use.
using WindowId = std::uintptr_t;

// Cursor ids.
using CursorId = int;
inline constexpr CursorId crDefault = 0;
inline constexpr CursorId crArrow = -2;
inline constexpr CursorId crHourGlass = -11;
inline constexpr CursorId crAppStart = -19;
inline constexpr CursorId crSizeAll = -22;
// A cursor of the program's own: its picture (0xAARRGGBB, rows from the top) and the point that
// points.
struct CursorPicture {
  int32_t width = 0, height = 0;
  int32_t hotX = 0, hotY = 0;
  std::vector<uint32_t> argb;
};

// Screen coordinates in pixels; right and bottom are exclusive.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct MonitorInfo {
  Rect bounds;    // the whole monitor
  Rect workArea;  // without task bars and docks
};

// What the position rules need to know of one of this program's forms.
struct FormInfo {
  int32_t minWidth = 0, minHeight = 0;  // size constraints
  bool stayOnTop = false;
  std::string name;    // the form's name, possibly empty
  WindowId owner = 0;  // its owner window
};

// A top-level window as the desktop reports it.
struct DesktopWindow {
  WindowId handle = 0;
  int64_t processId = 0;
  bool visible = false;
  bool topmost = false;
  std::string title;  // UTF-8
  Rect frame;         // the window with its frame, desktop coordinates
  Rect client;        // its client area, desktop coordinates
};

// Keys and mouse buttons the desktop host watches anywhere on the desktop, this program's windows or not.
enum DesktopPress : uint32_t {
  kPressLeft = 1,
  kPressRight = 2,
  kPressMiddle = 4,
  kPressEscape = 8,
  kPressNumLock = 16,
  kPressPrintScreen = 32,
};

// A grab of the screen: opaque 0x00RRGGBB pixels, rows top first.
struct ScreenGrab {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// What the font dialog starts with and, confirmed, answers.
struct FontDialogRequest {
  std::string name;  // the family, UTF-8
  int32_t points = 0;
  bool bold = false, italic = false, underline = false, strikeOut = false;
};

// The cursor the desktop shows: its identity (a shape keeps its serial while it lives) and its picture,
// scaled down into 32 x 32 when larger.
struct DesktopCursorShape {
  uint64_t serial = 0;
  CursorPicture picture;
};

// One run of the open or save file dialog. The filter is the system's "description|pattern|..." text:
// each description is shown as written and each pattern half ("*.gif;*.png") filters the list.
struct FileDialogRequest {
  bool save = false;
  bool multiSelect = false;
  std::string title;
  std::string filter;
  int32_t filterIndex = 1;  // 1-based; the host leaves the user's choice here
  std::string initialFolder;
  std::string fileName;    // proposed name, without folder
  std::string defaultExt;  // with its dot; added to a chosen name that has no extension
  // Runs each time the user picks another filter entry (after `filterIndex` changed); it may change
  // `defaultExt`.
  std::function<void(FileDialogRequest&)> typeChanged;
  // For a save whose caller writes another name than the chosen one (an extension of its own): that
  // name for a chosen path. The host asks before replacing a file of the name written, not of the one
  // chosen.
  std::function<std::string(const std::string&)> writtenName;
  // The answer: the chosen paths (absolute).
  std::vector<std::string> files;
  // --- Folder mode: only file-system folders are offered and the answer is the chosen folder ---
  bool folder = false;
};

class UiHost {
 public:
  virtual ~UiHost() = default;

  // --- Message boxes and modal windows ---
  // Creates, hidden, the standard message box of `type` with `buttons` and `text` ("\r" breaks a line);
  // the box belongs to the host until DestroyWindow.
  virtual WindowId CreateMessageBox(MsgType type, MsgButtons buttons, const std::string& text) = 0;
  // Gives a message box a new text; an open box takes the size the text needs and keeps its frame within
  // the work area of its monitor.
  virtual void SetMessageBoxText(WindowId box, const std::string& text) = 0;
  // Lays out, unshown, such a box with this text and frees it: the fonts and pictures a box needs are
  // loaded now rather than when one opens.
  virtual void PrepareMessageBox(MsgType type, MsgButtons buttons, const std::string& text) = 0;
  // Shows `window` modally and returns its modal result; closing a message box gives mrCancel.
  virtual int ShowModal(WindowId window) = 0;
  // Frees a window the host created (message boxes); other windows are left alone.
  virtual void DestroyWindow(WindowId window) = 0;
  // The frame rectangle of a window (of this program or, where the desktop tells, of another one); an
  // empty rectangle when unknown.
  virtual Rect WindowRect(WindowId window) = 0;
  // Moves the window's top-left corner.
  virtual void MoveWindow(WindowId window, int32_t x, int32_t y) = 0;
  virtual void SetStayOnTop(WindowId window, bool onTop) = 0;
  // Calls `handler` with the window each time it is activated (replaces an earlier handler).
  virtual void SetActivationHandler(WindowId window, std::function<void(WindowId)> handler) = 0;
  // Calls `fit` once the window manager has put its frame round `window`. Until then the window reads as
  // frameless, or with the frame of an earlier showing, so a window placed before is placed again with
  // its frame. Nothing is called for a window on the screen with its frame already, or one that never
  // gets a frame; a later call replaces `fit`.
  virtual void RefitWhenFramed(WindowId window, std::function<void()> fit) = 0;

  // --- Desktop ---
  virtual Point PointerPos() = 0;
  // Every monitor, the primary one first.
  virtual std::vector<MonitorInfo> Monitors() = 0;
  // The desktop's top-level windows in Z order, as far as the desktop tells (possibly none).
  virtual std::vector<DesktopWindow> DesktopWindows() = 0;
  // The active window of this program, 0 when none.
  virtual WindowId ActiveWindow() = 0;
  // --- Other programs' windows (the presentation link) ---
  // Makes a window of `DesktopWindows` the desktop's active one; false where the desktop does not let us.
  virtual bool ActivateDesktopWindow(WindowId /*window*/) { return false; }
  // Presses and releases the key of a virtual-key code in the desktop's active window, as if typed;
  // false where keys cannot be sent.
  virtual bool PressDesktopKey(uint16_t /*key*/) { return false; }
  // True while this program has the focus of the desktop.
  virtual bool IsAppActive() = 0;
  // The window with the keyboard focus, 0 when none.
  virtual WindowId FocusWindow() = 0;
  virtual bool IsWindowEnabled(WindowId window) = 0;
  // The owner of a window, 0 when it has none or is unknown.
  virtual WindowId WindowOwner(WindowId window) = 0;
  // The form of this program whose window this is; nullopt for any other window.
  virtual std::optional<FormInfo> GetFormInfo(WindowId window) = 0;
  // The system colour `index` as a colour value 0x00BBGGRR.
  virtual uint32_t SystemColor(int index) = 0;

  // --- Cursors and the mouse capture ---
  // The application-wide cursor; crDefault lets each window show its own again.
  virtual void SetScreenCursor(CursorId cursor) = 0;
  virtual CursorId WindowCursor(WindowId window) = 0;
  virtual void SetWindowCursor(WindowId window, CursorId cursor) = 0;
  // Makes `cursor` show `picture` from now on, for windows and the screen alike.
  virtual void RegisterCursor(CursorId cursor, const CursorPicture& picture) = 0;
  // The window that holds the mouse capture, 0 when none.
  virtual WindowId MouseCapture() = 0;
  virtual void CaptureMouse(WindowId window) = 0;
  virtual void ReleaseMouseCapture() = 0;

  // --- The progress window TProgressF: caption, `Label1`, `ProgressBar1` (0..100), `CancelBtn` ---
  // False only for a host without windows.
  virtual bool ProgressExists() = 0;
  virtual WindowId ProgressWindow() = 0;
  virtual WindowId ProgressCancelBtn() = 0;
  virtual bool ProgressVisible() = 0;
  // Shows the window centred on `workArea` (the work area of the board window's monitor), on top of
  // other windows, a stay-on-top board window included.
  virtual void ShowProgress(const Rect& workArea) = 0;
  // Hides the window for a while (a message box over a phase); the window keeps its state.
  virtual void HideProgress() = 0;
  // The phase is over: the window goes, shown or not, and the next phase makes a new one.
  virtual void CloseProgress() = 0;
  virtual void SetProgressCaption(const std::string& caption) = 0;
  virtual std::string ProgressLabel() = 0;
  virtual void SetProgressLabel(const std::string& text) = 0;
  // Positions outside 0..100 are clamped.
  virtual void SetProgressBar(int position) = 0;
  virtual void SetProgressHeight(int height) = 0;
  // Repaints the label (and the bar) at once, without pumping events.
  virtual void RepaintProgress(bool withBar) = 0;
  // Pressing `CancelBtn` only disables it; a visible, disabled button is the cancel request.
  virtual void SetCancelBtn(bool visible, bool enabled) = 0;
  virtual bool CancelBtnVisible() = 0;
  virtual bool CancelBtnEnabled() = 0;

  // Handles pending window-system events once.
  virtual void ProcessMessages() = 0;

  // --- Mouse buttons (the message window) ---
  // The mouse buttons held now: 1 left, 2 right, 4 middle; none for a host without windows.
  virtual uint32_t MouseButtons() { return 0; }
  // The buttons among `buttons` (1 left, 2 right, 4 middle) pressed in this program's windows since they
  // were last taken; taking them clears them. Presses outside the program are not seen.
  virtual uint32_t TakeMouseButtonPresses(uint32_t /*buttons*/) { return 0; }

  // --- Screen pixels (the colour dialog's eyedropper) ---
  // The colour (0x00RRGGBB) of the screen pixel at (x, y) in desktop coordinates; nullopt where no screen
  // lies under the point or the desktop refuses to be read.
  virtual std::optional<uint32_t> ScreenPixel(int32_t /*x*/, int32_t /*y*/) { return std::nullopt; }
  // What the screen shows in `area` (desktop coordinates), this program's windows included; parts outside
  // every screen are black. False where the desktop cannot be read (no host, offscreen).
  virtual bool GrabScreen(const Rect& /*area*/, ScreenGrab& /*out*/) { return false; }
  // The presses among `which` (DesktopPress bits) made anywhere on the desktop since they were last taken;
  // taking them clears them. None where the desktop does not report them.
  virtual uint32_t TakeDesktopPresses(uint32_t /*which*/) { return 0; }
  // --- Screen recording: the desktop's cursor and buttons ---
  // The cursor shown now; false while none shows or where the desktop does not tell.
  virtual bool DesktopCursor(DesktopCursorShape& /*out*/) { return false; }
  // The DesktopPress mouse buttons held down now, anywhere on the desktop.
  virtual uint32_t DesktopButtonsDown() { return 0; }
  // --- Screen capture: another program's window ---
  // Gives a window of `DesktopWindows` the outer size `width` x `height` without moving it; false where
  // the desktop refuses or does not let us.
  virtual bool ResizeDesktopWindow(WindowId /*window*/, int32_t /*width*/, int32_t /*height*/) {
    return false;
  }
  // --- See-through boards: the task bar ---
  // The desktop's task bar (a dock window) is the top window at desktop point `at`.
  virtual bool IsTaskBarAt(Point /*at*/) { return false; }

  // --- Clipboard ---
  // True when the clipboard offers text, a picture, a metafile or files.
  virtual bool ClipboardHasData() = 0;

  // --- Clipboard: rich text (text parts) ---
  // The clipboard's "text/rtf" bytes, and its plain text as UTF-8; each empty when not offered.
  virtual std::string ClipboardRtf() { return {}; }
  virtual std::string ClipboardPlainText() { return {}; }
  // Offers RTF bytes and the same text plain (UTF-8) on the clipboard as "text/rtf" and "text/plain".
  virtual void SetClipboardRichText(const std::string& /*rtf*/, const std::string& /*plain*/) {}

  // --- Clipboard: copied files (the paste of files) ---
  // The local files the clipboard's "text/uri-list" names, in order; none when it names none.
  virtual std::vector<std::string> ClipboardFiles() { return {}; }

  // --- Clipboard: metafiles (metafile parts) ---
  // The bytes of an enhanced or Windows metafile the clipboard offers; empty when it offers none.
  virtual std::string ClipboardMetafile() { return {}; }

  // --- Clipboard: board parts (copy and paste, platform/Clipboard.h) ---
  // Replaces what the clipboard holds with a copy of board parts; a host without a clipboard drops it.
  virtual void SetClipboardCopy(const ClipboardCopy& copy);
  // What the clipboard offers; nothing for a host without a clipboard.
  virtual ClipboardOffer ClipboardContent();

  // --- File dialogs ---
  // Runs the dialog modally; true when the user confirmed (then `request.files` holds the choice). A
  // host without windows cancels.
  virtual bool RunFileDialog(FileDialogRequest& /*request*/) { return false; }
  // Runs the font dialog modally; true when the user confirmed (then `request` holds the choice). A host
  // without windows cancels.
  virtual bool RunFontDialog(FontDialogRequest& /*request*/) { return false; }

  // --- Ending the program ---
  // True while a modal window (a message box, a form, a file dialog) waits for its answer.
  virtual bool ModalWindowOpen() { return false; }
  // The program is ending and nobody is asked any more: every modal window that is open ends with its
  // refusing answer (Cancel for a form, no file for a file dialog), and every later one gets that answer
  // at once, without being shown. A host without windows refuses already.
  virtual void RefuseModalWindows() {}
};

// The refusing answer of a box when nobody can be asked: OK for a box that only informs, Cancel where
// the box offers it, else No.
int RefusingAnswer(MsgButtons buttons);

// The usual colours of the system colour indices 0..30 (0x00BBGGRR), for hosts that know no better.
uint32_t DefaultSystemColor(int index);

class NullUiHost final : public UiHost {
 public:
  WindowId CreateMessageBox(MsgType type, MsgButtons buttons, const std::string& text) override;
  void SetMessageBoxText(WindowId, const std::string& text) override;
  void PrepareMessageBox(MsgType, MsgButtons, const std::string&) override {}
  int ShowModal(WindowId window) override;
  void DestroyWindow(WindowId window) override;
  Rect WindowRect(WindowId) override { return {}; }
  void MoveWindow(WindowId, int32_t, int32_t) override {}
  void SetStayOnTop(WindowId, bool) override {}
  void SetActivationHandler(WindowId, std::function<void(WindowId)>) override {}
  void RefitWhenFramed(WindowId, std::function<void()>) override {}
  Point PointerPos() override { return {}; }
  std::vector<MonitorInfo> Monitors() override;
  std::vector<DesktopWindow> DesktopWindows() override { return {}; }
  WindowId ActiveWindow() override { return 0; }
  bool IsAppActive() override { return false; }
  WindowId FocusWindow() override { return 0; }
  bool IsWindowEnabled(WindowId) override { return false; }
  WindowId WindowOwner(WindowId) override { return 0; }
  std::optional<FormInfo> GetFormInfo(WindowId) override { return std::nullopt; }
  uint32_t SystemColor(int index) override { return DefaultSystemColor(index); }
  void SetScreenCursor(CursorId) override {}
  CursorId WindowCursor(WindowId) override { return crDefault; }
  void SetWindowCursor(WindowId, CursorId) override {}
  void RegisterCursor(CursorId, const CursorPicture&) override {}
  WindowId MouseCapture() override { return 0; }
  void CaptureMouse(WindowId) override {}
  void ReleaseMouseCapture() override {}
  bool ProgressExists() override { return false; }
  WindowId ProgressWindow() override { return 0; }
  WindowId ProgressCancelBtn() override { return 0; }
  bool ProgressVisible() override { return false; }
  void ShowProgress(const Rect&) override {}
  void HideProgress() override {}
  void CloseProgress() override {}
  void SetProgressCaption(const std::string&) override {}
  std::string ProgressLabel() override { return {}; }
  void SetProgressLabel(const std::string&) override {}
  void SetProgressBar(int) override {}
  void SetProgressHeight(int) override {}
  void RepaintProgress(bool) override {}
  void SetCancelBtn(bool, bool) override {}
  bool CancelBtnVisible() override { return false; }
  bool CancelBtnEnabled() override { return true; }
  void ProcessMessages() override {}
  bool ClipboardHasData() override { return false; }

 private:
  // The refusing answer of each box created and not yet destroyed, by id.
  std::vector<std::pair<WindowId, int>> boxes_;
  WindowId nextBox_ = 1;
};

using UiHostSlot = ServiceSlot<UiHost, NullUiHost>;

// The installed host.
inline UiHost& Ui() { return UiHostSlot::Get(); }

}  // namespace quillory::platform
