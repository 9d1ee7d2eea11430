// Speed of one page-list thumbnail: a 1920 x 1080 page with 50 picture parts of 240 x 180 (a third
// turned, a third translucent) and a grid of ink strokes (a 3-pixel line every 24 pixels, held by the
// whiteboard engine at its default high resolution, 3840 x 2160), rendered at the size the page list
// gives it in its opening window (286 x 161), on one core (goal: under 5 ms). "drawn" is the share of
// thumbnail pixels something was drawn on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/Onecpu.h"
#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "docfiles/Pageselect.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080, kPicW = 240, kPicH = 180, kParts = 50;
constexpr int32_t kThumbW = 286, kThumbH = 161;

struct InkedPage {
  InkedPage() {
    InstallFileM(&cache);
    RegisterImageKinds();
    root = TObj::CreateRoot("Board", kindPicture);
    root->width = kW;
    root->height = kH;
    for (int32_t n = 0; n < kParts; ++n) {
      TObj* pic = TObj::CreateChild(*root, "P", kindPicture, 0);
      pic->width = kPicW;
      pic->height = kPicH;
      static_cast<TImageObjData&>(*pic->kindData)
          .SetPageImage(0, Photo(kPicW, kPicH, [](int32_t, int32_t) { return 255; }).get(), nullptr);
      Placement& k = pic->EnsurePlacement(0);
      k.x = 96 + (n % 10) * 192;
      k.y = 108 + (n / 10) * 216;
      k.angle = n % 3 == 0 ? 0.4 : 0;
      k.alpha = n % 3 == 1 ? 140 : 255;
    }
    // The parts stand where their keyframes on the current page put them.
    root->ApplyPagePos(1, nullptr);
    // Ink: a stroke every 24 rows and columns, 3 pixels wide.
    std::vector<uint8_t> map(static_cast<size_t>(kW) * (kH + 2) + 4, 0);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (x % 24 < 3 || y % 24 < 3) map[static_cast<size_t>(y) * kW + x] = 0xC7;
    inked = SaveDrawData(*root, 0, kW, kH, map.data());
    // The page list shows the board the whiteboard engine edits: its ink comes from the engine.
    engine.StartBoard(root.get());
    engine.ResizeView(nullptr, {0, 0, 1, 1}, kW, kH);
    engine.LoadPageInk();
  }
  ~InkedPage() {
    engine.StartBoard(nullptr);
    root.reset();
    InstallFileM(nullptr);
  }
  TFileM cache{256 << 20};
  TreeRenderServices renderer;
  platform::ScopedService<RenderSlot, RenderServices> renderSlot{&renderer};
  NullShellServices shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  std::unique_ptr<TObj> root;
  TKRExeDM engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
  bool inked = false;
};

void BM_PageListThumbnail(benchmark::State& state) {
  OneCpu pin(true);
  InkedPage page;
  if (!page.inked || page.engine.ink.ActiveInkMap == nullptr) {
    state.SkipWithError("the page holds no ink");
    return;
  }
  TImg thumbnail(kThumbW, kThumbH);
  for (auto _ : state) {
    RenderThumbnail(*page.root, 0, thumbnail);
    benchmark::DoNotOptimize(thumbnail.pixels());
  }
  // Share of the thumbnail something was drawn on: the parts and the ink did show.
  int64_t drawn = 0;
  for (int32_t i = 0; i < kThumbW * kThumbH; ++i) drawn += thumbnail.pixels()[i] != 0;
  state.counters["drawn"] = static_cast<double>(drawn) / (kThumbW * kThumbH);
}
BENCHMARK(BM_PageListThumbnail)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
