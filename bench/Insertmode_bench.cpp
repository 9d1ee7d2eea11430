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

#include <sched.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

#include "bench/Testpictures.h"
#include "board/Geometry.h"
#include "core/Img.h"
#include "docfiles/Burnin.h"

namespace quillory {
namespace {

constexpr int32_t kBackgroundW = 1920, kBackgroundH = 1080, kPartSide = 500;
constexpr double kPartX = 150, kPartY = -60;  // the part's centre on the background

// Pins every thread of the process to the CPU the caller runs on for the life of the object, then gives
// every thread the CPUs the caller had.
class PinnedToOneCpu {
 public:
  PinnedToOneCpu() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    PinAll(one);
  }
  ~PinnedToOneCpu() { PinAll(saved_); }
  PinnedToOneCpu(const PinnedToOneCpu&) = delete;
  PinnedToOneCpu& operator=(const PinnedToOneCpu&) = delete;

 private:
  static void PinAll(const cpu_set_t& set) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      sched_setaffinity(std::stoi(task.path().filename().string()), sizeof set, &set);
  }
  cpu_set_t saved_{};
};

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

void BM_BurnInToBackground(benchmark::State& state) {
  const PinnedToOneCpu pinned;
  auto part = Photo(kPartSide, kPartSide, [](int32_t, int32_t) { return 255; });
  auto background = Photo(kBackgroundW, kBackgroundH, [](int32_t, int32_t) { return 255; });
  TImg picture(kBackgroundW, kBackgroundH);
  const size_t bytes = size_t{kBackgroundW} * kBackgroundH * 4;
  const TurnedPart turned;
  const Affine backgroundToBoard{1, 0, 0, 0, 1, 0};
  FastDrawFlag() = false;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(picture.pixels(), background->pixels(), bytes);
    state.ResumeTiming();
    std::unique_ptr<TImg> sample =
        TImg::CreateInRect(turned.bounds.left, turned.bounds.top, turned.bounds.right, turned.bounds.bottom);
    part->DrawAffine(*sample, sample->placeRect(), turned.matrix, 255, 0, 0);
    BurnSampleInto(picture, *sample, backgroundToBoard);
    benchmark::DoNotOptimize(picture.pixels());
  }
}
BENCHMARK(BM_BurnInToBackground)->Unit(benchmark::kMillisecond);

void BM_DrawAffineOntoBackground(benchmark::State& state) {
  const PinnedToOneCpu pinned;
  auto part = Photo(kPartSide, kPartSide, [](int32_t, int32_t) { return 255; });
  auto background = Photo(kBackgroundW, kBackgroundH, [](int32_t, int32_t) { return 255; });
  TImg picture(kBackgroundW, kBackgroundH);
  const size_t bytes = size_t{kBackgroundW} * kBackgroundH * 4;
  const TurnedPart turned;
  FastDrawFlag() = false;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(picture.pixels(), background->pixels(), bytes);
    state.ResumeTiming();
    part->DrawAffine(picture, picture.placeRect(), turned.matrix, 255, 0, 0);
    benchmark::DoNotOptimize(picture.pixels());
  }
}
BENCHMARK(BM_DrawAffineOntoBackground)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
