// Fuzzes the memory form of a journal data block as a sharing packet carries it: an int32 total size,
// then the block-stream form, read from a buffer that ends where the input ends. A block that reads
// must write the same form again, and that form must read back into the same block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "core/Binio.h"
#include "journal/Recarray.h"

namespace {

bool SameBlock(const quillory::TRecArrayData& a, const quillory::TRecArrayData& b) {
  return a.Type == b.Type && a.Ranges == b.Ranges && a.Data == b.Data && a.StringData == b.StringData;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 4 || size > (1u << 16)) return 0;
  const std::span<const uint8_t> form(bytes + 4, size - 4);
  quillory::TRecArrayData block;
  if (!block.ReadFromMemory(form)) {
    if (!block.Ranges.empty() || !block.Data.empty() || !block.StringData.empty()) std::abort();
    return 0;
  }
  std::vector<uint8_t> written;
  quillory::VectorSink sink(written);
  quillory::ByteWriter out(sink);
  const int32_t total = block.WriteToMemory(out);
  if (total == 0) return 0;
  if (!out.Ok() || static_cast<size_t>(total) != written.size() || total < 4) std::abort();
  quillory::TRecArrayData again;
  if (!again.ReadFromMemory(std::span<const uint8_t>(written).subspan(4)) || !SameBlock(block, again))
    std::abort();
  return 0;
}
