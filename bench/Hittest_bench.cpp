// The board window's hit test on a crowded board (goal: under 0.2 ms per point on average),
// single-threaded, with the full program's services.
//
// The board: 1920 x 1080 at scale 1 with 1000 picture parts of 64 to 256 pixels, each a disc (opaque inside,
// transparent in its corners), scattered over the middle 800 x 600 pixels so that a point lies on dozens of
// them. Half react to clicks, a quarter can be dragged, the rest neither; the arrow tool is current and no
// part is active. BM_HitTestRandomPoint answers one of 1024 random points of that area per iteration: the
// working list made from the display list, the walk from the top with the run engine's click target of
// every part under the point, the pixel tests (each draws the picture into the 16 x 16 patch) and the
// handle code. Left out: the repaint pass that made the display list (Redraw_bench).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench/Programmain.h"
#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "parts/Imageobj.h"
#include "shell/Mainforrun.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory {
namespace {

constexpr int32_t kBoardW = 1920, kBoardH = 1080, kParts = 1000, kAreaW = 800, kAreaH = 600;

// A board window whose repaint of an area does nothing: the pass only lists the parts.
class UnpaintedBoardWindow : public TMainForRunF {
 public:
  using TMainForRunF::TMainForRunF;
  void RepaintRect(int32_t, int32_t, int32_t, int32_t) override {}
};

void AddDisc(TObj& root, int32_t side, double x, double y, uint8_t mouseMode, uint8_t dragMode) {
  TObj* pic = TObj::CreateChild(root, "P", kindPicture, 0);
  pic->width = side;
  pic->height = side;
  const double r = side * 0.5;
  static_cast<TImageObjData&>(*pic->kindData)
      .SetPageImage(0,
                    Photo(side, side,
                          [r](int32_t px, int32_t py) {
                            const double dx = px + 0.5 - r, dy = py + 0.5 - r;
                            return dx * dx + dy * dy <= r * r ? 255 : 0;
                          })
                        .get(),
                    nullptr);
  Placement& key = pic->EnsurePlacement(0);
  key.x = pic->x = x;
  key.y = pic->y = y;
  pic->anim.mouseModes = mouseMode;
  pic->anim.dragFlags = dragMode;
}

void BM_HitTestRandomPoint(benchmark::State& state) {
  UnpaintedBoardWindow window;
  window.PaintState = 0;
  TObj* root = window.SetRootDocument(TObj::CreateRoot("Board", kindControl));
  root->width = kBoardW;
  root->height = kBoardH;
  std::mt19937 random(2026);
  std::uniform_int_distribution<int32_t> side(64, 256), x(-kAreaW / 2, kAreaW / 2),
      y(-kAreaH / 2, kAreaH / 2);
  for (int32_t i = 0; i < kParts; ++i)
    AddDisc(*root, side(random), x(random), y(random), i % 2 == 0 ? 1 : 0, i % 4 == 1 ? 1 : 0);
  BoardViewTransform& view = ViewTransform();
  view = {};
  view.offsetX = -kBoardW / 2;
  view.offsetY = -kBoardH / 2;
  window.BeginRedrawPass();
  window.MarkPartTree(root, false, 0);
  window.FlushDirtyRects();
  window.ClearChangeFlags();
  ExeDM()->Tool = pointer::kArrow;

  std::uniform_real_distribution<double> px(-kAreaW / 2, kAreaW / 2), py(-kAreaH / 2, kAreaH / 2);
  std::vector<std::pair<double, double>> points(1024);
  for (auto& p : points) p = {px(random), py(random)};
  size_t next = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const auto [bx, by] = points[next++ & 1023];
    int32_t code = 0;
    hits += window.HitTest(bx, by, code) != nullptr;
    benchmark::DoNotOptimize(code);
  }
  state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  ViewTransform() = {};
}
BENCHMARK(BM_HitTestRandomPoint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillory

QUILLORY_PROGRAM_BENCHMARK_MAIN()
