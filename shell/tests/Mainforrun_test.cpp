// The board window as a new user meets it: the full program's services, a board file opened the way the
// program opens the one named on its command line, and the window's picture grabbed under the offscreen
// platform.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "apps/Startup.h"
#include "core/tests/Containertest.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/Formlayout.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::mainforrun_test {
namespace {

using BoardWindowTest = testing::ProgramServicesTest;

constexpr char kInkedBoard[] = QUILLORY_FIXTURES "/whiteboard/inked_board.bhn";
// What the fixture holds (make_inked_board.py): a 720 x 540 page on this colour with a block of opaque red
// ink over columns 100..299 and rows 100..139.
constexpr uint32_t kBoardColour = 0x336699;
constexpr uint32_t kInkColour = 0xFF0000;
constexpr TRect kInk{100, 100, 300, 140};

// Runs the update passes the window asked for, as the run engine's loop starts them.
void RunUpdatePasses() {
  for (int turn = 0; turn < 10 && ModeFlags().UpdateNeeded; ++turn) ShellService().RunBoardUpdateNow();
  EXPECT_FALSE(ModeFlags().UpdateNeeded);
}

// The window's picture, colour channels only.
QImage Picture(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
uint32_t Colour(const QImage& picture, int32_t x, int32_t y) { return picture.pixel(x, y) & 0xFFFFFF; }

// Where a slot's face shows: its 50 x 50 face mapped by the forward part of its transform.
TRect FaceRect(const TKRExeDM& engine, int32_t slot) {
  const FaceTransform& t = engine.ButtonTransforms[slot];
  const auto x = static_cast<int32_t>(t[8]), y = static_cast<int32_t>(t[11]);
  return {x, y, x + static_cast<int32_t>(t[6] * kFaceSize), y + static_cast<int32_t>(t[10] * kFaceSize)};
}

// The mean of each colour channel over a rectangle of the picture.
std::array<double, 3> MeanColour(const QImage& picture, const TRect& r) {
  std::array<double, 3> sum{};
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      for (int32_t c = 0; c < 3; ++c) sum[c] += (Colour(picture, x, y) >> (16 - 8 * c)) & 0xFF;
  for (double& v : sum) v /= static_cast<double>(r.Width()) * r.Height();
  return sum;
}

// The mean colour a face shows over the board colour when drawn at `opacity` (of 255), straight alpha.
std::array<double, 3> MeanFaceOverBoard(const TImg& face, int32_t opacity) {
  std::array<double, 3> sum{};
  for (int32_t y = 0; y < face.height(); ++y)
    for (const uint32_t* p = face.Row(y); p < face.Row(y) + face.width(); ++p) {
      const double alpha = (*p >> 24) / 255.0 * opacity / 255.0;
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t shift = 16 - 8 * c;
        const double board = (kBoardColour >> shift) & 0xFF, own = (*p >> shift) & 0xFF;
        sum[c] += board + (own - board) * alpha;
      }
    }
  for (double& v : sum) v /= static_cast<double>(face.width()) * face.height();
  return sum;
}

TEST_F(BoardWindowTest, ShowsTheFirstPageWithItsInkAndTheToolBar) {
  const auto board = testing::OpenShownBoard(kInkedBoard);
  ASSERT_TRUE(board.has_value());
  RunUpdatePasses();
  const QImage picture = Picture(*board->window);
  ASSERT_EQ(picture.size(), QSize(720, 540));

  // The ink's corners and middle, and the page around it.
  for (const auto& [x, y] : {std::pair{kInk.left, kInk.top}, {kInk.right - 1, kInk.bottom - 1}, {200, 120}})
    EXPECT_EQ(Colour(picture, x, y), kInkColour) << x << ", " << y;
  for (const auto& [x, y] :
       {std::pair{0, 0}, {719, 0}, {kInk.left - 1, 120}, {kInk.right, 120}, {200, kInk.bottom}})
    EXPECT_EQ(Colour(picture, x, y), kBoardColour) << x << ", " << y;

  // The bar stands at the bottom edge, centred, each slot showing its face over the page at the bar's
  // opacity (compared as mean colours, which resampling the face to its slot keeps).
  const TKRExeDM& engine = *ExeDM();
  const int32_t count = engine.Settings.ButtonCount;
  ASSERT_GT(count, 0);
  EXPECT_EQ(FaceRect(engine, 0).bottom, 540);
  EXPECT_NEAR((FaceRect(engine, 0).left + FaceRect(engine, count - 1).right) / 2, 360, 1);
  for (int32_t slot = 0; slot < count; ++slot) {
    const TImg* face = engine.ButtonFaces[slot][engine.ButtonStates[slot]].get();
    ASSERT_NE(face, nullptr) << "slot " << slot;
    const std::array<double, 3> shown = MeanColour(picture, FaceRect(engine, slot));
    const std::array<double, 3> expected = MeanFaceOverBoard(*face, engine.Settings.ToolbarAlpha);
    for (int32_t c = 0; c < 3; ++c)
      EXPECT_NEAR(shown[c], expected[c], 4) << "slot " << slot << " channel " << c;
  }
}

// The window's own controls, where a board gives it any, lie inside it apart from one another and can be
// read, at the board's size and shrunk to half of it.
TEST_F(BoardWindowTest, TheBoardWindowsControlsCanBeRead) {
  const auto board = testing::OpenShownBoard(kInkedBoard);
  ASSERT_TRUE(board.has_value());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(board->window.get()));
  RunUpdatePasses();
  EXPECT_EQ(testing::LayoutFaults(*board->window), std::vector<std::string>{}) << "as it opens";
  board->window->resize(360, 270);
  RunUpdatePasses();
  EXPECT_EQ(testing::LayoutFaults(*board->window), std::vector<std::string>{}) << "shrunk";
}

