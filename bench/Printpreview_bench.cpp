// Speed of the print dialog's preview: an A4 sheet of sixteen 1920 x 1080 pages, each with 20 picture
// parts, rebuilt with page numbers as a change of the dialog rebuilds it (the sheet at 48 dpi, every page
// rendered into its cell, the numbers through the text engine). Goal: under 250 ms on one core.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/Onecpu.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "docfiles/Printboard.h"
#include "parts/Imageobj.h"
#include "tests/fakes/RecordingUiHost.h"

namespace {

using namespace quillory;

constexpr int32_t kPages = 16, kPartsPerPage = 20;

struct SixteenPageBoard {
  SixteenPageBoard() {
    RegisterImageKinds();
    root->width = 1920;
    root->height = 1080;
    for (int32_t p = 1; p < kPages; ++p) root->InsertPage(p, "p" + std::to_string(p), -1);
    for (int32_t p = 0; p < kPages; ++p) {
      root->SetPagePos(p);
      for (int32_t i = 0; i < kPartsPerPage; ++i) {
        TObj* part =
            TObj::CreateChild(*root, "P" + std::to_string(p) + "_" + std::to_string(i), kindPicture, -1);
        part->width = 240;
        part->height = 160;
        part->x = -800 + (i % 5) * 360;
        part->y = -400 + (i / 5) * 220;
        TImg image(240, 160);
        image.Fill(0xFF000000u | static_cast<uint32_t>(p * 0x0F0A05 + i * 0x030507));
        dynamic_cast<TImageObjData&>(*part->kindData).SetPageImage(-1, &image, nullptr);
      }
    }
    root->SetPagePos(0);
  }
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindPicture);
};

void BM_PrintPreviewSixteenPages(benchmark::State& state) {
  SixteenPageBoard board;
  TPrinterF model;
  model.target = board.root.get();
  model.settings.type = 7;
  model.settings.rangeStart = -1;
  model.settings.pageNumberPosition = 1;
  model.noPrinter = true;
  model.SheetEvent();
  OneCpu one(true);
  for (auto _ : state) {
    model.UpdatePreview();
    benchmark::DoNotOptimize(model.preview.constBits());
  }
}
BENCHMARK(BM_PrintPreviewSixteenPages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
