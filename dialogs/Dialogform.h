// What the dialogs' forms share: the window-position rule of tool windows.
#pragma once

class QWidget;

namespace quillory {

// Routes the form's size changes through the forms' shared window-position handler (core/Msgbox.h): at
// least its minimum size, at most the primary work area less the margin placed forms keep inside it, with
// the window manager's frame counted.
void ConstrainWindowPos(QWidget& form);
// The same rule applied at once: a hidden form takes a new size without telling, so one placed before it
// shows is fitted first.
void FitWindowPos(QWidget& form);

}  // namespace quillory
