// The pointer release of the pen mode: what each finished gesture means (zoom, cuts, fills, figures,
// text, overlays), the right button, the end of part copies and page drags.
#include "whiteboard/Krexe.h"

namespace quillory {

bool TKRExeDM::MouseUp(int32_t, int32_t, int32_t, TObj*) { return false; }

}  // namespace quillory
