// The sharing state machine over loopback: a `TNetF` under test against plain sockets of the test that
// speak the frames byte for byte. Time is the manual clock; the flush loops sleep by moving it.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <set>

#include "board/Obj.h"
#include "core/Vfile.h"
#include "journal/Recobj.h"
#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "net/tests/Netpeer.h"
#include "net/tests/Panelstart.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::netstate_test {
namespace {

using testing::FrameListener;
using testing::FramePeer;
using testing::kLoopback;

// The tests append the frame type in decimal to this prefix: for type 9 the whole expected line is
// this text followed by "9".
constexpr const char* kUnknownFrame = ">>ﾈｯﾄﾜｰｸ通信ｴﾗｰ(受信コマンド不明)が発生しました。";

// Takes the place of the user who is asked about a push. It notes each sender in `asked` and
// answers with whatever `accept` holds at that moment, so a test sets `accept` before the tick
// that handles the request. The two page and board hooks have no effect.
class PushSink final : public NetTransferSink {
 public:
  void InsertReceivedPages(NetSpan) override {}
  bool ReplaceWithReceivedBoard(NetSpan, const std::string&) override { return false; }
  bool AcceptPush(const std::string& sender) override {
    asked.push_back(sender);
    return accept;
  }
  bool accept = true;
  std::vector<std::string> asked;
};

// Builds the expected or sent bytes with the production writer. Its optional result is
// dereferenced unchecked, so callers must pass a station and text the writer accepts.
NetBytes JournalPacket(int32_t station, const std::string& text) {
  return *WriteJournalFrame({kJournalNoPage, station, std::nullopt, text});
}

NetBytes StreamFrame(const std::string& name, bool relay, const std::string& contents = "abc") {
  NetStream s;
  s.width = 10;
  s.height = 20;
  s.relay = relay;
  s.name = name;
  // The span borrows the caller's string, so the frame has to be written before this function
  // returns; the returned bytes no longer depend on `contents`.
  s.contents = NetSpan(reinterpret_cast<const uint8_t*>(contents.data()), contents.size());
  return *WriteStreamFrame(s);
}

// Writes a frame by hand instead of through the writers, so a test can send types and bodies that
// those would not produce. The length in the header word counts the four header bytes too: a body
// of one byte, such as "P", announces 5.
NetBytes Frame(uint32_t type, const std::string& body) {
  NetBytes bytes(4 + body.size());
  const uint32_t word = NetFrameHeader::Make(type, static_cast<uint32_t>(bytes.size())).word;
  std::memcpy(bytes.data(), &word, 4);
  std::memcpy(bytes.data() + 4, body.data(), body.size());
  return bytes;
}

// A letter frame is the four byte header and one letter, five bytes in all. The size is compared
// first, so neither the header nor `frame[4]` is read from a shorter frame.
bool IsLetter(const NetBytes& frame, char letter) {
  return frame.size() == 5 && NetFrameHeaderOf(frame).Type() == 1 && frame[4] == letter;
}

// Holds what the tests share: two nets on one manual clock, the recorders of dialogs and output
// lines, and the push sink. Tests that loop over cases mostly make a `TNetF` of their own and pass
// it to `Prepare`, so that no state is carried from one case to the next.
class NetstateTest : public ::testing::Test {
 protected:
  NetstateTest() {
    for (TNetF* net : {&server, &other}) Prepare(*net);
  }

  // Has to run on a net before it is started or joined. It points the net at loopback, gives it
  // the host name "board", which a joining net then sends as "?HostName.board", and hands it the
  // sink.
  void Prepare(TNetF& net) {
    net.Socks().SetBroadcastAddress("127.0.0.1");
    net.Socks().SetHostInfo(SockHostInfo{"board", kLoopback});
    net.ReadLocalHostInfo();
    net.WriteShareInfo = false;
    // The flush loops wait through this hook. It moves the manual clock instead of sleeping, so
    // their time limits are reached without real time passing; a hook that left the clock alone
    // could keep such a loop from ever ending.
    net.Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
    net.SetTransferSink(&sink);
  }

  // One tick of the run engine.
  void Tick(TNetF& net, int ticks = 1) {
    // One pass polls the server side, then the session, then puts the waiting questions, and only
    // afterwards moves the clock by 10 ms. `Tick(net, 3)` is therefore 30 ms, plus whatever the
    // net itself slept through `Sleeper`. Tests of exact time limits call the polls directly to
    // avoid this step.
    for (int i = 0; i < ticks; ++i) {
      net.PollServer();
      net.PollSession();
      // As the programs do once the tick has returned to the event loop.
      net.AskWaitingQuestions();
      clock.Advance(10);
    }
  }

  // `net` serves on a free port.
  int32_t Serve(TNetF& net) {
    const int32_t port = testing::FreePort();
    // All four choices are the same port, so the net cannot wander off to another one while the
    // test connects to this one.
    net.SharingPorts = {port, port, port, port};
    net.ServeAtStart = true;
    net.Start(nullptr, "", true);
    // The ticks between `Start` and the panel let the net settle its start before sharing is begun
    // from there.
    Tick(net, 2);
    testing::StartShareFromPanel(net);
    return net.SharingPort;
  }

  // A plain joined board that introduces itself, accepted and released from its hold as a snapshot
  // would.
  FramePeer Join(int32_t port, size_t slot) {
    // `slot` is the index the server is expected to give, which is its first free one; the station
    // number is that index plus one. The ticks go to the fixture's `server`, so tests with a net
    // of their own use `Introduced` and tick that net themselves.
    FramePeer peer = Introduced(port);
    Tick(server, 2);
    EXPECT_GT(server.Boards.size(), slot);
    // EXPECT does not stop the function, so the size is tested again before indexing. `SendState`
    // 0 lets queued frames go out; with -1 nothing leaves, and the caller would wait in vain for
    // answers.
    if (server.Boards.size() > slot) server.Boards[slot]->SendState = 0;
    return peer;
  }

  // A connection to `port` that has sent its first frame, as a joining board's host name.
  static FramePeer Introduced(int32_t port) {
    // The server is not ticked here, so on return the connection is still to be accepted and its
    // frame still to be read. That lets a test line up several connections before one tick.
    FramePeer peer = FramePeer::Connect(port);
    peer.Send(*WriteTextFrame("?HostName.peer"));
    return peer;
  }

  // `net` joins the test's listener; returns the accepted connection.
  FramePeer JoinListener(TNetF& net, const FrameListener& listener) {
    // The server record is filled in as if the user had chosen the listener from a list. The
    // accept stands between the ticks because the net connects in the first and finds itself
    // connected in the later ones. The net's "?HostName." frame is left unread in the returned
    // peer, so a test that counts frames has to read it first.
    NetServerRecord record;
    record.SetText(serverrecord::kAddressText, serverrecord::kAddressTextSize, "127.0.0.1");
    record.SetInt(serverrecord::kPort, listener.port);
    net.JoinServer(record);
    Tick(net);  // state 5: connect
    FramePeer peer = listener.Accept();
    Tick(net, 2);  // connected: state 8
    return peer;
  }

  // The order of these members matters. The nets keep a pointer to `sink` and a `Sleeper` that
  // uses `clock`; being declared last, they are destroyed first, while both still exist.
  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  testing::RecordingRun run;
  PushSink sink;
  TNetF server;
  TNetF other;
};

// --- Serving ---

// A free port of every address that another program listens on.
class TakenPort {
 public:
  // The port in the zeroed address is 0, so `bind` picks a free one. Binding to INADDR_ANY takes
  // it for every local address, so the net under test cannot listen on it through a particular
  // one.
  TakenPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = INADDR_ANY;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 1);
    socklen_t n = sizeof a;
    // The port chosen by the system is known only after `bind`, so it is read back here and turned
    // into host byte order.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  // Closing the socket frees the port again, so a blocker has to live as long as the port is meant
  // to be taken.
  ~TakenPort() { close(fd_); }
  // A copy would close the same descriptor a second time.
  TakenPort(const TakenPort&) = delete;
  TakenPort& operator=(const TakenPort&) = delete;
  int32_t port = 0;

 private:
  int fd_;
};

// `taken[i]` says whether `SharingPorts[i]` is blocked. The expected tries follow from three on
// the first port and one on each later one: 1 when the first is free, 3 + 1 = 4 for the second, 3
// + 3 = 6 for the last.
struct PortCase {
  const char* name;
  std::array<bool, 4> taken;
  int expectedIndex;  // -1: no port, state 1
  int expectedTries;
};

