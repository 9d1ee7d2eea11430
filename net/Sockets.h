// The socket layer through which all board sharing and page sending reaches the network: IPv4 TCP and
// datagram sockets over POSIX, every one non-blocking and close-on-exec, and nothing here ever waits.
//
// Conventions of every operation:
// - A socket handle of -1 means no socket; operations given -1 return -1 (or false, or 0 where stated)
//   without touching the network.
// - Address texts are dotted IPv4 text, parsed with inet_pton; host names are never looked up.
// - Ports are host-order integers.
// - One send or receive moves at most 65536 bytes; callers loop over larger buffers across ticks.
// - Readiness queries and connect checks are `poll` on the one socket with a zero time-out; a receive or
//   send is one non-blocking call, whose "would block" answers "not ready" at half the system calls.
// - Receive and send return the byte count moved, 0 when nothing can move now, and -1 for a broken
//   connection; a peer that has closed its end reads as -1.
//
// One object holds the layer's state (the sharing connection of a joined board, the listening socket of
// a server); tests replace its broadcast address and host so that two boards run in one process over
// loopback. In the playback program no operation opens a socket. Single-threaded: one object is used
// from one thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillory {

// The most bytes one send or receive call moves.
constexpr int32_t kSockMaxTransfer = 65536;

// The most pieces one gathered send takes.
constexpr int32_t kSockMaxPieces = 64;

// One piece of a gathered send.
struct SockPiece {
  const void* data = nullptr;
  int32_t length = 0;
};

// The sender of a datagram, or where one goes.
struct SockAddress {
  uint32_t address = 0;  // IPv4 address in network order
  int32_t port = 0;      // host order
};

// What `SockLocalHostInfo` reports in place of the machine's own, for tests.
struct SockHostInfo {
  std::string name;
  std::optional<uint32_t> address;  // network order; none: no address can be had
};

class Sockets {
 public:
  Sockets() = default;
  ~Sockets();  // closes the client and listening sockets
  Sockets(const Sockets&) = delete;
  Sockets& operator=(const Sockets&) = delete;

  // --- The sharing connection (the client socket) ---
  // Starts a non-blocking connect to `address`:`port` on a new client socket (closing the former one);
  // the client socket is -1 when the connect failed at once.
  void SockClientConnect(const std::string& address, int32_t port);
  // Makes a connected socket, which this object owns from now on, the client socket.
  void SockClientAdopt(int sock);
  bool SockClientIsOpen() const { return client_ != -1; }
  // True once the connect has been made: the socket is writable, its pending error is 0 and it has a peer.
  bool SockClientIsConnected() const;
  int32_t SockClientReceive(void* buffer, int32_t size);
  // As SockSend; a failing send closes the client socket.
  int32_t SockClientSend(const void* data, int32_t length);
  // As SockSendGathered; a failing send closes the client socket.
  int32_t SockClientSendGathered(const SockPiece* pieces, int32_t count);
  void SockClientClose();
  std::string SockClientPeerAddress() const;
  // The client socket, -1 when none; for readers that take the socket handle.
  int ClientSocket() const { return client_; }

  // --- Listening ---
  // Remembers `port` as the listening port and listens on it on all local addresses (backlog 256);
  // the listening socket stays -1 when that fails.
  void SockListen(int32_t port);
  bool SockIsListening() const { return listen_ != -1; }
  // A pending connection's socket (non-blocking, owned by the caller) or -1 when none waits; remembers
  // the peer's address text.
  int SockAccept();
  std::string SockLastAcceptedAddress() const { return lastAccepted_; }
  void SockListenClose();

  // --- Any socket ---
  // As SockClientConnect, returning the socket (owned by the caller) or -1.
  int SockConnect(const std::string& address, int32_t port) const;
  // True once the socket's connect has been made (as SockClientIsConnected).
  static bool SockIsWritable(int sock);
  // Reads at most min(size, 65536) bytes when data waits; with no buffer (or size 0) returns 1 when
  // data or an end waits, consuming nothing.
  static int32_t SockReceive(int sock, void* buffer, int32_t size);
  // Sends at most min(length, 65536) bytes when the socket can take them; never closes the socket and
  // never raises a signal for a closed peer.
  static int32_t SockSend(int sock, const void* data, int32_t length);
  // As SockSend over the first `count` pieces (at most `kSockMaxPieces`) in order, in one call: many
  // small frames cost one call, and the call still moves at most 65536 bytes in all.
  static int32_t SockSendGathered(int sock, const SockPiece* pieces, int32_t count);
  static void SockClose(int sock);
  static void SockCloseIfOpen(int sock);
  static std::string SockLocalAddress(int sock);
  static std::string SockPeerAddress(int sock);
  // Sets the receive-buffer size unless `size` is -1, then returns the size read back (-1 on failure).
  static int32_t SockReceiveBufferSize(int sock, int32_t size);

  // --- Datagrams ---
  // A non-blocking datagram socket bound to `port` on all local addresses, or -1; port -1 means the
  // listening port and yields -1 while nothing listens.
  int SockUdpOpen(int32_t port) const;
  // An unbound datagram socket allowed to broadcast, for sending; -1 on failure.
  int SockUdpOpenBroadcast() const;
  // When a datagram waits: with no buffer returns 1 and leaves it queued; with a buffer reads it (at most
  // `size` bytes), fills `sender` and returns its length. -1 when nothing waits, on failure, and for a
  // datagram longer than `size`, which is dropped.
  static int32_t SockUdpReceive(int sock, void* buffer, int32_t size, SockAddress* sender);
  // Sends one datagram to `address` (dotted text) or, with none, to the broadcast address; returns the
  // byte count or -1.
  int32_t SockUdpSend(int sock, int32_t port, const void* data, int32_t length,
                      const std::string* address) const;
  // Sends one datagram to `address` (network order); 0 when the socket is -1.
  static int32_t SockSendToAddress(int sock, uint32_t address, int32_t port, const void* data,
                                   int32_t length);

  // --- Host ---
  // Clears `name` and `addressText`, then fills them with the host name and the first up non-loopback
  // IPv4 address (also in network order and as four bytes, first byte first). Without such an address
  // the address outputs are left as they were. Returns 0, or the host-name call's failure.
  int SockLocalHostInfo(std::string& name, std::string& addressText, uint32_t* address = nullptr,
                        std::array<int32_t, 4>* bytes = nullptr) const;

  // --- Replaceable for tests ---
  // Where datagrams without an address go; "255.255.255.255" until replaced.
  void SetBroadcastAddress(std::string address) { broadcast_ = std::move(address); }
  // Host name and address reported in place of the machine's own; nullopt: the machine's again.
  void SetHostInfo(std::optional<SockHostInfo> info) { hostInfo_ = std::move(info); }

 private:
  int client_ = -1;
  int listen_ = -1;
  int32_t listenPort_ = -1;
  std::string lastAccepted_;
  std::string broadcast_ = "255.255.255.255";
  std::optional<SockHostInfo> hostInfo_;
};

// Dotted text of an IPv4 address in network order.
std::string SockAddressText(uint32_t address);

}  // namespace quillory
