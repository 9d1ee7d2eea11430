#include "docfiles/Docfiles.h"

namespace quillory {

TObj* InsertObjectByMode(TObj*, TObj*, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
void ClearPageBackground() {}

}  // namespace quillory
