// The pen-tablet module: Qt's tablet and touch events into the board window's handlers, the input
// state machine, the system-mouse filter, tool switching and multi-touch records.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTabletEvent>
#include <QTest>
#include <QTouchEvent>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "shell/Boardview.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "shell/tests/Stylusfixture.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::stylus_test {
namespace {

using Strings = std::vector<std::string>;
using DeviceType = QInputDevice::DeviceType;
using PointerType = QPointingDevice::PointerType;

constexpr int64_t kPenId = 501;

class StylusTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    ASSERT_NE(ExeDM(), nullptr);
    // The contacts' records take client points: a board view left scrolled by another test would
    // shift them.
    ViewTransform() = {};
    pen = testing::MakeDevice(DeviceType::Stylus, kPenId, PointerType::Pen, true);
    window = std::make_unique<testing::StylusWindow>();
    window->resize(320, 240);
    window->show();
    // The pointer enters a shown window before any finger touches it: the platform's notices of the
    // new window come now, not in the middle of the first contact.
    QCoreApplication::processEvents();
    touches =
        std::make_unique<QTest::QTouchEventWidgetSequence>(QTest::touchEvent(window.get(), touch, false));
    module().ReadTablets({pen.get(), touch});
    module().rtsActive = true;
    module().penOwnsPointer = false;
    ModeFlags().BoardRunning = true;
    ExeDM()->SwitchTool(6);
    ExeDM()->LastPen = 6;
  }
  void TearDown() override {
    window.reset();
    TabletSettings() = StylusSettings{};
    ModeFlags().BoardRunning = false;
  }
  testing::RecordingStylus& module() { return window->Module(); }

  void Tablet(QEvent::Type type, QPointF at, double pressure, Qt::MouseButton button,
              Qt::MouseButtons buttons, PointerType pointer = PointerType::Pen) {
    const auto& device = pointer == PointerType::Eraser ? eraser() : *pen;
    if (!pinCursor) module().cursor = {static_cast<int32_t>(at.x()), static_cast<int32_t>(at.y())};
    QTabletEvent event(type, &device, at, window->mapToGlobal(at), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       button, buttons);
    QCoreApplication::sendEvent(window.get(), &event);
    lastAccepted = event.isAccepted();
  }
  void PenDown(QPointF at, double pressure = 0.5, PointerType p = PointerType::Pen) {
    Tablet(QEvent::TabletPress, at, pressure, Qt::LeftButton, Qt::LeftButton, p);
  }
  void PenDrag(QPointF at, double pressure = 0.5) {
    Tablet(QEvent::TabletMove, at, pressure, Qt::NoButton, Qt::LeftButton);
  }
  void PenHover(QPointF at) { Tablet(QEvent::TabletMove, at, 0, Qt::NoButton, Qt::NoButton); }
  void PenUp(QPointF at, PointerType p = PointerType::Pen) {
    Tablet(QEvent::TabletRelease, at, 0, Qt::LeftButton, Qt::NoButton, p);
  }
  // One touch event through the platform's path, with the given points (id, state, client position);
  // points held and not listed go along as stationary, as a touch screen reports them.
  void Touch(std::vector<std::tuple<int, QEventPoint::State, QPoint>> points) {
    const QPoint first = std::get<2>(points.front());
    if (!pinCursor) module().cursor = {first.x(), first.y()};
    std::set<int> listed;
    for (const auto& [id, state, at] : points) {
      listed.insert(id);
      if (state == QEventPoint::State::Pressed) touches->press(id, at, window.get()), held.insert(id);
      if (state == QEventPoint::State::Updated) touches->move(id, at, window.get());
      if (state == QEventPoint::State::Released) touches->release(id, at, window.get()), held.erase(id);
    }
    for (int id : held)
      if (!listed.count(id)) touches->stationary(id);
    touches->commit();
  }
  // The cancel reaches the window; the platform's own record of the points is then released (the
  // module, idle again, takes no notice).
  void CancelTouch() {
    QTouchEvent cancel(QEvent::TouchCancel, touch);
    QCoreApplication::sendEvent(window.get(), &cancel);
    const auto logged = module().log;
    std::vector<std::tuple<int, QEventPoint::State, QPoint>> releases;
    for (int id : held) releases.emplace_back(id, QEventPoint::State::Released, QPoint(0, 0));
    if (!releases.empty()) Touch(releases);
    EXPECT_EQ(module().log, logged);
  }
  const QPointingDevice& eraser() {
    if (!eraserDevice)
      eraserDevice = testing::MakeDevice(DeviceType::Stylus, kPenId, PointerType::Eraser, true);
    return *eraserDevice;
  }

  testing::ManualClock clock;
  testing::RecordingRunPointers run;
  std::unique_ptr<QPointingDevice> pen, eraserDevice;
  // A touch screen registered with the platform, as Qt's touch input needs it.
  static inline QPointingDevice* touch = QTest::createTouchDevice();
  std::unique_ptr<testing::StylusWindow> window;
  bool lastAccepted = false;
  std::unique_ptr<QTest::QTouchEventWidgetSequence> touches;
  std::set<int> held;
  // The system cursor follows the contacts unless pinned.
  bool pinCursor = false;
};

