/*
 * Keeps the picture an image well shows and repaints the control whenever a new one is set.
 */
#include "platform/ui/image_well.h"

#include "platform/core/picture.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/window.h"

namespace platform {

ImageWell::ImageWell(Window& owner, std::string name, RectControl* parent)
    : RectControl(owner, std::move(name), parent) {
  Attach(MakeImpl<ImageWellWidget>(this));
}

void ImageWell::Image(std::shared_ptr<Picture> p) {
  // A closed window keeps its old picture.
  if (Owner().Closed()) return;
  image_ = std::move(p);
  Repaint();
}

}  // namespace platform
