// TPaintObjData: the kind data of paint parts (kind 3, the paint bucket). A paint part is the fill of the
// figure it sits in: a solid colour, a linear, square or radial gradient, or a pattern of tiles made from
// the paint part's own children, turned by the part's angle. The part's alpha is the fill's opacity. On
// the board a paint part draws nothing but its 32 x 32 bucket icon when icons are rendered.
//
// Paint record, the stream "<path>!0" (14 bytes, little-endian; an empty or missing stream reads as
// zeros):
//
//   offset size field       meaning
//        0    1 mode        int8: 0 solid, 1 linear, 2 square, 3 radial gradient, 4..127 pattern of the
//                           children; negative (bytes 128-255, never written) fills nothing
//        1    1 subMode     3: no fill; any other value fills alike and picks the icon (13 + subMode)
//        2    4 colour      first colour 0xAARRGGBB, top byte unused
//        6    4 colour2     second colour (same form)
//       10    1 reserved1   carried, not used
//       11    1 reserved2   carried, not used
//       12    1 useColour1  pattern: the tile's pixels take colour's RGB
//       13    1 twoColour   gradients blend colour into colour2; patterns are laid over colour2
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "board/Objkind.h"

namespace quillory {

class TObj;
class TImg;
struct DrawCall;

// What a figure's fill tells the paint about the figure in the target, in the target's pixel indices.
struct PaintFillArea {
  int32_t fillCentreX = 0;  // centre of the figure's bounding rectangle
  int32_t fillCentreY = 0;
  int32_t fillTop = 0;  // first and last rows the mask covers
  int32_t fillBottom = 0;
  int32_t fillWidth = 0;  // size of the figure's bounding rectangle
  int32_t fillHeight = 0;
  double fillZoom = 1;  // mean of the drawing's two zooms
};

class TPaintObjData final : public KindData {
 public:
  static constexpr size_t kRecordSize = 14;

  // Stores the owner and loads the record.
  explicit TPaintObjData(TObj& owner);

  // Reads the record from "<path>!0" of the document container; an empty or missing stream (or no
  // container) gives all fields 0, a short one zeros for what is missing.
  void Load();
  // Writes the record over the document's stream, changing only the bytes that differ: an unchanged
  // paint part never rewrites the document.
  void Save();
  // The record in stream order / the fields taken from it (zeros for what `bytes` lacks).
  void WriteRecord(uint8_t out[kRecordSize]) const;
  void ReadRecord(const uint8_t* bytes, size_t length);

  // The kind's draw routine: the bucket icon, only into the icon image being rendered and not while the
  // icon is already being drawn; otherwise nothing.
  void Draw(const DrawCall& call);
  // Fills the pixels of `target` whose byte in `mask` (one per target pixel, rows top first, 0 outside)
  // is not 0, by mode; nothing for subMode 3 or a negative mode. Patterns render the children once.
  void Fill(TImg& target, const uint8_t* mask, const PaintFillArea& area);
  void FillSolid(TImg& target, const uint8_t* mask);
  // Modes 1-3; nothing for a zero extent.
  void FillGradient(TImg& target, const uint8_t* mask, const PaintFillArea& area);
  // Modes 4 and above; nothing for a zero tile size.
  void FillPattern(TImg& target, const uint8_t* mask, const PaintFillArea& area);
  // The fill preview of the icon at zoom `zoom` (33 x 33 for solid and gradients); the caller owns it.
  std::unique_ptr<TImg> MakePreview(double zoom);

  TObj* owner() const { return owner_; }

  // The record, in stream order.
  int8_t mode = 0;
  uint8_t subMode = 0;
  uint32_t colour = 0;
  uint32_t colour2 = 0;
  uint8_t reserved1 = 0;
  uint8_t reserved2 = 0;
  uint8_t useColour1 = 0;
  uint8_t twoColour = 0;
  // Set while the icon is drawn; the renderer visits the paint part's children only then.
  bool drawingIcon = false;

 private:
  TObj* owner_;
};

// The paint data of `part`, or none when it is no paint part (or has no kind data).
TPaintObjData* PaintDataOf(TObj* part);

// The paint kind's (3) entry of the kind table, its draw routine and its drawing-icon query.
void RegisterPaintKind();

}  // namespace quillory
