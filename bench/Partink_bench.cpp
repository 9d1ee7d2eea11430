// Drawing a picture part into the ink layer (`TKRExeDM::DrawPartIntoInk`).
//
// BM_DrawPartIntoInk: a 1920 x 1080 board with high-resolution ink (a 3840 x 2160 map) and a 1920 x 1080
// picture part covering it (an opaque colour gradient, as a photo), drawn into ink that holds strokes in
// every fourth band of rows (opaque, translucent and empty pixels): the part rendered at
// twice its size, the merge of every pixel, the change marks and the repaint box. Left out (outside the
// timing): restoring the ink between iterations; the edit hub and the run engine are the null services.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

class PartInkShell final : public NullShellServices {
 public:
  bool IsBoardWindowShown() override { return true; }
};

constexpr int32_t kBoardW = 1920, kBoardH = 1080;
constexpr int32_t kInkW = 2 * kBoardW, kInkH = 2 * kBoardH;

void BM_DrawPartIntoInk(benchmark::State& state) {
  const OneCpu pinned(state.range(0) != 0);
  RegisterImageKinds();
  PartInkShell shell;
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
  if (engine.ink.ActiveInkMap == nullptr || engine.ink.InkWidth != kInkW || engine.ink.InkHeight != kInkH) {
    state.SkipWithError("no 3840 x 2160 ink map");
    return;
  }
  TObj* part = TObj::CreateChild(*root, "Photo", kindPicture, 0);
  part->width = kBoardW;
  part->height = kBoardH;
  TImg picture(kBoardW, kBoardH);
  for (int32_t y = 0; y < kBoardH; ++y)
    for (int32_t x = 0; x < kBoardW; ++x) {
      picture.Row(y)[x] =
          0xFF000000 | uint32_t(x * 255 / kBoardW) << 16 | uint32_t(y * 255 / kBoardH) << 8 | 0x40;
    }
  KindTable(part->kind).SetPageImage(*part->kindData, 0, picture, nullptr);
  std::vector<uint8_t> strokes(size_t(kInkW) * kInkH, 0);
  for (int32_t y = 0; y < kInkH; ++y)
    if ((y / 16) % 4 == 0)
      for (int32_t x = 0; x < kInkW; ++x) strokes[size_t(y) * kInkW + x] = (x / 64) % 2 == 0 ? 0xC7 : 0x5B;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(engine.ink.ActiveInkMap, strokes.data(), strokes.size());
    engine.PaintDirty();
    state.ResumeTiming();
    engine.DrawPartIntoInk(*part, 0, -1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kInkW * kInkH);
}
BENCHMARK(BM_DrawPartIntoInk)->Arg(0)->Arg(1)->ArgName("oneCpu")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
