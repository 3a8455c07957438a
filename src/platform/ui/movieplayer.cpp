#include "platform/ui/movieplayer.h"

#include <QEvent>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "platform/core/folderitem.h"
#include "platform/core/movie.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/movie_controller_bar.h"
#include "platform/ui/qt/movie_video_widget.h"
#include "platform/ui/qt/mpv_engine.h"
#include "platform/ui/qt/window_widgets.h"

namespace platform {

// The control's private parts: its widgets and the playback engine of the movie it holds.
struct MoviePlayer::Parts : QObject {
  std::shared_ptr<MovieEngine> engine;
  QPointer<VideoWidget> video;
  QPointer<ControllerBar> bar;
  QPointer<QSlider> slider;
  QTimer bar_timer;
  uint64_t frames_base = 0;
  bool dragging = false;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::function<void()> place;
  // The picture widget as a plain object: the filter compares against it without a downcast,
  // which would be undefined while the widget is being destroyed.
  const QObject* video_object = nullptr;

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == video_object) {
      switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::ParentChange:
          if (place) place();
          break;
        default: break;
      }
    }
    return false;
  }
};

MoviePlayer::MoviePlayer(Window& owner, std::string name, RectControl* parent)
    : RectControl(owner, std::move(name), parent), parts_(std::make_unique<Parts>()) {
  QWidget* host = parent ? parent->impl().widget.data() : ContentWidget(owner);
  auto* video = new VideoWidget(host);
  Parts& e = *parts_;
  e.video = video;
  video->engine = [&e]() -> MovieEngine* { return e.engine.get(); };
  video->display_size = [this]() {
    return movie_ ? QSize(movie_->BaseMovieWidth(), movie_->BaseMovieHeight()) : QSize();
  };
  video->painted = [this](const QImage& img, const QRect& r, bool direct) {
    if (!PicturePainted) return;
    PaintedPicture pic;
    pic.pixels = img.constBits();
    pic.stride = size_t(img.bytesPerLine());
    pic.pixel_width = img.width();
    pic.pixel_height = img.height();
    pic.left = r.x();
    pic.top = r.y();
    pic.width = r.width();
    pic.height = r.height();
    pic.direct = direct;
    PicturePainted(pic);
  };
  video->resized = [&e](QSize s) {
    if (e.engine) e.engine->SetViewSize(s.width(), s.height());
  };

  // The controller bar: a sibling of the picture, in the band below the control's bounds.
  auto* bar = new ControllerBar(host);
  bar->hide();
  QSlider* slider = bar->Slider();
  e.bar = bar;
  e.slider = slider;

  QObject::connect(bar->Button(), &QToolButton::clicked, &e, [this] {
    if (IsPlaying())
      Stop();
    else
      Play();
  });
  QObject::connect(slider, &QSlider::sliderPressed, &e, [&e] { e.dragging = true; });
  QObject::connect(slider, &QSlider::sliderReleased, &e, [&e] { e.dragging = false; });
  QObject::connect(slider, &QSlider::valueChanged, &e, [this, &e](int v) {
    if (!e.slider || !(e.slider->isSliderDown() || e.dragging)) return;
    if (movie_ && movie_->Duration() > 0) Position(movie_->Duration() * v / ControllerBar::kSliderSteps);
  });
  QObject::connect(slider, &QSlider::actionTriggered, &e, [this, &e](int action) {
    // Clicks on the groove move by a page; the value is known only after the action.
    if (action == QAbstractSlider::SliderMove) return;
    QTimer::singleShot(0, &e, [this, &e] {
      if (e.slider && movie_ && movie_->Duration() > 0)
        Position(movie_->Duration() * e.slider->value() / ControllerBar::kSliderSteps);
    });
  });
  e.bar_timer.setInterval(100);
  QObject::connect(&e.bar_timer, &QTimer::timeout, &e, [this, &e] {
    if (!e.bar || !e.bar->isVisible()) return;
    if (e.slider && !e.slider->isSliderDown()) {
      const double d = movie_ ? movie_->Duration() : 0;
      const int v =
          d > 0 ? int(std::lround(std::clamp(Position() / d, 0.0, 1.0) * ControllerBar::kSliderSteps)) : 0;
      QSignalBlocker block(e.slider);
      e.slider->setValue(v);
    }
    e.bar->ShowPlaying(IsPlaying());
  });
  e.bar_timer.start();

  e.place = [this, &e] {
    if (!e.video || !e.bar) return;
    const QRect g = e.video->geometry();
    e.bar->setGeometry(g.x(), g.y() + g.height(), g.width(), ControllerBar::kHeight);
    const bool show = controller_ == 2 && movie_ && !e.video->isHidden();
    if (show != !e.bar->isHidden()) e.bar->setVisible(show);
    if (show) e.bar->stackUnder(e.video);
  };
  e.video_object = video;
  video->installEventFilter(&e);

  auto impl = std::make_unique<RectControl::Impl>();
  impl->widget = video;
  Attach(std::move(impl));
  e.place();

  // The Open notification follows the control's creation, once the window has wired it.
  std::weak_ptr<bool> alive = e.alive;
  PostToEventLoop([this, alive] {
    if (alive.expired()) return;
    if (OpenEvent) Dispatch(OpenEvent);
  });
}

