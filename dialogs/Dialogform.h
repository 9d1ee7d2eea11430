// What the dialogs' forms share: the window-position rule of tool windows.
#pragma once

class QWidget;

namespace quillory {

// Routes the form's size changes through the forms' shared window-position handler (core/Msgbox.h): at
// least its minimum size, at most the primary work area.
void ConstrainWindowPos(QWidget& form);

}  // namespace quillory
