#include "whiteboard/Krexe.h"

namespace quillory {

void TKRExeDM::LayoutToolbar() {}

}  // namespace quillory