TEST_F(NetstateTest, ServingTriesTheFirstPortThreeTimesThenTheOthersAndFailsWithBothLines) {
  const PortCase cases[] = {
      {"first free", {false, false, false, false}, 0, 1},
      {"second free", {true, false, false, false}, 1, 4},
      {"last free", {true, true, true, false}, 3, 6},
      {"none free", {true, true, true, true}, -1, 6},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.name);
    run.lines.clear();
    TNetF net;
    Prepare(net);
    std::array<int32_t, 4> ports{};
    // The blockers are held until the end of the case; they are pointers because a `TakenPort`
    // cannot be copied into a vector.
    std::vector<std::unique_ptr<TakenPort>> blockers;
    for (size_t i = 0; i < 4; ++i) {
      if (c.taken[i]) {
        blockers.push_back(std::make_unique<TakenPort>());
        ports[i] = blockers.back()->port;
      } else {
        ports[i] = testing::FreePort();
      }
    }
    net.SharingPorts = ports;
    // State 2 is set directly, which begins the search for a port without going through the start
    // and the panel.
    net.State = 2;
    int tries = 0;
    uint64_t started = clock.now;
    // The limit of 20000 ms is on the manual clock, which moves at least 100 ms a pass, so the
    // loop ends after at most 200 polls even if neither end state is reached.
    while (net.State != 4 && net.State != 1 && clock.now - started < 20000) {
      const int32_t before = net.TryIndex;
      net.PollSession();
      // A try is seen from outside as a change of `TryIndex` across one poll, so polls that merely
      // wait for the next try are not counted.
      if (net.TryIndex != before) ++tries;
      clock.Advance(100);
    }
    if (c.expectedIndex < 0) {
      EXPECT_EQ(net.State, 1);
      EXPECT_EQ(tries, c.expectedTries + 1);  // the try that finds no port left ends it
      EXPECT_GE(clock.now - started, 5000u);
      EXPECT_EQ(run.lines, (std::vector<std::string>{">>ネットワークのポート番号の空きが見つかりません。",
                                                     ">>ネットワーク共有の開始に失敗しました。"}));
      // With the last status time zeroed, the next poll is due to write the status word again, so
      // the check below reads the word of the failed state and not an older one.
      net.LastStatusTime = 0;
      net.PollSession();
      // The mask takes the code from the low byte and drops the flag and counter bits above it.
      EXPECT_EQ(*net.GetStatusWord() & 0xFF, 100);
    } else {
      EXPECT_EQ(net.State, 4);
      EXPECT_EQ(net.SharingPort, ports[static_cast<size_t>(c.expectedIndex)]);
      EXPECT_EQ(tries, c.expectedTries);
      EXPECT_EQ(net.GlobalRecord.Port(), net.SharingPort);
      EXPECT_TRUE(run.lines.empty());
    }
  }
}

// `board` adds one board entry to the net. In state 4 that is what decides bit 16: 3 | 0x10000 =
// 65539 without a board, plain 3 with one.
struct StatusCase {
  int32_t state;
  bool board;
  int32_t code;
};

TEST_F(NetstateTest, TheStatusWordNamesEveryState) {
  const StatusCase cases[] = {{0, false, 0},           {1, false, 100}, {2, false, 1}, {3, false, 2},
                              {4, false, 3 | 0x10000}, {4, true, 3},    {5, false, 1}, {6, false, 2},
                              {7, false, 2},           {8, false, 4},   {9, false, 4}};
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.state);
    TNetF net;
    net.State = c.state;
    // The board has no socket (-1): the status word depends on the entry being there, not on a
    // connection.
    if (c.board) net.Boards.push_back(std::make_unique<TNetClientData>(-1, net.Budget));
    EXPECT_EQ(net.ComputeStatusWord(), c.code);
    // The board was made with `net.Budget`, so it is freed while the net is still whole.
    net.Boards.clear();
  }
  // A listening server without boards or activity: code 3 with bits 16 and 20.
  Serve(server);
  // Shifts bind tighter than `|`, so this is 3 + 65536 + 1048576 = 1114115. The whole word is
  // compared, which also shows that no activity counter is running.
  EXPECT_EQ(server.ComputeStatusWord(), 3 | 1 << 16 | 1 << 20);
  // A joined board still waiting for requested streams shows 2.
  other.State = 8;
  // A name still being waited for turns the 4 that state 8 shows in the table into 2.
  other.Shared->LastRequestedName = "DrawData.2";
  EXPECT_EQ(other.ComputeStatusWord() & 0xFF, 2);
  // The error indicator: state 7 keeps it, and it shows 100.
  other.State = 7;
  other.ErrorIndicator = true;
  EXPECT_EQ(other.ComputeStatusWord() & 0xFF, 100);
  other.State = 8;
  // A fresh receive time in state 8 makes the computation itself clear the indicator, so the flag
  // has to be checked after the word is computed. The code is 2 and not 4 because the requested
  // name above is still set.
  other.LastReceive = TickCount();
  EXPECT_EQ(other.ComputeStatusWord() & 0xFF, 2);
  EXPECT_FALSE(other.ErrorIndicator);
}

// The receive counter sits in bits 12 to 15 of the status word. Six polls with `Received` set
// count 1, 2, 3 and start over at 1; the seventh, without it, shows 0.
TEST_F(NetstateTest, ActivityCountersRunOneToThreeWhileActiveAndFallToZeroAfter) {
  Serve(server);
  const int32_t expected[] = {1, 2, 3, 1, 2, 3, 0};
  for (int i = 0; i < 7; ++i) {
    // The flag is set anew before each poll, as if data had come in since the last one. The 200 ms
    // give each poll a status update of its own; without them the counter would not step once per
    // pass.
    server.Received = i < 6;
    clock.Advance(200);
    server.PollSession();
    EXPECT_EQ(*server.GetStatusWord() >> 12 & 0xF, expected[i]) << i;
  }
}

TEST_F(NetstateTest, SharingRoleIsMinusOneWhileAShareIsStartedOnly) {
  for (int32_t state = 0; state <= 9; ++state) {
    server.State = state;
    EXPECT_EQ(server.GetSharingRole(), state == 3 || state == 5 ? -1 : 0) << state;
  }
  // The loop ends in state 9 with no connection behind it, so the net is put back to idle before
  // the fixture destroys it.
  server.State = 0;
}

// --- Joined boards on the server ---

TEST_F(NetstateTest, KeepAliveIsAnsweredWithOneKToThatBoardOnly) {
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  FramePeer b = Join(port, 1);
  a.Send(WriteLetterFrame('O'));
  Tick(server, 2);
  const std::optional<NetBytes> answer = a.Frame();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(IsLetter(*answer, 'K'));
  // After the single answer is read, silence proves there was no second one.
  EXPECT_TRUE(a.Quiet());
  EXPECT_TRUE(b.Quiet());
  // A keep-alive is used up by the network layer and is not kept among the frames meant for the
  // board.
  EXPECT_TRUE(server.ReceivedFrames.empty());
}

TEST_F(NetstateTest, AJournalPacketTakesTheSendersStationAndReachesTheOthersOnce) {
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  FramePeer b = Join(port, 1);
  FramePeer c = Join(port, 2);
  // One packet that claims another station, one that names its own.
  b.Send(JournalPacket(7, "Board/A.x=1;"));
  b.Send(JournalPacket(2, "Board/A.x=2;"));
  Tick(server, 2);
  for (FramePeer* peer : {&a, &c}) {
    const std::optional<NetBytes> first = peer->Frame();
    const std::optional<NetBytes> second = peer->Frame();
    ASSERT_TRUE(first && second);
    // `b` sits in slot 1 and so has station 2. Its first packet claimed 7 and arrives as 2, while
    // the second already said 2 and arrives unchanged. Comparing whole frames shows that nothing
    // but the station was rewritten and that the order was kept.
    EXPECT_EQ(*first, JournalPacket(2, "Board/A.x=1;"));
    EXPECT_EQ(*second, JournalPacket(2, "Board/A.x=2;"));
    EXPECT_TRUE(peer->Quiet());
  }
  // The sender has its own edit already; an echo would apply it twice.
  EXPECT_TRUE(b.Quiet());
}

TEST_F(NetstateTest, ARelayedPacketIsOneBlockSharedByEveryQueue) {
  Serve(server);
  // The boards are added by hand without sockets, and the frame is handed straight to
  // `TakeBoardFrame`. No poll runs, so the queues keep what was put in them and can be inspected.
  for (int i = 0; i < 3; ++i) server.Boards.push_back(std::make_unique<TNetClientData>(-1, server.Budget));
  for (int i = 0; i < 3; ++i) server.Boards[static_cast<size_t>(i)]->StationNumber = i + 1;
  const NetBytes packet = JournalPacket(1, "Board/A.x=1;");
  ASSERT_TRUE(server.TakeBoardFrame(*server.Boards[0], packet));
  const NetBlock& queued = server.ReceivedFrames.back().frame;
  // The raw pointers are compared, not the contents: equal bytes in separate blocks would fail.
  // With many boards, one copy per queue would multiply the memory of each large packet.
  EXPECT_EQ(server.Boards[1]->SendQueue.Front().get(), queued.get());
  EXPECT_EQ(server.Boards[2]->SendQueue.Front().get(), queued.get());
  EXPECT_TRUE(server.Boards[0]->SendQueue.Empty());
  // Freeing one holder leaves the block to the others.
  const std::weak_ptr<const NetBytes> watch = queued;
  server.FreeBoard(1);
  // This destroys the element that `queued` refers to, which is why the weak pointer was taken
  // before and is used from here on. Board 1 and this list were two of the three holders; board 2
  // still keeps the block alive.
  server.ReceivedFrames.clear();
  EXPECT_FALSE(watch.expired());
  server.FreeBoard(2);
  EXPECT_TRUE(watch.expired());
}

