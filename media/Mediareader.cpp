/*
 * Decodes a media file, or the same bytes in memory, into scaled BGRA pictures and 16-bit sound.
 * Both ways of opening end in a common step that picks the streams, opens their decoders and works
 * out the time range; a failure there closes the reader again. Afterwards pictures and sound are
 * pulled through one packet loop with a single read position in the file. Packets of the stream
 * not asked for are dropped on the way, so a caller reads one kind, rewinds, and then reads the
 * other. Both kinds also share one decoded frame, so reading sound gives up the picture held
 * before.
 */
#include "media/Mediareader.h"

#include <algorithm>
#include <cstring>

#include "core/Img.h"
#include "platform/Sysfile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace quillory {

// Bytes in memory as FFmpeg's input.
struct MediaMemoryInput {
  const uint8_t* data = nullptr;
  size_t size = 0;
  // Stays within 0 and `size`: reading advances by at most what is left and seeking refuses
  // anything outside, so `size - pos` cannot wrap round.
  size_t pos = 0;
};

namespace {

// Container formats of video and sound files and single pictures. Playlists, concatenation lists,
// stream lists and picture sequences are left out: they open further files or addresses.
constexpr const char* kDemuxers =
    "mov,matroska,avi,asf,flv,mpeg,mpegts,mpegvideo,m4v,h264,hevc,ogg,wav,w64,mp3,aac,flac,aiff,au,amr,ac3,"
    "eac3,dv,mxf,ivf,rm,gif,png_pipe,jpeg_pipe,bmp_pipe,tiff_pipe,webp_pipe";

constexpr int kIoBufferSize = 65536;
constexpr int32_t kMaxSoundRate = 384000;

int ReadMemory(void* opaque, uint8_t* buffer, int bytes) {
  auto* in = static_cast<MediaMemoryInput*>(opaque);
  // A negative request counts as 0 before the conversion to size_t, where it would become a huge
  // number.
  const size_t n = std::min(static_cast<size_t>(std::max(bytes, 0)), in->size - in->pos);
  // FFmpeg expects AVERROR_EOF at the end of the data, not a count of 0.
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buffer, in->data + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
  auto* in = static_cast<MediaMemoryInput*>(opaque);
  // AVSEEK_SIZE is a question about the total size; the position must not move.
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(in->size);
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(in->pos); break;
    case SEEK_END: base = static_cast<int64_t>(in->size); break;
    default: return -1;
  }
  // Compared before adding, so an extreme offset cannot overflow. With 100 bytes and base 40,
  // offsets from -40 to 60 pass; 60 lands on position 100, the end, where the next read reports
  // the end of the data.
  if (offset > static_cast<int64_t>(in->size) - base || offset < -base) return -1;
  in->pos = static_cast<size_t>(base + offset);
  return static_cast<int64_t>(in->pos);
}

// The most pixels a frame may have: decoded and scaled once more, it fits in half the memory.
int64_t MaxFramePixels() { return static_cast<int64_t>(platform::PhysicalMemoryBytes() / 2 / 3 / 4); }

bool FrameFitsMemory(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > MediaReader::kMaxSide || height > MediaReader::kMaxSide) return false;
  // The product reaches 100,000,000 at most, both sides being limited to 10000. A pixel is allowed
  // 24 bytes of physical memory, so this second test only refuses something on machines with less
  // than 2,400,000,000 bytes.
  return int64_t{width} * height <= MaxFramePixels();
}

// The caller owns the opened context. Null means that no decoder exists for the codec or that it
// did not open.
AVCodecContext* OpenDecoder(const AVStream& stream) {
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) return nullptr;
  // Decoding stays on the user-interface thread; a frame the stream enlarges later is held to the same
  // memory limit as the declared size.
  context->thread_count = 1;
  context->max_pixels = MaxFramePixels();
  if (avcodec_parameters_to_context(context, stream.codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0)
    avcodec_free_context(&context);
  // Null after a failure, because avcodec_free_context also clears the pointer.
  return context;
}

}  // namespace

