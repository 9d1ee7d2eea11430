// Board discovery with two boards in one process over loopback: the form's broadcast address is
// 127.0.0.1 and its ports are free ones. Plain sockets of the test stand in for a third board where the
// exact bytes matter. Waiting for the kernel uses poll on the test's own socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "net/tests/Loopback.h"
#include "net/Netf.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::discovery_test {
namespace {

using testing::kLoopback;

// A datagram socket of the test bound on 127.0.0.1.
using Peer = testing::UdpPeer;

// The temporary socket is gone by the time its number is returned, so another program may take the
// port in between. Callers that must bind it try again with a new number.
int32_t FreePort() { return Peer().port; }

// The terminating zero is part of the datagram and is added as a one-character string, since a
// zero inside a literal would end the text there. Reply port 5000 without a tail gives
// "GetServerInfo.WhiteBoard.LX0001:5000", a newline and the zero byte.
std::string Request(int32_t replyPort, const std::string& tail = "") {
  return "GetServerInfo.WhiteBoard.LX0001:" + std::to_string(replyPort) + "\n" + tail + std::string(1, '\0');
}

// A serving board on a free sharing port, listed at `address`.
void Serve(TNetF& net, uint32_t address) {
  net.Socks().SetBroadcastAddress("127.0.0.1");
  net.Socks().SetHostInfo(SockHostInfo{"server-host", address});
  // The order matters: the host info and the link name must be in place before FillServerRecord,
  // which builds from them the record that later goes out as the answer.
  net.ReadLocalHostInfo();
  net.LinkNameSetting = "理科室";
  net.FillServerRecord();
  net.State = 4;
  net.BoardWidth = 1280;
  net.BoardHeight = 800;
  // Repeats with a new number until the datagram socket opens, because the free port may have been
  // taken since it was found.
  do net.SharingPort = FreePort();
  while (!net.OpenSharingDatagramSocket());
  // Written last, as the port is known only once the socket is open; a record with another port
  // would send askers to the wrong place.
  net.GlobalRecord.SetInt(serverrecord::kPort, net.SharingPort);
}

// An asking board whose four ports are `ports`.
void Ask(TNetF& net, std::array<int32_t, 4> ports) {
  net.Socks().SetBroadcastAddress("127.0.0.1");
  net.Socks().SetHostInfo(SockHostInfo{"asker", kLoopback});
  net.ReadLocalHostInfo();
  net.SharingPorts = ports;
}

// Counts just the rows with key "S". This board's own row "H" and the row of a joined server,
// whose key starts with "L", are left out.
size_t FoundRows(const TNetF& net) {
  return static_cast<size_t>(std::count_if(net.Rows().begin(), net.Rows().end(),
                                           [](const NetServerRow& r) { return r.key == "S"; }));
}

TEST(DiscoveryTest, RequestsNameTheReplyPortPastTheFourthPortAndTheKnownAddresses) {
  testing::ManualClock clock;
  // Four ports held by others and the fourth + 1 as well: the reply socket takes the fourth + 2.
  std::vector<std::unique_ptr<Peer>> held;
  int32_t fourth;
  do {
    // Lets go of the ports of the failed attempt before new ones are taken.
    held.clear();
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Peer>());
    held.push_back(std::make_unique<Peer>());
    // The port after the fourth is occupied on purpose, so the reply socket has to step over it.
    // An attempt counts when that bind succeeded and the port two above is within 65535 and free;
    // the range is tested first, so no socket is tried on an impossible number.
    fourth = held.back()->port;
    held.push_back(std::make_unique<Peer>(fourth + 1));
  } while (!held.back()->bound || fourth + 2 > 65535 || !Peer(fourth + 2).bound);

