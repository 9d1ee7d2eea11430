// The camera settings dialog and the still-picture dialog under the offscreen platform.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <cstring>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "media/Addcameraimage.h"
#include "media/Camerasettingsform.h"
#include "media/Captureimage.h"
#include "media/tests/Camerafixture.h"
#include "parts/Exeobj.h"
#include "tests/Formlayout.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::cameradialogs_test {
namespace {

using testing::CameraNet;
using testing::NetCameraLink;
using testing::PatternCameraScope;
using Words = std::vector<std::string>;

// Drives the two camera dialogs by finding their controls by object name, clicking them and
// comparing what is shown with what is stored. The settings tests load either the shared
// CameraDefaults or a part and read the result back from the defaults or the part's text. The
// still-picture tests put a small frame into shared memory, announce it over a fake camera network
// and call the timer and mouse handlers directly, so they wait for no clock. Each pixel of that
// frame encodes its own position, which lets a taken picture tell where it came from.
constexpr platform::WindowId kBoardWindow = 80;
constexpr platform::WindowId kServerWindow = 81;

// Stands in for the colour dialog: a set answer is chosen at once, an empty one acts as Cancel and
// leaves the caller's colour untouched. Each request is recorded in either case.
class ColourEditor final : public NullDialogsServices {
 public:
  bool EditColor(const std::string& caption, uint32_t& colour) override {
    asked.push_back(caption);
    if (!answer) return false;
    colour = *answer;
    return true;
  }
  Words asked;
  std::optional<uint32_t> answer;  // 0x00BBGGRR
};

// Records what the still-picture dialog hands over for pasting. The picture is copied because only
// a reference to it arrives here, and the tests look at it after the call. A request to ask first
// shows as ":ask" after the part's name.
class PastePanel final : public NullDocfilesServices {
 public:
  void MakePicturePart(TImg& picture, std::unique_ptr<TObj>& part) override {
    pictures.push_back(TImg::CreateCopy(picture));
    part = TObj::CreateRoot("Image", kindPicture);
  }
  void ShowPastePanel(TObj& part, bool ask) override { pasted.push_back(part.name + (ask ? ":ask" : "")); }
  std::vector<std::unique_ptr<TImg>> pictures;
  Words pasted;
};

// --- the settings dialog ---

class CameraSettingsDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterExeKind(); }
  void SetUp() override {
    // The defaults are shared by the whole program, so they are cleared before and after each
    // test; otherwise values stored by one test would show up in the next.
    CameraDefaults() = {};
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 640;
    root->height = 480;
    services.shell.documentRoot = root.get();
  }
  void TearDown() override {
    // The dialog goes before the board, because a loaded dialog may still refer to a part that the
    // root owns.
    dialog.reset();
    root.reset();
    CameraDefaults() = {};
  }
  // Finds a control by both its object name and its type, so T has to match the widget's class as
  // well as the name.
  template <typename T>
  T& Control(const char* name) {
    T* control = dialog->findChild<T*>(name);
    EXPECT_TRUE(control) << name;
    return *control;
  }

  testing::RecordingServices services;
  ColourEditor colours;
  // Declared after the editor it points to, so it is destroyed first and the slot never refers to
  // an editor that is gone.
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&colours};
  std::unique_ptr<TObj> root;
  std::unique_ptr<CameraSettingsDialog> dialog = std::make_unique<CameraSettingsDialog>();
};

