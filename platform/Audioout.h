// Sound output devices: ALSA's "default" device on a machine with a sound card, and our own silent device
// wherever there is none (a millisecond clock paces it, and tests can read what it played). A device plays one
// buffer the caller owns, once or endlessly, and reports the bytes played so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quillory::platform {

// Plain PCM: interleaved channels, 8-bit unsigned or 16-bit signed little-endian samples.
struct PcmFormat {
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;

  uint32_t BlockAlign() const { return channels * (bits / 8u); }
  uint32_t BytesPerSecond() const { return rate * BlockAlign(); }
};

// One open output device, closed when freed. Every operation but the position and `Done` runs on the
// main thread.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Hands over the buffer to play; the caller keeps it alive and in place until `Unprepare`. With
  // `loop` it plays endlessly from byte 0. False when the device refuses it.
  virtual bool Prepare(const uint8_t* data, size_t bytes, bool loop) = 0;
  // Starts playing the prepared buffer from its start (held while paused); false on failure.
  virtual bool Write() = 0;
  // Pauses or resumes; the position stays where it was.
  virtual void Pause(bool pause) = 0;
  // Bytes played since `Write`, counting on across loops, pauses and recovered underruns. Any thread.
  virtual uint64_t BytesPlayed() = 0;
  // True once the device has stopped playing by itself: an unlooped buffer played out, or an error
  // it could not recover from.
  virtual bool Done() = 0;
  // Stops playing; false when the device did not stop cleanly (it is stopped all the same).
  virtual bool Reset() = 0;
  // Gives the buffer back; false when the device still held it.
  virtual bool Unprepare() = 0;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // There is an output device at all.
  virtual bool HasDevice() = 0;
  // Opens the device for `format`; none when it refuses.
  virtual std::unique_ptr<AudioDevice> Open(const PcmFormat& format) = 0;
};

// Milliseconds from a clock that never goes backwards (the program's clock, core/Clock.h).
using MsClock = std::function<uint64_t()>;

// The output the programs use: ALSA when the machine has a sound card, else the silent device.
std::unique_ptr<AudioOutput> MakeAudioOutput(MsClock nowMs);
// ALSA's "default" device, 512-frame periods, at most 4 periods queued; one audio thread per open
// device feeds it. ALSA's own error printing is silenced.
std::unique_ptr<AudioOutput> MakeAlsaOutput();
// Keeps ALSA from printing its errors; input and output both use it.
void SilenceAlsa();

// A device that plays nothing at the speed of `nowMs`: its position grows
// by the format's bytes per second while it plays and stands still while paused. With `keepPlayed` it
// copies every whole 2048-byte piece of the buffer as the position passes it (tests read `played`).
class SilentOutput final : public AudioOutput {
 public:
  static constexpr size_t kKeepPiece = 2048;

  explicit SilentOutput(MsClock nowMs, bool keepPlayed = false)
      : nowMs_(std::move(nowMs)), keepPlayed_(keepPlayed) {}
  bool HasDevice() override { return true; }
  std::unique_ptr<AudioDevice> Open(const PcmFormat& format) override;

  // The pieces played by the devices of this output, in the order they were played.
  std::vector<uint8_t> played;
  // Devices opened so far.
  int opened = 0;

 private:
  MsClock nowMs_;
  bool keepPlayed_;
};

}  // namespace quillory::platform
