// Camera settings without the form: the defaults, a part's settings, the camera parts made with their
// buttons, and the page-background camera.

#include "media/Camerasettings.h"

#include <gtest/gtest.h>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "media/Captureimage.h"
#include "media/tests/Camerafixture.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::camerasettings_test {
namespace {

using testing::CameraNet;
using testing::NetCameraLink;
using Words = std::vector<std::string>;

// Checks how camera settings pass between the form's item numbers, the four global default words
// and a part's own fields and text. Storing is compared field by field and then loaded back, so a
// change to the packing has to be made on both sides. The later tests use the fixture's camera
// client to see which parts get attached. No server window is ever registered on the link, so
// attaching to a new camera shows up as a recorded start request.
constexpr platform::WindowId kBoardWindow = 70;

class CameraSettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterExeKind();
    RegisterImageKinds();
  }
  // The default words and the changed mark are global and outlive a test, so both are cleared
  // here. The board's 1200 x 800 gives the 3:2 aspect that the expected sizes below are worked out
  // from.
  void SetUp() override {
    CameraDefaults() = {};
    CameraDefaultsChanged() = false;
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 1200;
    root->height = 800;
    services.shell.documentRoot = root.get();
    // Records the command words and launches nothing. Returning 0 reports success; the process id
    // is left as the caller set it.
    client.StartServer = [this](const Words& words, int32_t&) {
      starts.push_back(words);
      return 0;
    };
  }
  // Parts are detached while the objects still exist, since the slots hold plain pointers into the
  // tree. The loop runs over a copy because DetachPart changes the slots; a freed slot has no
  // part.
  void TearDown() override {
    for (const CameraSlot& s : std::vector<CameraSlot>(client.slots()))
      if (s.part) client.DetachPart(*s.part, true);
    services.shell.backgroundCamera.reset();
    root.reset();
    CameraDefaults() = {};
  }
  // The board owns the new part; the reference is good until TearDown resets the root.
  TObj& Part(int32_t w, int32_t h) {
    TObj& p = *TObj::CreateChild(*root, "Cam", kindExecution, -1);
    p.width = w;
    p.height = h;
    return p;
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;
  // Declared in order of use: the link keeps a reference to the net and the client is built on the
  // link, so both must be constructed earlier and destroyed later.
  CameraNet net;
  NetCameraLink link{net, kBoardWindow};
  TCaptureImageF client{link};
  std::vector<Words> starts;
};

// A null part means the settings come from the default words, all zero after SetUp.
TEST_F(CameraSettingsTest, WithNothingStoredTheBuiltInDefaultsShow) {
  const CameraSettings s = LoadCameraSettings(nullptr, false, 0);
  EXPECT_EQ(s.displayItem, 2);
  EXPECT_EQ(s.captureItem, 5);
  EXPECT_EQ(s.interval, "0.2");
  EXPECT_EQ(s.recordSizeItem, 1);
  EXPECT_EQ(s.device, 0);
  EXPECT_EQ(s.colour, 0xFFFFFFu);
  EXPECT_TRUE(s.fitting);
  EXPECT_FALSE(s.transparent || s.flipH || s.flipV);
}

TEST_F(CameraSettingsTest, TheDefaultsAreStoredAsFourWordsAndReadBack) {
  struct Case {
    const char* name;
    CameraSettings s;
    std::array<int32_t, 4> want;
  };
  CameraSettings all;
  all.displayItem = 6, all.captureItem = 12, all.transparent = all.flipH = all.flipV = true, all.fitting = false;
  all.interval = "0.5", all.recordSizeItem = 3, all.device = 2, all.colour = 0xFF0000;
  CameraSettings odd;
  odd.interval = "abc";
  odd.colour = 0;
  CameraSettings tiny;
  tiny.interval = "0.001";
  // First word: display item, capture item shifted by 8, option bits and the top bit, so items 2
  // and 5 give 0x80000502. Second: the interval in hundredths, at least 1, so "0.5" is 50 while
  // "abc" and "0.001" are 1. Third: the device, plus the record size item raised by one and
  // shifted by 16. Fourth: the colour with 0x1000000 added, which keeps black different from an
  // unset 0.
  const Case cases[] = {
      {"built-in", CameraSettings{}, {static_cast<int32_t>(0x80000502), 20, 2 << 16, 0x1FFFFFF}},
      {"every option", all, {static_cast<int32_t>(0x81D00C06), 50, 2 | 4 << 16, 0x1FF0000}},
      {"no number", odd, {static_cast<int32_t>(0x80000502), 1, 2 << 16, 0x1000000}},
      {"below a hundredth", tiny, {static_cast<int32_t>(0x80000502), 1, 2 << 16, 0x1FFFFFF}},
  };
  for (const Case& c : cases) {
    StoreCameraDefaults(c.s);
    EXPECT_EQ(CameraDefaults(), c.want) << c.name;
  }
  StoreCameraDefaults(all);
  // The last argument is the number of cameras listed: device 2 is valid among three, but not
  // among two.
  const CameraSettings back = LoadCameraSettings(nullptr, false, 3);
  EXPECT_EQ(back.displayItem, 6);
  EXPECT_EQ(back.captureItem, 12);
  EXPECT_EQ(back.interval, "0.5");
  EXPECT_EQ(back.recordSizeItem, 3);
  EXPECT_EQ(back.device, 2);
  EXPECT_EQ(back.colour, 0xFF0000u);
  EXPECT_TRUE(back.transparent && back.flipH && back.flipV && !back.fitting);
  // A device beyond the list falls back to the first.
  EXPECT_EQ(LoadCameraSettings(nullptr, false, 2).device, 0);
  // Without a background camera there is nothing to tell, so storing leaves the mark alone.
  EXPECT_FALSE(CameraDefaultsChanged());
}

