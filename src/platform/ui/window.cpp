#include "platform/ui/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QtGui/qguiapplication_platform.h>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/core/exceptions.h"
#include "platform/core/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/qt_desktop.h"
#include "platform/ui/qt_private.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/window_impl.h"

namespace platform {

namespace {

// The open program windows, front-most first. The framework holds each window while it is open.
std::vector<std::shared_ptr<Window>> open_windows;
// Closed windows waiting to be released on the event loop.
std::vector<std::shared_ptr<Window>> closed_windows;
bool release_scheduled = false;

void MoveToFront(Window* w) {
  auto it = std::find_if(open_windows.begin(), open_windows.end(),
                         [w](const auto& p) { return p.get() == w; });
  if (it == open_windows.end() || it == open_windows.begin()) return;
  std::rotate(open_windows.begin(), it, it + 1);
}

void ReleaseClosedWindows() {
  auto releasing = std::move(closed_windows);
  closed_windows.clear();
  releasing.clear();
}

// A closed window is released only when no program call is under way, so that no method of a
// window ever runs on a destroyed object (a handler may close its own window and go on).
void ScheduleRelease() {
  if (release_scheduled || QCoreApplication::instance() == nullptr) return;
  release_scheduled = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    release_scheduled = false;
    if (detail::DispatchDepth() > 0) {
      release_scheduled = true;
      QTimer::singleShot(10, QCoreApplication::instance(), [] {
        release_scheduled = false;
        ScheduleRelease();
      });
      return;
    }
    ReleaseClosedWindows();
  });
}

}  // namespace

// The offscreen platform of the tests can neither raise nor activate, and says so each time.
void RaiseAndActivate(QWidget* w) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  w->raise();
  w->activateWindow();
}

namespace {

// The one-character text of a key, as KeyDown takes it; empty for keys that type nothing.
std::string KeyText(const QKeyEvent& e) {
  switch (e.key()) {
    case Qt::Key_Escape: return std::string(1, '\x1b');
    case Qt::Key_Left: return std::string(1, '\x1c');
    case Qt::Key_Right: return std::string(1, '\x1d');
    case Qt::Key_Up: return std::string(1, '\x1e');
    case Qt::Key_Down: return std::string(1, '\x1f');
    default: return e.text().toStdString();
  }
}

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// --- whether a window manager takes care of full screen ---

template <class T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_atom_t XcbAtom(xcb_connection_t* c, const char* name) {
  // Only if it exists: an atom nobody made is one no window manager announced.
  const auto cookie = xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_generic_error_t* e = nullptr;
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, &e));
  XcbReply<xcb_generic_error_t> error(e);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A 32-bit list property of a window; empty when the window or the property is missing.
std::vector<uint32_t> XcbProperty32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type, uint32_t max_items) {
  if (window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE) return {};
  const auto cookie = xcb_get_property(c, 0, window, property, type, 0, max_items);
  // The error is taken here, so that a vanished window is not reported as a fault of the program.
  xcb_generic_error_t* e = nullptr;
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &e));
  XcbReply<xcb_generic_error_t> error(e);
  if (!reply || reply->format != 32 || reply->type != type) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<uint32_t>(values, values + std::max(0, count));
}

// Whether a running window manager takes the full-screen state of a window (the EWMH hints: a
// live _NET_SUPPORTING_WM_CHECK window, and _NET_WM_STATE_FULLSCREEN among _NET_SUPPORTED). Such
// a manager places the window itself and puts it back where it was; without one, the window
// must cover the screen by its own geometry.
bool WindowManagerDoesFullScreen(QWidget* w) {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QLatin1String("wayland"))) return true;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return false;
  xcb_connection_t* c = x11->connection();
  xcb_window_t root = XCB_WINDOW_NONE;
  {
    const auto cookie = xcb_query_tree(c, static_cast<xcb_window_t>(w->winId()));
    xcb_generic_error_t* e = nullptr;
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookie, &e));
    XcbReply<xcb_generic_error_t> error(e);
    if (!tree) return false;
    root = tree->root;
  }
  const xcb_atom_t check = XcbAtom(c, "_NET_SUPPORTING_WM_CHECK");
  const auto wm = XcbProperty32(c, root, check, XCB_ATOM_WINDOW, 1);
  if (wm.empty()) return false;
  // A manager that ended may leave the root's property behind; its own window vouches for it.
  const auto self = XcbProperty32(c, wm[0], check, XCB_ATOM_WINDOW, 1);
  if (self.empty() || self[0] != wm[0]) return false;
  const auto supported = XcbProperty32(c, root, XcbAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
  const xcb_atom_t fullscreen = XcbAtom(c, "_NET_WM_STATE_FULLSCREEN");
  return fullscreen != XCB_ATOM_NONE &&
         std::find(supported.begin(), supported.end(), fullscreen) != supported.end();
}

