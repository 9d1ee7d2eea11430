// Speed of the pie chart: a table part of 1000 x 1000 showing one column of 999 numbers as a pie, each
// row a slice in its own colour, with slice edges and the ring outline (goal: under 50 ms on one core).
// BM_PieLayerPass is the layer pass alone: the background, the wall, reading the cells, filling the
// ring, drawing 999 edges and the outline; writing the cached pictures is left out. The picture it makes
// is the one the golden tests of the pie check at small sizes: the same code, no faster second path.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "tables/Tableobj.h"

namespace quillory {
namespace {

constexpr int32_t kSize = 1000, kRows = 999;

struct PiePart {
  PiePart() {
    InstallFileM(&cache);
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "T", kindTable, 0);
    part->width = part->height = kSize;
    table = std::make_unique<TTableObjData>(*part);
    table->colcount = 1;
    table->rowcount = kRows;
    table->colwidths.assign(1, 64);
    table->rowheights.assign(kRows, 16);
    table->cells.clear();
    for (int32_t k = 0; k < kRows; ++k) table->cells.push_back(std::to_string(1.5 + std::sin(k * 0.1)));
    table->settings.backtype = 1;
    TableLayer& layer = table->layers.at(0);
    table->SetDispType(layer, dtPieChart);
    layer.changecolor1 = 1;
    layer.linetype = 1;
    layer.linewidth = 1;
  }
  ~PiePart() { InstallFileM(nullptr); }

  TFileM cache{256 << 20};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  std::unique_ptr<TTableObjData> table;
};

void BM_PieLayerPass(benchmark::State& state) {
  OneCpu pinned(true);
  PiePart pie;
  TImg image(kSize, kSize);
  for (auto _ : state) {
    pie.table->RenderLayers(image);
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_PieLayerPass)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
