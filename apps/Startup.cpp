#include "apps/Startup.h"

#include "board/Boardimpl.h"

#include "platform/qt/Qtuihost.h"

namespace quillory {

void InstallServices() {
  static platform::QtUiHost uiHost;
  platform::UiHostSlot::Install(&uiHost);
  BoardSlot::Install(&BoardImplementation());
}

}  // namespace quillory
