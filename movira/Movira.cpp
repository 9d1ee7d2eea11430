// The WMV library over FFmpeg: ASF files with wmv2 video and wmav2 sound, from its own profile table.
// One file is open at a time; the entry points run on the caller's thread.
#include "movira/Movira.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Rates are in bits per second and durations in 100 ns units. Width and height are defaults that
// the caller may replace. The frame duration is just reported: encoding uses the one given at
// opening.
struct Profile {
  const char* name;
  const char* description;
  int32_t videoBitRate;  // 0: sound only
  int64_t frameDuration;
  int32_t width, height;
  int32_t audioBitRate;
};

constexpr int64_t kNtsc = 333667;  // 29.97 frames per second in 100 ns units
// 15 frames per second: 10,000,000 / 15, rounded.
constexpr int64_t k15 = 666667;

// A profile's place here is the number callers use, both to ask for its description and to open a
// file, so reordering entries changes what existing numbers mean.
const Profile kProfiles[] = {
    {"Video 1920x1080 29.97fps 8Mbps", "Full HD video for large screens.", 8000000, kNtsc, 1920, 1080,
     192000},
    {"Video 1920x1080 15fps 4Mbps", "Full HD video at half the frame rate, for slides.", 4000000, k15, 1920,
     1080, 128000},
    {"Video 1280x720 29.97fps 4Mbps", "HD video.", 4000000, kNtsc, 1280, 720, 128000},
    {"Video 640x480 29.97fps 1.5Mbps", "Standard video.", 1500000, kNtsc, 640, 480, 128000},
    {"Video 320x240 15fps 400Kbps", "Small video for slow networks.", 400000, k15, 320, 240, 64000},
    {"Audio 128Kbps", "Sound only.", 0, 0, 0, 0, 128000},
};
constexpr int32_t kProfileCount = int32_t(sizeof kProfiles / sizeof kProfiles[0]);

// Out of memory is the one FFmpeg error callers can tell apart; the rest become a plain failure.
int32_t Result(int error) { return error == AVERROR(ENOMEM) ? kMoviraOutOfMemory : kMoviraFailed; }

// The file being written.
struct Session {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* sound = nullptr;
  // Both streams belong to `format` and go with it, so the destructor does not free them.
  AVStream* videoStream = nullptr;
  AVStream* soundStream = nullptr;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* samples = nullptr;
  AVPacket* packet = nullptr;
  // Size of the caller's pictures, which may differ from the encoded size; the scaler bridges the
  // two.
  int32_t inWidth = 0, inHeight = 0;
  int32_t block = 4;  // bytes of one sound sample frame
  // Timestamp of the next picture, in ticks of the video time base: one tick a frame.
  int64_t frameIndex = 0;
  // Timestamp of the next sound frame, counted in samples at 44100 Hz.
  int64_t soundPts = 0;
  bool headerWritten = false;

