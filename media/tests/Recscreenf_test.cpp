// The screen capture dialog over a scripted desktop of 64 x 48 pixels with two other programs' windows:
// selecting by drag, click and area list, the still picture, its checks, and a recording from the start
// dialog's choices to the finished part, on a clock that moves only when the dialog waits.
#include "media/Recscreenf.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "media/Recscreenstartf.h"
#include "parts/Imageobj.h"
#include "parts/Soundobj.h"
#include "platform/qt/Qtuihost.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/Formlayout.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::recscreenf_test {
namespace {

using platform::Rect;

constexpr int32_t kW = 64, kH = 48;
// 7.6875 picture pixels to a desktop pixel, down as well as across: 48 rows become 369.
constexpr double kScale = 492.0 / 64;  // the picture's designed width over the desktop's
constexpr const char* kNoCursorInfo = "ｶｰｿﾙ形状所得が出来ません。\rｶｰｿﾙ形状は、常に標準ｶｰｿﾙになります。\r";

// The recording's desktop: its waits move the test's clock and let the test act at given times.
class SteppedDesktop final : public DesktopRecorderHost {
 public:
  explicit SteppedDesktop(testing::ManualClock& clock) : clock_(clock) {}
  // Pending messages run first, then the clock moves, then onWait sees the new time, so a key
  // pressed there is already down when the caller goes on. A negative wait counts as 0 instead of
  // turning into a huge unsigned step.
  void Wait(int32_t ms) override {
    platform::Ui().ProcessMessages();
    clock_.Advance(static_cast<uint64_t>(std::max(ms, 0)));
    if (onWait) onWait(clock_.now);
  }
  int32_t ScreenDepth() override { return depth; }
  int32_t depth = 32;
  std::function<void(uint64_t)> onWait;

 private:
  testing::ManualClock& clock_;
};

// Remembers the mute switch as the run engine keeps it.
class MuteWatch final : public NullRunServices {
 public:
  MuteWatch() : previous_(RunSlot::Install(this)) {}
  ~MuteWatch() override { RunSlot::Install(previous_); }
  bool SoundsMuted() override { return muted; }
  // Each call is kept, also one that changes nothing, so a test sees both the order and the number
  // of the switches.
  void SetMuteSounds(bool on) override {
    muted = on;
    changes.push_back(on);
  }
  bool muted = false;
  std::vector<bool> changes;

