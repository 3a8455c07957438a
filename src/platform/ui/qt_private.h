#pragma once

// Private to the platform's Qt implementation: how the public classes reach their Qt objects.
// Nothing outside src/platform includes this header.

#include <QPointer>
#include <QWidget>

#include "platform/ui/controls.h"
#include "platform/ui/window.h"

namespace platform {

// Every control is one QWidget, a child of its parent control's widget or of the window's
// content widget. The platform keeps the widget's geometry equal to the control's window
// coordinates less its parent's position.
struct RectControl::Impl {
  QPointer<QWidget> widget;
  virtual ~Impl() = default;

  // Places the control's widget (and those of the controls drawn on it) from window coordinates.
  static void Place(RectControl& control);
};

// The window's content widget: controls are children of it, and its size is the window's
// content size.
QWidget* ContentWidget(const Window& w);

}  // namespace platform
