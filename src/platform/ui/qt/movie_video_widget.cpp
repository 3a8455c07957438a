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

  // The picture fills the place the view gives it, to the pixel; the engine keeps its
  // converters inside the picture's lines.
  const QRect pic = Fitted(ds, area);
  const int x = pic.x(), y = pic.y(), w = pic.width(), h = pic.height();
  if (w < 1 || h < 1) return false;
  uchar* base = image->bits();
  const size_t stride = size_t(image->bytesPerLine());
  uchar* first = base + size_t(y) * stride + size_t(x) * 4;
  const bool alpha = image->format() == QImage::Format_ARGB32_Premultiplied;
  // A bar of this widget's own to the right of the picture takes what a converter writes past
  // the lines' end; it is filled afterwards.
  const bool slack = size_t(area.x() + area.width() - (x + w)) * 4 >= PlaneLayout::kSlack;
  if (!eng.RenderInto(first, w, h, stride, alpha, slack)) return false;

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
