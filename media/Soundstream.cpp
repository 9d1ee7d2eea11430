/*
 * Packs SoundStream headers into little-endian bytes and back, and codes unsigned 8-bit PCM as
 * nibble deltas. A sound header is the wave format's 18 bytes plus two integers, moved as one
 * block at position 0 of a stream. The nibble encoder carries its predictors and a half-filled
 * byte from call to call, so samples must arrive interleaved, with Finish after the last one.
 */
#include "media/Soundstream.h"

#include <algorithm>

#include "core/Vfile.h"

namespace quillory {

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::array<uint8_t, WaveFormat::kSize> WaveFormat::ToBytes() const {
  std::array<uint8_t, kSize> b{};
  Put16(&b[0], wFormatTag);
  Put16(&b[2], nChannels);
  Put32(&b[4], nSamplesPerSec);
  Put32(&b[8], nAvgBytesPerSec);
  Put16(&b[12], nBlockAlign);
  Put16(&b[14], wBitsPerSample);
  Put16(&b[16], cbSize);
  return b;
}

WaveFormat WaveFormat::FromBytes(const uint8_t* bytes) {
  WaveFormat f;
  f.wFormatTag = Get16(bytes);
  f.nChannels = Get16(bytes + 2);
  f.nSamplesPerSec = Get32(bytes + 4);
  f.nAvgBytesPerSec = Get32(bytes + 8);
  f.nBlockAlign = Get16(bytes + 12);
  f.wBitsPerSample = Get16(bytes + 14);
  f.cbSize = Get16(bytes + 16);
  return f;
}

std::array<uint8_t, SoundHeader::kSize> SoundHeader::ToBytes() const {
  std::array<uint8_t, kSize> b{};
  auto f = format.ToBytes();
  std::copy(f.begin(), f.end(), b.begin());
  Put32(&b[18], static_cast<uint32_t>(n));
  Put32(&b[22], static_cast<uint32_t>(pcmBytes));
  return b;
}

SoundHeader SoundHeader::FromBytes(const uint8_t* bytes) {
  SoundHeader h;
  h.format = WaveFormat::FromBytes(bytes);
  h.n = static_cast<int32_t>(Get32(bytes + 18));
  h.pcmBytes = static_cast<int32_t>(Get32(bytes + 22));
  return h;
}

std::optional<SoundHeader> ReadSoundHeader(TVFile& stream) {
  if (stream.GetSize() < SoundHeader::kSize) return std::nullopt;
  std::array<uint8_t, SoundHeader::kSize> b{};
  stream.Seek(0);
  if (!stream.Read(b.data(), b.size())) return std::nullopt;
  return SoundHeader::FromBytes(b.data());
}

void WriteSoundHeader(TVFile& stream, const SoundHeader& header) {
  auto b = header.ToBytes();
  stream.Seek(0);
  stream.Write(b.data(), b.size());
}

void Nibble8Encoder::Put(uint8_t pcm, std::vector<uint8_t>& out) {
  int32_t& p = predictor_[channel_];
  channel_ ^= stereo_;
  // The limit makes c fit a signed byte; what it cuts off is made up by the channel's later
  // samples. From p = -128, a run of PCM 255 takes the deltas 127, 127 and 1.
  const int32_t c = std::clamp(int32_t{pcm} - 128 - p, -127, 127);
  p += c;
  // -8 is left out because its nibble would be 8, the escape.
  const bool small = c >= -7 && c <= 7;
  if (!pending_) {
    if (small) {
      pendingByte_ = static_cast<uint8_t>((c & 0x0F) << 4);
    } else {
      // With the escape in the high nibble, c straddles two bytes: 20 (0x14) appends 0x81 and
      // leaves 0x40 pending, its low nibble free for the next sample.
      out.push_back(static_cast<uint8_t>(0x80 | ((c >> 4) & 0x0F)));
      pendingByte_ = static_cast<uint8_t>((c & 0x0F) << 4);
    }
    pending_ = true;
    return;
  }
  pending_ = false;
  if (small) {
    out.push_back(static_cast<uint8_t>(pendingByte_ | (c & 0x0F)));
  } else {
    // In the low half the escape completes the pending byte and c follows whole: 0x40 pending and
    // c = 20 give 0x48, 0x14.
    out.push_back(static_cast<uint8_t>(pendingByte_ | 0x08));
    out.push_back(static_cast<uint8_t>(c & 0xFF));
  }
}

void Nibble8Encoder::Finish(std::vector<uint8_t>& out) {
  if (pending_) out.push_back(pendingByte_);
  pending_ = false;
}

}  // namespace quillory
