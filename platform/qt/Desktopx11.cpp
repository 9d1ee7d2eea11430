/*
 * Talks to the X server directly for what the window toolkit does not offer: input shapes, presses
 * made anywhere on the desktop, held buttons and the dock lookup. Presses take two steps: watching
 * selects raw events on the root window and installs an event filter, which gathers them as bits
 * until a caller takes them. The other functions keep no state and ask the server on each call.
 * Without an X connection they do nothing or answer false or 0.
 */
#include "platform/qt/Desktopx11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "platform/Uihost.h"
#include "platform/qt/Xcb.h"

namespace quillory::platform {
namespace {

using xcb::Atom;
using xcb::Owned;
using xcb::RootWindow;


// The keycodes that give `keysym` without modifiers.
std::vector<uint8_t> KeycodesOf(xcb_connection_t* c, uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const uint8_t first = setup->min_keycode;
  // Both ends of the keycode range count, hence the plus one.
  const int count = setup->max_keycode - first + 1;
  const auto reply = Owned(xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, first, static_cast<uint8_t>(count)), nullptr));
  std::vector<uint8_t> codes;
  if (!reply || reply->keysyms_per_keycode == 0) return codes;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
  const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
  // The reply is one flat table with keysyms_per_keycode entries for each keycode. With a first
  // keycode of 8 and 7 entries each, index 15 belongs to keycode 8 + 15 / 7 = 10. A match in any
  // column counts, so a keycode can appear twice, which does no harm to the searches made here.
  for (int i = 0; i < length; ++i)
    if (syms[i] == keysym) codes.push_back(static_cast<uint8_t>(first + i / reply->keysyms_per_keycode));
  return codes;
}

// Latches raw presses of every device as the X server reports them to the root window.
class RawPressFilter final : public QAbstractNativeEventFilter {
 public:
  explicit RawPressFilter(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(c, &xcb_input_id);
    // An opcode of 0 stands for a server without the input extension; Usable reports it and the
    // filter is then not installed.
    opcode_ = input != nullptr && input->present ? input->major_opcode : 0;
    escape_ = KeycodesOf(c, 0xff1b);
    numLock_ = KeycodesOf(c, 0xff7f);
    print_ = KeycodesOf(c, 0xff61);
  }
  bool Usable() const { return opcode_ != 0; }
  // Clears only the bits asked for: with left and middle latched (5), Take(1) returns 1 and leaves
  // 4 for a later call. Repeated presses of one button between two takes merge into a single bit.
  uint32_t Take(uint32_t which) {
    const uint32_t taken = latched_ & which;
    latched_ &= ~which;
    return taken;
  }
  // Only listens: it returns false on every path, so Qt goes on to handle the event as usual.
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks events sent by another client and is masked off before
    // comparing.
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC) return false;
    // One cast serves both kinds, since raw key and raw button events have the same layout up to
    // `detail`, which holds the button number or the keycode. The extension is checked first
    // because other extensions use generic events too.
    const auto* raw = static_cast<const xcb_input_raw_button_press_event_t*>(message);
    if (raw->extension != opcode_) return false;
    if (raw->event_type == XCB_INPUT_RAW_BUTTON_PRESS) latched_ |= ButtonBit(raw->detail);
    if (raw->event_type == XCB_INPUT_RAW_KEY_PRESS) latched_ |= KeyBit(raw->detail);
    return false;
  }

 private:
  static uint32_t ButtonBit(uint32_t button) {
    switch (button) {
      case 1:
        return kPressLeft;
      case 2:
        return kPressMiddle;
      case 3:
        return kPressRight;
      // Further buttons, such as 4 and 5 for the wheel, latch nothing.
      default:
        return 0;
    }
  }
  uint32_t KeyBit(uint32_t code) const {
    const auto in = [code](const std::vector<uint8_t>& codes) {
      return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    uint32_t bits = 0;
    if (in(escape_)) bits |= kPressEscape;
    if (in(numLock_)) bits |= kPressNumLock;
    if (in(print_)) bits |= kPressPrintScreen;
    return bits;
  }
  uint8_t opcode_ = 0;
  std::vector<uint8_t> escape_, numLock_, print_;
  uint32_t latched_ = 0;
};

// Made on first use; it lives as long as the application that feeds it.
RawPressFilter*& PressFilter() {
  static RawPressFilter* filter = nullptr;
  return filter;
}

