// Fuzzes applying journal data blocks and entries to a small board. Byte 0: bits 0-1 the sender (none,
// the Undo part, the network receive part, a recording part), bit 2 the exchanging variants, bits 3-4
// the page (0-2 of the board, 3 an ID no page has), bit 5 the entry form.
// Block form: the rest is one block in the memory form (after its size word), applied by its type as the
// sharing receiver and entry application do.
// Entry form: the journal's side lists, then entries applied one by one: a count and that many
// doubles; a count and that many texts (a length byte and the bytes); a 16-bit length and a block in the
// memory form (none with length 0); then 6 bytes per entry: the target (bits 0-2: the board, A, B, C,
// A's variable; bit 3 applied as undo does, exchanging the value; bits 4-5 the page), the code and the
// value word (little-endian).
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "journal/Recarray.h"
#include "journal/Recobj.h"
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
  a->scriptData.variables.back().ownValue.reset(new TValData());
  a->scriptData.variables.back().ownValue->owner = a;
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

// Reads the entry form's side lists into `journal`.
void ReadSideLists(fuzz::Input& in, TRecObjData& journal) {
  for (int32_t n = in.Byte(); n > 0; --n) journal.AddDouble(in.Double());
  for (int32_t n = in.Byte(); n > 0; --n) journal.AddString(in.Text(in.Byte()));
  const size_t blockLength = in.Word16();
  if (blockLength > 0) {
    auto block = std::make_unique<TRecArrayData>();
    const std::vector<uint8_t> bytes = in.Bytes(blockLength);
    if (block->ReadFromMemory(bytes)) journal.Blocks.push_back(std::move(block));
  }
}

void ApplyEntries(fuzz::Input& in, TRecObjData& journal, TObj& board) {
  TObj* a = board.FindChild("A");
  TObj* targets[] = {&board, a, a->FindChild("B"), board.FindChild("C")};
  while (in.size >= 6) {
    const uint8_t target = in.Byte();
    const int32_t code = in.Byte();
    const JournalValue value = in.Word32();
    const int32_t page = (target >> 4) & 3;
    if ((target & 7) >= 4) {
      TValData* v = a->scriptData.variables[0].Value();
      if (code & 1)
        journal.ApplyVariableElements(*v, value);
      else
        journal.ApplyVariableValue(*v, value);
      continue;
    }
    TObj& part = *targets[target & 7];
    if (target & 8) {
      const auto word = static_cast<int32_t>(journal.Entries.size());
      journal.AppendEntry(0, code, 0, value);
      journal.UndoApplyEntry(part, code, word, board.GetPageId(page < 3 ? page : 0));
    } else {
      journal.ApplyEntry(part, code, value, page < 3 ? page : -1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool entryForm = (data[0] & 0x20) != 0;
  TRecArrayData block;
  if (!entryForm && !block.ReadFromMemory(std::span(data + 1, size - 1))) return 0;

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
  if (entryForm) {
    TObj* journalPart = senders[data[0] & 3] ? senders[data[0] & 3] : undo.get();
    TRecObjData journal(*journalPart);
    if (!senders[data[0] & 3]) journal.State = jsRecording;
    fuzz::Input in{data + 1, size - 1};
    ReadSideLists(in, journal);
    ApplyEntries(in, journal, *board);
    return 0;
  }
  Apply(block, *board, senders[data[0] & 3], (data[0] & 4) != 0, pageId);
  // An exchanged block applies again, as undo then redo do.
  if (data[0] & 4) Apply(block, *board, senders[data[0] & 3], true, pageId);
  return 0;
}
