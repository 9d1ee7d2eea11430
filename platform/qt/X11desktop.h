// Other programs' windows on an X11 desktop: the list of top-level windows (by the window manager's
// client list, else the root window's children), making one active and pressing a key into the active
// window through the XTEST extension. Each answers "nothing" when the program does not run on X11.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Uihost.h"

namespace quillory::platform {

// The top-level windows, the topmost first; nothing when the program does not run on X11.
std::optional<std::vector<DesktopWindow>> X11DesktopWindows();
// Asks the window manager to activate `window` (focuses and raises it where no manager runs); false
// without X11.
bool X11ActivateWindow(WindowId window);
// Gives `window` the outer size `width` x `height` (its frame included where the window manager reports
// one) without moving it; false without X11, for a window the server does not know or a size below 1.
bool X11ResizeWindow(WindowId window, int32_t width, int32_t height);
// The frame widths the window manager reports round the client window `window` (_NET_FRAME_EXTENTS):
// left, right, top, bottom; nothing without X11 or before a manager has framed the window.
std::optional<std::array<int32_t, 4>> X11FrameExtents(WindowId window);
// Presses and releases the key of virtual-key code `key` (Page Down and Page Up are known) as if typed;
// false without X11, XTEST or a key for the code.
bool X11PressKey(uint16_t key);

}  // namespace quillory::platform
