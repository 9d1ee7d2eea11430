/*
 * Records sound through a device that fills a ring of buffers; draining copies each collected
 * buffer, removes its DC offset and appends it to the sound.
 */
#include "media/Screenrecsound.h"

#include <vector>

#include "core/Vfile.h"

namespace quillory {

ScreenRecordingSound::ScreenRecordingSound(platform::AudioInput& input) : input_(input) {}

bool ScreenRecordingSound::OpenWaveIn(int32_t choice) {
  CloseWaveIn();
  if (!input_.HasDevice()) return false;
  format_ = SoundFormatForChoice(choice);
  platform::PcmFormat pcm;
  pcm.channels = static_cast<uint16_t>(format_.channels);
  pcm.rate = static_cast<uint32_t>(format_.rate);
  pcm.bits = static_cast<uint16_t>(format_.bits);
  ring_ = std::make_unique<platform::CaptureRing>(kBuffers, kBufferBytes);
  device_ = input_.Open(pcm, *ring_);
  if (device_ && !device_->Start()) device_.reset();
  // The ring exists only alongside a device, so the other methods test device_ alone before they
  // use ring_.
  if (!device_) ring_.reset();
  return device_ != nullptr;
}

void ScreenRecordingSound::CloseWaveIn() {
  // The device was opened on *ring_, so it has to go first.
  device_.reset();
  ring_.reset();
}

void ScreenRecordingSound::DropCaptured() {
  if (!device_) return;
  device_->CatchUp();
  ring_->Discard();
}

void ScreenRecordingSound::Drain(TVFile& sound) {
  if (!device_) return;
  device_->CatchUp();
  std::vector<uint8_t> buffer;
  ring_->Collect(
      [&](const uint8_t* data, size_t bytes) {
        // The bytes arrive read-only and the correction works in place, hence the copy.
        buffer.assign(data, data + bytes);
        RemoveDcOffset(buffer.data(), buffer.size(), format_);
        sound.Write(buffer.data(), static_cast<int64_t>(buffer.size()));
      },
      format_.bits == 8 ? 128 : 0);
}

}  // namespace quillory
