/*
 * Plays buffers of timed MIDI events through FluidSynth and mixes the sound into the caller's
 * blocks. Queue stores pointers to the events; Render walks them, turning ticks into samples and
 * splitting the block at each event. A used-up buffer's index moves from `queue` to `returned`,
 * and a separate thread passes it to the done callback, so the callback never runs inside Render.
 * One mutex guards this state. Open comes first and leaves the stream paused; Restart sets the
 * events moving.
 */
#include "platform/Midistream.h"

#include <fluidsynth.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quillory::platform {
namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void Silence(int level, const char*, void*) { (void)level; }

}  // namespace

struct MidiStream::Impl {
  struct Queued {
    int32_t index = 0;
    const uint8_t* data = nullptr;
    size_t bytes = 0;
    size_t pos = 0;  // the next event
  };

  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  uint32_t rate = 44100;

  mutable std::mutex m;
  std::condition_variable wake;  // the hand-back thread has work or must end
  std::condition_variable idle;  // the hand-back queue ran empty
  bool open = false;
  bool running = false;
  bool quit = false;
  bool inCallback = false;
  DoneCallback done;
  std::deque<Queued> queue;
  std::deque<int32_t> returned;
  uint16_t division = 96;
  uint32_t tempo = 500000;
  double waitTicks = -1;  // ticks until the head event; -1: its delta is not taken yet
  int32_t levelL = kMaxLevel;
  int32_t levelR = kMaxLevel;
  std::vector<float> left, right;
  std::thread handBack;

  // A failed Create comes here without a thread and perhaps without a synth, hence the tests. The
  // synth must go before the settings it was made from.
  ~Impl() {
    {
      std::lock_guard lock(m);
      quit = true;
    }
    wake.notify_all();
    if (handBack.joinable()) handBack.join();
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }

  // Output samples per tick at the current tempo and division.
  double SamplesPerTick() const {
    // With the top bit set, the high byte is minus the frames per second and the low byte the
    // ticks per frame; the tempo plays no part. 0xE728 means 25 * 40 = 1000 ticks a second, 44.1
    // samples each at 44100 Hz.
    if (division & 0x8000) {
      const int fps = -static_cast<int8_t>(division >> 8);
      const int perFrame = division & 0xFF;
      return fps > 0 && perFrame > 0 ? static_cast<double>(rate) / (fps * perFrame) : 1.0;
    }
    const double perQuarter = division == 0 ? 96 : division;
    // At 44100 Hz, tempo 500000 and division 96 this is 22050 / 96 = 229.6875 samples.
    return static_cast<double>(rate) * tempo / 1e6 / perQuarter;
  }

  void HandBackLoop() {
    std::unique_lock lock(m);
    for (;;) {
      wake.wait(lock, [this] { return quit || !returned.empty(); });
      if (quit) return;
      const int32_t index = returned.front();
      returned.pop_front();
      // Copied under the lock and called without it, so the callback may itself call Queue or
      // Close, which clears `done`.
      DoneCallback call = open ? done : nullptr;
      inCallback = true;
      lock.unlock();
      if (call) call(index);
      lock.lock();
      inCallback = false;
      if (returned.empty()) idle.notify_all();
    }
  }

  void Send(uint32_t word) {
    // 0x7F3C90 is a note-on for channel 0, key 60, velocity 127. System messages (0xF0 and up) and
    // words without a status byte are ignored.
    const int status = word & 0xFF, d1 = (word >> 8) & 0x7F, d2 = (word >> 16) & 0x7F;
    const int ch = status & 0x0F;
    switch (status & 0xF0) {
      case 0x80:
        fluid_synth_noteoff(synth, ch, d1);
        break;
      case 0x90:
        fluid_synth_noteon(synth, ch, d1, d2);
        break;
      case 0xA0:
        fluid_synth_key_pressure(synth, ch, d1, d2);
        break;
      case 0xB0:
        fluid_synth_cc(synth, ch, d1, d2);
        break;
      case 0xC0:
        fluid_synth_program_change(synth, ch, d1);
        break;
      case 0xD0:
        fluid_synth_channel_pressure(synth, ch, d1);
        break;
      case 0xE0:
        fluid_synth_pitch_bend(synth, ch, d1 | d2 << 7);
        break;
      default:
        break;
    }
  }

