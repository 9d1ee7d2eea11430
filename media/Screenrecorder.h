// The capture loop of a screen recording: at a fixed rate it grabs the recorded rectangle and writes the
// rows that changed, and between frames it polls the cursor, the pointer and the mouse buttons, writing a
// cursor record when they change. It ends on the chosen stop condition, on the task bar bringing the
// program back, or on a size, disk or frame limit. Everything it touches outside goes through
// ScreenRecorderHost, which also carries the one wait (tests step time through it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/Screenrecstream.h"
#include "platform/Uihost.h"

namespace quillory {

class ScreenRecorderHost {
 public:
  virtual ~ScreenRecorderHost() = default;
  virtual uint32_t NowMs() = 0;
  // Handles pending events, then returns once `ms` more have passed on the installed clock.
  virtual void Wait(int32_t ms) = 0;
  virtual bool Grab(const platform::Rect& area, CaptureBitmap& into) = 0;
  // The identity of the cursor shown now; none while no cursor shows.
  virtual std::optional<uint64_t> CursorSerial() = 0;
  // The picture of the cursor shown now, scaled into 32 x 32.
  virtual std::optional<platform::CursorPicture> CursorCopy() = 0;
  virtual platform::Point Pointer() = 0;
  // The DesktopPress buttons held down now.
  virtual uint32_t ButtonsDown() = 0;
  // The DesktopPress bits among `which` pressed since they were last taken; taking clears them.
  virtual uint32_t TakePresses(uint32_t which) = 0;
  // The board window was activated from the task bar since the flag was cleared.
  virtual bool TaskbarActivated() = 0;
  virtual void SetTaskbarActivated(bool on) = 0;
  virtual void SetRecordingTitle() = 0;
  // Sound captured so far is dropped / appended to the recording's sound.
  virtual void DropSound() = 0;
  virtual void DrainSound() = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void RestoreApplication() = 0;
};

enum class RecordingStop { EscapeOrMinute, NumLock, Escape, Now, None };

struct ScreenRecordingSettings {
  platform::Rect area;
  int32_t rateIndex = 0;  // 0..7: 20, 15, 10, 5, 4, 3, 2, 1 frames per second
  RecordingStop stop = RecordingStop::Escape;
  bool stopOnPrintScreen = false;
  int32_t mouseChoice = 0;  // 0: no mouse part, so no button bits are recorded
  uint32_t diskLimit = 0;   // FreeSpaceLimit of the scratch folder's disk
};

class ScreenRecorder {
 public:
  ScreenRecorder(ScreenRecorderHost& host, const ScreenRecordingSettings& settings);
  // Records into `writer` (made for `bitmap`'s height and stride) until a stop or a limit; the stream then
  // ends with the end record.
  void RecordScreen(CaptureBitmap& bitmap, ScreenRecordWriter& writer);
  // The cursors seen, by index; none for the entry of a hidden cursor.
  const std::vector<std::optional<platform::CursorPicture>>& cursorCopies() const { return copies_; }
  int32_t frameCount() const { return frames_; }

 private:
  struct Polled {
    int32_t cursor = 0;
    platform::Point pointer;
    int32_t buttons = 0;
  };
  Polled Poll();
  int32_t CursorIndex();
  bool LimitReached(const ScreenRecordWriter& writer);
  bool StopRequested(uint32_t start);

  ScreenRecorderHost& host_;
  ScreenRecordingSettings settings_;
  std::vector<std::optional<uint64_t>> serials_;
  std::vector<std::optional<platform::CursorPicture>> copies_;
  int32_t frames_ = 0;
};

}  // namespace quillory
