// Fuzzes the JPEG decoder behind TImg::LoadJpegFile and the colour of stored pictures.
#include <cstdint>

#include "core/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::JpegPicture picture;
  quillory::DecodeJpeg(data, size, picture);
  return 0;
}
