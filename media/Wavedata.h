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

 private:
  void ReadHeader();
  int32_t ReadSample8(int channel);
  int32_t ReadSample16(int channel);
  uint8_t NextByte();
  void FillBuffer();

  // --- the stream and its decoder ---
  SoundOwner* owner_;
  TVFile* stream_;
  WaveFormat format_;
  int32_t n_ = 0;
  int32_t pcmBytes_ = 0;
  int64_t frameCount_ = 0;
  int64_t dataStart_ = SoundHeader::kSize;  // 26 + n
  std::array<int32_t, 2> predictor_{};      // per channel
  bool nibblePending_ = false;              // 8-bit codes: a low nibble of lastCode_ is still to be read
  uint8_t lastCode_ = 0;                    // the last code byte read
  std::vector<uint8_t> buffer_;             // the 64 KB read buffer
  int32_t bufferPos_ = kBufferSize;         // at the end: the next byte refills the buffer
  int64_t streamPos_ = SoundHeader::kSize;  // where the next buffer fill reads

  // --- mixing and playback state (added with the output mixer) ---
};

}  // namespace quillory