TEST_F(CameraSettingsDialogTest, TheDefaultsShowStoreAndComeBackAsBuiltIn) {
  dialog->LoadSettings(nullptr, false);
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("カメラ設定"));
  EXPECT_EQ(Control<QComboBox>("SizeCBox").currentText(), "1280x960");
  EXPECT_EQ(Control<QComboBox>("DispSizeCBox").currentText(), "640x480");
  EXPECT_EQ(Control<QComboBox>("RecSpeedCBox").currentText(), "0.2");
  EXPECT_EQ(Control<QComboBox>("RecSizeCBox").currentText(), "320x240");
  EXPECT_TRUE(Control<QCheckBox>("AddjustSizeToScreenCBox").isChecked());
  EXPECT_EQ(dialog->trColorTag(), 0xFFFFFF);
  EXPECT_EQ(Control<QComboBox>("TrColorComboBox").currentIndex(), 7);
  Control<QComboBox>("SizeCBox").setCurrentIndex(12);
  Control<QCheckBox>("CaptRevHCBox").setChecked(true);
  Control<QComboBox>("RecSpeedCBox").setCurrentText("5");
  dialog->TrColorComboBoxSelect(1);
  Control<QPushButton>("OKBtn").click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // The choices above can be read in the values: size item 12 is the 0x0C in the second byte, the
  // mirror box is 0x400000, speed 5 is stored as 500, and red 0xFF0000 is stored with 0x1000000
  // added.
  EXPECT_EQ(CameraDefaults(), (std::array<int32_t, 4>{static_cast<int32_t>(0x80400C02), 500, 2 << 16, 0x1FF0000}));
  // The built-in defaults show without being stored.
  dialog->LoadSettings(nullptr, false);
  EXPECT_EQ(Control<QComboBox>("SizeCBox").currentText(), "1280x720");
  Control<QPushButton>("SetDefaultBtn").click();
  EXPECT_EQ(Control<QComboBox>("SizeCBox").currentText(), "1280x960");
  EXPECT_FALSE(Control<QCheckBox>("CaptRevHCBox").isChecked());
  // SetDefaultBtn changes only the controls. The speed stored by the earlier OK is still there
  // because OK has not been clicked again.
  EXPECT_EQ(CameraDefaults()[1], 500);
}

TEST_F(CameraSettingsDialogTest, TheColourListTakesBasicColoursAndEditsTheCustomOne) {
  dialog->LoadSettings(nullptr, false);
  QComboBox& list = Control<QComboBox>("TrColorComboBox");
  ASSERT_EQ(list.count(), 9);
  for (int i = 0; i < 8; ++i) {
    dialog->TrColorComboBoxSelect(i);
    // The item's index works as three bits: 1 for red, 2 for green, 4 for blue. Item 5 is
    // therefore 0xFF00FF and item 7 is white, the item the defaults select.
    EXPECT_EQ(dialog->trColorTag(), ((i & 1) ? 0xFF0000 : 0) | ((i & 2) ? 0x00FF00 : 0) | ((i & 4) ? 0x0000FF : 0));
  }
  // The editor's order is the reverse of the tag's: red 0xFF sits in the low byte here and in the
  // high one of 0xFF8000, while green 0x80 stays in the middle.
  colours.answer = 0x0080FF;  // orange, 0x00BBGGRR
  dialog->TrColorComboBoxSelect(8);
  EXPECT_EQ(dialog->trColorTag(), 0xFF8000);
  colours.answer.reset();
  dialog->TrColorComboBoxSelect(8);  // cancelled: unchanged
  EXPECT_EQ(dialog->trColorTag(), 0xFF8000);
  EXPECT_EQ(colours.asked, (Words{"", ""}));
  // A colour of mixed channels loads as the custom item.
  TObj& p = *TObj::CreateChild(*root, "Cam", kindExecution, -1);
  // The stored number carries 0x1000000 on top of the colour; loading takes it off, leaving
  // 0x123456.
  p.text = "0.2,320x240,ReqSize=320,240,TrColor=" + std::to_string(0x1123456);
  dialog->LoadSettings(&p, false);
  EXPECT_EQ(list.currentIndex(), 8);
  EXPECT_EQ(dialog->trColorTag(), 0x123456);
}

