// The X11 desktop under the Qt host: input regions of see-through windows (SHAPE), presses anywhere on
// the desktop (XInput 2 raw events), the pointer buttons held anywhere and dock windows (the task bar).
// Every operation does nothing, or answers "none", on other platforms (offscreen included).
#pragma once

#include <cstdint>

class QRegion;
class QWidget;

namespace quillory::platform {

// Only the pixels of `region` (window coordinates) take the pointer; elsewhere clicks reach the windows
// below. Null gives the whole window back its input.
void SetInputRegion(QWidget& window, const QRegion* region);

// Starts watching presses anywhere on the desktop; false where the desktop does not report them.
bool WatchDesktopPresses();
// The `DesktopPress` bits among `which` pressed since they were last taken; taking them clears them.
uint32_t TakeWatchedPresses(uint32_t which);

// The pointer buttons held anywhere on the desktop (1 left, 2 right, 4 middle).
uint32_t DesktopButtonsHeld();

// The top window at desktop point (x, y), or a window inside it, is a dock (`_NET_WM_WINDOW_TYPE_DOCK`).
bool IsDockWindowAt(int32_t x, int32_t y);

}  // namespace quillory::platform
