// Speed of building a shape's picture: a 1000 x 1000 dashed arrow with two heads (stroke width 4,
// dash-dot), the whole build of TShapeObjData::Build (goal: under 20 ms).
//
// Each iteration pays for the canvas (about 2070 x 2070 pixels, cleared), the temporary figure with its
// pen, brush picture and elements, both renders (dashed line, then solid heads), the opaque-bounds
// search and the cut to the margin, and rewriting the part's text. Writing the picture into the stream
// and resizing the part (Rebuild's share) are left out. One thread.
#include <benchmark/benchmark.h>

#include <memory>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "parts/Figureobj.h"
#include "parts/Imageobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "parts/Shapeobj.h"

namespace quillory {
namespace {

// Builds the shape of `text` at `width` x `height` in each iteration.
void BuildShape(benchmark::State& state, const char* text, int32_t width, int32_t height) {
  TFileM cache{64 << 20};
  InstallFileM(&cache);
  RegisterImageKinds();
  RegisterPenKind();
  RegisterPaintKind();
  RegisterFigureKind();
  RegisterShapeKind();
  {
    auto root = TObj::CreateRoot("Board", kindControl);
    TObj* part = TObj::CreateChild(*root, "S", kindShape, 0);
    part->text = text;
    auto& data = static_cast<TShapeObjData&>(*part->kindData);
    for (auto _ : state) {
      std::unique_ptr<TImg> img = data.Build(width, height);
      benchmark::DoNotOptimize(img->pixels());
    }
  }
  InstallFileM(nullptr);
}

void BM_BuildDashedArrow1000(benchmark::State& state) { BuildShape(state, "ArrowTwo,2,0,4,-16777216,0", 1000, 1000); }
BENCHMARK(BM_BuildDashedArrow1000)->Unit(benchmark::kMillisecond);

// The kept fuzz input fuzz/corpus/shapetext/ellipse_dashed_width1000: a 128 x 128 dashed ellipse whose
// stroke is 1000 pixels wide, far wider than its arcs' radii (goal: under 30 ms). Each piece's box holds
// nearly the whole stroke; the pieces work out only the rows' stretches they can keep and skip pixels
// already opaque.
void BM_BuildDashedEllipseWidth1000(benchmark::State& state) {
  BuildShape(state, "Ellipse,3,0,1000,-16777216,0", 128, 128);
}
BENCHMARK(BM_BuildDashedEllipseWidth1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
