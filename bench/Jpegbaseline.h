// The libjpeg-turbo baseline that picture benchmarks compare against: one encode of BGRX rows and one
// decode of JPEG bytes with the accurate DCT, one row per call. The JPEG library's own error handling ends
// the program on an error; the benchmark data has none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Img.h"
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace quillory {

// Encodes `picture` at `quality` without smoothing, with a JFIF header, into `buffer` (of `capacity`
// bytes, which the library may grow); returns the bytes written.
inline unsigned long EncodeJpegBgrx(const TImg& picture, int quality, unsigned char*& buffer,
                                    unsigned long capacity) {
  jpeg_error_mgr err;
  jpeg_compress_struct c;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned long size = capacity;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(picture.width());
  c.image_height = static_cast<JDIMENSION>(picture.height());
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.smoothing_factor = 0;
  c.dct_method = JDCT_ISLOW;
  c.write_JFIF_header = TRUE;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    auto* row =
        reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(picture.Row(static_cast<int32_t>(c.next_scanline))));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return size;
}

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
