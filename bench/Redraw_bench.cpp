// The board window's repaint pass, single-threaded, with the full program's services.
//
// BM_MovePicturePart: a 1920 x 1080 board at scale 1 with 1000 parts (999 small ones in a grid and one
// 200 x 200 picture part); each iteration moves the picture part to its other place (marking it changed)
// and runs the pass as the update pass does: begin, the tree walk over the display list, the active-frame
// rule, the drop of stale items with the forward merge, and the clearing of the change flags. Left out:
// `RepaintRect`, which draws the two merged areas (its cost is in Repaint_bench).
// BM_NothingChanged: the same pass when nothing changed, for the walk alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "bench/Programmain.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "shell/Mainforrun.h"

namespace {

using namespace quillory;

constexpr int32_t kBoardWidth = 1920, kBoardHeight = 1080;
constexpr int32_t kGridColumns = 37, kGridRows = 27;  // 999 small parts

// A board window whose repaint of an area does nothing: only the pass itself is timed.
class UnpaintedBoardWindow : public TMainForRunF {
 public:
  using TMainForRunF::TMainForRunF;
  void RepaintRect(int32_t, int32_t, int32_t, int32_t) override {}
};

struct RedrawBoard {
  TObj* root = nullptr;
  TObj* picture = nullptr;
  std::unique_ptr<UnpaintedBoardWindow> window;
};

TObj& AddPart(TObj& parent, uint8_t kind, int32_t x, int32_t y, int32_t w, int32_t h) {
  TObj& part = *TObj::CreateChild(parent, "Part", kind, -1);
  part.width = w;
  part.height = h;
  part.x = x;
  part.y = y;
  return part;
}

RedrawBoard MakeRedrawBoard() {
  RedrawBoard board;
  board.window = std::make_unique<UnpaintedBoardWindow>();
  board.window->PaintState = 0;
  board.root = board.window->SetRootDocument(TObj::CreateRoot("Board", kindControl));
  board.root->width = kBoardWidth;
  board.root->height = kBoardHeight;
  const int32_t stepX = kBoardWidth / kGridColumns, stepY = kBoardHeight / kGridRows;
  for (int32_t row = 0; row < kGridRows; ++row)
    for (int32_t column = 0; column < kGridColumns; ++column)
      AddPart(*board.root, kindControl, -kBoardWidth / 2 + stepX * column + stepX / 2,
              kBoardHeight / 2 - stepY * row - stepY / 2, stepX - 8, stepY - 8);
  board.picture = &AddPart(*board.root, kindPicture, -400, 0, 200, 200);
  BoardViewTransform& view = ViewTransform();
  view = {};
  view.offsetX = -kBoardWidth / 2;
  view.offsetY = -kBoardHeight / 2;
  return board;
}

void RunRedrawPass(RedrawBoard& board) {
  TMainForRunF& window = *board.window;
  window.BeginRedrawPass();
  window.MarkPartTree(board.root, false, 0);
  window.ApplyActiveFrameRule();
  window.FlushDirtyRects();
  window.ClearChangeFlags();
}

void BM_MovePicturePart(benchmark::State& state) {
  RedrawBoard board = MakeRedrawBoard();
  RunRedrawPass(board);
  for (auto _ : state) {
    board.picture->x = -board.picture->x;
    board.picture->MarkChanged();
    RunRedrawPass(board);
  }
}
BENCHMARK(BM_MovePicturePart)->Unit(benchmark::kMicrosecond);

void BM_NothingChanged(benchmark::State& state) {
  RedrawBoard board = MakeRedrawBoard();
  RunRedrawPass(board);
  for (auto _ : state) RunRedrawPass(board);
}
BENCHMARK(BM_NothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

QUILLORY_PROGRAM_BENCHMARK_MAIN()
