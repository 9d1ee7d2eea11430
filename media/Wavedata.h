// `TWaveData`: one sound being read from its SoundStream: the stream's decoder, and the mixing state
// that plays it through `TWaveM`.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "media/Soundstream.h"

namespace quillory {

class TVFile;
class SoundOwner;  // the sound part that owns a playing sound (its interface lives beside TWaveM)

class TWaveData {
 public:
  static constexpr int32_t kBufferSize = 65536;

  // Binds `stream` and, for a sound part, its owner; reads the header. A plain 16-bit stream is
  // compressed in place first. A header the decoder cannot read gives an empty sound (frame count 0).
  TWaveData(TVFile* stream, SoundOwner* owner);
  TWaveData(const TWaveData&) = delete;
  TWaveData& operator=(const TWaveData&) = delete;

  // Replaces the stream (the part's path changed); nothing else changes.
  void SetStream(TVFile* stream);
  TVFile* stream() const { return stream_; }
  SoundOwner* owner() const { return owner_; }

  // Rewrite a plain stream of 16- resp. 8-bit samples as codes, through "*TempWaveData" in the same
  // container; then the header is read again and the stream position is 26. Other widths, and streams
  // already coded, are left as they are. The playback program has no Compress8.
  void Compress16(TVFile& stream);
  void Compress8(TVFile& stream);

  // Sets the decoder to the start of the data: predictors, nibble state and read buffer.
  void RestartDecoding();
  // The next decoded sample of the first resp. second channel; a mono sound uses L only, a stereo one
  // L and R alternately. 8-bit: -128 ... 127; 16-bit: -32768 ... 32767.
  int32_t ReadSample8L() { return ReadSample8(0); }
  int32_t ReadSample8R() { return ReadSample8(1); }
  int32_t ReadSample16L() { return ReadSample16(0); }
  int32_t ReadSample16R() { return ReadSample16(1); }

  const WaveFormat& format() const { return format_; }
  int32_t n() const { return n_; }
  int32_t pcmBytes() const { return pcmBytes_; }
  // Frames the data holds: the PCM byte count per frame, capped by what the codes can hold; 0 for a
  // sound the decoder cannot read.
  int64_t frameCount() const { return frameCount_; }
  // Samples of all channels the decoder gives, by the same rule.
  int64_t sampleCount() const { return sampleCount_; }

 private:
  // Takes format, n, PCM byte count and the counts from the header of `stream`.
  void ReadHeader(TVFile* stream);
  void AfterCompression(TVFile& stream);
  static int32_t SignedNibble(int nibble) { return nibble >= 8 ? nibble - 16 : nibble; }
  inline int32_t ReadSample8(int channel);
  inline int32_t ReadSample16(int channel);
  uint8_t NextByte() {
    if (bufferPos_ >= kBufferSize) FillBuffer();
    return buffer_[bufferPos_++];
  }
  void FillBuffer();

  // --- the stream and its decoder ---
  SoundOwner* owner_;
  TVFile* stream_;
  WaveFormat format_;
  int32_t n_ = 0;
  int32_t pcmBytes_ = 0;
  int64_t sampleCount_ = 0;
  int64_t frameCount_ = 0;
  int64_t dataStart_ = SoundHeader::kSize;  // 26 + n
  std::array<int32_t, 2> predictor_{};      // per channel
  bool nibblePending_ = false;              // 8-bit codes: a low nibble of lastCode_ is still to be read
  uint8_t lastCode_ = 0;                    // the last code byte read
  std::vector<uint8_t> buffer_;             // the 64 KB read buffer
  int32_t bufferPos_ = kBufferSize;         // at the end: the next byte refills the buffer
  int64_t streamPos_ = SoundHeader::kSize;  // where the next buffer fill reads

  // --- mixing and playback state (added with the output mixer) ---
 public:
  // Stops and un-mixes a playing sound; its owner is not told.
  ~TWaveData();

  // Starts playing from source frame `from` (0: the start): heard 8 blocks after the play position.
  // Does nothing for an empty sound, one already playing, or when 1023 sounds play.
  void Play(int32_t from);
  // Takes the sound out of the playing list; with `unmix` its queued blocks lose it (a fade for sounds
  // of 8820 frames and more). With `release` and an owner, the owner forgets it and it frees itself.
  void Stop(bool release, bool unmix);
  // Pauses at the frame heard 8 blocks on, or resumes from there.
  void Pause(bool pause);
  // Speed (4096 = normal), gains (4096 = unity): heard after the sound's next re-mix.
  void SetRate(int32_t rateFactor);
  void SetGains(int32_t left, int32_t right);
  // Speed, pan, volume and loop from the owner's part.
  void UpdateFromPart();
  // Mixes the sound's next ring block. False when the sound ended by itself and was released.
  bool MixBlock();

