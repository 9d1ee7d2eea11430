// Pen-tablet and touch input of the board window: Qt's tablet and touch events, and WinTab's posted
// packets, into the pen-tablet module.
#include "shell/Mainforrun.h"

#include <QTabletEvent>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

#include "shell/Wintab.h"

namespace quillory {

namespace {

// Qt's 0..1 pressure on the pen scale, clamped: a driver may report beyond 1 or below 0.
int32_t PressureProperty(const QPointingDevice* device, double pressure) {
  if (device == nullptr || !device->capabilities().testFlag(QInputDevice::Capability::Pressure)) return -1;
  return static_cast<int32_t>(std::lround(std::clamp(pressure, 0.0, 1.0) * kMaxPenPressure));
}

StylusPacket PacketOf(const QPointingDevice* device, int32_t stylus, QPointF at, double pressure,
                      bool eraser) {
  StylusPacket packet;
  packet.contextId = device != nullptr ? device->systemId() : 0;
  packet.stylusId = stylus;
  packet.inverted = eraser;
  packet.x = at.x(), packet.y = at.y();
  packet.pressure = PressureProperty(device, pressure);
  return packet;
}

}  // namespace

void TMainForRunF::EnsureStylusModule() {
  if (StylusDM) return;
  setAttribute(Qt::WA_AcceptTouchEvents);
  // A hovering pen moves the pointer too.
  setTabletTracking(true);
  StylusDM = CreateStylusModule();
  StylusDM->SetRealTimeStylus(true);
  if (TabletSettings().preferWinTab) StylusDM->SetWinTab(true);
}

// Only the pen's tip is a contact: a barrel button's press is left to Qt's mouse event, which the
// system-mouse filter treats as the right or middle press it is.
void TMainForRunF::tabletEvent(QTabletEvent* event) {
  if (!StylusDM) {
    event->ignore();
    return;
  }
  const QPointingDevice* device = event->pointingDevice();
  const bool eraser = event->pointerType() == QPointingDevice::PointerType::Eraser;
  const auto stylus = static_cast<int32_t>(device != nullptr ? device->uniqueId().numericId() : 0);
  const StylusPacket packet = PacketOf(device, stylus, event->position(), event->pressure(), eraser);
  const bool tip = event->button() == Qt::LeftButton || event->button() == Qt::NoButton;
  switch (event->type()) {
    case QEvent::TabletPress:
      if (!tip) {
        event->ignore();
        return;
      }
      StylusDM->StylusDown(packet);
      break;
    case QEvent::TabletMove:
      if (event->buttons() & Qt::LeftButton)
        StylusDM->Packets(packet);
      else
        StylusDM->InAirPackets(packet);
      break;
    case QEvent::TabletRelease:
      if (!tip) {
        event->ignore();
        return;
      }
      StylusDM->StylusUp(packet);
      break;
    default:
      break;
  }
  event->accept();
}

namespace {

void RouteTouchPoints(TStylusDM& module, const QTouchEvent& event) {
  const QPointingDevice* device = event.pointingDevice();
  for (const QEventPoint& point : event.points()) {
    const StylusPacket packet = PacketOf(device, point.id(), point.position(), point.pressure(), false);
    switch (point.state()) {
      case QEventPoint::State::Pressed:
        module.StylusDown(packet);
        break;
      case QEventPoint::State::Updated:
        module.Packets(packet);
        break;
      case QEventPoint::State::Released:
        module.StylusUp(packet);
        break;
      default:
        break;
    }
  }
}

}  // namespace

bool TMainForRunF::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      if (StylusDM) RouteTouchPoints(*StylusDM, *static_cast<QTouchEvent*>(event));
      event->accept();
      return true;
    case QEvent::TouchCancel:
      if (StylusDM) StylusDM->CancelContacts();
      event->accept();
      return true;
    case QEvent::UngrabMouse:
      if (StylusDM) StylusDM->CancelContacts();
      break;
    case QEvent::TabletLeaveProximity:
      if (StylusDM) StylusDM->StylusOutOfRange();
      break;
    default:
      if (event->type() == WinTabPacketEvent::Type()) {
        const auto& packet = *static_cast<WinTabPacketEvent*>(event);
        if (StylusDM) StylusDM->OnWTPacket(packet.serial, packet.context);
        return true;
      }
      break;
  }
  return QWidget::event(event);
}

}  // namespace quillory
