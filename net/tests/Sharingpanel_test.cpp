// The sharing panel's rows, buttons and handlers on a real form over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "net/tests/Netpeer.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::sharingpanel_test {
namespace {

// Drives one networking object through its sharing panel on a manual clock, with real loopback
// sockets playing the other boards. Helpers open the share, connect peers from chosen loopback
// addresses and inject discovery answers; tests then click grid rows and buttons and check rows,
// captions, frames and stored settings. Network work advances when a test polls through Tick, so
// an action that needs the network shows its result after some ticks. Refreshing the list opens
// the panel and ending discovery closes it. Row 1 is this board, and the others follow.
class SharingPanelTest : public ::testing::Test {
 protected:
  SharingPanelTest() {
    net.Socks().SetBroadcastAddress("127.0.0.1");
    net.Socks().SetHostInfo(SockHostInfo{"board", testing::kLoopback});
    net.ReadLocalHostInfo();
    net.WriteShareInfo = false;
    // Waits requested by the network code move the manual clock instead of blocking, so time-outs
    // elapse without real delay.
    net.Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
    const int32_t port = testing::FreePort();
    // The same free port fills all four entries, so no entry names a port that was not picked for
    // this test.
    net.SharingPorts = {port, port, port, port};
  }
  // Runs before the members are destroyed, so a test that leaves the panel open, or stops at a
  // failed assertion, still ends discovery while net is intact.
  ~SharingPanelTest() override { net.EndDiscovery(); }

  // One tick polls the server, then the session, then adds 10 ms. Tick(3) therefore covers 30 ms
  // of manual time, and loops bounded by 500 ticks cover at most 5000 ms.
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      net.PollServer();
      net.PollSession();
      clock.Advance(10);
    }
  }

  // A board found by discovery whose record shows its link name or not.
  void Found(const std::string& link, bool listed, int32_t port = 4000) {
    NetServerRecord record;
    FillServerRecord(record, {"127.0.0.1", "other", link, listed});
    record.SetInt(serverrecord::kPort, port);
    // Hands the record straight to the answer handler, so no datagram has to travel and the row is
    // there when the call returns. The sender's port equals the one in the record.
    net.TakeDiscoveryAnswer(NetSpan(record.bytes.data(), record.bytes.size()), {testing::kLoopback, port});
  }

  // This board serves with its share open; returns the port.
  int32_t Serve() {
    net.ServeAtStart = true;
    net.Start(nullptr, "", true);
    // These ticks let start-up proceed before the panel is used to open the share.
    Tick(2);
    testing::StartShareFromPanel(net);
    return net.SharingPort;
  }

  // Slots in Boards can be null, so the size of the container is not the number of joined boards.
  size_t Joined() const {
    return static_cast<size_t>(
        std::count_if(net.Boards.begin(), net.Boards.end(), [](const auto& b) { return b != nullptr; }));
  }

  // The grid row of the first board joined from `address` in the panel just opened; 0 when none.
  int32_t RowOf(const std::string& address) const {
    // Rows are indexed from 0 while the grid counts from 1: a match at index 1 is returned as row
    // 2, the number ServerInfoGridClick takes. That leaves 0 free to mean not found. A key
    // starting with 'C' marks a joined board, which keeps discovered boards at the same address
    // out.
    for (size_t i = 0; i < net.Rows().size(); ++i)
      if (net.Rows()[i].key[0] == 'C' && net.Rows()[i].record.AddressText() == address)
        return static_cast<int32_t>(i) + 1;
    return 0;
  }

  // The user stops the board of `address` in the sharing panel.
  void StopInPanel(const std::string& address) {
    net.RefreshServerList();
    const int32_t row = RowOf(address);
    // A failed ASSERT returns from this helper alone. The calling test carries on, with the panel
    // still open.
    ASSERT_NE(row, 0) << address;
    net.ServerInfoGridClick(row);
    ASSERT_TRUE(net.PanelButtons().stopEnabled);
    EXPECT_EQ(net.PanelButtons().stopCaption, "接続終了");
    net.StopBtnClick();
    net.EndDiscovery();
  }

  // The clock is declared before net and so destroyed after it, which keeps the reference held by
  // the Sleeper callback valid for as long as net exists.
  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  testing::RecordingRun run;
  TNetF net;
};