  // The head event's wait in ticks, taking its delta when it becomes the head. False without one.
  bool HeadWait() {
    // A buffer is given back once no full event is left in it, an empty one at once, and the next
    // becomes the head. The delta is taken just once, while waitTicks is negative.
    while (!queue.empty()) {
      Queued& q = queue.front();
      if (q.pos + kMidiEventSize <= q.bytes) {
        if (waitTicks < 0) waitTicks = Le32(q.data + q.pos);
        return true;
      }
      returned.push_back(q.index);
      queue.pop_front();
      wake.notify_all();
    }
    return false;
  }

  void DispatchHead() {
    Queued& q = queue.front();
    const uint32_t word = Le32(q.data + q.pos + 8);
    q.pos += kMidiEventSize;
    waitTicks = -1;
    const uint32_t type = (word >> 24) & 0x3F;
    if (type == kMidiEventTempo) {
      // A tempo of 0 would shrink each later wait to nothing, so it is ignored.
      if (const uint32_t t = word & 0xFFFFFF; t > 0) tempo = t;
    } else if (type == 0) {
      Send(word);
    }
  }

  void Synthesize(int16_t* out, int32_t frames) {
    left.resize(frames);
    right.resize(frames);
    fluid_synth_write_float(synth, frames, left.data(), 0, 1, right.data(), 0, 1);
    const float gainL = 32767.0f * levelL / kMaxLevel, gainR = 32767.0f * levelR / kMaxLevel;
    for (int32_t i = 0; i < frames; ++i) {
      // Adds to what the block already holds, in 32 bits so that the sum can be clamped: 30000 +
      // 16383 = 46383 becomes 32767.
      const int32_t l = out[2 * i] + static_cast<int32_t>(left[i] * gainL);
      const int32_t r = out[2 * i + 1] + static_cast<int32_t>(right[i] * gainR);
      out[2 * i] = static_cast<int16_t>(std::clamp(l, -32768, 32767));
      out[2 * i + 1] = static_cast<int16_t>(std::clamp(r, -32768, 32767));
    }
  }
};

std::unique_ptr<MidiStream> MidiStream::Create(const std::string& soundFont, uint32_t rate) {
  auto impl = std::make_unique<Impl>();
  for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, Silence, nullptr);
  impl->rate = rate;
  impl->settings = new_fluid_settings();
  if (!impl->settings) return nullptr;
  fluid_settings_setnum(impl->settings, "synth.sample-rate", rate);
  fluid_settings_setint(impl->settings, "synth.cpu-cores", 1);
  impl->synth = new_fluid_synth(impl->settings);
  if (!impl->synth || fluid_synth_sfload(impl->synth, soundFont.c_str(), 1) == FLUID_FAILED) return nullptr;
  // The thread starts last, so the failures above have none to stop. The pointer stays good when
  // `impl` moves, as the Impl itself stays in place.
  Impl* raw = impl.get();
  impl->handBack = std::thread([raw] { raw->HandBackLoop(); });
  return std::unique_ptr<MidiStream>(new MidiStream(std::move(impl)));
}

MidiStream::MidiStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MidiStream::~MidiStream() { Close(); }

bool MidiStream::Open(DoneCallback done) {
  std::lock_guard lock(impl_->m);
  if (impl_->open) return false;
  impl_->open = true;
  impl_->running = false;
  impl_->done = std::move(done);
  impl_->division = 96;
  impl_->tempo = 500000;
  impl_->waitTicks = -1;
  return true;
}

bool MidiStream::IsOpen() const {
  std::lock_guard lock(impl_->m);
  return impl_->open;
}

