/*
 * Tests the translucent frame that is laid over the screen to cut a picture out of it, in three
 * layers. The geometry tests feed plain rectangles and points to ScreenCutter and CentredButton.
 * The form tests send real mouse events to the window over a scripted desktop whose pixels are
 * known, so a grab can be checked by value. The last test enters through the media services, with
 * a scripted modal loop in place of the user, and checks who ends up owning the picture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "media/Cameraservices.h"
#include "media/Recscreenbycutterf.h"
#include "media/Screencutter.h"
#include "parts/Imageobj.h"
#include "platform/Audioout.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"
#include "tests/Formlayout.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::screencutter_test {
namespace {

using platform::Point;
using platform::Rect;

// --- The geometry alone ---

struct DragCase {
  const char* name;
  CutterHandle handle;
  // How far the pointer has moved since the press, not where it is.
  Point by;
  Rect expected;
};

TEST(ScreenCutterGeometry, EachGripMovesItsOwnEdgesAndStopsAtTheMinimumSize) {
  const Rect start{100, 100, 420, 340};
  const Point pressed{300, 200};
  // Rectangles are left, top, right, bottom, and the least size is 100 x 50. Pulling the top left
  // grip by 500 would put the left edge at 600, but it stops at 420 - 100 = 320, and the top at
  // 340 - 50 = 290. The opposite corner stays put in every grip case; only the body moves all four
  // edges.
  for (const DragCase& c : {
           DragCase{"body moves the whole", CutterHandle::Body, {30, -20}, {130, 80, 450, 320}},
           DragCase{"top left", CutterHandle::LT, {30, 20}, {130, 120, 420, 340}},
           DragCase{"top right", CutterHandle::RT, {30, 20}, {100, 120, 450, 340}},
           DragCase{"bottom left", CutterHandle::LB, {-30, 20}, {70, 100, 420, 360}},
           DragCase{"bottom right", CutterHandle::RB, {-10, -10}, {100, 100, 410, 330}},
           DragCase{"top left far inwards", CutterHandle::LT, {500, 500}, {320, 290, 420, 340}},
           DragCase{"bottom right far inwards", CutterHandle::RB, {-500, -500}, {100, 100, 200, 150}},
           DragCase{"top right far inwards", CutterHandle::RT, {-400, 400}, {100, 290, 200, 340}},
           DragCase{"bottom left far inwards", CutterHandle::LB, {400, -400}, {320, 100, 420, 150}},
       }) {
    ScreenCutter cutter;
    cutter.Press(pressed, start);
    EXPECT_EQ(cutter.DraggedBounds(c.handle, {pressed.x + c.by.x, pressed.y + c.by.y}), c.expected) << c.name;
  }
}

TEST(ScreenCutterGeometry, OnlyAPressedButtonDrags) {
  ScreenCutter cutter;
  EXPECT_FALSE(cutter.dragging());
  cutter.Press({5, 5}, {0, 0, 200, 100});
  EXPECT_TRUE(cutter.dragging());
  cutter.Release();
  EXPECT_FALSE(cutter.dragging());
}

TEST(ScreenCutterGeometry, TheButtonIsCentredWithHalvesTruncated) {
  struct Case {
    Rect bounds;
    Point expected;
  };
  // The result is relative to the bounds, so a 100 x 50 rectangle at 40, 70 gives 0, 0. A width of
  // 103 leaves 3 over, halved to 1, and a height of 55 leaves 5, halved to 2. The case with
  // negative edges shows that only the size counts.
  for (const Case& c : {Case{{0, 0, 320, 240}, {110, 95}}, Case{{40, 70, 140, 120}, {0, 0}},
                        Case{{0, 0, 103, 55}, {1, 2}}, Case{{-7, -9, 96, 42}, {1, 0}}}) {
    EXPECT_EQ(CentredButton(c.bounds, 100, 50), c.expected) << c.bounds.Width() << "x" << c.bounds.Height();
  }
}

// --- The form over a scripted desktop ---

constexpr int32_t kDeskW = 1280, kDeskH = 1024;

// Every pixel of the scripted desktop differs from its neighbours, so a shifted grab shows.
uint32_t DeskPixel(int32_t x, int32_t y) {
  // Within this desktop each value occurs once: a row spans at most 1279 * 3 = 3837, less than the
  // 4096 between rows, and the largest sum stays below the mask. A grab that is off by one pixel
  // in either direction therefore fails.
  return static_cast<uint32_t>(x * 3 + y * 4096 + 0x100000) & 0xFFFFFF;
}

QPoint Centre(const QWidget& w) { return w.mapToGlobal(w.rect().center()); }

// A button event on `target` for the pointer at screen point `global`.
void Send(QWidget& target, QEvent::Type type, QPoint global) {
  // Worked out anew for each event, because a drag moves the target itself and the same screen
  // point then has other local coordinates.
  const QPoint local = target.mapFromGlobal(global);
  // Qt reports the buttons held after the event, so a release carries none.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(local), QPointF(global), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(&target, &event);
}

// Presses on `grip`, moves the pointer by `by` and lets go.
void Drag(QWidget& grip, QPoint by) {
  const QPoint from = Centre(grip);
  Send(grip, QEvent::MouseButtonPress, from);
  // The halfway move makes the form handle two moves in one drag. The end result is right only if
  // the second move is not added on top of the first.
  Send(grip, QEvent::MouseMove, from + by / 2);
  Send(grip, QEvent::MouseMove, from + by);
  Send(grip, QEvent::MouseButtonRelease, from + by);
}

class CutterForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterImageKinds(); }
  void SetUp() override {
    // Places the desktop at the screen origin, so screen coordinates index the pixels directly,
    // row by row.
    ui.screenOrigin = {0, 0};
    ui.screenWidth = kDeskW;
    ui.screenPixels.resize(static_cast<size_t>(kDeskW) * kDeskH);
    for (int32_t y = 0; y < kDeskH; ++y)
      for (int32_t x = 0; x < kDeskW; ++x)
        ui.screenPixels[static_cast<size_t>(y) * kDeskW + x] = DeskPixel(x, y);
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
};

TEST_F(CutterForm, CaptionsSizesAndPlaces) {
  TRecScreenByCutterF cutter;
  cutter.show();
  EXPECT_EQ(cutter.size(), QSize(320, 240));
  EXPECT_EQ(cutter.minimumSize(), QSize(100, 50));
  EXPECT_TRUE(cutter.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(cutter.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_NEAR(cutter.windowOpacity(), 128 / 255.0, 0.01);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(cutter.geometry().center(), screen.center()) << "in the middle of the screen";
  EXPECT_EQ(cutter.OKBtn->text(), QString::fromUtf8("取り込み"));
  EXPECT_EQ(cutter.OKBtn->toolTip(), QString::fromUtf8("OKボタン（静止画像取り込み）"));
  EXPECT_EQ(cutter.OKBtn->size(), QSize(100, 50));
  EXPECT_TRUE(cutter.OKBtn->font().bold());
  EXPECT_EQ(cutter.OKBtn->font().pixelSize(), 15);
  // Centred in 320 x 240: (320 - 100) / 2 = 110 and (240 - 50) / 2 = 95.
  EXPECT_EQ(cutter.OKBtn->pos(), QPoint(110, 95));
  for (QLabel* handle : {cutter.ImageLT, cutter.ImageRT, cutter.ImageLB, cutter.ImageRB})
    EXPECT_EQ(handle->size(), QSize(50, 50));
  // The handle's 50 x 50 square ends exactly at the bottom-right corner: 320 - 50 and 240 - 50.
  EXPECT_EQ(cutter.ImageRB->pos(), QPoint(270, 190));
}

TEST_F(CutterForm, HandlesResizeAndTheBodyMovesWithTheButtonKeptCentred) {
  TRecScreenByCutterF cutter;
  cutter.show();
  cutter.setGeometry(300, 200, 320, 240);

  Drag(*cutter.ImageLT, {30, 20});
  EXPECT_EQ(cutter.geometry(), QRect(330, 220, 290, 220)) << "the bottom-right corner stays";
  EXPECT_EQ(cutter.OKBtn->pos(), QPoint(95, 85));

  // The drag asks for far less than nothing, since the form is only 290 x 220 by now, so both
  // directions run into the limit.
  Drag(*cutter.ImageRB, {-600, -600});
  EXPECT_EQ(cutter.geometry(), QRect(330, 220, 100, 50)) << "stops at the minimum size";
  EXPECT_EQ(cutter.OKBtn->pos(), QPoint(0, 0));
  EXPECT_EQ(cutter.ImageRB->pos(), QPoint(50, 0)) << "the handle keeps to its corner";

  Drag(cutter, {-30, 45});
  EXPECT_EQ(cutter.geometry(), QRect(300, 265, 100, 50)) << "the body moves the whole rectangle";

  // These moves follow a release without a new press. Send marks the left button as held in every
  // move, so it is the form's own record of a press that keeps it still.
  Send(cutter, QEvent::MouseMove, QPoint(900, 900));
  Send(*cutter.ImageRT, QEvent::MouseMove, QPoint(900, 900));
  EXPECT_EQ(cutter.geometry(), QRect(300, 265, 100, 50)) << "no button held, nothing moves";
}

// The cutter can be read at its first size and at every size down to its least, where its handles and its
// button, each as large as the Parts make them, lie over each other: at 100 x 50 that is their design.
TEST_F(CutterForm, ItsControlsCanBeReadDownToItsLeastSize) {
  const char* const controls[] = {"ImageLT", "ImageRT", "ImageLB", "ImageRB", "OKBtn"};
  std::vector<std::string> atLeast;
  // Every ordered pair, 5 * 4 = 20 texts, so the list fits whichever of two controls is named
  // first.
  for (const char* a : controls)
    for (const char* b : controls)
      if (a != b) atLeast.push_back(std::string(a) + " overlaps " + b);
  const struct {
    QSize size;
    // 200 x 100 is the tightest size without overlaps: the handles fill 50 pixels at each side and
    // the button the 100 between them, so they touch but do not cover each other.
    std::vector<std::string> intended;
  } cases[] = {{{320, 240}, {}}, {{200, 100}, {}}, {{100, 50}, atLeast}};
  TRecScreenByCutterF cutter;
  cutter.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&cutter));
  for (const auto& c : cases) {
    cutter.resize(c.size);
    // The window is shown just once, so FormShow is called directly for each size.
    cutter.FormShow();
    EXPECT_EQ(testing::LayoutFaultsBut(cutter, c.intended), std::vector<std::string>{})
        << testing::formlayout::SizeText(c.size);
  }
}

TEST_F(CutterForm, TakesWhatLiesUnderItNotItselfAndTheOtherFormsComeBackAsTheyWere) {
  QWidget board, toolbox, closed;
  board.setGeometry(0, 0, 800, 600);
  // Both the toolbox and the board reach under the area cut out later, so either could spoil the
  // picture if it stayed visible.
  toolbox.setGeometry(260, 160, 200, 200);
  toolbox.setWindowOpacity(0.5);
  board.show();
  toolbox.show();
  closed.hide();
  // The starting values are the opposite of what is expected, so the test also fails if the pump
  // never runs.
  bool cutterShownAtPump = true, formsShownAtPump = true;
  size_t grabsBeforePump = 1;
  auto cutter = std::make_unique<TRecScreenByCutterF>();
  // Records the state when events are pumped. The frame and the other forms must be gone by then
  // and no grab made yet, so that the screen can repaint before it is read.
  ui.onPump = [&] {
    cutterShownAtPump = cutter->isVisible() && cutter->windowOpacity() > 0;
    formsShownAtPump = board.isVisible() || toolbox.isVisible();
    grabsBeforePump = ui.grabbedAreas.size();
  };
  // Building the cutter already hides the other forms; it has not been shown yet.
  EXPECT_FALSE(board.isVisible());
  EXPECT_FALSE(toolbox.isVisible());
  cutter->show();
  cutter->setGeometry(250, 150, 160, 90);

  QTest::mouseClick(cutter->OKBtn, Qt::LeftButton);

  EXPECT_FALSE(cutter->isVisible());
  EXPECT_FALSE(cutterShownAtPump) << "the rectangle left the screen before the grab";
  EXPECT_FALSE(formsShownAtPump);
  EXPECT_EQ(grabsBeforePump, 0u);
  // The frame's 160 x 90 at 250, 150 written as edges: 250 + 160 = 410 and 150 + 90 = 240.
  ASSERT_EQ(ui.grabbedAreas, (std::vector<Rect>{{250, 150, 410, 240}}));
  ASSERT_NE(cutter->ResultPart, nullptr);
  TObj& part = *cutter->ResultPart;
  EXPECT_EQ(part.name, "Image");
  EXPECT_EQ(part.kind, kindPicture);
  EXPECT_EQ(part.parent, nullptr);
  EXPECT_EQ(part.width, 160);
  EXPECT_EQ(part.height, 90);
  const std::unique_ptr<TImg> page = static_cast<TImageObjData&>(*part.kindData).PagePicture(0);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->width(), 160);
  ASSERT_EQ(page->height(), 90);
  // The four corners catch a shifted or cropped grab, and the inner point a wrong row length. The
  // picture's pixels carry a full alpha byte above the desktop's colour.
  for (const Point p : {Point{0, 0}, Point{159, 0}, Point{0, 89}, Point{159, 89}, Point{77, 41}})
    EXPECT_EQ(page->Row(p.y)[p.x], DeskPixel(250 + p.x, 150 + p.y) | 0xFF000000u) << p.x << "," << p.y;

  // The cutter owns the part, so it has to be moved out before the cutter is destroyed. Destroying
  // the cutter is what brings the other forms back.
  std::unique_ptr<TObj> taken = std::move(cutter->ResultPart);
  cutter.reset();
  EXPECT_TRUE(board.isVisible());
  EXPECT_DOUBLE_EQ(board.windowOpacity(), 1.0);
  EXPECT_TRUE(toolbox.isVisible());
  EXPECT_NEAR(toolbox.windowOpacity(), 0.5, 0.01) << "its former transparency";
  EXPECT_FALSE(closed.isVisible()) << "a form hidden before stays hidden";
}

TEST_F(CutterForm, AnUnreadableScreenGivesNoPicture) {
  // With no width there is nothing to grab. The button still closes the form, and the missing part
  // is the only sign of failure.
  ui.screenWidth = 0;
  TRecScreenByCutterF cutter;
  cutter.show();
  QTest::mouseClick(cutter.OKBtn, Qt::LeftButton);
  EXPECT_EQ(cutter.ResultPart, nullptr);
  EXPECT_FALSE(cutter.isVisible());
}

// --- The add command's entry ---

class CutterService : public CutterForm {
 protected:
  // The flags are global, so they are reset here to keep player mode out of later tests.
  void TearDown() override { ModeFlags() = BoardModeFlags{}; }
  testing::ManualClock clock;
  platform::SilentOutput output{[this] { return clock.NowMs(); }};
  TWaveM module{output};
  CameraMediaServices media{module};
  std::unique_ptr<TObj> target = TObj::CreateRoot("Board", kindControl);
};

TEST_F(CutterService, ThePictureTakenIsHandedOverLooseAndAClosedCutterGivesNone) {
  struct Case {
    const char* name;
    bool take;
    bool player;
    bool expectPart;
  };
  // Three ways through the command: the button is clicked, the form is closed without a click, and
  // player mode, where the cutter is not opened at all.
  for (const Case& c : {Case{"taken", true, false, true}, Case{"closed", false, false, false},
                        Case{"player", true, true, false}}) {
    ModeFlags().player = c.player;
    int shown = 0;
    // Plays the user while the call waits in its modal loop: shows the cutter and clicks its
    // button, or leaves it untouched. The return value is 0 in both cases, so the outcome rests on
    // the part the cutter holds.
    ui.onShowModal = [&](platform::WindowId window) {
      ++shown;
      auto* cutter = dynamic_cast<TRecScreenByCutterF*>(platform::WidgetOf(window));
      if (cutter == nullptr) return 0;
      cutter->show();
      if (c.take) QTest::mouseClick(cutter->OKBtn, Qt::LeftButton);
      return 0;
    };
    std::unique_ptr<TObj> loose;
    // The picture comes back through loose, owned by the caller and without a parent. The return
    // value stays null and the target gains no child, even when a picture was taken.
    EXPECT_EQ(media.ShowScreenCutter(*target, loose), nullptr) << c.name;
    EXPECT_EQ(loose != nullptr, c.expectPart) << c.name;
    EXPECT_EQ(shown, c.player ? 0 : 1) << c.name;
    EXPECT_TRUE(target->children.empty()) << c.name;
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_EQ(dynamic_cast<TRecScreenByCutterF*>(w), nullptr) << c.name << ": the cutter is freed";
    ModeFlags() = BoardModeFlags{};
  }
}

}  // namespace
}  // namespace quillory::screencutter_test
