/*
 * Copies a desktop rectangle into an image the caller has already sized, checking the grab's size
 * before the first pixel is written; waiting for repaints is a separate call.
 */
#include "core/Screengrab.h"

#include <chrono>
#include <thread>

#include "core/Img.h"
#include "platform/Uihost.h"

namespace quillory {

void LetScreenSettle() {
  platform::Ui().ProcessMessages();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool GrabScreenInto(int32_t left, int32_t top, TImg& image) {
  if (!image.HasPixels()) return false;
  const int32_t w = image.width(), h = image.height();
  platform::ScreenGrab grab;
  if (!platform::Ui().GrabScreen({left, top, left + w, top + h}, grab) || grab.width != w || grab.height != h)
    return false;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* from = grab.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    uint32_t* to = image.Row(y);
    // The OR forces the top byte, so 0x00123456 is stored as 0xFF123456.
    for (int32_t x = 0; x < w; ++x) to[x] = from[x] | 0xFF000000u;
  }
  return true;
}

}  // namespace quillory
