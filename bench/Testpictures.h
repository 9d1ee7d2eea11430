// Test pictures shared by the benchmark programs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/Img.h"

namespace quillory {

// A picture with smooth colours and a little noise, like a photograph; `alpha` gives each pixel's alpha.
template <class Alpha>
std::unique_ptr<TImg> Photo(int32_t w, int32_t h, Alpha alpha) {
  auto img = std::make_unique<TImg>(w, h);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = img->Row(y);
    for (int32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245 + 12345;
      const uint32_t noise = (seed >> 16) & 15;
      const uint32_t r = (x * 255 / w + noise) & 0xFF, g = (y * 255 / h + noise) & 0xFF,
                     b = ((x + y) / 8) & 0xFF;
      row[x] = uint32_t(alpha(x, y)) << 24 | r << 16 | g << 8 | b;
    }
  }
  return img;
}

// The yardstick of the pixel benchmarks: a memcpy of one opaque w x h picture into another, per iteration.
inline void MemcpyPicture(benchmark::State& state, int32_t w, int32_t h) {
  auto src = Photo(w, h, [](int32_t, int32_t) { return 255; });
  TImg dst(w, h);
  const size_t bytes = size_t(w) * size_t(h) * 4;
  for (auto _ : state) {
    std::memcpy(dst.pixels(), src->pixels(), bytes);
    benchmark::DoNotOptimize(dst.pixels());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

}  // namespace quillory
