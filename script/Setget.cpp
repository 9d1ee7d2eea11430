// "@Set", "@Get" and the tool commands.
#include "script/Exec.h"

namespace quillory {

bool TExecDM::RunSetGet(Opcode) { return false; }

}  // namespace quillory
