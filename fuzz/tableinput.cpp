// Fuzzes run-mode input on table parts: the bytes give the part's size, page position and mouse mode,
// a display type for every layer (or the stored ones), the stream "!0", and then a sequence of pointer,
// key, clock and script-value events. Whatever the stream and the events hold, nothing may crash, trap,
// divide by zero, read a cell outside the list or leave a value that is not finite in a cell.
//
// Layout: width (1 byte, 1..200), height (1 byte, 1..200), page position (1 byte, tenths), mouse mode
// (1 byte, low nibble), display type (1 byte: 0..8 for every layer, else as stored), "!0" as a 16-bit
// little-endian length and that many bytes; then up to 256 events, each an opcode byte and its operands:
//   0 press, 1 move, 2 release: flags (bit 0 force, bit 1 coordinates as raw doubles), x, y (signed
//     16-bit quarter pixels, or 8-byte doubles), window x, y (signed 16-bit)
//   3 key down: key (16-bit), shift (byte); 4 character (16-bit); 5 key up (query): key (16-bit)
//   6 clock: milliseconds to advance (16-bit); 7 hover: x, y (signed 16-bit), force (byte)
//   8 script value "rowatmouse" or "colatmouse" (bit 0 of a byte)
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "tables/Tableobj.h"
#include "tests/fakes/ManualClock.h"

namespace {

using quillory::TObj;
using quillory::TTableObjData;

int16_t Signed16(quillory::fuzz::Input& in) { return static_cast<int16_t>(in.Word16()); }

double Coordinate(quillory::fuzz::Input& in, bool raw) { return raw ? in.Double() : Signed16(in) / 4.0; }

// A cell the input wrote must never hold an infinity or a not-a-number as text.
void CheckCells(const TTableObjData& table, const std::vector<std::string>& before) {
  for (size_t i = 0; i < table.cells.size(); ++i) {
    const std::string& cell = table.cells[i];
    if (i < before.size() && cell == before[i]) continue;
    if (cell == "INF" || cell == "-INF" || cell == "NAN") __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  if (size > (1u << 16)) return 0;
  quillory::testing::ManualClock clock;
  quillory::fuzz::Input in{bytes, size};
  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* part = TObj::CreateChild(*root, "T", quillory::kindTable, 0);
  part->width = 1 + in.Byte() % 200;
  part->height = 1 + in.Byte() % 200;
  part->pagePos = in.Byte() / 10.0;
  part->anim.mouseModes = in.Byte() & 0x0F;
  const uint8_t disptype = in.Byte();
  {
    quillory::TVFile s(root->container.get(), part->GetFullPath() + "!0");
    const std::vector<uint8_t> stream = in.Bytes(in.Word16());
    s.Clear();
    s.Write(stream.data(), static_cast<int64_t>(stream.size()));
  }
  TTableObjData table(*part);
  if (disptype <= quillory::dtPushButton)
    for (quillory::TableLayer& layer : table.layers) table.SetDispType(layer, disptype);

  for (int32_t event = 0; event < 256 && in.size > 0; ++event) {
    const std::vector<std::string> before = table.cells;
    const uint8_t op = in.Byte() % 9;
    switch (op) {
      case 0:
      case 1:
      case 2: {
        const uint8_t flags = in.Byte();
        const double x = Coordinate(in, flags & 2), y = Coordinate(in, flags & 2);
        const int32_t wx = Signed16(in), wy = Signed16(in);
        if (op == 0)
          table.MouseDown(x, y, flags & 1, wx, wy);
        else if (op == 1)
          table.MouseMove(x, y, wx, wy);
        else
          table.MouseUp(x, y, wx, wy);
        break;
      }
      case 3: {
        const auto key = static_cast<uint16_t>(in.Word16());
        table.KeyInput(0, 0, key, 0, in.Byte(), false);
        break;
      }
      case 4:
        table.KeyInput(0, 0, 0, static_cast<uint16_t>(in.Word16()), 0, false);
        break;
      case 5:
        table.KeyInput(0, 0, static_cast<uint16_t>(in.Word16()), 0, 0, true);
        break;
      case 6:
        clock.Advance(in.Word16());
        break;
      case 7: {
        const int32_t x = Signed16(in), y = Signed16(in);
        table.HitInputLayer(x, y, in.Byte() & 1);
        break;
      }
      default: {
        bool found = false;
        table.GetScriptValue(in.Byte() & 1 ? "rowatmouse" : "colatmouse", found);
        break;
      }
    }
    CheckCells(table, before);
  }
  quillory::TImg image(part->width, part->height);
  table.RenderImage(&image);
  return 0;
}
