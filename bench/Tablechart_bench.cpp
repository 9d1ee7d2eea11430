// Speed of the chart displays.
//
// Line chart: a table part of 800 x 600 showing one column of 10,000 numbers as a line chart of width 2
// with axes, labels and titles. BM_LineChartLayerPass is the layer pass alone (goal: under 10 ms on one
// core); BM_QPainterPolyline beside it draws an antialiased polyline of width 2 through 10,000 points of
// the same shape into a cleared 800 x 600 QImage with QPainter, also on one core. The chart's side also
// pays for the background, the wall, reading and checking the cells, the scales, the lattice and the
// label texts; the QPainter side draws the line alone. BM_LineChartRerender is the full re-render: the
// layer pass plus writing both cached pictures (one JPEG encode of "!1").
//
// Time chart at its limits: a 200 x 200 part with 10,000 rows alternating two texts, so 10,000 boxes
// fall on about 150 pixel columns, outlined at the widest line (255) with round dots; the layer pass
// alone, on one core. BM_TimeChartRotatedLabels: the same chart with 50 rows of long texts at font size
// 200, whose turned labels reach far outside the picture. BM_TimeChartHugeLaneLabels: lane labels of many
// different characters at font sizes 20, 400 and 3000 on a 600 x 400 part (goal: the largest no slower
// than the middle one).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "tables/Tableobj.h"

namespace quillory {
namespace {

constexpr int32_t kWidth = 800, kHeight = 600, kPoints = 10000;

double Sample(int32_t k) { return 100 * std::sin(k * 0.01) + 20 * std::sin(k * 0.37); }

struct LineChartPart {
  LineChartPart() {
    InstallFileM(&cache);
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "T", kindTable, 0);
    part->width = kWidth;
    part->height = kHeight;
    table = std::make_unique<TTableObjData>(*part);
    table->colcount = 1;
    table->rowcount = kPoints;
    table->colwidths.assign(1, 64);
    table->rowheights.assign(kPoints, 16);
    table->cells.clear();
    for (int32_t k = 0; k < kPoints; ++k) table->cells.push_back(std::to_string(Sample(k)));
    table->settings.backtype = 1;
    table->marginleft = table->marginbottom = 20;
    TableLayer& layer = table->layers.at(0);
    table->SetDispType(layer, dtLineChart);
    layer.linetype = 1;
    layer.linewidth = 2;
    layer.imgtype = 0;
    layer.xtitle = "Sample";
    layer.ytitle = "Value";
  }
  ~LineChartPart() { InstallFileM(nullptr); }

  TFileM cache{256 << 20};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  std::unique_ptr<TTableObjData> table;
};

void BM_LineChartLayerPass(benchmark::State& state) {
  OneCpu pinned(true);
  LineChartPart chart;
  TImg image(kWidth, kHeight);
  for (auto _ : state) {
    chart.table->RenderLayers(image);
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_LineChartLayerPass)->Unit(benchmark::kMillisecond);

void BM_QPainterPolyline(benchmark::State& state) {
  OneCpu pinned(true);
  std::vector<QPointF> points;
  for (int32_t k = 0; k < kPoints; ++k)
    points.emplace_back(80 + 700.0 * k / (kPoints - 1), 280 - 2 * Sample(k));
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  for (auto _ : state) {
    image.fill(0xFFFFFFFF);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.drawPolyline(points.data(), static_cast<int>(points.size()));
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_QPainterPolyline)->Unit(benchmark::kMillisecond);

void BM_LineChartRerender(benchmark::State& state) {
  OneCpu pinned(true);
  LineChartPart chart;
  TImg image(kWidth, kHeight);
  for (auto _ : state) {
    chart.table->RenderImage(&image);
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_LineChartRerender)->Unit(benchmark::kMillisecond);

struct TimeChartPart {
  TimeChartPart(int32_t rows, const std::string& text, float fontsize, uint8_t linewidth) {
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "T", kindTable, 0);
    part->width = part->height = 200;
    table = std::make_unique<TTableObjData>(*part);
    table->colcount = 2;
    table->rowcount = rows;
    table->colwidths.assign(2, 64);
    table->rowheights.assign(static_cast<size_t>(rows), 16);
    table->cells.clear();
    for (int32_t k = 0; k < rows; ++k) table->cells.push_back(text + std::to_string(k));
    for (int32_t k = 0; k < rows; ++k) table->cells.push_back(k % 2 ? "A" : "B");
    table->settings.backtype = 1;
    table->settings.fontsize = fontsize;
    TableLayer& layer = table->layers.at(0);
    table->SetDispType(layer, dtTimeChart);
    layer.cols = 1;
    layer.colname = 1;
    layer.linetype = 1;
    layer.linewidth = linewidth;
    layer.imgtype = 1;
  }

  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  std::unique_ptr<TTableObjData> table;
};

void BM_TimeChartAtLimits(benchmark::State& state) {
  OneCpu pinned(true);
  TimeChartPart chart(10000, "", 9, 255);
  TImg image(200, 200);
  for (auto _ : state) {
    chart.table->RenderLayers(image);
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_TimeChartAtLimits)->Unit(benchmark::kMillisecond);

void BM_TimeChartRotatedLabels(benchmark::State& state) {
  OneCpu pinned(true);
  TimeChartPart chart(50, std::string(200, 'W'), 200, 1);
  TImg image(200, 200);
  for (auto _ : state) {
    chart.table->RenderLayers(image);
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_TimeChartRotatedLabels)->Unit(benchmark::kMillisecond);

// Lane labels far too large for the picture: 20 lanes named by texts of 12 different characters each, at
// the font size given, on a 600 x 400 part.
void BM_TimeChartHugeLaneLabels(benchmark::State& state) {
  OneCpu pinned(true);
  constexpr int32_t kLanes = 20, kCharacters = 12;
  TimeChartPart chart(1, "", static_cast<float>(state.range(0)), 1);
  TTableObjData& table = *chart.table;
  chart.part->width = 600;
  chart.part->height = 400;
  table.colcount = kLanes;
  table.colwidths.assign(kLanes, 64);
  table.cells.clear();
  for (int32_t lane = 0; lane < kLanes; ++lane) {
    std::string name;
    for (int32_t i = 0; i < kCharacters; ++i) {
      const uint32_t c = 0x4E00 + static_cast<uint32_t>(lane * kCharacters + i);
      name += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))};
    }
    table.cells.push_back(name);
  }
  TableLayer& layer = table.layers.at(0);
  layer.cols = 0;
  layer.colname = 0;
  layer.yhidelattice = 1;
  TImg image(600, 400);
  for (auto _ : state) {
    table.RenderLayers(image);
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_TimeChartHugeLaneLabels)->Arg(20)->Arg(400)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
