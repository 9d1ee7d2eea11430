// The pen-tablet module's WinTab side: opening the context, mapping packets to the screen with the
// cursor calibration, and the enabling around activation, attach and drags.
#include "shell/Wintab.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <thread>

#include "core/Clock.h"
#include "core/Progress.h"
#include "shell/Mainforrun.h"
#include "shell/Stylus.h"

namespace quillory {

namespace {

// Turns tablet packets into pen position, pressure and down, up and move deliveries. SetWinTab
// loads the library, checks its table and opens a context, storing the ranges and factors that
// OnWTPacket applies to later packets. Suspend, Resume and the activation handlers switch that
// context on and off without closing it. A packet is used only when its handle matches and
// UpdateStateOnMove leaves inputState at kInputWinTab. Calibration compares mapped positions with
// the system cursor; after lasting disagreement it stores an offset and closes the context, so the
// offset takes effect once a context is open again.
WinTabLoader& Loader() {
  static WinTabLoader loader;
  return loader;
}

// A tick of 0 means "opened, no packet yet".
uint32_t NonZeroTick() { return std::max<uint32_t>(TickCount(), 1); }

void PumpAndYield() {
  ProcessMessagesGuarded();
  std::this_thread::yield();
}

bool IsEraserCursor(uint32_t cursor) { return cursor == 2 || cursor == 5 || cursor == 8; }

constexpr int32_t kCalibrationPackets = 32;
constexpr int32_t kPressureFixPackets = 10;
constexpr int32_t kLargePressureMax = 32767;
constexpr int32_t kFixedPressureMax = 1024;

}  // namespace

WinTabLoader SetWinTabLoader(WinTabLoader loader) {
  WinTabLoader previous = std::move(Loader());
  Loader() = std::move(loader);
  return previous;
}

std::unique_ptr<WinTabEntryPoints> LoadWinTabLibrary(const std::string& library) {
  return Loader() ? Loader()(library) : nullptr;
}

QEvent::Type WinTabPacketEvent::Type() {
  // The static registers the number once, so posting and receiving code compare against the same
  // value.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// --- Opening and closing ---

void TStylusDM::CloseWinTabContext() {
  // The context is disabled and closed while the table still exists; resetting the library first
  // would leave no entry points to call.
  if (wintabLibrary && wintabContext != 0) {
    if (wintabLibrary->WTEnable) wintabLibrary->WTEnable(wintabContext, false);
    if (wintabLibrary->WTClose) wintabLibrary->WTClose(wintabContext);
  }
  wintabEnabled = false;
  wintabLibrary.reset();
  wintabContext = 0;
  lastPacketTick = 0;
}

void TStylusDM::SetWinTab(bool open) {
  if (!open) {
    if (wintabLibrary) CloseWinTabContext();
    return;
  }
  if (wintabLibrary) return;
  std::unique_ptr<WinTabEntryPoints> library = LoadWinTabLibrary("WinTab32.dll");
  if (!library) return;
  const WinTabEntryPoints& wt = *library;
  if (!wt.WTInfoA || !wt.WTOpenA || !wt.WTClose || !wt.WTEnable || !wt.WTOverlap || !wt.WTPacket ||
      !wt.WTQueuePacketsEx || wt.WTInfoA(0, 0, nullptr) == 0)
    return;
  WinTabAxis axis;
  wt.WTInfoA(WTI_DEVICES, DVC_NPRESSURE, &axis);
  pressureMin = axis.axMin;
  pressureMax = axis.axMax;
  pressureFixCount = 0;

  WinTabContext digitising;
  wt.WTInfoA(WTI_DEFCONTEXT, 0, &digitising);
  digOrgX = digitising.lcOutOrgX, digOrgY = digitising.lcOutOrgY;
  const int32_t digExtX = digitising.lcOutExtX, digExtY = digitising.lcOutExtY;
  WinTabContext context;
  wt.WTInfoA(WTI_DEFSYSCTX, 0, &context);
  sysOrgX = context.lcOutOrgX, sysOrgY = context.lcOutOrgY;
  sysExtX = context.lcOutExtX, sysExtY = context.lcOutExtY;
  // The system context is opened with the digitising context's output range, so packets keep the
  // tablet's finer steps. The system range saved above is needed to map them back to the screen.
  context.lcOutOrgX = digOrgX, context.lcOutOrgY = digOrgY;
  context.lcOutExtX = digExtX, context.lcOutExtY = digExtY;
  context.lcOptions |= CXO_MESSAGES;
  context.lcMsgBase = WT_DEFBASE;
  context.lcPktData = kWinTabPacketData;
  context.lcPktMode = kWinTabPacketMode;
  context.lcMoveMask = kWinTabPacketData;
  context.lcBtnUpMask = context.lcBtnDnMask;

  wintabContext = wt.WTOpenA(window(), context, true);
  wintabLibrary = std::move(library);
  lastPacketTick = 0;
  if (digExtX <= 0 || digExtY <= 0) {
    // The context is closed with the library: nothing may refer to it afterwards.
    CloseWinTabContext();
    return;
  }
  factorX = static_cast<double>(sysExtX) / digExtX;
  // Tablet y grows upwards and screen y downwards, hence the minus sign. With digExtY 10000 and
  // sysExtY 1000 the factor is -0.1: pkY at digOrgY maps to sysOrgY + 1000, and at digOrgY + 10000
  // to sysOrgY.
  factorY = -static_cast<double>(sysExtY) / digExtY;
  if (wintabContext == 0) return;
  PumpAndYield();
  wintabLibrary->WTOverlap(wintabContext, true);
  PumpAndYield();
  if (inputState != kInputSuspended) SetWinTabEnabled(true);
}

// --- Enabling ---

bool TStylusDM::SetWinTabEnabled(bool flag) {
  if (!wintabLibrary || wintabContext == 0) return false;
  wintabLibrary->WTEnable(wintabContext, flag);
  wintabEnabled = flag;
  lastPacketTick = NonZeroTick();
  return true;
}

void TStylusDM::EnableWinTab(bool flag) {
  if (inputState != kInputSuspended) SetWinTabEnabled(flag);
}

bool TStylusDM::Suspend() {
  EnableWinTab(false);
  // Answers whether the pen was down and clears the flag, so the caller learns of a stroke that
  // was cut short.
  return std::exchange(penDown, false);
}

bool TStylusDM::Resume() {
  EnableWinTab(true);
  return std::exchange(penDown, false);
}

void TStylusDM::OnAppDeactivate() {
  if (wintabContext == 0 || (window() != nullptr && window()->LayeredBoard)) return;
  PumpAndYield();
  wintabLibrary->WTEnable(wintabContext, false);
  wintabEnabled = false;
  SetPenEnd(-1);
}

void TStylusDM::OnAppActivate() {
  if (wintabContext == 0) return;
  PumpAndYield();
  wintabLibrary->WTOverlap(wintabContext, true);
  PumpAndYield();
  wintabLibrary->WTEnable(wintabContext, true);
  lastPacketTick = NonZeroTick();
  wintabEnabled = true;
}

// --- Packets ---

void TStylusDM::OnWTPacket(uint32_t serial, uint32_t contextHandle) {
  // The message carries only the low word of the context handle, so only the low 16 bits are
  // compared.
  if (wintabContext == 0 || (contextHandle & 0xFFFF) != (wintabContext & 0xFFFF)) return;
  lastPacketTick = NonZeroTick();
  UpdateStateOnMove(kSourceWinTab, 0, 0);
  if (inputState != kInputWinTab) return;
  // Counts nested calls, since a delivery may let another packet in; the guard lowers the count on
  // every return path. Only the outermost call delivers a move.
  ++packetDepth_;
  struct Leave {
    int32_t& depth;
    ~Leave() { --depth; }
  } leave{packetDepth_};
  WinTabPacket packet;
  if (!wintabLibrary->WTPacket(wintabContext, serial, packet)) return;

  // In 64 bits: a driver's pressure range can overflow 32 bits once scaled; no maximum gives none.
  const int64_t value = static_cast<int64_t>(packet.pkNormalPressure) - pressureMin;
  pressure = pressureMax > 0 ? static_cast<int32_t>(value * kMaxPenPressure / pressureMax) : -1;
  // Some ranges claim 32767 while the pen stays within 1024. After ten pen-down packets at or
  // below 1024, later ones are scaled by 1024: with pressureMin 0, a raw 512 gives half of
  // kMaxPenPressure. One higher reading sets -1, which ends this check until the next open.
  if (penDown && pressureFixCount != -1 && pressureMax >= kLargePressureMax) {
    if (packet.pkNormalPressure > static_cast<uint32_t>(kFixedPressureMax))
      pressureFixCount = -1;
    else if (pressureFixCount >= kPressureFixPackets)
      pressure = static_cast<int32_t>(value * kMaxPenPressure / kFixedPressureMax);
    else
      ++pressureFixCount;
  }
  SetPenEnd(IsEraserCursor(packet.pkCursor) ? 2 : 0);

  const double rawX = (packet.pkX - digOrgX) * factorX + sysOrgX;
  const double rawY = (packet.pkY - digOrgY) * factorY + sysOrgY + sysExtY;
  double x = rawX + calibX, y = rawY + calibY;
  // A change of window bounds restarts the comparison but keeps the offset in use.
  if (const auto bounds = WindowBounds(); !boundsKnown_ || bounds != bounds_) {
    agreeCount = disagreeCount = 0;
    sumX = sumY = 0;
    bounds_ = bounds;
    boundsKnown_ = true;
  }
  if (agreeCount < kCalibrationPackets) {
    const auto [cursorX, cursorY] = SystemCursor();
    const auto [originX, originY] = ClientOrigin();
    const double sx = cursorX + originX, sy = cursorY + originY;
    // Squared distance, so 64 means within 8 pixels. It is measured with the offset applied,
    // whereas the sums below use raw positions, so their mean replaces the old offset instead of
    // adding to it.
    const auto d = std::llround((sx - x) * (sx - x) + (sy - y) * (sy - y));
    if (d <= 64) {
      disagreeCount = 0;
      if (std::abs(calibX) < 8 && std::abs(calibY) < 8) calibX = calibY = 0;
      ++agreeCount;
    } else {
      sumX += sx - rawX;
      sumY += sy - rawY;
      if (++disagreeCount >= kCalibrationPackets) {
        // Rounds to whole pixels: a sum of 650 over 32 packets is 20.3 and gives 20. Offsets under
        // 8 on both axes count as none.
        calibX = std::floor(sumX / disagreeCount + 0.5);
        calibY = std::floor(sumY / disagreeCount + 0.5);
        if (std::abs(calibX) < 8 && std::abs(calibY) < 8) calibX = calibY = 0;
        SetWinTab(false);
        return;
      }
    }
  }
  posX = x, posY = y;
  fracX = x - std::floor(x), fracY = y - std::floor(y);
  // Only button 0 counts: 0x00020000 gives 2, a press, while 0x00020001 gives 0.
  const uint32_t change = (packet.pkButtons & 0xFFFF) != 0 ? 0 : packet.pkButtons >> 16;
  const auto [originX, originY] = ClientOrigin();
  // Floor, not a plain cast, keeps positions left of or above the screen origin consistent: -0.5
  // becomes -1, not 0.
  const int32_t cx = static_cast<int32_t>(std::floor(x)) - originX;
  const int32_t cy = static_cast<int32_t>(std::floor(y)) - originY;
  if (change == 1) {
    penDown = false;
    DeliverUp(cx, cy);
  } else if (change == 2) {
    penDown = true;
    if (ClientAccepts(cx, cy)) DeliverDown(cx, cy);
  }
  if (packetDepth_ == 1) DeliverMove(cx, cy);
}

}  // namespace quillory
