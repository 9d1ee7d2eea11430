#include "core/Picfile.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/Binio.h"
#include "core/Img.h"
#include "core/Jpeg.h"
#include "core/Vfile.h"
#include "platform/Sysfile.h"

namespace quillory {

namespace {

constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

// --- BMP ---

// BITMAPFILEHEADER (14 bytes) and the info headers that follow it:
//   offset  size  meaning
//   0       2     "BM"
//   10      4     offset of the pixel data
//   14      4     info header size: 12 (core) or 40..124
//   core:   18 w (u16), 20 h (u16), 22 planes, 24 bits per pixel
//   info:   18 w (i32), 22 h (i32, negative = rows top first), 26 planes, 28 bits per pixel,
//           30 compression, 46 colours used; 54.. red, green, blue, alpha masks (headers >= 52 / 56)
struct BmpHeader {
  uint32_t dataOffset = 0;
  uint32_t headerSize = 0;
  int64_t width = 0;
  int64_t height = 0;
  bool topDown = false;
  uint32_t bits = 0;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  bool hasMasks = false;
};

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6 };

bool ReadBmpHeader(ByteReader& r, BmpHeader& h) {
  r.Seek(10);
  h.dataOffset = r.U32();
  h.headerSize = r.U32();
  if (h.headerSize == 12) {
    h.width = r.U16();
    h.height = r.U16();
    r.U16();
    h.bits = r.U16();
  } else if (h.headerSize >= 40 && h.headerSize <= 124) {
    h.width = r.I32();
    h.height = r.I32();
    r.U16();
    h.bits = r.U16();
    h.compression = r.U32();
    r.Skip(12);
    h.coloursUsed = r.U32();
    r.U32();
    if (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) {
      const int count = h.compression == kBiAlphaBitfields ? 4 : 3;
      // Masks inside a long header, else right after a 40-byte one.
      r.Seek(h.headerSize >= 52 ? 54 : 14 + h.headerSize);
      for (int i = 0; i < count; ++i) h.masks[i] = r.U32();
      if (h.headerSize >= 56) {
        r.Seek(66);
        h.masks[3] = r.U32();
      }
      h.hasMasks = true;
    } else if (h.headerSize >= 56 && h.bits == 32) {
      r.Seek(66);
      h.masks[3] = r.U32();
    }
  } else {
    return false;
  }
  if (!r.Ok()) return false;
  if (h.height < 0) h.topDown = true, h.height = -h.height;
  return PictureSizeAllowed(h.width, h.height);
}

bool FormatSupported(const BmpHeader& h) {
  switch (h.compression) {
    case kBiRgb:
      return h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    case kBiRle8:
      return h.bits == 8;
    case kBiRle4:
      return h.bits == 4;
    case kBiBitfields:
    case kBiAlphaBitfields:
      return h.bits == 16 || h.bits == 32;
    default:
      return false;
  }
}

void DecodeBmpRows(const uint8_t* data, const BmpHeader& h, const std::vector<uint32_t>& palette,
                   uint64_t stride, Bitmap32& out) {
  uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
  if (!h.hasMasks && h.bits == 16) masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
  for (int64_t fileRow = 0; fileRow < h.height; ++fileRow) {
    const uint8_t* src = data + h.dataOffset + fileRow * stride;
    uint32_t* dst = out.pixels.data() + (h.topDown ? fileRow : h.height - 1 - fileRow) * h.width;
    for (int64_t x = 0; x < h.width; ++x) {
      switch (h.bits) {
        case 1:
          dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
          break;
        case 4:
          dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
          break;
        case 8:
          dst[x] = palette[src[x]];
          break;
        case 24:
          dst[x] = 0xFF000000u | uint32_t{src[3 * x + 2]} << 16 | uint32_t{src[3 * x + 1]} << 8 | src[3 * x];
          break;
        default: {
          uint32_t px = 0;
          std::memcpy(&px, src + x * (h.bits / 8), h.bits / 8);
          if (h.bits == 32 && !h.hasMasks) {
            dst[x] = px;  // blue, green, red and the fourth byte as stored
          } else {
            dst[x] = BitFieldChannel(px, masks[3], 255) << 24 | BitFieldChannel(px, masks[0], 0) << 16 |
                     BitFieldChannel(px, masks[1], 0) << 8 | BitFieldChannel(px, masks[2], 0);
          }
        }
      }
    }
  }
}

// Walks the RLE codes from the picture's first row, calling `paint(x, y, index)` for each pixel they paint
// inside the picture (y counts rows as stored, from the first one the codes fill). Linear in the bytes.
template <class Paint>
void WalkBmpRle(const uint8_t* data, size_t size, const BmpHeader& h, Paint&& paint) {
  const bool four = h.compression == kBiRle4;
  size_t pos = h.dataOffset;
  int64_t x = 0, y = 0;
  const auto put = [&](uint32_t index) {
    if (x < h.width && y < h.height) paint(x, y, index);
    ++x;
  };
  while (pos + 1 < size && y < h.height) {
    const uint8_t n = data[pos], c = data[pos + 1];
    pos += 2;
    if (n > 0) {
      for (int i = 0; i < n && x < h.width; ++i) put(four ? ((i & 1) ? c & 0xF : c >> 4) : c);
      continue;
    }
    if (c == 0) {
      x = 0, ++y;
    } else if (c == 1) {
      break;
    } else if (c == 2) {
      if (pos + 1 >= size) break;
      x += data[pos], y += data[pos + 1];
      pos += 2;
    } else {
      const size_t bytes = four ? (c + 1u) / 2 : c;
      if (pos + bytes > size) break;
      for (int i = 0; i < c && x < h.width; ++i)
        put(four ? ((i & 1) ? data[pos + i / 2] & 0xF : data[pos + i / 2] >> 4) : data[pos + i]);
      pos += (bytes + 1) & ~size_t{1};
    }
  }
}

// The pixels the codes paint inside the picture; what they do not reach stays as it is.
uint64_t RlePaintedPixels(const uint8_t* data, size_t size, const BmpHeader& h) {
  uint64_t painted = 0;
  WalkBmpRle(data, size, h, [&painted](int64_t, int64_t, uint32_t) { ++painted; });
  return painted;
}

// Whether the RLE codes from `h.dataOffset` to `size` can show a picture of this size. The codes paint
// only where they pass, and a valid file may skip much of a picture with deltas, ends of line or an early
// end of picture, leaving it black; so what bounds a picture is how far its codes can move the position
// and how much of it they paint. Down, the farthest move per byte is a delta: at most 255 rows for its 4
// bytes (the 2 or 3 bytes left over hold at most one end of line). Across, it is a run: at most 255
// columns for its 2 bytes. A writer that encodes what it draws paints every pixel, at most 127.5 pixels a
// byte; a picture that is not small (2^22 pixels, 16 MB) is refused when it holds more than 4096 pixels a
// code byte or more than 64 for each pixel its codes paint: such a file is damaged or made-up data, like
// 20 KB of ends of line asking for 8196 x 9984 pixels (320 MB to allocate and fill, and nothing painted).
// Only such a picture has its codes walked to count what they paint.
bool RleCodesCanShow(const uint8_t* data, size_t size, const BmpHeader& h) {
  constexpr uint64_t kAreaShownAnyway = uint64_t{1} << 22;
  constexpr uint64_t kPixelsPerCodeByte = 4096;
  constexpr uint64_t kPixelsPerPaintedPixel = 64;
  const uint64_t dataBytes = size - h.dataOffset;
  const uint64_t rows = 255 * (dataBytes / 4) + (dataBytes % 4) / 2;
  const uint64_t columns = 255 * (dataBytes / 2);
  const uint64_t area = static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height);
  if (static_cast<uint64_t>(h.height - 1) > rows || static_cast<uint64_t>(h.width - 1) > columns)
    return false;
  if (area <= kAreaShownAnyway) return true;
  return area <= kPixelsPerCodeByte * dataBytes &&
         area <= kPixelsPerPaintedPixel * RlePaintedPixels(data, size, h);
}

