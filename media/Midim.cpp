/*
 * Converts a standard MIDI file into stream buffers and plays them for a part, with sound rendered
 * through the wave mixer. The converter merges the tracks by tick; the player queues a ring of
 * buffers and refills each one as the stream gives it back. At the end of the piece the state goes
 * from playing to draining to finished, and a timer then stops the player. The same timer passes
 * the part's tempo and loudness to the stream while it plays. Refills arrive on the stream's
 * thread, so `lock_` keeps them apart from setting up and freeing the buffers, and `state_` tells
 * both sides how far the ending has come.
 */
#include "media/Midim.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "board/Obj.h"
#include "media/Wavem.h"
#include "platform/Midistream.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {
namespace {

// Three little-endian 32-bit words: the delta in ticks, a zero and the event word.
constexpr uint32_t kEventSize = 12;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint8_t kMetaEndOfTrack = 0x2F;

uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Data bytes after a channel status.
int DataBytes(uint8_t status) { return status >= 0xC0 && status <= 0xDF ? 1 : 2; }

// Not owned here; while set, it takes precedence over `made`.
TMidiM* installed = nullptr;
std::unique_ptr<platform::MidiStream> madeStream;
// Holds a plain pointer to `madeStream`. Being declared after it, it is destroyed first at exit.
std::unique_ptr<TMidiM> made;

}  // namespace

// --- Converter: opening ---

// Layout read here:
//   "MThd" u32be header length (>= 6) | u16be format | u16be tracks | u16be division | rest skipped
//   per track: "MTrk" u32be length | events
bool SmfConverter::Open(std::span<const uint8_t> file) {
  // A refused file leaves the converter closed, since the members are filled only after the
  // headers of the tracks have been checked.
  Release();
  if (file.size() < 14 || std::memcmp(file.data(), "MThd", 4) != 0) return false;
  const uint32_t headerLength = Be32(file.data() + 4);
  // The size is at least 14 here, so the subtraction cannot wrap.
  if (headerLength < 6 || headerLength > file.size() - 8) return false;
  const uint16_t format = Be16(file.data() + 8);
  const uint16_t count = Be16(file.data() + 10);
  const uint16_t division = Be16(file.data() + 12);
  size_t pos = 8 + static_cast<size_t>(headerLength);
  // Every track takes 8 bytes of the file at least: a count the file cannot hold allocates nothing.
  if (count == 0 || division == 0 || count > (file.size() - pos) / 8) return false;
  std::vector<Track> tracks(count);
  for (Track& t : tracks) {
    if (file.size() - pos < 8 || std::memcmp(file.data() + pos, "MTrk", 4) != 0) return false;
    const uint32_t length = Be32(file.data() + pos + 4);
    pos += 8;
    // A track that claims more than the file holds is cut to what is there: 10000 claimed with
    // 5000 left gives 5000.
    const size_t inside = std::min<size_t>(length, file.size() - pos);
    // The first 4096 bytes of a track must be there; later ones may run short (the track then ends
    // with an error when it gets there).
    if (inside < std::min<size_t>(length, MidiBuffer::kSize)) return false;
    t.offset = pos;
    t.length = inside;
    pos += inside;
  }
  // Only a view: the caller's bytes must stay in place until Release, because refills read from
  // them during playing.
  file_ = file;
  format_ = format;
  division_ = division;
  tracks_ = std::move(tracks);
  for (Track& t : tracks_) Rewind(t);
  // Microseconds per quarter note, the MIDI default of 120 beats a minute until a tempo event
  // comes.
  fileTempo_ = 500000;
  SetTickLimit();
  currentTick_ = 0;
  allEnded_ = corrupt_ = pending_ = wroteSinceRewind_ = false;
  return true;
}

void SmfConverter::Release() {
  tracks_.clear();
  file_ = {};
}

void SmfConverter::Rewind(Track& t) {
  t.pos = 0;
  t.runningStatus = 0;
  t.nextTick = 0;
  t.ended = t.length == 0;
  // The first delta is read ahead, so `nextTick` is the time of the track's first event. A track
  // without a readable one counts as ended, not as damaged.
  if (!t.ended && !ReadNumber(t, t.nextTick)) t.ended = true;
}

