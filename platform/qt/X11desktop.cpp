/*
 * Lists, activates and resizes windows and presses keys over the X connection that Qt already
 * holds. Each public function fetches that connection first and gives its empty or false result
 * when there is none. Facts about a window come largely from its properties, which Property
 * fetches as bytes and Words turns into 32-bit items. Where the outcome of a request decides the
 * result, the code waits for the server's answer; activation and the key release are only flushed.
 */
#include "platform/qt/X11desktop.h"

#include "platform/qt/Xcb.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/Keys.h"

namespace quillory::platform {
namespace {

using xcb::Atom;
using xcb::RootWindow;

constexpr uint32_t kKeysymNext = 0xFF56;
constexpr uint32_t kKeysymPrior = 0xFF55;
// How long a synthetic key stays down.
constexpr auto kKeyHold = std::chrono::milliseconds(40);


// The property's items of `format` bits; empty when the window has none of that type.
std::vector<uint8_t> Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  // The length is counted in 32-bit units, so at most 65536 units, or 262144 bytes, are read and a
  // longer property is cut there.
  xcb::Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1 << 16), nullptr));
  // A type of None means that the window has no such property. If it has one of another type, the
  // server sends no value, and the vector built below is empty as well.
  if (!reply || reply->type == XCB_ATOM_NONE) return {};
  const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(reply.get()));
  return std::vector<uint8_t>(data, data + xcb_get_property_value_length(reply.get()));
}

// Bytes short of a whole word are dropped, so 10 bytes give 2 words. The copy is skipped for an
// empty list, whose data() may be null.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> words(bytes.size() / 4);
  if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

