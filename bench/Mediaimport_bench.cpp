// Speed of loading a 60-second 1280 x 720 H.264 clip (25 frames a second, made by the ffmpeg program
// once per run) at 5 pages a second through the media import, against a plain loop over the same file
// with the same libraries that decodes every frame and scales the frames the import takes (every fifth)
// bilinearly to the same 853 x 480 pages (goal: at most 3x).
//
// Both sides decode on one thread. The import also pays for opening the file, the progress window's
// steps, storing each page raw in the document container (through a page cache of 1 GiB, so that no
// page is evicted) and the part's page times; freeing the part is left out.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "media/Mediaimport.h"
#include "parts/Imageobj.h"
#include "parts/Soundobj.h"

namespace quillory {
namespace {

constexpr int kPageW = 853, kPageH = 480, kStep = 5;

const std::string& Clip() {
  static QTemporaryDir dir;
  static const std::string path = [] {
    const std::string file = dir.filePath("clip.mp4").toStdString();
    const std::string command =
        "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=60 -c:v libx264 "
        "-preset veryfast -pix_fmt yuv420p '" + file + "'";
    if (std::system(command.c_str()) != 0) std::abort();
    return file;
  }();
  return path;
}

void BM_ImportClipAt5PagesASecond(benchmark::State& state) {
  TFileM cache{1u << 30};
  InstallFileM(&cache);
  RegisterImageKinds();
  RegisterSoundKind();
  const std::string& path = Clip();
  int32_t pages = 0;
  for (auto _ : state) {
    MediaImport import([](MediaImport& i) { i.Load({0, 100, 5}); });
    std::unique_ptr<TObj> part = import.Import(path, false);
    if (!part) state.SkipWithError("no part");
    pages = part ? part->PageCount() : 0;
    state.PauseTiming();
    part.reset();
    state.ResumeTiming();
  }
  state.counters["pages"] = pages;
  InstallFileM(nullptr);
}

// Decodes every frame and scales every fifth, as a program using the libraries directly would.
void BM_PlainDecodeAndScale(benchmark::State& state) {
  const std::string& path = Clip();
  TImg page(kPageW, kPageH);
  int32_t scaled = 0;
  for (auto _ : state) {
    AVFormatContext* format = nullptr;
    avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    decoder->thread_count = 1;
    avcodec_parameters_to_context(decoder, format->streams[index]->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(page.pixels())};
    const int strides[4] = {kPageW * 4};
    int64_t n = 0;
    scaled = 0;
    auto drain = [&] {
      while (avcodec_receive_frame(decoder, frame) == 0) {
        if (n++ % kStep != 0) continue;
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      kPageW, kPageH, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        ++scaled;
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index) avcodec_send_packet(decoder, packet);
      av_packet_unref(packet);
      drain();
    }
    avcodec_send_packet(decoder, nullptr);
    drain();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
  }
  state.counters["pages"] = scaled;
}

BENCHMARK(BM_ImportClipAt5PagesASecond)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainDecodeAndScale)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
