// The table dialogs on large parts, optimised, one core. Goals:
// - the data editor opening on a 100 x 1000 table (binding, the grid filled, the undo copy): under 1 s;
// - moving to another cell of it, a commit that finds no change: under 16 ms;
// - committing one changed cell: under 100 ms;
// - one control change of the display dialog (store, reload, both previews) on an 800 x 600 line chart
//   of 4 x 999 values: under 100 ms.
// Left out: the widgets (the grid view draws only its visible cells) and what the edit hub and the board
// do with the notices (their null services answer).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "run/Services.h"
#include "tables/Tableconfig.h"
#include "tables/Tableedit.h"
#include "tables/Tableobj.h"

namespace {

using namespace quillory;

// The run engine's active part: the table the editor binds.
class ActiveTable final : public NullRunServices {
 public:
  TObj* ActivePart() override { return part; }
  TObj* part = nullptr;
};

struct EditedTable {
  EditedTable(int32_t columns, int32_t rows) {
    RegisterTableKind();
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 4000;
    root->height = 4000;
    part = TObj::CreateChild(*root, "T", kindTable, 0);
    run.part = part;
    TTableObjData& t = Table();
    t.colcount = columns;
    t.rowcount = rows;
    t.colwidths.assign(static_cast<size_t>(columns), 64);
    t.rowheights.assign(static_cast<size_t>(rows), 16);
    t.cells.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    for (size_t i = 0; i < t.cells.size(); ++i) t.cells[i] = std::to_string(i * 7 % 100000);
  }
  TTableObjData& Table() { return static_cast<TTableObjData&>(*part->kindData); }
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  ActiveTable run;
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
};

void BM_EditorOpens(benchmark::State& state) {
  const OneCpu pin(true);
  EditedTable t(100, 1000);
  for (auto _ : state) {
    TTableEdit edit;
    edit.Part = t.part;
    edit.FormShow();
    benchmark::DoNotOptimize(edit.grid.Cell(100, 1000));
    state.PauseTiming();
    edit.Snapshot.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EditorOpens)->Unit(benchmark::kMillisecond);

void BM_EditorCommitFindsNoChange(benchmark::State& state) {
  const OneCpu pin(true);
  EditedTable t(100, 1000);
  TTableEdit edit;
  edit.Part = t.part;
  edit.FormShow();
  for (auto _ : state) edit.CommitGrid();
}
BENCHMARK(BM_EditorCommitFindsNoChange)->Unit(benchmark::kMillisecond);

void BM_EditorCommitsOneCell(benchmark::State& state) {
  const OneCpu pin(true);
  EditedTable t(100, 1000);
  TTableEdit edit;
  edit.Part = t.part;
  edit.FormShow();
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    edit.grid.SetCell(50, 500, odd ? "1.5" : "2.5");
    edit.CommitGrid();
  }
}
BENCHMARK(BM_EditorCommitsOneCell)->Unit(benchmark::kMillisecond);

void BM_DisplayDialogControlChange(benchmark::State& state) {
  const OneCpu pin(true);
  EditedTable t(4, 999);
  t.part->SetSizeCentered(800, 600, nullptr);
  TTableObjData& table = t.Table();
  table.SetDispType(table.layers[0], dtLineChart);
  TTableConfig config;
  config.FormShow(&table);
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    config.Control("LineWidthEdit").text = odd ? "2" : "3";
    config.DataChange();
  }
}
BENCHMARK(BM_DisplayDialogControlChange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
