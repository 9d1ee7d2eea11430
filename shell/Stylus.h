// `TStylusDM`, the pen-tablet module: Qt's tablet and touch events (the stylus side) and the WinTab
// library (Wintab.h) become calls of the board window's pointer handlers, with the pen's pressure and
// sub-pixel position kept here for the engine's strokes. Further contacts become run-engine pointer
// records; the system mouse is filtered while a pen drives the pointer.
//
// Units: Stylus.cpp (state machine, filter, contacts, tool switching), Wintab.cpp (the WinTab side),
// Pentablet.cpp (the board window's Qt events into the module).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Keys.h"

class QInputDevice;
template <typename T>
class QList;

namespace quillory {

class TMainForRunF;
struct RunPointerState;
struct WinTabEntryPoints;

// Who fed a pointer event to the handlers: none (a move the repaint synthesises), the window itself
// (its own mouse events), the pen-tablet module (its contacts and filtered input) or the run engine.
enum class MouseSender { None, Window, Stylus, RunEngine };
enum class MouseButton { Left, Right, Middle };

// The input state (`inputState`).
enum : uint8_t {
  kInputIdle = 0,
  kInputWinTab = 1,
  kInputTouch = 2,
  kInputPen = 3,
  kInputMouse = 4,
  kInputMultiTouch = 5,
  kInputSuspended = 6,
};
// Sources of the two state updates besides a tablet index (0 or more).
constexpr int32_t kSourceTouch = -1;
constexpr int32_t kSourceMouse = -2;
constexpr int32_t kSourceWinTab = -3;
// Tablets beyond this many are not used.
constexpr int32_t kMaxTablets = 32;
// A pen's pressure scale.
constexpr int32_t kMaxPenPressure = 4096;
// Shown when the system lists more tablets than are used.
inline constexpr char kTooManyTabletsMessage[] = "スタイラスデバイスの数は最大32個までの対応になります。";

// One tablet of the table, in the order the system lists its devices.
struct StylusTablet {
  int64_t contextId = 0;    // the device's system id
  std::string description;  // name and packet description, for diagnosis
  int32_t maxPressure = 0;  // 0: a device without pressure (touch)
  double scaleX = 1, scaleY = 1;
  int32_t cursorJumps = 0;  // 0..100, presses in a row that disagreed with the system cursor
};

// One packet of a contact as the Qt event hands it over: client position, the device it came from,
// the contact's stylus id, the pen's end and its pressure property (0..4096, -1 none).
struct StylusPacket {
  int64_t contextId = 0;
  int32_t stylusId = 0;
  bool inverted = false;
  double x = 0, y = 0;
  int32_t pressure = -1;
};

// The board settings the module follows (the settings dialog's four boxes); process-wide, so that a
// module made anew after a display change keeps them.
struct StylusSettings {
  bool useStylus = true;             // "ｽﾀｲﾗｽやﾏﾙﾁﾀｯﾁ使用"
  bool preferWinTab = true;          // "ﾀﾌﾞﾚｯﾄ:WinTab優先"
  bool selectPenByPressure = false;  // "筆圧有効でﾍﾟﾝを選択"
  bool twoFingers = true;            // "２本指で拡大縮小を行う"
};

StylusSettings& TabletSettings();

class TStylusDM {
 public:
  // A module for `window`; without one (tests of the window's other parts) it delivers nothing.
  explicit TStylusDM(TMainForRunF* window = nullptr);
  virtual ~TStylusDM();
  TStylusDM(const TStylusDM&) = delete;
  TStylusDM& operator=(const TStylusDM&) = delete;

  // --- Set-up and the stylus side ---
  // Switches the stylus side on or off (reading the tablet table when it comes on).
  virtual void SetRealTimeStylus(bool on);
  // Fills the tablet table from Qt's pointing devices; more than 32 shows the message and keeps 32.
  void ReadTablets();
  void ReadTablets(const QList<const QInputDevice*>& devices);
  // `inputState` 0 and `penInput` false.
  void ResetInputState();

  // --- The board window's pointer handlers call these ---
  // The filters see the window's own mouse events first and answer true when the event is to be
  // dropped because a pen drives the pointer.
  virtual bool OnSystemMouseDown(MouseButton button, ShiftState shift, int32_t x, int32_t y);
  virtual bool OnSystemMouseMove(ShiftState shift, int32_t x, int32_t y);
  virtual bool OnSystemMouseUp(MouseButton button, ShiftState shift, int32_t x, int32_t y);
  // The pointer entered (`Attach`) or left (`Detach`) the board window.
  virtual void Attach(TMainForRunF& window);
  virtual void Detach();
  // The Shift axis lock fixed one axis: the remembered coordinates of that axis are stale.
  virtual void ClearRememberedX() { posX = fracX = 0; }
  virtual void ClearRememberedY() { posY = fracY = 0; }
  // Leaves state 6 after a right or middle press (keep false).
  void LeaveSuspendedState(bool keep);

