// Pointer input routing: the board window's mouse events to the whiteboard engine, the run engine or
// the window itself.
#include "shell/Mainforrun.h"

#include <QMouseEvent>
#include <QTabletEvent>
#include <algorithm>
#include <cmath>

#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

// The engine's button mask: 1 left, 2 right, 4 middle.
int32_t TMainForRunF::ButtonMask(Qt::MouseButtons buttons) {
  return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
         (buttons & Qt::MiddleButton ? 4 : 0);
}

void TMainForRunF::RoutePointer(PointerEvent kind, int32_t x, int32_t y, int32_t buttons) {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  // The part under the pointer, in the shown document's frame.
  ShellServices& shell = ShellService();
  const auto [scrollX, scrollY] = shell.ScrollOffset();
  const auto [zoomX, zoomY] = shell.ZoomFactors();
  TObj* part =
      shell.HitTest((x + scrollX) / (zoomX != 0 ? zoomX : 1.0), (y + scrollY) / (zoomY != 0 ? zoomY : 1.0));
  switch (kind) {
    case PointerEvent::Press:
      engine->MouseDown(x, y, buttons, part);
      break;
    case PointerEvent::Move:
      engine->MouseHover(x, y, part, 0);
      engine->MouseDrag(x, y, buttons, part);
      break;
    case PointerEvent::Release:
      engine->MouseUp(x, y, buttons, part);
      strokeInProgress_ = false;
      break;
  }
  engine->PaintDirty();
}

void TMainForRunF::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  RoutePointer(PointerEvent::Press, at.x(), at.y(), ButtonMask(event->buttons()));
}

void TMainForRunF::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  RoutePointer(PointerEvent::Move, at.x(), at.y(), ButtonMask(event->buttons()));
}

// The release reports the buttons of the press: the one released with those still held.
void TMainForRunF::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  RoutePointer(PointerEvent::Release, at.x(), at.y(), ButtonMask(event->buttons() | event->button()));
}

// --- Stand-ins until the routing is built: the handlers others call ---
void TMainForRunF::FormMouseDown(MouseSender, MouseButton, ShiftState, int32_t, int32_t) {}
void TMainForRunF::FormMouseMove(MouseSender, ShiftState, int32_t, int32_t) {}
void TMainForRunF::FormMouseUp(MouseSender, MouseButton, ShiftState, int32_t, int32_t) {}
void TMainForRunF::FinishPendingPress() {}
void TMainForRunF::FeedPenMove(int32_t, int32_t) {}
void TMainForRunF::ConstrainToAxis(int32_t&, int32_t&) {}

}  // namespace quillory
