// The screen capture dialog's model, free of widgets: the desktop picture taken when the dialog opens,
// the other programs' windows on it, the selected rectangle and how pointer, area list and window resizes
// change it, the still picture of the selection, and the sequence of a screen recording from its checks
// through the capture loop and the page builder to the finished part. What it needs of the form (hiding
// it, the titles) goes through RecScreenForm; what it needs of the desktop through the installed UiHost
// and DesktopRecorderHost, which also carries the one wait every pause of the sequence goes through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/Screenrecorder.h"
#include "platform/Uihost.h"

namespace quillory {

class TObj;
class TVFile;
class ScreenRecordingSound;

// The conditions of the last recording, kept while the program runs (not stored on disk).
struct RecScreenSettings {
  std::string mousePartName = "ﾏｳｽ";  // caption of the mouse part to preselect; "" for none
  int32_t cursorDisplay = 0;          // the cursor-display list's index minus 1
  int32_t stopMode = 0;               // bits 0-1: the stop choice; bit 2: PrintScreen does not stop
  int32_t soundFormat = 1;            // index of the sound-format list
  int32_t startMode = 0;              // bits 0-1: the start choice; bit 2: PrintScreen does not start
  int32_t checkRate = 3;              // index of the check-rate list
};
RecScreenSettings& TheRecScreenSettings();

// What the start dialog offers, as the recording reads it. A choice of -1 is a group with no button chosen.
struct RecordingChoices {
  int32_t start = 0;  // 0 now, 1 after 3 s, 2 after a mouse button
  bool startOnPrintScreen = true;
  int32_t stop = 0;  // 0 Escape or a minute, 1 NumLock, 2 Escape, 3 at once
  RecordingStop stopCondition = RecordingStop::EscapeOrMinute;  // what the stop choice means
  bool stopOnPrintScreen = true;
  int32_t rate = 3;
  int32_t cursorDisplay = 1;  // 0 hides the cursor, 1..4 its scale
  int32_t sound = 1;          // 0 none, else the sound-format choice
  int32_t mouse = 0;          // 0 none
  std::string mouseCaption;

  static RecordingChoices From(const RecScreenSettings& settings);
  RecScreenSettings Settings() const;
};

// The desktop as the recording sees it: the installed UiHost, the installed clock and the board window.
// Tests replace Wait (to step their clock) and ScreenDepth.
class DesktopRecorderHost : public ScreenRecorderHost {
 public:
  uint32_t NowMs() override;
  // Pumps events, then waits until `ms` more have passed on the installed clock.
  void Wait(int32_t ms) override;
  bool Grab(const platform::Rect& area, CaptureBitmap& into) override;
  std::optional<uint64_t> CursorSerial() override;
  std::optional<platform::CursorPicture> CursorCopy() override;
  platform::Point Pointer() override;
  uint32_t ButtonsDown() override;
  uint32_t TakePresses(uint32_t which) override;
  bool TaskbarActivated() override;
  void SetTaskbarActivated(bool on) override;
  void SetRecordingTitle() override;
  void DropSound() override;
  void DrainSound() override;
  void ShowMessage(const std::string& text) override;
  void RestoreApplication() override;
  // Bits per pixel of the screen.
  virtual int32_t ScreenDepth();
  // The titles of the program and the board window; set empty to restore the remembered ones.
  std::function<void(const std::string&)> setTitle;
  // The recording's microphone and its sound, while it records with sound.
  ScreenRecordingSound* sound = nullptr;
  TVFile* recordedSound = nullptr;
};

// What the model asks of its form.
class RecScreenForm {
 public:
  virtual ~RecScreenForm() = default;
  virtual void HideForm() = 0;
  virtual void ShowForm() = 0;
  // Restores the form from maximized and moves it off the screen for the recording.
  virtual void LeaveScreen() = 0;
  // The application title and the board window's caption; "" brings back the ones they had.
  virtual void SetTitles(const std::string& title) = 0;
  // The area list shows entry `index` (its change handler does not run).
  virtual void ShowAreaIndex(int32_t index) = 0;
  // The selection frames, the caption and the OK button follow the model.
  virtual void ShowSelection() = 0;
};

// One entry of the window list: another program's top-level window.
struct ListedWindow {
  platform::WindowId handle = 0;
  std::string title;
  platform::Rect bounds;
  std::optional<platform::Rect> client;
};

class RecScreenModel {
 public:
  RecScreenModel(RecScreenForm& form, DesktopRecorderHost& host);

  // --- The desktop picture and the window list ---
  void CaptureDesktop(const RecScreenSettings& settings);
  void ListTopWindow(const platform::DesktopWindow& window);

  // --- The selection and its display ---
  void SetSelection(const platform::Rect& selection);
  // Lays the picture out in a client area of `width` x `height`.
  void FormResize(int32_t width, int32_t height);
  void Image1MouseDown(bool left, int32_t x, int32_t y);
  void Image1MouseMove(bool leftHeld, int32_t x, int32_t y);
  // True when the release asked for the still capture (the right button).
  bool Image1MouseUp(bool left, bool right, int32_t x, int32_t y);
  void AreaComboBoxChange(int32_t index);

  // --- Results ---
  // The still picture of the selection out of the desktop picture, a part of its own; none after the
  // empty-selection message.
  std::unique_ptr<TObj> GetSimpleImage();
  // The recording sequence with the start dialog's choices; the recording part under `parent`, none when
  // a check stopped it (the dialog stays open then).
  TObj* RecordScreenSequence(const RecordingChoices& choices, TObj& parent);

  // --- State the form reads ---
  platform::Rect Selection;
  platform::WindowId SelectedWindow = 0;
  int32_t AreaIndex = 0;
  platform::Rect DesktopRect;  // the virtual desktop
  platform::ScreenGrab DesktopPicture;
  int32_t ScreenDepth = 32;
  std::string MousePartName;
  std::vector<ListedWindow> WindowList;
  // Image1's place and size, the picture's scale, the OK button's size.
  int32_t ImageLeft = 4, ImageTop = 32, ImageWidth = 492, ImageHeight = 369;
  double PictureScaleX = 1, PictureScaleY = 1;
  int32_t OkWidth = 75, OkHeight = 25;
  // What SetSelection worked out for the display.
  platform::Rect Frame;  // Shape2; Shape1 is one pixel larger each way
  std::string Caption;
  bool OkVisible = false;
  platform::Point OkAt;
  bool Pressed = false, Dragging = false;
  // The board window's bounds, whose top and bottom bands settle while the forms go.
  platform::Rect BoardBounds;

 private:
  void GrabDesktop(platform::ScreenGrab& into);
  bool BandsEqual(const platform::ScreenGrab& a, const platform::ScreenGrab& b) const;
  void SettleGrabs(int32_t firstWaitMs, int32_t againWaitMs);
  const ListedWindow* WindowAt(platform::Point at) const;
  const ListedWindow* Listed(platform::WindowId handle) const;
  // Selects the window's bounds; a second selection of the same bounds takes its client area.
  void SelectWindow(const ListedWindow& window);
  void ResizeSelectedWindow(int32_t w, int32_t h);
  void WaitForStart(const RecordingChoices& choices);
  void ForgetDesktop();

  RecScreenForm& form_;
  DesktopRecorderHost& host_;
  platform::Point press_;
};

}  // namespace quillory
