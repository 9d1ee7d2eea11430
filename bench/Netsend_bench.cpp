// A one-page send of a 1920 x 1080 photo page over loopback: a page-transfer job of one board against a
// board that listens, both stepped tick by tick in one process as the run engine's 10 ms timer steps
// them. The page is the photo as a quality-100 JPEG, the bulk of such a page's one-page document. Each
// iteration is one send, from the job's start until the receiving board hands the page to its board
// window; "ticks" counts the ticks it took, and "paced_ms" is what those ticks last at 10 ms each, the
// time the user waits (goal: under 500). Left out: writing the one-page document around the picture on
// the sending board, and inserting and painting the page on the receiving one.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/Testpictures.h"
#include "core/Jpeg.h"
#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "tests/fakes/ManualClock.h"

namespace {

using namespace quillory;

struct PhotoPage final : NetTransferSink {
  void InsertReceivedPages(NetSpan document) override { received = document.size(); }
  std::optional<int32_t> InsertSentPages(NetSpan document, int32_t) override {
    received = document.size();
    return 1;
  }
  bool ReplaceWithReceivedBoard(NetSpan, const std::string&) override { return false; }
  std::optional<NetBytes> CurrentPageDocument() override { return page; }
  NetBytes page;
  size_t received = 0;
};

void BM_OnePhotoPageSend(benchmark::State& state) {
  PhotoPage senderPage, receiverPage;
  const std::unique_ptr<TImg> photo = Photo(1920, 1080, [](int32_t, int32_t) { return 255; });
  if (!EncodeJpeg(*photo, 100, senderPage.page)) {
    state.SkipWithError("the photo did not encode");
    return;
  }
  // Each tick lasts 10 ms; a minute passes between sends, so that the receiving board's bound on what
  // one sender sends a minute never holds a send back.
  quillory::testing::ManualClock clock;
  TNetF sender, receiver;
  for (auto [net, sink] : {std::pair{&sender, &senderPage}, std::pair{&receiver, &receiverPage}}) {
    net->WriteShareInfo = false;
    net->Sleeper = [](uint32_t) {};
    net->SetTransferSink(sink);
  }
  const int32_t port = testing::FreePort();
  receiver.SharingPorts = {port, port, port, port};
  receiver.ServeAtStart = true;
  receiver.Start(nullptr, "", true);
  // The receiving board sent its page to this one before: the page comes back without a question.
  receiver.ExpectPagesFrom("127.0.0.1");
  const auto tick = [&] {
    for (TNetF* net : {&sender, &receiver}) {
      net->PollServer();
      net->PollSession();
    }
    clock.Advance(10);
  };
  for (int i = 0; i < 10 && !receiver.IsServing(); ++i) tick();
  if (!receiver.IsServing()) {
    state.SkipWithError("the receiving board does not listen");
    return;
  }
  int64_t ticks = 0;
  for (auto _ : state) {
    receiverPage.received = 0;
    sender.Transfers.push_back(std::make_unique<TSendMessageData>("127.0.0.1", port, 21));
    for (int i = 0; i < 100000 && receiverPage.received == 0; ++i, ++ticks) tick();
    if (receiverPage.received != senderPage.page.size()) {
      state.SkipWithError("the page did not arrive whole");
      return;
    }
    while (!sender.Transfers.empty()) tick();
    clock.Advance(quillory::kSentMinuteMs);
  }
  state.counters["page_bytes"] = static_cast<double>(senderPage.page.size());
  state.counters["ticks"] =
      benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
  state.counters["paced_ms"] =
      benchmark::Counter(static_cast<double>(ticks) * 10, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OnePhotoPageSend)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
