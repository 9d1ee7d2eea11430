// The programs' run timer keeps ticking while a tick shows a window modally: the sharing polls and the
// transfers that such a window waits for run in the ticks under it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "apps/Runtimer.h"

namespace quillory::runtimer_test {
namespace {

TEST(RunTimerTest, TicksGoOnUnderAnEventLoopThatATickRuns) {
  int ticks = 0;
  int underTheLoop = 0;
  bool inLoop = false;
  QEventLoop loop;
  const RunTimer timer([&] {
    ++ticks;
    if (inLoop) {
      if (++underTheLoop == 3) loop.quit();
      return;
    }
    if (ticks != 1) return;
    // The first tick shows its "window": a loop of its own, left after three ticks under it or, should
    // none come, when the guard below ends it.
    inLoop = true;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(60000);
    loop.exec();
    inLoop = false;
  });
  while (ticks < 2) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(underTheLoop, 3);
}

}  // namespace
}  // namespace quillory::runtimer_test
