// Fuzzes receiving journal lines on a small shown board, and sending back what they made. Byte 0: bits
// 0-1 the packet's page (pages 0-2 of the board, 3 a 20-bit ID from the next three bytes), bit 2 a data
// block comes with the line: a 16-bit length and that many bytes of its memory form (after the size
// word); bit 3 the board runs. The rest is lines separated by line feeds, each received as one packet;
// after each, the receive buffer's first entry is serialized as the sender would.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Binio.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "journal/Recarray.h"
#include "journal/Recobj.h"
#include "net/Services.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "script/Lexer.h"
#include "shell/Services.h"

namespace {

using namespace quillory;

struct Shell final : NullShellServices {
  TObj* shown = nullptr;
  TObj* DocumentRoot() override { return shown; }
};
struct Run final : NullRunServices {
  TObj* running = nullptr;
  TObj* RunningRoot() override { return running; }
  bool IsRunning() override { return running != nullptr; }
};
struct Net final : NullNetServices {
  TObj* receive = nullptr;
  TObj* ReceivePart() override { return receive; }
};

void AddVariable(TObj& part, const std::string& name) {
  part.scriptData.variables.push_back(VariableEntry{name, 1 << 20, "", nullptr, nullptr, nullptr});
  part.scriptData.variables.back().ownValue.reset(new TValData());
  part.scriptData.variables.back().ownValue->owner = &part;
}

// Pages 0-2; A (three pages of its own, with B on them) on every page, an execution part E on page 0;
// variables on A and E.
std::unique_ptr<TObj> SmallBoard() {
  auto board = TObj::CreateRoot("Board", kindControl);
  board->InsertPage(1, "second", -1);
  board->InsertPage(2, "third", -1);
  TObj* a = TObj::CreateChild(*board, "A", kindControl, -1);
  a->PlaceOnAllPages();
  a->InsertPage(1, "Two", -1);
  a->InsertPage(2, "Three", -1);
  TObj::CreateChild(*a, "B", kindControl, -1)->PlaceOnAllPages();
  TObj* e = TObj::CreateChild(*board, "E", kindControl, 0);
  e->kind = kindExecution;
  AddVariable(*a, "v");
  AddVariable(*e, "w");
  return board;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  const uint8_t flags = in.Byte();
  fuzzing::QuietDocumentHost();
  std::unique_ptr<TObj> board = SmallBoard();
  auto receivePart = TObj::CreateRoot("RecForRecive", kindRecording);
  auto sendPart = TObj::CreateRoot("RecForSend", kindRecording);
  Shell shell;
  shell.shown = board.get();
  Run run;
  if (flags & 8) run.running = board.get();
  Net net;
  net.receive = receivePart.get();
  platform::ScopedService<ShellSlot, ShellServices> shellSlot(&shell);
  platform::ScopedService<RunSlot, RunServices> runSlot(&run);
  platform::ScopedService<NetSlot, NetServices> netSlot(&net);

  const int32_t page = flags & 3;
  const int32_t pageId =
      page < 3 ? board->GetPageId(page) : static_cast<int32_t>((in.Word16() | in.Byte() << 16) & 0xFFFFF);
  std::unique_ptr<TRecArrayData> block;
  if (flags & 4) {
    block = std::make_unique<TRecArrayData>();
    block->ReadFromMemory(in.Bytes(in.Word16()));
    block->Param = pageId;
  }
  TRecObjData receive(*receivePart);
  const std::string text = in.Text(in.size);
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    TokenList tokens;
    std::vector<int32_t> positions;
    Tokenize(*receivePart, tokens, &positions, line);
    receive.ApplyNetworkLine(line, tokens, positions, block, pageId);
    // What the line made goes out again as a sender's entry would.
    TRecObjData send(*sendPart);
    send.Entries = receive.Entries;
    send.PartRefs = receive.PartRefs;
    send.VarRefs = receive.VarRefs;
    send.Doubles = receive.Doubles;
    send.DoubleCount = receive.DoubleCount;
    send.Strings = receive.Strings;
    if (block != nullptr) {
      send.Blocks.push_back(std::make_unique<TRecArrayData>());
      send.Blocks.back()->Ranges = block->Ranges;
      send.Blocks.back()->Type = block->Type;
      send.Blocks.back()->Data = block->Data;
      send.Blocks.back()->StringData = block->StringData;
    }
    std::vector<uint8_t> bytes;
    VectorSink sink(bytes);
    ByteWriter out(sink);
    send.SerializeFirstEntry(out);
  }
  return 0;
}
