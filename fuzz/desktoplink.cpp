// Fuzzes the desktop link reader: whatever it reads as a link must be written as text that reads back to
// the same link.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Shelllink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  const auto link =
      quillory::platform::ParseDesktopLink(std::string_view(reinterpret_cast<const char*>(bytes), size));
  if (link && quillory::platform::ParseDesktopLink(quillory::platform::DesktopLinkText(*link)) != link)
    std::abort();
  return 0;
}
