// What a board that listens with its default settings takes from peers it did not ask: pages sent as
// `P` and `S` frames or as datagram fragments wait for the user's yes, once per sender; a sender that
// was refused, or whose question waits, is dropped with a line; what one sender sends is bounded; a
// push waits unread for its answer. The boards run against plain sockets of the test over loopback on
// the manual clock; the questions are asked when the test says, as the programs ask them once a tick
// is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "net/Netf.h"
#include "net/tests/Fragmentbytes.h"
#include "net/tests/Loopback.h"
#include "net/tests/Netpeer.h"
#include "net/tests/Panelstart.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::unasked_test {
namespace {

using testing::FramePeer;

const std::string kReceived = ">>127.0.0.1 からページを受信しました。";
const std::string kDropped = ">>127.0.0.1 から送られてきたデータを破棄しました。";
const std::string kTooMuch = ">>127.0.0.1 から送られてきたデータは多すぎるため破棄しました。";

NetBytes Bytes(const std::string& text) { return NetBytes(text.begin(), text.end()); }

// The board window of a test board: its user's answers, and the pages that went in.
class AskedSink final : public NetTransferSink {
 public:
  void InsertReceivedPages(NetSpan document) override {
    fetched.emplace_back(document.begin(), document.end());
  }
  std::optional<int32_t> InsertSentPages(NetSpan document, int32_t pageLimit) override {
    if (pagesPerDocument <= pageLimit) inserted.emplace_back(document.begin(), document.end());
    return pagesPerDocument;
  }
  bool AgreeToPages(const std::string& sender) override { return Asked("pages " + sender); }
  bool ReplaceWithReceivedBoard(NetSpan, const std::string& sender) override {
    return Asked("board " + sender);
  }
  bool AcceptPush(const std::string& sender) override { return Asked("push " + sender); }
  std::optional<NetBytes> CurrentPageDocument() override { return Bytes("page"); }

  // The question; `whileOpen` runs while the user reads it, then the answer is given.
  bool Asked(const std::string& question) {
    questions.push_back(question);
    if (whileOpen) whileOpen();
    return answer;
  }

  bool answer = true;
  std::function<void()> whileOpen;
  int32_t pagesPerDocument = 1;
  std::vector<std::string> questions, inserted, fetched;
};

struct Board {
  TNetF net;
  AskedSink sink;
  testing::UdpPeer udp;
  std::deque<FramePeer> peers;  // the connections the test opened to the board
};

enum class Way { PageFrame, ListSend, Fragments };
constexpr Way kWays[] = {Way::PageFrame, Way::ListSend, Way::Fragments};

const char* Name(Way way) {
  return way == Way::PageFrame ? "P frame" : way == Way::ListSend ? "S frame" : "datagram fragments";
}

class UnaskedTest : public ::testing::Test {
 protected:
  UnaskedTest() { Listen(board); }

  // The board starts with the default settings: it listens from its start, its share not opened.
  void Listen(Board& b) {
    b.net.Socks().SetBroadcastAddress("127.0.0.1");
    b.net.Socks().SetHostInfo(SockHostInfo{"board", testing::kLoopback});
    b.net.ReadLocalHostInfo();
    b.net.WriteShareInfo = false;
    b.net.Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
    b.net.SetTransferSink(&b.sink);
    const int32_t port = testing::FreePort();
    b.net.SharingPorts = {port, port, port, port};
    b.net.ServeAtStart = true;
    b.net.Start(nullptr, "", true);
    Tick(b, 2);
    ASSERT_TRUE(b.net.IsServing());
    ASSERT_FALSE(b.net.ShareOpen);
  }

  // Ticks of the run engine; no question is asked in them.
  void Tick(Board& b, int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      b.net.PollServer();
      b.net.PollSession();
      clock.Advance(10);
    }
  }
  // Ticks, then the questions, as the programs ask them once the tick has returned to the event loop.
  void TickAndAsk(Board& b, int ticks = 5) {
    Tick(b, ticks);
    b.net.AskWaitingQuestions();
  }