TEST_F(CameraSettingsTest, StoringTheDefaultsWithABackgroundCameraMarksThemChanged) {
  services.shell.backgroundCamera = TObj::CreateRoot("Camera", kindExecution);
  StoreCameraDefaults(CameraSettings{});
  EXPECT_TRUE(CameraDefaultsChanged());
}

TEST_F(CameraSettingsTest, OnABoardOfThreeToTwoTheSizesTakeItsAspect) {
  struct Case {
    int32_t capture, display;
    int32_t w, h;
    double scaleX, scaleY;
  };
  // Width or height gives way to the board's 1.5: item 12 keeps 720 high and becomes 720 * 1.5 =
  // 1080 wide, item 0 keeps 160 wide and becomes 106 high, cut down from 106.67. The scales divide
  // the uncut display size by the cut part size, which is why the second case ends slightly above
  // 1 vertically.
  const Case cases[] = {
      {12, 6, 1080, 720, 540.0 / 1080, 360.0 / 720},
      {0, 0, 160, 106, 160.0 / 160, (160 / 1.5) / 106},
      {5, 2, 1280, 853, 640.0 / 1280, (640 / 1.5) / 853},
  };
  for (const Case& c : cases) {
    TObj& p = Part(320, 240);
    CameraSettings s;
    s.captureItem = c.capture;
    s.displayItem = c.display;
    StoreCameraSettings(s, p);
    EXPECT_EQ(p.width, c.w) << c.capture;
    EXPECT_EQ(p.height, c.h) << c.capture;
    EXPECT_DOUBLE_EQ(p.scaleX, c.scaleX) << c.capture;
    EXPECT_DOUBLE_EQ(p.scaleY, c.scaleY) << c.capture;
    EXPECT_EQ(p.text, "0.2,320x240,ReqSize=" + std::to_string(c.w) + "," + std::to_string(c.h) + ",TrColor=33554431");
  }
}

TEST_F(CameraSettingsTest, APartsSettingsAreStoredInItsWordSizeScalesAndText) {
  TObj& p = Part(100, 100);
  // Set beforehand to show that storing clears the flags.
  p.anim.dragFlags = 0x34;
  CameraSettings s;
  s.captureItem = 2;
  s.displayItem = 1;
  // Without fitting, the board's aspect is ignored and item 2 stays 640 x 480; display item 1 is
  // 320 wide, hence the scale of 0.5.
  s.fitting = false;
  s.transparent = true;
  s.flipV = true;
  s.colour = 0xFF0000;
  s.interval = "1";
  s.recordSizeItem = 4;
  StoreCameraSettings(s, p);
  EXPECT_EQ(p.kindOptions, kCameraTransparent | kCameraFlipV | kCameraNoFitting);
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 480);
  EXPECT_DOUBLE_EQ(p.scaleX, 0.5);
  EXPECT_EQ(p.text, "1,1024x768,ReqSize=640,480,TrColor=33488896");
  EXPECT_EQ(p.memo, "下側のボタンで録画と一時停止が出来ます。");
  EXPECT_EQ(p.anim.dragFlags, 0);
  // Read back from the part.
  const CameraSettings back = LoadCameraSettings(&p, false, 1);
  EXPECT_EQ(back.captureItem, 2);
  EXPECT_EQ(back.displayItem, 1);
  EXPECT_EQ(back.interval, "1");
  EXPECT_EQ(back.recordSizeItem, 4);
  EXPECT_EQ(back.colour, 0xFF0000u);
  EXPECT_TRUE(back.transparent && back.flipV && !back.flipH && !back.fitting);
}

