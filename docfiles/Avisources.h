// The two stream objects the AVI save pulls from: `CAviVideoStream` (24-bit frames) and
// `CAviAudioStream` (44.1 kHz 16-bit stereo). They hold nothing of their own: every property comes from
// the export's `AviStreamContext`, every sample from its frame and sound sources. Results are the
// AVIFile codes below (0 = success).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillory {

constexpr int32_t kAviErrUnsupported = int32_t(0x80044065u);
constexpr int32_t kAviErrBadParam = int32_t(0x8004406Au);
constexpr int32_t kAviErrBufferTooSmall = int32_t(0x80044074u);

// Shared by the export and both streams; the segment fields change between segments.
struct AviStreamContext {
  std::string tempName;
  int64_t frames = 0;  // in the current segment
  int32_t scale = 1;
  int32_t rate = 10;
  int32_t width = 0;
  int32_t height = 0;
  bool hasSound = false;
  int32_t sampleRate = 44100;
  int32_t channels = 2;
  int32_t bitsPerSample = 16;
  int64_t samples = 0;  // in the current segment
  // (frame of the segment, DIB buffer of height x row bytes)
  std::function<void(int64_t, uint8_t*)> frameSource;
  // (first sample of the segment, count, buffer of count x 4 bytes)
  std::function<void(int64_t, int64_t, uint8_t*)> soundSource;
};

// Bytes of one bottom-up 24-bit row: 3 x width rounded up to a multiple of 4.
int64_t AviRowBytes(int32_t width);

class AviSourceStream {
 public:
  enum class Kind { Video, Sound };
  // The stream information record (AVISTREAMINFOW layout) needs this many bytes.
  static constexpr int32_t kInfoBytes = 140;

  AviSourceStream(Kind kind, const AviStreamContext& context) : kind_(kind), context_(context) {}

  Kind kind() const { return kind_; }
  // Zeroes `size` bytes of `info` and fills the stream information.
  int32_t Info(uint8_t* info, int32_t size) const;
  // With no buffer or *size 0 only the format's size (40 video, 18 sound) goes to *size.
  int32_t ReadFormat(uint8_t* format, int32_t& size) const;
  // Video: frame `start` (count unused); sound: `count` samples from `start`. With no buffer only the
  // byte and sample counts are reported.
  int32_t Read(int64_t start, int64_t count, uint8_t* buffer, int64_t size, int64_t* bytes,
               int64_t* samples) const;

 private:
  Kind kind_;
  const AviStreamContext& context_;
};

std::unique_ptr<AviSourceStream> CreateAviVideoStream(const AviStreamContext& context);
std::unique_ptr<AviSourceStream> CreateAviAudioStream(const AviStreamContext& context);

}  // namespace quillory
