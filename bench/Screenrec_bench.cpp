// Speed of screen recording at 1920 x 1080 (goals: a capture slot's row compare and record under 25 ms;
// building pages of frames with a small moving change under 20 ms a page).
//
// The slot stores a frame in the capture bitmap (as a grab leaves it), compares its rows with the
// previous frame and writes the changed ones; the screen grab itself is the desktop's and not measured
// here. The page builder turns a stream of 200 frames, each with a 40 x 40 square moved by 8 pixels, into
// pages with patches.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "media/Recordedpages.h"
#include "media/Screenrecstream.h"
#include "parts/Imageobj.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080, kFrames = 200;

std::vector<uint32_t> FrameWithSquare(int32_t n) {
  std::vector<uint32_t> frame(static_cast<size_t>(kW) * kH, 0xFF336699);
  const int32_t x0 = (n * 8) % (kW - 40), y0 = (n * 8) % (kH - 40);
  for (int32_t y = y0; y < y0 + 40; ++y)
    for (int32_t x = x0; x < x0 + 40; ++x) frame[static_cast<size_t>(y) * kW + x] = 0xFFFFFFFF;
  return frame;
}

void BM_CaptureSlot(benchmark::State& state) {
  CaptureBitmap bitmap(kW, kH, 32);
  uint64_t bytes = 0;
  ScreenRecordWriter writer(kH, bitmap.stride(), [&bytes](const uint8_t*, size_t n) { bytes += n; });
  const std::vector<uint32_t> frames[2] = {FrameWithSquare(0), FrameWithSquare(1)};
  int32_t n = 0;
  for (auto _ : state) {
    bitmap.Store(frames[n++ % 2]);
    writer.WriteCursor(n, 0, n, n, 0);
    benchmark::DoNotOptimize(writer.WriteFrame(n, bitmap));
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_CaptureSlot)->Unit(benchmark::kMillisecond);

void BM_BuildPages(benchmark::State& state) {
  RegisterImageKinds();
  testing::RecordingServices services;
  std::vector<uint8_t> stream;
  {
    CaptureBitmap bitmap(kW, kH, 32);
    ScreenRecordWriter writer(kH, bitmap.stride(),
                              [&stream](const uint8_t* d, size_t n) { stream.insert(stream.end(), d, d + n); });
    for (int32_t i = 0; i < kFrames; ++i) {
      bitmap.Store(FrameWithSquare(i));
      writer.WriteCursor(i * 50, 0, i, i, 0);
      writer.WriteFrame(i * 50, bitmap);
    }
    writer.WriteEnd();
  }
  RecordedScreen screen;
  screen.cursors.emplace_back(std::nullopt);
  for (auto _ : state) {
    auto root = TObj::CreateRoot("Board", kindControl);
    TObj* part = TObj::CreateChild(*root, "Image", kindPicture, -1);
    part->SetSizeCentered(kW, kH, nullptr);
    RecordedPageBuilder builder(*part, screen);
    builder.BuildRecordedPages(stream.data(), stream.size());
    benchmark::DoNotOptimize(part->PageCount());
  }
  state.counters["seconds_per_page"] =
      benchmark::Counter(static_cast<double>(kFrames),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildPages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
