#pragma once

// The Qt side of a Window (defined in window_impl.cpp): its widgets, and the size handshake with
// the window system, which tells the sizes the code asked for from the user's resizing.

#include <QPoint>
#include <QPointer>
#include <QSize>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/ui/qt/window_widgets.h"
#include "platform/ui/window.h"

namespace platform {

struct Window::Impl {
  QPointer<MainWidget> main;
  QPointer<ContentArea> content;
  // Top-level sizes asked for by code lately: a resize event of one of these sizes is the window
  // system's answer to the code, not the user's doing, also when it comes late and after the
  // code has asked for another size meanwhile. Entries expire after a while.
  struct CodeSize {
    QSize size;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<CodeSize> code_sizes;
  bool built = false;
  bool closing = false;
  // Full screen: the window's place before it, and whether the window covers the screen by its
  // own geometry (no window manager does it).
  QPoint normal_pos;
  bool forced_full_screen = false;

  void ExpectCodeSize(QSize size);
  void RequestTopSize(QSize size);
  // A resize event of the top-level widget: a user's resize unless the code asked for the size.
  void TopResized(Window& w, QSize size);
  void UserResize(Window& w, int32_t width, int32_t height);
  // Makes the widgets match the model's content size.
  void ApplyModelSize(Window& w);
  void UpdateConstraints(Window& w);
  void Show(Window& w);
  void EnterFullScreen(Window& w);
  void LeaveFullScreen(Window& w);
};

// v within [lo, hi]; lo wins should the range be empty.
inline int32_t ClampSize(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace platform
