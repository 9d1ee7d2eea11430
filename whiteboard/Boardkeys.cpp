// The board keys and direct typing. Until they are built the engine uses no key.
#include "whiteboard/Krexe.h"

namespace quillory {

bool TKRExeDM::KeyPress(uint16_t, int32_t) { return false; }
bool TKRExeDM::KeyDown(uint16_t, ShiftState, int32_t, TObj*) { return false; }
bool TKRExeDM::KeyUp(uint16_t, ShiftState, int32_t, TObj*) { return false; }

}  // namespace quillory
