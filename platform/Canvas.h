// Canvas: lines, shapes, figures and pictures drawn into 32-bit pixels (0xAARRGGBB, the layout of TImg)
// with QPainter, antialiasing off so that every pixel gets exactly the colour drawn (a key colour stays
// exact). Coordinates are output pixels as doubles, x to the right and y downwards; a pixel's area is
// (x, y) to (x + 1, y + 1).
//
// Shapes are built as one figure (a path of sub-paths) and then stroked, filled or made the clip. Colours
// are 0x00RRGGBB; what is drawn is opaque. A raster operation other than a copy combines what is drawn
// with the brush and the pixels under it; drawing through one costs a layer the size of what is drawn.
#pragma once

#include <cstdint>
#include <memory>

namespace quillory::platform {

struct CanvasPoint {
  double x = 0;
  double y = 0;
};

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Null };
// Hatched brushes take one of the six hatches of the class library's canvas: 0 horizontal, 1 vertical,
// 2 forward diagonal, 3 backward diagonal, 4 cross, 5 diagonal cross. Pattern brushes are set with
// SetPatternBrush.
enum class BrushStyle { Solid, Hatched, Pattern, Null };
// How a new clip combines with the one in force.
enum class ClipMode { Intersect, Replace, Unite, Exclude };

// A ternary raster operation: bit 4p + 2s + d of it is the result for brush bit p, drawn bit s and pixel
// bit d, taken colour bit by colour bit.
inline constexpr uint8_t kRopCopy = 0xCC;
// Whether the result of a raster operation depends on the brush; on what is drawn.
constexpr bool RopUsesBrush(uint8_t rop) { return (rop >> 4) != (rop & 0x0F); }
constexpr bool RopUsesDrawn(uint8_t rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }

class Canvas {
 public:
  // Views `pixels` (width x height, rows top first), which must outlive the canvas. No clip.
  Canvas(uint32_t* pixels, int32_t width, int32_t height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // A width below 1 draws one pixel wide.
  void SetPen(PenStyle style, double width, uint32_t colour);
  // A solid, hatched or null brush.
  void SetBrush(BrushStyle style, uint32_t colour, int32_t hatch);
  // A brush repeating `tile` (0xAARRGGBB, alpha ignored, width x height, rows top first) from the
  // output's (0, 0); the tile is copied.
  void SetPatternBrush(const uint32_t* tile, int32_t width, int32_t height);
  // The colour between dashes and hatch lines; transparent leaves those pixels alone.
  void SetBackground(bool opaque, uint32_t colour);
  // Fill rule of figures: winding, else alternate (even-odd).
  void SetWinding(bool winding);
  // How what is stroked, filled or pictured next meets the pixels under it; kRopCopy puts it as it is.
  void SetRasterOp(uint8_t rop);

  // --- the figure ---
  void ClearFigure();
  void MoveTo(CanvasPoint p);
  // A line from the current point (from p itself when the figure has none).
  void LineTo(CanvasPoint p);
  void CubicTo(CanvasPoint c1, CanvasPoint c2, CanvasPoint p);
  // The part of the ellipse inscribed in the box from `startDegrees` sweeping `sweepDegrees` (positive
  // anticlockwise on the output), joined to the current point by a line unless `newSubpath`.
  void ArcTo(CanvasPoint topLeft, CanvasPoint bottomRight, double startDegrees, double sweepDegrees,
             bool newSubpath);
  void AddRect(CanvasPoint topLeft, CanvasPoint bottomRight);
  void AddRoundRect(CanvasPoint topLeft, CanvasPoint bottomRight, double cornerWidth, double cornerHeight);
  void AddEllipse(CanvasPoint topLeft, CanvasPoint bottomRight);
  void CloseFigure();
  CanvasPoint CurrentPoint() const;

  void StrokeFigure();
  void FillFigure();
  void FillAndStrokeFigure();
  // Combines the figure's area with the clip.
  void ClipToFigure(ClipMode mode);
  // The rectangle's area combined with the clip.
  void ClipToRect(CanvasPoint topLeft, CanvasPoint bottomRight, ClipMode mode);
  void ResetClip();

  // Keeps the clip on a stack; Restore takes back the most recent one kept (nothing when none is).
  void Save();
  void Restore();

  // Draws the source pixels (0xAARRGGBB, srcWidth x srcHeight, rows top first, alpha ignored) stretched
  // (nearest) from the source rectangle onto the destination rectangle, within the clip.
  void DrawPicture(const uint32_t* source, int32_t srcWidth, int32_t srcHeight, int32_t srcX, int32_t srcY,
                   int32_t srcW, int32_t srcH, CanvasPoint topLeft, CanvasPoint bottomRight);
  // Puts the w x h pixels of `source` (rows top first) at (x, y) exactly as they are, alpha included, within
  // the clip; the raster operation does not apply.
  void PutPixels(const uint32_t* source, int32_t x, int32_t y, int32_t w, int32_t h);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillory::platform