  const struct {
    uint32_t address;  // this board's own, listed in its first row while it serves
    std::string known;
  } cases[] = {{0x1701A8C0, "\x17"}, {0xC801A8C0, "\xC8"}, {0x1700000A, ""}};
  for (const auto& c : cases) {
    TNetF net;
    Ask(net, {held[0]->port, held[1]->port, held[2]->port, fourth});
    net.Socks().SetHostInfo(SockHostInfo{"asker", c.address});
    net.ReadLocalHostInfo();
    net.State = 4;
    net.FillServerRecord();
    // The board's own row carries the second port, so just the request to that port has a tail;
    // the other three must be bare.
    net.GlobalRecord.SetInt(serverrecord::kPort, held[1]->port);
    net.RefreshServerList();
    ASSERT_EQ(net.DiscoveryReplyPort(), fourth + 2);
    const std::string reply = std::to_string(fourth + 2);
    for (int i = 0; i < 4; ++i) {
      const int32_t port = held[static_cast<size_t>(i)]->port;
      // The tail is the port, a colon and then one raw byte for each known address, not digits.
      const std::string tail = i == 1 && !c.known.empty() ? std::to_string(port) + ":" + c.known : "";
      EXPECT_EQ(held[static_cast<size_t>(i)]->Receive(), Request(fourth + 2, tail)) << i;
    }
    net.EndDiscovery();
  }
}

TEST(DiscoveryTest, AServerAnswersWithItsRecordUnlessTheAskerKnowsIt) {
  testing::ManualClock clock;
  TNetF server;
  Serve(server, 0x1701A8C0);  // 192.168.1.23: its last byte is 23
  Peer asker;
  const std::string port = std::to_string(server.SharingPort);
  const std::string other = std::to_string(server.SharingPort + 1);
  const struct {
    std::string tail;
    bool answered;
  } cases[] = {
      {"", true},
      {port + ":\x17", false},
      {port + ":ab\x17z", false},
      {other + ":\x17", true},
      {port + ":\x18", true},
      {port + "\x17", true},
  };
  // The tail lists servers the asker has, by port and last address byte. The server is silent when
  // its port matches and 0x17 is anywhere after the colon, as in "ab\x17z". Another port, another
  // byte (0x18) or a missing colon leaves it unknown, and it answers.
  for (const auto& c : cases) {
    // Steps over the limit of one answer per 500 ms, which would otherwise silence the later cases
    // whatever their tail.
    clock.Advance(1000);
    asker.Send(server.SharingPort, Request(asker.port, c.tail));
    server.PollDatagrams();
    // These waits are real time on the socket: long where an answer must come, short where the
    // test has to sit out the silence.
    const std::optional<std::string> answer = asker.Receive(c.answered ? 2000 : 50);
    ASSERT_EQ(answer.has_value(), c.answered) << c.tail;
    if (!answer) continue;
    ASSERT_EQ(answer->size(), kServerRecordSize);
    NetServerRecord record;
    std::memcpy(record.bytes.data(), answer->data(), kServerRecordSize);
    EXPECT_TRUE(record.ChecksumValid());
    EXPECT_EQ(record.Int(serverrecord::kWidth), 1280);
    EXPECT_EQ(record.Int(serverrecord::kHeight), 800);
    EXPECT_EQ(record.Port(), server.SharingPort);
    EXPECT_EQ(record.Address(), kLoopback);  // the asker's address
    EXPECT_EQ(record.LinkName(), "理科室");
    EXPECT_EQ(record.HostNameUtf8(), "server-host");
  }
}

TEST(DiscoveryTest, AnAskerIsAnsweredAtMostOncePer500Ms) {
  testing::ManualClock clock;
  TNetF server;
  Serve(server, kLoopback);
  Peer asker;
  const struct {
    uint32_t advance;
    bool answered;
  } steps[] = {{0, true}, {100, false}, {399, false}, {1, true}, {499, false}, {1, true}};
  // The requests fall at 0, 100, 499, 500, 999 and 1000 ms, and those at 0, 500 and 1000 are
  // answered. The interval runs from the last answer: if the refused request at 499 restarted it,
  // the one at 500 would be refused too.
  for (const auto& s : steps) {
    clock.Advance(s.advance);
    asker.Send(server.SharingPort, Request(asker.port));
    server.PollDatagrams();
    EXPECT_EQ(asker.Receive(s.answered ? 2000 : 50).has_value(), s.answered) << s.advance;
  }
}

