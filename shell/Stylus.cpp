// The pen-tablet module's stylus side: the input state machine, the system-mouse filter, contacts and
// their pointer records, and tool switching by the pen's end and the kind of device.
#include "shell/Stylus.h"

#include <QCursor>
#include <QGuiApplication>
#include <QInputDevice>
#include <QPointingDevice>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/Msgbox.h"
#include "render/Ink.h"
#include "run/Simmain.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/Wintab.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

// Tool numbers 6 to 10, both ends included, count as pens. 6 is also the fallback when the
// engine's LastPen lies outside that range.
constexpr uint8_t kFirstPen = 6;
constexpr uint8_t kLastPen = 10;
bool IsPenTool(uint8_t tool) { return tool >= kFirstPen && tool <= kLastPen; }

// The system treats WinTab as current for this long after its last packet.
constexpr uint32_t kWinTabQuietMs = 250;

}  // namespace

// The one instance is made on the first call and handed out by reference, so a change made through
// it is seen by the next check in whatever module exists then.
StylusSettings& TabletSettings() {
  static StylusSettings settings;
  return settings;
}

// WinTab's system extents start as the desktop's size.
TStylusDM::TStylusDM(TMainForRunF* window) : window_(window) {
  // Without a primary screen the extents keep their initial 0.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desktop = screen->virtualGeometry();
    sysExtX = desktop.width(), sysExtY = desktop.height();
  }
}

// Closing WinTab frees the library. The contacts' records stay with the run engine, which holds them;
// the window's lists may already be gone when the window frees the module.
TStylusDM::~TStylusDM() { SetWinTab(false); }

// --- Set-up ---

// Qt's tablet and touch input needs no object of its own: switching on is reading the tablets; the
// stylus side stays inactive without any.
void TStylusDM::SetRealTimeStylus(bool on) {
  // The setting overrules the request: with useStylus off, a call to switch on runs as a call to
  // switch off.
  if (!TabletSettings().useStylus) on = false;
  // Set before the early return, so a repeated call with the same value still puts the pointer's
  // ownership right.
  penOwnsPointer = !on;
  if (on == rtsActive) return;
  if (on) {
    rtsInitialised = true;
    for (StylusTablet& tablet : tablets) tablet.cursorJumps = 0;
    ReadTablets();
  }
  // Reached when switching off as well as on. Switching on with an empty tablet table fails this
  // test, so the lines below take back the ownership change: penOwnsPointer went to false above
  // and ends as true, with rtsActive false.
  if (rtsInitialised && errorCode == 0 && !tablets.empty()) {
    rtsActive = on;
    return;
  }
  rtsActive = false;
  penOwnsPointer = true;
}

void TStylusDM::ReadTablets() { ReadTablets(QInputDevice::devices()); }

// Rebuilds the table from nothing. Tablet indices are positions in this table, so the cached index
// has to go with the old entries.
void TStylusDM::ReadTablets(const QList<const QInputDevice*>& devices) {
  tablets.clear();
  cachedTablet_ = -1;
  std::vector<const QPointingDevice*> pointing;
  for (const QInputDevice* device : devices) {
    const auto* p = qobject_cast<const QPointingDevice*>(device);
    // The cast gives null for devices that do not point, such as keyboards. Mice are left out
    // because their events come in through the system mouse filter instead.
    if (p != nullptr && p->type() != QInputDevice::DeviceType::Mouse) pointing.push_back(p);
  }
  if (pointing.size() > static_cast<size_t>(kMaxTablets)) {
    ShowErrorMessage(kTooManyTabletsMessage);
    pointing.resize(kMaxTablets);
  }
  for (const QPointingDevice* device : pointing) {
    StylusTablet tablet;
    tablet.contextId = device->systemId();
    const bool hasPressure = device->capabilities().testFlag(QInputDevice::Capability::Pressure);
    // A maximum of 0 is what later makes SourceOf treat the device as touch and PressureOf answer
    // -1.
    tablet.maxPressure = hasPressure ? kMaxPenPressure : 0;
    tablet.description = device->name().toStdString() + " InkToDeviceScaleX,Y 1.000000 PacketProperties " +
                         std::to_string(hasPressure ? 3 : 2);
    tablets.push_back(std::move(tablet));
  }
}

