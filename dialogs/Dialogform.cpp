#include "dialogs/Dialogform.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace quillory {
namespace {

class WindowPosConstraint final : public QObject {
 public:
  explicit WindowPosConstraint(QWidget& form) : QObject(&form), form_(form) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &form_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) Apply();
    return false;
  }

 private:
  void Apply() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const QSize min = form_.minimumSize();
    const int w = std::min(std::max(form_.width(), min.width()), area.width());
    const int h = std::min(std::max(form_.height(), min.height()), area.height());
    if (w != form_.width() || h != form_.height()) form_.resize(w, h);
  }

  QWidget& form_;
};

}  // namespace

void ConstrainWindowPos(QWidget& form) { form.installEventFilter(new WindowPosConstraint(form)); }

}  // namespace quillory