// A board joining from `from` that introduces itself.
testing::FramePeer Joining(int32_t port, const char* from) {
  // Binding the client end to a different loopback address lets one machine stand in for several,
  // since the share tells machines apart by address.
  testing::FramePeer peer = testing::FramePeer::Connect(port, from);
  peer.Send(*WriteTextFrame("?HostName.peer"));
  return peer;
}

bool IsQuit(const NetBytes& frame) {
  // A quit is a four-byte header plus one letter. The size is tested first, so reading frame[4]
  // stays in bounds.
  return frame.size() == 5 && NetFrameHeaderOf(frame).Type() == uint32_t(NetFrameType::Control) &&
         frame[4] == 'Q';
}

// The peer is told to quit and closed: the quit is the last frame it reads.
void ExpectQuitAndClose(testing::FramePeer& peer) {
  // Other frames may come before the quit, so the last one is examined. The emptiness check has to
  // precede back(), which is undefined on an empty vector.
  const std::vector<NetBytes> frames = peer.FramesUntilClosed(1000);
  ASSERT_FALSE(frames.empty()) << "closed without a quit";
  EXPECT_TRUE(IsQuit(frames.back()));
  EXPECT_TRUE(peer.SeesEnd());
}

// Keep-alives from a machine hold places while they last: stopped in the panel, that machine's boards
// all go, and it cannot come back until the share ends.
TEST_F(SharingPanelTest, ABoardStoppedInThePanelGoesWithItsMachinesBoardsAndIsRefusedForTheRestOfTheShare) {
  const int32_t port = Serve();
  std::vector<testing::FramePeer> stopped;
  // Two boards share one address, so stopping the single row that RowOf finds must remove both.
  for (int i = 0; i < 2; ++i) stopped.push_back(Joining(port, "127.0.0.2"));
  testing::FramePeer kept = Joining(port, "127.0.0.3");
  Tick(3);
  ASSERT_EQ(Joined(), 3u);
  // The kept board has its snapshot; the stopped ones are still held waiting for theirs.
  for (const auto& board : net.Boards)
    if (board && board->Address == "127.0.0.3") board->SendState = 0;
  StopInPanel("127.0.0.2");
  Tick(3);
  for (testing::FramePeer& peer : stopped) ExpectQuitAndClose(peer);
  EXPECT_EQ(Joined(), 1u);
  EXPECT_TRUE(net.StoppedAddress("127.0.0.2"));
  // Its reconnects are refused the same way, however long the share lasts; the other board goes on.
  for (const uint32_t later : {0u, 5100u, 600000u}) {
    SCOPED_TRACE(later);
    clock.Advance(later);
    // Sent after the clock jump and before the next poll, so the kept board has a fresh keep-alive
    // on its way when its silence is next judged.
    kept.Send(WriteLetterFrame('O'));
    testing::FramePeer again = Joining(port, "127.0.0.2");
    Tick(3);
    ExpectQuitAndClose(again);
    EXPECT_EQ(Joined(), 1u);
    // Reading the answer in every round keeps an earlier 'K' from being mistaken for the reply to
    // a later 'O'.
    const std::optional<NetBytes> answer = kept.Frame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, WriteLetterFrame('K'));
  }
  // Other machines still join; a new share takes the stopped machine again.
  testing::FramePeer newcomer = Joining(port, "127.0.0.4");
  Tick(3);
  EXPECT_EQ(Joined(), 2u);
  net.RefreshServerList();
  // Row 1 is this board's own, so the stop button here ends the whole share instead of dropping
  // one joined board.
  net.ServerInfoGridClick(1);
  net.StopBtnClick();
  net.EndDiscovery();
  ASSERT_FALSE(net.IsServing());
  testing::StartShareFromPanel(net);
  for (int i = 0; i < 500 && !net.IsServing(); ++i) Tick();
  ASSERT_TRUE(net.IsServing());
  EXPECT_FALSE(net.StoppedAddress("127.0.0.2"));
  testing::FramePeer back = Joining(net.SharingPort, "127.0.0.2");
  Tick(3);
  EXPECT_EQ(Joined(), 1u);
  // Being counted as joined is not enough: no quit may have reached the returning board either.
  EXPECT_TRUE(back.Quiet());
}

