// The part tree with the recording services installed.
// - Applying a page position to a board of 1000 parts with two keyframes each, one step of a running
//   animation per iteration. Goal: under 0.5 ms per step (5% of the 10 ms step budget).
// - Creating n parts that all want the same name under one parent (Part, Part1 .. Part9999, Part10001
//   ..), as pasting or drawing many parts of one kind does; the parts have no kind data, so this times
//   naming, sorting and placing alone. Goal: the time per part grows no faster than log n.
#include <benchmark/benchmark.h>

#include "board/Obj.h"
#include "tests/fakes/RecordingServices.h"

namespace {

using quillory::TObj;

std::unique_ptr<TObj> BoardWithKeyframes(int parts) {
  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  root->InsertPage(1, "", -1);
  for (int i = 0; i < parts; ++i) {
    TObj* child = TObj::CreateChild(*root, "Part", quillory::kindControl, 0);
    child->PlaceOnAllPages();
    quillory::Placement& next = *child->GetPlacement(1);
    next.x = i;
    next.y = -i;
    next.alpha = 0;
    next.scaleX = 2;
    next.angle = 1;
  }
  return root;
}

void BM_ApplyPagePosStep(benchmark::State& state) {
  quillory::testing::RecordingServices services;
  auto root = BoardWithKeyframes(1000);
  int step = 0;
  for (auto _ : state) {
    // 1000 page positions between page 0 and page 1 and back, as an animation steps through them.
    root->SetPagePos((step % 1000) / 1000.0 + (step / 1000 % 2) * 0.0005);
    ++step;
    if (services.log.calls.size() > 100000) {
      state.PauseTiming();
      services.log.Clear();
      state.ResumeTiming();
    }
  }
  state.counters["parts"] = 1000;
}
BENCHMARK(BM_ApplyPagePosStep)->Unit(benchmark::kMicrosecond);

void BM_CreateParts(benchmark::State& state) {
  quillory::testing::RecordingServices services;
  const auto count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto root = TObj::CreateRoot("Board", quillory::kindControl);
    for (int i = 0; i < count; ++i) TObj::CreateChild(*root, "Part", quillory::kindControl, -1);
    benchmark::DoNotOptimize(root->children.back().get());
    state.PauseTiming();
    root.reset();
    services.log.Clear();
    state.ResumeTiming();
  }
  state.counters["parts"] = count;
  state.counters["per part"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreateParts)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
