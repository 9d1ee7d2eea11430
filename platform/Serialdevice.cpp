#include "platform/Serialdevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "platform/Sysfile.h"

namespace quillory::platform {

namespace {

// n of "COMn" (1 to 256); 0 for any other name.
int ComNumber(const std::string& name) {
  if (name.size() < 4 || name.size() > 6) return 0;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
  int n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n >= 1 && n <= 256 ? n : 0;
}

bool IsTerminalDevice(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  return fd.valid() && ::isatty(fd.get()) == 1;
}

}  // namespace

std::optional<std::string> TerminalDevicePath(const std::string& name) {
  const int com = ComNumber(name);
  const std::string path = com > 0 ? "/dev/ttyS" + std::to_string(com - 1) : name;
  if (!path.starts_with('/') || !IsTerminalDevice(path)) return std::nullopt;
  return path;
}

}  // namespace quillory::platform
