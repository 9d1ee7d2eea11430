// The bucket's ink fill, single-threaded.
//
// BM_BucketFillHalfMap: a tap of the opaque bucket on a 3840 x 2160 high-resolution map over a white
// 1920 x 1080 board, in an area that a vertical line of ink bounds to just under half the map (the most
// the bucket fills): the fill of the area, the widening of its mask by the ring and the ring painted.
// Left out: allocating and zeroing the fill mask, putting the map back between runs, the repaint and the
// notice to the edit hub.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "core/Img.h"
#include "render/Ink.h"
#include "whiteboard/Krexe.h"

namespace {

using namespace quillory;

void BM_BucketFillHalfMap(benchmark::State& state) {
  const int32_t w = 3840, h = 2160;
  const size_t plane = static_cast<size_t>(w) * (h + 2);
  InkBuffer map = AllocInkBuffer(2 * plane + 4);
  TKRExeDM engine;
  engine.ink.ActiveInkMap = map.get();
  engine.ink.InkWidth = w;
  engine.ink.InkHeight = h;
  engine.ink.InkBufferSize = static_cast<int32_t>(plane);
  engine.Board = std::make_unique<TImg>(1920, 1080);
  engine.Board->Fill(0xFFFFFFFF);
  engine.CutWorkBuffer = AllocInkBuffer(plane + 4);
  int64_t painted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memset(map.get(), 0, 2 * plane);
    for (int32_t y = 0; y < h; ++y) map[static_cast<size_t>(y) * w + w / 2 - 1] = 0xC0;
    std::memset(engine.CutWorkBuffer.get(), 0, plane);
    engine.FillBox = {};
    state.ResumeTiming();
    painted = engine.FillInkSpan(100, 100, 0xC3, engine.InkColorAt(100, 100));
    TKRExeDM::GrowFillMask(engine.CutWorkBuffer.get(), w, h);
    engine.PaintFillHalo(engine.CutWorkBuffer.get(), w, h, 0xC3);
    benchmark::DoNotOptimize(map.get());
  }
  engine.ink.ActiveInkMap = nullptr;
  state.counters["painted"] = static_cast<double>(painted);
}
BENCHMARK(BM_BucketFillHalfMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
