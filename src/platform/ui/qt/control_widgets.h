#pragma once

// The Qt side of the controls (defined in control_widgets.cpp): each control is one QWidget, a
// child of its parent control's widget or of the window's content widget.

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/ui/controls.h"

namespace platform {

// The platform keeps the widget's geometry equal to the control's window coordinates less its
// parent's position.
struct RectControl::Impl {
  QPointer<QWidget> widget;
  virtual ~Impl() = default;

  // Places the control's widget (and those of the controls drawn on it) from window coordinates.
  static void Place(RectControl& control);
};

// A control's own widget, which reaches back to its control while the control lives.
class ControlWidget : public QWidget {
 public:
  explicit ControlWidget(QWidget* parent) : QWidget(parent) {}
  RectControl* control = nullptr;
};

class RoundRectangleWidget : public ControlWidget {
 public:
  using ControlWidget::ControlWidget;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// A label lets the mouse through to whatever lies beneath it (the info line lies over the
// movie's controller bar); the application's event filter raises its MouseDown instead, and
// only a handler that gives true keeps the press from the control beneath.
class StaticTextWidget : public ControlWidget {
 public:
  explicit StaticTextWidget(QWidget* parent);
  QFont font_;
  // A press at local (widget) coordinates: raises the label's MouseDown and gives its result,
  // false when it has none.
  bool Press(QPoint local);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

class ImageWellWidget : public ControlWidget {
 public:
  using ControlWidget::ControlWidget;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// A control's Impl with a new widget of class W that reaches back to the control.
template <class W>
std::unique_ptr<RectControl::Impl> MakeImpl(RectControl* control) {
  auto impl = std::make_unique<RectControl::Impl>();
  auto* w = new W(nullptr);
  w->control = control;
  impl->widget = w;
  return impl;
}

// The first installed family of a comma-separated list, else the default sans family.
QString ResolveFamily(const std::string& list);

}  // namespace platform