  // Also cleans up after an opening that stopped halfway: members not yet made are null, which
  // these calls accept. No trailer is written here; that is CloseFile's work.
  ~Session() {
    av_packet_free(&packet);
    av_frame_free(&samples);
    av_frame_free(&picture);
    av_audio_fifo_free(fifo);
    swr_free(&resampler);
    sws_freeContext(scaler);
    avcodec_free_context(&sound);
    avcodec_free_context(&video);
    if (format != nullptr) {
      // Freeing the context does not close its file. After CloseFile `pb` is null, so it is not
      // closed twice.
      if (format->pb != nullptr) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Sends `frame` (null: flush) and writes every packet the encoder gives.
  int Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int error = avcodec_send_frame(codec, frame);
    if (error < 0) return error;
    for (;;) {
      error = avcodec_receive_packet(codec, packet);
      // Neither is a failure: EAGAIN means the encoder wants more input, EOF that a flush has
      // given its last packet.
      if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return 0;
      if (error < 0) return error;
      // Encoder ticks become stream ticks, as writing the header may have changed the stream's
      // time base. With a base of 1/1000, picture 30 at 15 a second becomes 2000.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The muxer takes over the packet's data and leaves the packet blank, so the same one serves
      // the next turn.
      error = av_interleaved_write_frame(format, packet);
      if (error < 0) return error;
    }
  }

  // Whatever is made is stored in the session at once, so an early return leaks nothing: the
  // caller drops the session. Needs `format`, inWidth and inHeight set beforehand.
  int OpenVideo(const Profile& p, int32_t width, int32_t height, int64_t duration) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    if (codec == nullptr) return AVERROR_ENCODER_NOT_FOUND;
    videoStream = avformat_new_stream(format, nullptr);
    video = avcodec_alloc_context3(codec);
    picture = av_frame_alloc();
    if (videoStream == nullptr || video == nullptr || picture == nullptr) return AVERROR(ENOMEM);
    video->width = width;
    video->height = height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->bit_rate = p.videoBitRate;
    int num = 0, den = 0;
    // Turns the duration into a fraction of a second with both terms at most 65535: 333667 gives
    // 100/2997 and 666667 gives 1/15.
    av_reduce(&num, &den, duration, 10000000, 65535);
    video->time_base = AVRational{num, den};
    video->framerate = AVRational{den, num};
    video->gop_size = 12;
    video->thread_count = 1;
    // Must be set before the codec is opened, since opening is when it prepares its header data
    // for the container.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int error = avcodec_open2(video, codec, nullptr);
    if (error < 0) return error;
    // Copied after opening, so that the stream also gets the header data the encoder made.
    error = avcodec_parameters_from_context(videoStream->codecpar, video);
    if (error < 0) return error;
    videoStream->time_base = video->time_base;
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    error = av_frame_get_buffer(picture, 0);
    if (error < 0) return error;
    // One step does both jobs: scaling to the encoded size and turning BGRA into planar 4:2:0.
    scaler = sws_getContext(inWidth, inHeight, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
    return scaler == nullptr ? AVERROR(ENOMEM) : 0;
  }

  // The encoder runs at 44100 Hz in stereo floats whatever the caller's format; the resampler
  // makes up the difference, and the profile decides just the bit rate.
  int OpenSound(const Profile& p, const MoviraWaveFormat& wave) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (codec == nullptr) return AVERROR_ENCODER_NOT_FOUND;
    soundStream = avformat_new_stream(format, nullptr);
    sound = avcodec_alloc_context3(codec);
    samples = av_frame_alloc();
    if (soundStream == nullptr || sound == nullptr || samples == nullptr) return AVERROR(ENOMEM);
    sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
    sound->sample_rate = 44100;
    sound->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    sound->bit_rate = p.audioBitRate;
    sound->time_base = AVRational{1, 44100};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int error = avcodec_open2(sound, codec, nullptr);
    if (error < 0) return error;
    error = avcodec_parameters_from_context(soundStream->codecpar, sound);
    if (error < 0) return error;
    soundStream->time_base = sound->time_base;
    AVChannelLayout in = AV_CHANNEL_LAYOUT_STEREO;
    if (wave.nChannels == 1) in = AV_CHANNEL_LAYOUT_MONO;
    error = swr_alloc_set_opts2(&resampler, &sound->ch_layout, AV_SAMPLE_FMT_FLTP, 44100, &in,
                                AV_SAMPLE_FMT_S16, int(wave.nSamplesPerSec), 0, nullptr);
    if (error < 0 || (error = swr_init(resampler)) < 0) return error;
    // The encoder wants blocks of exactly frame_size samples, while the caller's pieces have any
    // length; the fifo evens that out. The size given is a start, as writing enlarges it when
    // needed.
    fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, sound->frame_size);
    return fifo == nullptr ? AVERROR(ENOMEM) : 0;
  }

  // Encodes whole frames from the fifo; with `last` also the rest, padded with silence.
  int DrainSound(bool last) {
    const int size = sound->frame_size;
    // With a frame size of 2048, 5000 waiting samples give two frames and leave 904. With `last`
    // those go out too, followed by 1144 samples of silence.
    while (av_audio_fifo_size(fifo) >= size || (last && av_audio_fifo_size(fifo) > 0)) {
      // Each turn gets a fresh buffer, because the encoder may still hold a reference to the
      // previous one.
      av_frame_unref(samples);
      samples->nb_samples = size;
      samples->format = AV_SAMPLE_FMT_FLTP;
      samples->sample_rate = 44100;
      av_channel_layout_copy(&samples->ch_layout, &sound->ch_layout);
      int error = av_frame_get_buffer(samples, 0);
      if (error < 0) return error;
      const int got = av_audio_fifo_read(fifo, reinterpret_cast<void**>(samples->data), size);
      if (got < 0) return got;
      // A full frame has `got` equal to `size`, and then nothing is filled.
      for (int c = 0; c < 2; ++c)
        std::fill(reinterpret_cast<float*>(samples->data[c]) + got,
                  reinterpret_cast<float*>(samples->data[c]) + size, 0.0f);
      samples->pts = soundPts;
      soundPts += size;
      error = Encode(sound, soundStream, samples);
      if (error < 0) return error;
    }
    return 0;
  }

  int WriteFrame(const uint8_t* data, int32_t length) {
    // Exactly one whole 32-bit picture is accepted. OpenFile's limit of 8192 a side keeps this
    // product at 268,435,456 or less, within an int.
    if (length != inWidth * inHeight * 4) return AVERROR(EINVAL);
    // The encoder may still refer to the last picture; this gives it a buffer of its own before
    // the scaler overwrites it.
    int error = av_frame_make_writable(picture);
    if (error < 0) return error;
    // Bottom-up rows: start at the last and step backwards.
    const uint8_t* source[1] = {data + size_t(inHeight - 1) * size_t(inWidth) * 4};
    // The negative stride flips the picture. For 320 x 240 the source starts at byte 239 * 1280 =
    // 305920 and goes back 1280 bytes a row.
    const int stride[1] = {-inWidth * 4};
    sws_scale(scaler, source, stride, 0, inHeight, picture->data, picture->linesize);
    // Time comes from counting pictures alone, so the caller has to send one for each frame
    // duration, even when nothing changed.
    picture->pts = frameIndex++;
    return Encode(video, videoStream, picture);
  }

  int WriteSound(const uint8_t* data, int32_t length, int32_t block) {
    // A partial sample frame is refused, as it would put all later samples out of step.
    if (sound == nullptr || block <= 0 || length % block != 0) return AVERROR(EINVAL);
    const int in = length / block;
    // An upper limit that includes samples the resampler still holds, so the count really made can
    // be smaller.
    const int room = swr_get_out_samples(resampler, in);
    if (room < 0) return room;
    uint8_t** planes = nullptr;
    // At least one sample is asked for, so an empty input still gets a valid buffer.
    int error =
        av_samples_alloc_array_and_samples(&planes, nullptr, 2, std::max(room, 1), AV_SAMPLE_FMT_FLTP, 0);
    if (error < 0) return error;
    const int made = swr_convert(resampler, planes, room, &data, in);
    error = made < 0 ? made : av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), made);
    // All planes share one block that starts at planes[0], so it is freed first, then the array of
    // pointers.
    av_freep(&planes[0]);
    av_freep(&planes);
    if (error < 0) return error;
    return DrainSound(false);
  }
};

