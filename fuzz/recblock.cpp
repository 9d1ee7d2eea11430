// Fuzzes the journal's data-block readers. First byte even: the rest is one block in the memory form
// (after its size word); a block that reads must write and read back the same. First byte odd: the rest
// is the block stream of a recording part, from which (first byte >> 1) blocks are read lazily.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Vfile.h"
#include "journal/Recarray.h"
#include "journal/Recobj.h"

namespace {

using namespace quillory;

void ReadMemoryForm(std::span<const uint8_t> bytes) {
  TRecArrayData block;
  if (!block.ReadFromMemory(bytes)) return;
  std::vector<uint8_t> out;
  VectorSink sink(out);
  ByteWriter w(sink);
  const int32_t size = block.WriteToMemory(w);
  if (size == 0) return;
  TRecArrayData back;
  if (!back.ReadFromMemory(std::span(out).subspan(4)) || back.Type != block.Type ||
      back.Ranges != block.Ranges || back.Data != block.Data || back.StringData != block.StringData)
    std::abort();
}

void ReadBlockStream(int32_t count, std::span<const uint8_t> bytes) {
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* rec = TObj::CreateChild(*root, "Rec", kindControl, -1);
  {
    TVFile stream(root->container.get(), rec->GetFullPath() + "!1");
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  TRecObjData journal(*rec);
  journal.Blocks.resize(static_cast<size_t>(count));
  journal.EnsureBlockLoaded(count / 2);
  journal.EnsureBlockLoaded(count - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if (data[0] & 1)
    ReadBlockStream(data[0] >> 1, rest);
  else
    ReadMemoryForm(rest);
  return 0;
}
