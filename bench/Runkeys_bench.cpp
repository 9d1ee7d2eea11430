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

#include <string>

#include "bench/Runboard.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "run/Simmain.h"
#include "script/Compiler.h"

namespace {

using namespace quillory;

class KeyBoard {
 public:
  explicit KeyBoard(int handlers) {
    for (int i = 0; i < 1000; ++i) {
      std::string name = "P";
      name += std::to_string(i);
      TObj* part = TObj::CreateChild(*run_.root, name, kindControl, 0);
      if (i % 10 != 0 || i / 10 >= handlers) continue;
      part->scriptData.script = "k = @keydown;";
      CompilePart(*part, false);
    }
    run_.engine.StartRun(run_.root.get());
  }

  uint16_t KeyDown() {
    uint16_t key = 'A';
    run_.engine.KeyDown(*run_.root, key, 0);
    return key;
  }
  const TObj& Root() const { return *run_.root; }

 private:
  RunEngineBoard run_;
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
