// A sound's part of the output mixer: it resamples, scales and adds its frames into the ring far ahead
// of the play position, records its decoder state per ring block, and subtracts itself from queued
// blocks again (un-mixing) so that a stop or a change is heard 8 blocks later.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "board/Obj.h"
#include "core/Vfile.h"
#include "media/Soundowner.h"
#include "media/Wavedata.h"
#include "media/Wavem.h"
#include "run/Services.h"

namespace quillory {
namespace {

constexpr int32_t kUnity = 4096;
constexpr int32_t kBlocks = TWaveM::kBlocks;
constexpr int32_t kFrames = TWaveM::kBlockFrames;
// Frames past the end a finished sound still counts before it leaves the list: the device has then
// played all of it.
constexpr int64_t kTailBlocks = 240;
// Sounds at least this long fade out over one block when stopped; shorter ones are cut.
constexpr int64_t kFadeFrames = 8820;
constexpr int32_t kRemixCountdown = 48;
// At most 256 source frames per output frame: a stored rate of billions of Hz, or a part turned many
// times, must not make one block decode millions of frames.
constexpr int64_t kMaxStep = 256 * 4096;
// Blocks a new sound mixes at once beyond the 8 the device may be playing.
constexpr int32_t kPremixBlocks = 240;

int32_t Wrap(int32_t block) { return block & (kBlocks - 1); }

int16_t Clip(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// A value from the part, made finite and bounded before it becomes an integer.
double Bounded(double v, double limit, double otherwise) {
  if (std::isnan(v)) return otherwise;
  return std::clamp(v, -limit, limit);
}

}  // namespace

TWaveData::~TWaveData() {
  owner_ = nullptr;
  Stop(false, true);
}

// --- Steps and gains ---

void TWaveData::EnsureSteps() {
  if (step_ >= 0) return;
  step_ = pendingStep_ = StepFor(rateFactor_);
}

// Source frames per output frame x 4096. Above 100 % run speed the sound speeds up with the run; the
// quotient is taken one lower when it is whole, on every machine alike.
int32_t TWaveData::StepFor(int32_t rateFactor) const {
  const auto f = static_cast<__int128>(std::max(rateFactor, 0));
  const auto r = static_cast<__int128>(format_.nSamplesPerSec);
  const double speed = RunService().SpeedValue();
  const auto s = static_cast<__int128>(std::isnan(speed) ? 100 : std::clamp(speed, 0.0, 99999.0));
  __int128 q = 0;
  if (s <= 100) {
    q = (f * r + 22050) / 44100;
  } else {
    const __int128 numerator = (f * r + 22050) * s;
    q = numerator / 4410000;
    if (numerator % 4410000 == 0 && q > 0) --q;
  }
  return static_cast<int32_t>(std::min<__int128>(q, kMaxStep));
}

void TWaveData::SetRate(int32_t rateFactor) {
  EnsureSteps();
  if (rateFactor != rateFactor_) {
    remix_ = true;
    rateFactor_ = rateFactor;
  }
  pendingStep_ = StepFor(rateFactor);
}

void TWaveData::SetGains(int32_t left, int32_t right) {
  left = std::min(left, kUnity);
  right = std::min(right, kUnity);
  if (left != gains_[0] || right != gains_[1]) remix_ = true;
  pendingGains_ = {left, right};
}

void TWaveData::UpdateFromPart() {
  if (!owner_) return;
  TObj& part = owner_->Part();
  // Half a turn doubles or halves the speed; 64 turns either way are the end of the scale.
  const double a = Bounded(part.angle, 128 * std::numbers::pi, 0);
  int32_t f = a <= 0 ? static_cast<int32_t>((-a / std::numbers::pi + 1) * kUnity)
                     : static_cast<int32_t>(kUnity / (a / std::numbers::pi + 1));
  f = std::max(f, 1);
  int32_t pan = 100;
  if (part.scaleY < 0) {
    const TObj* root = &part;
    while (root->parent) root = root->parent;
    double x = 0;
    double y = 0;
    part.LocalToAncestor(root, &x, &y, 1);
    const double w = static_cast<double>(root->width) + 1;
    const double placed = std::isnan(x) || w == 0 ? 100 : 200 * x / w + 100;
    pan = static_cast<int32_t>(Bounded(placed, 1e9, 100));
    pan = std::clamp(pan, 0, 200);
  }
  const int64_t v = std::clamp(part.alpha, 0, 255);
  const auto gainR = static_cast<int32_t>(std::min<int64_t>(v * pan * 3072 / 25500, kUnity));
  const auto gainL = static_cast<int32_t>(std::min<int64_t>(v * (200 - pan) * 3072 / 25500, kUnity));
  loop = part.scaleX < 0;
  if (f != rateFactor_) SetRate(f);
  if (gainL != gains_[0] || gainR != gains_[1]) SetGains(gainL, gainR);
}

// --- Decoding ---

void TWaveData::DecodeFrame() {
  previous_ = current_;
  const bool eight = format_.wBitsPerSample == 8;
  current_[0] = eight ? ReadSample8L() * 256 : ReadSample16L();
  if (format_.nChannels == 2) current_[1] = eight ? ReadSample8R() * 256 : ReadSample16R();
  ++frameIndex_;
}

// Moves the resampler past the source frames the next output frame needs.
TWaveData::Decoded TWaveData::NextFrame() {
  while (phase_ >= kUnity) {
    DecodeFrame();
    phase_ -= kUnity;
    if (frameIndex_ >= frameCount_) {
      phase_ = kUnity;
      if (!loop) return Decoded::Ended;
      // A short loop whose data the buffer still holds from its start goes on from the buffer: the
      // same bytes as a new read, without reading 64 KB for every turn.
      const bool holdsStart = bufferPos_ < kBufferSize && streamPos_ == dataStart_ + kBufferSize;
      RestartDecoding();
      if (holdsStart) {
        streamPos_ = dataStart_ + kBufferSize;
        bufferPos_ = 0;
      }
      frameIndex_ = 0;
    }
  }
  return Decoded::Frame;
}

int32_t TWaveData::Interpolate(int channel) const {
  const int c = format_.nChannels == 2 ? channel : 0;
  return ((kUnity - phase_) * previous_[c] + phase_ * current_[c]) / kUnity;
}

void TWaveData::SkipTo(int64_t frame) {
  frame = std::min(frame, frameCount_);
  while (frameIndex_ < frame) DecodeFrame();
}

// --- Mixing ---

bool TWaveData::MixBlock() {
  if (MixOne()) return true;
  Stop(true, true);
  return false;
}

// False when the sound has run 240 blocks past its end without loop: it must stop.
bool TWaveData::MixOne() {
  EnsureSteps();
  if (countdown_ > 0) --countdown_;
  step_ = pendingStep_;
  gains_ = pendingGains_;
  if (remix_ && countdown_ == 0 && !Remix()) return false;
  TWaveM& module = *WaveM();
  bool volumeChanged = false;
  if (const int32_t v = module.MasterVolume(volumeChanged); v != -1) {
    if (volumeChanged) remix_ = true;
    gains_ = {v * gains_[0] / 100, v * gains_[1] / 100};
  }
  const int32_t b = Wrap(blockIndex_);
  Record(history_[b]);
  if (frameIndex_ < frameCount_) lastInside_ = b;
  int16_t* out = module.Block(b);
  const bool stereo = format_.nChannels == 2;
  const int32_t gainL = gains_[0];
  const int32_t gainR = gains_[1];
  for (int32_t i = 0; i < kFrames; ++i) {
    if (phase_ >= kUnity && NextFrame() == Decoded::Ended) {
      blockIndex_ = Wrap(b + 1);
      return frameIndex_ <= frameCount_ + kTailBlocks;
    }
    const int32_t before = kUnity - phase_;
    const int32_t left = (before * previous_[0] + phase_ * current_[0]) / kUnity;
    const int32_t right = stereo ? (before * previous_[1] + phase_ * current_[1]) / kUnity : left;
    phase_ += step_;
    out[2 * i] = Clip(out[2 * i] + gainL * left / kUnity);
    out[2 * i + 1] = Clip(out[2 * i + 1] + gainR * right / kUnity);
  }
  blockIndex_ = Wrap(b + 1);
  return true;
}

// Mixes the queued blocks again with the current step and gains. False when the sound ended meanwhile.
bool TWaveData::Remix() {
  TWaveM& module = *WaveM();
  remix_ = false;
  countdown_ = 99999;
  const int32_t s = blockIndex_;
  module.WaveTimerTimer();
  PrefetchFromQueued();
  module.WaveTimerTimer();
  blockIndex_ = Wrap(module.P() + 8);
  Unmix(false);
  blockIndex_ = Wrap(module.P() + 8);
  const BlockState& first = history_[blockIndex_];
  if (first.frameIndex == -1) {
    blockIndex_ = s;
  } else {
    Restore(first, true);
    for (int32_t n = 1; n <= kBlocks && blockIndex_ != s; ++n) {
      if (!MixOne()) return false;
      if (n >= 66) module.WaveTimerTimer();
    }
  }
  countdown_ = kRemixCountdown;
  return true;
}

// Subtracts the sound from the blocks from the block index on; the 8 blocks before it are playing.
void TWaveData::Unmix(bool fade) {
  TWaveM& module = *WaveM();
  int32_t b = blockIndex_;
  if (history_[b].frameIndex == -1) return;
  frameIndex_ = history_[b].frameIndex;
  phase_ = history_[b].phase;
  nibblePending_ = history_[b].nibblePending;
  int32_t ramp = fade ? 0 : 2048;
  for (int32_t n = 0; n < kBlocks; ++n) {
    const BlockState& state = history_[b];
    if (state.frameIndex < frameIndex_) {
      b = Wrap(b + 1);
      continue;
    }
    Restore(state, false);
    int16_t* out = module.Block(b);
    for (int32_t i = 0; i < kFrames; ++i) {
      if (NextFrame() == Decoded::Ended) return;
      const int32_t left = gains_[0] * Interpolate(0) / kUnity;
      const int32_t right = gains_[1] * Interpolate(1) / kUnity;
      phase_ += step_;
      if (ramp <= kFrames) {
        out[2 * i] = Clip(out[2 * i] - ramp * left / kFrames);
        out[2 * i + 1] = Clip(out[2 * i + 1] - ramp * right / kFrames);
        ++ramp;
      } else {
        out[2 * i] = Clip(out[2 * i] - left);
        out[2 * i + 1] = Clip(out[2 * i + 1] - right);
      }
    }
    if (b == lastInside_) return;
    b = Wrap(b + 1);
  }
}

void TWaveData::Record(BlockState& state) const {
  state = BlockState{.streamPos = streamPos_,
                     .bufferPos = bufferPos_,
                     .frameIndex = frameIndex_,
                     .phase = phase_,
                     .nibblePending = nibblePending_,
                     .lastCode = lastCode_,
                     .current = current_,
                     .previous = previous_,
                     .predictor = predictor_,
                     .gains = gains_,
                     .step = step_};
}

// The read buffer must hold the 64 KB that end at the recorded stream position. It holds the bytes
// before the stream position whenever it is not used up; otherwise (it may hold older bytes) or at
// another position it is read again.
void TWaveData::Restore(const BlockState& state, bool keepStepAndGains) {
  frameIndex_ = state.frameIndex;
  phase_ = state.phase;
  nibblePending_ = state.nibblePending;
  lastCode_ = state.lastCode;
  current_ = state.current;
  previous_ = state.previous;
  predictor_ = state.predictor;
  if (state.bufferPos < kBufferSize && (state.streamPos != streamPos_ || bufferPos_ >= kBufferSize)) {
    LoadBuffer(state.streamPos - kBufferSize);
  }
  streamPos_ = state.streamPos;
  bufferPos_ = state.bufferPos;
  if (!keepStepAndGains) {
    step_ = state.step;
    gains_ = state.gains;
  }
}

// Fills the read buffer from `position`; the next fill reads after it.
void TWaveData::LoadBuffer(int64_t position) {
  buffer_.resize(kBufferSize);
  if (stream_) stream_->Seek(std::max<int64_t>(position, 0)).Read(buffer_.data(), kBufferSize);
  streamPos_ = position + kBufferSize;
  bufferPos_ = 0;
}

// Warms the container's page cache for what the sound reads next, feeding the device between pieces.
// It reads into a buffer of its own, so the decoder's buffer stays as it is.
void TWaveData::Prefetch(int64_t position) {
  if (!stream_) return;
  int64_t limit = std::min<int64_t>(64LL * std::max(step_, 0), frameCount_);
  if (format_.wBitsPerSample == 8) limit /= 2;
  if (format_.nChannels < 2) limit /= 2;
  std::vector<uint8_t> piece(kBufferSize);
  stream_->Seek(position);
  for (int64_t read = 0; read < limit; read += kBufferSize) {
    stream_->Read(piece.data(), kBufferSize);
    if (TWaveM* module = WaveM()) module->WaveTimerTimer();
  }
}

// From the first queued block the sound is still to play.
void TWaveData::PrefetchFromQueued() {
  TWaveM& module = *WaveM();
  for (int32_t n = 0; n < kBlocks; ++n) {
    const BlockState& state = history_[Wrap(module.P() + 8 + n)];
    if (state.frameIndex >= frameIndex_) {
      Prefetch(state.streamPos);
      return;
    }
  }
}

void TWaveData::ClearHistory() {
  for (BlockState& state : history_) state.frameIndex = -1;
}

// --- Play, stop, pause ---

void TWaveData::Play(int32_t from) {
  pausedFrame = -1;
  TWaveM* module = WaveM();
  if (frameCount_ <= 0 || !module) return;
  EnsureSteps();
  module->WaveTimerTimer();
  const bool openedHere = !module->deviceOpen();
  if (openedHere) module->StartOutput(true);
  if (module->Slot(this) >= 0) return;
  ClearHistory();
  current_ = previous_ = {0, 0};
  frameIndex_ = 0;
  phase_ = kUnity;
  remix_ = false;
  countdown_ = 0;
  if (module->listCount() >= TWaveM::kMaxSounds) return;
  Prefetch(dataStart_);
  RestartDecoding();
  LoadBuffer(dataStart_);
  if (from > 0) SkipTo(from);
  module->WaveTimerTimer();
  blockIndex_ = lastInside_ = Wrap(module->P() + 8);
  for (int32_t i = 0; i < kPremixBlocks; ++i) MixOne();
  if (openedHere) module->RestartDevice();
  module->Insert(this);
  module->WaveTimerTimer();
  playing = true;
}

void TWaveData::Stop(bool release, bool unmix) {
  pausedFrame = -1;
  playing = false;
  TWaveM* module = WaveM();
  const int32_t slot = module ? module->Slot(this) : -1;
  if (slot < 0) return;
  module->Remove(slot);
  remix_ = false;
  countdown_ = 0;
  module->WaveTimerTimer();
  PrefetchFromQueued();
  blockIndex_ = Wrap(module->P() + 8);
  if (unmix) Unmix(frameCount_ >= kFadeFrames);
  ClearHistory();
  if (release && owner_) {
    owner_->ClearPlayer();
    delete this;
  }
}

void TWaveData::Pause(bool pause) {
  if (pause && pausedFrame == -1) {
    TWaveM* module = WaveM();
    if (!module) return;
    module->WaveTimerTimer();
    const int64_t a = history_[Wrap(module->P() + 8)].frameIndex;
    Stop(false, true);
    pausedFrame = a < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(a, INT32_MAX));
  } else if (!pause && pausedFrame != -1) {
    Play(pausedFrame);
  }
}

}  // namespace quillory
