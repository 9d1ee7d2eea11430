// Saving and loading a recording part's journal of 1,000,000 entry words and 100,000 doubles, beside
// one TVFile call moving the same number of bytes. Goal: Save and Load each reach at least half the
// bytes per second of that call. Both sides work in the container's work file through the page cache,
// on one thread; the journal's side includes laying out and parsing the stream and Save's comparison
// with the stored bytes. Each Save changes the first entry word, so it compares the bytes before it and
// rewrites the stream from there on (an unchanged journal writes nothing); the single call empties and
// rewrites its stream. Left out: flushing the work file to disk.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Vfile.h"
#include "journal/Recobj.h"

namespace {

using quillory::TObj;
using quillory::TRecObjData;

constexpr int32_t kWords = 1000000;
constexpr int32_t kDoubles = 100000;

struct Board {
  Board() {
    static quillory::TFileM cache(128u << 20);
    quillory::InstallFileM(&cache);
    root = TObj::CreateRoot("Board", quillory::kindControl);
    rec = TObj::CreateChild(*root, "Rec", quillory::kindRecording, 0);
    journal = std::make_unique<TRecObjData>(*rec);
    journal->Content = "recording";
    journal->Entries.resize(kWords);
    for (int32_t i = 0; i < kWords; ++i) journal->Entries[i] = i * 7;
    journal->Doubles.resize(kDoubles);
    for (int32_t i = 0; i < kDoubles; ++i) journal->Doubles[i] = i * 0.5;
    journal->State = quillory::jsStopped;
  }
  int64_t StreamBytes() { return quillory::TVFile(root->container.get(), "Board/Rec!0").GetSize(); }
  std::unique_ptr<TObj> root;
  TObj* rec = nullptr;
  std::unique_ptr<TRecObjData> journal;
};

void BM_JournalSave(benchmark::State& state) {
  Board board;
  for (auto _ : state) {
    ++board.journal->Entries[0];
    board.journal->Save();
  }
  state.SetBytesProcessed(state.iterations() * board.StreamBytes());
}
BENCHMARK(BM_JournalSave)->Unit(benchmark::kMillisecond);

void BM_JournalLoad(benchmark::State& state) {
  Board board;
  board.journal->Save();
  TRecObjData loaded(*board.rec);
  for (auto _ : state) {
    loaded.Load();
    benchmark::DoNotOptimize(loaded.Entries.data());
  }
  state.SetBytesProcessed(state.iterations() * board.StreamBytes());
}
BENCHMARK(BM_JournalLoad)->Unit(benchmark::kMillisecond);

void BM_OneStreamWrite(benchmark::State& state) {
  Board board;
  board.journal->Save();
  const std::vector<uint8_t> bytes(static_cast<size_t>(board.StreamBytes()), 0x5A);
  quillory::TVFile stream(board.root->container.get(), "Board/Copy");
  for (auto _ : state) {
    stream.Clear();
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_OneStreamWrite)->Unit(benchmark::kMillisecond);

void BM_OneStreamRead(benchmark::State& state) {
  Board board;
  board.journal->Save();
  std::vector<uint8_t> bytes(static_cast<size_t>(board.StreamBytes()));
  quillory::TVFile stream(board.root->container.get(), "Board/Rec!0");
  for (auto _ : state) {
    stream.Seek(0);
    stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_OneStreamRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
