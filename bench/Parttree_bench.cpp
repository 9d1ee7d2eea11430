// Applying a page position to a board of 1000 parts with two keyframes each, one step of a running
// animation per iteration, with the recording services installed. Goal: under 0.5 ms per step (5% of
// the 10 ms step budget).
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

}  // namespace

BENCHMARK_MAIN();
