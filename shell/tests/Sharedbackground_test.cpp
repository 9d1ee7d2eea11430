// The live background a serving board sends: chosen by the current page's display mode, none on a page
// whose background was frozen, and nothing at all while a file dialog covers the board.
#include <gtest/gtest.h>

#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "parts/Exeobj.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Boardsettings.h"
#include "whiteboard/Krexe.h"

namespace quillory::sharedbackground_test {
namespace {

using Kind = ShellServices::SharedBackground::Kind;
// The fake monitor, the root and the window all share this size, so the window covers the whole
// screen of 64 by 48 = 3072 pixels.
constexpr int32_t kWidth = 64, kHeight = 48;

class SharedBackgroundTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    RegisterExeKind();
    // The mode flags outlive a test, so they are copied before the board starts and TearDown puts
    // them back.
    savedFlags_ = ModeFlags();
    ui.monitors = {{{0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight - 8}}};
    ui.screenWidth = kWidth;
    ui.screenPixels.assign(static_cast<size_t>(kWidth) * kHeight, 0x336699);
    window = std::make_unique<TMainForRunF>();
    root = testing::ShowRoot(*window, TObj::CreateRoot("Board", kindControl));
    root->width = kWidth;
    root->height = kHeight;
    window->setGeometry(0, 0, kWidth, kHeight);
    ExeDM()->StartBoard(root);
  }
  void TearDown() override {
    // The window goes first, while the test's flags still hold and the clock and fake host, which
    // are fixture members, are still alive.
    window.reset();
    ModeFlags() = savedFlags_;
  }
  // Page mode 1 is set before the window is shown and made layered. A failed assertion here leaves
  // only this helper, and the calling test runs on.
  void EnterDesktopPage() {
    root->SetPageWindowMode(1, nullptr);
    window->show();
    window->SetLayeredMode(true);
    ASSERT_FALSE(window->LayeredBitmap.isNull());
  }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  std::unique_ptr<TMainForRunF> window;
  TObj* root = nullptr;

 private:
  BoardModeFlags savedFlags_;
};

TEST_F(SharedBackgroundTest, AnOpaquePageHasNone) {
  EXPECT_EQ(window->SharedBackgroundSource().kind, Kind::None);
}

TEST_F(SharedBackgroundTest, ADesktopPageSendsTheDesktopBehindOrTheScreenBeforeItIsCaptured) {
  EnterDesktopPage();
  // Without a stored picture the answer falls back to the screen, with the window's own size.
  window->BackgroundImage.reset();
  ShellServices::SharedBackground source = window->SharedBackgroundSource();
  EXPECT_EQ(source.kind, Kind::Screen);
  EXPECT_EQ(source.width, window->width());
  EXPECT_EQ(source.height, window->height());
  window->CaptureScreenBehind(-1, true);
  ASSERT_NE(window->BackgroundImage, nullptr);
  source = window->SharedBackgroundSource();
  EXPECT_EQ(source.kind, Kind::Desktop);
  // The pointers are compared: the source lends the window's own picture, so it is good only while
  // the window keeps it.
  EXPECT_EQ(source.image, window->BackgroundImage.get());
}

TEST_F(SharedBackgroundTest, AFrozenBackgroundTravelsWithTheDocumentInstead) {
  EnterDesktopPage();
  window->CaptureTransparentBackground(-1, nullptr);
  // The page is still in mode 1 afterwards, so the mode alone does not decide the answer.
  ASSERT_TRUE(window->RemoveBackgroundCapture(-1, false));
  EXPECT_EQ(window->SharedBackgroundSource().kind, Kind::None);
}

TEST_F(SharedBackgroundTest, ACameraPageSendsTheCamerasPictureOnceItHasOne) {
  root->SetPageWindowMode(3, nullptr);
  window->BackgroundCamera = TObj::CreateRoot("Camera", kindExecution);
  EXPECT_EQ(window->SharedBackgroundSource().kind, Kind::None) << "no frame yet";
  auto* camera = dynamic_cast<TExeObjData*>(window->BackgroundCamera->kindData.get());
  ASSERT_NE(camera, nullptr);
  // At 32 by 24 the frame differs from the 64 by 48 window, which proves that the size comes from
  // the picture.
  camera->SetCameraFrame(std::make_unique<TImg>(32, 24));
  const ShellServices::SharedBackground source = window->SharedBackgroundSource();
  EXPECT_EQ(source.kind, Kind::Picture);
  EXPECT_EQ(source.image, camera->cameraImage());
  EXPECT_EQ(source.width, 32);
  EXPECT_EQ(source.height, 24);
}

TEST_F(SharedBackgroundTest, NothingWhileADialogCoversTheBoard) {
  root->SetPageWindowMode(3, nullptr);
  window->TrackedModalWindow = 7;
  // Wait is distinct from None, which mode 3 gives when its camera has no frame yet.
  EXPECT_EQ(window->SharedBackgroundSource().kind, Kind::Wait);
  window->TrackedModalWindow = 0;
}

}  // namespace
}  // namespace quillory::sharedbackground_test
