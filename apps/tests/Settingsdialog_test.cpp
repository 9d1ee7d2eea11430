// The full program's settings dialog over a shown board: its test recording opens the sound editor on a
// temporary sound part whose accepted format becomes the recording format, OK opens and closes WinTab as
// the tablet box says (the box's caption tells whether it is open), and OK while this board serves a
// share puts the new link name into the server record.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "dialogs/Services.h"
#include "net/Netf.h"
#include "net/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Stylus.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/Fakewintab.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::settingsdialog_test {
namespace {

// Drives real dialogs without waiting on a modal loop: a hook on the fake UI host receives each
// form that would be shown modally, runs the test's steps on it and returns the modal result. Each
// test first puts the program's settings, tablet module or net form into a known state, passes
// through the settings dialog once or more, and then checks that state directly. Because those
// settings outlive a single test, the fixture saves them once the board is shown and puts them
// back after teardown. The board itself is a bare page, there only to be looked up afterwards.
struct PlainBoard {
  static constexpr const char* kName = "settings.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindPicture);
    root->width = 640;
    root->height = 480;
    return root;
  }
};

class SettingsDialogTest : public testing::ShownProgramBoardTest<PlainBoard> {
 protected:
  void SetUp() override {
    ShownProgramBoardTest::SetUp();
    savedSettings_ = ExeDM()->Settings;
    savedTablet_ = TabletSettings();
  }
  void TearDown() override {
    // The base teardown runs first, so whatever it changes in the settings is overwritten by the
    // saved copies.
    ShownProgramBoardTest::TearDown();
    ExeDM()->Settings = savedSettings_;
    TabletSettings() = savedTablet_;
  }
  // Shows the settings dialog; `answer` runs on it, then OK is pressed. Further modal forms opened from
  // it go to `nested`.
  void WithSettingsDialog(const std::function<void(QWidget&)>& answer,
                          const std::function<int(QWidget&)>& nested = nullptr) {
    // Re-entered when a button clicked in `answer` opens another form: the inner call runs while
    // the outer one is still inside `answer`. Forms are told apart by object name, and one without
    // a `nested` handler counts as cancelled.
    ui.onShowModal = [&](platform::WindowId id) {
      auto& form = *reinterpret_cast<QWidget*>(id);
      if (form.objectName() != "KRExeDialogF") return nested ? nested(form) : int{platform::mrCancel};
      answer(form);
      form.findChild<QPushButton*>("OKBtn")->click();
      return int{platform::mrOk};
    };
    DialogsService().ShowSettingsDialog();
    // The hook holds `answer` and `nested` by reference, so it must not outlive this call.
    ui.onShowModal = nullptr;
  }
  // Reading the caption also presses OK, so each call applies the dialog's settings again.
  std::string TabletCaption() {
    std::string caption;
    WithSettingsDialog(
        [&](QWidget& form) { caption = form.findChild<QCheckBox*>("UseTabletCBox")->text().toStdString(); });
    return caption;
  }

  testing::RecordingUiHost ui;
  testing::FakeWinTab driver;

 private:
  BoardSettings savedSettings_;
  StylusSettings savedTablet_;
};

TEST_F(SettingsDialogTest, TheTestRecordingTakesTheFormatTheSoundEditorAcceptedAndLeavesNoPart) {
  // The rate sits in the low bits: 11025 is 0x2B11 and does not overlap 0x11000000. The expected
  // result differs in both portions.
  ExeDM()->Settings.SoundFormat = 0x11000000 | 11025;
  std::vector<std::string> editors;
  WithSettingsDialog(
      [](QWidget& form) { form.findChild<QPushButton*>("TestRecBtn")->click(); },
      [&](QWidget& editor) {
        editors.push_back(editor.objectName().toStdString() + " " + editor.windowTitle().toStdString());
        editor.show();  // the editor loads the part's sound when it shows
        auto* formats = editor.findChild<QComboBox*>("SoundTypeComboBox");
        formats->setCurrentIndex(11);  // 44100 Hz, 16 bits, stereo
        // Setting the index from code does not emit `activated`, which Qt keeps for a user's
        // choice, so the test emits it.
        Q_EMIT formats->activated(11);
        editor.findChild<QPushButton*>("OkBtn")->click();
        return int{platform::mrOk};
      });
  ASSERT_EQ(editors.size(), 1u);
  // "SoundEditF " is 11 characters, the object name and the separating space; the title after it
  // is left open.
  EXPECT_EQ(editors[0].substr(0, 11), "SoundEditF ");
  EXPECT_EQ(ExeDM()->Settings.SoundFormat, 0x22000000 | 44100);
  EXPECT_EQ(board->document->FindChild("Sound"), nullptr) << "the test recording is discarded";
}

