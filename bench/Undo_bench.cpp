// Trimming the undo journal when an insertion takes it past its limit: 100,000 entries (300,000 words)
// cycling through every value kind (numbers, doubles, strings, blocks, views, placements, two and five
// doubles, points, waits), the cursor at the end, so that the oldest 50,000 entries go with their values
// and the lists are packed. Single-threaded. Left out: building the journal before and freeing it after
// (both outside the timing) and the whiteboard's buttons (the null whiteboard).
#include <benchmark/benchmark.h>

#include <memory>

#include "board/Obj.h"
#include "journal/Recobj.h"
#include "journal/tests/Undojournal.h"

namespace {

using namespace quillory;

void BM_TrimUndoJournal(benchmark::State& state) {
  std::unique_ptr<TObj> part = TObj::CreateRoot("Undo", kindRecording);
  for (auto _ : state) {
    state.PauseTiming();
    auto journal = std::make_unique<TRecObjData>(*part);
    testing::FillJournal(*journal, 100000);
    journal->UndoCursor = static_cast<int32_t>(journal->Entries.size());
    state.ResumeTiming();
    journal->TrimUndoJournal();
    benchmark::DoNotOptimize(journal->Entries.data());
    state.PauseTiming();
    journal.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TrimUndoJournal)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
