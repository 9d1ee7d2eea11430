// The send panel over a real form and window: the list's captions, drag-checking, which buttons are
// enabled, the check boxes kept in the settings, the reply button, mail, and the page number button.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QTest>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "journal/Services.h"
#include "net/Netdialog.h"
#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "tables/Tableobj.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::sendpanel_test {
namespace {

class PanelPageSink final : public NetTransferSink {
 public:
  void InsertReceivedPages(NetSpan) override { ++inserted; }
  std::optional<int32_t> InsertSentPages(NetSpan, int32_t) override { return ++inserted, 1; }
  bool AgreeToPages(const std::string&) override { return true; }
  bool ReplaceWithReceivedBoard(NetSpan, const std::string&) override { return false; }
  // A one-byte page is enough: these tests look at the jobs, questions and buttons, not at what a
  // page holds.
  std::optional<NetBytes> CurrentPageDocument() override { return NetBytes{'p'}; }
  int inserted = 0;
};

struct FoundBoard {
  std::string host, link;
  bool listed = true;
};

// The dialog under test works on the board called form. Discovery answers are handed to form
// directly, so the listed boards need not exist. The page is the tree under board, which the
// recording shell gives out as the document root.
class SendPanelTest : public ::testing::Test {
 protected:
  SendPanelTest() {
    for (TNetF* net : {&form, &other}) {
      net->Socks().SetBroadcastAddress("127.0.0.1");
      net->Socks().SetHostInfo(SockHostInfo{"board", testing::kLoopback});
      net->ReadLocalHostInfo();
      net->WriteShareInfo = false;
      net->Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
      net->SetTransferSink(&sink);
      // Each board gets a port of its own, as both share the loopback address. It fills all four
      // entries, so whichever is picked is the same.
      const int32_t port = testing::FreePort();
      net->SharingPorts = {port, port, port, port};
    }
    board = TObj::CreateRoot("Board", kindShell);
    // The reply button is centred on this width, which the test of its position relies on: half of
    // 800 is 400.
    board->width = 800;
    board->height = 600;
    // A plain pointer to the tree that board owns. A test that replaces board must set it again.
    services.shell.documentRoot = board.get();
  }
  // ShowSendPanel starts discovery through RefreshServerList; it is ended here, while the members
  // are still alive.
  ~SendPanelTest() override { form.EndDiscovery(); }
  static void SetUpTestSuite() { RegisterTableKind(); }

  // Polls both boards in turn and then advances the clock by 10 ms, so 100 ticks make one second
  // of fake time.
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

  // Ticks until the board serves, for at most 500 ticks or five seconds of fake time. The ASSERT
  // leaves this helper alone, not the calling test, which goes on after a failure here.
  void Serve(TNetF& net) {
    net.ServeAtStart = true;
    net.Start(nullptr, "", true);
    for (int i = 0; i < 500 && !net.IsServing(); ++i) Tick();
    ASSERT_TRUE(net.IsServing());
  }

  // The boards answer discovery, each from its own port; the send panel shows and lists them.
  void ShowSendPanel(const std::vector<FoundBoard>& found) {
    form.RefreshServerList();
    int32_t port = 7000;
    for (const FoundBoard& f : found) {
      NetServerRecord record;
      FillServerRecord(record, {"127.0.0.1", f.host, f.link, f.listed});
      // The number is raised before use, so the first board has port 7001. Unlisted boards use up
      // a number as well: a hidden board in second place would leave the third with 7003.
      record.SetInt(serverrecord::kPort, ++port);
      form.TakeDiscoveryAnswer(NetSpan(record.bytes.data(), record.bytes.size()), {testing::kLoopback, port});
    }
    dialog.resize(800, 600);
    dialog.show();
    dialog.ShowPanel(NetDialog::SendToUDPPanel);
    // Lays the items out at once, because At takes its mouse positions from their rectangles.
    List()->doItemsLayout();
  }

