// The `SoundStream` format: a 26-byte header (an 18-byte wave format, the data offset n and the plain
// PCM byte count) followed by plain 16-bit PCM or delta codes. The coders here work on memory; the
// stream-bound decoder is `TWaveData`.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillory {

class TVFile;

// The 18-byte wave format (WAVEFORMATEX) of a sound, little-endian in every stream and file.
struct WaveFormat {
  static constexpr int kSize = 18;
  uint16_t wFormatTag = 1;  // 1: PCM
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;  // in a SoundStream: 0 = plain PCM follows, 1 = delta codes follow

  std::array<uint8_t, kSize> ToBytes() const;
  static WaveFormat FromBytes(const uint8_t* bytes);
  bool operator==(const WaveFormat&) const = default;
};

// The header of a SoundStream.
struct SoundHeader {
  static constexpr int kSize = 26;
  WaveFormat format;
  int32_t n = 0;         // the data starts at kSize + n; every writer stores 0
  int32_t pcmBytes = 0;  // the size of the plain PCM, unchanged by compression

  std::array<uint8_t, kSize> ToBytes() const;
  static SoundHeader FromBytes(const uint8_t* bytes);
};

// Reads the header from position 0; nothing when the stream is shorter than a header.
std::optional<SoundHeader> ReadSoundHeader(TVFile& stream);
// Writes the header at position 0 and leaves the position after it.
void WriteSoundHeader(TVFile& stream, const SoundHeader& header);

// 16-bit delta codes: per channel a predictor p, each sample one code of one or two bytes carrying a
// delta d, after which p += 4 d.
class Delta16Encoder {
 public:
  explicit Delta16Encoder(int channels) : stereo_(channels >= 2 ? 1 : 0) {}
  // Writes the code of the next interleaved sample at `out` (two bytes at most); returns its end.
  uint8_t* Put(int16_t sample, uint8_t* out) {
    int32_t& p = predictor_[channel_];
    channel_ ^= stereo_;
    // p + 4d stays between p and the sample, so the predictor never leaves the 16-bit range.
    const int32_t d = std::clamp((sample - p) / 4, -8191, 8191);
    p += 4 * d;
    if (d >= -96 && d <= 95) {
      *out = static_cast<uint8_t>(d + 96);
      return out + 1;
    }
    out[0] = static_cast<uint8_t>(((d >> 8) & 0x3F) | 0xC0);
    out[1] = static_cast<uint8_t>(d & 0xFF);
    return out + 2;
  }
  void Put(int16_t sample, std::vector<uint8_t>& out) {
    uint8_t code[2];
    out.insert(out.end(), code, Put(sample, code));
  }

 private:
  int stereo_;
  int channel_ = 0;
  std::array<int32_t, 2> predictor_{};
};

// 8-bit delta codes: per channel a signed 8-bit predictor, deltas as 4-bit nibbles (high nibble first)
// shared by both channels, with the escape nibble 8 for deltas beyond +-7.
class Nibble8Encoder {
 public:
  explicit Nibble8Encoder(int channels) : stereo_(channels >= 2 ? 1 : 0) {}
  // Appends the codes completed by the next interleaved unsigned PCM byte.
  void Put(uint8_t pcm, std::vector<uint8_t>& out);
  // Appends a pending high nibble as a byte with low nibble 0.
  void Finish(std::vector<uint8_t>& out);

 private:
  int stereo_;
  int channel_ = 0;
  std::array<int32_t, 2> predictor_{};
  bool pending_ = false;  // a high nibble waits in pendingByte_
  uint8_t pendingByte_ = 0;
};

}  // namespace quillory
