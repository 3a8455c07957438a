#include "platform/ui/controls.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <map>

#include "platform/core/picture.h"
#include "platform/core/picture_impl.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/qt_private.h"
#include "platform/ui/window.h"

namespace platform {

namespace {

QColor ToQColor(Color c) { return QColor(c.r, c.g, c.b); }

// A control's own widget, which reaches back to its control while the control lives.
class ControlWidget : public QWidget {
 public:
  explicit ControlWidget(QWidget* parent) : QWidget(parent) {}
  RectControl* control = nullptr;
};

class RoundRectangleWidget : public ControlWidget {
 public:
  using ControlWidget::ControlWidget;

 protected:
  void paintEvent(QPaintEvent* /*e*/) override {
    auto* r = static_cast<RoundRectangle*>(control);
    if (r == nullptr) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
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
    p.drawRoundedRect(box, std::max(0, r->OvalWidth()) / 2.0, std::max(0, r->OvalHeight()) / 2.0,
                      Qt::AbsoluteSize);
  }
};

// The first installed family of a comma-separated list, else the default sans family.
QString ResolveFamily(const std::string& list) {
  static std::map<std::string, QString> cache;
  auto it = cache.find(list);
  if (it != cache.end()) return it->second;
  QString chosen;
  const QStringList installed = QFontDatabase::families();
  for (QString name : QString::fromStdString(list).split(',')) {
    name = name.trimmed();
    if (name.isEmpty()) continue;
    auto found = std::find_if(installed.begin(), installed.end(), [&](const QString& f) {
      return f.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (found != installed.end()) {
      chosen = *found;
      break;
    }
  }
  if (chosen.isEmpty()) chosen = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  cache.emplace(list, chosen);
  return chosen;
}

class StaticTextWidget : public ControlWidget {
 public:
  using ControlWidget::ControlWidget;
  QFont font_;

 protected:
  void paintEvent(QPaintEvent* /*e*/) override {
    auto* t = static_cast<StaticText*>(control);
    if (t == nullptr || t->Text().empty()) return;
    QPainter p(this);
    p.setPen(ToQColor(t->TextColor()));
    p.setFont(font_);
    int flags = Qt::AlignTop;
    switch (t->TextAlign()) {
      case 1: flags |= Qt::AlignHCenter; break;
      case 2: flags |= Qt::AlignRight; break;
      default: flags |= Qt::AlignLeft; break;
    }
    flags |= t->MultiLine() ? Qt::TextWordWrap : Qt::TextSingleLine;
    p.drawText(rect(), flags, QString::fromStdString(t->Text()));
  }

  void mousePressEvent(QMouseEvent* e) override {
    auto* t = static_cast<StaticText*>(control);
    if (t == nullptr || t->Owner().Closed() || !t->MouseDown) {
      e->ignore();
      return;
    }
    const int32_t x = t->Left() + static_cast<int32_t>(e->position().x());
    const int32_t y = t->Top() + static_cast<int32_t>(e->position().y());
    auto handler = t->MouseDown;
    auto hold = t->Owner().weak_from_this().lock();
    bool stop = false;
    Dispatch([&] { stop = handler(x, y); });
    e->setAccepted(stop);
  }
};

class ImageWellWidget : public ControlWidget {
 public:
  using ControlWidget::ControlWidget;

 protected:
  void paintEvent(QPaintEvent* /*e*/) override {
    auto* well = static_cast<ImageWell*>(control);
    if (well == nullptr || !well->Image()) return;
    const QImage& image = well->Image()->impl().image;
    if (image.isNull()) return;
    QPainter p(this);
    p.drawImage(QPoint(0, 0), image);
  }
};

template <class W>
std::unique_ptr<RectControl::Impl> MakeImpl(RectControl* control) {
  auto impl = std::make_unique<RectControl::Impl>();
  auto* w = new W(nullptr);
  w->control = control;
  impl->widget = w;
  return impl;
}

}  // namespace

// --- RectControl ---

RectControl::RectControl(Window& owner, std::string name, RectControl* parent)
    : owner_(owner), name_(std::move(name)), parent_(parent) {}

RectControl::~RectControl() {
  if (!impl_ || !impl_->widget) return;
  QWidget* w = impl_->widget;
  if (auto* cw = dynamic_cast<ControlWidget*>(w)) cw->control = nullptr;
  w->hide();
  if (QCoreApplication::instance() != nullptr)
    w->deleteLater();
  else
    delete w;
}

void RectControl::Impl::Place(RectControl& c) {
  if (!c.impl_ || !c.impl_->widget) return;
  int32_t px = 0, py = 0;
  if (c.parent_ != nullptr) {
    px = c.parent_->left_;
    py = c.parent_->top_;
  }
  int32_t width = std::max(0, c.width_);
  // A single-line, left-aligned label shows its whole text: it reaches past its width to the
  // right rather than cutting the text off.
  if (auto* label = dynamic_cast<StaticText*>(&c); label != nullptr && !label->MultiLine() &&
                                                   label->TextAlign() == 0 && !label->Text().empty()) {
    const auto* lw = static_cast<const StaticTextWidget*>(c.impl_->widget.data());
    const int advance = QFontMetrics(lw->font_).horizontalAdvance(QString::fromStdString(label->Text()));
    width = std::max(width, advance + 2);
  }
  c.impl_->widget->setGeometry(c.left_ - px, c.top_ - py, width, std::max(0, c.height_));
  // The controls drawn on this one keep their window coordinates.
  for (const auto& other : c.owner_.Controls())
    if (other && other->parent_ == &c) Place(*other);
}

void RectControl::Attach(std::unique_ptr<Impl> impl) {
  impl_ = std::move(impl);
  QWidget* w = impl_ ? impl_->widget.data() : nullptr;
  if (w == nullptr) return;
  QWidget* parent_widget = nullptr;
  if (parent_ != nullptr && parent_->impl_ && parent_->impl_->widget)
    parent_widget = parent_->impl_->widget;
  else
    parent_widget = ContentWidget(owner_);
  if (w->parentWidget() != parent_widget) w->setParent(parent_widget);
  w->setMouseTracking(true);
  Impl::Place(*this);
  w->setEnabled(enabled_);
  w->setVisible(visible_);
  // Controls are stacked in creation order, the latest on top.
  w->raise();
}

void RectControl::GeometryChanged() {}

void RectControl::Left(int32_t v) {
  if (owner_.Closed() || v == left_) return;
  left_ = v;
  Impl::Place(*this);
  GeometryChanged();
}

void RectControl::Top(int32_t v) {
  if (owner_.Closed() || v == top_) return;
  top_ = v;
  Impl::Place(*this);
  GeometryChanged();
}

void RectControl::Width(int32_t v) {
  if (owner_.Closed() || v == width_) return;
  width_ = v;
  Impl::Place(*this);
  GeometryChanged();
}

void RectControl::Height(int32_t v) {
  if (owner_.Closed() || v == height_) return;
  height_ = v;
  Impl::Place(*this);
  GeometryChanged();
}

void RectControl::Visible(bool v) {
  if (owner_.Closed()) return;
  visible_ = v;
  if (impl_ && impl_->widget) impl_->widget->setVisible(v);
}

void RectControl::Enabled(bool v) {
  if (owner_.Closed()) return;
  enabled_ = v;
  if (impl_ && impl_->widget) impl_->widget->setEnabled(v);
}

void RectControl::ApplyLocks(int32_t old_w, int32_t old_h, int32_t new_w, int32_t new_h) {
  if (owner_.Closed()) return;
  const int32_t dw = new_w - old_w, dh = new_h - old_h;
  int32_t l = left_, t = top_, w = width_, h = height_;
  if (LockRight) {
    if (LockLeft)
      w += dw;
    else
      l += dw;
  }
  if (LockBottom) {
    if (LockTop)
      h += dh;
    else
      t += dh;
  }
  if (l == left_ && t == top_ && w == width_ && h == height_) return;
  left_ = l;
  top_ = t;
  width_ = w;
  height_ = h;
  Impl::Place(*this);
  GeometryChanged();
}

// --- RoundRectangle ---

RoundRectangle::RoundRectangle(Window& owner, std::string name, RectControl* parent)
    : RectControl(owner, std::move(name), parent) {
  Attach(MakeImpl<RoundRectangleWidget>(this));
}

static void Repaint(const RectControl& c) {
  if (c.Owner().Closed()) return;
  if (QWidget* w = c.impl().widget) w->update();
}

void RoundRectangle::FillColor(Color c) {
  fill_ = c;
  Repaint(*this);
}

void RoundRectangle::BorderWidth(int32_t v) {
  border_width_ = v;
  Repaint(*this);
}

void RoundRectangle::BorderColor(Color c) {
  border_ = c;
  Repaint(*this);
}

void RoundRectangle::OvalWidth(int32_t v) {
  oval_w_ = v;
  Repaint(*this);
}

void RoundRectangle::OvalHeight(int32_t v) {
  oval_h_ = v;
  Repaint(*this);
}

// --- StaticText ---

StaticText::StaticText(Window& owner, std::string name, RectControl* parent)
    : RectControl(owner, std::move(name), parent) {
  Attach(MakeImpl<StaticTextWidget>(this));
  Restyle();
}

void StaticText::Restyle() {
  auto* w = static_cast<StaticTextWidget*>(impl().widget.data());
  if (w == nullptr) return;
  QFont f(ResolveFamily(font_));
  // Sizes are given in points of a 72-dpi screen, the unit the window layouts were drawn in, so
  // a point is one pixel here; otherwise text would outgrow the 16-pixel status line.
  if (size_ > 0) f.setPixelSize(size_);
  f.setBold(bold_);
  f.setItalic(italic_);
  f.setUnderline(underline_);
  w->font_ = f;
  Impl::Place(*this);
  w->update();
}

void StaticText::Text(const std::string& t) {
  if (Owner().Closed() || t == text_) return;
  text_ = t;
  if (!multiline_) Impl::Place(*this);
  Repaint(*this);
}

void StaticText::TextAlign(int32_t a) {
  align_ = a;
  Repaint(*this);
}

void StaticText::TextColor(Color c) {
  color_ = c;
  Repaint(*this);
}

void StaticText::TextFont(const std::string& f) {
  font_ = f;
  Restyle();
}

void StaticText::TextSize(int32_t points) {
  size_ = points;
  Restyle();
}

void StaticText::Bold(bool v) {
  bold_ = v;
  Restyle();
}

void StaticText::Italic(bool v) {
  italic_ = v;
  Restyle();
}

void StaticText::Underline(bool v) {
  underline_ = v;
  Restyle();
}

void StaticText::MultiLine(bool v) {
  multiline_ = v;
  Repaint(*this);
}

// --- ImageWell ---

ImageWell::ImageWell(Window& owner, std::string name, RectControl* parent)
    : RectControl(owner, std::move(name), parent) {
  Attach(MakeImpl<ImageWellWidget>(this));
}

void ImageWell::Image(std::shared_ptr<Picture> p) {
  if (Owner().Closed()) return;
  image_ = std::move(p);
  Repaint(*this);
}

}  // namespace platform
