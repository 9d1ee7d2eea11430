// Pointer moves of the pen mode: strokes, outlines, panning, page swipes and drags, slides from tool-bar
// buttons, part copies and figure shapes; the hover test for ink and reacting parts.
#include "whiteboard/Krexe.h"

namespace quillory {

bool TKRExeDM::MouseDrag(int32_t, int32_t, int32_t, TObj*) { return false; }
void TKRExeDM::MouseHover(int32_t, int32_t, TObj*, int32_t) {}
void TKRExeDM::BeginPageSwipe(int32_t, int32_t) {}

}  // namespace quillory
