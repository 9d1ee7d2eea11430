/*
 * Moves recorded sound from a device to a collector through a ring of equal buffers. The filling
 * side asks for a free buffer with `Next`, writes it and calls `Publish`, or calls `Drop` when
 * none is free; the collecting side runs `Collect` or `Discard`. No lock is needed because the
 * filling side alone advances `published_` and the collecting side alone advances `collected_`;
 * their release stores and acquire loads hand over the bytes. The fed device fills the ring inside
 * `CatchUp` by a clock, while the ALSA device does so on its own thread.
 */
#include "platform/Audioin.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace quillory::platform {

// --- The ring ---

CaptureRing::CaptureRing(size_t count, size_t bufferBytes)
    : count_(std::max<size_t>(count, 1)),
      bufferBytes_(bufferBytes),
      data_(count_ * bufferBytes),
      dropsThrough_(count_, 0) {}

// Both counters run on without wrapping to the ring size, and only the modulo picks the slot. With
// 4 buffers, 6 published and 3 collected, 3 still wait, so slot 6 % 4 = 2 is free; at 7 published
// and 3 collected the ring is full. Calling it again before `Publish` gives the same buffer.
uint8_t* CaptureRing::Next() {
  const uint64_t at = published_.load(std::memory_order_relaxed);
  if (at - collected_.load(std::memory_order_acquire) >= count_) return nullptr;
  return data_.data() + (at % count_) * bufferBytes_;
}

void CaptureRing::Publish() {
  const uint64_t at = published_.load(std::memory_order_relaxed);
  // Written before the release store below, so a collector that sees the new count also sees this
  // slot's drop total.
  dropsThrough_[at % count_] = dropped_.load(std::memory_order_relaxed);
  published_.store(at + 1, std::memory_order_release);
}

void CaptureRing::Drop() { dropped_.fetch_add(1, std::memory_order_release); }

// `take` runs on the calling thread and may use the pointer only during the call, since the slot
// can be refilled right after. The end is read once, so buffers published meanwhile wait for the
// next call.
void CaptureRing::Collect(const std::function<void(const uint8_t*, size_t)>& take, uint8_t silence) {
  const uint64_t end = published_.load(std::memory_order_acquire);
  for (uint64_t at = collected_.load(std::memory_order_relaxed); at < end; ++at) {
    const size_t index = at % count_;
    // The totals are running counts, so the difference is what was lost just before this buffer.
    // If 2 drops fall between buffers 3 and 4, buffer 4 carries a total of 2 and two silent
    // buffers go out ahead of it. Drops after the last published buffer get their silence once a
    // later buffer is published.
    if (dropsThrough_[index] > dropsPlaced_) {
      silence_.assign(bufferBytes_, silence);
      for (; dropsPlaced_ < dropsThrough_[index]; ++dropsPlaced_) take(silence_.data(), bufferBytes_);
    }
    take(data_.data() + index * bufferBytes_, bufferBytes_);
    // Each buffer goes back to the device as soon as it was taken.
    collected_.store(at + 1, std::memory_order_release);
  }
}

void CaptureRing::Discard() {
  // Past drops count as placed without any silence going out; otherwise the next `Collect` would
  // still fill in for sound that was given up here.
  dropsPlaced_ = std::max(dropsPlaced_, dropped_.load(std::memory_order_acquire));
  collected_.store(published_.load(std::memory_order_acquire), std::memory_order_release);
}

namespace {

// --- The fed device ---

class FedDevice final : public CaptureDevice {
 public:
  // The ring, the clock and the feed are held by reference, so all three must outlive the device.
  FedDevice(const PcmFormat& format, CaptureRing& ring, MsClock& nowMs, const std::vector<uint8_t>& feed)
      : bytesPerSecond_(format.BytesPerSecond()), ring_(ring), nowMs_(nowMs), feed_(feed) {}