// Clears only the state and the kind of device; penDown, the current contact and the window's
// pointer records stay as they are.
void TStylusDM::ResetInputState() {
  inputState = kInputIdle;
  penInput = false;
}

// --- System mouse filter ---

namespace {
// A system message is dropped while WinTab packets arrive, or while a pen owns the pointer and neither
// the mouse nor a suspension is current.
bool Dropped(const TStylusDM& m) {
  // Example: after a pen packet penOwnsPointer is true and the state is kInputPen, so the system's
  // mouse event is dropped. In kInputMouse or kInputSuspended the same flag lets it through.
  return m.inputState == kInputWinTab ||
         (m.penOwnsPointer && m.inputState != kInputMouse && m.inputState != kInputSuspended);
}
}  // namespace

bool TStylusDM::OnSystemMouseMove(ShiftState, int32_t x, int32_t y) {
  // The state is updated first because Dropped judges the state this event leads to: from idle
  // with the stylus side inactive, the move enters kInputMouse and passes.
  UpdateStateOnMove(kSourceMouse, 0, 0);
  if (Dropped(*this)) return true;
  // Reached only for events that pass, so a dropped mouse move leaves the pen's position, fraction
  // and pressure untouched.
  StorePosition(x, y);
  fracX = fracY = 0;
  pressure = -1;
  return false;
}

// pressSeen is set even for a press that is then dropped; until it is set, SetPenInput switches no
// tool. A right or middle press skips the filter and suspends the module, and both state updates
// then leave the state alone while useStylus is on.
bool TStylusDM::OnSystemMouseDown(MouseButton button, ShiftState, int32_t x, int32_t y) {
  pressSeen = true;
  if (button != MouseButton::Left) {
    posX = x, posY = y, fracX = fracY = 0, pressure = -1;
    inputState = kInputSuspended;
    return false;
  }
  UpdateStateOnPress(kSourceMouse, 0, 0);
  if (Dropped(*this)) return true;
  penDown = true;
  posX = x, posY = y, fracX = fracY = 0, pressure = -1;
  return false;
}

bool TStylusDM::OnSystemMouseUp(MouseButton button, ShiftState, int32_t x, int32_t y) {
  const bool layered = window_ != nullptr && window_->LayeredCapture;
  if (button != MouseButton::Left) {
    posX = x, posY = y, fracX = fracY = 0, pressure = -1;
    // With several buttons held, the suspension lasts until the last one is released.
    if (inputState == kInputSuspended && layered && QGuiApplication::mouseButtons() == Qt::NoButton)
      LeaveSuspendedState(false);
    return false;
  }
  if (Dropped(*this)) return true;
  penDown = false;
  posX = x, posY = y, fracX = fracY = 0, pressure = -1;
  if (layered && inputState == kInputSuspended) LeaveSuspendedState(false);
  return false;
}

// --- Entering and leaving the window ---

void TStylusDM::Attach(TMainForRunF& window) {
  if (window.ListBoard) return;
  // A suspended module does not get its WinTab context enabled here; LeaveSuspendedState makes up
  // for that when the suspension ends.
  if (wintabContext != 0 && inputState != kInputSuspended) {
    if (!wintabEnabled) SetWinTabEnabled(true);
    // The first time, the window is raised whether or not it is active; after that, only when it
    // is already active, so that merely passing over the board does not pull it in front of
    // another window.
    if (!raisedForWinTab_ || window.isActiveWindow()) window.raise();
    raisedForWinTab_ = true;
  }
  penDown = false;
  if (!TabletSettings().useStylus) return;
  if (rtsInitialised && errorCode == 0) {
    // Must come before window_ changes, because EndMultiTouch releases the records through
    // window_.
    if (inputState == kInputMultiTouch) EndMultiTouch(true);
    window_ = &window;
    return;
  }
  rtsActive = false;
}

// The counterpart of Attach: it forgets the position and disables the WinTab context but keeps
// window_, the input state and the tablet table.
void TStylusDM::Detach() {
  posX = posY = fracX = fracY = 0;
  if (wintabContext != 0 && wintabEnabled) SetWinTabEnabled(false);
  penDown = false;
}

