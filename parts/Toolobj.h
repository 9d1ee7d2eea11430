// TToolObjData: the kind data of tool parts (kind 15): a picture the user grabs on the board to move it,
// or to turn and scale it about a pivot. Two pictures of the part's size (TPartPicture layout):
//
//   "<path>!0"   the picture that is drawn
//   "<path>!1"   the hit mask; the alpha A of its pixel under the pointer picks the action:
//                  A = 0        code 0  no hit
//                  A = 1..252   code 1  move
//                  A = 255      code 2  turn about the pivot, scale kept
//                  A = 254      code 3  scale about the pivot, angle kept
//                  A = 253      code 4  turn and scale about the pivot
//
// The pivot comes from the part's text: "=" X "," Y names the picture pixel (X, Y); a missing number
// leaves that coordinate at the part's centre.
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

// The pivot of a w x h tool in the part's coordinates, y upwards (0, 0 is the centre).
struct ToolPivot {
  double x = 0, y = 0;
};

// The pivot the text names: the number after the first "=" is the pixel column X, the number after the
// first "," that follows it the row Y, both read as the C library reads decimals; (X - trunc(w / 2),
// trunc(h / 2) - Y). A coordinate without its number is 0.
ToolPivot ParseToolPivot(std::string_view text, int32_t w, int32_t h);

// The code (0..4) of a mask pixel's alpha.
int32_t ToolCodeOfAlpha(uint32_t alpha);

class TToolObjData final : public KindData {
 public:
  // Binds the picture and mask streams.
  explicit TToolObjData(TObj& owner);
  ~TToolObjData() override;

  // After a rename: binds both streams under the part's new path.
  void ReopenStreams();
  // The part's rectangle centred on its origin.
  TRect GetContentRect() const;
  TPartPicture& picture() { return picture_; }
  TPartPicture& mask() { return mask_; }
  // Draws the picture into `target` within `clip` (target pixels), through `t`, at opacity 0-255; reads
  // only the region of the picture that lands in the clip (a compressed picture is made raw first).
  void Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity);
  // Crops or extends picture and mask to `rect` (part-centred) before the part takes it.
  void Resize(const TRect& rect);
  // For one save: raw picture and mask move to ":" + their names (appended to `names`), their ImageBlobs
  // at quality q take the names. Costs one encode per picture.
  void EncodeForSave(int32_t q, std::vector<std::string>& names);
  // Replaces raw picture and mask by their ImageBlobs at quality q.
  void Recompress(int32_t q);
  // The mask code (0..4) at (x, y) of the part's frame (pixels from the centre, y down); 0 outside.
  int32_t HitCode(double x, double y);
  // Follows a run-mode drag by handle 1 (move), 6 (turn), 8 (scale) or 3 (turn and scale) about the
  // pivot, committing each changed property with its old value; other handles change nothing.
  void Drag(const ToolDragRecord& record);

 private:
  void Move(const ToolDragRecord& record);
  void TurnOrScale(const ToolDragRecord& record);

  TObj* owner_;
  TPartPicture picture_;
  TPartPicture mask_;
};

// The tool kind's (15) entry of the kind table and its draw routine.
void RegisterToolKind();

}  // namespace quillory