TEST(DiscoveryTest, RequestsWithoutAUsablePortOrOfFullSizeAreNotAnswered) {
  testing::ManualClock clock;
  TNetF server;
  Serve(server, kLoopback);
  Peer asker;
  const std::string cases[] = {
      "GetServerInfo.WhiteBoard.LX0001:\n" + std::string(1, '\0'),
      "GetServerInfo.WhiteBoard.LX0001:0\n" + std::string(1, '\0'),
      "GetServerInfo.WhiteBoard.LX0001:70000\n" + std::string(1, '\0'),
      "GetServerInfo.WhiteBoard.LX0001:" + std::to_string(asker.port) + "\n" + std::string(4070, 'x'),
  };
  // The reply port is missing, zero, or 70000 and so above 65535. The last request names a good
  // port but is 32 characters, the port, a newline and 4070 filler bytes, more than 4096 in all.
  for (const std::string& c : cases) {
    clock.Advance(1000);
    asker.Send(server.SharingPort, c);
    server.PollDatagrams();
    EXPECT_FALSE(asker.Receive(50).has_value()) << c.substr(0, 40);
  }
}

TEST(DiscoveryTest, RepliesGoOnlyToAttachedNetworks) {
  EXPECT_TRUE(NetAddressIsAttached(kLoopback));
  EXPECT_TRUE(NetAddressIsAttached(htonl(0x7F000102)));
  EXPECT_FALSE(NetAddressIsAttached(htonl(0xCB007105)));  // 203.0.113.5, a documentation network
}

TEST(DiscoveryTest, RepliesGoOnlyToTheNetworksOfThisMachine) {
  const std::vector<NetNetwork> networks{{htonl(0xC0A80105), htonl(0xFFFFFF00)}};  // 192.168.1.5/24
  const struct {
    uint32_t address;
    bool attached;
  } cases[] = {{0xC0A801C8, true}, {0xC0A80201, false}, {0x7F050505, true}, {0x0A000001, false}};
  for (const auto& c : cases)
    EXPECT_EQ(NetAddressOnNetworks(htonl(c.address), networks), c.attached) << c.address;
  // Without any network nothing but loopback is attached, not even a private address.
  EXPECT_FALSE(NetAddressOnNetworks(htonl(0xC0A80101), {}));
}

TEST(DiscoveryTest, TheServerJoinedToGivesItsLinkNameInsteadOfARow) {
  TNetF joined;
  joined.State = 8;
  FillServerRecord(joined.GlobalRecord, {"127.0.0.1", "h", "old", true});
  joined.GlobalRecord.SetInt(serverrecord::kPort, 55089);
  joined.RefreshServerList();
  NetServerRecord answer;
  FillServerRecord(answer, {"10.0.0.1", "h", "新しい名前", true});
  answer.SetInt(serverrecord::kPort, 55089);
  EXPECT_FALSE(joined.TakeDiscoveryAnswer(answer.bytes, {kLoopback, 55089}));
  EXPECT_EQ(joined.GlobalRecord.LinkName(), "新しい名前");
  ASSERT_EQ(joined.Rows().size(), 2u);
  EXPECT_EQ(joined.Rows()[1].key[0], 'L');
  EXPECT_EQ(joined.Rows()[1].record.LinkName(), "新しい名前");
  // Another server is listed.
  answer.SetInt(serverrecord::kPort, 55090);
  // The sender is the same as before and just the port inside the record differs, so it is the
  // record's port, not the sender's, that tells two servers on one machine apart.
  EXPECT_TRUE(joined.TakeDiscoveryAnswer(answer.bytes, {kLoopback, 55089}));
  EXPECT_EQ(FoundRows(joined), 1u);
  joined.EndDiscovery();
}

