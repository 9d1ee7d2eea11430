// One tick of a sharing server (its server poll and sharing poll) while four joined boards work, with and
// without a fifth peer that sends without pause and never reads. Goal: the tick with the flooding peer
// takes at most twice the tick without it.
//
// Everything runs over loopback in one thread. The share in use: each tick one of the four boards sends
// an edit (a journal packet the server relays to the others and applies to its board). The flooding
// peer keeps its socket full of one kind of frame (the argument): 1 edits like the boards', 2
// keep-alives, 3 changed-part looks of 60 KB. Outside the timed tick the boards read what they were
// sent and the flooding peer tops its socket up; a flooding peer the server drops at its queue cap
// connects again (its joining is timed with the tick that takes it).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "board/Obj.h"
#include "journal/Recobj.h"
#include "net/Netf.h"
#include "net/tests/Boardhost.h"
#include "net/tests/Loopback.h"
#include "net/tests/Netpeer.h"
#include "net/tests/Panelstart.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"

namespace {

using namespace quillory;
using testing::FramePeer;

// The board window shows the shared board: the journal names parts from its root.
struct Shell final : NullShellServices {
  TObj* shown = nullptr;
  TObj* DocumentRoot() override { return shown; }
};

constexpr int kBoards = 4;

NetBytes Repeated(const NetBytes& frame, size_t bytes) {
  NetBytes all;
  while (all.size() < bytes) all.insert(all.end(), frame.begin(), frame.end());
  return all;
}

struct Share {
  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindShell);
  Shell shell;
  platform::ScopedService<ShellSlot, ShellServices> shown{&shell};
  testing::FixedBoardHost host{{1280, 720}, NetPageInk{NetBytes(64, 0), 1280, 720}};
  TNetF server;
  int32_t port = 0;
  std::vector<FramePeer> boards;
  NetBytes edit;  // a journal packet as the server sends the board's edits

  Share() {
    TObj* a = TObj::CreateChild(*board, "A", kindControl, -1);
    a->PlaceOnAllPages();
    shell.shown = host.document = board.get();
    server.Shared = std::make_unique<NetShareData>(server, host);
    server.WriteShareInfo = false;
    server.Sleeper = [](uint32_t) {};
    const int32_t free = testing::FreePort();
    server.SharingPorts = {free, free, free, free};
    server.ServeAtStart = true;
    server.Start(board.get(), "", true);
    for (int i = 0; i < 5 && server.State != 4; ++i) Tick();
    testing::StartShareFromPanel(server);
    port = server.SharingPort;
    for (int i = 0; i < kBoards; ++i) boards.push_back(Join());
    // The server's own edit, as its boards receive it, is the edit the boards send.
    a->x = 5;
    dynamic_cast<TRecObjData&>(*server.SendPart()->kindData).NetAddProperty(a, nullptr, 2, -1);
    Tick();  // queued
    Tick();  // sent
    while (std::optional<NetBytes> frame = boards[0].Frame(200))
      if (NetFrameHeaderOf(*frame).Type() == uint32_t(NetFrameType::Journal)) {
        edit = *frame;
        break;
      }
    Drain();
  }

  void Tick() {
    server.PollServer();
    server.PollSession();
  }

  // A board that introduces itself and is taken in.
  FramePeer Join() {
    FramePeer peer = FramePeer::Connect(port);
    peer.Send(*WriteTextFrame("?HostName.board"));
    for (int i = 0; i < 3; ++i) Tick();
    return peer;
  }

  void Drain() {
    for (FramePeer& b : boards)
      while (b.Frame(0)) {
      }
  }
};

void BM_ServerTick(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Share share;
  if (share.edit.empty()) {
    state.SkipWithError("no edit came from the server");
    return;
  }
  NetBytes flood;
  if (kind == 1) flood = Repeated(share.edit, 1 << 20);
  if (kind == 2) flood = Repeated(WriteLetterFrame('O'), 1 << 20);
  if (kind == 3) {
    const NetBytes look(60000, 0x3C);
    flood = Repeated(*WriteStreamFrame({640, false, true, 480, "Board/A!j", look}), 1 << 20);
  }
  std::optional<FramePeer> flooder;
  bool joined = false;  // the flooding peer has been taken in since it connected
  size_t floodAt = 0;
  int rejoins = 0;
  int turn = 0;
  const auto& slots = share.server.Boards;
  for (auto _ : state) {
    state.PauseTiming();
    share.Drain();
    share.boards[static_cast<size_t>(turn++ % kBoards)].Send(share.edit);
    if (kind != 0) {
      const bool present = slots.size() > kBoards && slots[kBoards] != nullptr;
      joined = joined || present;
      if (!flooder || (joined && !present)) {
        if (flooder) ++rejoins;
        flooder.reset();
        flooder.emplace(FramePeer::Connect(share.port));
        joined = false;
        floodAt = 0;
      }
      // Its socket is kept full, whole frames after whole frames.
      for (;;) {
        const size_t at = flooder->SendNow(flood, floodAt);
        if (at == floodAt) break;
        floodAt = at == flood.size() ? 0 : at;
      }
    }
    state.ResumeTiming();
    share.Tick();
  }
  state.counters["rejoins"] = rejoins;
}
BENCHMARK(BM_ServerTick)->ArgName("flood")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
