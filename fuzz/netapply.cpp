// Fuzzes what board sharing applies to a small shown board: snapshots, stream frames (from the server
// and from joined boards), journal packets with their blocks, stream requests and queries. The input is
// a list of items, each a byte choosing what it is (low 3 bits), a 16-bit length and that many bytes;
// frames get a header word of their type and the right length in front, so that the frame readers
// reach the bytes. After every item the queued journal lines are applied, the changed parts flushed and
// the parts to reload reloaded as the sharing poll would.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "journal/Recobj.h"
#include "net/Services.h"
#include "net/Sharedata.h"
#include "net/tests/Boardhost.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"

namespace {

using namespace quillory;

struct Shell final : NullShellServices {
  TObj* shown = nullptr;
  TObj* DocumentRoot() override { return shown; }
};
struct Net final : NullNetServices {
  TObj* receive = nullptr;
  TObj* ReceivePart() override { return receive; }
};

struct Links final : NetShareLinks {
  int32_t SharingState() override { return 8; }
  bool HasBoards() override { return true; }
  void QueueToAllBoards(NetBytes) override {}
  void QueueToServer(NetBytes) override {}
};

// Pages 0-2; A on every page with B inside, a text part T and an execution part E on page 0, and a
// stream of A.
std::unique_ptr<TObj> SmallBoard() {
  auto board = TObj::CreateRoot("Board", kindShell);
  board->InsertPage(1, "second", -1);
  board->InsertPage(2, "third", -1);
  TObj* a = TObj::CreateChild(*board, "A", kindControl, -1);
  a->PlaceOnAllPages();
  a->anim.runFlags |= 0x10;
  TObj::CreateChild(*a, "B", kindControl, -1)->PlaceOnAllPages();
  TObj::CreateChild(*board, "T", kindControl, 0);
  TObj::CreateChild(*board, "E", kindControl, 0)->kind = kindExecution;
  TVFile(board->container.get(), "Board/A!0").Write("a0", 2);
  return board;
}

NetBytes Framed(uint32_t type, const std::vector<uint8_t>& body) {
  NetBytes frame(4 + body.size());
  const uint32_t header = type << 28 | static_cast<uint32_t>(frame.size());
  std::memcpy(frame.data(), &header, 4);
  std::copy(body.begin(), body.end(), frame.begin() + 4);
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  fuzzing::QuietDocumentHost();
  std::unique_ptr<TObj> board = SmallBoard();
  auto receivePart = TObj::CreateRoot("RecForRecive", kindRecording);
  receivePart->kindData = std::make_unique<TRecObjData>(*receivePart);
  Shell shell;
  shell.shown = board.get();
  Net net;
  net.receive = receivePart.get();
  platform::ScopedService<ShellSlot, ShellServices> shellSlot(&shell);
  platform::ScopedService<NetSlot, NetServices> netSlot(&net);
  Links links;
  testing::FixedBoardHost host{{640, 480}, NetPageInk{{1, 2, 3}, 4, 5}};
  host.document = board.get();
  NetShareData share(links, host);
  share.AwaitedNames = {"KRExeConfig.dat", "DrawData.0", "DrawData.1", "Board/A!0", "Board/A!1"};
  NetBoardShare joined;

  while (in.size > 0) {
    const uint8_t what = in.Byte();
    const std::vector<uint8_t> body = in.Bytes(in.Word16());
    share.InputHold = (what & 8) != 0;
    switch (what & 7) {
      case 0:
        share.ReadSnapshot(Framed(7, body));
        break;
      case 1:
      case 2:
        share.ApplyStreamData(Framed(6, body), (what & 7) == 2);
        break;
      case 3:
        share.QueueJournalPacket(Framed(8, body));
        break;
      case 4:
        share.AnswerStreamRequest(std::string(body.begin(), body.end()));
        break;
      case 5:
        share.AnswerQuery(joined, std::string(body.begin(), body.end()));
        break;
      default:
        if (TObj* part = board->FindByPath(std::string(body.begin(), body.end())))
          share.QueueChangedPart(*part);
        break;
    }
    share.ApplyJournalLines(*receivePart);
    share.FlushChangedParts();
    for (const std::string& name : share.PartsToReload)
      if (TObj* part = board->FindByFullPath(name.substr(0, name.find('!'))))
        part->ReloadContent(name, nullptr);
    share.PartsToReload.clear();
  }
  return 0;
}
