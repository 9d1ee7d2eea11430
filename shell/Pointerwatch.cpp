#include "shell/Mainforrun.h"

namespace quillory {

void TMainForRunF::MouseCheckTimerTimer() {}

}  // namespace quillory
