// A board window whose pen-tablet module records what it hands to the window (the pointer handlers,
// the pen move and the pending press) and reads the system cursor and the window's place from fields;
// and a run engine that keeps the contacts' pointer records and records their dispatches.
#pragma once

#include <QPointingDevice>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "run/Simmain.h"
#include "shell/Mainforrun.h"
#include "shell/Stylus.h"

namespace quillory::testing {

class RecordingStylus final : public TStylusDM {
 public:
  explicit RecordingStylus(TMainForRunF* window) : TStylusDM(window) {}

  // "down 10,20", "move 11,20", "up 11,21", "feed 11,21", "finish"; the pressure at each handler call
  // in `pressures`.
  std::vector<std::string> log;
  std::vector<int32_t> pressures;
  std::pair<int32_t, int32_t> cursor{-1000, -1000};  // the system cursor, client pixels
  std::array<int32_t, 4> bounds{0, 0, 640, 480};
  std::pair<int32_t, int32_t> origin{0, 0};
  bool enabled = true;

 protected:
  void DeliverDown(int32_t x, int32_t y) override { Record("down", x, y); }
  void DeliverMove(int32_t x, int32_t y) override { Record("move", x, y); }
  void DeliverUp(int32_t x, int32_t y) override { Record("up", x, y); }
  void FeedPenMove(int32_t x, int32_t y) override {
    log.push_back("feed " + std::to_string(x) + "," + std::to_string(y));
  }
  void FinishPendingPress() override { log.push_back("finish"); }
  std::pair<int32_t, int32_t> SystemCursor() const override { return cursor; }
  std::array<int32_t, 4> WindowBounds() const override { return bounds; }
  std::pair<int32_t, int32_t> ClientOrigin() const override { return origin; }
  bool ClientAccepts(int32_t x, int32_t y) const override {
    return enabled && x >= 0 && y >= 0 && x < bounds[2] - bounds[0] && y < bounds[3] - bounds[1];
  }

 private:
  void Record(const char* what, int32_t x, int32_t y) {
    log.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
    pressures.push_back(pressure);
  }
};

class StylusWindow final : public TMainForRunF {
 public:
  // Makes the module as the first paint does.
  StylusWindow() { EnsureStylusModule(); }
  ~StylusWindow() override { StylusDM.reset(); }
  RecordingStylus& Module() { return static_cast<RecordingStylus&>(*StylusDM); }

 protected:
  std::unique_ptr<TStylusDM> CreateStylusModule() override { return std::make_unique<RecordingStylus>(this); }
};

// The run engine's share of the contacts: records are kept here, dispatches marked on them and logged
// ("press 7 10,20", "move ...", "release ...", "cancel 7", "free 7").
class RecordingRunPointers final : public NullRunServices {
 public:
  RecordingRunPointers() : previous_(RunSlot::Install(this)) {}
  ~RecordingRunPointers() override { RunSlot::Install(previous_); }

  RunPointerState* InitStylusPointer(int32_t stylusId) override {
    auto& r = records_.emplace_back(std::make_unique<RunPointerState>());
    r->Id = stylusId;
    r->IsMouse = 0;
    return r.get();
  }
  void DispatchPointer(RunPointerState& r, int32_t code, double x, double y) override {
    const char* what = code == 2 ? "press" : code == 4 ? "release" : "move";
    log.push_back(std::string(what) + " " + std::to_string(r.Id) + " " + std::to_string(static_cast<int32_t>(x)) + "," +
                  std::to_string(static_cast<int32_t>(y)));
    if (code == 2) r.Pressed = 1;
    if (code == 4) r.Pressed = 0;
    r.LastX = static_cast<int32_t>(x), r.LastY = static_cast<int32_t>(y);
  }
  void RestorePointerOnCancel(RunPointerState& r) override {
    log.push_back("cancel " + std::to_string(r.Id));
  }
  RunPointerState* CurrentPointerRecord() override { return &mousePointer; }
  // The engine's own mouse record.
  RunPointerState mousePointer;
  void FreeStylusPointer(RunPointerState* r) override {
    if (r == &mousePointer) return;
    log.push_back("free " + std::to_string(r->Id));
    std::erase_if(records_, [r](const auto& held) { return held.get() == r; });
  }
  size_t heldRecords() const { return records_.size(); }
  std::vector<std::string> log;

 private:
  RunServices* previous_;
  std::vector<std::unique_ptr<RunPointerState>> records_;
};

// A pointing device of the given kind: pens and erasers report pressure, touch screens do not.
inline std::unique_ptr<QPointingDevice> MakeDevice(QInputDevice::DeviceType type, int64_t systemId,
                                                   QPointingDevice::PointerType pointer, bool pressure) {
  QInputDevice::Capabilities caps = QInputDevice::Capability::Position;
  if (pressure) caps |= QInputDevice::Capability::Pressure;
  return std::make_unique<QPointingDevice>(QStringLiteral("device %1").arg(systemId), systemId, type, pointer,
                                           caps, type == QInputDevice::DeviceType::TouchScreen ? 10 : 1, 3,
                                           QString(), QPointingDeviceUniqueId::fromNumericId(systemId));
}

}  // namespace quillory::testing
