// Routing one pen move on a single thread (goal: at most 3x Qt's delivery of the same event to an empty
// widget).
//
// BM_RouteTabletMove sends a QTabletEvent move of a pressed pen to the board window: Qt's delivery, the
// window's tablet handler, the pen-tablet module's tablet lookup, state update, pressure and position,
// and the call of the window's move handler, which hands the point to the engine's drag. Left out: the
// work of the engine's drag itself (ink, hit tests), which has its own benchmarks.
//
// BM_QtDeliveryToEmptyWidget builds and sends the same event to a widget whose tablet handler only
// accepts it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>
#include <memory>

#include "bench/Programmain.h"
#include "shell/Mainforrun.h"

namespace quillory {
namespace {

const QPointingDevice& Pen() {
  static const QPointingDevice pen(QStringLiteral("pen"), 77, QInputDevice::DeviceType::Stylus,
                                   QPointingDevice::PointerType::Pen,
                                   QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1,
                                   2, QString(), QPointingDeviceUniqueId::fromNumericId(77));
  return pen;
}

void SendPen(QWidget& target, QEvent::Type type, double x, Qt::MouseButton button) {
  QTabletEvent event(type, &Pen(), QPointF(x, 300.5), QPointF(x, 300.5), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                     button, Qt::LeftButton);
  QCoreApplication::sendEvent(&target, &event);
}

class EmptyWidget final : public QWidget {
 protected:
  void tabletEvent(QTabletEvent* event) override { event->accept(); }
};

template <class Target>
void MoveLoop(benchmark::State& state, Target& target) {
  double x = 100.25;
  for (auto _ : state) {
    x = x > 1800 ? 100.25 : x + 3;
    SendPen(target, QEvent::TabletMove, x, Qt::NoButton);
  }
}

void BM_RouteTabletMove(benchmark::State& state) {
  TMainForRunF window;
  window.EnsureStylusModule();
  window.StylusDM->ReadTablets({&Pen()});
  SendPen(window, QEvent::TabletPress, 100.25, Qt::LeftButton);
  if (!window.StylusDM->penDown) state.SkipWithError("the pen is not down");
  MoveLoop(state, window);
  benchmark::DoNotOptimize(window.StylusDM->posX);
}
BENCHMARK(BM_RouteTabletMove)->Unit(benchmark::kNanosecond);

void BM_QtDeliveryToEmptyWidget(benchmark::State& state) {
  EmptyWidget widget;
  MoveLoop(state, widget);
}
BENCHMARK(BM_QtDeliveryToEmptyWidget)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace quillory

QUILLORY_PROGRAM_BENCHMARK_MAIN()