TEST_F(CameraSettingsDialogTest, APartLoadsWithItsOwnSizesAndOkStoresIt) {
  TObj& p = *TObj::CreateChild(*root, "Cam", kindExecution, -1);
  p.width = 500;
  p.height = 300;
  dialog->LoadSettings(&p, false);
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("カメラ設定 - Cam"));
  // A size of the part's own, 500 by 300, appears in brackets in both lists.
  EXPECT_EQ(Control<QComboBox>("DispSizeCBox").currentText(), "(500x300)");
  EXPECT_EQ(Control<QComboBox>("SizeCBox").currentText(), "(500x300)");
  EXPECT_EQ(Control<QComboBox>("DeviceNoCBox").currentIndex(), 0);
  Control<QComboBox>("SizeCBox").setCurrentIndex(2);
  Control<QCheckBox>("AddjustSizeToScreenCBox").setChecked(false);
  dialog->TrColorComboBoxSelect(1);
  Control<QPushButton>("OKBtn").click();
  // 33488896 is 0x1FF0000: red, the item selected above, with the added 0x1000000.
  EXPECT_EQ(p.text, "0.2,320x240,ReqSize=640,480,TrColor=33488896");
  EXPECT_EQ(dialog->editedPart(), nullptr);
  // Cancel leaves the part as it is.
  dialog->LoadSettings(&p, false);
  Control<QComboBox>("SizeCBox").setCurrentIndex(0);
  Control<QPushButton>("CancelBtn").click();
  // 640 comes from the earlier OK, as the part began 500 wide. The size picked before Cancel has
  // not reached it.
  EXPECT_EQ(p.width, 640);
}

// The dialog can be read for the defaults without a camera and for a part of its own sizes with a camera,
// each list also at its widest item.
TEST_F(CameraSettingsDialogTest, ItsControlsCanBeReadForTheDefaultsAndForAPart) {
  TObj& p = *TObj::CreateChild(*root, "Cam", kindExecution, -1);
  p.width = 500;
  p.height = 300;
  const struct {
    const char* what;
    TObj* part;
    bool camera;
  } cases[] = {{"defaults", nullptr, false}, {"a part", &p, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The camera exists only for its own pass of the loop, and it is made before LoadSettings so
    // that the dialog is filled with it present.
    std::optional<PatternCameraScope> camera;
    if (c.camera) camera.emplace();
    dialog->LoadSettings(c.part, false);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_EQ(testing::LayoutFaults(*dialog), std::vector<std::string>{});
    for (QComboBox* list : dialog->findChildren<QComboBox*>()) {
      for (int i = 0; i < list->count(); ++i) {
        // Every item is selected in turn because the text shown changes with it, and a layout that
        // holds for a short item may fail for a longer one.
        list->setCurrentIndex(i);
        EXPECT_EQ(testing::LayoutFaults(*dialog), std::vector<std::string>{}) << list->itemText(i).toStdString();
      }
    }
    dialog->hide();
  }
}

// --- the still-picture dialog ---

// Frame pixels as 0xRRGGBB by position: x in blue, y in green.
uint32_t FramePixel(int32_t x, int32_t y) { return uint32_t(x) | uint32_t(y) << 8 | 0x400000; }

class StillPictureDialogTest : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 8, kH = 6;
  void SetUp() override {
    device = PatternCameraScope::Device();
    CameraDefaults() = {0, 0, device | 2 << 16, 0};
    // No server program is started: the call is recorded and answered with 1, and the fake network
    // already has a window registered for the device.
    client.StartServer = [this](const Words& words, int32_t&) {
      starts.push_back(words);
      return 1;
    };
    net.servers[device] = kServerWindow;
    net.Listen(kServerWindow, [](const CameraLinkMessage&) { return FrameReadyCode; });
    net.Listen(kBoardWindow, [this](const CameraLinkMessage& m) { return client.HandleLinkMessage(m); });
    // The memory holds a 16-byte header and 8 x 6 pixels of 3 bytes, 160 bytes in all.
    memory = platform::SharedMemory::Create(CameraMemoryName(device), kW * kH * 3 + 16);
    const CameraFrameHeader header{kW, kH, device, 0};
    std::memcpy(memory->data(), &header, sizeof header);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        // Rows are stored bottom up, with blue, green and red in that order. The top left pixel is
        // at 16 + 5 * 8 * 3 = 136, and the bottom row starts right after the header.
        uint8_t* p = memory->data() + 16 + (size_t(kH - 1 - y) * kW + x) * 3;
        const uint32_t c = FramePixel(x, y);
        p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF;
      }
  }
  void TearDown() override {
    // The form is destroyed here, while the client, the link and the network it works through
    // still exist.
    form.reset();
    CameraDefaults() = {};
  }
  // Shown, with the first frame taken into the preview.
  void ShowWithFrame() {
    form->show();
    // Plays the server's part: the device number goes in the upper bits, the ready code in the
    // lower 16, and the server's window is the second value. The timer handler is then called by
    // hand to bring the frame into the preview.
    net.Deliver(kBoardWindow, {int64_t{device} << 16 | FrameReadyCode, static_cast<int64_t>(kServerWindow)});
    form->UpdateDispTimerTimer();
  }
  QPushButton& Button(const char* name) { return *form->findChild<QPushButton*>(name); }
  QString Caption(const char* name) { return Button(name).text(); }
  // The taken picture's pixel (x, y) as frame coordinates: (blue, green).
  static std::pair<int, int> At(const TImg& img, int x, int y) {
    // Blue holds the column and green the row, so the pair names the frame pixel that ended up at
    // (x, y), whatever flip or crop was applied.
    const uint32_t c = img.Row(y)[x];
    return {int(c & 0xFF), int((c >> 8) & 0xFF)};
  }

  PatternCameraScope pattern;
  int32_t device = 0;
  testing::RecordingServices services;
  PastePanel panel;
  platform::ScopedService<DocfilesSlot, DocfilesServices> docfilesSlot{&panel};
  CameraNet net;
  NetCameraLink link{net, kBoardWindow};
  TCaptureImageF client{link};
  std::vector<Words> starts;
  std::unique_ptr<platform::SharedMemory> memory;
  std::unique_ptr<TAddCameraImageF> form = std::make_unique<TAddCameraImageF>();
};

