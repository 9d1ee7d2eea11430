// Speed of the burn-in of the draw-onto-parent mode into a page background part, against its yardstick in
// the same run: a 500 x 500 opaque picture part turned 30 degrees over a 1920 x 1080 background picture.
// - Burn-in: the part drawn (bilinear, as the renderer draws a turned picture) into an image of its bounds,
//   then that image sampled bilinearly into the background through the background's transform (scale 1,
//   no turn) and composited with the straight-alpha rule.
// - Yardstick: TImg::DrawAffine with bilinear sampling of the same part onto the same picture at the same
//   place. Goal: the burn-in costs at most 2x the yardstick.
// Both run with the whole process pinned to one CPU, so that each side does its work on one core. Both
// leave out restoring the background before each run. The burn-in leaves out what the mode adds around
// it: reading and storing the background's page picture, its copy for undo and the renderer's tree walk.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "bench/Onecpu.h"
#include "bench/Testpictures.h"
#include "core/Img.h"

namespace quillory {
namespace {

constexpr int32_t kBackgroundW = 1920, kBackgroundH = 1080, kPartSide = 500;
constexpr double kPartX = 150, kPartY = -60;  // the part's centre on the background

// Background coordinates to the part's own: the turn taken back about the part's centre.
struct TurnedPart {
  double matrix[6];
  TRect bounds;
  TurnedPart() {
    const double angle = 30 * std::numbers::pi / 180, c = std::cos(angle), s = std::sin(angle);
    const double m[6] = {c, s, -(c * kPartX + s * kPartY), -s, c, -(-s * kPartX + c * kPartY)};
    std::memcpy(matrix, m, sizeof m);
    const auto half = static_cast<int32_t>(std::ceil(kPartSide * (c + s) / 2));
    bounds = {static_cast<int32_t>(kPartX) - half, static_cast<int32_t>(kPartY) - half,
              static_cast<int32_t>(kPartX) + half, static_cast<int32_t>(kPartY) + half};
  }
};

// The part, the background and the picture each run draws into, restored before the run.
struct BurnInScene {
  std::unique_ptr<TImg> part = Photo(kPartSide, kPartSide, [](int32_t, int32_t) { return 255; });
  std::unique_ptr<TImg> background = Photo(kBackgroundW, kBackgroundH, [](int32_t, int32_t) { return 255; });
  TImg picture{kBackgroundW, kBackgroundH};
  TurnedPart turned;
  BurnInScene() { FastDrawFlag() = false; }
  void Restore() {
    std::memcpy(picture.pixels(), background->pixels(), size_t{kBackgroundW} * kBackgroundH * 4);
  }
};

void BM_BurnInToBackground(benchmark::State& state) {
  const OneCpu pinned(true);
  BurnInScene scene;
  const double backgroundToBoard[6] = {1, 0, 0, 0, 1, 0};
  for (auto _ : state) {
    state.PauseTiming();
    scene.Restore();
    state.ResumeTiming();
    const TRect& b = scene.turned.bounds;
    std::unique_ptr<TImg> sample = TImg::CreateInRect(b.left, b.top, b.right, b.bottom);
    scene.part->DrawAffine(*sample, sample->placeRect(), scene.turned.matrix, 255, 0, 0);
    scene.picture.BurnSampled(*sample, backgroundToBoard);
    benchmark::DoNotOptimize(scene.picture.pixels());
  }
}
BENCHMARK(BM_BurnInToBackground)->Unit(benchmark::kMillisecond);

void BM_DrawAffineOntoBackground(benchmark::State& state) {
  const OneCpu pinned(true);
  BurnInScene scene;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Restore();
    state.ResumeTiming();
    scene.part->DrawAffine(scene.picture, scene.picture.placeRect(), scene.turned.matrix, 255, 0, 0);
    benchmark::DoNotOptimize(scene.picture.pixels());
  }
}
BENCHMARK(BM_DrawAffineOntoBackground)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
