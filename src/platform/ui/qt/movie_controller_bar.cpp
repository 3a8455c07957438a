/*
 * Builds the movie player's controller bar: a dark grey band holding an auto-raised play/stop tool
 * button, then a horizontal position slider that takes the rest of the width. The two button
 * glyphs are painted once in the constructor. ShowPlaying swaps the icon and tooltip between them,
 * and only when the state changes.
 */
#include "platform/ui/qt/movie_controller_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QToolButton>

namespace platform {

namespace {

// The bar's button faces: light glyphs that stand out on the dark bar, where the style's own
// media icons (dark grey) are hard to see.
QIcon BarIcon(bool stop) {
  // The 12 × 12 pixmap matches the icon size the constructor gives the button, so the glyph is
  // shown unscaled.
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

ControllerBar::ControllerBar(QWidget* parent)
    : QWidget(parent), button_(new QToolButton(this)), slider_(new QSlider(Qt::Horizontal, this)) {
  setObjectName("MovieControllerBar");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(40, 40, 40));
  setPalette(pal);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 2, 0);
  layout->setSpacing(2);
  button_->setObjectName("MoviePlayStopButton");
  button_->setAutoRaise(true);
  button_->setIconSize(QSize(12, 12));
  play_icon_ = BarIcon(false);
  stop_icon_ = BarIcon(true);
  // The button is kHeight + 4 = 20 pixels wide and kHeight = 16 pixels high.
  button_->setFixedSize(kHeight + 4, kHeight);
  slider_->setObjectName("MoviePositionSlider");
  slider_->setRange(0, kSliderSteps);
  slider_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(button_);
  layout->addWidget(slider_, 1);
}

void ControllerBar::ShowPlaying(bool playing) {
  // shown_icon_ starts at -1, so the first call always sets an icon and tip; later calls with an
  // unchanged state return without touching the button.
  if (shown_icon_ == int(playing)) return;
  shown_icon_ = int(playing);
  button_->setIcon(playing ? stop_icon_ : play_icon_);
  button_->setToolTip(playing ? "Stop" : "Play");
}

}  // namespace platform
