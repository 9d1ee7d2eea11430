// The JPEG library reports errors through longjmp: every function here keeps objects with destructors
// out of the frames the jump crosses, and the library's own objects are destroyed on both roads.
#include "core/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "core/Img.h"

namespace quillory {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void ErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void Silent(j_common_ptr) {}
void SilentLevel(j_common_ptr, int) {}

void InstallErrors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = Silent;
  err.pub.emit_message = SilentLevel;
}

// The library's working memory, bounded so that damaged data cannot make it allocate without limit
// (a progressive picture of the largest allowed size needs about 1.6 GB of coefficients).
constexpr long kMaxLibraryMemory = 1800L * 1024 * 1024;

bool EncodeRows(jpeg_compress_struct& cinfo, ErrorManager& err, const uint8_t* const* rows, int32_t w,
                int32_t h, int32_t quality, unsigned char*& buffer, unsigned long& size) {
  if (setjmp(err.jump)) return false;
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.smoothing_factor = 0;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.write_JFIF_header = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    auto* row = const_cast<JSAMPROW>(rows[cinfo.next_scanline]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

// Reads the header; `decode` also decodes into `out` (sized after the header is checked).
bool DecodeWith(jpeg_decompress_struct& cinfo, ErrorManager& err, const uint8_t* data, size_t size,
                bool decode, JpegPicture& out, TImg* direct) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
  out.width = static_cast<int32_t>(std::min<JDIMENSION>(cinfo.image_width, 0x7FFFFFFF));
  out.height = static_cast<int32_t>(std::min<JDIMENSION>(cinfo.image_height, 0x7FFFFFFF));
  if (!decode) return true;
  if (!PictureSizeAllowed(out.width, out.height)) return false;
  cinfo.out_color_space = JCS_EXT_BGRX;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.scale_num = cinfo.scale_denom = 1;
  cinfo.buffered_image = FALSE;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
      cinfo.output_components != 4)
    return false;
  const bool intoImage = direct && direct->width() == out.width && direct->height() == out.height;
  if (!intoImage) out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  uint32_t* base = intoImage ? direct->pixels() : out.pixels.data();
  while (cinfo.output_scanline < cinfo.output_height) {
    auto* row = reinterpret_cast<JSAMPROW>(base + size_t{cinfo.output_scanline} * out.width);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

}  // namespace

bool EncodeJpeg(const TImg& img, int32_t quality, std::vector<uint8_t>& out) {
  out.clear();
  const int32_t w = std::max(img.width(), 2), h = std::max(img.height(), 2);
  // Pictures below 2 x 2 (an empty image too) are padded with black.
  std::vector<uint32_t> padded;
  if (w != img.width() || h != img.height()) {
    padded.assign(static_cast<size_t>(w) * h, 0);
    for (int32_t y = 0; y < img.height(); ++y)
      std::memcpy(padded.data() + static_cast<size_t>(y) * w, img.Row(y),
                  static_cast<size_t>(img.width()) * 4);
  }
  std::vector<const uint8_t*> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y)
    rows[y] = padded.empty() ? reinterpret_cast<const uint8_t*>(img.Row(y))
                             : reinterpret_cast<const uint8_t*>(padded.data() + static_cast<size_t>(y) * w);
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  InstallErrors(err);
  cinfo.err = &err.pub;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = EncodeRows(cinfo, err, rows.data(), w, h, std::clamp(quality, 1, 100), buffer, size);
  jpeg_destroy_compress(&cinfo);
  if (ok && buffer) out.assign(buffer, buffer + size);
  std::free(buffer);
  return ok && !out.empty();
}

bool ReadJpegSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  InstallErrors(err);
  cinfo.err = &err.pub;
  JpegPicture header;
  const bool ok = size > 0 && DecodeWith(cinfo, err, data, size, false, header, nullptr);
  jpeg_destroy_decompress(&cinfo);
  width = header.width;
  height = header.height;
  return ok;
}

bool DecodeJpeg(const uint8_t* data, size_t size, JpegPicture& out, TImg* direct) {
  out = {};
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  InstallErrors(err);
  cinfo.err = &err.pub;
  const bool ok = size > 0 && DecodeWith(cinfo, err, data, size, true, out, direct);
  jpeg_destroy_decompress(&cinfo);
  if (!ok) out = {};
  return ok;
}

}  // namespace quillory
