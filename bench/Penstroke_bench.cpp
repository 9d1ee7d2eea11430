// Stroke latency of the pen mode (whiteboard/Pointerdrag.cpp), on one thread: one pointer sample of a soft
// 3-pixel pen on a 1920 x 1080 board with high-resolution ink (a 3840 x 2160 map): the drag handler's
// segment of dabs with the change plane, the repaint of its box and the composition of that box into the
// presented image. Goal: under 0.3 ms per sample. Samples move 3 pixels along rows that sweep the board.
// Leaves out the board window's blit (the presentation is a call that does nothing), the press and the
// release.
#include <benchmark/benchmark.h>

#include <memory>

#include "board/Obj.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080;

class ShownWindow final : public NullShellServices {
 public:
  bool IsBoardWindowShown() override { return true; }
  std::pair<int32_t, int32_t> ClientSize() override { return {kW, kH}; }
};

struct Board {
  ShownWindow window;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&window};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  TKRExeDM engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};

  Board() {
    root->width = kW;
    root->height = kH;
    engine.StartBoard(root.get());
    engine.Settings.HighResInk = true;
    engine.ResizeView(nullptr, {0, 0, 1, 1}, kW, kH);
    engine.PaintDirty();
    engine.Settings.PenKind[6] = 0;
    engine.Settings.PenWidthIndex[6] = 3;  // 3 pixels
    engine.Settings.PenColor[6] = 0x2040C0;
    engine.SwitchTool(6);
    engine.MouseDown(100, 100, 1, nullptr);
    engine.PaintDirty();
  }
};

void BM_PenSample(benchmark::State& state) {
  Board board;
  int32_t x = 100, y = 100, dx = 3;
  for (auto _ : state) {
    x += dx;
    if (x >= kW - 100 || x <= 100) {
      dx = -dx;
      y = y >= kH - 100 ? 100 : y + 7;
    }
    board.engine.MouseDrag(x, y, 1, nullptr);
    board.engine.PaintDirty();
  }
}
BENCHMARK(BM_PenSample)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
