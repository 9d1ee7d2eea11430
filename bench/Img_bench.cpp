// Speed of image compositing, each against its yardstick in the same run:
// - DrawTo of an opaque picture at opacity 255 against memcpy of the same bytes (goal: within 2x), and
//   the general straight-alpha over at opacity 128 onto an opaque and onto a translucent board (goal: within
//   4x of memcpy); all on one thread, like memcpy. Leaves out copying the board before each draw.
// - DrawAffine with bilinear sampling of an opaque 1920 x 1080 picture turned 30 degrees and scaled 1.25
//   against QPainter::drawImage with smooth transformation of the same pixels in Format_ARGB32_Premultiplied
//   (the same bytes for opaque pixels), goal: no slower on one core. Reported twice: with every CPU the
//   process may use (each side uses the threads it chooses) and with the whole process pinned to one CPU
//   (our draw then has one worker, and any helper threads of QPainter share that CPU). Leaves out clearing
//   the destination before each draw; the painter is begun and ended inside.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

#include "bench/Onecpu.h"
#include "bench/Testpictures.h"
#include "core/Img.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080;

void BM_Memcpy1080p(benchmark::State& state) { MemcpyPicture(state, kW, kH); }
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
  TImg dst(kW, kH);
  const size_t bytes = size_t{kW} * kH * 4;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(dst.pixels(), board->pixels(), bytes);
    state.ResumeTiming();
    src->DrawTo(dst, src->placeRect(), 128);
    benchmark::DoNotOptimize(dst.pixels());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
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

// Argument: 1 for the whole process on one CPU, 0 for every CPU it may use.
void BM_DrawAffineBilinear(benchmark::State& state) {
  const OneCpu pinned(state.range(0) != 0);
  auto src = Photo(kW, kH, [](int32_t, int32_t) { return 255; });
  const Turned t;
  TImg dst(t.w, t.h);  // centred, like the picture
  // Destination to source: rotate back by the angle and divide by the scale.
  const double c = std::cos(t.angle) / t.scale, s = std::sin(t.angle) / t.scale;
  const double m[6] = {c, s, 0, -s, c, 0};
  for (auto _ : state) {
    state.PauseTiming();
    dst.Fill(0);
    state.ResumeTiming();
    src->DrawAffine(dst, dst.placeRect(), m, 255, 0, 0);
    benchmark::DoNotOptimize(dst.pixels());
  }
}
BENCHMARK(BM_DrawAffineBilinear)->Arg(0)->Arg(1)->ArgName("oneCpu")->Unit(benchmark::kMillisecond);

void BM_QPainterSmoothTransform(benchmark::State& state) {
  const OneCpu pinned(state.range(0) != 0);
  auto src = Photo(kW, kH, [](int32_t, int32_t) { return 255; });
  const Turned t;
  TImg dst(t.w, t.h);
  const QImage source(reinterpret_cast<const uchar*>(src->pixels()), kW, kH, kW * 4,
                      QImage::Format_ARGB32_Premultiplied);
  QImage target(reinterpret_cast<uchar*>(dst.pixels()), t.w, t.h, t.w * 4,
                QImage::Format_ARGB32_Premultiplied);
  QTransform transform;
  transform.translate(t.w / 2.0, t.h / 2.0)
      .rotateRadians(-t.angle)
      .scale(t.scale, t.scale)
      .translate(-kW / 2.0, -kH / 2.0);
  for (auto _ : state) {
    state.PauseTiming();
    dst.Fill(0);
    state.ResumeTiming();
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(transform);
    painter.drawImage(0, 0, source);
    painter.end();
    benchmark::DoNotOptimize(dst.pixels());
  }
}
BENCHMARK(BM_QPainterSmoothTransform)->Arg(0)->Arg(1)->ArgName("oneCpu")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
