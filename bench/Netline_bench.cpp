// One property change across a share: the send buffer's entry written as a packet's line
// (SerializeFirstEntry), the line split into tokens as the receiver must, and applied on the receiving
// board (ApplyNetworkLine), which moves the part with its notice and events. The goal is under 10 us
// per change. Single-threaded. Left out: the packet header and the socket, the edit event hub (its null
// service answers), the repaint, and the removal of the entry from the send buffer (the same entry is
// sent again with a new value each time).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Binio.h"
#include "journal/Recobj.h"
#include "platform/Serviceslot.h"
#include "script/Lexer.h"
#include "shell/Services.h"

namespace {

using namespace quillory;

struct Shell final : NullShellServices {
  TObj* shown = nullptr;
  TObj* DocumentRoot() override { return shown; }
};

std::unique_ptr<TObj> MakeBoard() {
  auto root = TObj::CreateRoot("Board", kindShell);
  root->InsertPage(1, "second", -1);
  TObj* group = TObj::CreateChild(*root, "Group", kindControl, -1);
  group->PlaceOnAllPages();
  for (const char* name : {"Left", "Part", "Right"}) TObj::CreateChild(*group, name, kindControl, -1);
  for (auto& child : group->children) child->PlaceOnAllPages();
  return root;
}

void BM_SerializeAndApplyProperty(benchmark::State& state) {
  auto sender = MakeBoard();
  auto receiver = MakeBoard();
  Shell shell;
  shell.shown = receiver.get();
  platform::ScopedService<ShellSlot, ShellServices> shellSlot(&shell);
  auto sendPart = TObj::CreateRoot("RecForSend", kindRecording);
  auto receivePart = TObj::CreateRoot("RecForRecive", kindRecording);
  TRecObjData send(*sendPart);
  TRecObjData receive(*receivePart);
  TObj* part = sender->FindByPath("Group/Part");
  part->x = 1;
  send.NetAddProperty(part, nullptr, 2, -1);
  std::vector<uint8_t> bytes;
  TokenList tokens;
  std::vector<int32_t> positions;
  std::unique_ptr<TRecArrayData> noBlock;
  int32_t n = 0;
  for (auto _ : state) {
    send.Entries[2] = static_cast<int32_t>(IntegerValue(++n & 0x3FF));
    bytes.clear();
    VectorSink sink(bytes);
    ByteWriter out(sink);
    const uint32_t result = send.SerializeFirstEntry(out);
    const std::string line(bytes.begin(), bytes.end());
    tokens.clear();
    positions.clear();
    Tokenize(*receivePart, tokens, &positions, line);
    receive.ApplyNetworkLine(line, tokens, positions, noBlock, static_cast<int32_t>(result & kNetPageIdMask));
  }
  if (receiver->FindByPath("Group/Part")->x != (n & 0x3FF)) state.SkipWithError("the change did not arrive");
}
BENCHMARK(BM_SerializeAndApplyProperty);

}  // namespace

BENCHMARK_MAIN();
