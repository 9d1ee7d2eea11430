// A fill-in page (TActionPage::FillIn) made from 20 hiding parts on a 1920 x 1080 page whose background
// is a full-page picture: goal under 1 s. Each iteration builds the page afresh outside the timing.
// Left out: the captions' text measuring (no text drawing is registered, captions keep their default
// size), the table settings of the buttons and the edit hub's notices (null services), the whiteboard's
// ink (the board has none) and the undo journal.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "parts/Textobj.h"
#include "run/Actionpage.h"
#include "script/Exec.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080;

TObj& Picture(TObj& parent, const std::string& name, int32_t w, int32_t h, uint32_t colour, bool hiding) {
  TObj& part = *TObj::CreateChild(parent, name, kindPicture, -1);
  part.width = w;
  part.height = h;
  TImg image(w, h);
  image.Fill(colour);
  KindTable(kindPicture).SetPageImage(*part.kindData, 0, image, nullptr);
  if (hiding) {
    part.InsertPage(1, "", -1);
    part.anim.autoZeroPage = 1;
    part.anim.mouseModes = 1;
  }
  return part;
}

std::unique_ptr<TObj> LessonBoard() {
  auto root = TObj::CreateRoot("Board", kindControl);
  root->width = kW;
  root->height = kH;
  Picture(*root, "Back", kW, kH, 0xFFF0F0F0, false);
  for (int i = 0; i < 20; ++i) {
    TObj& cover = Picture(*root, "Hide" + std::to_string(i), 160, 60, 0xFFFF0000, true);
    cover.SetX(-800 + (i % 5) * 400);
    cover.SetY(-400 + (i / 5) * 200);
  }
  return root;
}

void BM_FillInFromTwentyHidingParts(benchmark::State& state) {
  TExecDM interp;
  InstallExecDM(&interp);
  TKRExeDM engine;
  int64_t cards = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto root = LessonBoard();
    engine.Container = root.get();
    state.ResumeTiming();
    TActionPage(engine).FillIn(1, {});
    state.PauseTiming();
    cards = 0;
    for (const auto& child : root->children) cards += child->name.rfind("Image", 0) == 0 ? 1 : 0;
    engine.Container = nullptr;
    root.reset();
    state.ResumeTiming();
  }
  // The answer cards the last page got: 20 when the work was done.
  state.counters["cards"] = static_cast<double>(cards);
  InstallExecDM(nullptr);
}
BENCHMARK(BM_FillInFromTwentyHidingParts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  quillory::RegisterImageKinds();
  quillory::RegisterTextKind();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
