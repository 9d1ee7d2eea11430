// The sharing panel's rows, buttons and handlers on a real form over loopback.
#include <gtest/gtest.h>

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

class SharingPanelTest : public ::testing::Test {
 protected:
  SharingPanelTest() {
    net.Socks().SetBroadcastAddress("127.0.0.1");
    net.Socks().SetHostInfo(SockHostInfo{"board", testing::kLoopback});
    net.ReadLocalHostInfo();
    net.WriteShareInfo = false;
    net.Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
    const int32_t port = testing::FreePort();
    net.SharingPorts = {port, port, port, port};
  }
  ~SharingPanelTest() override { net.EndDiscovery(); }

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
    net.TakeDiscoveryAnswer(NetSpan(record.bytes.data(), record.bytes.size()), {testing::kLoopback, port});
  }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  testing::RecordingRun run;
  TNetF net;
};

TEST_F(SharingPanelTest, ThisBoardsRowStartsTheShareThenRenamesIt) {
  net.LinkNameSetting = "room";
  net.RefreshServerList();
  ASSERT_EQ(net.ServerGridRows().size(), 1u);
  EXPECT_EQ(net.ServerGridRows()[0].state, "停止中");
  EXPECT_EQ(net.PanelButtons().startCaption, "共有開始");
  EXPECT_FALSE(net.PanelButtons().stopEnabled);
  net.StartBtnClick();
  net.EndDiscovery();  // the panel closes
  for (int i = 0; i < 500 && !net.IsServing(); ++i) Tick();
  ASSERT_TRUE(net.IsServing());
  net.RefreshServerList();
  EXPECT_EQ(net.ServerGridRows()[0].state, "共有中");
  EXPECT_EQ(net.PanelButtons().startCaption, "接続名変更");
  EXPECT_TRUE(net.PanelButtons().stopEnabled);
  const int32_t port = net.SharingPort;
  net.LinkNameBox = "hall";
  net.StartBtnClick();
  EXPECT_TRUE(net.IsServing());
  EXPECT_EQ(net.SharingPort, port);
  EXPECT_EQ(net.GlobalRecord.LinkName(), "hall");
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
  net.LinkNameBox = "other";
  EXPECT_FALSE(net.PanelButtons().startEnabled);
}

TEST_F(SharingPanelTest, JoiningAtStartUpWithoutAnAddressOpensThePanelWhoseCountdownStartsTheShare) {
  net.JoinAtStart = true;
  net.LinkNameSetting = "room";
  bool shown = false;
  // While the panel is open, its timer runs past the countdown.
  ui.onShowModal = [&](platform::WindowId) {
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
    for (size_t i = 0; i < c.found.size(); ++i)
      Found(c.found[i].name, c.found[i].listed, 4000 + static_cast<int32_t>(i));
    ASSERT_EQ(net.Rows().size(), c.found.size() + 1);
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
  platform::ScopedService<ShellSlot, ShellServices> slot{&shell};
  testing::FrameListener listener;
  net.RefreshServerList();
  net.LinkNameBox = "127.0.0.1:" + std::to_string(listener.port);
  net.StartBtnClick();
  Found("room", true);
  net.ServerInfoGridClick(2);
  net.StartBtnClick();
  Tick(3);
  EXPECT_EQ(shell.offers, 2);
  EXPECT_EQ(net.State, 0);
  EXPECT_EQ(listener.Accept(50).Release(), -1);
}

}  // namespace
}  // namespace quillory::sharingpanel_test
