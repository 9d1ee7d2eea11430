// TDrawObjData: the kind data of figure parts (kind 4), a path of move, line and arc elements in the
// part's own pixels (origin at the centre, y downwards). The outline is drawn with the figure's pen child
// (kind 2) and the inside filled by its paint child (kind 3); a figure inside another figure borrows the
// outer figure's pen and paint unless it has hidden ones of its own.
//
// FigureStream "<path>!0", little-endian, n = element count, exactly 38 + 17 * n bytes:
//
//   offset    size meaning
//   0            4 int32 n
//   4 + 17k      1 type of element k (FigureElementType)
//   5 + 17k      8 double x of element k
//   13 + 17k     8 double y of element k
//   4 + 17n      2 reserved, written 0, ignored on reading
//   6 + 17n     16 bounds: int32 left, top, right, bottom (recomputed whenever used)
//   22 + 17n     8 double strokeWidth
//   30 + 17n     8 double strokeHeight
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "board/Objkind.h"
#include "core/Rect.h"

namespace quillory {

class TObj;
class TImg;
class TLineImage;
class TConnector;
class TPFile;
struct DrawTransform;

// What an element's point means. An arc element needs plain neighbours: one that is first, last, or
// follows another arc is drawn as a line.
enum FigureElementType : uint8_t {
  feMove = 0,    // starts a new sub-path
  feLine = 1,    // straight line from the previous point
  feArc = 2,     // arc from the previous point through this one to the next element's point
  feDelete = 15  // SetElement's delete command; never stored
};

struct FigureElement {
  uint8_t type = feMove;
  double x = 0;
  double y = 0;
};

// The error text of a figure stream whose length does not match its count (the part's full path follows
// between double quotation marks).
inline constexpr char kFigureLoadError[] = "図形部品のデータが正しく読み込めません。";

class TDrawObjData final : public KindData {
 public:
  // Binds the owner and loads its stream; builds the square-root table of the stroke rasteriser.
  explicit TDrawObjData(TObj& owner);
  ~TDrawObjData() override;

  // --- Storage ---
  // Reads "<path>!0". A missing or empty stream is an empty figure; a length other than 38 + 17 n shows
  // the load error and leaves the figure empty (the other fields keep their values).
  void Load();
  // Writes the record over the document's stream, changing only the bytes that differ.
  void Save();

  // --- Editing ---
  // Type feDelete: index -1 empties the figure, -2 deletes the last element, another index that one.
  // Other types: element `index` takes (type, x, y), or a new one is appended when index is not below
  // the count. Marks changed.
  void SetElement(int32_t index, uint8_t type, double x, double y);
  // Turns the segment around element `index` into an arc through (x, y), or collapses it to a line or a
  // move when the point's projection leaves the chord; `arrow` shows an "Arrow" child at the chord's
  // end when the point passes it, any other outcome hides an arrow child. Nothing for index < 0.
  void SetArcPoint(int32_t index, double x, double y, bool arrow);
  // Turns a first or last arc element into a line; then the elements' box with arc extremes, widened by
  // 12 on every side and truncated ((-12, -12, 12, 12) without elements), stored in `bounds`.
  TRect GetBounds();
  // The part's size becomes twice the largest extent of the bounds, 16 to 10000 per side.
  void FitSizeToBounds();
  // The first pen child (kind 2) on the current page, or the enclosing figure's when this one has none
  // or a visible one; sets `pen` and the stroke sizes (1 without a pen).
  TObj* FindPen();
  // The same for the paint child (kind 3); sets `paint`.
  TObj* FindPaint();
  // Marks changed, finds pen and paint, and refreshes every child figure that is not hidden.
  void Refresh();
  // Maps every point through the linear part (a b; c d), then fits the size.
  void Transform(double a, double b, double c, double d);
  // Moves every point by (dx, dy).
  void MoveDrawing(double dx, double dy);
  // A figure whose extent across its first-to-last direction is at most a fifth of the extent along it
  // (or the other way round) is turned so that the direction becomes the part's angle; its children
  // turn with it. Needs two elements with distinct end points.
  void AlignToStroke();
  // Replaces elements 0-2 by an arrow head sized by the pen, tip at the origin pointing along +x; fits
  // the size and saves.
  void MakeArrowHead();
  // Gives a figure with distinct end points a script ("Out=In;" for an arrow, else "InOut;"), compiles
  // it and adds two snap connectors at its ends linked to those variables.
  void MakeConnectable();
  // Builds a figure from a pen gesture's corners (x0, y0, x1, y1) in tenths of an ink-map pixel of a
  // map of viewWidth x viewHeight: mode 2 rectangle, 3 circle, 0 arrow, 1 line, other modes a plain line.
  // Lines get connectors at their ends, and parts under the ends get connectors there.
  void MakeFromGesture(const std::array<int32_t, 4>& points, int32_t viewWidth, int32_t viewHeight,
                       int32_t mode);
  // Sets the fill to `colour` (0xAARRGGBB, alpha from the top byte); the colour the fill already has
  // takes the fill away. Tells the edit hub.
  void SetPaintColor(uint32_t colour);

