// TPenObjData: the kind data of pen parts (kind 2). A pen part is the line style of the figure it sits in:
// colour, round or square shape, solid line or a brush made from the pen part's own children, soft
// edge. The part's width and height (times its scale) give the line's period and thickness; its alpha
// is the line's opacity. On the board a pen draws nothing but its 32 x 32 icon when icons are rendered.
//
// Pen record, the stream "<path>!0" (17 bytes, little-endian; a missing or short stream reads as zeros):
//
//   offset size field       meaning
//        0    1 type        0 round solid, 1 square solid, 2 round brush, 3 and above square brush
//        1    1 style       share icon of the pen icon; 3 draws no line
//        2    4 colour      0xAARRGGBB, top byte unused (the part's alpha applies)
//        6    4 backColour  laid behind the brush when backFlag is set (top byte unused)
//       10    2 softness    soft edge in percent of the half thickness, int16 (0: hard edge)
//       12    1 recolour    non-zero: every brush pixel takes the line colour, keeping its alpha
//       13    1 backFlag    non-zero: the brush is made opaque over backColour
//       14    1 reserved8   carried, not used
//       15    2 reserved16  carried, not used (int16)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "board/Objkind.h"

namespace quillory {

class TObj;
class TImg;
struct DrawCall;

class TPenObjData final : public KindData {
 public:
  static constexpr size_t kRecordSize = 17;

  // Stores the owner and loads the record.
  explicit TPenObjData(TObj& owner);

  // Reads the record from "<path>!0" of the document container; a missing or short stream (or no
  // container) gives all fields 0.
  void Load();
  // Writes the record over the document's stream, changing only the bytes that differ: an unchanged
  // pen never rewrites the document.
  void Save();
  // The record in stream order / the fields taken from it (a shorter span reads zeros for what is missing).
  void WriteRecord(uint8_t out[kRecordSize]) const;
  void ReadRecord(const uint8_t* bytes, size_t length);

  // The kind's draw routine: the pen icon, only into the icon image being rendered and not while the
  // icon is already being drawn (its children render through this pen); otherwise nothing.
  void Draw(const DrawCall& call);
  // The brush of a brush pen (types 2 and above) at zoom `zoom`: ceil(|width x scaleX x zoom|) columns
  // along the line by ceil(|height x scaleY x zoom|) rows across it, placed from (-W/2, -H/2), rows
  // faded by the soft edge. A transparent 2 x 2 image for style 3 or a zero size. Renders the part's
  // children once; the caller owns the result.
  std::unique_ptr<TImg> MakeBrush(double zoom);
  // The tip preview of the icon at zoom `zoom`: round for types 0 and 2, square otherwise, through the
  // part's rotation and scale. Renders the children once for brush pens; the caller owns the result.
  std::unique_ptr<TImg> MakeTipPreview(double zoom);

  TObj* owner() const { return owner_; }

  // The record (memory order; see the table above for the stream order).
  uint8_t type = 0;
  uint8_t style = 0;
  uint32_t colour = 0;
  uint32_t backColour = 0;
  int16_t softness = 0;
  int16_t reserved16 = 0;
  uint8_t reserved8 = 0;
  uint8_t recolour = 0;
  uint8_t backFlag = 0;
  // Set while the icon is drawn; the renderer visits the pen's children only then.
  bool drawingIcon = false;

 private:
  TObj* owner_;
};

// The pen data of `part`, or none when it is no pen part (or has no kind data).
TPenObjData* PenDataOf(TObj* part);

// The pen kind's (2) entry of the kind table, its draw routine and its drawing-icon query.
void RegisterPenKind();

}  // namespace quillory