TEST_F(CameraSettingsTest, APartOfAnotherSizeLoadsAsTheOtherItems) {
  struct Case {
    const char* text;
    std::string interval;
    int32_t recordItem;
  };
  // An interval of 0 also discards the record size beside it: "0,640x480" loads as 0.2 and item 1,
  // whereas "0.5,640x480" gives item 2. An unknown record size alone falls back to item 1 and
  // keeps its interval.
  const Case cases[] = {
      {"0.5,640x480,ReqSize=500,300", "0.5", 2},
      {"0,640x480,ReqSize=500,300", "0.2", 1},
      {"3,999x1,ReqSize=500,300", "3", 1},
      {"", "0.2", 1},
  };
  for (const Case& c : cases) {
    TObj& p = Part(500, 300);
    p.text = c.text;
    const CameraSettings s = LoadCameraSettings(&p, false, 0);
    EXPECT_EQ(s.displayItem, kOtherDisplayItem) << c.text;
    EXPECT_EQ(s.otherDisplay, (std::pair{500, 300})) << c.text;
    EXPECT_EQ(s.captureItem, kOtherCaptureItem) << c.text;
    EXPECT_EQ(s.otherCapture, (std::pair{500, 300})) << c.text;
    EXPECT_EQ(s.interval, c.interval) << c.text;
    EXPECT_EQ(s.recordSizeItem, c.recordItem) << c.text;
  }
  // The parent's size is the full-screen item.
  TObj& whole = Part(1200, 800);
  EXPECT_EQ(LoadCameraSettings(&whole, false, 0).displayItem, 3);
}

TEST_F(CameraSettingsTest, AnotherDeviceMovesThePartToThatCamera) {
  TObj& p = Part(320, 240);
  client.AttachPart(p);
  ASSERT_EQ(starts.size(), 1u);
  CameraSettings s = LoadCameraSettings(&p, false, 0);
  s.device = 3;
  StoreCameraSettings(s, p);
  EXPECT_EQ(p.kindOptions & 0xFF, 3);
  ASSERT_EQ(starts.size(), 2u);
  // The first number is a 2 followed by the board's window id, 70; the next is the new device. The
  // part keeps slot 0.
  EXPECT_TRUE(starts[1][1].starts_with("/*270,3,")) << starts[1][1];
  EXPECT_EQ(client.slots()[0].device, 3);
}

TEST_F(CameraSettingsTest, AnAddedCameraPartIsLiveWithItsRecordAndPauseButtons) {
  // The flag is global. It is put back before the first check, so a failing ASSERT cannot leave
  // the board running for later tests.
  ModeFlags().BoardRunning = true;
  TObj& part = *AddCameraPart(*root);
  ModeFlags().BoardRunning = false;
  EXPECT_EQ(part.name, "Camera");
  EXPECT_EQ(part.kind, kindExecution);
  EXPECT_EQ(part.parent, root.get());
  EXPECT_EQ(part.pagePos, 0.1);
  EXPECT_EQ(part.scriptData.script, "_CommandLine$ = \"*CaptureImage.sys\";\r\n_CommandArg$ = \"\";\r\n\r\n");
  EXPECT_EQ(part.width, 1280);
  EXPECT_EQ(part.height, 853);
  EXPECT_TRUE(ui.boxes.empty());
  TObj* rec = part.FindChild("$Rec");
  TObj* pause = part.FindChild("$Pause");
  ASSERT_TRUE(rec && pause);
  EXPECT_EQ(rec->scriptData.script, "if(@MouseClick){(@@P!=0.2)?@@P=0.2:@@P=0;}\r\n@R =(@@P == 0)?0:255\r\n");
  EXPECT_EQ(pause->scriptData.script, "if(@MouseClick){(@@P!=0.1)?@@P=0.1:@@P=0;}\r\n");
  EXPECT_EQ(rec->PageCount(), 2);
  EXPECT_EQ(rec->anim.mouseModes, 1);
  // The buttons undo the camera's scale, and sit on its top edge, the pause right of the record button.
  EXPECT_EQ(rec->width, 64);
  // With the default items the camera is scaled by 640 / 1280 = 0.5, so on an unscaled board a
  // button gets 2 and shows at its own 64 pixels.
  EXPECT_DOUBLE_EQ(rec->scaleX, 1 / part.EffectiveScaleX());
  EXPECT_LT(rec->x, pause->x);
  EXPECT_LT(rec->y, -part.height / 2);
  EXPECT_NE(std::find(services.log.calls.begin(), services.log.calls.end(), "init-run:Camera"), services.log.calls.end());
}

TEST_F(CameraSettingsTest, ThePageBackgroundCameraIsMadeOnceAndAttached) {
  StartBackgroundCamera();
  TObj* bg = services.shell.backgroundCamera.get();
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->name, "Camera");
  EXPECT_EQ(bg->parent, nullptr);
  EXPECT_EQ(bg->PageCount(), 2);
  EXPECT_EQ(bg->pagePos, 1.0);
  EXPECT_TRUE(client.backgroundLive);
  ASSERT_EQ(client.slots().size(), 1u);
  EXPECT_EQ(client.slots()[0].part, bg);
  // Cleared by hand so the second call has something to restore: it must reuse the same object and
  // slot and only set the flag again.
  client.backgroundLive = false;
  StartBackgroundCamera();
  EXPECT_EQ(services.shell.backgroundCamera.get(), bg);
  EXPECT_TRUE(client.backgroundLive);
  EXPECT_EQ(client.slots().size(), 1u);
}

}  // namespace
}  // namespace quillory::camerasettings_test