TEST_F(SettingsDialogTest, TheTestRecordingCancelledKeepsTheFormat) {
  ExeDM()->Settings.SoundFormat = 0x11000000 | 11025;
  // Only the sound editor is cancelled; the settings dialog still ends with OK, which must write
  // the old format back unchanged.
  WithSettingsDialog([](QWidget& form) { form.findChild<QPushButton*>("TestRecBtn")->click(); },
                     [](QWidget& editor) {
                       editor.show();
                       editor.findChild<QPushButton*>("CancelBtn")->click();
                       return int{platform::mrCancel};
                     });
  EXPECT_EQ(ExeDM()->Settings.SoundFormat, 0x11000000 | 11025);
  EXPECT_EQ(board->document->FindChild("Sound"), nullptr);
}

TEST_F(SettingsDialogTest, OkOpensAndClosesWinTabAsTheTabletBoxSaysAndItsCaptionFollows) {
  TStylusDM* stylus = window->StylusDM.get();
  ASSERT_NE(stylus, nullptr) << "the first paint made the pen-tablet module";
  ExeDM()->Settings.FlagsA = static_cast<uint8_t>(ExeDM()->Settings.FlagsA & ~0x08);
  TabletSettings().preferWinTab = true;
  stylus->SetWinTab(true);
  ASSERT_NE(stylus->wintabContext, 0u);
  EXPECT_EQ(TabletCaption(), "ﾀﾌﾞﾚｯﾄ:WinTab使用");

  // Cleared after the caption was read, since that pass pressed OK too; the list then holds only
  // the calls of the next pass.
  driver.calls.clear();
  WithSettingsDialog([](QWidget& form) { form.findChild<QCheckBox*>("UseTabletCBox")->click(); });
  EXPECT_FALSE(ExeDM()->Settings.PrefersWinTab());
  EXPECT_EQ(stylus->wintabContext, 0u);
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"enable 0", "close"}));
  EXPECT_FALSE(TabletSettings().preferWinTab) << "a module made anew keeps the choice";
  EXPECT_EQ(TabletCaption(), "ﾀﾌﾞﾚｯﾄ:WinTab優先");

  WithSettingsDialog([](QWidget& form) { form.findChild<QCheckBox*>("UseTabletCBox")->click(); });
  EXPECT_NE(stylus->wintabContext, 0u);
  EXPECT_EQ(TabletCaption(), "ﾀﾌﾞﾚｯﾄ:WinTab使用");
}

TEST_F(SettingsDialogTest, OkWhileServingPutsTheNewLinkNameIntoTheServerRecord) {
  auto* net = dynamic_cast<TNetF*>(&NetService());
  ASSERT_NE(net, nullptr);
  net->LinkNameSetting = "old";
  // Filled while the name is still "old", so the final check depends on what OK does.
  net->FillServerRecord();
  struct Serving {
    explicit Serving(TNetF& n) : net(n) { net.State = 4; }
    // Runs at the end of the test body, even after a failed assertion, so the state is 0 before
    // the fixture's teardown.
    ~Serving() { net.State = 0; }
    TNetF& net;
  } serving(*net);
  WithSettingsDialog([](QWidget& form) {
    auto* edit = form.findChild<QLineEdit*>("LinkNameEdit");
    edit->setText(QString::fromUtf8("理科室"));
    // `setText` alone emits `textChanged` but not `textEdited`, which stands for typing.
    Q_EMIT edit->textEdited(edit->text());
  });
  EXPECT_EQ(ExeDM()->Settings.LinkName, "理科室");
  EXPECT_EQ(net->GlobalRecord.LinkName(), "理科室");
}

}  // namespace
}  // namespace quillory::settingsdialog_test