// `relay` is the flag the sender puts in the frame, `relayed` whether the other board should
// receive it.
struct StreamCase {
  const char* name;
  bool relay;
  bool relayed;
};

// The cases come in pairs that differ in one thing. "Board/A!j" passes with the flag and not
// without it; "?PointerData.2" passes and "?PointerData.x" does not, since a number has to follow
// the dot. The other names are held back although their flag is set, so the flag alone is not
// enough.
TEST_F(NetstateTest, JoinedBoardsSendOnlyChangedPartLooksAndPointersToTheOthers) {
  const StreamCase cases[] = {
      {"Board/A!j", true, true},        {"Board/A!j", false, false}, {"?PointerData.2", true, true},
      {"KRExeConfig.dat", true, false}, {"DrawData.0", true, false}, {"Board/A!0", true, false},
      {"?PointerData.x", true, false},  {"*Board/A", true, false},   {"!j", true, false},
  };
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  FramePeer b = Join(port, 1);
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    a.Send(StreamFrame(c.name, c.relay));
    Tick(server, 2);
    if (c.relayed) {
      const std::optional<NetBytes> got = b.Frame();
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, StreamFrame(c.name, c.relay));
    }
    // Checked in both kinds of case: it shows that a held back stream did not arrive, and that a
    // relayed one came once.
    EXPECT_TRUE(b.Quiet());
  }
}

TEST_F(NetstateTest, UnknownFrameTypesAreReportedAndNeverRelayed) {
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  FramePeer b = Join(port, 1);
  for (const uint32_t type : {0u, 2u, 9u, 15u}) {
    // The lines are cleared for each type, so a report left from the type before cannot satisfy
    // the comparison or spoil it.
    run.lines.clear();
    a.Send(Frame(type, "xy"));
    Tick(server, 2);
    EXPECT_EQ(run.lines, std::vector<std::string>{kUnknownFrame + std::to_string(type)}) << type;
    EXPECT_TRUE(b.Quiet());
  }
  // Four unknown frames in a row do not cost the sender its place.
  EXPECT_NE(server.Boards[0], nullptr);
}

TEST_F(NetstateTest, APeerThatClosesIsDroppedAtOnceAndTheShareGoesOn) {
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  FramePeer b = Join(port, 1);
  a.Close();
  Tick(server, 3);
  // The slot is emptied and not erased, so the boards behind it keep their index, on which their
  // station number rests.
  EXPECT_EQ(server.Boards[0], nullptr);
  ASSERT_NE(server.Boards[1], nullptr);
  EXPECT_EQ(server.State, 4);
  // The freed slot goes to the next board, with its station number.
  FramePeer c = Join(port, 0);
  ASSERT_NE(server.Boards[0], nullptr);
  // Slot 0 gives station 1 again, the number of the board that left.
  EXPECT_EQ(server.Boards[0]->StationNumber, 1);
}

TEST_F(NetstateTest, ABoardWithMoreThanTheCapWaitingBehindItsFrameInProgressIsDropped) {
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  FramePeer b = Join(port, 1);
  // With sending held, the first block queued below stays the frame in progress and everything
  // after it counts as backlog.
  server.Boards[0]->SendState = -1;  // nothing leaves
  // The frame in progress is not counted, however large: a snapshot does not cost a slow board its place.
  server.Boards[0]->Queue(MakeNetBlock(NetBytes(32 << 20)));
  // One block that counts one MiB with its bookkeeping, queued up to the cap: every entry counts, as
  // the socket would have to take each.
  const NetBlock mib = MakeNetBlock(NetBytes((1 << 20) - kNetQueueItemCost));
  // One pass for each MiB of the cap. The same block is queued again and again, so the test needs
  // memory for one MiB only, while the backlog counts it once per entry.
  for (uint64_t counted = 0; counted < kNetQueueCap; counted += 1 << 20) server.Boards[0]->Queue(mib);
  Tick(server);
  ASSERT_NE(server.Boards[0], nullptr) << "at the cap";
  // Reaching the cap exactly is still allowed; the drop needs at least one byte more, which the
  // next block brings.
  EXPECT_EQ(server.Boards[0]->SendQueue.Backlog(), kNetQueueCap);
  server.Boards[0]->Queue(MakeNetBlock(NetBytes(1)));
  Tick(server);
  EXPECT_EQ(server.Boards[0], nullptr) << "past it";
  EXPECT_NE(server.Boards[1], nullptr);
  EXPECT_EQ(server.State, 4);
}

TEST_F(NetstateTest, ASilentBoardGoesWhenAnotherConnectionFromItsAddressExistsElseTheWarningRises) {
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  clock.Advance(20001);  // past 2 x N with N = 10
  // `b` joins while the silent board still holds slot 0, so it gets slot 1. It introduces itself
  // after the clock has moved and therefore counts as just heard.
  FramePeer b = Join(port, 1);
  // Board 1 alone from its address would raise the warning; board 2 shares its address.
  Tick(server, 2);
  EXPECT_EQ(server.Boards[0], nullptr);
  ASSERT_NE(server.Boards[1], nullptr);

  // The same silence on a server where no other connection shares the address: the board is kept
  // and only the indicator tells of it.
  TNetF lone;
  Prepare(lone);
  const int32_t lonePort = Serve(lone);
  // `Join` would tick the fixture's `server`, not `lone`, so the steps are done by hand here.
  FramePeer c = Introduced(lonePort);
  Tick(lone, 2);
  clock.Advance(20001);
  Tick(lone);
  ASSERT_NE(lone.Boards[0], nullptr);
  EXPECT_TRUE(lone.ErrorIndicator);
}

TEST_F(NetstateTest, AnInvitedBoardSilentForThreeIntervalsIsPushedAgainThroughTheTransferHook) {
  std::vector<std::pair<std::string, int32_t>> pushed;
  // The hook records the call instead of connecting, so the test sees the address and the port the
  // push would go to.
  server.PushAgain = [&](const std::string& address, int32_t port) { pushed.emplace_back(address, port); };
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  FramePeer b = Join(port, 1);
  // The board joined in the ordinary way and is made an invited one by hand. `Port` is the port
  // the push should use, not the one its connection came from.
  server.Boards[1]->Invited = true;
  server.Boards[1]->Port = 4444;
  const uint32_t heard = server.Boards[1]->LastReceive;
  // The limit is three intervals of 10 s counted from the last frame heard. At exactly 30000 ms
  // nothing happens; the one millisecond added below passes it.
  clock.now = heard + 30000;
  server.PollSession();
  EXPECT_TRUE(pushed.empty());
  clock.Advance(1);
  server.PollSession();
  EXPECT_EQ(pushed, (std::vector<std::pair<std::string, int32_t>>{{"127.0.0.1", 4444}}));
  // The old entry goes in the same poll that asks for the push, so the board does not hold two
  // places once it is back.
  EXPECT_EQ(server.Boards[1], nullptr);
  EXPECT_NE(server.Boards[0], nullptr) << "only invited boards are pushed again";
}

TEST_F(NetstateTest, StoppingAServerSendsEachBoardExactlyOneQAfterItsQueue) {
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  FramePeer b = Join(port, 1);
  // A packet is waiting for the first board when the stop begins. It has to go out ahead of the
  // quit, since the board leaves at the quit and would lose an edit that came after it.
  server.Boards[0]->Queue(MakeNetBlock(JournalPacket(0, "Board/A.x=1;")));
  server.StopSession();
  EXPECT_EQ(server.State, 0);
  for (FramePeer* peer : {&a, &b}) {
    // Reading until the connection ends shows both that the server closes it and that nothing
    // follows the quit.
    const std::vector<NetBytes> frames = peer->FramesUntilClosed(500);
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(IsLetter(frames.back(), 'Q'));
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const NetBytes& f) { return IsLetter(f, 'Q'); }),
              1);
  }
  EXPECT_TRUE(server.Boards.empty());
}

// --- Connections that do not behave ---

size_t JoinedCount(const TNetF& net) {
  // A board that leaves makes its slot null and leaves the vector's size as it was, so
  // `Boards.size()` would count boards that are gone.
  return static_cast<size_t>(
      std::count_if(net.Boards.begin(), net.Boards.end(), [](const auto& b) { return b != nullptr; }));
}

