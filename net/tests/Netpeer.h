// A board of the sharing tests: a plain TCP socket of the test that speaks frames byte for byte, as a
// joined board or as a server would. Waiting for the kernel uses poll on the test's own socket.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "net/Netframe.h"

namespace quillory::testing {

class FramePeer {
 public:
  explicit FramePeer(int fd = -1) : fd_(fd) {}
  FramePeer(FramePeer&& other) noexcept : fd_(other.fd_), held_(std::move(other.held_)) { other.fd_ = -1; }
  ~FramePeer() { Close(); }

  // Connects to 127.0.0.1:`port` from the loopback address `from`; fd -1 when that fails. The bind
  // names the address only: the own port is left to the connect, which takes it from other ports than a
  // bind to port 0 prefers, so that a peer does not hold the free port another test's board is about to
  // listen on. Where nothing listens on `port` yet and the socket got that very port all the same, TCP
  // connects it to itself and it would echo what it sends: that is no connection either.
  static FramePeer Connect(int32_t port, const char* from = "127.0.0.1") {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    inet_pton(AF_INET, from, &own.sin_addr);
    const int on = 1;
    if (setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
      close(fd);
      return FramePeer(-1);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t ownSize = sizeof own;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize) != 0 ||
        (own.sin_port == a.sin_port && own.sin_addr.s_addr == a.sin_addr.s_addr)) {
      close(fd);
      return FramePeer(-1);
    }
    return FramePeer(fd);
  }

  bool Open() const { return fd_ != -1; }
  // Hands the socket over to the caller, who closes it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Send(const NetBytes& bytes) const { (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Sends what the socket takes now of `bytes` from `from` on, without waiting; returns where the next
  // send goes on.
  size_t SendNow(const NetBytes& bytes, size_t from) const {
    if (from >= bytes.size()) return from;
    const ssize_t n = send(fd_, bytes.data() + from, bytes.size() - from, MSG_NOSIGNAL | MSG_DONTWAIT);
    return n > 0 ? from + static_cast<size_t>(n) : from;
  }
  void Close() {
    if (fd_ != -1) close(fd_);
    fd_ = -1;
  }

  // The next whole frame, waiting at most `ms` for its bytes; nullopt when none comes or the other side
  // closed first.
  std::optional<NetBytes> Frame(int ms = 2000) {
    while (!Complete()) {
      if (!Fill(ms)) return std::nullopt;
    }
    const uint32_t length = NetFrameHeaderOf(held_).Length();
    NetBytes frame(held_.begin(), held_.begin() + length);
    held_.erase(held_.begin(), held_.begin() + length);
    return frame;
  }
  // Every frame until the other side closes (or `ms` pass without a byte).
  std::vector<NetBytes> FramesUntilClosed(int ms = 2000) {
    std::vector<NetBytes> frames;
    while (std::optional<NetBytes> f = Frame(ms)) frames.push_back(*f);
    return frames;
  }
  // True when the other side closed: the socket reads its end within `ms`.
  bool SeesEnd(int ms = 2000) {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, ms) != 1) return false;
      uint8_t buffer[4096];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
      held_.insert(held_.end(), buffer, buffer + n);
    }
  }
  // No byte arrives within `ms`.
  bool Quiet(int ms = 50) {
    pollfd p{fd_, POLLIN, 0};
    return held_.empty() && poll(&p, 1, ms) == 0;
  }

 private:
  bool Complete() const {
    return held_.size() >= 4 && held_.size() >= NetFrameHeaderOf(held_).Length() &&
           NetFrameHeaderOf(held_).Length() >= 4;
  }
  bool Fill(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return false;
    uint8_t buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    held_.insert(held_.end(), buffer, buffer + n);
    return true;
  }

  int fd_;
  NetBytes held_;
};

// A listening socket of the test on 127.0.0.1, standing in for a server.
class FrameListener {
 public:
  FrameListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~FrameListener() { close(fd_); }
  FramePeer Accept(int ms = 2000) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return FramePeer(-1);
    return FramePeer(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
  }
  int32_t port = 0;

 private:
  int fd_;
};

}  // namespace quillory::testing
