/*
 * Asks statvfs and multiplies f_bavail by f_frsize in double, which is exact up to 2^53 bytes.
 */
#include "platform/Freespace.h"

#include <sys/statvfs.h>

namespace quillory::platform {

std::optional<double> FreeDiskBytes(const std::string& folder) {
  struct statvfs info {};
  if (folder.empty() || ::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);
}

}  // namespace quillory::platform
