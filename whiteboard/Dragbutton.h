// Buttons of panels and dialogs that start a drag as soon as they are pressed: let go over the board
// window, one that stands for a tool-bar button becomes a push button there; the form then decides by the
// point where the drag ended (a release where it was pressed acts as a click).
#pragma once

#include <QPushButton>
#include <functional>

namespace quillory {

class DragButton final : public QPushButton {
 public:
  // `ended` gets the screen point where the drag ended.
  DragButton(QWidget* parent, std::function<void(QPoint)> ended);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<void(QPoint)> ended_;
};

}  // namespace quillory