// Holds the one open file; null means none is open.
std::unique_ptr<Session>& Current() {
  static std::unique_ptr<Session> session;
  return session;
}

// Builds the session in a local and hands it to Current() once all has worked, so a failure on the
// way frees everything and leaves no file open.
int OpenFile(WmvParamBlock& p) {
  if (p.profile < 0 || p.profile >= kProfileCount || p.bitmapInfo == nullptr || p.waveFormat == nullptr)
    return AVERROR(EINVAL);
  // The path is used as a C string below, so its end must lie within the array.
  if (std::memchr(p.path, 0, sizeof p.path) == nullptr) return AVERROR(EINVAL);
  const Profile& profile = kProfiles[p.profile];
  const MoviraBitmapInfo& bitmap = *p.bitmapInfo;
  // Sound-only profiles can't be opened. A height below 1 is refused too, which rules out top-down
  // bitmaps: WriteFrame expects bottom-up rows.
  if (profile.videoBitRate == 0 || bitmap.biBitCount != 32 || bitmap.biWidth < 1 || bitmap.biHeight < 1 ||
      bitmap.biWidth > 8192 || bitmap.biHeight > 8192 || p.openFrameDuration < 1)
    return AVERROR(EINVAL);
  auto session = std::make_unique<Session>();
  session->inWidth = bitmap.biWidth;
  session->inHeight = bitmap.biHeight;
  // A size from the caller wins; zero or less picks the profile's.
  int32_t width = p.width > 0 ? p.width : profile.width;
  int32_t height = p.height > 0 ? p.height : profile.height;
  // The codec works on 16 x 16 blocks of 4:2:0 pictures: even sizes.
  width = (width + 1) & ~1;
  // Odd sizes go up by one: 641 becomes 642, while 640 stays.
  height = (height + 1) & ~1;
  // The container is named outright, so the path's extension has no say in it.
  int error = avformat_alloc_output_context2(&session->format, nullptr, "asf", p.path);
  if (error < 0) return error;
  session->packet = av_packet_alloc();
  if (session->packet == nullptr) return AVERROR(ENOMEM);
  if ((error = session->OpenVideo(profile, width, height, p.openFrameDuration)) < 0) return error;
  const MoviraWaveFormat& wave = *p.waveFormat;
  // Format tag 1 is plain PCM; 16 bits match the resampler's input format.
  if (wave.wFormatTag != 1 || wave.wBitsPerSample != 16 || (wave.nChannels != 1 && wave.nChannels != 2) ||
      wave.nSamplesPerSec < 8000 || wave.nSamplesPerSec > 192000)
    return AVERROR(EINVAL);
  session->block = wave.nChannels * 2;
  if ((error = session->OpenSound(profile, wave)) < 0) return error;
  // The file is created after both encoders have opened, so refused parameters leave an existing
  // file untouched.
  if ((error = avio_open(&session->format->pb, p.path, AVIO_FLAG_WRITE)) < 0) return error;
  // The header describes the streams, so both have to exist by now.
  if ((error = avformat_write_header(session->format, nullptr)) < 0) return error;
  session->headerWritten = true;
  Current() = std::move(session);
  return 0;
}

