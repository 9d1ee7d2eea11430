// Speed of pen strokes. One pen sample (a segment 4 map pixels long of a soft pen 3 pixels wide, with its
// centre line marked) against one antialiased QPainter::drawLine of the same segment, 3 pixels wide with
// round caps, into a QImage of the same size; goal: the sample costs at most the line. Both run on one
// thread and repeat at a few places across the picture. A hard-edged eraser sample of radius 40 (the same
// 4-pixel segment) on a 3840 x 2160 high-resolution map; goal: under 0.2 ms.
// Leaves out what both sides do once per stroke: allocating the map and the image, setting up the brush,
// opening the painter and choosing its pen, and the hub's bookkeeping after the stroke.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>

#include <cstdint>

#include "render/Ink.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

constexpr int32_t kPenW = 1920, kPenH = 1080;
constexpr int32_t kPlaces = 64;

// The eraser as the current tool.
class EraserBoard final : public NullWhiteboardServices {
 public:
  int32_t BoardTool() override { return 5; }
};

// An ink layer over its own two-plane map of w x h with a stroke mask.
struct MapOwner {
  MapOwner(int32_t w, int32_t h) {
    const uint64_t plane = uint64_t(w) * uint64_t(h + 2);
    buffer = AllocInkBuffer(2 * plane + 4);
    ink.ActiveInkMap = buffer.get();
    ink.InkWidth = w;
    ink.InkHeight = h;
    ink.InkBufferSize = static_cast<int32_t>(plane);
    ink.StrokeMask = AllocInkBuffer(plane + 4);
  }
  InkBuffer buffer;
  InkLayer ink;
};

// Start of the n-th segment, in half pixels, spread over the picture.
int32_t PlaceX(int32_t n, int32_t w) { return 2 * (40 + (n * 97) % (w - 80)); }
int32_t PlaceY(int32_t n, int32_t h) { return 2 * (40 + (n * 61) % (h - 80)); }

void BM_PenSample(benchmark::State& state) {
  MapOwner map(kPenW, kPenH);
  map.ink.StrokeInk = 0xC3;
  map.ink.StrokeBlendInk = 0xC3;
  map.ink.SetBrushRadius(1.5);
  int32_t n = 0;
  for (auto _ : state) {
    const int32_t x = PlaceX(n, kPenW), y = PlaceY(n, kPenH);
    map.ink.DrawStrokeSegment(x, y, x + 8, y + 3);
    benchmark::DoNotOptimize(map.buffer.get());
    n = (n + 1) % kPlaces;
  }
}
BENCHMARK(BM_PenSample);

void BM_QPainterLine(benchmark::State& state) {
  QImage image(kPenW, kPenH, QImage::Format_ARGB32);
  image.fill(0);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(255, 0, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  int32_t n = 0;
  for (auto _ : state) {
    const double x = PlaceX(n, kPenW) / 2.0, y = PlaceY(n, kPenH) / 2.0;
    painter.drawLine(QPointF(x, y), QPointF(x + 4, y + 1.5));
    benchmark::DoNotOptimize(image.constBits());
    n = (n + 1) % kPlaces;
  }
}
BENCHMARK(BM_QPainterLine);

void BM_EraserSample4K(benchmark::State& state) {
  EraserBoard board;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> installed(&board);
  MapOwner map(3840, 2160);
  map.ink.StrokeInk = 0;
  map.ink.SetBrushRadius(40);
  int32_t n = 0;
  for (auto _ : state) {
    const int32_t x = 2 * 100 + PlaceX(n, 3840 - 200), y = 2 * 100 + PlaceY(n, 2160 - 200);
    map.ink.DrawStrokeSegment(x, y, x + 8, y + 3);
    benchmark::DoNotOptimize(map.buffer.get());
    n = (n + 1) % kPlaces;
  }
  state.counters["goal_ms"] = 0.2;
}
BENCHMARK(BM_EraserSample4K)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
