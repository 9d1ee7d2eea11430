// Fuzzes a page's ink stream: any bytes as "DrawData.0", decoded by every reader of ink streams (the
// stream functions, a page cache with its rescaling, the other-document and run-board drawings) and drawn
// into images smaller and larger than the map. A map that decoded must survive writing and reading again.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "render/Ink.h"

namespace {

using quillory::InkLayer;
using quillory::TImg;
using quillory::TObj;

void Put(TObj& root, int32_t page, const uint8_t* data, size_t size) {
  quillory::TVFile stream(root.container.get(), quillory::DrawDataStreamName(page));
  stream.Clear();
  stream.Write(data, static_cast<int64_t>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  if (size > (1u << 20)) return 0;
  // One document for the whole run: each input replaces its streams.
  static TObj* const root = TObj::CreateRoot("Board", quillory::kindControl).release();
  root->width = 24;
  root->height = 18;
  Put(*root, 0, data, size);
  {
    quillory::TVFile stream(root->container.get(), quillory::DrawDataStreamName(0));
    const auto stored = quillory::ReadInkStreamSize(stream);
    // Maps that are valid but only cost time are left out; the header checks above ran on them.
    if (stored && int64_t{stored->first} * stored->second > (1 << 22)) return 0;
  }

  const auto map = quillory::LoadDrawData(*root, 0);
  if (map) {
    std::vector<uint8_t> pixels(map->map.get(), map->map.get() + size_t(map->width) * map->height);
    for (uint8_t& p : pixels)
      if (p < 64) p = 0;
    if (!quillory::SaveDrawData(*root, 1, map->width, map->height, map->map.get())) __builtin_trap();
    const auto again = quillory::LoadDrawData(*root, 1);
    const bool empty = std::all_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p == 0; });
    if (empty != !again) __builtin_trap();
    if (again && std::memcmp(again->map.get(), pixels.data(), pixels.size()) != 0) __builtin_trap();
  }

  InkLayer ink;
  ink.PageContainer = root;
  ink.BoardWidth = 24;
  ink.BoardHeight = 18;
  ink.LoadPageInk();  // decodes into a cache, then rescales to the page size
  for (const auto& [w, h] : {std::pair{64, 48}, std::pair{7, 5}}) {
    TImg image(w, h);
    image.Fill(0x80402010);
    ink.DrawInkToImage(image, -1);
    ink.DrawRootInkToImage(*root, image, 0);
    ink.DrawObjectInk(root, &image, 0);
  }
  ink.FreeDrawDataCaches(true);
  return 0;
}