struct MediaReader::Impl {
  // Each of these calls accepts null, so a half-finished opening can be destroyed too. The format
  // goes before `io`, through which it may still read.
  ~Impl() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_frame_free(&frame);
    av_frame_free(&incoming);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&sound);
    avformat_close_input(&format);
    // FFmpeg may have replaced the buffer it was given, so the one `io` holds now is freed, not
    // the one first allocated.
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  // Reads packets until `decoder` gives a frame; false at the end of the file or of the decoder.
  bool Receive(AVCodecContext* decoder, int32_t index, bool& draining) {
    while (true) {
      // Decoded into `incoming`, because this call empties its target even when no frame comes.
      // `frame` thus keeps the last picture after the end of the stream.
      const int got = avcodec_receive_frame(decoder, incoming);
      if (got == 0) {
        av_frame_unref(frame);
        av_frame_move_ref(frame, incoming);
        return true;
      }
      // EAGAIN asks for more input. While draining no input is left, so it ends the loop as the
      // end of the stream or an error does.
      if (got != AVERROR(EAGAIN) || draining) return false;
      if (av_read_frame(format, packet) < 0) {
        draining = true;
        // The null packet makes the decoder hand out the frames it still holds back. `draining`
        // remembers it across calls, so it is sent once until the next rewind.
        avcodec_send_packet(decoder, nullptr);
        continue;
      }
      // A damaged packet is dropped; the decoder goes on with the next one.
      if (packet->stream_index == index) avcodec_send_packet(decoder, packet);
      av_packet_unref(packet);
    }
  }

  // A frame without a timestamp takes the time of the one before it. A timestamp of 45000 with a
  // time base of 1/90000 gives 0.5 seconds.
  double FrameTime(const AVStream& stream, double& last) {
    const int64_t ts = frame->best_effort_timestamp;
    if (ts != AV_NOPTS_VALUE) last = static_cast<double>(ts) * av_q2d(stream.time_base);
    return last;
  }

  MediaMemoryInput memory;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* sound = nullptr;
  AVFrame* frame = nullptr;     // the last frame decoded; kept at the end of the stream
  AVFrame* incoming = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  bool videoDraining = false;
  bool soundDraining = false;
  // `frame` holds a picture that TakeFrame may scale; cleared when sound is decoded into it or the
  // file is rewound.
  bool haveFrame = false;
  int soundSampleFormat = -1;  // the input the resampler was made for
  int soundChannels = 0;
  double lastVideoTime = 0;
  double lastSoundTime = 0;
};

MediaReader::MediaReader() = default;
MediaReader::~MediaReader() = default;

void MediaReader::Close() {
  impl_.reset();
  videoIndex_ = soundIndex_ = -1;
  width_ = height_ = 0;
  start_ = stop_ = 0;
  soundFormat_ = {};
}

bool MediaReader::OpenFile(const std::string& path) {
  Close();
  impl_ = std::make_unique<Impl>();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kDemuxers, 0);
  // The prefix keeps a name with a colon from being read as another protocol.
  const std::string url = "file:" + path;
  const int opened = avformat_open_input(&impl_->format, url.c_str(), nullptr, &options);
  // The dictionary now holds the options FFmpeg did not use and still has to be freed.
  av_dict_free(&options);
  // avformat_open_input has already freed the context and cleared the pointer when it fails, so
  // Close does not free it twice.
  if (opened < 0) {
    Close();
    return false;
  }
  return Open();
}