TEST_F(NetstateTest, AJoinBeyondTheLimitIsClosedWhileTheJoinedBoardsGoOn) {
  const int32_t port = Serve(server);
  server.SetJoinedBoardsLimit(2);
  FramePeer a = Join(port, 0);
  FramePeer b = Join(port, 1);
  FramePeer c = Introduced(port);
  // The server has to accept the connection to be able to turn it away, so the refusal shows as a
  // close and not as a failed connect.
  Tick(server, 2);
  EXPECT_EQ(JoinedCount(server), 2u);
  EXPECT_TRUE(c.FramesUntilClosed(500).empty()) << "closed without a quit, so that it tries again";
  EXPECT_TRUE(c.SeesEnd());
  // The answer to this keep-alive shows that turning `c` away did not disturb the boards already
  // in.
  a.Send(WriteLetterFrame('O'));
  Tick(server, 2);
  const std::optional<NetBytes> answer = a.Frame();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(IsLetter(*answer, 'K'));
  // A board that leaves makes room, and its station is given again.
  b.Close();
  Tick(server, 2);
  FramePeer d = Introduced(port);
  Tick(server, 2);
  ASSERT_NE(server.Boards[1], nullptr);
  // The slot `b` left is the first free one, so `d` gets index 1 and station 2.
  EXPECT_EQ(server.Boards[1]->StationNumber, 2);
  EXPECT_TRUE(d.Quiet());
}

// One machine cannot keep a class out by filling every join slot of the share.
TEST_F(NetstateTest, OneAddressHoldsAtMostItsShareOfJoinedBoards) {
  const int32_t port = Serve(server);
  std::vector<FramePeer> joined;
  // All of them are lined up before the first tick. They come from the same address, so together
  // they use up exactly what one address may hold.
  for (int32_t i = 0; i < kBoardsPerAddressDefault; ++i) joined.push_back(Introduced(port));
  Tick(server, 3);
  EXPECT_EQ(JoinedCount(server), static_cast<size_t>(kBoardsPerAddressDefault));
  FramePeer beyond = Introduced(port);
  Tick(server, 3);
  EXPECT_TRUE(beyond.FramesUntilClosed(500).empty());
  EXPECT_TRUE(beyond.SeesEnd());
  // Another machine still joins.
  FramePeer other = FramePeer::Connect(port, "127.0.0.2");
  other.Send(*WriteTextFrame("?HostName.other"));
  Tick(server, 3);
  EXPECT_EQ(JoinedCount(server), static_cast<size_t>(kBoardsPerAddressDefault) + 1);
}

// Boards that join and then say nothing, each from an address of its own, fill the share only until
// the time-out: a board that keeps its connection alive stays, and a new board joins after them.
TEST_F(NetstateTest, SilentBoardsFromAddressesOfTheirOwnGoAfterThreeIntervalsAndMakeRoom) {
  const int32_t port = Serve(server);
  // With a limit of 3, the talking board and the two silent ones fill the share. The silent ones
  // have different addresses, so the rule about a second connection from the same address does not
  // apply to them.
  server.SetJoinedBoardsLimit(3);
  FramePeer talking = Join(port, 0);
  std::vector<FramePeer> silent;
  for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
    silent.push_back(FramePeer::Connect(port, from));
    silent.back().Send(*WriteTextFrame("?HostName.silent"));
  }
  Tick(server, 3);
  ASSERT_EQ(JoinedCount(server), 3u);
  // After this and the few ticks around it the silent boards have been quiet for about 29.05 s,
  // just short of 3 x 10 s. The keep-alive sent next starts the talking board's time afresh.
  clock.Advance(29000);
  talking.Send(WriteLetterFrame('O'));
  Tick(server, 2);
  EXPECT_EQ(JoinedCount(server), 3u) << "three intervals have not passed";
  // This takes the silent boards to about 30.5 s and past the limit, while the talking one has
  // been quiet for only about 1.5 s.
  clock.Advance(1500);
  Tick(server, 2);
  EXPECT_EQ(JoinedCount(server), 1u);
  EXPECT_NE(server.Boards[0], nullptr);
  for (FramePeer& peer : silent) EXPECT_TRUE(peer.SeesEnd());
  FramePeer real = FramePeer::Connect(port, "127.0.0.4");
  real.Send(*WriteTextFrame("?HostName.real"));
  Tick(server, 3);
  EXPECT_EQ(JoinedCount(server), 2u);
}

TEST_F(NetstateTest, TheJoinedBoardsLimitStaysWithinWhatStationNumbersCarry) {
  // What is asked for is brought into the range 1 to `kStationLimit`: 0 becomes 1, 2047 becomes
  // the limit, and both ends stay as they are. The slot index plus one is the station number, so a
  // higher limit would hand out stations that frames cannot carry.
  for (const auto& [asked, kept] :
       {std::pair{0, 1}, {1, 1}, {kStationLimit, kStationLimit}, {2047, kStationLimit}}) {
    server.SetJoinedBoardsLimit(asked);
    EXPECT_EQ(server.JoinedBoardsLimit(), kept) << asked;
  }
}

// A page frame's header announcing `length` bytes, and its first bytes.
NetBytes LargePageStart(uint32_t length) {
  // 64 KiB are made whatever `length` announces. The rest of the frame never comes, so a server
  // that waited for the whole of it would still hold the connection at the end of the test.
  NetBytes start(64 * 1024, 0);
  const uint32_t word = NetFrameHeader::Make(uint32_t(NetFrameType::Control), length).word;
  std::memcpy(start.data(), &word, 4);
  start[4] = 'P';
  return start;
}

// A sender the user refused sends 100 MiB page frames again and again: each is closed at its header in
// the tick it begins, and that same tick answers a joined board's keep-alive. Nothing on the way waits:
// no box, no modal window, no event loop run from inside the tick.
TEST_F(NetstateTest, ARefusedSendersLargeFramesCloseAtTheirHeaderInATickThatStillAnswersKeepAlives) {
  const int32_t port = Serve(server);
  FramePeer joined = Join(port, 0);
  server.Consent.Set(server.SenderOf("127.0.0.1"), NetConsent::Refused, 0);
  const NetBytes stranger = LargePageStart(100u << 20);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    FramePeer from = FramePeer::Connect(port, "127.0.0.2");
    ASSERT_TRUE(from.Open());
    // `SendNow` hands over what the socket takes at once and does not wait for the rest, which the
    // server is not going to read.
    from.SendNow(stranger, 0);
    // Both are sent before the one tick below, so that tick has to close the large frame and
    // answer this board as well.
    joined.Send(WriteLetterFrame('O'));
    Tick(server);
    EXPECT_TRUE(from.SeesEnd(1000)) << "closed in the tick its header came";
    const std::optional<NetBytes> answer = joined.Frame(1000);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(IsLetter(*answer, 'K'));
  }
  // Ten rounds later the joined board is still the only one: the closed connections took up no
  // slot.
  EXPECT_EQ(JoinedCount(server), 1u);
  EXPECT_EQ(std::count(ui.calls.begin(), ui.calls.end(), "modal"), 0);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.pumps, 0);
}

TEST_F(NetstateTest, ABurstOfIdleConnectionsDoesNotDelayARealJoin) {
  const int32_t port = Serve(server);
  std::vector<FramePeer> idle;
  // The 40 connections stand ahead of the real one in the listen queue. The server therefore has
  // to accept all 41 in a single tick and may not wait on any of them for its first frame.
  for (int i = 0; i < 40; ++i) idle.push_back(FramePeer::Connect(port));
  FramePeer real = Introduced(port);
  Tick(server);
  ASSERT_EQ(JoinedCount(server), 1u) << "the real board joined in the first tick";
  EXPECT_EQ(server.Boards[0]->StationNumber, 1) << "idle connections take no station";
  // The idle ones stay pending after the tick; they are neither joined nor closed before their
  // time-out.
  EXPECT_EQ(server.PendingBoards.size(), 40u);
}

TEST_F(NetstateTest, AConnectionWhoseFirstFrameDoesNotBeginInTimeIsClosed) {
  const int32_t port = Serve(server);
  const NetBytes hello = *WriteTextFrame("?HostName.peer");
  // What counts is that a complete header of four bytes has arrived, not the whole frame: 3 bytes
  // are as good as nothing, and 4 are enough to join.
  struct Case {
    const char* name;
    size_t sent;  // bytes of the first frame sent
    bool joins;
  };
  for (const Case& c : {Case{"nothing", 0, false}, Case{"part of a header", 3, false},
                        Case{"a header", 4, true}, Case{"a frame", hello.size(), true}}) {
    SCOPED_TRACE(c.name);
    FramePeer peer = FramePeer::Connect(port);
    peer.Send(NetBytes(hello.begin(), hello.begin() + static_cast<std::ptrdiff_t>(c.sent)));
    const uint64_t accepted = clock.now;
    // The first poll accepts the connection, which starts its time. `PollServer` is called
    // directly because `Tick` would move the clock by 10 ms and blur the limit tested to the
    // millisecond.
    server.PollServer();
    clock.now = accepted + kFirstFrameTimeOutMs;
    server.PollServer();
    EXPECT_EQ(server.PendingBoards.size(), c.joins ? 0u : 1u) << "at the time-out";
    clock.Advance(1);
    server.PollServer();
    EXPECT_TRUE(server.PendingBoards.empty()) << "past it";
    EXPECT_EQ(JoinedCount(server), c.joins ? 1u : 0u);
    if (!c.joins) EXPECT_TRUE(peer.SeesEnd());
    // The boards that joined are freed so that the count of the next case begins at zero.
    server.Boards.clear();
  }
}

