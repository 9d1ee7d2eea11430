// The X11 connection and the small requests the desktop units share. Where Qt does not run on X11
// (offscreen, Wayland) there is no connection and callers do nothing.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace quillory::platform::xcb {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
// A reply of the X server, freed with it.
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;
template <class T>
Reply<T> Owned(T* reply) {
  return Reply<T>(reply);
}

// Qt's connection to the X server; null where Qt does not run on X11.
xcb_connection_t* Connection();

inline xcb_window_t RootWindow(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// The atom of `name` (made when the server has none yet); XCB_ATOM_NONE when the server does not answer.
xcb_atom_t Atom(xcb_connection_t* c, const char* name);

}  // namespace quillory::platform::xcb
