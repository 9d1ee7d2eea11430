// One run step of the run engine on a busy board: 1000 parts playing their pages and 100 parts with a
// statement bound to every step ("t = @simtime + 1;"). Each iteration moves the hand-driven clock by
// 10 ms and runs the step loop, which then runs exactly one step: the queue drain, the 100 bindings, the
// advance of the 1000 playing parts and the idle pump. Left out: the tick's polls and housekeeping
// (nothing is connected), drawing (the board is not shown) and compiling (once, before timing).
// Goal: under 1 ms per step.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "run/Simmain.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Scriptservices.h"
#include "tests/fakes/ManualClock.h"

namespace {

using namespace quillory;

class RunningBoard {
 public:
  RunningBoard()
      : previousScript_(ScriptSlot::Install(&script_)),
        previousReports_(ScriptReportSlot::Install(&reports_)),
        previousRun_(RunSlot::Install(&engine_)) {
    InstallExecDM(interp_.get());
    InstallSimMain(&engine_);
    for (int i = 0; i < 1000; ++i) {
      TObj* part = TObj::CreateChild(*root_, "P" + std::to_string(i), kindControl, -1);
      part->InsertPage(1, "second", -1);
      part->InsertPage(2, "third", -1);
    }
    for (int i = 0; i < 100; ++i) {
      TObj* part = TObj::CreateChild(*root_, "S" + std::to_string(i), kindControl, -1);
      part->scriptData.script = "t = @simtime + 1;";
      CompilePart(*part, true);
    }
    engine_.StartRun(root_.get());
    for (auto& child : root_->children)
      if (child->name[0] == 'P') engine_.StartPlay(*child, 0, 0, nullptr);
  }
  ~RunningBoard() {
    engine_.StopRun(true, true);
    root_.reset();
    InstallSimMain(nullptr);
    RunSlot::Install(previousRun_);
    InstallExecDM(nullptr);
    ScriptReportSlot::Install(previousReports_);
    ScriptSlot::Install(previousScript_);
  }
  RunningBoard(const RunningBoard&) = delete;
  RunningBoard& operator=(const RunningBoard&) = delete;

  void Step() {
    clock_.Advance(10);
    engine_.RunSteps();
  }
  uint32_t Steps() const { return engine_.stepCounter; }
  size_t Playing() const { return engine_.runningList.size(); }

 private:
  testing::ManualClock clock_;
  ScriptLanguageServices script_;
  CompilerReports reports_;
  ScriptServices* previousScript_;
  ScriptReports* previousReports_;
  std::unique_ptr<TExecDM> interp_ = std::make_unique<TExecDM>();
  TSimMainF engine_;
  RunServices* previousRun_;
  std::unique_ptr<TObj> root_ = TObj::CreateRoot("Board", kindControl);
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

}  // namespace

BENCHMARK_MAIN();
