// The programs' run timer: every 10 ms on the user-interface thread it runs the run engine's tick while
// the engine has its timer enabled. The engine itself stays a plain object that tests tick by hand.
#pragma once

#include <QTimer>
#include <functional>
#include <utility>

#include "shell/Runcontrol.h"

namespace quillory {

class RunTimer {
 public:
  explicit RunTimer(std::function<void()> tick = RunTimerTick) : tick_(std::move(tick)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // A window the tick shows modally runs its own event loop, in which a timer still inside its own
      // timeout never fires again: restarted first, it goes on ticking under that window, so that the
      // sharing and the transfers the window waits for keep running.
      timer_.start();
      tick_();
    });
    timer_.start();
  }

 private:
  std::function<void()> tick_;
  QTimer timer_;
};

}  // namespace quillory
