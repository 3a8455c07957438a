#pragma once

// Private to the platform: the Qt image behind a Picture, so that the user-interface layer can
// paint it. Nothing outside src/platform includes this header.

#include <QImage>

#include "platform/core/picture.h"

namespace platform {

// Always QImage::Format_ARGB32_Premultiplied, or a null image for a picture without pixels.
struct Picture::Impl {
  QImage image;
};

}  // namespace platform
