// Page transfers between two engines in one process over loopback: one board serves, the other runs
// transfer jobs against it, both stepped tick by tick on a hand-moved clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "net/Netf.h"
#include "net/tests/Boardhost.h"
#include "net/tests/Loopback.h"
#include "net/tests/Netpeer.h"
#include "net/tests/Panelstart.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::transfer_test {
namespace {

using testing::FrameListener;
using testing::FramePeer;

// Runs page transfers and board pushes between two engines, or against a plain listener of the
// test, and checks what each board took in and what progress was reported. Serve starts the
// receiver and opens its share, AddJob puts a job straight into the sender's Transfers, and Tick
// polls both engines and asks their waiting questions. A finished job leaves Transfers, which is
// the condition the waiting loops watch. The engines reach their boards through PageSink, which
// supplies fixed texts and records arrivals. In the push tests the receiver is the side that
// pushes.
NetBytes Bytes(const std::string& text) { return NetBytes(text.begin(), text.end()); }

// A board whose current page and whole board are fixed texts; what it receives is recorded.
class PageSink final : public NetTransferSink {
 public:
  explicit PageSink(std::string name) : name_(std::move(name)) {}
  void InsertReceivedPages(NetSpan document) override {
    // Pages this board fetched and pages another board sent land in the same list, in order of
    // arrival; a test tells them apart by their text.
    inserted.emplace_back(document.begin(), document.end());
  }
  std::optional<int32_t> InsertSentPages(NetSpan document, int32_t) override {
    inserted.emplace_back(document.begin(), document.end());
    return 1;
  }
  // Agrees at once, so a page that waits for consent can go in after the next AskWaitingQuestions,
  // which Tick calls.
  bool AgreeToPages(const std::string&) override { return true; }
  bool ReplaceWithReceivedBoard(NetSpan document, const std::string&) override {
    // Kept apart from inserted, so that a test can tell a replaced board from added pages.
    replaced.emplace_back(document.begin(), document.end());
    return true;
  }
  // The text names both the kind of document and its owner, for example "page of sender", so a
  // mix-up of either shows in the comparison.
  std::optional<NetBytes> CurrentPageDocument() override { return Bytes("page of " + name_); }
  std::optional<NetBytes> WholeBoardDocument() override { return Bytes("board of " + name_); }

  std::vector<std::string> inserted;
  std::vector<std::string> replaced;

 private:
  std::string name_;
};

class TransferTest : public ::testing::Test {
 protected:
  TransferTest() {
    for (auto [net, sink] : {std::pair{&sender, &senderSink}, std::pair{&receiver, &receiverSink}}) {
      net->Socks().SetBroadcastAddress("127.0.0.1");
      net->Socks().SetHostInfo(SockHostInfo{"board", testing::kLoopback});
      net->ReadLocalHostInfo();
      net->WriteShareInfo = false;
      net->Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
      net->SetTransferSink(sink);
    }
  }

  // One tick of both run engines.
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      for (TNetF* net : {&sender, &receiver}) {
        // The sender is polled before the receiver within a tick, so what the sender writes in its
        // poll can be read by the receiver in the same tick.
        net->PollServer();
        net->PollSession();
        // As the programs do once the tick has returned to the event loop.
        net->AskWaitingQuestions();
      }
      clock.Advance(10);
    }
  }

  // Ticks until the sender has no job left, at most `ticks`.
  void RunJobs(int ticks = 1000) {
    // The bound of 1000 ticks is 10 seconds of the manual clock. Reaching it is not reported here,
    // so a test has to check the outcome itself.
    for (int i = 0; i < ticks && !sender.Transfers.empty(); ++i) Tick();
  }

  int32_t Serve() {
    const int32_t port = testing::FreePort();
    receiver.SharingPorts = {port, port, port, port};
    receiver.ServeAtStart = true;
    receiver.Start(nullptr, "", true);
    Tick(2);
    EXPECT_TRUE(receiver.IsServing());
    testing::StartShareFromPanel(receiver);
    return receiver.SharingPort;
  }

  // The returned reference lets a test set options such as OnePage before the first tick. It stays
  // valid while the job is in Transfers, even if the vector grows, because the vector holds
  // pointers; it dangles once the job is removed. List jobs pass port 0, as their targets carry
  // their own ports.
  TSendMessageData& AddJob(int32_t port, uint8_t state, std::vector<std::string> targets = {}) {
    auto job = std::make_unique<TSendMessageData>("127.0.0.1", port, state);
    job->TargetList = std::move(targets);
    // The elapsed times in the progress lines count from here, and no other code in this fixture
    // sets it.
    job->StartTime = TickCount();
    sender.Transfers.push_back(std::move(job));
    return *sender.Transfers.back();
  }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  testing::RecordingRun run;
  // The sinks, the clock and the recorders are declared before the engines and so outlive them;
  // the engines hold pointers to the sinks and a callback that uses the clock.
  PageSink senderSink{"sender"};
  PageSink receiverSink{"receiver"};
  TNetF sender;
  TNetF receiver;
};

