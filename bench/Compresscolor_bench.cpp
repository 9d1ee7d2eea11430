// Speed of colour reduction for the animated-GIF export against PNG encoding of the same frame: counting
// the colours of a 1920 x 1080 page (histogram), building the palette and mapping the page to it with
// error diffusion, against libpng writing the page as an 8-bit RGB PNG at compression level 6 (default
// filters) into memory. Goal: the reduction takes at most four times as long. Both run on one thread.
// Left out on our side: LZW coding of the indices into a GIF; on libpng's side: writing the file. Neither
// includes drawing the page.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/Pngbaseline.h"
#include "bench/Testpictures.h"
#include "core/Compresscolor.h"
#include "core/Img.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080;

// Draws a glyph-like mark of strokes at (x, y), 10 x 16, with grey rims as anti-aliased text has.
void Glyph(TImg& page, int32_t x, int32_t y, uint32_t shape) {
  const TRect strokes[] = {{x, y, x + 2, y + 16},
                           {x + 8, y + 4, x + 10, y + 16},
                           {x, y + 7, x + 10, y + 9},
                           {x + 2, y + 14, x + 8, y + 16},
                           {x + 2, y + 4, x + 8, y + 6}};
  for (size_t s = 0; s < 5; ++s) {
    if ((shape >> s & 1) == 0) continue;
    const TRect& r = strokes[s];
    page.FillRect({r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, 0xFFB0B0B0);
    page.FillRect(r, 0xFF202020);
  }
}

// A slide as a presenter shows it: white page, a gradient title band, lines of text, flat coloured boxes
// and circles with outlines, and a photograph.
std::unique_ptr<TImg> Page() {
  auto page = TImg::CreateInRect(0, 0, kW, kH);
  page->Fill(0xFFFFFFFF);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < kW; ++x)
      page->Row(y)[x] = 0xFF000000 | uint32_t(20 + x * 60 / kW) << 16 | uint32_t(60 + x * 120 / kW) << 8 |
                        uint32_t(160 + y * 80 / 120);
  uint32_t seed = 99;
  auto next = [&] { return seed = seed * 1664525 + 1013904223; };
  for (int32_t line = 0; line < 30; ++line) {
    int32_t x = 80;
    const int32_t y = 170 + line * 28, end = 80 + 600 + int32_t(next() >> 24) * 2;
    while (x < end) {
      const int32_t letters = 2 + int32_t(next() >> 29);
      for (int32_t i = 0; i < letters; ++i, x += 13) Glyph(*page, x, y, next() >> 27 | 1);
      x += 12;
    }
  }
  const uint32_t fills[] = {0xFFE8F0FF, 0xFFFFE0B0, 0xFFC8F0C8, 0xFFFFC8D0};
  for (int32_t i = 0; i < 4; ++i) {
    const TRect box{1060 + i * 190, 780, 1060 + i * 190 + 170, 1000};
    page->FillRect(box, fills[i]);
    page->FrameRect(box, 0xFF404040);
    page->FillEllipse({box.left + 45, box.top + 70, box.left + 125, box.top + 150},
                      0xFFD03030 + uint32_t(i) * 0x2010);
  }
  auto photo = Photo(760, 520, [](int32_t, int32_t) { return 255; });
  photo->DrawTo(*page, {1080, 200, 1840, 720}, 255);
  return page;
}

void BM_CompressColor(benchmark::State& state) {
  const auto page = Page();
  std::vector<uint8_t> indices(size_t{kW} * kH);
  Palette768 palette;
  int32_t entries = 0;
  for (auto _ : state) {
    TCompressColorF reduction;
    reduction.Init();
    reduction.AddColors(*page);
    reduction.BuildPalette(palette, true);
    entries = reduction.MapPixels(*page, indices.data(), true);
    reduction.Release();
    benchmark::DoNotOptimize(indices.data());
  }
  state.counters["entries"] = entries;
}
BENCHMARK(BM_CompressColor)->Unit(benchmark::kMillisecond);

void BM_PngLevel6(benchmark::State& state) { RunPngLevel6(state, *Page()); }
BENCHMARK(BM_PngLevel6)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
