// Speed of the page transitions: one frame of every variant of every family at progress 0.37 between two
// opaque 1920 x 1080 pictures, against a memcpy of one picture in the same run; goal: each within 3x of
// the memcpy, all on one thread. The blend is also measured between translucent pictures (the general
// rule with its divisions), which the goal does not cover.
// Leaves out making the pictures and restoring them between frames: a frame costs the same whatever the
// pixels of opaque pictures hold (the move variants write their result into the next picture, which stays
// opaque). Random choices are not measured: they cost a generator call once per transition.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/Testpictures.h"
#include "core/Img.h"
#include "render/Transitions.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080;
constexpr double kProgress = 0.37;

void BM_Memcpy1080p(benchmark::State& state) { MemcpyPicture(state, kW, kH); }
BENCHMARK(BM_Memcpy1080p);

void Frame(benchmark::State& state, uint32_t mode, uint32_t variant, bool translucent) {
  const auto alpha = [&](int32_t x, int32_t y) { return translucent ? (x + y) % 256 : 255; };
  auto img = Photo(kW, kH, alpha), next = Photo(kW, kH, alpha);
  TAnimEffectDM module(1);
  for (auto _ : state) {
    module.DrawTransition(*img, next.get(), mode << 16 | variant << 8, kProgress, nullptr);
    benchmark::DoNotOptimize(img->pixels());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}

const char* const kFamilies[5] = {"", "Scroll", "Wipe", "Shape", "BlendMosaic"};
constexpr uint32_t kCounts[5] = {0, 12, 8, 8, 4};

[[maybe_unused]] const bool kRegistered = [] {
  for (uint32_t mode = 1; mode <= 4; ++mode)
    for (uint32_t v = 0; v < kCounts[mode]; ++v)
      benchmark::RegisterBenchmark(("BM_" + std::string(kFamilies[mode]) + "/" + std::to_string(v)).c_str(),
                                   [=](benchmark::State& state) { Frame(state, mode, v, false); });
  benchmark::RegisterBenchmark("BM_BlendTranslucent",
                               [](benchmark::State& state) { Frame(state, 4, 0, true); });
  return true;
}();

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