// A board silent for longer than twice the time-out is let go without a quit; its machine is refused
// all the same.
TEST_F(SharingPanelTest, AStoppedSilentBoardGoesWithoutAQuitAndItsMachineStaysOut) {
  const int32_t port = Serve();
  testing::FramePeer silent = Joining(port, "127.0.0.2");
  Tick(3);
  ASSERT_EQ(Joined(), 1u);
  // The factor 2000 is twice the time-out in milliseconds, plus one second to pass the limit: a
  // time-out of 10 seconds would give 21000 ms. No poll runs before the panel stop, so the board
  // is still listed when its row is looked up.
  clock.Advance(2000u * static_cast<uint32_t>(net.TimeOutSeconds) + 1000);
  StopInPanel("127.0.0.2");
  Tick(2);
  EXPECT_EQ(Joined(), 0u);
  EXPECT_TRUE(silent.FramesUntilClosed(500).empty());
  testing::FramePeer again = Joining(port, "127.0.0.2");
  Tick(3);
  ExpectQuitAndClose(again);
  EXPECT_EQ(Joined(), 0u);
}

TEST_F(SharingPanelTest, AFullShareSaysSoInThePanelWithTheBoardsTurnedAway) {
  net.SetJoinedBoardsLimit(2);
  const int32_t port = Serve();
  EXPECT_EQ(net.ShareFullText(), "");
  testing::FramePeer a = Joining(port, "127.0.0.2");
  Tick(3);
  EXPECT_EQ(net.ShareFullText(), "") << "room for one more";
  testing::FramePeer b = Joining(port, "127.0.0.3");
  Tick(3);
  const std::string advice =
      "一覧のボードを選んで「接続終了」を押すと、そのボードのアドレスからはこの共有が終わるまで入れません。";
  EXPECT_EQ(net.ShareFullText(), "満員です (2 台が接続中)。" + advice);
  std::vector<testing::FramePeer> away;
  for (const char* from : {"127.0.0.4", "127.0.0.5", "127.0.0.4", "127.0.0.6", "127.0.0.7"}) {
    away.push_back(Joining(port, from));
    Tick(3);
  }
  EXPECT_EQ(Joined(), 2u);
  EXPECT_EQ(net.ShareFullText(),
            "満員です (2 台が接続中)。入れずに待っているボード: 4 台 "
            "(127.0.0.4, 127.0.0.5, 127.0.0.6 ほか)。" +
                advice);
  // Boards that stopped trying are no longer named; the share is full all the same.
  clock.Advance(kTurnedAwayShownMs + 10);
  // The joined boards speak up before the next poll, so the clock jump ages the refused attempts
  // without making these two look silent.
  for (testing::FramePeer* peer : {&a, &b}) peer->Send(WriteLetterFrame('O'));
  Tick(2);
  EXPECT_EQ(net.ShareFullText(), "満員です (2 台が接続中)。" + advice);
  // A board stopped there makes room, and the panel says nothing more.
  StopInPanel("127.0.0.3");
  Tick(3);
  EXPECT_EQ(Joined(), 1u);
  EXPECT_EQ(net.ShareFullText(), "");
}

TEST_F(SharingPanelTest, ThisBoardsRowStartsTheShareThenRenamesIt) {
  net.LinkNameSetting = "room";
  net.RefreshServerList();
  ASSERT_EQ(net.ServerGridRows().size(), 1u);
  EXPECT_EQ(net.ServerGridRows()[0].state, "停止中");
  EXPECT_EQ(net.PanelButtons().startCaption, "共有開始");
  EXPECT_FALSE(net.PanelButtons().stopEnabled);
  net.StartBtnClick();
  // Pressing start does not finish the job: the share comes up during the ticks that follow the
  // closing of the panel.
  net.EndDiscovery();  // the panel closes
  for (int i = 0; i < 500 && !net.IsServing(); ++i) Tick();
  ASSERT_TRUE(net.IsServing());
  net.RefreshServerList();
  EXPECT_EQ(net.ServerGridRows()[0].state, "共有中");
  EXPECT_EQ(net.PanelButtons().startCaption, "接続名変更");
  EXPECT_TRUE(net.PanelButtons().stopEnabled);
  // Kept for comparison, because a rename must leave the running share on its port.
  const int32_t port = net.SharingPort;
  net.LinkNameBox = "hall";
  net.StartBtnClick();
  EXPECT_TRUE(net.IsServing());
  EXPECT_EQ(net.SharingPort, port);
  EXPECT_EQ(net.GlobalRecord.LinkName(), "hall");
  // The link name is part of the checksummed record, so renaming has to leave the checksum
  // matching the new content.
  EXPECT_TRUE(net.GlobalRecord.ChecksumValid());
  net.StopBtnClick();
  EXPECT_FALSE(net.IsSharingActive());
}

