// Speed of drawing a tool part: a 4000 x 3000 tool turned 30 degrees about the centre of a 1920 x 1080
// view, against TImg::DrawAffine alone drawing the region of the picture that the view shows (goal: at
// most 1.2x).
//
// Both sides draw with the same affine draw, clip and sampling into the same target, with the same
// threads (all CPUs, or the process pinned to one); the tool's side also pays for finding the source box
// and the columns each row samples. Its rows are read out of the raw picture stream in the document
// container (through the file page cache) into the draw's kept scratch picture on the first iteration
// only: the draw keeps them while the stream's bytes are unchanged, as the baseline keeps its region, read
// once outside the timing. Two benchmarks leave that out:
// - BM_ToolPartPictureChanged writes one pixel of the picture (outside the timing) before every draw, so
//   each draw reads all its rows again;
// - BM_ToolPartTurning draws a turn from 30 to 59.5 degrees in 60 draws of half a degree, each turn
//   starting on a picture just written (as above): its first draw reads all its rows, the others the
//   columns their view adds. Its baseline, BM_DrawAffineTurning, draws the same turns by DrawAffine from
//   the whole picture in memory (an affine draw costs more at some angles than at others).
// The target is not cleared between iterations on any side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/Onecpu.h"
#include "bench/Testpictures.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "parts/Toolobj.h"

namespace quillory {
namespace {

constexpr int32_t kW = 4000, kH = 3000, kViewW = 1920, kViewH = 1080;

struct TurnedTool {
  TurnedTool() {
    InstallFileM(&cache);
    RegisterToolKind();
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "T", kindTool, 0);
    part->width = kW;
    part->height = kH;
    TVFile picture(root->container.get(), part->GetFullPath() + "!0");
    Photo(kW, kH, [](int32_t, int32_t) { return 255; })->SaveRegion(&picture, false);
    data().ReopenStreams();
    // The part's centre at the view's centre, turned 30 degrees counter-clockwise.
    const double a = std::acos(-1.0) / 6, c = std::cos(a), s = std::sin(a);
    transform.toTarget = {c, s, 0, -s, c, 0};
    transform.toLocal = InverseOf(transform.toTarget);
  }
  ~TurnedTool() { InstallFileM(nullptr); }
  TToolObjData& data() { return static_cast<TToolObjData&>(*part->kindData); }

