#include "apps/Startup.h"

#include "parts/Imageobj.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {
namespace {

class ProgramServices final : public InstalledServices {
 public:
  ProgramServices() {
    platform::UiHostSlot::Install(&uiHost_);
    RegisterImageKinds();
  }
  ~ProgramServices() override { platform::UiHostSlot::Install(nullptr); }

 private:
  platform::QtUiHost uiHost_;
};

}  // namespace

std::unique_ptr<InstalledServices> InstallServices() { return std::make_unique<ProgramServices>(); }

}  // namespace quillory
