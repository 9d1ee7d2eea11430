// Serial port names as documents give them, turned into terminal devices. A document decides which
// name its serial part uses, so a name reaches the serial link only when it names a terminal.
#pragma once

#include <optional>
#include <string>

namespace quillory::platform {

// "COMn" (n from 1, any case) is /dev/ttyS<n-1>; any other name must be an absolute path of a character
// device that is a terminal. Nothing for every other name. Opens the device once (without making it
// the controlling terminal and without waiting for a carrier) to ask whether it is a terminal.
std::optional<std::string> TerminalDevicePath(const std::string& name);

}  // namespace quillory::platform
