// Picture files: the BMP and PNG decoders behind TImg's file loaders (declared in core/Img.h), the mask
// file name, and the PNG writer. Every decoder checks the picture's size against the limits of
// core/Jpeg.h before it allocates and answers damaged data with false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillory {

// A decoded picture as 32-bit pixels, rows top first.
struct Bitmap32 {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

// One channel of a bit-field pixel `px` scaled to 8 bits, narrower channels to the nearest 8-bit level
// (v x 255 / max, rounded); `fallback` when the mask is empty.
uint32_t BitFieldChannel(uint32_t px, uint32_t mask, uint32_t fallback);

// "dir/a.bmp" -> "dir/a_M.bmp"; a name without an extension gets "_M" appended.
std::string MaskFileName(const std::string& path);

// BMP file bytes (core and info headers; 1, 4, 8, 16, 24 and 32 bits; uncompressed, RLE4, RLE8 and bit
// fields) as 0xAARRGGBB. The fourth byte is the file's for 32-bit pixels and alpha masks, else 255.
bool DecodeBmp(const uint8_t* data, size_t size, Bitmap32& out);

// PNG file bytes as 8-bit 0xAARRGGBB with the standard's transparency rules (alpha channel, tRNS of a
// palette or a transparent colour, else opaque); any bit depth, interlaced or not.
bool DecodePng(const uint8_t* data, size_t size, Bitmap32& out);

// Reads a whole file, refusing files above 1 GiB; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);

}  // namespace quillory