// Does nothing unless the module is suspended and keep is false. The state goes to idle, so the
// next event decides afresh which device leads.
void TStylusDM::LeaveSuspendedState(bool keep) {
  if (keep || inputState != kInputSuspended) return;
  inputState = kInputIdle;
  if (wintabContext != 0 && !wintabEnabled) SetWinTabEnabled(true);
}

// --- State machine ---

bool TStylusDM::WinTabRecent() const { return TickCount() - lastPacketTick <= kWinTabQuietMs; }

// Negative sources pass through unchanged. With an empty table, LookUpTablet's answer 0 is already
// beyond the end and becomes touch.
int32_t TStylusDM::SourceOf(int32_t source) const {
  if (source < 0) return source;
  if (static_cast<size_t>(source) >= tablets.size()) return kSourceTouch;
  return tablets[source].maxPressure == 0 ? kSourceTouch : source;
}

// Example: finger 1 is down and finger 2 presses on the same device. BeginMultiTouch files finger
// 1's id, enters multi-touch and clears penDown, so the next line makes finger 2 the current
// contact. If multi-touch does not start, penDown stays set and finger 1 remains current.
void TStylusDM::ContactCheck(int64_t tablet, int32_t stylus) {
  if (tablet == currentTablet && stylus != currentStylus) BeginMultiTouch();
  if (!penDown) currentTablet = tablet, currentStylus = stylus;
}

// The first steps of both state updates: a suspended module and the contacts of a running multi-touch
// stay as they are (false); another device ends the multi-touch, and WinTab gone quiet leaves its state.
bool TStylusDM::LeaveHeldState(int32_t source, int64_t tablet) {
  if (inputState == kInputSuspended) return false;
  if (inputState == kInputMultiTouch) {
    // Mouse events and contacts of the same device leave a running multi-touch alone; WinTab or a
    // contact of another device ends it as a cancel.
    if (source != kSourceWinTab && (source == kSourceMouse || tablet == currentTablet)) return false;
    EndMultiTouch(true);
  }
  // penDown guards a stroke in progress: a pen held still may send nothing for longer than the
  // quiet time and must not lose its state.
  if (inputState == kInputWinTab && source != kSourceWinTab && !penDown && !WinTabRecent())
    inputState = kInputIdle;
  return true;
}

// The order matters: the source is reduced to touch, mouse, WinTab or a pressure tablet, then held
// states are settled, then the new state is chosen, and only then may the tool change.
void TStylusDM::UpdateStateOnPress(int32_t source, int64_t tablet, int32_t stylus) {
  if (!TabletSettings().useStylus) {
    inputState = kInputSuspended;
    return;
  }
  source = SourceOf(source);
  if (!LeaveHeldState(source, tablet)) return;
  if (source == kSourceWinTab) {
    inputState = kInputWinTab;
  } else if (source == kSourceMouse) {
    // With the stylus side active a mouse press leaves idle as it is. It also returns before the
    // tool switching below, so the mouse does not change penInput.
    if (inputState == kInputIdle && !rtsActive) inputState = kInputMouse;
    return;
  } else if (source == kSourceTouch) {
    if (inputState == kInputIdle || inputState == kInputMouse) {
      inputState = kInputTouch;
      currentTablet = tablet, currentStylus = stylus;
    } else if (inputState == kInputPen) {
      // ContactCheck may start multi-touch, so the state is tested again; only if it is still
      // kInputPen does the touch take over.
      ContactCheck(tablet, stylus);
      if (inputState == kInputPen) inputState = kInputTouch;
    }
    if (inputState == kInputTouch) ContactCheck(tablet, stylus);
  } else {
    if (inputState == kInputIdle || inputState == kInputTouch || inputState == kInputMouse) {
      inputState = kInputPen;
      currentTablet = tablet, currentStylus = stylus;
    }
    if (inputState == kInputPen) ContactCheck(tablet, stylus);
  }
  if (inputState == kInputMouse) return;
  const bool pen = inputState == kInputPen || inputState == kInputWinTab;
  // Multi-touch counts as not a pen, so starting it while penInput is true switches the pen input
  // off.
  if (pen != penInput) SetPenInput(pen);
}

