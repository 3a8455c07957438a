/*
 * Drives a window as its user would, for tests. Keys, pointer moves and clicks become toolkit
 * events sent with QCoreApplication::sendEvent, which handles them before returning, so their
 * effects are complete when each hook returns. Resizes and menu choices call the same internal
 * steps the toolkit's handlers use. Every simulation except the resize returns at once on a closed
 * window, and the resize also ignores a full-screen one. The remaining hooks pass straight through
 * to the detail functions or read private state.
 */
#include "platform/ui/test_hooks.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "platform/ui/qt/menu_actions.h"
#include "platform/ui/qt/menu_routing.h"
#include "platform/ui/qt/menu_window.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/runtime_private.h"
#include "platform/ui/qt/window_impl.h"
#include "platform/ui/qt/window_registry.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"

namespace platform::test_hooks {

// Only one-character keys get a key code. Codes 27 to 31 are the Escape and arrow codes that
// window.h documents, sent with empty text. Lower-case letters map onward from Qt::Key_A, which is
// the upper-case code, so 'c' gives Key_A + 2. Other printable ASCII keeps its own value, and
// anything else stays Key_unknown with its text.
void SimulateKey(Window& w, const std::string& key) {
  if (w.Closed() || key.empty()) return;
  int code = Qt::Key_unknown;
  QString text = ToQString(key);
  if (key.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(key[0]);
    switch (c) {
      case 27:
        code = Qt::Key_Escape;
        text.clear();
        break;
      case 28:
        code = Qt::Key_Left;
        text.clear();
        break;
      case 29:
        code = Qt::Key_Right;
        text.clear();
        break;
      case 30:
        code = Qt::Key_Up;
        text.clear();
        break;
      case 31:
        code = Qt::Key_Down;
        text.clear();
        break;
      default:
        if (c >= 'a' && c <= 'z')
          code = Qt::Key_A + (c - 'a');
        else if (c >= 0x20 && c < 0x7f)
          code = c;
    }
  }
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
  // The press goes to the main widget and no release follows it.
  QCoreApplication::sendEvent(w.impl().main, &press);
}

void SimulateUserResize(Window& w, int32_t width, int32_t height) {
  if (w.Closed() || w.FullScreen()) return;
  // Clamped to the window's limits before anything is applied, as Width and Height clamp.
  width = ClampSize(width, w.MinWidth(), w.MaxWidth());
  height = ClampSize(height, w.MinHeight(), w.MaxHeight());
  // As the window manager would: the window takes the size, then the window hears of it.
  auto& impl = w.impl();
  // The requested top-level size adds the menu bar's height, because sizes here are of the content
  // only.
  impl.RequestTopSize(QSize(width, height + impl.main->BarHeight()));
  impl.UserResize(w, width, height);
}

void SimulateMouseMove(Window& w, int32_t x, int32_t y) {
  if (w.Closed()) return;
  QWidget* content = w.impl().content;
  const QPoint at(x, y);
  // The deepest child under the point gets the move in its own coordinates, and a point over no
  // child goes to the content itself.
  QWidget* target = content->childAt(at);
  if (target == nullptr) target = content;
  const QPoint local = target->mapFrom(content, at);
  QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &move);
}

void SimulateClick(Window& w, int32_t x, int32_t y) {
  if (w.Closed()) return;
  QWidget* content = w.impl().content;
  QWidget* top = content->window();
  // The click goes to the top-level QWindow, so Qt itself picks the widget. A window that was
  // never shown has no handle and gets no click.
  QWindow* handle = top->windowHandle();
  if (handle == nullptr) return;
  const QPointF at(content->mapTo(top, QPoint(x, y)));
  const QPointF global(top->mapToGlobal(at.toPoint()));
  QMouseEvent press(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &press);
  // The press may close the window, and then no release is sent.
  if (w.Closed()) return;
  QMouseEvent release(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &release);
}

bool SimulateMenuChoice(Window& w, const std::string& item_name) {
  if (w.Closed()) return false;
  // The lock is empty when no shared_ptr owns the window; then it is not moved to the front, and
  // the current front window is used for the cycle and the routing.
  auto self = w.weak_from_this().lock();
  if (self) detail::MoveToFront(&w);
  detail::RunEnablingCycle(self ? self : Window::FrontWindow());
  // The enabling cycle may close the window or clear its bar, so both are checked after it.
  if (w.Closed() || !w.MenuBar()) return false;
  auto item = w.MenuBar()->Find(item_name);
  if (!item || !item->Enabled()) return false;
  // Routing uses the found item's Name rather than item_name as given.
  return detail::RouteMenuItem(self ? self : Window::FrontWindow(), item->Name());
}

// Reads the private counter through the friend declaration in timer.h.
uint64_t TimesFired(const Timer& t) { return t.fired_; }

void RunEnablingCycle(const std::shared_ptr<Window>& front) { detail::RunEnablingCycle(front); }

void OverrideScreenSize(int width, int height) { detail::OverrideScreenSize(width, height); }

std::string ToolkitShortcut(MenuItem& item) { return detail::ToolkitShortcut(item); }

bool MenuWindowVisible() { return detail::MenuWindowVisible(); }

}  // namespace platform::test_hooks
