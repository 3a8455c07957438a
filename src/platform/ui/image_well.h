#pragma once

// A control that shows a picture at its top left corner.

#include <memory>
#include <string>

#include "platform/ui/rect_control.h"

namespace platform {

class Picture;

class ImageWell : public RectControl {
 public:
  const std::shared_ptr<Picture>& Image() const { return image_; }
  void Image(std::shared_ptr<Picture> p);

 private:
  friend class Window;
  ImageWell(Window& owner, std::string name, RectControl* parent);
  std::shared_ptr<Picture> image_;
};

}  // namespace platform
