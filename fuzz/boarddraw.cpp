// Fuzzes opening a whole board and drawing it: the input is a container image as a board file holds it
// (the tree in "/" and the parts' streams), opened from memory with the kinds whose looks are pictures of
// the part's size registered. The board's current page is drawn into a 64 x 48 picture through the
// part-tree renderer, and a board that opened is saved to memory and must open again.
#include <cstdint>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "fuzz/Documenthost.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "parts/Metafileobj.h"
#include "parts/Shapeobj.h"
#include "parts/Textobj.h"
#include "parts/Toolobj.h"
#include "render/Render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    quillory::RegisterImageKinds();
    quillory::RegisterShapeKind();
    quillory::RegisterToolKind();
    quillory::RegisterExeKind();
    quillory::RegisterTextKind();
    quillory::RegisterMetafileKind();
    return true;
  }();
  (void)registered;
  quillory::fuzzing::QuietDocumentHost();
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> image(data, data + size);
  const std::unique_ptr<quillory::TObj> board = quillory::TObj::OpenFromStream(image);
  if (board->kind == quillory::kindShell) return 0;
  quillory::TImg target(64, 48);
  quillory::DrawTreeToImage(*board, *board, target, 0, 0.1, 0.1);
  quillory::fuzzing::CheckReopens(*board);
  return 0;
}
