// What a board that listens shares before the user opens its share in the sharing panel, and what
// opening it changes: two engines, or an engine and plain sockets, over loopback on the manual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "journal/Recobj.h"
#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "net/tests/Netpeer.h"
#include "net/tests/Panelstart.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::consent_test {
namespace {

using testing::FrameListener;
using testing::FramePeer;

// A board whose current page is a fixed text; pages it receives, and pushes and pages it is asked about,
// are kept.
class ConsentSink final : public NetTransferSink {
 public:
  // Both insert calls append to the same list, so a test reads the pages in the order they went
  // in, whichever way they came.
  void InsertReceivedPages(NetSpan document) override {
    inserted.emplace_back(document.begin(), document.end());
  }
  // The requested position is ignored and 1 is returned each time; the tests look at the text that
  // arrived, not at where it went.
  std::optional<int32_t> InsertSentPages(NetSpan document, int32_t) override {
    inserted.emplace_back(document.begin(), document.end());
    return 1;
  }
  // Agrees each time but notes the sender first, so the length of `asked` is the number of
  // questions put, not the number of transfers.
  bool AgreeToPages(const std::string& sender) override {
    asked.push_back(sender);
    return true;
  }
  bool ReplaceWithReceivedBoard(NetSpan, const std::string&) override { return false; }
  bool AcceptPush(const std::string&) override { return true; }
  std::optional<NetBytes> CurrentPageDocument() override { return NetBytes{'p', 'a', 'g', 'e'}; }
  std::vector<std::string> inserted;
  std::vector<std::string> asked;
};

// Builds a frame with an arbitrary type number, for types the Write functions do not offer. The
// length in the header counts its own four bytes: the body "x" gives a frame of 5 bytes.
NetBytes TypedFrame(uint32_t type, const std::string& body) {
  NetBytes bytes(4 + body.size());
  const uint32_t word = NetFrameHeader::Make(type, static_cast<uint32_t>(bytes.size())).word;
  std::memcpy(bytes.data(), &word, 4);
  std::memcpy(bytes.data() + 4, body.data(), body.size());
  return bytes;
}

NetBytes Document(const std::string& text) { return NetBytes(text.begin(), text.end()); }

// An absent frame counts as the wrong type, so a peer that received nothing fails the expectation
// instead of dereferencing an empty optional.
bool IsType(const std::optional<NetBytes>& frame, NetFrameType type) {
  return frame && NetFrameHeaderOf(*frame).Type() == uint32_t(type);
}

// The root is named "Board" and its one part "A", which is why frames name the part "Board/A"
// while FindByPath, called on the root, takes just "A".
std::unique_ptr<TObj> PageBoard() {
  auto root = TObj::CreateRoot("Board", kindShell);
  TObj::CreateChild(*root, "A", kindControl, -1)->PlaceOnAllPages();
  return root;
}

class ConsentTest : public ::testing::Test {
 protected:
  // The host info has to be set before ReadLocalHostInfo, which takes the board's name and address
  // from it.
  ConsentTest() {
    services.shell.documentRoot = board.get();
    net.Socks().SetBroadcastAddress("127.0.0.1");
    net.Socks().SetHostInfo(SockHostInfo{"board", testing::kLoopback});
    net.ReadLocalHostInfo();
    net.WriteShareInfo = false;
    // Waits inside the engine move the manual clock forward instead of sleeping, so they cost no
    // real time and timeouts fall at the same point in each run.
    net.Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
    net.SetTransferSink(&sink);
    const int32_t port = testing::FreePort();
    // With the same free port in all four places the engine has one port to listen on, and the
    // panel's discovery stays on that port too.
    net.SharingPorts = {port, port, port, port};
  }
  ~ConsentTest() override { net.EndDiscovery(); }

