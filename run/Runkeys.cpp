// Keys while a board runs: key events of scripts, table input, nudging the active part, page keys.
#include "run/Simmain.h"

namespace quillory {}  // namespace quillory
