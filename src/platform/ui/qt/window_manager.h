#pragma once

// What the window system does for a window (defined in window_manager.cpp).

class QWidget;

namespace platform {

// Whether a running window manager takes the full-screen state of a window (the EWMH hints: a
// live _NET_SUPPORTING_WM_CHECK window, and _NET_WM_STATE_FULLSCREEN among _NET_SUPPORTED). Such
// a manager places the window itself and puts it back where it was; without one, the window
// must cover the screen by its own geometry.
bool WindowManagerDoesFullScreen(QWidget* w);

}  // namespace platform