 private:
  RunServices* previous_;
};

// Gives each desktop pixel its own colour, x in bits 8 to 15 and y in bits 0 to 7, under a tone
// that tells one painting from another. Pixel (39, 31) in tone 0x00100000 is 0x0010271F.
uint32_t PixelAt(int32_t x, int32_t y, uint32_t tone) { return tone | static_cast<uint32_t>(x << 8 | y); }

class ScreenCaptureDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterImageKinds();
    RegisterSoundKind();
  }
  // Pixels, monitor and windows have to be in place before CaptureDesktop, which takes the picture
  // and the window list that the tests start from.
  void SetUp() override {
    previousFiles = InstallFileM(&files);
    // These settings outlive a dialog, so choices kept by an earlier test would otherwise carry
    // over into this one.
    TheRecScreenSettings() = {};
    ui.monitors = {{{0, 0, kW, kH}, {0, 0, kW, 40}}};
    Paint(0x00100000);
    // Topmost first: "Editor" lies over part of "Viewer".
    ui.desktop = {
        {11, 0, true, false, "Editor", {8, 8, 40, 32}, {10, 14, 38, 30}},
        {12, 0, true, false, "Viewer", {24, 16, 60, 44}, {26, 22, 58, 42}},
        {13, 0, false, false, "Hidden", {0, 0, kW, kH}, {0, 0, kW, kH}},
        {14, 0, true, false, "", {0, 0, kW, kH}, {0, 0, kW, kH}},
        {15, 0, true, false, "Our own form", {0, 0, kW, kH}, {0, 0, kW, kH}},
        {16, 0, true, false, "Past the edge", {50, 40, 80, 60}, {50, 40, 80, 60}},
    };
    // Window 15 becomes one of the program's own forms, which keeps it out of the windows on
    // offer.
    ui.forms[15] = {};
    root = TObj::CreateRoot("Board", kindControl);
    dialog = std::make_unique<TRecScreenF>(nullptr, &desktop);
    dialog->ParentPart = root.get();
    dialog->CaptureDesktop();
  }
  // The dialog goes first, as it still points at root through ParentPart; the earlier TFileM comes
  // back last, when the parts are gone.
  void TearDown() override {
    dialog.reset();
    root.reset();
    InstallFileM(previousFiles);
  }
  // Changes what later grabs see, while a picture already taken keeps its tone. Tests use this to
  // tell when a picture was taken.
  void Paint(uint32_t tone) {
    ui.screenWidth = kW;
    ui.screenPixels.resize(static_cast<size_t>(kW) * kH);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) ui.screenPixels[static_cast<size_t>(y) * kW + x] = PixelAt(x, y, tone);
  }
  RecScreenModel& M() { return dialog->Model(); }
  // Turns a desktop coordinate into a picture coordinate, rounded to the nearest: 30 gives
  // 230.625, so 231.
  static int32_t P(int32_t screen) { return static_cast<int32_t>(screen * kScale + 0.5); }
  // Press and release fall on one point with no move between, so no drag begins. The calls go to
  // the model directly, past the widgets.
  void Click(int32_t sx, int32_t sy) {
    M().Image1MouseDown(true, P(sx), P(sy));
    M().Image1MouseUp(true, false, P(sx), P(sy));
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& box : ui.boxes) out.push_back(box.text);
    return out;
  }
  int ResizeCalls() const {
    return static_cast<int>(std::count_if(ui.calls.begin(), ui.calls.end(),
                                          [](const std::string& c) { return c.rfind("resize-desktop:", 0) == 0; }));
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  testing::ManualClock clock;
  SteppedDesktop desktop{clock};
  TFileM files{16 << 20};
  TFileM* previousFiles = nullptr;
  std::unique_ptr<TObj> root;
  std::unique_ptr<TRecScreenF> dialog;
};

TEST_F(ScreenCaptureDialog, OpensOnThePrimaryMonitorWithOkInTheFramesCorner) {
  EXPECT_EQ(M().Selection, (Rect{0, 0, kW, kH}));
  // In the area list, entry 0 is a chosen area, 1 the whole monitor and 2 its work area; entries 4
  // to 6 are fixed sizes.
  EXPECT_EQ(dialog->AreaComboBox->currentIndex(), 1);
  EXPECT_EQ(dialog->windowTitle().toStdString(),
            "PC画面の取り込み (0,0) - (64,48) サイズ [64x48] ﾄﾞﾗｯｸﾞで範囲を指定しOKﾎﾞﾀﾝで静止画取込");
  // The desktop is drawn from (4, 32) at 492 x 369; Shape1 outlines it one pixel further out on
  // each side.
  EXPECT_EQ(M().Frame, (Rect{4, 32, 4 + 492, 32 + 369}));
  EXPECT_EQ(dialog->Shape1->geometry(), QRect(3, 31, 494, 371));
  EXPECT_FALSE(dialog->OKBtn->isHidden());
  EXPECT_EQ(dialog->OKBtn->pos(), QPoint(4 + 492 - 75 + 1, 32 + 369 - 25 + 1));
  // Only other programs' visible, titled windows are offered, topmost first.
  std::vector<platform::WindowId> listed;
  for (const ListedWindow& w : M().WindowList) listed.push_back(w.handle);
  // 13 isn't visible, 14 has no title and 15 is the program's own; 16 stays although it reaches
  // past the desktop.
  EXPECT_EQ(listed, (std::vector<platform::WindowId>{11, 12, 16}));
}

