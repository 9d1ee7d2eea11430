// The networking form's window over a real form: what its panels show and what their buttons start.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include "net/Netdialog.h"
#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "net/tests/Netpeer.h"
#include "net/tests/Panelstart.h"
#include "tests/Formlayout.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::netdialog_test {
namespace {

// Drives the form through its window: the tests read the widgets and click the buttons, and Tick
// then polls the form and a second one, joined over loopback, until the started work is done. The
// list is refreshed before a panel is shown, and dialog.Sync brings the widgets up to date after
// the form has changed behind them. Both forms share one clock, which moves only as the tests
// advance it, and one page sink, which counts the pages put in.
class PageOnly final : public NetTransferSink {
 public:
  void InsertReceivedPages(NetSpan) override { ++inserted; }
  // The comma counts the page first and then returns 1, so the result stays 1 however many pages
  // have come in.
  std::optional<int32_t> InsertSentPages(NetSpan, int32_t) override { return ++inserted, 1; }
  bool AgreeToPages(const std::string&) override { return true; }
  bool ReplaceWithReceivedBoard(NetSpan, const std::string&) override { return false; }
  // One byte is document enough: the tests count pages and do not look into them.
  std::optional<NetBytes> CurrentPageDocument() override { return NetBytes{'p'}; }
  int inserted = 0;
};

class NetDialogTest : public ::testing::Test {
 protected:
  NetDialogTest() {
    for (TNetF* net : {&form, &other}) {
      // Broadcasts go to loopback, so a refresh of the list does not reach other machines.
      net->Socks().SetBroadcastAddress("127.0.0.1");
      net->Socks().SetHostInfo(SockHostInfo{"board", testing::kLoopback});
      net->ReadLocalHostInfo();
      net->WriteShareInfo = false;
      // A wait inside the form moves the manual clock on instead of holding up the test.
      net->Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
      net->SetTransferSink(&sink);
      const int32_t port = testing::FreePort();
      // The same port fills all four entries, so whichever of them the form takes, it is the free
      // one just found.
      net->SharingPorts = {port, port, port, port};
    }
  }
  ~NetDialogTest() override { form.EndDiscovery(); }

  // One tick polls both boards on the test's own thread and then adds 10 ms. A loop of 500 ticks
  // therefore covers 5 seconds of the manual clock, and more if a form sleeps.
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      for (TNetF* net : {&form, &other}) {
        net->PollServer();
        net->PollSession();
        // As the programs do once the tick has returned to the event loop.
        net->AskWaitingQuestions();
      }
      clock.Advance(10);
    }
  }

  // findChild gives nullptr when no child has both this name and this type, so a renamed widget
  // shows up as a null pointer in the test.
  template <class W>
  W* Child(const char* name) {
    return dialog.findChild<W*>(name);
  }

  // The order of these members matters: they are destroyed from the bottom up, so the dialog goes
  // before the form it was made for, and both forms go before the clock and the sink they were
  // given.
  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  testing::RecordingRun run;
  PageOnly sink;
  TNetF form;
  TNetF other;
  NetDialog dialog{form};
};

TEST_F(NetDialogTest, TheSharingPanelShowsThisBoardAndItsStartButtonStartsTheShare) {
  form.LinkNameSetting = "room";
  form.RefreshServerList();
  dialog.ShowPanel(NetDialog::LinkSelectPanel);
  auto* grid = Child<QTableWidget>("ServerInfoGrid");
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->item(0, 0)->text().toStdString(), "停止中");
  EXPECT_EQ(grid->item(0, 1)->text().toStdString(), "room");
  EXPECT_EQ(dialog.Button("StartBtn")->text().toStdString(), "共有開始");
  EXPECT_FALSE(dialog.Button("StopBtn")->isEnabled());
  EXPECT_FALSE(dialog.Button("Send1PageBtn")->isEnabled());
  dialog.Button("StartBtn")->click();
  form.EndDiscovery();  // the form closes
  // Serving begins only some ticks after the click, so the test polls for it, with a bound that
  // makes a share that never starts fail instead of hanging.
  for (int i = 0; i < 500 && !form.IsServing(); ++i) Tick();
  EXPECT_TRUE(form.IsServing());
}

