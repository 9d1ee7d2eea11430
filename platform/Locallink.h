// The link between our programs on one desktop: each endpoint (a board window, a camera) listens on a
// local socket in the per-user runtime folder; a peer sends it one request and waits for its 32-bit
// answer. Only processes of the same user are served or asked. A request that cannot be read, or one
// the endpoint does not know, is answered by nothing: the sender sees no answer, as from a silent peer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Sysfile.h"

namespace quillory::platform {

// The longest registered message name and the longest of each text.
inline constexpr size_t kLinkNameLimit = 64;
inline constexpr size_t kLinkTextLimit = 4096;
// The most peers one endpoint keeps waiting for their requests.
inline constexpr size_t kLinkPeerLimit = 16;

// One request: the message's registered name, a 32-bit code, and two texts (UTF-8; empty when unused).
struct LinkRequest {
  std::string message;
  uint32_t code = 0;
  std::string first;
  std::string second;
  bool operator==(const LinkRequest&) const = default;
};

// The request's bytes on the socket, one datagram, little-endian:
//   offset        size  meaning
//   0             4     "QLNK"
//   4             1     n = length of the message name (1..kLinkNameLimit)
//   5             n     message name
//   5+n           4     code
//   9+n           2     f = length of the first text (<= kLinkTextLimit)
//   11+n          f     first text
//   11+n+f        2     s = length of the second text (<= kLinkTextLimit)
//   13+n+f        s     second text (nothing follows)
// The answer is one datagram of four bytes: the 32-bit answer.
// Nothing when a field is too long or empty where it may not be.
std::optional<std::vector<uint8_t>> LinkRequestBytes(const LinkRequest& request);
// Nothing when the bytes are not exactly one request as above.
std::optional<LinkRequest> ParseLinkRequest(std::span<const uint8_t> bytes);

// True for a usable endpoint name: 1 to 32 characters of letters, digits, '-' and '_' (so it stays one
// file-name component).
bool IsLinkEndpointName(const std::string& endpoint);
// The socket of an endpoint in the per-user runtime folder; empty for a bad name or when that folder is
// not private to this user.
std::string LinkSocketPath(const std::string& endpoint);

// The endpoints that have a socket in the runtime folder, in no particular order (an ended program's
// socket may still be among them).
std::vector<std::string> LinkEndpoints();

// An endpoint of this user listens at `endpoint` (asks nothing, so it never waits for a busy one).
bool IsLinkEndpointLive(const std::string& endpoint);
// The process that listens at `endpoint`, from the socket's credentials; none when nobody of this user
// listens there.
std::optional<int32_t> LinkEndpointProcess(const std::string& endpoint);

// Sends `request` to `endpoint` and waits at most `timeoutMs` for the answer. Nothing when no endpoint
// of this user listens there, it refused the request or stayed silent.
std::optional<uint32_t> SendLinkRequest(const std::string& endpoint, const LinkRequest& request,
                                        int timeoutMs);

// The listening side of one endpoint. The owner watches fd() and each peer's descriptor and calls
// AcceptPeers and ServePeer when they are readable (the Qt host does so from socket notifiers).
class LinkServer {
 public:
  // Answers a request, or nothing to leave it unanswered.
  using Handler = std::function<std::optional<uint32_t>(const LinkRequest&)>;

  // Listens at `endpoint`, replacing a socket left there by an ended process; nullptr when the name is
  // bad, the runtime folder is not private, another process listens there or the socket cannot be made.
  static std::unique_ptr<LinkServer> Listen(const std::string& endpoint, Handler handler);
  ~LinkServer();
  LinkServer(const LinkServer&) = delete;
  LinkServer& operator=(const LinkServer&) = delete;

  int fd() const { return listener_.get(); }
  // Takes every waiting peer of this user (others are closed at once, and so are peers beyond
  // kLinkPeerLimit open at a time); returns the new peers' descriptors, which the server owns until
  // ServePeer closes them.
  std::vector<int> AcceptPeers();
  // Reads the request waiting on peer `fd`, answers it when the handler does and closes the peer; true
  // when the peer is done with (also for a descriptor that is no peer). A peer whose request has not
  // arrived yet is kept: false.
  bool ServePeer(int fd);

 private:
  LinkServer(UniqueFd listener, std::string path, Handler handler)
      : listener_(std::move(listener)), path_(std::move(path)), handler_(std::move(handler)) {}

  UniqueFd listener_;
  std::string path_;
  Handler handler_;
  std::vector<UniqueFd> peers_;  // oldest first
};

}  // namespace quillory::platform