// The application's filter: runs the enabling cycle before Qt matches a shortcut, and turns
// pointer movements over a window's content or controls into its MouseMove event.
class AppFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      OnShortcutOverride(watched, static_cast<QKeyEvent*>(event));
    } else if (event->type() == QEvent::MouseMove) {
      OnMouseMove(watched, static_cast<QMouseEvent*>(event));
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

  ulong last_timestamp_ = 0;
  int last_key_ = 0;
};

}  // namespace

namespace {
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

// --- widgets ---

MainWidget::MainWidget(Window* o) : QWidget(nullptr), owner(o) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  content = new ContentArea(o, this);
}

int MainWidget::BarHeight() const {
  return bar != nullptr && bar_visible ? bar->sizeHint().height() : 0;
}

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
  if (owner != nullptr) owner->impl().TopResized(*owner, e->size());
  PlaceChildren();
}

void MainWidget::closeEvent(QCloseEvent* e) {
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
  if (text.empty()) {
    e->ignore();
    return;
  }
  auto hold = owner->weak_from_this().lock();
  Window* w = owner;
  bool handled = false;
  Dispatch([&] { handled = w->KeyDown(text); });
  e->setAccepted(handled);
}

void MainWidget::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && owner != nullptr)
    MoveToFront(owner);
  QWidget::changeEvent(e);
}

ContentArea::ContentArea(Window* o, QWidget* parent) : QWidget(parent), owner(o) {
  setMouseTracking(true);
}

void ContentArea::paintEvent(QPaintEvent* /*e*/) {
  QPainter p(this);
  if (owner != nullptr && owner->HasBackColor()) {
    const Color c = owner->BackColor();
    p.fillRect(rect(), QColor(c.r, c.g, c.b));
  } else {
    p.fillRect(rect(), palette().color(QPalette::Window));
  }
}

QWidget* ContentWidget(const Window& w) { return w.impl().content.data(); }

Window* WindowOfWidget(QWidget* w) {
  if (w == nullptr) return nullptr;
  auto* main = dynamic_cast<MainWidget*>(w->window());
  return main != nullptr ? main->owner : nullptr;
}

// --- Window::Impl ---

void Window::Impl::ExpectCodeSize(QSize size) {
  code_sizes.push_back({size, std::chrono::steady_clock::now() + std::chrono::seconds(2)});
  if (code_sizes.size() > 16) code_sizes.erase(code_sizes.begin());
}

void Window::Impl::RequestTopSize(QSize size) {
  if (!main || main->size() == size) return;
  if (main->isVisible()) ExpectCodeSize(size);
  main->resize(size);
}

void Window::Impl::TopResized(Window& w, QSize size) {
  if (!built || w.closed_ || !main) return;
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(code_sizes, [now](const CodeSize& c) { return c.until < now; });
  if (size == QSize(w.w_, w.h_ + main->BarHeight())) return;
  auto it = std::find_if(code_sizes.begin(), code_sizes.end(),
                         [size](const CodeSize& c) { return c.size == size; });
  if (it != code_sizes.end()) {
    code_sizes.erase(code_sizes.begin(), it + 1);
    return;
  }
  if (w.full_screen_ || (main->windowState() & Qt::WindowFullScreen) || !main->isVisible()) return;
  UserResize(w, size.width(), size.height() - main->BarHeight());
}