int CloseFile(Session& s) {
  // Order matters: the padded rest of the sound has to enter the encoder before the null frame
  // ends its input, and the trailer follows the last packets.
  int error = s.DrainSound(true);
  if (error >= 0) error = s.Encode(s.sound, s.soundStream, nullptr);
  if (error >= 0) error = s.Encode(s.video, s.videoStream, nullptr);
  // Written even after an error above, and the file is closed as well; the first error is the one
  // returned.
  const int trailer = av_write_trailer(s.format);
  if (error >= 0) error = trailer;
  const int closed = avio_closep(&s.format->pb);
  return error >= 0 ? closed : error;
}

}  // namespace

extern "C" {

int32_t _Movira_GetProf(WmvParamBlock* p) {
  if (p == nullptr) return kMoviraFailed;
  // Set before the index is checked, so a caller learns the count even from a call that fails for
  // its index.
  p->profileCount = kProfileCount;
  if (p->describeIndex < 0 || p->describeIndex >= kProfileCount) return kMoviraFailed;
  const Profile& profile = kProfiles[p->describeIndex];
  // Text longer than the field is cut, and the result always ends in a zero.
  std::snprintf(p->name, sizeof p->name, "%s", profile.name);
  std::snprintf(p->description, sizeof p->description, "%s", profile.description);
  p->hasVideo = profile.videoBitRate != 0;
  p->videoBitRate = profile.videoBitRate;
  p->frameDuration = profile.frameDuration;
  p->videoWidth = profile.width;
  p->videoHeight = profile.height;
  p->audioBitRate = profile.audioBitRate;
  p->totalBitRate = profile.videoBitRate + profile.audioBitRate;
  return 0;
}

int32_t _Movira_FileOpen(WmvParamBlock* p) {
  if (p == nullptr) return kMoviraFailed;
  // A file still open is dropped here without a flush or trailer, and even if the new opening
  // fails, so callers finish it with _Movira_FileClose first.
  Current().reset();
  try {
    const int error = OpenFile(*p);
    return error < 0 ? Result(error) : 0;
  } catch (const std::bad_alloc&) {
    // Allocating the session can throw, and an exception must not cross the C interface.
    return kMoviraOutOfMemory;
  }
}

int32_t _Movira_WriteData(WmvParamBlock* p) {
  Session* s = Current().get();
  // Without a successful _Movira_FileOpen there is no session, and the call fails.
  if (p == nullptr || s == nullptr || p->sampleData == nullptr || p->sampleLength < 0) return kMoviraFailed;
  const auto* data = static_cast<const uint8_t*>(p->sampleData);
  int error;
  if (p->sampleKind == kMoviraVideoSample)
    error = s->WriteFrame(data, p->sampleLength);
  else if (p->sampleKind == kMoviraSoundSample)
    error = s->WriteSound(data, p->sampleLength, s->block);
  else
    error = AVERROR(EINVAL);
  return error < 0 ? Result(error) : 0;
}

int32_t _Movira_FileClose(WmvParamBlock*) {
  // Moved out first, so the slot is empty however closing goes; a second close then fails instead
  // of repeating the work.
  std::unique_ptr<Session> s = std::move(Current());
  if (!s) return kMoviraFailed;
  const int error = CloseFile(*s);
  return error < 0 ? Result(error) : 0;
}

}  // extern "C"
