// Fuzzes the connector record reader: a run of records read one after another into connectors of two
// sibling parts, partners resolved through an object table (first byte odd) or on the page (even).
#include <cstdint>
#include <map>
#include <memory>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Binio.h"

namespace {

class Numbers final : public quillory::ConnectorNumbers {
 public:
  quillory::TConnector* ConnectorAt(int32_t number) override {
    auto& slot = entries[number];
    if (!slot) slot = std::make_unique<quillory::TConnector>();
    return slot.get();
  }
  std::map<int32_t, std::unique_ptr<quillory::TConnector>> entries;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillory;
  if (size < 1) return 0;
  const bool withTable = data[0] & 1;
  MemorySource source(std::span<const uint8_t>(data + 1, size - 1));
  ByteReader in(source);
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* parts[2] = {TObj::CreateChild(*root, "A", kindControl, -1),
                    TObj::CreateChild(*root, "B", kindControl, -1)};
  Numbers table;
  for (int i = 0; i < 16 && in.Ok() && in.Remaining() > 0; ++i) {
    TObj& owner = *parts[i % 2];
    auto k = std::make_unique<TConnector>();
    k->owner = &owner;
    k->number = i + 1;
    if (!k->LoadFromStream(in, 64, withTable ? &table : nullptr)) break;
    owner.connectors.push_back(std::move(k));
  }
  // Connections to blank table entries are cut from this side before the table goes.
  for (TObj* part : parts)
    for (auto& k : part->connectors) k->connections.clear();
  return 0;
}
