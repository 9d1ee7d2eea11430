// The settings dialog's form: the six tabs in order with their captions, a control for every option, the
// masked password edit that refuses what the document cannot keep, clicks that change the settings at
// once, and the dialog made once by the dialogs' services and shown modally over the document.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "dialogs/Formservices.h"
#include "dialogs/Krexedialogform.h"
#include "media/Services.h"
#include "platform/Serviceslot.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"
#include "tests/Formlayout.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::krexedialogform_test {
namespace {

// A shell that knows nothing but a document root. The pointer is borrowed: each test keeps the
// root in its own unique_ptr and clears this field before that root goes.
class FormShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return document; }
  TObj* document = nullptr;
};

// Builds the engine and the form over an empty board, with a recording host in place of real
// message boxes and modal loops.
class SettingsFormTest : public ::testing::Test {
 protected:
  // The root is handed to the shell before the engine resets and loads, so a lookup of the
  // document made there finds it. FormShow is called straight on the model, which lets most tests
  // work the controls without putting the window on screen.
  SettingsFormTest() {
    root->width = 640;
    root->height = 480;
    shell.document = root.get();
    engine.ResetSettings(true, -1);
    engine.LoadBoardSettings();
    form.Model().FormShow();
  }
  ~SettingsFormTest() override { shell.document = nullptr; }
  // Looks a control up by object name and by type, so a right name on the wrong widget class also
  // gives null. A failure here does not stop the test, because a fatal gtest assertion cannot be
  // used in a function that returns a value; callers that go on to use the pointer assert it
  // themselves.
  template <class Widget>
  Widget* Find(const char* name) {
    auto* widget = form.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // The order of these members matters. The form is given the engine, and the slot points at the
  // shell, so each is declared after what it uses and is destroyed before it.
  testing::RecordingUiHost ui;
  FormShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindPicture);
  TKRExeDM engine;
  TKRExeDialogF form{nullptr, engine};
};

TEST_F(SettingsFormTest, SixTabsInOrderAndAControlForEveryOption) {
  QTabWidget* pages = form.Pages();
  // Compared as UTF-8 bytes, so the half-width katakana of the third and fourth captions must stay
  // half-width.
  const char* const captions[] = {"基本設定", "設定1", "ﾌｫﾙﾀﾞ等", "ﾌｧｲﾙ", "メール", "共有"};
  ASSERT_EQ(pages->count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(pages->tabText(i).toStdString(), captions[i]);
    QWidget* page = form.Control(SettingsTabs()[static_cast<size_t>(i)].name);
    ASSERT_NE(page, nullptr) << i;
    // The tab's own widget is a scroll area and the named page lies inside it, hence a test for
    // ancestry and not for equality.
    EXPECT_TRUE(pages->widget(i)->isAncestorOf(page)) << i;
  }
  for (const OptionRow& row : OptionRows()) {
    QWidget* control = form.Control(row.name);
    ASSERT_NE(control, nullptr) << row.name;
    // The option must be a direct child of its tab's page; one nested in a group box there would
    // fail.
    EXPECT_EQ(control->parentWidget(), form.Control(SettingsTabs()[static_cast<size_t>(row.tab)].name))
        << row.name;
  }
  for (const char* name : {kSizeBox, kMonitorBox, kPageBackBox, kWindowModeBox, kWheelPageBox, kWheelZoomBox,
                           "BkColorShape", "OKBtn", "CancelBtn", "WriteConfigBtn", "ReadConfigBtn",
                           "ResetConfigBtn", "FolderRefBtn", "LoadFileFolderRefBtn", "RecFileFolderRefBtn"})
    EXPECT_NE(form.Control(name), nullptr) << name;
}

TEST_F(SettingsFormTest, ThePasswordIsMaskedAndATooLongOneIsTakenBack) {
  auto* edit = Find<QLineEdit>("PassWordEdit");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  // 31 characters is the longest password kept. The keys go in one by one, and the setting follows
  // without OK being pressed.
  QTest::keyClicks(edit, QString(31, 'a'));
  EXPECT_EQ(engine.Settings.Password, std::string(31, 'a'));
  // The 32nd character must leave both the text and the setting as they were, still 31 letters
  // long.
  QTest::keyClick(edit, Qt::Key_B);
  EXPECT_EQ(edit->text().toStdString(), std::string(31, 'a'));
  EXPECT_EQ(engine.Settings.Password, std::string(31, 'a'));
}