TEST_F(TransferTest, ASentPageIsInsertedOnTheOtherBoardAndTheJobEnds) {
  const int32_t port = Serve();
  AddJob(port, 21);
  RunJobs();
  // RunJobs stops as soon as the sender has no job left; these ticks give the receiver time to
  // finish its side.
  Tick(5);
  EXPECT_TRUE(sender.Transfers.empty());
  EXPECT_EQ(receiverSink.inserted, std::vector<std::string>{"page of sender"});
  EXPECT_TRUE(receiverSink.replaced.empty());
  EXPECT_EQ(run.lines, std::vector<std::string>{">>127.0.0.1 からページを受信しました。"});
}

TEST_F(TransferTest, AFetchedPageIsTheOtherBoardsCurrentPageInsertedHere) {
  const int32_t port = Serve();
  AddJob(port, 25);
  RunJobs();
  EXPECT_EQ(senderSink.inserted, std::vector<std::string>{"page of receiver"});
  EXPECT_TRUE(receiverSink.inserted.empty());
}

TEST_F(TransferTest, ASingleSendToNoBoardEndsSilentlyAfterTheWait) {
  AddJob(testing::FreePort(), 21);
  // 350 ticks of 10 ms make 3.5 seconds, just past the 3 seconds that a board which is off holds
  // up a job.
  Tick(350);
  EXPECT_TRUE(sender.Transfers.empty());
  EXPECT_TRUE(sender.TransferMemo.empty());
  EXPECT_TRUE(sender.TransferLabel.empty());
}

TEST_F(TransferTest, AListSendPassesOverABoardThatIsOffAndReportsTwoDoneAndOneError) {
  const int32_t port = Serve();
  const int32_t off = testing::FreePort();
  const std::string on = "127.0.0.1:" + std::to_string(port);
  // The serving board is listed twice, around the one that is off, so the job must go on after an
  // error and the same text arrives twice.
  TSendMessageData& job = AddJob(0, 31, {on, "127.0.0.1:" + std::to_string(off), on});
  job.Replace = false;
  RunJobs();
  EXPECT_EQ(receiverSink.inserted, (std::vector<std::string>{"board of sender", "board of sender"}));
  // Each line tells the time since the job started; the board that is off holds it up for 3 s.
  const std::vector<std::string> memo{
      "1 / 3 台目送信終了 経過時間 0秒",
      "2 / 3 台目送信 接続タイムアウトエラー 127.0.0.1:" + std::to_string(off) + " 経過時間 3秒",
      "3 / 3 台目送信終了 経過時間 3秒", "送信終了 正常 2台 エラー 1台 経過時間 3秒"};
  EXPECT_EQ(sender.TransferMemo, memo);
  EXPECT_EQ(sender.TransferLabel, "送信終了 正常 2台 エラー 1台");
  // The percentage counts boards dealt with, failed ones included, so it reaches 100 here while
  // TransferDoneWithoutErrors stays false.
  EXPECT_EQ(sender.TransferPercent, 100);
  EXPECT_TRUE(sender.TransferEnded);
  EXPECT_FALSE(sender.TransferDoneWithoutErrors);
}

TEST_F(TransferTest, AListSendOfOnePageThatReplacesGoesAsTheBoardReplacement) {
  const int32_t port = Serve();
  TSendMessageData& job = AddJob(0, 31, {"127.0.0.1:" + std::to_string(port)});
  job.OnePage = true;
  job.Replace = true;
  RunJobs();
  EXPECT_EQ(receiverSink.replaced, std::vector<std::string>{"page of sender"});
  EXPECT_TRUE(sender.TransferDoneWithoutErrors);
}

TEST_F(TransferTest, AnEmptyListEndsAtOnceWithNoBoardsAndWithoutErrors) {
  AddJob(0, 31);
  // One tick is enough, since there is no connection to wait for. Zero errors out of zero boards
  // counts as done without errors.
  Tick();
  EXPECT_TRUE(sender.Transfers.empty());
  EXPECT_EQ(sender.TransferMemo, std::vector<std::string>{"送信終了 正常 0台 エラー 0台 経過時間 0秒"});
  EXPECT_EQ(sender.TransferCaption, "送信終了 経過時間 0秒");
  EXPECT_TRUE(sender.TransferEnded);
  EXPECT_TRUE(sender.TransferDoneWithoutErrors);
}