TEST_F(NetstateTest, APeerThatSendsWithoutReadingIsDroppedAtTheCapWhileAGoodPeerWorks) {
  const int32_t port = Serve(server);
  FramePeer flooder = Join(port, 0);
  FramePeer good = Join(port, 1);
  // 4096 frames of 5 bytes make a block of 20480 bytes. Each is answered with a letter frame that
  // the flooder never reads, so the answers pile up in its queue on the server.
  NetBytes keepAlives;
  for (int i = 0; i < 4096; ++i) {
    const NetBytes o = WriteLetterFrame('O');
    keepAlives.insert(keepAlives.end(), o.begin(), o.end());
  }
  // The good board's edits, one a tick, each relayed to the flooder too.
  const NetBytes edit =
      *WriteJournalFrame({kJournalNoPage, 2, NetSpan(NetBytes(kBoardReadPerTick - 64, 7)), "x;"});
  size_t floodAt = 0;
  uint64_t mostWaiting = 0;
  int ticks = 0;
  for (; ticks < 10000 && server.Boards[0]; ++ticks) {
    // `SendNow` returns how far into the block it got, and the next pass goes on from there. The
    // remainder wraps at the end, 20480 to 0, so the stream stays a clean run of whole frames
    // however the socket cuts it.
    floodAt = flooder.SendNow(keepAlives, floodAt) % keepAlives.size();
    good.Send(edit);
    Tick(server);
    // The board may have been dropped in this very tick, so it is tested again before its queue is
    // read.
    if (server.Boards[0]) mostWaiting = std::max(mostWaiting, server.Boards[0]->SendQueue.Backlog());
  }
  EXPECT_EQ(server.Boards[0], nullptr) << "still joined after " << ticks << " ticks";
  // What the flooder made the server keep stays within the cap and what one tick adds.
  EXPECT_LE(mostWaiting, kNetQueueCap + 2 * edit.size());
  ASSERT_NE(server.Boards[1], nullptr);
  EXPECT_EQ(server.State, 4);
  // The good board is still served after sharing the ticks with the flooder.
  good.Send(WriteLetterFrame('O'));
  Tick(server, 2);
  const std::optional<NetBytes> answer = good.Frame();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(IsLetter(*answer, 'K'));
}

TEST_F(NetstateTest, OneTickTakesABoundedShareOfABoardAndTheRestWaitsForTheNext) {
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  FramePeer b = Join(port, 1);
  // Frames: 100 keep-alives at once are answered a few a tick, and every one in the end.
  NetBytes burst;
  for (int i = 0; i < 100; ++i) {
    const NetBytes o = WriteLetterFrame('O');
    burst.insert(burst.end(), o.begin(), o.end());
  }
  a.Send(burst);
  // A single poll, so the number of answers is what one turn allows and not the sum of several.
  server.PollServer();
  int answers = 0;
  while (a.Frame(50)) ++answers;
  EXPECT_EQ(answers, kBoardFramesPerTick);
  // The division rounds down, so one more tick is added to take in the remainder of the burst.
  Tick(server, 100 / kBoardFramesPerTick + 1);
  while (a.Frame(50)) ++answers;
  EXPECT_EQ(answers, 100);
  // Bytes: a packet four reads long is taken one read a tick, then relayed whole.
  const NetBytes packet =
      *WriteJournalFrame({kJournalNoPage, 2, NetSpan(NetBytes(4 * kBoardReadPerTick - 14, 3)), "x;"});
  // The image is 14 bytes shorter than four reads because the header, the other fields and the
  // text "x;" take those 14. If the frame layout changes, this assertion stops the test before the
  // counts below mislead.
  ASSERT_EQ(packet.size(), 4u * kBoardReadPerTick);
  size_t sent = 0;
  // Sends until a call makes no more progress, which means the socket buffers are full. `was`
  // begins at 1 so that it differs from `sent` and the loop is entered; in the body `was` takes
  // the old value before `sent` gets the new one.
  for (size_t was = 1; was != sent;) was = sent, sent = b.SendNow(packet, sent);
  ASSERT_GT(sent, size_t{kBoardReadPerTick}) << "more than one read waits";
  for (size_t tick = 1; tick <= 3; ++tick) {
    server.PollServer();
    // After one poll at most one read is held, after three at most three, although more was
    // waiting in the socket from the start.
    EXPECT_LE(server.Boards[1]->Reader->Held(), tick * kBoardReadPerTick);
    sent = b.SendNow(packet, sent);
  }
  // Three reads are not the whole packet yet, and no part of it may reach the other board before
  // it is complete.
  EXPECT_TRUE(a.Quiet());
  // Goes on in turns, since each poll makes room for more bytes; the limit of 100 keeps the loop
  // from running for ever if the server stops reading.
  for (int i = 0; i < 100 && sent < packet.size(); ++i) {
    server.PollServer();
    sent = b.SendNow(packet, sent);
  }
  Tick(server, 3);
  const std::optional<NetBytes> relayed = a.Frame();
  ASSERT_TRUE(relayed);
  EXPECT_EQ(*relayed, packet);
}

TEST_F(NetstateTest, AStreamFrameWhoseNameRunsPastItEndsTheConnection) {
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  FramePeer b = Join(port, 1);
  NetBytes bad = StreamFrame("Board/A!j", true);
  // The four bytes at offset 12 hold the length of the name, and what follows begins at 16. `size
  // - 16` is all the frame has left, so one more makes the name end one byte beyond it. The
  // header's own length stays right, so the frame arrives whole and fails only when it is taken
  // apart.
  const uint32_t pastTheEnd = static_cast<uint32_t>(bad.size() - 16 + 1);
  std::memcpy(bad.data() + 12, &pastTheEnd, 4);
  a.Send(bad);
  Tick(server, 2);
  // A frame that contradicts itself costs the sender its connection, unlike an unknown type, which
  // is merely reported.
  EXPECT_EQ(server.Boards[0], nullptr);
  EXPECT_TRUE(a.SeesEnd());
  ASSERT_NE(server.Boards[1], nullptr);
  EXPECT_TRUE(b.Quiet()) << "nothing of it is relayed";
}

// --- Joined board ---

TEST_F(NetstateTest, AJoinedBoardIntroducesItselfAndSendsOEveryInterval) {
  FrameListener listener;
  FramePeer peer = JoinListener(other, listener);
  ASSERT_EQ(other.State, 8);
  const std::optional<NetBytes> hello = peer.Frame();
  ASSERT_TRUE(hello);
  EXPECT_EQ(*hello, *WriteTextFrame("?HostName.board"));
  for (int round = 0; round < 3; ++round) {
    // With an interval of 10 s, 9000 ms are too early. The 10 ms of the tick and the 1001 ms below
    // add up to 10011, just past it.
    clock.Advance(9000);
    Tick(other);
    EXPECT_TRUE(peer.Quiet());
    clock.Advance(1001);
    Tick(other, 2);  // queued by one tick's poll, sent by the next
    const std::optional<NetBytes> o = peer.Frame();
    ASSERT_TRUE(o);
    EXPECT_TRUE(IsLetter(*o, 'O'));
    // The answer keeps the exchange going as a real server would, so the board has no reason to
    // take the server for silent in later rounds.
    peer.Send(WriteLetterFrame('K'));
  }
}

TEST_F(NetstateTest, ASilentServerIsLeftAfterThreeIntervalsAndJoinedAgain) {
  for (const bool reconnect : {true, false}) {
    SCOPED_TRACE(reconnect);
    TNetF net;
    Prepare(net);
    net.AutoReconnect = reconnect;
    FrameListener listener;
    FramePeer peer = JoinListener(net, listener);
    ASSERT_EQ(net.State, 8);
    // Exactly three intervals after the last frame heard, the connection still stands; the 20 ms
    // below go past the limit.
    clock.now = net.LastReceive + 30000;  // 3 x N with N = 10
    Tick(net);
    EXPECT_TRUE(net.Socks().SockClientIsOpen());
    clock.Advance(20);
    Tick(net, 2);
    if (reconnect) {
      EXPECT_TRUE(peer.SeesEnd());
      FramePeer again = listener.Accept();
      EXPECT_TRUE(again.Open());
      Tick(net, 2);
      EXPECT_EQ(net.State, 8);
    } else {
      // Without `AutoReconnect` the silence alone does not end the share: the net stays in state 8
      // on the same connection.
      EXPECT_EQ(net.State, 8);
      EXPECT_TRUE(net.Socks().SockClientIsOpen());
    }
  }
}

TEST_F(NetstateTest, AServerThatClosesIsJoinedAgain) {
  FrameListener listener;
  FramePeer peer = JoinListener(other, listener);
  // The connection has long been up when it closes, so the wait for the connect time-out is over
  // and the board joins again at once. The next test covers a server that closes straight after
  // the connect.
  clock.Advance(60000);
  peer.Close();
  Tick(other, 3);
  FramePeer again = listener.Accept();
  EXPECT_TRUE(again.Open());
}