TEST_F(SettingsFormTest, APortBoxTakesBackTheKeyThatLeavesOneTo65535) {
  auto* edit = Find<QLineEdit>("NetPortNo0Edit");
  ASSERT_NE(edit, nullptr);
  // With the loaded port selected, the first key replaces it instead of adding to it.
  edit->selectAll();
  // 7, 70, 700 and 7000 are all in range; the fifth key would make 70000, above 65535, so only
  // that key is taken back and only one message box appears.
  QTest::keyClicks(edit, "70000");
  EXPECT_EQ(edit->text().toStdString(), "7000");
  EXPECT_EQ(engine.Settings.NetPorts[0], 7000);
  EXPECT_EQ(ui.boxes.size(), 1u) << "the refusal is told";
}

TEST_F(SettingsFormTest, AClickChangesTheSettingsAtOnceAndMarksTheCaption) {
  auto* box = Find<QCheckBox>("UseRecPointerCBox");
  ASSERT_NE(box, nullptr);
  // The click toggles, so the test proves something only if the flag starts clear.
  ASSERT_FALSE(engine.Settings.RecordsPointer());
  box->click();
  EXPECT_TRUE(engine.Settings.RecordsPointer());
  EXPECT_TRUE(form.windowTitle().endsWith(" *"));
  auto* page = Find<QCheckBox>(kWheelPageBox);
  auto* zoom = Find<QCheckBox>(kWheelZoomBox);
  page->click();
  zoom->click();
  EXPECT_FALSE(page->isChecked()) << "the other wheel box is unchecked on screen too";
  EXPECT_EQ(engine.Settings.WheelMode, 0);
}

// On a screen too small for all of it, the dialog keeps its frame inside the work area as placed forms do
// (8 pixels clear), and its tallest page scrolls; on a large one it shows all of every page.
TEST_F(SettingsFormTest, ItKeepsInsideTheWorkAreaAndItsPagesScrollWhenTheScreenIsSmall) {
  // With 8 pixels clear on each side, the frame may be at most 1008 x 504 on the first screen and
  // 1904 x 1384 on the second.
  const struct {
    int width, height;
    bool scrolls;
  } screens[] = {{1024, 520, true}, {1920, 1400, false}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.height);
    const platform::Rect work{0, 0, screen.width, screen.height};
    ui.monitors = {{work, work}};
    QRect shown;
    bool scrolls = false;
    // Runs inside ShowSettings, in place of a modal loop, once the dialog has been sized. It
    // captures locals of this pass by reference, so it is set anew for each screen; results are
    // stored and checked after the call.
    ui.onShowModal = [&](platform::WindowId) {
      form.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
      shown = form.frameGeometry();
      for (int i = 0; i < form.Pages()->count(); ++i) {
        // Each page is made current before it is measured, since the scroll range depends on a
        // layout done at the shown size. One overflowing page is enough to set the flag, so the
        // large screen passes only if none overflows.
        form.Pages()->setCurrentIndex(i);
        auto* scroll = static_cast<QScrollArea*>(form.Pages()->currentWidget());
        scrolls = scrolls || scroll->verticalScrollBar()->maximum() > 0;
      }
      form.hide();
      return static_cast<int>(platform::mrCancel);
    };
    form.ShowSettings();
    // A default QRect is invalid, so this fails if the callback never ran.
    ASSERT_TRUE(shown.isValid());
    EXPECT_LE(shown.height(), screen.height - 16);
    EXPECT_LE(shown.width(), screen.width - 16);
    EXPECT_EQ(scrolls, screen.scrolls);
  }
}

// Every page of the dialog can be read at the size it opens at on a 1280 x 1024 screen.
TEST_F(SettingsFormTest, EveryPageCanBeReadAsItOpens) {
  const platform::Rect work{0, 0, 1280, 1024};
  ui.monitors = {{work, work}};
  bool shown = false;
  ui.onShowModal = [&](platform::WindowId) {
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (int i = 0; i < form.Pages()->count(); ++i) {
      SCOPED_TRACE(form.Pages()->tabText(i).toStdString());
      form.Pages()->setCurrentIndex(i);
      // Comparing with an empty list makes a failure print the faults themselves, under the tab's
      // caption from the trace.
      EXPECT_EQ(testing::LayoutFaults(form), std::vector<std::string>{});
    }
    shown = true;
    form.hide();
    return static_cast<int>(platform::mrCancel);
  };
  form.ShowSettings();
  // Without this the test would pass even if the dialog were never shown, as all the page checks
  // sit in the callback.
  EXPECT_TRUE(shown);
}