  FramePeer& Connected(Board& b, const char* from = "127.0.0.1") {
    b.peers.push_back(FramePeer::Connect(b.net.SharingPort, from));
    return b.peers.back();
  }

  // A board from `from` that joined and waits for the share to open.
  FramePeer& Joined(Board& b, const char* from = "127.0.0.1") {
    FramePeer& peer = Connected(b, from);
    peer.Send(*WriteTextFrame("?HostName.peer"));
    Tick(b, 3);
    return peer;
  }

  // `peer`'s keep-alive is answered.
  bool AnswersKeepAlive(Board& b, FramePeer& peer) {
    peer.Send(WriteLetterFrame('O'));
    Tick(b, 3);
    const std::optional<NetBytes> answer = peer.Frame();
    return answer && *answer == WriteLetterFrame('K');
  }

  // `document` sent to the board from 127.0.0.1 without the board asking for it.
  void SendPages(Board& b, Way way, const std::string& document) {
    switch (way) {
      case Way::PageFrame:
        Connected(b).Send(*WritePageFrame(Bytes(document)));
        return;
      case Way::ListSend:
        Connected(b).Send(*WriteListSendFrame('P', Bytes(document)));
        return;
      case Way::Fragments: {
        const std::string body = testing::Transfer('P', {{testing::kLoopback, b.net.SharingPort}}, document);
        for (const std::string& datagram : testing::Split(body, 2, b.udp.port))
          b.udp.Send(b.net.SharingPort, datagram);
        return;
      }
    }
  }

  size_t Lines(const std::string& line) const { return std::count(run.lines.begin(), run.lines.end(), line); }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  testing::RecordingRun run;
  Board board;
};

TEST_F(UnaskedTest, PagesSentUnaskedWaitForTheUsersYesWhileTheBoardGoesOnAnsweringKeepAlives) {
  for (const Way way : kWays) {
    SCOPED_TRACE(Name(way));
    Board b;
    Listen(b);
    run.lines.clear();
    FramePeer& joined = Joined(b);
    SendPages(b, way, "three pages");
    Tick(b, 5);
    EXPECT_TRUE(b.sink.inserted.empty());
    EXPECT_TRUE(b.sink.questions.empty()) << "no question is asked inside the network polls";
    ASSERT_EQ(b.net.Questions.size(), 1u);
    bool keptAlive = false;
    std::vector<std::string> insertedMeanwhile{"not asked"};
    b.sink.whileOpen = [&] {
      keptAlive = AnswersKeepAlive(b, joined);
      insertedMeanwhile = b.sink.inserted;
    };
    b.net.AskWaitingQuestions();
    EXPECT_EQ(b.sink.questions, std::vector<std::string>{"pages 127.0.0.1"});
    EXPECT_TRUE(keptAlive) << "the board answers keep-alives while the question is open";
    EXPECT_TRUE(insertedMeanwhile.empty());
    EXPECT_EQ(b.sink.inserted, std::vector<std::string>{"three pages"});
    EXPECT_EQ(run.lines, std::vector<std::string>{kReceived});
    // Agreed once: the sender's next pages come in without a question.
    b.sink.whileOpen = nullptr;
    SendPages(b, way, "more");
    TickAndAsk(b);
    EXPECT_EQ(b.sink.questions.size(), 1u);
    EXPECT_EQ(b.sink.inserted, (std::vector<std::string>{"three pages", "more"}));
  }
}

