// Speed of table parts.
//
// Cache draw: an unchanged 1920 x 1080 table part (opaque) drawn 1:1 from its raw cache "!2" into a
// board image of its size, against a memcpy of its pixels (goal: at most 4x). Both run on one core; the
// draw pays for checking the cache's size, reading the rows from the stream and compositing them; the
// memcpy copies between two buffers kept across iterations.
//
// Re-render: an 800 x 600 table part of 10 x 30 cells with texts, fills, grid lines and titles rendered
// and both streams written (goal: under 16 ms on one core). BM_TableRenderLayers is the layer pass alone
// and BM_TableKeptPictureEncode the "!1" encode alone (one JPEG encode at quality 100), which show the
// encode's share; the raw write of "!2" is the rest.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/Onecpu.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "tables/Tableobj.h"

namespace quillory {
namespace {

struct TablePart {
  TablePart(int32_t w, int32_t h, int32_t columns, int32_t rows) {
    InstallFileM(&cache);
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "T", kindTable, 0);
    part->width = w;
    part->height = h;
    table = std::make_unique<TTableObjData>(*part);
    table->colcount = columns;
    table->rowcount = rows;
    table->colwidths.assign(static_cast<size_t>(columns), 64);
    table->rowheights.assign(static_cast<size_t>(rows), 16);
    table->cells.clear();
    for (int32_t i = 0; i < columns * rows; ++i) table->cells.push_back(std::to_string(i * 37 % 1000) + ".5");
    table->settings.backtype = 1;
    table->marginleft = table->margintop = 10;
    TableLayer& layer = table->layers.at(0);
    layer.imgtype = 1;
    layer.colname = 1;
    layer.xtitle = "Measurements";
    layer.ytitle = "Samples";
    layer.yscalefmt = "0.0";
    table->RenderImage(nullptr);
  }
  ~TablePart() { InstallFileM(nullptr); }

  TFileM cache{256 << 20};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  std::unique_ptr<TTableObjData> table;
};

constexpr Affine kShift{1, 0, 0, 0, 1, 0};

void BM_TableCacheDraw(benchmark::State& state) {
  OneCpu pinned(true);
  TablePart t(1920, 1080, 4, 8);
  TImg target(1920, 1080);
  for (auto _ : state) {
    t.table->Draw(target, target.placeRect(), DrawTransform{kShift, kShift}, 255);
    benchmark::DoNotOptimize(target.pixels());
  }
  state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
}
BENCHMARK(BM_TableCacheDraw)->Unit(benchmark::kMillisecond);

void BM_MemcpyPixels(benchmark::State& state) {
  OneCpu pinned(true);
  std::vector<uint32_t> from(1920 * 1080, 0xFF808080), to(1920 * 1080);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
}
BENCHMARK(BM_MemcpyPixels)->Unit(benchmark::kMillisecond);

void BM_TableRerender(benchmark::State& state) {
  OneCpu pinned(true);
  TablePart t(800, 600, 10, 30);
  for (auto _ : state) {
    t.table->imagedirty = 1;
    t.table->RenderImage(nullptr);
  }
}
BENCHMARK(BM_TableRerender)->Unit(benchmark::kMillisecond);

void BM_TableRenderLayers(benchmark::State& state) {
  OneCpu pinned(true);
  TablePart t(800, 600, 10, 30);
  TImg image(800, 600);
  for (auto _ : state) {
    image.Fill(0);
    t.table->RenderLayers(image);
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_TableRenderLayers)->Unit(benchmark::kMillisecond);

void BM_TableKeptPictureEncode(benchmark::State& state) {
  OneCpu pinned(true);
  TablePart t(800, 600, 10, 30);
  TImg image(800, 600);
  t.table->RenderLayers(image);
  TVFile kept(t.root->container.get(), "kept");
  for (auto _ : state) image.SaveToStream(&kept, 100);
}
BENCHMARK(BM_TableKeptPictureEncode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
