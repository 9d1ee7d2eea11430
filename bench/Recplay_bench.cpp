// Playing recording parts (journal/Player), single-threaded on both sides:
// - the hub's step with 100 players between batches (each only counts its step and its progress);
// - 100,000 property entries (x of 10 parts, batches of 10, one step apart) played at 200 % from the start
//   to the end rule, against the same entries applied in a plain loop: the part resolved, the x written
//   (SetGeometryDirect) and committed through ApplyEntry, as the two passes of playback do.
// Left out: the run engine (no board runs, so no start values are refreshed and nothing is put back at the
// end), the board window (null services answer every notice) and scripts (no part has event bindings).
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "platform/Serviceslot.h"
#include "whiteboard/Services.h"

namespace {

using namespace quillory;

// The board window shows the board that the recording parts play on.
class BenchWhiteboard final : public NullWhiteboardServices {
 public:
  TObj* CurrentDocument() override { return board; }
  TObj* board = nullptr;
};

TRecObjData& NewRecording(TObj& board, const std::string& name) {
  TObj* rec = TObj::CreateChild(board, name, kindRecording, -1);
  rec->kindData = std::make_unique<TRecObjData>(*rec);
  return *static_cast<TRecObjData*>(rec->kindData.get());
}

void BM_TickBetweenBatches(benchmark::State& state) {
  auto board = TObj::CreateRoot("Board", kindShell);
  BenchWhiteboard whiteboard;
  whiteboard.board = board.get();
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> installed(&whiteboard);
  TCommToLXLinkF hub;
  TObj* a = TObj::CreateChild(*board, "A", kindControl, -1);
  for (int i = 0; i < state.range(0); ++i) {
    TRecObjData& j = NewRecording(*board, "Rec" + std::to_string(i));
    const int32_t ref = j.GetPartRefId(a);
    // The next batch lies a long wait away.
    j.Entries = {ref,      2, static_cast<int32_t>(IntegerValue(1)),
                 kWaitRef, 0, std::numeric_limits<int32_t>::max(),
                 ref,      2, static_cast<int32_t>(IntegerValue(2))};
    j.State = jsPlaying;
    j.BeginPlayback();
  }
  for (auto _ : state) hub.Tick();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TickBetweenBatches)->Arg(100)->Unit(benchmark::kNanosecond);

constexpr int32_t kEntries = 100000;
constexpr int32_t kBatch = 10;

// A journal of kEntries x entries over 10 parts, a batch of 10 per step.
struct PropertyJournal {
  PropertyJournal() : board(TObj::CreateRoot("Board", kindShell)), journal(NewRecording(*board, "Rec")) {
    whiteboard.board = board.get();
    std::vector<int32_t> refs;
    for (int i = 0; i < kBatch; ++i)
      refs.push_back(
          journal.GetPartRefId(TObj::CreateChild(*board, "P" + std::to_string(i), kindControl, -1)));
    for (int32_t i = 0; i < kEntries; ++i) {
      const int32_t wait = i % kBatch == 0 ? 1 : 0;
      journal.AppendEntry(refs[i % kBatch], 2, wait, IntegerValue(i % 1000));
    }
  }
  BenchWhiteboard whiteboard;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> installed{&whiteboard};
  TCommToLXLinkF hub;
  std::unique_ptr<TObj> board;
  TRecObjData& journal;
};

void BM_PlayPropertyBatches(benchmark::State& state) {
  PropertyJournal p;
  p.journal.Part->angle = -3.14159265358979323846;  // 200 %
  for (auto _ : state) {
    p.journal.State = jsPlaying;
    p.journal.BeginPlayback();
    while (p.journal.Playing) p.journal.PlaybackStep();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PlayPropertyBatches)->Unit(benchmark::kMillisecond);

void BM_ApplyEntryLoop(benchmark::State& state) {
  PropertyJournal p;
  TRecObjData& j = p.journal;
  j.State = jsPlaying;
  for (auto _ : state)
    for (int32_t i = 0; i < j.EntryCount(); ++i) {
      const JournalEntry e = j.EntryAt(i);
      if (TObj* part = j.ResolvePartRef(e.ref)) {
        j.SetGeometryDirect(*part, e.code & 0xFF, static_cast<JournalValue>(e.value));
        j.ApplyEntry(*part, e.code & 0xFF, static_cast<JournalValue>(e.value), -1);
      }
    }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ApplyEntryLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
