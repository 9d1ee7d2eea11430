/*
 * Finds the X connection of the running Qt application, when its platform is xcb, and looks up
 * atoms by name.
 */
#include "platform/qt/Xcb.h"

#include <QGuiApplication>
#include <cstring>

namespace quillory::platform::xcb {

xcb_connection_t* Connection() {
  if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Nothing is cached, so each call costs a round trip to the server.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const auto reply = Owned(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace quillory::platform::xcb