  // One pass is a server poll, a session poll, the waiting questions and then 10 ms of manual
  // time, so Tick(3) covers 30 ms. The questions come after both polls because a poll may be what
  // raises them.
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      net.PollServer();
      net.PollSession();
      // As the programs do once the tick has returned to the event loop.
      net.AskWaitingQuestions();
      clock.Advance(10);
    }
  }

  // The board listens as its start-up setting has it; returns the port.
  int32_t ListenAtStartUp() {
    // Listening comes from the start-up setting alone here. Nothing presses the panel's start
    // button, so the share is still closed when this returns; tests that want it open call
    // StartShareFromPanel afterwards.
    net.ServeAtStart = true;
    net.Start(board.get(), "", true);
    Tick(2);
    EXPECT_TRUE(net.IsServing());
    return net.SharingPort;
  }

  // A board that joins: it connects and introduces itself.
  FramePeer Joining(int32_t port) {
    FramePeer peer = FramePeer::Connect(port);
    // The text frame is what marks the connection as a joining board. The ticks after it let the
    // engine accept the socket and read the frame before the test looks for an answer.
    peer.Send(*WriteTextFrame("?HostName.peer"));
    Tick(3);
    return peer;
  }

  // The state column of the panel's rows.
  std::vector<std::string> RowStates() {
    // Refreshing the list starts a discovery, so it is ended again here. The states are copied out
    // first, because ending the discovery empties the rows.
    net.RefreshServerList();
    std::vector<std::string> states;
    for (const NetGridRow& row : net.ServerGridRows()) states.push_back(row.state);
    net.EndDiscovery();
    return states;
  }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  testing::RecordingRun run;
  testing::RecordingServices services;
  std::unique_ptr<TObj> board = PageBoard();
  ConsentSink sink;
  // Declared last and therefore destroyed first, while the board, the sink and the clock that it
  // holds pointers or references to still exist.
  TNetF net;
};

TEST_F(ConsentTest, AJoiningBoardWaitsWithoutASnapshotUntilThePanelStartsTheShare) {
  const int32_t port = ListenAtStartUp();
  FramePeer peer = Joining(port);
  EXPECT_TRUE(peer.Quiet());
  // The first row is this board, "停止中" (stopped), and the second the joined peer, "待機中" (waiting).
  // Once the share is open they read "共有中" (sharing) and "接続中" (connected).
  EXPECT_EQ(RowStates(), (std::vector<std::string>{"停止中", "待機中"}));
  net.RefreshServerList();
  EXPECT_EQ(net.PanelButtons().startCaption, "共有開始");
  EXPECT_FALSE(net.PanelButtons().stopEnabled);
  net.EndDiscovery();
  testing::StartShareFromPanel(net);
  // The peer sends nothing more after the start. The snapshot goes to the connection that was
  // already waiting, so a joined board need not connect again.
  Tick(3);
  EXPECT_TRUE(IsType(peer.Frame(), NetFrameType::Snapshot));
  EXPECT_EQ(RowStates(), (std::vector<std::string>{"共有中", "接続中"}));
}

TEST_F(ConsentTest, ABoardServingInPlaceOfAServerThatDidNotAnswerWaitsToo) {
  net.WriteShareInfo = true;
  net.Start(board.get(), "", true);
  net.WriteShareInfoFile(::testing::TempDir() + "consent-board.krn");
  net.GlobalRecord.SetText(serverrecord::kAddressText, serverrecord::kAddressTextSize, "127.0.0.1");
  // The record names a server at a free port of this machine where nothing answers, so the attempt
  // to join it has to run into its time limit.
  net.GlobalRecord.SetInt(serverrecord::kPort, testing::FreePort());
  net.State = 5;
  Tick(2);
  // Moves past the time limit in one step. The loop after it then gives the engine up to ten ticks
  // to begin serving and stops as soon as it does.
  clock.Advance(6000);
  for (int i = 0; i < 10 && !net.IsServing(); ++i) Tick();
  ASSERT_TRUE(net.IsServing());
  FramePeer peer = Joining(net.SharingPort);
  EXPECT_TRUE(peer.Quiet());
  EXPECT_EQ(RowStates(), (std::vector<std::string>{"停止中", "待機中"}));
  net.StopSession();
}

