/*
 * Places and paints the Qt widgets behind the controls. Place turns a control's window coordinates
 * into its widget's geometry relative to its parent widget, then repeats for the controls drawn on
 * it. Each widget's paintEvent reads its control's current properties through the back pointer.
 * Labels ignore the mouse, and Press raises their MouseDown through Dispatch in window
 * coordinates. ResolveFamily picks one installed family from a comma-separated list and remembers
 * the answer.
 */
#include "platform/ui/qt/control_widgets.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <map>

#include "platform/core/picture.h"
#include "platform/core/qt/picture_impl.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/window.h"

namespace platform {

void RectControl::Impl::Place(RectControl& c) {
  if (!c.impl_ || !c.impl_->widget) return;
  int32_t px = 0, py = 0;
  // A control without a parent sits in the content widget, so its window coordinates serve as is;
  // otherwise the parent's window position is subtracted, so a control at left 50 on a parent at
  // left 20 gets x 30.
  if (c.parent_ != nullptr) {
    px = c.parent_->left_;
    py = c.parent_->top_;
  }
  int32_t width = std::max(0, c.width_);
  // A single-line, left-aligned label shows its whole text: it reaches past its width to the
  // right rather than cutting the text off.
  if (auto* label = dynamic_cast<StaticText*>(&c);
      label != nullptr && !label->MultiLine() && label->TextAlign() == 0 && !label->Text().empty()) {
    // A StaticText's widget is taken to be a StaticTextWidget, so the text is measured with the
    // same font it is painted in.
    const auto* lw = static_cast<const StaticTextWidget*>(c.impl_->widget.data());
    const int advance = QFontMetrics(lw->font_).horizontalAdvance(ToQString(label->Text()));
    // The advance gets two pixels of room: a text 100 wide in a 60-wide label gives width 102,
    // while a label already wider keeps its width.
    width = std::max(width, advance + 2);
  }
  c.impl_->widget->setGeometry(c.left_ - px, c.top_ - py, width, std::max(0, c.height_));
  // The controls drawn on this one keep their window coordinates.
  for (const auto& other : c.owner_.Controls())
    if (other && other->parent_ == &c) Place(*other);
}

QString ResolveFamily(const std::string& list) {
  // Each exact list string is resolved once per process, fallback included, so a family installed
  // later is not seen for a list already resolved.
  static std::map<std::string, QString> cache;
  auto it = cache.find(list);
  if (it != cache.end()) return it->second;
  QString chosen;
  const QStringList installed = QFontDatabase::families();
  for (QString name : ToQString(list).split(',')) {
    name = name.trimmed();
    if (name.isEmpty()) continue;
    // Names match regardless of case but the installed spelling is returned; the first listed name
    // that is installed wins.
    auto found = std::find_if(installed.begin(), installed.end(),
                              [&](const QString& f) { return f.compare(name, Qt::CaseInsensitive) == 0; });
    if (found != installed.end()) {
      chosen = *found;
      break;
    }
  }
  // An empty list, or one with no installed name, falls back to the system's general font family.
  if (chosen.isEmpty()) chosen = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  cache.emplace(list, chosen);
  return chosen;
}

void RoundRectangleWidget::paintEvent(QPaintEvent* /*e*/) {
  auto* r = static_cast<RoundRectangle*>(control);
  if (r == nullptr) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A negative border width counts as no border.
  const int bw = std::max(0, r->BorderWidth());
  if (bw > 0) {
    QPen pen(ToQColor(r->BorderColor()));
    pen.setWidth(bw);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
  } else {
    p.setPen(Qt::NoPen);
  }
  p.setBrush(ToQColor(r->FillColor()));
  // The pen is centred on the outline: inset it so that the whole border lies inside.
  const qreal inset = bw / 2.0;
  const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // Oval width and height are corner diameters, halved into the radii Qt takes: a 20 by 10 oval
  // gives radii 10 and 5.
  p.drawRoundedRect(box, std::max(0, r->OvalWidth()) / 2.0, std::max(0, r->OvalHeight()) / 2.0,
                    Qt::AbsoluteSize);
}

StaticTextWidget::StaticTextWidget(QWidget* parent) : ControlWidget(parent) {
  // Qt's mouse delivery passes over the label; the application filter finds it with TopmostAt and
  // calls Press.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StaticTextWidget::paintEvent(QPaintEvent* /*e*/) {
  auto* t = static_cast<StaticText*>(control);
  if (t == nullptr || t->Text().empty()) return;
  QPainter p(this);
  p.setPen(ToQColor(t->TextColor()));
  p.setFont(font_);
  int flags = Qt::AlignTop;
  // TextAlign 1 centres and 2 right-aligns; any other value aligns left.
  switch (t->TextAlign()) {
    case 1: flags |= Qt::AlignHCenter; break;
    case 2: flags |= Qt::AlignRight; break;
    default: flags |= Qt::AlignLeft; break;
  }
  flags |= t->MultiLine() ? Qt::TextWordWrap : Qt::TextSingleLine;
  p.drawText(rect(), flags, ToQString(t->Text()));
}

bool StaticTextWidget::Press(QPoint local) {
  auto* t = static_cast<StaticText*>(control);
  if (t == nullptr || t->Owner().Closed() || !t->MouseDown) return false;
  // Adding the label's position turns widget coordinates into window coordinates, which is what
  // MouseDown receives.
  const int32_t x = t->Left() + local.x();
  const int32_t y = t->Top() + local.y();
  // The handler copy and the locked window stay alive even if the handler closes the window or
  // replaces MouseDown during the call.
  auto handler = t->MouseDown;
  auto hold = t->Owner().weak_from_this().lock();
  bool stop = false;
  Dispatch([&] { stop = handler(x, y); });
  return stop;
}

void ImageWellWidget::paintEvent(QPaintEvent* /*e*/) {
  auto* well = static_cast<ImageWell*>(control);
  // Nothing is drawn without a picture or with a null image; the image is drawn at its own size
  // from the top-left, not scaled.
  if (well == nullptr || !well->Image()) return;
  const QImage& image = well->Image()->impl().image;
  if (image.isNull()) return;
  QPainter p(this);
  p.drawImage(QPoint(0, 0), image);
}

}  // namespace platform
