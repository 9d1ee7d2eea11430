// Pen-tablet and touch input of the board window.
#include "shell/Mainforrun.h"

#include <QMouseEvent>
#include <QTabletEvent>
#include <algorithm>
#include <cmath>

#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

// The pen goes to the handlers at the whole pixel with its fraction as the tablet offset and its
// pressure for the pen dynamics; the event is taken so that no mouse event repeats it.
void TMainForRunF::tabletEvent(QTabletEvent* event) {
  const QPointF at = event->position();
  const auto x = static_cast<int32_t>(std::floor(at.x())), y = static_cast<int32_t>(std::floor(at.y()));
  tabletOffset_ = {at.x() - x, at.y() - y};
  tabletPressure_ = static_cast<int32_t>(std::lround(std::clamp(event->pressure(), 0.0, 1.0) * 4096));
  switch (event->type()) {
    case QEvent::TabletPress:
      RoutePointer(PointerEvent::Press, x, y, ButtonMask(event->buttons()));
      break;
    case QEvent::TabletMove:
      RoutePointer(PointerEvent::Move, x, y, ButtonMask(event->buttons()));
      break;
    case QEvent::TabletRelease:
      RoutePointer(PointerEvent::Release, x, y, ButtonMask(event->buttons() | event->button()));
      break;
    default:
      break;
  }
  tabletOffset_ = {0, 0};
  tabletPressure_ = -1;
  event->accept();
}

}  // namespace quillory
