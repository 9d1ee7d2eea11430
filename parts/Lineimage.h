// TLineImage: the anti-aliased stroke rasteriser of figure drawing. It lays a pen's line (a solid colour
// or the pen's brush image, repeated along the path) over one segment at a time, pixel by pixel inside the
// small boxes the stroke step hands it. Pure pixel code on TImg: no class-library canvas.
//
// Coverage is written with the stroke's keep-the-higher-alpha rule: a pixel whose alpha is below the new
// one gets the new value ORed in (not replaced), which is why a stroke over a fill goes into an empty
// image of its own first.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/Img.h"
#include "core/Rect.h"

namespace quillory {

struct FigureDrawRecord;

// What the rasteriser takes from the pen part, already resolved at the drawing's zoom.
struct LinePen {
  bool hasPen = false;           // false: a one-pixel opaque black line with round caps
  int32_t type = 0;              // the pen record's type byte
  uint32_t colour = 0xFF000000;  // 0xAARRGGBB, alpha = the pen part's alpha
  int32_t stampWidth = 1;        // brush period along the path
  int32_t stampHeight = 1;       // stroke thickness in pixels
  std::unique_ptr<TImg> brush;   // pen types 2 and above; may be null
};

class TLineImage {
 public:
  // Takes over the pen's brush. `elementCount` is the figure's element count; `closed` whether the path
  // of this drawing ends where it starts.
  TLineImage(LinePen pen, int32_t elementCount, bool closed);

  // Prepares the line or arc segment that ends at record `index` (an arc: the arc record itself).
  void SetSegment(std::span<const FigureDrawRecord> records, int32_t index);

  // Coverage of the current line segment (PlotLine) or sub-arc (PlotArc) at pixel (x, y), written into
  // `target` (the pixel lies inside its placement rectangle). The brush variants read the brush image.
  void PlotLine(int32_t x, int32_t y);
  void PlotLineBrush(int32_t x, int32_t y);
  void PlotArc(int32_t x, int32_t y);
  void PlotArcBrush(int32_t x, int32_t y);

  bool HasBrush() const { return brush != nullptr; }
  // Pen types 1 and 3 end in square caps and get wider boxes at the path's ends.
  bool WideEndBoxes() const { return penType == 1 || penType == 3; }

  int32_t stampWidth = 1;
  int32_t stampHeight = 1;
  double halfHeight = 0.5;
  double joinRadius = 0.8;
  uint32_t colour = 0xFF000000;
  int32_t penType = -1;  // -1: no pen data
  int32_t elementCount = 0;
  double dirSin = 0, dirCos = 1;
  double startAlong = 0, startAcross = 0;
  double length = 0;
  bool upright = true;
  bool roundCaps = true;
  uint8_t startJoin = 0, endJoin = 0;
  double startJoinCos = 0, startJoinSin = 0, endJoinCos = 0, endJoinSin = 0;
  double startX = 0, startY = 0, endX = 0, endY = 0;
  std::unique_ptr<TImg> brush;
  TImg* target = nullptr;
  double phase = 0;
  double lineStartX = 0, lineStartY = 0;
  bool arcFlipped = false;
  double drawStrokeHeight = 1;
  double pieceX0 = 0, pieceY0 = 0, pieceX1 = 0, pieceY1 = 0;
  double pieceCentreX = 0, pieceCentreY = 0, pieceRadius = 0;
  double pieceLength0 = 0, pieceLength1 = 0;
  double chordSin = 0, chordCos = 1, chordStart = 0, chordEnd = 0;
  bool closed = false;
  TRect written;            // holds every pixel the stroke has changed so far
  int64_t evaluated = 0;    // pixels whose coverage was worked out so far
  bool wholeBoxes = false;  // arc pieces evaluate every pixel of their boxes (the plain reference)

 private:
  // Coverage 0..255 of a pixel at `along` / `across` of the segment with row position `h`, and the brush
  // row; false when the pixel gets nothing.
  bool Coverage(double along, double across, double h, int32_t& a, int32_t& row) const;
  // Sub-arc membership (joins and the piece's own stretch); false leaves the pixel.
  bool ArcKeeps(int32_t x, int32_t y, double along) const;
  void Write(int32_t x, int32_t y, int32_t a, uint32_t source);
  uint32_t BrushPixel(int32_t row, double along) const;
  bool LineCoverage(int32_t x, int32_t y, int32_t& a, int32_t& row, double& along) const;
  bool ArcCoverage(int32_t x, int32_t y, int32_t& a, int32_t& row, double& along) const;
  void Plot(int32_t x, int32_t y, bool arc, bool withBrush);
};

}  // namespace quillory
