// Speed of the board view compositor (whiteboard/Compose*.cpp):
// - composing the full 1920 x 1080 view of an opaque rendered page with a 3840 x 2160 high-resolution
//   ink map of handwriting (each window pixel the mean of a 2 x 2 ink block), the normal grid (a line every
//   10 pixels) and 20 tool-bar faces of 50 x 50 along the right edge, against a copy of the board image;
//   goal: at most 5x. Both take the argument oneCpu: 1 for the whole process on one CPU, 0 for every CPU
//   it may use. The compose shares the rows of the board, ink and grid among the row workers in chunks of
//   16 rows, one thread per 2^18 pixels; the copy memcpys the board image's rows in the same chunks on the
//   same workers by the same rule, so that both sides run on as many threads. The faces are drawn by the
//   calling thread alone, and the copy has nothing to match them;
// - composing a 64 x 64 box of a fresh stroke of the same view, on one thread; goal: under 0.2 ms.
// Both composes include allocating the output image and the board window's presentation as a call that
// does nothing (the blit belongs to the board window); the copy writes into a buffer it keeps. Leaves
// out making the page, the ink and the faces.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/Onecpu.h"
#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Rowworkers.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080;

struct View {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  std::vector<uint8_t> ink = Handwriting(2 * kW, 2 * kH, 2);
  TKRExeDM dm;

  View() {
    root->width = kW;
    root->height = kH;
    dm.Container = root.get();
    dm.Board = Photo(kW, kH, [](int32_t, int32_t) { return 255; });
    dm.Board->MovePlaceRect(0, 0);
    dm.BoardWidth = kW;
    dm.BoardHeight = kH;
    dm.ViewRect = {0, 0, kW, kH};
    dm.ink.ActiveInkMap = ink.data();
    dm.ink.InkWidth = 2 * kW;
    dm.ink.InkHeight = 2 * kH;
    dm.Settings.GridDisplay = true;
    dm.Settings.GridTable[0][kGridNormal] = 10;
    dm.Settings.GridTable[1][kGridNormal] = 0x0000FF;
    dm.Settings.GridTable[3][kGridNormal] = 64;
    dm.ToolbarShown = true;
    dm.Settings.ButtonCount = 20;
    for (int32_t i = 0; i < 20; ++i) {
      dm.ButtonFaces[i][0] = Photo(50, 50, [](int32_t x, int32_t y) { return (x + y) % 3 == 0 ? 0 : 255; });
      const int32_t top = 20 + 51 * i;
      dm.ButtonRects[i] = {kW - 50, top, kW, top + 50};
      dm.ButtonTransforms[i] = {1, 0, -(kW - 50.0), 0, 1, -double(top), 1, 0, kW - 50.0, 0, 1, double(top)};
      dm.ButtonRects2[i] = {-100000, -100000, -100000, -100000};
    }
  }
  ~View() { dm.ink.ActiveInkMap = nullptr; }
};

void BM_ComposeFullView(benchmark::State& state) {
  const OneCpu pinned(state.range(0) != 0);
  View view;
  for (auto _ : state) view.dm.ComposeView(0, 0, kW, kH, false);
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_ComposeFullView)->Arg(0)->Arg(1)->ArgName("oneCpu")->Unit(benchmark::kMillisecond);

// The board image copied row chunk by row chunk as the compose hands out its rows.
void BM_MemcpyBoardImage(benchmark::State& state) {
  const OneCpu pinned(state.range(0) != 0);
  constexpr int32_t kChunkRows = 16;
  const auto src = Photo(kW, kH, [](int32_t, int32_t) { return 255; });
  TImg dst(kW, kH);
  for (auto _ : state) {
    RunRowChunks(0, kH, int64_t{kW} * kH, kChunkRows, [&](int32_t y0, int32_t y1) {
      std::memcpy(dst.Row(y0), src->Row(y0), size_t(y1 - y0) * kW * 4);
    });
    benchmark::DoNotOptimize(dst.pixels());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_MemcpyBoardImage)->Arg(0)->Arg(1)->ArgName("oneCpu")->Unit(benchmark::kMillisecond);

// The box of a stroke in the middle of a line of handwriting.
void BM_ComposeStrokeBox(benchmark::State& state) {
  View view;
  for (auto _ : state) view.dm.ComposeView(600, 100, 664, 164, false);
}
BENCHMARK(BM_ComposeStrokeBox)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
