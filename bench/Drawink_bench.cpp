// "@Draw" stamps into the ink layer: ten 512 x 512 picture parts at opacity 128 onto the 1920 x 1080
// ink map of the running board's page, drawn by one step's `DrawRegisteredParts`. One core.
// Goal: under 5 ms per step; the parts are rendered once for all steps (counter "renders", which stays
// at 10 however many steps run).
// Left out: registering the requests through the interpreter (ten calls of `RegisterDraw` per step are
// timed, the script around them is not), the repaint of the changed rectangle (the whiteboard's
// invalidation is a no-op here) and saving the ink.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "run/Simmain.h"
#include "whiteboard/Services.h"

namespace {

using namespace quillory;

class InkBoard final : public NullWhiteboardServices {
 public:
  InkLayer* Ink() override { return &ink; }
  InkLayer ink;
};

void BM_DrawTenStamps(benchmark::State& state) {
  RegisterImageKinds();
  InkBoard board;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot(&board);
  auto root = TObj::CreateRoot("Board", kindControl);
  root->width = 1920;
  root->height = 1080;
  board.ink.PageContainer = root.get();
  board.ink.BoardWidth = 1920;
  board.ink.BoardHeight = 1080;
  if (board.ink.LoadPageInk() == nullptr) {
    state.SkipWithError("no ink map");
    return;
  }
  TSimMainF engine;
  platform::ScopedService<RunSlot, RunServices> runSlot(&engine);
  engine.runningRoot = root.get();

  // Pictures with a soft alpha ramp and changing colours, so that every pixel takes the blending path.
  std::vector<TObj*> parts;
  for (int32_t k = 0; k < 10; ++k) {
    TObj& part = *TObj::CreateChild(*root, "P" + std::to_string(k), kindPicture, -1);
    part.width = part.height = 512;
    TImg image(512, 512);
    for (int32_t y = 0; y < 512; ++y)
      for (int32_t x = 0; x < 512; ++x)
        image.Row(y)[x] = uint32_t(64 + (x + y) % 192) << 24 | uint32_t(x * 7 + k) % 256 << 16 |
                          uint32_t(y * 3) % 256 << 8 | uint32_t(x ^ y) % 256;
    KindTable(kindPicture).SetPageImage(*part.kindData, 0, image, nullptr);
    parts.push_back(&part);
  }
  for (auto _ : state) {
    for (int32_t k = 0; k < 10; ++k)
      engine.RegisterDraw(*parts[size_t(k)], -700 + 150 * k, k % 2 ? 200 : -200, 128, parts[size_t(k)]);
    engine.DrawRegisteredParts();
    benchmark::DoNotOptimize(board.ink.ActiveInkMap[540 * 1920 + 960]);
  }
  state.counters["renders"] = engine.drawRenders;
  state.counters["pixels_per_step"] = 10.0 * 512 * 512;
  engine.runningRoot = nullptr;
  board.ink.FreeDrawDataCaches(true);
}
BENCHMARK(BM_DrawTenStamps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
