// Test pictures shared by the benchmark programs.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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

// Handwriting as an ink map of w x h (with its margin rows): rows of words, each word a few loops of a
// 3-pixel pen (core ink, one-pixel rim at alpha 1) in one of four colours, all sizes times `scale`.
inline std::vector<uint8_t> Handwriting(int32_t w, int32_t h, double scale) {
  std::vector<uint8_t> map(static_cast<size_t>(w) * (h + 2) + 4, 0);
  const uint8_t colours[4] = {0xC0, 0xC3, 0xF0, 0xCC};
  const double radius = 1.5 * scale;
  auto dab = [&](double cx, double cy, uint8_t ink) {
    const uint8_t rim = static_cast<uint8_t>(0x40 | (ink & 0x3F));
    for (int y = static_cast<int>(cy - radius - 1); y <= static_cast<int>(cy + radius + 1); ++y)
      for (int x = static_cast<int>(cx - radius - 1); x <= static_cast<int>(cx + radius + 1); ++x) {
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const double d = std::hypot(x - cx, y - cy);
        uint8_t& p = map[static_cast<size_t>(y) * w + x];
        if (d <= radius)
          p = ink;
        else if (d <= radius + 1 && p < 64)
          p = rim;
      }
  };
  int word = 0;
  for (double line = 60 * scale; line < h - 60 * scale; line += 90 * scale)
    for (double left = 40 * scale; left < w - 200 * scale; left += 230 * scale, ++word) {
      const uint8_t ink = colours[word % 4];
      const double length = (120 + 60 * (word % 3)) * scale;
      for (double t = 0; t < length; t += 0.5 * scale)
        dab(left + t, line + 22 * scale * std::sin(t / (9 * scale) + word), ink);
    }
  return map;
}

}  // namespace quillory
