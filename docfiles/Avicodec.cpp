/*
 * Prepares picture and sound data for an AVI file, with FFmpeg doing the coding. Frames come in as
 * 24-bit DIBs and leave unchanged or as Microsoft Video 1; sound comes in as 16-bit stereo at
 * 44100 Hz and leaves unchanged or as mono at 22050 Hz. Each Create fills the header describing
 * its output and returns null on failure. A null context_ or resampler_ selects the unchanged path
 * afterwards. Frames and sound must be passed in playing order, and Flush follows the last
 * Convert.
 */
#include "docfiles/Avicodec.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace quillory {

namespace {

// The low byte is stored first in the file, so 0x4D, the letter M, leads.
constexpr uint32_t kVideo1Handler = 0x4356534D;  // "MSVC"
constexpr int32_t kMixRate = 44100;

// DIB rows are padded to four bytes: a width of 5 needs 15 bytes and takes 16.
int32_t DibRowBytes(int32_t width) { return (width * 3 + 3) & ~3; }

}  // namespace

std::unique_ptr<AviVideoEncoder> AviVideoEncoder::Create(AviVideoCodec codec, int32_t width, int32_t height,
                                                         int32_t fps) {
  if (width < 1 || height < 1 || fps < 1) return nullptr;
  std::unique_ptr<AviVideoEncoder> encoder(new AviVideoEncoder);
  encoder->width_ = width;
  encoder->height_ = height;
  AviVideoHeader& h = encoder->header_;
  h.rate = fps;
  if (codec == AviVideoCodec::FullFrames) {
    h.width = width;
    h.height = height;
    h.handler = 0;
    h.bitsPerPixel = 24;
    h.frameBytes = uint32_t(DibRowBytes(width)) * uint32_t(height);
    return encoder;
  }
  // Video 1 codes blocks of 4 by 4 pixels, so both sides are rounded up: 5 becomes 8. width_ and
  // height_ keep the true size for reading the DIB.
  h.width = (width + 3) & ~3;
  h.height = (height + 3) & ~3;
  h.handler = kVideo1Handler;
  h.bitsPerPixel = 16;
  h.frameBytes = uint32_t(h.width) * uint32_t(h.height) * 2;
  const AVCodec* video1 = avcodec_find_encoder(AV_CODEC_ID_MSVIDEO1);
  if (video1 == nullptr) return nullptr;
  AVCodecContext* c = encoder->context_ = avcodec_alloc_context3(video1);
  encoder->frame_ = av_frame_alloc();
  encoder->packet_ = av_packet_alloc();
  if (c == nullptr || encoder->frame_ == nullptr || encoder->packet_ == nullptr) return nullptr;
  c->width = h.width;
  c->height = h.height;
  c->pix_fmt = AV_PIX_FMT_RGB555;
  c->time_base = AVRational{1, fps};
  c->framerate = AVRational{fps, 1};
  c->thread_count = 1;
  if (avcodec_open2(c, video1, nullptr) < 0) return nullptr;
  AVFrame* f = encoder->frame_;
  f->format = AV_PIX_FMT_RGB555;
  f->width = h.width;
  f->height = h.height;
  if (av_frame_get_buffer(f, 0) < 0) return nullptr;
  return encoder;
}

// The FFmpeg free functions accept null pointers, so an encoder abandoned halfway through Create
// is released here too.
AviVideoEncoder::~AviVideoEncoder() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&context_);
}

bool AviVideoEncoder::Encode(const uint8_t* dib, std::vector<uint8_t>& chunk, bool& keyFrame) {
  if (context_ != nullptr) return EncodeVideo1(dib, chunk, keyFrame);
  // The caller's buffer must hold frameBytes bytes, padding included.
  chunk.assign(dib, dib + header_.frameBytes);
  keyFrame = true;
  return true;
}

bool AviVideoEncoder::EncodeVideo1(const uint8_t* dib, std::vector<uint8_t>& chunk, bool& keyFrame) {
  // The encoder may still hold a reference to the previous picture's buffer.
  if (av_frame_make_writable(frame_) < 0) return false;
  const int32_t rowBytes = DibRowBytes(width_);
  // Rows added by the rounding repeat the bottom row. With height 5 coded as 8, y 0 reads DIB row
  // 4, and y 4 to 7 all read row 0.
  for (int32_t y = 0; y < header_.height; ++y) {
    // The DIB holds its top row last.
    const uint8_t* src = dib + size_t(height_ - 1 - std::min(y, height_ - 1)) * size_t(rowBytes);
    auto* dst = reinterpret_cast<uint16_t*>(frame_->data[0] + size_t(y) * size_t(frame_->linesize[0]));
    for (int32_t x = 0; x < header_.width; ++x) {
      const uint8_t* p = src + 3 * std::min(x, width_ - 1);
      // Packs blue, green, red bytes into five bits each: red 255, green 128, blue 0 gives 0x7E00.
      dst[x] = uint16_t((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
    }
  }
  frame_->pts = pts_++;
  if (avcodec_send_frame(context_, frame_) < 0) return false;
  // Each frame must yield its packet at once; a request for more input counts as failure.
  if (avcodec_receive_packet(context_, packet_) < 0) return false;
  chunk.assign(packet_->data, packet_->data + packet_->size);
  keyFrame = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
  av_packet_unref(packet_);
  return true;
}

std::unique_ptr<AviSoundConverter> AviSoundConverter::Create(AviSoundFormat format) {
  std::unique_ptr<AviSoundConverter> converter(new AviSoundConverter);
  if (format == AviSoundFormat::Pcm44100Stereo) {
    converter->header_ = AviSoundHeader{kMixRate, 2};
    return converter;
  }
  converter->header_ = AviSoundHeader{22050, 1};
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (swr_alloc_set_opts2(&converter->resampler_, &mono, AV_SAMPLE_FMT_S16, 22050, &stereo, AV_SAMPLE_FMT_S16,
                          kMixRate, 0, nullptr) < 0 ||
      swr_init(converter->resampler_) < 0)
    return nullptr;
  return converter;
}

AviSoundConverter::~AviSoundConverter() { swr_free(&resampler_); }

bool AviSoundConverter::Convert(const uint8_t* stereo, int64_t samples, std::vector<uint8_t>& out) {
  if (resampler_ == nullptr) {
    out.assign(stereo, stereo + samples * 4);
    return true;
  }
  if (samples < 0 || samples > INT32_MAX / 2) return false;
  out.clear();
  // No input would flush the resampler.
  if (samples == 0 && stereo != nullptr) return true;
  // An upper bound that includes samples still held back; the buffer is cut to the real count
  // afterwards.
  const int room = swr_get_out_samples(resampler_, int(samples));
  if (room < 0) return false;
  out.resize(size_t(room) * 2);
  uint8_t* dst = out.data();
  const uint8_t* src = stereo;
  const int made = swr_convert(resampler_, &dst, room, stereo != nullptr ? &src : nullptr, int(samples));
  if (made < 0) return false;
  out.resize(size_t(made) * 2);
  return true;
}

// Fetches what the resampler still holds; the unchanged path holds nothing back.
bool AviSoundConverter::Flush(std::vector<uint8_t>& out) {
  out.clear();
  return resampler_ == nullptr || Convert(nullptr, 0, out);
}

}  // namespace quillory
