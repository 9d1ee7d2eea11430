/*
 * Turns a left press into one StartButtonDrag call, showing the button down meanwhile, and passes
 * the returned point to ended_, which must hold a callable.
 */
#include "whiteboard/Dragbutton.h"

#include <QMouseEvent>

#include "whiteboard/Krbtnconfigform.h"

namespace quillory {

DragButton::DragButton(QWidget* parent, std::function<void(QPoint)> ended)
    : QPushButton(parent), ended_(std::move(ended)) {}

void DragButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QPushButton::mousePressEvent(event);
    return;
  }
  event->accept();
  setDown(true);
  const QPoint end = StartButtonDrag(this);
  setDown(false);
  ended_(end);
}

}  // namespace quillory