void TStylusDM::UpdateStateOnMove(int32_t source, int64_t tablet, int32_t stylus) {
  if (!TabletSettings().useStylus) {
    // With the setting off, WinTab packets still take the state. Other sources suspend the module,
    // but only once WinTab is quiet and no press is held.
    if (source == kSourceWinTab)
      inputState = kInputWinTab;
    else if (!penDown && !WinTabRecent())
      inputState = kInputSuspended;
    return;
  }
  source = SourceOf(source);
  if (!LeaveHeldState(source, tablet)) return;
  // The transitions are judged by the state before this move. Touch and pen can take over from
  // each other only while nothing is pressed, so a finger resting on the tablet does not break a
  // pen's stroke.
  const uint8_t s = inputState;
  if (source == kSourceWinTab) {
    inputState = kInputWinTab;
  } else if (source == kSourceMouse) {
    if (s == kInputIdle && !rtsActive) inputState = kInputMouse;
  } else if (source == kSourceTouch) {
    if (s == kInputIdle || s == kInputMouse || (s == kInputPen && !penDown)) inputState = kInputTouch;
  } else if (s == kInputIdle || s == kInputMouse || (s == kInputTouch && !penDown)) {
    inputState = kInputPen;
  }
  // While nothing is pressed, the current contact follows whichever device moved last; during a
  // press it stays fixed.
  if (!penDown && (source == kSourceTouch || source >= 0)) currentTablet = tablet, currentStylus = stylus;
  // A move can switch the pen input on but not off; going back to touch takes a press.
  if (source != kSourceMouse && (inputState == kInputPen || inputState == kInputWinTab) && !penInput)
    SetPenInput(true);
}

// --- Tool switching ---

void TStylusDM::AfterToolSwitch() {
  if (TKRExeDM* engine = ExeDM()) engine->UpdateCursorAndHint(false, nullptr);
  // The window gets a move at the last known position, since the tool changed without the pointer
  // moving.
  FeedPenMove(static_cast<int32_t>(std::floor(posX)), static_cast<int32_t>(std::floor(posY)));
}

void TStylusDM::SetPenEnd(int32_t end) {
  // The first known end is only remembered. Example: from -1, a tip packet sets 0 and leaves the
  // tool alone; turning the pen then sets 2 and selects the eraser; turning it back selects
  // LastPen.
  if (penEnd == -1 || end == -1) {
    penEnd = end;
    return;
  }
  if (end == penEnd) return;
  penEnd = end;
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  if (end == 0 && !IsPenTool(engine->Tool))
    engine->SwitchTool(IsPenTool(engine->LastPen) ? engine->LastPen : kFirstPen);
  else if (end == 2 && engine->Tool != kEraserTool)
    engine->SwitchTool(kEraserTool);
  AfterToolSwitch();
}

void TStylusDM::SetPenInput(bool isPen) {
  if (isPen != penInput) penInput = isPen;
  TKRExeDM* engine = ExeDM();
  // penInput is already stored above, so the device kind is tracked even when one of these
  // conditions forbids the tool switch.
  if (!TabletSettings().selectPenByPressure || !ModeFlags().BoardRunning || !pressSeen || errorCode != 0 ||
      engine == nullptr)
    return;
  if (isPen) {
    // Only the eraser gives way to a pen; another tool that is not a pen stays selected.
    if (engine->Tool == kEraserTool)
      engine->SwitchTool(IsPenTool(engine->LastPen) ? engine->LastPen : kFirstPen);
  } else if (IsPenTool(engine->Tool)) {
    // Remembered before the switch so the pen's return finds it: with tool 8, a touch press stores
    // 8 and selects the eraser, and the next pen press selects 8 again.
    engine->LastPen = engine->Tool;
    engine->SwitchTool(kEraserTool);
  }
  AfterToolSwitch();
}

// --- Contacts ---

int32_t TStylusDM::LookUpTablet(int64_t contextId) {
  // Each stylus packet comes through here, so each one claims the pointer for the pen;
  // StylusOutOfRange gives it back.
  penOwnsPointer = true;
  // The bounds test comes first so that the cached index is not used to read past the end of the
  // table.
  if (cachedTablet_ >= 0 && static_cast<size_t>(cachedTablet_) < tablets.size() &&
      tablets[cachedTablet_].contextId == contextId)
    return cachedTablet_;
  for (size_t i = 0; i < tablets.size(); ++i) {
    if (tablets[i].contextId == contextId) return cachedTablet_ = static_cast<int32_t>(i);
  }
  return 0;
}

