// The see-through board on one core: presenting a whole 1920 x 1080 desktop page into the layered
// picture, input region included (goal: at most twice QImage's conversion of the same picture to
// premultiplied alpha), and one desktop band's merge, un-compositing included (goal: under 2 ms).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QRegion>
#include <cstdint>
#include <memory>

#include "bench/Onecpu.h"
#include "core/Img.h"
#include "shell/Layeredpixels.h"

namespace quillory {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

// A composed desktop page: mostly empty, with ink strokes, a few translucent marks and a picture part.
std::unique_ptr<TImg> DesktopPage() {
  auto page = std::make_unique<TImg>(kWidth, kHeight);
  page->Fill(0);
  for (int32_t y = 0; y < kHeight; ++y) {
    uint32_t* row = page->Row(y);
    for (int32_t x = 0; x < kWidth; ++x) {
      if (x >= 300 && x < 900 && y >= 200 && y < 600)
        row[x] = 0xFF000000u | static_cast<uint32_t>(x * y);
      else if ((x + 3 * y) % 97 < 6)
        row[x] = 0xFF2040C0u;
      else if ((x * 7 + y) % 211 < 3)
        row[x] = 0x60C02020u;
    }
  }
  return page;
}

QImage AsQImage(const TImg& image) {
  return QImage(reinterpret_cast<const uchar*>(image.pixels()), image.width(), image.height(),
                static_cast<qsizetype>(image.width()) * 4, QImage::Format_ARGB32);
}

void BM_PresentLayeredDesktopPage(benchmark::State& state) {
  const OneCpu pin(true);
  const auto page = DesktopPage();
  // Argument 1: a pen is chosen and the empty board takes the pointer; 0: the arrow lets clicks through,
  // and every stroke is a run of the input region.
  const LayeredPixelRule rule{state.range(0) != 0 ? 0x01000000u : 0u, 240, 1, 2, false};
  QImage bitmap(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Every pixel changes, as on the first push of a page.
    state.PauseTiming();
    bitmap.fill(0x12345678);
    state.ResumeTiming();
    ComposeLayeredPixels(*page, {0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight - 40}, rule, bitmap);
    const QRegion region = LayeredInputRegion(bitmap);
    benchmark::DoNotOptimize(region.rectCount());
  }
}
BENCHMARK(BM_PresentLayeredDesktopPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_QImageToPremultiplied(benchmark::State& state) {
  const OneCpu pin(true);
  const auto page = DesktopPage();
  const QImage source = AsQImage(*page);
  for (auto _ : state) {
    QImage converted = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    benchmark::DoNotOptimize(converted.constBits());
  }
}
BENCHMARK(BM_QImageToPremultiplied)->Unit(benchmark::kMillisecond);

// One band (an eighth) of the desktop behind a presented page: the grab faked by a desktop picture.
void BM_MergeOneDesktopBand(benchmark::State& state) {
  const OneCpu pin(true);
  const auto page = DesktopPage();
  QImage bitmap(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  bitmap.fill(0);
  ComposeLayeredPixels(*page, {0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight},
                       {0x01000000, 240, 1, 2, false}, bitmap);
  const auto [top, rows] = DesktopBandRows(kHeight, 3);
  TImg desktop(kWidth, rows);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      desktop.Row(y)[x] = 0xFF000000u | static_cast<uint32_t>((x ^ y) * 0x010203);
  TImg background(kWidth, kHeight);
  for (auto _ : state) {
    state.PauseTiming();
    background.Fill(0xFFFFFFFFu);
    std::unique_ptr<TImg> capture = TImg::CreateCopy(desktop);
    state.ResumeTiming();
    UncompositeCapture(bitmap, *capture, 0, top, 1, 0x01000000);
    benchmark::DoNotOptimize(MergeDesktopCapture(*capture, top, false, background));
  }
}
BENCHMARK(BM_MergeOneDesktopBand)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
