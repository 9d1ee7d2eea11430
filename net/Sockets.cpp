/*
 * Carries byte streams and datagrams over POSIX sockets without ever waiting, reporting progress
 * through return values. The helpers in the unnamed namespace create sockets, build addresses and
 * test readiness; the class methods combine them. The client and any-socket calls share one path:
 * a single-buffer send is wrapped as one piece of a gathered send, and the client forms add only
 * the closing of a failed connection. A stream connection must be started or accepted first, and a
 * started one polled until it is made, before its traffic can flow. The listening port is
 * remembered so that a datagram socket can be opened on the same number.
 */
#include "net/Sockets.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>

#include "shell/Services.h"

namespace quillory {

namespace {

// Sharing sends many small frames (journal packets, keep-alives): each goes out at once instead of
// waiting for the peer's delayed acknowledgement, so an edit reaches the other board within a tick.
void SendWithoutDelay(int sock) {
  // The option belongs to one socket, so both ways of getting a stream, connecting and accepting,
  // call this.
  const int on = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The playback program has no board sharing: it opens no socket.
bool SocketsAllowed() { return !ModeFlags().player; }

// The connecting, listening and datagram methods all create their sockets here, so the playback
// check sits in one place and its -1 takes the same path as a failed socket call.
int NewSocket(int type) {
  if (!SocketsAllowed()) return -1;
  return socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Yields nothing for text that is not a dotted IPv4 address, including an empty one. The port is
// narrowed to 16 bits without a check, so the caller must already have it in range.
std::optional<sockaddr_in> InternetAddress(const std::string& text, int32_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, text.c_str(), &sa.sin_addr) != 1) return std::nullopt;
  return sa;
}

sockaddr_in AnyAddress(int32_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  return sa;
}

// 1 when `events` are ready on the socket (or an error or hang-up that the next call will report), 0 when
// not, -1 when the test itself failed.
int Ready(int sock, short events) {
  pollfd p{sock, events, 0};
  const int n = poll(&p, 1, 0);
  if (n < 0) return errno == EINTR ? 0 : -1;
  // Nothing ready within the zero time-out. An interrupted poll is reported the same way, so the
  // caller simply asks again later.
  if (n == 0) return 0;
  if (p.revents & POLLNVAL) return -1;
  return (p.revents & (events | POLLERR | POLLHUP)) ? 1 : 0;
}

int32_t Clamp(int32_t size) { return std::min(size, kSockMaxTransfer); }

// An interrupted call counts as "not now" too: nothing was moved and the connection is still good,
// so it must not be treated as broken.
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// A connect counts as made only when the socket is writable without an error or hang-up, its pending error
// is 0 and it has a peer: a refused connect is writable too, and reading its error clears it.
bool ConnectMade(int sock) {
  if (sock == -1) return false;
  pollfd p{sock, POLLOUT, 0};
  // A connect still under way polls as 0 and fails this test just as a refused one does. False
  // therefore does not mean the connect has failed, and a caller that gives up needs its own time
  // limit.
  if (poll(&p, 1, 0) != 1 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) || !(p.revents & POLLOUT))
    return false;
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return false;
  sockaddr_in peer{};
  socklen_t peerLen = sizeof peer;
  return getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0;
}

// Empty text stands for every failure: no socket, a socket without a peer when the peer is asked
// for, or an address that is not IPv4.
std::string NameText(int sock, bool peer) {
  if (sock == -1) return {};
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  const int r = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&sa), &len)
                     : getsockname(sock, reinterpret_cast<sockaddr*>(&sa), &len);
  if (r != 0 || sa.sin_family != AF_INET) return {};
  return SockAddressText(sa.sin_addr.s_addr);
}

int32_t SendTo(int sock, const sockaddr_in& to, const void* data, int32_t length) {
  // A negative length would turn into a huge size in the cast below.
  if (length < 0) return -1;
  const ssize_t n = sendto(sock, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return static_cast<int32_t>(n);
}

// The first interface that is up, not loopback, and has an IPv4 address.
std::optional<uint32_t> FirstInterfaceAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<uint32_t> found;
  for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
    // An interface may be listed without any address, so the pointer is tested before its family
    // is read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    found = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
  }
  // The list is one allocation released as a whole; `found` holds a copy of the address, so it
  // outlives the list.
  freeifaddrs(list);
  return found;
}

}  // namespace

std::string SockAddressText(uint32_t address) {
  in_addr a{};
  a.s_addr = address;
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &a, text, sizeof text)) return {};
  return text;
}

// Sockets returned by SockAccept, SockConnect and the datagram openers are not tracked here; their
// callers close them.
Sockets::~Sockets() {
  SockClientClose();
  SockListenClose();
}

// --- The sharing connection ---

void Sockets::SockClientConnect(const std::string& address, int32_t port) {
  SockClientClose();
  client_ = SockConnect(address, port);
}

