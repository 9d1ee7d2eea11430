// The paint bucket's fills: the outside of an outline, the connected area of one colour, and the colour
// test between a board pixel under the ink and a seed colour.
#include "whiteboard/Krexe.h"

namespace quillory {

int32_t TKRExeDM::FillMaskSpan(uint8_t*, int32_t, int32_t) { return 0; }

}  // namespace quillory
