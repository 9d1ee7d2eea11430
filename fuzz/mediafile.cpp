// Fuzzes the media import's reader: the input is the file, read from memory; its frames are scaled onto
// a small page and its sound converted as the import does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Img.h"
#include "media/Mediareader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::MediaReader reader;
  if (!reader.OpenMemory(data, size)) return 0;
  quillory::TImg page(16, 12);
  double t = 0;
  for (int i = 0; i < 64 && reader.NextFrame(t); ++i) reader.TakeFrame(page);
  std::vector<uint8_t> pcm;
  if (reader.Rewind())
    for (int i = 0; i < 64 && reader.NextSound(pcm, t); ++i) {
    }
  return 0;
}