void Sockets::SockClientAdopt(int sock) {
  // Adopting the socket already held must do nothing, since the close below would otherwise shut
  // the very handle being kept.
  if (sock == client_) return;
  SockClientClose();
  client_ = sock;
}

bool Sockets::SockClientIsConnected() const { return ConnectMade(client_); }

// Unlike a failing send, a failing receive leaves the client socket open; the caller decides when
// to close it.
int32_t Sockets::SockClientReceive(void* buffer, int32_t size) { return SockReceive(client_, buffer, size); }

int32_t Sockets::SockClientSend(const void* data, int32_t length) {
  const SockPiece piece{data, length};
  return SockClientSendGathered(&piece, 1);
}

int32_t Sockets::SockClientSendGathered(const SockPiece* pieces, int32_t count) {
  const int32_t n = SockSendGathered(client_, pieces, count);
  // Only a negative result closes: 0 means the socket cannot take data now, and the same bytes can
  // be offered again later.
  if (n < 0) SockClientClose();
  return n;
}

void Sockets::SockClientClose() {
  SockCloseIfOpen(client_);
  // Resetting the handle makes a second close harmless. The system reuses descriptor numbers, so a
  // stale one could close an unrelated socket.
  client_ = -1;
}

std::string Sockets::SockClientPeerAddress() const { return SockPeerAddress(client_); }

// --- Listening ---

void Sockets::SockListen(int32_t port) {
  // The former listener goes first, since it would still hold the port when the same number is
  // bound again.
  SockListenClose();
  listenPort_ = port;
  listen_ = NewSocket(SOCK_STREAM);
  if (listen_ == -1) return;
  // Address reuse lets the bind succeed while old connections on this port linger in the time-wait
  // state, as after stopping and restarting a share.
  const int on = 1;
  const sockaddr_in sa = AnyAddress(port);
  if (setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(listen_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || listen(listen_, 256) != 0)
    SockListenClose();
}

int Sockets::SockAccept() {
  if (listen_ == -1) return -1;
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so both flags
  // are asked for again here.
  const int sock = accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (sock == -1) return -1;
  SendWithoutDelay(sock);
  lastAccepted_ = SockAddressText(peer.sin_addr.s_addr);
  return sock;
}

void Sockets::SockListenClose() {
  SockCloseIfOpen(listen_);
  listen_ = -1;
}

// --- Any socket ---

int Sockets::SockConnect(const std::string& address, int32_t port) const {
  const std::optional<sockaddr_in> to = InternetAddress(address, port);
  if (!to) return -1;
  const int sock = NewSocket(SOCK_STREAM);
  if (sock == -1) return -1;
  SendWithoutDelay(sock);
  // "In progress" is the usual answer of a non-blocking connect. The socket is returned before the
  // connection exists, and SockIsWritable tells when it has been made.
  if (connect(sock, reinterpret_cast<const sockaddr*>(&*to), sizeof *to) != 0 && errno != EINPROGRESS) {
    close(sock);
    return -1;
  }
  return sock;
}

bool Sockets::SockIsWritable(int sock) { return ConnectMade(sock); }

int32_t Sockets::SockReceive(int sock, void* buffer, int32_t size) {
  if (sock == -1) return -1;
  if (!buffer || size <= 0) return Ready(sock, POLLIN);
  // The non-blocking call is itself the zero-time-out readiness test: "would block" is "not ready".
  const ssize_t n = recv(sock, buffer, static_cast<size_t>(Clamp(size)), MSG_DONTWAIT);
  // A result of 0 from recv means the peer ended the stream, so it falls through to -1; returning
  // it as it is would read as "nothing waits yet".
  if (n > 0) return static_cast<int32_t>(n);
  if (n < 0 && WouldBlock(errno)) return 0;
  return -1;  // an error, or the peer has closed its end
}

int32_t Sockets::SockSend(int sock, const void* data, int32_t length) {
  const SockPiece piece{data, length};
  return SockSendGathered(sock, &piece, 1);
}

int32_t Sockets::SockSendGathered(int sock, const SockPiece* pieces, int32_t count) {
  if (sock == -1) return -1;
  iovec parts[kSockMaxPieces];
  size_t used = 0;
  int32_t total = 0;
  // Empty pieces are skipped but still count toward the piece limit. The last piece taken is cut
  // to fit the byte limit: with pieces of 40000 and 30000 bytes, the second gives 25536. The
  // system may accept fewer bytes still, so the caller must resume from the returned count, which
  // can end inside a piece.
  for (int32_t i = 0; i < std::min(count, kSockMaxPieces) && total < kSockMaxTransfer; ++i) {
    if (!pieces[i].data || pieces[i].length <= 0) continue;
    const int32_t take = std::min(pieces[i].length, kSockMaxTransfer - total);
    parts[used++] = {const_cast<void*>(pieces[i].data), static_cast<size_t>(take)};
    total += take;
  }
  // With nothing to send this is a readiness query, so a result of 1 means "can send", not one
  // byte sent.
  if (used == 0) return Ready(sock, POLLOUT);
  // As for receiving, the non-blocking call tests readiness.
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = used;
  const ssize_t n = sendmsg(sock, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n >= 0) return static_cast<int32_t>(n);
  return WouldBlock(errno) ? 0 : -1;
}

void Sockets::SockClose(int sock) { close(sock); }

void Sockets::SockCloseIfOpen(int sock) {
  if (sock != -1) close(sock);
}

std::string Sockets::SockLocalAddress(int sock) { return NameText(sock, false); }

std::string Sockets::SockPeerAddress(int sock) { return NameText(sock, true); }

int32_t Sockets::SockReceiveBufferSize(int sock, int32_t size) {
  if (sock == -1) return -1;
  // Linux doubles the requested size for its own bookkeeping and caps it at a system limit, so the
  // value read back usually differs from `size`.
  if (size != -1 && setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) return -1;
  int value = 0;
  socklen_t len = sizeof value;
  if (getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &value, &len) != 0) return -1;
  return value;
}