  QListWidget* List() { return dialog.findChild<QListWidget*>("SendListView"); }
  QCheckBox* Box(const char* name) { return dialog.findChild<QCheckBox*>(name); }
  // The point is in viewport coordinates, so mouse events must go to the list's viewport and not
  // to the list itself.
  QPoint At(int row) { return List()->visualItemRect(List()->item(row)).center(); }

  // Reads the choice from the selection and checks on the way that each item's check mark agrees
  // with it. A mismatch is reported but does not stop the test.
  std::vector<bool> Chosen() {
    std::vector<bool> chosen;
    for (int i = 0; i < List()->count(); ++i) {
      chosen.push_back(List()->item(i)->isSelected());
      EXPECT_EQ(List()->item(i)->checkState(), chosen.back() ? Qt::Checked : Qt::Unchecked) << i;
    }
    return chosen;
  }

  // Goes by kind and by the start of the name, not by the control text, so a table named "Old"
  // whose text is a send command is not counted.
  std::vector<TObj*> ReplyButtons() {
    std::vector<TObj*> found;
    for (const auto& child : board->children)
      if (child->kind == kindTable && child->name.starts_with("Send")) found.push_back(child.get());
    return found;
  }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  testing::RecordingServices services;
  // Whether a table is a push button is the tables' own answer.
  platform::ScopedService<TablesSlot, TablesServices> tables{&TableServices()};
  std::unique_ptr<TObj> board;
  PanelPageSink sink;
  TNetF form;
  TNetF other;
  // Comes last because it is built on form and must be destroyed before it. The services above it
  // likewise outlive both.
  NetDialog dialog{form};
};

TEST_F(SendPanelTest, CaptionsNameTheBoardOrAddItsHostAndAddressWhenTheBoxIsChecked) {
  struct Case {
    FoundBoard board;
    std::string plain, detailed;
  };
  const std::vector<Case> cases{
      {{"pc1", "hall"}, "hall", "hall pc1 127.0.0.1:7001"},
      {{"pc2", ""}, "pc2", "pc2 127.0.0.1:7002"},
      {{"", ""}, "127.0.0.1", "127.0.0.1:7003"},
      {{"pc4", "secret", false}, "", ""},  // hides its name: not listed
  };
  std::vector<FoundBoard> found;
  for (const Case& c : cases) found.push_back(c.board);
  ShowSendPanel(found);
  ASSERT_EQ(List()->count(), 3);
  for (const bool details : {false, true, false}) {
    // Clicks only when the state differs, so the test does not depend on how the box starts.
    if (Box("DispHostNameAndIPAddrCBox")->isChecked() != details) Box("DispHostNameAndIPAddrCBox")->click();
    for (int i = 0; i < 3; ++i) {
      const Case& c = cases[static_cast<size_t>(i)];
      EXPECT_EQ(List()->item(i)->text().toStdString(), details ? c.detailed : c.plain) << i;
    }
  }
}

// The drags build on one another; each expected row includes what earlier drags left. The last one
// starts from only d checked: pressing c checks it, d stays checked, and b is checked on the way,
// giving b, c and d.
TEST_F(SendPanelTest, DraggingFromAnItemGivesEveryItemPassedThatItemsNewState) {
  ShowSendPanel({{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}});
  ASSERT_EQ(List()->count(), 4);
  QWidget* view = List()->viewport();
  struct Drag {
    std::vector<int> path;  // pressed first, released on the last
    std::vector<bool> after;
  };
  const std::vector<Drag> drags{
      {{0, 1, 2}, {true, true, true, false}},
      {{1, 2, 3, 2, 1, 0}, {false, false, false, false}},  // back over the pressed item: it stays
      {{3}, {false, false, false, true}},
      {{2, 3, 1}, {false, true, true, true}},  // the pressed item was unchecked: all passed are checked
  };
  for (const Drag& d : drags) {
    QTest::mousePress(view, Qt::LeftButton, {}, At(d.path.front()));
    // Starts at the second entry, since the press has already dealt with the first.
    for (size_t i = 1; i < d.path.size(); ++i) QTest::mouseMove(view, At(d.path[i]));
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(d.path.back()));
    EXPECT_EQ(Chosen(), d.after) << d.path.front();
  }
  // After the release, moving does not check anything.
  QTest::mouseMove(view, At(0));
  EXPECT_EQ(Chosen(), (std::vector<bool>{false, true, true, true}));
}

