// PageEffectWord: the 32-bit word per page that says how the change to the next page is drawn and how
// the board window shows the page. The page operations themselves are operations of TObj (board/Obj.h).
//
// bits  meaning
//  0-7  transition time in 250 ms units: 0 none, 1..15 at the end of the display time, 16+ all of it
//  8-15 effect parameter 0..255
// 16-23 effect kind: 0 none, 1 scroll, 2 wipe, 3 circle or square wipe, 4 blend or mosaic, 5 random
// 24-27 page display mode of the board window: 0 whiteboard, 1 over the desktop, 2 over a
//       presentation, 3 over the camera picture
// 28-31 unused, kept as they are
#pragma once

#include <cstdint>

namespace quillory {

constexpr uint32_t kDefaultPageEffect = 0x40000;  // blend, no transition time, display mode 0

constexpr uint32_t EffectTransitionTime(uint32_t word) { return word & 0xFF; }
constexpr uint32_t EffectParam(uint32_t word) { return (word >> 8) & 0xFF; }
constexpr uint32_t EffectKind(uint32_t word) { return (word >> 16) & 0xFF; }
constexpr int32_t EffectWindowMode(uint32_t word) { return static_cast<int32_t>((word >> 24) & 0x0F); }
constexpr uint32_t WithWindowMode(uint32_t word, int32_t mode) {
  return (word & ~0x0F000000u) | ((static_cast<uint32_t>(mode) & 0x0F) << 24);
}

}  // namespace quillory
