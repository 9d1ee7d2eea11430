// Speed of the ink layer's storage and compositing on a 1920 x 1080 page of handwriting (strokes of a
// 3-pixel pen with soft rims, about 6 % of the page inked), all on one thread:
// - decoding its "DrawData" stream (read from the container, map allocated) against libpng decoding the
//   same page, as an RGBA PNG written by libpng's default settings, into memory; goal: at most 1/4;
// - encoding the map as run code into memory against zlib level 1 compressing the same map bytes into
//   memory; goal: at most 1x;
// - composing the map over a rendered (opaque) 1920 x 1080 page against a memcpy of that page; goal: at
//   most 2x (composing runs the vector loop of the instruction set the image compositing picked, AVX2
//   where the processor has it; the memcpy is the C library's, which picks its own);
// - scaling a 3840 x 2160 high-resolution map of the same handwriting to 1920 x 1080 (half the size:
//   bilinear by the scaling rule) against the same memcpy; goal: at most 3x.
// Leaves out making the handwriting, the page and the PNG, and the container's own set-up. Composing
// writes into the same page every round; once inked, a pixel costs the same the next time. Scaling
// includes allocating its zero-filled target, which the memcpy (into a buffer it keeps) does not.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "render/Ink.h"

namespace quillory {
namespace {

struct Page {
  static constexpr int32_t W = 1920, H = 1080;
  std::vector<uint8_t> ink = Handwriting(W, H, 1);
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  std::vector<uint8_t> png;

  Page() {
    SaveDrawData(*root, 0, W, H, ink.data());
    TImg pixels(W, H);
    ComposeInkMap(ink.data(), W, H, pixels);
    std::vector<uint8_t> rgba(size_t(W) * H * 4);
    for (size_t i = 0; i < size_t(W) * H; ++i) {
      const uint32_t p = pixels.pixels()[i];
      rgba[4 * i] = uint8_t(p >> 16), rgba[4 * i + 1] = uint8_t(p >> 8), rgba[4 * i + 2] = uint8_t(p);
      rgba[4 * i + 3] = uint8_t(p >> 24);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = W;
    image.height = H;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t bytes = 0;
    png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr);
    png.resize(bytes);
    png_image_write_to_memory(&image, png.data(), &bytes, 0, rgba.data(), 0, nullptr);
    png.resize(bytes);
  }
};

Page& ThePage() {
  static TFileM* cache = [] {
    auto* fileM = new TFileM(64 << 20);
    InstallFileM(fileM);
    return fileM;
  }();
  (void)cache;
  static Page page;
  return page;
}

void BM_DecodeInkStream(benchmark::State& state) {
  Page& page = ThePage();
  for (auto _ : state) {
    auto map = LoadDrawData(*page.root, 0);
    benchmark::DoNotOptimize(map->map.get());
  }
}
BENCHMARK(BM_DecodeInkStream)->Unit(benchmark::kMicrosecond);

void BM_DecodePng(benchmark::State& state) {
  Page& page = ThePage();
  std::vector<uint8_t> rgba(size_t(Page::W) * Page::H * 4);
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, page.png.data(), page.png.size());
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
    benchmark::DoNotOptimize(rgba.data());
  }
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMicrosecond);

class MemorySink final : public InkCodeSink {
 public:
  bool Write(const uint8_t* bytes, size_t count) override {
    std::memcpy(out.data() + size, bytes, count);
    size += count;
    return true;
  }
  std::vector<uint8_t> out = std::vector<uint8_t>(size_t(Page::W) * Page::H * 2);
  size_t size = 0;
};

void BM_EncodeInk(benchmark::State& state) {
  Page& page = ThePage();
  MemorySink sink;
  for (auto _ : state) {
    sink.size = 0;
    EncodeInkRunCode(page.ink.data(), size_t(Page::W) * Page::H, sink);
    benchmark::DoNotOptimize(sink.out.data());
  }
  state.counters["bytes"] = double(sink.size);
}
BENCHMARK(BM_EncodeInk)->Unit(benchmark::kMicrosecond);

void BM_ZlibLevel1(benchmark::State& state) {
  Page& page = ThePage();
  const uLong in = uLong(Page::W) * Page::H;
  std::vector<uint8_t> out(compressBound(in));
  uLongf size = 0;
  for (auto _ : state) {
    size = out.size();
    compress2(out.data(), &size, page.ink.data(), in, 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(size);
}
BENCHMARK(BM_ZlibLevel1)->Unit(benchmark::kMicrosecond);

void BM_ComposeInk(benchmark::State& state) {
  Page& page = ThePage();
  TImg target(Page::W, Page::H);
  for (int32_t y = 0; y < Page::H; ++y)
    for (int32_t x = 0; x < Page::W; ++x) target.Row(y)[x] = 0xFF000000u | uint32_t(x * 131 + y * 7);
  for (auto _ : state) {
    ComposeInkMap(page.ink.data(), Page::W, Page::H, target);
    benchmark::DoNotOptimize(target.pixels());
  }
  state.counters["inked"] =
      double(std::count_if(page.ink.begin(), page.ink.end(), [](uint8_t d) { return d >= 64; }));
}
BENCHMARK(BM_ComposeInk)->Unit(benchmark::kMicrosecond);

void BM_ScaleHighResInk(benchmark::State& state) {
  const std::vector<uint8_t> big = Handwriting(2 * Page::W, 2 * Page::H, 2);
  for (auto _ : state) {
    InkBuffer scaled = ScaleInkMap(big.data(), 2 * Page::W, 2 * Page::H, Page::W, Page::H);
    benchmark::DoNotOptimize(scaled.get());
  }
}
BENCHMARK(BM_ScaleHighResInk)->Unit(benchmark::kMicrosecond);

void BM_MemcpyPage(benchmark::State& state) {
  std::vector<uint32_t> from(size_t(Page::W) * Page::H, 0xFF102030), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
  }
}
BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