// A pen stroke: the hover, press, moves and release come from the module at whole pixels with the pen's
// pressure; the fraction stays for the engine's strokes.
TEST_F(StylusTest, PenStrokeReachesTheHandlersWithPressureAndFraction) {
  PenHover({9.5, 19.5});
  PenDown({10.25, 20.75}, 0.5);
  EXPECT_EQ(module().inputState, kInputPen);
  EXPECT_DOUBLE_EQ(module().fracX, 0.25);
  EXPECT_DOUBLE_EQ(module().fracY, 0.75);
  PenDrag({12.5, 21.0}, 0.75);
  PenUp({13.0, 22.0});
  EXPECT_EQ(module().log, (Strings{"move 9,19", "down 10,20", "move 12,21", "up 13,22"}));
  EXPECT_EQ(module().pressures, (std::vector<int32_t>{-1, 2048, 3072, 0}));
  EXPECT_TRUE(lastAccepted);
  EXPECT_FALSE(module().penDown);
  // The window's pen-mode view of the same values.
  EXPECT_EQ(window->TabletPressure(), module().pressure);
}

// Qt may report pressures outside 0..1; the pen's scale stays 0..4096.
TEST_F(StylusTest, PressureIsClampedToThePenScale) {
  const struct {
    double qt;
    int32_t expected;
  } cases[] = {{0.0, 0}, {0.25, 1024}, {1.0, 4096}, {1.7, 4096}, {-0.3, 0}};
  for (const auto& c : cases) {
    PenDown({5, 5}, c.qt);
    EXPECT_EQ(module().pressure, c.expected) << c.qt;
    PenUp({5, 5});
  }
}

// The eraser end switches to the eraser, the tip back to the last pen; the first contact only takes
// its end.
TEST_F(StylusTest, PenEndSwitchesBetweenEraserAndLastPen) {
  ExeDM()->SwitchTool(8);
  PenDown({5, 5}, 0.5, PointerType::Eraser);
  PenUp({5, 5}, PointerType::Eraser);
  EXPECT_EQ(ExeDM()->Tool, 8) << "the first end seen switches nothing";
  PenDown({5, 5});
  PenUp({5, 5});
  PenDown({6, 6}, 0.5, PointerType::Eraser);
  EXPECT_EQ(ExeDM()->Tool, 5);
  PenUp({6, 6}, PointerType::Eraser);
  ExeDM()->LastPen = 8;
  PenDown({7, 7});
  EXPECT_EQ(ExeDM()->Tool, 8);
  PenUp({7, 7});
  // Each switch repeats the move at the pointer so that the cursor follows.
  EXPECT_EQ(std::count_if(module().log.begin(), module().log.end(),
                          [](const std::string& e) { return e.rfind("feed ", 0) == 0; }),
            3);
}