TEST_F(ScreenCaptureDialog, DraggingSelectsFromThePressInEitherDirectionWithinThePicture) {
  struct Case {
    int32_t pressX, pressY, toX, toY;
    Rect selection;
  };
  // Picture positions are divided by 7.6875 and cut down: 50 gives 6.504, so 6, and 100 gives 13.
  // In the last case 1000 and -50 lie outside the picture and are held to the desktop's edges, 64
  // and 0.
  for (const Case& c : {Case{10, 10, 100, 80, {1, 1, 13, 10}}, Case{100, 80, 10, 10, {1, 1, 13, 10}},
                        Case{50, 40, 1000, -50, {6, 0, kW, 5}}}) {
    SCOPED_TRACE(c.toX);
    M().Image1MouseDown(true, c.pressX, c.pressY);
    M().Image1MouseMove(true, c.pressX + 10, c.pressY + 10);  // under 20 pixels: still a click
    EXPECT_FALSE(M().Dragging);
    M().Image1MouseMove(true, c.toX, c.toY);
    EXPECT_EQ(M().Selection, c.selection);
    EXPECT_TRUE(dialog->OKBtn->isHidden());  // hidden while the button is held
    M().Image1MouseUp(true, false, c.toX, c.toY);
    EXPECT_EQ(M().Selection, c.selection);
    EXPECT_EQ(dialog->AreaComboBox->currentIndex(), 0);
    EXPECT_FALSE(dialog->OKBtn->isHidden());
    // A dragged area belongs to no window, so a size entry chosen next would have none to resize.
    EXPECT_EQ(M().SelectedWindow, 0u);
  }
}

TEST_F(ScreenCaptureDialog, ClicksSelectTheTopmostWindowThenItsClientAreaAndOutsideSwitchTheWholeScreen) {
  struct Step {
    int32_t x, y;
    Rect selection;
    platform::WindowId window;
    int32_t area;
  };
  // The steps build on one another: the second click takes the client area because the first chose
  // the same window, and the third starts again with a frame because the window is another.
  const Step steps[] = {
      {30, 20, {8, 8, 40, 32}, 11, 0},    // inside both windows: the upper one
      {30, 20, {10, 14, 38, 30}, 11, 0},  // the same window again: its client area
      {50, 40, {24, 16, 60, 44}, 12, 0},  // only the lower one here
  };
  for (const Step& s : steps) {
    Click(s.x, s.y);
    EXPECT_EQ(M().Selection, s.selection) << s.x << "," << s.y;
    EXPECT_EQ(M().SelectedWindow, s.window);
    EXPECT_EQ(dialog->AreaComboBox->currentIndex(), s.area);
  }
}

TEST_F(ScreenCaptureDialog, AClickOnNoWindowWhileTheWholeDesktopIsSelectedTogglesTheScreenEntries) {
  // (2, 2) lies in none of the windows on offer, so the click turns to the screen entries, from
  // the whole monitor to its work area, which is 8 rows shorter.
  Click(2, 2);
  EXPECT_EQ(dialog->AreaComboBox->currentIndex(), 2);
  EXPECT_EQ(M().Selection, (Rect{0, 0, kW, 40}));
  Click(2, 2);  // the work area is not the whole desktop: it stays, as a chosen area
  EXPECT_EQ(dialog->AreaComboBox->currentIndex(), 0);
  EXPECT_EQ(M().Selection, (Rect{0, 0, kW, 40}));
}