// Qt's pressure is already 0..4096 on the tablet's own scale; a device without pressure gives none.
int32_t TStylusDM::PressureOf(int32_t tablet, const StylusPacket& packet) const {
  const bool known = static_cast<size_t>(tablet) < tablets.size();
  const int32_t max = known ? tablets[tablet].maxPressure : 0;
  if (packet.pressure < 0 || max < 1) return -1;
  // Clamped first, then scaled to 0..4096. With a maximum of 4096, as ReadTablets sets it, the
  // value comes out unchanged.
  return std::clamp(packet.pressure, 0, max) * kMaxPenPressure / max;
}

bool TStylusDM::ContactState() const {
  return inputState == kInputTouch || inputState == kInputPen || inputState == kInputMultiTouch;
}

// Called for presses of the current contact. Distances are squared: up to about 16 pixels resets
// the count, more adds 1, beyond 32 pixels adds 2. A press 40 pixels off gives 1600 and so 2,
// enough for FollowsCursor at once; one 20 pixels off gives 400 and needs a second such press.
void TStylusDM::CrossCheckCursor(int32_t tablet, double x, double y) {
  if (static_cast<size_t>(tablet) >= tablets.size()) return;
  const auto [cx, cy] = SystemCursor();
  const auto d = std::lround((cx - x) * (cx - x) + (cy - y) * (cy - y));
  int32_t& jumps = tablets[tablet].cursorJumps;
  jumps = d < 257 ? 0 : std::min(jumps + (d > 1024 ? 2 : 1), 100);
}

// Once true, the system cursor replaces the packet's position, until a press agrees with the
// cursor again.
bool TStylusDM::FollowsCursor(int32_t tablet) const {
  return static_cast<size_t>(tablet) < tablets.size() && tablets[tablet].cursorJumps > 1;
}

void TStylusDM::StorePosition(double x, double y) {
  posX = x, posY = y;
  // Floor keeps the fraction from 0 up to 1 for negative positions too: -0.25 splits into -1 and
  // 0.75, matching the whole pixel handed to the window.
  fracX = x - std::floor(x), fracY = y - std::floor(y);
}

RunPointerState* TStylusDM::RecordOf(int32_t stylus, bool& existed) {
  existed = false;
  if (window_ == nullptr) return nullptr;
  auto& ids = window_->stylusIds;
  // The latest record of a stylus is its live one: the primary contact's id comes a second time with
  // the run engine's own record once two fingers move a part.
  if (const auto it = std::find(ids.rbegin(), ids.rend(), stylus); it != ids.rend()) {
    existed = true;
    // Turns the reverse position into a forward index: with three entries and a match on the last,
    // 3 - 0 - 1 gives 2. This relies on stylusIds and stylusPointers staying parallel, which is
    // why a null record is added to neither.
    return window_->stylusPointers[ids.rend() - it - 1];
  }
  RunPointerState* record = RunService().InitStylusPointer(stylus);
  if (record != nullptr) {
    ids.push_back(stylus);
    window_->stylusPointers.push_back(record);
  }
  return record;
}

bool TStylusDM::AnyRecordPressed() const {
  if (window_ == nullptr) return false;
  return std::any_of(window_->stylusPointers.begin(), window_->stylusPointers.end(),
                     [](const RunPointerState* r) { return r->Pressed != 0; });
}

namespace {
// A plain cast would round -0.25 to 0 and move a point just outside the client area onto its edge.
int32_t Floor(double v) { return static_cast<int32_t>(std::floor(v)); }
}  // namespace

// The current contact becomes a left press of the board window; further contacts and those of a
// multi-touch go to the run engine as pointer records. In the dispatch calls 2 goes with a press,
// 1 with a move and 4 with a release.
void TStylusDM::StylusDown(const StylusPacket& packet) {
  const int32_t tablet = LookUpTablet(packet.contextId);
  UpdateStateOnPress(tablet, packet.contextId, packet.stylusId);
  // A touch has no pressure: the pen's last value must not stay with it.
  if (inputState == kInputPen || inputState == kInputTouch) pressure = PressureOf(tablet, packet);
  if (!ContactState() || packet.contextId != currentTablet) return;
  bool existed = false;
  RunPointerState* record = RecordOf(packet.stylusId, existed);
  if (inputState == kInputMultiTouch || packet.stylusId != currentStylus) {
    if (record != nullptr) RunService().DispatchPointer(*record, 2, Floor(packet.x), Floor(packet.y));
    return;
  }
  CrossCheckCursor(tablet, packet.x, packet.y);
  double x = packet.x, y = packet.y;
  if (FollowsCursor(tablet)) std::tie(x, y) = SystemCursor();
  penDown = true;
  // The tool is switched before the press is delivered, so the stroke begins with the tool of the
  // end in use.
  SetPenEnd(packet.inverted ? 2 : 0);
  StorePosition(x, y);
  DeliverDown(Floor(x), Floor(y));
}

