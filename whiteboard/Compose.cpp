#include "whiteboard/Krexe.h"

namespace quillory {

int32_t TKRExeDM::InvalidateRect(int32_t, int32_t, int32_t, int32_t) { return 0; }
TRect TKRExeDM::ViewToImageRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool) {
  return {left, top, right, bottom};
}
void TKRExeDM::PaintDirty() {}
void TKRExeDM::ComposeView(int32_t, int32_t, int32_t, int32_t, bool) {}

}  // namespace quillory
