// Qt's keys and modifiers as the routing speaks them: virtual-key codes and the 16-bit shift set of
// platform/Keys.h. A Qt key event gives the key-down with the code below, then its characters.
#pragma once

#include <Qt>
#include <cstdint>
#include <string>

#include "platform/Keys.h"

class QString;

namespace quillory::platform {

// The virtual-key code of a Qt key; 0 for a key without one.
uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The shift set of the modifiers and mouse buttons held.
ShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);
// The characters a key press types, as the routing's key presses take them (UTF-16 units): Ctrl with a
// letter types its control character (Ctrl+A 1 .. Ctrl+Z 26), any other key with Ctrl but not Alt (a page
// key Ctrl+digit among them), Alt without Ctrl and Tab type none,
// anything else types Qt's text without its control characters other than Backspace, Enter and Escape.
std::u16string CharactersOf(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

}  // namespace quillory::platform
