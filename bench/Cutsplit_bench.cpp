// The scissors' straight line, single-threaded on one core.
//
// A 1920 x 1080 board with high-resolution ink (a 3840 x 2160 map) holding 200 wavy strokes and 20 picture
// parts of 240 x 160 pixels, ten on each side of the board's middle.
// BM_SplitPage: a vertical line down the middle crosses no movable part, so the page splits: the page
// content is rendered, the ink lifted, both split, and each side becomes a grouped picture part with
// copies of its ten parts.
// BM_SplitParts: a horizontal line through the upper row of parts crosses its ten; each becomes two
// pieces.
// Left out (outside the timing): restoring the ink, the parts and the outline between iterations; the
// edit hub and the run engine are the null services.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/Cutboard.h"
#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace {

using namespace quillory;

using cutboard::AddPictureParts;
using cutboard::DrawWavyStrokes;
using cutboard::kBoardH;
using cutboard::kBoardW;
using cutboard::kH;
using cutboard::kW;

// The outline as the release leaves it: a straight line of 192 from (x0, y0) to (x1, y1), map pixels,
// with the press and release in client pixels (the board shown 1:1 from its top left corner).
void SetOutline(TKRExeDM& engine, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const size_t bytes = 2 * static_cast<size_t>(kH + 2) * kW + 4;
  engine.ink.CutOutlineMask = AllocInkBuffer(bytes);
  std::memset(engine.ink.CutOutlineMask.get(), 0, bytes);
  const int32_t n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int32_t i = 0; i <= n; ++i)
    engine.ink.CutOutlineMask[static_cast<size_t>(y0 + (y1 - y0) * i / n) * kW + x0 + (x1 - x0) * i / n] =
        192;
  engine.ink.CutOutlineWidth = kW;
  engine.ink.CutOutlineHeight = kH;
  engine.PressX = x0 / 2;
  engine.PressY = y0 / 2;
  engine.ReleaseX = x1 / 2;
  engine.ReleaseY = y1 / 2;
}

void RunSplit(benchmark::State& state, bool page) {
  OneCpu oneCpu(true);
  RegisterImageKinds();
  cutboard::BenchShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  auto root = TObj::CreateRoot("Board", kindShell);
  root->width = kBoardW;
  root->height = kBoardH;
  TKRExeDM engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
  engine.StartBoard(root.get());
  engine.Settings.HighResInk = true;
  engine.ResizeView(nullptr, {0, 0, 1, 1}, kBoardW, kBoardH);
  engine.LoadPageInk();
  if (engine.ink.ActiveInkMap == nullptr || engine.ink.InkWidth != kW || engine.ink.InkHeight != kH) {
    state.SkipWithError("no 3840 x 2160 ink map");
    return;
  }
  ViewTransform().offsetX = -kBoardW / 2;
  ViewTransform().offsetY = -kBoardH / 2;
  std::vector<uint8_t> strokes(static_cast<size_t>(kW) * kH, 0);
  DrawWavyStrokes(strokes.data());
  TImg picture(240, 160);
  for (int32_t y = 0; y < 160; ++y)
    for (int32_t x = 0; x < 240; ++x)
      picture.Row(y)[x] = 0xFF000000u | static_cast<uint32_t>(x * 977 + y * 131);
  size_t parts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(engine.ink.ActiveInkMap, strokes.data(), strokes.size());
    while (!root->children.empty()) TObj::Destroy(root->children.begin()->get());
    AddPictureParts(*root, picture);
    if (page)
      SetOutline(engine, kW / 2, 40, kW / 2, kH - 40);
    else
      SetOutline(engine, 40, kH / 2 - 120, kW - 40, kH / 2 - 120);
    state.ResumeTiming();
    engine.SplitPartsAlongLine(*root);
    parts = root->PageList(root->pageIndex)->size();
  }
  state.counters["parts"] = static_cast<double>(parts);
  ViewTransform() = BoardViewTransform{};
}

void BM_SplitPage(benchmark::State& state) { RunSplit(state, true); }
void BM_SplitParts(benchmark::State& state) { RunSplit(state, false); }
BENCHMARK(BM_SplitPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitParts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
