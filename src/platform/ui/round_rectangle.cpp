/*
 * Builds the control on a RoundRectangleWidget and implements its setters, each of which stores
 * the value and then calls Repaint.
 */
#include "platform/ui/round_rectangle.h"

#include "platform/ui/qt/control_widgets.h"

namespace platform {

RoundRectangle::RoundRectangle(Window& owner, std::string name, RectControl* parent)
    : RectControl(owner, std::move(name), parent) {
  Attach(MakeImpl<RoundRectangleWidget>(this));
}

// Values are stored without checks, and setting an unchanged value still repaints.
void RoundRectangle::FillColor(Color c) {
  fill_ = c;
  Repaint();
}

void RoundRectangle::BorderWidth(int32_t v) {
  border_width_ = v;
  Repaint();
}

void RoundRectangle::BorderColor(Color c) {
  border_ = c;
  Repaint();
}

void RoundRectangle::OvalWidth(int32_t v) {
  oval_w_ = v;
  Repaint();
}

void RoundRectangle::OvalHeight(int32_t v) {
  oval_h_ = v;
  Repaint();
}

}  // namespace platform
