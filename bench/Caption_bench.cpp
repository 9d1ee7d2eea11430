// The board window's caption, rebuilt on every tick of the run loop: goal under 20 µs per rebuild. The
// board: a 5-page root moving between pages towards a target, an active part two levels down with its
// own pages, volume and speed shown. Leaves out the window system: the offscreen platform takes the
// title without drawing a frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"

namespace quillory {
namespace {

class ActivePartEngine final : public NullRunServices {
 public:
  TObj* ActivePart() override { return active; }
  TObj* active = nullptr;
};

struct CaptionBoard {
  CaptionBoard() {
    CurrentDocumentPath() = "/home/user/Documents/Lesson plan.jpeg";
    while (root->PageCount() < 5) root->InsertPage(root->PageCount(), "", -1);
    root->pageIndex = 2;
    root->pagePos = 2.46;
    root->anim.targetPage = 4;
    TObj* inner =
        TObj::CreateChild(*TObj::CreateChild(*root, "Group", kindControl, -1), "Inner", kindControl, -1);
    while (inner->PageCount() < 3) inner->InsertPage(inner->PageCount(), "", -1);
    inner->pagePos = 1.5;
    engine.active = inner;
    window.Volume = 80;
    window.Speed = 50;
  }

  ActivePartEngine engine;
  platform::ScopedService<RunSlot, RunServices> installed{&engine};
  TMainForRunF window;
  TObj* root = window.SetRootDocument(TObj::CreateRoot("Lesson", kindControl));
};

// A tick's rebuild when nothing changed: both texts built and compared, neither title set.
void BM_CaptionRebuildUnchanged(benchmark::State& state) {
  CaptionBoard board;
  board.window.UpdateCaption();
  for (auto _ : state) board.window.UpdateCaption();
}
BENCHMARK(BM_CaptionRebuildUnchanged);

// The caption text alone.
void BM_CaptionText(benchmark::State& state) {
  CaptionBoard board;
  for (auto _ : state) benchmark::DoNotOptimize(board.window.CaptionText());
}
BENCHMARK(BM_CaptionText);

// A rebuild whose caption differs every time (the volume alternates), so the window title is set on each:
// what the comparison saves on unchanged ticks.
void BM_CaptionRebuildChanging(benchmark::State& state) {
  CaptionBoard board;
  for (auto _ : state) {
    board.window.Volume = board.window.Volume == 80 ? 90 : 80;
    board.window.UpdateCaption();
  }
}
BENCHMARK(BM_CaptionRebuildChanging);

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