// The four cases cover both conditions in each combination. The three sending buttons need either
// one, as the reply button can be added without a target; fetching needs a board to fetch from, so
// the box alone does not enable it.
TEST_F(SendPanelTest, SendButtonsNeedAChosenBoardOrTheReplyButtonBoxFetchingAChosenBoard) {
  ShowSendPanel({{"a", "A"}, {"b", "B"}});
  struct Case {
    bool chooseSecond, replyBox;
    bool send, fetch;
  };
  for (const Case& c : {Case{false, false, false, false}, Case{false, true, true, false},
                        Case{true, false, true, true}, Case{true, true, true, true}}) {
    SCOPED_TRACE(std::to_string(c.chooseSecond) + std::to_string(c.replyBox));
    // Undoes the choice of the case before, so each case depends on its own values.
    dialog.Button("DeselectAllBtn")->click();
    if (c.chooseSecond) QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, At(1));
    if (Box("AutoSetSendBtnCBox")->isChecked() != c.replyBox) Box("AutoSetSendBtnCBox")->click();
    for (const char* name : {"Send1PageToAllBtn", "RplaseAllPageToAllBtn", "SendConnetReqBtn"})
      EXPECT_EQ(dialog.Button(name)->isEnabled(), c.send) << name;
    EXPECT_EQ(dialog.Button("Recive1PageFromAllBtn")->isEnabled(), c.fetch);
  }
  dialog.Button("SelectAllBtn")->click();
  EXPECT_EQ(Chosen(), (std::vector<bool>{true, true}));
}

// Bit 0x100 belongs to the details box and 0x200 to the reply button box. Clicking both flips both
// bits, so the value written on hiding is the stored one XOR 0x300: 0x100 becomes 0x200, and 0
// becomes 0x300.
TEST_F(SendPanelTest, TheCheckBoxesShowTheStoredOptionBitsAndWriteTheirStatesBackOnHiding) {
  form.RefreshServerList();
  for (const int32_t stored : {0, 0x100, 0x200, 0x300}) {
    SCOPED_TRACE(stored);
    // Has to be set before the panel is shown, because the boxes are expected to take their states
    // from it then.
    form.SendPanelOptions = stored;
    dialog.show();
    dialog.ShowPanel(NetDialog::SendToUDPPanel);
    EXPECT_EQ(Box("DispHostNameAndIPAddrCBox")->isChecked(), (stored & 0x100) != 0);
    EXPECT_EQ(Box("AutoSetSendBtnCBox")->isChecked(), (stored & 0x200) != 0);
    Box("DispHostNameAndIPAddrCBox")->click();
    Box("AutoSetSendBtnCBox")->click();
    dialog.hide();
    EXPECT_EQ(form.SendPanelOptions, stored ^ 0x300);
  }
}

// The checked box is what enables the send button with no board chosen. On the second press the
// page already has its reply button, so the message appears again but the count stays at one, and
// neither press starts a job.
TEST_F(SendPanelTest, WithoutAChosenBoardSendingOnlyAddsTheReplyButtonOnce) {
  ShowSendPanel({{"a", "A"}});
  Box("AutoSetSendBtnCBox")->click();
  ASSERT_TRUE(Box("AutoSetSendBtnCBox")->isChecked());
  for (int press = 0; press < 2; ++press) {
    ui.boxes.clear();
    dialog.Button("Send1PageToAllBtn")->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "送信先が指定されていません。送信ボタンの追加のみ行います。");
    EXPECT_EQ(ReplyButtons().size(), 1u) << "a second press adds no second button";
    EXPECT_TRUE(form.Transfers.empty());
  }
}

