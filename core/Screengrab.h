// Taking what the screen shows into a picture, after the program's own windows got out of the way.
#pragma once

#include <cstdint>

namespace quillory {

class TImg;

// Lets windows just hidden or moved reach the screen: pending events first, then a moment for other
// programs to repaint what they uncovered. A grab right after a hide may still show the hidden window.
void LetScreenSettle();

// Fills `image` with the screen area of its size at desktop point (left, top), every pixel opaque. False,
// `image` untouched, where the desktop cannot be read or gives another size.
bool GrabScreenInto(int32_t left, int32_t top, TImg& image);

}  // namespace quillory
