#pragma once

// The movie player's picture widget.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

class QBackingStore;
class QPainter;

namespace platform {

class MovieEngine;

// Paints the engine's picture, fitted to the widget at the film's aspect ratio, with black bars
// around it. When the window's buffer is a 32-bit RGB image in memory (the raster backing store
// of X11, premultiplied ARGB, and of the offscreen platform, RGB32), mpv renders the frame straight into the
// picture's place in it; otherwise it renders into the engine's image and that is drawn.
class VideoWidget : public QWidget {
 public:
  explicit VideoWidget(QWidget* parent);
  std::function<MovieEngine*()> engine;
  std::function<QSize()> display_size;
  std::function<void(QSize)> resized;
  // After each paint of a picture: its pixels as painted and where they lie in the widget.
  std::function<void(const QImage&, const QRect&, bool direct)> painted;

  // Whether the next paint is expected to render into the window's buffer directly.
  bool PaintsDirectly() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  static QRect Fitted(QSize picture, const QRect& area);
  static QImage* BufferImage(QBackingStore* store);
  bool PaintDirectly(QPainter& p, MovieEngine& eng, QSize ds);
};

}  // namespace platform
