// Recording one property change into a journal (reference look-up, encoding by the number rule and the
// append with its wait) against pushing three int32 into a std::vector, the least an entry can cost.
// Both sides run single-threaded and empty their list at the journal's limit of 1,000,000 words. Left
// out: the edit event hub's dispatch to the recorder and the run engine's step counter.
#include <benchmark/benchmark.h>

#include <vector>

#include "board/Obj.h"
#include "journal/Recobj.h"

namespace {

using namespace quillory;

struct Board {
  Board() {
    root = TObj::CreateRoot("Board", kindShell);
    rec = TObj::CreateChild(*root, "Rec", kindRecording, -1);
    part = TObj::CreateChild(*root, "Part", kindControl, -1);
    part->x = 120;
    part->angle = 0.3;
  }
  std::unique_ptr<TObj> root;
  TObj* rec;
  TObj* part;
};

// `code` 2 ("@x", a small whole number in the word) or 5 ("@a", a double in the double list).
void BM_RecordPropertyChange(benchmark::State& state) {
  Board board;
  TRecObjData journal(*board.rec);
  const uint8_t code = static_cast<uint8_t>(state.range(0));
  int32_t wait = 0;
  for (auto _ : state) {
    const int32_t ref = journal.GetPartRefId(board.part);
    journal.AppendEntry(ref, code, wait++ & 0x3F, journal.EncodeProperty(board.part, code, nullptr));
    if (journal.Entries.size() >= kMaxEntryWords) {
      journal.Entries.clear();
      journal.DoubleCount = 0;
    }
  }
  benchmark::DoNotOptimize(journal.Entries.data());
}
BENCHMARK(BM_RecordPropertyChange)->Arg(2)->Arg(5);

void BM_PushThreeInts(benchmark::State& state) {
  std::vector<int32_t> words;
  int32_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n);
    words.push_back(0);
    words.push_back(n++ & 0x3F);
    words.push_back(0x1010000 + n);
    if (words.size() >= kMaxEntryWords) words.clear();
  }
  benchmark::DoNotOptimize(words.data());
}
BENCHMARK(BM_PushThreeInts);

}  // namespace

BENCHMARK_MAIN();
