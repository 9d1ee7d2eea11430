// The program's other visible forms, put out of sight while a form that takes the screen exists.
#pragma once

#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

namespace quillory {

class FormsOutOfSight {
 public:
  FormsOutOfSight() = default;
  FormsOutOfSight(const FormsOutOfSight&) = delete;
  FormsOutOfSight& operator=(const FormsOutOfSight&) = delete;
  ~FormsOutOfSight() { Restore(); }

  // Every visible top-level form but `keep`.
  void Hide(const QWidget* keep);
  // Each form still alive comes back with the opacity it had.
  void Restore();

 private:
  std::vector<std::pair<QPointer<QWidget>, double>> forms_;
};

}  // namespace quillory
