// Fuzzes the reading of internet shortcut bytes (the target after "URL=", "url=" or "=", UTF-8 or
// CP932) as a dropped ".url" file gives them to an execution part.
#include <cstdint>
#include <string_view>

#include "parts/Exeobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > (1u << 16)) return 0;
  quillory::UrlFileTarget(std::string_view(reinterpret_cast<const char*>(bytes), size));
  return 0;
}
