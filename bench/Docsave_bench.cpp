// Saving and opening a board of 500 pages and 2000 parts without pictures, and the save over the own
// file after moving one part. Goals: a full save and an open each under 1 s on one core; the save over
// the own file writes the file whole (counter "bytes_written"), no slower than the full save.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "board/Obj.h"
#include "platform/Sysfile.h"

namespace {

using quillory::TObj;

std::unique_ptr<TObj> LargeBoard() {
  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  for (int p = 1; p < 500; ++p) root->InsertPage(p, "page " + std::to_string(p), -1);
  for (int i = 0; i < 2000; ++i) {
    TObj* part = TObj::CreateChild(*root, "Part" + std::to_string(i), quillory::kindControl, i % 500);
    part->x = i;
    part->y = -i;
    part->text = "text of part " + std::to_string(i);
    part->scriptData.script = "x = x + 1";
  }
  return root;
}

std::string BenchFolder() {
  static const std::string folder = [] {
    std::string f = quillory::platform::UserTempFolder() + "/bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

void BM_SaveLargeBoard(benchmark::State& state) {
  auto board = LargeBoard();
  const std::string path = BenchFolder() + "/large.krb";
  for (auto _ : state) benchmark::DoNotOptimize(board->SaveDocument(path, false, -1));
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_SaveLargeBoard)->Unit(benchmark::kMillisecond);

void BM_OpenLargeBoard(benchmark::State& state) {
  const std::string path = BenchFolder() + "/open.krb";
  LargeBoard()->SaveDocument(path, false, -1);
  for (auto _ : state) {
    auto board = TObj::OpenDocument(path);
    if (board->kind == quillory::kindShell) state.SkipWithError("the board did not open");
    benchmark::DoNotOptimize(board.get());
  }
}
BENCHMARK(BM_OpenLargeBoard)->Unit(benchmark::kMillisecond);

void BM_FastSaveAfterMovingOnePart(benchmark::State& state) {
  auto board = LargeBoard();
  const std::string path = BenchFolder() + "/fast.krb";
  board->SaveDocument(path, false, -1);
  TObj* part = board->FindChild("Part1000");
  for (auto _ : state) {
    part->SetX(part->x + 1);
    if (board->SaveDocument("", true, -1) != quillory::DocSaveResult::Saved)
      state.SkipWithError("the save failed");
  }
  state.counters["bytes_written"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_FastSaveAfterMovingOnePart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
