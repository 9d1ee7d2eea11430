// Where the networking form's window opens and moves as its panels change, and the captions its
// link-name box gives the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include "core/Clock.h"
#include "net/Netdialog.h"
#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "platform/qt/Qtuihost.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::netdialogplace_test {
namespace {

// Checks the placing arithmetic on plain rectangles first, then the real window on the screen Qt
// offers, by moving it, changing panels and comparing its frame with the work area. The remaining
// tests feed the form discovery answers, focus events and typed names, and compare the window's
// title, rows and boxes with the form's fields. Where a modal window is opened, the hook in the
// recording host notes its frame or title and answers with cancel. Loops reuse one form, so a case
// that refreshes the list ends discovery before the next case begins.
constexpr const char* kEnterCaption =
    "ネットワーク接続 接続名にIPアドレス:ポート番号を指定して直接接続も可能です。";
constexpr const char* kExitCaption =
    "ネットワーク接続 同じアクセスポイント(同じIPグループ)に接続中のボードの共有が出来ます。";

// `centre` is where the middle of the frame is wanted, while `expected` is the top left corner
// that comes out once the frame is kept inside `work`.
struct PlaceCase {
  const char* what;
  QRect work;
  QSize size;
  QPoint centre;
  QPoint expected;
};

// Half the size is taken from the centre and the result is held inside the work area. For 600 by
// 400 around (1900, 1030) that gives (1600, 830), pushed back to 1920 - 600 = 1320 and 1040 - 400
// = 640. When the frame is larger than the area, the left and top edges win: 800 wide on 640
// starts at 0, not at -160.
TEST(NetDialogPlaceTest, TheFrameIsCentredAndKeptInsideTheWorkArea) {
  const QRect large(0, 0, 1920, 1040), small(0, 0, 640, 480);
  const PlaceCase cases[] = {
      {"centred on a large screen", large, {600, 400}, {960, 520}, {660, 320}},
      {"pushed back from the right and bottom edges", large, {600, 400}, {1900, 1030}, {1320, 640}},
      {"pushed back from the left and top edges", large, {600, 400}, {10, 10}, {0, 0}},
      {"larger than a small screen: its top left stays on it", small, {800, 600}, {320, 240}, {0, 0}},
      {"wider than a small screen, centred down", small, {800, 300}, {320, 240}, {0, 90}},
      {"below a task bar at the top", {0, 40, 1280, 984}, {400, 300}, {640, 0}, {440, 40}},
      {"on a second screen to the right", {1920, 0, 1280, 1024}, {400, 300}, {1900, 500}, {1920, 350}},
  };
  for (const PlaceCase& c : cases)
    EXPECT_EQ(NetDialog::PlacedFrame(c.size, c.centre, c.work), c.expected) << c.what;
}

// The window here is a real Qt one, so positions are compared with the screen it is on and not
// with fixed numbers. The dialog is declared after the form and so is destroyed before it.
class NetDialogWindowTest : public ::testing::Test {
 protected:
  NetDialogWindowTest() {
    // Discovery stays on this machine.
    form.Socks().SetBroadcastAddress("127.0.0.1");
    form.Socks().SetHostInfo(SockHostInfo{"board", testing::kLoopback});
    form.ReadLocalHostInfo();
    form.WriteShareInfo = false;
    const int32_t port = testing::FreePort();
    // All four entries hold the same free port, so the choice among them makes no difference.
    form.SharingPorts = {port, port, port, port};
  }
  ~NetDialogWindowTest() override { form.EndDiscovery(); }