TEST_F(ScreenCaptureDialog, SizeEntriesAskBeforeResizingTheSelectedWindow) {
  struct Case {
    const char* what;
    int clicks;  // on "Editor": 0 none, 1 its frame, 2 its client area
    int answer;
    bool refuse;
    int32_t entry;
    std::vector<std::string> calls;
    Rect selection;
    platform::WindowId window;
    bool failed;
  };
  // Editor's frame is 32 x 24 and its client area 28 x 16, so a client area of 640 x 480 needs a
  // window 4 wider and 8 higher, 644 x 488. With no window, or after a no, the size becomes an
  // area from (0, 0). A refused resize ends with the old frame selected.
  const Case cases[] = {
      {"no window", 0, platform::mrYes, false, 5, {}, {0, 0, 320, 240}, 0, false},
      {"answered no", 1, platform::mrNo, false, 4, {}, {0, 0, 640, 480}, 0, false},
      {"frame", 1, platform::mrYes, false, 4, {"resize-desktop:11:640x480"}, {8, 8, 648, 488}, 11, false},
      {"client", 2, platform::mrYes, false, 4, {"resize-desktop:11:644x488"}, {10, 14, 650, 494}, 11, false},
      {"refused", 1, platform::mrYes, true, 6, {"resize-desktop:11:160x120"}, {8, 8, 40, 32}, 11, true},
  };
  // A resize that goes through changes the window's entry in ui.desktop, so each case starts again
  // from this copy.
  const std::vector<platform::DesktopWindow> original = ui.desktop;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.desktop = original;
    ui.refuseResize = c.refuse;
    dialog->CaptureDesktop();
    for (int i = 0; i < c.clicks; ++i) Click(30, 20);
    // Emptied after the clicks, so that only what the size entry itself causes is compared.
    ui.boxes.clear();
    ui.calls.clear();
    ui.answers = {c.answer};
    dialog->AreaComboBox->setCurrentIndex(c.entry);
    dialog->AreaComboBoxChange();
    std::vector<std::string> resized;
    for (const std::string& call : ui.calls)
      if (call.rfind("resize-desktop:", 0) == 0) resized.push_back(call);
    EXPECT_EQ(resized, c.calls);
    EXPECT_EQ(M().Selection, c.selection);
    EXPECT_EQ(M().SelectedWindow, c.window);
    std::vector<std::string> expectedBoxes;
    if (c.clicks > 0) expectedBoxes.push_back("選択中のｳｨﾝﾄﾞｳｻｲｽﾞを指定ｻｲｽﾞに変更しますか？");
    if (c.failed) expectedBoxes.push_back("ｳｨﾝﾄﾞｳｻｲｽﾞの変更に失敗しました。");
    EXPECT_EQ(BoxTexts(), expectedBoxes);
  }
}

TEST_F(ScreenCaptureDialog, AResizedWindowIsListedAgainFromANewPicture) {
  Click(30, 20);
  Paint(0x00200000);  // the desktop changed; the resize takes a new picture
  ui.answers = {platform::mrYes};
  M().AreaComboBoxChange(4);
  EXPECT_EQ(dialog->AreaComboBox->currentIndex(), 0);
  EXPECT_EQ(M().WindowList.front().bounds, (Rect{8, 8, 648, 488}));
  EXPECT_EQ(M().DesktopPicture.pixels[0], PixelAt(0, 0, 0x00200000));
}

