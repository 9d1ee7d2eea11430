// Recording one property change into a journal (reference look-up, encoding by the number rule and the
// append with its wait) against pushing three int32 into a std::vector, the least an entry can cost.
// Both sides run single-threaded and empty their list at the journal's limit of 1,000,000 words. Left
// out: the edit event hub's dispatch to the recorder and the run engine's step counter.
#include <benchmark/benchmark.h>

#include <vector>

#include "board/Obj.h"
#include "journal/Recobj.h"
#include "script/Lexer.h"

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

// --- The journal's text ---
// Building a journal of 1,000,000 entry words from its text against only tokenizing that text (the
// lexer's share of the build), and writing plus building as the record editor does. Single-threaded on
// both sides; left out: the reporting of messages (the text has none) and reading data blocks.
struct TextJournal {
  TextJournal() : journal(*board.rec) {
    TObj* parts[] = {board.part, TObj::CreateChild(*board.part, "Child", kindControl, -1)};
    for (int32_t i = 0; i < kMaxEntryWords / 3; ++i) {
      TObj* part = parts[i & 1];
      const int32_t ref = journal.GetPartRefId(part);
      switch (i % 4) {
        case 0:
          journal.AppendEntry(ref, 2, i % 7, IntegerValue(i % 1000 - 500));
          break;
        case 1:
          journal.AppendEntry(ref, 5, 0, MakeValue(jvDouble, journal.AddDouble(i * 0.37)));
          break;
        case 2:
          journal.AppendEntry(ref, 55, 3, PackPoint(i % 800, i % 600));
          break;
        default:
          journal.AppendEntry(ref, 3, 200, IntegerValue(i % 300));
          break;
      }
      if (journal.Entries.size() + 6 > kMaxEntryWords) break;
    }
    journal.WriteText();
  }
  Board board;
  TRecObjData journal;
};

void BM_BuildJournalText(benchmark::State& state) {
  TextJournal text;
  for (auto _ : state) text.journal.Build();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.journal.Content.size()));
}
BENCHMARK(BM_BuildJournalText)->Unit(benchmark::kMillisecond);

void BM_TokenizeJournalText(benchmark::State& state) {
  TextJournal text;
  for (auto _ : state) {
    TokenList tokens;
    std::vector<int32_t> positions;
    Tokenize(*text.board.rec, tokens, &positions, text.journal.Content);
    benchmark::DoNotOptimize(tokens.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.journal.Content.size()));
}
BENCHMARK(BM_TokenizeJournalText)->Unit(benchmark::kMillisecond);

void BM_WriteAndBuildJournalText(benchmark::State& state) {
  TextJournal text;
  for (auto _ : state) {
    text.journal.WriteText();
    text.journal.Build();
  }
}
BENCHMARK(BM_WriteAndBuildJournalText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