// Tells the server which input extension version the client speaks, which has to come before
// events are selected, and gives up below version 2, where raw events do not exist.
bool SelectRawPresses(xcb_connection_t* c) {
  const auto version =
      Owned(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!version || version->major_version < 2) return false;
  // The request reads the mask words straight after the header, so `bits` must directly follow
  // `head`; the 1 in the header is the number of 32-bit words.
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
  xcb_input_xi_select_events(c, RootWindow(c), 1, &mask.head);
  xcb_flush(c);
  return true;
}

bool HasDockType(xcb_connection_t* c, xcb_window_t window, xcb_atom_t typeAtom, xcb_atom_t dock) {
  const auto reply = Owned(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, typeAtom, XCB_ATOM_ATOM, 0, 32), nullptr));
  // A window without the property answers with format 0 and so counts as no dock.
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes and an atom takes four. A window may list several types, so the whole
  // list is searched.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + count, dock) != atoms + count;
}

// The window or one of its descendants (a window manager's frame holds the client) is a dock.
bool DockWithin(xcb_connection_t* c, xcb_window_t window, xcb_atom_t typeAtom, xcb_atom_t dock, int depth) {
  if (HasDockType(c, window, typeAtom, dock)) return true;
  // `depth` is the number of levels still to descend; it bounds the search, as each window visited
  // costs at least one round trip to the server.
  if (depth == 0) return false;
  const auto tree = Owned(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
  if (!tree) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  return std::any_of(children, children + count,
                     [&](xcb_window_t child) { return DockWithin(c, child, typeAtom, dock, depth - 1); });
}

}  // namespace

// A null region removes the input shape, so the whole window takes the mouse again; an empty
// region sends no rectangles, and the window then takes none of it.
void SetInputRegion(QWidget& window, const QRegion* region) {
  xcb_connection_t* c = xcb::Connection();
  // Checked before winId(), which would otherwise create the native window.
  if (c == nullptr || window.windowHandle() == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  if (region == nullptr) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_PIXMAP_NONE);
  } else {
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(static_cast<size_t>(region->rectCount()));
    for (const QRect& r : *region)
      rects.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                       static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
  }
  xcb_flush(c);
}

bool WatchDesktopPresses() {
  // A filter that is already there means an earlier call succeeded, so events are selected and the
  // filter installed only once.
  if (PressFilter() != nullptr) return true;
  xcb_connection_t* c = xcb::Connection();
  if (c == nullptr || QCoreApplication::instance() == nullptr) return false;
  auto filter = std::make_unique<RawPressFilter>(c);
  if (!filter->Usable() || !SelectRawPresses(c)) return false;
  // Stored only after both checks pass: a failed call frees its filter and leaves the slot null,
  // so a later call can try again. From here the static pointer holds the filter.
  PressFilter() = filter.release();
  QCoreApplication::instance()->installNativeEventFilter(PressFilter());
  return true;
}

uint32_t TakeWatchedPresses(uint32_t which) {
  // Reads 0 until WatchDesktopPresses has succeeded; earlier presses are not recovered.
  return PressFilter() != nullptr ? PressFilter()->Take(which) : 0;
}

uint32_t DesktopButtonsHeld() {
  xcb_connection_t* c = xcb::Connection();
  if (c == nullptr) return 0;
  const auto reply = Owned(xcb_query_pointer_reply(c, xcb_query_pointer(c, RootWindow(c)), nullptr));
  if (!reply) return 0;
  const uint16_t mask = reply->mask;
  // Gives 1 for left, 2 for right and 4 for middle; X has right as button 3 and middle as button
  // 2. Left and right held together give 3.
  return (mask & XCB_KEY_BUT_MASK_BUTTON_1 ? 1u : 0u) | (mask & XCB_KEY_BUT_MASK_BUTTON_3 ? 2u : 0u) |
         (mask & XCB_KEY_BUT_MASK_BUTTON_2 ? 4u : 0u);
}

bool IsDockWindowAt(int32_t x, int32_t y) {
  xcb_connection_t* c = xcb::Connection();
  if (c == nullptr) return false;
  const xcb_window_t root = RootWindow(c);
  // Translating from the root to itself leaves the point alone; the call is made for `child`, the
  // root's direct child under the point.
  const auto at = Owned(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, root, root, static_cast<int16_t>(x), static_cast<int16_t>(y)),
      nullptr));
  if (!at || at->child == XCB_WINDOW_NONE) return false;
  const xcb_atom_t typeAtom = Atom(c, "_NET_WM_WINDOW_TYPE"), dock = Atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
  if (typeAtom == XCB_ATOM_NONE || dock == XCB_ATOM_NONE) return false;
  // Two levels down reaches a client inside a window manager's frame, even with one more window in
  // between.
  return DockWithin(c, at->child, typeAtom, dock, 2);
}

}  // namespace quillory::platform