TEST_F(SharingPanelTest, ATypedAddressAndPortJoinsThatBoardDirectly) {
  net.RefreshServerList();
  testing::FrameListener listener;
  net.LinkNameBox = "127.0.0.1:" + std::to_string(listener.port);
  EXPECT_EQ(net.PanelButtons().startCaption, "接続開始");
  net.StartBtnClick();
  Tick(2);
  EXPECT_NE(listener.Accept().Release(), -1);
  EXPECT_EQ(net.GlobalRecord.AddressText(), "127.0.0.1");
  EXPECT_EQ(net.GlobalRecord.Port(), listener.port);
}

TEST_F(SharingPanelTest, ATypedPortOutsideTheRangeGivesAnErrorAndNoJoin) {
  // 0 and 65536 lie just outside 1 to 65535; the others cover a missing number, a sign and
  // trailing letters. The message repeats the text as typed.
  for (const char* port : {"", "0", "65536", "-1", "80x"}) {
    SCOPED_TRACE(port);
    ui.boxes.clear();
    net.RefreshServerList();
    net.LinkNameBox = std::string("127.0.0.1:") + port;
    net.StartBtnClick();
    EXPECT_EQ(net.State, 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "ポート番号 " + std::string(port) + " は正しくありません。\r1～65535 の番号を指定して下さい。");
  }
}

TEST_F(SharingPanelTest, AFoundBoardHidingItsNameShowsQuestionMarksAndClickingItEmptiesTheBox) {
  net.LinkNameSetting = "mine";
  net.RefreshServerList();
  // The box starts from this board's own name, so finding it empty after the click shows that it
  // was cleared and the hidden name not revealed.
  Found("secret", false);
  ASSERT_EQ(net.ServerGridRows().size(), 2u);
  EXPECT_EQ(net.ServerGridRows()[1].linkName, "????");
  EXPECT_EQ(net.ServerGridRows()[1].address, "127.0.0.1:4000");
  net.ServerInfoGridClick(2);
  EXPECT_EQ(net.LinkNameBox, "");
  EXPECT_FALSE(net.PanelButtons().startEnabled);
  EXPECT_FALSE(net.PanelButtons().pageButtons);
}

TEST_F(SharingPanelTest, AFoundBoardIsJoinableOnceTheBoxNamesIt) {
  net.RefreshServerList();
  Found("room", true);
  net.ServerInfoGridClick(2);
  EXPECT_EQ(net.LinkNameBox, "room");
  EXPECT_TRUE(net.PanelButtons().startEnabled);
  EXPECT_TRUE(net.PanelButtons().pageButtons);
  // The button state follows the current box text: with the same row selected, a name that differs
  // from the row's disables start.
  net.LinkNameBox = "other";
  EXPECT_FALSE(net.PanelButtons().startEnabled);
}

TEST_F(SharingPanelTest, JoiningAtStartUpWithoutAnAddressOpensThePanelWhoseCountdownStartsTheShare) {
  net.JoinAtStart = true;
  net.LinkNameSetting = "room";
  bool shown = false;
  // While the panel is open, its timer runs past the countdown.
  ui.onShowModal = [&](platform::WindowId) {
    // This callback runs inside net.Start, standing in for the user looking at the open panel. At
    // most 110 steps of 100 ms, 11 seconds, are allowed for the countdown, and the loop ends once
    // AutoStart drops.
    shown = true;
    EXPECT_TRUE(net.AutoStart);
    for (int i = 0; i < 110 && net.AutoStart; ++i) {
      clock.Advance(100);
      net.GetServerDataTimer100Timer();
    }
    return int{platform::mrOk};
  };
  net.Start(nullptr, "", true);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(net.AutoStart);
  for (int i = 0; i < 500 && !net.IsServing(); ++i) Tick();
  EXPECT_TRUE(net.IsServing());
  EXPECT_EQ(net.GlobalRecord.LinkName(), "room");
}

struct FoundBoard {
  const char* name;
  bool listed;
};

// Row numbers count this board as row 1, so found[i] sits in row i + 2. With "room" in rows 2 and
// 4, a search from row 4 gives 2 and one from row 1 gives 4. Where nothing qualifies, expectedRow
// equals selectedRow.
struct NameMatchCase {
  const char* what;
  std::vector<FoundBoard> found;  // after this board's row, named "room"
  int32_t selectedRow;
  bool countdown;
  const char* box;
  int32_t expectedRow;
  bool expectedListed;  // the check box's state afterwards
};

