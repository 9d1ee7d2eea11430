// Adding a blank page after page 0 of a 999-page board with ink on every page (the ink of the 998 later
// pages renamed one place on), and deleting it again (renamed back): goal under 100 ms each, on one core.
// The real edit event hub records the undo entries; the undo journal is emptied between iterations,
// outside the timing. Each page's ink is a 1920 x 1080 layer of one stroke; the active page's ink map
// is loaded again after each change, as the board does.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <string>
#include <vector>

#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "journal/Hub.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080, kPages = 999;

class BenchShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return board; }
  TObj* board = nullptr;
};

struct InkedBoard {
  InkedBoard() {
    board->width = kW;
    board->height = kH;
    while (board->PageCount() < kPages) board->InsertPage(board->PageCount(), "", -1);
    // One diagonal stroke per page, a few pixels wide.
    std::vector<uint8_t> map(static_cast<size_t>(kW) * (kH + 2) + 4, 0);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = y * kW / kH; x < y * kW / kH + 4 && x < kW; ++x)
        map[static_cast<size_t>(y) * kW + x] = 0xC3;
    for (int32_t p = 0; p < kPages; ++p) SaveDrawData(*board, p, kW, kH, map.data());
    shell.board = board.get();
    engine.Container = board.get();
    engine.ink.PageContainer = board.get();
    engine.ink.BoardWidth = kW;
    engine.ink.BoardHeight = kH;
    InstallExeDM(&engine);
    engine.LoadPageInk();
  }
  ~InkedBoard() { InstallExeDM(nullptr); }

  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindPicture);
  BenchShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  TKRExeDM engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot{&engine};
  TCommToLXLinkF hub;
  platform::ScopedService<JournalSlot, JournalServices> hubSlot{&hub};
};

void BM_AddPageAfterPageZero(benchmark::State& state) {
  const OneCpu pinned(true);
  InkedBoard b;
  for (auto _ : state) {
    b.engine.AddPage(nullptr, false, true, false);
    state.PauseTiming();
    b.engine.DeleteCurrentPage();
    b.hub.ClearUndoJournal();
    state.ResumeTiming();
  }
  state.counters["pages"] = b.board->PageCount();
}
BENCHMARK(BM_AddPageAfterPageZero)->Unit(benchmark::kMillisecond);

void BM_DeletePageAfterPageZero(benchmark::State& state) {
  const OneCpu pinned(true);
  InkedBoard b;
  for (auto _ : state) {
    state.PauseTiming();
    b.engine.AddPage(nullptr, false, true, false);
    b.hub.ClearUndoJournal();
    state.ResumeTiming();
    b.engine.DeleteCurrentPage();
  }
  state.counters["pages"] = b.board->PageCount();
}
BENCHMARK(BM_DeletePageAfterPageZero)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  quillory::RegisterImageKinds();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
