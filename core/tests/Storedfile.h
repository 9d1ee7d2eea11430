// Reads a saved file back from its bytes alone, with none of the program's readers: the directory of a
// container file (plain at offset 0, or behind the picture of a JPEG parts file) as the names and sizes
// it stores, and the picture in front of a JPEG parts file decoded by libjpeg directly. Tests of the
// writers compare what a file holds with these, so that a writer and its reader cannot agree on a fault.
#pragma once

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quillory::testing {

struct StoredStream {
  std::string name;
  int64_t size = 0;  // the sum of its runs' lengths
};

struct StoredDirectory {
  bool jpegParts = false;
  int64_t pictureEnd = 0;  // J of a JPEG parts file: the length of the picture in front
  std::vector<StoredStream> streams;
  bool Has(const std::string& name) const {
    for (const StoredStream& s : streams)
      if (s.name == name) return true;
    return false;
  }
};

namespace stored_file_detail {

inline bool Int32At(const std::vector<uint8_t>& b, uint64_t at, int32_t* v) {
  if (at + 4 > b.size()) return false;
  std::memcpy(v, b.data() + at, 4);
  return true;
}

}  // namespace stored_file_detail

// The directory of a container file, from its bytes: a JPEG parts file when the last bytes carry the
// trailer (0x33CCA55A before the end-of-image marker), else a plain container at offset 0. None when
// the bytes do not hold a readable directory.
inline std::optional<StoredDirectory> ReadStoredDirectory(const std::vector<uint8_t>& b) {
  using stored_file_detail::Int32At;
  StoredDirectory d;
  int64_t headerAt = 0;
  if (b.size() >= 44) {
    const uint64_t magicAt = b.size() - 6;  // the magic, then 0xFF 0xD9
    int32_t magic = 0;
    if (b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9 && Int32At(b, magicAt - 0, &magic) &&
        static_cast<uint32_t>(magic) == 0x33CCA55A) {
      int32_t j = 0;
      Int32At(b, magicAt - 4, &j);
      d.jpegParts = true;
      d.pictureEnd = j;
      headerAt = 0x10000;
    }
  }
  int32_t dirOffset = 0, count = 0;
  if (!Int32At(b, static_cast<uint64_t>(headerAt) + 2272, &dirOffset)) return std::nullopt;
  // A plain container's offsets count from its start, a JPEG parts file's from the file's.
  uint64_t at = static_cast<uint64_t>(dirOffset);
  if (!Int32At(b, at, &count) || count < 0) return std::nullopt;
  at += 4;
  for (int32_t i = 0; i < count; ++i) {
    int32_t length = 0, extentBytes = 0;
    if (!Int32At(b, at, &length) || length <= 0 || at + 4 + static_cast<uint64_t>(length) > b.size())
      return std::nullopt;
    StoredStream s;
    s.name.assign(reinterpret_cast<const char*>(b.data() + at + 4), static_cast<size_t>(length));
    at += 4 + static_cast<uint64_t>(length);
    if (!Int32At(b, at, &extentBytes) || extentBytes < 0 || extentBytes % 8 != 0) return std::nullopt;
    at += 4;
    for (int32_t k = 0; k < extentBytes / 8; ++k) {
      int32_t offset = 0, runLength = 0;
      if (!Int32At(b, at, &offset) || !Int32At(b, at + 4, &runLength)) return std::nullopt;
      s.size += runLength < 0 ? -int64_t{runLength} : runLength;
      at += 8;
    }
    d.streams.push_back(std::move(s));
  }
  return d;
}

// An RGB picture decoded from JPEG bytes.
struct DecodedPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top first
  uint32_t Pixel(int x, int y) const {
    const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    return 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
};

namespace stored_file_detail {

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

inline void FailJpeg(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }

}  // namespace stored_file_detail

// The first `length` bytes of `b` decoded as one JPEG picture; none when libjpeg refuses them.
inline std::optional<DecodedPicture> DecodeJpegBytes(const std::vector<uint8_t>& b, size_t length) {
  using stored_file_detail::JpegFailure;
  if (length > b.size()) return std::nullopt;
  jpeg_decompress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = stored_file_detail::FailJpeg;
  DecodedPicture picture;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, b.data(), static_cast<unsigned long>(length));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  picture.width = static_cast<int>(info.output_width);
  picture.height = static_cast<int>(info.output_height);
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = picture.rgb.data() + static_cast<size_t>(info.output_scanline) * picture.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return picture;
}

}  // namespace quillory::testing