MoviePlayer::~MoviePlayer() {
  if (parts_->engine) {
    parts_->engine->FrameReady = nullptr;
    parts_->engine->PaintsDirectly = nullptr;
    parts_->engine->StoppedByItself = nullptr;
    parts_->engine->SetRate(0);
    parts_->engine->FreeShuttle();
  }
  // The widgets call into this control's state; they go with it.
  if (parts_->video) parts_->video->removeEventFilter(parts_.get());
  parts_->video_object = nullptr;
  delete parts_->bar.data();
  delete parts_->video.data();
}

void MoviePlayer::DisableAudio(bool off) { MovieEngine::DisableAudio(off); }

void MoviePlayer::Movie(std::shared_ptr<platform::Movie> m) {
  Parts& e = *parts_;
  if (m == movie_) {
    // The same film again: keep its position and rate, apply the controller setting.
    if (e.place) e.place();
    return;
  }
  const bool was_playing = IsPlaying();
  if (e.engine) {
    e.engine->FrameReady = nullptr;
    e.engine->PaintsDirectly = nullptr;
    e.engine->StoppedByItself = nullptr;
    e.engine->SetRate(0);
    e.engine->FreeShuttle();
  }
  movie_ = std::move(m);
  e.engine = movie_ ? movie_->Engine() : nullptr;
  if (e.engine) {
    QPointer<VideoWidget> video = e.video;
    e.engine->FrameReady = [video] {
      if (video) video->update();
    };
    e.engine->PaintsDirectly = [video] { return video && video->PaintsDirectly(); };
    std::weak_ptr<bool> alive = e.alive;
    e.engine->StoppedByItself = [this, alive] {
      if (!alive.expired() && StopEvent) Dispatch(StopEvent);
    };
    if (e.video) {
      const QSize s = e.video->size() * e.video->devicePixelRatioF();
      e.engine->SetViewSize(s.width(), s.height());
    }
    e.frames_base = e.engine->FramesShown();
  }
  if (e.video) e.video->update();
  if (e.place) e.place();
  if (was_playing && StopEvent) Dispatch(StopEvent);
}

void MoviePlayer::Play() {
  auto& eng = parts_->engine;
  if (!eng) return;
  eng->SetRate(eng->Rate() == 0 ? 1 : eng->Rate());
  // Also when the film was moving already: its rate may just have been set, and the listener
  // learns that it was started. At the end of the film nothing starts.
  if (eng->Playing() && PlayEvent) Dispatch(PlayEvent);
}

void MoviePlayer::Stop() {
  auto& eng = parts_->engine;
  if (!eng) return;
  const bool was = eng->Playing();
  eng->SetRate(0);
  if (was && StopEvent) Dispatch(StopEvent);
}

double MoviePlayer::Rate() const { return parts_->engine ? parts_->engine->Rate() : 0; }

void MoviePlayer::Rate(double r) {
  // No notification: a rate alone, even one that starts or stops the film, is not a Play or a
  // Stop.
  if (parts_->engine) parts_->engine->SetRate(r);
}

double MoviePlayer::Position() const { return parts_->engine ? parts_->engine->Position() : 0; }

void MoviePlayer::Position(double seconds) {
  if (parts_->engine) parts_->engine->Seek(seconds, true);
}

void MoviePlayer::StepFrames(int32_t n) {
  if (!parts_->engine) return;
  if (IsPlaying()) Stop();
  parts_->engine->StepFrames(n);
}

void MoviePlayer::Controller(int32_t c) {
  controller_ = c;
  if (parts_->place) parts_->place();
}

bool MoviePlayer::IsPlaying() const { return parts_->engine && parts_->engine->Playing(); }

uint64_t MoviePlayer::FramesShown() const {
  return parts_->engine ? parts_->engine->FramesShown() - parts_->frames_base : 0;
}

void MoviePlayer::GeometryChanged() {
  RectControl::GeometryChanged();
  if (parts_->place) parts_->place();
}

MovieOpenResult OpenMovie(const FolderItem& file) {
  MovieOpenResult result;
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(file.Path(), ec);
  if (file.NativePath().empty() || ec || !std::filesystem::exists(path, ec)) {
    result.error = "The file does not exist.";
    return result;
  }
  if (std::filesystem::is_directory(path, ec)) {
    result.error = "The item is a folder, not a movie file.";
    return result;
  }
  // A named pipe, socket or device could hold the engine until its time-out, and a pipe's
  // writer would be left waiting; a movie is a plain file.
  if (!std::filesystem::is_regular_file(path, ec)) {
    result.error = "The item is not a plain file.";
    return result;
  }
  if (::access(path.c_str(), R_OK) != 0) {
    result.error = std::string("The file cannot be read: ") + std::strerror(errno) + ".";
    return result;
  }
  std::string error;
  auto engine = MovieEngine::Create(&error);
  if (!engine) {
    result.error = error;
    return result;
  }
  // An absolute path: mpv never takes it for an address or an option.
  MovieEngine::OpenResult info = engine->Open(path.string());
  result.tags = info.tags;
  result.abandoned = info.abandoned;
  if (!info.ok) {
    result.error = info.error.empty() ? "The file is not a movie." : info.error;
    return result;
  }
  auto movie = std::make_shared<platform::Movie>(info.width, info.height, info.duration, engine);
  movie->Tags(info.tags);
  result.movie = std::move(movie);
  return result;
}

}  // namespace platform