// With the select-pen setting, a touch selects the eraser (remembering the pen) and a pen brings the
// pen back; without the setting, or before any mouse press, the tool stays.
TEST_F(StylusTest, DeviceKindSelectsPenOrEraser) {
  const struct {
    bool setting, pressSeen;
    uint8_t afterTouch, afterPen;
  } cases[] = {{true, true, 5, 7}, {false, true, 7, 7}, {true, false, 7, 7}};
  for (const auto& c : cases) {
    ExeDM()->SwitchTool(7);
    TabletSettings().selectPenByPressure = c.setting;
    module().pressSeen = c.pressSeen;
    PenDown({5, 5});
    PenUp({5, 5});
    Touch({{0, QEventPoint::State::Pressed, {8, 8}}});
    Touch({{0, QEventPoint::State::Released, {8, 8}}});
    EXPECT_EQ(module().pressure, -1);
    EXPECT_EQ(ExeDM()->Tool, c.afterTouch) << c.setting << c.pressSeen;
    PenDown({5, 5});
    PenUp({5, 5});
    EXPECT_EQ(ExeDM()->Tool, c.afterPen) << c.setting << c.pressSeen;
  }
}

// The state machine by source, as press and move updates (tablet 0 the pen, 1 the touch screen).
TEST_F(StylusTest, StateMachineTable) {
  enum Op { Press, Move };
  const struct {
    uint8_t from;
    bool penDown, useStylus, rtsActive;
    uint64_t sinceWinTab;
    Op op;
    int32_t source;
    uint8_t to;
  } cases[] = {
      {kInputIdle, false, true, true, 1000, Press, 0, kInputPen},
      {kInputIdle, false, true, true, 1000, Press, 1, kInputTouch},
      {kInputIdle, false, true, true, 1000, Press, 7, kInputTouch},  // beyond the table
      {kInputIdle, false, true, true, 1000, Move, 7, kInputTouch},
      {kInputIdle, false, true, false, 1000, Press, kSourceMouse, kInputMouse},
      {kInputIdle, false, true, true, 1000, Press, kSourceMouse, kInputIdle},
      {kInputMouse, false, true, true, 1000, Press, 0, kInputPen},
      {kInputTouch, false, true, true, 1000, Press, 0, kInputPen},
      {kInputPen, false, true, true, 1000, Move, 1, kInputTouch},
      {kInputPen, true, true, true, 1000, Move, 1, kInputPen},
      {kInputTouch, false, true, true, 1000, Move, 0, kInputPen},
      {kInputTouch, true, true, true, 1000, Move, 0, kInputTouch},
      {kInputWinTab, false, true, true, 251, Press, 0, kInputPen},
      {kInputWinTab, false, true, true, 100, Press, 0, kInputWinTab},
      {kInputWinTab, true, true, true, 1000, Move, 0, kInputWinTab},
      {kInputPen, false, true, true, 1000, Move, kSourceWinTab, kInputWinTab},
      {kInputSuspended, false, true, true, 1000, Press, 0, kInputSuspended},
      {kInputSuspended, false, true, true, 1000, Move, kSourceMouse, kInputSuspended},
      {kInputIdle, false, false, true, 1000, Press, 0, kInputSuspended},
      {kInputIdle, false, false, true, 1000, Move, kSourceMouse, kInputSuspended},
      {kInputIdle, false, false, true, 100, Move, kSourceMouse, kInputIdle},
      {kInputIdle, true, false, true, 1000, Move, 0, kInputIdle},
      {kInputIdle, false, false, true, 1000, Move, kSourceWinTab, kInputWinTab},
  };
  auto& m = module();
  for (const auto& c : cases) {
    m.inputState = c.from;
    m.penDown = c.penDown;
    TabletSettings().useStylus = c.useStylus;
    m.rtsActive = c.rtsActive;
    m.lastPacketTick = TickCount();
    clock.Advance(c.sinceWinTab);
    if (c.op == Press)
      m.UpdateStateOnPress(c.source, 1, 1);
    else
      m.UpdateStateOnMove(c.source, 1, 1);
    EXPECT_EQ(m.inputState, c.to) << int(c.from) << " op " << c.op << " source " << c.source;
  }
}

// The filter: what drops a system mouse message, and what it leaves for the window.
TEST_F(StylusTest, SystemMouseFilterTable) {
  const struct {
    uint8_t state;
    bool penOwns;
    bool dropped;
  } cases[] = {{kInputIdle, false, false}, {kInputIdle, true, true},       {kInputPen, true, true},
               {kInputMouse, true, false}, {kInputSuspended, true, false}, {kInputWinTab, false, true}};
  auto& m = module();
  for (const auto& c : cases) {
    m.inputState = c.state;
    m.penOwnsPointer = c.penOwns;
    m.lastPacketTick = TickCount();
    EXPECT_EQ(m.OnSystemMouseMove(0, 3, 4), c.dropped) << int(c.state) << c.penOwns;
  }
}

