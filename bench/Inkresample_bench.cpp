// Speed of the journal's 2-bit ink resampler: a 1024 x 768 ink layer enlarged to 2048 x 1536 against
// QImage::scaled (smooth) of a Grayscale8 image of the same sizes; goal: at most 1x. Both run on one
// thread: Qt's scaling would otherwise split its rows over its global thread pool, which is held to
// one thread here. Every pixel of the layer carries ink, so that no pixel takes the empty shortcut.
// Leaves out making the inputs; both sides write into a target they allocate each round (the
// resampler into a buffer it keeps, Qt into the image it returns).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QThreadPool>

#include <cstdint>
#include <random>
#include <vector>

#include "journal/Inkresample.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1024, kH = 768, kW2 = 2048, kH2 = 1536;

std::vector<uint8_t> InkedLayer() {
  std::mt19937 random(7);
  std::vector<uint8_t> layer(static_cast<size_t>(kW) * kH);
  for (uint8_t& p : layer) p = static_cast<uint8_t>(64 + random() % 192);
  return layer;
}

void BM_InkResample2Bit(benchmark::State& state) {
  const std::vector<uint8_t> layer = InkedLayer();
  std::vector<uint8_t> target;
  for (auto _ : state) {
    target.assign(static_cast<size_t>(kW2) * kH2, 0);
    ResampleInk2Bit(layer.data(), kW, kH, target.data(), kW2, kH2);
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_InkResample2Bit)->Unit(benchmark::kMillisecond);

void BM_QImageScaledSmooth(benchmark::State& state) {
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  const std::vector<uint8_t> layer = InkedLayer();
  QImage source(kW, kH, QImage::Format_Grayscale8);
  for (int32_t y = 0; y < kH; ++y)
    std::copy_n(layer.data() + static_cast<size_t>(y) * kW, kW, source.scanLine(y));
  for (auto _ : state) {
    QImage scaled = source.scaled(kW2, kH2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(scaled.constBits());
  }
}
BENCHMARK(BM_QImageScaledSmooth)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
