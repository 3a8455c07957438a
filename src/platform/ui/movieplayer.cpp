#include "platform/ui/movieplayer.h"

#include <QBackingStore>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <unistd.h>

#include "platform/core/folderitem.h"
#include "platform/core/movie.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/mpv_engine.h"
#include "platform/ui/qt_private.h"

namespace platform {

namespace {

constexpr int kBarHeight = 16;
constexpr int kSliderSteps = 1000;

// Paints the engine's picture, fitted to the widget at the film's aspect ratio, with black bars
// around it. When the window's buffer is a 32-bit RGB image in memory (the raster backing store
// of X11, premultiplied ARGB, and of the offscreen platform, RGB32), mpv renders the frame straight into the picture's
// place in it; otherwise it renders into the engine's image and that is drawn.
class VideoWidget : public QWidget {
 public:
  explicit VideoWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName("MoviePlayerVideo");
  }
  std::function<MovieEngine*()> engine;
  std::function<QSize()> display_size;
  std::function<void(QSize)> resized;
  // After each paint of a picture: its pixels as painted and where they lie in the widget.
  std::function<void(const QImage&, const QRect&, bool direct)> painted;

  // Whether the next paint is expected to render into the window's buffer directly.
  bool PaintsDirectly() const {
    if (!isVisible() || !updatesEnabled()) return false;
    const QWindow* handle = window()->windowHandle();
    return handle && handle->isExposed() && BufferImage(backingStore());
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    MovieEngine* eng = engine ? engine() : nullptr;
    const QSize ds = display_size ? display_size() : QSize();
    if (!eng || ds.isEmpty()) {
      p.fillRect(rect(), Qt::black);
      return;
    }
    // The shuttle's picture (reverse play, fast rates, steps back) is drawn in place of mpv's.
    const QImage* shuttle = eng->ShuttlePicture();
    if (!shuttle && PaintDirectly(p, *event, *eng, ds)) return;

    if (!shuttle) eng->UpdateFrame();
    const QImage& img = shuttle ? *shuttle : eng->Frame();
    const QRect target = img.isNull() ? QRect() : Fitted(ds, rect());
    for (const QRect& bar : QRegion(rect()).subtracted(target)) p.fillRect(bar, Qt::black);
    if (target.isEmpty()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, target.size() * devicePixelRatioF() != img.size());
    p.drawImage(target, img);
    if (painted) {
      const qreal dpr = devicePixelRatioF();
      painted(img, QRectF(QPointF(target.topLeft()) * dpr, QSizeF(target.size()) * dpr).toRect(), false);
    }
  }
  void resizeEvent(QResizeEvent*) override {
    if (resized) resized(size() * devicePixelRatioF());
  }

 private:
  static QRect Fitted(QSize picture, const QRect& area) {
    const QSize fit = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.x() + (area.width() - fit.width()) / 2, area.y() + (area.height() - fit.height()) / 2,
                 fit.width(), fit.height());
  }

  static QImage* BufferImage(QBackingStore* store) {
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    // X11's backing store is premultiplied ARGB also for opaque windows; the converter then
    // writes an opaque alpha byte.
    const bool rgb32 = image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32_Premultiplied;
    return rgb32 && !image->isNull() ? image : nullptr;
  }

  bool PaintDirectly(QPainter& p, const QPaintEvent& event, MovieEngine& eng, QSize ds) {
    QBackingStore* store = backingStore();
    QImage* image = BufferImage(store);
    // Painting into the window's buffer (not a grab), where every pixel of the widget is this
    // paint's to set: memory writes know no clipping, and pixels outside the region to paint or
    // under a widget above may belong to others.
    if (!image || !p.paintEngine() || p.paintEngine()->paintDevice() != store->paintDevice()) return false;
    if (!QRegion(rect()).subtracted(event.region()).isEmpty()) return false;
    if (!QRegion(rect()).subtracted(visibleRegion()).isEmpty()) return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale) return false;
    const QRect whole = t.mapRect(QRectF(rect())).toRect();
    const QRect area = whole.intersected(image->rect());
    if (area != whole) return false;

