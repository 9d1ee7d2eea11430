// Figure drawing: a figure's elements mapped into a target image, filled by an even-odd scanline mask and
// stroked by TLineImage (parts/Lineimage.h). Everything is integer-exact pixel code on TImg; nothing is
// cached between drawings.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "board/Geometry.h"
#include "core/Rect.h"

namespace quillory {

class TImg;
class TLineImage;

// trunc(v) for pixel positions, saturated at +-2^29 (NaN gives 0), so that path coordinates from any
// document stay integers that box arithmetic cannot overflow.
int32_t TruncToPixel(double v);

// One element of a drawing in progress (types: 0 move, 1 line, 2 arc).
struct FigureDrawRecord {
  uint8_t type = 0;
  bool arcFlipped = false;  // arc: bulges to the negative side of its chord
  int8_t arcSide = 0;       // arc: +1 or -1, side of the chord holding the arc point
  double x = 0, y = 0;      // element point, part coordinates
  double tx = 0, ty = 0;    // target pixels; arc: the arc's centre in part coordinates
  double startLength = 0;   // path length before this element's segment
  double inDir = 0;         // arriving direction; arc: start angle (part coordinates)
  double outDir = 0;        // leaving direction; arc: end angle
  double radius = 0;        // arc: radius in part coordinates
  double length = 0;        // target length of the segment ending here (arc: the whole arc)
};

// The prepared path of one drawing.
struct FigurePath {
  int32_t drawCount = 0;     // records in use (2 for a single element)
  int32_t elementCount = 0;  // the figure's element count
  double totalLength = 0;
  bool closed = false;
};

// Maps the element points of the records (elementCount + 2 of them, zeroed, type/x/y set from the
// elements) into target pixels; an arc that is first, last or follows an arc becomes a line record, and
// the caller writes that type back into its element.
void MapDrawRecords(std::span<FigureDrawRecord> records, int32_t elementCount, const Affine& toTarget);

// Completes the mapped records: nearly straight arcs become line records, then lengths, directions, arc
// centres and the closed test against a quarter of `drawStrokeHeight`.
FigurePath PrepareDrawRecords(std::span<FigureDrawRecord> records, int32_t elementCount,
                              const Affine& toTarget, double drawStrokeHeight);

// The even-odd fill mask of the path over `place` (one byte per pixel, 255 inside), with the first and
// last filled rows (relative to place.top). Crossings of a row may be any number. False when the mask
// cannot be allocated; `mask` is then empty.
struct FillMask {
  std::vector<uint8_t> bytes;
  int32_t firstRow = 100000;
  int32_t lastRow = -100000;
  bool Filled() const { return lastRow >= firstRow; }
};
bool FillPathMask(std::span<const FigureDrawRecord> records, int32_t elementCount,
                  const DrawTransform& transform, const TRect& place, FillMask& mask);

// Strokes the prepared path into `line.target` piece by piece; `lastPieceRect` keeps the box of the
// previous line piece, whose pixels the next piece skips.
void DrawStroke(TLineImage& line, std::span<const FigureDrawRecord> records, const FigurePath& path,
                const Affine& toTarget, TRect& lastPieceRect);

}  // namespace quillory
