// The compressors of the AVI export: Microsoft Video 1 ("MSVC") through libavcodec's msvideo1 or full
// 24-bit frames, and the sound as 16-bit PCM at 22,050 Hz mono (libswresample) or 44,100 Hz stereo.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "docfiles/Riffwriter.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace quillory {

enum class AviVideoCodec { Video1, FullFrames };
enum class AviSoundFormat { Pcm22050Mono, Pcm44100Stereo };

// What the options box chooses.
struct AviCompression {
  AviVideoCodec video = AviVideoCodec::Video1;
  AviSoundFormat sound = AviSoundFormat::Pcm22050Mono;
};

class AviVideoEncoder {
 public:
  // For frames of width x height (both above 0) at `fps`; null when the encoder cannot be had. Video 1
  // codes blocks of 4 x 4 pixels, so its stored size is rounded up to multiples of 4, the last column
  // and row repeated.
  static std::unique_ptr<AviVideoEncoder> Create(AviVideoCodec codec, int32_t width, int32_t height,
                                                 int32_t fps);
  ~AviVideoEncoder();
  AviVideoEncoder(const AviVideoEncoder&) = delete;
  AviVideoEncoder& operator=(const AviVideoEncoder&) = delete;

  AviVideoHeader Header() const { return header_; }
  // Codes one frame given as a bottom-up 24-bit DIB (rows padded to 4 bytes); `chunk` receives the
  // stored bytes. False on an encoder error.
  bool Encode(const uint8_t* dib, std::vector<uint8_t>& chunk, bool& keyFrame);

 private:
  AviVideoEncoder() = default;
  bool EncodeVideo1(const uint8_t* dib, std::vector<uint8_t>& chunk, bool& keyFrame);

  AviVideoHeader header_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int64_t pts_ = 0;
};

class AviSoundConverter {
 public:
  // From 44.1 kHz 16-bit stereo to `format`; null when the resampler cannot be had.
  static std::unique_ptr<AviSoundConverter> Create(AviSoundFormat format);
  ~AviSoundConverter();
  AviSoundConverter(const AviSoundConverter&) = delete;
  AviSoundConverter& operator=(const AviSoundConverter&) = delete;

  AviSoundHeader Header() const { return header_; }
  // Converts `samples` stereo samples; `out` receives whole output samples (some may stay inside the
  // resampler until Flush). False on a resampler error.
  bool Convert(const uint8_t* stereo, int64_t samples, std::vector<uint8_t>& out);
  // What the resampler still holds.
  bool Flush(std::vector<uint8_t>& out);

 private:
  AviSoundConverter() = default;

  AviSoundHeader header_;
  SwrContext* resampler_ = nullptr;  // null: 44.1 kHz stereo is passed through
};

}  // namespace quillory
