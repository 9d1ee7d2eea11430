// The nine-item colour box the forms share: items 0..7 the fixed colours whose channels are 0 or 255
// (item bit 0 red, bit 1 green, bit 2 blue), item 8 "設定" any other colour, chosen in the colour dialog.
// The box's tag holds the colour it stands for (0x00RRGGBB). The list draws each colour as a swatch and
// the closed box the tag's colour.
#pragma once

#include <cstdint>

class QComboBox;
class QWidget;

namespace quillory::colorcombo {

inline constexpr int32_t kFreeColorItem = 8;

// A new colour box named `name` (its list holds the hints back while open).
QComboBox* NewColorComboBox(QWidget* parent, const char* name);
// `SetColorComboIndex`: the tag takes the colour's low 24 bits and the box selects its item.
void SetColorComboIndex(QComboBox& box, uint32_t colour);
// The colour in the box's tag.
uint32_t ComboColor(const QComboBox& box);
// The user chose the box's current item: a fixed item puts its colour into the tag; the free item runs
// the colour dialog captioned `caption` on the tag, which keeps its colour when the dialog is cancelled.
void ColorComboBoxChange(QComboBox& box, const char* caption);

}  // namespace quillory::colorcombo
