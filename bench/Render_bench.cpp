// Speed of rendering a 1920 x 1080 board at a fractional page position: 200 picture parts of 160 x 120
// (a third turned, a third translucent) in 20 groups, each picture keyed on two pages of its group and
// each group on two pages of the board, rendered at page position 0.5 (goal: at most 1.5x the QPainter
// side).
//
// The QPainter side draws the same pictures (premultiplied copies, its fast format) with the transforms
// and opacities the render computed, with SmoothPixmapTransform, into a premultiplied QImage. It leaves
// out everything but the pixel work: building the display list, interpolating and restoring the
// keyframes, the box tests and reading the page streams. Both sides clear their target first and run on
// one thread (each clip is far below the size the affine draw shares among threads).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "render/Render.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080, kPicW = 160, kPicH = 120;
constexpr int kGroups = 20, kPerGroup = 10;

// Sets the child's keyframe on `page` of its parent, made when missing.
void Key(TObj& c, int32_t page, double x, double y, double angle, int16_t alpha) {
  Placement* k = &c.EnsurePlacement(page);
  k->x = x;
  k->y = y;
  k->angle = angle;
  k->alpha = alpha;
}

struct Board {
  Board() {
    InstallFileM(&cache);
    RegisterImageKinds();
    root = TObj::CreateRoot("Board", kindControl);
    root->width = kW;
    root->height = kH;
    while (root->PageCount() < 2) root->InsertPage(root->PageCount(), "p", -1);
    int n = 0;
    for (int g = 0; g < kGroups; ++g) {
      TObj* group = TObj::CreateChild(*root, "G", kindShell, 0);
      group->width = 400;
      group->height = 300;
      while (group->PageCount() < 2) group->InsertPage(group->PageCount(), "p", -1);
      const double gx = -800 + (g % 5) * 400, gy = 400 - (g / 5) * 270;
      Key(*group, 0, gx, gy, 0, 255);
      Key(*group, 1, gx + 20, gy - 10, 0, 255);
      for (int i = 0; i < kPerGroup; ++i, ++n) {
        TObj* pic = TObj::CreateChild(*group, "P", kindPicture, 0);
        pic->width = kPicW;
        pic->height = kPicH;
        static_cast<TImageObjData&>(*pic->kindData)
            .SetPageImage(0, Photo(kPicW, kPicH, [](int32_t, int32_t) { return 255; }).get(), nullptr);
        const double angle = n % 3 == 0 ? 0.4 : 0;
        const int16_t alpha = n % 3 == 1 ? 140 : 255;
        const double x = -120 + (i % 5) * 60, y = 60 - (i / 5) * 120;
        Key(*pic, 0, x, y, angle, alpha);
        Key(*pic, 1, x + 10, y + 5, angle + 0.1, alpha);
      }
    }
  }
  ~Board() {
    root.reset();
    InstallFileM(nullptr);
  }
  TFileM cache{256 << 20};
  std::unique_ptr<TObj> root;
};

void BM_RenderBoard(benchmark::State& state) {
  Board board;
  TImg target(kW, kH);
  for (auto _ : state) {
    target.Fill(0);
    DrawTreeToImage(*board.root, *board.root, target, 0.5, 1, 1);
    benchmark::DoNotOptimize(target.pixels());
  }
}
BENCHMARK(BM_RenderBoard)->Unit(benchmark::kMillisecond);

void BM_QPainterSamePictures(benchmark::State& state) {
  Board board;
  struct Drawn {
    QImage picture;
    QTransform transform;
    double opacity;
  };
  std::vector<Drawn> drawn;
  {
    std::vector<DisplayItem> list;
    BuildDisplayList(*board.root, *board.root, 0.5, 1, 1, list);
    for (const DisplayItem& item : list) {
      if (item.part->kind != kindPicture) continue;
      auto page = std::make_unique<TImg>(kPicW, kPicH);
      const DrawTransform identity{{1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 1, 0}};
      static_cast<TImageObjData&>(*item.part->kindData).Draw(*page, page->placeRect(), identity, 255);
      QImage q(kPicW, kPicH, QImage::Format_ARGB32);
      page->AssignToBitmap(q);
      const Affine& m = item.transform.toTarget;
      drawn.push_back({q.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                       QTransform(m.a, m.d, m.b, m.e, m.c + kW / 2, m.f + kH / 2),
                       item.part->GetEffectiveAlpha(board.root.get()) / 255.0});
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) RestoreDisplayItem(*it);
  }
  QImage target(kW, kH, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(0);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Drawn& d : drawn) {
      painter.setTransform(d.transform);
      painter.setOpacity(d.opacity);
      painter.drawImage(QPointF(-kPicW / 2, -kPicH / 2), d.picture);
    }
    painter.end();
    benchmark::DoNotOptimize(target.bits());
  }
  state.counters["pictures"] = static_cast<double>(drawn.size());
}
BENCHMARK(BM_QPainterSamePictures)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