TEST_F(ScreenCaptureDialog, TheStillPictureShowsTheDesktopAsItWasWhenTheDialogOpened) {
  Click(30, 20);  // "Editor"
  Paint(0x00300000);
  // A right-button release on the picture takes the still at once.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  // Sent to the widget and not to the model, so the way from the picture's event to the still is
  // tested as well.
  QApplication::sendEvent(dialog->Image1, &release);
  ASSERT_TRUE(dialog->StillPart);
  TObj& part = *dialog->StillPart;
  // The still isn't put under ParentPart as a recording is; it has no parent, and the dialog holds
  // it in StillPart.
  EXPECT_EQ(part.parent, nullptr);
  EXPECT_EQ(part.kind, kindPicture);
  EXPECT_EQ(part.width, 32);
  EXPECT_EQ(part.height, 24);
  const std::unique_ptr<TImg> image = static_cast<TImageObjData&>(*part.kindData).PagePicture(0);
  ASSERT_TRUE(image);
  // The first tone shows that the pixels come from the capture at opening, not from the repainted
  // desktop. Row 23, column 31 is desktop pixel (8 + 31, 8 + 23) = (39, 31), the last one inside
  // the window. The alpha byte is filled in as opaque.
  EXPECT_EQ(image->Row(0)[0], 0xFF000000u | PixelAt(8, 8, 0x00100000));
  EXPECT_EQ(image->Row(23)[31], 0xFF000000u | PixelAt(39, 31, 0x00100000));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(ScreenCaptureDialog, AWindowPastTheDesktopsEdgeGivesBlackWhereNoScreenIs) {
  Click(60, 45);  // "Past the edge": 50..80 x 40..60 on a 64 x 48 desktop
  dialog->GetSimpleImageBtnClick();
  ASSERT_TRUE(dialog->StillPart);
  const std::unique_ptr<TImg> image = static_cast<TImageObjData&>(*dialog->StillPart->kindData).PagePicture(0);
  ASSERT_TRUE(image);
  // The picture starts at desktop column 50, so its column 13 is 63, the desktop's last, and 14 is
  // already outside: opaque black, not transparent.
  EXPECT_EQ(image->Row(0)[13], 0xFF000000u | PixelAt(63, 40, 0x00100000));
  EXPECT_EQ(image->Row(0)[14], 0xFF000000u);
  EXPECT_EQ(image->Row(19)[29], 0xFF000000u);
}

TEST_F(ScreenCaptureDialog, AnEmptySelectionOrAPoorScreenIsRefusedAndTheDialogStays) {
  struct Case {
    Rect selection;
    int32_t depth;
    bool still;
    std::string message;
  };
  // An area without width is tried through the still picture; one without height, and a screen of
  // too few colours, through the recording.
  const Case cases[] = {
      {{5, 5, 5, 20}, 32, true, "範囲のサイズが０です。"},
      {{5, 5, 30, 5}, 32, false, "範囲のサイズが０です。"},
      {{5, 5, 30, 20}, 8, false, "画面の色数が256色以下です。\r32000色以上の色数で行って下さい。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    desktop.depth = c.depth;
    dialog->CaptureDesktop();
    M().SetSelection(c.selection);
    ui.boxes.clear();
    if (c.still) {
      dialog->GetSimpleImageBtnClick();
    } else {
      dialog->StartDialog().StopNowRBtn->setChecked(true);
      dialog->OKBtnClick();
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(dialog->ResultPart, nullptr);
    EXPECT_EQ(root->children.size(), 0u);
    EXPECT_NE(dialog->result(), QDialog::Accepted);
  }
}

// "a overlaps b" in both of the orders the check may name the pair in (raising a control reorders them).
std::vector<std::string> Overlapping(const std::string& a, const std::vector<std::string>& others) {
  std::vector<std::string> pairs;
  for (const std::string& b : others) {
    pairs.push_back(a + " overlaps " + b);
    pairs.push_back(b + " overlaps " + a);
  }
  return pairs;
}

// Each list of `form` showing its widest item, the text its field must hold.
void ShowWidestItems(const QWidget& form) {
  for (QComboBox* list : form.findChildren<QComboBox*>()) {
    int widest = 0;
    for (int i = 1; i < list->count(); ++i)
      if (list->fontMetrics().horizontalAdvance(list->itemText(i)) >
          list->fontMetrics().horizontalAdvance(list->itemText(widest)))
        widest = i;
    list->setCurrentIndex(widest);
  }
}

// The dialog can be read as it opens over the whole screen, with a window chosen and at its least size; the
// selection frames and the OK button in the frame's corner lie over the picture by design.
TEST_F(ScreenCaptureDialog, ItsControlsCanBeReadAtEverySize) {
  // These lists cover each pair among Image1, Shape1, Shape2 and OKBtn, so an overlap with another
  // control still fails the test.
  std::vector<std::string> intended = Overlapping("Image1", {"Shape1", "Shape2", "OKBtn"});
  for (const std::string& pair : Overlapping("OKBtn", {"Shape1", "Shape2"})) intended.push_back(pair);
  for (const std::string& pair : Overlapping("Shape1", {"Shape2"})) intended.push_back(pair);
  dialog->show();
  // Layouts settle when a window is really shown; an earlier check could judge positions that the
  // user doesn't get.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  EXPECT_EQ(testing::LayoutFaultsBut(*dialog, intended), std::vector<std::string>{}) << "as opened";
  Click(30, 20);
  EXPECT_EQ(testing::LayoutFaultsBut(*dialog, intended), std::vector<std::string>{}) << "a window chosen";
  // Back to a plain window first: a maximised or full-screen one need not follow resize, and the
  // least size would go untested.
  dialog->setWindowState(Qt::WindowNoState);
  dialog->resize(dialog->minimumSize());
  ShowWidestItems(*dialog);
  EXPECT_EQ(testing::LayoutFaultsBut(*dialog, intended), std::vector<std::string>{}) << "at its least size";
}

// The start dialog can be read as the capture dialog shows it, its lists filled and at their widest items.
TEST_F(ScreenCaptureDialog, ItsStartDialogCanBeRead) {
  dialog->show();
  TRecScreenStartF& start = dialog->StartDialog();
  start.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&start));
  EXPECT_EQ(testing::LayoutFaults(start), std::vector<std::string>{}) << "first choices";
  ShowWidestItems(start);
  EXPECT_EQ(testing::LayoutFaults(start), std::vector<std::string>{}) << "widest items";
}

// Made without the fixture, as both forms have to be on the screen before the dialog exists: its
// constructor hides them, and its destructor, at the end of the inner block, shows them again.
TEST(ScreenCaptureForms, TheProgramsOtherFormsAreHiddenWhileTheDialogExists) {
  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  testing::ManualClock clock;
  SteppedDesktop desktop(clock);
  QWidget board, tool;
  board.show();
  tool.show();
  QWidget closed;
  {
    TRecScreenF dialog(&board, &desktop);
    EXPECT_FALSE(board.isVisible());
    EXPECT_FALSE(tool.isVisible());
  }
  EXPECT_TRUE(board.isVisible());
  EXPECT_TRUE(tool.isVisible());
  EXPECT_FALSE(closed.isVisible());  // a form that was not shown stays so
}

// The board's hints as the shell holds them back.
class HintSwitch final : public NullShellServices {
 public:
  HintSwitch() : previous_(ShellSlot::Install(this)) {}
  ~HintSwitch() override { ShellSlot::Install(previous_); }
  void SuspendHints(bool suspend) override { suspended = suspend; }
  bool suspended = false;

 private:
  ShellServices* previous_;
};

TEST_F(ScreenCaptureDialog, HintsAreHeldBackWhileTheAreaListIsOpen) {
  HintSwitch hints;
  dialog->AreaComboBox->showPopup();
  EXPECT_TRUE(hints.suspended);
  dialog->AreaComboBox->hidePopup();
  EXPECT_FALSE(hints.suspended);
}

// A recording of "Editor" that changes colour at 200 ms and stops on Escape at 700 ms after its start.
class ScreenRecordingSequence : public ScreenCaptureDialog {
 protected:
  // Makes the start dialog's choices for Editor, scripts the desktop and runs the whole recording
  // before it returns. startChoice is 0 for at once, 1 for after 3 s and 2 for the mouse; sound is
  // the index in the sound list, 0 for none.
  void Record(int32_t startChoice, int32_t sound) {
    Click(30, 20);
    TRecScreenStartF& start = dialog->StartDialog();
    QRadioButton* const starts[] = {start.StartNowRBtn, start.StartAfter3secRBtn, start.StartAfterMouseRBtn};
    starts[startChoice]->setChecked(true);
    // This limit isn't reached, as the script presses Escape long before 15 s are over.
    start.StopAfter15secRBtn->setChecked(true);
    start.RecSpeedComboBox->setCurrentIndex(2);  // 10 per second
    start.RecSoundComboBox->setCurrentIndex(sound);
    begin = clock.now;
    // Runs in each wait. A filled window list means that the recording hasn't begun; the first
    // wait that finds it empty sets the zero point from which the repaint at 200 ms and Escape
    // from 700 ms on are counted. The repaint happens once, while Escape is set again in each
    // later wait.
    desktop.onWait = [this](uint64_t now) {
      if (!muteSeen.has_value()) muteSeen = mute.muted;
      if (recordingFrom == 0 && !M().WindowList.empty()) return;
      if (recordingFrom == 0) recordingFrom = now;
      if (now >= recordingFrom + 200 && !painted) {
        Paint(0x00400000);
        painted = true;
      }
      if (now >= recordingFrom + 700) ui.desktopPresses |= platform::kPressEscape;
    };
    // Takes the place of the modal loop: when the start dialog would be shown, its start button's
    // handler is called and OK reported. Another window just gets the OK.
    ui.onShowModal = [](platform::WindowId window) {
      auto* form = dynamic_cast<TRecScreenStartF*>(platform::WidgetOf(window));
      if (form != nullptr) form->RecStartBtnClick();
      return platform::mrOk;
    };
    dialog->RecScreenStartBtnClick();
  }

  MuteWatch mute;
  std::optional<bool> muteSeen;
  uint64_t begin = 0, recordingFrom = 0;
  bool painted = false;
};

TEST_F(ScreenRecordingSequence, ARecordingBecomesATimedPartUnderTheParentAndTheSettingsAreKept) {
  Record(0, 0);
  ASSERT_NE(dialog->ResultPart, nullptr);
  TObj& part = *dialog->ResultPart;
  EXPECT_EQ(part.parent, root.get());
  EXPECT_EQ(part.name, "Image");
  EXPECT_EQ(part.width, 32);
  EXPECT_EQ(part.height, 24);
  ASSERT_GE(part.PageCount(), 2);
  EXPECT_EQ(part.anim.animMode, 3);
  EXPECT_EQ(part.FindChild("Sound"), nullptr);  // no sound, no lead-in
  // The page's own picture is enough here because the repaint changes the whole area; a small
  // change would lie in a patch over the old picture.
  const std::unique_ptr<TImg> last = static_cast<TImageObjData&>(*part.kindData).PagePicture(part.PageCount() - 1);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Row(0)[0], 0xFF000000u | PixelAt(8, 8, 0x00400000));
  EXPECT_EQ(muteSeen, std::optional<bool>(true));
  // Exactly one switch on, already made by the first wait, and one off, so the mute doesn't
  // outlast the recording.
  EXPECT_EQ(mute.changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(TheRecScreenSettings().stopMode, 2);
  EXPECT_EQ(TheRecScreenSettings().checkRate, 2);
  EXPECT_EQ(TheRecScreenSettings().soundFormat, 0);
  EXPECT_TRUE(M().WindowList.empty());
}

TEST_F(ScreenRecordingSequence, TheStartWaitsForItsConditionAndEscapeStartsRatherThanCancels) {
  struct Case {
    int32_t start;
    bool stopOnEscape;  // "ESCｷｰまたは60秒後に終了": Escape in the wait starts the recording
    uint32_t presses;
    uint64_t atLeast, below;
  };
  // A start after 3 s; a mouse start with nothing pressed, which begins by itself after 60 s; then
  // a right press and Escape, which both begin it at once. The 100 ms above each time leave room
  // for the length of the waits.
  for (const Case& c : {Case{1, false, 0, 3000, 3100}, Case{2, false, 0, 60000, 60100},
                        Case{2, false, platform::kPressRight, 0, 100},
                        Case{2, true, platform::kPressEscape, 0, 100}}) {
    SCOPED_TRACE(c.start);
    // Each row needs a new dialog, since a finished recording has emptied the old one's window
    // list and left its result there.
    dialog = std::make_unique<TRecScreenF>(nullptr, &desktop);
    dialog->ParentPart = root.get();
    dialog->CaptureDesktop();
    uint64_t waitBegin = 0, firstGrab = 0;
    ui.grabbedAreas.clear();
    ui.onShowModal = [&](platform::WindowId window) {
      auto* form = dynamic_cast<TRecScreenStartF*>(platform::WidgetOf(window));
      if (form != nullptr) form->RecStartBtnClick();
      return platform::mrOk;
    };
    TRecScreenStartF& start = dialog->StartDialog();
    QRadioButton* const starts[] = {start.StartNowRBtn, start.StartAfter3secRBtn, start.StartAfterMouseRBtn};
    starts[c.start]->setChecked(true);
    (c.stopOnEscape ? start.StopESCKeyRBtn : start.StopNowRBtn)->setChecked(true);
    start.RecSoundComboBox->setCurrentIndex(0);
    Click(30, 20);
    const auto grabs = [&] {
      // Grabs of exactly Editor's rectangle are the recording's; a grab of another area, such as
      // the whole desktop, doesn't count.
      return std::count(ui.grabbedAreas.begin(), ui.grabbedAreas.end(), Rect{8, 8, 40, 32});
    };
    desktop.onWait = [&](uint64_t now) {
      // The emptied window list marks the beginning of the waiting, and the row's presses are made
      // right then.
      if (waitBegin == 0 && M().WindowList.empty()) {
        waitBegin = now;
        ui.desktopPresses |= c.presses;
      }
      // The grab is noticed in the wait that follows it, so this time may be one wait late. From
      // then on Escape is pressed to end the recording.
      if (firstGrab == 0 && grabs() > 0) firstGrab = now;
      if (firstGrab != 0) ui.desktopPresses |= platform::kPressEscape;
    };
    dialog->RecScreenStartBtnClick();
    ASSERT_NE(dialog->ResultPart, nullptr);
    EXPECT_GE(firstGrab - waitBegin, c.atLeast);
    EXPECT_LT(firstGrab - waitBegin, c.below);
  }
}

// Where the desktop does not tell its cursor, the user learns that the standard one is recorded, once,
// and the recording goes on.
TEST_F(ScreenRecordingSequence, WithoutTheDesktopsCursorTheInformationComesAndTheRecordingGoesOn) {
  // The pass without a cursor shape has to come first, because the shape set in the second pass
  // stays in ui.
  for (const bool told : {false, true}) {
    SCOPED_TRACE(told);
    ui.boxes.clear();
    if (told) {
      platform::DesktopCursorShape arrow;
      arrow.serial = 7;
      arrow.picture.width = arrow.picture.height = 1;
      arrow.picture.argb = {0xFF000000u};
      ui.desktopCursor = arrow;
    }
    dialog = std::make_unique<TRecScreenF>(nullptr, &desktop);
    dialog->ParentPart = root.get();
    dialog->CaptureDesktop();
    // With the first pass's time left in, the script would press Escape in its very first wait.
    // painted stays true, so the second pass records a desktop that doesn't change colour.
    recordingFrom = 0;
    Record(0, 0);
    if (told) {
      EXPECT_TRUE(ui.boxes.empty());
    } else {
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, kNoCursorInfo);
      EXPECT_EQ(ui.boxes[0].type, platform::MsgType::Information);
    }
    EXPECT_NE(dialog->ResultPart, nullptr);
  }
}