TEST_F(BoardWindowTest, AResizedWindowShowsThePageAtItsNewSize) {
  const auto board = testing::OpenShownBoard(kInkedBoard);
  ASSERT_TRUE(board.has_value());
  RunUpdatePasses();
  board->window->resize(360, 270);
  RunUpdatePasses();
  EXPECT_EQ(ExeDM()->BoardWidth, 360);
  EXPECT_EQ(ExeDM()->BoardHeight, 270);
  const QImage picture = Picture(*board->window);
  ASSERT_EQ(picture.size(), QSize(360, 270));
  EXPECT_EQ(Colour(picture, 100, 60), kInkColour);
  EXPECT_EQ(Colour(picture, 5, 5), kBoardColour);
  EXPECT_EQ(Colour(picture, 100, 80), kBoardColour);
}

// A board that replaces the shown one shows in its place, whether the window keeps its size or then takes
// the new board's size, as it does when the switch sets its bounds for the new board.
TEST_F(BoardWindowTest, ABoardThatReplacesTheShownOneShowsInItsPlace) {
  for (const QSize size : {QSize(720, 540), QSize(360, 270)}) {
    const auto board = testing::OpenShownBoard(kInkedBoard);
    ASSERT_TRUE(board.has_value());
    RunUpdatePasses();
    std::unique_ptr<TObj> next = TObj::CreateRoot("Next", kindPicture);
    next->SetSizeCentered(size.width(), size.height(), nullptr);
    const uint32_t nextColour = next->container->header.backgroundColor & 0xFFFFFF;
    ASSERT_NE(nextColour, kBoardColour);
    board->window->SwitchDocument(std::move(next), false);
    board->window->resize(size);
    RunUpdatePasses();
    const QImage picture = Picture(*board->window);
    ASSERT_EQ(picture.size(), size);
    for (const auto& [x, y] : {std::pair{5, 5}, {200, 120}, {size.width() - 5, size.height() / 2}})
      EXPECT_EQ(Colour(picture, x, y), nextColour) << size.width() << ": " << x << ", " << y;
  }
}

// --- The pointer: a press, drag and release with the pen draws ink that shows at once ---

TEST_F(BoardWindowTest, APenDragDrawsInkOnThePage) {
  const auto board = testing::OpenShownBoard(kInkedBoard);
  ASSERT_TRUE(board.has_value());
  RunUpdatePasses();
  TKRExeDM& engine = *ExeDM();
  engine.Settings.PenKind[6] = 0;
  engine.Settings.PenWidthIndex[6] = 3;
  engine.Settings.PenColor[6] = 0x00FF00;
  engine.SwitchTool(6);
  QWidget& window = *board->window;
  EXPECT_EQ(Colour(Picture(window), 500, 300), kBoardColour);
  QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
  for (int32_t x = 420; x <= 600; x += 20) QTest::mouseMove(&window, QPoint(x, 300));
  QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(600, 300));
  RunUpdatePasses();
  const QImage picture = Picture(window);
  for (int32_t x : {400, 500, 600}) EXPECT_EQ(Colour(picture, x, 300), 0x00FF00u) << x;
  EXPECT_EQ(Colour(picture, 500, 320), kBoardColour);
  EXPECT_EQ(Colour(picture, 650, 300), kBoardColour);
  EXPECT_EQ(Colour(picture, 200, 120), kInkColour) << "the page's ink stays";
}

