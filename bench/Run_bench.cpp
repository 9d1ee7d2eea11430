// The run engine, single-threaded.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Reports.h"
#include "script/Scriptservices.h"

namespace {

using namespace quillory;

// --- Run engine: events ---
// One drain of a full value-change queue: 65,535 scalar variables, each changed by a "#=" store and each
// with one watcher, are committed and notified. Argument 0: the watchers' statements are left out (the
// statement runner returns at once), the queue's own cost; argument 1: each watcher runs the one-store
// statement "y = 1;" in the interpreter (after the first drain the store changes nothing, so no further
// commit follows). Left out: the hub's step work (none), and queueing the values again between drains.
// Goal: a drain fits in one 10 ms step.
void BM_DrainFullQueue(benchmark::State& state) {
  const bool statements = state.range(0) != 0;
  ScriptLanguageServices script;
  CompilerReports runner;
  NullScriptReports nothing;
  TExecDM interp;
  InstallExecDM(&interp);
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&script};
  platform::ScopedService<ScriptReportSlot, ScriptReports> reportSlot{
      statements ? static_cast<ScriptReports*>(&runner) : &nothing};
  TSimMainF engine;
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
  TObj& watcher = *TObj::CreateChild(*root, "W", kindControl, -1);
  watcher.scriptData.script = "y = 1;";
  CompilePart(watcher, false);
  std::vector<TValData> values(ValueChangeQueue::kMaxCount);
  for (TValData& v : values) {
    v.type = vtDouble;
    v.doubles = {0};
    v.pendingDoubles = {0};
    v.watchers = std::vector<ValueWatcher>{{&watcher, 0}};
  }
  double next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    next += 1;
    for (TValData& v : values) {
      v.pendingDoubles[0] = next;
      v.queued = true;
      engine.QueueChangedValue(v);
    }
    state.ResumeTiming();
    engine.DrainChangedValues();
  }
  state.SetItemsProcessed(state.iterations() * ValueChangeQueue::kMaxCount);
  values.clear();
  root.reset();
  InstallExecDM(nullptr);
}
BENCHMARK(BM_DrainFullQueue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
