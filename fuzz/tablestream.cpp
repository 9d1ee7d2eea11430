// Fuzzes the table stream: the bytes are a table part's "!0" stream, read by the constructor and by a
// reload into the default table; whatever loads is saved and must read back the same.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "tables/Tableobj.h"

namespace {

using quillory::TObj;
using quillory::TTableObjData;

void Put(quillory::TPFile& file, const std::string& name, const uint8_t* bytes, size_t size) {
  quillory::TVFile s(&file, name);
  s.Clear();
  s.Write(bytes, static_cast<int64_t>(size));
}

// The settings compare as stored: a font size that is not a number equals itself there.
bool SameSettings(const quillory::TableSettings& a, const quillory::TableSettings& b) {
  uint8_t x[quillory::TableSettings::kSize], y[quillory::TableSettings::kSize];
  quillory::EncodeTableSettings(a, x);
  quillory::EncodeTableSettings(b, y);
  return std::memcmp(x, y, sizeof x) == 0;
}

void ExpectSame(const TTableObjData& a, const TTableObjData& b) {
  if (a.cells != b.cells || a.colcount != b.colcount || a.rowcount != b.rowcount ||
      !SameSettings(a.settings, b.settings) || a.layers != b.layers || a.colwidths != b.colwidths ||
      a.rowheights != b.rowheights || a.reservedtext != b.reservedtext || a.marginleft != b.marginleft)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  if (size > (1u << 20)) return 0;
  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* part = TObj::CreateChild(*root, "T", quillory::kindTable, 0);
  part->width = 40;
  part->height = 30;
  const std::string name = part->GetFullPath() + "!0";

  TTableObjData fresh(*part);
  Put(*root->container, name, bytes, size);
  fresh.Reload();
  TTableObjData loaded(*part);
  loaded.Save(false);
  TTableObjData again(*part);
  ExpectSame(loaded, again);
  return 0;
}
