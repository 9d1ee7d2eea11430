// The local link: the request's bytes at and past their limits, a request answered across a socket,
// requests answered by nothing, endpoint names that cannot leave the runtime folder, one listener per
// endpoint, and a socket left by an ended program replaced.
#include "platform/Locallink.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/Linklistener.h"

namespace quillory::platform::locallink_test {
namespace {

namespace fs = std::filesystem;

// A private runtime folder for the life of the test.
class LocallinkTest : public ::testing::Test {
 protected:
  LocallinkTest() {
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // not survive a change of the environment.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    std::string pattern = (fs::temp_directory_path() / "qlinkXXXXXX").string();
    // mkdtemp overwrites the six X in place, so it needs the writable buffer of pattern, not a
    // constant string.
    folder_ = ::mkdtemp(pattern.data());
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  ~LocallinkTest() override {
    if (old_) {
      ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    fs::remove_all(folder_);
  }

  // Serves `server` on this thread until `answer` is ready; returns the answer.
  static std::optional<uint32_t> ServeUntil(LinkServer& server,
                                            std::future<std::optional<uint32_t>>& answer) {
    // Peers accepted but not yet finished. They live across rounds, because a request may arrive
    // well after its connection.
    std::vector<int> peers;
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      std::vector<pollfd> watched{{server.fd(), POLLIN, 0}};
      for (const int fd : peers) watched.push_back({fd, POLLIN, 0});
      // The 20 ms limit brings the loop back to check the future even when no descriptor stirs, as
      // when the sender has already given up.
      if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
      for (const int fd : server.AcceptPeers()) peers.push_back(fd);
      // watched was filled before the accept, so a peer accepted in this round is first polled in
      // the next one. A hang-up counts as readable, so that ServePeer also gets to see peers that
      // left.
      for (const pollfd& p : watched) {
        if (p.fd == server.fd() || !(p.revents & (POLLIN | POLLHUP))) continue;
        // True means the server is done with this peer; its number must leave the list, or the
        // next poll would watch a descriptor that is no longer the peer's.
        if (server.ServePeer(p.fd)) std::erase(peers, p.fd);
      }
    }
    return answer.get();
  }

  // The sender blocks until it has an answer, so it runs on a thread of its own while the test
  // thread serves. Endpoint and request are captured by copy, as the caller's temporaries are gone
  // before the thread may read them. Keep the returned future: dropping it would wait for the
  // sender at once, with nobody serving.
  static std::future<std::optional<uint32_t>> SendLater(const std::string& endpoint, LinkRequest request,
                                                        int timeoutMs) {
    return std::async(std::launch::async, [endpoint, request, timeoutMs] {
      return SendLinkRequest(endpoint, request, timeoutMs);
    });
  }

  std::string folder_;
  // Empty when the variable was not set at all, which the destructor must undo by unsetting it,
  // not by setting an empty value.
  std::optional<std::string> old_;
};

// Distinct fill letters make swapped fields show up in a comparison: Request(3, 1, 0) is "mmm",
// 1808, "a" and an empty text.
LinkRequest Request(size_t nameSize, size_t firstSize, size_t secondSize) {
  return {std::string(nameSize, 'm'), 1808, std::string(firstSize, 'a'), std::string(secondSize, 'b')};
}

TEST(LinkRequestBytes, FieldsAtTheirLimitsRoundTripAndOnePastIsRefused) {
  struct Case {
    size_t name, first, second;
    bool written;
  };
  // A name must have at least one byte, while both texts may be empty. Each limit is itself still
  // accepted.
  const Case cases[] = {
      {1, 0, 0, true},
      {kLinkNameLimit, kLinkTextLimit, kLinkTextLimit, true},
      {kLinkNameLimit + 1, 0, 0, false},
      {0, 0, 0, false},
      {5, kLinkTextLimit + 1, 0, false},
      {5, 0, kLinkTextLimit + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.first << " " << c.second);
    const LinkRequest request = Request(c.name, c.first, c.second);
    const auto bytes = LinkRequestBytes(request);
    ASSERT_EQ(bytes.has_value(), c.written);
    if (bytes) {
      EXPECT_EQ(ParseLinkRequest(*bytes), request);
    }
  }
}

TEST(LinkRequestBytes, DamagedBytesAreNoRequest) {
  const LinkRequest request{"Lumetrixa_FromLumetrixa_Msg", 0x01020304, "first \xE3\x81\x82", "second"};
  const std::vector<uint8_t> good = *LinkRequestBytes(request);
  EXPECT_EQ(ParseLinkRequest(good), request);
  // Every cut is short of a field; one byte more is left over.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(ParseLinkRequest(std::span(good.data(), n))) << n;
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(ParseLinkRequest(longer));
  std::vector<uint8_t> magic = good;
  magic[0] = 'X';
  EXPECT_FALSE(ParseLinkRequest(magic));
  // A first text whose length claims more than the limit, with the bytes to back it.
  LinkRequest big = Request(3, kLinkTextLimit, 0);
  std::vector<uint8_t> over = *LinkRequestBytes(big);
  // Offset of the first text's length: 4 bytes of magic, 1 for the name's length, 3 of name and 4
  // of code make 12. The length is stored low byte first, as the two writes below show.
  const size_t lengthAt = 4 + 1 + 3 + 4;
  over[lengthAt] = static_cast<uint8_t>((kLinkTextLimit + 1) & 0xFF);
  over[lengthAt + 1] = static_cast<uint8_t>((kLinkTextLimit + 1) >> 8);
  over.push_back('a');
  EXPECT_FALSE(ParseLinkRequest(over));
}

TEST_F(LocallinkTest, EndpointNamesStayOneComponentOfThePrivateFolder) {
  // The explicit length 3 keeps the zero byte inside the name; without it the string would be just
  // "a", which is a good name.
  const std::pair<std::string, bool> cases[] = {
      {"4711", true},
      {"camera3", true},
      {"a-b_C", true},
      {std::string(32, 'x'), true},
      {std::string(33, 'x'), false},
      {"", false},
      {"../4711", false},
      {"a/b", false},
      {".", false},
      {"a b", false},
      {std::string("a\0b", 3), false},
      {"\xE3\x81\x82", false},
  };
  for (const auto& [name, ok] : cases) {
    EXPECT_EQ(IsLinkEndpointName(name), ok) << name;
    EXPECT_EQ(LinkSocketPath(name).empty(), !ok) << name;
    // The listener is a temporary and goes away with this statement, which frees the name "4711"
    // to be listened at again below.
    EXPECT_EQ(LinkServer::Listen(name, [](const LinkRequest&) { return 0u; }) != nullptr, ok) << name;
  }
  EXPECT_EQ(LinkSocketPath("4711"), folder_ + "/Quillory link 4711");
  auto a = LinkServer::Listen("4711", [](const LinkRequest&) { return 0u; });
  auto b = LinkServer::Listen("camera2", [](const LinkRequest&) { return 0u; });
  // Two decoys that LinkEndpoints must pass over: this one has the right prefix but a space in the
  // endpoint name, the next has another prefix.
  std::ofstream(folder_ + "/Quillory link a b");
  std::ofstream(folder_ + "/Lumetrixa Window 4711");
  std::vector<std::string> endpoints = LinkEndpoints();
  // The order in which endpoints are listed is not part of the check.
  std::sort(endpoints.begin(), endpoints.end());
  EXPECT_EQ(endpoints, (std::vector<std::string>{"4711", "camera2"}));
}

TEST_F(LocallinkTest, ARequestIsAnsweredByTheEndpointsHandler) {
  std::optional<LinkRequest> seen;
  auto server = LinkServer::Listen("4711", [&seen](const LinkRequest& r) -> std::optional<uint32_t> {
    seen = r;
    return 0xCAFEF00Du;
  });
  ASSERT_NE(server, nullptr);
  const LinkRequest request = Request(kLinkNameLimit, kLinkTextLimit, kLinkTextLimit);
  auto answer = SendLater("4711", request, 60000);
  EXPECT_EQ(ServeUntil(*server, answer), 0xCAFEF00Du);
  EXPECT_EQ(seen, request);
}

TEST_F(LocallinkTest, NoAnswerReachesTheSenderAsNothing) {
  auto server = LinkServer::Listen("4711", [](const LinkRequest& r) -> std::optional<uint32_t> {
    if (r.message == "known") return 7u;
    return std::nullopt;
  });
  ASSERT_NE(server, nullptr);
  // Unknown to the handler: the peer is closed unanswered, long before the time-out.
  auto unknown = SendLater("4711", {"unknown", 0, {}, {}}, 60000);
  EXPECT_EQ(ServeUntil(*server, unknown), std::nullopt);
  // Raw bytes that are no request get nothing; the endpoint goes on serving.
  auto raw = std::async(std::launch::async, [] {
    // A client made by hand, since SendLinkRequest would only send well-formed bytes. The address
    // is zeroed first, so the copied path ends in a zero although memcpy does not bring one.
    const std::string path = LinkSocketPath("4711");
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    std::optional<uint32_t> answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      (void)!::send(fd, "QLNK\xFF", 5, MSG_NOSIGNAL);
      // When the server closes the peer, recv returns 0 and not 4, so answer stays empty.
      uint32_t value = 0;
      if (::recv(fd, &value, sizeof value, 0) == sizeof value) answer = value;
    }
    ::close(fd);
    return answer;
  });
  EXPECT_EQ(ServeUntil(*server, raw), std::nullopt);
  auto known = SendLater("4711", {"known", 0, {}, {}}, 60000);
  EXPECT_EQ(ServeUntil(*server, known), 7u);
  // Nobody there, and a listener that never serves: nothing.
  EXPECT_EQ(SendLinkRequest("4712", {"known", 0, {}, {}}, 5000), std::nullopt);
  // The server still holds its socket here but nobody runs ServeUntil any more, so it is the 50 ms
  // limit that ends the wait.
  EXPECT_EQ(SendLinkRequest("4711", {"known", 0, {}, {}}, 50), std::nullopt);
}

TEST_F(LocallinkTest, OneListenerPerEndpointAndALeftSocketIsReplaced) {
  const auto handler = [](const LinkRequest&) -> std::optional<uint32_t> { return 1u; };
  auto first = LinkServer::Listen("4711", handler);
  ASSERT_NE(first, nullptr);
  // The refused second listener must also leave the first one's socket file in place, which the
  // next line checks.
  EXPECT_EQ(LinkServer::Listen("4711", handler), nullptr);
  EXPECT_TRUE(fs::exists(LinkSocketPath("4711")));
  first.reset();
  EXPECT_FALSE(fs::exists(LinkSocketPath("4711")));

  // A program that ended without removing its socket leaves a name nobody answers at.
  const std::string path = LinkSocketPath("4711");
  // bind creates the socket file and close does not remove it, which gives the same leftover as a
  // program that died. listen is not called, so a connection to it is refused.
  const int left = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(left);
  ASSERT_TRUE(fs::exists(path));
  auto again = LinkServer::Listen("4711", handler);
  ASSERT_NE(again, nullptr);
  // A real request shows that the path now leads to the new listener and not just that Listen
  // returned something.
  auto answer = SendLater("4711", {"any", 0, {}, {}}, 60000);
  EXPECT_EQ(ServeUntil(*again, answer), 1u);
}

TEST_F(LocallinkTest, TheQtListenerServesFromTheEventLoop) {
  // Answering code + 1 ties the reply to this request: 41 goes out and 42 must come back.
  auto listener = LinkListener::Listen(
      "camera1", [](const LinkRequest& r) -> std::optional<uint32_t> { return r.code + 1; });
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(LinkListener::Listen("camera1", [](const LinkRequest&) { return 0u; }), nullptr);
  QEventLoop loop;
  std::optional<uint32_t> answer;
  std::thread sender([&] {
    answer = SendLinkRequest("camera1", {"Lumetrixa_CaptureImage_Msg", 41, {}, {}}, 60000);
    // quit has to run on the loop's own thread. Being queued, it also waits for exec if the sender
    // finishes first, where a direct call before exec would have no effect.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // Joining before answer is read makes the sender's write to it visible here without a lock.
  sender.join();
  EXPECT_EQ(answer, 42u);
}

}  // namespace
}  // namespace quillory::platform::locallink_test
