// Two full programs share a board over loopback, started as a user's desktop starts them: one opens a
// board whose settings start a share on a free port by the sharing panel's countdown, the other starts from a settings file that joins
// "127.0.0.1:<port>". The test stands between them as a plain relay and reads the frames each way: the
// joined board asks for exactly the streams of the server's tree, in the order its own copy of that tree
// gives, and the server answers each with the bytes of its board; on leaving it says so once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "apps/tests/Programprocess.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "net/Netframe.h"
#include "net/Sharedata.h"
#include "net/tests/Netpeer.h"
#include "script/Compiler.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::twoboards_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(120);

int BoundSocket(int type, int32_t port) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A port on which, when asked, both a listening and a datagram socket could be opened: the server needs
// both under one number.
int32_t FreeSharingPort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int stream = BoundSocket(SOCK_STREAM, 0);
    if (stream == -1) continue;
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(stream, reinterpret_cast<sockaddr*>(&a), &n);
    const int32_t port = ntohs(a.sin_port);
    const int datagram = BoundSocket(SOCK_DGRAM, port);
    ::close(stream);
    if (datagram == -1) continue;
    ::close(datagram);
    return port;
  }
  return 0;
}

// Frames one side sent, cut from the bytes as they passed.
struct FrameLog {
  NetBytes held;
  std::vector<NetBytes> frames;
  bool ended = false;

  void Take(const uint8_t* bytes, size_t n) {
    held.insert(held.end(), bytes, bytes + n);
    for (;;) {
      if (held.size() < 4) return;
      const uint32_t length = NetFrameHeaderOf(held).Length();
      if (length < 4 || held.size() < length) return;
      frames.emplace_back(held.begin(), held.begin() + length);
      held.erase(held.begin(), held.begin() + length);
    }
  }
};

// A relay between one joining board (accepted on `port`) and the server at 127.0.0.1:`serverPort`,
// passing every byte on unchanged. The server is reached once it listens; until then the board's bytes
// wait here.
class Relay {
 public:
  explicit Relay(int32_t serverPort) : serverPort_(serverPort) {}
  ~Relay() {
    for (const int fd : {board_, server_})
      if (fd != -1) ::close(fd);
  }

  int32_t port() const { return listener_.port; }

  // Moves bytes until `done` holds (true) or the deadline passes or a side ends (false).
  bool PumpUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done()) {
      if (Clock::now() > deadline || board.ended || server.ended) return false;
      if (board_ == -1) {
        testing::FramePeer peer = listener_.Accept(100);
        if (peer.Open()) board_ = peer.Release();
        continue;
      }
      if (server_ == -1 && !ConnectServer()) continue;
      Pass(100);
    }
    return true;
  }

  FrameLog board;   // what the joining board sent
  FrameLog server;  // what the server sent

 private:
  // One try; the server needs a few ticks after its first paint before it listens.
  bool ConnectServer() {
    testing::FramePeer peer = testing::FramePeer::Connect(serverPort_);
    if (!peer.Open()) {
      ::poll(nullptr, 0, 20);
      return false;
    }
    server_ = peer.Release();
    const NetBytes waiting = std::move(pending_);
    SendAll(server_, waiting.data(), waiting.size());
    return true;
  }

  static void SendAll(int fd, const uint8_t* bytes, size_t n) {
    while (n > 0) {
      const ssize_t sent = ::send(fd, bytes, n, MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes += sent;
      n -= static_cast<size_t>(sent);
    }
  }

  void Pass(int ms) {
    pollfd p[2] = {{board_, POLLIN, 0}, {server_, POLLIN, 0}};
    if (::poll(p, server_ == -1 ? 1 : 2, ms) <= 0) return;
    uint8_t buffer[65536];
    if (p[0].revents != 0) {
      const ssize_t n = ::recv(board_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        board.ended = true;
        return;
      }
      board.Take(buffer, static_cast<size_t>(n));
      if (server_ == -1)
        pending_.insert(pending_.end(), buffer, buffer + n);
      else
        SendAll(server_, buffer, static_cast<size_t>(n));
    }
    if (server_ != -1 && p[1].revents != 0) {
      const ssize_t n = ::recv(server_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        server.ended = true;
        return;
      }
      server.Take(buffer, static_cast<size_t>(n));
      SendAll(board_, buffer, static_cast<size_t>(n));
    }
  }

  int32_t serverPort_;
  testing::FrameListener listener_;
  int board_ = -1;
  int server_ = -1;
  NetBytes pending_;
};

uint32_t TypeOf(const NetBytes& frame) { return NetFrameHeaderOf(frame).Type(); }

std::vector<std::string> TextLinesOf(const NetBytes& frame) {
  std::vector<std::string> lines;
  for (const std::string_view line : SplitTextLines(frame)) lines.emplace_back(line);
  return lines;
}

// The frames one side sent, one word each: the type, and the letter of a control frame or the first line
// of a text frame; what a failed wait shows.
std::string Describe(const FrameLog& log) {
  std::string out;
  for (const NetBytes& frame : log.frames) {
    out += std::to_string(TypeOf(frame));
    if (TypeOf(frame) == uint32_t(NetFrameType::Control) && frame.size() > 4) out += char(frame[4]);
    if (TypeOf(frame) == uint32_t(NetFrameType::TextLines) && !TextLinesOf(frame).empty())
      out += ":" + TextLinesOf(frame)[0].substr(0, 24);
    out += ' ';
  }
  return out;
}

class TwoBoardsTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    saved_ = ExeDM()->Settings;
    // No board window is shown here, so the board size is given.
    ExeDM()->ResetSettings(false, -1);
    ExeDM()->Settings.BoardWidth = 640;
    ExeDM()->Settings.BoardHeight = 480;
  }
  void TearDown() override { ExeDM()->Settings = saved_; }

  // The board the server opens: the inked fixture, saved with settings that serve on `port` only. The
  // share is started as a user starts it: the sharing panel opens at start-up, and its countdown starts
  // the share.
  void WriteServedBoard(const std::string& path, int32_t port) {
    testing::WriteAll(dir_ / "source.krb", testing::ReadAll(QUILLORY_FIXTURES "/whiteboard/inked_board.bhn"));
    std::unique_ptr<TObj> root = TObj::OpenDocument(dir_ / "source.krb");
    ASSERT_NE(root->kind, kindShell);
    // A part of the board's own, so that the tree holds more than the page.
    TObj* part = TObj::CreateChild(*root, "Counter", kindControl, -1);
    part->scriptData.script = "y = 7;";
    CompilePart(*part, false);
    BoardSettings& settings = ExeDM()->Settings;
    settings.NetStartService = false;
    settings.NetConnectAtStart = true;
    settings.LinkName = "";
    settings.NetPorts = {port, port, port, port};
    ASSERT_EQ(root->SaveDocument(path, false, -1), DocSaveResult::Saved);
  }

  // The settings file the joining program starts from.
  void WriteJoiningSettings(const std::string& path, int32_t port) {
    BoardSettings& settings = ExeDM()->Settings;
    settings.NetStartService = false;
    settings.NetConnectAtStart = true;
    settings.LinkName = "127.0.0.1:" + std::to_string(port);
    // The relay holds the board's bytes until the server listens, after its start and countdown; on a
    // slow machine that may outlast the board's silence time-out, which would make it join again.
    settings.NetNoReconnect = true;
    ASSERT_TRUE(ExeDM()->SaveSettingsFile(path, false));
  }

  testing::TempDir dir_;

 private:
  BoardSettings saved_;
};

TEST_F(TwoBoardsTest, TheJoiningProgramAsksForTheServersStreamsAndGetsTheirBytes) {
  const int32_t sharingPort = FreeSharingPort();
  ASSERT_NE(sharingPort, 0);
  Relay relay(sharingPort);
  const std::string board = dir_ / "shared.bhn";
  WriteServedBoard(board, sharingPort);
  WriteJoiningSettings(dir_ / "join.krs", relay.port());

  // What a board holding the server's tree asks for, and the bytes the server holds for each name.
  std::unique_ptr<TObj> copy = TObj::OpenDocument(board);
  ASSERT_TRUE(copy->container);
  const std::vector<std::string> expected = NetShareData::BuildRequestList(*copy);
  const std::map<std::string, std::string> streams = testing::StreamContents(*copy->container);
  ASSERT_GT(expected.size(), 2u);
  ASSERT_EQ(streams.count("KRExeConfig.dat"), 1u);

  testing::ProgramProcess server(dir_ / "server");
  ASSERT_TRUE(server.Start(QUILLORY_PRO_PROGRAM, {QString::fromStdString(board)}));
  testing::ProgramProcess joiner(dir_ / "joiner");
  ASSERT_TRUE(joiner.Start(QUILLORY_PRO_PROGRAM, {QString::fromStdString(dir_ / "join.krs")}));

  const auto requestFrame = [&]() -> const NetBytes* {
    for (const NetBytes& frame : relay.board.frames)
      if (TypeOf(frame) == uint32_t(NetFrameType::TextLines) && !TextLinesOf(frame).empty() &&
          !TextLinesOf(frame)[0].starts_with('?'))
        return &frame;
    return nullptr;
  };
  const auto answers = [&] {
    std::vector<NetStream> found;
    for (const NetBytes& frame : relay.server.frames)
      if (std::optional<NetStream> stream = ReadStreamFrame(frame)) found.push_back(*stream);
    return found;
  };
  const bool shared =
      relay.PumpUntil([&] { return requestFrame() != nullptr && answers().size() >= expected.size(); },
                      Clock::now() + kDeadline);
  ASSERT_TRUE(shared) << "board frames " << Describe(relay.board) << "\nserver frames "
                      << Describe(relay.server) << "\n"
                      << server.Errors() << joiner.Errors();

  ASSERT_FALSE(relay.board.frames.empty());
  const std::vector<std::string> first = TextLinesOf(relay.board.frames[0]);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].starts_with("?HostName.")) << first[0];
  EXPECT_EQ(std::count_if(relay.server.frames.begin(), relay.server.frames.end(),
                          [](const NetBytes& f) { return TypeOf(f) == uint32_t(NetFrameType::Snapshot); }),
            1);
  // The joined board's copy of the tree names the server's streams in the server's order.
  EXPECT_EQ(TextLinesOf(*requestFrame()), expected);
  const std::vector<NetStream> got = answers();
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(got[i].name, expected[i]);
    const auto held = streams.find(expected[i]);
    const std::string bytes(got[i].contents.begin(), got[i].contents.end());
    // The settings go out as the server's engine holds them; every other stream is the board's own.
    if (expected[i] != "KRExeConfig.dat") {
      EXPECT_EQ(bytes, held == streams.end() ? "" : held->second);
    }
  }

  EXPECT_EQ(joiner.EndBySignal(SIGTERM), 0) << joiner.Errors();
  // The joined board's end reaches the server as its connection closing.
  EXPECT_FALSE(relay.PumpUntil([] { return false; }, Clock::now() + kDeadline));
  EXPECT_TRUE(relay.board.ended);
  // Its last word is the leaving frame: a bare control header.
  EXPECT_EQ(relay.board.frames.back(), WriteCloseFrame());
  EXPECT_EQ(server.EndBySignal(SIGTERM), 0) << server.Errors();
}

}  // namespace
}  // namespace quillory::twoboards_test
