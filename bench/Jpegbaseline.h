// The libjpeg-turbo baseline that picture benchmarks compare against: one decode of JPEG bytes with the
// accurate DCT into BGRX rows of `width` pixels, one row per call. The JPEG library's own error handling
// ends the program on an error; the benchmark data has none.
#pragma once

#include <cstddef>
#include <cstdint>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace quillory {

inline void DecodeJpegBgrx(const uint8_t* jpeg, size_t size, uint32_t* pixels, int32_t width) {
  jpeg_error_mgr err;
  jpeg_decompress_struct d;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg, static_cast<unsigned long>(size));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGRX;
  d.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    auto* row = reinterpret_cast<JSAMPROW>(pixels + size_t{d.output_scanline} * width);
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

}  // namespace quillory