TEST_F(UnaskedTest, ARefusedSendersNextTransferIsDroppedWithALine) {
  for (const Way way : kWays) {
    SCOPED_TRACE(Name(way));
    Board b;
    Listen(b);
    b.sink.answer = false;
    SendPages(b, Way::PageFrame, "first");
    TickAndAsk(b);
    ASSERT_EQ(b.sink.questions, std::vector<std::string>{"pages 127.0.0.1"});
    run.lines.clear();
    SendPages(b, way, "second");
    TickAndAsk(b);
    EXPECT_EQ(b.sink.questions.size(), 1u) << "the user is not asked again";
    EXPECT_TRUE(b.net.Questions.empty());
    EXPECT_TRUE(b.sink.inserted.empty());
    EXPECT_EQ(run.lines, std::vector<std::string>{kDropped});
    if (way != Way::Fragments) {
      EXPECT_TRUE(b.peers.back().SeesEnd());
    }
  }
}

TEST_F(UnaskedTest, WhatASenderSendsWhileItsQuestionWaitsIsDroppedAndTheFirstStillWaits) {
  for (const Way way : kWays) {
    SCOPED_TRACE(Name(way));
    Board b;
    Listen(b);
    run.lines.clear();
    SendPages(b, Way::PageFrame, "first");
    Tick(b, 5);
    SendPages(b, way, "second");
    Tick(b, 5);
    EXPECT_EQ(b.net.Questions.size(), 1u);
    EXPECT_EQ(run.lines, std::vector<std::string>{kDropped});
    b.net.AskWaitingQuestions();
    EXPECT_EQ(b.sink.questions.size(), 1u);
    EXPECT_EQ(b.sink.inserted, std::vector<std::string>{"first"});
  }
}

TEST_F(UnaskedTest, APushWaitsUnreadForOneQuestionPerSenderAndARefusedSendersNextPushIsDropped) {
  FramePeer& joined = Joined(board);
  FramePeer& first = Connected(board);
  first.Send(WriteConnectRequestFrame(3, 1111));
  Tick(board, 3);
  FramePeer& second = Connected(board);
  FramePeer& third = Connected(board);
  second.Send(WriteConnectRequestFrame(4, 1111));
  third.Send(WriteConnectRequestFrame(5, 1111));
  Tick(board, 5);
  EXPECT_TRUE(board.sink.questions.empty());
  EXPECT_EQ(board.net.Questions.size(), 1u);
  EXPECT_EQ(Lines(kDropped), 2u);
  EXPECT_TRUE(second.SeesEnd());
  EXPECT_TRUE(third.SeesEnd());
  EXPECT_TRUE(first.Quiet());
  bool keptAlive = false;
  board.sink.answer = false;
  board.sink.whileOpen = [&] { keptAlive = AnswersKeepAlive(board, joined); };
  board.net.AskWaitingQuestions();
  EXPECT_EQ(board.sink.questions, std::vector<std::string>{"push 127.0.0.1"});
  EXPECT_TRUE(keptAlive);
  Tick(board, 2);
  EXPECT_TRUE(first.SeesEnd());
  EXPECT_EQ(board.net.State, 4);
  FramePeer& again = Connected(board);
  again.Send(WriteConnectRequestFrame(6, 1111));
  TickAndAsk(board);
  EXPECT_EQ(board.sink.questions.size(), 1u);
  EXPECT_EQ(Lines(kDropped), 3u);
  EXPECT_TRUE(again.SeesEnd());
}

