// One run step of the run engine on a busy board: 1000 parts playing their pages and 100 parts with a
// statement bound to every step ("t = @simtime + 1;"). Each iteration moves the hand-driven clock by
// 10 ms and runs the step loop, which then runs exactly one step: the queue drain, the 100 bindings, the
// advance of the 1000 playing parts and the idle pump. Left out: the tick's polls and housekeeping
// (nothing is connected), drawing (the board is not shown) and compiling (once, before timing).
// Goal: under 1 ms per step.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/Runboard.h"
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

class RunningBoard {
 public:
  RunningBoard() {
    TObj& root = *run_.root;
    for (int i = 0; i < 1000; ++i) {
      TObj* part = TObj::CreateChild(root, "P" + std::to_string(i), kindControl, -1);
      part->InsertPage(1, "second", -1);
      part->InsertPage(2, "third", -1);
    }
    for (int i = 0; i < 100; ++i) {
      TObj* part = TObj::CreateChild(root, "S" + std::to_string(i), kindControl, -1);
      part->scriptData.script = "t = @simtime + 1;";
      CompilePart(*part, true);
    }
    run_.engine.StartRun(&root);
    for (auto& child : root.children)
      if (child->name[0] == 'P') run_.engine.StartPlay(*child, 0, 0, nullptr);
  }

  void Step() {
    run_.clock.Advance(10);
    run_.engine.RunSteps();
  }
  uint32_t Steps() const { return run_.engine.stepCounter; }
  size_t Playing() const { return run_.engine.runningList.size(); }

 private:
  RunEngineBoard run_;
};

void BM_RunStep(benchmark::State& state) {
  RunningBoard board;
  board.Step();  // the timing reset of the start
  const uint32_t before = board.Steps();
  for (auto _ : state) board.Step();
  if (board.Steps() - before != state.iterations()) state.SkipWithError("not one step per iteration");
  state.counters["playing"] = static_cast<double>(board.Playing());
}
BENCHMARK(BM_RunStep)->Unit(benchmark::kMicrosecond);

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