bool MediaReader::OpenMemory(const uint8_t* data, size_t size) {
  Close();
  impl_ = std::make_unique<Impl>();
  // `io` is given the address of this member. It stays valid because Impl lives on the heap until
  // Close.
  impl_->memory = {data, size, 0};
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (buffer != nullptr)
    impl_->io = avio_alloc_context(buffer, kIoBufferSize, 0, &impl_->memory, ReadMemory, nullptr, SeekMemory);
  // The buffer passes to `io` only when that was made; otherwise it is still owned here. av_free
  // accepts null.
  if (impl_->io == nullptr) av_free(buffer);
  impl_->format = avformat_alloc_context();
  if (impl_->io == nullptr || impl_->format == nullptr) {
    Close();
    return false;
  }
  impl_->format->pb = impl_->io;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kDemuxers, 0);
  const int opened = avformat_open_input(&impl_->format, nullptr, nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    Close();
    return false;
  }
  return Open();
}

bool MediaReader::Open() {
  Impl& d = *impl_;
  d.frame = av_frame_alloc();
  d.incoming = av_frame_alloc();
  d.packet = av_packet_alloc();
  if (d.frame == nullptr || d.incoming == nullptr || d.packet == nullptr || avformat_find_stream_info(d.format, nullptr) < 0) {
    Close();
    return false;
  }
  const int video = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video >= 0) {
    const AVCodecParameters& p = *d.format->streams[video]->codecpar;
    // A picture too large or without a decoder only drops the video; the file still opens when its
    // sound is usable.
    if (FrameFitsMemory(p.width, p.height) && (d.video = OpenDecoder(*d.format->streams[video])) != nullptr) {
      videoIndex_ = video;
      width_ = p.width;
      height_ = p.height;
    }
  }
  const int sound = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (sound >= 0) {
    const AVCodecParameters& p = *d.format->streams[sound]->codecpar;
    if (p.sample_rate > 0 && p.sample_rate <= kMaxSoundRate && p.ch_layout.nb_channels > 0 &&
        (d.sound = OpenDecoder(*d.format->streams[sound])) != nullptr) {
      soundIndex_ = sound;
      // More than two channels are mixed down to two by the resampler. Six channels at 48000 give
      // blocks of 4 bytes and 192000 bytes a second.
      const uint16_t channels = p.ch_layout.nb_channels >= 2 ? 2 : 1;
      soundFormat_.nChannels = channels;
      soundFormat_.nSamplesPerSec = static_cast<uint32_t>(p.sample_rate);
      soundFormat_.wBitsPerSample = 16;
      soundFormat_.nBlockAlign = static_cast<uint16_t>(channels * 2);
      soundFormat_.nAvgBytesPerSec = soundFormat_.nBlockAlign * soundFormat_.nSamplesPerSec;
    }
  }
  if (!HasVideo() && !HasSound()) {
    Close();
    return false;
  }
  // The container counts in AV_TIME_BASE units, millionths of a second: a start of 500000 and a
  // duration of 2500000 give 0.5 to 3.0 seconds.
  if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0) {
    start_ = d.format->start_time == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(d.format->start_time) / AV_TIME_BASE;
    stop_ = start_ + static_cast<double>(d.format->duration) / AV_TIME_BASE;
  }
  if (!(stop_ > start_)) start_ = stop_ = 0;
  // A first frame without a timestamp then gets the start of the file as its time.
  d.lastVideoTime = d.lastSoundTime = start_;
  return true;
}

