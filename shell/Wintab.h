// The WinTab library as the pen-tablet module calls it: its entry points as a table, the context record
// and the packet it asks for, and the loader that finds the library. On this platform the loader finds
// none and the module takes the silent road; tests install a loader that hands out a fake driver's table.
#pragma once

#include <QEvent>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillory {

class TMainForRunF;

// Information categories and indices the module reads with "WTInfoA".
constexpr uint32_t WTI_DEFCONTEXT = 3;
constexpr uint32_t WTI_DEFSYSCTX = 4;
constexpr uint32_t WTI_DEVICES = 100;
constexpr uint32_t DVC_NPRESSURE = 15;
// Context options and the packet the module asks for.
constexpr uint32_t CXO_MESSAGES = 4;
constexpr uint32_t WT_DEFBASE = 0x7FF0;
constexpr uint32_t kWinTabPacketData = 0x5E0;  // PK_CURSOR, PK_BUTTONS, PK_X, PK_Y, PK_NORMAL_PRESSURE
constexpr uint32_t kWinTabPacketMode = 0x40;   // PK_BUTTONS relative

// The fields of the context record the module reads and sets (the driver's 172-byte layout is its own
// business: a real driver would get it filled from these).
struct WinTabContext {
  uint32_t lcOptions = 0;
  uint32_t lcMsgBase = 0;
  uint32_t lcPktData = 0;
  uint32_t lcPktMode = 0;
  uint32_t lcMoveMask = 0;
  uint32_t lcBtnDnMask = 0;
  uint32_t lcBtnUpMask = 0;
  int32_t lcOutOrgX = 0, lcOutOrgY = 0, lcOutExtX = 0, lcOutExtY = 0;
};

// One axis of the device information.
struct WinTabAxis {
  int32_t axMin = 0;
  int32_t axMax = 0;
  uint32_t axUnits = 0;
  int32_t axResolution = 0;
};

// The packet of the context the module opens, in the driver's field order.
struct WinTabPacket {
  uint32_t pkCursor = 0;   // cursor index; 2, 5 and 8 are eraser ends
  uint32_t pkButtons = 0;  // low word button number, high word change: 0 none, 1 released, 2 pressed
  int32_t pkX = 0, pkY = 0;
  uint32_t pkNormalPressure = 0;
};

// The library's entry points, resolved by name; an empty one was not found. "WTInfoA" fills a
// `WinTabContext` for the two context categories and a `WinTabAxis` for the pressure axis, and answers
// the bytes written (0: no WinTab service with a null `out`).
struct WinTabEntryPoints {
  std::function<uint32_t(uint32_t category, uint32_t index, void* out)> WTInfoA;
  std::function<uint32_t(TMainForRunF* window, const WinTabContext& context, bool enable)> WTOpenA;
  std::function<bool(uint32_t context)> WTClose;
  std::function<bool(uint32_t context, bool enable)> WTEnable;
  std::function<bool(uint32_t context, bool toTop)> WTOverlap;
  std::function<bool(uint32_t context, uint32_t serial, WinTabPacket& packet)> WTPacket;
  // Resolved but never called.
  std::function<int32_t()> WTPacketsGet;
  std::function<bool()> WTQueuePacketsEx;
};

// Loads the named library; none when it is absent. The process's loader finds none.
using WinTabLoader = std::function<std::unique_ptr<WinTabEntryPoints>(const std::string& library)>;
// Installs `loader` (empty: the one that finds none); answers the one before.
WinTabLoader SetWinTabLoader(WinTabLoader loader);
std::unique_ptr<WinTabEntryPoints> LoadWinTabLibrary(const std::string& library);

// WT_PACKET, posted to the board window: wParam the packet's serial, lParam's low word the context.
class WinTabPacketEvent : public QEvent {
 public:
  WinTabPacketEvent(uint32_t serial, uint32_t context) : QEvent(Type()), serial(serial), context(context) {}
  static QEvent::Type Type();
  const uint32_t serial;
  const uint32_t context;
};

}  // namespace quillory
