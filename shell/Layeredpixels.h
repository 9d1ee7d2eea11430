// The pixel work of the layered (see-through) board window: the composed board turned into the window's
// premultiplied picture, the window's own picture taken back out of a screen capture, the desktop bands
// and the merge of a capture into the desktop background. No window is needed: tests and benchmarks call
// these on hand-made pictures.
#pragma once

#include <QImage>
#include <QRegion>
#include <cstdint>
#include <utility>

#include "core/Rect.h"

namespace quillory {

class TImg;

// How the composed board's pixels become layered pixels.
struct LayeredPixelRule {
  uint32_t empty = 0;       // what a fully transparent pixel becomes (the hit colour or 0)
  uint32_t maxAlpha = 255;  // the most alpha a pixel keeps (240 on a desktop page without a capture)
  uint32_t alphaLow = 1;    // alphas up to this one are raised to `alphaHigh`
  uint32_t alphaHigh = 2;
  bool colourKey = false;  // the player's and run-only boards' transparency: the key colour only
};

// The player's and run-only boards' key colour: such pixels are see-through, all others opaque.
inline constexpr uint32_t kLayeredKeyColour = 0x101010;

// Writes `image` (straight alpha, its top-left at `rect`'s) into the premultiplied `bitmap` over
// `rect` ∩ `board` ∩ the bitmap; true when any pixel of the bitmap changed.
bool ComposeLayeredPixels(const TImg& image, const TRect& rect, const TRect& board,
                          const LayeredPixelRule& rule, QImage& bitmap);
// Inside `board` ∩ the bitmap, 0 becomes `hit` (on) or `hit` becomes 0 (off); true when any changed.
bool SwapEmptyPixels(QImage& bitmap, const TRect& board, uint32_t hit, bool on);
// Lowers every pixel above `hit` to `hit` inside `area` ∩ the bitmap (the window shows nothing there but
// still takes the pointer); true when any changed.
bool LowerToHitPixel(QImage& bitmap, const TRect& area, uint32_t hit);

// Takes the layered picture back out of `capture`, a screen capture whose top-left lies at window pixel
// (x, y). Mode 1 keeps the board's alpha on the un-composited pixels (see-through pixels get alpha 0);
// mode 0 makes every pixel opaque. Pixels under opaque board pixels get the last colour computed in their
// row, opaque white at a row's start.
void UncompositeCapture(const QImage& bitmap, TImg& capture, int32_t x, int32_t y, int32_t mode,
                        uint32_t hit);

// The first row and the row count of desktop band `band` (0 to 7, -1 the whole window) of a window
// `height` rows high.
std::pair<int32_t, int32_t> DesktopBandRows(int32_t height, int32_t band);

// Merges an un-composited capture of rows `top` onwards into the opaque `background`: a colour equal to
// the background's stays; a parked capture replaces the rest; otherwise opaque captured pixels (under the
// board) are skipped and the others replace the background only beyond the noise margin (12 per channel
// at alpha 16 and above, else 4). True when any background pixel changed.
bool MergeDesktopCapture(const TImg& capture, int32_t top, bool parked, TImg& background);

// The pixels of `bitmap` that take the pointer (alpha above 0): the window's input region.
QRegion LayeredInputRegion(const QImage& bitmap);

}  // namespace quillory
