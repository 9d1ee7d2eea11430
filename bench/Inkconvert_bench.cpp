// Cutting a page's ink into "Image" parts, single-threaded.
//
// BM_InkToImageParts: a 1920 x 1080 board with high-resolution ink (a 3840 x 2160 map) holding 200
// strokes, each a wavy band 4 pixels thick in its own cell of a 20 x 10 grid, becomes 200 picture parts:
// the snapshot, the growth over the 4 x 4 cells, the region fills, moving the pixels into the parts'
// pictures and storing those pictures. Left out (outside the timing): restoring the ink and removing the
// parts between iterations; the edit hub and the run engine are the null services.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace {

using namespace quillory;

class BenchShell final : public NullShellServices {
 public:
  bool IsBoardWindowShown() override { return true; }
};

constexpr int32_t kW = 3840, kH = 2160;

// 200 strokes: in each 192 x 216 cell a band following a sine across 150 pixels.
void DrawStrokes(uint8_t* map) {
  for (int32_t row = 0; row < 10; ++row)
    for (int32_t col = 0; col < 20; ++col) {
      const int32_t left = col * 192 + 20, middle = row * 216 + 108;
      for (int32_t i = 0; i < 150; ++i) {
        const auto y = static_cast<int32_t>(middle + 60 * std::sin((i + row * 7 + col * 13) * 0.05));
        for (int32_t t = 0; t < 4; ++t) map[static_cast<size_t>(y + t) * kW + left + i] = 0xC3;
      }
    }
}

void BM_InkToImageParts(benchmark::State& state) {
  RegisterImageKinds();
  BenchShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  auto root = TObj::CreateRoot("Board", kindShell);
  root->width = 1920;
  root->height = 1080;
  TKRExeDM engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
  engine.StartBoard(root.get());
  engine.ResizeView(nullptr, {0, 0, 1, 1}, 1920, 1080);
  engine.LoadPageInk();
  if (engine.ink.ActiveInkMap == nullptr || engine.ink.InkWidth != kW || engine.ink.InkHeight != kH) {
    state.SkipWithError("no 3840 x 2160 ink map");
    return;
  }
  std::vector<uint8_t> strokes(static_cast<size_t>(kW) * kH, 0);
  DrawStrokes(strokes.data());
  size_t parts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(engine.ink.ActiveInkMap, strokes.data(), strokes.size());
    while (!root->children.empty()) TObj::Destroy(root->children.begin()->get());
    state.ResumeTiming();
    engine.InkToImageParts(false);
    parts = root->children.size();
  }
  state.counters["parts"] = static_cast<double>(parts);
}
BENCHMARK(BM_InkToImageParts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
