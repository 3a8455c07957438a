#include "platform/ui/qt/app_event_filter.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

#include "platform/ui/eventloop.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/menu_actions.h"
#include "platform/ui/qt/menu_routing.h"
#include "platform/ui/qt/window_widgets.h"
#include "platform/ui/window.h"

namespace platform {

namespace {

// The application's filter: runs the enabling cycle before Qt matches a shortcut, turns pointer
// movements over a window's content or controls into its MouseMove event, and raises a label's
// MouseDown.
class AppFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      OnShortcutOverride(watched, static_cast<QKeyEvent*>(event));
    } else if (event->type() == QEvent::MouseMove) {
      OnMouseMove(watched, static_cast<QMouseEvent*>(event));
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      return OnMousePress(watched, static_cast<QMouseEvent*>(event));
    }
    return false;
  }

 private:
  static std::shared_ptr<Window> WindowFor(QObject* watched) {
    if (auto* w = qobject_cast<QWidget*>(watched)) {
      if (Window* owner = WindowOfWidget(w)) return owner->weak_from_this().lock();
      if (dynamic_cast<MainWidget*>(w->window()) == nullptr && w->window() != nullptr &&
          w->window()->isActiveWindow())
        return nullptr;  // the application's menu window, or a dialog
    }
    return Window::FrontWindow();
  }

  void OnShortcutOverride(QObject* watched, QKeyEvent* e) {
    // Qt may show the same key to the focus widget and its parents: one cycle per key press.
    if (e->timestamp() != 0 && e->timestamp() == last_timestamp_ && e->key() == last_key_) return;
    last_timestamp_ = e->timestamp();
    last_key_ = e->key();
    if (e->key() == 0 || e->key() == Qt::Key_unknown) return;
    const QKeySequence pressed(QKeyCombination(e->modifiers(), Qt::Key(e->key())));
    auto front = WindowFor(watched);
    std::shared_ptr<platform::MenuBar> bar;
    if (front) bar = front->MenuBar();
    if (!bar) {
      if (auto* w = qobject_cast<QWidget*>(watched)) {
        for (QAction* a : w->window()->actions()) {
          if (a->shortcut() == pressed) {
            detail::RunEnablingCycle(front);
            return;
          }
        }
      }
      return;
    }
    if (HasShortcut(*bar, pressed)) detail::RunEnablingCycle(front);
  }

  static bool HasShortcut(MenuItem& item, const QKeySequence& pressed) {
    for (int32_t i = 0; i < item.Count(); ++i) {
      auto child = item.Item(i);
      if (!child) continue;
      if (!child->KeyboardShortcut().empty() && ActionOf(*child)->shortcut() == pressed) return true;
      if (HasShortcut(*child, pressed)) return true;
    }
    return false;
  }

  static void OnMouseMove(QObject* watched, QMouseEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w == nullptr) return;
    const QPoint local = e->position().toPoint();
    // Qt hands an unused movement on to the parents; only the deepest widget reports it.
    if (w->childAt(local) != nullptr) return;
    Window* owner = WindowOfWidget(w);
    if (owner == nullptr || owner->Closed()) return;
    QWidget* content = ContentWidget(*owner);
    if (content == nullptr || (w != content && !content->isAncestorOf(w))) return;
    const QPoint p = w->mapTo(content, local);
    auto hold = owner->weak_from_this().lock();
    Dispatch([&] { owner->MouseMove(p.x(), p.y()); });
  }

  // Labels let the mouse through (Qt hands their presses to the widget beneath), but a press on
  // a label still raises its MouseDown, before the widget beneath has it; a handler that gives
  // true keeps it from that widget.
  static bool OnMousePress(QObject* watched, QMouseEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w == nullptr) return false;
    const QPoint local = e->position().toPoint();
    // Once per press: at the deepest widget, which has it first.
    if (w->childAt(local) != nullptr) return false;
    Window* owner = WindowOfWidget(w);
    if (owner == nullptr || owner->Closed()) return false;
    QWidget* content = ContentWidget(*owner);
    if (content == nullptr || (w != content && !content->isAncestorOf(w))) return false;
    const QPoint p = w->mapTo(content, local);
    auto* label = dynamic_cast<StaticTextWidget*>(TopmostAt(content, p));
    if (label == nullptr) return false;
    return label->Press(label->mapFrom(content, p));
  }

  // The topmost widget under p (in parent's coordinates), labels included.
  static QWidget* TopmostAt(QWidget* parent, QPoint p) {
    const QObjectList& children = parent->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      auto* c = qobject_cast<QWidget*>(*it);
      if (c == nullptr || c->isWindow() || c->isHidden() || !c->geometry().contains(p)) continue;
      if (c->testAttribute(Qt::WA_TransparentForMouseEvents) && dynamic_cast<StaticTextWidget*>(c) == nullptr)
        continue;
      QWidget* deeper = TopmostAt(c, p - c->pos());
      return deeper != nullptr ? deeper : c;
    }
    return nullptr;
  }

  ulong last_timestamp_ = 0;
  int last_key_ = 0;
};

// The running runtime's filter: made when the runtime starts, gone when it ends, so that a
// later runtime in the same process has its own.
AppFilter* app_filter = nullptr;

}  // namespace

void InstallQtEventFilter() {
  auto* app = QCoreApplication::instance();
  if (app_filter != nullptr || app == nullptr) return;
  app_filter = new AppFilter;
  app->installEventFilter(app_filter);
}

void RemoveQtEventFilter() {
  if (app_filter == nullptr) return;
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(app_filter);
  delete app_filter;
  app_filter = nullptr;
}

}  // namespace platform
