// One 10 ms step of page playback (TSimMainF::AnimateRunningParts) on a board of 1000 playing parts, the
// playback share of the budget of 1 ms per step for 1000 playing parts and 100 every-step
// bindings. Left out: the value-change queue, the every-step bindings and the rest of the step loop, and
// the scripts that page events would run (no part has event bindings); the null services answer every
// notice.
#include <benchmark/benchmark.h>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "run/Simmain.h"
#include "shell/Services.h"

namespace quillory {
namespace {

void AddPages(TObj& part, int count) {
  while (part.PageCount() < count) part.InsertPage(part.PageCount(), "", -1);
}

// Each playing part has 3 pages of 1000 ms and two children placed on all of them, so that every step
// moves keyframed children.
void BM_AnimateRunningParts(benchmark::State& state) {
  ModeFlags().BoardRunning = true;
  auto root = TObj::CreateRoot("Board", kindControl);
  TSimMainF engine;
  engine.runningRoot = root.get();
  const auto count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    TObj* part = TObj::CreateChild(*root, "P" + std::to_string(i), kindControl, 0);
    AddPages(*part, 3);
    for (int c = 0; c < 2; ++c) {
      TObj* child = TObj::CreateChild(*part, "C" + std::to_string(c), kindControl, 0);
      child->PlaceOnAllPages();
      child->EnsurePlacement(1).x = 100;
    }
    part->anim.loopCount = 0;
    engine.StartPlay(*part, -1, 0, nullptr);
  }
  for (auto _ : state) engine.AnimateRunningParts();
  state.SetItemsProcessed(state.iterations() * count);
  root.reset();
  ModeFlags().BoardRunning = false;
}
BENCHMARK(BM_AnimateRunningParts)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
