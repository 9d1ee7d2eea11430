// A class sends its pages: thirty boards of the classroom network, none or six of them strangers
// (the argument), each send one
// page to a listening board within one minute of its clock (one every two seconds, in a fixed mixed
// order). The questions come between the ticks as the programs ask them; the teacher reads each for
// 20 s of the clock while the board goes on (more senders arriving meanwhile), then answers "No" to a
// question about a stranger and "すべて受け入れる(A)" to one about a student, which takes every sender
// the open question named by then (it names each sender as it comes), a stranger among them too. Counters: the students' pages that arrived, the strangers'
// pages taken, the answers needed, the board's clock minutes until every page was in, the strangers
// told of their refusal, and the read budget's use before and after. The time is the whole class's.
//
// Connections come over loopback; each is handed to the board as its listening socket would, named by
// an address of a network this machine is on, so that every board of the class is a sender of its own.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "net/tests/Netpeer.h"
#include "tests/fakes/ManualClock.h"

namespace {

using namespace quillory;
using testing::FramePeer;

constexpr int kClass = 30;
int strangersInClass = 6;
constexpr uint32_t kSendIntervalMs = 2000;
constexpr uint32_t kTickMs = 10;
constexpr size_t kPageBytes = 64 * 1024;
constexpr uint32_t kReadingMs = 20000;

// Machine n is a stranger when it is one of every five, the second of each five.
bool Stranger(int n) { return n % 5 == 1 && n / 5 < strangersInClass; }

struct Sink final : NetTransferSink {
  void InsertReceivedPages(NetSpan) override {}
  std::optional<int32_t> InsertSentPages(NetSpan document, int32_t) override {
    ++(document.size() > 0 && document[0] == 'S' ? students : strangers);
    return 1;
  }
  bool ReplaceWithReceivedBoard(NetSpan, const std::string&) override { return false; }
  NetSendersAnswer AgreeToSenders(const NetSendersQuestion& question) override {
    ++answers;
    if (whileOpen) whileOpen();
    const auto stranger = [&](const NetWaitingSender& s) { return strangerAddresses.count(s.address) != 0; };
    return stranger(question.senders.front()) ? NetSendersAnswer::No : NetSendersAnswer::All;
  }
  std::set<std::string> strangerAddresses;
  std::function<void()> whileOpen;
  int64_t students = 0, strangers = 0, answers = 0;
};

struct Class {
  testing::ManualClock clock;
  Sink sink;
  TNetF net;
  testing::FrameListener listener;
  NetNetwork network;
  std::deque<FramePeer> peers;
  uint32_t start = 0;
  int sent = 0;

  Class() {
    for (const NetNetwork& n : NetAttachedNetworks())
      if ((ntohl(n.address) >> 24) != 127 && (~ntohl(n.mask)) >= 64) network = n;
    net.SetTransferSink(&sink);
    net.WriteShareInfo = false;
    net.Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
    const int32_t port = testing::FreePort();
    net.SharingPorts = {port, port, port, port};
    net.ServeAtStart = true;
    net.Start(nullptr, "", true);
    for (int i = 0; i < 5 && net.State != 4; ++i) Tick();
    for (int n = 0; n < kClass; ++n)
      if (Stranger(n)) sink.strangerAddresses.insert(Address(n));
    start = TickCount();
    sink.whileOpen = [this] {
      for (uint32_t read = 0; read < kReadingMs; read += kTickMs) Step();
    };
  }
  // A tick, after the sends that are due.
  void Step() {
    if (sent < kClass && TickCount() - start >= static_cast<uint32_t>(sent) * kSendIntervalMs) Send(sent++);
    Tick();
  }
  std::string Address(int n) const {
    uint32_t host = (ntohl(network.address) & ntohl(network.mask)) + 1 + static_cast<uint32_t>(n);
    if (htonl(host) == network.address) host += 40;
    return SockAddressText(htonl(host));
  }
  void Send(int n) {
    FramePeer peer = FramePeer::Connect(listener.port);
    FramePeer accepted = listener.Accept();
    net.TakeConnection(accepted.Release(), Address(n));
    NetBytes document(kPageBytes, static_cast<uint8_t>(n));
    document[0] = Stranger(n) ? 'X' : 'S';
    peer.Send(*WritePageFrame(document));
    peers.push_back(std::move(peer));
  }
  void Tick() {
    net.PollServer();
    net.PollSession();
    clock.Advance(kTickMs);
  }
};

void BM_ClassSendsPages(benchmark::State& state) {
  strangersInClass = static_cast<int>(state.range(0));
  int64_t students = 0, strangers = 0, answers = 0, closed = 0;
  double minutes = 0, before = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto c = std::make_unique<Class>();
    if (c->net.State != 4 || c->network.address == 0) {
      state.SkipWithError("no listening board on a network with room for a class");
      return;
    }
    before = static_cast<double>(c->net.Budget.Used());
    const uint32_t start = c->start;
    const auto begin = std::chrono::steady_clock::now();
    // The class sends within its minute; the teacher goes on answering until no one waits.
    while ((c->sent < kClass || !c->net.Questions.empty()) && TickCount() - start <= 5 * kSentMinuteMs) {
      c->Step();
      c->net.AskWaitingQuestions();
    }
    for (int i = 0; i < 10; ++i) c->Tick();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    closed = 0;
    for (FramePeer& peer : c->peers) {
      const std::optional<NetBytes> frame = peer.Frame(0);
      closed += frame && NetFrameHeaderOf(*frame).Type() == uint32_t(NetFrameType::Refusal) ? 1 : 0;
    }
    minutes = static_cast<double>(TickCount() - start) / kSentMinuteMs;
    after = static_cast<double>(c->net.Budget.Used());
    students = c->sink.students;
    strangers = c->sink.strangers;
    answers = c->sink.answers;
    state.SetIterationTime(elapsed);
    c.reset();
    state.ResumeTiming();
  }
  state.counters["students_pages"] = static_cast<double>(students);
  state.counters["strangers_pages"] = static_cast<double>(strangers);
  state.counters["answers"] = static_cast<double>(answers);
  state.counters["refused_told"] = static_cast<double>(closed);
  state.counters["clock_minutes"] = minutes;
  state.counters["budget_before"] = before;
  state.counters["budget_after"] = after;
}
BENCHMARK(BM_ClassSendsPages)->ArgName("strangers")->Arg(0)->Arg(6)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
