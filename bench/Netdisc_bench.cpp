// Board discovery and page fragments.
//
// Fragments: the cost per datagram of collecting a transfer of 100 and of 10,000 fragments of 1,000
// payload bytes, arriving in random order with 5 % of them sent twice (the same shuffle seed on both
// sides). The goal: the cost per datagram at 10,000 stays within 1.5x of that at 100. Left out: the
// socket receive of each datagram (each lies in the one receive buffer when the list takes it) and joining
// the complete set, which is linear in its bytes.
//
// Discovery: one iteration sends a request from a plain socket over loopback, runs the serving board's
// datagram poll, which answers it, and receives the answer. The goal is that the poll answers a waiting
// request under 20 us; the figure includes the test side's send and receive, so it is an upper bound.
// The asker is on loopback; AttachedLan times the check of an asker on the machine's own network, which
// a board on a real network runs before each answer, against the networks it reads at most once a second
// (reading them, left out here, costs about 50 us).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "net/Fragments.h"
#include "net/Netf.h"
#include "tests/fakes/ManualClock.h"

namespace {

using namespace quillory;

// The arrival order: every index once and 5 % of them again, shuffled.
std::vector<uint32_t> Arrivals(uint32_t count) {
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  std::mt19937 random(7);
  for (uint32_t i = 0; i < count / 20; ++i) order.push_back(order[random() % count]);
  std::shuffle(order.begin(), order.end(), random);
  return order;
}

void BM_FragmentsPerDatagram(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const std::vector<uint32_t> order = Arrivals(count);
  // Each datagram is in the one receive buffer the board reads into, as after the socket receive.
  NetBytes buffer(20 + 1000, 0x5A);
  std::memcpy(buffer.data(), "LXS1", 4);
  const uint32_t words[] = {0, count, 1020, 4000};
  std::memcpy(buffer.data() + 4, words, sizeof words);
  // One list for every transfer, as the board keeps one; each transfer comes from another sender.
  NetFragmentList list;
  uint32_t from = 0;
  for (auto _ : state) {
    const SockAddress sender{++from, 4000};
    for (const uint32_t index : order) {
      std::memcpy(buffer.data() + 4, &index, 4);
      std::memset(buffer.data() + 20, static_cast<uint8_t>(index), 8);
      if (list.Receive(buffer, sender, 0) == NetFragmentList::Outcome::Missing)
        benchmark::DoNotOptimize(list.Missing());
    }
    benchmark::DoNotOptimize(list.StoredCount());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(order.size()));
}
BENCHMARK(BM_FragmentsPerDatagram)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_DiscoveryAnswer(benchmark::State& state) {
  testing::ManualClock clock;
  TNetF server;
  server.Socks().SetHostInfo(SockHostInfo{"bench", 0x0100007F});
  server.ReadLocalHostInfo();
  server.FillServerRecord();
  for (int32_t port = 47000; port < 48000; ++port) {
    server.SharingPort = port;
    if (server.OpenSharingDatagramSocket()) break;
  }
  const int asker = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  bind(asker, reinterpret_cast<sockaddr*>(&self), sizeof self);
  socklen_t n = sizeof self;
  getsockname(asker, reinterpret_cast<sockaddr*>(&self), &n);
  const std::string request =
      "GetServerInfo.WhiteBoard.LX0001:" + std::to_string(ntohs(self.sin_port)) + "\n" + std::string(1, '\0');
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(server.SharingPort));
  to.sin_addr.s_addr = 0x0100007F;
  char answer[2048];
  int64_t answered = 0;
  for (auto _ : state) {
    clock.Advance(1000);  // past the once-per-500-ms limit for this asker
    sendto(asker, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    server.PollDatagrams();
    if (recv(asker, answer, sizeof answer, MSG_DONTWAIT) == static_cast<ssize_t>(kServerRecordSize))
      ++answered;
  }
  state.counters["answered"] = benchmark::Counter(static_cast<double>(answered) / state.iterations());
  close(asker);
}
BENCHMARK(BM_DiscoveryAnswer)->Unit(benchmark::kMicrosecond);

void BM_AttachedLan(benchmark::State& state) {
  uint32_t lan = htonl(0xC0A80117);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (const ifaddrs* i = list; i; i = i->ifa_next)
      if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET &&
          (ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr) >> 24) != 127)
        lan = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    freeifaddrs(list);
  }
  const std::vector<NetNetwork> networks = NetAttachedNetworks();
  for (auto _ : state) benchmark::DoNotOptimize(NetAddressOnNetworks(lan, networks));
}
BENCHMARK(BM_AttachedLan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