  // --- State machine (source: tablet index, or kSourceTouch, kSourceMouse, kSourceWinTab) ---
  void UpdateStateOnPress(int32_t source, int64_t tablet, int32_t stylus);
  void UpdateStateOnMove(int32_t source, int64_t tablet, int32_t stylus);
  bool LeaveHeldState(int32_t source, int64_t tablet);
  // Tool switching by the pen's end (-1 none, 0 tip, 2 eraser) and by the kind of device.
  void SetPenEnd(int32_t end);
  void SetPenInput(bool isPen);

  // --- Contacts: the stylus plug-in's operations, one packet per Qt event ---
  void StylusDown(const StylusPacket& packet);
  void StylusUp(const StylusPacket& packet);
  // A hovering pen, and a pressed contact moving.
  void InAirPackets(const StylusPacket& packet);
  void Packets(const StylusPacket& packet);
  // The pen went out of range, or the stylus side was switched off.
  void StylusOutOfRange() { penOwnsPointer = false; }
  // A touch cancel or a lost grab: ends every contact as a cancel does, so no press stays stuck.
  void CancelContacts();
  void BeginMultiTouch();
  void EndMultiTouch(bool cancel);
  void CancelCurrentPointer();

  // --- WinTab (Wintab.cpp) ---
  // Loads the library and opens the context, or closes both. Without a library nothing happens.
  void SetWinTab(bool open);
  // A WT_PACKET message: `serial` the packet's serial number, `contextHandle` lParam's low word.
  void OnWTPacket(uint32_t serial, uint32_t contextHandle);
  void EnableWinTab(bool flag);
  // Around a part drag: disable or enable the context; both clear `penDown` and answer its old value.
  bool Suspend();
  bool Resume();
  virtual void OnAppDeactivate();
  virtual void OnAppActivate();
  // The next packet restarts the calibration.
  virtual void RestartCalibration() { boundsKnown_ = false; }

  // --- Fields ---
  bool rtsInitialised = false;
  bool rtsActive = false;
  int32_t errorCode = 0;
  bool penOwnsPointer = false;
  bool pressSeen = false;
  bool penInput = false;
  int32_t pressure = -1;
  int32_t penEnd = -1;
  double posX = 0, posY = 0;
  double fracX = 0, fracY = 0;
  uint8_t inputState = kInputIdle;
  bool penDown = false;
  int64_t currentTablet = 0;
  int32_t currentStylus = 0;
  std::vector<StylusTablet> tablets;

  // --- WinTab fields ---
  std::unique_ptr<WinTabEntryPoints> wintabLibrary;
  uint32_t wintabContext = 0;
  bool wintabEnabled = false;
  uint32_t lastPacketTick = 0;
  int32_t pressureMin = 0, pressureMax = 0;
  int32_t pressureFixCount = 0;
  int32_t digOrgX = 0, digOrgY = 0;
  int32_t sysOrgX = 0, sysOrgY = 0, sysExtX = 0, sysExtY = 0;
  double factorX = 0, factorY = 0;
  int32_t disagreeCount = 0;
  double calibX = 0, calibY = 0;
  double sumX = 0, sumY = 0;
  int32_t agreeCount = 0;

 protected:
  // --- The board window's side; virtual so that tests see what the module hands over ---
  // The left press, a move and the left release at client point (x, y), the module as sender.
  virtual void DeliverDown(int32_t x, int32_t y);
  virtual void DeliverMove(int32_t x, int32_t y);
  virtual void DeliverUp(int32_t x, int32_t y);
  virtual void FeedPenMove(int32_t x, int32_t y);
  virtual void FinishPendingPress();
  // The system cursor in client pixels.
  virtual std::pair<int32_t, int32_t> SystemCursor() const;
  // The board window's bounds on the screen (left, top, right, bottom), and where its client area's
  // top-left corner lies on the screen.
  virtual std::array<int32_t, 4> WindowBounds() const;
  virtual std::pair<int32_t, int32_t> ClientOrigin() const;
  // The window is enabled and client point (x, y) lies in its client area.
  virtual bool ClientAccepts(int32_t x, int32_t y) const;
  TMainForRunF* window() const { return window_; }

 private:
  // The tablet index of a packet (cached), 0 when its device is not in the table.
  int32_t LookUpTablet(int64_t contextId);
  // A tablet index that has no pressure, or lies beyond the table, counts as touch.
  int32_t SourceOf(int32_t tablet) const;
  bool ContactState() const;
  bool WinTabRecent() const;
  void ContactCheck(int64_t tablet, int32_t stylus);
  int32_t PressureOf(int32_t tablet, const StylusPacket& packet) const;
  void CrossCheckCursor(int32_t tablet, double x, double y);
  bool FollowsCursor(int32_t tablet) const;
  void StorePosition(double x, double y);
  // The record of `stylus`, made when absent; `existed` says whether it was there before.
  RunPointerState* RecordOf(int32_t stylus, bool& existed);
  bool AnyRecordPressed() const;
  void AfterToolSwitch();
  void CloseWinTabContext();
  bool SetWinTabEnabled(bool flag);

  TMainForRunF* window_;
  int32_t cachedTablet_ = -1;
  // Set once the board window was brought to the front for an enabled WinTab context.
  bool raisedForWinTab_ = false;
  bool boundsKnown_ = false;
  std::array<int32_t, 4> bounds_{};
  int32_t packetDepth_ = 0;
};

}  // namespace quillory
