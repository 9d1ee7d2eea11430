// Joining a shared board of 2,000 parts and 100 MiB of part streams over loopback, against the framed
// connection alone moving the same frames.
//
// Both sides run the same single-threaded loop over one loopback TCP connection, as one board's tick
// would step its sending and its receiving: each pass sends at most 64 KiB through the socket layer and
// takes what has arrived through the frame reader. BM_Join builds every frame while it goes (the
// snapshot of the serving board, then the answer to each name of the joined board's request list, read
// from the server's container) and applies every frame it receives on the joining board (the snapshot
// replaces its document, each stream is written into its container). BM_FramesAlone moves the same
// frames, built before the clock starts, and only reads them. Left out on both sides: the request frame
// itself (the list goes straight to the server), the 10 ms tick pacing, the dispatchers' queues, and
// what the board window and engine do after a frame (repaints, ink and settings reloads, part reloads
// by the sharing poll).
#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Vfile.h"
#include "net/Framereader.h"
#include "net/Sharedata.h"
#include "net/Sockets.h"
#include "net/tests/Boardhost.h"
#include "net/tests/Loopback.h"

namespace {

using namespace quillory;

constexpr int32_t kParts = 2000;
constexpr size_t kStreamBytes = (size_t{100} << 20) / kParts;

struct Links final : NetShareLinks {
  int32_t SharingState() override { return 8; }
  bool HasBoards() override { return false; }
  void QueueToAllBoards(NetBytes) override {}
  void QueueToServer(NetBytes frame) override { request = std::move(frame); }
  NetBytes request;
};

// 2,000 shown parts of one page, each with a stream of 100 MiB / 2,000 bytes.
std::unique_ptr<TObj> ServedBoard() {
  auto board = TObj::CreateRoot("Board", kindShell);
  const NetBytes bytes(kStreamBytes, 0x5A);
  for (int32_t i = 0; i < kParts; ++i) {
    TObj* part = TObj::CreateChild(*board, std::string("P").append(std::to_string(i)), kindControl, -1);
    part->anim.runFlags |= 0x10;
    TVFile(board->container.get(), part->GetFullPath() + "!0")
        .Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  return board;
}

using Connection = testing::LoopbackConnection;

// A frame to send: built on the way (owned) or made before (viewed).
struct Outgoing {
  NetBytes owned;
  NetSpan view;
};

// The loop both sides share: `next` gives the next frame to send (none for now), `take` gets every
// frame received; ends when `take` says the last one came.
template <class Next, class Take>
bool Move(Connection& c, NetFrameReader& reader, Next&& next, Take&& take) {
  std::optional<Outgoing> sending;
  size_t at = 0;
  auto receive = [&](uint8_t* b, int32_t n) { return Sockets::SockReceive(c.receiver, b, n); };
  for (;;) {
    if (!sending) sending = next();
    if (sending) {
      const NetSpan f = sending->view;
      const int32_t n = Sockets::SockSend(
          c.sender, f.data() + at, static_cast<int32_t>(std::min<size_t>(f.size() - at, kSockMaxTransfer)));
      if (n < 0) return false;
      at += static_cast<size_t>(n);
      if (at == f.size()) sending.reset(), at = 0;
    }
    NetSpan got;
    const NetFrameReader::Result r = reader.Step(receive, &got);
    if (r == NetFrameReader::Result::Broken) return false;
    if (r == NetFrameReader::Result::Frame && take(got)) return true;
  }
}

// Each board has a file cache of its own, as each runs in its own process: the joining board's
// containers are made while its cache is installed, and a container stays with the cache it was made
// in.
struct Fixture {
  TFileM servingCache{128 << 20};
  TFileM joiningCache{128 << 20};
  TFileM* previous = InstallFileM(&joiningCache);
  std::unique_ptr<TObj> joining = TObj::CreateRoot("Joining", kindShell);
  std::unique_ptr<TObj> served;
  Links serverLinks, clientLinks;
  testing::FixedBoardHost serverHost{{1280, 720}, NetPageInk{NetBytes(64, 0), 1280, 720}};
  testing::FixedBoardHost clientHost{{1280, 720}, NetPageInk{NetBytes(64, 0), 1280, 720}};
  Fixture() {
    InstallFileM(&servingCache);
    served = ServedBoard();
  }
  ~Fixture() {
    served.reset();
    joining.reset();
    InstallFileM(previous);
  }
};

// The names the joined board asks for after the snapshot, in its order.
std::vector<std::string> Requested(TObj& board) { return NetShareData::BuildRequestList(board); }

void BM_Join(benchmark::State& state) {
  Fixture f;
  f.serverHost.document = f.served.get();
  f.clientHost.document = f.joining.get();
  NetShareData server(f.serverLinks, f.serverHost);
  Connection c;
  NetBufferBudget budget;
  NetFrameReader reader(budget);
  uint64_t bytes = 0;
  for (auto _ : state) {
    NetShareData client(f.clientLinks, f.clientHost);
    std::vector<std::string> names;
    size_t answered = 0;
    bool snapshotSent = false;
    auto built = [](std::optional<NetBytes> frame) -> std::optional<Outgoing> {
      if (!frame) return std::nullopt;
      std::optional<Outgoing> out{Outgoing{std::move(*frame), {}}};
      out->view = out->owned;
      return out;
    };
    auto next = [&]() -> std::optional<Outgoing> {
      if (!snapshotSent) {
        snapshotSent = true;
        return built(server.WriteSnapshot(1));
      }
      if (answered >= names.size()) return std::nullopt;
      return built(server.AnswerStreamRequest(names[answered++]));
    };
    auto take = [&](NetSpan frame) {
      bytes += frame.size();
      if (NetFrameHeaderOf(frame).Type() == 7) {
        InstallFileM(&f.joiningCache);
        client.ReadSnapshot(frame);
        InstallFileM(&f.servingCache);
        names = NetShareData::BuildRequestList(*f.joining);  // handed straight to the server
        return names.empty();
      }
      client.ApplyStreamData(frame, false);
      return client.LastRequestedName.empty();
    };
    if (!Move(c, reader, next, take)) state.SkipWithError("connection broke");
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_FramesAlone(benchmark::State& state) {
  Fixture f;
  f.serverHost.document = f.served.get();
  NetShareData server(f.serverLinks, f.serverHost);
  std::vector<NetBytes> frames{*server.WriteSnapshot(1)};
  for (const std::string& name : Requested(*f.served)) frames.push_back(*server.AnswerStreamRequest(name));
  Connection c;
  NetBufferBudget budget;
  NetFrameReader reader(budget);
  uint64_t bytes = 0;
  for (auto _ : state) {
    size_t sent = 0;
    size_t received = 0;
    uint64_t sum = 0;
    auto next = [&]() -> std::optional<Outgoing> {
      if (sent == frames.size()) return std::nullopt;
      return Outgoing{{}, frames[sent++]};
    };
    auto take = [&](NetSpan frame) {
      bytes += frame.size();
      sum += frame[frame.size() - 1];
      return ++received == frames.size();
    };
    if (!Move(c, reader, next, take)) state.SkipWithError("connection broke");
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_Join)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_FramesAlone)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
