// Card sets (run/Carddata.cpp): a release ("move0,0" and the slot refresh that follows) on a page of 100
// answer cards and 100 slots, goal under 2 ms; one run step of 50 moving, wobbling cards, goal under
// 0.2 ms. Left out: the tick and the rest of the step loop, and the scripts that position commits would
// run (no part has bindings); the null services answer every notice.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "run/Carddata.h"
#include "run/Simmain.h"
#include "shell/Services.h"

namespace quillory {
namespace {

// "<prefix><i>", built by appending (GCC 12 warns falsely about the concatenating form).
std::string Named(const char* prefix, int i) {
  std::string name(prefix);
  name += std::to_string(i);
  return name;
}

// A running board whose group part holds `count` slots in a row and as many answer cards below them;
// the home layout is recorded.
struct CardPage {
  explicit CardPage(int count) {
    ModeFlags().BoardRunning = true;
    engine.runningRoot = root.get();
    group->width = group->height = 4000;
    for (int i = 0; i < count; ++i) {
      const std::string id = Named("S", i);
      TObj& slot = Part(id, 40.0 * i, 0);
      slot.text = id;
      slot.InsertPage(1, "", -1);
      Part(Named("C", i), 40.0 * i, -200).text = Named("BoxAnser_S", i);
    }
    engine.CardCommand(*group, "show", nullptr);
    engine.AnimateCardSets();
    set = engine.cardSets.front().get();
  }
  ~CardPage() {
    root.reset();
    ModeFlags().BoardRunning = false;
  }
  TObj& Part(const std::string& name, double x, double y) {
    TObj& part = *TObj::CreateChild(*group, name, kindControl, -1);
    part.width = part.height = 30;
    part.x = x;
    part.y = y;
    return part;
  }
  TObj& Card(int i) { return *group->FindChild(Named("C", i)); }

  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
  TObj* group = TObj::CreateChild(*root, "G", kindControl, -1);
  TSimMainF engine;
  TCardData* set = nullptr;
};

// Half the cards lie a little off their own slots, half over a neighbour's: every card gets a move, onto
// its slot or home. The move list is emptied in the loop so that each release finds the same page.
void BM_Release(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  CardPage page(count);
  for (int i = 0; i < count; ++i) {
    TObj& card = page.Card(i);
    card.x = 40.0 * (i % 2 == 0 ? i : (i + 1) % count) + 3;
    card.y = 2;
  }
  for (auto _ : state) {
    page.set->MoveList.clear();
    page.engine.SendCardMove(page.Card(0));
    benchmark::DoNotOptimize(page.set->MoveList.size());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Release)->Arg(100)->Unit(benchmark::kMicrosecond);

// Every card moves with the wobble on; the progress is put back in the loop so that no move ends.
void BM_WobbleStep(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  CardPage page(count);
  for (int i = 0; i < count; ++i) page.Card(i).x = 40.0 * i + 5;
  page.engine.CardCommand(*page.group, "anser", nullptr);
  for (CardMove& m : page.set->MoveList) m.progress = CardMove::kWobble | 50;
  for (auto _ : state) {
    for (CardMove& m : page.set->MoveList) m.progress = CardMove::kWobble | 50;
    benchmark::DoNotOptimize(page.set->AnimateStep());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WobbleStep)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
