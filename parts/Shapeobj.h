// TShapeObjData: the kind data of shape parts (kind 16). A shape is described by the part's text, one line
// of six comma-separated fields (ShapeText), and is kept as a picture rasterised from that text into the
// stream "<path>!0" of the document container (layout: parts/Partpicture.h).
//
// w and h are the part's size; the picture covers the part's centred rectangle, which is the shape's own
// rectangle grown by `margin` pixels on every side. The picture is drawn again only when the journal sets
// the shape's size (Rebuild); any other resize crops or pads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/Objkind.h"
#include "core/Rect.h"
#include "parts/Partpicture.h"

namespace quillory {

class TObj;
class TImg;
struct DrawTransform;

// The part's text, field by field: "name,style,fill,width,colour,margin".
struct ShapeText {
  std::string name;    // "Rect", "Ellipse", "Triangle", "Pentagon", "Hexagon"; "Arrow..." and
                       // "ArrowTwo..." lines with heads; anything else a horizontal line
  int32_t style = 0;   // 0 solid, 1 dashed, 2 dash-dot
  int32_t fill = 0;    // non-zero fills the shape with the stroke colour
  int32_t width = 0;   // stroke width in pixels
  int32_t colour = 0;  // 0xAARRGGBB as a signed number
  int32_t margin = 0;  // the transparent border the builder left around the shape
};

// A number of the shape text: optional leading blanks and sign, then digits, up to the first other
// character, taken modulo 2^32 as a signed value; 0 without digits.
int32_t ReadShapeNumber(std::string_view field);
// Splits the text at its commas; missing fields read "" and 0.
ShapeText ParseShapeText(std::string_view text);
// The six fields joined by commas, numbers in decimal.
std::string FormatShapeText(const ShapeText& shape);
// The margin a shape of b x c needs around itself to hold `opaque`, the bounds of the drawn pixels on a
// canvas centred on the shape.
int32_t ShapeMarginFor(const TRect& opaque, int32_t b, int32_t c);

class TShapeObjData final : public KindData {
 public:
  // Binds the stream "<path>!0" and reads the margin from the sixth field of the part's text.
  explicit TShapeObjData(TObj& owner);
  ~TShapeObjData() override;

  // After a rename: binds the stream under the part's new path.
  void ReopenStream();
  int32_t margin() const { return margin_; }
  // The part's rectangle centred on its origin.
  TRect GetPartRect() const;
  // The shape's own rectangle (the part's without the margin), centred.
  TRect GetInnerRect() const;
  // The picture on `place` from the rows of the picture stored on `stored`; pixels outside it are
  // transparent. A compressed picture is decoded and stored raw first. Empty without a container.
  std::unique_ptr<TImg> LoadRegion(const TRect& stored, const TRect& place);
  // Draws the picture into `target` within `clip` (target pixels), through `t`, at opacity 0-255.
  void Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity);
  // Crops or pads the picture to `rect` (part-centred) before the part takes that rectangle; nothing
  // while rebuilding or when the rectangle is the part's.
  void Resize(const TRect& rect);
  // Rasterises the shape of the part's text at a shape size of b x c (zero sides become 1, signs are
  // dropped, sides are cut to 10000 and the width to 0-1000), sets the margin and writes the text back
  // with the style as used and the new margin. Returns the picture, (b + 2 margin) x (c + 2 margin),
  // centred; empty when memory for it runs out (the text is rewritten all the same). Costs a render of
  // a figure over a canvas of about (b + 2 width + 64)^2 pixels.
  std::unique_ptr<TImg> Build(int32_t b, int32_t c);
  // Draws the shape again at a shape size of a x b, stores it, gives the part the picture's size and
  // tells the edit event hub (code 63, the old and new shape rectangles as "l,t,r,b"). Nothing when the
  // shape already has that size.
  void Rebuild(int32_t a, int32_t b, TObj* sender);
  // For one save: a raw picture moves to ":" + its name (appended to `names`) and its ImageBlob at
  // quality q takes the name. Costs one encode.
  void StoreCompressed(int32_t q, std::vector<std::string>& names);
  // Replaces a raw picture by its ImageBlob at quality q. Costs one encode.
  void Compress(int32_t q);

 private:
  // Renders the shape of `s` (colour opaque, style as used) with half size e x g into the centre of the
  // canvas through a temporary figure, which is gone afterwards with its streams.
  void DrawShape(TImg& canvas, const ShapeText& s, int32_t e, int32_t g);

  TObj* owner_;
  TPartPicture picture_;
  bool rebuilding_ = false;
  int32_t margin_ = 0;
};

// The shape kind's (16) entry of the kind table and its draw routine.
void RegisterShapeKind();

}  // namespace quillory
