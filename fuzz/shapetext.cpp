// Fuzzes shape texts: the first two bytes give the shape's width and height (-128..127 each, so that
// zero and negative sizes occur), the third the operations; the rest is the part's text. The shape is
// rebuilt at that size through its figure, drawn (shifted and turned), cropped by a handle resize,
// compressed and read back.
#include <cstdint>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Kinddata.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "fuzz/Documenthost.h"
#include "parts/Figureobj.h"
#include "parts/Imageobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "parts/Shapeobj.h"

namespace {

using quillory::TImg;
using quillory::TObj;
using quillory::TShapeObjData;

void Draw(TShapeObjData& data, const quillory::DrawTransform& t) {
  TImg target(40, 40);
  data.Draw(target, target.placeRect(), t, 200);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  static const bool registered = [] {
    quillory::RegisterImageKinds();
    quillory::RegisterPenKind();
    quillory::RegisterPaintKind();
    quillory::RegisterFigureKind();
    quillory::RegisterShapeKind();
    return true;
  }();
  (void)registered;
  if (size < 3 || size > 4096) return 0;
  const auto b = static_cast<int8_t>(bytes[0]), c = static_cast<int8_t>(bytes[1]);
  const uint8_t ops = bytes[2];

  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* part = TObj::CreateChild(*root, "S", quillory::kindShape, 0);
  part->text.assign(reinterpret_cast<const char*>(bytes + 3), size - 3);
  quillory::CreateKindData(*part);
  auto& data = static_cast<TShapeObjData&>(*part->kindData);
  data.Rebuild(b, c, nullptr);
  Draw(data, {quillory::Affine{1, 0, -3, 0, 1, 2}, quillory::Affine{1, 0, 3, 0, 1, -2}});
  Draw(data,
       {quillory::Affine{0.6, 0.8, 0.5, -0.8, 0.6, -1}, quillory::InverseOf({0.6, 0.8, 0.5, -0.8, 0.6, -1})});
  if (ops & 1) part->SetSizeCentered(part->width / 2 + 1, part->height + (ops >> 4), nullptr);
  if (ops & 2) {
    std::vector<std::string> names;
    data.StoreCompressed(ops % 100 + 1, names);
  } else if (ops & 4) {
    data.Compress(ops % 100 + 1);
  }
  const quillory::TRect box = data.GetPartRect();
  data.LoadRegion(box, box);
  if (ops & 8) data.Rebuild(c, b, nullptr);
  Draw(data, {quillory::Affine{1, 0, 0, 0, 1, 0}, quillory::Affine{1, 0, 0, 0, 1, 0}});
  return 0;
}
