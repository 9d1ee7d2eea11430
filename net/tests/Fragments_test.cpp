// Page fragments: the list on its own, and a serving board collecting fragments that the test sends
// over loopback, asking again for the missing ones and handing complete transfers to a recording sink.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "net/Netf.h"
#include "net/tests/Fragmentbytes.h"
#include "net/tests/Loopback.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::fragments_test {
namespace {

using testing::Fragment;
using testing::Get32;
using testing::kLoopback;
using testing::Put32;
using testing::Split;
using testing::Transfer;

// The span points into `s` and copies nothing, so the string must outlive every use of it. A
// temporary, as in Bytes(Fragment(...)), lasts to the end of the full expression, which covers the
// call it is passed to.
NetSpan Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// The container bytes of a saved board named `name`.
std::string BoardBytes(const std::string& name) {
  std::unique_ptr<TObj> board = TObj::CreateRoot(name, kindPicture);
  std::vector<uint8_t> image;
  board->SaveToMemoryStream(image, -1);
  return {image.begin(), image.end()};
}

using Peer = testing::UdpPeer;

// A board whose user agrees to every sender.
class RecordingSink final : public NetTransferSink {
 public:
  // The "asked" prefix keeps this way in apart from InsertSentPages. The tests expect plain "P
  // ..." lines, so pages delivered through the wrong method fail the comparison.
  void InsertReceivedPages(NetSpan document) override {
    calls.push_back("asked P " + std::string(document.begin(), document.end()));
  }
  std::optional<int32_t> InsertSentPages(NetSpan document, int32_t) override {
    calls.push_back("P " + std::string(document.begin(), document.end()));
    return 1;
  }
  bool AgreeToPages(const std::string&) override { return true; }
  bool ReplaceWithReceivedBoard(NetSpan document, const std::string& sender) override {
    calls.push_back("O " + std::string(document.begin(), document.end()) + " from " + sender);
    return true;
  }
  std::vector<std::string> calls;
};

// A serving board at 127.0.0.1 whose global record names port 55089, and whose user agreed to the
// sender at 127.0.0.1 when asked about its pages.
class Board {
 public:
  Board() {
    net.SetTransferSink(&sink);
    net.Consent.Set(kLoopback, NetConsent::Agreed, 0);
    FillServerRecord(net.GlobalRecord, {"127.0.0.1", "h", "l", true});
    // The record's port is what a transfer's targets are matched against. The datagrams themselves
    // go to SharingPort, a different number picked below, so the two must not be merged.
    net.GlobalRecord.SetInt(serverrecord::kPort, 55089);
    // The temporary Peer only lends a port number and is gone by the end of the statement, before
    // the board tries to open that port. If the open fails, the loop draws another.
    do net.SharingPort = Peer().port;
    while (!net.OpenSharingDatagramSocket());
  }
  // Sends the datagrams and lets the board take them in one poll, and then ask its questions as the
  // programs do once the tick has returned to the event loop.
  void Take(const std::vector<std::string>& datagrams) {
    for (const std::string& d : datagrams) peer.Send(net.SharingPort, d);
    net.PollDatagrams();
    net.AskWaitingQuestions();
  }
  testing::ManualClock clock;
  TNetF net;
  RecordingSink sink;
  Peer peer;
};

// The address is in network order because Transfer copies its four bytes as they lie in memory.
// The port has to equal the one Board puts into its global record, or the transfers below are
// dropped.
const std::vector<std::pair<uint32_t, int32_t>> kToUs{{kLoopback, 55089}};

TEST(FragmentsTest, TheFixtureTransferInsertsItsPages) {
  std::ifstream in(std::string(QUILLORY_FIXTURES) + "/net/fragments_P.bin", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> datagrams;
  // The fixture holds the datagrams end to end. Each one's total length, header included, sits at
  // offset 12, after the magic, index and count, so it serves both as the cut and as the step to
  // the next.
  for (size_t at = 0; at + 20 <= all.size(); at += Get32(all, at + 12))
    datagrams.push_back(all.substr(at, Get32(all, at + 12)));
  ASSERT_EQ(datagrams.size(), 3u);
  Board board;
  board.Take(datagrams);
  EXPECT_EQ(board.sink.calls, std::vector<std::string>{"P DOC-BYTES-0123456789"});
  EXPECT_FALSE(board.peer.Receive(20).has_value());
}

// The body is 12 header bytes, 8 for the one target and 22 of document, 42 in all. Split rounds
// the step up to (42 + 4) / 5 = 9, giving pieces of 9, 9, 9, 9 and 6 bytes.
TEST(FragmentsTest, ALostFragmentIsAskedForOnceAndThePagesInsertedOnce) {
  Board board;
  const auto parts = Split(Transfer('P', kToUs, "five-fragment-document"), 5, board.peer.port);
  board.Take({parts[0], parts[1], parts[3]});
  // Index 2 is already missing here, but a gap alone prompts no request. It is the arrival of the
  // last index, 4, that does.
  EXPECT_FALSE(board.peer.Receive(20).has_value());
  board.Take({parts[4]});
  std::string request = "LXR1";
  // A request carries the board's own sharing port, the number of indices and then the indices:
  // here one, index 2.
  Put32(request, static_cast<uint32_t>(board.net.SharingPort));
  Put32(request, 1);
  Put32(request, 2);
  EXPECT_EQ(board.peer.Receive(), request);
  EXPECT_FALSE(board.peer.Receive(20).has_value());
  EXPECT_TRUE(board.sink.calls.empty());
  board.Take({parts[2]});
  EXPECT_EQ(board.sink.calls, std::vector<std::string>{"P five-fragment-document"});
  // Copies of stored fragments, the last one included, change nothing.
  board.Take({parts[1], parts[4], parts[4]});
  EXPECT_EQ(board.sink.calls.size(), 1u);
  EXPECT_FALSE(board.peer.Receive(20).has_value());
}

TEST(FragmentsTest, ReRequestsGoToTheSenderAtMostEvery250Ms) {
  Board board;
  const auto parts = Split(Transfer('P', kToUs, std::string(100, 'd')), 4, board.peer.port);
  // The advances add up to 0, 100, 249, 250, 499 and 500 ms, with requests at 0, 250 and 500.
  // Fragments arriving in between do not restart the wait: the one at 249 leaves the request at
  // 250 on time.
  const struct {
    uint32_t advance;
    bool asked;
  } steps[] = {{0, true}, {100, false}, {149, false}, {1, true}, {249, false}, {1, true}};
  for (const auto& s : steps) {
    board.clock.Advance(s.advance);
    // The last fragment is sent each time because it prompts the request. Indices 0 to 2 never
    // come, so the transfer stays incomplete throughout.
    board.Take({parts[3]});
    // The wait is long where a request is due and short where silence is expected, since every
    // silent step uses its wait up in full.
    EXPECT_EQ(board.peer.Receive(s.asked ? 2000 : 20).has_value(), s.asked) << s.advance;
  }
}

TEST(FragmentsTest, AtMost1024MissingIndicesAreAskedForInThreeDatagrams) {
  Board board;
  board.Take({Fragment(1999, 2000, board.peer.port, "x")});
  // Of the 1999 missing indices, 365 + 365 + 294 = 1024 are asked for. A full request is 12 + 4 *
  // 365 = 1472 bytes, the most UDP payload that fits a 1500-byte Ethernet packet over IPv4.
  const size_t sizes[] = {365, 365, 294};
  int32_t next = 0;
  for (const size_t n : sizes) {
    const std::optional<std::string> request = board.peer.Receive();
    ASSERT_TRUE(request.has_value());
    ASSERT_EQ(request->size(), 12 + 4 * n);
    EXPECT_EQ(request->substr(0, 4), "LXR1");
    EXPECT_EQ(Get32(*request, 8), n);
    // `next` runs on across the datagrams, so the indices must be 0 to 1023 in order, with no gap
    // or repeat where one request ends and the next begins.
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(Get32(*request, 12 + 4 * i), static_cast<uint32_t>(next++));
  }
  EXPECT_EQ(next, 1024);
  EXPECT_FALSE(board.peer.Receive(20).has_value());
}

TEST(FragmentsTest, TransfersNotNamingThisBoardOrOfWrongLengthsAreDropped) {
  // In the first case one target has the right address and the other the right port; both must
  // match within a single target. The cut at 20 bytes keeps the header and the target and loses
  // the whole document.
  const std::string cases[] = {
      Transfer('P', {{kLoopback, 55090}, {htonl(0x0A000001), 55089}}, "not-for-us"),
      Transfer('P', {}, "nobody"),
      Transfer('P', kToUs, "doc").substr(0, 20),  // the document shorter than its length
      Transfer('P', kToUs, "doc") + "tail",       // longer
      "P\0\0",                                    // no header
  };
  for (const std::string& body : cases) {
    Board board;
    board.Take(Split(body, 2, board.peer.port));
    EXPECT_TRUE(board.sink.calls.empty()) << body.size();
  }
}

TEST(FragmentsTest, ABoardReplacesTheRunningOneThroughTheSinkNamingTheSender) {
  Board board;
  board.Take(Split(Transfer('O', kToUs, "whole-board"), 3, board.peer.port));
  EXPECT_EQ(board.sink.calls, std::vector<std::string>{"O whole-board from 127.0.0.1"});
}

class SwitchingShell final : public NullShellServices {
 public:
  // Install hands back the shell it displaces, and the destructor puts that one back. Nested
  // shells must therefore end in reverse order, which scoping them as locals ensures.
  SwitchingShell() : previous_(ShellSlot::Install(this)) {}
  ~SwitchingShell() override { ShellSlot::Install(previous_); }
  void PostSwitchDocument(std::unique_ptr<TObj>& document) override {
    posted.push_back(document ? document->name : "none");
    // Emptying the caller's pointer takes the document over, as a real queue would. Only its name
    // is kept for the checks.
    document.reset();
  }
  bool OfferSaveBeforeReplace() override {
    ++offers;
    return goesOn;
  }
  std::vector<std::string> posted;
  int offers = 0;
  bool goesOn = true;

 private:
  ShellServices* previous_;
};

TEST(FragmentsTest, TheBoardWindowAsksNamingTheSenderBeforeReplacingItsBoard) {
  testing::RecordingUiHost ui;
  testing::RecordingRun run;
  SwitchingShell shell;
  const std::string unreadable = "not a container";
  const struct {
    std::deque<int> answers;
    bool agreed;
  } cases[] = {{{}, false}, {{7}, false}, {{6}, true}};
  // Only the answer 6 counts as agreement; 7 and an empty answer queue both refuse.
  for (const auto& c : cases) {
    ui.answers = c.answers;
    ui.boxes.clear();
    run.lines.clear();
    // The result tells whether the user agreed, not whether the board opened: the last case
    // returns true although its bytes are unreadable.
    EXPECT_EQ(BoardTransferSink().ReplaceWithReceivedBoard(Bytes(unreadable), "192.168.1.40"), c.agreed);
    // The question alone: bytes that do not open are a line in the message window.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].text.find("192.168.1.40"), std::string::npos);
    EXPECT_EQ(run.lines,
              c.agreed
                  ? std::vector<std::string>{">>192.168.1.40 から送られてきたボードを読み込めませんでした。"}
                  : std::vector<std::string>{});
  }
  // Refused twice; agreed once, but bytes that do not open as a board replace nothing.
  EXPECT_TRUE(shell.posted.empty());
  // Saving is offered only once the received bytes have opened as a board, so a broken transfer
  // never troubles the user with it.
  EXPECT_EQ(shell.offers, 0);
}

TEST(FragmentsTest, AnAgreedBoardIsOfferedForSavingThenQueuedAndTheLaunchPermissionAsksAgain) {
  const std::string board = BoardBytes("Sent");
  for (const bool goesOn : {true, false}) {
    testing::RecordingUiHost ui;
    ui.answers = {6};
    SwitchingShell shell;
    shell.goesOn = goesOn;
    testing::RecordingParts parts;
    BoardTransferSink().ReplaceWithReceivedBoard(Bytes(board), "192.168.1.40");
    // The offer is made in both passes. Declining to go on stops everything after it: no board is
    // posted and the run answers stay as they were.
    EXPECT_EQ(shell.offers, 1);
    EXPECT_EQ(shell.posted, goesOn ? std::vector<std::string>{"Sent"} : std::vector<std::string>{});
    EXPECT_EQ(parts.runAnswersCleared, goesOn ? 1 : 0);
  }
}

// --- The list on its own ---

constexpr SockAddress kSender{kLoopback, 4000};

TEST(FragmentListTest, DatagramsBreakingTheirOwnRulesAreIgnored) {
  // The true length is 20 + 3 = 23. Offset 12 holds its low byte, so 24 and 22 are wrong by one in
  // either direction.
  std::string lengthLong = Fragment(0, 2, 4000, "abc");
  lengthLong[12] = 24;
  std::string lengthShort = Fragment(0, 2, 4000, "abc");
  lengthShort[12] = 22;
  const std::string cases[] = {
      lengthLong,
      lengthShort,
      Fragment(2, 2, 4000, "abc"),
      Fragment(-1, 2, 4000, "abc"),
      Fragment(0, 0, 4000, "abc"),
      Fragment(0, -5, 4000, "abc"),
      Fragment(0, kFragmentMaxCount + 1, 4000, "abc"),
      Fragment(0, 2, 4000, "abc").substr(0, 19),
      "LXR1" + std::string(20, '\0'),
  };
  for (const std::string& c : cases) {
    NetFragmentList list;
    EXPECT_EQ(list.Receive(Bytes(c), kSender, 0), NetFragmentList::Outcome::Ignored) << c.size();
    EXPECT_TRUE(list.Empty());
  }
}

TEST(FragmentListTest, AnotherTransferStartsANewList) {
  const struct {
    std::string second;
    SockAddress sender;
  } cases[] = {
      {Fragment(0, 3, 4000, "other-bytes"), kSender},                     // same index, other bytes
      {Fragment(1, 4, 4000, "b"), kSender},                               // another count
      {Fragment(1, 3, 4000, "b"), SockAddress{htonl(0x7F000002), 4000}},  // another sender
      {Fragment(1, 3, 4001, "b"), kSender},                               // another port for re-requests
  };
  for (const auto& c : cases) {
    NetFragmentList list;
    list.Receive(Bytes(Fragment(0, 3, 4000, "a")), kSender, 0);
    list.Receive(Bytes(Fragment(2, 3, 4000, "c")), kSender, 0);
    ASSERT_EQ(list.StoredCount(), 2u);
    list.Receive(Bytes(c.second), c.sender, 0);
    // One stored fragment means the old two were dropped. Had the new one joined them, the count
    // would be 2 for the repeated index 0 and 3 for index 1.
    EXPECT_EQ(list.StoredCount(), 1u) << c.second.size();
  }
  NetFragmentList same;
  same.Receive(Bytes(Fragment(0, 3, 4000, "a")), kSender, 0);
  same.Receive(Bytes(Fragment(0, 3, 4000, "a")), kSender, 0);
  EXPECT_EQ(same.StoredCount(), 1u);
}

TEST(FragmentListTest, CollectedBytesStayUnderTheirCap) {
  NetFragmentList list;
  const std::string payload(kDatagramMaxBytes - 20, 'p');
  const auto fit = static_cast<int32_t>(kFragmentMaxBytes / kDatagramMaxBytes);
  std::string fragment = Fragment(0, kFragmentMaxCount, 4000, payload);
  for (int32_t i = 0; i < fit; ++i) {
    // Overwriting the index at offset 4 reuses the large datagram instead of building it anew each
    // time. The copy is in host order, which matches Put32 on a little-endian machine.
    std::memcpy(fragment.data() + 4, &i, 4);
    list.Receive(Bytes(fragment), kSender, 0);
  }
  EXPECT_EQ(list.StoredCount(), static_cast<size_t>(fit));
  EXPECT_EQ(list.Receive(Bytes(Fragment(fit, kFragmentMaxCount, 4000, payload)), kSender, 0),
            NetFragmentList::Outcome::Ignored);
  // Going past the cap discards what was collected as well, not just the fragment that did not
  // fit.
  EXPECT_TRUE(list.Empty());
}

TEST(FragmentsTest, OurOwnTransferComingBackIsIgnored) {
  Board board;
  Peer p0, p1, p2, p3;
  board.net.SharingPorts = {p0.port, p1.port, p2.port, p3.port};
  board.net.RefreshServerList();  // opens the discovery reply socket
  const int32_t reply = board.net.DiscoveryReplyPort();
  ASSERT_NE(reply, -1);
  // These fragments name the board's own discovery reply port as the one for re-requests, which
  // marks them as its own. The same body with reply + 1 is accepted below, so that port alone
  // decides.
  board.Take(Split(Transfer('P', kToUs, "echo"), 2, reply));
  EXPECT_TRUE(board.net.Fragments().Empty());
  board.Take(Split(Transfer('P', kToUs, "echo"), 2, reply + 1));
  EXPECT_EQ(board.sink.calls, std::vector<std::string>{"P echo"});
  board.net.EndDiscovery();
}

TEST(FragmentListTest, FragmentsIdleForMoreThan30SecondsAreForgotten) {
  NetFragmentList list;
  list.Receive(Bytes(Fragment(0, 3, 4000, "a")), kSender, 1000);
  // The limit is inclusive: a fragment received at 1000 survives an idle time of exactly
  // kFragmentIdleMs and is forgotten one millisecond later.
  list.ExpireIfIdle(1000 + kFragmentIdleMs);
  EXPECT_EQ(list.StoredCount(), 1u);
  list.ExpireIfIdle(1001 + kFragmentIdleMs);
  EXPECT_TRUE(list.Empty());
}

}  // namespace
}  // namespace quillory::fragments_test
