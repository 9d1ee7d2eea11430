// The board window's text masks: the labels the input pad draws on the board, as alpha words made from a
// monochrome line of text rendered at twice their size.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Textengine.h"
#include "shell/Services.h"

namespace quillory {

// `TMainForRunF::RenderTextMask`: one line of UTF-8 text in "ＭＳ ゴシック" at the font height `height`
// (positive: the cell height in pixels), measured at that height and drawn black at twice it; each mask
// pixel counts the ink of its 2 x 2 block. An empty text is one blank; a negative height gives the fixed
// 50 x 50 block. Never smaller than 1 x 1: a text the engine finds no font for, or whose bitmap cannot be
// had, gives a blank mask of its measured size (1 x 1 when that cannot be had either).
TextMask RenderTextMask(const std::string& text, int32_t height);

// The mask of `width` x `height` pixels from a monochrome bitmap of at least twice that size whose set
// bits are ink: alpha = floor(255 a / 4) + floor(255 b / 4), with a and b the ink pixels of the upper and
// lower pair of the pixel's 2 x 2 block.
TextMask TextMaskFromBitmap(const platform::MonoSurface& bitmap, int32_t width, int32_t height);

}  // namespace quillory
