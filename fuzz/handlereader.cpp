// Fuzzes the descriptor readers: the input is the file read, as the image-effect settings of a part.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "core/Fileutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  ::lseek(fd, 0, SEEK_SET);
  for (int round = 0; round < 8; ++round) {
    std::string text;
    quillory::ReadStringFromHandle(fd, text);
    uint8_t b;
    int32_t i;
    double d;
    quillory::ReadByteFromHandle(fd, b);
    quillory::ReadInt32FromHandle(fd, i);
    quillory::ReadDoubleFromHandle(fd, d);
  }
  ::close(fd);
  return 0;
}
