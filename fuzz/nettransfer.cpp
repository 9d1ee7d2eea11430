// Fuzzes a page transfer that waits for a board's page: the bytes the other board answers with, cut
// into pieces, with closes and the clock's moves between them. The job's connection is one end of a
// local socket pair, so nothing touches the network.
//
// Input: [1 byte: bit 0 a list fetch, else a single fetch] then records of [1 byte operation][operands]:
//   0 send: [2 bytes little-endian length][that many bytes] from the other board
//   1 tick: [1 byte n] one step of the job, then the clock moves n x 20 ms
//   2 close: the other board closes its end
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/Fuzzinput.h"
#include "net/Netf.h"
#include "tests/fakes/ManualClock.h"

namespace {

using namespace quillory;

class CountingSink final : public NetTransferSink {
 public:
  void InsertReceivedPages(NetSpan document) override { bytes += document.size(); }
  bool ReplaceWithReceivedBoard(NetSpan, const std::string&) override { return false; }
  size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  testing::ManualClock clock;
  CountingSink sink;
  TNetF net;
  net.SetTransferSink(&sink);
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  int other = ends[1];
  const bool list = in.Byte() & 1;
  auto job = std::make_unique<TSendMessageData>("127.0.0.1", 1, list ? 39 : 28);
  if (list) job->TargetList = {"127.0.0.1:1", "127.0.0.1:2"}, job->TargetIndex = 1;
  job->Socket = ends[0];
  job->WaitStart = TickCount();
  bool running = true;
  while (running && in.size > 0) {
    switch (in.Byte() % 3) {
      case 0: {
        const std::vector<uint8_t> bytes = in.Bytes(in.Word16());
        if (other != -1 && !bytes.empty())
          (void)!send(other, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        break;
      }
      case 1:
        // A list fetch goes on to its next board, which does not exist here: it stops there.
        running = job->Step(net) && job->State != 36;
        clock.Advance(uint64_t{in.Byte()} * 20);
        break;
      default:
        if (other != -1) close(other);
        other = -1;
        break;
    }
  }
  if (other != -1) close(other);
  return 0;
}