TEST_F(StillPictureDialogTest, ThePreviewShowsTheWholeFrameCentredAboveTheBar) {
  ShowWithFrame();
  ASSERT_TRUE(form->previewPart());
  EXPECT_EQ(form->previewPart()->name, "CameraCapture");
  EXPECT_EQ(form->previewPart()->kind, kindPicture);
  QLabel* image = form->findChild<QLabel*>("Image1");
  ASSERT_TRUE(image);
  // 8 x 6 in 624 x 406: as high as the area, 541 wide, centred.
  EXPECT_EQ(image->geometry(), QRect(41, 0, 541, 406));
  const QImage shown = image->pixmap().toImage();
  EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, FramePixel(0, 0));
  // The last preview pixel must show the last frame pixel, so the scaled picture covers the frame
  // to its edges.
  EXPECT_EQ(shown.pixel(540, 405) & 0xFFFFFF, FramePixel(7, 5));
  EXPECT_EQ(form->findChild<QWidget*>("Shape2")->geometry(), image->geometry());
  EXPECT_EQ(form->findChild<QWidget*>("Shape1")->geometry(), image->geometry().adjusted(-1, -1, 1, 1));
}

TEST_F(StillPictureDialogTest, TheCountdownFreezesAfterThirtyTicks) {
  ShowWithFrame();
  Button("StopBtn").click();
  EXPECT_TRUE(form->frozen());
  EXPECT_EQ(Caption("StopBtn"), QString::fromUtf8("再開"));
  // Starting the countdown from a stopped picture makes it live again first.
  Button("StopAfert3seceBtn").click();
  EXPECT_FALSE(form->frozen());
  EXPECT_EQ(Caption("StopBtn"), QString::fromUtf8("停止"));
  form->UpdateDispTimerTimer();
  EXPECT_EQ(Caption("StopAfert3seceBtn"), QString::fromUtf8("2.9 秒後に停止"));
  // With the tick above this makes 29, each worth 0.1 seconds; the thirtieth, below, stops the
  // picture and restores the button's caption.
  for (int i = 0; i < 28; ++i) form->UpdateDispTimerTimer();
  EXPECT_EQ(Caption("StopAfert3seceBtn"), QString::fromUtf8("0.1 秒後に停止"));
  EXPECT_FALSE(form->frozen());
  form->UpdateDispTimerTimer();
  EXPECT_TRUE(form->frozen());
  EXPECT_EQ(Caption("StopAfert3seceBtn"), QString::fromUtf8("３秒後に停止"));
}

