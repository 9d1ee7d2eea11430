// Fuzzes the chart displays: the bytes are a table stream "!0" after a small header; the part is
// rendered with each layer as stored and then with every layer turned into each chart type. Whatever
// the stream holds, rendering must end (an error greys the part), never crash, trap or read out of
// bounds.
//
// Layout: width (16-bit little-endian, 1..2048), height (16-bit, 1..2048), page position (1 byte, 0..25.5
// in tenths), then the stream.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  if (size > (1u << 18)) return 0;
  quillory::fuzz::Input in{bytes, size};
  auto root = quillory::TObj::CreateRoot("Board", quillory::kindControl);
  quillory::TObj* part = quillory::TObj::CreateChild(*root, "T", quillory::kindTable, 0);
  part->width = 1 + static_cast<int32_t>(in.Word16() % 2048);
  part->height = 1 + static_cast<int32_t>(in.Word16() % 2048);
  part->pagePos = in.Byte() / 10.0;
  {
    quillory::TVFile s(root->container.get(), part->GetFullPath() + "!0");
    const std::vector<uint8_t> stream = in.Bytes(in.size);
    s.Write(stream.data(), static_cast<int64_t>(stream.size()));
  }
  quillory::TTableObjData table(*part);
  quillory::TImg image(part->width, part->height);
  table.RenderImage(&image);
  for (int32_t type = quillory::dtLineChart; type <= quillory::dtTimeChart; ++type) {
    for (quillory::TableLayer& layer : table.layers) layer.disptype = type;
    image.Fill(0);
    table.RenderImage(&image);
  }
  return 0;
}
