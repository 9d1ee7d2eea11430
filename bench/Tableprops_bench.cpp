// Table parts at their largest grid (100 columns x 999 rows of short numbers), single-threaded, as a
// script may change them in every 10 ms run step; the goal is under 5 ms for each:
// - SetProperty that leaves the stream unchanged: the whole stream encoded and compared with the stored
//   one, the change hook and the margins;
// - SetCellText of one cell: the copy of the old cells and their text for the edit hub, event 14 and the
//   change hook.
// Left out: what the edit hub, sharing and scripts do with the notice (their null services answer), and
// the rendering the change asks for later.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "tables/Tableobj.h"

namespace {

using namespace quillory;

struct BigTable {
  BigTable() {
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "T", kindTable, 0);
    table = std::make_unique<TTableObjData>(*part);
    table->Resize(100, 999, false);
    for (size_t i = 0; i < table->cells.size(); ++i) table->cells[i] = std::to_string(i * 7 % 100000);
    table->SetProperty("hlinecolor", -1, "255", true);
  }
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  std::unique_ptr<TTableObjData> table;
};

void BM_SetPropertyUnchangedStream(benchmark::State& state) {
  const OneCpu pin(true);
  BigTable t;
  for (auto _ : state) benchmark::DoNotOptimize(t.table->SetProperty("hlinecolor", -1, "255", true));
}
BENCHMARK(BM_SetPropertyUnchangedStream)->Unit(benchmark::kMillisecond);

void BM_SetCellText(benchmark::State& state) {
  const OneCpu pin(true);
  BigTable t;
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    t.table->SetCellText(500, 50, odd ? "1.5" : "2.5");
  }
}
BENCHMARK(BM_SetCellText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
