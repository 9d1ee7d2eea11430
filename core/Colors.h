// Colour routines. An RGB value is 0x00RRGGBB; a colour value is 0x00BBGGRR, or a system colour
// 0xFF0000nn naming system colour nn. `PackedHsv` holds hue (bits 16-31, 0..3599 tenths of a degree:
// 0 red, 1200 green, 2400 blue), saturation (bits 8-15) and value (bits 0-7, the largest channel).
#pragma once

#include <cstdint>

namespace quillory {

using PackedHsv = uint32_t;

// The HSV form of an RGB value. A non-zero `previous` that converts back to exactly this colour is
// returned as it is, so greys and black keep the hue and saturation the user chose.
PackedHsv RgbToHsv(uint32_t rgb, PackedHsv previous);
// The RGB value of an HSV form (the last conversion is cached).
uint32_t HsvToRgb(PackedHsv hsv);
// Exchanges bytes 0 and 2 and clears byte 3 (RGB value to colour value and back).
uint32_t SwapRedBlue(uint32_t colour);
// The RGB value of a colour value; a system colour is first replaced by its current colour.
uint32_t ColorToRgb(uint32_t colour);
// The index a colour combo box selects for a colour: 0..7 when each of the three low bytes is 0 or
// 255 (bit 0 = byte 2 is 255, bit 1 = byte 1, bit 2 = byte 0), else 8 (a custom colour).
int32_t ColorComboIndex(uint32_t colour);
// A colour combo box as its forms keep it: nine owner-drawn items (0..7 the basic colours, 8 any other),
// the selected item and, in `tag`, the RGB value it stands for.
struct ColorComboState {
  int32_t itemCount = 0;
  int32_t itemIndex = -1;
  int32_t tag = 0;
};
// `SetColorComboIndex`: pads the list to nine items, keeps `rgb` (top byte ignored) in the tag and selects
// its item.
void SetColorComboIndex(ColorComboState& combo, uint32_t rgb);
// The RGB value of basic colour item 0..7 (bit 0 red, bit 1 green, bit 2 blue).
uint32_t BasicComboColor(int32_t item);
// The fixed 256-colour palette as RGB values (indices outside 0..255 give 0).
uint32_t PaletteIndexToColor(int32_t index);

}  // namespace quillory