void TStylusDM::StylusUp(const StylusPacket& packet) {
  const int32_t tablet = LookUpTablet(packet.contextId);
  if (inputState == kInputPen) pressure = PressureOf(tablet, packet);
  if (!ContactState() || packet.contextId != currentTablet) return;
  bool existed = false;
  RunPointerState* record = RecordOf(packet.stylusId, existed);
  if (inputState == kInputMultiTouch) {
    // A record that RecordOf made just now had no press, so it gets no release.
    if (existed && record != nullptr) {
      RunService().DispatchPointer(*record, 4, Floor(packet.x), Floor(packet.y));
      record->Pressed = 0;
    }
    // The multi-touch ends with the last finger. Until then the remaining finger keeps working
    // through its record.
    if (!AnyRecordPressed()) EndMultiTouch(false);
    return;
  }
  if (packet.stylusId != currentStylus) {
    if (existed && record != nullptr)
      RunService().DispatchPointer(*record, 4, Floor(packet.x), Floor(packet.y));
    return;
  }
  double x = packet.x, y = packet.y;
  if (FollowsCursor(tablet)) std::tie(x, y) = SystemCursor();
  SetPenEnd(packet.inverted ? 2 : 0);
  StorePosition(x, y);
  DeliverUp(Floor(x), Floor(y));
  // Cleared after the delivery, so the window's release handler still finds the press marked as
  // held.
  penDown = false;
}

void TStylusDM::InAirPackets(const StylusPacket& packet) {
  const int32_t tablet = LookUpTablet(packet.contextId);
  UpdateStateOnMove(tablet, packet.contextId, packet.stylusId);
  if (!ContactState() || packet.contextId != currentTablet || packet.stylusId != currentStylus) return;
  // A hovering pen has no pressure, so the last stroke's value must not remain.
  pressure = -1;
  SetPenEnd(packet.inverted ? 2 : 0);
  double x = packet.x, y = packet.y;
  if (FollowsCursor(tablet)) std::tie(x, y) = SystemCursor();
  StorePosition(x, y);
  DeliverMove(Floor(x), Floor(y));
}

void TStylusDM::Packets(const StylusPacket& packet) {
  const int32_t tablet = LookUpTablet(packet.contextId);
  // In a multi-touch penDown is false, so its moves skip the state update and go straight to their
  // records.
  if (penDown) UpdateStateOnMove(tablet, packet.contextId, packet.stylusId);
  const bool withPressure = inputState == kInputPen;
  if (!ContactState()) return;
  SetPenEnd(packet.inverted ? 2 : 0);
  bool existed = false;
  RunPointerState* record = RecordOf(packet.stylusId, existed);
  if (inputState == kInputMultiTouch || packet.stylusId != currentStylus ||
      packet.contextId != currentTablet) {
    if (record != nullptr) RunService().DispatchPointer(*record, 1, Floor(packet.x), Floor(packet.y));
    return;
  }
  pressure = withPressure ? PressureOf(tablet, packet) : -1;
  double x = packet.x, y = packet.y;
  if (FollowsCursor(tablet)) std::tie(x, y) = SystemCursor();
  StorePosition(x, y);
  DeliverMove(Floor(x), Floor(y));
}

// --- Multi-touch ---

