// Fuzzes applying journal data blocks to a small board. Byte 0: bits 0-1 the sender (none, the Undo
// part, the network receive part, a recording part), bit 2 the exchanging variants, bits 3-4 the page
// (0-2 of the board, 3 an ID no page has). The rest is one block in the memory form (after its size
// word), applied by its type as the sharing receiver and entry application do.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "journal/Recarray.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace {

using namespace quillory;

struct Hub final : NullJournalServices {
  TObj* undo = nullptr;
  TObj* UndoPart() override { return undo; }
};
struct Shell final : NullShellServices {
  TObj* shown = nullptr;
  TObj* DocumentRoot() override { return shown; }
};
struct Run final : NullRunServices {
  TObj* running = nullptr;
  TObj* RunningRoot() override { return running; }
};
struct Net final : NullNetServices {
  TObj* receive = nullptr;
  TObj* ReceivePart() override { return receive; }
  bool HoldsPageInput() override { return true; }
};

// Board with pages 0-2 and ink on each; A (with B) and C on page 0, A also on page 1; A and C each
// with a connector, connected; A with a variable for connectors to link.
std::unique_ptr<TObj> SmallBoard() {
  auto board = TObj::CreateRoot("Board", kindControl);
  board->InsertPage(1, "second", -1);
  board->InsertPage(2, "third", -1);
  TObj* a = TObj::CreateChild(*board, "A", kindControl, 0);
  TObj::CreateChild(*a, "B", kindControl, 0);
  TObj* c = TObj::CreateChild(*board, "C", kindControl, 0);
  a->EnsurePlacement(1).x = 5;
  a->scriptData.variables.push_back(VariableEntry{"v", 1 << 20, "", nullptr, nullptr, nullptr});
  for (TObj* part : {a, c}) {
    part->connectors.push_back(std::make_unique<TConnector>());
    part->connectors.back()->owner = part;
  }
  a->connectors[0]->ConnectTo(*c->connectors[0], nullptr);
  for (int32_t page = 0; page < 3; ++page) {
    TVFile ink(board->container.get(), "DrawData." + std::to_string(page));
    ink.Write("ink", 3);
  }
  return board;
}

void Apply(TRecArrayData& block, TObj& board, TObj* sender, bool exchange, int32_t pageId) {
  switch (block.Type) {
    case btPart:
      if (exchange) {
        block.Param = pageId;
        block.ExchangePartData(board, sender);
      } else {
        block.ApplyPartData(board, pageId, sender);
      }
      break;
    case btImage:
      block.ApplyImageData(board, pageId, sender);
      break;
    case btStream:
      block.ApplyStreamData(board, sender);
      break;
    case btPageList:
      block.ApplyPageList(board, sender, exchange);
      break;
    case btConnectors:
      block.ApplyConnectorData(board, sender);
      break;
    case btParentChild:
      block.ApplyParentChildData(board, sender);
      break;
    case btPartInfo:
      block.ApplyPartInfo(board, sender);
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  TRecArrayData block;
  if (!block.ReadFromMemory(std::span(data + 1, size - 1))) return 0;

  fuzzing::QuietDocumentHost();
  std::unique_ptr<TObj> board = SmallBoard();
  auto undo = TObj::CreateRoot("Undo", kindRecording);
  auto receive = TObj::CreateRoot("RecForRecive", kindRecording);
  Hub hub;
  hub.undo = undo.get();
  Shell shell;
  shell.shown = board.get();
  Run run;
  run.running = board.get();
  Net net;
  net.receive = receive.get();
  platform::ScopedService<JournalSlot, JournalServices> hubSlot(&hub);
  platform::ScopedService<ShellSlot, ShellServices> shellSlot(&shell);
  platform::ScopedService<RunSlot, RunServices> runSlot(&run);
  platform::ScopedService<NetSlot, NetServices> netSlot(&net);

  TObj* senders[] = {nullptr, undo.get(), receive.get(), board->FindChild("C")};
  const int32_t page = (data[0] >> 3) & 3;
  const int32_t pageId = page < 3 ? board->GetPageId(page) : 999999;
  Apply(block, *board, senders[data[0] & 3], (data[0] & 4) != 0, pageId);
  // An exchanged block applies again, as undo then redo do.
  if (data[0] & 4) Apply(block, *board, senders[data[0] & 3], true, pageId);
  return 0;
}