void Window::Impl::UserResize(Window& w, int32_t width, int32_t height) {
  width = Clamp(width, w.min_w_, w.max_w_);
  height = Clamp(height, w.min_h_, w.max_h_);
  if (width == w.w_ && height == w.h_) return;
  const int32_t old_w = w.w_, old_h = w.h_;
  w.w_ = width;
  w.h_ = height;
  if (main) main->PlaceChildren();
  for (auto& c : w.controls_) c->ApplyLocks(old_w, old_h, width, height);
  auto hold = w.weak_from_this().lock();
  Dispatch([&] { w.Resized(); });
}

void Window::Impl::ApplyModelSize(Window& w) {
  if (!main) return;
  if (!w.full_screen_) RequestTopSize(QSize(w.w_, w.h_ + main->BarHeight()));
  main->PlaceChildren();
}

void Window::Impl::UpdateConstraints(Window& w) {
  if (!main) return;
  const int bh = main->BarHeight();
  const QSize min(w.min_w_, w.min_h_ + bh), max(w.max_w_, w.max_h_ + bh);
  if (main->minimumSize() != min) main->setMinimumSize(min);
  if (main->maximumSize() != max) main->setMaximumSize(max);
}

void Window::Impl::Show(Window& w) {
  if (!main) return;
  if (w.full_screen_)
    main->showFullScreen();
  else
    main->show();
  RaiseAndActivate(main);
  MoveToFront(&w);
}

// --- Window ---

Window::Window() : impl_(std::make_unique<Impl>()) {
  impl_->main = new MainWidget(this);
  impl_->content = static_cast<ContentArea*>(impl_->main->content);
  impl_->main->setWindowTitle(QString());
  impl_->UpdateConstraints(*this);
  impl_->main->resize(w_, h_);
  impl_->main->PlaceChildren();
}

Window::~Window() {
  closed_ = true;
  // Threads first: their runs may still read the window's state until they end.
  threads_.clear();
  timers_.clear();
  controls_.clear();
  if (impl_->main) {
    MainWidget* main = impl_->main;
    main->owner = nullptr;
    if (impl_->content) impl_->content->owner = nullptr;
    main->hide();
    if (QCoreApplication::instance() != nullptr)
      main->deleteLater();
    else
      delete main;
  }
}

void Window::Build() {
  // An exception while the window is built passes to its creator: the window is not registered.
  Layout();
  CreateControls();
  AddMenuHandlers(*this);
  Open();
  impl_->built = true;
  if (auto self = weak_from_this().lock()) open_windows.insert(open_windows.begin(), self);
  impl_->main->PlaceChildren();
  if (visible_) impl_->Show(*this);
  detail::OpenWindowsChanged();
}

int32_t Window::Width() const { return w_; }
int32_t Window::Height() const { return h_; }

void Window::Width(int32_t w) {
  if (closed_) return;
  w = Clamp(w, min_w_, max_w_);
  if (full_screen_) {
    saved_w_ = w;  // the window-mode width, taken when the window leaves full screen
    return;
  }
  if (w == w_) return;
  w_ = w;
  impl_->ApplyModelSize(*this);
}

void Window::Height(int32_t h) {
  if (closed_) return;
  h = Clamp(h, min_h_, max_h_);
  if (full_screen_) {
    saved_h_ = h;
    return;
  }
  if (h == h_) return;
  h_ = h;
  impl_->ApplyModelSize(*this);
}

void Window::MinWidth(int32_t v) {
  if (closed_) return;
  min_w_ = std::max(0, v);
  impl_->UpdateConstraints(*this);
  if (w_ < min_w_) Width(min_w_);
}

void Window::MinHeight(int32_t v) {
  if (closed_) return;
  min_h_ = std::max(0, v);
  impl_->UpdateConstraints(*this);
  if (h_ < min_h_) Height(min_h_);
}

void Window::MaxWidth(int32_t v) {
  if (closed_) return;
  max_w_ = std::max(min_w_, v);
  impl_->UpdateConstraints(*this);
  if (w_ > max_w_) Width(max_w_);
}

void Window::MaxHeight(int32_t v) {
  if (closed_) return;
  max_h_ = std::max(min_h_, v);
  impl_->UpdateConstraints(*this);
  if (h_ > max_h_) Height(max_h_);
}