// One chosen board serves all four buttons. A press must start exactly one job in the expected
// state, and the desktop is captured for the three that send pages out but not for the fetch.
TEST_F(SendPanelTest, PagesThatLeaveTakeTheirSeeThroughBackgroundFirstAndFetchesDoNot) {
  ShowSendPanel({{"a", "A"}});
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, At(0));
  struct Case {
    const char* button;
    bool captures;
    uint8_t state;
    std::string question;  // empty: none
  };
  const std::vector<Case> cases{
      {"Send1PageToAllBtn", true, 31, ""},
      {"RplaseAllPageToAllBtn", true, 31, "送信先のページを全て削除して置き換えてよろしいですか？\r"},
      {"SendConnetReqBtn", true, 17, "接続先のページを全て削除して置き換えてよろしいですか？\r"},
      {"Recive1PageFromAllBtn", false, 36, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Drops the job of the previous case, so that it is neither counted nor still running when the
    // next button is pressed.
    form.Transfers.clear();
    services.log.Clear();
    ui.boxes.clear();
    ui.answers.push_back(platform::mrYes);  // the two that replace pages ask
    dialog.ShowPanel(NetDialog::SendToUDPPanel);
    dialog.Button(c.button)->click();
    // Two of the four buttons ask nothing and leave the queued yes behind; it must not answer a
    // question in a later case.
    ui.answers.clear();
    ASSERT_EQ(form.Transfers.size(), 1u);
    EXPECT_EQ(form.Transfers[0]->State, c.state);
    ASSERT_EQ(ui.boxes.size(), c.question.empty() ? 0u : 1u);
    if (!c.question.empty()) {
      EXPECT_EQ(ui.boxes[0].text, c.question);
      EXPECT_EQ(ui.boxes[0].buttons, platform::MsgButtons::YesCancel);
    }
    EXPECT_EQ(services.log.Starting({"capture-desktop:"}),
              c.captures ? std::vector<std::string>{"capture-desktop:Board"} : std::vector<std::string>{});
  }
}

TEST_F(SendPanelTest, TheReplyButtonSendsBackToThisBoardAndAPageWithASendButtonGetsNone) {
  struct Case {
    std::string existing;  // control text of a table already on the page; empty: none
    bool pushButton;
    bool added;
  };
  const std::vector<Case> cases{
      {"", false, true},       {"SEND,10.0.0.1:5", true, false},
      {"sendto", true, false}, {"Send", false, true},  // not a push button
      {"mail", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing);
    // Each case starts on a fresh page, so a button added earlier cannot hold back the next. The
    // assignment destroys the old tree, and the document root must then be pointed at the new one.
    board = TObj::CreateRoot("Board", kindShell);
    board->width = 800;
    board->height = 600;
    services.shell.documentRoot = board.get();
    if (!c.existing.empty()) {
      TObj* table = TObj::CreateChild(*board, "Old", kindTable, -1);
      table->text = c.existing;
      if (c.pushButton) TablesService().SetProperty(*table->kindData, "DispType", -1, "8");
    }
    services.log.Clear();
    form.AddReplyButton();
    const std::vector<TObj*> added = ReplyButtons();
    ASSERT_EQ(added.size(), c.added ? 1u : 0u);
    if (!c.added) {
      // When nothing is added, nothing may be announced either.
      EXPECT_TRUE(services.log.Starting({"added-removed:"}).empty());
      continue;
    }
    TObj& button = *added[0];
    EXPECT_EQ(button.text, "Send");  // not serving: the receiver picks this board in its send panel
    EXPECT_EQ(button.scriptData.script, "if(@d){@d=0,@Set(\"Message\",@t);}\r\n");
    // The button is centred across the 800 wide page: a width of 100 would put its left edge at
    // 350.
    EXPECT_EQ(button.x, 400 - button.width / 2);
    // The log keeps the order of the calls, so this also checks that the script is compiled before
    // the part is announced.
    EXPECT_EQ(services.log.Starting({"compile:", "added-removed:"}),
              (std::vector<std::string>{"compile:" + button.name + ":run",
                                        "added-removed:none:" + button.name + ":-1:none"}));
  }
}

