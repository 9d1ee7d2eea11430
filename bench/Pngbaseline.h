// The libpng baseline that picture benchmarks compare against: a picture encoded as an RGB PNG at
// compression level 6 into memory, one benchmark iteration per encode.
#pragma once

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "core/Img.h"

namespace quillory {

inline void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// False on a libpng error.
inline bool EncodePngLevel6(png_structp png, png_infop info, int32_t width, int32_t height,
                            std::vector<png_bytep>& rows, std::vector<uint8_t>& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, AppendPngBytes, nullptr);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the alpha byte
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

// The benchmark loop: `picture` encoded once per iteration; the output buffer is in memory before timing.
inline void RunPngLevel6(benchmark::State& state, const TImg& picture) {
  const int32_t w = picture.width(), h = picture.height();
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y)
    rows[size_t(y)] = reinterpret_cast<png_bytep>(const_cast<uint32_t*>(picture.Row(y)));
  std::vector<uint8_t> out;
  out.reserve(size_t(w) * size_t(h) * 3);
  for (auto _ : state) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool written = EncodePngLevel6(png, info, w, h, rows, out);
    png_destroy_write_struct(&png, &info);
    if (!written) state.SkipWithError("libpng failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}

}  // namespace quillory
