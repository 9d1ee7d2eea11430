// The "Send" command of button parts against a serving board over loopback: what it refuses, the one
// question per target, and the reply button the page carries.
#include <gtest/gtest.h>

#include <QStackedWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "net/Netdialog.h"
#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "net/tests/Panelstart.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::sendcommand_test {
namespace {

// The current page is the pressed button's control text at the time the page is taken.
class ButtonPageSink final : public NetTransferSink {
 public:
  void InsertReceivedPages(NetSpan document) override {
    inserted.emplace_back(document.begin(), document.end());
  }
  std::optional<int32_t> InsertSentPages(NetSpan document, int32_t) override {
    inserted.emplace_back(document.begin(), document.end());
    return 1;
  }
  bool AgreeToPages(const std::string&) override { return true; }
  bool ReplaceWithReceivedBoard(NetSpan, const std::string&) override { return false; }
  // Builds the page from the button's text at the moment of the call, so a test can tell from the
  // received bytes what the button said while the page was being taken. The sink must have its
  // button set first; the fixture does that for senderSink.
  std::optional<NetBytes> CurrentPageDocument() override {
    return NetBytes(button->text.begin(), button->text.end());
  }
  TObj* button = nullptr;
  std::vector<std::string> inserted;
};

class SendCommandTest : public ::testing::Test {
 protected:
  // Both boards live on the loopback address and are told apart by their ports alone. The sleeper
  // advances the manual clock instead of waiting, so timeouts pass in fake time.
  SendCommandTest() {
    for (TNetF* net : {&sender, &receiver}) {
      net->Socks().SetBroadcastAddress("127.0.0.1");
      net->Socks().SetHostInfo(SockHostInfo{"board", testing::kLoopback});
      net->ReadLocalHostInfo();
      net->WriteShareInfo = false;
      net->Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
    }
    board = TObj::CreateRoot("Board", kindShell);
    button = TObj::CreateChild(*board, "Button", kindControl, -1);
    button->text = "before";
    senderSink.button = button;
    sender.SetTransferSink(&senderSink);
    receiver.SetTransferSink(&receiverSink);
  }

  // One turn polls each board's server, then its session, then its waiting questions, and moves
  // the clock on by 10 ms. Tick(50) therefore covers 500 ms of fake time.
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      for (TNetF* net : {&sender, &receiver}) {
        net->PollServer();
        net->PollSession();
        // As the programs do once the tick has returned to the event loop.
        net->AskWaitingQuestions();
      }
      clock.Advance(10);
    }
  }

  // Makes the board serve and returns the port it shares on. The same free port fills all four
  // entries, so the choice among them does not matter. The share is opened from the panel after
  // two ticks, and SharingPort is read last, once the start button has been pressed.
  int32_t Serve(TNetF& net) {
    const int32_t port = testing::FreePort();
    net.SharingPorts = {port, port, port, port};
    net.ServeAtStart = true;
    net.Start(nullptr, "", true);
    Tick(2);
    testing::StartShareFromPanel(net);
    return net.SharingPort;
  }

  std::string Target(int32_t port) { return "Send,127.0.0.1:" + std::to_string(port); }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  testing::RecordingRun run;
  std::unique_ptr<TObj> board;
  TObj* button = nullptr;
  // Declared ahead of the two boards, as are the clock and the UI host, so these are destroyed
  // after them: a board holds a pointer to its sink, and its sleeper reaches the clock through the
  // fixture.
  ButtonPageSink senderSink, receiverSink;
  TNetF sender;
  TNetF receiver;
};