TEST_F(UnaskedTest, AnAgreedSendersPagesAreBoundedPerMinute) {
  board.sink.pagesPerDocument = 40;
  for (const std::string document : {"1", "2", "3"}) {
    SendPages(board, Way::PageFrame, document);
    TickAndAsk(board);
  }
  EXPECT_EQ(board.sink.inserted, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(run.lines, (std::vector<std::string>{kReceived, kReceived, kTooMuch}));
  clock.Advance(kSentMinuteMs);
  SendPages(board, Way::PageFrame, "4");
  TickAndAsk(board);
  EXPECT_EQ(board.sink.inserted, (std::vector<std::string>{"1", "2", "4"}));
}

TEST_F(UnaskedTest, ASendersSecondTransferOnAnotherConnectionWhileOneArrivesIsDropped) {
  const NetBytes second = *WritePageFrame(Bytes(std::string(1000, 'b')));
  const struct {
    const char* what;
    NetBytes bytes;
  } cases[] = {
      {"a page whose first bytes came", NetBytes(second.begin(), second.begin() + 20)},
      {"a page too small to tell by its header", *WritePageFrame(Bytes("tiny"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    Listen(b);
    b.net.ExpectPagesFrom("127.0.0.1");
    run.lines.clear();
    const std::string large(100000, 'a');
    const NetBytes frame = *WritePageFrame(Bytes(large));
    FramePeer& slow = Connected(b);
    slow.Send(NetBytes(frame.begin(), frame.begin() + 1000));
    Tick(b, 3);
    FramePeer& quick = Connected(b);
    quick.Send(c.bytes);
    Tick(b, 3);
    EXPECT_EQ(run.lines, std::vector<std::string>{kDropped});
    EXPECT_TRUE(quick.SeesEnd());
    slow.Send(NetBytes(frame.begin() + 1000, frame.end()));
    Tick(b, 10);
    EXPECT_EQ(b.sink.inserted, std::vector<std::string>{large});
    EXPECT_EQ(run.lines, (std::vector<std::string>{kDropped, kReceived}));
  }
}

TEST_F(UnaskedTest, FragmentsFromOutsideTheAttachedNetworksAreIgnored) {
  const std::string fragment = testing::Fragment(0, 2, 4000, "half");
  const NetSpan datagram(reinterpret_cast<const uint8_t*>(fragment.data()), fragment.size());
  board.net.HandleDatagram(datagram, SockAddress{htonl(0xCB007105), 4000});  // 203.0.113.5
  EXPECT_TRUE(board.net.Fragments().Empty());
  board.net.HandleDatagram(datagram, SockAddress{testing::kLoopback, 4000});
  EXPECT_FALSE(board.net.Fragments().Empty());
}

TEST_F(UnaskedTest, ABoardThisOneSentPagesToSendsItsReplyWithoutAQuestion) {
  Board other;
  Listen(other);
  const auto send = [&](Board& from, Board& to) {
    from.net.Transfers.push_back(std::make_unique<TSendMessageData>("127.0.0.1", to.net.SharingPort, 21));
    for (int i = 0; i < 500 && !from.net.Transfers.empty(); ++i) {
      Tick(from);
      TickAndAsk(to, 1);
    }
    TickAndAsk(to);
  };
  send(board, other);
  EXPECT_EQ(other.sink.questions, std::vector<std::string>{"pages 127.0.0.1"});
  EXPECT_EQ(other.sink.inserted, std::vector<std::string>{"page"});
  send(other, board);
  EXPECT_TRUE(board.sink.questions.empty());
  EXPECT_EQ(board.sink.inserted, std::vector<std::string>{"page"});
}

// The boards of this board's share can change it through their edits anyway: their pages, such as a
// reply button's, need no question. A board that merely waits for the share is asked about.
TEST_F(UnaskedTest, PagesOfABoardTakingPartInTheShareComeWithoutAQuestion) {
  const struct {
    const char* what;
    std::function<void(Board&)> takePart;
    bool asked;
  } cases[] = {
      {"joined, the share open",
       [this](Board& b) {
         Joined(b, "127.0.0.2");
         testing::StartShareFromPanel(b.net);
       },
       false},
      {"the board that pushed this one",
       [this](Board& b) {
         Connected(b, "127.0.0.2").Send(WriteConnectRequestFrame(3, 1111));
         TickAndAsk(b);
         ASSERT_EQ(b.net.State, 9);
       },
       false},
      {"joined, waiting for the share", [this](Board& b) { Joined(b, "127.0.0.2"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    Listen(b);
    c.takePart(b);
    b.sink.questions.clear();
    Connected(b, "127.0.0.2").Send(*WritePageFrame(Bytes("reply")));
    TickAndAsk(b);
    EXPECT_EQ(b.sink.questions,
              c.asked ? std::vector<std::string>{"pages 127.0.0.2"} : std::vector<std::string>{});
    EXPECT_EQ(b.sink.inserted, std::vector<std::string>{"reply"});
  }
}

// The boards of one machine are one sender, whether they connect from loopback or from the machine's
// network address: a board joined over loopback may reply from the network address.
TEST_F(UnaskedTest, ThisMachinesNetworkAddressIsTheSameSenderAsLoopback) {
  std::string own;
  for (const NetNetwork& network : NetAttachedNetworks())
    if ((ntohl(network.address) >> 24) != 127) own = SockAddressText(network.address);
  if (own.empty()) GTEST_SKIP() << "this machine has no network address besides loopback";
  Joined(board);
  testing::StartShareFromPanel(board.net);
  Connected(board, own.c_str()).Send(*WritePageFrame(Bytes("reply")));
  TickAndAsk(board);
  EXPECT_TRUE(board.sink.questions.empty());
  EXPECT_EQ(board.sink.inserted, std::vector<std::string>{"reply"});
  EXPECT_EQ(run.lines, std::vector<std::string>{">>" + own + " からページを受信しました。"});
}

TEST_F(UnaskedTest, APeersDocumentThatDoesNotOpenIsALineAndNeverABox) {
  board.net.SetTransferSink(&BoardTransferSink());
  board.net.ExpectPagesFrom("127.0.0.1");
  SendPages(board, Way::PageFrame, "not a board");
  TickAndAsk(board);
  EXPECT_EQ(run.lines,
            std::vector<std::string>{">>127.0.0.1 から送られてきたボードを読み込めませんでした。"});
  run.lines.clear();
  // A page this board asked for, too.
  BoardTransferSink().InsertReceivedPages(Bytes("not a board"));
  EXPECT_EQ(run.lines, std::vector<std::string>{">>受信したページを読み込めませんでした。"});
  EXPECT_TRUE(ui.boxes.empty());
}

TEST(NetPeerConsentTest, ASendersMinuteTakesExactlyItsBoundUntilTheMinutePasses) {
  constexpr uint32_t kSender = 1, kOther = 2;
  const struct {
    const char* what;
    uint64_t first;  // a transfer of these bytes fills the minute, one more byte does not fit
    int32_t transfers;
  } cases[] = {{"bytes", kSentBytesPerMinute, 1}, {"transfers", 0, kSentPagesPerMinute}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NetPeerConsent consent;
    for (int32_t i = 0; i < c.transfers; ++i) ASSERT_TRUE(consent.TakeTransfer(kSender, c.first, 1000));
    EXPECT_FALSE(consent.HasRoom(kSender, 1, 1000));
    EXPECT_FALSE(consent.TakeTransfer(kSender, 1, 1000 + kSentMinuteMs - 1));
    EXPECT_TRUE(consent.TakeTransfer(kOther, 1, 1000)) << "another sender has a minute of its own";
    EXPECT_TRUE(consent.TakeTransfer(kSender, 1, 1000 + kSentMinuteMs));
  }
}

TEST(NetPeerConsentTest, PagesBeyondATransfersFirstCountAgainstTheMinute) {
  NetPeerConsent consent;
  ASSERT_TRUE(consent.TakeTransfer(1, 10, 0));
  EXPECT_EQ(consent.PagesLeft(1, 0), kSentPagesPerMinute - 1);
  consent.TakePages(1, 40, 0);
  EXPECT_EQ(consent.PagesLeft(1, 0), kSentPagesPerMinute - 40);
  consent.TakePages(1, 1000, 0);
  EXPECT_EQ(consent.PagesLeft(1, 0), 0);
  EXPECT_FALSE(consent.TakeTransfer(1, 10, 0));
}

}  // namespace
}  // namespace quillory::unasked_test
