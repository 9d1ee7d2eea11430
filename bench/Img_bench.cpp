// Speed of image compositing and stored pictures, each against its yardstick in the same run:
// - DrawTo of an opaque picture at opacity 255 against memcpy of the same bytes (goal: within 2x), and
//   the general straight-alpha over at opacity 128 (goal: within 4x of memcpy);
// - DrawAffine with bilinear sampling of 1920 x 1080 turned 30 degrees and scaled 1.25 against
//   QPainter::drawImage with smooth transformation (goal: no slower);
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "core/Img.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080;

// A picture with smooth colours and a little noise, like a photograph; `alpha` gives each pixel's alpha.
template <class Alpha>
std::unique_ptr<TImg> Photo(int32_t w, int32_t h, Alpha alpha) {
  auto img = std::make_unique<TImg>(w, h);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = img->Row(y);
    for (int32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245 + 12345;
      const uint32_t noise = (seed >> 16) & 15;
      const uint32_t r = (x * 255 / w + noise) & 0xFF, g = (y * 255 / h + noise) & 0xFF,
                     b = ((x + y) / 8) & 0xFF;
      row[x] = uint32_t(alpha(x, y)) << 24 | r << 16 | g << 8 | b;
    }
  }
  return img;
}

void BM_Memcpy1080p(benchmark::State& state) {
  auto src = Photo(kW, kH, [](int32_t, int32_t) { return 255; });
  TImg dst(kW, kH);
  const size_t bytes = size_t{kW} * kH * 4;
  for (auto _ : state) {
    std::memcpy(dst.pixels(), src->pixels(), bytes);
    benchmark::DoNotOptimize(dst.pixels());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Memcpy1080p);

void BM_DrawToOpaque255(benchmark::State& state) {
  auto src = Photo(kW, kH, [](int32_t, int32_t) { return 255; });
  TImg dst(kW, kH);
  for (auto _ : state) {
    src->DrawTo(dst, src->placeRect(), 255);
    benchmark::DoNotOptimize(dst.pixels());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_DrawToOpaque255);

// The general rule: varying source alpha at opacity 128 onto an opaque board and onto a translucent layer.
void BM_DrawToOver128(benchmark::State& state) {
  auto src = Photo(kW, kH, [](int32_t x, int32_t y) { return (x + y) & 0xFF; });
  auto board = Photo(kW, kH, [&](int32_t x, int32_t) { return state.range(0) ? 255 : 64 + x % 128; });
  for (auto _ : state) {
    state.PauseTiming();
    auto dst = TImg::CreateCopy(*board);
    state.ResumeTiming();
    src->DrawTo(*dst, src->placeRect(), 128);
    benchmark::DoNotOptimize(dst->pixels());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_DrawToOver128)->Arg(1)->Arg(0)->ArgName("opaqueBoard");

// Destination box of the picture turned 30 degrees and scaled 1.25 about its centre.
struct Turned {
  double angle = 30 * std::numbers::pi / 180, scale = 1.25;
  int32_t w = 0, h = 0;
  Turned() {
    const double c = std::cos(angle), s = std::sin(angle);
    w = int32_t(std::ceil(scale * (kW * c + kH * s)));
    h = int32_t(std::ceil(scale * (kW * s + kH * c)));
  }
};

void BM_DrawAffineBilinear(benchmark::State& state) {
  auto src = Photo(kW, kH, [](int32_t, int32_t) { return 255; });
  const Turned t;
  TImg dst(t.w, t.h);  // centred, like the picture
  // Destination to source: rotate back by the angle and divide by the scale.
  const double c = std::cos(t.angle) / t.scale, s = std::sin(t.angle) / t.scale;
  const double m[6] = {c, s, 0, -s, c, 0};
  for (auto _ : state) {
    dst.Fill(0);
    src->DrawAffine(dst, dst.placeRect(), m, 255, 0, 0);
    benchmark::DoNotOptimize(dst.pixels());
  }
}
BENCHMARK(BM_DrawAffineBilinear)->Unit(benchmark::kMillisecond);

void BM_QPainterSmoothTransform(benchmark::State& state) {
  auto src = Photo(kW, kH, [](int32_t, int32_t) { return 255; });
  const Turned t;
  TImg dst(t.w, t.h);
  const QImage source(reinterpret_cast<const uchar*>(src->pixels()), kW, kH, kW * 4, QImage::Format_ARGB32);
  QImage target(reinterpret_cast<uchar*>(dst.pixels()), t.w, t.h, t.w * 4, QImage::Format_ARGB32);
  QTransform transform;
  transform.translate(t.w / 2.0, t.h / 2.0)
      .rotateRadians(-t.angle)
      .scale(t.scale, t.scale)
      .translate(-kW / 2.0, -kH / 2.0);
  for (auto _ : state) {
    dst.Fill(0);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(transform);
    painter.drawImage(0, 0, source);
    painter.end();
    benchmark::DoNotOptimize(dst.pixels());
  }
}
BENCHMARK(BM_QPainterSmoothTransform)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
