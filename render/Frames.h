// Selection frames: the translucent band or handle frame drawn over a part in a board image to show that
// it is selected, hovered or marked.
#pragma once

#include <cstdint>

#include "core/Rect.h"

namespace quillory {

class TObj;
class TImg;
struct DrawTransform;

// The frame's colour from the part's mouse settings (0xAARRGGBB): black without a mouse action, red with
// one, blue or magenta when the part can be dragged.
uint32_t FrameColour(const TObj& part);

// `TObj::DrawSelectionFrame`: blends the frame of `part` into `image` (none: nothing) within `rect`
// grown by one pixel and cut to the image; `rect` is in the image's placement coordinates and `t` the
// part's transform to them. A negative `width` -n draws a band of n pixels inside the part's edge; 0 or
// more the handle frame with handles of `handleWidth` x `handleHeight` pixels (0-24). `mode` 5 marks, 6-15
// select by drag mode (6-10 double the band's opacity), 11 hovers. Costs one pass over the rectangle.
void DrawSelectionFrame(const TObj& part, TImg* image, const TRect& rect, const DrawTransform& t,
                        int32_t mode, int32_t width, int32_t handleWidth, int32_t handleHeight);

}  // namespace quillory
