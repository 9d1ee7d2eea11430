#include "docfiles/Docfiles.h"

namespace quillory {

TObj* InsertByPageMode(TObj*, TObj*, int32_t, int32_t, int32_t) { return nullptr; }
bool IsPageMode(int32_t) { return false; }

}  // namespace quillory
