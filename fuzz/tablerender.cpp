// Fuzzes table rendering: the bytes give the part's size, page position and the three streams "!0"
// (the table), "!1" (the kept picture) and "!2" (the raw cache), then the part is drawn from its cache,
// rendered, drawn again and prepared for saving. Whatever the streams hold, nothing may crash, read out
// of bounds or allocate beyond the part's size.
//
// Layout: width (1 byte, 1..64), height (1 byte, 1..64), page position (1 byte, 0..25.5 in tenths),
// then three segments, each a 16-bit little-endian length and that many bytes: "!0", "!1", "!2".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "tables/Tableobj.h"

namespace {

using quillory::TObj;
using quillory::TTableObjData;

void Put(quillory::TPFile& file, const std::string& name, const std::vector<uint8_t>& bytes) {
  quillory::TVFile s(&file, name);
  s.Clear();
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void DrawOnce(TTableObjData& table, TObj& part) {
  quillory::TImg board(part.width + 8, part.height + 8);
  quillory::DrawTransform t;
  t.toLocal = t.toTarget = quillory::Affine{1, 0, 0, 0, 1, 0};
  table.Draw(board, board.placeRect(), t, 255);
  // Drawn through a turn and a scale as well: the sampled path.
  t.toLocal = quillory::Affine{0.6, 0.8, 1.5, -0.8, 0.6, -2.5};
  table.Draw(board, board.placeRect(), t, 128);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  if (size > (1u << 18)) return 0;
  quillory::fuzz::Input in{bytes, size};
  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* part = TObj::CreateChild(*root, "T", quillory::kindTable, 0);
  part->width = 1 + in.Byte() % 64;
  part->height = 1 + in.Byte() % 64;
  part->pagePos = in.Byte() / 10.0;
  const std::string base = part->GetFullPath() + "!";
  for (const char suffix : {'0', '1', '2'}) Put(*root->container, base + suffix, in.Bytes(in.Word16()));

  TTableObjData table(*part);
  DrawOnce(table, *part);
  table.imagedirty = 1;
  DrawOnce(table, *part);
  table.PrepareForSave();
  DrawOnce(table, *part);
  return 0;
}