void DecodeBmpRle(const uint8_t* data, size_t size, const BmpHeader& h, const std::vector<uint32_t>& palette,
                  Bitmap32& out) {
  WalkBmpRle(data, size, h, [&](int64_t x, int64_t y, uint32_t index) {
    const int64_t row = h.topDown ? y : h.height - 1 - y;
    out.pixels[row * h.width + x] = palette[index];
  });
}

// --- PNG ---

struct PngInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void PngRead(png_structp png, png_bytep dst, png_size_t count) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  if (count > in->size - in->pos) png_error(png, "truncated");
  std::memcpy(dst, in->data + in->pos, count);
  in->pos += count;
}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Reads the header and, when it fits the limits, the pixels (8-bit BGRA) into `out`.
bool PngDecodeWith(png_structp png, png_infop info, PngInput& in, Bitmap32& out,
                   std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &in, PngRead);
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (!PictureSizeAllowed(w, h)) return false;
  png_set_expand(png);  // palette to colour, tRNS to alpha, low grey depths to 8 bits
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // opaque unless the picture has alpha or tRNS
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{w} * 4) return false;
  out.width = static_cast<int32_t>(w);
  out.height = static_cast<int32_t>(h);
  out.pixels.resize(size_t{w} * h);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y)
    rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + size_t{y} * w);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