// A server that closes at once, as a full share turns a board away, is tried again after the connect
// time-out, not at once and not never: the board joins once there is room.
TEST_F(NetstateTest, ABoardTurnedAwayAsTheShareIsFullJoinsOnceThereIsRoom) {
  const int32_t port = Serve(server);
  server.SetJoinedBoardsLimit(1);
  FramePeer first = Join(port, 0);
  NetServerRecord record;
  record.SetText(serverrecord::kAddressText, serverrecord::kAddressTextSize, "127.0.0.1");
  record.SetInt(serverrecord::kPort, port);
  other.JoinServer(record);
  // Both nets run on the same clock, so a round of two ticks is 20 ms and the twenty rounds 400
  // ms. With the second loop that makes about 800 ms, well short of the 5000 after which the board
  // tries again.
  for (int i = 0; i < 20; ++i) {
    Tick(other);
    Tick(server);
  }
  EXPECT_EQ(JoinedCount(server), 1u);
  EXPECT_FALSE(other.Socks().SockClientIsOpen()) << "turned away";
  first.Close();
  for (int i = 0; i < 20; ++i) {
    Tick(other);
    Tick(server);
  }
  // The only place is free now, yet nobody has joined: the waiting board has not tried again.
  EXPECT_EQ(JoinedCount(server), 0u);
  EXPECT_FALSE(other.Socks().SockClientIsOpen()) << "not before the connect time-out";
  clock.Advance(5000);
  for (int i = 0; i < 20; ++i) {
    Tick(other);
    Tick(server);
  }
  EXPECT_EQ(JoinedCount(server), 1u);
  EXPECT_TRUE(other.IsJoined());
  EXPECT_TRUE(other.Socks().SockClientIsOpen());
}

TEST_F(NetstateTest, AConnectionThatDoesNotComeUpRetriesEveryFiveSecondsWithTheWarning) {
  NetServerRecord record;
  record.SetText(serverrecord::kAddressText, serverrecord::kAddressTextSize, "127.0.0.1");
  // Nobody listens on this port, so the connection cannot come up.
  record.SetInt(serverrecord::kPort, testing::FreePort());
  other.JoinServer(record);
  Tick(other, 3);
  EXPECT_NE(other.State, 8);
  clock.Advance(5001);
  Tick(other);
  // State 7 is the wait after a failed connect. The indicator is up in it, so the status code read
  // below is 100 and not the 2 that the state alone would give.
  EXPECT_EQ(other.State, 7);
  other.LastStatusTime = 0;
  Tick(other);
  EXPECT_EQ(*other.GetStatusWord() & 0xFF, 100);
}

TEST_F(NetstateTest, QuitFromTheServerEndsAJoinedShareAndACloseFrameToo) {
  for (const NetBytes& end : {WriteLetterFrame('Q'), WriteCloseFrame()}) {
    TNetF net;
    Prepare(net);
    FrameListener listener;
    FramePeer peer = JoinListener(net, listener);
    peer.Send(end);
    Tick(net, 2);
    EXPECT_EQ(net.State, 0);
    EXPECT_FALSE(net.Socks().SockClientIsOpen());
  }
}

TEST_F(NetstateTest, ResetLeavesTheShareWithACloseFrameAndServes) {
  FrameListener listener;
  FramePeer peer = JoinListener(other, listener);
  // The greeting is taken out first so that the count of one frame below covers only what leaving
  // sent.
  ASSERT_TRUE(peer.Frame());  // "?HostName."
  other.SharingPorts.fill(testing::FreePort());
  other.ResetSharing();
  // The reset only begins to serve; listening starts in the ticks below, which bring state 4.
  EXPECT_EQ(other.State, 2);
  const std::vector<NetBytes> frames = peer.FramesUntilClosed(500);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], WriteCloseFrame());
  Tick(other, 2);
  EXPECT_EQ(other.State, 4);
}

// Leaving flushes the queue, queues the close frame and polls again until it is out; a keep-alive that
// falls due in those polls has no connection left to go on. `dueInMs`: how soon after leaving begins the
// keep-alive falls due (-1: it is due already); the flush before the close frame waits 100 ms once its
// queue is empty, so the cases below 100 fall due while the close frame goes out.
TEST_F(NetstateTest, NothingFollowsTheCloseFrameWhenAKeepAliveFallsDueWhileLeaving) {
  for (const bool reset : {false, true}) {
    for (const int32_t dueInMs : {-1, 0, 50, 99, 100, 150}) {
      SCOPED_TRACE(::testing::Message() << (reset ? "reset" : "stop") << ", keep-alive due in " << dueInMs);
      TNetF net;
      Prepare(net);
      FrameListener listener;
      FramePeer peer = JoinListener(net, listener);
      ASSERT_EQ(net.State, 8);
      ASSERT_TRUE(peer.Frame());  // "?HostName."
      // Puts the clock `dueInMs` before the moment the keep-alive falls due: with 50, at last
      // keep-alive + 10000 - 50; with -1, one millisecond after it. The sum is done in signed 64
      // bits because `dueInMs` may be negative.
      clock.now = uint64_t(int64_t{net.LastKeepAlive} + net.TimeOutSeconds * 1000 - dueInMs);
      if (reset)
        net.ResetSharing();
      else
        net.StopSession();
      const std::vector<NetBytes> frames = peer.FramesUntilClosed(500);
      ASSERT_FALSE(frames.empty());
      EXPECT_EQ(frames.back(), WriteCloseFrame());
      // Keep-alives may still go out ahead of the close frame, depending on the case, but nothing
      // else may.
      for (size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_TRUE(IsLetter(frames[i], 'O')) << i;
    }
  }
}

// `stateAfter` tells the two kinds of refusal apart: 0 means the net gave up the share, 8 that it
// showed the text and stayed.
struct RefusalCase {
  NetBytes frame;
  platform::MsgType type;
  const char* text;
  int32_t stateAfter;
};

TEST_F(NetstateTest, RefusalsShowTheirTexts) {
  // "P" alone is the password refusal. The same letter with a byte behind it gets the version
  // text, so the length of the body decides and not just its first letter.
  const RefusalCase cases[] = {
      {Frame(4, "P"), platform::MsgType::Information, "パスワードが一致しないため、接続出来ません。", 0},
      {Frame(4, "V"), platform::MsgType::Error,
       "接続先のアプリケーションのバージョンが異なるため接続出来ません。\r両方を最新版にアップデートしてから"
       "接続して下さい。",
       8},
      {Frame(4, "PX"), platform::MsgType::Error,
       "接続先のアプリケーションのバージョンが異なるため接続出来ません。\r両方を最新版にアップデートしてから"
       "接続して下さい。",
       8},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The recorder belongs to the fixture and would otherwise still hold the box of the case
    // before.
    ui.boxes.clear();
    TNetF net;
    Prepare(net);
    FrameListener listener;
    FramePeer peer = JoinListener(net, listener);
    peer.Send(c.frame);
    Tick(net, 2);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].type, c.type);
    EXPECT_EQ(ui.boxes[0].text, c.text);
    EXPECT_EQ(net.State, c.stateAfter);
  }
}

// --- Push ---

TEST_F(NetstateTest, APushIsFollowedOnlyAfterTheUserAgreesAndKeepsTheBytesAfterC) {
  for (const bool agree : {true, false}) {
    SCOPED_TRACE(agree);
    sink.asked.clear();
    sink.accept = agree;
    TNetF net;
    Prepare(net);
    const int32_t port = Serve(net);
    FramePeer joined = Introduced(port);
    Tick(net, 2);
    // `Join` works on `server` only, so this net's board is released by hand; held, it would not
    // get the quit that is looked for below.
    net.Boards[0]->SendState = 0;
    FramePeer pusher = FramePeer::Connect(port);
    Tick(net, 2);
    // The request and the first frame after it arrive in one piece.
    NetBytes bytes = WriteConnectRequestFrame(5, 4321);
    // Type 2 is unknown, so handling this frame leaves a line of output. That line is the evidence
    // that the bytes read together with the request were passed on to the new session and not
    // thrown away.
    const NetBytes after = Frame(2, "next");
    bytes.insert(bytes.end(), after.begin(), after.end());
    run.lines.clear();
    pusher.Send(bytes);
    Tick(net, 3);
    EXPECT_EQ(sink.asked, std::vector<std::string>{"127.0.0.1"});
    if (agree) {
      // The push turns the server into a joined board: its station and the port come from the
      // request, 5 and 4321, and its own boards are sent away with a quit.
      EXPECT_EQ(net.State, 9);
      EXPECT_EQ(net.StationNumber(), 5);
      EXPECT_EQ(net.JoinedPort, 4321);
      EXPECT_TRUE(net.Boards.empty());
      EXPECT_EQ(run.lines, std::vector<std::string>{std::string(kUnknownFrame) + "2"});
      const std::vector<NetBytes> toJoined = joined.FramesUntilClosed(300);
      ASSERT_FALSE(toJoined.empty());
      EXPECT_TRUE(IsLetter(toJoined.back(), 'Q'));
    } else {
      EXPECT_EQ(net.State, 4);
      EXPECT_TRUE(pusher.SeesEnd());
      // When the user declines, the frame behind the request goes down with the connection and is
      // not reported.
      EXPECT_TRUE(run.lines.empty());
    }
  }
}

