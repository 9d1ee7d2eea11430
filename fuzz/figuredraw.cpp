// Fuzzes figure drawing: the first 13 bytes give the drawing (the figure's scales and turn, the zoom, the
// pen's presence, type, style, size and alpha, the paint's presence, mode, sub-mode and alpha, the
// target's offset); the rest is the figure's stream "<path>!0", read by the figure's own loader. The
// figure is then drawn into a 64 x 48 target through the draw routine, once with the item's transform and
// once turned, and rendered once more through the part-tree renderer.
#include <cmath>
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
#include "parts/Figureobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "render/Drawkind.h"
#include "render/Render.h"

namespace {

using quillory::TImg;
using quillory::TObj;
using quillory::fuzz::Input;

// The item's transform for a part frame scaled by (sx, sy), turned by `angle` and moved by (dx, dy).
quillory::DrawTransform Mapping(double sx, double sy, double angle, double dx, double dy) {
  const double c = std::cos(angle), s = std::sin(angle);
  const quillory::Affine forward{c * sx, -s * sy, dx, s * sx, c * sy, dy};
  return {quillory::InverseOf(forward), forward};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  static const bool kinds = [] {
    quillory::RegisterFigureKind();
    quillory::RegisterPenKind();
    quillory::RegisterPaintKind();
    return true;
  }();
  (void)kinds;
  if (size > (1u << 16)) return 0;
  Input in{bytes, size};
  const double sx = (in.Byte() - 128) / 32.0, sy = (in.Byte() - 128) / 32.0;
  const double angle = in.Byte() * 0.0245;
  const double zoom = (in.Byte() % 16 + 1) / 4.0;
  const uint8_t penFlags = in.Byte(), penType = in.Byte(), penSize = in.Byte(), penAlpha = in.Byte();
  const uint8_t paintFlags = in.Byte(), paintMode = in.Byte(), paintAlpha = in.Byte();
  const int32_t offsetX = in.Byte() - 128, offsetY = in.Byte() - 128;

  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  root->width = 64;
  root->height = 48;
  TObj* fig = TObj::CreateChild(*root, "F", quillory::kindFigure, 0);
  fig->scaleX = sx;
  fig->scaleY = sy;
  if (penFlags & 1) {
    TObj* pen = TObj::CreateChild(*fig, "Pen", quillory::kindPen, 0);
    pen->width = penSize % 16 + 1;
    pen->height = penSize / 16 + 1;
    pen->alpha = penAlpha;
    pen->hidden = true;
    quillory::PenDataOf(pen)->type = penType;
    quillory::PenDataOf(pen)->style = penFlags >> 1 & 3;
    quillory::PenDataOf(pen)->colour = 0x123456;
  }
  if (paintFlags & 1) {
    TObj* paint = TObj::CreateChild(*fig, "Paint", quillory::kindPaint, 0);
    paint->alpha = paintAlpha;
    paint->hidden = true;
    quillory::PaintDataOf(paint)->mode = static_cast<int8_t>(paintMode);
    quillory::PaintDataOf(paint)->subMode = paintFlags >> 1 & 3;
    quillory::PaintDataOf(paint)->colour = 0x654321;
    quillory::PaintDataOf(paint)->colour2 = 0xABCDEF;
    quillory::PaintDataOf(paint)->twoColour = paintFlags >> 3 & 1;
  }
  {
    quillory::TVFile s(root->container.get(), fig->GetFullPath() + "!0");
    s.Clear();
    s.Write(in.data, static_cast<int64_t>(in.size));
  }
  auto& data = static_cast<quillory::TDrawObjData&>(*fig->kindData);
  data.Load();

  TImg target(64, 48);
  const quillory::DrawRoutine draw = quillory::DrawRoutineOf(quillory::kindFigure);
  const quillory::DrawTransform straight = Mapping(sx * zoom, sy * zoom, 0, offsetX, offsetY);
  draw(data, quillory::DrawCall{target, target.placeRect(), straight, 200, zoom, zoom, root.get()});
  const quillory::DrawTransform turned = Mapping(sx * zoom, sy * zoom, angle, offsetX / 4, offsetY / 4);
  draw(data, quillory::DrawCall{target, {-10, -8, 20, 12}, turned, 255, zoom, zoom, root.get()});
  quillory::DrawTreeToImage(*root, *root, target, 0, zoom, zoom);
  return 0;
}