TEST_F(ConsentTest, AWaitingBoardGetsOnlyKeepAliveAnswersAndNothingItSendsIsTaken) {
  const int32_t port = ListenAtStartUp();
  // This second waiting board stays connected through all the cases below, so that anything passed
  // on from another peer would show up at it.
  FramePeer other = Joining(port);
  other.Send(WriteLetterFrame('O'));
  Tick(3);
  const std::optional<NetBytes> answer = other.Frame();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, WriteLetterFrame('K'));
  NetStream look;
  look.width = look.height = 1;
  // The look is marked for relaying, so the check that `other` stays quiet covers a frame that
  // asks to be passed on as well as ones that do not.
  look.relay = true;
  look.name = "Board/A!j";
  const struct {
    const char* what;
    NetBytes frame;
  } cases[] = {
      {"journal packet", *WriteJournalFrame({kJournalNoPage, 1, std::nullopt, "Board/A.x=1;"})},
      {"changed-part look", *WriteStreamFrame(look)},
      {"zoom query", *WriteTextFrame("?Zoom.")},
      {"requested stream name", *WriteTextFrame("Board/A!0")},
      {"page request", WritePageRequestFrame()},
      {"board request", WriteBoardRequestFrame()},
      {"unknown type", TypedFrame(2, "x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh connection, so what one frame did to its connection cannot hide the
    // effect of the next.
    FramePeer peer = Joining(port);
    peer.Send(c.frame);
    Tick(3);
    // A frame that was taken could show in three places: in the engine's received frames, as an
    // answer to its sender, or as a copy at the other waiting board.
    EXPECT_TRUE(net.ReceivedFrames.empty());
    EXPECT_TRUE(peer.Quiet());
    EXPECT_TRUE(other.Quiet());
  }
  // The journal packet carries the script text "Board/A.x=1;". No recorded line means that it was
  // not run either.
  EXPECT_TRUE(run.lines.empty());
}

TEST_F(ConsentTest, ThisBoardsEditsReachOnlyBoardsOfAnOpenShare) {
  const int32_t port = ListenAtStartUp();
  FramePeer peer = Joining(port);
  auto& journal = dynamic_cast<TRecObjData&>(*net.SendPart()->kindData);
  TObj* part = board->FindByPath("A");
  // Setting the field alone tells the journal nothing. NetAddProperty is the call that reports the
  // change for sending.
  part->x = 5;
  journal.NetAddProperty(part, nullptr, 2, -1);
  Tick(3);
  // The edit is not kept for later: the journal is empty although the peer got nothing. When the
  // share opens, the peer receives a snapshot instead of the missed edits.
  EXPECT_EQ(journal.EntryCount(), 0);
  EXPECT_TRUE(peer.Quiet());
  testing::StartShareFromPanel(net);
  Tick(3);
  EXPECT_TRUE(IsType(peer.Frame(), NetFrameType::Snapshot));
  part->x = 6;
  journal.NetAddProperty(part, nullptr, 2, -1);
  Tick(3);
  // Frames are read in order, so this also shows that nothing else stood between the snapshot and
  // the second edit.
  EXPECT_TRUE(IsType(peer.Frame(), NetFrameType::Journal));
}

TEST_F(ConsentTest, PagesSentUnaskedGoInBeforeTheShareOpensOnceAgreedButAPageRequestIsNotAnswered) {
  const int32_t port = ListenAtStartUp();
  FramePeer sender = FramePeer::Connect(port);
  sender.Send(*WritePageFrame(Document("one page")));
  // Asks while the share is still closed. The connection gets no answer, not even a refusal, which
  // the last expectation checks.
  FramePeer asker = FramePeer::Connect(port);
  asker.Send(WritePageRequestFrame());
  Tick(5);
  FramePeer lister = FramePeer::Connect(port);
  lister.Send(*WriteListSendFrame('P', Document("listed page")));
  Tick(5);
  EXPECT_EQ(sink.asked, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(sink.inserted, (std::vector<std::string>{"one page", "listed page"}));
  // The engine closes a sender's connection once its pages are in, while the connection that asked
  // for a page is simply left without an answer.
  EXPECT_TRUE(sender.SeesEnd());
  EXPECT_TRUE(lister.SeesEnd());
  EXPECT_TRUE(asker.Quiet());
}

TEST_F(ConsentTest, AConnectionOpeningWithATransferLetterNeverGetsTheBoard) {
  const int32_t port = ListenAtStartUp();
  testing::StartShareFromPanel(net);
  Tick(3);
  FramePeer asker = FramePeer::Connect(port);
  asker.Send(WritePageRequestFrame());
  Tick(3);
  const std::optional<NetBytes> answer = asker.Frame();
  ASSERT_TRUE(answer);
  EXPECT_EQ(ReadControlFrame(*answer)->letter, 'P');
  // Asking every board for a fresh snapshot, as a restarted run does, passes it by.
  net.RequestSnapshotsForAll();
  // The keep-alive letter works as a marker. Had a snapshot been queued for this connection, it
  // would come out before the 'K', so reading 'K' as the very next frame proves there was none.
  asker.Send(WriteLetterFrame('O'));
  Tick(3);
  const std::optional<NetBytes> next = asker.Frame();
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, WriteLetterFrame('K'));
  EXPECT_TRUE(asker.Quiet());
}

// A board pushed to another one serves again when a connection sends it more than control frames, and
// only when its own share was open before.
TEST_F(ConsentTest, APushedBoardServesAgainForAJoiningBoardOnlyWhenItsShareWasOpen) {
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open);
    // Each round uses an engine of its own rather than the fixture's, so an opened share cannot
    // carry over into the other round.
    TNetF pushed;
    pushed.Socks().SetHostInfo(SockHostInfo{"board", testing::kLoopback});
    pushed.ReadLocalHostInfo();
    pushed.WriteShareInfo = false;
    pushed.Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
    pushed.SetTransferSink(&sink);
    const int32_t port = testing::FreePort();
    pushed.SharingPorts = {port, port, port, port};
    pushed.ServeAtStart = true;
    pushed.Start(board.get(), "", true);
    // The same steps as the fixture's Tick, which drives `net` and so cannot be used for this
    // engine.
    const auto tick = [&](int n) {
      for (int i = 0; i < n; ++i) {
        pushed.PollServer();
        pushed.PollSession();
        pushed.AskWaitingQuestions();
        clock.Advance(10);
      }
    };
    tick(2);
    if (open) testing::StartShareFromPanel(pushed);
    FramePeer pusher = FramePeer::Connect(port);
    tick(2);
    pusher.Send(WriteConnectRequestFrame(3, 1111));
    tick(2);
    // The connect request takes the board out of serving (state 4) into state 9 in both rounds, so
    // the two differ only in whether the share had been opened before.
    ASSERT_EQ(pushed.State, 9);
    FramePeer joining = FramePeer::Connect(port);
    joining.Send(*WriteTextFrame("?HostName.peer"));
    tick(5);
    // With the share open the joining board's text frame brings the engine back to state 4 and a
    // snapshot follows. With it closed the engine stays in state 9 and the joining board hears
    // nothing.
    EXPECT_EQ(pushed.State, open ? 4 : 9);
    if (open)
      EXPECT_TRUE(IsType(joining.Frame(), NetFrameType::Snapshot));
    else
      EXPECT_TRUE(joining.Quiet());
    pushed.StopSession();
  }
}

