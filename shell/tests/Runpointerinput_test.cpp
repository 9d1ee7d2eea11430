// Mouse and touch input on the real board window reach the run engine of the full program: a click turns
// a part's page and runs its "@mouseclick" script, a drag moves a part, and two fingers move, size and turn
// a part or zoom the view when pinch zoom is on, and drag each on their own when it is off.
#include <gtest/gtest.h>

#include <QCursor>
#include <QTest>
#include <QTouchEvent>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "script/Compiler.h"
#include "shell/Boardview.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/Stylus.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"
#include "whiteboard/Services.h"

namespace quillory::runpointerinput_test {
namespace {

constexpr uint8_t kPinchFlag = 0x04;  // the board setting's bit for zooming with two fingers

class RunPointerInputTest : public testing::ProgramServicesTest {
 protected:
  // The board file is made before any board window opens (the whiteboard engine keeps the last window's
  // document bound, and a save asks it).
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    // A touch screen registered before the first paint, when the pen-tablet module reads the devices.
    if (touch == nullptr) touch = QTest::createTouchDevice();
    dir = new testing::TempDir;
    SaveBoard();
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }

  // A part w x h centred at board point (x, y) (y upward from the board's centre) with the modes given.
  static TObj& AddPart(TObj& root, const std::string& name, double x, double y, int32_t w, int32_t h,
                       uint8_t mouseModes, uint8_t dragMode) {
    TObj* part = TObj::CreateChild(root, name, kindControl, -1);
    part->width = w;
    part->height = h;
    part->x = x;
    part->y = y;
    part->anim.mouseModes = mouseModes;
    part->anim.dragFlags = dragMode;
    part->StoreX(false, nullptr);
    part->StoreY(false, nullptr);
    return *part;
  }

  // "Clicker" turns its own page on a click and counts the clicks its script sees; "Mover" and "Other"
  // are moved by drags; "Pinched" may be moved, sized and turned.
  static void SaveBoard() {
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 400;
    root->height = 300;
    TObj& clicker = AddPart(*root, "Clicker", -140, 90, 60, 60, 0x01, 0);
    clicker.InsertPage(1, "", -1);
    clicker.scriptData.script = "if (@mouseclick == 1) { clicks = clicks + 1; }";
    CompilePart(clicker, true);
    AddPart(*root, "Mover", 0, 90, 60, 60, 0, 1);
    AddPart(*root, "Other", 140, 90, 60, 60, 0, 1);
    AddPart(*root, "Pinched", 0, -60, 120, 80, 0, 4);
    ASSERT_EQ(root->SaveDocument(*dir / "pointer.krb", false, -1), DocSaveResult::Saved);
  }