void Window::Title(const std::string& t) {
  if (closed_) return;
  title_ = t;
  impl_->main->setWindowTitle(QString::fromStdString(t));
}

void Window::Visible(bool v) {
  if (closed_) return;
  visible_ = v;
  if (!impl_->built) return;  // shown when the building ends
  if (v)
    impl_->Show(*this);
  else
    impl_->main->hide();
}

void Window::FullScreen(bool on) {
  if (closed_ || on == full_screen_) return;
  MainWidget* main = impl_->main;
  if (on) {
    saved_w_ = w_;
    saved_h_ = h_;
    full_screen_ = true;
    w_ = Runtime::ScreenWidth();
    h_ = Runtime::ScreenHeight();
    if (impl_->built && visible_) {
      impl_->normal_pos = main->pos();
      impl_->forced_full_screen = !WindowManagerDoesFullScreen(main);
      if (auto* screen = main->screen()) impl_->ExpectCodeSize(screen->geometry().size());
      impl_->ExpectCodeSize(QSize(w_, h_));
      main->showFullScreen();
      // With no window manager to honour the state the window would keep its size and place, so
      // it covers the screen by its own geometry. Where a manager does it, the window is left to
      // the manager, which brings it back to its place afterwards.
      if (impl_->forced_full_screen) {
        if (auto* screen = main->screen())
          main->setGeometry(QRect(screen->geometry().topLeft(), QSize(w_, h_)));
      }
    } else {
      impl_->forced_full_screen = false;
      main->setWindowState(main->windowState() | Qt::WindowFullScreen);
    }
    // Controls see the full-screen size at once, before the window system has answered.
    impl_->content->resize(w_, h_ - main->BarHeight());
  } else {
    full_screen_ = false;
    w_ = saved_w_;
    h_ = saved_h_;
    if (impl_->built && visible_) {
      impl_->ExpectCodeSize(main->normalGeometry().size());
      main->showNormal();
      if (impl_->forced_full_screen) main->move(impl_->normal_pos);
    } else {
      main->setWindowState(main->windowState() & ~Qt::WindowFullScreen);
    }
    impl_->forced_full_screen = false;
    impl_->ApplyModelSize(*this);
  }
}

void Window::MenuBarVisible(bool v) {
  if (closed_ || v == menubar_visible_) return;
  menubar_visible_ = v;
  impl_->main->bar_visible = v;
  impl_->UpdateConstraints(*this);
  // The content keeps its size: the window grows or shrinks by the bar.
  impl_->ApplyModelSize(*this);
}

void Window::HasBackColor(bool v) {
  if (closed_) return;
  has_back_color_ = v;
  impl_->content->update();
}

void Window::BackColor(Color c) {
  if (closed_) return;
  back_color_ = c;
  impl_->content->update();
}

void Window::LiveResize(bool v) {
  if (closed_) return;
  live_resize_ = v;
}

void Window::MenuBar(std::shared_ptr<platform::MenuBar> bar) {
  if (closed_) return;
  menubar_ = std::move(bar);
  MainWidget* main = impl_->main;
  for (QAction* a : main->actions()) main->removeAction(a);
  if (main->bar != nullptr) {
    main->bar->hide();
    main->bar->deleteLater();
    main->bar = nullptr;
  }
  if (menubar_) {
    main->bar = new QMenuBar(main);
    main->bar->setNativeMenuBar(false);
    FillQtMenuBar(main->bar, main, *menubar_);
  }
  impl_->UpdateConstraints(*this);
  impl_->ApplyModelSize(*this);
}

void Window::Refresh(bool /*erase*/) {
  if (closed_) return;
  impl_->content->update();
}

void Window::RefreshRect(int32_t left, int32_t top, int32_t width, int32_t height, bool /*erase*/) {
  if (closed_ || width <= 0 || height <= 0) return;
  impl_->content->update(left, top, width, height);
}

