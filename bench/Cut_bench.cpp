// The scissors' lasso cut, from the command to the placed part, single-threaded on one core.
//
// A 1920 x 1080 board with high-resolution ink (a 3840 x 2160 map) holding 200 wavy strokes and 20 picture
// parts of 240 x 160 pixels in two rows across the board's middle. The outline is a ring around the upper
// half of the board: it holds half of the ink and crosses every part, so each part is drawn into the new
// picture, cut by the mask and erased where the cut took it.
// Left out (outside the timing): restoring the ink, the parts and the outline between iterations; the
// edit hub and the run engine are the null services.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/Cutboard.h"
#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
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

// The outline as the release leaves it: a ring of 192 around map rows 40 to kH / 2 and columns 40 to
// kW - 40, with its stroke rectangle in board-image pixels.
void SetRing(TKRExeDM& engine) {
  const size_t bytes = 2 * static_cast<size_t>(kH + 2) * kW + 4;
  engine.ink.CutOutlineMask = AllocInkBuffer(bytes);
  uint8_t* mask = engine.ink.CutOutlineMask.get();
  std::memset(mask, 0, bytes);
  const int32_t left = 40, right = kW - 40, top = 40, bottom = kH / 2;
  for (int32_t x = left; x <= right; ++x)
    mask[static_cast<size_t>(top) * kW + x] = mask[static_cast<size_t>(bottom) * kW + x] = 192;
  for (int32_t y = top; y <= bottom; ++y)
    mask[static_cast<size_t>(y) * kW + left] = mask[static_cast<size_t>(y) * kW + right] = 192;
  engine.ink.CutOutlineWidth = kW;
  engine.ink.CutOutlineHeight = kH;
  engine.ink.CutOutlineRect = {left / 2, top / 2, right / 2 + 1, bottom / 2 + 1};
}

void BM_LassoCut(benchmark::State& state) {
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
    SetRing(engine);
    state.ResumeTiming();
    if (!engine.CutWithScissors(0, true, false)) {
      state.SkipWithError("the cut made nothing");
      return;
    }
    parts = root->PageList(root->pageIndex)->size();
  }
  state.counters["parts"] = static_cast<double>(parts);
}
BENCHMARK(BM_LassoCut)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
