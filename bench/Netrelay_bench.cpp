// Relaying a journal packet on a server with 20 joined boards: the packet one board sent is taken from
// its connection (copied once into a shared block, its sender stamped) and queued to the other 19 and to
// the server's own dispatch queue. Goal: under 20 µs a packet.
//
// Left out: the socket calls that receive the packet and send it on (each board's send step), and the
// server's own applying of the packet; the queues are emptied inside the timed loop, as the send steps
// would empty them.
#include <benchmark/benchmark.h>

#include "net/Netf.h"

namespace quillory {
namespace {

void BM_RelayJournalPacketTo19Boards(benchmark::State& state) {
  TNetF net;
  net.State = 4;
  for (int i = 0; i < 20; ++i) {
    net.Boards.push_back(std::make_unique<TNetClientData>(-1, net.Budget));
    net.Boards.back()->StationNumber = i + 1;
    net.Boards.back()->SendState = 0;
  }
  const NetBytes packet = *WriteJournalFrame({0x123, 1, std::nullopt, "Board/Group/Part.x=123;"});
  for (auto _ : state) {
    net.TakeBoardFrame(*net.Boards[0], packet);
    for (auto& board : net.Boards) board->SendQueue.Clear();
    net.ReceivedFrames.clear();
  }
  state.SetItemsProcessed(state.iterations());
  net.State = 0;
}
BENCHMARK(BM_RelayJournalPacketTo19Boards);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