  void SetUp() override {
    savedSettings_ = TabletSettings();
    board = testing::OpenShownBoard(*dir / "pointer.krb");
    ASSERT_TRUE(board);
    window = board->window.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The pointer tool works the board; a pen would write on it.
    savedTool_ = ExeDM()->Tool;
    ExeDM()->SwitchTool(pointer::kArrow);
    // The run loop's first step draws the board, listing the parts for the hit tests; the first paint
    // makes the pen-tablet module.
    RunTimerTick();
    window->repaint();
    QCoreApplication::processEvents();
    // The pointer is over the window before a finger touches it: its entering comes now, not in the
    // middle of the first contact (it leaves first, as it may still rest where an earlier window was).
    QCursor::setPos(window->mapToGlobal(QPoint(-5, -5)));
    QCoreApplication::processEvents();
    QCursor::setPos(window->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    touches.reset();
    board.reset();
    TabletSettings() = savedSettings_;
    if (TKRExeDM* engine = ExeDM()) {
      engine->Settings.FlagsB &= static_cast<uint8_t>(~kPinchFlag);
      engine->SwitchTool(savedTool_);
    }
  }

  TObj& Part(const std::string& name) { return *board->document->FindChild(name); }

  // The client pixel of point (u, v) of `part`'s own frame (y downward).
  QPoint Client(const TObj& part, double u = 0, double v = 0) {
    const BoardViewTransform& view = ViewTransform();
    DrawTransform t;
    part.GetBoundsRect(board->document, view.scaleX, view.scaleY, &t);
    return QPoint(static_cast<int>(std::lround(t.toTarget.X(u, v) - view.offsetX)),
                  static_cast<int>(std::lround(t.toTarget.Y(u, v) - view.offsetY)));
  }

  void SetPinch(bool on) {
    TKRExeDM* engine = ExeDM();
    ASSERT_NE(engine, nullptr);
    if (on)
      engine->Settings.FlagsB |= kPinchFlag;
    else
      engine->Settings.FlagsB &= static_cast<uint8_t>(~kPinchFlag);
    TabletSettings().twoFingers = on;
  }

  // One touch event with the given points (id, state, client position); points held and not listed go
  // along as stationary, as a touch screen reports them. The system cursor follows the first point, as
  // it does on a touch screen.
  void Touch(std::vector<std::tuple<int, QEventPoint::State, QPoint>> points) {
    if (!touches)
      touches = std::make_unique<QTest::QTouchEventWidgetSequence>(QTest::touchEvent(window, touch, false));
    QCursor::setPos(window->mapToGlobal(std::get<2>(points.front())));
    std::set<int> listed;
    for (const auto& [id, state, at] : points) {
      listed.insert(id);
      if (state == QEventPoint::State::Pressed) touches->press(id, at, window), held.insert(id);
      if (state == QEventPoint::State::Updated) touches->move(id, at, window);
      if (state == QEventPoint::State::Released) touches->release(id, at, window), held.erase(id);
    }
    for (int id : held)
      if (!listed.count(id)) touches->stationary(id);
    touches->commit();
  }
  // Two fingers press at a and b (one after the other) and move to a2 and b2 together.
  void TwoFingers(QPoint a, QPoint b, QPoint a2, QPoint b2) {
    Touch({{1, QEventPoint::State::Pressed, a}});
    Touch({{2, QEventPoint::State::Pressed, b}});
    Touch({{1, QEventPoint::State::Updated, (a + a2) / 2}, {2, QEventPoint::State::Updated, (b + b2) / 2}});
    Touch({{1, QEventPoint::State::Updated, a2}, {2, QEventPoint::State::Updated, b2}});
    lifted = {a2, b2};
  }
  // Both fingers lift where they are.
  void Lift() {
    Touch(
        {{1, QEventPoint::State::Released, lifted.first}, {2, QEventPoint::State::Released, lifted.second}});
  }

  static inline QPointingDevice* touch = nullptr;
  static testing::TempDir* dir;
  std::unique_ptr<QTest::QTouchEventWidgetSequence> touches;
  std::set<int> held;
  std::pair<QPoint, QPoint> lifted;
  std::optional<testing::ShownBoard> board;
  TMainForRunF* window = nullptr;

 private:
  StylusSettings savedSettings_;
  uint8_t savedTool_ = 0;
};
testing::TempDir* RunPointerInputTest::dir = nullptr;

TEST_F(RunPointerInputTest, AClickTurnsThePartsPageAndRunsItsClickScript) {
  TObj& clicker = Part("Clicker");
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, Client(clicker));
  EXPECT_EQ(clicker.pageIndex, 1);
  EXPECT_EQ(clicker.scriptData.VariableText("clicks"), "1");
}

TEST_F(RunPointerInputTest, ADragMovesAMoveModePart) {
  TObj& mover = Part("Mover");
  const QPoint from = Client(mover);
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(window, from + QPoint(20, 10));
  QTest::mouseMove(window, from + QPoint(40, 25));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 25));
  EXPECT_DOUBLE_EQ(mover.x, 40);
  EXPECT_DOUBLE_EQ(mover.y, 90 - 25);
}

