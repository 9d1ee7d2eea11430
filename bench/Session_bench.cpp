// Opening a session page (`TCommToLXLinkF::BeginRecordingPage`) on a 2048 x 1536 board with 200 parts
// on its page and a full ink layer with strokes: the page copy of every part (linked copies placed again
// after the first page), the ink written run-length coded into the session document, the recording part.
// Single-threaded. The first page, which clones every part, is measured apart from the later pages, which
// place the linked copies again. Left out: the sound recorder (none) and the record button (no window).
#include <benchmark/benchmark.h>

#include <memory>

#include "board/Obj.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace {

using namespace quillory;

class BenchShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return board; }
  int32_t RecordingTime() override { return time; }
  TObj* board = nullptr;
  int32_t time = 0;
};

class BenchWhiteboard final : public NullWhiteboardServices {
 public:
  InkLayer* Ink() override { return &ink; }
  InkLayer ink;
};

struct SessionBoard {
  SessionBoard() {
    static const bool registered = [] {
      RegisterRecordingKind();
      RegisterImageKinds();
      return true;
    }();
    (void)registered;
    board->SetSizeCentered(2048, 1536, nullptr);
    for (int32_t i = 0; i < 200; ++i) {
      TObj* part = TObj::CreateChild(*board, "P" + std::to_string(i), kindControl, -1);
      part->SetX(i % 20 * 90 - 900);
      part->StoreX(false, part);
    }
    shell.board = board.get();
    whiteboard.ink.PageContainer = board.get();
    whiteboard.ink.BoardWidth = 2048;
    whiteboard.ink.BoardHeight = 1536;
    TKRDrawDataCache& cache = *whiteboard.ink.GetDrawDataCache(0);
    // Diagonal strokes every 16 rows: runs of ink and of blank.
    for (int32_t y = 0; y < 1536; y += 16)
      for (int32_t x = 0; x < 2048; ++x)
        cache.InkPlane()[static_cast<size_t>(y) * 2048 + (x + y) % 2048] = 0xC3;
  }
  BenchShell shell;
  BenchWhiteboard whiteboard;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot{&whiteboard};
  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindPicture);
};

void BM_BeginFirstSessionPage(benchmark::State& state) {
  SessionBoard b;
  for (auto _ : state) {
    state.PauseTiming();
    auto hub = std::make_unique<TCommToLXLinkF>();
    hub->StartRecordingSession();
    state.ResumeTiming();
    hub->BeginRecordingPage();
    state.PauseTiming();
    hub.reset();
    b.board->ClearCopyLinks();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BeginFirstSessionPage)->Unit(benchmark::kMillisecond);

void BM_BeginLaterSessionPage(benchmark::State& state) {
  SessionBoard b;
  TCommToLXLinkF hub;
  hub.StartRecordingSession();
  hub.BeginRecordingPage();
  int32_t pages = 1;
  for (auto _ : state) {
    b.shell.time += 10;
    hub.BeginRecordingPage();
    // A session document of hundreds of pages is no longer the typical page; start again now and then.
    if (++pages == 50) {
      state.PauseTiming();
      hub.SessionRecorder = nullptr;
      hub.SessionPages.clear();
      hub.SessionDocument.reset();
      b.board->ClearCopyLinks();
      hub.StartRecordingSession();
      hub.BeginRecordingPage();
      pages = 1;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_BeginLaterSessionPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
