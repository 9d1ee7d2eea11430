// What a board that listens with its default settings takes from peers it did not ask: pages sent as
// `P` and `S` frames or as datagram fragments wait for the user's yes, once per sender; a sender that
// was refused, or whose question waits, is dropped with a line; what one sender sends is bounded; a
// push waits unread for its answer. The boards run against plain sockets of the test over loopback on
// the manual clock; the questions are asked when the test says, as the programs ask them once a tick
// is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/Clock.h"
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
    if (whileInserting) whileInserting();
    if (pagesPerDocument <= pageLimit) inserted.emplace_back(document.begin(), document.end());
    return pagesPerDocument;
  }
  bool AgreeToPages(const std::string& sender) override { return Asked("pages " + sender); }
  NetSendersAnswer AgreeToSenders(const NetSendersQuestion& question) override {
    named.push_back(question.senders);
    const bool yes = Asked("pages " + question.senders.front().address);
    if (answerSenders) return answerSenders(question);
    return yes ? NetSendersAnswer::Yes : NetSendersAnswer::No;
  }
  void SendersWaitingChanged(const NetSendersQuestion& question) override { shown.push_back(question); }
  bool ReplaceWithReceivedBoard(NetSpan, const std::string& sender) override {
    return Asked("board " + sender);
  }
  bool AcceptPush(const std::string& sender) override { return Asked("push " + sender); }
  std::optional<NetBytes> CurrentPageDocument() override { return Bytes(currentPage); }

  // The question; `whileOpen` runs while the user reads it, then the answer is given.
  bool Asked(const std::string& question) {
    questions.push_back(question);
    if (whileOpen) whileOpen();
    return answer;
  }

  bool answer = true;
  std::function<void()> whileOpen;
  std::function<void()> whileInserting;  // the time a page takes to go in
  // The answer to a question about waiting senders, where the test gives one of its own.
  std::function<NetSendersAnswer(const NetSendersQuestion&)> answerSenders;
  std::vector<std::vector<NetWaitingSender>> named;  // the senders each such question named
  std::vector<NetSendersQuestion> shown;             // what an open one showed as more senders came
  int32_t pagesPerDocument = 1;
  std::string currentPage = "page";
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
  // Ticks until `count` documents went in, or for as many ticks as a slow machine could need: a tick
  // reads what it has time for.
  void TickUntilInserted(size_t count) {
    for (int i = 0; i < 2000 && board.sink.inserted.size() < count; ++i) Tick(board);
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
    // Datagrams are taken only from a sender agreed to: the first pages come over a connection.
    SendPages(b, way == Way::Fragments ? Way::PageFrame : way, "three pages");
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
    Tick(b, 5);  // the pages are read once the user said yes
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

// The message window must not come up over an open question: the lines about what arrives meanwhile
// wait until the question is answered.
TEST_F(UnaskedTest, LinesAboutWhatArrivesWhileAQuestionIsOpenWaitForItsAnswer) {
  SendPages(board, Way::PageFrame, "first");
  Tick(board, 5);
  std::vector<std::string> linesWhileOpen{"not asked"};
  board.sink.whileOpen = [&] {
    run.lines.clear();
    SendPages(board, Way::PageFrame, "second");  // its sender's question is open: dropped
    Tick(board, 5);
    linesWhileOpen = run.lines;
  };
  board.net.AskWaitingQuestions();
  EXPECT_TRUE(linesWhileOpen.empty());
  EXPECT_EQ(run.lines, (std::vector<std::string>{kDropped, kReceived}));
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
  board.net.Consent.Set(testing::kLoopback, NetConsent::Agreed, 0);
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

// Taking part in the share, or being followed, makes no sender trusted: a board of the share that
// sends pages on a connection of their own is asked about once, like any other sender.
TEST_F(UnaskedTest, PagesOfABoardTakingPartInTheShareAreAskedAboutOnceLikeAnyOthers) {
  const struct {
    const char* what;
    std::function<void(Board&)> takePart;
  } cases[] = {
      {"joined, the share open",
       [this](Board& b) {
         Joined(b, "127.0.0.2");
         testing::StartShareFromPanel(b.net);
       }},
      {"the board that pushed this one",
       [this](Board& b) {
         Connected(b, "127.0.0.2").Send(WriteConnectRequestFrame(3, 1111));
         TickAndAsk(b);
         ASSERT_EQ(b.net.State, 9);
       }},
      {"joined, waiting for the share", [this](Board& b) { Joined(b, "127.0.0.2"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    Listen(b);
    c.takePart(b);
    b.sink.questions.clear();
    for (const std::string page : {"reply", "again"}) {
      Connected(b, "127.0.0.2").Send(*WritePageFrame(Bytes(page)));
      TickAndAsk(b);
    }
    EXPECT_EQ(b.sink.questions, std::vector<std::string>{"pages 127.0.0.2"});
    EXPECT_EQ(b.sink.inserted, (std::vector<std::string>{"reply", "again"}));
  }
}

// A page frame has a connection of its own; on a board's sharing connection it means nothing.
TEST_F(UnaskedTest, APageFrameOnASharingConnectionIsIgnored) {
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open ? "share open" : "waiting for the share");
    Board b;
    Listen(b);
    FramePeer& joined = Joined(b, "127.0.0.2");
    if (open) {
      testing::StartShareFromPanel(b.net);
      Tick(b);
      b.net.Boards[0]->SendState = 0;  // released from its hold, as its snapshot would
    }
    run.lines.clear();
    joined.Send(*WritePageFrame(Bytes("on the sharing connection")));
    TickAndAsk(b);
    EXPECT_TRUE(b.sink.questions.empty());
    EXPECT_TRUE(b.sink.inserted.empty());
    EXPECT_TRUE(run.lines.empty());
    EXPECT_TRUE(AnswersKeepAlive(b, joined)) << "the board stays";
  }
}

// Anyone can send datagrams in the name of a board this one trusts: a datagram transfer goes in only
// from a sender the user agreed to when asked, and no question is raised about one.
TEST_F(UnaskedTest, DatagramTransfersAreTakenOnlyFromASenderTheUserAgreedToWhenAsked) {
  const struct {
    const char* what;
    std::function<void(Board&)> trust;
    bool taken;
  } cases[] = {
      {"a stranger", [](Board&) {}, false},
      {"a board this one sent pages to", [](Board& b) { b.net.ExpectPagesFrom("127.0.0.1"); }, false},
      {"a board of the open share",
       [this](Board& b) {
         Joined(b);
         testing::StartShareFromPanel(b.net);
       },
       false},
      {"a sender the user agreed to",
       [this](Board& b) {
         SendPages(b, Way::PageFrame, "asked");
         TickAndAsk(b);
         b.sink.inserted.clear();
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    Listen(b);
    c.trust(b);
    const size_t asked = b.sink.questions.size();
    run.lines.clear();
    // The first fragments leave one out: nothing is asked of the sender either.
    const std::string body = testing::Transfer('P', {{testing::kLoopback, b.net.SharingPort}}, "by datagram");
    const std::vector<std::string> parts = testing::Split(body, 3, b.udp.port);
    b.udp.Send(b.net.SharingPort, parts[0]);
    b.udp.Send(b.net.SharingPort, parts[2]);
    TickAndAsk(b);
    EXPECT_EQ(b.udp.Receive(c.taken ? 2000 : 50).has_value(), c.taken) << "a re-request";
    b.udp.Send(b.net.SharingPort, parts[1]);
    TickAndAsk(b);
    EXPECT_EQ(b.sink.questions.size(), asked);
    EXPECT_EQ(b.sink.inserted, c.taken ? std::vector<std::string>{"by datagram"} : std::vector<std::string>{});
    EXPECT_EQ(run.lines, std::vector<std::string>{c.taken ? kReceived : kDropped}) << "one line a transfer";
  }
}

TEST_F(UnaskedTest, ASenderTheUserRefusedDoesNotJoin) {
  board.sink.answer = false;
  Connected(board, "127.0.0.2").Send(*WritePageFrame(Bytes("refused")));
  TickAndAsk(board);
  ASSERT_EQ(board.sink.questions, std::vector<std::string>{"pages 127.0.0.2"});
  testing::StartShareFromPanel(board.net);
  run.lines.clear();
  FramePeer& refused = Joined(board, "127.0.0.2");
  Tick(board, 3);
  EXPECT_TRUE(std::none_of(board.net.Boards.begin(), board.net.Boards.end(), [](const auto& b) { return b != nullptr; }));
  EXPECT_EQ(refused.FramesUntilClosed(500), std::vector<NetBytes>{WriteLetterFrame('Q')})
      << "told to quit, and sent no board";
  EXPECT_EQ(run.lines, std::vector<std::string>{">>127.0.0.2 から送られてきたデータを破棄しました。"});
}

// However many senders come, the board asks only a few questions a minute; the others' pages are
// dropped with a line each. (This machine's connections are all one sender: the senders here are
// machines of other networks, as the dispatch of their frames names them.)
TEST_F(UnaskedTest, QuestionsAreBoundedPerMinuteForTheWholeBoard) {
  const auto burst = [&](int first, int count) {
    for (int i = first; i < first + count; ++i) {
      const std::string from = "198.51.100." + std::to_string(i);
      const NetBlock page = MakeNetBlock(Bytes("page " + from));
      board.net.TakeSentPages(from, {page, *page});
      TickAndAsk(board, 1);
    }
  };
  burst(1, 25);
  burst(26, 25);
  EXPECT_EQ(board.sink.questions.size(), static_cast<size_t>(kQuestionsPerMinute));
  EXPECT_EQ(board.sink.inserted.size(), static_cast<size_t>(kQuestionsPerMinute));
  EXPECT_EQ(run.lines.size(), 50u) << "each page inserted or dropped with its line";
  clock.Advance(kSentMinuteMs);
  burst(51, 1);
  EXPECT_EQ(board.sink.questions.size(), static_cast<size_t>(kQuestionsPerMinute) + 1);
}

// A stranger's transfer is asked about by its header before its bytes are read, the question saying its
// size, and read after a yes however large it is, as memory allows.
TEST_F(UnaskedTest, AStrangersLargeTransferIsAskedAboutBeforeItsBytesAreReadAndReadAfterAYes) {
  const NetBytes frame = *WritePageFrame(Bytes(std::string(40u << 20, 'L')));
  FramePeer& large = Connected(board);
  size_t sent = large.SendNow(frame, 0);
  for (int i = 0; i < 20; ++i) {
    Tick(board);
    sent = large.SendNow(frame, sent);
  }
  EXPECT_LT(sent, frame.size()) << "the board reads nothing before the answer";
  EXPECT_LT(board.net.Budget.Used(), 1u << 20);
  board.net.AskWaitingQuestions();
  ASSERT_EQ(board.sink.named.size(), 1u);
  ASSERT_EQ(board.sink.named[0].size(), 1u);
  EXPECT_EQ(board.sink.named[0][0].address, "127.0.0.1");
  EXPECT_EQ(board.sink.named[0][0].bytes, frame.size()) << "the question says the size";
  for (int i = 0; i < 2000 && board.sink.inserted.empty(); ++i) {
    sent = large.SendNow(frame, sent);
    Tick(board);
  }
  ASSERT_EQ(board.sink.inserted.size(), 1u);
  EXPECT_EQ(board.sink.inserted[0].size(), 40u << 20);
  EXPECT_EQ(run.lines, std::vector<std::string>{kReceived});
  Tick(board, 3);
  EXPECT_EQ(board.net.Budget.Used(), 0u);
}

// A board sending its page to a list (the Send command, the send panel) waits while the receiving board
// asks its user, and its own progress says whether the page was taken or turned away.
TEST_F(UnaskedTest, ASenderWhosePageIsRefusedIsToldOnItsOwnScreen) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "taken" : "refused");
    Board teacher, student;
    Listen(teacher);
    Listen(student);
    teacher.sink.answer = yes;
    student.sink.currentPage = std::string(1000, 'p');
    student.net.StartListTransfer(31, {"127.0.0.1:" + std::to_string(teacher.net.SharingPort)}, true, false);
    for (int i = 0; i < 100 && !student.net.Transfers.empty(); ++i) {
      Tick(student);
      Tick(teacher);
    }
    ASSERT_EQ(teacher.net.Questions.size(), 1u);
    EXPECT_FALSE(student.net.Transfers.empty()) << "the sender waits for the answer";
    teacher.net.AskWaitingQuestions();
    for (int i = 0; i < 100 && !student.net.Transfers.empty(); ++i) {
      Tick(teacher);
      Tick(student);
    }
    ASSERT_TRUE(student.net.Transfers.empty());
    ASSERT_FALSE(student.net.TransferMemo.empty());
    EXPECT_EQ(student.net.TransferMemo.back().rfind(yes ? "送信終了 正常 1台 エラー 0台" : "送信終了 正常 0台 エラー 1台", 0), 0u)
        << student.net.TransferMemo.back();
    EXPECT_EQ(student.net.TransferDoneWithoutErrors, yes);
    EXPECT_EQ(teacher.sink.inserted.size(), yes ? 1u : 0u);
  }
}

// Boards of the classroom network, each from an address of its own: connections the board accepts are
// handed to it as its listening socket would, named by an address of a network this machine is on.
class ClassTest : public UnaskedTest {
 protected:
  void SetUp() override {
    for (const NetNetwork& network : NetAttachedNetworks())
      if ((ntohl(network.address) >> 24) != 127 && (~ntohl(network.mask)) >= 64) network_ = network;
    if (network_.address == 0) GTEST_SKIP() << "this machine is on no network with room for a class";
  }
  // The address of the `n`th machine of the class (never this machine's own).
  std::string Address(int n) const {
    const uint32_t base = ntohl(network_.address) & ntohl(network_.mask);
    uint32_t host = base + 1 + static_cast<uint32_t>(n);
    if (htonl(host) == network_.address) host += 40;
    return SockAddressText(htonl(host));
  }
  // A connection of machine `n` to the board.
  FramePeer& From(int n) {
    FramePeer peer = FramePeer::Connect(listener_.port);
    FramePeer accepted = listener_.Accept();
    board.net.TakeConnection(accepted.Release(), Address(n));
    board.peers.push_back(std::move(peer));
    return board.peers.back();
  }
  NetNetwork network_;
  testing::FrameListener listener_;
};

// A class answering "send me your page" within a minute: every page arrives after one answer per group
// that came while the teacher was not looking; nothing is dropped.
TEST_F(ClassTest, ThirtyBoardsSendingWithinAMinuteAllArriveAfterThreeAnswers) {
  board.sink.answerSenders = [](const NetSendersQuestion&) { return NetSendersAnswer::All; };
  const uint32_t start = TickCount();
  for (int group = 0; group < 3; ++group) {
    for (int n = group * 10; n < group * 10 + 10; ++n)
      From(n).Send(*WritePageFrame(Bytes("page of " + std::to_string(n))));
    Tick(board, 5);
    board.net.AskWaitingQuestions();
    Tick(board, 5);
  }
  EXPECT_EQ(board.sink.questions.size(), 3u);
  EXPECT_EQ(board.sink.inserted.size(), 30u);
  EXPECT_EQ(Lines(std::string(">>") + Address(0) + " から送られてきたデータを破棄しました。"), 0u);
  EXPECT_LT(TickCount() - start, kSentMinuteMs);
  Tick(board, 3);
  EXPECT_EQ(board.net.Budget.Used(), 0u);
}

// A class trickling in over its minute, one board every two seconds, to a teacher who reads each question
// for twenty seconds: the open question names the boards that come meanwhile, and "All" takes them.
TEST_F(ClassTest, AClassTricklingInToATeacherWhoReadsEachQuestionArrivesAfterThreeAnswers) {
  const uint32_t start = TickCount();
  int sent = 0;
  const auto step = [&] {
    if (sent < 30 && TickCount() - start >= static_cast<uint32_t>(sent) * 2000) {
      From(sent).Send(*WritePageFrame(Bytes("page of " + std::to_string(sent))));
      ++sent;
    }
    Tick(board);
  };
  board.sink.answerSenders = [&](const NetSendersQuestion&) {
    for (int read = 0; read < 2000; ++read) step();
    return NetSendersAnswer::All;
  };
  while ((sent < 30 || !board.net.Questions.empty()) && TickCount() - start < 3 * kSentMinuteMs) {
    step();
    board.net.AskWaitingQuestions();
  }
  Tick(board, 5);
  EXPECT_EQ(board.sink.named.size(), 3u);
  EXPECT_EQ(board.sink.inserted.size(), 30u);
  EXPECT_LT(TickCount() - start, 2 * kSentMinuteMs);
  EXPECT_TRUE(std::none_of(run.lines.begin(), run.lines.end(),
                           [](const std::string& line) { return line.find("破棄") != std::string::npos; }));
  EXPECT_EQ(board.net.Budget.Used(), 0u);
}

// A class taken at once goes in over several ticks, each spending about the dispatch step's time on it,
// and a joined board's keep-alive is answered in every one of them.
TEST_F(ClassTest, PagesTakenAtOnceGoInOverSeveralTicksAndKeepAlivesAreAnsweredMeanwhile) {
  FramePeer& joined = Joined(board);
  const uint64_t joinedHolds = board.net.Budget.Used();  // the joined board's read buffer
  for (int n = 0; n < 6; ++n) From(n).Send(*WritePageFrame(Bytes("page of " + std::to_string(n))));
  Tick(board, 5);
  board.sink.whileInserting = [&] { clock.Advance(kDispatchStepMs / 2 + 10); };
  board.sink.answerSenders = [](const NetSendersQuestion&) { return NetSendersAnswer::All; };
  board.net.AskWaitingQuestions();
  for (int tick = 0; tick < 20 && board.sink.inserted.size() < 6; ++tick) {
    const size_t before = board.sink.inserted.size();
    joined.Send(WriteLetterFrame('O'));
    Tick(board);
    EXPECT_LE(board.sink.inserted.size() - before, 2u);
    const std::optional<NetBytes> answer = joined.Frame();
    EXPECT_TRUE(answer && *answer == WriteLetterFrame('K')) << "tick " << tick;
  }
  EXPECT_EQ(board.sink.inserted.size(), 6u);
  Tick(board, 3);
  EXPECT_EQ(board.net.Budget.Used(), joinedHolds);
}

// "All" takes the senders the question showed: one that came while it was open is named in it and taken
// once it has been shown for a second; one named only a moment before the answer was not read and gets a
// question of its own before its bytes are read.
TEST_F(ClassTest, AcceptingAllTakesTheSendersTheQuestionShowedLongEnoughToBeRead) {
  From(0).Send(*WritePageFrame(Bytes("page of 0")));
  From(1).Send(*WritePageFrame(Bytes("page of 1")));
  Tick(board, 5);
  board.sink.answerSenders = [&](const NetSendersQuestion&) {
    From(2).Send(*WritePageFrame(Bytes("page of 2")));
    Tick(board, 5);
    clock.Advance(kShownBeforeTakenMs);
    From(3).Send(*WritePageFrame(Bytes("page of a latecomer")));
    Tick(board, 5);
    return NetSendersAnswer::All;
  };
  board.net.AskWaitingQuestions();
  Tick(board, 5);
  ASSERT_EQ(board.sink.named.size(), 1u);
  EXPECT_EQ(board.sink.named[0].size(), 2u);
  ASSERT_EQ(board.sink.shown.size(), 2u);
  EXPECT_EQ(board.sink.shown[0].senders.size(), 3u);
  EXPECT_EQ(board.sink.shown[1].senders.back().address, Address(3));
  EXPECT_EQ(board.sink.inserted, (std::vector<std::string>{"page of 0", "page of 1", "page of 2"}))
      << "the latecomer's page is not read unasked";
  board.sink.answerSenders = [](const NetSendersQuestion&) { return NetSendersAnswer::Yes; };
  board.net.AskWaitingQuestions();
  Tick(board, 5);
  ASSERT_EQ(board.sink.named.size(), 2u);
  EXPECT_EQ(board.sink.named[1].front().address, Address(3));
  EXPECT_EQ(board.sink.inserted.size(), 4u);
}

// A question names twenty senders at most, and says how many more wait; "All" takes only those named.
TEST_F(ClassTest, AQuestionNamesTwentySendersAndAllTakesThoseOnly) {
  for (int n = 0; n < 24; ++n) From(n).Send(*WritePageFrame(Bytes("page of " + std::to_string(n))));
  Tick(board, 10);
  size_t notShown = 0;
  board.sink.answerSenders = [&](const NetSendersQuestion& question) {
    notShown = question.notShown;
    return NetSendersAnswer::All;
  };
  board.net.AskWaitingQuestions();
  Tick(board, 5);
  ASSERT_EQ(board.sink.named.size(), 1u);
  EXPECT_EQ(board.sink.named[0].size(), kSendersShownMax);
  EXPECT_EQ(notShown, 4u);
  EXPECT_EQ(board.sink.inserted.size(), kSendersShownMax);
  board.net.AskWaitingQuestions();
  Tick(board, 5);
  ASSERT_EQ(board.sink.named.size(), 2u);
  EXPECT_EQ(board.sink.named[1].size(), 4u);
  EXPECT_EQ(board.sink.inserted.size(), 24u);
}

// Six strangers' garbage first, then a student's page: the student waits, named in the first question
// with its host name, and its page arrives once the teacher gets to it; the strangers refused are told.
TEST_F(ClassTest, AStrangersFloodNeitherDropsNorHidesAStudentsPage) {
  std::vector<FramePeer*> strangers;
  for (int n = 0; n < 6; ++n) {
    strangers.push_back(&From(n));
    strangers.back()->Send(*WritePageFrame(Bytes("garbage " + std::to_string(n))));
    Tick(board, 2);
  }
  testing::StartShareFromPanel(board.net);
  FramePeer& joined = From(20);
  joined.Send(*WriteTextFrame("?HostName.student-20"));
  Tick(board, 3);
  FramePeer& student = From(20);
  student.Send(*WritePageFrame(Bytes("the student's page")));
  Tick(board, 5);
  EXPECT_TRUE(run.lines.empty()) << "nothing is dropped";
  // The teacher refuses each stranger in turn.
  board.sink.answer = false;
  for (int asked = 0; asked < 6; ++asked) {
    board.net.AskWaitingQuestions();
    Tick(board, 2);
  }
  ASSERT_EQ(board.sink.named.size(), 6u);
  const auto names = [&](const std::vector<NetWaitingSender>& senders) {
    return std::any_of(senders.begin(), senders.end(), [&](const NetWaitingSender& s) {
      return s.address == Address(20) && s.hostName == "student-20";
    });
  };
  EXPECT_TRUE(names(board.sink.named[0])) << "the student is named from the first question on";
  for (FramePeer* stranger : strangers) {
    const std::optional<NetBytes> told = stranger->Frame();
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(NetFrameHeaderOf(*told).Type(), uint32_t(NetFrameType::Refusal));
    EXPECT_TRUE(stranger->SeesEnd());
  }
  // The minute has had its questions: the student's waits for the next, its connection held.
  board.sink.answer = true;
  board.net.AskWaitingQuestions();
  EXPECT_EQ(board.sink.named.size(), 6u);
  EXPECT_TRUE(student.Quiet());
  clock.Advance(kSentMinuteMs);
  board.net.AskWaitingQuestions();
  Tick(board, 5);
  ASSERT_EQ(board.sink.named.size(), 7u);
  EXPECT_EQ(board.sink.named[6][0].address, Address(20));
  EXPECT_EQ(board.sink.inserted, std::vector<std::string>{"the student's page"});
}

// The boards of one machine are one sender, whether they connect from loopback or from the machine's
// network address: a board agreed to over loopback may send again from the network address.
TEST_F(UnaskedTest, ThisMachinesNetworkAddressIsTheSameSenderAsLoopback) {
  std::string own;
  for (const NetNetwork& network : NetAttachedNetworks())
    if ((ntohl(network.address) >> 24) != 127) own = SockAddressText(network.address);
  if (own.empty()) GTEST_SKIP() << "this machine has no network address besides loopback";
  SendPages(board, Way::PageFrame, "first");
  TickAndAsk(board);
  ASSERT_EQ(board.sink.questions.size(), 1u);
  run.lines.clear();
  Connected(board, own.c_str()).Send(*WritePageFrame(Bytes("reply")));
  TickAndAsk(board);
  EXPECT_EQ(board.sink.questions.size(), 1u);
  EXPECT_EQ(board.sink.inserted, (std::vector<std::string>{"first", "reply"}));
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

// The board lays its questions out, unshown, each time it begins to serve: the fonts the first question needs
// are loaded before any board can connect, not while joined boards wait for their keep-alives' answers.
TEST_F(UnaskedTest, TheQuestionsAreLaidOutBeforeTheBoardListens) {
  Board served;
  served.net.SetTransferSink(&BoardTransferSink());
  served.net.ServeAtStart = true;
  served.net.WriteShareInfo = false;
  const int32_t port = testing::FreePort();
  served.net.SharingPorts = {port, port, port, port};
  served.net.Start(nullptr, "", true);
  bool listeningWhenPrepared = true;
  for (int i = 0; i < 5 && !served.net.IsServing(); ++i) {
    const size_t before = ui.prepared.size();
    Tick(served);
    if (ui.prepared.size() > before) listeningWhenPrepared = served.net.IsServing();
  }
  ASSERT_TRUE(served.net.IsServing());
  EXPECT_FALSE(listeningWhenPrepared);
  ASSERT_EQ(ui.prepared.size(), 1u);
  for (const char* words : {"からページが送られてきました", "受け取りを待っている送信元", "現在のボードと置き換えますか",
                            "ボードの共有に招待されました"})
    EXPECT_NE(ui.prepared[0].find(words), std::string::npos) << words;
  EXPECT_TRUE(ui.boxes.empty());
}

// The start of a page frame that announces `length` bytes: its header, letter and the document's first
// word, 12 bytes.
NetBytes PageFrameStart(uint32_t length) {
  NetBytes head = *WritePageFrame(Bytes("head"));
  const uint32_t word = NetFrameHeader::Make(uint32_t(NetFrameType::Control), length).word;
  std::memcpy(head.data(), &word, 4);
  head.resize(12);
  return head;
}

// Every byte a connection's reader draws on goes back to the budget when the transfer ends, whether it
// was finished, broken or slow: a reader that waits on a slow sender for many ticks keeps only what has
// arrived. The board's budget is small here so that a leak shows within a few ticks.
TEST_F(UnaskedTest, ASlowSendersTransferGivesTheReadBudgetBackAndATrustedSendersPageStillArrives) {
  board.net.Budget = NetBufferBudget(2u << 20);
  board.net.ExpectPagesFrom("127.0.0.1");
  FramePeer& drip = Connected(board);
  drip.Send(PageFrameStart(1u << 20));
  for (int step = 0; step < 200; ++step) {
    drip.Send(NetBytes{0x5A});
    Tick(board);
  }
  EXPECT_FALSE(drip.SeesEnd(0)) << "a slow sender is not cut off by the budget";
  EXPECT_LE(board.net.Budget.Used(), 300u * 1024) << "the reader holds what arrived, not what it offered";
  drip.Close();
  // Until the board has seen the end: a loaded machine's tick may come to the closed socket late.
  const auto connections = [&] {
    return std::count_if(board.net.Boards.begin(), board.net.Boards.end(), [](const auto& b) { return b != nullptr; });
  };
  for (int i = 0; i < 2000 && connections() > 0; ++i) Tick(board);
  ASSERT_EQ(connections(), 0);
  EXPECT_EQ(board.net.Budget.Used(), 0u);
  // A trusted sender's page still arrives.
  const std::string page(300 * 1024, 'p');
  const NetBytes frame = *WritePageFrame(Bytes(page));
  const FramePeer& sender = Connected(board);
  size_t sent = 0;
  for (int i = 0; i < 2000 && board.sink.inserted.empty(); ++i) {
    sent = sender.SendNow(frame, sent);
    Tick(board);
  }
  ASSERT_EQ(board.sink.inserted.size(), 1u);
  EXPECT_TRUE(board.sink.inserted[0] == page);
  Tick(board, 3);
  EXPECT_EQ(board.net.Budget.Used(), 0u);
}

TEST_F(UnaskedTest, ASlowTrustedSendersManyPagesAllArriveAndTheBudgetReturnsToZeroAfterEach) {
  board.net.Budget = NetBufferBudget(4u << 20);
  board.net.ExpectPagesFrom("127.0.0.1");
  constexpr int kPages = 8;
  for (int i = 0; i < kPages; ++i) {
    SCOPED_TRACE(i);
    const NetBytes frame = *WritePageFrame(Bytes(std::string(1u << 20, static_cast<char>('a' + i))));
    FramePeer& peer = Connected(board);
    // A slow link: a few kilobytes a tick, many ticks with nothing at all between them.
    size_t sent = 0;
    for (int step = 0; sent < frame.size() && step < 5000; ++step) {
      if (step % 4 == 0) {
        const size_t end = std::min(frame.size(), sent + 24 * 1024);
        peer.Send(NetBytes(frame.begin() + static_cast<std::ptrdiff_t>(sent), frame.begin() + static_cast<std::ptrdiff_t>(end)));
        sent = end;
      }
      Tick(board);
    }
    TickUntilInserted(static_cast<size_t>(i) + 1);
    ASSERT_EQ(board.sink.inserted.size(), static_cast<size_t>(i) + 1);
    EXPECT_EQ(board.net.Budget.Used(), 0u);
    board.peers.clear();
  }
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

// Datagrams from forged sources: one line a minute per sender, and a few a minute for all of them.
TEST(NetPeerConsentTest, DropLinesAreOnePerSenderAndAFewPerMinuteForAllSenders) {
  NetPeerConsent consent;
  EXPECT_TRUE(consent.TakeDropLine(1, 0));
  EXPECT_FALSE(consent.TakeDropLine(1, 10)) << "the same sender's minute has its line";
  int32_t lines = 1;
  for (uint32_t sender = 2; sender < 5000; ++sender) lines += consent.TakeDropLine(sender, 100) ? 1 : 0;
  EXPECT_EQ(lines, kDropLinesPerMinute);
  EXPECT_TRUE(consent.TakeDropLine(1, kSentMinuteMs));
  // The user's answers outlive the forgotten senders.
  consent.Set(7, NetConsent::Refused, 0);
  for (uint32_t sender = 10000; sender < 10000 + 3 * kConsentPeersKept; ++sender) consent.TakeDropLine(sender, 0);
  EXPECT_EQ(consent.Of(7), NetConsent::Refused);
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