  // --- Drawing (parts/Figuredraw.cpp) ---
  // Rasterises the figure into `target` within `clip` through `t` at opacity 0-255.
  void Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity, double zoomX,
            double zoomY, const TObj* reference);
  // Rasterises fill and stroke into `image`; returns the box holding every pixel it changed.
  TRect Render(TImg& image, const DrawTransform& t, double zoomX, double zoomY, const TObj* reference);

  // --- Data ---
  int32_t drawCount = 0;  // element records of the drawing in progress
  TObj* owner;
  TLineImage* stroke = nullptr;  // the rasteriser of the drawing in progress, owned by that drawing
  double strokeHeight = 1;       // pen height x the pen's effective y scale (part units)
  double strokeWidth = 1;        // pen width x the pen's effective x scale
  double drawStrokeHeight = 1;   // the same in target pixels of the drawing in progress
  double drawStrokeWidth = 1;
  TRect lastPieceRect;                  // the last rasterised stroke piece
  std::vector<FigureElement> elements;  // the path
  TRect bounds{-2, -2, 2, 2};           // as last computed by GetBounds
  TObj* pen = nullptr;                  // as last found by FindPen; not owned
  TObj* paint = nullptr;                // as last found by FindPaint; not owned
  // The fill of the drawing in progress: the figure box's centre relative to the target's placement
  // origin, the first and last rows holding filled pixels, the box's size in the target, the mean zoom.
  int32_t fillCentreX = 0;
  int32_t fillCentreY = 0;
  int32_t fillTop = 0;
  int32_t fillBottom = 0;
  int32_t fillWidth = 0;
  int32_t fillHeight = 0;
  double fillZoom = 1;

 private:
  // The document's container; none for a part outside a document.
  TPFile* Document() const;
  // The damaged-stream box, naming the part.
  void ShowLoadError() const;
  void MarkChanged();
  int32_t CurrentPage() const;
  // The first child of `kind` among the placements of the current page; none when none.
  TObj* FirstPlacedChild(uint8_t kind) const;
  // The first child figure of any page; none when none.
  TObj* FirstChildFigure() const;
  // The enclosing figure's kind data; none when the parent is no figure.
  TDrawObjData* ParentFigure() const;
  // A new child figure "Arrow" on the current page with an arrow head and a clone of the pen.
  TObj* CreateArrowChild();
  // Shows an arrow child at (x, y) pointing along `angle` (radians, y downwards).
  static void ShowArrow(TObj& arrow, double x, double y, double angle);
  // Appends `line` to the script and compiles it without running.
  void AppendScript(const char* line);
  // Widens (x0, y0, x1, y1) by the extremes of the inner arc element i.
  void AddArcExtremes(size_t i, double& x0, double& y0, double& x1, double& y1) const;
  // Makes `end` the run engine's dragged connector while the part under it (among the figure's
  // siblings) gets a connector of its own there when it has none within reach.
  void ConnectEndToPartBelow(TConnector& end);
};

// The figure kind's (4) entry of the kind table.
void RegisterFigureKind();

}  // namespace quillory
