// The desktop's cursor and held buttons on X11: XFixes gives the shape with its serial, the core pointer
// query the buttons. Elsewhere (offscreen, Wayland) nothing is told.
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "platform/qt/Qtuihost.h"
#include "platform/qt/Xcb.h"

namespace quillory::platform {
namespace {



// Longest side, in pixels, of a cursor picture handed out; wider or taller shapes are scaled down
// to it.
constexpr int32_t kRecordedCursorSide = 32;

bool XFixesReady(xcb_connection_t* c) {
  // The version must be announced once per connection before the cursor requests are answered.
  static xcb_connection_t* announced = nullptr;
  // The handshake is remembered for one connection, so a different connection goes through it
  // again.
  if (announced == c) return true;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (ext == nullptr || !ext->present) return false;
  // xcb allocates replies with malloc and leaves them to the caller, hence the owner that calls
  // free.
  std::unique_ptr<xcb_xfixes_query_version_reply_t, decltype(&std::free)> version(
      xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr), &std::free);
  // Without a reply `announced` stays as it was, so the next call tries the handshake again.
  if (!version) return false;
  announced = c;
  return true;
}

}  // namespace

bool QtUiHost::DesktopCursor(DesktopCursorShape& out) {
  xcb_connection_t* c = xcb::Connection();
  if (c == nullptr || !XFixesReady(c)) return false;
  std::unique_ptr<xcb_xfixes_get_cursor_image_reply_t, decltype(&std::free)> image(
      xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr), &std::free);
  if (!image || image->width == 0 || image->height == 0) return false;
  const int32_t w = image->width, h = image->height;
  const int32_t largest = std::max(w, h);
  // Larger cursors shrink to fit, keeping their proportions; smaller ones stay as they are.
  const double scale = largest > kRecordedCursorSide ? static_cast<double>(kRecordedCursorSide) / largest : 1.0;
  // A 64 x 48 cursor has scale 0.5 and becomes 32 x 24. For a very thin one, such as 100 x 2, the
  // height truncates to 0 and is raised to 1, so the picture never loses a dimension.
  const int32_t ow = std::max(1, static_cast<int32_t>(w * scale)), oh = std::max(1, static_cast<int32_t>(h * scale));
  const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
  // Checked before the pixels are read and before `out` is touched: each false return leaves `out`
  // unchanged.
  if (xcb_xfixes_get_cursor_image_cursor_image_length(image.get()) < w * h) return false;
  out.serial = image->cursor_serial;
  out.picture.width = ow;
  out.picture.height = oh;
  // The hot spot shrinks by the same factor, so it stays on the same spot of the picture: 10
  // becomes 5 at scale 0.5.
  out.picture.hotX = static_cast<int32_t>(image->xhot * scale);
  out.picture.hotY = static_cast<int32_t>(image->yhot * scale);
  out.picture.argb.resize(static_cast<size_t>(ow) * oh);
  // Each target pixel copies one source pixel without blending: at scale 0.5, column 31 reads
  // column 62. The min calls keep a rounded-up quotient inside the last row and column.
  for (int32_t y = 0; y < oh; ++y)
    for (int32_t x = 0; x < ow; ++x)
      out.picture.argb[static_cast<size_t>(y) * ow + x] =
          pixels[static_cast<size_t>(std::min(h - 1, static_cast<int32_t>(y / scale))) * w +
                 std::min(w - 1, static_cast<int32_t>(x / scale))];
  return true;
}

uint32_t QtUiHost::DesktopButtonsDown() {
  xcb_connection_t* c = xcb::Connection();
  if (c == nullptr) return 0;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
      xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr), &std::free);
  if (!pointer) return 0;
  uint32_t down = 0;
  // X numbers the middle button 2 and the right one 3, so the masks cross over here.
  if (pointer->mask & XCB_BUTTON_MASK_1) down |= kPressLeft;
  if (pointer->mask & XCB_BUTTON_MASK_2) down |= kPressMiddle;
  if (pointer->mask & XCB_BUTTON_MASK_3) down |= kPressRight;
  return down;
}

}  // namespace quillory::platform
