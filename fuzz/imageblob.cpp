// Fuzzes the three readers of stored pictures. The first two bytes give the image's width and height
// (1..64 each); the rest is the stored data, read from memory and from a named stream.
#include <cstdint>
#include <memory>

#include "core/Img.h"
#include "core/Vfile.h"
#include "fuzz/Scratchfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t w = data[0] % 64 + 1, h = data[1] % 64 + 1;
  data += 2, size -= 2;

  quillory::TImg fromMemory(w, h);
  fromMemory.LoadFromMemory(data, size);

  quillory::TVFile stream(quillory::fuzz::ScratchFile(), "blob");
  stream.Clear();
  stream.Write(data, static_cast<int64_t>(size));
  quillory::TImg tolerant(w, h);
  tolerant.LoadFromStreamTolerant(&stream);
  quillory::TImg repaired(w, h);
  repaired.LoadFromStream(&stream);  // may rewrite the stream; read it once more in the current form
  quillory::TImg again(w, h);
  again.LoadFromStream(&stream);
  return 0;
}
