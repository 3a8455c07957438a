/*
 * Each control keeps its geometry, visibility and enabled state in fields and mirrors them onto a
 * Qt widget held by its impl. Subclass constructors make their widget and hand it to Attach, which
 * parents it and applies the stored state. Every geometry setter and most others do nothing once
 * the owning window is closed. Appearance setters store the value and schedule a repaint;
 * StaticText's font setters rebuild the font through Restyle first.
 */
#include "platform/ui/controls.h"

#include <QCoreApplication>

#include "platform/core/picture.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/window_widgets.h"
#include "platform/ui/window.h"

namespace platform {

RectControl::RectControl(Window& owner, std::string name, RectControl* parent)
    : owner_(owner), name_(std::move(name)), parent_(parent) {}

RectControl::~RectControl() {
  if (!impl_ || !impl_->widget) return;
  QWidget* w = impl_->widget;
  // The widget may outlive the control until it is deleted, so it must no longer reach back to it.
  if (auto* cw = dynamic_cast<ControlWidget*>(w)) cw->control = nullptr;
  w->hide();
  // deleteLater needs an application's event queue to run; without one the widget is deleted at
  // once.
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
  // A parent control without a widget falls back to the window's content widget.
  if (parent_ != nullptr && parent_->impl_ && parent_->impl_->widget)
    parent_widget = parent_->impl_->widget;
  else
    parent_widget = ContentWidget(owner_);
  // Reparenting hides a Qt widget, which is why visibility is applied again below.
  if (w->parentWidget() != parent_widget) w->setParent(parent_widget);
  w->setMouseTracking(true);
  Impl::Place(*this);
  w->setEnabled(enabled_);
  w->setVisible(visible_);
  // Controls are stacked in creation order, the latest on top.
  w->raise();
}

// Empty here; called after each change that actually moves or resizes the control.
void RectControl::GeometryChanged() {}

void RectControl::Left(int32_t v) {
  // Unchanged values return early, so a control is placed again, and GeometryChanged called, only
  // on a real change.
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
  // For example, a window widened from 400 to 500 with a control at left 10, width 50: locked left
  // and right, the width becomes 150; locked right only, the left becomes 110; unlocked on the
  // right, nothing moves.
  const int32_t dw = new_w - old_w, dh = new_h - old_h;
  int32_t l = left_, t = top_, w = width_, h = height_;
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
  // No placement or GeometryChanged when the locks leave the rectangle as it was.
  if (l == left_ && t == top_ && w == width_ && h == height_) return;
  left_ = l;
  top_ = t;
  width_ = w;
  height_ = h;
  Impl::Place(*this);
  GeometryChanged();
}

// --- RoundRectangle ---

RoundRectangle::RoundRectangle(Window& owner, std::string name, RectControl* parent)
    : RectControl(owner, std::move(name), parent) {
  Attach(MakeImpl<RoundRectangleWidget>(this));
}

namespace {

void Repaint(const RectControl& c) {
  if (c.Owner().Closed()) return;
  // The widget pointer may already be null; update only schedules a paint.
  if (QWidget* w = c.impl().widget) w->update();
}

}  // namespace

void RoundRectangle::FillColor(Color c) {
  fill_ = c;
  Repaint(*this);
}

void RoundRectangle::BorderWidth(int32_t v) {
  border_width_ = v;
  Repaint(*this);
}

void RoundRectangle::BorderColor(Color c) {
  border_ = c;
  Repaint(*this);
}

void RoundRectangle::OvalWidth(int32_t v) {
  oval_w_ = v;
  Repaint(*this);
}

void RoundRectangle::OvalHeight(int32_t v) {
  oval_h_ = v;
  Repaint(*this);
}

// --- StaticText ---

StaticText::StaticText(Window& owner, std::string name, RectControl* parent)
    : RectControl(owner, std::move(name), parent) {
  Attach(MakeImpl<StaticTextWidget>(this));
  Restyle();
}

void StaticText::Restyle() {
  auto* w = static_cast<StaticTextWidget*>(impl().widget.data());
  if (w == nullptr) return;
  QFont f(ResolveFamily(font_));
  // Sizes are given in points of a 72-dpi screen, the unit the window layouts were drawn in, so
  // a point is one pixel here; otherwise text would outgrow the 16-pixel status line.
  if (size_ > 0) f.setPixelSize(size_);
  f.setBold(bold_);
  f.setItalic(italic_);
  f.setUnderline(underline_);
  w->font_ = f;
  Impl::Place(*this);
  w->update();
}

void StaticText::Text(const std::string& t) {
  if (Owner().Closed() || t == text_) return;
  text_ = t;
  // Only single-line text is placed again when its text changes; multi-line text repaints within
  // its box.
  if (!multiline_) Impl::Place(*this);
  Repaint(*this);
}

void StaticText::TextAlign(int32_t a) {
  align_ = a;
  Repaint(*this);
}

void StaticText::TextColor(Color c) {
  color_ = c;
  Repaint(*this);
}

void StaticText::TextFont(const std::string& f) {
  font_ = f;
  Restyle();
}

void StaticText::TextSize(int32_t points) {
  size_ = points;
  Restyle();
}

void StaticText::Bold(bool v) {
  bold_ = v;
  Restyle();
}

void StaticText::Italic(bool v) {
  italic_ = v;
  Restyle();
}

void StaticText::Underline(bool v) {
  underline_ = v;
  Restyle();
}

void StaticText::MultiLine(bool v) {
  multiline_ = v;
  Repaint(*this);
}

// --- ImageWell ---

ImageWell::ImageWell(Window& owner, std::string name, RectControl* parent)
    : RectControl(owner, std::move(name), parent) {
  Attach(MakeImpl<ImageWellWidget>(this));
}

void ImageWell::Image(std::shared_ptr<Picture> p) {
  // Unlike the other appearance setters, the picture is not even stored once the window is closed.
  if (Owner().Closed()) return;
  image_ = std::move(p);
  Repaint(*this);
}

}  // namespace platform
