// The end of ruled and enclosing strokes, the stroke-rectangle repaint and the script's ink line.
#include "whiteboard/Krexe.h"

namespace quillory {

void TKRExeDM::FillRuledStroke() {}
void TKRExeDM::FinishEnclosingStroke(int32_t, int32_t, uint32_t, bool, int32_t) {}
void TKRExeDM::InvalidateStrokeRect(const TRect&) {}
void TKRExeDM::DrawInkLine(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

}  // namespace quillory
