// Fuzzes reading a board: the input is the "/" stream of an otherwise valid container, opened as a
// document from memory. A board that opens is saved to memory and must open again.
#include <cstdint>
#include <cstring>
#include <vector>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Pfile.h"
#include "fuzz/Boardrun.h"

namespace {

// A container image holding only the stream "/" with `tree` as its bytes.
std::vector<uint8_t> ImageWithTree(const uint8_t* tree, size_t size) {
  quillory::ContainerHeader header{};
  std::memcpy(header.signature, "Lumetrixa 021000", 16);
  const int32_t dirSize = 4 + 16 + 1;
  header.directoryOffset = 4096;
  header.directorySize = dirSize;
  std::vector<uint8_t> image(reinterpret_cast<uint8_t*>(&header), reinterpret_cast<uint8_t*>(&header) + 4096);
  quillory::VectorSink sink(image);
  quillory::ByteWriter out(sink, image.size());
  out.I32(1);
  out.I32(1);
  out.U8('/');
  out.I32(8);
  out.I32(size == 0 ? 0 : 4096 + dirSize);
  out.I32(static_cast<int32_t>(size));
  image.insert(image.end(), tree, tree + size);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::fuzzing::PrepareBoardRun();
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> image = ImageWithTree(data, size);
  auto board = quillory::TObj::OpenFromStream(image);
  if (board->kind == quillory::kindShell) return 0;
  std::vector<uint8_t> again;
  board->SaveToMemoryStream(again, -1);
  auto reopened = quillory::TObj::OpenFromStream(again);
  if (reopened->kind == quillory::kindShell) __builtin_trap();
  return 0;
}