  // The available geometry leaves out task bars and the like. It is read again at each call,
  // because a move can take the window to another screen.
  QRect Work() const { return dialog.screen()->availableGeometry(); }
  QRect Frame() const { return dialog.frameGeometry(); }
  // Centres are whole pixels, so halving an odd width or height can shift one by a pixel. One
  // pixel off in both directions adds up to 2 and still passes.
  static bool Near(QPoint a, QPoint b) { return (a - b).manhattanLength() <= 2; }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  testing::RecordingRun run;
  TNetF form;
  NetDialog dialog{form};
};

TEST_F(NetDialogWindowTest, TheSendPanelOpensInTheScreensMiddleAndLaterPanelsKeepTheCentreOnScreen) {
  form.RefreshServerList();
  dialog.ShowPanel(NetDialog::LinkSelectPanel);
  // The window is centred while it shows the sharing panel; the send panel has a size of its own
  // and must still end up in the middle.
  dialog.CentreOnScreen();
  dialog.ShowPanel(NetDialog::SendToUDPPanel);
  EXPECT_TRUE(Near(Frame().center(), Work().center()));
  EXPECT_TRUE(Work().contains(Frame()));

  // Moved by the user so that it still fits, the window keeps its centre when the progress shows.
  const QPoint centre = Work().center() + QPoint(40, -30);
  // move() takes the top left corner of the frame, so the wanted centre is turned into a corner
  // first.
  dialog.move(NetDialog::PlacedFrame(Frame().size(), centre, Work()));
  dialog.ShowPanel(NetDialog::ProgressPanel);
  EXPECT_TRUE(Near(Frame().center(), centre));
  EXPECT_TRUE(Work().contains(Frame()));

  // Moved partly off the screen, the next panel comes back onto it.
  dialog.move(Work().right() - 20, Work().bottom() - 20);
  // This panel change comes from the window's own button, the next one from ShowPanel; both must
  // bring the window back.
  dialog.Button("SendBtn")->click();
  EXPECT_TRUE(Work().contains(Frame()));
  // Half the window now lies beyond the left edge and 50 pixels of it above the top, the corner
  // opposite to the one tried before.
  dialog.move(Work().left() - Frame().width() / 2, Work().top() - 50);
  dialog.ShowPanel(NetDialog::SendToUDPPanel);
  EXPECT_TRUE(Work().contains(Frame()));
  form.EndDiscovery();
}

TEST_F(NetDialogWindowTest, OpeningTheSendPanelCentresTheWindowWhereverItWasLeft) {
  QRect shown;
  // The frame is noted while the form is showing the window, and is taken from the window the host
  // was handed, not from the fixture's dialog.
  ui.onShowModal = [&](platform::WindowId window) {
    shown = platform::WidgetOf(window)->frameGeometry();
    // Answering with cancel ends the modal call, so OpenSendPanel returns to the test.
    return int{platform::mrCancel};
  };
  form.OpenSendPanel();
  // A null rectangle here would mean that the hook never ran and no window was shown.
  ASSERT_FALSE(shown.isNull());
  EXPECT_TRUE(Near(shown.center(), Work().center()));
  EXPECT_TRUE(Work().contains(shown));
}

// The window fits the panel it shows: space kept from a panel shown before would move the controls.
TEST_F(NetDialogWindowTest, EachPanelOpensAtItsOwnSizeWhicheverPanelWasShownBefore) {
  const struct {
    NetDialog::Panel panel;
    const char* name;
  } panels[] = {{NetDialog::LinkSelectPanel, "LinkSelectPanel"},
                {NetDialog::SendToUDPPanel, "SendToUDPPanel"},
                {NetDialog::ProgressPanel, "ProgressPanel"}};
  form.RefreshServerList();
  // The two loops cover all nine pairs, a panel following itself included.
  for (const auto& before : panels) {
    for (const auto& shown : panels) {
      dialog.ShowPanel(before.panel);
      dialog.show();
      // The earlier panel is really shown and its events are handled, so that its size takes
      // effect before the change; without this, space left over from it might go unnoticed.
      QApplication::processEvents();
      dialog.hide();
      dialog.ShowPanel(shown.panel);
      // The expected size is the panel's own hint plus the dialog's margins on both sides: a hint
      // of 300 by 200 with margins of 9 would give 318 by 218.
      const QSize own =
          dialog.findChild<QWidget*>(shown.name)->sizeHint().grownBy(dialog.layout()->contentsMargins());
      EXPECT_EQ(dialog.size(), own) << shown.name << " after " << before.name << ": " << dialog.height()
                                    << " pixels high, not " << own.height();
    }
  }
  form.EndDiscovery();
}

// One focus event sent to the link name box, with the title and the state of the countdown
// expected after it.
struct FocusCase {
  const char* what;
  QEvent::Type type;
  Qt::FocusReason reason;
  const char* caption;  // nullptr: the countdown's caption stays
  bool countdown;
};

// Entering the box by mouse or tab stops the countdown and leaving it does not. Focus that moves
// because of the window or a popup changes neither the caption nor the countdown, though the event
// types are the same: only the reason tells them apart.
TEST_F(NetDialogWindowTest, TheLinkNameBoxsFocusSetsTheCaptionButTheWindowComingAndGoingDoesNot) {
  const FocusCase cases[] = {
      {"clicked into", QEvent::FocusIn, Qt::MouseFocusReason, kEnterCaption, false},
      {"tabbed into", QEvent::FocusIn, Qt::TabFocusReason, kEnterCaption, false},
      {"left by tab", QEvent::FocusOut, Qt::TabFocusReason, kExitCaption, true},
      {"left by a click elsewhere", QEvent::FocusOut, Qt::MouseFocusReason, kExitCaption, true},
      {"the window activated", QEvent::FocusIn, Qt::ActiveWindowFocusReason, nullptr, true},
      {"the window deactivated", QEvent::FocusOut, Qt::ActiveWindowFocusReason, nullptr, true},
      {"a popup opened", QEvent::FocusOut, Qt::PopupFocusReason, nullptr, true},
  };
  auto* box = dialog.findChild<QLineEdit*>("LinkNameEdit");
  ASSERT_NE(box, nullptr);
  for (const FocusCase& c : cases) {
    form.RefreshServerList();
    form.AutoStart = true;
    form.AutoStartTime = TickCount();
    form.GetServerDataTimer100Timer();  // the countdown's caption
    // Kept for the cases without a caption of their own, whose title must still be this one after
    // the event.
    const std::string countdown = form.Caption;
    dialog.ShowPanel(NetDialog::LinkSelectPanel);
    QFocusEvent event(c.type, c.reason);
    // Sent straight to the box, the event arrives at once with the chosen reason, whatever the
    // window system does with the real focus.
    QApplication::sendEvent(box, &event);
    EXPECT_EQ(dialog.windowTitle().toStdString(), c.caption ? c.caption : countdown) << c.what;
    EXPECT_EQ(form.AutoStart, c.countdown) << c.what;
    form.EndDiscovery();
  }
}

TEST_F(NetDialogWindowTest, ShowingTheSharingPanelDoesNotEnterTheLinkNameBoxNorStopTheCountdown) {
  form.RefreshServerList();
  form.AutoStart = true;
  form.AutoStartTime = TickCount();
  dialog.ShowPanel(NetDialog::LinkSelectPanel);
  dialog.show();
  QApplication::processEvents();
  EXPECT_TRUE(form.AutoStart);
  // Qt may give the first focus of a shown window to one of its children. Were that this box, the
  // countdown would stop without the user having touched anything.
  EXPECT_NE(dialog.focusWidget(), dialog.findChild<QLineEdit*>("LinkNameEdit"));
  dialog.hide();
  form.EndDiscovery();
}

TEST_F(NetDialogWindowTest, TheSharingDialogOpensWithItsOwnCaptionAfterTheBoxWasLeft) {
  // Leaving the box sets the exit caption, which must not remain as the title when the dialog is
  // opened afterwards.
  form.LinkNameEditExit();
  std::string title;
  ui.onShowModal = [&](platform::WindowId window) {
    title = platform::WidgetOf(window)->windowTitle().toStdString();
    return int{platform::mrCancel};
  };
  form.ShowSharingDialog();
  EXPECT_EQ(title, "ネットワーク接続");
}

struct ListNameCase {
  const char* what;
  bool listedSetting;  // this board's setting
  int32_t row;         // 1: this board; 2: a board found listing its name; 3: one hiding it
  bool enabled;
  bool checked;
};

// In the two cases of other boards the form's own setting is the opposite of the expected check
// mark, so a box that went on showing this board's setting would fail. The box is enabled on this
// board's row alone.
TEST_F(NetDialogWindowTest, TheListNameBoxIsThisBoardsSettingOnItsRowAndShowsOtherBoardsOnTheirs) {
  const ListNameCase cases[] = {
      {"this board, listed", true, 1, true, true},
      {"this board, not listed", false, 1, true, false},
      {"a board listing its name", false, 2, false, true},
      {"a board hiding its name", true, 3, false, false},
  };
  auto* box = dialog.findChild<QCheckBox*>("DispLinkNameCBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text().toStdString(), "接続名を一覧に表示");
  for (const ListNameCase& c : cases) {
    form.ListLinkName = c.listedSetting;
    form.RefreshServerList();
    // The listed board is put in first and becomes row 2, the hiding one row 3. They share an
    // address and differ in their ports, 9 and 10.
    for (const bool listed : {true, false}) {
      NetServerRecord record;
      FillServerRecord(record, {"127.0.0.1", "other", listed ? "hall" : "secret", listed});
      record.SetInt(serverrecord::kPort, listed ? 9 : 10);
      form.TakeDiscoveryAnswer(NetSpan(record.bytes.data(), record.bytes.size()),
                               {testing::kLoopback, listed ? 9 : 10});
    }
    dialog.ShowPanel(NetDialog::LinkSelectPanel);
    form.ServerInfoGridClick(c.row);
    dialog.Sync();
    EXPECT_EQ(box->isEnabled(), c.enabled) << c.what;
    EXPECT_EQ(box->isChecked(), c.checked) << c.what;
    form.EndDiscovery();
  }
}

// `selectedRow` counts as the form does, from 1: row 1 is this board, row 2 the board named hall.
struct BoxNameCase {
  const char* what;
  bool typed;  // by the user's keys, else put in by the panel
  int32_t selectedRow;
  bool countdown;
};

// The same text reaches the box in two ways. Put in by the program it selects the row of hall and
// the countdown runs on; typed, it stops the countdown and leaves the selection on this board.
TEST_F(NetDialogWindowTest, ANameReachingTheBoxDuringTheCountdownSelectsThatBoardsRow) {
  const BoxNameCase cases[] = {
      {"put in by the panel", false, 2, true},
      {"typed: the countdown stops and the row stays", true, 1, false},
  };
  auto* edit = dialog.findChild<QLineEdit*>("LinkNameEdit");
  auto* grid = dialog.findChild<QTableWidget*>("ServerInfoGrid");
  for (const BoxNameCase& c : cases) {
    SCOPED_TRACE(c.what);
    form.LinkNameSetting = "room";
    form.RefreshServerList();
    NetServerRecord record;
    FillServerRecord(record, {"127.0.0.1", "other", "hall", true});
    record.SetInt(serverrecord::kPort, 9);
    form.TakeDiscoveryAnswer(NetSpan(record.bytes.data(), record.bytes.size()), {testing::kLoopback, 9});
    form.AutoStart = true;
    form.AutoStartTime = TickCount();
    dialog.ShowPanel(NetDialog::LinkSelectPanel);
    edit->clear();
    // Qt tells the two apart: setText and clear emit textChanged only, while key clicks emit
    // textEdited as well.
    if (c.typed)
      QTest::keyClicks(edit, "hall");
    else
      edit->setText("hall");
    EXPECT_EQ(form.LinkNameBox, "hall");
    EXPECT_EQ(form.SelectedRow, c.selectedRow);
    // The grid counts its rows from 0 and the form from 1, so the form's row 2 is the grid's row
    // 1.
    EXPECT_EQ(grid->currentRow(), c.selectedRow - 1);
    EXPECT_EQ(form.AutoStart, c.countdown);
    form.EndDiscovery();
  }
}

TEST_F(NetDialogWindowTest, StartingWithTheListNameBoxClearedHidesTheNameFromNowOn) {
  form.ListLinkName = true;
  form.LinkNameSetting = "room";
  form.RefreshServerList();
  dialog.ShowPanel(NetDialog::LinkSelectPanel);
  auto* box = dialog.findChild<QCheckBox*>("DispLinkNameCBox");
  ASSERT_TRUE(box->isChecked());
  // The box starts out checked, as asserted above, so one click clears it.
  box->click();
  dialog.Button("StartBtn")->click();
  // Starting must carry the cleared box into both places: the record of this board and the setting
  // that later lists are made from.
  EXPECT_EQ(form.GlobalRecord.bytes[serverrecord::kMode], 'H');
  EXPECT_FALSE(form.ListLinkName);
}

}  // namespace
}  // namespace quillory::netdialogplace_test
