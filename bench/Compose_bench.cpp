// Speed of the board view compositor (whiteboard/Compose*.cpp), all on one thread:
// - composing the full 1920 x 1080 view of an opaque rendered page with a 3840 x 2160 high-resolution
//   ink map of handwriting (each window pixel the mean of a 2 x 2 ink block), the normal grid (a line every
//   10 pixels) and 20 tool-bar faces of 50 x 50 along the right edge, against a memcpy of the board
//   image; goal: at most 5x;
// - composing a 64 x 64 box of a fresh stroke of the same view; goal: under 0.2 ms.
// Both composes include allocating the output image and the board window's presentation as a call that
// does nothing (the blit belongs to the board window); the memcpy writes into a buffer it keeps. Leaves
// out making the page, the ink and the faces.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "core/Img.h"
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
  View view;
  for (auto _ : state) view.dm.ComposeView(0, 0, kW, kH, false);
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_ComposeFullView)->Unit(benchmark::kMillisecond);

void BM_MemcpyBoardImage(benchmark::State& state) { MemcpyPicture(state, kW, kH); }
BENCHMARK(BM_MemcpyBoardImage)->Unit(benchmark::kMillisecond);

// The box of a stroke in the middle of a line of handwriting.
void BM_ComposeStrokeBox(benchmark::State& state) {
  View view;
  for (auto _ : state) view.dm.ComposeView(600, 100, 664, 164, false);
}
BENCHMARK(BM_ComposeStrokeBox)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
