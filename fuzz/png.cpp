// Fuzzes the PNG decoder behind TImg::LoadPngFile.
#include <cstdint>

#include "core/Picfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::Bitmap32 png;
  quillory::DecodePng(data, size, png);
  return 0;
}