TEST(DiscoveryTest, TwoBoardsListOneRowPerServerAndAskAgainEachSecond) {
  testing::ManualClock clock;
  TNetF server;
  Serve(server, kLoopback);
  TNetF asker;
  Peer second, third, fourth;
  // The real server holds the first port and plain sockets the other three, so the test can count
  // the requests that go out.
  Ask(asker, {server.SharingPort, second.port, third.port, fourth.port});
  asker.RefreshServerList();
  ASSERT_NE(asker.DiscoveryReplyPort(), -1);
  // Taking the first requests off the sockets matters for later: whatever arrives there afterwards
  // belongs to a new round.
  for (Peer* p : {&second, &third, &fourth}) ASSERT_TRUE(p->Receive().has_value());
  server.PollDatagrams();
  // The answer is a row at the asker's next tick.
  pollfd wait{-1, 0, 0};
  // With no descriptors to watch this is a plain 20 ms wait, giving the kernel real time to
  // deliver the answer. The manual clock does not move.
  poll(&wait, 0, 20);
  asker.GetServerDataTimer100Timer();
  ASSERT_EQ(FoundRows(asker), 1u);
  EXPECT_EQ(asker.Rows()[0].key, "H");
  const NetServerRecord& found = asker.Rows()[1].record;
  EXPECT_EQ(found.AddressText(), "127.0.0.1");
  EXPECT_EQ(found.Port(), server.SharingPort);
  EXPECT_EQ(asker.SelectedRow, 2);

  // Ticks 2 to 9 ask nothing; the tenth asks every port again, and the same server's next answer
  // adds no row.
  for (int tick = 2; tick <= 9; ++tick) {
    clock.Advance(100);
    asker.GetServerDataTimer100Timer();
  }
  // The tick above that took the answer was the first, so the loop ends at the ninth and a second
  // round must not have gone out yet.
  EXPECT_FALSE(second.Receive(50).has_value());
  clock.Advance(100);
  asker.GetServerDataTimer100Timer();
  for (Peer* p : {&second, &third, &fourth}) EXPECT_TRUE(p->Receive().has_value());
  server.PollDatagrams();
  poll(&wait, 0, 20);
  asker.GetServerDataTimer100Timer();
  EXPECT_EQ(FoundRows(asker), 1u);

  asker.EndDiscovery();
  EXPECT_FALSE(asker.DiscoveryRunning());
  EXPECT_TRUE(asker.Rows().empty());
}

TEST(DiscoveryTest, AtMost256FoundBoardsAreKeptAndOnlyRecordsOfTheirSize) {
  testing::ManualClock clock;
  TNetF asker;
  Peer other;
  Ask(asker, {FreePort(), other.port, other.port, other.port});
  asker.LinkNameBox = "x";
  asker.RefreshServerList();
  Peer sender;
  NetServerRecord record;
  FillServerRecord(record, {"10.9.9.9", "h", "l", true});
  // One byte less and one byte more than a record's 1036 bytes. Both are dropped, or they would
  // take up places among the rows counted below.
  sender.Send(asker.DiscoveryReplyPort(), std::string(1035, 'r'));
  sender.Send(asker.DiscoveryReplyPort(), std::string(1037, 'r'));
  // In groups that the socket's receive buffer holds, each taken by one tick.
  for (int32_t port = 1; port <= 300; ++port) {
    record.SetInt(serverrecord::kPort, port);
    sender.Send(asker.DiscoveryReplyPort(),
                std::string(reinterpret_cast<const char*>(record.bytes.data()), kServerRecordSize));
    // As 300 is a multiple of 50, the last group is taken by a tick as well and nothing is left in
    // the socket.
    if (port % 50 == 0) asker.GetServerDataTimer100Timer();
  }
  EXPECT_EQ(FoundRows(asker), kFoundBoardsMax);
  // The sender's address replaces the one the record names.
  EXPECT_EQ(asker.Rows()[1].record.AddressText(), "127.0.0.1");
}

TEST(DiscoveryTest, AutoStartCountsDownAndStartsAfterTenSeconds) {
  testing::ManualClock clock;
  TNetF net;
  Peer p0, p1, p2, p3;
  Ask(net, {p0.port, p1.port, p2.port, p3.port});
  int started = 0;
  net.OnStartButton = [&] { ++started; };
  net.AutoStart = true;
  net.AutoStartTime = TickCount();
  net.RefreshServerList();
  const struct {
    uint32_t at;
    const char* seconds;
    int started;
  } steps[] = {{0, "10", 0}, {999, "10", 0}, {1000, "9", 0}, {9999, "1", 0}, {10000, "0", 1}};
  // Times count from 100000, where the manual clock starts. The seconds left are rounded up: at
  // 999 ms there are 9001 ms left, shown as 10, at 1000 ms it is 9, and at 9999 ms the last
  // millisecond still shows as 1.
  for (const auto& s : steps) {
    clock.now = 100000 + s.at;
    net.GetServerDataTimer100Timer();
    if (started == 0) {
      EXPECT_EQ(net.Caption,
                std::string("ネットワーク接続開始 (約 ") + s.seconds + " 秒後に自動で開始または閉じます)");
    }
    EXPECT_EQ(started, s.started) << s.at;
  }
  // Later ticks must not press the start button again, although the time is still past its limit.
  clock.Advance(5000);
  net.GetServerDataTimer100Timer();
  EXPECT_EQ(started, 1);
}