    // libswscale's converters write whole groups of 8 pixels: a width of a multiple of 8 keeps
    // them inside the picture's lines.
    const QSize fit = ds.scaled(area.size(), Qt::KeepAspectRatio);
    const int w = fit.width() & ~7;
    const int h = w == fit.width()
                      ? fit.height()
                      : std::min(area.height(), int(std::lround(double(w) * ds.height() / ds.width())));
    if (w < 16 || h < 2) return false;
    int x = area.x() + (area.width() - w) / 2;
    const int y = area.y() + (area.height() - h) / 2;
    uchar* base = image->bits();
    const size_t stride = size_t(image->bytesPerLine());
    // It converts in place only from a start aligned to 32 bytes: where the bars leave room,
    // the picture moves by up to 4 pixels to such a start.
    if (stride % 32 == 0) {
      const int off = int((reinterpret_cast<uintptr_t>(base + size_t(y) * stride) + size_t(x) * 4) % 32);
      if (off % 4 == 0 && off != 0) {
        const int px = off / 4;
        const bool left_fits = x - px >= area.x();
        const bool right_fits = x + (8 - px) + w <= area.x() + area.width();
        // The smaller move where both have room, else the one that has.
        if (left_fits && (px <= 4 || !right_fits)) x -= px;
        else if (right_fits) x += 8 - px;
      }
    }
    uchar* first = base + size_t(y) * stride + size_t(x) * 4;
    const bool alpha = image->format() == QImage::Format_ARGB32_Premultiplied;
    if (!eng.RenderInto(first, w, h, stride, alpha)) return false;

    // Only the bars around the picture are filled.
    const auto fill = [&](int left, int top, int width, int height) {
      for (int row = top; row < top + height; ++row)
        std::fill_n(reinterpret_cast<uint32_t*>(base + size_t(row) * stride) + left, width, 0xff000000u);
    };
    fill(area.x(), area.y(), area.width(), y - area.y());
    fill(area.x(), y + h, area.width(), area.y() + area.height() - (y + h));
    fill(area.x(), y, x - area.x(), h);
    fill(x + w, y, area.x() + area.width() - (x + w), h);
    if (painted) {
      painted(QImage(first, w, h, qsizetype(stride), QImage::Format_RGB32),
              QRect(x, y, w, h).translated(-whole.topLeft()), true);
    }
    return true;
  }
};

// The bar's button faces: light glyphs that stand out on the dark bar, where the style's own
// media icons (dark grey) are hard to see.
QIcon BarIcon(bool stop) {
  QPixmap pm(12, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(235, 235, 235));
  if (stop) {
    p.drawRect(QRectF(2, 2, 8, 8));
  } else {
    const QPointF play[3] = {QPointF(2, 1), QPointF(11, 6), QPointF(2, 11)};
    p.drawPolygon(play, 3);
  }
  return QIcon(pm);
}

}  // namespace

// The control's private part: its widgets and the engine of the movie it holds.
struct MoviePlayer::Engine : QObject {
  std::shared_ptr<MovieEngine> engine;
  QPointer<VideoWidget> video;
  QPointer<QWidget> bar;
  QPointer<QToolButton> button;
  QIcon play_icon, stop_icon;
  int shown_icon = -1;  // 0 play, 1 stop: what the button shows now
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
        default:
          break;
      }
    }
    return false;
  }
};