TEST_F(StillPictureDialogTest, AShortDragIsAClickAndTheWholeFrameIsTaken) {
  ShowWithFrame();
  form->FormMouseDown({100, 100});
  form->FormMouseMove({110, 110});
  form->FormMouseUp({110, 110}, true);
  // Ten pixels each way is too short to count as a drag, so no area is selected and the area's own
  // OK button stays hidden.
  EXPECT_TRUE(form->selection().isEmpty());
  EXPECT_FALSE(Button("OKBtn").isVisible());
  Button("OKBtn2").click();
  ASSERT_EQ(panel.pictures.size(), 1u);
  const TImg& img = *panel.pictures[0];
  EXPECT_EQ(img.width(), kW);
  EXPECT_EQ(img.height(), kH);
  EXPECT_EQ(At(img, 0, 0), (std::pair{0, 0}));
  EXPECT_EQ(At(img, 7, 5), (std::pair{7, 5}));
  // The frame has no alpha of its own; the taken picture must be fully opaque.
  EXPECT_EQ(img.Row(0)[0] >> 24, 0xFFu);
  EXPECT_EQ(panel.pasted, (Words{"Image"}));
}

// One flip setting with the drag's expected result. The corners are given as frame positions, so
// they change with the flip although the drag stays the same.
struct DragCase {
  const char* name;
  int32_t flags;
  // The frame columns and rows the picture's corners show: top left, bottom right.
  std::pair<int, int> topLeft, bottomRight;
  int w, h;
};

// Repeats one drag under each flip. Mirrored, preview column c shows frame column 7 - c, so
// columns 2 and 4 become 5 and 3; upside down, row r shows row 5 - r, so rows 1 and 3 become 4 and
// 2. The picture must match what was framed on screen, not the unflipped frame.
TEST_F(StillPictureDialogTest, ADraggedAreaIsTakenAsFramedInEveryFlip) {
  // The preview is 541 x 406 at (41, 0): a frame pixel is 67.6 preview pixels. The drag covers frame
  // columns 2..4 (from the left of the preview) and rows 1..3 (from its top).
  const DragCase cases[] = {
      {"upright", 0x502, {2, 1}, {4, 3}, 3, 3},
      {"mirrored", 0x400502, {5, 1}, {3, 3}, 3, 3},
      {"upside down", 0x800502, {2, 4}, {4, 2}, 3, 3},
      {"both", 0xC00502, {5, 4}, {3, 2}, 3, 3},
  };
  for (const DragCase& c : cases) {
    CameraDefaults()[0] = c.flags;
    // The form is hidden and shown again after the flags change, so each case begins with a fresh
    // showing and a newly delivered frame.
    form->hide();
    ShowWithFrame();
    const QRect shown = form->findChild<QLabel*>("Image1")->geometry();
    // Turns frame units into preview pixels: column 2 is 41 + 135 = 176 and column 5 is 41 + 338 =
    // 379. The drag ends where column 5 begins, which makes the area three columns wide.
    const auto px = [&](double fx) { return shown.left() + int(fx * shown.width() / kW); };
    const auto py = [&](double fy) { return shown.top() + int(fy * shown.height() / kH); };
    form->FormMouseDown({px(2), py(1)});
    form->FormMouseMove({px(5), py(4)});
    form->FormMouseUp({px(5), py(4)}, true);
    ASSERT_FALSE(form->selection().isEmpty()) << c.name;
    QPushButton& ok = Button("OKBtn");
    EXPECT_TRUE(ok.isVisible()) << c.name;
    const QRect outline = form->findChild<QWidget*>("Shape1")->geometry();
    EXPECT_EQ(ok.geometry().right(), outline.right() + 1 - 0) << c.name;
    // Taken directly rather than through the button, so the form is not accepted and can serve the
    // next case.
    const std::unique_ptr<TImg> img = form->TakePicture();
    ASSERT_TRUE(img) << c.name;
    EXPECT_EQ(img->width(), c.w) << c.name;
    EXPECT_EQ(img->height(), c.h) << c.name;
    EXPECT_EQ(At(*img, 0, 0), c.topLeft) << c.name;
    EXPECT_EQ(At(*img, c.w - 1, c.h - 1), c.bottomRight) << c.name;
  }
}

