#include "apps/Startup.h"

#include "board/Boardimpl.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {
namespace {

class ProgramServices final : public InstalledServices {
 public:
  ProgramServices() {
    platform::UiHostSlot::Install(&uiHost_);
    BoardSlot::Install(&BoardImplementation());
  }
  ~ProgramServices() override {
    BoardSlot::Install(nullptr);
    platform::UiHostSlot::Install(nullptr);
  }

 private:
  platform::QtUiHost uiHost_;
};

}  // namespace

std::unique_ptr<InstalledServices> InstallServices() { return std::make_unique<ProgramServices>(); }

}  // namespace quillory