// A tablet pen's pressure sets a pressure pen's radius, and its sub-pixel position reaches the engine.
TEST_F(BoardWindowTest, ATabletPenDrawsWithItsPressure) {
  const auto board = testing::OpenShownBoard(kInkedBoard);
  ASSERT_TRUE(board.has_value());
  RunUpdatePasses();
  TKRExeDM& engine = *ExeDM();
  engine.Settings.PenKind[6] = 1;
  engine.Settings.PenFlags[6] = 1;
  engine.Settings.PenWidthIndex[6] = 4;
  engine.Settings.PenColor[6] = 0x00FF00;
  engine.SwitchTool(6);
  QWidget& window = *board->window;
  // A pen reports pressure: the pen-tablet module's table holds it as a pen of the 4096 scale.
  const QPointingDevice penDevice(
      QStringLiteral("pen"), 77, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
  const QPointingDevice* pen = &penDevice;
  board->window->EnsureStylusModule();
  board->window->StylusDM->ReadTablets({pen});
  auto send = [&](QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons held) {
    QTabletEvent event(type, pen, QPointF(x, 300.75), QPointF(x, 300.75), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                       button, held);
    QCoreApplication::sendEvent(&window, &event);
    EXPECT_TRUE(event.isAccepted());
  };
  // The system cursor follows a real pen: it hovers at the press point before the tip touches, so the
  // module's check of the press against the cursor agrees.
  QCursor::setPos(window.mapToGlobal(QPoint(400, 300)));
  QCoreApplication::processEvents();
  send(QEvent::TabletPress, 400.5, Qt::LeftButton, Qt::LeftButton);
  for (double x = 420.5; x <= 600.5; x += 20) send(QEvent::TabletMove, x, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(engine.PointerX, 601) << "the fraction rounds the position";
  EXPECT_EQ(engine.PointerY, 301);
  EXPECT_DOUBLE_EQ(engine.ink.SegmentEndRadius, 0.5 * engine.ink.GetPenWidth(6) * 1.5);
  send(QEvent::TabletRelease, 600.5, Qt::LeftButton, Qt::NoButton);
  RunUpdatePasses();
  EXPECT_EQ(Colour(Picture(window), 500, 301), 0x00FF00u);
  EXPECT_EQ(ShellService().TabletPressure(), 2048) << "the pen's pressure stays until other input comes";
}

// --- Presenting: a composed image lands at its rectangle, clipped to the client area ---

struct Presented {
  std::string name;
  TRect rect;
  int32_t width, height;  // of the presented image
  TRect shown;            // where its pixels show
};

std::string PresentedName(const ::testing::TestParamInfo<Presented>& info) { return info.param.name; }
void PrintTo(const Presented& presented, std::ostream* out) { *out << presented.name; }

class PresentTest : public BoardWindowTest, public ::testing::WithParamInterface<Presented> {};

TEST_P(PresentTest, CopiesThePixelsThatFallInsideTheWindow) {
  const auto board = testing::OpenShownBoard(kInkedBoard);
  ASSERT_TRUE(board.has_value());
  RunUpdatePasses();
  const QImage before = Picture(*board->window);
  TImg image(GetParam().width, GetParam().height);
  image.Fill(0xFF00FF00);
  ShellService().PresentLayeredImage(image, GetParam().rect);
  const QImage after = Picture(*board->window);
  const TRect shown = GetParam().shown;
  for (int32_t y = 0; y < after.height(); ++y)
    for (int32_t x = 0; x < after.width(); ++x) {
      const bool inside = x >= shown.left && x < shown.right && y >= shown.top && y < shown.bottom;
      ASSERT_EQ(Colour(after, x, y), inside ? 0x00FF00 : Colour(before, x, y)) << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rects, PresentTest,
    ::testing::Values(Presented{"Inside", {10, 20, 30, 50}, 20, 30, {10, 20, 30, 50}},
                      Presented{"OverTheTopLeftCorner", {-5, -8, 15, 12}, 20, 20, {0, 0, 15, 12}},
                      Presented{
                          "OverTheBottomRightCorner", {710, 530, 730, 550}, 20, 20, {710, 530, 720, 540}},
                      Presented{"ImageSmallerThanItsRect", {40, 40, 80, 80}, 10, 5, {40, 40, 50, 45}},
                      Presented{"ImageLargerThanItsRect", {40, 40, 50, 45}, 40, 40, {40, 40, 50, 45}},
                      Presented{"OutsideTheWindow", {720, 0, 740, 20}, 20, 20, {0, 0, 0, 0}}),
    PresentedName);

}  // namespace
}  // namespace quillory::mainforrun_test
