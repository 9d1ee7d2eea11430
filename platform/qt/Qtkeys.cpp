#include "platform/qt/Qtkeys.h"

#include <QString>
#include <algorithm>
#include <array>

namespace quillory::platform {
namespace {

struct KeyRow {
  int qt;
  uint16_t vk;
};

// Keys whose code is not their position in a run of letters, digits or function keys. Sorted by Qt key
// for the binary search.
constexpr std::array kKeyTable = std::to_array<KeyRow>({
    {Qt::Key_Space, vkSpace},       {Qt::Key_Plus, vkOemPlus},     {Qt::Key_Comma, vkOemComma},
    {Qt::Key_Minus, vkOemMinus},    {Qt::Key_Period, vkOemPeriod}, {Qt::Key_Semicolon, vkOemPlus},
    {Qt::Key_Equal, vkOemPlus},     {Qt::Key_Escape, vkEscape},    {Qt::Key_Tab, vkTab},
    {Qt::Key_Backtab, vkTab},       {Qt::Key_Backspace, vkBack},   {Qt::Key_Return, vkReturn},
    {Qt::Key_Enter, vkReturn},      {Qt::Key_Insert, vkInsert},    {Qt::Key_Delete, vkDelete},
    {Qt::Key_Pause, vkPause},       {Qt::Key_Print, vkSnapshot},   {Qt::Key_Home, vkHome},
    {Qt::Key_End, vkEnd},           {Qt::Key_Left, vkLeft},        {Qt::Key_Up, vkUp},
    {Qt::Key_Right, vkRight},       {Qt::Key_Down, vkDown},        {Qt::Key_PageUp, vkPrior},
    {Qt::Key_PageDown, vkNext},     {Qt::Key_Shift, vkShift},      {Qt::Key_Control, vkControl},
    {Qt::Key_Alt, vkMenu},          {Qt::Key_CapsLock, vkCapital}, {Qt::Key_NumLock, vkNumLock},
    {Qt::Key_ScrollLock, vkScroll}, {Qt::Key_Help, vkHelp},
});

static_assert(std::is_sorted(kKeyTable.begin(), kKeyTable.end(),
                             [](const KeyRow& a, const KeyRow& b) { return a.qt < b.qt; }));

// The keypad's keys carry the keypad modifier; its digits and operators have codes of their own.
uint16_t KeypadKeyOf(int qtKey) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>(vkNumpad0 + (qtKey - Qt::Key_0));
  switch (qtKey) {
    case Qt::Key_Asterisk:
      return vkMultiply;
    case Qt::Key_Plus:
      return vkAdd;
    case Qt::Key_Minus:
      return vkSubtract;
    case Qt::Key_Period:
      return vkDecimal;
    case Qt::Key_Slash:
      return vkDivide;
    default:
      return 0;
  }
}

// Of the control characters only Backspace, Enter and Escape reach the system's key presses as characters;
// Delete and the rest are keys alone there, and typed into a text they would stay in it unseen.
bool IsTypedCharacter(char16_t c) {
  if (c == u'\b' || c == u'\r' || c == 0x1B) return true;
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

}  // namespace

uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier)
    if (const uint16_t vk = KeypadKeyOf(qtKey)) return vk;
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>(qtKey);
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint16_t>(qtKey);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<uint16_t>(vkF1 + (qtKey - Qt::Key_F1));
  const auto* row = std::lower_bound(kKeyTable.begin(), kKeyTable.end(), qtKey,
                                     [](const KeyRow& r, int key) { return r.qt < key; });
  return row != kKeyTable.end() && row->qt == qtKey ? row->vk : 0;
}

ShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  ShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

std::u16string CharactersOf(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  const bool ctrl = (modifiers & Qt::ControlModifier) != 0, alt = (modifiers & Qt::AltModifier) != 0;
  if (ctrl && !alt) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return {static_cast<char16_t>(qtKey - Qt::Key_A + 1)};
    // Any other Ctrl chord is a key alone: X11 gives Ctrl+digit its digit, and Ctrl+3 or Ctrl+[ the
    // Escape character, which typed would write the digit or open the board dialog.
    return {};
  }
  if (alt && !ctrl) return {};
  // Tab moves between parts and controls; its character would read as Ctrl+I.
  if (qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab) return {};
  std::u16string typed;
  for (const QChar c : text)
    if (IsTypedCharacter(c.unicode())) typed += c.unicode();
  return typed;
}

}  // namespace quillory::platform
