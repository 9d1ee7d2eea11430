// Zoom and magnifier. Until they are built the view keeps its plain zoom.
#include "whiteboard/Krexe.h"

namespace quillory {

void TKRExeDM::ZoomAt(bool, int32_t, int32_t, bool) {}

}  // namespace quillory
