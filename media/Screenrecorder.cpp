/*
 * Runs a screen recording as one blocking loop over time slots counted from a common start. Within
 * a slot it polls the mouse until the slot's time comes, then writes a cursor record if needed and
 * the grabbed frame, both stamped with the slot's time. Limits are checked before the sound is
 * drained and the stop condition is tested. Either way out restores the application and writes the
 * end record.
 */
#include "media/Screenrecorder.h"

#include <algorithm>

namespace quillory {

namespace {

constexpr uint32_t kButtonPresses = platform::kPressLeft | platform::kPressRight | platform::kPressMiddle;
constexpr uint64_t kLargestScratchBytes = 1000000000;
constexpr int32_t kMostFrames = 2400;
constexpr uint32_t kEscapeRecordingMs = 60000;

}  // namespace

ScreenRecorder::ScreenRecorder(ScreenRecorderHost& host, const ScreenRecordingSettings& settings)
    : host_(host), settings_(settings) {}

// serials_ and copies_ grow together, so one index serves both. A hidden cursor has an empty
// serial, which is stored once like the others, with no picture and no call for a copy.
int32_t ScreenRecorder::CursorIndex() {
  const std::optional<uint64_t> serial = host_.CursorSerial();
  const auto known = std::find(serials_.begin(), serials_.end(), serial);
  if (known != serials_.end()) return static_cast<int32_t>(known - serials_.begin());
  serials_.push_back(serial);
  copies_.push_back(serial ? host_.CursorCopy() : std::nullopt);
  return static_cast<int32_t>(serials_.size()) - 1;
}

ScreenRecorder::Polled ScreenRecorder::Poll() {
  Polled now;
  now.cursor = CursorIndex();
  now.pointer = host_.Pointer();
  // Buttons held now are joined with presses taken since the last poll, so a click that began and
  // ended between two polls still counts.
  if (settings_.mouseChoice != 0)
    now.buttons = static_cast<int32_t>((host_.ButtonsDown() | host_.TakePresses(kButtonPresses)) & kButtonPresses);
  return now;
}

bool ScreenRecorder::LimitReached(const ScreenRecordWriter& writer) {
  // The first limit that matches chooses the message. A diskLimit of 0 is reached at the first
  // check.
  const uint64_t bytes = writer.byteCount();
  std::string message;
  if (bytes >= settings_.diskLimit) {
    message = "録画用一時ファイルのサイズが、\rハードディスクの空き容量に対して大きくなったため\r録画を終了します。";
  } else if (bytes > kLargestScratchBytes) {
    message = "録画用一時ファイルのサイズが、\r規定サイズ（" + std::to_string(kLargestScratchBytes) +
              "バイト)を超えたため\r録画を終了します。";
  } else if (frames_ >= kMostFrames) {
    message = "録画用一時ページ数が、\r" + std::to_string(kMostFrames) +
              "ページになったため録画を終了します。\r実際のページ数は、録画用一時ページ数より\r少なくなる場合もありります。";
  } else {
    return false;
  }
  host_.SetTaskbarActivated(true);
  host_.ShowMessage(message);
  return true;
}

bool ScreenRecorder::StopRequested(uint32_t start) {
  bool stop = false;
  switch (settings_.stop) {
    case RecordingStop::EscapeOrMinute:
      stop = host_.TakePresses(platform::kPressEscape) != 0 || host_.NowMs() - start > kEscapeRecordingMs;
      break;
    case RecordingStop::NumLock:
      stop = host_.TakePresses(platform::kPressNumLock) != 0;
      break;
    case RecordingStop::Escape:
      stop = host_.TakePresses(platform::kPressEscape) != 0;
      break;
    case RecordingStop::Now:
      stop = true;
      break;
    case RecordingStop::None:
      break;
  }
  if (settings_.stopOnPrintScreen && host_.TakePresses(platform::kPressPrintScreen) != 0) stop = true;
  return stop || host_.TaskbarActivated();
}

void ScreenRecorder::RecordScreen(CaptureBitmap& bitmap, ScreenRecordWriter& writer) {
  host_.SetRecordingTitle();
  // Clicks made before the recording are taken here and thrown away, or the first poll would
  // report them.
  host_.TakePresses(kButtonPresses);
  host_.DropSound();
  host_.Wait(0);
  const uint32_t interval = static_cast<uint32_t>(CaptureInterval(settings_.rateIndex));
  const uint32_t start = host_.NowMs();
  uint32_t lastSlot = start;
  uint32_t slot = 0;
  host_.SetTaskbarActivated(false);
  // No cursor index is -1, so the first slot writes a cursor record even if the mouse never moves.
  int32_t lastCursor = -1, lastX = -1, lastY = -1, lastButtons = 0;
  for (;;) {
    Polled polled;
    for (;;) {
      polled = Poll();
      // A release waits for the next slot's record, so that a short click still shows for a slot.
      if (polled.buttons != 0 && polled.buttons != lastButtons) {
        writer.WriteCursor(static_cast<int32_t>(lastSlot), polled.cursor, polled.pointer.x, polled.pointer.y,
                           polled.buttons);
        lastCursor = polled.cursor, lastX = polled.pointer.x, lastY = polled.pointer.y;
        lastButtons = polled.buttons;
      }
      if (host_.NowMs() - start >= slot * interval) break;
      host_.Wait(1);
    }
    // The stamp is the slot's planned time, not the current one. With an interval of 100, start
    // 1000 and slot 3 reached at 1450, the frame gets 1300; slot then moves to 5, so the next is
    // stamped 1500.
    const uint32_t time = start + slot * interval;
    // Slots that passed during a slow frame are skipped, not caught up.
    while (slot * interval <= host_.NowMs() - start) ++slot;
    lastSlot = time;
    // A press written since the last slot forces a record with no buttons here. Clearing
    // lastButtons also means that a button still held is written as a new press at the next poll.
    if (polled.cursor != lastCursor || polled.pointer.x != lastX || polled.pointer.y != lastY || lastButtons != 0) {
      writer.WriteCursor(static_cast<int32_t>(time), polled.cursor, polled.pointer.x, polled.pointer.y, 0);
      lastCursor = polled.cursor, lastX = polled.pointer.x, lastY = polled.pointer.y;
      lastButtons = 0;
    }
    if (host_.Grab(settings_.area, bitmap)) writer.WriteFrame(static_cast<int32_t>(time), bitmap);
    // A slot whose grab failed counts towards the frame limit too.
    ++frames_;
    if (LimitReached(writer)) break;
    host_.Wait(10);
    host_.DrainSound();
    if (StopRequested(start)) break;
  }
  host_.RestoreApplication();
  writer.WriteEnd();
}

}  // namespace quillory
