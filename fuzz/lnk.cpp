// Fuzzes the shell-link reader: the bytes are put in an anonymous file and read as a link. liblnk itself
// is not instrumented; the target covers the checks and conversions around it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/Shelllink.h"
#include "platform/Sysfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > quillory::platform::kMaxShortcutFileSize) return 0;
  quillory::platform::UniqueFd fd(::memfd_create("lnk", MFD_CLOEXEC));
  if (!fd.valid() || !quillory::platform::WriteFully(fd.get(), bytes, size, 0)) std::abort();
  const auto link = quillory::platform::ReadLnk(fd.get());
  // Every text is cut at its terminating zero.
  if (link &&
      (link->target.find('\0') != std::string::npos || link->arguments.find('\0') != std::string::npos))
    std::abort();
  return 0;
}
