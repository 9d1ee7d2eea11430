// Speed of the animated-GIF export's work per frame on a 1920 x 1080 slide (white page, flat boxes, a
// photograph) in which one 300 x 200 part moves by 40 pixels each frame:
// - a changed frame: the comparison with the previous frame, the box of the change, mapping the frame to
//   the palette (error diffusion), copying the box's indices and coding them with LZW into memory,
//   against libpng writing the same frame as an 8-bit RGB PNG at level 6 into memory; goal: at most 4x;
// - an unchanged frame: the comparison of two equal frames against memcmp of their bytes; goal: at most
//   2x.
// Both sides run on one thread. Left out: drawing the frames, counting the colours and building the
// palette (once per export), and writing the file; on libpng's side writing a file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/Pngbaseline.h"
#include "bench/Testpictures.h"
#include "core/Compresscolor.h"
#include "core/Img.h"
#include "docfiles/Gifwriter.h"

namespace quillory {
namespace {

constexpr int32_t kW = 1920, kH = 1080;

// The slide with the moving part at `x`.
std::unique_ptr<TImg> Slide(int32_t x) {
  auto page = TImg::CreateInRect(0, 0, kW, kH);
  page->Fill(0xFFFFFFFF);
  const uint32_t fills[] = {0xFFE8F0FF, 0xFFFFE0B0, 0xFFC8F0C8, 0xFFFFC8D0};
  for (int32_t i = 0; i < 4; ++i) {
    const TRect box{80 + i * 190, 780, 80 + i * 190 + 170, 1000};
    page->FillRect(box, fills[i]);
    page->FrameRect(box, 0xFF404040);
  }
  auto photo = Photo(760, 520, [](int32_t, int32_t) { return 255; });
  photo->DrawTo(*page, {1080, 200, 1840, 720}, 255);
  page->FillRect({x, 300, x + 300, 500}, 0xFF3060C0);
  page->FillEllipse({x + 50, 320, x + 250, 480}, 0xFFF0C020);
  return page;
}

struct Frames {
  std::unique_ptr<TImg> a = Slide(200), b = Slide(240);
  TImg previous{kW, kH};
  TCompressColorF quantiser;
  std::vector<uint8_t> indices = std::vector<uint8_t>(size_t{kW} * kH);
  Frames() {
    quantiser.Init();
    quantiser.AddColors(*a);
    quantiser.AddColors(*b);
    Palette768 palette;
    colours = quantiser.BuildPalette(palette, false);
    std::memcpy(previous.pixels(), a->pixels(), indices.size() * 4);
  }
  int32_t colours = 0;
};

void BM_GifChangedFrame(benchmark::State& state) {
  Frames f;
  std::vector<uint8_t> out;
  out.reserve(size_t{kW} * kH);
  bool odd = false;
  for (auto _ : state) {
    const TImg& frame = odd ? *f.a : *f.b;
    odd = !odd;
    out.clear();
    if (!GifFramesDiffer(frame, f.previous)) state.SkipWithError("frames equal");
    const GifFrame taken = TakeGifFrame(frame, f.previous, false, false, f.quantiser, f.indices);
    AppendGifFrame(taken, f.colours, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}
BENCHMARK(BM_GifChangedFrame)->Unit(benchmark::kMillisecond);

void BM_PngLevel6(benchmark::State& state) { RunPngLevel6(state, *Slide(240)); }
BENCHMARK(BM_PngLevel6)->Unit(benchmark::kMillisecond);

void BM_GifUnchangedFrame(benchmark::State& state) {
  const auto a = Slide(200), b = Slide(200);
  for (auto _ : state) {
    const bool differ = GifFramesDiffer(*a, *b);
    benchmark::DoNotOptimize(differ);
  }
}
BENCHMARK(BM_GifUnchangedFrame)->Unit(benchmark::kMicrosecond);

void BM_MemcmpFrame(benchmark::State& state) {
  const auto a = Slide(200), b = Slide(200);
  for (auto _ : state) {
    const int order = std::memcmp(a->pixels(), b->pixels(), size_t{kW} * kH * 4);
    benchmark::DoNotOptimize(order);
  }
}
BENCHMARK(BM_MemcmpFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
