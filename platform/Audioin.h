// Sound input devices: ALSA's "default" capture device through ALSA's converting plug on a machine with a
// sound card, none on a machine without one, and a fed device for tests that gives a fixed sound at the
// speed of a clock. A device fills the buffers of a ring the caller owns, in order; the caller collects
// them on the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Audioout.h"

namespace quillory::platform {

// Equal buffers that one capture thread fills in order and the main thread collects in order. The
// capture thread never writes a buffer that waits for collection: sound arriving while every buffer waits
// is dropped buffer by buffer and counted, and collection puts as much silence in its place, so a stall
// loses its sound while later sound stays in step.
class CaptureRing {
 public:
  CaptureRing(size_t count, size_t bufferBytes);
  CaptureRing(const CaptureRing&) = delete;
  CaptureRing& operator=(const CaptureRing&) = delete;

  size_t Count() const { return count_; }
  size_t BufferBytes() const { return bufferBytes_; }

  // --- Capture thread ---
  // The buffer to fill next, or none while every buffer waits for collection.
  uint8_t* Next();
  // Publishes the buffer `Next` gave, now filled.
  void Publish();
  // Counts one buffer's worth of sound that arrived while the ring was full.
  void Drop();

  // --- Main thread ---
  // Hands each published buffer to `take` in order, after as many buffers of `silence` bytes as were
  // dropped just before it.
  void Collect(const std::function<void(const uint8_t* data, size_t bytes)>& take, uint8_t silence);
  // Forgets what waits for collection and what was dropped so far (the collector catches up with the
  // device).
  void Discard();
  // Buffers published and not yet collected.
  uint64_t Waiting() const { return Published() - collected_.load(std::memory_order_acquire); }
  // Buffers published so far, and buffers dropped so far (both only grow).
  uint64_t Published() const { return published_.load(std::memory_order_acquire); }
  uint64_t Dropped() const { return dropped_.load(std::memory_order_acquire); }

 private:
  size_t count_;
  size_t bufferBytes_;
  std::vector<uint8_t> data_;
  std::vector<uint64_t> dropsThrough_;  // per buffer: the drops counted when it was published
  uint64_t dropsPlaced_ = 0;            // main thread: the drops collection has put silence for
  std::atomic<uint64_t> published_{0};
  std::atomic<uint64_t> collected_{0};
  std::atomic<uint64_t> dropped_{0};
  std::vector<uint8_t> silence_;
};

// One open capture device, stopped and closed when freed. Every operation but the position runs on the
// main thread.
class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  // Starts filling the ring; false when the device refuses.
  virtual bool Start() = 0;
  // Stops filling; the ring keeps what was published.
  virtual void Stop() = 0;
  // Bytes the device took in since `Start`, dropped ones included. Any thread.
  virtual uint64_t BytesCaptured() = 0;
  // Devices without a thread of their own fill the ring here; collectors call it first.
  virtual void CatchUp() {}
};

class AudioInput {
 public:
  virtual ~AudioInput() = default;
  // There is a capture device at all.
  virtual bool HasDevice() = 0;
  // Opens the device for `format` filling `ring` (kept alive by the caller while the device lives);
  // none when it refuses.
  virtual std::unique_ptr<CaptureDevice> Open(const PcmFormat& format, CaptureRing& ring) = 0;
};

// The input the full program uses: ALSA's "default" capture device; without a sound card it has no
// device.
std::unique_ptr<AudioInput> MakeAudioInput();
// The ALSA capture PCM `name` through ALSA's converting plug, one capture thread per open device. ALSA's
// own error printing is silenced.
std::unique_ptr<AudioInput> MakeAlsaInput(std::string name = "default");

// A device that gives `feed` over and over at the format's byte rate as `nowMs` advances; whole buffers
// are handed over at `CatchUp`.
class FedInput final : public AudioInput {
 public:
  FedInput(MsClock nowMs, std::vector<uint8_t> feed) : nowMs_(std::move(nowMs)), feed_(std::move(feed)) {}
  bool HasDevice() override { return present; }
  std::unique_ptr<CaptureDevice> Open(const PcmFormat& format, CaptureRing& ring) override;

  // Tests take the device away (no card) or make opening fail.
  bool present = true;
  bool refuse = false;
  // Devices opened so far, and the format the last one was opened with.
  int opened = 0;
  PcmFormat lastFormat;

 private:
  MsClock nowMs_;
  std::vector<uint8_t> feed_;
};

}  // namespace quillory::platform
