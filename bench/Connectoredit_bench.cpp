// Speed of one drag step in the connector editor's preview: a 600 x 400 part with 50 picture children of
// 80 x 60 (every fifth turned, every third translucent) and four connectors, the first selected; each
// step moves the mouse by one pixel, which moves the connector, redraws the 400 x 300 preview (fill,
// the tree through the zoom, the marks, the cross), rewrites the connector's row and position box and
// repaints the paint box. Goal: within 16 ms. Leaves out the window system (offscreen platform).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "bench/Testpictures.h"
#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "dialogs/Connectoreditf.h"
#include "parts/Imageobj.h"

namespace quillory {
namespace {

constexpr int kChildren = 50;

struct DragScene {
  DragScene() {
    InstallFileM(&cache);
    RegisterImageKinds();
    root = TObj::CreateRoot("Board", kindPicture);
    root->width = 1920;
    root->height = 1080;
    part = TObj::CreateChild(*root, "Machine", kindShell, 0);
    part->width = 600;
    part->height = 400;
    if (part->PageCount() == 0) part->InsertPage(0, "p", -1);
    for (int i = 0; i < kChildren; ++i) {
      TObj* pic = TObj::CreateChild(*part, "P", kindPicture, 0);
      pic->width = 80;
      pic->height = 60;
      static_cast<TImageObjData&>(*pic->kindData)
          .SetPageImage(0, Photo(80, 60, [](int32_t, int32_t) { return 255; }).get(), nullptr);
      Placement& k = pic->EnsurePlacement(0);
      k.x = -250 + (i % 10) * 55;
      k.y = 160 - (i / 10) * 80;
      k.angle = i % 5 == 0 ? 0.3 : 0;
      k.alpha = i % 3 == 0 ? 140 : 255;
    }
    part->GoToPagePos(nullptr, -1, 0);
    for (int i = 0; i < 4; ++i) {
      auto k = std::make_unique<TConnector>();
      k->owner = part;
      k->localX = -150 + i * 100;
      k->radius = 10;
      k->kind = static_cast<uint8_t>(i);
      part->connectors.push_back(std::move(k));
    }
    form.SetPart(part);
    form.show();
  }
  ~DragScene() {
    form.hide();
    root.reset();
    InstallFileM(nullptr);
  }
  TFileM cache{256 << 20};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  TConnectorEditF form;
};

void BM_ConnectorDragStep(benchmark::State& state) {
  DragScene scene;
  QWidget* paint = scene.form.findChild<QWidget*>("PaintBox");
  scene.form.PaintBoxMouseDown(200, 150);
  int step = 0;
  for (auto _ : state) {
    ++step;
    scene.form.PaintBoxMouseMove(200 + step % 2, 150);
    paint->repaint();
    benchmark::DoNotOptimize(scene.form.PreviewImage()->pixels());
  }
  scene.form.PaintBoxMouseUp();
  // The share of the preview the parts cover, to show that they were drawn.
  const TImg& image = *scene.form.PreviewImage();
  int64_t covered = 0;
  for (int32_t y = 0; y < image.height(); ++y)
    for (int32_t x = 0; x < image.width(); ++x) covered += image.Row(y)[x] != 0xFFFFFFFF;
  state.counters["covered"] = static_cast<double>(covered) / (int64_t{image.width()} * image.height());
}
BENCHMARK(BM_ConnectorDragStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
