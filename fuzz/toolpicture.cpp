// Fuzzes a tool part's streams: the first bytes give the part's width and height (1..16 each), the
// operations and a drag (handle, pointer moves, start angle and scale); then the picture and the mask
// stream, each a length byte and that many bytes (255: the raw size minus one, exactly or plus one), and
// the rest is the part's text with its pivot. The part is drawn (shifted and turned), hit at every pixel
// and beyond, dragged, resized, and stored by the save and recompression passes.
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
#include "parts/Toolobj.h"

namespace {

using quillory::TObj;
using quillory::TToolObjData;
using quillory::fuzz::Input;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  static const bool registered = [] {
    quillory::RegisterToolKind();
    return true;
  }();
  (void)registered;
  if (size > (1u << 14)) return 0;
  Input in{bytes, size};
  const int32_t w = in.Byte() % 16 + 1, h = in.Byte() % 16 + 1;
  const uint8_t ops = in.Byte();
  quillory::ToolDragRecord drag;
  static constexpr int16_t kHandles[] = {1, 3, 6, 8, 0, 9};
  drag.handle = kHandles[in.Byte() % 6];
  drag.startX = static_cast<int8_t>(in.Byte());
  drag.startY = static_cast<int8_t>(in.Byte());
  drag.x = static_cast<int8_t>(in.Byte());
  drag.y = static_cast<int8_t>(in.Byte());
  drag.angle = static_cast<int8_t>(in.Byte()) / 16.0;
  drag.scaleX = drag.scaleY = (in.Byte() % 8) / 4.0;
  drag.toParent = {0.5, 0, -3, 0, 0.5, 2};

  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* part = TObj::CreateChild(*root, "T", quillory::kindTool, 0);
  part->width = w;
  part->height = h;
  quillory::TPFile& file = *root->container;
  const size_t raw = static_cast<size_t>(w) * h * 4;
  quillory::fuzz::FillStream(file, part->GetFullPath() + "!0", raw, in);
  quillory::fuzz::FillStream(file, part->GetFullPath() + "!1", raw, in);
  part->text = in.Text(in.size);
  auto& data = static_cast<TToolObjData&>(*part->kindData);
  data.ReopenStreams();

  quillory::fuzz::DrawSmall(data, {quillory::Affine{0.6, 0.8, 0.5, -0.8, 0.6, -1},
                                   quillory::InverseOf({0.6, 0.8, 0.5, -0.8, 0.6, -1})});
  for (int32_t y = -h / 2 - 1; y <= h / 2 + 1; ++y)
    for (int32_t x = -w / 2 - 1; x <= w / 2 + 1; ++x) data.HitCode(x + 0.5, y + 0.5);
  drag.part = part;
  drag.partX = part->x;
  drag.partY = -part->y;
  data.Drag(drag);
  if (ops & 1) part->SetSizeCentered(w + 3, h / 2 + 1, nullptr);
  if (ops & 2) {
    std::vector<std::string> names;
    data.EncodeForSave(ops % 100 + 1, names);
    for (const std::string& name : names) file.RenameStream(":" + name, name);
    data.ReopenStreams();
  } else if (ops & 4) {
    data.Recompress(ops % 100 + 1);
  }
  quillory::fuzz::DrawSmall(data, {quillory::Affine{1, 0, -3, 0, 1, 2}, quillory::Affine{1, 0, 3, 0, 1, -2}});
  data.HitCode(0, 0);
  return 0;
}
