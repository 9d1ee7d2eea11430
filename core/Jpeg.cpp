// The JPEG library reports errors through longjmp: every function here keeps objects with destructors
// out of the frames the jump crosses, and the library's own objects are destroyed on both roads.
#include "core/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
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

// When the data, or the coded data of a scan, ends before the picture does, the library warns and pads
// the rest with grey; such a picture is damaged, so the warning ends decoding as an error would.
void DataEndingEarlyIsAnError(j_common_ptr info, int level) {
  const int code = info->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) ErrorExit(info);
}

void InstallErrors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = Silent;
  err.pub.emit_message = DataEndingEarlyIsAnError;
}

// The library's working memory, bounded so that damaged data cannot make it allocate without limit
// (a progressive picture of the largest allowed size needs about 1.6 GB of coefficients).
constexpr long kMaxLibraryMemory = 1800L * 1024 * 1024;

// A destination that appends the JPEG to a vector, doubling the room it hands the library.
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* out;
};

VectorDestination& DestinationOf(j_compress_ptr cinfo) {
  return *reinterpret_cast<VectorDestination*>(cinfo->dest);
}

// Makes room behind the first `used` bytes of the vector.
void MakeRoom(j_compress_ptr cinfo, size_t used) {
  VectorDestination& dest = DestinationOf(cinfo);
  bool grown = true;
  try {
    dest.out->resize(std::max(used * 2, used + 65536));
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  dest.pub.next_output_byte = dest.out->data() + used;
  dest.pub.free_in_buffer = dest.out->size() - used;
}

void InitDestination(j_compress_ptr cinfo) { MakeRoom(cinfo, DestinationOf(cinfo).out->size()); }
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  MakeRoom(cinfo, DestinationOf(cinfo).out->size());
  return TRUE;
}
void TermDestination(j_compress_ptr cinfo) {
  VectorDestination& dest = DestinationOf(cinfo);
  dest.out->resize(dest.out->size() - dest.pub.free_in_buffer);
}

bool EncodeRows(jpeg_compress_struct& cinfo, ErrorManager& err, const uint8_t* const* rows, int32_t w,
                int32_t h, int32_t quality, VectorDestination& dest) {
  if (setjmp(err.jump)) return false;
  jpeg_create_compress(&cinfo);
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyOutputBuffer;
  dest.pub.term_destination = TermDestination;
  cinfo.dest = &dest.pub;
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

// Reads the header into `width` and `height`; with `rows` also decodes the rows it asks for.
bool DecodeWith(jpeg_decompress_struct& cinfo, ErrorManager& err, const uint8_t* data, size_t size,
                JpegRows* rows, int64_t maxHeldPixels, int32_t& width, int32_t& height) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
  width = static_cast<int32_t>(std::min<JDIMENSION>(cinfo.image_width, 0x7FFFFFFF));
  height = static_cast<int32_t>(std::min<JDIMENSION>(cinfo.image_height, 0x7FFFFFFF));
  if (!rows) return true;
  if (!PictureSizeAllowed(width, height)) return false;
  if (jpeg_has_multiple_scans(&cinfo) && int64_t{width} * height > maxHeldPixels) return false;
  cinfo.out_color_space = JCS_EXT_BGRX;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.scale_num = cinfo.scale_denom = 1;
  cinfo.buffered_image = FALSE;
  // A picture of several scans is read whole here, so damaged data fails before `rows` allocates.
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
      cinfo.output_components != 4)
    return false;
  const int32_t wanted = rows->Start(width, height);
  if (wanted < 0) return false;
  const auto stop = static_cast<JDIMENSION>(std::min(wanted, height));
  while (cinfo.output_scanline < stop) {
    const auto y = static_cast<int32_t>(cinfo.output_scanline);
    auto* row = reinterpret_cast<JSAMPROW>(rows->Row(y));
    jpeg_read_scanlines(&cinfo, &row, 1);
    rows->RowDone(y);
  }
  // Rows left undecoded are dropped with the library's state when the caller destroys it.
  if (stop == cinfo.output_height) jpeg_finish_decompress(&cinfo);
  return true;
}

// The whole picture into a JpegPicture.
class WholePicture final : public JpegRows {
 public:
  explicit WholePicture(JpegPicture& out) : out_(out) {}
  int32_t Start(int32_t width, int32_t height) override {
    try {
      out_.pixels.reserve(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
      return -1;
    }
    out_.width = width;
    out_.height = height;
    return height;
  }
  // The pixels grow a row at a time inside the reserved room, so that a short file claiming a large
  // picture costs only the rows it holds.
  uint32_t* Row(int32_t y) override {
    out_.pixels.resize(static_cast<size_t>(y + 1) * out_.width);
    return out_.pixels.data() + static_cast<size_t>(y) * out_.width;
  }
  void RowDone(int32_t) override {}

 private:
  JpegPicture& out_;
};

}  // namespace

bool EncodeJpeg(const TImg& img, int32_t quality, std::vector<uint8_t>& out) {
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
  const size_t before = out.size();
  VectorDestination dest{{}, &out};
  const bool ok = EncodeRows(cinfo, err, rows.data(), w, h, std::clamp(quality, 1, 100), dest);
  jpeg_destroy_compress(&cinfo);
  if (!ok) out.resize(before);
  return ok;
}

bool ReadJpegSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  InstallErrors(err);
  cinfo.err = &err.pub;
  width = height = 0;
  const bool ok = size > 0 && DecodeWith(cinfo, err, data, size, nullptr, 0, width, height);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

bool DecodeJpegRows(const uint8_t* data, size_t size, JpegRows& rows, int64_t maxHeldPixels) {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  InstallErrors(err);
  cinfo.err = &err.pub;
  int32_t width = 0, height = 0;
  const bool ok = size > 0 && DecodeWith(cinfo, err, data, size, &rows, maxHeldPixels, width, height);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

bool DecodeJpeg(const uint8_t* data, size_t size, JpegPicture& out) {
  out = {};
  WholePicture whole(out);
  const bool ok = DecodeJpegRows(data, size, whole);
  if (!ok) out = {};
  return ok;
}

}  // namespace quillory