  bool Start() override {
    running_ = true;
    since_ = nowMs_();
    captured_ = 0;
    fed_ = 0;
    return true;
  }
  void Stop() override {
    // Hands over the buffers due up to this moment; once `running_` is false, `CatchUp` returns at
    // once and the position stands still.
    CatchUp();
    running_ = false;
  }
  uint64_t BytesCaptured() override {
    CatchUp();
    return captured_;
  }
  void CatchUp() override {
    if (!running_) return;
    const uint64_t now = nowMs_();
    // Worked out from the whole time since `Start` rather than added up step by step, so rounding
    // never accumulates. At 176400 bytes per second, 100 ms give 17640 bytes. A clock reading
    // behind `since_` counts as 0.
    captured_ = (now > since_ ? now - since_ : 0) * bytesPerSecond_ / 1000;
    const size_t size = ring_.BufferBytes();
    // Only whole buffers go out: of 17640 bytes due with 4096-byte buffers, 4 are handed over,
    // `fed_` becomes 16384 and 1256 bytes wait for a later call.
    for (; fed_ + size <= captured_; fed_ += size) {
      uint8_t* buffer = ring_.Next();
      if (buffer == nullptr) {
        ring_.Drop();
        // `continue` still adds `size` to `fed_`, so a dropped buffer uses up its part of the feed
        // and later sound keeps its place in time.
        continue;
      }
      Fill(buffer, size);
      ring_.Publish();
    }
  }

 private:
  // The feed from byte `fed_` on, over and over.
  void Fill(uint8_t* buffer, size_t size) const {
    // An empty feed has to leave here, because the modulo below would divide by zero.
    if (feed_.empty()) {
      std::memset(buffer, 0, size);
      return;
    }
    // With a 10-byte feed, `fed_` at 16 and a 16-byte buffer, copying starts at feed byte 6 and
    // takes 4, 10 and then 2 bytes.
    size_t at = static_cast<size_t>(fed_ % feed_.size());
    for (size_t done = 0; done < size;) {
      const size_t n = std::min(size - done, feed_.size() - at);
      std::memcpy(buffer + done, feed_.data() + at, n);
      done += n;
      at = 0;
    }
  }

  uint64_t bytesPerSecond_;
  CaptureRing& ring_;
  MsClock& nowMs_;
  const std::vector<uint8_t>& feed_;
  bool running_ = false;
  uint64_t since_ = 0;
  uint64_t captured_ = 0;  // bytes due by the clock
  uint64_t fed_ = 0;       // bytes handed to the ring (or dropped)
};

// --- ALSA ---

// One ALSA capture handle read by its own capture thread, a whole buffer of the ring at a time; a full
// ring gets the read into a scratch buffer and a drop.
class AlsaCaptureDevice final : public CaptureDevice {
 public:
  // Takes over `pcm`, which the destructor closes after `Stop` has joined the thread that reads
  // from it.
  AlsaCaptureDevice(snd_pcm_t* pcm, const PcmFormat& format, CaptureRing& ring)
      : pcm_(pcm), frameBytes_(format.BlockAlign()), ring_(ring), scratch_(ring.BufferBytes()) {}
  ~AlsaCaptureDevice() override {
    Stop();
    snd_pcm_close(pcm_);
  }

  bool Start() override {
    // A capture thread that ended by itself after a device error stays joinable, so `Stop` must
    // come before the next `Start`.
    if (thread_.joinable() || snd_pcm_prepare(pcm_) < 0) return false;
    stop_ = false;
    captured_ = 0;
    if (snd_pcm_start(pcm_) < 0) return false;
    try {
      thread_ = std::thread([this] { Capture(); });
    } catch (const std::system_error&) {
      snd_pcm_drop(pcm_);
      return false;
    }
    return true;
  }
  void Stop() override {
    if (!thread_.joinable()) return;
    stop_ = true;
    // The thread looks at `stop_` only between reads, so this waits for a read in progress. The
    // handle is dropped only after the join, when nothing else uses it.
    thread_.join();
    snd_pcm_drop(pcm_);
  }
  uint64_t BytesCaptured() override { return captured_.load(std::memory_order_acquire); }

