// Fuzzes the icon decoder and the keyed picture the board takes from an icon file.
#include <cstdint>

#include "docfiles/Ico.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::Bitmap32 picture;
  quillory::LoadIcoKeyed(data, size, picture);
  return 0;
}