// Appends what libpng writes to the vector its writer was given.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    appended = false;
  }
  if (!appended) png_error(png, "out of memory");
}

bool PngWriteWith(png_structp png, png_infop info, std::vector<uint8_t>* out, const TImg& img, bool withAlpha,
                  std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, AppendPngBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.width()), static_cast<png_uint_32>(img.height()), 8,
               withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the fourth byte
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

// Writes `bytes` as the file `path`, beside it and renamed over it once complete.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::optional<platform::FileReplacement> file = platform::FileReplacement::Begin(
      path, platform::FileShare::Read, platform::TargetHeld::ByOthersRefused);
  return file && platform::WriteFully(file->fd(), bytes.data(), bytes.size(), 0) && file->Commit();
}

// Sets each pixel's alpha to the blue byte of the mask when the mask has the image's size.
void ApplyMask(TImg& img, const uint32_t* mask, int32_t w, int32_t h) {
  if (w != img.width() || h != img.height()) return;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = img.Row(y);
    const uint32_t* m = mask + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) row[x] = (row[x] & 0xFFFFFF) | (m[x] & 0xFF) << 24;
  }
}

}  // namespace

uint32_t BitFieldChannel(uint32_t px, uint32_t mask, uint32_t fallback) {
  if (mask == 0) return fallback;
  const int shift = std::countr_zero(mask);
  const uint32_t m = mask >> shift;
  const int bits = std::bit_width(m);
  const uint32_t v = (px & mask) >> shift;
  return bits >= 8 ? v >> (bits - 8) : (v * 255 + m / 2) / m;
}

std::string MaskFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "_M";
  return path.substr(0, dot) + "_M" + path.substr(dot);
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  auto source = FileSource::Open(path);
  if (!source || source->Size() > kMaxFileBytes) return false;
  out.resize(static_cast<size_t>(source->Size()));
  return out.empty() || source->ReadAt(0, out.data(), out.size());
}

bool DecodeBmp(const uint8_t* data, size_t size, Bitmap32& out) {
  out = {};
  if (!data || size < 26 || data[0] != 'B' || data[1] != 'M') return false;
  MemorySource source(std::span<const uint8_t>(data, size));
  ByteReader r(source);
  BmpHeader h;
  if (!ReadBmpHeader(r, h) || !FormatSupported(h) || h.dataOffset > size) return false;
  std::vector<uint32_t> palette;
  if (h.bits <= 8) {
    const uint32_t entryBytes = h.headerSize == 12 ? 3 : 4;
    uint32_t count = h.coloursUsed ? std::min<uint32_t>(h.coloursUsed, 256) : 1u << h.bits;
    const uint64_t start = 14 + uint64_t{h.headerSize} + (h.hasMasks && h.headerSize < 52 ? 12 : 0);
    if (start + uint64_t{count} * entryBytes > size) return false;
    palette.assign(256, 0xFF000000u);  // indices beyond the table read as black
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data + start + i * entryBytes;
      palette[i] = 0xFF000000u | uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
    }
  }
  const bool rle = h.compression == kBiRle4 || h.compression == kBiRle8;
  const uint64_t stride = (static_cast<uint64_t>(h.width) * h.bits + 31) / 32 * 4;
  const uint64_t lastRow = (static_cast<uint64_t>(h.width) * h.bits + 7) / 8;
  if (rle ? !RleCodesCanShow(data, size, h)
          : h.dataOffset + stride * (h.height - 1) + lastRow > size)
    return false;
  out.width = static_cast<int32_t>(h.width);
  out.height = static_cast<int32_t>(h.height);
  out.pixels.assign(static_cast<size_t>(h.width * h.height), 0xFF000000u);
  if (rle)
    DecodeBmpRle(data, size, h, palette, out);
  else
    DecodeBmpRows(data, h, palette, stride, out);
  return true;
}

bool DecodePng(const uint8_t* data, size_t size, Bitmap32& out) {
  out = {};
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  PngInput in{data, size, 0};
  std::vector<png_bytep> rows;
  const bool ok = info && PngDecodeWith(png, info, in, out, rows);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) out = {};
  return ok;
}

