/*
 * Plays a caller's buffer either through ALSA or on a silent device that only follows a clock.
 * Both take the same order of calls: `Prepare`, `Write`, then `Reset` and `Unprepare`. The silent
 * device works out its position whenever it is asked, from the time spent unpaused. The ALSA
 * device has a thread that writes the buffer and publishes the position through an atomic, while
 * `mutex_` and `wake_` carry pause and stop requests to it. `MakeAudioOutput` picks between the
 * two by whether a sound card exists.
 */
#include "platform/Audioout.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillory::platform {
namespace {

// --- The silent device ---

class SilentDevice final : public AudioDevice {
 public:
  // `align_` is at least 1, so rounding the position to whole frames cannot divide by zero.
  SilentDevice(const PcmFormat& format, MsClock& nowMs, std::vector<uint8_t>* keep)
      : bytesPerSecond_(format.BytesPerSecond()),
        align_(std::max<uint32_t>(format.BlockAlign(), 1)),
        nowMs_(nowMs),
        keep_(keep) {}

  bool Prepare(const uint8_t* data, size_t bytes, bool loop) override {
    data_ = data;
    bytes_ = bytes;
    loop_ = loop;
    return true;
  }
  bool Write() override {
    // Refusing an empty buffer also protects the modulo by `bytes_` in `Keep`.
    if (data_ == nullptr || bytes_ == 0) return false;
    playing_ = true;
    // `paused_` is left alone, so a device paused before `Write` stays at 0 until it is resumed.
    runMs_ = 0;
    since_ = nowMs_();
    kept_ = 0;
    return true;
  }
  void Pause(bool pause) override {
    if (pause == paused_) return;
    // Banks the time of the stretch that ends here. Started at 1000, paused at 1500 and resumed at
    // 3000, the device has played 500 + 250 = 750 ms when the clock reads 3250.
    if (pause) runMs_ += Elapsed();
    since_ = nowMs_();
    paused_ = pause;
  }
  uint64_t BytesPlayed() override {
    if (!playing_) return 0;
    const uint64_t ms = runMs_ + (paused_ ? 0 : Elapsed());
    // Rounds down to whole frames: 3 ms at 176400 bytes per second are 529 bytes, which become 528
    // with 4-byte frames.
    uint64_t bytes = ms * bytesPerSecond_ / 1000 / align_ * align_;
    if (!loop_) bytes = std::min<uint64_t>(bytes, bytes_);
    // The copying happens only when someone asks for the position; `Done` asks as well for a
    // playing, unlooped buffer.
    Keep(bytes);
    return bytes;
  }
  bool Done() override { return playing_ && !loop_ && BytesPlayed() >= bytes_; }
  bool Reset() override {
    playing_ = false;
    return true;
  }
  bool Unprepare() override {
    data_ = nullptr;
    bytes_ = 0;
    return true;
  }

 private:
  uint64_t Elapsed() const {
    const uint64_t now = nowMs_();
    return now > since_ ? now - since_ : 0;
  }
  // Copies the whole pieces the position has passed since the last look.
  void Keep(uint64_t bytes) {
    if (keep_ == nullptr || data_ == nullptr) return;
    const size_t piece = SilentOutput::kKeepPiece;
    // With 2048-byte pieces and the position at 5000, the pieces at 0 and 2048 are copied, `kept_`
    // becomes 4096 and the remaining 904 bytes wait.
    for (; kept_ + piece <= bytes; kept_ += piece) {
      const size_t at = static_cast<size_t>(kept_ % bytes_);
      const size_t n = std::min(piece, bytes_ - at);
      keep_->insert(keep_->end(), data_ + at, data_ + at + n);
    }
  }

