/*
 * Carries one request and one 32-bit answer over a local socket, in both roles. A sender connects
 * through ConnectLink, which checks the user at the other end, sends the LinkRequestBytes datagram
 * and waits for four bytes. A LinkServer binds the same path and is driven by its owner:
 * AcceptPeers collects connections in peers_, and ServePeer reads a request, parses it, calls the
 * handler and closes the connection. Both roles get the path from LinkSocketPath, which refuses a
 * folder open to others.
 */
#include "platform/Locallink.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace quillory::platform {
namespace {

constexpr char kLinkMagic[4] = {'Q', 'L', 'N', 'K'};
constexpr size_t kLinkEndpointLimit = 32;
// With 14 characters here and up to 32 for the name, a folder path of 60 characters still fits
// Linux's 108-byte sun_path with its slash and final zero.
constexpr char kLinkSocketPrefix[] = "Quillory link ";
// The largest request: every field at its limit.
constexpr size_t kLinkRequestLimit = 4 + 1 + kLinkNameLimit + 4 + 2 + kLinkTextLimit + 2 + kLinkTextLimit;

// Low byte first: 0x1234 goes out as 34 12. Bits above 16 are dropped, so lengths must be checked
// before.
void PutLinkU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLinkU32(std::vector<uint8_t>& out, uint32_t v) {
  PutLinkU16(out, v & 0xFFFF);
  PutLinkU16(out, v >> 16);
}

uint32_t LinkU32At(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Reads the request's fields in order, refusing any that runs past the end.
class LinkFieldReader {
 public:
  explicit LinkFieldReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Take(size_t n, std::span<const uint8_t>* field) {
    // pos_ never exceeds the size, so this subtraction cannot wrap, whereas pos_ + n could for a
    // huge n.
    if (n > bytes_.size() - pos_) return false;
    *field = bytes_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  // `lengthBytes` is 1 or 2. The length is held against `limit` and against what is left before
  // the text is copied. After a failure the reader may stand behind the length, so parsing must
  // end.
  bool Text(size_t lengthBytes, size_t limit, std::string* text) {
    std::span<const uint8_t> length;
    if (!Take(lengthBytes, &length)) return false;
    const size_t n = lengthBytes == 1 ? length[0] : (length[0] | static_cast<size_t>(length[1]) << 8);
    std::span<const uint8_t> body;
    if (n > limit || !Take(n, &body)) return false;
    text->assign(body.begin(), body.end());
    return true;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// True when the folder belongs to this user and nobody else may enter it.
bool IsPrivateFolder(const std::string& folder) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link in the folder's place fails the directory
  // test.
  if (folder.empty() || ::lstat(folder.c_str(), &st) != 0) return false;
  // Mode 0700 passes; 0750 leaves 050 under the mask and is refused.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::optional<sockaddr_un> LinkAddress(const std::string& endpoint) {
  const std::string path = LinkSocketPath(endpoint);
  sockaddr_un address{};
  // One byte must stay free for the closing zero, which the zeroed structure provides: Listen
  // reads sun_path back as a C string.
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

UniqueFd NewLinkSocket() {
  // SOCK_SEQPACKET keeps message borders, so one send is one request and one recv takes it whole.
  // AcceptPeers needs the non-blocking mode to end its loop.
  return UniqueFd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// True when the process at the other end of `fd` runs as this user.
bool IsPeerOfThisUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return size == sizeof credentials && credentials.uid == ::geteuid();
}

// Connects to the endpoint's socket; an invalid descriptor when nobody (of this user) listens there.
UniqueFd ConnectLink(const std::string& endpoint) {
  const std::optional<sockaddr_un> address = LinkAddress(endpoint);
  if (!address) return {};
  UniqueFd fd = NewLinkSocket();
  if (!fd.valid()) return {};
  // A local socket connects at once or not at all (a full backlog is a busy peer: not there).
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return {};
  if (!IsPeerOfThisUser(fd.get())) return {};
  return fd;
}

// Waits for `fd` to become readable until `deadline`; false when it did not.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Worked out anew in each round, so signals that interrupt poll do not lengthen the wait. A
    // deadline already past gives 0, which still polls once.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace

// The limits come first, since the casts to one and two length bytes would cut larger values.
// Message "Hi" with the texts "abc" and "" gives 4 + 1 + 2 + 4 + 2 + 3 + 2 = 18 bytes.
std::optional<std::vector<uint8_t>> LinkRequestBytes(const LinkRequest& request) {
  if (request.message.empty() || request.message.size() > kLinkNameLimit ||
      request.first.size() > kLinkTextLimit || request.second.size() > kLinkTextLimit) {
    return std::nullopt;
  }
  std::vector<uint8_t> out(std::begin(kLinkMagic), std::end(kLinkMagic));
  out.push_back(static_cast<uint8_t>(request.message.size()));
  out.insert(out.end(), request.message.begin(), request.message.end());
  PutLinkU32(out, request.code);
  for (const std::string* text : {&request.first, &request.second}) {
    PutLinkU16(out, static_cast<uint32_t>(text->size()));
    out.insert(out.end(), text->begin(), text->end());
  }
  return out;
}

// Reverses LinkRequestBytes. The fields must be taken in this order, because each length decides
// where the next field starts.
std::optional<LinkRequest> ParseLinkRequest(std::span<const uint8_t> bytes) {
  LinkFieldReader reader(bytes);
  std::span<const uint8_t> magic, code;
  LinkRequest request;
  if (!reader.Take(4, &magic) || std::memcmp(magic.data(), kLinkMagic, 4) != 0) return std::nullopt;
  if (!reader.Text(1, kLinkNameLimit, &request.message) || request.message.empty()) return std::nullopt;
  if (!reader.Take(4, &code)) return std::nullopt;
  request.code = LinkU32At(code.data());
  if (!reader.Text(2, kLinkTextLimit, &request.first) || !reader.Text(2, kLinkTextLimit, &request.second) ||
      !reader.AtEnd()) {
    return std::nullopt;
  }
  return request;
}

// Neither '/' nor '.' gets through, so the name cannot lead out of the folder. The spelled-out
// ranges do not depend on the locale, as isalnum would.
bool IsLinkEndpointName(const std::string& endpoint) {
  if (endpoint.empty() || endpoint.size() > kLinkEndpointLimit) return false;
  for (const char c : endpoint) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string LinkSocketPath(const std::string& endpoint) {
  const std::string folder = UserRuntimeFolder();
  if (!IsLinkEndpointName(endpoint) || !IsPrivateFolder(folder)) return {};
  return folder + "/" + kLinkSocketPrefix + endpoint;
}

std::vector<std::string> LinkEndpoints() {
  std::vector<std::string> endpoints;
  const std::string folder = UserRuntimeFolder();
  if (!IsPrivateFolder(folder)) return endpoints;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return endpoints;
  const std::string prefix = kLinkSocketPrefix;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string endpoint = name.substr(prefix.size());
    if (IsLinkEndpointName(endpoint)) endpoints.push_back(endpoint);
  }
  return endpoints;
}

bool IsLinkEndpointLive(const std::string& endpoint) { return ConnectLink(endpoint).valid(); }

// Connects without sending a request; the server's recv then gives 0 and ServePeer drops the
// connection. The pid is that of the process that called listen.
std::optional<int32_t> LinkEndpointProcess(const std::string& endpoint) {
  const UniqueFd fd = ConnectLink(endpoint);
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (!fd.valid() || ::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.pid;
}

std::optional<uint32_t> SendLinkRequest(const std::string& endpoint, const LinkRequest& request,
                                        int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  const std::optional<std::vector<uint8_t>> bytes = LinkRequestBytes(request);
  if (!bytes) return std::nullopt;
  const UniqueFd fd = ConnectLink(endpoint);
  if (!fd.valid()) return std::nullopt;
  // The request fits the socket's buffer of a fresh connection, so the send does not wait.
  if (::send(fd.get(), bytes->data(), bytes->size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes->size())) {
    return std::nullopt;
  }
  uint8_t answer[4];
  for (;;) {
    if (!WaitReadable(fd.get(), deadline)) return std::nullopt;
    // MSG_TRUNC makes recv return the datagram's real length, so an answer of 6 bytes shows as 6
    // and is refused instead of passing as 4.
    const ssize_t n = ::recv(fd.get(), answer, sizeof answer, MSG_TRUNC);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n != sizeof answer) return std::nullopt;  // closed unanswered, or not an answer
    return LinkU32At(answer);
  }
}

// The order matters: bind fails while the path exists, so an old socket file must go first, and
// the probe for a listener must come before that unlink.
std::unique_ptr<LinkServer> LinkServer::Listen(const std::string& endpoint, Handler handler) {
  const std::optional<sockaddr_un> address = LinkAddress(endpoint);
  if (!address) return nullptr;
  const std::string path = address->sun_path;
  // A socket that still answers belongs to a live endpoint; one that does not was left by an ended one.
  if (ConnectLink(endpoint).valid()) return nullptr;
  ::unlink(path.c_str());
  UniqueFd fd = NewLinkSocket();
  if (!fd.valid()) return nullptr;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return nullptr;
  if (::listen(fd.get(), static_cast<int>(kLinkPeerLimit)) != 0) {
    ::unlink(path.c_str());
    return nullptr;
  }
  return std::unique_ptr<LinkServer>(new LinkServer(std::move(fd), path, std::move(handler)));
}

// Takes the name away so that LinkEndpoints no longer lists it; the listener and the waiting peers
// close with their members.
LinkServer::~LinkServer() { ::unlink(path_.c_str()); }

std::vector<int> LinkServer::AcceptPeers() {
  std::vector<int> added;
  for (;;) {
    UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return added;
    }
    // A refused peer closes as `peer` goes out of scope.
    if (!IsPeerOfThisUser(peer.get()) || peers_.size() >= kLinkPeerLimit) continue;
    added.push_back(peer.get());
    peers_.push_back(std::move(peer));
  }
}

bool LinkServer::ServePeer(int fd) {
  auto it = std::find_if(peers_.begin(), peers_.end(), [fd](const UniqueFd& p) { return p.get() == fd; });
  if (it == peers_.end()) return true;
  // One byte more than the largest request of 8269, so an oversized one shows as 8270 instead of
  // being cut to a size that passes.
  std::vector<uint8_t> bytes(kLinkRequestLimit + 1);
  const ssize_t n = ::recv(fd, bytes.data(), bytes.size(), 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  // The peer leaves the list before the handler runs: the handler may run a nested event loop.
  UniqueFd peer = std::move(*it);
  peers_.erase(it);
  // 0 means that the sender closed without a request, as IsLinkEndpointLive does.
  if (n <= 0 || static_cast<size_t>(n) > kLinkRequestLimit) return true;
  bytes.resize(static_cast<size_t>(n));
  const std::optional<LinkRequest> request = ParseLinkRequest(bytes);
  if (!request) return true;
  // `peer` alone holds the connection now, so each return below closes it.
  const std::optional<uint32_t> answer = handler_(*request);
  if (!answer) return true;
  std::vector<uint8_t> reply;
  PutLinkU32(reply, *answer);
  // The sender may have given up meanwhile; that is no error of ours.
  ::send(peer.get(), reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return true;
}

}  // namespace quillory::platform
