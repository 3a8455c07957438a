/*
 * Defines the top-level widget and content area behind a Window and forwards their Qt events into
 * it: resizes go to the size handshake, the close button to Window::Close, typed keys to KeyDown
 * and activation to the registry's front order. Both widgets reach the Window through an owner
 * pointer, which may be null.
 */
#include "platform/ui/qt/window_widgets.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <string>

#include "platform/ui/eventloop.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/window_impl.h"
#include "platform/ui/qt/window_registry.h"
#include "platform/ui/window.h"

namespace platform {

namespace {

// The one-character text of a key, as KeyDown takes it; empty for keys that type nothing.
std::string KeyText(const QKeyEvent& e) {
  switch (e.key()) {
    // Escape and the four arrow keys map to fixed control characters, so KeyDown gets one
    // character for them as for typed keys.
    case Qt::Key_Escape: return std::string(1, '\x1b');
    case Qt::Key_Left: return std::string(1, '\x1c');
    case Qt::Key_Right: return std::string(1, '\x1d');
    case Qt::Key_Up: return std::string(1, '\x1e');
    case Qt::Key_Down: return std::string(1, '\x1f');
    default: return ToStdString(e.text());
  }
}

}  // namespace

// The offscreen platform of the tests can neither raise nor activate, and says so each time.
void RaiseAndActivate(QWidget* w) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  w->raise();
  w->activateWindow();
}

MainWidget::MainWidget(Window* o) : QWidget(nullptr), owner(o) {
  // Strong focus lets the window take key presses; mouse tracking delivers moves with no button
  // held.
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  content = new ContentArea(o, this);
}

// A hidden or missing bar counts as zero height in every size computed from it.
int MainWidget::BarHeight() const { return bar != nullptr && bar_visible ? bar->sizeHint().height() : 0; }

void MainWidget::PlaceChildren() {
  const int bh = BarHeight();
  if (bar != nullptr) {
    bar->setGeometry(0, 0, width(), bh);
    bar->setVisible(bar_visible);
  }
  // In window mode the content has the window's size as the model knows it, also before the
  // window system has answered a resize.
  if (owner != nullptr && !owner->FullScreen() && !owner->Closed())
    content->setGeometry(0, bh, owner->Width(), owner->Height());
  else
    content->setGeometry(0, bh, width(), std::max(0, height() - bh));
}

void MainWidget::resizeEvent(QResizeEvent* e) {
  // The model is updated before PlaceChildren, which reads the owner's Width and Height.
  if (owner != nullptr) owner->impl().TopResized(*owner, e->size());
  PlaceChildren();
}

void MainWidget::closeEvent(QCloseEvent* e) {
  // Ignoring the event keeps Qt from closing the widget; the Window closes itself through Close,
  // held alive meanwhile.
  e->ignore();
  if (owner == nullptr || owner->Closed()) return;
  auto hold = owner->weak_from_this().lock();
  owner->Close();
}

void MainWidget::keyPressEvent(QKeyEvent* e) {
  if (owner == nullptr || owner->Closed()) {
    e->ignore();
    return;
  }
  const std::string text = KeyText(*e);
  // Keys that type nothing are left to Qt, for shortcuts and parent widgets.
  if (text.empty()) {
    e->ignore();
    return;
  }
  auto hold = owner->weak_from_this().lock();
  Window* w = owner;
  bool handled = false;
  Dispatch([&] { handled = w->KeyDown(text); });
  // A key KeyDown did not handle stays unaccepted and propagates on.
  e->setAccepted(handled);
}

void MainWidget::changeEvent(QEvent* e) {
  // A window the user activates becomes the front-most in the registry.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && owner != nullptr)
    detail::MoveToFront(owner);
  QWidget::changeEvent(e);
}

ContentArea::ContentArea(Window* o, QWidget* parent) : QWidget(parent), owner(o) { setMouseTracking(true); }

void ContentArea::paintEvent(QPaintEvent* /*e*/) {
  QPainter p(this);
  if (owner != nullptr && owner->HasBackColor()) {
    p.fillRect(rect(), ToQColor(owner->BackColor()));
  } else {
    p.fillRect(rect(), palette().color(QPalette::Window));
  }
}

QWidget* ContentWidget(const Window& w) { return w.impl().content.data(); }

Window* WindowOfWidget(QWidget* w) {
  if (w == nullptr) return nullptr;
  // A top-level widget that is not a MainWidget, such as a dialog, belongs to no Window.
  auto* main = dynamic_cast<MainWidget*>(w->window());
  return main != nullptr ? main->owner : nullptr;
}

}  // namespace platform
