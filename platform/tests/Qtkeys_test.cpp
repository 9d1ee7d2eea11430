#include "platform/qt/Qtkeys.h"

#include <gtest/gtest.h>

#include <QString>

namespace quillory::qtkeys_test {
namespace {

using platform::ShiftStateOf;
using platform::VirtualKeyOf;

TEST(QtKeys, EveryRoutedKeyHasItsVirtualKeyCode) {
  struct Case {
    int qt;
    Qt::KeyboardModifiers modifiers;
    uint16_t vk;
  };
  const Case cases[] = {
      {Qt::Key_A, Qt::NoModifier, 'A'},
      {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
      {Qt::Key_0, Qt::NoModifier, '0'},
      {Qt::Key_9, Qt::NoModifier, '9'},
      {Qt::Key_F1, Qt::NoModifier, vkF1},
      {Qt::Key_F5, Qt::NoModifier, vkF(5)},
      {Qt::Key_F11, Qt::NoModifier, vkF(11)},
      {Qt::Key_F24, Qt::NoModifier, vkF(24)},
      {Qt::Key_Left, Qt::NoModifier, vkLeft},
      {Qt::Key_Up, Qt::NoModifier, vkUp},
      {Qt::Key_Right, Qt::NoModifier, vkRight},
      {Qt::Key_Down, Qt::NoModifier, vkDown},
      {Qt::Key_PageUp, Qt::NoModifier, vkPrior},
      {Qt::Key_PageDown, Qt::NoModifier, vkNext},
      {Qt::Key_Home, Qt::NoModifier, vkHome},
      {Qt::Key_End, Qt::NoModifier, vkEnd},
      {Qt::Key_Tab, Qt::NoModifier, vkTab},
      // Shift+Tab arrives as its own Qt key; the routing sees Tab with Shift.
      {Qt::Key_Backtab, Qt::ShiftModifier, vkTab},
      {Qt::Key_Return, Qt::NoModifier, vkReturn},
      {Qt::Key_Enter, Qt::KeypadModifier, vkReturn},
      {Qt::Key_Escape, Qt::NoModifier, vkEscape},
      {Qt::Key_Pause, Qt::NoModifier, vkPause},
      {Qt::Key_Backspace, Qt::NoModifier, vkBack},
      {Qt::Key_Delete, Qt::NoModifier, vkDelete},
      {Qt::Key_Insert, Qt::NoModifier, vkInsert},
      {Qt::Key_Space, Qt::NoModifier, vkSpace},
      {Qt::Key_Shift, Qt::ShiftModifier, vkShift},
      {Qt::Key_Control, Qt::ControlModifier, vkControl},
      {Qt::Key_Alt, Qt::AltModifier, vkMenu},
      {Qt::Key_Print, Qt::NoModifier, vkSnapshot},
      {Qt::Key_Plus, Qt::NoModifier, vkOemPlus},
      {Qt::Key_Minus, Qt::NoModifier, vkOemMinus},
      {Qt::Key_Comma, Qt::NoModifier, vkOemComma},
      {Qt::Key_Period, Qt::NoModifier, vkOemPeriod},
      // The keypad's digits and operators are keys of their own.
      {Qt::Key_0, Qt::KeypadModifier, vkNumpad0},
      {Qt::Key_7, Qt::KeypadModifier, vkNumpad0 + 7},
      {Qt::Key_Plus, Qt::KeypadModifier, vkAdd},
      {Qt::Key_Minus, Qt::KeypadModifier, vkSubtract},
      {Qt::Key_Asterisk, Qt::KeypadModifier, vkMultiply},
      {Qt::Key_Slash, Qt::KeypadModifier, vkDivide},
      {Qt::Key_Period, Qt::KeypadModifier, vkDecimal},
      // Keypad arrows keep the arrow codes.
      {Qt::Key_Left, Qt::KeypadModifier, vkLeft},
      // Keys the system has no code for.
      {Qt::Key_unknown, Qt::NoModifier, 0},
      {Qt::Key_VolumeUp, Qt::NoModifier, 0},
      {Qt::Key_Meta, Qt::MetaModifier, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyOf(c.qt, c.modifiers), c.vk) << std::hex << c.qt;
}

TEST(QtKeys, ModifiersAndButtonsMakeTheShiftSet) {
  struct Case {
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons buttons;
    ShiftState shift;
  };
  const Case cases[] = {
      {Qt::NoModifier, Qt::NoButton, 0},
      {Qt::ShiftModifier, Qt::NoButton, ssShift},
      {Qt::AltModifier, Qt::NoButton, ssAlt},
      {Qt::ControlModifier, Qt::NoButton, ssCtrl},
      {Qt::ShiftModifier | Qt::ControlModifier, Qt::NoButton, ssShift | ssCtrl},
      // Meta and the keypad flag have no place in the set.
      {Qt::MetaModifier | Qt::KeypadModifier, Qt::NoButton, 0},
      {Qt::NoModifier, Qt::LeftButton, ssLeft},
      {Qt::AltModifier, Qt::RightButton | Qt::MiddleButton, ssAlt | ssRight | ssMiddle},
  };
  for (const Case& c : cases) EXPECT_EQ(ShiftStateOf(c.modifiers, c.buttons), c.shift);
}

TEST(QtKeys, KeyPressesTypeTheCharactersTheRoutingTakes) {
  struct Case {
    int qt;
    Qt::KeyboardModifiers modifiers;
    QString text;
    std::u16string typed;
  };
  const Case cases[] = {
      {Qt::Key_A, Qt::NoModifier, "a", u"a"},
      {Qt::Key_A, Qt::ShiftModifier, "A", u"A"},
      // Ctrl+letters are control characters whatever text the platform gave.
      {Qt::Key_R, Qt::ControlModifier, "r", u"\x12"},
      {Qt::Key_S, Qt::ControlModifier, "\x13", u"\x13"},
      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "", u"\x1a"},
      // Alt+key is a menu key, no character; Ctrl+Alt (AltGr) types.
      {Qt::Key_A, Qt::AltModifier, "a", u""},
      {Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, "@", u"@"},
      {Qt::Key_Return, Qt::NoModifier, "\r", u"\r"},
      // Tab types nothing, so that it never passes for Ctrl+I.
      {Qt::Key_Tab, Qt::NoModifier, "\t", u""},
      {Qt::Key_Backtab, Qt::ShiftModifier, "\t", u""},
      {Qt::Key_I, Qt::ControlModifier, "\t", u"\t"},
      {Qt::Key_Left, Qt::NoModifier, "", u""},
      // Backspace, Enter and Escape are the control characters a key types; Delete and the rest type none.
      {Qt::Key_Backspace, Qt::NoModifier, "\b", u"\b"},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", u"\x1b"},
      {Qt::Key_Delete, Qt::NoModifier, "\x7f", u""},
      {Qt::Key_Delete, Qt::KeypadModifier, "\x7f", u""},
      {Qt::Key_Delete, Qt::ShiftModifier, "\x7f", u""},
      {Qt::Key_BracketRight, Qt::ControlModifier, "\x1d", u""},
      {Qt::Key_2, Qt::ControlModifier, QString(QChar(0)), u""},
      // Ctrl with a digit is a page key, whatever text X11 gives it: its digit, or Escape for Ctrl+3.
      {Qt::Key_1, Qt::ControlModifier, "1", u""},
      {Qt::Key_3, Qt::ControlModifier, "\x1b", u""},
      {Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, "0", u""},
      {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, "!", u""},
      // Ctrl+[ is Escape's control character, Ctrl+Return a line feed: Ctrl chords type no character.
      {Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b", u""},
      {Qt::Key_Return, Qt::ControlModifier, "\r", u""},
      {Qt::Key_Space, Qt::ControlModifier, " ", u""},
      {Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x85)) + "x", u"x"},
      {Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xE3\x81\x82"), u"\u3042"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::CharactersOf(c.qt, c.modifiers, c.text), c.typed) << c.text.toStdString();
}

}  // namespace
}  // namespace quillory::qtkeys_test
