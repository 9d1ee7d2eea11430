// The Qt host's latch of mouse presses: a press in any window of the program is kept until it is taken,
// per button, even after the button is up again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/qt/Qtuihost.h"

namespace quillory::platform {
namespace {

void Press(QWidget& w, Qt::MouseButton button, QEvent::Type type = QEvent::MouseButtonPress) {
  QMouseEvent press(type, QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)), button, button, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)), button,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &release);
}

TEST(QtUiHostPressLatch, PressesAreKeptPerButtonUntilTaken) {
  QtUiHost host;
  QWidget window;
  window.resize(40, 40);
  EXPECT_EQ(host.TakeMouseButtonPresses(7), 0u) << "the first take starts the latch";
  Press(window, Qt::RightButton);
  Press(window, Qt::MiddleButton, QEvent::MouseButtonDblClick);
  EXPECT_EQ(host.TakeMouseButtonPresses(1), 0u) << "no left press was made";
  EXPECT_EQ(host.TakeMouseButtonPresses(3), 2u) << "the right press outlives its release";
  EXPECT_EQ(host.TakeMouseButtonPresses(2), 0u) << "taking clears";
  EXPECT_EQ(host.TakeMouseButtonPresses(7), 4u) << "the middle press waited for its own take";
  Press(window, Qt::LeftButton);
  EXPECT_EQ(host.TakeMouseButtonPresses(7), 1u);
}

}  // namespace
}  // namespace quillory::platform
