// Speed of figure drawing at 1920 x 1080, one thread:
// - a 500-segment polyline with a round 8-pixel pen plus a filled 200-gon, against QPainter drawing the
//   same two paths (QPainterPath, antialiased, the same pen with round caps and joins, the same solid
//   fill) into a premultiplied QImage (goal: at most 1.5x the QPainter side);
// - a page of 50 figures: lines, arcs, filled and stroked circles and brush-pen strokes (goal: under
//   15 ms).
// Our side goes through the whole part-tree render (display list, the figures' scratch images and their
// compositing onto the target); the QPainter side leaves out everything but its pixel work. Both clear
// their target first.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Mathutil.h"
#include "parts/Figureobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "render/Render.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080;

struct Point {
  double x, y;
};

// The polyline: a Lissajous figure of 501 points over most of the screen (segments of about 30 pixels).
std::vector<Point> Polyline() {
  std::vector<Point> points;
  for (int32_t k = 0; k <= 500; ++k) {
    const double t = 2 * kPi * k / 500;
    points.push_back({850 * std::sin(3 * t), 480 * std::sin(4 * t + 0.3)});
  }
  return points;
}

// The 200-gon of radius 300 around the centre.
std::vector<Point> Polygon() {
  std::vector<Point> points;
  for (int32_t k = 0; k < 200; ++k)
    points.push_back({300 * std::cos(2 * kPi * k / 200), 300 * std::sin(2 * kPi * k / 200)});
  return points;
}

class Board {
 public:
  Board() {
    InstallFileM(&cache_);
    RegisterFigureKind();
    RegisterPenKind();
    RegisterPaintKind();
    root = TObj::CreateRoot("Board", kindControl);
    root->width = kW;
    root->height = kH;
  }
  ~Board() {
    root.reset();
    InstallFileM(nullptr);
  }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // A figure of `points` at (x, y) on the board, made of `types` (line elements when empty).
  TObj* AddFigure(TObj& parent, double x, double y, const std::vector<Point>& points,
                  const std::vector<uint8_t>& types = {}) {
    TObj* fig = TObj::CreateChild(parent, "F", kindFigure, 0);
    fig->SetX(x);
    fig->SetY(y);
    auto& data = static_cast<TDrawObjData&>(*fig->kindData);
    for (size_t i = 0; i < points.size(); ++i)
      data.SetElement(static_cast<int32_t>(i), types.empty() ? uint8_t{feLine} : types[i], points[i].x,
                      points[i].y);
    data.FitSizeToBounds();
    return fig;
  }
  TObj* AddPen(TObj& fig, uint8_t type, int32_t width, int32_t height, uint32_t colour) {
    TObj* pen = TObj::CreateChild(fig, "Pen", kindPen, 0);
    pen->width = width;
    pen->height = height;
    pen->hidden = true;
    PenDataOf(pen)->type = type;
    PenDataOf(pen)->colour = colour;
    return pen;
  }
  void AddPaint(TObj& fig, uint32_t colour) {
    TObj* paint = TObj::CreateChild(fig, "Paint", kindPaint, 0);
    paint->hidden = true;
    PaintDataOf(paint)->colour = colour;
  }

  std::unique_ptr<TObj> root;

 private:
  TFileM cache_{64 << 20};
};

// Renders the board into a cleared 1920 x 1080 image, once per iteration.
void RenderLoop(benchmark::State& state, Board& board) {
  TImg target(kW, kH);
  for (auto _ : state) {
    target.Fill(0);
    DrawTreeToImage(*board.root, *board.root, target, 0, 1, 1);
    benchmark::DoNotOptimize(target.pixels());
  }
}

void BM_FigurePolylineAndPolygon(benchmark::State& state) {
  Board board;
  TObj* line = board.AddFigure(*board.root, 0, 0, Polyline());
  board.AddPen(*line, 0, 8, 8, 0x202020);
  TObj* gon = board.AddFigure(*board.root, 0, 0, Polygon());
  board.AddPaint(*gon, 0x3070C0);
  RenderLoop(state, board);
}
BENCHMARK(BM_FigurePolylineAndPolygon)->Unit(benchmark::kMillisecond);

void BM_QPainterPolylineAndPolygon(benchmark::State& state) {
  QPainterPath line, gon;
  const std::vector<Point> polyline = Polyline(), polygon = Polygon();
  line.moveTo(polyline[0].x, polyline[0].y);
  for (size_t i = 1; i < polyline.size(); ++i) line.lineTo(polyline[i].x, polyline[i].y);
  gon.moveTo(polygon[0].x, polygon[0].y);
  for (size_t i = 1; i < polygon.size(); ++i) gon.lineTo(polygon[i].x, polygon[i].y);
  gon.closeSubpath();
  gon.setFillRule(Qt::OddEvenFill);
  const QPen pen(QColor(0x20, 0x20, 0x20), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  QImage target(kW, kH, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(0);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kW / 2, kH / 2);
    // The figures lie in board order: the polyline first, the polygon over it.
    painter.strokePath(line, pen);
    painter.fillPath(gon, QColor(0x30, 0x70, 0xC0));
    painter.end();
    benchmark::DoNotOptimize(target.bits());
  }
}
BENCHMARK(BM_QPainterPolylineAndPolygon)->Unit(benchmark::kMillisecond);

// 50 figures spread over the page: 15 ten-segment lines with a 3-pixel pen, 15 arcs with a 5-pixel
// square pen, 10 circles filled and stroked, 10 strokes of a 12-pixel brush pen whose brush is a small
// filled figure inside the pen.
void BM_FigurePage(benchmark::State& state) {
  Board board;
  int32_t n = 0;
  const auto place = [&n](double& x, double& y) {
    x = -800 + (n % 10) * 175;
    y = 420 - (n / 10) * 210;
    ++n;
  };
  double x = 0, y = 0;
  for (int32_t i = 0; i < 15; ++i) {
    std::vector<Point> points;
    for (int32_t k = 0; k <= 10; ++k) points.push_back({-70 + 14.0 * k, (k % 2 ? 30.0 : -30.0) + i});
    place(x, y);
    board.AddPen(*board.AddFigure(*board.root, x, y, points), 0, 3, 3, 0x8000FF);
  }
  for (int32_t i = 0; i < 15; ++i) {
    place(x, y);
    TObj* arc = board.AddFigure(*board.root, x, y, {{-70, 40}, {0, -50 - 2.0 * i}, {70, 40}},
                                {feLine, feArc, feLine});
    board.AddPen(*arc, 1, 5, 5, 0x008040);
  }
  for (int32_t i = 0; i < 10; ++i) {
    place(x, y);
    const double r = 50 + 3 * i;
    TObj* circle = board.AddFigure(*board.root, x, y, {{-r, 0}, {r, 0}, {-r, 0}}, {feLine, feArc, feLine});
    board.AddPen(*circle, 0, 4, 4, 0x000000);
    board.AddPaint(*circle, 0xF0C020);
  }
  for (int32_t i = 0; i < 10; ++i) {
    place(x, y);
    TObj* stroke = board.AddFigure(*board.root, x, y, {{-70, 30}, {-20, -40}, {30, 35}, {75, -30}});
    TObj* pen = board.AddPen(*stroke, 2, 24, 12, 0xC02020);
    TObj* dab = board.AddFigure(*pen, 0, 0, {{-10, -5}, {10, -5}, {0, 5}});
    board.AddPaint(*dab, 0xC02020);
  }
  RenderLoop(state, board);
  state.counters["figures"] = n;
}
BENCHMARK(BM_FigurePage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
