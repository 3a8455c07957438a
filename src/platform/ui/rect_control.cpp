/*
 * Keeps a control's geometry, visibility and enabled state in plain fields and mirrors them onto
 * its Qt widget once Attach has supplied one. Setters store the value even before a widget exists,
 * and Attach applies all of them at once. Every setter becomes a no-op after the owning window
 * closes. ApplyLocks moves or stretches the control when the window's content is resized.
 */
#include "platform/ui/rect_control.h"

#include <QCoreApplication>

#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/window_widgets.h"
#include "platform/ui/window.h"

namespace platform {

RectControl::RectControl(Window& owner, std::string name, RectControl* parent)
    : owner_(owner), name_(std::move(name)), parent_(parent) {}

RectControl::~RectControl() {
  if (!impl_ || !impl_->widget) return;
  QWidget* w = impl_->widget;
  // The widget's back pointer is cleared so events still queued for it never reach the destroyed
  // control.
  if (auto* cw = dynamic_cast<ControlWidget*>(w)) cw->control = nullptr;
  w->hide();
  // With an application running, deletion waits for the event loop, so a widget is not destroyed
  // inside its own event handler; without one, it is deleted at once.
  if (QCoreApplication::instance() != nullptr)
    w->deleteLater();
  else
    delete w;
}

void RectControl::Attach(std::unique_ptr<Impl> impl) {
  impl_ = std::move(impl);
  QWidget* w = impl_ ? impl_->widget.data() : nullptr;
  if (w == nullptr) return;
  QWidget* parent_widget = nullptr;
  // A control on another control becomes that control's child widget, else a child of the window's
  // content.
  if (parent_ != nullptr && parent_->impl_ && parent_->impl_->widget)
    parent_widget = parent_->impl_->widget;
  else
    parent_widget = ContentWidget(owner_);
  if (w->parentWidget() != parent_widget) w->setParent(parent_widget);
  // A widget may lose its shown state on reparenting, so visibility and enabled state are
  // reapplied after it.
  w->setMouseTracking(true);
  Impl::Place(*this);
  w->setEnabled(enabled_);
  w->setVisible(visible_);
  // Controls are stacked in creation order, the latest on top.
  w->raise();
}

void RectControl::GeometryChanged() {}

void RectControl::Left(int32_t v) {
  // Setting an equal value neither places the widget nor raises GeometryChanged.
  if (owner_.Closed() || v == left_) return;
  left_ = v;
  Impl::Place(*this);
  GeometryChanged();
}

void RectControl::Top(int32_t v) {
  if (owner_.Closed() || v == top_) return;
  top_ = v;
  Impl::Place(*this);
  GeometryChanged();
}

void RectControl::Width(int32_t v) {
  if (owner_.Closed() || v == width_) return;
  width_ = v;
  Impl::Place(*this);
  GeometryChanged();
}

void RectControl::Height(int32_t v) {
  if (owner_.Closed() || v == height_) return;
  height_ = v;
  Impl::Place(*this);
  GeometryChanged();
}

void RectControl::Visible(bool v) {
  if (owner_.Closed()) return;
  visible_ = v;
  if (impl_ && impl_->widget) impl_->widget->setVisible(v);
}

void RectControl::Enabled(bool v) {
  if (owner_.Closed()) return;
  enabled_ = v;
  if (impl_ && impl_->widget) impl_->widget->setEnabled(v);
}

void RectControl::ApplyLocks(int32_t old_w, int32_t old_h, int32_t new_w, int32_t new_h) {
  if (owner_.Closed()) return;
  const int32_t dw = new_w - old_w, dh = new_h - old_h;
  int32_t l = left_, t = top_, w = width_, h = height_;
  // A window growing from 640 to 700 wide gives dw = 60: locked left and right, a width of 100
  // becomes 160; locked right only, left moves by 60.
  if (LockRight) {
    if (LockLeft)
      w += dw;
    else
      l += dw;
  }
  if (LockBottom) {
    if (LockTop)
      h += dh;
    else
      t += dh;
  }
  // Nothing changed, as with no locks or a zero delta, so no placement and no GeometryChanged.
  if (l == left_ && t == top_ && w == width_ && h == height_) return;
  left_ = l;
  top_ = t;
  width_ = w;
  height_ = h;
  Impl::Place(*this);
  GeometryChanged();
}

void RectControl::Repaint() const {
  if (owner_.Closed()) return;
  if (QWidget* w = impl().widget) w->update();
}

}  // namespace platform
