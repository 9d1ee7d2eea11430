// The pop-up panels' pointer watch: one routine that every panel which closes on leave or right click
// runs from its 100 ms timer while it is shown.
#pragma once

#include <cstdint>

#include "platform/Uihost.h"

namespace quillory {

// After the first 750 ms and once the pointer has been inside, the panel closes when the pointer is more
// than 32 pixels outside while no left button is held or was pressed since the last check, or when the
// right button is held or was pressed since the last check. Reads the pointer, the held buttons and the
// presses latched since the last check through the user-interface host, and the time from the clock.
struct PanelPointerWatch {
  bool PointerEntered = false;
  uint32_t ShownAt = 0;
  // At show: starts the grace time and forgets presses made before the panel showed.
  void Start();
  // True when the panel with screen rectangle `frame` should close now.
  bool ShouldClose(const platform::Rect& frame);
};

}  // namespace quillory