 private:
  // The capture thread.
  void Capture() {
    while (!stop_.load(std::memory_order_acquire)) {
      uint8_t* buffer = ring_.Next();
      const bool dropping = buffer == nullptr;
      // A failed or stopped read leaves the buffer unpublished, so the collector never gets a
      // partly filled one.
      if (!Read(dropping ? scratch_.data() : buffer)) return;
      if (dropping) {
        ring_.Drop();
      } else {
        ring_.Publish();
      }
    }
  }
  // Reads one whole buffer; false when the device failed or the thread is to stop.
  bool Read(uint8_t* into) {
    const size_t frames = ring_.BufferBytes() / frameBytes_;
    size_t got = 0;
    while (got < frames) {
      if (stop_.load(std::memory_order_acquire)) return false;
      // May return fewer frames than asked for; the loop then goes on behind those already read.
      const snd_pcm_sframes_t n = snd_pcm_readi(pcm_, into + got * frameBytes_, frames - got);
      if (n < 0) {
        // An overrun lost what the device held; the position counts on from there.
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0 || snd_pcm_start(pcm_) < 0) return false;
        continue;
      }
      got += static_cast<size_t>(n);
      captured_.fetch_add(static_cast<uint64_t>(n) * frameBytes_, std::memory_order_release);
    }
    return true;
  }

  snd_pcm_t* pcm_;
  uint32_t frameBytes_;
  CaptureRing& ring_;
  std::vector<uint8_t> scratch_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> captured_{0};
};

class AlsaInput final : public AudioInput {
 public:
  // The prefix wraps the name in ALSA's plug, as in "plug:default", which converts when the
  // hardware lacks the wanted format.
  explicit AlsaInput(std::string name) : name_("plug:" + std::move(name)) {}
  bool HasDevice() override {
    int card = -1;
    return snd_card_next(&card) == 0 && card >= 0;
  }
  std::unique_ptr<CaptureDevice> Open(const PcmFormat& format, CaptureRing& ring) override {
    // The ring's buffers must hold whole frames because `Read` counts in frames: 1024 bytes of
    // 16-bit stereo are 256 frames of 4 bytes.
    if (format.channels < 1 || format.channels > 2 || (format.bits != 8 && format.bits != 16) ||
        format.rate == 0 || ring.BufferBytes() % format.BlockAlign() != 0)
      return nullptr;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name_.c_str(), SND_PCM_STREAM_CAPTURE, 0) < 0) return nullptr;
    if (!Configure(pcm, format, ring)) {
      snd_pcm_close(pcm);
      return nullptr;
    }
    return std::make_unique<AlsaCaptureDevice>(pcm, format, ring);
  }

 private:
  // The device holds as much as the ring, so the capture thread has the ring's time to come back.
  static bool Configure(snd_pcm_t* pcm, const PcmFormat& format, const CaptureRing& ring) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = format.rate;
    snd_pcm_uframes_t period = ring.BufferBytes() / format.BlockAlign();
    // One period is one ring buffer, and at most 16 are asked for. A ring of 32 buffers of 256
    // frames thus asks for 16 * 256 = 4096 frames.
    snd_pcm_uframes_t buffer = period * std::min<size_t>(ring.Count(), 16);
    // The chain stops at the first refusal; the last call installs the chosen settings on the
    // handle. The `_near` calls may settle on other values than those passed in.
    return snd_pcm_hw_params_any(pcm, hw) >= 0 &&
           snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
           snd_pcm_hw_params_set_format(pcm, hw,
                                        format.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE) >= 0 &&
           snd_pcm_hw_params_set_channels(pcm, hw, format.channels) >= 0 &&
           snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) >= 0 &&
           snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) >= 0 &&
           snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr) >= 0 &&
           snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) >= 0 && snd_pcm_hw_params(pcm, hw) >= 0;
  }

  std::string name_;
};

}  // namespace

std::unique_ptr<CaptureDevice> FedInput::Open(const PcmFormat& format, CaptureRing& ring) {
  // A refused opening leaves `opened` and `lastFormat` as they were. The device made below refers
  // to this object's clock and feed, so the input must outlive it.
  if (!present || refuse || format.BlockAlign() == 0 || format.rate == 0) return nullptr;
  ++opened;
  lastFormat = format;
  return std::make_unique<FedDevice>(format, ring, nowMs_, feed_);
}

std::unique_ptr<AudioInput> MakeAlsaInput(std::string name) {
  SilenceAlsa();
  return std::make_unique<AlsaInput>(std::move(name));
}

std::unique_ptr<AudioInput> MakeAudioInput() { return MakeAlsaInput(); }

}  // namespace quillory::platform