  uint32_t bytesPerSecond_;
  uint32_t align_;
  MsClock& nowMs_;
  std::vector<uint8_t>* keep_;
  const uint8_t* data_ = nullptr;
  size_t bytes_ = 0;
  bool loop_ = false;
  bool playing_ = false;
  bool paused_ = false;
  uint64_t runMs_ = 0;  // played time before the last pause
  uint64_t since_ = 0;  // clock when the position last started or stopped moving
  uint64_t kept_ = 0;   // bytes copied into keep_
};

// --- ALSA ---

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// 512 frames last about 11.6 ms at 44100 Hz, so the 4 periods queue about 46 ms.
constexpr snd_pcm_uframes_t kPeriodFrames = 512;
constexpr unsigned kPeriods = 4;

// One ALSA playback handle fed by its own audio thread, which writes the buffer in order period by
// period; ALSA blocks it while 4 periods are queued, so it reads at most 4 periods ahead of the sound
// heard. It publishes the bytes played (written less the delay still queued).
class AlsaDevice final : public AudioDevice {
 public:
  AlsaDevice(snd_pcm_t* pcm, const PcmFormat& format) : pcm_(pcm), frameBytes_(format.BlockAlign()) {}
  ~AlsaDevice() override {
    // Joins the audio thread first, since it must not use the handle after the close.
    Reset();
    snd_pcm_close(pcm_);
  }