// The ticks of 240 ms at the file tempo (SMPTE divisions count ticks per second directly).
void SmfConverter::SetTickLimit() {
  // The high byte is the negative frame rate, the low byte the ticks per frame. 0xE728 means 25
  // frames of 40 ticks, which gives a limit of 240 ticks.
  if (division_ & 0x8000) {
    const int fps = -static_cast<int8_t>(division_ >> 8);
    tickLimit_ = static_cast<uint32_t>(std::max(fps, 1) * (division_ & 0xFF) * 240 / 1000);
  } else {
    // With a division of 480 and a tempo of 500000 this gives 230 ticks, rounded down.
    tickLimit_ = static_cast<uint32_t>(uint64_t{division_} * 240000 / std::max<uint32_t>(fileTempo_, 1));
  }
}

// --- Converter: reading events ---

bool SmfConverter::ReadByte(Track& t, uint8_t& byte) {
  if (t.pos >= t.length) return false;
  byte = file_[t.offset + t.pos++];
  return true;
}

// A variable-length number: 7 bits a byte, high bit set on all but the last; at most 4 bytes.
bool SmfConverter::ReadNumber(Track& t, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (!ReadByte(t, b)) return false;
    // The bytes 0x81 0x48 give 1 * 128 + 72 = 200.
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Takes the event due at `nextTick` and then reads the delta behind it, so the merge can compare
// tracks without reading further. A failure ends the track.
bool SmfConverter::ReadEvent(Track& t, Event& e) {
  auto fail = [&t] {
    t.ended = true;
    return false;
  };
  e = Event{};
  e.tick = t.nextTick;
  uint8_t b = 0;
  if (!ReadByte(t, b)) return fail();
  // A byte below 0x80 is already the first data byte; the status is that of the track's last
  // channel event. Without one the track is damaged.
  if (b < 0x80) {
    if (t.runningStatus == 0) return fail();
    e.status = t.runningStatus;
    e.data1 = b;
    if (DataBytes(e.status) == 2 && !ReadByte(t, e.data2)) return fail();
  } else if (b < 0xF0) {
    t.runningStatus = e.status = b;
    if (!ReadByte(t, e.data1)) return fail();
    if (DataBytes(b) == 2 && !ReadByte(t, e.data2)) return fail();
  } else if (b == 0xF0 || b == 0xF7 || b == 0xFF) {
    e.status = b;
    if (b == 0xFF && !ReadByte(t, e.data1)) return fail();
    // `pos` never passes `length`, so the remainder cannot wrap, and a length beyond the track is
    // refused before anything is read.
    if (!ReadNumber(t, e.length) || e.length > t.length - t.pos) return fail();
    // Three bytes are enough for a tempo, the only content used later.
    for (uint32_t i = 0; i < std::min<uint32_t>(e.length, 3); ++i) e.head[i] = file_[t.offset + t.pos + i];
    t.pos += e.length;
    // No delta follows the end of a track, so reading one here would report a sound track as
    // damaged.
    if (b == 0xFF && e.data1 == kMetaEndOfTrack) {
      t.ended = true;
      return true;
    }
  } else {
    return fail();
  }
  uint32_t delta = 0;
  if (!ReadNumber(t, delta)) return fail();
  t.nextTick += delta;
  return true;
}

// --- Converter: writing stream events ---

SmfConverter::Added SmfConverter::AddEvent(const Event& e, MidiBuffer& buffer) {
  if (buffer.filled == 0) buffer.firstTick = currentTick_;
  // Limits a buffer by time as well as by size. The first event found past the limit is still let
  // in and sets `timeUp`; the next one finds the buffer full.
  if (currentTick_ - buffer.firstTick > tickLimit_) {
    if (buffer.timeUp) return Added::Full;
    buffer.timeUp = true;
  }
  // Skipped events leave `currentTick_` alone, so the next written delta covers their time too.
  // After an event at tick 0 and a skipped one at 100, a note at 240 gets a delta of 240.
  if (e.status == 0xF0 || e.status == 0xF7) return Added::Accepted;
  const bool tempo = e.status == 0xFF && e.data1 == kMetaTempo && e.length >= 3;
  if (e.status == 0xFF && !tempo) return Added::Accepted;
  uint32_t word = 0;
  if (tempo) {
    const uint32_t t = static_cast<uint32_t>(e.head[0]) << 16 | e.head[1] << 8 | e.head[2];
    if (t == 0) return Added::Accepted;
    // Checked before the tempo changes, because a refused event is offered again with the next
    // buffer.
    if (buffer.filled + kEventSize > MidiBuffer::kSize) return Added::Full;
    fileTempo_ = t;
    SetTickLimit();
    const int32_t percent = std::max(appliedPercent.load(), 1);
    // The player's tempo is worked in here: 500000 at 200 percent becomes 250000. The value is
    // capped to 24 bits so that it cannot spill into the top byte, which marks a tempo.
    word = 0x01000000u | static_cast<uint32_t>(std::min<uint64_t>(uint64_t{t} * 100 / percent, 0xFFFFFF));
  } else {
    if (buffer.filled + kEventSize > MidiBuffer::kSize) return Added::Full;
    // Status in the lowest byte, then the data: 0x90, 0x3C, 0x40 become 0x00403C90.
    word = e.status | e.data1 << 8 | e.data2 << 16;
    if ((e.status & 0xF0) == 0xB0 && e.data1 == 7) word |= 0x40000000u;
  }
  // The stream measures each delta from the event written before it.
  uint8_t* out = buffer.data.data() + buffer.filled;
  PutLe32(out, e.tick - currentTick_);
  PutLe32(out + 4, 0);
  PutLe32(out + 8, word);
  currentTick_ = e.tick;
  buffer.filled += kEventSize;
  wroteSinceRewind_ = true;
  return Added::Accepted;
}

int32_t SmfConverter::ConvertToBuffer(bool first, MidiBuffer& buffer, bool loop) {
  buffer.filled = 0;
  if (first) {
    currentTick_ = 0;
    allEnded_ = corrupt_ = pending_ = false;
  }
  if (!IsOpen()) return kError;
  // The end is reported one call late: the buffer in which the last track ends still returns
  // kFilled, and the call after it gets here.
  if (allEnded_) {
    // A piece that wrote nothing since it last started would loop without end.
    if (!loop || !wroteSinceRewind_) return kEndOfPiece;
    for (Track& t : tracks_) Rewind(t);
    currentTick_ = 0;
    allEnded_ = false;
    wroteSinceRewind_ = false;
  }
  if (corrupt_) return kCorruptBefore;
  // The event that did not fit last time has left its track already, so it must go in before any
  // other.
  if (pending_) {
    if (AddEvent(pendingEvent_, buffer) == Added::Full) return kFilled;
    pending_ = false;
  }
  for (;;) {
    Track* next = nullptr;
    // The earliest event wins; on a tie the strict comparison keeps the track that comes first in
    // the file.
    for (Track& t : tracks_)
      if (!t.ended && (!next || t.nextTick < next->nextTick)) next = &t;
    if (!next) {
      allEnded_ = true;
      return kFilled;
    }
    Event e;
    if (!ReadEvent(*next, e)) {
      corrupt_ = true;
      return kCorruptNow;
    }
    // Only this track is over; the piece ends when no track is left.
    if (e.status == 0xFF && e.data1 == kMetaEndOfTrack) continue;
    if (AddEvent(e, buffer) == Added::Full) {
      pendingEvent_ = e;
      pending_ = true;
      return kFilled;
    }
  }
}

// --- The player ---

TMidiM::TMidiM(platform::MidiStream* stream) : stream_(stream), midiModuleTimer_(std::make_unique<QTimer>()) {
  midiModuleTimer_->setInterval(100);
  QObject::connect(midiModuleTimer_.get(), &QTimer::timeout, [this] { MidiModuleTimerTimer(); });
  if (TWaveM* mixer = WaveM(); mixer && stream_) {
    // The voice captures the stream, not the player, so rendering does not touch the player's
    // fields.
    platform::MidiStream* s = stream_;
    mixer->SetVoice([s](int16_t* block, int32_t frames) { s->Render(block, frames); });
  }
}

TMidiM::~TMidiM() {
  CloseStream();
  if (TWaveM* mixer = WaveM()) mixer->SetVoice(nullptr);
}

void TMidiM::OpenDevice() {
  paused_ = false;
  TempoPercent = 0;
  // No real level is -1, so the next SetVolume always differs and reaches the stream.
  AppliedVolumeL = AppliedVolumeR = -1;
  appliedTempo_ = 100;
  converter_.appliedPercent = 100;
  if (stream_ && !stream_->IsOpen()) stream_->Open([this](int32_t) { StreamDone(); });
}

void TMidiM::Play(TObj& part, const std::vector<uint8_t>& data) {
  // Keeps the address, not a copy: `data` must stay unchanged while it plays.
  PlayData_ = &data;
  if (!stream_) return;
  if (!stream_->IsOpen()) OpenDevice();
  if (Playing) return;
  PlayingPart = &part;
  midiModuleTimer_->start();
  if (TWaveM* mixer = WaveM()) mixer->StartOutput(false);
  if (!buffersSetUp_) SetUpBuffers();
  if (buffersSetUp_) {
    // Set before the restart, so a buffer that comes back at once is refilled.
    state_ = kPlaying;
    Playing = stream_->Restart();
  } else {
    Playing = false;
    Stop();
  }
}

bool TMidiM::SetUpBuffers() {
  std::lock_guard guard(lock_);
  {
    std::lock_guard event(eventLock_);
    eventSet_ = false;
  }
  buffers_.reset(new (std::nothrow) std::array<MidiBuffer, kBuffers>());
  if (!buffers_ || !PlayData_ || !converter_.Open(*PlayData_)) {
    buffers_.reset();
    return false;
  }
  stream_->SetTimeDivision(converter_.division());
  returned_ = 0;
  index_ = 0;
  queued_ = 0;
  // Lets StreamDone act; while false, returning buffers are ignored.
  headersPrepared_ = true;
  for (int32_t i = 0; i < kBuffers; ++i) {
    MidiBuffer& b = (*buffers_)[i];
    b.Reset();
    const int32_t r = converter_.ConvertToBuffer(i == 0, b, Loop);
    const bool last = r == SmfConverter::kEndOfPiece;
    if (!last && r != SmfConverter::kFilled) {
      // Buffers already queued come back before their memory goes.
      headersPrepared_ = false;
      stream_->Stop();
      converter_.Release();
      buffers_.reset();
      headersPrepared_ = false;
      return false;
    }
    const bool queued = stream_->Queue(i, b.data.data(), b.filled);
    // A short piece may need fewer buffers than there are, so the end is judged by this count and
    // not by kBuffers.
    if (queued) ++queued_;
    if (last || !queued) break;
  }
  buffersSetUp_ = true;
  index_ = 0;
  return true;
}

void TMidiM::StreamDone() {
  if (!headersPrepared_) return;
  const int32_t s = state_;
  if (s == kFinished) return;
  // Counts buffers that are back and not queued again. With two queued, a refill takes it from 1
  // to 0 again; at the end it climbs to 1 and then 2, and the piece is finished.
  ++returned_;
  if (s == kDraining || s == kStopping) {
    if (returned_ >= queued_) Finish();
    return;
  }
  std::lock_guard guard(lock_);
  if (!buffers_ || !converter_.IsOpen()) return;
  // Buffers come back in the order they were queued, so `index_` going round the ring names the
  // one just returned.
  MidiBuffer& b = (*buffers_)[index_];
  b.Reset();
  const int32_t r = converter_.ConvertToBuffer(false, b, Loop);
  if (r == SmfConverter::kFilled && stream_->Queue(index_, b.data.data(), b.filled)) {
    index_ = (index_ + 1) % kBuffers;
    --returned_;
    return;
  }
  // The end of the piece, and a damaged track, let the buffers drain; the timer then stops.
  if (r != SmfConverter::kEndOfPiece) converter_.Release();
  state_ = kDraining;
  // The other buffers may be back already, and then no further call would come to finish the
  // piece.
  if (returned_ >= queued_) Finish();
}

void TMidiM::Finish() {
  state_ = kFinished;
  {
    // May be taken while `lock_` is held, as in SetUpBuffers. Taking the two in the opposite order
    // anywhere could deadlock.
    std::lock_guard event(eventLock_);
    eventSet_ = true;
  }
  eventWake_.notify_all();
}

bool TMidiM::WaitForReturn() {
  std::unique_lock event(eventLock_);
  // The condition also catches a Finish that came before the wait began. After two seconds the
  // wait gives up and returns false.
  const bool set = eventWake_.wait_for(event, std::chrono::milliseconds(2000), [this] { return eventSet_; });
  eventSet_ = false;
  return set;
}

void TMidiM::Stop() {
  midiModuleTimer_->stop();
  PlayingPart = nullptr;
  if (Playing && (buffersSetUp_ || state_ != kFinished)) {
    paused_ = false;
    Playing = false;
    int32_t s = state_;
    // The stream's thread may change the state meanwhile. A failed exchange reloads `s`, so a
    // finished or draining state is not overwritten.
    while (s != kFinished && s != kDraining && !state_.compare_exchange_weak(s, kStopping)) {
    }
    // A refill under way on the stream's thread queues its buffer before the stream gives all back.
    if (stream_) stream_->WaitIdle();
    // Stopping returns the queued buffers, and the last of them signals the event. If it does not
    // come in time, the state is forced so that the clean-up below still runs.
    if (stream_ && stream_->Stop() && stream_->Reset() && !WaitForReturn()) state_ = kFinished;
  }
  if (state_ == kFinished) {
    // Must leave kFinished before CloseStream, which calls Stop again; otherwise the two would
    // call each other without end.
    state_ = kPlaying;
    if (buffersSetUp_) ReleaseBuffers();
    CloseStream();
  }
  Playing = false;
}

void TMidiM::ReleaseBuffers() {
  // No refill starts any more and none is under way when the stream gives the buffers back.
  headersPrepared_ = false;
  if (stream_) {
    stream_->WaitIdle();
    stream_->Stop();
    stream_->WaitIdle();
  }
  // Taken only after the waits: a refill under way needs this lock to finish.
  std::lock_guard guard(lock_);
  converter_.Release();
  buffers_.reset();
  buffersSetUp_ = false;
}

void TMidiM::Pause(bool pause) {
  if (!stream_ || !stream_->IsOpen()) return;
  if (pause) {
    if (!paused_) stream_->Pause();
    paused_ = true;
    return;
  }
  if (paused_ && Playing) stream_->Restart();
  paused_ = false;
}

void TMidiM::CloseStream() {
  if (!stream_ || !stream_->IsOpen()) return;
  Pause(true);
  RequestVolumeL = RequestVolumeR = -1;
  Stop();
  if (buffersSetUp_) ReleaseBuffers();
  AppliedVolumeL = AppliedVolumeR = -1;
  stream_->Close();
}

void TMidiM::SetTempo(int32_t percent) {
  requestedTempo_ = percent;
  const double speed = RunService().SpeedValue();
  // Only speeds above 100 count: 150 percent at speed 200 becomes 300. The cap keeps the result
  // within int32_t.
  TempoPercent = speed > 100 && std::isfinite(speed)
                     ? static_cast<int32_t>(std::min<double>(percent * speed / 100, 1e6))
                     : percent;
  // Values below 2 are ignored, which also keeps zero out of the division below.
  if (TempoPercent == appliedTempo_ || TempoPercent < 2) return;
  appliedTempo_ = TempoPercent;
  // Tempo events converted from now on are scaled by this; the call below changes the tempo
  // already running.
  converter_.appliedPercent = TempoPercent;
  if (stream_ && stream_->IsOpen())
    stream_->SetTempo(static_cast<uint32_t>(uint64_t{converter_.fileTempo()} * 100 / appliedTempo_));
}

void TMidiM::ReapplyTempo() { SetTempo(requestedTempo_); }

void TMidiM::SetVolume(int32_t left, int32_t right) {
  RequestVolumeL = left;
  RequestVolumeR = right;
  if (left == -1 || !stream_ || !stream_->IsOpen()) return;
  left = std::clamp(left, 0, 4096);
  right = std::clamp(right, 0, 4096);
  // The stream's own levels are read once and stay the reference for full loudness.
  if (initialLevelL_ < 0) {
    stream_->GetLevels(initialLevelL_, initialLevelR_);
    BaseLevel = std::max(initialLevelL_, initialLevelR_);
  }
  const int64_t v = ShellService().MasterVolume();
  // With a master volume of 50 and a base level of 1000, a request of 4096 gives 2048 and then
  // 500.
  const int64_t l = (v == -1 ? left : left * v / 100) * BaseLevel / 4096;
  const int64_t r = (v == -1 ? right : right * v / 100) * BaseLevel / 4096;
  if (l == AppliedVolumeL && r == AppliedVolumeR) return;
  AppliedVolumeL = static_cast<int32_t>(l);
  AppliedVolumeR = static_cast<int32_t>(r);
  stream_->SetLevels(AppliedVolumeL, AppliedVolumeR);
}

MidiPlacement TMidiM::FromPart(const TObj& part) {
  MidiPlacement p;
  // Half a turn doubles or halves the tempo; 64 turns either way are the end of the scale.
  const double a =
      std::isnan(part.angle) ? 0 : std::clamp(part.angle, -128 * std::numbers::pi, 128 * std::numbers::pi);
  // Two branches make turns either way mirror each other: an angle of -pi gives 8192 and so 200
  // percent, +pi gives 2048 and so 50.
  const auto t = a <= 0 ? static_cast<int32_t>((1 - a / std::numbers::pi) * 4096)
                        : static_cast<int32_t>(4096 / (1 + a / std::numbers::pi));
  p.tempoPercent = t * 100 / 4096;
  int64_t b = 100;
  if (part.scaleY < 0) {
    const TObj* root = &part;
    while (root->parent) root = root->parent;
    double x = 0, y = 0;
    part.LocalToAncestor(root, &x, &y, 1);
    // The balance runs from 0 to 200 with 100 in the middle. With a root width of 399, x = 100
    // gives 150.
    const double placed = x * 200 / (static_cast<double>(root->width) + 1) + 100;
    b = std::isnan(placed) ? 100 : static_cast<int64_t>(std::clamp(placed, 0.0, 200.0));
  }
  const int64_t f = int64_t{std::clamp(part.alpha, 0, 255)} * 4096;
  // At full alpha a balance of 100 gives 4096 on both sides; 150 gives 6144 right and 2048 left,
  // and SetVolume then cuts the right to 4096.
  p.right = static_cast<int32_t>(b * f / 25500);
  p.left = static_cast<int32_t>((200 - b) * f / 25500);
  return p;
}

void TMidiM::MidiModuleTimerTimer() {
  if (TWaveM* mixer = WaveM()) mixer->WaveTimerTimer();
  // StreamDone only marks the end. Stop waits for the stream's thread, so it is called from here
  // and not from that thread.
  if (state_ == kFinished && Playing) {
    Stop();
    return;
  }
  if (!Playing || !PlayingPart) return;
  const MidiPlacement p = FromPart(*PlayingPart);
  SetTempo(p.tempoPercent);
  if (p.left != RequestVolumeL || p.right != RequestVolumeR) SetVolume(p.left, p.right);
}

TMidiM* MidiM2() { return installed ? installed : made.get(); }

TMidiM* MakeMidiM2() {
  if (TMidiM* player = MidiM2()) return player;
  if (!madeStream) madeStream = platform::MidiStream::Create(platform::kGeneralMidiFont, 44100);
  // Nothing is kept after a failure, so the next call tries again.
  if (!madeStream) return nullptr;
  made = std::make_unique<TMidiM>(madeStream.get());
  return made.get();
}

void InstallMidiM(TMidiM* player) { installed = player; }

void FreeMidiM2() {
  // The player goes first, because its destructor still closes the stream.
  made.reset();
  madeStream.reset();
}

}  // namespace quillory
