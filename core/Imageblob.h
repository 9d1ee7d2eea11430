// The two stored forms of a picture in a stream. The TImg operations that read and write them are
// declared in core/Img.h; this header holds the byte layouts and the alpha codec they share.
//
// RawImageStream, the working form of a stored rectangle of W x H pixels:
//   offset      size       meaning
//   0           W x H x 4  pixel rows, top first; each pixel blue, green, red, alpha
//   W x H x 4   0 or 1     optional zero byte
// A stream shorter than 5 bytes holds one colour for the whole rectangle (bytes past its end read 0).
//
// ImageBlob, the compact stored form:
//   offset      size       meaning
//   0           2          00 00
//   2           1          quality: JPEG quality 1-100 ('q'), 100 ('r')
//   3           1          form: 'q' colour as JPEG, 'r' one colour
//   4           3          'r' only: red, green, blue
//   4 / 7       variable   alpha block (below), rows top first
//   then        variable   'q': baseline JPEG (FF D8 FF E0 00 10 "JFIF" ...) of max(W,2) x max(H,2)
//   then        4          'r': width, height, 16 bits big-endian each
// One filler byte (0) makes a blob whose length would equal W x H one longer: before the width and
// height in the 'r' form, after the JPEG in the 'q' form.
//
// Alpha block: a seed byte (the first alpha, the decoder's starting previous value), then tokens: a byte
// unlike the previous value is one pixel of that alpha; a byte equal to it starts a repeat of n pixels,
// n coded as one byte (n <= 254), FF hi lo (n <= 65279) or FF FF and 4 bytes big-endian.
// The legacy coding (read only): a value v, then a byte b; b != v ends a run of 1 and is the next value;
// b == v is followed by a count n (0 meaning 255) for a run of n + 1 and then the next value. The value
// after W x H pixels is a marker; 'M' means a colour JPEG follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillory {

class TImg;

// Appends the alpha block of the image's pixels.
void WriteAlphaBlock(const TImg& img, std::vector<uint8_t>& out);

// Whether the alpha block (current coding) at `start` of the `size` bytes gives alpha 0 to every pixel it
// codes, up to `count` pixels or the end of the data.
bool AlphaBlockIsClear(const uint8_t* data, size_t size, size_t start, uint64_t count);

}  // namespace quillory
