#include "apps/Startup.h"

#include "platform/qt/Qtuihost.h"

namespace quillory {

void InstallServices() {
  static platform::QtUiHost uiHost;
  platform::UiHostSlot::Install(&uiHost);
}

}  // namespace quillory
