// Answers a modal form of the full program as a user would: once its modal loop shows it, `answer` gets
// the form (its controls carry the form's control names). Nothing happens once `alive` has gone.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

namespace quillory::testing {

// The form whose object name is `name`.
inline void AnswerModalForm(std::weak_ptr<int> alive, const char* name, std::function<void(QWidget&)> answer,
                            int tries = 10000) {
  QTimer::singleShot(0, [alive, name, answer, tries] {
    if (alive.expired()) return;
    QWidget* form = QApplication::activeModalWidget();
    if (form == nullptr || form->objectName() != name) {
      if (tries > 0) AnswerModalForm(alive, name, answer, tries - 1);
      return;
    }
    answer(*form);
  });
}

// The part panel.
inline void AnswerPartPanel(std::weak_ptr<int> alive, std::function<void(QDialog&)> answer) {
  AnswerModalForm(alive, "KRExePanel3F", [answer](QWidget& panel) { answer(static_cast<QDialog&>(panel)); });
}

}  // namespace quillory::testing
