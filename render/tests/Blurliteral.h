// The blur of image effects written cell by cell from its rule: a 2r x 2r kernel, 255 where the cell lies
// within r of (r, r), the centre replaced by the rate's weight, every cell times the channel of the pixel
// it covers in the picture grown by r transparent pixels on every side, the sum divided by the kernel
// total (truncating) and clamped. The tests compare the effect with it; the benchmark times it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/Img.h"

namespace quillory::testing {

inline void BlurLiteral(TImg& image, int32_t r, int32_t rate) {
  const int32_t w = image.width(), h = image.height(), n = 2 * r;
  std::vector<int64_t> kernel(static_cast<size_t>(n) * n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      kernel[static_cast<size_t>(i) * n + j] = (i - r) * (i - r) + (j - r) * (j - r) <= r * r ? 255 : 0;
  const int64_t r2 = int64_t{r} * r;
  kernel[static_cast<size_t>(r) * n + r] = rate >= 0 ? 255 * (1 + (10 - int64_t{rate}) * r2) : -1020 * r2;
  int64_t total = 0;
  for (int64_t k : kernel) total += k;
  if (total == 0) return;
  const int32_t pw = w + 2 * r, ph = h + 2 * r;
  std::vector<uint32_t> grown(static_cast<size_t>(pw) * ph, 0);
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(image.Row(y), w, grown.begin() + (static_cast<size_t>(y) + r) * pw + r);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      int64_t sum[4] = {0, 0, 0, 0};
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t* row = grown.data() + static_cast<size_t>(y + i) * pw + x;
        const int64_t* cells = kernel.data() + static_cast<size_t>(i) * n;
        for (int32_t j = 0; j < n; ++j) {
          const uint32_t p = row[j];
          sum[0] += cells[j] * (p >> 24);
          sum[1] += cells[j] * (p >> 16 & 0xFF);
          sum[2] += cells[j] * (p >> 8 & 0xFF);
          sum[3] += cells[j] * (p & 0xFF);
        }
      }
      uint32_t out = 0;
      for (int k = 0; k < 4; ++k)
        out = out << 8 | static_cast<uint32_t>(std::clamp<int64_t>(sum[k] / total, 0, 255));
      image.Row(y)[x] = out;
    }
  }
}

}  // namespace quillory::testing
