// Recording into a recording part, single-threaded. Ending a recording of 100,000 property entries over
// 1,000 parts (waits of 0 to 3 steps, x, y and alpha by turns): the head of start values, the block
// stream, the journal text and the ink bounds (goal: under 300 ms). Starting a recording of a board of
// 200 parts with a 2048 x 1536 ink layer: the start snapshot (a structural clone) and the ink baseline,
// the recorder's share of opening a session page within one tick (goal: under 50 ms). Left out: the
// recording of the entries themselves (outside the timing), a document container (the block stream is
// not written), the microphone and the board repaint. Building from text: below.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "whiteboard/Services.h"

namespace {

using namespace quillory;

class BenchRun final : public NullRunServices {
 public:
  int32_t StepCounter() override { return step; }
  int32_t step = 0;
};

class BenchWhiteboard final : public NullWhiteboardServices {
 public:
  InkLayer* Ink() override { return &ink; }
  TKRDrawDataCache* GetDrawDataCache(int32_t page) override { return ink.GetDrawDataCache(page); }
  std::pair<int32_t, int32_t> PageSize() override { return {ink.BoardWidth, ink.BoardHeight}; }
  InkLayer ink;
};

struct Board {
  Board(int32_t parts, int32_t width, int32_t height) {
    board = TObj::CreateRoot("Board", kindShell);
    board->width = width;
    board->height = height;
    for (int32_t i = 0; i < parts; ++i)
      children.push_back(TObj::CreateChild(*board, "P" + std::to_string(i), kindControl, -1));
    rec = TObj::CreateChild(*board, "Rec", kindRecording, -1);
    rec->kindData = std::make_unique<TRecObjData>(*rec);
    whiteboard.ink.PageContainer = board.get();
    whiteboard.ink.BoardWidth = width;
    whiteboard.ink.BoardHeight = height;
  }
  TRecObjData& journal() { return *static_cast<TRecObjData*>(rec->kindData.get()); }

  BenchRun run;
  BenchWhiteboard whiteboard;
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot{&whiteboard};
  TCommToLXLinkF hub;
  std::unique_ptr<TObj> board;
  std::vector<TObj*> children;
  TObj* rec = nullptr;
};

void BM_EndRecording100kEntries(benchmark::State& state) {
  Board b(1000, 640, 480);
  for (auto _ : state) {
    state.PauseTiming();
    b.journal().StartRecording(b.board.get());
    for (int32_t i = 0; i < 100000; ++i) {
      TObj* part = b.children[static_cast<size_t>(i * 7919) % b.children.size()];
      b.run.step += i % 4;
      part->x = i % 500;
      part->y = -(i % 300);
      part->alpha = i % 256;
      b.journal().RecordChange(part, nullptr, 2 + i % 3, nullptr);
    }
    state.ResumeTiming();
    b.journal().EndRecording();
    benchmark::DoNotOptimize(b.journal().Content.size());
  }
  state.counters["words"] = static_cast<double>(b.journal().Entries.size());
  state.counters["text_bytes"] = static_cast<double>(b.journal().Content.size());
}
BENCHMARK(BM_EndRecording100kEntries)->Unit(benchmark::kMillisecond);

void BM_StartRecording200PartsAndInk(benchmark::State& state) {
  Board b(200, 2048, 1536);
  b.whiteboard.ink.GetDrawDataCache(0);
  for (auto _ : state) {
    b.journal().StartRecording(b.board.get());
    benchmark::DoNotOptimize(b.journal().InkBase.data());
    state.PauseTiming();
    state.counters["baseline_pixels"] = static_cast<double>(b.journal().InkWidth) * b.journal().InkHeight;
    state.counters["snapshot_parts"] = static_cast<double>(b.journal().TargetClone->children.size());
    b.journal().EndRecording();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartRecording200PartsAndInk)->Unit(benchmark::kMillisecond);

// Building a journal from its text, as an open does for a recording whose entries are not stored: 300,000
// statements over 20,000 parts, each setting a part's x after a wait (goal: under 1 s, linear in the
// text: a statement finds its part and its reference row through an index, never by a walk over all
// parts or rows).
void BM_BuildText300kStatements20kParts(benchmark::State& state) {
  Board b(20000, 640, 480);
  std::string text;
  for (int32_t i = 0; i < 300000; ++i) {
    const int32_t part = static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % 20000);
    text += "#" + std::to_string(i % 4) + ";\r\nP" + std::to_string(part) + "/@x=" + std::to_string(i % 500) +
            ";\r\n";
  }
  b.journal().Content = text;
  for (auto _ : state) {
    b.journal().Build();
    benchmark::DoNotOptimize(b.journal().Entries.data());
  }
  state.counters["statements"] = 300000;
  state.counters["part_rows"] = static_cast<double>(b.journal().PartRefs.size());
}
BENCHMARK(BM_BuildText300kStatements20kParts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