// The pushed board serves again for one connection while another that asked for a page waits: the asker
// gets its page and never the board.
TEST_F(ConsentTest, AnAskerWaitingOnAPushedBoardGetsNoBoardWhenItServesAgain) {
  const int32_t port = ListenAtStartUp();
  testing::StartShareFromPanel(net);
  FramePeer pusher = FramePeer::Connect(port);
  Tick(2);
  pusher.Send(WriteConnectRequestFrame(3, 1111));
  Tick(2);
  ASSERT_EQ(net.State, 9);
  // A page request is a control frame and does not make the pushed board serve again, so this
  // connection is still waiting when the next one joins.
  FramePeer asker = FramePeer::Connect(port);
  asker.Send(WritePageRequestFrame());
  Tick(3);
  FramePeer joining = FramePeer::Connect(port);
  joining.Send(*WriteTextFrame("?HostName.peer"));
  Tick(5);
  ASSERT_EQ(net.State, 4);
  EXPECT_TRUE(IsType(joining.Frame(), NetFrameType::Snapshot));
  // Reads on until no further frame comes, because a snapshot could also stand behind the page
  // that was asked for.
  std::optional<NetBytes> frame;
  while ((frame = asker.Frame(200))) EXPECT_FALSE(IsType(frame, NetFrameType::Snapshot));
}

TEST_F(ConsentTest, PushingThisBoardOpensItsShareToTheBoardsWaitingForIt) {
  const int32_t port = ListenAtStartUp();
  FramePeer peer = Joining(port);
  EXPECT_TRUE(peer.Quiet());
  FrameListener target;
  // No start from the panel comes before this. Pushing the board is itself the step that opens the
  // share, also to the peer that had been waiting.
  net.PushBoard("127.0.0.1", target.port);
  Tick(3);
  EXPECT_EQ(RowStates().front(), "共有中");
  EXPECT_TRUE(IsType(peer.Frame(), NetFrameType::Snapshot));
}

TEST_F(ConsentTest, StoppingClosesTheShareAndListeningAgainByTheSettingWaitsAgain) {
  int32_t port = ListenAtStartUp();
  testing::StartShareFromPanel(net);
  Tick(2);
  net.StopSession();
  // Starting again through the setting must not bring back the share that the panel opened in the
  // session before.
  port = ListenAtStartUp();
  FramePeer peer = Joining(port);
  EXPECT_TRUE(peer.Quiet());
  EXPECT_EQ(RowStates().front(), "停止中");
}

TEST_F(ConsentTest, AServerThatReplacesItsDocumentKeepsItsShareOpenOrWaiting) {
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open);
    ListenAtStartUp();
    if (open) testing::StartShareFromPanel(net);
    // The same root is passed as the new document. What matters is the restart of the serving that
    // follows, not the contents of the board.
    net.DocumentReplaced(board.get());
    Tick(3);
    ASSERT_TRUE(net.IsServing());
    EXPECT_EQ(RowStates().front(), open ? "共有中" : "停止中");
    // Ends the session so that the next round starts from a closed share; otherwise the round's
    // own setting would not decide the result.
    net.StopSession();
  }
}

}  // namespace
}  // namespace quillory::consent_test