MoviePlayer::MoviePlayer(Window& owner, std::string name, RectControl* parent)
    : RectControl(owner, std::move(name), parent), engine_(std::make_unique<Engine>()) {
  QWidget* host = parent ? parent->impl().widget.data() : ContentWidget(owner);
  auto* video = new VideoWidget(host);
  Engine& e = *engine_;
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
  auto* bar = new QWidget(host);
  bar->setObjectName("MovieControllerBar");
  bar->setAutoFillBackground(true);
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Window, QColor(40, 40, 40));
  bar->setPalette(pal);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 2, 0);
  layout->setSpacing(2);
  auto* button = new QToolButton(bar);
  button->setObjectName("MoviePlayStopButton");
  button->setAutoRaise(true);
  button->setIconSize(QSize(12, 12));
  e.play_icon = BarIcon(false);
  e.stop_icon = BarIcon(true);
  button->setFixedSize(kBarHeight + 4, kBarHeight);
  auto* slider = new QSlider(Qt::Horizontal, bar);
  slider->setObjectName("MoviePositionSlider");
  slider->setRange(0, kSliderSteps);
  slider->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(button);
  layout->addWidget(slider, 1);
  bar->hide();
  e.bar = bar;
  e.button = button;
  e.slider = slider;

  QObject::connect(button, &QToolButton::clicked, &e, [this] {
    if (IsPlaying()) Stop();
    else Play();
  });
  QObject::connect(slider, &QSlider::sliderPressed, &e, [&e] { e.dragging = true; });
  QObject::connect(slider, &QSlider::sliderReleased, &e, [&e] { e.dragging = false; });
  QObject::connect(slider, &QSlider::valueChanged, &e, [this, &e](int v) {
    if (!e.slider || !(e.slider->isSliderDown() || e.dragging)) return;
    if (movie_ && movie_->Duration() > 0) Position(movie_->Duration() * v / kSliderSteps);
  });
  QObject::connect(slider, &QSlider::actionTriggered, &e, [this, &e](int action) {
    // Clicks on the groove move by a page; the value is known only after the action.
    if (action == QAbstractSlider::SliderMove) return;
    QTimer::singleShot(0, &e, [this, &e] {
      if (e.slider && movie_ && movie_->Duration() > 0)
        Position(movie_->Duration() * e.slider->value() / kSliderSteps);
    });
  });
  e.bar_timer.setInterval(100);
  QObject::connect(&e.bar_timer, &QTimer::timeout, &e, [this, &e] {
    if (!e.bar || !e.bar->isVisible()) return;
    if (e.slider && !e.slider->isSliderDown()) {
      const double d = movie_ ? movie_->Duration() : 0;
      const int v = d > 0 ? int(std::lround(std::clamp(Position() / d, 0.0, 1.0) * kSliderSteps)) : 0;
      QSignalBlocker block(e.slider);
      e.slider->setValue(v);
    }
    if (e.button) {
      const bool playing = IsPlaying();
      if (e.shown_icon != int(playing)) {
        e.shown_icon = int(playing);
        e.button->setIcon(playing ? e.stop_icon : e.play_icon);
        e.button->setToolTip(playing ? "Stop" : "Play");
      }
    }
  });
  e.bar_timer.start();

  e.place = [this, &e] {
    if (!e.video || !e.bar) return;
    const QRect g = e.video->geometry();
    e.bar->setGeometry(g.x(), g.y() + g.height(), g.width(), kBarHeight);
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
  if (engine_->engine) {
    engine_->engine->FrameReady = nullptr;
    engine_->engine->PaintsDirectly = nullptr;
    engine_->engine->StoppedByItself = nullptr;
    engine_->engine->SetRate(0);
    engine_->engine->FreeShuttle();
  }
  // The widgets call into this control's state; they go with it.
  if (engine_->video) engine_->video->removeEventFilter(engine_.get());
  engine_->video_object = nullptr;
  delete engine_->bar.data();
  delete engine_->video.data();
}

void MoviePlayer::DisableAudio(bool off) { MovieEngine::DisableAudio(off); }

void MoviePlayer::Movie(std::shared_ptr<platform::Movie> m) {
  Engine& e = *engine_;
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
  auto& eng = engine_->engine;
  if (!eng) return;
  eng->SetRate(eng->Rate() == 0 ? 1 : eng->Rate());
  // Also when the film was moving already: its rate may just have been set, and the listener
  // learns that it was started. At the end of the film nothing starts.
  if (eng->Playing() && PlayEvent) Dispatch(PlayEvent);
}

void MoviePlayer::Stop() {
  auto& eng = engine_->engine;
  if (!eng) return;
  const bool was = eng->Playing();
  eng->SetRate(0);
  if (was && StopEvent) Dispatch(StopEvent);
}

double MoviePlayer::Rate() const { return engine_->engine ? engine_->engine->Rate() : 0; }

void MoviePlayer::Rate(double r) {
  // No notification: a rate alone, even one that starts or stops the film, is not a Play or a
  // Stop.
  if (engine_->engine) engine_->engine->SetRate(r);
}

double MoviePlayer::Position() const { return engine_->engine ? engine_->engine->Position() : 0; }

void MoviePlayer::Position(double seconds) {
  if (engine_->engine) engine_->engine->Seek(seconds);
}

void MoviePlayer::StepFrames(int32_t n) {
  if (!engine_->engine) return;
  if (IsPlaying()) Stop();
  engine_->engine->StepFrames(n);
}

void MoviePlayer::Controller(int32_t c) {
  controller_ = c;
  if (engine_->place) engine_->place();
}

bool MoviePlayer::IsPlaying() const { return engine_->engine && engine_->engine->Playing(); }

uint64_t MoviePlayer::FramesShown() const {
  return engine_->engine ? engine_->engine->FramesShown() - engine_->frames_base : 0;
}

void MoviePlayer::GeometryChanged() {
  RectControl::GeometryChanged();
  if (engine_->place) engine_->place();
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
