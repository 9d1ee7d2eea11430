// Keep-alive answers of a board that listens while others send it pages it did not ask for: the time the
// board's ticks take from a joined board's `O` to the `K` it sends back (the run engine's 10 ms between
// ticks not counted), with its mean and its worst case. Goal: no tick holds the answer back noticeably
// (a few milliseconds at most) whatever strangers send.
//
//   0 quiet
//   1 one stranger sends a 100 MiB page frame, connecting again whenever the board closes on it
//   2 fifty senders' pages arrive every round, each new sender raising a question; the questions are
//     answered between the ticks, as the programs ask them once a tick is over
//   3 as 1, but from a sender the user agreed to: the board reads the whole frame and takes its pages
//
// Everything runs over loopback in one thread. This machine's connections all count as one sender, so
// the fifty senders of case 2 are machines of another network whose pages the dispatch hands on as it
// does a connection's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "net/tests/Netpeer.h"

namespace {

using namespace quillory;
using testing::FramePeer;

constexpr uint32_t kStrangerFrame = 100u << 20;
constexpr int kSenders = 50;

// The board window of the board: every question answered yes at once, every page taken.
struct Sink final : NetTransferSink {
  void InsertReceivedPages(NetSpan) override {}
  std::optional<int32_t> InsertSentPages(NetSpan, int32_t) override { return 1; }
  bool AgreeToPages(const std::string&) override { return true; }
  bool ReplaceWithReceivedBoard(NetSpan, const std::string&) override { return false; }
};

// A page frame of `length` bytes: the header and zeros.
NetBytes PageFrame(uint32_t length) {
  NetBytes frame = *WritePageFrame(NetBytes(8, 0));
  const uint32_t word = NetFrameHeader::Make(uint32_t(NetFrameType::Control), length).word;
  std::memcpy(frame.data(), &word, 4);
  frame.resize(length);
  return frame;
}

struct Board {
  Sink sink;
  TNetF net;
  std::optional<FramePeer> joined;

  Board() {
    net.SetTransferSink(&sink);
    net.WriteShareInfo = false;
    net.Sleeper = [](uint32_t) {};
    const int32_t port = testing::FreePort();
    net.SharingPorts = {port, port, port, port};
    net.ServeAtStart = true;
    net.Start(nullptr, "", true);
    for (int i = 0; i < 5 && net.State != 4; ++i) Tick();
    joined.emplace(FramePeer::Connect(net.SharingPort));
    joined->Send(*WriteTextFrame("?HostName.board"));
    for (int i = 0; i < 3; ++i) Tick();
  }
  void Tick() {
    net.PollServer();
    net.PollSession();
  }
};

void BM_KeepAliveAnswer(benchmark::State& state) {
  const int64_t load = state.range(0);
  Board board;
  if (board.net.State != 4 || !board.joined->Open()) {
    state.SkipWithError("the board does not listen");
    return;
  }
  const NetBytes stranger = load == 1 || load == 3 ? PageFrame(kStrangerFrame) : NetBytes{};
  if (load == 3) {
    const NetBlock page = MakeNetBlock(NetBytes(1024, 1));
    board.net.TakeSentPages("127.0.0.1", {page, *page});
    board.net.AskWaitingQuestions();
  }
  std::optional<FramePeer> from;
  size_t sentAt = 0;
  int64_t reconnects = 0;
  int32_t nextSender = 0;
  double worst = 0;
  double total = 0;
  for (auto _ : state) {
    if (load == 2)
      for (int i = 0; i < kSenders; ++i, ++nextSender) {
        const std::string sender =
            "10." + std::to_string(nextSender >> 16 & 255) + "." + std::to_string(nextSender >> 8 & 255) + "." +
            std::to_string(nextSender & 255);
        const NetBlock page = MakeNetBlock(NetBytes(1024, 1));
        board.net.TakeSentPages(sender, {page, *page});
      }
    board.joined->Send(WriteLetterFrame('O'));
    double elapsed = 0;
    for (bool answered = false; !answered;) {
      if (load == 1 || load == 3) {
        if (!from || !from->Open() || from->SeesEnd(0)) {
          from.emplace(FramePeer::Connect(board.net.SharingPort));
          sentAt = 0;
          ++reconnects;
        }
        sentAt = from->SendNow(stranger, sentAt);
      }
      const auto start = std::chrono::steady_clock::now();
      board.Tick();
      elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      board.net.AskWaitingQuestions();
      while (const std::optional<NetBytes> frame = board.joined->Frame(0))
        answered = answered || *frame == WriteLetterFrame('K');
    }
    state.SetIterationTime(elapsed);
    worst = std::max(worst, elapsed);
    total += elapsed;
  }
  state.counters["worst_ms"] = worst * 1000;
  state.counters["mean_ms"] = state.iterations() ? total * 1000 / static_cast<double>(state.iterations()) : 0;
  state.counters["reconnects"] = static_cast<double>(reconnects);
}
BENCHMARK(BM_KeepAliveAnswer)
    ->ArgName("load")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
