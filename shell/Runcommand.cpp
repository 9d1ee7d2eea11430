#include "shell/Mainforrun.h"

namespace quillory {

void TMainForRunF::RunCommand(TEventData&) {}

}  // namespace quillory
