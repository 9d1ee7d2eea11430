#include "docfiles/Docfiles.h"

namespace quillory {

void InsertPages(TObj*, TObj*) {}
void InsertPageRange(TObj*, TObj*, int32_t, int32_t, int32_t, bool) {}

}  // namespace quillory