void Window::Close() {
  if (closed_ || impl_->closing) return;
  impl_->closing = true;
  auto self = weak_from_this().lock();
  Dispatch([this] { Closing(); });
  closed_ = true;
  for (auto& t : timers_) t->Shutdown();
  if (impl_->main) impl_->main->hide();
  auto it = std::find_if(open_windows.begin(), open_windows.end(),
                         [this](const auto& p) { return p.get() == this; });
  if (it != open_windows.end()) {
    closed_windows.push_back(*it);
    open_windows.erase(it);
    ScheduleRelease();
  }
  detail::OpenWindowsChanged();
}

void Window::AddMenuHandler(const std::string& item_name, MenuHandler handler) {
  if (closed_) return;
  handlers_[item_name] = std::move(handler);
}

MenuHandler Window::HandlerFor(const std::string& item_name) const {
  if (closed_) return {};
  auto it = handlers_.find(item_name);
  if (it != handlers_.end()) return it->second;
  for (const auto& [name, handler] : handlers_)
    if (TextEquals(name, item_name)) return handler;
  return {};
}

RectControl& Window::ControlNamed(const std::string& name) const {
  for (const auto& c : controls_)
    if (c->Name() == name) return *c;
  for (const auto& c : controls_)
    if (TextEquals(c->Name(), name)) return *c;
  throw NilObjectException("This window has no control named " + name + ".");
}

void Window::AdoptControl(std::unique_ptr<RectControl> c) { controls_.push_back(std::move(c)); }

Timer& Window::NewTimer(const std::string& name) {
  timers_.push_back(std::make_unique<Timer>());
  timers_.back()->Name = name;
  if (closed_) timers_.back()->Shutdown();
  return *timers_.back();
}

Thread& Window::NewThread(const std::string& name) {
  threads_.push_back(std::make_unique<Thread>());
  threads_.back()->Name = name;
  return *threads_.back();
}

std::vector<std::shared_ptr<Window>> Window::OpenWindows() { return open_windows; }

std::shared_ptr<Window> Window::FrontWindow() {
  return open_windows.empty() ? nullptr : open_windows.front();
}

void Window::SimulateKey(const std::string& key) {
  if (closed_ || key.empty()) return;
  int code = Qt::Key_unknown;
  QString text = QString::fromStdString(key);
  if (key.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(key[0]);
    switch (c) {
      case 27: code = Qt::Key_Escape; text.clear(); break;
      case 28: code = Qt::Key_Left; text.clear(); break;
      case 29: code = Qt::Key_Right; text.clear(); break;
      case 30: code = Qt::Key_Up; text.clear(); break;
      case 31: code = Qt::Key_Down; text.clear(); break;
      default:
        if (c >= 'a' && c <= 'z')
          code = Qt::Key_A + (c - 'a');
        else if (c >= 0x20 && c < 0x7f)
          code = c;
    }
  }
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
  QCoreApplication::sendEvent(impl_->main, &press);
}

void Window::SimulateUserResize(int32_t width, int32_t height) {
  if (closed_ || full_screen_) return;
  width = Clamp(width, min_w_, max_w_);
  height = Clamp(height, min_h_, max_h_);
  // As the window manager would: the window takes the size, then the window hears of it.
  impl_->RequestTopSize(QSize(width, height + impl_->main->BarHeight()));
  impl_->UserResize(*this, width, height);
}

void Window::SimulateMouseMove(int32_t x, int32_t y) {
  if (closed_) return;
  QWidget* content = impl_->content;
  const QPoint at(x, y);
  QWidget* target = content->childAt(at);
  if (target == nullptr) target = content;
  const QPoint local = target->mapFrom(content, at);
  QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(target->mapToGlobal(local)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &move);
}

bool Window::SimulateMenuChoice(const std::string& item_name) {
  if (closed_) return false;
  auto self = weak_from_this().lock();
  if (self) MoveToFront(this);
  detail::RunEnablingCycle(self ? self : FrontWindow());
  if (closed_ || !menubar_) return false;
  auto item = menubar_->Find(item_name);
  if (!item || !item->Enabled()) return false;
  return detail::RouteMenuItem(self ? self : FrontWindow(), item->Name());
}

namespace detail {

void CloseAllWindows() {
  for (auto& w : Window::OpenWindows()) w->Close();
  ReleaseClosedWindows();
  DestroyMenuWindow();
}

}  // namespace detail

}  // namespace platform
