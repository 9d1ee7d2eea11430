// Baseline JPEG coding of colour channels through the JPEG library: 24-bit colour, JFIF header, no
// progressive coding, no smoothing; decoding at full scale with the accurate DCT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillory {

class TImg;

// Largest picture any decoder accepts: 32768 per side and 2^28 pixels in all.
inline constexpr int32_t kMaxPictureSide = 32768;
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 28;
inline bool PictureSizeAllowed(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPicturePixels;
}

// A decoded picture: rows top first, pixels 0xFFRRGGBB.
struct JpegPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

// Where a decoding JPEG puts its rows, top first. None of the calls may throw.
class JpegRows {
 public:
  // The picture's size (within the limits above) before any row; returns how many rows to decode,
  // fewer than `height` stopping early, or a negative count to refuse the picture.
  virtual int32_t Start(int32_t width, int32_t height) = 0;
  // The `width` pixels that row y is decoded into (0xFFRRGGBB).
  virtual uint32_t* Row(int32_t y) = 0;
  // Row y is in the pixels Row(y) gave.
  virtual void RowDone(int32_t y) = 0;

 protected:
  ~JpegRows() = default;
};

// Appends the colour channels of `img` (padded with black to at least 2 x 2; an image without pixels
// gives a black 2 x 2 picture), encoded at `quality` (1-100), to `out`; false, with `out` as it was,
// when the library or memory fails.
bool EncodeJpeg(const TImg& img, int32_t quality, std::vector<uint8_t>& out);
// Reads only the size from the header; false when it is no readable JPEG.
bool ReadJpegSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);
// Decodes a JPEG row by row into `rows`. A single-scan picture needs working memory for a few rows of
// its width only; one of several scans (progressive) is held whole before its first row comes out and
// is refused above `maxHeldPixels`. False on any error, a size beyond the limits, a refusal by `rows`,
// or data that ends early (a scan's coded data or the file): inside the rows asked for, or before the
// end marker when all are asked for. Rows already handed over stay where they went.
bool DecodeJpegRows(const uint8_t* data, size_t size, JpegRows& rows,
                    int64_t maxHeldPixels = kMaxPicturePixels);
// Decodes a whole JPEG; false (out left empty) where DecodeJpegRows fails or memory for the picture
// runs out.
bool DecodeJpeg(const uint8_t* data, size_t size, JpegPicture& out);

}  // namespace quillory
