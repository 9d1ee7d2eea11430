// Another program's windows for the X11 tests: plain X windows whose background the server paints, so a
// grab shows their colour at once, with the properties a window manager or a program would set.
//
// Each argument is one window "x,y,w,h,RRGGBB,title,flags"; the flags are any of
//   u  the title as _NET_WM_NAME (UTF-8), else as WM_NAME
//   f  _NET_FRAME_EXTENTS 4 left, 5 right, 20 top, 6 bottom
//   a  _NET_WM_STATE_ABOVE
//   c  a cursor of its own: 16 x 16, its top 12 rows white, hot spot (3, 5)
// The windows are mapped in order (the last on top); their ids are printed one a line, then "ready".
// Then each line on standard input "colour N RRGGBB" repaints window N and answers "ok"; end of input ends.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct HelperWindow {
  int x = 0, y = 0, w = 1, h = 1;
  uint32_t colour = 0;
  std::string title, flags;
};

bool ParseWindowText(const std::string& text, HelperWindow& window) {
  std::vector<std::string> fields;
  std::stringstream in(text);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  if (fields.size() < 6) return false;
  window.x = std::atoi(fields[0].c_str());
  window.y = std::atoi(fields[1].c_str());
  window.w = std::atoi(fields[2].c_str());
  window.h = std::atoi(fields[3].c_str());
  window.colour = static_cast<uint32_t>(std::strtoul(fields[4].c_str(), nullptr, 16));
  window.title = fields[5];
  window.flags = fields.size() > 6 ? fields[6] : "";
  return window.w > 0 && window.h > 0;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

void Sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

xcb_cursor_t BlockCursor(xcb_connection_t* c, xcb_window_t root) {
  // Source and mask: the top 12 of 16 rows, each row padded to 32 bits as the server reads bitmaps.
  uint8_t bits[64] = {};
  for (int row = 0; row < 12; ++row) bits[row * 4] = bits[row * 4 + 1] = 0xFF;
  const xcb_pixmap_t source = xcb_generate_id(c), mask = xcb_generate_id(c);
  for (xcb_pixmap_t p : {source, mask}) {
    xcb_create_pixmap(c, 1, p, root, 16, 16);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t ink[] = {1, 0};  // set bits draw 1
    xcb_create_gc(c, gc, p, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, ink);
    xcb_put_image(c, XCB_IMAGE_FORMAT_XY_BITMAP, p, gc, 16, 16, 0, 0, 0, 1, sizeof bits, bits);
    xcb_free_gc(c, gc);
  }
  const xcb_cursor_t cursor = xcb_generate_id(c);
  xcb_create_cursor(c, cursor, source, mask, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 3, 5);
  return cursor;
}

xcb_window_t MakeWindow(xcb_connection_t* c, xcb_screen_t* screen, const HelperWindow& s) {
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t values[] = {s.colour, XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t>(s.x),
                    static_cast<int16_t>(s.y), static_cast<uint16_t>(s.w), static_cast<uint16_t>(s.h), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                    values);
  const bool utf8 = s.flags.find('u') != std::string::npos;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, utf8 ? Atom(c, "_NET_WM_NAME") : xcb_atom_t{XCB_ATOM_WM_NAME},
                      utf8 ? Atom(c, "UTF8_STRING") : xcb_atom_t{XCB_ATOM_STRING}, 8,
                      static_cast<uint32_t>(s.title.size()), s.title.data());
  const uint32_t pid = static_cast<uint32_t>(getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  if (s.flags.find('f') != std::string::npos) {
    const uint32_t extents[] = {4, 5, 20, 6};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                        extents);
  }
  if (s.flags.find('a') != std::string::npos) {
    const xcb_atom_t above = Atom(c, "_NET_WM_STATE_ABOVE");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);
  }
  if (s.flags.find('c') != std::string::npos) {
    const uint32_t cursor = BlockCursor(c, screen->root);
    xcb_change_window_attributes(c, w, XCB_CW_CURSOR, &cursor);
  }
  xcb_map_window(c, w);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  std::vector<xcb_window_t> windows;
  for (int i = 1; i < argc; ++i) {
    HelperWindow window;
    if (!ParseWindowText(argv[i], window)) return 3;
    windows.push_back(MakeWindow(c, screen, window));
  }
  Sync(c);
  for (xcb_window_t w : windows) std::printf("%u\n", w);
  std::printf("ready\n");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    std::stringstream in(line);
    std::string command, colour;
    size_t index = 0;
    in >> command >> index >> colour;
    if (command == "colour" && index < windows.size()) {
      const uint32_t pixel = static_cast<uint32_t>(std::strtoul(colour.c_str(), nullptr, 16));
      xcb_change_window_attributes(c, windows[index], XCB_CW_BACK_PIXEL, &pixel);
      xcb_clear_area(c, 0, windows[index], 0, 0, 0, 0);
      Sync(c);
    }
    std::printf("ok\n");
    std::fflush(stdout);
  }
  xcb_disconnect(c);
  return 0;
}
