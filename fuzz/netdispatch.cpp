// Fuzzes the two frame dispatchers of board sharing on a small shared board: frames cut by the frame
// reader go to the server's dispatcher as if one of three joined boards had sent them (taken, stamped,
// relayed, then dispatched) and to a joined board's dispatcher as if its server had. No socket is open;
// the flushes do not wait. Afterwards the tick's appliers run.
//
// Input: byte 0 bit 0: the board under test is a joined board (else the server). Then records of
// [1 byte: bits 0-1 the sending board, bit 2 to the other dispatcher][2 bytes little-endian length]
// [that many bytes of connection data].
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "board/Obj.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "net/Netf.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"

namespace {

using namespace quillory;

struct Shell final : NullShellServices {
  TObj* shown = nullptr;
  TObj* DocumentRoot() override { return shown; }
};

// Pages 0-2; A with B on every page, an execution part E on page 0.
std::unique_ptr<TObj> SmallBoard() {
  auto board = TObj::CreateRoot("Board", kindControl);
  board->InsertPage(1, "second", -1);
  board->InsertPage(2, "third", -1);
  TObj* a = TObj::CreateChild(*board, "A", kindControl, -1);
  a->PlaceOnAllPages();
  TObj::CreateChild(*a, "B", kindControl, -1)->PlaceOnAllPages();
  TObj::CreateChild(*board, "E", kindControl, 0)->kind = kindExecution;
  return board;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  const bool joined = in.Byte() & 1;
  fuzzing::QuietDocumentHost();
  std::unique_ptr<TObj> board = SmallBoard();
  Shell shell;
  shell.shown = board.get();
  platform::ScopedService<ShellSlot, ShellServices> shellSlot(&shell);
  TNetF net;
  platform::ScopedService<NetSlot, NetServices> netSlot(&net);
  net.Sleeper = [](uint32_t) {};
  net.Root = board.get();
  net.State = joined ? 8 : 4;
  net.Station = joined ? 2 : 0;
  net.Start(board.get(), "", true);
  net.State = joined ? 8 : 4;
  for (int i = 0; i < 3; ++i) {
    net.Boards.push_back(std::make_unique<TNetClientData>(-1, net.Budget));
    net.Boards.back()->StationNumber = i + 1;
    net.Boards.back()->SendState = 0;
  }
  NetFrameReader fromServer(net.Budget);
  std::unique_ptr<NetFrameReader> fromBoard[3];
  for (auto& reader : fromBoard) reader = std::make_unique<NetFrameReader>(net.Budget);
  while (in.size >= 3) {
    const uint8_t who = in.Byte();
    const std::vector<uint8_t> bytes = in.Bytes(in.Word16());
    const bool toServer = ((who & 4) != 0) != joined;
    NetFrameReader& reader = toServer ? *fromBoard[(who & 3) % 3] : fromServer;
    size_t at = 0;
    NetSpan frame;
    const auto receive = [&](void* buffer, int32_t space) {
      const size_t n = std::min<size_t>(static_cast<size_t>(space), bytes.size() - at);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, static_cast<uint8_t*>(buffer));
      at += n;
      return static_cast<int32_t>(n);
    };
    while (reader.Step(receive, &frame) == NetFrameReader::Result::Frame) {
      if (toServer) {
        TNetClientData* sender =
            net.Boards.size() > (who & 3) % 3 ? net.Boards[(who & 3) % 3].get() : nullptr;
        if (!sender || !net.TakeBoardFrame(*sender, reader.TakeFrame())) continue;
        const NetBlock block = net.ReceivedFrames.back().frame;
        net.ReceivedFrames.pop_back();
        if (net.DispatchFromBoard(*sender, block))
          net.FreeBoard(static_cast<size_t>(sender->StationNumber - 1));
      } else {
        net.DispatchFromServer(frame);
      }
    }
  }
  net.PollSession();
  return 0;
}