// Spreading the fingers to twice their distance doubles the part's scales about the fingers' centre, and
// the lift bakes them into a container's size; turning the fingers a quarter turn turns the part.
TEST_F(RunPointerInputTest, WithPinchZoomTwoFingersOnAPartSizeAndTurnIt) {
  SetPinch(true);
  TObj& part = Part("Pinched");
  TwoFingers(Client(part, -20, 0), Client(part, 20, 0), Client(part, -40, 0), Client(part, 40, 0));
  EXPECT_NEAR(part.scaleX, 2, 1e-9);
  EXPECT_NEAR(part.scaleY, 2, 1e-9);
  EXPECT_NEAR(part.x, 0, 1e-9);
  EXPECT_NEAR(part.y, -60, 1e-9);
  Lift();
  EXPECT_EQ(part.width, 240);
  EXPECT_EQ(part.height, 160);
  const QPoint centre = Client(part);
  TwoFingers(centre + QPoint(-40, 0), centre + QPoint(40, 0), centre + QPoint(0, -40),
             centre + QPoint(0, 40));
  EXPECT_NEAR(part.angle, -std::numbers::pi / 2, 1e-9);
  EXPECT_NEAR(part.scaleX, 1, 1e-9);
  EXPECT_NEAR(part.x, 0, 1e-9);
  EXPECT_NEAR(part.y, -60, 1e-9);
  Lift();
}

TEST_F(RunPointerInputTest, WithPinchZoomTwoFingersMoveAPartTogether) {
  SetPinch(true);
  TObj& part = Part("Pinched");
  const QPoint a = Client(part, -20, 0), b = Client(part, 20, 0), by(30, -15);
  TwoFingers(a, b, a + by, b + by);
  Lift();
  EXPECT_NEAR(part.x, 30, 1e-9);
  EXPECT_NEAR(part.y, -60 + 15, 1e-9);
  EXPECT_NEAR(part.scaleX, 1, 1e-9);
  EXPECT_NEAR(part.angle, 0, 1e-9);
}

TEST_F(RunPointerInputTest, WithPinchZoomTwoFingersOnEmptyAreaZoomTheView) {
  SetPinch(true);
  const QPoint a(150, 280), b(250, 280);
  TwoFingers(a, b, a - QPoint(50, 0), b + QPoint(50, 0));
  Lift();
  EXPECT_NEAR(WhiteboardService().ZoomToRect(-1, 0, 0, 0, 0), 2, 1e-9);
  EXPECT_EQ(Part("Pinched").scaleX, 1);
}

TEST_F(RunPointerInputTest, WithoutPinchZoomEachFingerDragsItsOwnPart) {
  SetPinch(false);
  TObj& mover = Part("Mover");
  TObj& other = Part("Other");
  TwoFingers(Client(mover), Client(other), Client(mover) + QPoint(10, 40), Client(other) + QPoint(-20, 30));
  Lift();
  EXPECT_NEAR(mover.x, 10, 1e-9);
  EXPECT_NEAR(mover.y, 90 - 40, 1e-9);
  EXPECT_NEAR(other.x, 140 - 20, 1e-9);
  EXPECT_NEAR(other.y, 90 - 30, 1e-9);
  EXPECT_NEAR(WhiteboardService().ZoomToRect(-1, 0, 0, 0, 0), 1, 1e-9);
}

// A finger that holds a part and rests keeps the part under it: moved away by other means (a script, an
// animation), the part comes back under the finger at the run loop's next step.
TEST_F(RunPointerInputTest, APartHeldByAStillFingerComesBackUnderItAtTheNextStep) {
  SetPinch(false);
  TObj& mover = Part("Mover");
  TObj& other = Part("Other");
  const QPoint first = Client(mover), second = Client(other);
  const QPoint held = second + QPoint(-20, 30);
  Touch({{1, QEventPoint::State::Pressed, first}});
  Touch({{2, QEventPoint::State::Pressed, second}});
  Touch({{2, QEventPoint::State::Updated, held}});
  ASSERT_NEAR(other.x, 140 - 20, 1e-9);
  other.SetX(-100);
  testing::ManualClock clock;
  RunTimerTick();  // measures from the test's clock
  clock.Advance(10);
  RunTimerTick();
  EXPECT_NEAR(other.x, 140 - 20, 1e-9);
  EXPECT_NEAR(other.y, 90 - 30, 1e-9);
  Touch({{1, QEventPoint::State::Released, first}, {2, QEventPoint::State::Released, held}});
}

}  // namespace
}  // namespace quillory::runpointerinput_test
