#include "media/Wavedata.h"

#include <algorithm>

#include "core/Vfile.h"
#include "media/Soundcompress.h"
#include "shell/Services.h"

namespace quillory {

namespace {

// The most samples the codes after the data offset can hold: every 16-bit sample takes at least one
// byte and every 8-bit sample at least one nibble, so a false PCM byte count cannot make the decoder
// run on through zeros past the end of the stream.
int64_t SampleCapacity(int64_t dataBytes, int bits) { return bits == 8 ? 2 * dataBytes : dataBytes; }

bool Decodable(const SoundHeader& h) {
  const WaveFormat& f = h.format;
  return (f.nChannels == 1 || f.nChannels == 2) && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nSamplesPerSec > 0 && f.cbSize != 0 && h.n >= 0 && h.pcmBytes > 0;
}

}  // namespace

TWaveData::TWaveData(TVFile* stream, SoundOwner* owner)
    : owner_(owner), stream_(stream), buffer_(kBufferSize) {
  ReadHeader(stream_);
  if (stream_ && format_.cbSize == 0 && format_.wBitsPerSample > 8) Compress16(*stream_);
  RestartDecoding();
}

void TWaveData::SetStream(TVFile* stream) { stream_ = stream; }

void TWaveData::ReadHeader(TVFile* stream) {
  const std::optional<SoundHeader> header = stream ? ReadSoundHeader(*stream) : std::nullopt;
  const SoundHeader h = header.value_or(SoundHeader{});
  format_ = h.format;
  n_ = h.n;
  pcmBytes_ = h.pcmBytes;
  sampleCount_ = 0;
  frameCount_ = 0;
  dataStart_ = SoundHeader::kSize + std::max<int64_t>(h.n, 0);
  if (!header || !Decodable(h)) return;
  const int bits = format_.wBitsPerSample;
  const int64_t dataBytes = std::max<int64_t>(stream->GetSize() - dataStart_, 0);
  sampleCount_ = std::min<int64_t>(pcmBytes_ / (bits / 8), SampleCapacity(dataBytes, bits));
  frameCount_ = sampleCount_ / format_.nChannels;
}

void TWaveData::Compress16(TVFile& stream) {
  if (CompressSoundStream(stream, 16)) AfterCompression(stream);
}

void TWaveData::Compress8(TVFile& stream) {
  if (ModeFlags().player) return;
  if (CompressSoundStream(stream, 8)) AfterCompression(stream);
}

void TWaveData::AfterCompression(TVFile& stream) {
  ReadHeader(&stream);
  RestartDecoding();
  stream.Seek(SoundHeader::kSize);
}

void TWaveData::RestartDecoding() {
  predictor_ = {};
  nibblePending_ = false;
  lastCode_ = 0;
  bufferPos_ = kBufferSize;
  streamPos_ = dataStart_;
}

void TWaveData::FillBuffer() {
  // Bytes past the end read as zeros; so does a stream that is gone.
  if (stream_) {
    stream_->Seek(streamPos_);
    stream_->Read(buffer_.data(), kBufferSize);
  } else {
    std::fill(buffer_.begin(), buffer_.end(), uint8_t{0});
  }
  streamPos_ += kBufferSize;
  bufferPos_ = 0;
}

}  // namespace quillory
