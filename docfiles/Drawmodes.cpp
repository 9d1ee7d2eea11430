#include "docfiles/Docfiles.h"

namespace quillory {

TObj* InsertByDrawMode(TObj*, TObj*, int32_t, int32_t, int32_t) { return nullptr; }
bool IsDrawMode(int32_t) { return false; }

}  // namespace quillory
