// Math, text, date and random functions.
#include "script/Exec.h"

namespace quillory {

bool TExecDM::RunBuiltin(Opcode) { return false; }

}  // namespace quillory
