#include "apps/Startup.h"

#include "parts/Imageobj.h"
#include "parts/Textobj.h"
#include "platform/qt/Qtuihost.h"
#include "render/Render.h"

namespace quillory {
namespace {

class ProgramServices final : public InstalledServices {
 public:
  ProgramServices() {
    platform::UiHostSlot::Install(&uiHost_);
    RenderSlot::Install(&render_);
    RegisterImageKinds();
    PartsSlot::Install(&parts_);
    RegisterTextKind();
  }
  ~ProgramServices() override {
    PartsSlot::Install(nullptr);
    RenderSlot::Install(nullptr);
    platform::UiHostSlot::Install(nullptr);
  }

 private:
  platform::QtUiHost uiHost_;
  TreeRenderServices render_;
  TreePartsServices parts_;
};

}  // namespace

std::unique_ptr<InstalledServices> InstallServices() { return std::make_unique<ProgramServices>(); }

}  // namespace quillory
