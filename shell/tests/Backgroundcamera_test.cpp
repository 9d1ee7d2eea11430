// The board window's page-background camera: drawn behind camera pages only, and sent away from its
// camera when the board ends.
#include <gtest/gtest.h>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "media/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"

namespace quillory::backgroundcamera_test {
namespace {

// Checks who owns the background camera, which pages show it and what the board's end does to it.
// CameraLog replaces the media services, recording the calls as text and letting the test switch
// the camera's live state. The test passes a camera part to the shell, queries it by page, then
// ends the board and compares the log.
class CameraLog final : public NullMediaServices {
 public:
  void CameraPartEvent(int32_t event, TObj& part) override {
    calls.push_back("camera " + std::to_string(event) + " " + part.name);
  }
  void FreeCameraImageDialog() override { calls.push_back("free still dialog"); }
  bool BackgroundCameraLive() override { return live; }
  std::vector<std::string> calls;
  bool live = true;
};

class BackgroundCameraTest : public testing::ProgramServicesTest {
 protected:
  CameraLog media;
  // Declared after media because it holds its address; members are destroyed in reverse order, so
  // the slot goes first.
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot{&media};
};

TEST_F(BackgroundCameraTest, ShowsBehindCameraPagesAndLeavesItsCameraWhenTheBoardEnds) {
  TMainForRunF window;
  auto root = TObj::CreateRoot("Board", kindControl);
  root->InsertPage(1, "camera", -1);
  root->SetPagePos(1);
  root->SetPageWindowMode(3, nullptr);
  TObj* shown = window.SetRootDocument(std::move(root));
  ASSERT_TRUE(shown);
  std::unique_ptr<TObj> camera = TObj::CreateRoot("Camera", kindExecution);
  // Kept for comparing identity, because the call below empties the unique_ptr as it takes
  // ownership.
  TObj* background = camera.get();
  ShellService().SetPageBackgroundCamera(camera);
  EXPECT_FALSE(camera);
  EXPECT_EQ(ShellService().PageBackgroundCamera(), background);
  EXPECT_EQ(ShellService().GetPageBackgroundPart(1), background);
  EXPECT_EQ(ShellService().GetPageBackgroundPart(0), nullptr);
  EXPECT_TRUE(ShellService().CameraHoldActive());
  media.live = false;
  EXPECT_FALSE(ShellService().CameraHoldActive());
  window.EndBoard();
  // Comparing the whole list fixes the order too: event 8 for the camera part, then the dialog's
  // release, and no other logged call.
  EXPECT_EQ(media.calls, (std::vector<std::string>{"camera 8 Camera", "free still dialog"}));
  EXPECT_EQ(window.BackgroundCamera, nullptr);
}

}  // namespace
}  // namespace quillory::backgroundcamera_test
