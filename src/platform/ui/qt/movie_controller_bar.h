#pragma once

// The movie player's controller bar: a play/stop button and a position slider on a dark band
// below the picture.

#include <QIcon>
#include <QWidget>

class QSlider;
class QToolButton;

namespace platform {

class ControllerBar : public QWidget {
 public:
  static constexpr int kHeight = 16;
  // The slider's range: 0 at the start of the film, kSliderSteps at its end.
  static constexpr int kSliderSteps = 1000;

  explicit ControllerBar(QWidget* parent);
  QToolButton* Button() const { return button_; }
  QSlider* Slider() const { return slider_; }
  // The button's face and tip: Stop while the film plays, Play otherwise.
  void ShowPlaying(bool playing);

 private:
  QToolButton* button_;
  QSlider* slider_;
  QIcon play_icon_, stop_icon_;
  int shown_icon_ = -1;  // 0 play, 1 stop: what the button shows now
};

}  // namespace platform