// What the undo journal and the joined boards are handed: the added part's control text at that time.
class AnnouncedTexts final : public NullJournalServices {
 public:
  // Copies the text at the time of the call. Keeping the pointer would show later changes to the
  // part and hide an announcement made too early.
  void NotifyPartAddedOrRemoved(TObj*, TObj* added, int32_t, TObj*) override {
    if (added != nullptr) texts.push_back(added->text);
  }
  std::vector<std::string> texts;
};

// The address must be in the text before the part is announced, since those who are told see the
// text of that moment. Checking the button afterwards would not be enough, so both are compared
// with the same command.
TEST_F(SendPanelTest, TheReplyButtonOfAServingBoardNamesItsAddressAndSharingPortWhenAnnounced) {
  Serve(form);
  AnnouncedTexts announced;
  // Declared after the recorder it points to, so it is gone before the recorder is destroyed.
  const platform::ScopedService<JournalSlot, JournalServices> journal{&announced};
  form.AddReplyButton();
  ASSERT_EQ(ReplyButtons().size(), 1u);
  const std::string command = "Send,127.0.0.1:" + std::to_string(form.SharingPort);
  EXPECT_EQ(ReplyButtons()[0]->text, command);
  EXPECT_EQ(announced.texts, std::vector<std::string>{command});
}

// Mail needs no chosen board, so the list is left empty. Cancel posts nothing and keeps the dialog
// open; yes posts one message to the board window and closes the dialog.
TEST_F(SendPanelTest, MailAsksAndOnYesHasTheBoardWindowSendThePage) {
  ShowSendPanel({});
  for (const int answer : {platform::mrCancel, platform::mrYes}) {
    SCOPED_TRACE(answer);
    services.log.Clear();
    ui.boxes.clear();
    ui.answers.push_back(answer);
    // Shown again for each answer, so that the visibility checked at the end is the result of this
    // press.
    dialog.show();
    dialog.Button("SendMailBtn")->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "ページをメールまたはアプリに送信してよろしいですか？\r");
    const bool yes = answer == platform::mrYes;
    EXPECT_EQ(services.log.Starting({"shell-post:"}),
              yes ? std::vector<std::string>{"shell-post:63:none:0"} : std::vector<std::string>{});
    EXPECT_EQ(dialog.isVisible(), !yes);
  }
}

// The button is disabled before the board shares and enabled after. The page position of 2.0 set
// below appears as the 2 in the notice.
TEST_F(SendPanelTest, StrongSendAnnouncesTheCurrentPageNumberWhileSharingAndClosesTheForm) {
  form.RefreshServerList();
  form.EndDiscovery();  // its reply socket would hold the sharing port
  dialog.show();
  dialog.ShowPanel(NetDialog::LinkSelectPanel);
  EXPECT_FALSE(dialog.Button("SendPageNoBtn")->isEnabled()) << "nothing to send the number to";
  Serve(form);
  // Serve polls the boards but does not touch the dialog, so the button takes up the new state
  // through this call.
  dialog.Sync();
  ASSERT_TRUE(dialog.Button("SendPageNoBtn")->isEnabled());
  board->pagePos = 2.0;
  services.log.Clear();
  dialog.Button("SendPageNoBtn")->click();
  EXPECT_EQ(services.log.Starting({"textnotice:"}),
            std::vector<std::string>{"textnotice:Board:64:2:none:-1:"});
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace quillory::sendpanel_test