  bool Prepare(const uint8_t* data, size_t bytes, bool loop) override {
    // At least one whole frame is required, so `bytes_` is never 0 in the modulo of `Feed`. The
    // cut below drops a broken last frame: 1003 bytes with 4-byte frames become 1000.
    if (thread_.joinable() || data == nullptr || bytes < frameBytes_) return false;
    data_ = data;
    bytes_ = bytes / frameBytes_ * frameBytes_;
    loop_ = loop;
    return snd_pcm_prepare(pcm_) == 0;
  }
  bool Write() override {
    // A thread that has played out stays joinable until `Reset`. As `Reset` drops the stream,
    // `Prepare` has to come again before the next `Write`.
    if (data_ == nullptr || thread_.joinable()) return false;
    // These are set before the thread exists, so the new thread sees them without the lock.
    stop_ = false;
    done_ = false;
    played_ = 0;
    written_ = 0;
    try {
      thread_ = std::thread([this] { Feed(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  void Pause(bool pause) override {
    {
      // Changing the flag under the mutex keeps the wake-up from slipping in between the audio
      // thread's check and its wait. The thread acts on a pause once its current write returns.
      std::lock_guard lock(mutex_);
      paused_ = pause;
    }
    wake_.notify_all();
  }
  uint64_t BytesPlayed() override { return played_.load(std::memory_order_acquire); }
  bool Done() override { return done_.load(std::memory_order_acquire); }
  bool Reset() override {
    if (!thread_.joinable()) return true;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    return snd_pcm_drop(pcm_) == 0;
  }
  bool Unprepare() override {
    // The audio thread reads `data_`, so the buffer is given back only after `Reset` has joined
    // it, even when `Done` is already true.
    if (thread_.joinable()) return false;
    data_ = nullptr;
    bytes_ = 0;
    return true;
  }

 private:
  // The audio thread.
  void Feed() {
    while (true) {
      if (!WaitWhilePaused()) return;
      if (!loop_ && written_ >= bytes_) {
        // Blocks until the queued sound has been heard. The full position is published before
        // `done_`, so whoever sees `Done` true also reads the final byte count.
        snd_pcm_drain(pcm_);
        Publish(written_);
        done_ = true;
        return;
      }
      const size_t at = static_cast<size_t>(written_ % bytes_);
      const size_t period = kPeriodFrames * frameBytes_;
      // Ends each write at a period boundary or at the end of the buffer. With 2048-byte periods
      // and 5000 bytes, the chunks are 2048, 2048 and 904; after a short write that stopped at
      // 1000, the next takes 1048. A looped buffer wraps through the modulo above.
      const size_t chunk = std::min(period - at % period, bytes_ - at);
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data_ + at, chunk / frameBytes_);
      if (n < 0) {
        // An underrun played everything queued; the position counts on from there.
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) {
          done_ = true;
          return;
        }
        // `written_` has not moved, so the same chunk is tried again.
        continue;
      }
      written_ += static_cast<uint64_t>(n) * frameBytes_;
      snd_pcm_sframes_t delay = 0;
      if (snd_pcm_delay(pcm_, &delay) < 0) delay = 0;
      // With 8192 bytes written and 1024 frames of 4 bytes still queued, 4096 have been heard. The
      // cap at `written_` keeps the unsigned subtraction below from wrapping.
      const uint64_t queued = std::min<uint64_t>(
          static_cast<uint64_t>(std::max<snd_pcm_sframes_t>(delay, 0)) * frameBytes_, written_);
      Publish(written_ - queued);
    }
  }
  // Drops what is queued while paused, so the position stays where the sound stopped; false to stop.
  bool WaitWhilePaused() {
    std::unique_lock lock(mutex_);
    if (stop_) return false;
    if (!paused_) return true;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0) delay = 0;
    // Moves back to the first unheard byte so that resuming writes it again: 8192 written with
    // 1536 frames of 4 bytes queued goes back to 2048.
    written_ -= std::min<uint64_t>(static_cast<uint64_t>(std::max<snd_pcm_sframes_t>(delay, 0)) * frameBytes_,
                                   written_);
    snd_pcm_drop(pcm_);
    Publish(written_);
    // Waiting releases the mutex, which `Pause` and `Reset` need to change the flags.
    wake_.wait(lock, [this] { return stop_ || !paused_; });
    if (stop_) return false;
    // The drop above left the stream stopped, and it takes no writes until it is prepared again.
    snd_pcm_prepare(pcm_);
    return true;
  }
  // The position only grows.
  void Publish(uint64_t played) {
    uint64_t old = played_.load(std::memory_order_relaxed);
    // A lower value is ignored, since the reported delay can put the estimate behind an earlier
    // one. A failed exchange reloads `old` and the test runs again.
    while (played > old && !played_.compare_exchange_weak(old, played, std::memory_order_release)) {
    }
  }

  snd_pcm_t* pcm_;
  uint32_t frameBytes_;
  const uint8_t* data_ = nullptr;
  size_t bytes_ = 0;
  bool loop_ = false;
  uint64_t written_ = 0;  // audio thread only while it runs
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool paused_ = false;
  bool stop_ = false;
  std::atomic<uint64_t> played_{0};
  std::atomic<bool> done_{false};
};

class AlsaOutput final : public AudioOutput {
 public:
  bool HasDevice() override {
    // Starting from -1 asks for the first card; without any card the value stays -1.
    int card = -1;
    return snd_card_next(&card) == 0 && card >= 0;
  }
  std::unique_ptr<AudioDevice> Open(const PcmFormat& format) override {
    if (format.channels < 1 || format.channels > 2 || (format.bits != 8 && format.bits != 16) ||
        format.rate == 0)
      return nullptr;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
    if (!Configure(pcm, format)) {
      snd_pcm_close(pcm);
      return nullptr;
    }
    return std::make_unique<AlsaDevice>(pcm, format);
  }

 private:
  static bool Configure(snd_pcm_t* pcm, const PcmFormat& format) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = format.rate;
    snd_pcm_uframes_t period = kPeriodFrames;
    snd_pcm_uframes_t buffer = kPeriodFrames * kPeriods;
    return snd_pcm_hw_params_any(pcm, hw) >= 0 &&
           snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
           snd_pcm_hw_params_set_format(pcm, hw,
                                        format.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE) >= 0 &&
           snd_pcm_hw_params_set_channels(pcm, hw, format.channels) >= 0 &&
           snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) >= 0 &&
           snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr) >= 0 &&
           snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) >= 0 && snd_pcm_hw_params(pcm, hw) >= 0;
  }
};

}  // namespace

void SilenceAlsa() {
  // The handler is set for the whole process, so setting it once covers input and output.
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(IgnoreAlsaError); });
}

// The device keeps a reference to this output's clock and, when keeping, a pointer to `played`, so
// the output must outlive it.
std::unique_ptr<AudioDevice> SilentOutput::Open(const PcmFormat& format) {
  if (format.BlockAlign() == 0 || format.rate == 0) return nullptr;
  ++opened;
  return std::make_unique<SilentDevice>(format, nowMs_, keepPlayed_ ? &played : nullptr);
}

std::unique_ptr<AudioOutput> MakeAlsaOutput() {
  SilenceAlsa();
  return std::make_unique<AlsaOutput>();
}

std::unique_ptr<AudioOutput> MakeAudioOutput(MsClock nowMs) {
  auto alsa = MakeAlsaOutput();
  // Only the presence of a card decides; an ALSA device that later fails to open is not replaced
  // by the silent one.
  if (alsa->HasDevice()) return alsa;
  return std::make_unique<SilentOutput>(std::move(nowMs));
}

}  // namespace quillory::platform
