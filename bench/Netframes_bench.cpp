// Sharing frames over loopback against a plain blocking send/recv loop of the same bytes.
//
// Both sides run one sender thread and one receiver thread over one loopback TCP connection and move
// the same frames with the same send call sizes (a frame in calls of at most 64 KiB). Ours sends through
// the socket layer (non-blocking sends, retried while the socket is full) and
// receives through the frame reader, which reads up to 64 KiB per call and cuts frames out of what has
// arrived; the plain loop blocks in send and in recv of exactly each call's size (MSG_WAITALL). When our
// calls find nothing to move, the thread waits for the socket with poll, as the plain loop waits inside
// its calls, where a board would wait for its next timer tick. Left out on both sides: what a board does
// with a frame once it has it (dispatch, relay queues) and the 10 ms tick itself.
// Run with --benchmark_enable_random_interleaving=true on a shared machine: the two sides then see the
// same load.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "net/Framereader.h"
#include "net/Sockets.h"
#include "net/tests/Loopback.h"

namespace {

using namespace quillory;

using Connection = testing::LoopbackConnection;

NetBytes Frame(size_t length) {
  const std::string name = "DrawData.1";
  return *WriteStreamFrame({1, false, false, 1, name, NetSpan(NetBytes(length - 16 - name.size(), 0x5A))});
}

void Wait(int sock, short events) {
  pollfd p{sock, events, 0};
  poll(&p, 1, -1);
}

int64_t FramesPerIteration(size_t length) { return std::max<int64_t>(16, (64 << 20) / length / 4); }

void SendOurs(int sock, const NetBytes& frame, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    size_t sent = 0;
    while (sent < frame.size()) {
      const int32_t n = Sockets::SockSend(sock, frame.data() + sent,
                                          static_cast<int32_t>(std::min<size_t>(frame.size() - sent, 65536)));
      if (n < 0) return;
      if (n == 0) Wait(sock, POLLOUT);
      sent += static_cast<size_t>(n);
    }
  }
}

void SendPlain(int sock, const NetBytes& frame, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    for (size_t sent = 0; sent < frame.size();) {
      const ssize_t n =
          send(sock, frame.data() + sent, std::min<size_t>(frame.size() - sent, 65536), MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
}

void BM_OurFrames(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  const NetBytes frame = Frame(length);
  const int64_t count = FramesPerIteration(length);
  Connection c;
  NetBufferBudget budget;
  NetFrameReader reader(budget);
  auto receive = [&](uint8_t* b, int32_t n) { return Sockets::SockReceive(c.receiver, b, n); };
  for (auto _ : state) {
    std::thread sender(SendOurs, c.sender, std::cref(frame), count);
    int64_t received = 0;
    uint64_t sum = 0;
    NetSpan got;
    while (received < count) {
      const NetFrameReader::Result r = reader.Step(receive, &got);
      if (r == NetFrameReader::Result::Broken) break;
      if (r == NetFrameReader::Result::Frame)
        ++received, sum += got[got.size() - 1];
      else
        Wait(c.receiver, POLLIN);
    }
    sender.join();
    benchmark::DoNotOptimize(sum);
    if (received != count) state.SkipWithError("connection broke");
  }
  state.SetBytesProcessed(state.iterations() * count * static_cast<int64_t>(length));
}

void BM_PlainLoop(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  const NetBytes frame = Frame(length);
  const int64_t count = FramesPerIteration(length);
  Connection c;
  c.Blocking();
  NetBytes buffer(length);
  for (auto _ : state) {
    std::thread sender(SendPlain, c.sender, std::cref(frame), count);
    uint64_t sum = 0;
    for (int64_t i = 0; i < count; ++i) {
      for (size_t got = 0; got < length;) {
        const ssize_t n =
            recv(c.receiver, buffer.data() + got, std::min<size_t>(length - got, 65536), MSG_WAITALL);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      sum += buffer[length - 1];
    }
    sender.join();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * count * static_cast<int64_t>(length));
}

BENCHMARK(BM_OurFrames)->Arg(1 << 20)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Arg(1 << 20)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