TEST_F(NetstateTest, AJoinedByPushBoardServesAConnectionThatSendsFramesAndFollowsOneThatPushes) {
  for (const bool push : {false, true}) {
    SCOPED_TRACE(push);
    sink.accept = true;
    TNetF net;
    Prepare(net);
    const int32_t port = Serve(net);
    FramePeer first = FramePeer::Connect(port);
    Tick(net, 2);
    first.Send(WriteConnectRequestFrame(3, 1111));
    Tick(net, 2);
    // The first push is accepted so that both cases start from state 9, a board that was joined by
    // push.
    ASSERT_EQ(net.State, 9);
    FramePeer third = FramePeer::Connect(port);
    Tick(net, 2);
    // A connection that has sent nothing stays pending: what it is depends on its first frame.
    ASSERT_EQ(net.PendingBoards.size(), 1u);
    run.lines.clear();
    third.Send(push ? WriteConnectRequestFrame(4, 2222) : Frame(2, "x"));
    Tick(net, 3);
    if (push) {
      EXPECT_EQ(net.State, 9);
      EXPECT_EQ(net.StationNumber(), 4);
      EXPECT_EQ(net.JoinedPort, 2222);
      // Following the new server means leaving the first one, so its connection ends.
      EXPECT_TRUE(first.SeesEnd());
    } else {
      // The frame that decided it is handled by the server it became.
      EXPECT_EQ(net.State, 4);
      ASSERT_FALSE(net.Boards.empty());
      EXPECT_NE(net.Boards.back(), nullptr);
      EXPECT_EQ(run.lines, std::vector<std::string>{std::string(kUnknownFrame) + "2"});
    }
  }
}

TEST_F(NetstateTest, AClosedBoardInStateNineIsFreedAndTheNextKept) {
  sink.accept = true;
  const int32_t port = Serve(server);
  FramePeer first = FramePeer::Connect(port);
  Tick(server, 2);
  first.Send(WriteConnectRequestFrame(3, 1111));
  Tick(server, 2);
  ASSERT_EQ(server.State, 9);
  FramePeer a = FramePeer::Connect(port);
  FramePeer b = FramePeer::Connect(port);
  // A keep-alive is enough to make each connection a board, yet it does not turn the net into a
  // server as the type 2 frame in the test above does.
  for (FramePeer* peer : {&a, &b}) peer->Send(WriteLetterFrame('O'));
  Tick(server, 2);
  ASSERT_EQ(server.Boards.size(), 2u);
  a.Close();
  Tick(server, 3);
  // The slot is emptied in place, so `b` is still found at index 1.
  EXPECT_EQ(server.Boards[0], nullptr);
  EXPECT_NE(server.Boards[1], nullptr);
  EXPECT_EQ(server.State, 9);
}

// --- Edits leaving this board ---

TRecObjData& SendJournal(TNetF& net) { return dynamic_cast<TRecObjData&>(*net.SendPart()->kindData); }

// A small document: two pages and one control, "A", placed on both. The caller owns it and has to
// keep it alive as long as the services or a host point to it.
std::unique_ptr<TObj> SmallBoard() {
  auto root = TObj::CreateRoot("Board", kindShell);
  root->InsertPage(1, "second", -1);
  TObj::CreateChild(*root, "A", kindControl, -1)->PlaceOnAllPages();
  return root;
}

// --- Requests of joined boards ---

TEST_F(NetstateTest, ABoardRequestFromAPeerIsNotAnswered) {
  testing::RecordingServices services;
  const std::unique_ptr<TObj> board = SmallBoard();
  // The services get a plain pointer; the board stays owned by this test.
  services.shell.documentRoot = board.get();
  const int32_t port = Serve(server);
  // `Introduced` and not `Join`, because here the hold is meant to end by itself once the snapshot
  // is sent.
  FramePeer a = Introduced(port);
  Tick(server, 2);
  const std::optional<NetBytes> snapshot = a.Frame();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(NetFrameHeaderOf(*snapshot).Type(), uint32_t(NetFrameType::Snapshot));
  a.Send(WriteBoardRequestFrame());
  Tick(server, 2);
  EXPECT_TRUE(a.Quiet()) << "the server writes a board's snapshot when it joins, not when asked";
}

// One stream name a line, each ended with CR LF: a count of 2 gives "Board/A!0" and "Board/A!1".
std::string RequestList(size_t count) {
  std::string list;
  for (size_t i = 0; i < count; ++i) list += "Board/A!" + std::to_string(i) + "\r\n";
  return list;
}

TEST_F(NetstateTest, RequestedStreamsGoOutAsTheBoardTakesThemSoASlowBoardKeepsItsPlace) {
  testing::RecordingServices services;
  const std::unique_ptr<TObj> board = SmallBoard();
  constexpr size_t kStreams = 48;
  // 48 streams of 512 KiB make the 24 MiB. They are far more than the queue may hold, so answering
  // the list in one go would get the board dropped.
  const NetBytes contents(512 * 1024, 0x5A);
  for (size_t i = 0; i < kStreams; ++i)
    TVFile(board->container.get(), "Board/A!" + std::to_string(i))
        .Write(contents.data(), static_cast<int64_t>(contents.size()));
  services.shell.documentRoot = board.get();
  const int32_t port = Serve(server);
  FramePeer a = Introduced(port);
  Tick(server, 2);
  a.Send(*WriteTextFrame(RequestList(kStreams)));
  // 24 MiB asked for, three times the cap: the board reads nothing for a while and stays.
  uint64_t mostWaiting = 0;
  for (int i = 0; i < 20; ++i) {
    Tick(server);
    ASSERT_NE(server.Boards[0], nullptr) << i;
    mostWaiting = std::max(mostWaiting, server.Boards[0]->SendQueue.Backlog());
  }
  // Answers are added while the backlog is below `kAnswerBacklog`, so the last one may overshoot
  // it by one stream; the 4096 leave room for headers, names and bookkeeping.
  EXPECT_LE(mostWaiting, kAnswerBacklog + contents.size() + 4096);
  // Reading, it gets every stream once.
  std::set<std::string> got;
  for (int i = 0; i < 2000 && got.size() < kStreams; ++i) {
    Tick(server);
    // `Frame(0)` does not wait, so the loop takes what is there and goes back to the ticks. Frames
    // that are no streams, such as the snapshot, are passed over; a name that comes a second time
    // makes the insert fail.
    while (std::optional<NetBytes> frame = a.Frame(0))
      if (const std::optional<NetStream> stream = ReadStreamFrame(*frame))
        EXPECT_TRUE(got.insert(std::string(stream->name)).second) << stream->name;
  }
  EXPECT_EQ(got.size(), kStreams);
  EXPECT_NE(server.Boards[0], nullptr);
}

TEST_F(NetstateTest, ABoardAskingForMoreStreamsThanAnyBoardHoldsIsDropped) {
  // The limit itself is still accepted, and one name more costs the board its place.
  for (const size_t count : {kRequestedNamesMax, kRequestedNamesMax + 1}) {
    SCOPED_TRACE(count);
    TNetF net;
    Prepare(net);
    const int32_t port = Serve(net);
    FramePeer a = Introduced(port);
    Tick(net, 2);
    ASSERT_EQ(JoinedCount(net), 1u);
    net.Boards[0]->SendState = -1;  // nothing is answered: the names stay waiting
    a.Send(*WriteTextFrame(RequestList(count)));
    // The list takes its ticks to arrive.
    for (int i = 0; i < 400 && net.Boards[0] && net.Boards[0]->Share.RequestedNames().empty(); ++i) Tick(net);
    EXPECT_EQ(JoinedCount(net), count > kRequestedNamesMax ? 0u : 1u);
  }
}

TEST_F(NetstateTest, EveryZoomQueryOfOneFrameIsAnsweredOnce) {
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  // Two frames with four query lines between them bring two answers: the repeated queries within
  // one frame are answered together.
  a.Send(*WriteTextFrame("?Zoom.\r\n?Zoom.\r\n?Zoom.x"));
  a.Send(*WriteTextFrame("?Zoom."));
  Tick(server, 2);
  for (int i = 0; i < 2; ++i) {
    const std::optional<NetBytes> answer = a.Frame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(NetFrameHeaderOf(*answer).Type(), uint32_t(NetFrameType::Journal));
  }
  EXPECT_TRUE(a.Quiet());
}

