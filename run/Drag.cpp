// Run-mode drags: moving, sizing and turning parts, connector drags, link-path and rotate-to-page drags.
#include "run/Simmain.h"

namespace quillory {

void TSimMainF::ProcessDrag(int32_t, int32_t, RunPointerState*) {}

}  // namespace quillory
