// Releases on tool-bar buttons and on the buttons of the action overlays: mostly deferred commands to the
// board window, and the end of every release.
#include "whiteboard/Krexe.h"

namespace quillory {}  // namespace quillory
