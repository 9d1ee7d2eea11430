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

// Encodes the colour channels of `img` (padded with black to at least 2 x 2; an image without pixels
// gives a black 2 x 2 picture) at `quality` (1-100); false when the library fails.
bool EncodeJpeg(const TImg& img, int32_t quality, std::vector<uint8_t>& out);
// Reads only the size from the header; false when it is no readable JPEG.
bool ReadJpegSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);
// Decodes a whole JPEG; false (out left empty) on any error or a size beyond the limits. When `direct`
// has the picture's size the pixels go straight into it (alpha bytes 0xFF) and out.pixels stays empty;
// on failure `direct` may hold part of the picture.
bool DecodeJpeg(const uint8_t* data, size_t size, JpegPicture& out, TImg* direct = nullptr);

}  // namespace quillory