  bool loop = false;         // set by the owner before Play
  bool playing = false;      // from the end of Play until Stop
  int32_t pausedFrame = -1;  // -1: not paused
  int32_t rateFactor() const { return rateFactor_; }
  int32_t step() const { return step_; }
  int32_t pendingStep() const { return pendingStep_; }
  std::array<int32_t, 2> gains() const { return gains_; }
  std::array<int32_t, 2> pendingGains() const { return pendingGains_; }
  bool remixFlag() const { return remix_; }
  int32_t remixCountdown() const { return countdown_; }
  int64_t frameIndex() const { return frameIndex_; }

 private:
  friend class TWaveM;  // ResetRates forces every sound to take its rate again
  // The state of the decoder and resampler when the sound began mixing a ring block.
  struct BlockState {
    int64_t streamPos = 0;
    int32_t bufferPos = 0;
    int64_t frameIndex = -1;  // -1: the block holds nothing of this sound
    int32_t phase = 0;
    bool nibblePending = false;
    uint8_t lastCode = 0;
    std::array<int32_t, 2> current{};
    std::array<int32_t, 2> previous{};
    std::array<int32_t, 2> predictor{};
    std::array<int32_t, 2> gains{};
    int32_t step = 0;
  };
  enum class Decoded { Frame, Looped, Ended };

  void EnsureSteps();
  int32_t StepFor(int32_t rateFactor) const;
  bool MixOne();
  bool Remix();
  void Unmix(bool fade);
  Decoded NextFrame();
  void DecodeFrame();
  int32_t Interpolate(int channel) const;
  void Record(BlockState& state) const;
  void Restore(const BlockState& state, bool keepStepAndGains);
  void LoadBuffer(int64_t position);
  void Prefetch(int64_t position);
  void PrefetchFromQueued();
  void SkipTo(int64_t frame);
  void ClearHistory();

  int32_t rateFactor_ = 4096;
  int32_t step_ = -1;  // -1 until the format's step is known (the first mixing operation)
  int32_t pendingStep_ = -1;
  std::array<int32_t, 2> gains_{4096, 4096};
  std::array<int32_t, 2> pendingGains_{4096, 4096};
  std::array<int32_t, 2> current_{};   // the source frame after the output position (16-bit scale)
  std::array<int32_t, 2> previous_{};  // the one before it
  int32_t phase_ = 4096;               // between previous and current, in 1/4096
  bool remix_ = false;
  int32_t countdown_ = 0;  // blocks until the next re-mix may run
  int64_t frameIndex_ = 0;
  int32_t blockIndex_ = 0;  // the ring block mixed next (mod 256)
  int32_t lastInside_ = 0;  // the last block mixed while inside the data
  std::array<BlockState, 256> history_{};
};

// The readers run once per sample: defined here so that loops over them inline.
inline int32_t TWaveData::ReadSample16(int channel) {
  const uint8_t b = NextByte();
  int32_t d;
  if (b < 0xC0) {
    d = int32_t{b} - 96;
  } else {
    d = ((b & 0x3F) << 8) | NextByte();
    if (d & 0x2000) d -= 0x4000;
  }
  int32_t& p = predictor_[channel];
  p = static_cast<int16_t>(static_cast<uint16_t>(p + 4 * d));
  return p;
}

inline int32_t TWaveData::ReadSample8(int channel) {
  int32_t c;
  if (!nibblePending_) {
    const uint8_t a = NextByte();
    if ((a >> 4) == 8) {
      const uint8_t b = NextByte();
      c = static_cast<int8_t>(static_cast<uint8_t>(((a & 0x0F) << 4) | (b >> 4)));
      lastCode_ = b;
    } else {
      c = SignedNibble(a >> 4);
      lastCode_ = a;
    }
    nibblePending_ = true;
  } else {
    const int nibble = lastCode_ & 0x0F;
    if (nibble == 8) {
      lastCode_ = NextByte();
      c = static_cast<int8_t>(lastCode_);
    } else {
      c = SignedNibble(nibble);
    }
    nibblePending_ = false;
  }
  int32_t& p = predictor_[channel];
  p = static_cast<int8_t>(static_cast<uint8_t>(p + c));
  return p;
}

}  // namespace quillory
