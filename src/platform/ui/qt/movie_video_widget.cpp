#include "platform/ui/qt/movie_video_widget.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/ui/qt/mpv_engine.h"

namespace platform {

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setObjectName("MoviePlayerVideo");
}

bool VideoWidget::PaintsDirectly() const {
  if (!isVisible() || !updatesEnabled()) return false;
  const QWindow* handle = window()->windowHandle();
  return handle && handle->isExposed() && BufferImage(backingStore());
}

void VideoWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  MovieEngine* eng = engine ? engine() : nullptr;
  const QSize ds = display_size ? display_size() : QSize();
  if (!eng || ds.isEmpty()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  // The shuttle's picture (reverse play, fast rates, steps back) is drawn in place of mpv's.
  const QImage* shuttle = eng->ShuttlePicture();
  if (!shuttle && PaintDirectly(p, *eng, ds)) return;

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

void VideoWidget::resizeEvent(QResizeEvent*) {
  if (resized) resized(size() * devicePixelRatioF());
}

QRect VideoWidget::Fitted(QSize picture, const QRect& area) {
  const QSize fit = picture.scaled(area.size(), Qt::KeepAspectRatio);
  return QRect(area.x() + (area.width() - fit.width()) / 2, area.y() + (area.height() - fit.height()) / 2,
               fit.width(), fit.height());
}

QImage* VideoWidget::BufferImage(QBackingStore* store) {
  QPaintDevice* device = store ? store->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  // X11's backing store is premultiplied ARGB also for opaque windows; the converter then
  // writes an opaque alpha byte.
  const bool rgb32 =
      image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32_Premultiplied;
  return rgb32 && !image->isNull() ? image : nullptr;
}

bool VideoWidget::PaintDirectly(QPainter& p, MovieEngine& eng, QSize ds) {
  QBackingStore* store = backingStore();
  QImage* image = BufferImage(store);
  // Painting into the window's buffer (not a grab), where no widget lies above this one: memory
  // writes know no clipping, and pixels under a widget above belong to it. A paint of part of
  // the widget (an expose) renders the whole picture all the same: every pixel of the widget is
  // its own, outside the region they get the frame the whole widget's next paint flushes (a new
  // frame always asks for one), and no image of the picture is made for a part.
  if (!image || !p.paintEngine() || p.paintEngine()->paintDevice() != store->paintDevice()) return false;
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
      if (left_fits && (px <= 4 || !right_fits))
        x -= px;
      else if (right_fits)
        x += 8 - px;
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

}  // namespace platform
