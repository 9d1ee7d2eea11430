// Fuzzes what a board's datagram sockets receive: a run of datagrams from a few senders goes through the
// sharing socket's handling (discovery requests, address announcements, page fragments) and the
// discovery reply socket's handling. No socket is open, so nothing is sent; a complete transfer naming
// the board must carry a document that lies within what the fragments held.
//
// Input: records of [1 byte sender and socket][2 bytes little-endian length][that many bytes].
// Sender byte: bits 0-1 pick one of four loopback senders, bit 2 the discovery reply socket.
#include <cstdint>
#include <cstring>

#include "net/Netf.h"

namespace {

using namespace quillory;

class CheckingSink final : public NetTransferSink {
 public:
  void InsertReceivedPages(NetSpan document) override { Check(document); }
  std::optional<int32_t> InsertSentPages(NetSpan document, int32_t) override {
    Check(document);
    return 1;
  }
  bool AgreeToPages(const std::string& sender) override { return Named(sender); }
  bool ReplaceWithReceivedBoard(NetSpan document, const std::string& sender) override {
    Check(document);
    return Named(sender);
  }
  // Every question names the datagram's sender.
  static bool Named(const std::string& sender) {
    if (sender.rfind("127.0.0.", 0) != 0) __builtin_trap();
    return true;
  }
  void Check(NetSpan document) {
    if (document.size() > limit) __builtin_trap();
  }
  size_t limit = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TNetF net;
  CheckingSink sink;
  sink.limit = size;
  net.SetTransferSink(&sink);
  FillServerRecord(net.GlobalRecord, {"127.0.0.1", "h", "l", true});
  net.GlobalRecord.SetInt(serverrecord::kPort, 55089);
  net.SharingPort = 55089;
  net.State = data[0] % 10;
  size_t at = size == 0 ? 0 : 1;
  while (at + 3 <= size) {
    const uint8_t who = data[at];
    const size_t length = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
    const NetSpan datagram(data + at + 3, length);
    const SockAddress sender{0x0100007F + (static_cast<uint32_t>(who & 3) << 24), 40000 + (who & 3)};
    if (who & 4) {
      net.TakeDiscoveryAnswer(datagram, sender);
    } else {
      net.HandleDatagram(datagram, sender);
    }
    at += 3 + length;
    net.AskWaitingQuestions();
  }
  if (net.Rows().size() > kFoundBoardsMax + 2) __builtin_trap();
  return 0;
}
