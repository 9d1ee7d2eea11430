// The microphone of a screen recording: one capture device filling 64 buffers of 4096 bytes, opened before
// the start wait; what it caught before the recording began is dropped, and every buffer collected after
// loses its DC offset on the way into the recording's sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/Screenrecstream.h"
#include "platform/Audioin.h"

namespace quillory {

class TVFile;

class ScreenRecordingSound {
 public:
  static constexpr size_t kBuffers = 64;
  static constexpr size_t kBufferBytes = 4096;

  explicit ScreenRecordingSound(platform::AudioInput& input);
  // Opens the input in the format of the sound-format choice 1..12 and starts it; false (and no device)
  // when there is no input or it refuses.
  bool OpenWaveIn(int32_t choice);
  void CloseWaveIn();
  bool opened() const { return device_ != nullptr; }
  // Forgets what was captured so far.
  void DropCaptured();
  // Appends what was captured since the last collection to `sound`, each buffer corrected.
  void Drain(TVFile& sound);

 private:
  platform::AudioInput& input_;
  RecordSoundFormat format_;
  std::unique_ptr<platform::CaptureRing> ring_;
  std::unique_ptr<platform::CaptureDevice> device_;
};

}  // namespace quillory