TEST_F(NetDialogTest, TheSendPanelListsNamedBoardsAndItsSendShowsProgressUntilTheSummary) {
  // The other board serves and is found by discovery, beside one that hides its name.
  other.ServeAtStart = true;
  other.LinkNameSetting = "hall";
  other.Start(nullptr, "", true);
  for (int i = 0; i < 500 && !other.IsServing(); ++i) Tick();
  ASSERT_TRUE(other.IsServing());
  form.RefreshServerList();
  NetServerRecord record;
  FillServerRecord(record, {"127.0.0.1", "other", "hall", true});
  // The record carries the port on which the other board really serves, since the send below has
  // to connect to it.
  record.SetInt(serverrecord::kPort, other.SharingPort);
  form.TakeDiscoveryAnswer(NetSpan(record.bytes.data(), record.bytes.size()),
                           {testing::kLoopback, other.SharingPort});
  // This record differs in its last field, false, which keeps the board out of the send list;
  // nothing is sent to it.
  FillServerRecord(record, {"127.0.0.1", "hidden", "secret", false});
  form.TakeDiscoveryAnswer(NetSpan(record.bytes.data(), record.bytes.size()), {testing::kLoopback, 9});
  dialog.ShowPanel(NetDialog::SendToUDPPanel);
  auto* list = Child<QListWidget>("SendListView");
  // Two boards have answered and one row is expected. The assertion also guards item(0), which is
  // null in an empty list.
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text().toStdString(), "hall");
  EXPECT_FALSE(dialog.Button("Send1PageToAllBtn")->isEnabled());
  list->item(0)->setSelected(true);
  // The button is checked after Sync, which lets it follow the new selection.
  dialog.Sync();
  ASSERT_TRUE(dialog.Button("Send1PageToAllBtn")->isEnabled());
  dialog.Button("Send1PageToAllBtn")->click();
  ASSERT_EQ(form.Transfers.size(), 1u);
  // A transfer leaves the list when it is finished. The texts below expect 0 seconds, which holds
  // because the send needs few ticks of 10 ms each.
  for (int i = 0; i < 200 && !form.Transfers.empty(); ++i) Tick();
  dialog.Sync();
  // Both boards use this sink, so 1 means a single insertion on the two sides together.
  EXPECT_EQ(sink.inserted, 1);
  EXPECT_EQ(Child<QLabel>("ProgressLabel")->text().toStdString(), "送信終了 正常 1台 エラー 0台");
  EXPECT_EQ(Child<QPlainTextEdit>("ProgressMemo")->toPlainText().toStdString(),
            "1 / 1 台目送信終了 経過時間 0秒\n送信終了 正常 1台 エラー 0台 経過時間 0秒");
  EXPECT_EQ(dialog.windowTitle().toStdString(), "送信終了 経過時間 0秒");
  EXPECT_TRUE(dialog.Button("ProgressCloseBtn")->isEnabled());
  EXPECT_FALSE(dialog.Button("ProgressQuitBtn")->isEnabled());
}

// Each panel can be read as the window shows it: the sharing panel with this board listed, the send panel
// with a board to send to in either list form, and the progress panel of a send.
TEST_F(NetDialogTest, EveryPanelCanBeRead) {
  form.LinkNameSetting = "room";
  form.RefreshServerList();
  NetServerRecord record;
  FillServerRecord(record, {"127.0.0.1", "other", "hall", true});
  form.TakeDiscoveryAnswer(NetSpan(record.bytes.data(), record.bytes.size()), {testing::kLoopback, 9});
  const struct {
    const char* panel;
    NetDialog::Panel shown;
    bool details;
  } cases[] = {{"sharing", NetDialog::LinkSelectPanel, false},
               {"send", NetDialog::SendToUDPPanel, false},
               {"send with details", NetDialog::SendToUDPPanel, true},
               {"progress", NetDialog::ProgressPanel, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel);
    // The options are set before ShowPanel, so the panel is laid out in the list form this case
    // asks for.
    form.SendPanelOptions = c.details ? TNetF::kShowSendDetails : 0;
    dialog.show();
    dialog.ShowPanel(c.shown);
    // The layout is judged once the window is really on the screen, when its widgets have their
    // final sizes.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Comparing with an empty list makes a failure print the faults themselves.
    EXPECT_EQ(testing::LayoutFaults(dialog), std::vector<std::string>{});
    dialog.hide();
  }
}

// While the share is full, the sharing panel says so under the list, naming the board turned away, and
// the words fit the panel; once there is room the line goes.
TEST_F(NetDialogTest, AFullShareIsSaidUnderTheListUntilThereIsRoom) {
  // With a limit of 1 the first board to join fills the share and the second one is turned away.
  form.SetJoinedBoardsLimit(1);
  form.ServeAtStart = true;
  form.Start(nullptr, "", true);
  Tick(2);
  testing::StartShareFromPanel(form);
  for (int i = 0; i < 500 && !form.IsServing(); ++i) Tick();
  ASSERT_TRUE(form.IsServing());
  // The two peers come from different loopback addresses, so the text can show which of them was
  // refused.
  testing::FramePeer joined = testing::FramePeer::Connect(form.SharingPort, "127.0.0.2");
  joined.Send(*WriteTextFrame("?HostName.joined"));
  // These ticks let the first board join before the second connects; otherwise it would not be
  // settled which one gets the place.
  Tick(3);
  testing::FramePeer away = testing::FramePeer::Connect(form.SharingPort, "127.0.0.3");
  away.Send(*WriteTextFrame("?HostName.away"));
  Tick(3);
  form.RefreshServerList();
  dialog.show();
  dialog.ShowPanel(NetDialog::LinkSelectPanel);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* full = Child<QLabel>("ShareFullLabel");
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->isVisible());
  EXPECT_EQ(full->text().toStdString(), form.ShareFullText());
  EXPECT_NE(full->text().toStdString().find("127.0.0.3"), std::string::npos);
  EXPECT_EQ(testing::LayoutFaults(dialog), std::vector<std::string>{});
  joined.Close();
  // The form learns of the closed connection by polling, and the label follows at the Sync after
  // that.
  Tick(3);
  dialog.Sync();
  EXPECT_FALSE(full->isVisible());
  dialog.hide();
}

}  // namespace
}  // namespace quillory::netdialog_test