TEST_F(TransferTest, AListFetchWhoseFirstBoardDoesNotAnswerGoesOnWithTheSecond) {
  const int32_t port = Serve();
  const int32_t off = testing::FreePort();
  AddJob(0, 36, {"127.0.0.1:" + std::to_string(off), "127.0.0.1:" + std::to_string(port)});
  RunJobs();
  EXPECT_EQ(senderSink.inserted, std::vector<std::string>{"page of receiver"});
  EXPECT_EQ(sender.TransferLabel, "受信終了 正常 1台 エラー 1台");
  EXPECT_FALSE(sender.TransferDoneWithoutErrors);
}

TEST_F(TransferTest, AFetchPassesOverOtherFramesAndTakesThePageThatFollows) {
  FrameListener listener;
  AddJob(listener.port, 25);
  // The job must have begun its connection before the listener accepts it.
  Tick(2);
  FramePeer peer = listener.Accept();
  Tick(3);
  const std::optional<NetBytes> request = peer.Frame();
  ASSERT_TRUE(request);
  EXPECT_EQ(*request, WritePageRequestFrame());
  peer.Send(WriteLetterFrame('K'));
  const std::string page = "fetched";
  peer.Send(*WritePageFrame(Bytes(page)));
  RunJobs();
  EXPECT_EQ(senderSink.inserted, std::vector<std::string>{page});
  // The job says it is done with the close frame.
  const std::optional<NetBytes> close = peer.Frame();
  ASSERT_TRUE(close);
  EXPECT_EQ(*close, WriteCloseFrame());
}

TEST_F(TransferTest, AFetchThatGetsNothingGivesUpAfterTheWaitWithoutInsertingAnything) {
  FrameListener listener;
  AddJob(listener.port, 25);
  Tick(2);
  FramePeer peer = listener.Accept();
  // The connection is open but nothing is sent on it, so the job ends through its wait alone; 350
  // ticks are 3.5 seconds.
  Tick(350);
  EXPECT_TRUE(sender.Transfers.empty());
  EXPECT_TRUE(senderSink.inserted.empty());
}

TEST_F(TransferTest, AConnectionThatOpensWithAPageRequestGetsThePageAndNeverTheBoard) {
  std::unique_ptr<TObj> document = TObj::CreateRoot("Board", kindShell);
  testing::FixedBoardHost host({800, 600}, NetPageInk{{'i'}, 800, 600});
  host.document = document.get();
  // With share data and a document in place the receiver has a board it could send, which gives
  // the check for silence after the page its meaning.
  receiver.Shared = std::make_unique<NetShareData>(receiver, host);
  const int32_t port = Serve();
  FramePeer peer = FramePeer::Connect(port);
  peer.Send(WritePageRequestFrame());
  Tick(5);
  const std::optional<NetBytes> answer = peer.Frame();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, *WritePageFrame(Bytes("page of receiver")));
  EXPECT_TRUE(peer.Quiet());
  receiver.StopSession();  // before the board it serves goes
}

// The connect request's words: the station the pushed board gets and the port it was reached on.
std::pair<int32_t, int32_t> PushWords(const NetBytes& frame) {
  const std::optional<NetControl> control = ReadControlFrame(frame);
  // Any other frame gives {0, 0}, which matches none of the expected pairs, as their stations
  // start at 1.
  return control && control->letter == 'C' ? std::pair{control->station, control->port} : std::pair{0, 0};
}

TEST_F(TransferTest, APushWithoutAPortTriesTheFirstPortTwiceThenTheSecondAndNamesThePortReached) {
  // The pushing board serves on a port of its own; the ports it pushes to are these.
  receiver.SharingPorts[0] = testing::FreePort();
  const int32_t own = Serve();
  FrameListener listener;
  const int32_t off = testing::FreePort();
  // Replaced after Serve, so the port already being served stays as it was. Only the third entry
  // has a listener; the push has to get past the failing ones to reach it.
  receiver.SharingPorts = {off, off, listener.port, off};
  receiver.PushBoard("127.0.0.1", -1);
  for (int i = 0; i < 400 && !receiver.Transfers.empty(); ++i) Tick();
  EXPECT_TRUE(receiver.Transfers.empty());
  FramePeer peer = listener.Accept();
  const std::optional<NetBytes> request = peer.Frame();
  ASSERT_TRUE(request);
  EXPECT_EQ(PushWords(*request), (std::pair{1, listener.port}));
  // The board is a joined board of the share now, and this board still serves on its own port.
  ASSERT_EQ(receiver.Boards.size(), 1u);
  EXPECT_TRUE(receiver.Boards[0]->Invited);
  EXPECT_EQ(receiver.Boards[0]->Port, listener.port);
  EXPECT_TRUE(receiver.HasBoards());
  EXPECT_EQ(receiver.GetSharingPort(), own);
}

