// Speed of the stored picture form: writing and reading a 4000 x 3000 ImageBlob through a stream of a
// scratch container against libjpeg-turbo alone doing the same JPEG work (goal: at most 1.2x).
//
// Both sides encode the same pixels at quality 85 with the same settings (BGRX rows fed one at a time,
// accurate DCT, no smoothing, JFIF header) and decode them with the accurate DCT into a buffer kept
// across iterations, one row per call, on one thread. The baseline leaves out what only the blob does:
// the one-colour scan, coding the alpha block and merging it back, the blob's framing, and writing and
// reading the container stream.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/Jpegbaseline.h"
#include "bench/Testpictures.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"

namespace quillory {
namespace {

constexpr int32_t kW = 4000, kH = 3000;
constexpr int kQuality = 85;

// A photograph with its right quarter transparent.
std::unique_ptr<TImg> Picture() {
  return Photo(kW, kH, [](int32_t x, int32_t) { return x < kW * 3 / 4 ? 255 : 0; });
}

void BM_ImageBlobWriteRead(benchmark::State& state) {
  auto src = Picture();
  TFileM cache{64 << 20};
  auto file = cache.OpenFile("").file;
  TImg back(kW, kH);
  back.Fill(0);  // its pages are in memory before timing starts, as the baseline's buffer is
  for (auto _ : state) {
    TVFile stream(file.get(), "blob");
    src->SaveToStream(&stream, kQuality);
    back.LoadFromStream(&stream);
    benchmark::DoNotOptimize(back.pixels());
  }
}
BENCHMARK(BM_ImageBlobWriteRead)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurboEncodeDecode(benchmark::State& state) {
  auto src = Picture();
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);  // zero-filled: in memory
  unsigned long capacity = static_cast<unsigned long>(kW) * kH * 4;
  auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
  for (auto _ : state) {
    const unsigned long size = EncodeJpegBgrx(*src, kQuality, buffer, capacity);

    DecodeJpegBgrx(buffer, size, pixels.data(), kW);
    benchmark::DoNotOptimize(pixels.data());
  }
  std::free(buffer);
}
BENCHMARK(BM_LibjpegTurboEncodeDecode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
