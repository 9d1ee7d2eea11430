// Fuzzes a sharing server with several peers: connections, bytes, closes, reads and ticks in any order.
// Each peer is one end of a local socket pair whose other end the server takes as an accepted
// connection, so nothing touches the network; the clock is the input's, so first-frame time-outs,
// silences and keep-alives come round within one input.
//
// Input: records of [1 byte: bits 0-2 the operation, bits 3-5 the peer][operands]:
//   0 connect: the peer connects anew (its former connection closes)
//   1 send: [2 bytes little-endian length][that many bytes]
//   2 close: the peer closes its end
//   3 tick: [1 byte n] one server tick and the questions it left, answered yes where bit 3 of the
//           operation is set; then the clock moves n x 40 ms
//   4 read: the peer takes what has arrived
//   5 limit: [1 byte n] the server takes at most n % 4 + 1 joined boards
//   6 frame: [1 byte] a well-formed frame of a joined board or a page sent unasked, chosen by the byte
//   7 burst: [1 byte choice][1 byte n] n copies of the frame that `6` sends for the choice
// With bit 6 of the operation set, two operations mean something else:
//   3 silence: [1 byte n] the clock moves n seconds, then one tick: joined boards that say nothing
//     outlive the time-out
//   7 datagram: [1 byte choice][1 byte index][1 byte count][2 bytes length][that many bytes] a page
//     fragment in the name of the peer (any source may be forged); with bit 0 of the choice set the
//     bytes are instead the document of a whole one-fragment transfer naming this board, as `P`
//     (bit 1 clear) or `O`
// A peer reads only when told to: the others send without reading. The peers all connect from this
// machine's loopback addresses, so that they count as one sender of pages.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "net/Netf.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"

