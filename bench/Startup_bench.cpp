// The full program's start with a board of 100 pages and 400 parts (goal: the first page shown within
// 1 s of the start, optimised, one core).
//
// BM_StartToFirstPage times the real start-up from a new board window to its first painted page: the
// window is made (its life-cycle set-up), the start timer's three ticks run the start-up sequence (the
// board file opened and read, the mode flags, options and settings, the window placed and shown, the
// engine bound and the run started), and the window paints itself once. The board file is a 1920 x 1080
// board saved once beforehand: each page holds four 160 x 120 pictures. Left out: the process start and
// the loading of the programs' libraries, the services (installed once), the 20 ms the start timer
// waits between its ticks, and the freeing of the window after each start.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "apps/Startup.h"
#include "bench/Startwindow.h"
#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "parts/Imageobj.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int32_t kBoardW = 1920, kBoardH = 1080, kPages = 100, kPartsPerPage = 4;

// Writes the board to `path`: kPages pages, each with kPartsPerPage pictures of its own.
void WriteBoard(const std::string& path) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindPicture);
  root->width = kBoardW;
  root->height = kBoardH;
  for (int32_t page = 1; page < kPages; ++page) root->InsertPage(page, "Page", -1);
  const std::unique_ptr<TImg> photo = Photo(160, 120, [](int32_t, int32_t) { return 255; });
  for (int32_t page = 0; page < kPages; ++page)
    for (int32_t n = 0; n < kPartsPerPage; ++n) {
      TObj* pic = TObj::CreateChild(*root, "P", kindPicture, page);
      pic->width = 160;
      pic->height = 120;
      static_cast<TImageObjData&>(*pic->kindData).SetPageImage(0, photo.get(), nullptr);
      Placement& key = pic->EnsurePlacement(page);
      key.x = pic->x = -600 + n * 400;
      key.y = pic->y = -200 + n * 100;
    }
  root->SaveDocument(path, false, -1);
}

void BM_StartToFirstPage(benchmark::State& state) {
  testing::TempDir dir;
  const std::string board = dir / "lesson.bhn";
  WriteBoard(board);
  for (auto _ : state) {
    auto window = StartBoardWindow(dir / "QuilloryPro", board);
    window->repaint();
    if (window->RootDocument == nullptr || window->RootDocument->PageCount() != kPages)
      state.SkipWithError("the board did not open");
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  quillory::DisableHighDpiScaling();
  QApplication app(argc, argv);
  const auto services = quillory::InstallServices();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
