// The edit event hub's notices with sharing on and the undo journal in place, single-threaded: a property
// notice (a part's x: one network entry and one undo entry with its double), and an ink notice on a
// 2048 x 1536 layer for a square of 64 or 512 pixels in which one diagonal stroke changed (neighbour
// marking, both ink blocks, clearing the mask). Every 256 notices both journals are emptied, inside the
// timing; left out are the recorders (none record) and the page list window (none is open).
#include <benchmark/benchmark.h>

#include <memory>

#include "board/Obj.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "net/Services.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "shell/Services.h"

namespace {

using namespace quillory;

class BenchShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return board; }
  TObj* board = nullptr;
};

class BenchNet final : public NullNetServices {
 public:
  bool IsSharingActive() override { return true; }
  TObj* SendPart() override { return sendPart; }
  TObj* sendPart = nullptr;
};

// The whiteboard slot the hub reads: the ink layer whose caches it marks.
class BenchWhiteboard final : public NullWhiteboardServices {
 public:
  InkLayer* Ink() override { return &ink; }

  InkLayer ink;
};

struct SharedBoard {
  explicit SharedBoard(int32_t width, int32_t height) {
    board = TObj::CreateRoot("Board", kindShell);
    board->width = width;
    board->height = height;
    part = TObj::CreateChild(*board, "Part", kindControl, -1);
    sendPart = TObj::CreateRoot("RecForSend", kindRecording);
    sendPart->kindData = std::make_unique<TRecObjData>(*sendPart);
    shell.board = board.get();
    net.sendPart = sendPart.get();
    whiteboard.ink.PageContainer = board.get();
    whiteboard.ink.BoardWidth = width;
    whiteboard.ink.BoardHeight = height;
  }
  TRecObjData& send() { return *static_cast<TRecObjData*>(sendPart->kindData.get()); }
  void EmptyJournals(TCommToLXLinkF& hub) {
    hub.ClearUndoJournal();
    send().Entries.clear();
    send().Blocks.clear();
    send().DoubleCount = 0;
  }

  std::unique_ptr<TObj> board;
  TObj* part;
  std::unique_ptr<TObj> sendPart;
  BenchShell shell;
  BenchNet net;
  BenchWhiteboard whiteboard;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<NetSlot, NetServices> netSlot{&net};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot{&whiteboard};
};

void BM_PropertyNotice(benchmark::State& state) {
  SharedBoard shared(640, 480);
  TCommToLXLinkF hub;
  int32_t n = 0;
  for (auto _ : state) {
    shared.part->x = n;
    hub.NotifyPropertyChanged(*shared.part, SysVarCode(2), nullptr, static_cast<double>(n - 1), -1);
    if ((++n & 255) == 0) shared.EmptyJournals(hub);
  }
}
BENCHMARK(BM_PropertyNotice);

void BM_InkNotice(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  SharedBoard shared(2048, 1536);
  TCommToLXLinkF hub;
  InkLayer& ink = shared.whiteboard.ink;
  TKRDrawDataCache& cache = *ink.GetDrawDataCache(0);
  ink.InkSnapshot = AllocInkBuffer(*InkPlaneBytes(2048, 1536) + 4);
  ink.SnapshotWidth = 2048;
  ink.SnapshotHeight = 1536;
  const TRect rect{700, 500, 700 + side, 500 + side};
  int32_t n = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < side; ++i) {
      const size_t at = static_cast<size_t>(rect.top + i) * cache.width + rect.left + i;
      cache.InkPlane()[at] = 0xFF;
      cache.changePlane[at] |= 1;
    }
    hub.NotifyDrawLayerChanged(&rect, 0, nullptr, 0);
    if ((++n & 255) == 0) shared.EmptyJournals(hub);
  }
}
BENCHMARK(BM_InkNotice)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