// The sender serves too, because the reply command must name a port of its own. The received text
// differs from "before", which shows that the button was rewritten for the page and put back
// afterwards.
TEST_F(SendCommandTest, ThePageLeavesWithAButtonThatSendsBackAndTheButtonKeepsItsText) {
  const int32_t port = Serve(receiver);
  const int32_t own = Serve(sender);
  // The answer has to be queued before the command, since the question is asked inside
  // SendCommand.
  ui.answers.push_back(platform::mrYes);
  sender.SendCommand(*button, Target(port));
  // The bound of 100 ticks, one second on the fake clock, turns a transfer that never ends into a
  // failed expectation instead of a hang.
  for (int i = 0; i < 100 && !sender.Transfers.empty(); ++i) Tick();
  EXPECT_EQ(receiverSink.inserted, std::vector<std::string>{"Send,127.0.0.1:" + std::to_string(own)});
  EXPECT_EQ(button->text, "before");
  EXPECT_TRUE(sender.TransferDoneWithoutErrors);
}

// A refusal is not remembered as consent: the second send asks again, and after its yes the third
// goes out unasked. That makes two boxes for three commands, and two inserted pages, as the
// refused one sent nothing.
TEST_F(SendCommandTest, AFirstSendToATargetAsksOnceAndANoSendsNothing) {
  const int32_t port = Serve(receiver);
  sender.SendCommand(*button, Target(port));  // no answer queued: refused
  EXPECT_TRUE(sender.Transfers.empty());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text,
            "127.0.0.1:" + std::to_string(port) + " へ表示中のページを送信してよろしいですか？");
  ui.answers.push_back(platform::mrYes);
  sender.SendCommand(*button, Target(port));
  for (int i = 0; i < 100 && !sender.Transfers.empty(); ++i) Tick();
  sender.SendCommand(*button, Target(port));  // asked already
  for (int i = 0; i < 100 && !sender.Transfers.empty(); ++i) Tick();
  EXPECT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(receiverSink.inserted.size(), 2u);
}

// The sender serves so that its own address is a well-formed target and the first case is refused
// for being itself, not for its form. Ports 0 and 65536 lie just outside the valid range of 1 to
// 65535, and "80;rm" shows that trailing text after the number is refused as well.
TEST_F(SendCommandTest, RefusedCommandsSayWhyStartNoJobAndLeaveTheButtonAlone) {
  const int32_t own = Serve(sender);
  struct Case {
    std::string text;
    std::string message;  // empty: nothing shown
  };
  const std::string bad = "送信をキャンセルします。";
  const std::vector<Case> cases{
      {Target(own), "送信先が自分自身です。\r送信をキャンセルします。"},
      {"Send,", ""},
      {"Send,localhost:5000", "送信先 localhost:5000 はIPアドレス:ポート番号ではありません。\r" + bad},
      {"Send,127.0.0.1", "送信先 127.0.0.1 はIPアドレス:ポート番号ではありません。\r" + bad},
      {"Send,127.0.0.1:0", "送信先 127.0.0.1:0 はIPアドレス:ポート番号ではありません。\r" + bad},
      {"Send,127.0.0.1:65536", "送信先 127.0.0.1:65536 はIPアドレス:ポート番号ではありません。\r" + bad},
      {"Send,127.0.0.1:80;rm", "送信先 127.0.0.1:80;rm はIPアドレス:ポート番号ではありません。\r" + bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared for each case, so that the count below belongs to this command alone.
    ui.boxes.clear();
    sender.SendCommand(*button, c.text);
    EXPECT_TRUE(sender.Transfers.empty());
    EXPECT_EQ(button->text, "before");
    if (c.message.empty()) {
      EXPECT_TRUE(ui.boxes.empty());
    } else {
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, c.message);
    }
  }
}

// There is no tick between the two commands, so the first job is still in Transfers when the
// second arrives. The boxes are cleared in between to leave out the question about the target; the
// one box left is the refusal.
TEST_F(SendCommandTest, ASecondSendWhileAListSendRunsIsRefusedAndStartsNoJob) {
  const int32_t port = Serve(receiver);
  ui.answers.push_back(platform::mrYes);
  sender.SendCommand(*button, Target(port));
  ASSERT_EQ(sender.Transfers.size(), 1u);
  ui.boxes.clear();
  sender.SendCommand(*button, Target(port));
  EXPECT_EQ(sender.Transfers.size(), 1u);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "現在、送信中です。\r送信が終了してから再度送信して下さい。");
}