// A pen in range owns the pointer: the window's own mouse moves are dropped until it leaves.
TEST_F(StylusTest, SystemMouseDroppedWhilePenInRange) {
  PenHover({30, 30});
  EXPECT_TRUE(module().OnSystemMouseMove(0, 31, 31));
  QEvent leave(QEvent::TabletLeaveProximity);
  QCoreApplication::sendEvent(window.get(), &leave);
  EXPECT_FALSE(module().OnSystemMouseMove(0, 31, 31));
  EXPECT_EQ(module().posX, 31);
  EXPECT_EQ(module().pressure, -1);
}

// A right or middle press passes and suspends the stylus side; its release on a layered board that
// captured the pointer resumes it. A pen's barrel button is left to the mouse event Qt makes of it.
TEST_F(StylusTest, RightAndMiddlePressesSuspendTheStylus) {
  for (MouseButton button : {MouseButton::Right, MouseButton::Middle}) {
    module().penOwnsPointer = true;
    EXPECT_FALSE(module().OnSystemMouseDown(button, ssRight, 5, 5));
    EXPECT_EQ(module().inputState, kInputSuspended);
    module().log.clear();
    PenDown({6, 6});
    PenUp({6, 6});
    EXPECT_TRUE(module().log.empty()) << "a suspended stylus delivers nothing";
    window->LayeredCapture = false;
    EXPECT_FALSE(module().OnSystemMouseUp(button, 0, 5, 5));
    EXPECT_EQ(module().inputState, kInputSuspended);
    window->LayeredCapture = true;
    module().OnSystemMouseUp(button, 0, 5, 5);
    EXPECT_EQ(module().inputState, kInputIdle);
  }
  Tablet(QEvent::TabletPress, {6, 6}, 0.5, Qt::RightButton, Qt::RightButton);
  EXPECT_FALSE(lastAccepted);
}

// Two fingers with the two-finger setting become run-engine records (state 5); lifting the last one
// releases and frees them and returns to idle. Without the setting the second finger is a record of
// its own beside the primary contact.
TEST_F(StylusTest, TwoFingersBecomeRunEngineRecords) {
  using S = QEventPoint::State;
  Touch({{0, S::Pressed, {10, 10}}});
  run.mousePointer.LastX = 10, run.mousePointer.LastY = 10;
  Touch({{1, S::Pressed, {50, 10}}});
  EXPECT_EQ(module().inputState, kInputMultiTouch);
  // The primary contact's id comes again with the run engine's own record.
  EXPECT_EQ(window->stylusIds, (std::vector<int32_t>{0, 0, 1}));
  Touch({{0, S::Updated, {12, 10}}, {1, S::Updated, {48, 10}}});
  Touch({{0, S::Released, {12, 10}}});
  EXPECT_EQ(module().inputState, kInputMultiTouch);
  Touch({{1, S::Released, {48, 10}}});
  EXPECT_EQ(run.log, (Strings{"press 0 10,10", "press 1 50,10", "move 0 12,10", "move 1 48,10",
                              "release 0 12,10", "release 1 48,10", "free 1", "free 0"}));
  EXPECT_EQ(module().inputState, kInputIdle);
  EXPECT_TRUE(window->stylusIds.empty());
  EXPECT_TRUE(window->stylusPointers.empty());
  EXPECT_EQ(run.heldRecords(), 0u);
  EXPECT_EQ(module().log, (Strings{"down 10,10", "finish"}));

  TabletSettings().twoFingers = false;
  module().log.clear();
  run.log.clear();
  Touch({{0, S::Pressed, {10, 10}}});
  Touch({{1, S::Pressed, {50, 10}}});
  EXPECT_EQ(module().inputState, kInputTouch);
  Touch({{0, S::Released, {10, 10}}, {1, S::Released, {50, 10}}});
  EXPECT_EQ(module().log, (Strings{"down 10,10", "up 10,10"}));
  EXPECT_EQ(run.log, (Strings{"press 1 50,10", "release 1 50,10"}));
}