// --- Datagrams ---

int Sockets::SockUdpOpen(int32_t port) const {
  if (port == -1) {
    // The port number stays remembered after the listener closes or fails to open, so the socket
    // itself is tested as well. TCP and UDP ports are separate, so binding the same number does
    // not clash with the listener.
    if (listen_ == -1 || listenPort_ == -1) return -1;
    port = listenPort_;
  }
  const int sock = NewSocket(SOCK_DGRAM);
  if (sock == -1) return -1;
  const sockaddr_in sa = AnyAddress(port);
  if (bind(sock, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    close(sock);
    return -1;
  }
  return sock;
}

int Sockets::SockUdpOpenBroadcast() const {
  const int sock = NewSocket(SOCK_DGRAM);
  if (sock == -1) return -1;
  const int on = 1;
  // Without this option the system refuses to send to a broadcast address.
  if (setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    close(sock);
    return -1;
  }
  return sock;
}

int32_t Sockets::SockUdpReceive(int sock, void* buffer, int32_t size, SockAddress* sender) {
  if (sock == -1 || Ready(sock, POLLIN) != 1) return -1;
  if (!buffer) return 1;
  sockaddr_in from{};
  // A negative size becomes an empty buffer instead of a huge one.
  iovec part{buffer, static_cast<size_t>(std::max(size, 0))};
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  const ssize_t n = recvmsg(sock, &message, 0);
  // A datagram longer than the buffer is dropped whole rather than passed on cut short.
  if (n < 0 || (message.msg_flags & MSG_TRUNC)) return -1;
  if (sender) *sender = {from.sin_addr.s_addr, ntohs(from.sin_port)};
  return static_cast<int32_t>(n);
}

int32_t Sockets::SockUdpSend(int sock, int32_t port, const void* data, int32_t length,
                             const std::string* address) const {
  if (sock == -1) return -1;
  const std::optional<sockaddr_in> to = InternetAddress(address ? *address : broadcast_, port);
  if (!to) return -1;
  return SendTo(sock, *to, data, length);
}

int32_t Sockets::SockSendToAddress(int sock, uint32_t address, int32_t port, const void* data,
                                   int32_t length) {
  if (sock == -1) return 0;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  // The address is already in network order and is stored as it is; only the port needs
  // converting.
  to.sin_addr.s_addr = address;
  return SendTo(sock, to, data, length);
}

// --- Host ---

int Sockets::SockLocalHostInfo(std::string& name, std::string& addressText, uint32_t* address,
                               std::array<int32_t, 4>* bytes) const {
  name.clear();
  addressText.clear();
  std::optional<uint32_t> found;
  if (hostInfo_) {
    name = hostInfo_->name;
    found = hostInfo_->address;
  } else {
    char host[256] = {};
    // One byte is held back from the zeroed array, so the name stays terminated even when the
    // system cuts it short.
    if (gethostname(host, sizeof host - 1) != 0) return -1;
    name = host;
    // The host name maps to a loopback address on Debian, so the address comes from the interfaces.
    found = FirstInterfaceAddress();
  }
  // Having no address is still success, so callers recognise it by the empty `addressText`.
  if (!found) return 0;
  addressText = SockAddressText(*found);
  if (address) *address = *found;
  if (bytes) {
    // Network order puts the first number of the dotted text first in memory, so reading bytes in
    // place gives the right order on any machine.
    const auto* b = reinterpret_cast<const uint8_t*>(&*found);
    *bytes = {b[0], b[1], b[2], b[3]};
  }
  return 0;
}

}  // namespace quillory
