// The text image: one line drawn black on a white bitmap of twice the image's size, each 2 x 2 block of
// which gives the coverage of one image pixel.
#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "core/Img.h"
#include "platform/Textengine.h"
#include "shell/Services.h"

namespace quillory {

void TImg::DrawText(const std::string& text, int32_t fontHeight, uint32_t colour, bool centred) {
  if (!HasPixels() || ModeFlags().player) return;
  const int32_t w = width_, h = height_;
  if (w > INT32_MAX / 2 || h > INT32_MAX / 2) return;
  const int32_t bw = 2 * w, bh = 2 * h;
  const size_t count = size_t(bw) * size_t(bh);
  std::unique_ptr<uint32_t[]> bitmap(new (std::nothrow) uint32_t[count]);
  if (!bitmap) return;
  std::fill_n(bitmap.get(), count, 0xFFFFFFFFu);
  platform::TextSurface surface{bitmap.get(), bw, bh};
  const platform::TextFont font{"ＭＳゴシック", fontHeight};
  const int32_t x = centred ? (bw - platform::TextWidth(font, text)) / 2 : 0;
  const auto y = static_cast<int32_t>(int64_t{fontHeight} * 7 / 36);
  platform::DrawTextLine(surface, font, x, y, text, 0x000000);

  TImg coverage(w, h);
  if (!coverage.HasPixels()) return;
  for (int32_t ty = 0; ty < h; ++ty) {
    uint32_t* out = coverage.Row(ty);
    const uint32_t* top = bitmap.get() + size_t(2 * ty) * bw;
    for (int32_t tx = 0; tx < w; ++tx) {
      // Three sub-pixels give at most 189, so only the last one can bring the alpha to 240.
      int32_t alpha = 0;
      bool inked = false;
      for (const uint32_t sub : {top[2 * tx], top[2 * tx + 1], top[bw + 2 * tx], top[bw + 2 * tx + 1]}) {
        const auto blue = static_cast<int32_t>(sub & 0xFF);
        if (blue == 255) continue;
        inked = true;
        alpha += (255 - blue) / 4;
      }
      if (!inked) continue;
      if (alpha >= 240) alpha = 255;
      out[tx] = uint32_t(alpha) << 24 | (colour & 0xFFFFFFu);
    }
  }
  coverage.DrawTo(*this, {placeRect_.left, placeRect_.top, placeRect_.left + w, placeRect_.top + h}, 255);
}

}  // namespace quillory