// The stacking list of the window manager, bottom first; else the root's children.
std::vector<xcb_window_t> StackedWindows(xcb_connection_t* c, xcb_window_t root) {
  // An empty or absent list moves on to the next source. The last one, the root's children, is
  // returned by the server in stacking order from bottom to top.
  for (const char* name : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
    const std::vector<uint32_t> list = Words(Property(c, root, Atom(c, name), XCB_ATOM_WINDOW));
    if (!list.empty()) return list;
  }
  xcb::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

// The window may vanish between being listed and being asked about, so any query here can fail.
// Attributes and geometry are required; the rest is filled in where the window has it.
std::optional<DesktopWindow> Describe(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  xcb::Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  xcb::Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  if (!attributes || !geometry) return std::nullopt;
  // The geometry is relative to the parent, and a window manager often puts the client inside a
  // frame window of its own. Translating the client's origin to the root gives desktop
  // coordinates; if that fails, the relative position is used.
  xcb::Reply<xcb_translate_coordinates_reply_t> at(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
  DesktopWindow d;
  d.handle = window;
  d.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  const int32_t x = at ? at->dst_x : geometry->x, y = at ? at->dst_y : geometry->y;
  d.client = {x, y, x + geometry->width, y + geometry->height};
  d.frame = d.client;
  const std::vector<uint32_t> extents = Words(Property(c, window, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL));
  // The extents come as left, right, top, bottom, which is why the top uses index 2. A client at
  // (100, 130) with extents 4, 4, 30, 4 gets a frame starting at (96, 100).
  if (extents.size() == 4) {
    d.frame = {d.client.left - static_cast<int32_t>(extents[0]), d.client.top - static_cast<int32_t>(extents[2]),
               d.client.right + static_cast<int32_t>(extents[1]),
               d.client.bottom + static_cast<int32_t>(extents[3])};
  }
  std::vector<uint8_t> title = Property(c, window, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"));
  // Windows that set no UTF-8 title still carry the older WM_NAME.
  if (title.empty()) title = Property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
  d.title.assign(title.begin(), title.end());
  const std::vector<uint32_t> pid = Words(Property(c, window, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL));
  if (!pid.empty()) d.processId = pid[0];
  const std::vector<uint32_t> state = Words(Property(c, window, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM));
  d.topmost = std::find(state.begin(), state.end(), Atom(c, "_NET_WM_STATE_ABOVE")) != state.end();
  return d;
}

// The key code that gives `keysym` without modifiers; 0 when none does.
xcb_keycode_t KeycodeOf(xcb_connection_t* c, uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  // The protocol allows no key code below 8, so the range has at most 248 codes and fits the byte.
  const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb::Reply<xcb_get_keyboard_mapping_reply_t> map(
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr));
  if (!map || map->keysyms_per_keycode == 0) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  // The reply is a flat table with keysyms_per_keycode entries for each code, and the first entry
  // of a row is the unmodified key. With 7 entries a row and a lowest code of 8, code 10 starts at
  // entry 14.
  for (int i = 0; i < count; ++i)
    if (syms[i * map->keysyms_per_keycode] == keysym) return static_cast<xcb_keycode_t>(setup->min_keycode + i);
  return 0;
}

}  // namespace

std::optional<std::vector<DesktopWindow>> X11DesktopWindows() {
  xcb_connection_t* c = xcb::Connection();
  if (c == nullptr) return std::nullopt;
  const xcb_window_t root = RootWindow(c);
  std::vector<DesktopWindow> windows;
  const std::vector<xcb_window_t> stacked = StackedWindows(c, root);
  // The list runs from bottom to top, so it is walked backwards to put the topmost window first.
  // Windows that can no longer be described are left out.
  for (auto it = stacked.rbegin(); it != stacked.rend(); ++it)
    if (std::optional<DesktopWindow> d = Describe(c, root, *it)) windows.push_back(std::move(*d));
  return windows;
}

bool X11ActivateWindow(WindowId window) {
  xcb_connection_t* c = xcb::Connection();
  if (c == nullptr || window == 0) return false;
  const xcb_window_t root = RootWindow(c);
  const auto target = static_cast<xcb_window_t>(window);
  // This root property shows that a window manager following the EWMH conventions is running. Only
  // then is there someone to act on the message; otherwise the window is raised and focused
  // directly.
  if (!Property(c, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty()) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = Atom(c, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // a pager's request: honoured without the focus-stealing check
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The message names the target but is sent to the root with the substructure masks, because
    // that is where the window manager listens.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  } else {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, target, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
  }
  xcb_flush(c);
  // No answer is awaited, so true means that the request was sent and not that the window is now
  // active.
  return true;
}

bool X11PressKey(uint16_t key) {
  xcb_connection_t* c = xcb::Connection();
  if (c == nullptr) return false;
  // Any other key leaves keysym at 0, which skips the key code search and ends in false.
  const uint32_t keysym = key == vkNext ? kKeysymNext : key == vkPrior ? kKeysymPrior : 0;
  const xcb_keycode_t code = keysym != 0 ? KeycodeOf(c, keysym) : 0;
  if (code == 0) return false;
  const xcb_window_t root = RootWindow(c);
  // The press is sent as a checked request, which waits for the server's verdict. After a refused
  // press there is no key to release.
  xcb::Reply<xcb_generic_error_t> error(
      xcb_request_check(c, xcb_test_fake_input_checked(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root, 0, 0, 0)));
  if (error) return false;
  xcb_flush(c);
  std::this_thread::sleep_for(kKeyHold);
  // The flush after this matters: a release left in the output buffer would keep the key down.
  xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root, 0, 0, 0);
  xcb_flush(c);
  return true;
}

std::optional<std::array<int32_t, 4>> X11FrameExtents(WindowId window) {
  xcb_connection_t* c = xcb::Connection();
  if (c == nullptr || window == 0) return std::nullopt;
  const std::vector<uint32_t> extents = Words(
      Property(c, static_cast<xcb_window_t>(window), Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL));
  if (extents.size() != 4) return std::nullopt;
  // The limit of 32768 also keeps each cast to int32_t in range.
  std::array<int32_t, 4> widths{};
  // A width past any screen is no frame a manager draws.
  for (size_t i = 0; i < 4; ++i) widths[i] = static_cast<int32_t>(std::min<uint32_t>(extents[i], 1u << 15));
  return widths;
}

bool X11ResizeWindow(WindowId window, int32_t width, int32_t height) {
  xcb_connection_t* c = xcb::Connection();
  if (c == nullptr || window == 0) return false;
  const auto target = static_cast<xcb_window_t>(window);
  xcb::Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, target), nullptr));
  if (!geometry) return false;
  // The window manager draws the frame around the client window we size.
  const std::vector<uint32_t> extents = Words(Property(c, target, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL));
  // The caller gives the outer size, so the frame is taken off. With extents 4, 4, 30, 4 an outer
  // 800 x 600 leaves a client of 792 x 566.
  if (extents.size() == 4) {
    width -= static_cast<int32_t>(extents[0] + extents[1]);
    height -= static_cast<int32_t>(extents[2] + extents[3]);
  }
  // X refuses a size of zero, and a negative one would turn into a huge number in the unsigned
  // cast below.
  if (width < 1 || height < 1) return false;
  const uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  // Values must follow the order of the mask bits, width before height. The position bits are
  // absent, so the window is not asked to move.
  const xcb_void_cookie_t cookie =
      xcb_configure_window_checked(c, target, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  xcb::Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
  return !error;
}

}  // namespace quillory::platform
