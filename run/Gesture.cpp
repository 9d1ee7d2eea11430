// Two-pointer gestures: a part moved, sized and turned by two contacts, or the board view zoomed.
#include "run/Simmain.h"

namespace quillory {

void RunPointerState::BeginGesture() {}

void RunPointerState::UpdateGesture() {}

void RunPointerState::UpdateViewGesture() {}

}  // namespace quillory
