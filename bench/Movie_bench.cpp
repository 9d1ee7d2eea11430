// Movie export of a 1920 x 1080 board whose picture part moves on every frame (a page of 100 ms per
// frame, the part at another place on each), 10 s at 10 frames per second, against FFmpeg encoding the
// same kind of frames from memory. Both sides run on one CPU.
//
// AVI: our side is the whole export (offline run, render, 24-bit frames, Video 1 through libavcodec,
// sound through libswresample, our RIFF writer, the temporary file and its rename); FFmpeg's side
// converts ten prepared BGRA frames in turn to RGB555 with libswscale, codes them with msvideo1 and
// writes them with PCM through libavformat. Goal: ours at most 1.5 x FFmpeg's.
// WMV: the same at 29.97 frames per second through the Movira library against FFmpeg's wmv2 and wmav2
// at the same bit rates from prepared frames. Goal: 1.5 x.
// Left out on FFmpeg's side: rendering (its frames are ready), the board's run and the mixer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include "bench/Onecpu.h"
#include "bench/Runboard.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "docfiles/Aviexport.h"
#include "docfiles/Wmvexport.h"
#include "parts/Imageobj.h"
#include "tests/fakes/RecordingUiHost.h"

namespace {

using namespace quillory;

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int32_t kPages = 100;  // 10 s of 100 ms pages

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("quillory-movie-bench-" + name)).string();
}

// The board: a picture part placed further right on each page.
struct MovingBoard {
  MovingBoard() {
    RegisterImageKinds();
    TObj& root = *run.root;
    root.width = kWidth;
    root.height = kHeight;
    for (int32_t p = 1; p < kPages; ++p) root.InsertPage(p, "p" + std::to_string(p), -1);
    TObj* picture = TObj::CreateChild(root, "Picture", kindPicture, -1);
    picture->width = 400;
    picture->height = 300;
    TImg image(400, 300);
    image.Fill(0xFF3366CC);
    dynamic_cast<TImageObjData&>(*picture->kindData).SetPageImage(-1, &image, nullptr);
    picture->PlaceOnAllPages();
    for (int32_t p = 0; p < kPages; ++p) {
      root.SetPagePos(p);
      picture->x = -800 + 16 * p;
      root.CapturePlacements(p);
      root.SetPageDuration(p, 100);
    }
    root.SetPagePos(0);
    if (root.container) root.container->header.backgroundColor = 0xFFFFFF;
  }
  testing::RecordingUiHost ui;
  RunEngineBoard run;
};

