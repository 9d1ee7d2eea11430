// Answers the part panel of the full program as a user would: once its modal loop shows it, `answer`
// gets the form (its controls carry the panel's control names). Nothing happens once `alive` has gone.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

namespace quillory::testing {

inline void AnswerPartPanel(std::weak_ptr<int> alive, std::function<void(QDialog&)> answer,
                            int tries = 10000) {
  QTimer::singleShot(0, [alive, answer, tries] {
    if (alive.expired()) return;
    auto* panel = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (panel == nullptr || panel->objectName() != "KRExePanel3F") {
      if (tries > 0) AnswerPartPanel(alive, answer, tries - 1);
      return;
    }
    answer(*panel);
  });
}

}  // namespace quillory::testing