// Queued buffers are dropped without a callback, where Stop hands them back. Called from within
// the callback it does not wait, since inCallback could not clear before it returned.
void MidiStream::Close() {
  std::unique_lock lock(impl_->m);
  impl_->open = false;
  impl_->running = false;
  impl_->queue.clear();
  impl_->returned.clear();
  impl_->waitTicks = -1;
  // A hand-back already under way finishes before the caller may free what it uses.
  if (impl_->handBack.get_id() != std::this_thread::get_id())
    impl_->idle.wait(lock, [this] { return !impl_->inCallback; });
  impl_->done = nullptr;
  fluid_synth_all_sounds_off(impl_->synth, -1);
}

void MidiStream::SetTimeDivision(uint16_t division) {
  std::lock_guard lock(impl_->m);
  impl_->division = division;
}

void MidiStream::SetTempo(uint32_t microsecondsPerQuarter) {
  std::lock_guard lock(impl_->m);
  if (microsecondsPerQuarter > 0) impl_->tempo = std::min<uint32_t>(microsecondsPerQuarter, 0xFFFFFF);
}

bool MidiStream::Queue(int32_t buffer, const uint8_t* events, size_t bytes) {
  std::lock_guard lock(impl_->m);
  if (!impl_->open) return false;
  // The bytes are not copied: they must stay valid until the index comes back or Close drops the
  // buffer. A partial event at the end is cut off.
  impl_->queue.push_back({buffer, events, bytes - bytes % kMidiEventSize, 0});
  return true;
}

bool MidiStream::Restart() {
  std::lock_guard lock(impl_->m);
  if (!impl_->open) return false;
  impl_->running = true;
  return true;
}

void MidiStream::Pause() {
  std::lock_guard lock(impl_->m);
  impl_->running = false;
}

// Gives back the queued buffers in order, a half-played one included; notes already sounding are
// left alone.
bool MidiStream::Stop() {
  std::lock_guard lock(impl_->m);
  if (!impl_->open) return false;
  impl_->running = false;
  for (const Impl::Queued& q : impl_->queue) impl_->returned.push_back(q.index);
  impl_->queue.clear();
  impl_->waitTicks = -1;
  impl_->wake.notify_all();
  return true;
}

bool MidiStream::Reset() {
  std::lock_guard lock(impl_->m);
  if (!impl_->open) return false;
  fluid_synth_all_notes_off(impl_->synth, -1);
  return true;
}

// Waits for buffers already given up, not for those still queued. It must not be called from the
// callback, which would wait for itself.
void MidiStream::WaitIdle() {
  std::unique_lock lock(impl_->m);
  impl_->idle.wait(lock, [this] { return impl_->returned.empty() && !impl_->inCallback; });
}

void MidiStream::GetLevels(int32_t& left, int32_t& right) const {
  std::lock_guard lock(impl_->m);
  left = impl_->levelL;
  right = impl_->levelR;
}

void MidiStream::SetLevels(int32_t left, int32_t right) {
  std::lock_guard lock(impl_->m);
  impl_->levelL = std::clamp(left, 0, kMaxLevel);
  impl_->levelR = std::clamp(right, 0, kMaxLevel);
}

void MidiStream::Render(int16_t* block, int32_t frames) {
  std::lock_guard lock(impl_->m);
  Impl& s = *impl_;
  if (!s.open) return;
  while (frames > 0) {
    // `running` is tested first, so a paused stream gives no buffer back; the synth still renders,
    // letting notes ring on.
    if (!s.running || !s.HeadWait()) {
      s.Synthesize(block, frames);
      return;
    }
    const double spt = s.SamplesPerTick();
    const double samples = s.waitTicks * spt;
    // An event less than one sample away is due now. This also keeps n below at 1 or more, so each
    // round uses up an event or fills frames.
    if (samples < 1) {
      s.DispatchHead();
      continue;
    }
    const auto n = static_cast<int32_t>(std::min<double>(frames, samples));
    s.Synthesize(block, n);
    // Kept in ticks so that a new tempo applies to the rest of the wait. A wait of 229.6875
    // samples renders 229; the 0.6875 left is below one sample, so the event goes out next.
    s.waitTicks = std::max(0.0, s.waitTicks - n / spt);
    block += 2 * n;
    frames -= n;
  }
}

}  // namespace quillory::platform
