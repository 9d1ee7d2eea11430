// `TRecSoundForRecF`: the microphone for recording parts. One capture device, opened on first use and
// then kept running, fills a ring of 128 buffers; the main thread collects them and copies each to every
// recording part that records (a slot each), into a temporary stream per slot. The first buffer a slot
// receives makes a hidden sound part "Sound<n>" inside the recording part; when the part stops
// recording, the stream becomes that part's sound and the clips with their start times go back to the
// journal. The full program only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "media/Soundstream.h"
#include "platform/Audioin.h"

class QTimer;

namespace quillory {

class TObj;
class TVFile;

class TRecSoundForRecF {
 public:
  static constexpr size_t kBuffers = 128;
  static constexpr size_t kBufferBytes = 2048;

  // Captures from `input` (which outlives the form) in the packed sound format code `formatSetting`
  // gives at each opening.
  TRecSoundForRecF(platform::AudioInput& input, std::function<uint32_t()> formatSetting);
  ~TRecSoundForRecF();
  TRecSoundForRecF(const TRecSoundForRecF&) = delete;
  TRecSoundForRecF& operator=(const TRecSoundForRecF&) = delete;

  // A board recording begins (`part` is its document): a device opened in another format than the
  // setting's is opened again in the new one.
  void BeginBoardRecording(TObj& part);
  void EndBoardRecording();
  // Opens the device when closed; with no slot in use, what waits is dropped and sound flows again.
  void EnsureRunning();
  // `part` starts receiving sound; nothing while the device is closed.
  void AddRecording(TObj& part);
  // `part` stops receiving sound: its last clip gets its sound, and its clips come back with their starts
  // in ms of the recording.
  std::vector<std::pair<TObj*, int32_t>> RemoveRecording(TObj& part);
  // With no slot in use and no board recording, collected sound goes nowhere.
  void PauseIfIdle();
  // Collects every filled buffer, while a board is running.
  void PollBuffers();
  // `part` is being freed: a slot it records for ends without writing anything, and a clip it is leaves
  // its slot.
  void PartFreed(TObj& part);
  // A recording session starts: every slot ends without writing anything; the clip parts stay where
  // they are, in their boards.
  void ForgetRecordings();
  // The fallback collection when the idle pump has not collected for a second.
  void RecSoundForRecTimerTimer();

  // The microphone the program captures from (the recording dialog opens its own device on it).
  platform::AudioInput& Input() { return input_; }
  bool IsOpen() const { return device_ != nullptr; }
  const WaveFormat& Format() const { return format_; }
  bool Paused() const { return paused_; }
  // The recording part of slot `slot`, none for a free entry.
  TObj* SlotPart(size_t slot) const { return slot < slots_.size() ? slots_[slot].part : nullptr; }
  size_t SlotCount() const { return slots_.size(); }

 private:
  struct Slot {
    TObj* part = nullptr;
    int64_t bytePos = 0;                           // in the recording's timeline, of the next buffer
    std::vector<std::pair<TObj*, int64_t>> clips;  // (sound part, start in ms)
    TObj* soundPart = nullptr;                     // the clip being filled
    std::unique_ptr<TVFile> stream;                // "*RecSoundForRecObj_<slot>"
    std::vector<uint8_t> collected;                // this collection's sound, written at its end
  };

  void OpenCapture();
  void CloseCapture();
  bool NoSlotInUse() const { return slots_.empty(); }
  void ProcessBuffer(const uint8_t* data, size_t bytes);
  TObj* MakeClip(TObj& recording) const;
  // The stream becomes the clip's sound; the stream is emptied.
  void FinishClip(Slot& slot);
  void FreeSlot(Slot& slot);

  platform::AudioInput& input_;
  std::function<uint32_t()> formatSetting_;
  platform::CaptureRing ring_{kBuffers, kBufferBytes};
  std::unique_ptr<platform::CaptureDevice> device_;
  WaveFormat format_;
  uint64_t lastPoll_ = 0;
  TObj* boardRecording_ = nullptr;
  bool paused_ = false;
  std::vector<Slot> slots_;
  std::unique_ptr<QTimer> timer_;
};

// Set while a collection of microphone buffers runs, across every collector of the process: collection
// never runs inside itself.
bool& CaptureCollecting();

// The form of the process; none in the playback program and until the program makes it.
TRecSoundForRecF* RecSoundForRec();
void InstallRecSoundForRec(TRecSoundForRecF* form);

}  // namespace quillory
