#include "platform/ui/qt/window_manager.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

template <class T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_atom_t XcbAtom(xcb_connection_t* c, const char* name) {
  // Only if it exists: an atom nobody made is one no window manager announced.
  const auto cookie = xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_generic_error_t* e = nullptr;
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, &e));
  XcbReply<xcb_generic_error_t> error(e);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A 32-bit list property of a window; empty when the window or the property is missing.
std::vector<uint32_t> XcbProperty32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type, uint32_t max_items) {
  if (window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE) return {};
  const auto cookie = xcb_get_property(c, 0, window, property, type, 0, max_items);
  // The error is taken here, so that a vanished window is not reported as a fault of the program.
  xcb_generic_error_t* e = nullptr;
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &e));
  XcbReply<xcb_generic_error_t> error(e);
  if (!reply || reply->format != 32 || reply->type != type) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<uint32_t>(values, values + std::max(0, count));
}

}  // namespace

bool WindowManagerDoesFullScreen(QWidget* w) {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QLatin1String("wayland"))) return true;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return false;
  xcb_connection_t* c = x11->connection();
  xcb_window_t root = XCB_WINDOW_NONE;
  {
    const auto cookie = xcb_query_tree(c, static_cast<xcb_window_t>(w->winId()));
    xcb_generic_error_t* e = nullptr;
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookie, &e));
    XcbReply<xcb_generic_error_t> error(e);
    if (!tree) return false;
    root = tree->root;
  }
  const xcb_atom_t check = XcbAtom(c, "_NET_SUPPORTING_WM_CHECK");
  const auto wm = XcbProperty32(c, root, check, XCB_ATOM_WINDOW, 1);
  if (wm.empty()) return false;
  // A manager that ended may leave the root's property behind; its own window vouches for it.
  const auto self = XcbProperty32(c, wm[0], check, XCB_ATOM_WINDOW, 1);
  if (self.empty() || self[0] != wm[0]) return false;
  const auto supported = XcbProperty32(c, root, XcbAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
  const xcb_atom_t fullscreen = XcbAtom(c, "_NET_WM_STATE_FULLSCREEN");
  return fullscreen != XCB_ATOM_NONE &&
         std::find(supported.begin(), supported.end(), fullscreen) != supported.end();
}

}  // namespace platform
