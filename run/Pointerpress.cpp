// Run-mode pointer press, release and click.
#include "run/Simmain.h"

namespace quillory {

void TSimMainF::SetDragPart(TObj*, RunPointerState*) {}

void TSimMainF::CancelDrag(RunPointerState*) {}

}  // namespace quillory
