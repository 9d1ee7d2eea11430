// Fuzzes the BMP decoder behind TImg::LoadBmpFile.
#include <cstdint>

#include "core/Picfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::Bitmap32 bmp;
  quillory::DecodeBmp(data, size, bmp);
  return 0;
}