bool MediaReader::Rewind() {
  if (!impl_) return false;
  Impl& d = *impl_;
  // Seeks by time to the earliest point there is; a container that cannot do that is tried at byte
  // 0.
  if (avformat_seek_file(d.format, -1, INT64_MIN, INT64_MIN, INT64_MAX, 0) < 0 &&
      av_seek_frame(d.format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
    return false;
  // Flushing drops frames from the old position and lets a decoder that was drained accept packets
  // again.
  if (d.video != nullptr) avcodec_flush_buffers(d.video);
  if (d.sound != nullptr) avcodec_flush_buffers(d.sound);
  d.videoDraining = d.soundDraining = d.haveFrame = false;
  av_frame_unref(d.frame);
  // Samples kept from the old position must not run into the new one; the next block of sound
  // makes a new resampler.
  swr_free(&d.resampler);
  d.lastVideoTime = d.lastSoundTime = start_;
  return true;
}

bool MediaReader::NextFrame(double& time) {
  if (!HasVideo()) return false;
  Impl& d = *impl_;
  if (!d.Receive(d.video, videoIndex_, d.videoDraining)) return false;
  d.haveFrame = true;
  time = d.FrameTime(*d.format->streams[videoIndex_], d.lastVideoTime);
  return true;
}

bool MediaReader::TakeFrame(TImg& target) {
  if (!impl_ || !impl_->haveFrame || !target.HasPixels()) return false;
  Impl& d = *impl_;
  const AVFrame& f = *d.frame;
  // The decoder may hand a frame of another size than the stream declared; it is checked again.
  if (!FrameFitsMemory(f.width, f.height) || f.format < 0) return false;
  // The scaler is reused while sizes and pixel format stay the same and replaced otherwise, so the
  // returned pointer must be stored.
  d.scaler = sws_getCachedContext(d.scaler, f.width, f.height, static_cast<AVPixelFormat>(f.format), target.width(),
                                  target.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (d.scaler == nullptr) return false;
  uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(target.pixels()), nullptr, nullptr, nullptr};
  const int strides[4] = {target.width() * 4, 0, 0, 0};
  // sws_scale returns the rows written; fewer than the target has counts as a failure.
  return sws_scale(d.scaler, f.data, f.linesize, 0, f.height, planes, strides) == target.height();
}

// True with nothing appended means that a block was skipped, not that the sound ended, so callers
// go on until false.
bool MediaReader::NextSound(std::vector<uint8_t>& pcm, double& time) {
  if (!HasSound()) return false;
  Impl& d = *impl_;
  d.haveFrame = false;
  if (!d.Receive(d.sound, soundIndex_, d.soundDraining)) return false;
  const AVFrame& f = *d.frame;
  time = d.FrameTime(*d.format->streams[soundIndex_], d.lastSoundTime);
  // A block whose format changed from the stream's is left out rather than played at the wrong rate.
  if (f.sample_rate != static_cast<int>(soundFormat_.nSamplesPerSec) || f.nb_samples <= 0 ||
      f.ch_layout.nb_channels <= 0)
    return true;
  // The resampler stays set up for the first block it was made from; blocks in another sample
  // format or channel count are skipped until a rewind.
  if (d.resampler != nullptr && (f.format != d.soundSampleFormat || f.ch_layout.nb_channels != d.soundChannels))
    return true;
  if (d.resampler == nullptr) {
    d.soundSampleFormat = f.format;
    d.soundChannels = f.ch_layout.nb_channels;
    AVChannelLayout out;
    av_channel_layout_default(&out, soundFormat_.nChannels);
    AVChannelLayout in;
    if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&in, f.ch_layout.nb_channels);
    else
      av_channel_layout_copy(&in, &f.ch_layout);
    const int made = swr_alloc_set_opts2(&d.resampler, &out, AV_SAMPLE_FMT_S16, f.sample_rate, &in,
                                         static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (made < 0 || swr_init(d.resampler) < 0) {
      swr_free(&d.resampler);
      return false;
    }
  }
  // An upper bound in samples per channel, used only to reserve space.
  const int room = swr_get_out_samples(d.resampler, f.nb_samples);
  if (room <= 0) return true;
  const size_t before = pcm.size();
  pcm.resize(before + static_cast<size_t>(room) * soundFormat_.nBlockAlign);
  uint8_t* out[1] = {pcm.data() + before};
  const int got = swr_convert(d.resampler, out, room, const_cast<const uint8_t**>(f.extended_data), f.nb_samples);
  // Cuts the buffer back to what was written. With 4-byte blocks, room for 1024 samples adds 4096
  // bytes and 1000 converted samples keep 4000; an error keeps none.
  pcm.resize(before + static_cast<size_t>(std::max(got, 0)) * soundFormat_.nBlockAlign);
  return got >= 0;
}

}  // namespace quillory
