// Forms on a screen lower or narrower than they are: their contents scroll inside a form that the work area
// holds, and a form centred on the screen is centred with the window manager's frame, wholly inside the
// work area.
#pragma once

class QWidget;

namespace quillory::platform {

// Puts the form's laid-out contents into a scroll area that asks for their whole size: a form kept smaller
// than its contents (on a screen lower than the form) shows scroll bars instead of reaching past the screen.
// Precondition: the form has its layout, holding all of its controls.
void ScrollWhenTaller(QWidget& form);
// Keeps the form's size within the primary work area, its frame counted, and centres its frame there; done
// again once the window manager has framed it.
void CentreInWorkArea(QWidget& form);

}  // namespace quillory::platform
