// The colour chooser's picture work: one pick recolouring a full-HD photo from its working copy into the
// stored page (all CPUs and one), and setting a 4K picture's mean alpha (count, search, read the stored
// picture, write it back) beside one memcpy of the picture.
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <unordered_set>
#include <vector>

#include "Onecpu.h"
#include "dialogs/Colorrecolor.h"

namespace quillory {
namespace {

// A noisy photo of about half a million distinct colours, with short runs of equal neighbours.
std::vector<uint32_t> Photo(int32_t w, int32_t h) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  uint32_t seed = 0x9E3779B9u;
  for (size_t i = 0; i < pixels.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    pixels[i] = (i > 0 && (seed >> 29) < 3) ? pixels[i - 1] : 0xFF000000u | ((seed >> 4) & 0xFEFEFCu);
  }
  return pixels;
}

void BM_RecolorPick(benchmark::State& state) {
  const bool oneCpu = state.range(0) != 0;
  const std::vector<uint32_t> working = Photo(1920, 1080);
  std::vector<uint32_t> stored = working, reference = working;
  RecolorPixels(working, reference, 0x808080, 0x3366CC, false, 1);  // the plain walk
  OneCpu pin(oneCpu);
  const unsigned threads = oneCpu ? 1 : 0;
  for (auto _ : state) {
    RecolorPixels(working, stored, 0x808080, 0x3366CC, false, threads);
    benchmark::DoNotOptimize(stored.data());
  }
  if (stored != reference) state.SkipWithError("recoloured bytes differ from the plain walk");
  state.counters["distinct"] =
      static_cast<double>(std::unordered_set<uint32_t>(working.begin(), working.end()).size());
}
BENCHMARK(BM_RecolorPick)->Arg(0)->Arg(1)->ArgNames({"one_cpu"})->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<uint32_t> AlphaPicture() {
  std::vector<uint32_t> pixels = Photo(3840, 2160);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (pixels[i] & 0xFFFFFF) | static_cast<uint32_t>(i * 7 % 256) << 24;
  return pixels;
}

void BM_SetImageAlpha(benchmark::State& state) {
  const std::vector<uint32_t> working = AlphaPicture();
  const std::vector<uint32_t> page = working;  // the stored page the part keeps
  std::vector<uint32_t> stored(working.size()), written(working.size());
  const int32_t opening = MeanAlpha(working);
  const AlphaHistogram counted = CountPixelAlphas(working);  // once, when the dialog opens
  int32_t wanted = 40;
  for (auto _ : state) {
    const int32_t offset = SearchAlphaOffset(counted, wanted, opening);
    std::memcpy(stored.data(), page.data(), page.size() * 4);  // the stored picture read afresh
    ApplyAlphaOffset(working, stored, offset);
    std::memcpy(written.data(), stored.data(), stored.size() * 4);  // written back
    benchmark::DoNotOptimize(written.data());
    wanted = wanted == 40 ? 200 : 40;
  }
}
BENCHMARK(BM_SetImageAlpha)->Unit(benchmark::kMillisecond)->UseRealTime();

// Counting the working copy's alphas, once per dialog, and the alpha write on their own.
void BM_AlphaCount(benchmark::State& state) {
  const std::vector<uint32_t> working = AlphaPicture();
  for (auto _ : state) benchmark::DoNotOptimize(CountPixelAlphas(working).counts[7]);
}
BENCHMARK(BM_AlphaCount)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AlphaApply(benchmark::State& state) {
  const std::vector<uint32_t> working = AlphaPicture();
  std::vector<uint32_t> stored = working;
  for (auto _ : state) {
    ApplyAlphaOffset(working, stored, -60);
    benchmark::DoNotOptimize(stored.data());
  }
}
BENCHMARK(BM_AlphaApply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyPicture(benchmark::State& state) {
  const std::vector<uint32_t> source = AlphaPicture();
  std::vector<uint32_t> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size() * 4);
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_MemcpyPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
