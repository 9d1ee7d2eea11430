// The new and add dialog `TKRNewF` without its widgets: what the situation enables at show, and what each
// of its nine large buttons does. The form (Krnewform.h) lays the controls out and hands its presses here.
#pragma once

#include <string_view>

namespace quillory {

// The two check boxes as the buttons read them.
struct KRNewOptions {
  bool useRecScreenDialog = false;  // `UseRecScreenDllgCBox`: the screen image through its dialog
  bool asChild = false;             // `AtSelectObjCBox`: made inside the selected run-mode part
};

// The paste button offers itself while the clipboard holds data.
bool KRNewPasteEnabled();
// The child option offers itself while a run-mode part is selected.
bool KRNewChildOptionEnabled();

// Carries out the large button `control` (`NewKRBitBtn`, `OpenKRBitBtn`, ... `AddRecObjBtn`) with
// `options`: posts the board's command, inserts the new part or shows the lesson-page generator. The
// clipboard is not looked at first. Any other name does nothing.
void RunKRNewButton(std::string_view control, const KRNewOptions& options);

}  // namespace quillory
