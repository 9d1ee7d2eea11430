// Loopback helpers of the network tests and benchmarks: a free port, a connected pair of our sockets, and a
// plain UDP socket that tests send to and read from beside the board under test.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/Sockets.h"

namespace quillory::testing {

inline constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network order

// A loopback port nothing listens on now.
inline int32_t FreePort(int type = SOCK_STREAM) {
  const int s = socket(AF_INET, type, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
  close(s);
  return ntohs(sa.sin_port);
}

// A connected pair of our sockets over loopback: `sender` connected, `receiver` accepted.
struct LoopbackConnection {
  Sockets net;
  int sender = -1;
  int receiver = -1;

  LoopbackConnection() {
    const int32_t port = FreePort();
    net.SockListen(port);
    sender = net.SockConnect("127.0.0.1", port);
    pollfd p{sender, POLLOUT, 0};
    poll(&p, 1, 2000);
    while (receiver == -1) receiver = net.SockAccept();
  }
  ~LoopbackConnection() {
    Sockets::SockClose(sender);
    Sockets::SockClose(receiver);
  }
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  // Both ends block, as a plain send and receive loop uses them.
  void Blocking() {
    for (const int fd : {sender, receiver}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
};

// Bound to `port` (0: a free one) on every address.
class UdpPeer {
 public:
  explicit UdpPeer(int32_t port = 0) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = INADDR_ANY;
    bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    this->port = ntohs(a.sin_port);
  }
  ~UdpPeer() { close(fd); }
  void Send(int32_t to, std::string_view bytes) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(to));
    a.sin_addr.s_addr = kLoopback;
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The next datagram, waiting at most `ms`; nullopt when none comes.
  std::optional<std::string> Receive(int ms = 2000) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return std::nullopt;
    char buffer[8192];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    return std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
  }
  int fd;
  int32_t port = 0;
  bool bound = false;
};

}  // namespace quillory::testing