void BM_AviExport(benchmark::State& state) {
  MovingBoard board;
  OneCpu one(true);
  const std::string path = TempPath("ours.avi");
  for (auto _ : state) {
    TSaveAVIF form;
    form.part = board.run.root.get();
    form.fileName = path;
    form.FormShow();
    form.SaveSizeWEdit = kWidth;
    form.SaveSizeHEdit = kHeight;
    form.OpenAfterSaveCBox = false;
    form.UseMinMaxTimeCheckBox = false;
    form.OKBtnClick();
    if (!form.saved) state.SkipWithError("not saved");
  }
  state.counters["bytes"] = double(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_AviExport)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WmvExport(benchmark::State& state) {
  MovingBoard board;
  OneCpu one(true);
  const std::string path = TempPath("ours.wmv");
  for (auto _ : state) {
    TSaveWMVF form(QUILLORY_MOVIRA_DIR);
    if (!form.message.empty()) {
      state.SkipWithError("no Movira.so");
      break;
    }
    form.part = board.run.root.get();
    form.path = path;
    form.requestedWidth = kWidth;
    form.requestedHeight = kHeight;
    form.OpenFolderCBox = false;
    form.OkBtnClick();
  }
  if (std::filesystem::exists(path)) state.counters["bytes"] = double(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_WmvExport)->Unit(benchmark::kMillisecond)->Iterations(2);

// Ten prepared frames with the rectangle at different places, BGRA, top row first.
std::vector<std::vector<uint8_t>> PreparedFrames() {
  std::vector<std::vector<uint8_t>> frames(10, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 0xFF));
  for (int f = 0; f < 10; ++f)
    for (int y = 390; y < 690; ++y)
      for (int x = 0; x < 400; ++x) {
        uint8_t* p = &frames[size_t(f)][(size_t(y) * kWidth + size_t(160 + 16 * f + x)) * 4];
        p[0] = 0xCC, p[1] = 0x66, p[2] = 0x33;
      }
  return frames;
}

// FFmpeg from memory: `frames` pictures through `video` with sound through `sound` into `format`.
void FfmpegMovie(const char* container, const std::string& path, AVCodecID videoId, AVPixelFormat pixels,
                 AVRational frameTime, int64_t bitRate, AVCodecID soundId, AVSampleFormat sampleFormat,
                 int sampleRate, const AVChannelLayout& layout, int64_t soundRate, int frames,
                 const std::vector<std::vector<uint8_t>>& prepared) {
  AVFormatContext* format = nullptr;
  avformat_alloc_output_context2(&format, nullptr, container, path.c_str());
  const AVCodec* vc = avcodec_find_encoder(videoId);
  const AVCodec* sc = avcodec_find_encoder(soundId);
  AVStream* vs = avformat_new_stream(format, nullptr);
  AVStream* ss = avformat_new_stream(format, nullptr);
  AVCodecContext* v = avcodec_alloc_context3(vc);
  v->width = kWidth;
  v->height = kHeight;
  v->pix_fmt = pixels;
  v->time_base = frameTime;
  v->bit_rate = bitRate;
  v->thread_count = 1;
  avcodec_open2(v, vc, nullptr);
  avcodec_parameters_from_context(vs->codecpar, v);
  vs->time_base = v->time_base;
  AVCodecContext* s = avcodec_alloc_context3(sc);
  s->sample_fmt = sampleFormat;
  s->sample_rate = sampleRate;
  av_channel_layout_copy(&s->ch_layout, &layout);
  s->bit_rate = soundRate;
  s->time_base = AVRational{1, sampleRate};
  avcodec_open2(s, sc, nullptr);
  avcodec_parameters_from_context(ss->codecpar, s);
  ss->time_base = s->time_base;
  avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
  avformat_write_header(format, nullptr);
  SwsContext* scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, pixels, SWS_BILINEAR,
                                      nullptr, nullptr, nullptr);
  AVFrame* picture = av_frame_alloc();
  picture->format = pixels;
  picture->width = kWidth;
  picture->height = kHeight;
  av_frame_get_buffer(picture, 0);
  AVFrame* sound = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  const auto drain = [&](AVCodecContext* c, AVStream* st) {
    while (avcodec_receive_packet(c, packet) == 0) {
      av_packet_rescale_ts(packet, c->time_base, st->time_base);
      packet->stream_index = st->index;
      av_interleaved_write_frame(format, packet);
    }
  };
  const int soundFrame = s->frame_size > 0 ? s->frame_size : sampleRate * frameTime.num / frameTime.den;
  int64_t soundPts = 0;
  for (int i = 0; i < frames; ++i) {
    av_frame_make_writable(picture);
    const uint8_t* src[1] = {prepared[size_t(i % 10)].data()};
    const int stride[1] = {kWidth * 4};
    sws_scale(scaler, src, stride, 0, kHeight, picture->data, picture->linesize);
    picture->pts = i;
    avcodec_send_frame(v, picture);
    drain(v, vs);
    while (soundPts * frameTime.den < int64_t(i + 1) * frameTime.num * sampleRate) {
      av_frame_unref(sound);
      sound->nb_samples = soundFrame;
      sound->format = sampleFormat;
      sound->sample_rate = sampleRate;
      av_channel_layout_copy(&sound->ch_layout, &layout);
      av_frame_get_buffer(sound, 0);
      for (int c = 0; c < 8 && sound->data[c]; ++c)
        std::memset(sound->data[c], 0, size_t(sound->linesize[0]));
      sound->pts = soundPts;
      soundPts += soundFrame;
      avcodec_send_frame(s, sound);
      drain(s, ss);
    }
  }
  avcodec_send_frame(v, nullptr);
  drain(v, vs);
  avcodec_send_frame(s, nullptr);
  drain(s, ss);
  av_write_trailer(format);
  avio_closep(&format->pb);
  av_packet_free(&packet);
  av_frame_free(&sound);
  av_frame_free(&picture);
  sws_freeContext(scaler);
  avcodec_free_context(&s);
  avcodec_free_context(&v);
  avformat_free_context(format);
}

void BM_FfmpegMsvideo1Pcm(benchmark::State& state) {
  const auto prepared = PreparedFrames();
  OneCpu one(true);
  const std::string path = TempPath("ffmpeg.avi");
  const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  for (auto _ : state)
    FfmpegMovie("avi", path, AV_CODEC_ID_MSVIDEO1, AV_PIX_FMT_RGB555, AVRational{1, 10}, 0,
                AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16, 22050, mono, 0, 100, prepared);
  state.counters["bytes"] = double(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_FfmpegMsvideo1Pcm)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FfmpegWmv2Wmav2(benchmark::State& state) {
  const auto prepared = PreparedFrames();
  OneCpu one(true);
  const std::string path = TempPath("ffmpeg.wmv");
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  // The Movira profile chosen for 1920 x 1080: 8 Mbit/s video, 192 kbit/s sound, 299 frames.
  for (auto _ : state)
    FfmpegMovie("asf", path, AV_CODEC_ID_WMV2, AV_PIX_FMT_YUV420P, AVRational{1001, 30000}, 8000000,
                AV_CODEC_ID_WMAV2, AV_SAMPLE_FMT_FLTP, 44100, stereo, 192000, 299, prepared);
  state.counters["bytes"] = double(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_FfmpegWmv2Wmav2)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
