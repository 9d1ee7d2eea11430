// Fuzzes the metafile player with placeable Windows metafiles: the bytes are rendered as a metafile
// part's picture (walker, record checks, every record kind, DIBs, text and the key colour) into a small
// picture, flipped by the last byte.
#include <cstdint>
#include <span>

#include "core/Img.h"
#include "parts/Metafileobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  const uint8_t flips = bytes[size - 1];
  quillory::RenderMetafile(std::span<const uint8_t>(bytes, size - 1), 48, 32, flips & 1, flips & 2);
  return 0;
}