namespace {

using namespace quillory;

constexpr size_t kPeers = 8;

struct Shell final : NullShellServices {
  TObj* shown = nullptr;
  TObj* DocumentRoot() override { return shown; }
};

// The board window's side of what peers send unasked: the answer to every question is the tick's.
struct Sink final : NetTransferSink {
  bool agree = false;
  void InsertReceivedPages(NetSpan) override {}
  std::optional<int32_t> InsertSentPages(NetSpan document, int32_t) override {
    return document.empty() ? std::nullopt : std::optional<int32_t>(1);
  }
  bool AgreeToPages(const std::string&) override { return agree; }
  bool ReplaceWithReceivedBoard(NetSpan, const std::string&) override { return agree; }
  bool AcceptPush(const std::string&) override { return agree; }
};

// Two pages; A with B on every page.
std::unique_ptr<TObj> SharedBoard() {
  auto board = TObj::CreateRoot("Board", kindControl);
  board->InsertPage(1, "second", -1);
  TObj* a = TObj::CreateChild(*board, "A", kindControl, -1);
  a->PlaceOnAllPages();
  TObj::CreateChild(*a, "B", kindControl, -1)->PlaceOnAllPages();
  return board;
}

// The frames a joined board sends, to reach past the frame reader quickly.
NetBytes BoardFrame(uint8_t choice) {
  switch (choice % 9) {
    case 0:
      return *WriteTextFrame("?HostName.peer");
    case 1:
      return WriteLetterFrame('O');
    case 2:
      return *WriteTextFrame("?Zoom.\r\n?Pointer.\r\n?BackImage.3");
    case 3:
      return *WriteTextFrame("KRExeConfig.dat\r\nDrawData.0\r\nDrawData.1\r\nBoard/A!0\r\nBoard/A/B!j");
    case 4:
      return *WriteJournalFrame({kJournalNoPage, 1, std::nullopt, "Board/A.x=7;"});
    case 5:
      return *WriteStreamFrame({16, false, true, 16, "Board/A!j", NetSpan(NetBytes(64, 1))});
    case 6:
      return WriteCloseFrame();
    case 7:
      return WriteBoardRequestFrame();
    default:
      return *WritePageFrame(NetBytes(48, 7));
  }
}

void Put32(NetBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A fragment datagram whose port for re-requests is 4000.
NetBytes FragmentDatagram(uint32_t index, uint32_t count, const NetBytes& payload) {
  NetBytes out{'L', 'X', 'S', '1'};
  Put32(out, index);
  Put32(out, count);
  Put32(out, static_cast<uint32_t>(20 + payload.size()));
  Put32(out, 4000);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The payload of a whole transfer of `document` to the board that `record` describes.
NetBytes TransferTo(const NetServerRecord& record, char kind, const NetBytes& document) {
  NetBytes out{static_cast<uint8_t>(kind), 0, 0, 0};
  Put32(out, static_cast<uint32_t>(document.size()));
  Put32(out, 1);
  in_addr address{};
  inet_pton(AF_INET, record.AddressText().c_str(), &address);
  out.insert(out.end(), reinterpret_cast<const uint8_t*>(&address),
             reinterpret_cast<const uint8_t*>(&address) + 4);
  Put32(out, static_cast<uint32_t>(record.Port()));
  out.insert(out.end(), document.begin(), document.end());
  return out;
}

void SendNow(int fd, const std::vector<uint8_t>& bytes) {
  if (fd == -1 || bytes.empty()) return;
  (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void ReadNow(int fd) {
  uint8_t buffer[65536];
  while (fd != -1 && recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  fuzzing::QuietDocumentHost();
  testing::ManualClock clock;
  std::unique_ptr<TObj> board = SharedBoard();
  Shell shell;
  shell.shown = board.get();
  platform::ScopedService<ShellSlot, ShellServices> shellSlot(&shell);
  std::array<int, kPeers> peers;
  peers.fill(-1);
  Sink sink;
  {
    TNetF net;
    platform::ScopedService<NetSlot, NetServices> netSlot(&net);
    net.Sleeper = [&clock](uint32_t ms) { clock.Advance(ms); };
    net.WriteShareInfo = false;
    net.SetTransferSink(&sink);
    net.Start(board.get(), "", true);
    net.State = 4;  // serving, without a listening socket: connections come from the input
    while (in.size > 0) {
      const uint8_t op = in.Byte();
      const uint32_t peerIndex = (op >> 3) % kPeers;
      int& peer = peers[peerIndex];
      if (op & 0x40) {
        if ((op & 7) == 3) {
          clock.Advance(uint64_t{in.Byte()} * 1000);
          net.PollServer();
          net.PollSession();
        } else if ((op & 7) == 7) {
          const uint8_t choice = in.Byte();
          const uint32_t index = in.Byte(), count = in.Byte();
          const NetBytes bytes = in.Bytes(in.Word16());
          const NetBytes datagram = (choice & 1) != 0
                                        ? FragmentDatagram(0, 1, TransferTo(net.GlobalRecord, (choice & 2) ? 'O' : 'P', bytes))
                                        : FragmentDatagram(index, count, bytes);
          net.HandleDatagram(datagram, SockAddress{htonl(0x7F000001 + peerIndex), 4000});
        }
        if (net.State != 4) break;
        continue;
      }
      switch (op & 7) {
        case 0: {
          if (peer != -1) close(peer);
          peer = -1;
          int pair[2];
          if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) break;
          peer = pair[0];
          net.TakeConnection(pair[1], "127.0.0." + std::to_string(1 + (op >> 3) % kPeers));
          break;
        }
        case 1:
          SendNow(peer, in.Bytes(in.Word16()));
          break;
        case 2:
          if (peer != -1) close(peer);
          peer = -1;
          break;
        case 3:
          net.PollServer();
          net.PollSession();
          sink.agree = (op & 8) != 0;
          net.AskWaitingQuestions();
          clock.Advance(uint64_t{in.Byte()} * 40);
          break;
        case 4:
          ReadNow(peer);
          break;
        case 5:
          net.SetJoinedBoardsLimit(in.Byte() % 4 + 1);
          break;
        case 6:
          SendNow(peer, BoardFrame(in.Byte()));
          break;
        default: {
          const NetBytes frame = BoardFrame(in.Byte());
          const uint8_t n = in.Byte();
          std::vector<uint8_t> burst;
          burst.reserve(frame.size() * n);
          for (uint8_t i = 0; i < n; ++i) burst.insert(burst.end(), frame.begin(), frame.end());
          SendNow(peer, burst);
          break;
        }
      }
      if (net.State != 4) break;  // a peer's push or a failure ended the share
    }
    // The share ends as a failed one does: stopping would first flush the boards for up to 1000
    // ticks, which the tests cover.
    net.State = 1;
  }
  for (const int p : peers)
    if (p != -1) close(p);
  return 0;
}
