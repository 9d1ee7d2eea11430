// The change areas of ink, single-threaded, against plain memcmp of the same two planes: the repaint box
// of changed ink (`TKRExeDM::InvalidateInkChanges`) and the area the tool pop-up buttons keep for their
// undo (`TKRExeDM::StartFeedback`), both found by `DifferenceBox`.
//
// A 1920 x 1080 board with high-resolution ink: the ink map and its snapshot are 3840 x 2160 bytes each.
// Argument 0 compares equal planes, 1 planes that differ in a 400 x 200 box in the middle (a stroke),
// 2 that box and one pixel near each corner (the box then spans the whole map, the worst case for the
// column search). BM_ChangeAreaBox is the comparison alone, BM_InkChanges the repaint box (painting the
// invalidated rectangle is left to the next update pass), BM_StartFeedback the whole start of a pen
// click's buttons, which also copies the box's bytes of both planes. BM_Memcmp is the floor: memcmp of
// both planes row by row, every row to its end (one memcmp call over the whole plane would stop at the
// first difference and measure less than any search for the box).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace {

using namespace quillory;

constexpr int32_t kW = 3840;
constexpr int32_t kH = 2160;

class BenchShell final : public NullShellServices {
 public:
  bool IsBoardWindowShown() override { return true; }
};

struct InkBoard {
  explicit InkBoard(int64_t variant) {
    root->width = 1920;
    root->height = 1080;
    engine.StartBoard(root.get());
    engine.Settings.HighResInk = true;
    engine.Settings.OperationFlags = kOptToolPopupButtons;
    engine.ResizeView(nullptr, {0, 0, 1, 1}, 1920, 1080);
    engine.ink.TakeFullInkSnapshot();
    uint8_t* map = engine.ink.ActiveInkMap;
    if (map == nullptr || !engine.ink.InkSnapshot || engine.ink.SnapshotWidth != kW ||
        engine.ink.SnapshotHeight != kH)
      return;
    ready = true;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t k = 0; k < 8; ++k) map[static_cast<size_t>(y) * kW + (y + k * 400) % kW] = 0xC3;
    std::memcpy(engine.ink.InkSnapshot.get(), map, static_cast<size_t>(kW) * kH);
    if (variant == 0) return;
    for (int32_t y = 980; y < 1180; ++y)
      for (int32_t x = 1720; x < 2120; ++x) map[static_cast<size_t>(y) * kW + x] ^= 0x40;
    if (variant == 1) return;
    map[static_cast<size_t>(10) * kW + 5] ^= 0x40;
    map[static_cast<size_t>(kH - 10) * kW + kW - 5] ^= 0x40;
  }
  bool ready = false;
  BenchShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  TKRExeDM engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
};

void BM_ChangeAreaBox(benchmark::State& state) {
  OneCpu pinned(true);
  InkBoard board(state.range(0));
  if (!board.ready) return state.SkipWithError("the ink map and its snapshot are not 3840 x 2160");
  const uint8_t* a = board.engine.ink.ActiveInkMap;
  const uint8_t* b = board.engine.ink.InkSnapshot.get();
  for (auto _ : state) benchmark::DoNotOptimize(DifferenceBox(a, b, kW, kH));
  state.SetBytesProcessed(state.iterations() * 2 * int64_t{kW} * kH);
}
BENCHMARK(BM_ChangeAreaBox)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_InkChanges(benchmark::State& state) {
  OneCpu pinned(true);
  InkBoard board(state.range(0));
  if (!board.ready) return state.SkipWithError("the ink map and its snapshot are not 3840 x 2160");
  for (auto _ : state) {
    board.engine.InvalidateInkChanges();
    benchmark::DoNotOptimize(board.engine.DirtyRect);
  }
  state.SetBytesProcessed(state.iterations() * 2 * int64_t{kW} * kH);
}
BENCHMARK(BM_InkChanges)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_StartFeedback(benchmark::State& state) {
  OneCpu pinned(true);
  InkBoard board(state.range(0));
  if (!board.ready) return state.SkipWithError("the ink map and its snapshot are not 3840 x 2160");
  for (auto _ : state) {
    board.engine.StartFeedback(3, 900, 500);
    benchmark::DoNotOptimize(board.engine.ink.PreviewRect);
  }
  state.SetBytesProcessed(state.iterations() * 2 * int64_t{kW} * kH);
}
BENCHMARK(BM_StartFeedback)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_Memcmp(benchmark::State& state) {
  OneCpu pinned(true);
  InkBoard board(state.range(0));
  if (!board.ready) return state.SkipWithError("the ink map and its snapshot are not 3840 x 2160");
  const uint8_t* a = board.engine.ink.ActiveInkMap;
  const uint8_t* b = board.engine.ink.InkSnapshot.get();
  for (auto _ : state) {
    int32_t differing = 0;
    for (int32_t y = 0; y < kH; ++y)
      differing += std::memcmp(a + static_cast<size_t>(y) * kW, b + static_cast<size_t>(y) * kW, kW) != 0;
    benchmark::DoNotOptimize(differing);
  }
  state.SetBytesProcessed(state.iterations() * 2 * int64_t{kW} * kH);
}
BENCHMARK(BM_Memcmp)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
