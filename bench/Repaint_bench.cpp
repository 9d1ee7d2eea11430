// Repainting the two areas of a moved picture on a 1920 x 1080 board window holding 1000 other parts
// (goal: at most 2x the QPainter side), single-threaded.
//
// The board: 1000 pictures of 32 x 32 in two bands at the top and the bottom, and one opaque 200 x 200
// picture in the empty middle band that moved from x = -400 to x = 400. BM_RepaintTwoAreas repaints its
// old and its new place with the board window's area repaint: the fill, the walk over all 1001 display
// items with their box tests, the picture's draw and the hand-over to the whiteboard engine, which copies
// each area into its board image. Left out: the tree walk and the merge of the dirty rectangles (their own
// benchmark) and the engine's composition of ink and tool bar over the board image (the present step).
//
// BM_QPainterTwoAreas fills the same two areas (grown by one pixel, as the repaint grows them) of a
// board-sized premultiplied QImage and draws the same picture (a premultiplied copy, QPainter's fast
// format) into each, one after the other.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>
#include <vector>

#include "bench/Programmain.h"
#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "render/Render.h"
#include "shell/Mainforrun.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int32_t kBoardW = 1920, kBoardH = 1080, kSmall = 32, kMoved = 200;
constexpr double kOldX = -400, kNewX = 400;

TObj& AddPicture(TObj& root, int32_t side, double x, double y) {
  TObj* pic = TObj::CreateChild(root, "P", kindPicture, 0);
  pic->width = side;
  pic->height = side;
  static_cast<TImageObjData&>(*pic->kindData)
      .SetPageImage(0, Photo(side, side, [](int32_t, int32_t) { return 255; }).get(), nullptr);
  Placement& key = pic->EnsurePlacement(0);
  key.x = pic->x = x;
  key.y = pic->y = y;
  return *pic;
}

// The client rectangle of a kMoved picture centred at board x (y 0), at scale 1.
TRect MovedArea(double x) {
  const auto left = static_cast<int32_t>(x) + kBoardW / 2 - kMoved / 2;
  return {left, kBoardH / 2 - kMoved / 2, left + kMoved, kBoardH / 2 + kMoved / 2};
}

void BM_RepaintTwoAreas(benchmark::State& state) {
  TMainForRunF window;
  TObj* root = window.SetRootDocument(TObj::CreateRoot("Board", kindControl));
  root->width = kBoardW;
  root->height = kBoardH;
  for (int32_t band : {-1, 1})
    for (int32_t row = 0; row < 10; ++row)
      for (int32_t column = 0; column < 50; ++column)
        AddPicture(*root, kSmall, -931 + column * 38, band * (180 + row * 36));
  AddPicture(*root, kMoved, kNewX, 0);
  ExeDM()->StartBoard(root);
  window.PaintState = 0;
  {
    window.resize(kBoardW, kBoardH);
    window.show();
    // The idle pump runs events only while the board window is active: the update pass (and with it the
    // engine's present) must not run inside the timing.
    QWidget front;
    front.show();
    front.activateWindow();
    QApplication::processEvents();
    if (QApplication::activeWindow() == &window) state.SkipWithError("the board window is active");
    const BoardViewTransform& view = ViewTransform();
    std::vector<DisplayItem> items;
    BuildDisplayList(*root, *root, -1, view.scaleX, view.scaleY, items);
    for (DisplayItem& item : items) {
      window.Redraw().displayList.push_back(
          std::make_unique<BoardDisplayItem>(BoardDisplayItem{item.part, item.box, item.transform}));
      RestoreDisplayItem(item);
    }
    if (window.Redraw().displayList.size() != 1002) state.SkipWithError("the board is not listed");
    const TRect oldArea = MovedArea(kOldX), newArea = MovedArea(kNewX);
    for (auto _ : state) {
      window.RepaintRect(oldArea.left, oldArea.top, oldArea.right, oldArea.bottom);
      window.RepaintRect(newArea.left, newArea.top, newArea.right, newArea.bottom);
      benchmark::DoNotOptimize(ExeDM()->Board->pixels());
    }
  }
  ExeDM()->StartBoard(nullptr);
}
BENCHMARK(BM_RepaintTwoAreas)->Unit(benchmark::kMicrosecond);

void BM_QPainterTwoAreas(benchmark::State& state) {
  const auto photo = Photo(kMoved, kMoved, [](int32_t, int32_t) { return 255; });
  const QImage picture =
      QImage(reinterpret_cast<const uchar*>(photo->pixels()), kMoved, kMoved, QImage::Format_ARGB32)
          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage board(kBoardW, kBoardH, QImage::Format_ARGB32_Premultiplied);
  board.fill(Qt::white);
  for (auto _ : state) {
    QPainter painter(&board);
    for (double x : {kOldX, kNewX}) {
      const TRect area = MovedArea(x);
      painter.fillRect(area.left - 1, area.top - 1, area.Width() + 2, area.Height() + 2, Qt::white);
      painter.drawImage(area.left, area.top, picture);
    }
    painter.end();
    benchmark::DoNotOptimize(board.bits());
  }
}
BENCHMARK(BM_QPainterTwoAreas)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillory

QUILLORY_PROGRAM_BENCHMARK_MAIN()
