// The programs' run timer: every 10 ms on the user-interface thread it runs the run engine's tick while
// the engine has its timer enabled. The engine itself stays a plain object that tests tick by hand.
#pragma once

#include <QTimer>

#include "shell/Runcontrol.h"

namespace quillory {

class RunTimer {
 public:
  RunTimer() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [] { RunTimerTick(); });
    timer_.start();
  }

 private:
  QTimer timer_;
};

}  // namespace quillory
