#include "dialogs/Dialogform.h"

#include <QEvent>
#include <QPointer>
#include <QWindow>
#include <QWidget>
#include <algorithm>

#include "core/Msgbox.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {
namespace {

// Forms placed near the pointer keep this far inside the work area (PlaceFormNearCursor).
constexpr int kPlacementMargin = 8;

QSize FrameOf(const QWidget& form) { return platform::FrameGeometry(form).size() - form.size(); }

// Hands the form's size changes to the shared window-position handler and takes its answer. The window
// manager adds the frame once the form is first shown: the form is fitted again when the frame appears or
// changes.
class WindowPosConstraint final : public QObject {
 public:
  explicit WindowPosConstraint(QWidget& form) : QObject(&form), form_(form) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (applying_) return false;
    const QEvent::Type type = event->type();
    // A form mapped where it asked to be gets no move: its frame shows when its window is first exposed,
    // and it is fitted to that frame then.
    if (watched == handle_ && type == QEvent::Expose && FrameOf(form_) != frame_) Apply();
    if (watched != &form_) return false;
    if (type == QEvent::Show && handle_ == nullptr) {
      handle_ = form_.windowHandle();
      if (handle_ != nullptr) handle_->installEventFilter(this);
    }
    if (type == QEvent::Resize || type == QEvent::Show || (type == QEvent::Move && FrameOf(form_) != frame_))
      Apply();
    return false;
  }

 private:
  void Apply() {
    frame_ = FrameOf(form_);
    applying_ = true;
    FitWindowPos(form_);
    applying_ = false;
  }

  QWidget& form_;
  QPointer<QWindow> handle_;
  QSize frame_;
  bool applying_ = false;
};

}  // namespace

void ConstrainWindowPos(QWidget& form) { form.installEventFilter(new WindowPosConstraint(form)); }

void FitWindowPos(QWidget& form) {
  const QSize frame = FrameOf(form);
  WindowPos pos{platform::IdOf(&form),           0, form.x(), form.y(), form.width() + frame.width(),
                form.height() + frame.height(), SWP_NOZORDER};
  ConstrainWindowPos(pos);
  // Also clear of the margin the placement keeps, so that the whole frame stays on the screen.
  const auto monitors = platform::Ui().Monitors();
  if (!monitors.empty()) {
    pos.cx = std::min(pos.cx, monitors[0].workArea.Width() - 2 * kPlacementMargin);
    pos.cy = std::min(pos.cy, monitors[0].workArea.Height() - 2 * kPlacementMargin);
  }
  const QSize size(pos.cx - frame.width(), pos.cy - frame.height());
  if (size != form.size()) form.resize(size);
}

}  // namespace quillory
