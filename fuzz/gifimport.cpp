// Fuzzes the animated GIF import: the input is the GIF file, imported into a picture part of a board and
// the pages drawn back. Logical screens above 64 x 64 pixels are skipped: every frame becomes a raw page
// of the screen's size, and larger screens only cost memory without reaching other code.
#include <cstdint>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "fuzz/Documenthost.h"
#include "parts/Imageobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  static const bool registered = [] {
    quillory::RegisterImageKinds();
    return true;
  }();
  (void)registered;
  if (size > (1u << 14)) return 0;
  if (size >= 10) {
    const uint32_t w = bytes[6] | bytes[7] << 8, h = bytes[8] | bytes[9] << 8;
    if (w > 64 || h > 64) return 0;
  }
  auto root = quillory::TObj::CreateRoot("Board", quillory::kindControl);
  quillory::TObj* part = quillory::TObj::CreateChild(*root, "P", quillory::kindPicture, 0);
  auto& data = static_cast<quillory::TImageObjData&>(*part->kindData);
  const int32_t pages = data.ImportAnimatedGif(bytes, size);
  for (int32_t i = 0; i < pages; ++i) {
    part->SetPagePos(i);
    quillory::TImg target(16, 16);
    data.Draw(target, target.placeRect(),
              {quillory::Affine{1, 0, 0, 0, 1, 0}, quillory::Affine{1, 0, 0, 0, 1, 0}}, 255);
  }
  return 0;
}
