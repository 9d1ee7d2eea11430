// Start-up shared by both programs.
#pragma once

namespace quillory {

// Installs every subsystem's real service implementation into its slot. Needs the Qt application.
void InstallServices();

}  // namespace quillory