TEST_F(TransferTest, APushToAListReportsEachBoardAndTheSummaryAndTakesTheFreeSlot) {
  Serve();
  FrameListener first, second;
  receiver.StartListTransfer(
      17, {"127.0.0.1:" + std::to_string(first.port), "127.0.0.1:" + std::to_string(second.port)}, false,
      false);
  for (int i = 0; i < 100 && !receiver.Transfers.empty(); ++i) Tick();
  EXPECT_TRUE(receiver.Transfers.empty());
  // Accepting after the jobs have ended works because the system completes connections for a
  // listening socket and keeps them, with the data sent, until they are accepted.
  FramePeer a = first.Accept(), b = second.Accept();
  const std::optional<NetBytes> ra = a.Frame(), rb = b.Frame();
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(PushWords(*ra), (std::pair{1, first.port}));
  EXPECT_EQ(PushWords(*rb), (std::pair{2, second.port}));
  EXPECT_EQ(receiver.TransferMemo,
            (std::vector<std::string>{"1 / 2 台目送信終了 経過時間 0秒", "2 / 2 台目送信終了 経過時間 0秒",
                                      "送信終了 正常 2台 エラー 0台 経過時間 0秒"}));
  EXPECT_TRUE(receiver.TransferDoneWithoutErrors);
}

TEST_F(TransferTest, AnInvitedBoardThatFallsSilentIsPushedAgainAtItsAddressAndPort) {
  Serve();
  FrameListener listener;
  receiver.PushBoard("127.0.0.1", listener.port);
  for (int i = 0; i < 50 && !receiver.Transfers.empty(); ++i) Tick();
  FramePeer first = listener.Accept();
  ASSERT_TRUE(first.Frame());
  ASSERT_EQ(receiver.Boards.size(), 1u);
  // Silent for three keep-alive intervals.
  clock.Advance(3000u * static_cast<uint32_t>(receiver.TimeOutSeconds) + 10);
  // This tick notices the silence and queues the new push. Without it Transfers would still be
  // empty and the loop below would end at once.
  Tick();
  for (int i = 0; i < 50 && !receiver.Transfers.empty(); ++i) Tick();
  FramePeer again = listener.Accept();
  const std::optional<NetBytes> request = again.Frame();
  ASSERT_TRUE(request);
  EXPECT_EQ(PushWords(*request).second, listener.port);
}

TEST_F(TransferTest, StoppingTheShareEndsAPushThatKeepsTrying) {
  Serve();
  receiver.PushBoard("127.0.0.1", testing::FreePort());
  Tick(300);
  // After 300 ticks, 3 seconds, the push is still queued, unlike a single page send, which has
  // given up by 3.5 seconds.
  ASSERT_EQ(receiver.Transfers.size(), 1u);
  receiver.StopSession();
  Tick();
  EXPECT_TRUE(receiver.Transfers.empty());
}

TEST_F(TransferTest, AConnectionFromOutsideTheAttachedNetworksIsClosedAtAccept) {
  Serve();
  for (const auto& [address, kept] :
       {std::pair{"203.0.113.7", false}, std::pair{"not an address", false}, std::pair{"127.0.0.1", true}}) {
    SCOPED_TRACE(address);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    receiver.PendingBoards.clear();
    // The address is passed as text, so the test can name a sender it does not connect from. The
    // receiver takes over pair[1]; the test closes only its own end.
    receiver.TakeConnection(pair[1], address);
    EXPECT_EQ(receiver.PendingBoards.size(), kept ? 1u : 0u);
    // A closed end reads as the end of the stream on the other.
    char byte;
    // On an open connection with nothing to read, recv returns -1 instead of 0, and MSG_DONTWAIT
    // keeps it from blocking.
    EXPECT_EQ(recv(pair[0], &byte, 1, MSG_DONTWAIT) == 0, !kept);
    close(pair[0]);
  }
}

}  // namespace
}  // namespace quillory::transfer_test