void TStylusDM::BeginMultiTouch() {
  // Refused without a held press, since there would be no first contact to pair the second with.
  if (!TabletSettings().twoFingers || !penDown || window_ == nullptr) return;
  RunServices& run = RunService();
  RunPointerState* r = run.CurrentPointerRecord();
  if (r == nullptr) return;
  // Files the first contact under its own id with the engine's current record. RecordOf searches
  // from the back, so this entry hides the one made at the press.
  window_->stylusIds.push_back(currentStylus);
  window_->stylusPointers.push_back(r);
  const auto [offsetX, offsetY] = ShellService().ScrollOffset();
  // If the engine's record is already pressed, it is carried over with a move sent while its
  // Pressed is briefly 0. Otherwise the window's pending press is finished and the record is
  // pressed under the stylus's id. The scroll offset is subtracted to give client coordinates, as
  // in the other dispatches.
  if (r->Pressed != 0) {
    r->Pressed = 0;
    run.DispatchPointer(*r, 1, r->LastX - offsetX, r->LastY - offsetY);
    r->Pressed = 1;
    penDown = false;
  } else {
    CancelCurrentPointer();
    r->Id = currentStylus;
    run.DispatchPointer(*r, 2, r->LastX - offsetX, r->LastY - offsetY);
    r->Pressed = 1;
  }
  if (TKRExeDM* engine = ExeDM()) engine->PointerButtons |= 1;
  inputState = kInputMultiTouch;
}

// The state goes to idle whatever it was, so a caller that needs another state must set it
// afterwards. ReleaseStylusPointers is told whether this is a cancel.
void TStylusDM::EndMultiTouch(bool cancel) {
  if (window_ != nullptr) window_->ReleaseStylusPointers(cancel);
  fracX = fracY = 0;
  inputState = kInputIdle;
}

void TStylusDM::CancelCurrentPointer() {
  RunServices& run = RunService();
  if (RunPointerState* r = run.CurrentPointerRecord(); r != nullptr && r->Pressed != 0) {
    // Restored while the record still counts as pressed; Pressed is cleared afterwards.
    run.RestorePointerOnCancel(*r);
    r->Pressed = 0;
  }
  FinishPendingPress();
  penDown = false;
}

void TStylusDM::CancelContacts() {
  if (inputState == kInputMultiTouch) EndMultiTouch(true);
  if (penDown) FinishPendingPress();
  penDown = false;
  // Only the stylus states go to idle; WinTab, mouse and suspended are not contacts of this side
  // and stay.
  if (inputState == kInputTouch || inputState == kInputPen) inputState = kInputIdle;
}

// --- The board window's side ---

void TStylusDM::DeliverDown(int32_t x, int32_t y) {
  if (window_ != nullptr) window_->FormMouseDown(MouseSender::Stylus, MouseButton::Left, ssLeft, x, y);
}
void TStylusDM::DeliverMove(int32_t x, int32_t y) {
  // The held button is derived from penDown, so the same call serves hovering and dragging.
  if (window_ != nullptr) window_->FormMouseMove(MouseSender::Stylus, penDown ? ssLeft : 0, x, y);
}
void TStylusDM::DeliverUp(int32_t x, int32_t y) {
  if (window_ != nullptr) window_->FormMouseUp(MouseSender::Stylus, MouseButton::Left, 0, x, y);
}
void TStylusDM::FeedPenMove(int32_t x, int32_t y) {
  if (window_ != nullptr) window_->FeedPenMove(x, y);
}
void TStylusDM::FinishPendingPress() {
  if (window_ != nullptr) window_->FinishPendingPress();
}
std::pair<int32_t, int32_t> TStylusDM::SystemCursor() const {
  // Without a window there is no client area, so the screen position is returned unconverted.
  const QPoint at = window_ != nullptr ? window_->mapFromGlobal(QCursor::pos()) : QCursor::pos();
  return {at.x(), at.y()};
}
std::pair<int32_t, int32_t> TStylusDM::ClientOrigin() const {
  const QPoint at = window_ != nullptr ? window_->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
  return {at.x(), at.y()};
}
bool TStylusDM::ClientAccepts(int32_t x, int32_t y) const {
  return window_ != nullptr && window_->isEnabled() && window_->rect().contains(x, y);
}
std::array<int32_t, 4> TStylusDM::WindowBounds() const {
  if (window_ == nullptr) return {};
  const QRect r = window_->geometry();
  // QRect's right and bottom are the last pixels inside, so 1 is added to get the edges just past
  // the window: left 100 and width 800 give right() 899 and a bound of 900.
  return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

}  // namespace quillory
