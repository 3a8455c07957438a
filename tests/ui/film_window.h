#pragma once

// A window of one 320×180 movie player for the tests that read frame numbers off the pictures
// shown (the numbered films carry each frame's number in a strip).

#include <QImage>
#include <cstddef>

#include "frame_strip.h"
#include "platform/ui/movieplayer.h"
#include "platform/ui/window.h"

namespace testsupport {

inline int FrameNumber(const QImage& img) {
  return bench::ReadFrameNumber(img.constBits(), size_t(img.bytesPerLine()), 0, 0, img.width(), img.height());
}

class FilmWindow : public platform::Window {
 public:
  platform::MoviePlayer* player = nullptr;
  int stops = 0;
  void CreateControls() override {
    player = &NewControl<platform::MoviePlayer>("Player");
    player->Left(0);
    player->Top(0);
    player->Width(320);
    player->Height(180);
    player->StopEvent = [this] { ++stops; };
  }
  void Layout() override {
    Width(320);
    Height(200);
    Visible(true);
  }
};

}  // namespace testsupport