// Counts requests for a colour and answers each as cancelled, leaving the colour untouched.
class ColourDialogs final : public NullDialogsServices {
 public:
  bool EditColor(const std::string&, uint32_t&) override {
    ++asked;
    return false;
  }
  int asked = 0;
};

TEST_F(SettingsFormTest, ReturnInABoxPressesNoButton) {
  ColourDialogs dialogs;
  const platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* size = Find<QComboBox>(kSizeBox);
  ASSERT_NE(size, nullptr);
  size->setFocus();
  // Push buttons in a QDialog are auto-default unless told otherwise, and Return in another
  // control would then press one of them.
  QTest::keyClick(size, Qt::Key_Return);
  EXPECT_EQ(dialogs.asked, 0) << "the colour dialog opened";
  for (QPushButton* button : form.findChildren<QPushButton*>())
    EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
}

// Counts the requests to open the default camera settings and opens nothing.
class CameraDefaultsMedia final : public NullMediaServices {
 public:
  void ShowCameraDefaultsDialog() override { ++shown; }
  int shown = 0;
};

TEST_F(SettingsFormTest, TheCameraButtonOpensTheDefaultCameraSettings) {
  CameraDefaultsMedia media;
  const platform::ScopedService<MediaSlot, MediaServices> mediaSlot{&media};
  auto* button = Find<QPushButton>("SetDefaultCaptureBtn");
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(media.shown, 1);
}

TEST(SettingsDialogService, TheDialogIsMadeOnceAndCancelRestoresTheSettings) {
  testing::RecordingUiHost ui;
  FormShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindPicture);
  shell.document = root.get();
  TKRExeDM engine;
  // The services object is built without an engine, so the engine is installed globally first. It
  // is uninstalled at the end of the test, before the local engine is destroyed.
  InstallExeDM(&engine);
  engine.ResetSettings(true, -1);
  engine.LoadBoardSettings();
  FormDialogsServices services;
  int shows = 0;
  ui.onShowModal = [&](platform::WindowId) {
    ++shows;
    // The click toggles bit 0, so the check below it also tests Cancel on the second showing: had
    // the first Cancel left the bit at 1, this click would clear it and the check would fail.
    services.SettingsDialog()->findChild<QCheckBox*>("Send1PageCBox")->click();
    EXPECT_EQ(engine.Settings.OperationFlags & 1, 1);
    return static_cast<int>(platform::mrCancel);
  };
  services.ShowSettingsDialog();
  TKRExeDialogF* first = services.SettingsDialog();
  services.ShowSettingsDialog();
  EXPECT_EQ(services.SettingsDialog(), first);
  EXPECT_EQ(shows, 2);
  EXPECT_EQ(engine.Settings.OperationFlags & 1, 0);
  InstallExeDM(nullptr);
  shell.document = nullptr;
}

// The tool bar stays put while the settings dialog is up: the dialogs tell whether it is, on the real
// user-interface host, only while it is shown.
TEST(SettingsDialogService, TheDialogCountsAsVisibleOnlyWhileItIsShown) {
  platform::QtUiHost host;
  platform::ScopedService<platform::UiHostSlot, platform::UiHost> installed(&host);
  FormShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindPicture);
  shell.document = root.get();
  TKRExeDM engine;
  InstallExeDM(&engine);
  engine.ResetSettings(true, -1);
  engine.LoadBoardSettings();
  FormDialogsServices services;
  // Asked before any showing, the answer must already be no.
  EXPECT_FALSE(services.IsSettingsDialogVisible());
  bool whileShown = false;
  // Queued before the blocking call below, so it fires from the event loop that the modal dialog
  // runs. The reject ends that loop; without it ShowSettingsDialog would wait for a user.
  QTimer::singleShot(0, [&] {
    whileShown = services.IsSettingsDialogVisible();
    services.SettingsDialog()->reject();
  });
  services.ShowSettingsDialog();
  EXPECT_TRUE(whileShown);
  EXPECT_FALSE(services.IsSettingsDialogVisible());
  InstallExeDM(nullptr);
  shell.document = nullptr;
}

}  // namespace
}  // namespace quillory::krexedialogform_test
