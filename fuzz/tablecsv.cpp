// Fuzzes the table's text imports: the first byte picks the CSV or the text rules, the rest is the text.
// The imported table is saved and must read back with the same cells.
#include <cstdint>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "fuzz/Documenthost.h"
#include "tables/Tableobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  if (size < 1 || size > (1u << 16)) return 0;
  auto root = quillory::TObj::CreateRoot("Board", quillory::kindControl);
  quillory::TObj* part = quillory::TObj::CreateChild(*root, "T", quillory::kindTable, 0);
  part->width = 40;
  part->height = 30;
  quillory::TTableObjData table(*part);
  const std::string text(reinterpret_cast<const char*>(bytes + 1), size - 1);
  if (bytes[0] & 1)
    table.ImportText(text, 0, 0, "");
  else
    table.ImportCsv("*" + text, 12, 0xFF, "");
  table.ExportCsv("");
  table.Save(false);
  const quillory::TTableObjData again(*part);
  if (again.cells != table.cells || again.rowcount != table.rowcount) __builtin_trap();
  return 0;
}
