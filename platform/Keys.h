// Keys as the board's routing and the engines take them: 16-bit virtual-key codes, 16-bit characters and
// the 16-bit shift set of the pointer and key handlers. Qt's keys are turned into these codes in one
// place of the Qt layer; everything above it speaks only these numbers, so stored key bindings and
// script key events keep their values.
#pragma once

#include <cstdint>

namespace quillory {

// The shift set: modifier keys, the mouse buttons held, and the double-click mark of a press.
using ShiftState = uint16_t;
inline constexpr ShiftState ssShift = 0x01;
inline constexpr ShiftState ssAlt = 0x02;
inline constexpr ShiftState ssCtrl = 0x04;
inline constexpr ShiftState ssLeft = 0x08;
inline constexpr ShiftState ssRight = 0x10;
inline constexpr ShiftState ssMiddle = 0x20;
inline constexpr ShiftState ssDouble = 0x40;

// Virtual-key codes. Digits and letters are their upper-case ASCII codes ('0'..'9', 'A'..'Z').
inline constexpr uint16_t vkBack = 8;
inline constexpr uint16_t vkTab = 9;
inline constexpr uint16_t vkReturn = 13;
inline constexpr uint16_t vkShift = 16;
inline constexpr uint16_t vkControl = 17;
inline constexpr uint16_t vkMenu = 18;  // Alt
inline constexpr uint16_t vkPause = 19;
inline constexpr uint16_t vkCapital = 20;
inline constexpr uint16_t vkEscape = 27;
inline constexpr uint16_t vkSpace = 32;
inline constexpr uint16_t vkPrior = 33;  // PageUp
inline constexpr uint16_t vkNext = 34;   // PageDown
inline constexpr uint16_t vkEnd = 35;
inline constexpr uint16_t vkHome = 36;
inline constexpr uint16_t vkLeft = 37;
inline constexpr uint16_t vkUp = 38;
inline constexpr uint16_t vkRight = 39;
inline constexpr uint16_t vkDown = 40;
inline constexpr uint16_t vkSnapshot = 44;
inline constexpr uint16_t vkInsert = 45;
inline constexpr uint16_t vkDelete = 46;
inline constexpr uint16_t vkHelp = 47;
inline constexpr uint16_t vkNumpad0 = 96;  // .. vkNumpad0 + 9
inline constexpr uint16_t vkMultiply = 106;
inline constexpr uint16_t vkAdd = 107;
inline constexpr uint16_t vkSeparator = 108;
inline constexpr uint16_t vkSubtract = 109;
inline constexpr uint16_t vkDecimal = 110;
inline constexpr uint16_t vkDivide = 111;
inline constexpr uint16_t vkF1 = 112;  // .. vkF1 + 23 for F24
inline constexpr uint16_t vkNumLock = 144;
inline constexpr uint16_t vkScroll = 145;
inline constexpr uint16_t vkOemPlus = 187;  // the main keyboard's ";+" / "=+" key
inline constexpr uint16_t vkOemComma = 188;
inline constexpr uint16_t vkOemMinus = 189;
inline constexpr uint16_t vkOemPeriod = 190;

constexpr uint16_t vkF(int n) { return static_cast<uint16_t>(vkF1 + n - 1); }

}  // namespace quillory
