// Fuzzes the desktop link reader: whatever it reads as a link is written as text that reads back to a
// link, and that link, written again, reads back unchanged. (The first write may settle a target no
// "file:" address carries as it is, such as one holding noncharacters.)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Shelllink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using quillory::platform::DesktopLinkText;
  using quillory::platform::ParseDesktopLink;
  if (size > 65536) return 0;
  const auto link = ParseDesktopLink(std::string_view(reinterpret_cast<const char*>(bytes), size));
  if (!link) return 0;
  const auto written = ParseDesktopLink(DesktopLinkText(*link));
  if (!written) std::abort();
  const auto again = ParseDesktopLink(DesktopLinkText(*written));
  if (again != written) std::abort();
  // Everything but the target comes back as it was read.
  quillory::platform::ShellLink other = *written;
  other.target = link->target;
  if (other != *link) std::abort();
  return 0;
}
