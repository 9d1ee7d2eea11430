#include "dialogs/Dialogform.h"

#include <QEvent>
#include <QWidget>

#include "core/Msgbox.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {
namespace {

// Hands the form's size changes to the shared window-position handler and takes its answer.
class WindowPosConstraint final : public QObject {
 public:
  explicit WindowPosConstraint(QWidget& form) : QObject(&form), form_(form) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &form_ && !applying_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
      Apply();
    return false;
  }

 private:
  void Apply() {
    WindowPos pos{platform::IdOf(&form_), 0, form_.x(), form_.y(), form_.width(), form_.height(), SWP_NOZORDER};
    ConstrainWindowPos(pos);
    if (pos.cx == form_.width() && pos.cy == form_.height()) return;
    applying_ = true;
    form_.resize(pos.cx, pos.cy);
    applying_ = false;
  }

  QWidget& form_;
  bool applying_ = false;
};

}  // namespace

void ConstrainWindowPos(QWidget& form) { form.installEventFilter(new WindowPosConstraint(form)); }

}  // namespace quillory
