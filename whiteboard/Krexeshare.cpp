// The engine's other share as far as the pointer handlers call it: the text editor's
// caret: the board commands that come with their own issues. Until then each does the
// least its callers rely on.
#include "whiteboard/Krexe.h"

#include "board/Obj.h"
#include "dialogs/Services.h"
#include "shell/Services.h"

namespace quillory {

void TKRExeDM::OpenTextEditorWindowCaretToEnd() { DialogsService().TextEditorCaretToEnd(); }

}  // namespace quillory
