// Part actions, image functions and "Line".
#include "script/Exec.h"

namespace quillory {

bool TExecDM::RunPartAction(Opcode) { return false; }

}  // namespace quillory