TEST_F(SendCommandTest, TheProgressShowsUntilTheSendEndsWellAndStaysOpenAfterAnError) {
  const int32_t port = Serve(receiver);
  struct Case {
    int32_t port;
    bool closesItself;
    size_t inserted;
  };
  // The first target is the serving receiver. The second is a free port on which this test starts
  // no board, so that send ends in an error.
  for (const Case& c : {Case{port, true, 1}, Case{testing::FreePort(), false, 0}}) {
    SCOPED_TRACE(c.port);
    receiverSink.inserted.clear();
    std::string panel;
    bool openAfterEnd = false;
    // Plays the user's part inside the modal call. A window whose id is among the recorded boxes
    // is a question and gets a yes; any other id is taken to be the address of the NetDialog
    // itself, so no other kind of window may be shown modally here.
    ui.onShowModal = [&](platform::WindowId id) {
      const bool question =
          std::any_of(ui.boxes.begin(), ui.boxes.end(), [id](const auto& box) { return box.id == id; });
      if (question) return int{platform::mrYes};
      auto* dialog = reinterpret_cast<NetDialog*>(id);
      dialog->show();
      panel = dialog->findChild<QStackedWidget*>()->currentWidget()->objectName().toStdString();
      // Stops when the dialog hides itself, the transfer ends or 1000 ticks have passed. Sync
      // follows each tick, so the dialog has already reacted to the end of a transfer when the
      // condition is tested again.
      for (int i = 0; i < 1000 && dialog->isVisible() && !sender.TransferEnded; ++i) {
        Tick();
        dialog->Sync();
      }
      // Must be read before the hide below, which would make both cases look closed.
      openAfterEnd = dialog->isVisible();
      EXPECT_EQ(dialog->Button("ProgressCloseBtn")->isEnabled(), sender.TransferEnded);
      dialog->hide();
      return int{platform::mrOk};
    };
    sender.SendCommand(*button, Target(c.port));
    // The sender can be finished while the last bytes still wait at the receiver, so both boards
    // are polled a while longer before the inserted pages are counted.
    Tick(50);  // the receiver takes what arrived
    EXPECT_EQ(panel, "ProgressPanel");
    EXPECT_EQ(openAfterEnd, !c.closesItself);
    EXPECT_EQ(receiverSink.inserted.size(), c.inserted);
    EXPECT_TRUE(sender.Transfers.empty()) << "one job, finished";
    EXPECT_TRUE(sender.SendTarget.empty());
    EXPECT_EQ(button->text, "before");
  }
}

// The bare word "Send", without a comma, leads to the panel, while "Send," with an empty target
// shows nothing, as the refusal cases above check. The dialog is identified by its object name and
// title, joined by a space.
TEST_F(SendCommandTest, ACommandWithoutATargetOpensTheSendPanelAndSendsNothing) {
  std::string shown;
  ui.onShowModal = [&](platform::WindowId id) {
    const auto* dialog = reinterpret_cast<NetDialog*>(id);
    shown = dialog->objectName().toStdString() + " " + dialog->windowTitle().toStdString();
    return int{platform::mrCancel};
  };
  sender.SendCommand(*button, "Send");
  EXPECT_EQ(shown, "NetF 送受信");
  EXPECT_TRUE(sender.Transfers.empty());
  EXPECT_EQ(button->text, "before");
}

// The reply text exists only during the modal call, so it is copied there; once SendCommand
// returns, the button has its old text again.
TEST_F(SendCommandTest, WhileTheSendPanelIsOpenThePressedButtonSendsBackToThisBoard) {
  const int32_t own = Serve(sender);
  std::string during;
  ui.onShowModal = [&](platform::WindowId) {
    during = button->text;
    return int{platform::mrCancel};
  };
  sender.SendCommand(*button, "Send");
  EXPECT_EQ(during, "Send,127.0.0.1:" + std::to_string(own));
  EXPECT_EQ(button->text, "before");
}

}  // namespace
}  // namespace quillory::sendcommand_test
