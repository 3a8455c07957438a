/*
 * Declares the shape's fill, border and corner oval sizes as getter and setter pairs over private
 * fields. Each setter repaints, and only Window, as a friend, can construct one.
 */
#pragma once

// A rectangle with rounded corners, filled and outlined.

#include <cstdint>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/rect_control.h"

namespace platform {

class RoundRectangle : public RectControl {
 public:
  Color FillColor() const { return fill_; }
  void FillColor(Color c);
  int32_t BorderWidth() const { return border_width_; }
  void BorderWidth(int32_t v);
  Color BorderColor() const { return border_; }
  void BorderColor(Color c);
  int32_t OvalWidth() const { return oval_w_; }
  void OvalWidth(int32_t v);
  int32_t OvalHeight() const { return oval_h_; }
  void OvalHeight(int32_t v);

 private:
  friend class Window;
  RoundRectangle(Window& owner, std::string name, RectControl* parent);
  // Defaults are a fill of 255,255,255 and a border of 0,0,0 that is 1 wide, with 16 by 16 corner
  // ovals.
  Color fill_{255, 255, 255}, border_{0, 0, 0};
  int32_t border_width_ = 1, oval_w_ = 16, oval_h_ = 16;
};

}  // namespace platform