TEST_F(NetstateTest, EachEditLeavesTheServerAsOnePacketToEveryBoard) {
  testing::RecordingServices services;
  const std::unique_ptr<TObj> board = SmallBoard();
  services.shell.documentRoot = board.get();
  const int32_t port = Serve(server);
  FramePeer a = Join(port, 0);
  FramePeer b = Join(port, 1);
  TObj* part = board->FindByPath("A");
  for (const int x : {5, 6}) {
    // The value has to be taken when the edit is recorded. The part already stands at 6 when the
    // packets go out, and the first of them must still say 5.
    part->x = x;
    SendJournal(server).NetAddProperty(part, nullptr, 2, -1);
  }
  Tick(server, 2);
  // The journal is empty after the ticks, so the same edits are not sent again later.
  EXPECT_EQ(SendJournal(server).EntryCount(), 0);
  for (FramePeer* peer : {&a, &b}) {
    for (const char* x : {"5", "6"}) {
      std::optional<NetBytes> frame = peer->Frame();
      // The board's snapshot may come first.
      while (frame && NetFrameHeaderOf(*frame).Type() == uint32_t(NetFrameType::Snapshot))
        frame = peer->Frame();
      ASSERT_TRUE(frame);
      const std::optional<NetJournal> packet = ReadJournalFrame(*frame);
      ASSERT_TRUE(packet);
      // The server's own edits carry station 0; joined boards count from 1.
      EXPECT_EQ(packet->station, 0);
      EXPECT_NE(packet->text.find(x), std::string_view::npos) << packet->text;
    }
    EXPECT_TRUE(peer->Quiet());
  }
}

TEST_F(NetstateTest, AJoinedBoardSendsItsEditsWithItsStationOnceItHasOne) {
  testing::RecordingServices services;
  const std::unique_ptr<TObj> board = SmallBoard();
  services.shell.documentRoot = board.get();
  FrameListener listener;
  FramePeer peer = JoinListener(other, listener);
  ASSERT_TRUE(peer.Frame());  // "?HostName."
  TObj* part = board->FindByPath("A");
  SendJournal(other).NetAddProperty(part, nullptr, 2, -1);
  Tick(other, 2);
  // An edit made without a station is taken out of the journal all the same, so it does not go out
  // later under a number it was not made with.
  EXPECT_EQ(SendJournal(other).EntryCount(), 0);
  EXPECT_TRUE(peer.Quiet());  // no station yet: the edit is not sent
  // The test's listener never sends the net a station, so it is set by hand.
  other.Station = 3;
  SendJournal(other).NetAddProperty(part, nullptr, 2, -1);
  Tick(other, 2);
  const std::optional<NetBytes> frame = peer.Frame();
  ASSERT_TRUE(frame);
  const std::optional<NetJournal> packet = ReadJournalFrame(*frame);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->station, 3);
}

// Records in order the page ink reloaded from received streams and the views received.
class OrderHost final : public NetBoardHost {
 public:
  TObj* Document() override { return document; }
  void StopForSnapshot(TObj&) override {}
  void WriteSettings(TPFile&) override {}
  void SnapshotLoaded(TObj&, bool) override {}
  void ReloadSettings(TObj&) override {}
  // This and `ApplyView` are the two calls that leave a trace, so the list shows nothing but the
  // order of ink and views.
  void ReloadPageInk(int32_t page) override { calls.push_back("ink:" + std::to_string(page)); }
  std::optional<NetPageInk> PageInk(int32_t) override { return std::nullopt; }
  std::pair<int32_t, int32_t> BoardSize() override { return {800, 600}; }
  TRect CurrentView() override { return {0, 0, 800, 600}; }
  void ApplyView(const TRect&) override { calls.push_back("view"); }
  double RunSpeed() override { return 100; }
  void SetRunSpeed(double) override {}

  TObj* document = nullptr;
  std::vector<std::string> calls;
};

// A page's ink asked for while joining is followed by the strokes drawn on the server after it was
// sent: what arrives in one tick is applied in the order it came, so the ink never covers them.
TEST_F(NetstateTest, AJoinedBoardAppliesStreamsAndJournalLinesArrivingTogetherInTheirOrder) {
  const NetBytes ink = StreamFrame("DrawData.0", false, "ink");
  const NetBytes view = JournalPacket(0, "+zoom=0,0,0.5,0.5");
  const struct {
    const char* what;
    std::vector<NetBytes> sent;
    std::vector<std::string> applied;
  } cases[] = {
      {"lines after the ink", {ink, view, view}, {"ink:0", "view", "view"}},
      {"a line before the ink", {view, ink, view}, {"view", "ink:0", "view"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TNetF net;
    Prepare(net);
    // Declared after `net` and so destroyed before it, although the net's share data works through
    // it. This is why each case ends with a stop of its own.
    OrderHost host;
    const std::unique_ptr<TObj> board = SmallBoard();
    host.document = board.get();
    net.Shared = std::make_unique<NetShareData>(net, host);
    FrameListener listener;
    FramePeer peer = JoinListener(net, listener);
    ASSERT_EQ(net.State, 8);
    net.ClearInputHold();  // a received view shows at once
    // Pretends that the board asked for this page's ink while joining, so the stream is one it is
    // waiting for.
    net.Shared->AwaitedNames = {"DrawData.0"};
    // The frames are joined into one buffer and sent at once, so that they arrive in the same
    // tick; sent one by one they might be handled in separate ticks and prove nothing about the
    // order.
    NetBytes together;
    for (const NetBytes& frame : c.sent) together.insert(together.end(), frame.begin(), frame.end());
    peer.Send(together);
    Tick(net, 4);
    EXPECT_EQ(host.calls, c.applied);
    net.StopSession();  // while the host is there
  }
}

// --- Input hold ---

// Counts the page-number button's redraws.
class HoldWhiteboard : public NullWhiteboardServices {
 public:
  void RefreshPageNumberButton() override { ++redraws; }
  int redraws = 0;
};

TEST_F(NetstateTest, TheHoldKeepsAReceivedPageUntilClearedWithSettingMinusOne) {
  HoldWhiteboard whiteboard;
  // Installs the counter in place of the whiteboard services until the end of the test; it is
  // declared after `whiteboard` and so is taken out before that object goes.
  const platform::ScopedService<WhiteboardSlot, WhiteboardServices> installed(&whiteboard);
  // With -1 the hold has no time limit and lasts until it is cleared.
  server.HoldSetting = -1;
  server.HoldIncomingPage();
  server.ClearInputHold();
  server.HoldIncomingPage();
  EXPECT_FALSE(server.HoldsPageInput()) << "no hold before sharing is possible";
  EXPECT_EQ(whiteboard.redraws, 1) << "only the clear redraws";
  Serve(server);
  server.HoldIncomingPage();
  EXPECT_TRUE(server.HoldsPageInput());
  EXPECT_EQ(whiteboard.redraws, 2);
  // Stands for a page change that came in during the hold; -1 means that none is waiting. The
  // ticks below must neither apply it nor end the hold.
  server.Shared->DeferredPage = 2;
  Tick(server, 3);
  EXPECT_TRUE(server.HoldsPageInput());
  EXPECT_EQ(server.Shared->DeferredPage, 2);
  server.ClearInputHold();
  EXPECT_FALSE(server.HoldsPageInput());
  EXPECT_EQ(server.Shared->DeferredPage, -1);
  // The three redraws are the first clear, the hold that took effect and the second clear. The two
  // attempts before sharing added none.
  EXPECT_EQ(whiteboard.redraws, 3);
  // With 0 a received page is not held at all, so the button has nothing to show and is not
  // redrawn.
  server.HoldSetting = 0;
  server.HoldIncomingPage();
  EXPECT_FALSE(server.HoldsPageInput());
  EXPECT_EQ(whiteboard.redraws, 3);
}

// The board window's pointer: released at a set time.
class HoldShell : public NullShellServices {
 public:
  // The hold time is measured from this moment, so the test decides when the last pointer input
  // was.
  uint32_t LastReleaseTick() override { return released; }
  uint32_t released = 0;
};

TEST_F(NetstateTest, TheHoldEndsAfterTheSettingsTimeWithoutPointerInputAndRedrawsTheButton) {
  HoldWhiteboard whiteboard;
  HoldShell shell;
  const platform::ScopedService<WhiteboardSlot, WhiteboardServices> installed(&whiteboard);
  const platform::ScopedService<ShellSlot, ShellServices> installedShell(&shell);
  Serve(server);
  // Begins without a hold, whatever serving may have set up, so the one below is the hold being
  // timed.
  server.ClearInputHold();
  server.HoldSetting = 1;
  server.HoldIncomingPage();
  shell.released = TickCount();
  ASSERT_TRUE(server.HoldsPageInput());
  // Taken while the hold is on, so that the redraws of starting it are not counted.
  const int before = whiteboard.redraws;
  // 50 ticks are 500 ms. The 60 below bring it to 1100, past the second that the setting of 1
  // stands for.
  Tick(server, 50);
  EXPECT_TRUE(server.HoldsPageInput()) << "half the hold time";
  Tick(server, 60);
  EXPECT_FALSE(server.HoldsPageInput());
  // Ticks go on after the hold has ended, yet the button is redrawn just once.
  EXPECT_EQ(whiteboard.redraws, before + 1);
}

}  // namespace
}  // namespace quillory::netstate_test
