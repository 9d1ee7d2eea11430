// Fuzzes a figure part's element stream and the geometry run over it. The first six bytes choose the
// setting and the operations: flags (bit 0 a hidden pen child, bit 1 the figure nested in an outer
// figure with a pen, bit 2 an arrow for bending, bit 3 a straightening pass), an element index, a bend
// point (two signed bytes), a gesture mode and an index for SetElement; the rest is the stream
// "<path>!0" as stored. The figure is loaded, bounded, fitted, bent, edited, straightened, wired,
// transformed, saved and loaded again (the reloaded elements must equal the saved ones), and a second
// figure is built from a gesture whose corners come from the same bytes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "parts/Figureobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"

namespace {

using quillory::TDrawObjData;
using quillory::TObj;

TDrawObjData& Data(TObj* part) { return static_cast<TDrawObjData&>(*part->kindData); }

bool SameElements(const std::vector<quillory::FigureElement>& a,
                  const std::vector<quillory::FigureElement>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].type != b[i].type || std::memcmp(&a[i].x, &b[i].x, 8) != 0 ||
        std::memcmp(&a[i].y, &b[i].y, 8) != 0)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool kinds = [] {
    quillory::RegisterFigureKind();
    quillory::RegisterPenKind();
    quillory::RegisterPaintKind();
    return true;
  }();
  (void)kinds;
  quillory::fuzzing::QuietDocumentHost();
  if (size < 6 || size > (1u << 16)) return 0;
  const uint8_t flags = bytes[0];
  const int32_t index = bytes[1] % 8;
  const double bendX = static_cast<int8_t>(bytes[2]), bendY = static_cast<int8_t>(bytes[3]);
  const int32_t mode = bytes[4] % 5;
  const int32_t editIndex = static_cast<int8_t>(bytes[5]) % 6;

  auto root = quillory::TObj::CreateRoot("Board", quillory::kindControl);
  root->width = 640;
  root->height = 480;
  TObj* parent = root.get();
  if (flags & 2) {
    parent = TObj::CreateChild(*root, "O", quillory::kindFigure, 0);
    TObj::CreateChild(*parent, "Pen", quillory::kindPen, 0)->height = 7;
  }
  {
    quillory::TVFile s(root->container.get(), flags & 2 ? "Board/O/F!0" : "Board/F!0");
    s.Clear();
    s.Write(bytes + 6, static_cast<int64_t>(size - 6));
  }
  TObj* fig = TObj::CreateChild(*parent, "F", quillory::kindFigure, 0);
  if (flags & 1) {
    TObj* pen = TObj::CreateChild(*fig, "Pen", quillory::kindPen, 0);
    pen->hidden = true;
    pen->height = 5;
  }
  TDrawObjData& data = Data(fig);
  data.Refresh();
  data.GetBounds();
  data.FitSizeToBounds();
  data.SetArcPoint(index, bendX, bendY, flags & 4);
  data.SetElement(editIndex, bytes[5] & 0x80 ? quillory::feDelete : quillory::feLine, bendY, bendX);
  if (flags & 8) data.AlignToStroke();
  data.MakeConnectable();
  data.Transform(0.5, -1, 1, 2);
  data.GetBounds();
  data.Save();
  const std::vector<quillory::FigureElement> saved = data.elements;
  data.Load();
  if (!SameElements(saved, data.elements)) __builtin_trap();

  TObj* drawn = TObj::CreateChild(*parent, "G", quillory::kindFigure, 0);
  Data(drawn).MakeFromGesture({bytes[1] * 40, bytes[2] * 20, bytes[3] * 40, bytes[4] * 20}, 640, 480, mode);
  Data(drawn).GetBounds();
  Data(drawn).SetPaintColor(0xFF000000u | bytes[0]);
  return 0;
}
