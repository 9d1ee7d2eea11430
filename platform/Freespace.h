// Free space on the disk holding a folder.
#pragma once

#include <optional>
#include <string>

namespace quillory::platform {

// The bytes an unprivileged program may still write on the file system of `folder`; none when it cannot
// be asked.
std::optional<double> FreeDiskBytes(const std::string& folder);

}  // namespace quillory::platform