  TFileM cache{256 << 20};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  DrawTransform transform;
  TImg target{kViewW, kViewH};
};

// Argument: 1 for the whole process on one CPU, 0 for every CPU it may use (the affine draw splits its
// rows over worker threads on both sides).
void BM_ToolPartTurned30(benchmark::State& state) {
  const OneCpu pinned(state.range(0) != 0);
  TurnedTool tool;
  for (auto _ : state) {
    tool.data().Draw(tool.target, tool.target.placeRect(), tool.transform, 255);
    benchmark::DoNotOptimize(tool.target.pixels());
  }
}
BENCHMARK(BM_ToolPartTurned30)->Arg(0)->Arg(1)->ArgName("oneCpu")->Unit(benchmark::kMillisecond);

// Writes the picture's first pixel again, outside the timing: the stream's bytes are then new to the draw.
void TouchPicture(benchmark::State& state, TurnedTool& tool) {
  state.PauseTiming();
  TVFile picture(tool.root->container.get(), tool.part->GetFullPath() + "!0");
  uint32_t pixel = 0;
  picture.Read(&pixel, 4);
  picture.Seek(0).Write(&pixel, 4);
  state.ResumeTiming();
}

DrawTransform TurnedBy(double degrees) {
  const double a = degrees * std::acos(-1.0) / 180, c = std::cos(a), s = std::sin(a);
  DrawTransform t;
  t.toTarget = {c, s, 0, -s, c, 0};
  t.toLocal = InverseOf(t.toTarget);
  return t;
}

// The turn both turning benchmarks draw: 30 degrees and on by half a degree at each of kTurnSteps draws.
constexpr int64_t kTurnSteps = 60;
std::vector<DrawTransform> Turns() {
  std::vector<DrawTransform> turns;
  for (int64_t i = 0; i < kTurnSteps; ++i) turns.push_back(TurnedBy(30 + 0.5 * static_cast<double>(i)));
  return turns;
}

void BM_ToolPartPictureChanged(benchmark::State& state) {
  const OneCpu pinned(state.range(0) != 0);
  TurnedTool tool;
  for (auto _ : state) {
    TouchPicture(state, tool);
    tool.data().Draw(tool.target, tool.target.placeRect(), tool.transform, 255);
    benchmark::DoNotOptimize(tool.target.pixels());
  }
}
BENCHMARK(BM_ToolPartPictureChanged)->Arg(0)->Arg(1)->ArgName("oneCpu")->Unit(benchmark::kMillisecond);

void BM_ToolPartTurning(benchmark::State& state) {
  const OneCpu pinned(state.range(0) != 0);
  TurnedTool tool;
  const std::vector<DrawTransform> turns = Turns();
  int64_t n = 0;
  for (auto _ : state) {
    if (n % kTurnSteps == 0) TouchPicture(state, tool);
    tool.data().Draw(tool.target, tool.target.placeRect(), turns[static_cast<size_t>(n++ % kTurnSteps)], 255);
    benchmark::DoNotOptimize(tool.target.pixels());
  }
}
BENCHMARK(BM_ToolPartTurning)->Arg(0)->Arg(1)->ArgName("oneCpu")->Unit(benchmark::kMillisecond);

void BM_DrawAffineTurning(benchmark::State& state) {
  const OneCpu pinned(state.range(0) != 0);
  TurnedTool tool;
  const std::vector<DrawTransform> turns = Turns();
  TVFile picture(tool.root->container.get(), tool.part->GetFullPath() + "!0");
  const TRect whole{0, 0, kW, kH};
  const std::unique_ptr<TImg> source = TImg::CreateFromStreamRegion(&picture, whole, whole);
  int64_t n = 0;
  for (auto _ : state) {
    const Affine& m = turns[static_cast<size_t>(n++ % kTurnSteps)].toLocal;
    const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    source->DrawAffine(tool.target, tool.target.placeRect(), matrix, 255, kW * 0.5, kH * 0.5);
    benchmark::DoNotOptimize(tool.target.pixels());
  }
}
BENCHMARK(BM_DrawAffineTurning)->Arg(0)->Arg(1)->ArgName("oneCpu")->Unit(benchmark::kMillisecond);

// The same source box the tool reads (the view's corners mapped into the picture, widened by the
// draw's margins), drawn by DrawAffine from memory.
void BM_DrawAffineVisibleRegion(benchmark::State& state) {
  const OneCpu pinned(state.range(0) != 0);
  TurnedTool tool;
  const TRect view = tool.target.placeRect();
  const Affine& m = tool.transform.toLocal;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto& [px, py] : {std::pair{view.left, view.top},
                               {view.right, view.top},
                               {view.left, view.bottom},
                               {view.right, view.bottom}}) {
    x0 = std::min(x0, m.X(px, py) + kW / 2.0), x1 = std::max(x1, m.X(px, py) + kW / 2.0);
    y0 = std::min(y0, m.Y(px, py) + kH / 2.0), y1 = std::max(y1, m.Y(px, py) + kH / 2.0);
  }
  const TRect src = Intersect({int32_t(std::floor(x0)) - 1, int32_t(std::floor(y0)) - 1,
                               int32_t(std::ceil(x1)) + 2, int32_t(std::ceil(y1)) + 2},
                              {0, 0, kW, kH});
  TVFile picture(tool.root->container.get(), tool.part->GetFullPath() + "!0");
  const std::unique_ptr<TImg> region = TImg::CreateFromStreamRegion(&picture, {0, 0, kW, kH}, src);
  const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  for (auto _ : state) {
    region->DrawAffine(tool.target, view, matrix, 255, kW * 0.5, kH * 0.5);
    benchmark::DoNotOptimize(tool.target.pixels());
  }
}
BENCHMARK(BM_DrawAffineVisibleRegion)->Arg(0)->Arg(1)->ArgName("oneCpu")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
