#include "journal/Recobj.h"

namespace quillory {

void TRecObjData::DrawFace(const DrawCall&) {}

}  // namespace quillory