// A touch cancel or a lost grab ends the contacts as a cancel: pressed records are restored, the
// window's pending press is finished, and no press stays stuck.
TEST_F(StylusTest, CancelAndLostGrabEndTheContacts) {
  using S = QEventPoint::State;
  for (QEvent::Type ending : {QEvent::TouchCancel, QEvent::UngrabMouse}) {
    module().log.clear();
    run.log.clear();
    Touch({{0, S::Pressed, {10, 10}}});
    Touch({{1, S::Pressed, {50, 10}}});
    ASSERT_EQ(module().inputState, kInputMultiTouch);
    if (ending == QEvent::TouchCancel) {
      CancelTouch();
    } else {
      QEvent ungrab(QEvent::UngrabMouse);
      QCoreApplication::sendEvent(window.get(), &ungrab);
      Touch({{0, S::Released, {0, 0}}, {1, S::Released, {0, 0}}});
    }
    EXPECT_EQ(module().inputState, kInputIdle);
    EXPECT_FALSE(module().penDown);
    EXPECT_TRUE(window->stylusPointers.empty());
    EXPECT_EQ(run.log, (Strings{"press 0 0,0", "press 1 50,10", "cancel 0", "cancel 1", "free 1", "free 0"}));
    EXPECT_EQ(run.heldRecords(), 0u);
  }
  module().log.clear();
  Touch({{0, S::Pressed, {10, 10}}});
  CancelTouch();
  EXPECT_EQ(module().log, (Strings{"down 10,10", "finish"}));
  EXPECT_FALSE(module().penDown);
}

// Presses whose position disagrees with the system cursor (two in a row 257..1024 apart in squared
// pixels, or one beyond 1024) make that tablet follow the cursor until a press agrees again.
TEST_F(StylusTest, CursorCrossCheck) {
  pinCursor = true;
  module().cursor = {100, 100};
  const struct {
    double x;
    int32_t jumps;
    const char* delivered;
  } presses[] = {{110, 0, "down 110,100"}, {120, 1, "down 120,100"}, {120, 2, "down 100,100"},
                 {105, 0, "down 105,100"}, {140, 2, "down 100,100"}, {100, 0, "down 100,100"}};
  for (const auto& p : presses) {
    module().log.clear();
    PenDown({p.x, 100});
    EXPECT_EQ(module().tablets[0].cursorJumps, p.jumps) << p.x;
    EXPECT_EQ(module().log.front(), p.delivered) << p.x;
    PenUp({p.x, 100});
  }
}

// More than 32 devices: the first 32 are used after the message; a touch screen has no pressure.
TEST_F(StylusTest, AtMost32Tablets) {
  testing::RecordingUiHost ui;
  std::vector<std::unique_ptr<QPointingDevice>> devices;
  QList<const QInputDevice*> list;
  for (int i = 0; i < 40; ++i) {
    devices.push_back(testing::MakeDevice(i % 2 ? DeviceType::TouchScreen : DeviceType::Stylus, 1000 + i,
                                          i % 2 ? PointerType::Finger : PointerType::Pen, i % 2 == 0));
    list.append(devices.back().get());
  }
  module().ReadTablets(list);
  ASSERT_EQ(module().tablets.size(), 32u);
  EXPECT_EQ(module().tablets[31].contextId, 1031);
  EXPECT_EQ(module().tablets[0].maxPressure, 4096);
  EXPECT_EQ(module().tablets[1].maxPressure, 0);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, kTooManyTabletsMessage);

  ui.boxes.clear();
  list.resize(32);
  module().ReadTablets(list);
  EXPECT_EQ(module().tablets.size(), 32u);
  EXPECT_TRUE(ui.boxes.empty());
}

// Without the use-stylus setting the stylus side stays off and the mouse drives the board.
TEST_F(StylusTest, StylusOffLeavesTheMouse) {
  TabletSettings().useStylus = false;
  module().SetRealTimeStylus(true);
  EXPECT_FALSE(module().rtsActive);
  PenDown({5, 5});
  PenUp({5, 5});
  EXPECT_TRUE(module().log.empty());
  EXPECT_EQ(module().inputState, kInputSuspended);
}

}  // namespace
}  // namespace quillory::stylus_test
