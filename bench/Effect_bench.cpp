// Speed of the image-effect blur: a 3200 x 800 picture at radius 40 (ShadeR 40, scale 1, plain blur), the
// effect's row-chord sums against the literal 80 x 80 kernel written from the rule
// (render/tests/Blurliteral.h); goal: the chords at least 20x faster. Both run on one thread over the same
// picture and give the same pixels (the render tests check that on small pictures).
// Leaves out making the picture and restoring it between iterations (the blur costs the same whatever
// the pixels hold); the effect's once-per-row event pump has no events to handle here.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/Testpictures.h"
#include "core/Img.h"
#include "render/Effect.h"
#include "render/tests/Blurliteral.h"

namespace quillory {
namespace {

constexpr int32_t kW = 3200, kH = 800, kRadius = 40;

std::unique_ptr<TImg> Picture() {
  return Photo(kW, kH, [](int32_t x, int32_t y) { return (x / 64 + y / 64) % 3 == 0 ? 0 : 255; });
}

void BM_BlurChords(benchmark::State& state) {
  auto img = Picture();
  TEffect e;
  e.Shade = 1, e.ShadeR = kRadius;
  for (auto _ : state) {
    e.Apply(*img);
    benchmark::DoNotOptimize(img->pixels());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_BlurChords)->Unit(benchmark::kMillisecond);

void BM_BlurLiteralKernel(benchmark::State& state) {
  auto img = Picture();
  for (auto _ : state) {
    testing::BlurLiteral(*img, kRadius, 10);
    benchmark::DoNotOptimize(img->pixels());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_BlurLiteralKernel)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
