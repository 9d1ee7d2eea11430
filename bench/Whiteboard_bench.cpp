// The whiteboard engine, single-threaded.
//
// BM_PageChanged: turning between two pages of a 1920 x 1080 board shown in a window of that size, with
// high-resolution ink (3840 x 2160 maps): the carried-part check, the copy of the shown map, storing
// and loading the ink through the page caches and the comparison of both maps, which differ in a
// 200 x 100 box. Both pages' caches are loaded before the timing, as after the first visit; left out are
// decoding a page's ink from its stream on a first visit and painting the invalidated box.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "board/Obj.h"
#include "core/Vfile.h"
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

// Ink of a w x h map: diagonal strokes over the page, and a block in one corner on page 1 only.
void PutInk(TObj& root, int32_t page, int32_t w, int32_t h) {
  std::vector<uint8_t> map(static_cast<size_t>(w) * (h + 2), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t k = 0; k < 8; ++k) map[static_cast<size_t>(y) * w + (y + k * 400) % w] = 0xC3;
  if (page == 1)
    for (int32_t y = 300; y < 400; ++y)
      for (int32_t x = 1000; x < 1200; ++x) map[static_cast<size_t>(y) * w + x] = 0xF0;
  TVFile stream(root.container.get(), DrawDataStreamName(page));
  WriteInkStream(stream, w, h, map.data());
}

void BM_PageChanged(benchmark::State& state) {
  BenchShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  auto root = TObj::CreateRoot("Board", kindShell);
  root->width = 1920;
  root->height = 1080;
  root->InsertPage(1, "", -1);
  TKRExeDM engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
  for (int32_t page : {0, 1}) PutInk(*root, page, 3840, 2160);
  engine.StartBoard(root.get());
  engine.ResizeView(nullptr, {0, 0, 1, 1}, 1920, 1080);
  auto turn = [&] {
    const int32_t old = root->pageIndex;
    root->pageIndex = 1 - old;
    engine.PageChanged(root.get(), old);
  };
  turn();
  turn();
  for (auto _ : state) {
    turn();
    benchmark::DoNotOptimize(engine.ink.ActiveInkMap);
  }
}
BENCHMARK(BM_PageChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
