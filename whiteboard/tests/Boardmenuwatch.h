// Test helper: watches for the board's context menu to show and closes it from its own event loop.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace quillory::testing {

// Sees the board menu shown and closes it from the menu's own event loop. (A test that ended the
// application before leaves every later loop returning at once; the menu still shows.)
class BoardMenuWatch final : public QObject {
 public:
  BoardMenuWatch() {
    qApp->installEventFilter(this);
    closer_.setInterval(0);
    QObject::connect(&closer_, &QTimer::timeout, [] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "KRPopupMenu" && widget->isVisible()) widget->close();
    });
    closer_.start();
  }
  ~BoardMenuWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->objectName() == "KRPopupMenu") shown = true;
    return false;
  }
  bool shown = false;

 private:
  QTimer closer_;
};

}  // namespace quillory::testing
