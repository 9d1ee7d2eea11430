// The pointer press of the pen mode: tool-bar and overlay buttons, tool switches by the right and middle
// buttons, and the start of each tool's gesture.
#include "whiteboard/Krexe.h"

namespace quillory {

bool TKRExeDM::MouseDown(int32_t, int32_t, int32_t, TObj*) { return false; }

int32_t TKRExeDM::ColorToInkByte(int32_t colour) {
  const uint32_t c = static_cast<uint32_t>(colour);
  return static_cast<int32_t>((((c >> 6) & 3) << 4) | (((c >> 14) & 3) << 2) | ((c >> 22) & 3) | 0xC0);
}

}  // namespace quillory
