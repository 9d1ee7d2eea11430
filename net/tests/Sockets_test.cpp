// The socket layer over loopback. Waiting for the kernel (a connect, a datagram) uses poll with a
// time-out on the socket itself; the layer's own calls never wait.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "net/Framereader.h"
#include "net/Sockets.h"
#include "net/tests/Loopback.h"
#include "shell/Services.h"

namespace quillory::sockets_test {
namespace {

const std::string kLoopback = "127.0.0.1";

// Waits until `events` are ready on the socket, at most a minute.
bool WaitFor(int sock, short events) {
  pollfd p{sock, events, 0};
  return poll(&p, 1, 60000) == 1;
}

using testing::FreePort;

// The next pending connection; the server's end of a made connect may reach the accept queue a little
// after the client sees it made, so this asks again for up to a minute.
int AcceptSoon(Sockets& server) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int sock = server.SockAccept();
  while (sock == -1 && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
    sock = server.SockAccept();
  }
  return sock;
}

int32_t BoundPort(int sock) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(sock, reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

// A server listening on a free port and a client connected to it, the accepted socket in `accepted`.
struct Connected : ::testing::Test {
  void SetUp() override {
    port = FreePort();
    server.SockListen(port);
    ASSERT_TRUE(server.SockIsListening());
    client.SockClientConnect(kLoopback, port);
    ASSERT_TRUE(client.SockClientIsOpen());
    ASSERT_TRUE(WaitFor(client.ClientSocket(), POLLOUT));
    ASSERT_TRUE(client.SockClientIsConnected());
    accepted = AcceptSoon(server);
    ASSERT_NE(accepted, -1);
  }
  void TearDown() override { Sockets::SockCloseIfOpen(accepted); }

  int32_t port = 0;
  Sockets server, client;
  int accepted = -1;
};

TEST_F(Connected, BytesCrossBothWaysAndAddressesAreKnown) {
  EXPECT_EQ(server.SockLastAcceptedAddress(), kLoopback);
  EXPECT_EQ(client.SockClientPeerAddress(), kLoopback);
  EXPECT_EQ(Sockets::SockLocalAddress(accepted), kLoopback);
  EXPECT_EQ(Sockets::SockPeerAddress(accepted), kLoopback);

  char buffer[16] = {};
  EXPECT_EQ(Sockets::SockReceive(accepted, buffer, sizeof buffer), 0);  // nothing waits: 0, not -1
  EXPECT_EQ(Sockets::SockReceive(accepted, nullptr, 0), 0);
  EXPECT_EQ(client.SockClientSend("hello", 5), 5);
  ASSERT_TRUE(WaitFor(accepted, POLLIN));
  EXPECT_EQ(Sockets::SockReceive(accepted, nullptr, 0), 1);  // a readiness query consumes nothing
  EXPECT_EQ(Sockets::SockReceive(accepted, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "hello");

  EXPECT_EQ(Sockets::SockSend(accepted, "back", 4), 4);
  ASSERT_TRUE(WaitFor(client.ClientSocket(), POLLIN));
  EXPECT_EQ(client.SockClientReceive(buffer, sizeof buffer), 4);

  // Nothing else pending: -1, and the last address stays.
  EXPECT_EQ(server.SockAccept(), -1);
  EXPECT_EQ(server.SockLastAcceptedAddress(), kLoopback);
}

TEST_F(Connected, AnAcceptedConnectionCanBecomeTheClientConnection) {
  // The server side takes the accepted socket as its own sharing connection, as a pushed board does.
  server.SockClientAdopt(accepted);
  accepted = -1;
  EXPECT_TRUE(server.SockClientIsConnected());
  EXPECT_EQ(server.SockClientSend("pushed", 6), 6);
  ASSERT_TRUE(WaitFor(client.ClientSocket(), POLLIN));
  char buffer[8] = {};
  EXPECT_EQ(client.SockClientReceive(buffer, sizeof buffer), 6);
  server.SockClientClose();
  EXPECT_FALSE(server.SockClientIsOpen());
  ASSERT_TRUE(WaitFor(client.ClientSocket(), POLLIN));
  EXPECT_EQ(client.SockClientReceive(buffer, sizeof buffer), -1);
}

TEST_F(Connected, AGatheredSendMovesItsPiecesInOrderAndAtMost64KiBInOneCall) {
  // 100 pieces of 1000 bytes, each marked with its index: one call takes the first 64, and no more
  // than 64 KiB of them.
  std::vector<std::vector<char>> pieces;
  std::vector<SockPiece> all;
  for (int i = 0; i < 100; ++i) {
    pieces.emplace_back(1000, static_cast<char>(i));
    all.push_back({pieces.back().data(), 1000});
  }
  const int32_t n = Sockets::SockSendGathered(accepted, all.data(), static_cast<int32_t>(all.size()));
  EXPECT_EQ(n, kSockMaxPieces * 1000);
  std::vector<char> got;
  char buffer[65536];
  while (got.size() < static_cast<size_t>(n) && WaitFor(client.ClientSocket(), POLLIN)) {
    const int32_t r = client.SockClientReceive(buffer, sizeof buffer);
    ASSERT_GT(r, 0);
    got.insert(got.end(), buffer, buffer + r);
  }
  ASSERT_EQ(got.size(), static_cast<size_t>(n));
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<char>(i / 1000)) << i;
  // Large pieces: the call stops at 64 KiB.
  const std::vector<char> big(50000, 'b');
  const SockPiece two[2] = {{big.data(), 50000}, {big.data(), 50000}};
  EXPECT_EQ(client.SockClientSendGathered(two, 2), kSockMaxTransfer);
}

TEST_F(Connected, OneReceiveMovesAtMost64KiB) {
  const std::vector<char> bytes(100000, 'x');
  size_t sent = 0;
  while (sent < bytes.size() && WaitFor(client.ClientSocket(), POLLOUT)) {
    const int32_t n = client.SockClientSend(bytes.data() + sent, static_cast<int32_t>(bytes.size() - sent));
    ASSERT_GE(n, 0);
    EXPECT_LE(n, kSockMaxTransfer);
    sent += n;
  }
  std::vector<char> buffer(100000);
  size_t received = 0;
  while (received < bytes.size() && WaitFor(accepted, POLLIN)) {
    const int32_t n = Sockets::SockReceive(accepted, buffer.data(), 100000);
    ASSERT_GT(n, 0);
    EXPECT_LE(n, kSockMaxTransfer);
    received += n;
  }
  EXPECT_EQ(received, bytes.size());
}

TEST_F(Connected, APeerThatClosedReadsAsBroken) {
  Sockets::SockClose(accepted);
  accepted = -1;
  ASSERT_TRUE(WaitFor(client.ClientSocket(), POLLIN));
  char buffer[8];
  EXPECT_EQ(client.SockClientReceive(buffer, sizeof buffer), -1);

  // The frame reader on that connection ends it as well.
  NetBufferBudget budget;
  NetFrameReader reader(budget);
  NetSpan frame;
  const int sock = client.ClientSocket();
  EXPECT_EQ(reader.Step([&](uint8_t* b, int32_t n) { return Sockets::SockReceive(sock, b, n); }, &frame),
            NetFrameReader::Result::Broken);
}

TEST_F(Connected, ASendToAClosedPeerFailsWithoutEndingTheProcess) {
  // A peer closing with unread data resets the connection at once.
  ASSERT_EQ(client.SockClientSend("x", 1), 1);
  ASSERT_TRUE(WaitFor(accepted, POLLIN));
  Sockets::SockClose(accepted);
  accepted = -1;
  int32_t n = 0;
  const std::vector<char> bytes(4096, 'y');
  for (int i = 0; i < 1000 && n >= 0; ++i) {
    WaitFor(client.ClientSocket(), POLLOUT);
    n = client.SockClientSend(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  EXPECT_EQ(n, -1);
  EXPECT_FALSE(client.SockClientIsOpen());  // only the client send closes its socket
}

TEST_F(Connected, FramesCrossTheConnectionWhole) {
  const std::vector<NetBytes> sent = {
      *WriteStreamFrame({1, false, true, 1, "Board/T!0", NetSpan(NetBytes(300 * 1024, 0x42))}),
      WriteLetterFrame('O'),
      *WriteTextFrame("?Pointer."),
  };
  NetBytes all;
  for (const NetBytes& f : sent) all.insert(all.end(), f.begin(), f.end());
  NetBufferBudget budget;
  NetFrameReader reader(budget);
  auto receive = [&](uint8_t* b, int32_t n) { return Sockets::SockReceive(accepted, b, n); };
  std::vector<NetBytes> got;
  size_t pos = 0;
  while (got.size() < sent.size()) {
    if (pos < all.size()) {
      WaitFor(client.ClientSocket(), POLLOUT);
      const int32_t n = client.SockClientSend(all.data() + pos, static_cast<int32_t>(all.size() - pos));
      ASSERT_GE(n, 0);
      pos += n;
    }
    NetSpan frame;
    NetFrameReader::Result r;
    while ((r = reader.Step(receive, &frame)) == NetFrameReader::Result::Frame)
      got.emplace_back(frame.begin(), frame.end());
    ASSERT_EQ(r, NetFrameReader::Result::Waiting);
    if (pos == all.size() && got.size() < sent.size()) WaitFor(accepted, POLLIN);
  }
  EXPECT_EQ(got, sent);
}

TEST(SocketsTest, ARefusedConnectNeverCountsAsConnected) {
  const int32_t port = FreePort();
  Sockets net;
  net.SockClientConnect(kLoopback, port);
  // The connect is under way; the caller's time-out, not the refusal, closes the socket.
  ASSERT_TRUE(net.SockClientIsOpen());
  ASSERT_TRUE(WaitFor(net.ClientSocket(), POLLOUT));
  // Asked again after its pending error has been read, it stays false.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(net.SockClientIsConnected());
  EXPECT_TRUE(net.SockClientIsOpen());
  const int sock = net.SockConnect(kLoopback, port);
  if (sock != -1) {
    ASSERT_TRUE(WaitFor(sock, POLLOUT));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Sockets::SockIsWritable(sock));
    Sockets::SockClose(sock);
  }
}

TEST(SocketsTest, AddressTextsAreNeverLookedUp) {
  Sockets net;
  for (const char* text : {"localhost", "", "127.0.0", "127.0.0.1.1", "256.0.0.1", " 127.0.0.1"}) {
    net.SockClientConnect(text, 80);
    EXPECT_FALSE(net.SockClientIsOpen()) << text;
    EXPECT_EQ(net.SockConnect(text, 80), -1) << text;
  }
}

TEST(SocketsTest, HandleMinusOneTouchesNothing) {
  char b[4];
  EXPECT_EQ(Sockets::SockReceive(-1, b, 4), -1);
  EXPECT_EQ(Sockets::SockSend(-1, b, 4), -1);
  EXPECT_FALSE(Sockets::SockIsWritable(-1));
  EXPECT_EQ(Sockets::SockLocalAddress(-1), "");
  EXPECT_EQ(Sockets::SockReceiveBufferSize(-1, 1024), -1);
  EXPECT_EQ(Sockets::SockUdpReceive(-1, b, 4, nullptr), -1);
  EXPECT_EQ(Sockets::SockSendToAddress(-1, htonl(INADDR_LOOPBACK), 9, b, 4), 0);
  Sockets net;
  EXPECT_EQ(net.SockClientReceive(b, 4), -1);
  EXPECT_EQ(net.SockClientSend(b, 4), -1);
  EXPECT_FALSE(net.SockClientIsConnected());
}

TEST(SocketsTest, APortInUseLeavesTheServerNotListening) {
  const int32_t port = FreePort();
  Sockets first, second;
  first.SockListen(port);
  ASSERT_TRUE(first.SockIsListening());
  second.SockListen(port);
  EXPECT_FALSE(second.SockIsListening());
  EXPECT_EQ(second.SockUdpOpen(-1), -1);
}

TEST(SocketsTest, SocketsAreNonBlockingAndCloseOnExec) {
  Sockets net;
  const int32_t port = FreePort();
  net.SockListen(port);
  const int udp = net.SockUdpOpen(-1);
  ASSERT_NE(udp, -1);
  EXPECT_EQ(BoundPort(udp), port);  // the listening port
  const int broadcast = net.SockUdpOpenBroadcast();
  const int tcp = net.SockConnect(kLoopback, port);
  ASSERT_TRUE(WaitFor(tcp, POLLOUT));
  ASSERT_TRUE(Sockets::SockIsWritable(tcp));
  const int accepted = AcceptSoon(net);
  for (const int s : {udp, broadcast, tcp, accepted}) {
    ASSERT_NE(s, -1);
    EXPECT_TRUE(fcntl(s, F_GETFL) & O_NONBLOCK) << s;
    EXPECT_TRUE(fcntl(s, F_GETFD) & FD_CLOEXEC) << s;
    Sockets::SockClose(s);
  }
}

TEST(SocketsTest, DatagramsWaitUntilReadAndNameTheirSender) {
  Sockets net;
  EXPECT_EQ(net.SockUdpOpen(-1), -1);  // nothing listens yet
  const int32_t port = FreePort(SOCK_DGRAM);
  const int receiver = net.SockUdpOpen(port);
  const int sender = net.SockUdpOpen(0);
  ASSERT_NE(receiver, -1);
  ASSERT_NE(sender, -1);
  char buffer[64] = {};
  EXPECT_EQ(Sockets::SockUdpReceive(receiver, buffer, sizeof buffer, nullptr), -1);  // nothing waits

  // Without an address the datagram goes to the broadcast address, here replaced by loopback.
  net.SetBroadcastAddress(kLoopback);
  EXPECT_EQ(net.SockUdpSend(sender, port, "GetServerInfo", 13, nullptr), 13);
  ASSERT_TRUE(WaitFor(receiver, POLLIN));
  EXPECT_EQ(Sockets::SockUdpReceive(receiver, nullptr, 0, nullptr), 1);
  EXPECT_EQ(Sockets::SockUdpReceive(receiver, nullptr, 0, nullptr), 1);  // still queued
  SockAddress from;
  EXPECT_EQ(Sockets::SockUdpReceive(receiver, buffer, sizeof buffer, &from), 13);
  EXPECT_STREQ(buffer, "GetServerInfo");
  EXPECT_EQ(SockAddressText(from.address), kLoopback);
  EXPECT_EQ(from.port, BoundPort(sender));

  // An answer goes back to the sender's address and port.
  EXPECT_EQ(Sockets::SockSendToAddress(receiver, from.address, from.port, "S", 1), 1);
  ASSERT_TRUE(WaitFor(sender, POLLIN));
  EXPECT_EQ(Sockets::SockUdpReceive(sender, buffer, sizeof buffer, nullptr), 1);
  // A datagram longer than the buffer is dropped, not passed on cut short.
  const std::string to = kLoopback;
  EXPECT_EQ(net.SockUdpSend(sender, port, "0123456789", 10, &to), 10);
  ASSERT_TRUE(WaitFor(receiver, POLLIN));
  EXPECT_EQ(Sockets::SockUdpReceive(receiver, buffer, 4, &from), -1);
  EXPECT_EQ(Sockets::SockUdpReceive(receiver, nullptr, 0, nullptr), -1);
  Sockets::SockClose(receiver);
  Sockets::SockClose(sender);
}

TEST(SocketsTest, TheReceiveBufferSizeIsSetAndReadBack) {
  Sockets net;
  const int sock = net.SockUdpOpen(0);
  EXPECT_GE(Sockets::SockReceiveBufferSize(sock, 65536), 65536);
  EXPECT_GT(Sockets::SockReceiveBufferSize(sock, -1), 0);
  Sockets::SockClose(sock);
}

TEST(SocketsTest, HostInfoComesFromTheReplacementOrTheMachine) {
  Sockets net;
  std::string name = "old", text = "old";
  uint32_t address = 7;
  std::array<int32_t, 4> bytes{9, 9, 9, 9};
  net.SetHostInfo(SockHostInfo{"board-a", std::nullopt});
  EXPECT_EQ(net.SockLocalHostInfo(name, text, &address, &bytes), 0);
  EXPECT_EQ(name, "board-a");
  EXPECT_EQ(text, "");
  EXPECT_EQ(address, 7u);  // no address: the outputs stay
  EXPECT_EQ(bytes[0], 9);

  in_addr a{};
  inet_pton(AF_INET, "192.168.10.23", &a);
  net.SetHostInfo(SockHostInfo{"board-b", a.s_addr});
  net.SockLocalHostInfo(name, text, &address, &bytes);
  EXPECT_EQ(text, "192.168.10.23");
  EXPECT_EQ(address, a.s_addr);
  EXPECT_EQ(bytes, (std::array<int32_t, 4>{192, 168, 10, 23}));

  net.SetHostInfo(std::nullopt);
  EXPECT_EQ(net.SockLocalHostInfo(name, text), 0);
  EXPECT_FALSE(name.empty());
  EXPECT_NE(text.rfind("127.", 0), 0u);  // never the loopback address the host name maps to
}

TEST(SocketsTest, ThePlayerOpensNoSocket) {
  ModeFlags().player = true;
  Sockets net;
  const int32_t port = FreePort();
  net.SockListen(port);
  EXPECT_FALSE(net.SockIsListening());
  net.SockClientConnect(kLoopback, port);
  EXPECT_FALSE(net.SockClientIsOpen());
  EXPECT_EQ(net.SockConnect(kLoopback, port), -1);
  EXPECT_EQ(net.SockUdpOpen(port), -1);
  EXPECT_EQ(net.SockUdpOpenBroadcast(), -1);
  ModeFlags().player = false;
}

}  // namespace
}  // namespace quillory::sockets_test
