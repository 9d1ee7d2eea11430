#include "platform/qt/Formfit.h"

#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"

namespace quillory::platform {
namespace {

// Asks for the whole contents, with room for the bar a screen too small for them will need.
class ContentsScrollArea final : public QScrollArea {
 public:
  explicit ContentsScrollArea(QWidget* parent) : QScrollArea(parent) {
    setObjectName("FormContents");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
  }
  QSize sizeHint() const override {
    QSize size = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
    const QScreen* shown = screen();
    if (shown == nullptr) return size;
    const QSize room = shown->availableGeometry().size();
    if (size.height() > room.height()) size.rwidth() += verticalScrollBar()->sizeHint().width();
    if (size.width() > room.width()) size.rheight() += horizontalScrollBar()->sizeHint().height();
    return size;
  }
};

}  // namespace

void ScrollWhenTaller(QWidget& form) {
  QLayout* contents = form.layout();
  if (contents == nullptr) return;
  auto* scroll = new ContentsScrollArea(&form);
  // Unnamed, as Qt's own parts are: it reaches past the view while the form is kept smaller than it.
  auto* page = new QWidget(scroll);
  // The layout moves with the controls it holds.
  page->setLayout(contents);
  scroll->setWidget(page);
  auto* outer = new QVBoxLayout(&form);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  // As large as the contents ask: a window left to size itself takes at most two thirds of the screen.
  form.resize(form.sizeHint());
}

void CentreInWorkArea(QWidget& form) {
  const auto fit = [&form] {
    const std::vector<MonitorInfo> monitors = Ui().Monitors();
    if (monitors.empty()) return;
    const Rect& work = monitors.front().workArea;
    const QRect area(work.left, work.top, work.Width(), work.Height());
    const QSize frame = FrameGeometry(form).size() - form.size();
    const QSize client = form.size().boundedTo(area.size() - frame).expandedTo(form.minimumSize());
    if (client != form.size()) form.resize(client);
    const QSize outer = client + frame;
    form.move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
              area.top() + std::max(0, (area.height() - outer.height()) / 2));
  };
  fit();
  Ui().RefitWhenFramed(IdOf(&form), fit);
}

}  // namespace quillory::platform