TEST_F(StillPictureDialogTest, WithoutAFrameNothingIsTaken) {
  form->show();
  form->UpdateDispTimerTimer();
  // Before any frame the picture is parked far off to the right instead of being hidden, so its
  // position is what tells that nothing is shown.
  EXPECT_GE(form->findChild<QLabel*>("Image1")->x(), 100000);
  Button("OKBtn2").click();
  EXPECT_TRUE(panel.pictures.empty());
  // The button still closes the dialog as accepted; only the paste is left out.
  EXPECT_EQ(form->result(), QDialog::Accepted);
}

// The dialog can be read as it shows the camera, stopped, counting down and with a dragged area. By
// design the outlines frame the picture, the outer one a pixel round it and so a pixel over the edges of
// the area above the bar when the picture fills its height, and the area's OK button sits in the
// outline's corner; before the first frame the picture and its outlines wait out of sight.
TEST_F(StillPictureDialogTest, ItsControlsCanBeReadInEveryState) {
  std::vector<std::string> overPicture = {"Shape1 reaches out of AddCameraImageF", "Shape1 overlaps Panel1"};
  // Each pair is listed in both orders, so the allowance holds whichever control a fault names
  // first.
  for (const char* a : {"Image1", "Shape1", "Shape2", "OKBtn"})
    for (const char* b : {"Image1", "Shape1", "Shape2", "OKBtn"})
      if (std::string(a) != b) overPicture.push_back(std::string(a) + " overlaps " + b);
  const std::vector<std::string> outOfSight = {"Image1 reaches out of AddCameraImageF",
                                               "Shape1 reaches out of AddCameraImageF",
                                               "Shape2 reaches out of AddCameraImageF", "Image1 overlaps Shape1",
                                               "Image1 overlaps Shape2", "Shape1 overlaps Shape2"};
  const QRect shown(41, 0, 541, 406);
  const struct {
    const char* state;
    std::function<void()> act;
    // Only a reference, so the two lists have to be declared before this table and outlive it.
    const std::vector<std::string>& intended;
  } cases[] = {
      {"no frame yet", [this] { form->show(); form->UpdateDispTimerTimer(); }, outOfSight},
      {"live", [this] { ShowWithFrame(); }, overPicture},
      {"stopped", [this] { ShowWithFrame(); Button("StopBtn").click(); }, overPicture},
      {"counting down",
       [this] {
         ShowWithFrame();
         Button("StopAfert3seceBtn").click();
         form->UpdateDispTimerTimer();
       },
       overPicture},
      {"area dragged",
       [&] {
         ShowWithFrame();
         form->FormMouseDown(shown.topLeft() + QPoint(100, 100));
         form->FormMouseMove(shown.topLeft() + QPoint(300, 300));
         form->FormMouseUp(shown.topLeft() + QPoint(300, 300), true);
       },
       overPicture},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // Hidden before each state, so that every state goes through a new showing.
    form->hide();
    c.act();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(testing::LayoutFaultsBut(*form, c.intended), std::vector<std::string>{});
  }
}

TEST_F(StillPictureDialogTest, ThePreviewPartLeavesItsCameraWithTheForm) {
  ShowWithFrame();
  EXPECT_EQ(client.slots().size(), 1u);
  form.reset();
  // The client keeps the slot itself and only drops its part; the last message on the network is
  // then the disconnect.
  EXPECT_FALSE(client.slots()[0].part);
  EXPECT_EQ(net.log.back().message.lParam, kCameraDisconnect);
}

}  // namespace
}  // namespace quillory::cameradialogs_test
