// Start-up shared by both programs.
#pragma once

#include <memory>

namespace quillory {

// The service implementations installed for the life of the program.
class InstalledServices {
 public:
  virtual ~InstalledServices() = default;
};

// Installs every subsystem's real service implementation into its slot and returns their owner, which
// puts the null implementations back when freed. Needs the Qt application, which must outlive the
// returned object (the user-interface host owns widgets).
std::unique_ptr<InstalledServices> InstallServices();

}  // namespace quillory