TEST(DiscoveryTest, ABoardWithoutAnAddressLearnsItFromItsAnnouncement) {
  testing::ManualClock clock;
  TNetF board;
  board.Socks().SetBroadcastAddress("127.0.0.1");
  board.Socks().SetHostInfo(SockHostInfo{"lonely", std::nullopt});
  board.ReadLocalHostInfo();
  EXPECT_EQ(board.LocalAddress, 0u);
  do board.SharingPort = FreePort();
  while (!board.OpenSharingDatagramSocket());
  Peer other;
  // Another instance's announcement changes nothing.
  other.Send(board.SharingPort, "GetServerInfo.WhiteBoard.LX0002:\nelse" + std::string(1, '\0'));
  board.PollDatagrams();
  EXPECT_EQ(board.LocalAddress, 0u);
  board.AnnounceAddress();
  pollfd wait{-1, 0, 0};
  poll(&wait, 0, 20);
  board.PollDatagrams();
  EXPECT_EQ(board.LocalAddress, kLoopback);
  EXPECT_EQ(board.LocalAddressText, "127.0.0.1");
  EXPECT_EQ(board.LocalAddressBytes, (std::array<int32_t, 4>{127, 0, 0, 1}));
}

TEST(DiscoveryTest, AnAnnouncementIsSentExactlyAndOnlyWithoutAnAddress) {
  testing::ManualClock clock;
  Peer listener;
  for (const std::optional<uint32_t> address :
       {std::optional<uint32_t>(), std::optional<uint32_t>(kLoopback)}) {
    TNetF board;
    board.Socks().SetBroadcastAddress("127.0.0.1");
    board.Socks().SetHostInfo(SockHostInfo{"b", address});
    board.ReadLocalHostInfo();
    // The board sends to its sharing port number without opening that port, so the test's socket
    // can hold it and see the exact bytes.
    board.SharingPort = listener.port;
    board.AnnounceAddress();
    const std::optional<std::string> sent = listener.Receive(address ? 50 : 2000);
    if (address) {
      EXPECT_FALSE(sent.has_value());
    } else {
      EXPECT_EQ(sent, "GetServerInfo.WhiteBoard.LX0002:\n" + std::string(1, '\0'));
    }
  }
}

TEST(DiscoveryTest, QueueTextFrameQueuesAHeaderAndTheUtf8Bytes) {
  NetSendQueue queue;
  TNetF::QueueTextFrame(queue, "?Zoom.");
  TNetF::QueueTextFrame(queue, "");
  TNetF::QueueTextFrame(queue, "?ポインタ");
  ASSERT_EQ(queue.size(), 3u);
  const struct {
    std::string bytes;
  } expected[] = {{std::string("\x0A\x00\x00\x50?Zoom.", 10)},
                  {std::string("\x04\x00\x00\x50", 4)},
                  {std::string("\x11\x00\x00\x50", 4) + "?ポインタ"}};
  // The first byte is the whole length including the four header bytes: "?Zoom." gives 6 + 4 = 10,
  // the empty text 4, and "?ポインタ" 1 + 4 * 3 + 4 = 17, as each kana takes three bytes in UTF-8. The
  // expected headers are built with an explicit length because they contain zero bytes.
  for (size_t i = 0; i < queue.size(); ++i) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(queue[i].first.get()),
                          static_cast<size_t>(queue[i].second)),
              expected[i].bytes)
        << i;
  }
}

}  // namespace
}  // namespace quillory::discovery_test
