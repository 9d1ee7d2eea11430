// The 2-bit bilinear resampling that every rescaling of ink in the journal goes through: the ink
// baseline following a changed layer size, and recorded ink painted on a layer of another size. It
// works on ink bytes (render/Ink.h) directly, blending only the colours of pixels that have alpha, so
// that an empty pixel never darkens its neighbours.
//
// Target pixel (i, j) of a W x H plane resampled from a w x h plane:
//   source row r = h*i div H, row fraction fy = h*i*16 div H - 16r (0..15); columns likewise (c, fx)
//   TL (r, c), TR (r, c+1), BL (r+1, c), BR (r+1, c+1), column and row clamped to the last one
//   alpha(p) = p div 64; a = (16 - fx) alpha(TL), b = fx alpha(TR), n = a + b
//   top row on a 0..48 scale: blue (a(TL&0x30) + b(TR&0x30)) div n, green 4(..&0x0C..) div n,
//   red 16(..&3..) div n (all 0 when n is 0); the bottom row likewise gives m and its channels
//   N1 = n(16 - fy), N2 = m fy, S = N1 + N2; channel (N1 top + N2 bottom) div S (0 when S is 0)
//   byte: alpha ((S div 16 + 8) div 16) & 3 << 6 | (blue + 8) & 0xF0 | (green + 8) div 16 << 2 |
//         (red + 8) div 16
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "core/Rect.h"

namespace quillory {

// Where target pixel (i, j) reads the source: rows r and r1 with fraction fy, columns c and c1 with fx.
struct InkSamplePos {
  int32_t r = 0, r1 = 0, fy = 0;
  int32_t c = 0, c1 = 0, fx = 0;
};

// The source position of target pixel (i, j) of a W x H plane resampled from w x h; all sides > 0.
InkSamplePos InkSourcePos(int32_t w, int32_t h, int32_t W, int32_t H, int32_t i, int32_t j);
// The source position of the point (x, y) of a w x h plane (pixel (c, r) spans c..c+1, r..r+1), with
// the fractions in sixteenths; none outside the plane.
std::optional<InkSamplePos> InkPointPos(double x, double y, int32_t w, int32_t h);
// The resampled byte at `at` of the w x h plane `src` (rows of w bytes).
uint8_t SampleInk2Bit(const uint8_t* src, int32_t w, const InkSamplePos& at);
// True when one of the four source bytes at `at` of the w-wide plane `marks` is non-zero.
bool AnyInkMark(const uint8_t* marks, int32_t w, const InkSamplePos& at);

// Resamples the whole w x h plane `src` into the W x H plane `dst` (rows of W bytes). Cost: each source
// row is blended once per target column, each target pixel takes a few 16-bit operations; allocates
// six rows of the target's width.
void ResampleInk2Bit(const uint8_t* src, int32_t w, int32_t h, uint8_t* dst, int32_t W, int32_t H);
// Resamples a change mask: a target byte is 1 when one of its four source bytes is non-zero, else 0.
void ResampleInkMask(const uint8_t* src, int32_t w, int32_t h, uint8_t* dst, int32_t W, int32_t H);
// Resamples only the target pixels inside `area` (clipped to the target) whose four source marks hold
// one non-zero byte: each gets the resampled byte and the mark 1 in every plane of `dstMarks` (W x H,
// null ones skipped). Returns the bounds of the pixels written (empty when none).
TRect ResampleInkMarked(const uint8_t* src, const uint8_t* srcMarks, int32_t w, int32_t h, uint8_t* dst,
                        std::initializer_list<uint8_t*> dstMarks, int32_t W, int32_t H, const TRect& area);

}  // namespace quillory
