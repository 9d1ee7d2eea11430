// A key-down in run mode on a board of 1000 visible parts. Each iteration is one `TSimMainF::KeyDown` of
// the key "A" on the running board: the two deliveries of event 20 (with the key's name, then with "-1"),
// each walking the board and the 1000 parts of its page. Argument 0: no part listens to keys; argument 1:
// 100 of the parts carry the one-statement handler "k = @keydown;", which runs in the interpreter in both
// deliveries. BM_HasKeyHandlers is the other walk over the same board, the search for a key handler that
// decides whether a typed character becomes text. Left out: table input (no table under the pointer),
// the zoom, active-part and page keys (the key is none of them, no part is active), the hub (its null
// answer) and compiling (once, before timing).
// Goals: without handlers under 0.1 ms for each walk; with 100 handlers under 1 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Reports.h"
#include "script/Scriptservices.h"
#include "tests/fakes/ManualClock.h"

namespace {

using namespace quillory;

class KeyBoard {
 public:
  explicit KeyBoard(int handlers)
      : previousScript_(ScriptSlot::Install(&script_)),
        previousReports_(ScriptReportSlot::Install(&reports_)),
        previousRun_(RunSlot::Install(&engine_)) {
    InstallExecDM(interp_.get());
    InstallSimMain(&engine_);
    for (int i = 0; i < 1000; ++i) {
      std::string name = "P";
      name += std::to_string(i);
      TObj* part = TObj::CreateChild(*root_, name, kindControl, 0);
      if (i % 10 != 0 || i / 10 >= handlers) continue;
      part->scriptData.script = "k = @keydown;";
      CompilePart(*part, false);
    }
    engine_.StartRun(root_.get());
  }
  ~KeyBoard() {
    engine_.StopRun(true, true);
    root_.reset();
    InstallSimMain(nullptr);
    RunSlot::Install(previousRun_);
    InstallExecDM(nullptr);
    ScriptReportSlot::Install(previousReports_);
    ScriptSlot::Install(previousScript_);
  }
  KeyBoard(const KeyBoard&) = delete;
  KeyBoard& operator=(const KeyBoard&) = delete;

  uint16_t KeyDown() {
    uint16_t key = 'A';
    engine_.KeyDown(*root_, key, 0);
    return key;
  }
  const TObj& Root() const { return *root_; }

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

void BM_KeyDown(benchmark::State& state) {
  const int handlers = state.range(0) != 0 ? 100 : 0;
  KeyBoard board(handlers);
  for (auto _ : state) benchmark::DoNotOptimize(board.KeyDown());
  if (TSimMainF::HasKeyHandlers(&board.Root()) != (handlers > 0)) state.SkipWithError("handlers not bound");
}
BENCHMARK(BM_KeyDown)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_HasKeyHandlers(benchmark::State& state) {
  KeyBoard board(0);
  for (auto _ : state) benchmark::DoNotOptimize(TSimMainF::HasKeyHandlers(&board.Root()));
}
BENCHMARK(BM_HasKeyHandlers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