TEST_F(ScreenRecordingSequence, WithSoundAndNoDeviceTheWarningComesAndThePartStillGetsItsLeadInAndSound) {
  Record(0, 6);
  // The order counts: the cursor message comes before the one about the device, and neither stops
  // the recording.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            kNoCursorInfo,
                            "録音デバイスが開けません。録音なしで動作します。\rｻｳﾝﾄﾞﾚｺｰﾀﾞｰやｺﾝﾄﾛｰﾙﾊﾟﾈﾙ等で録音可能かどうかを確認下さい。"}));
  ASSERT_NE(dialog->ResultPart, nullptr);
  TObj& part = *dialog->ResultPart;
  TObj* sound = part.FindChild("Sound");
  // The sound part is there even though no device could be opened, and the format chosen for it is
  // kept in the settings.
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->kind, kindSound);
  EXPECT_TRUE(sound->hidden);
  EXPECT_EQ(TheRecScreenSettings().soundFormat, 6);
}

TEST_F(ScreenRecordingSequence, CancellingTheStartDialogEndsTheDialogWithoutAResult) {
  // The start button's handler isn't called this time, so the dialog closes as rejected and no
  // part appears under the parent.
  ui.onShowModal = [](platform::WindowId) { return platform::mrCancel; };
  dialog->RecScreenStartBtnClick();
  EXPECT_EQ(dialog->ResultPart, nullptr);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(root->children.size(), 0u);
}

}  // namespace
}  // namespace quillory::recscreenf_test
