// Showing a file selected in the desktop's file manager, through the file manager's session-bus service.
#pragma once

#include <string>

namespace quillory::platform {

// Asks the file manager to show `file` selected; false when no file manager answers (no session bus, no
// such service, or a refusal), so that the caller can fall back to opening the folder.
bool ShowItemInFileManager(const std::string& file);

// Makes `service` the bus name asked (the desktop's file manager unless changed) and returns the one
// before. Tests name a service of their own.
std::string InstallFileManagerService(const std::string& service);

}  // namespace quillory::platform