// --- TImg file operations ---

bool TImg::LoadBmpFile(const std::string& path, bool keepSize) {
  std::vector<uint8_t> bytes;
  Bitmap32 bmp;
  if (!ReadFileBytes(path, bytes) || !DecodeBmp(bytes.data(), bytes.size(), bmp)) return false;
  if (keepSize) {
    if (bmp.width != width_ || bmp.height != height_ || !HasPixels()) return false;
  } else {
    if (!Allocate(bmp.width, bmp.height, false)) return false;
    placeRect_ = storedRect_ = {0, 0, bmp.width, bmp.height};
  }
  std::memcpy(pixels(), bmp.pixels.data(), bmp.pixels.size() * 4);
  const std::string maskPath = MaskFileName(path);
  if (!platform::FileExists(maskPath)) {
    for (uint32_t& p : std::span(pixels(), bmp.pixels.size())) p |= 0xFF000000u;
    return true;
  }
  Bitmap32 mask;
  // An unreadable mask is the caller's error; the picture stays loaded with the alpha it came with.
  if (!ReadFileBytes(maskPath, bytes) || !DecodeBmp(bytes.data(), bytes.size(), mask)) return false;
  ApplyMask(*this, mask.pixels.data(), mask.width, mask.height);
  return true;
}

bool TImg::LoadJpegFile(const std::string& path, bool keepSize) {
  // The rows are decoded straight into a store of their own, which becomes this image's only once the
  // whole picture has been read.
  class Decoded final : public JpegRows {
   public:
    int32_t Start(int32_t width, int32_t height) override {
      return img.Allocate(width, height, false) ? height : -1;
    }
    uint32_t* Row(int32_t y) override { return img.Row(y); }
    void RowDone(int32_t) override {}
    TImg img;
  };
  std::vector<uint8_t> bytes;
  Decoded jpeg;
  if (!ReadFileBytes(path, bytes) || !DecodeJpegRows(bytes.data(), bytes.size(), jpeg)) return false;
  const int32_t w = jpeg.img.width_, h = jpeg.img.height_;
  if (keepSize) {
    for (int32_t y = 0; y < height_; ++y) {
      const uint32_t* src = jpeg.img.Row(static_cast<int32_t>(int64_t{h} * y / height_));
      uint32_t* row = Row(y);
      for (int32_t x = 0; x < width_; ++x) row[x] = src[int64_t{x} * w / width_] | 0xFF000000u;
    }
    return true;
  }
  pixels_ = std::move(jpeg.img.pixels_);
  storePixels_ = std::exchange(jpeg.img.storePixels_, 0);
  width_ = w;
  height_ = h;
  placeRect_ = storedRect_ = {0, 0, w, h};
  const std::string maskPath = MaskFileName(path);
  if (!platform::FileExists(maskPath)) return true;
  JpegPicture mask;
  if (!ReadFileBytes(maskPath, bytes) || !DecodeJpeg(bytes.data(), bytes.size(), mask)) return false;
  ApplyMask(*this, mask.pixels.data(), mask.width, mask.height);
  return true;
}

bool TImg::LoadPngFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  Bitmap32 png;
  if (!ReadFileBytes(path, bytes) || !DecodePng(bytes.data(), bytes.size(), png)) return false;
  ResizeCanvas(png.width, png.height);
  if (!HasPixels()) return false;
  std::memcpy(pixels(), png.pixels.data(), png.pixels.size() * 4);
  return true;
}

bool TImg::SaveJpegFile(const std::string& path, int32_t quality) const {
  std::vector<uint8_t> jpeg;
  return EncodeJpeg(*this, quality < 0 ? 100 : quality, jpeg) && WriteFile(path, jpeg);
}

bool TImg::SaveJpegToStream(TVFile* stream, int32_t quality) const {
  std::vector<uint8_t> jpeg;
  if (!stream || !EncodeJpeg(*this, quality < 0 ? 100 : quality, jpeg)) return false;
  return stream->Write(jpeg.data(), static_cast<int64_t>(jpeg.size()));
}

bool TImg::SavePngFile(const std::string& path, bool withAlpha) const {
  if (!HasPixels()) return false;
  // The colour channels as drawn onto a canvas, with each pixel's own alpha when asked.
  std::vector<uint32_t> copy(pixels(), pixels() + static_cast<size_t>(width_) * height_);
  if (!withAlpha)
    for (uint32_t& p : copy) p |= 0xFF000000u;
  std::vector<png_bytep> rows(static_cast<size_t>(height_));
  for (int32_t y = 0; y < height_; ++y)
    rows[y] = reinterpret_cast<png_bytep>(copy.data() + static_cast<size_t>(y) * width_);
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = info && PngWriteWith(png, info, &bytes, *this, withAlpha, rows);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  return ok && WriteFile(path, bytes);
}

