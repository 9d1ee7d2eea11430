#include "media/Formsoutofsight.h"

#include <QApplication>

namespace quillory {

// Opacity alone would do under a compositor; without one X11 ignores it, so the forms are hidden too.
void FormsOutOfSight::Hide(const QWidget* keep) {
  for (QWidget* form : QApplication::topLevelWidgets()) {
    if (form == keep || !form->isVisible()) continue;
    forms_.emplace_back(form, form->windowOpacity());
    form->setWindowOpacity(0.0);
    form->hide();
  }
}

void FormsOutOfSight::Restore() {
  for (const auto& [form, opacity] : forms_) {
    if (form.isNull()) continue;
    form->setWindowOpacity(opacity);
    form->show();
  }
  forms_.clear();
}

}  // namespace quillory