TEST_F(SharingPanelTest, TheBoxSelectsTheLastOtherBoardOfItsNameDuringTheCountdown) {
  const std::vector<NameMatchCase> cases = {
      {"this board's own name is passed over", {{"x", true}, {"room", true}, {"y", true}}, 2, true, "room", 3,
       true},
      {"the search wraps round from the selected row", {{"room", true}, {"x", true}, {"room", true}}, 4, true,
       "room", 2, true},
      {"from the first row the last board wins", {{"room", true}, {"x", true}, {"room", true}}, 1, true, "room", 4,
       true},
      {"a board hiding its name still matches", {{"x", true}, {"hall", false}}, 1, true, "hall", 3, false},
      {"no countdown, no selection", {{"a", true}, {"room", true}}, 1, false, "room", 1, true},
      {"letter case counts", {{"room", true}}, 1, true, "Room", 1, true},
      {"spaces count", {{"room", true}}, 1, true, " room", 1, true},
      {"only this board carries the name", {{"a", true}}, 2, true, "room", 2, true},
  };
  for (const NameMatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    net.EndDiscovery();
    net.LinkNameSetting = "room";
    net.RefreshServerList();
    // All found boards share one address, so distinct ports keep two boards of the same name as
    // separate rows.
    for (size_t i = 0; i < c.found.size(); ++i)
      Found(c.found[i].name, c.found[i].listed, 4000 + static_cast<int32_t>(i));
    ASSERT_EQ(net.Rows().size(), c.found.size() + 1);
    // The click rewrites the box, so it has to come before the typed name is set. The change
    // handler is then called by hand, because assigning the field does not trigger it.
    net.ServerInfoGridClick(c.selectedRow);
    net.AutoStart = c.countdown;
    net.LinkNameBox = c.box;
    net.LinkNameEditChange();
    EXPECT_EQ(net.SelectedRow, c.expectedRow);
    EXPECT_EQ(net.ListNameBox, c.expectedListed);
  }
}

TEST_F(SharingPanelTest, StartingFromThisBoardsRowStoresTheNameAndTheListedStateInTheBoardSettings) {
  TKRExeDM engine;
  InstallExeDM(&engine);
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed);
    engine.Settings.LinkName = "old";
    // Seeded with the opposite of the expected result, so the check cannot pass unless the start
    // writes the setting. For listed = false it begins false and must end true.
    engine.Settings.NetNotListed = listed;
    net.RefreshServerList();
    net.ServerInfoGridClick(1);
    net.LinkNameBox = "hall";
    net.ListNameBox = listed;
    net.StartBtnClick();
    net.EndDiscovery();
    EXPECT_EQ(engine.Settings.LinkName, "hall");
    EXPECT_EQ(engine.Settings.NetNotListed, !listed);
  }
  // The engine is local to this test, so the global pointer is cleared before it goes out of
  // scope.
  InstallExeDM(nullptr);
}

// The user keeps the changed board: cancels when offered to save it.
class KeepingShell final : public NullShellServices {
 public:
  bool OfferSaveBeforeReplace() override {
    ++offers;
    return false;
  }
  int offers = 0;
};

TEST_F(SharingPanelTest, AJoinThatTheUserCancelsAtTheSaveOfferLeavesTheBoardAsItWas) {
  KeepingShell shell;
  // Declared after the shell, so the slot is released before the shell it points to is destroyed.
  platform::ScopedService<ShellSlot, ShellServices> slot{&shell};
  testing::FrameListener listener;
  net.RefreshServerList();
  net.LinkNameBox = "127.0.0.1:" + std::to_string(listener.port);
  // The first of two ways to join: a typed address here, a found board's row below. Each must make
  // its own save offer, hence the count of 2.
  net.StartBtnClick();
  Found("room", true);
  net.ServerInfoGridClick(2);
  net.StartBtnClick();
  Tick(3);
  EXPECT_EQ(shell.offers, 2);
  EXPECT_EQ(net.State, 0);
  // The ticks above gave a connect the chance to go out; nothing pending within the wait shows
  // that the cancelled join never reached the listener.
  EXPECT_EQ(listener.Accept(50).Release(), -1);
}

}  // namespace
}  // namespace quillory::sharingpanel_test
