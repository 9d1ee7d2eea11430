// Fuzzes an execution part's picture stream: the first bytes give the part's width and height (1..16
// each), its page position and the operations to run; then a length byte (255: the raw size minus one,
// exactly or plus one) and the picture's bytes. The part is drawn plainly and through the camera path
// (shifted and turned), its pixels and used area are read, and a save encoding, a recompression, a
// resize or a bake runs over it.
#include <cstdint>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "fuzz/Partpicture.h"
#include "parts/Exeobj.h"

namespace {

using quillory::TExeObjData;
using quillory::TObj;
using quillory::fuzz::Input;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  static const bool registered = [] {
    quillory::RegisterExeKind();
    return true;
  }();
  (void)registered;
  if (size > (1u << 16)) return 0;
  Input in{bytes, size};
  const int32_t w = in.Byte() % 16 + 1, h = in.Byte() % 16 + 1;
  const int32_t position = in.Byte();
  const uint8_t ops = in.Byte();
  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* part = TObj::CreateChild(*root, "E", quillory::kindExecution, 0);
  part->width = w;
  part->height = h;
  const size_t raw = static_cast<size_t>(w) * h * 4;
  quillory::fuzz::FillStream(*root->container, part->GetFullPath() + "!0", raw, in);
  auto& data = static_cast<TExeObjData&>(*part->kindData);
  data.ReopenStream();

  quillory::fuzz::DrawSmall(data, {quillory::Affine{1, 0, -3, 0, 1, 2}, quillory::Affine{1, 0, 3, 0, 1, -2}});
  quillory::fuzz::DrawSmall(data, {quillory::Affine{0.6, 0.8, 0.5, -0.8, 0.6, -1},
                                   quillory::InverseOf({0.6, 0.8, 0.5, -0.8, 0.6, -1})});
  data.GetPixel(position - 100, w / 2);
  data.GetUsedRect();
  data.FreeEditImage();
  switch (ops & 7) {
    case 0: {
      std::vector<std::string> names;
      data.EncodeForSave(position % 100 + 1, names);
      for (const std::string& name : names) root->container->RenameStream(":" + name, name);
      data.ReopenStream();
      break;
    }
    case 1:
      data.Recompress(position % 100 + 1);
      break;
    case 2:
      part->SetSizeCentered(w + 3, h / 2 + 1, nullptr);
      break;
    case 3:
      data.BakeTransform({0, 1, 0, -1, 0, 0}, h, w);
      part->width = h, part->height = w;
      break;
    case 4:
      data.AddShortcutMark(nullptr);
      break;
    default:
      data.SetImage(nullptr);
      break;
  }
  quillory::fuzz::DrawSmall(data, {quillory::Affine{1, 0, 0, 0, 1, 0}, quillory::Affine{1, 0, 0, 0, 1, 0}});
  data.GetPixel(0, 0);
  return 0;
}
