#include "shell/Mainforrun.h"

namespace quillory {

void TMainForRunF::BeginRedrawPass() {}
int32_t TMainForRunF::MarkPartTree(TObj*, bool, int32_t position) { return position; }
int32_t TMainForRunF::RegisterDisplayItem(TObj*, bool, int32_t position) { return position; }
void TMainForRunF::ApplyActiveFrameRule() {}
void TMainForRunF::FlushDirtyRects() {}
void TMainForRunF::ClearChangeFlags() {}
void TMainForRunF::AddPendingPaintRect(const TRect&) {}
void TMainForRunF::ForgetPart(TObj*, TObj*, int32_t) {}

}  // namespace quillory