// --- icon palette ---

namespace {

inline int32_t Distance(uint32_t a, uint32_t b) {
  return std::abs(int32_t((a >> 16) & 0xFF) - int32_t((b >> 16) & 0xFF)) +
         std::abs(int32_t((a >> 8) & 0xFF) - int32_t((b >> 8) & 0xFF)) +
         std::abs(int32_t(a & 0xFF) - int32_t(b & 0xFF));
}

// The nearest palette entry to `colour` other than `self` (lowest index on ties).
std::pair<int32_t, int32_t> Nearest(const std::vector<uint32_t>& palette, uint32_t colour, int32_t self) {
  int32_t best = -1, bestDistance = INT_MAX;
  for (int32_t i = 0; i < static_cast<int32_t>(palette.size()); ++i) {
    if (i == self) continue;
    const int32_t d = Distance(palette[i], colour);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return {best, bestDistance};
}

constexpr int32_t kCubeColours = 125;

std::vector<uint32_t> IconPalette(const TImg& img) {
  static constexpr uint32_t kLevels[5] = {0, 64, 128, 192, 255};
  std::vector<uint32_t> palette;
  std::unordered_map<uint32_t, int32_t> known;
  for (int r = 0; r < 5; ++r)
    for (int g = 0; g < 5; ++g)
      for (int b = 0; b < 5; ++b) {
        palette.push_back(kLevels[r] << 16 | kLevels[g] << 8 | kLevels[b]);
        known.emplace(palette.back(), static_cast<int32_t>(palette.size() - 1));
      }
  for (int32_t i = 0; i < 32 * 32; ++i) {
    const uint32_t p = img.pixels()[i];
    if ((p >> 24) == 0) continue;
    if (known.emplace(p & 0xFFFFFF, static_cast<int32_t>(palette.size())).second)
      palette.push_back(p & 0xFFFFFF);
  }
  const auto n = static_cast<int32_t>(palette.size());
  std::vector<int32_t> nearest(n, -1), distance(n, INT_MAX);
  for (int32_t k = kCubeColours; k < n; ++k)
    std::tie(nearest[k], distance[k]) = Nearest(palette, palette[k], k);
  while (palette.size() > 256) {
    int32_t slot = kCubeColours;
    for (int32_t k = kCubeColours + 1; k < static_cast<int32_t>(palette.size()); ++k)
      if (distance[k] < distance[slot]) slot = k;
    const auto last = static_cast<int32_t>(palette.size() - 1);
    palette[slot] = palette[last], nearest[slot] = nearest[last], distance[slot] = distance[last];
    palette.pop_back(), nearest.pop_back(), distance.pop_back();
    for (int32_t k = kCubeColours; k < static_cast<int32_t>(palette.size()); ++k) {
      // When the removed entry was the last one there is no moved entry: pointers to it are stale.
      if (nearest[k] == last && slot != last)
        nearest[k] = slot;
      else if (nearest[k] == slot || nearest[k] == last)
        std::tie(nearest[k], distance[k]) = Nearest(palette, palette[k], k);
    }
  }
  return palette;
}

}  // namespace

bool TImg::QuantizeToIcon(uint8_t* out) const {
  if (!out || !HasPixels() || width_ != 32 || height_ != 32) return false;
  const std::vector<uint32_t> palette = IconPalette(*this);
  std::memset(out, 0, kIconBodySize);
  for (size_t i = 0; i < palette.size(); ++i) {
    out[4 * i] = static_cast<uint8_t>(palette[i]);
    out[4 * i + 1] = static_cast<uint8_t>(palette[i] >> 8);
    out[4 * i + 2] = static_cast<uint8_t>(palette[i] >> 16);
  }
  for (int32_t y = 0; y < 32; ++y) {
    const int32_t bodyRow = 31 - y;  // the bottom row first
    for (int32_t x = 0; x < 32; ++x) {
      const uint32_t p = Row(y)[x];
      if ((p >> 24) > 25) {
        out[1024 + bodyRow * 32 + x] = static_cast<uint8_t>(Nearest(palette, p & 0xFFFFFF, -1).first);
      } else {
        out[2048 + bodyRow * 4 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return true;
}

}  // namespace quillory
