/*
 * Keeps a window's model state (size, limits, title, flags, menu bar, handlers, controls, timers,
 * threads) and mirrors each change into the toolkit through Impl, whose MainWidget and ContentArea
 * are made in the constructor. Build raises the program's events in order, shows the window if
 * Visible was set meanwhile, and registers it as open last of all. Setters do nothing once closed_
 * is set. Close sets it after raising Closing, then stops the timers, hides and unregisters the
 * window. The destructor drops threads, timers and controls before releasing the widgets.
 */
#include "platform/ui/window.h"

#include <QCoreApplication>
#include <QMenuBar>

#include <algorithm>

#include "platform/core/exceptions.h"
#include "platform/core/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/qt/menu_actions.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/window_impl.h"
#include "platform/ui/qt/window_registry.h"

namespace platform {

Window::Window() : impl_(std::make_unique<Impl>()) {
  impl_->main = new MainWidget(this);
  impl_->content = static_cast<ContentArea*>(impl_->main->content);
  impl_->main->setWindowTitle(QString());
  // Limits reach the toolkit before the first resize to the default 640 × 400.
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
    // The widgets may outlive this object until deleteLater runs, so their pointers back to it are
    // cleared first.
    main->owner = nullptr;
    if (impl_->content) impl_->content->owner = nullptr;
    main->hide();
    // Without an application object there is no event loop to run deleteLater, so the widget is
    // deleted at once.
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
  // From here on Visible shows or hides at once; a visible_ set during the events is applied on
  // the next lines.
  impl_->built = true;
  impl_->main->PlaceChildren();
  if (visible_) impl_->Show(*this);
  detail::RegisterWindow(weak_from_this().lock());
}

int32_t Window::Width() const { return w_; }
int32_t Window::Height() const { return h_; }

void Window::Width(int32_t w) {
  if (closed_) return;
  // With the default limits 64 to 32000, Width(10) stores 64. In full screen the clamped value
  // only waits in saved_w_.
  w = ClampSize(w, min_w_, max_w_);
  if (full_screen_) {
    saved_w_ = w;  // the window-mode width, taken when the window leaves full screen
    return;
  }
  // An unchanged width makes no toolkit call.
  if (w == w_) return;
  w_ = w;
  impl_->ApplyModelSize(*this);
}

void Window::Height(int32_t h) {
  if (closed_) return;
  h = ClampSize(h, min_h_, max_h_);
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
  // A negative minimum becomes 0. A minimum above the current size grows the window through Width,
  // which clamps again.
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
  // The maximum never falls below the minimum: MaxWidth(10) with a minimum of 64 stores 64.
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
  impl_->main->setWindowTitle(ToQString(t));
}

void Window::Visible(bool v) {
  if (closed_) return;
  visible_ = v;
  // Before building ends only visible_ is recorded, and Build applies it.
  if (!impl_->built) return;  // shown when the building ends
  if (v)
    impl_->Show(*this);
  else
    impl_->main->hide();
}

void Window::FullScreen(bool on) {
  // Asking for the current state does nothing.
  if (closed_ || on == full_screen_) return;
  if (on)
    impl_->EnterFullScreen(*this);
  else
    impl_->LeaveFullScreen(*this);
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
  // Every action on the main widget is removed and the old bar is deleted later. A new non-native
  // bar is then filled from the model, and a null bar leaves the window without one.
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
  // The bar changes the window's height, so limits and size are reapplied.
  impl_->UpdateConstraints(*this);
  impl_->ApplyModelSize(*this);
}

void Window::Refresh(bool /*erase*/) {
  if (closed_) return;
  impl_->content->update();
}

void Window::RefreshRect(int32_t left, int32_t top, int32_t width, int32_t height, bool /*erase*/) {
  // Empty or negative rectangles are ignored; the erase flag is unused here as in Refresh.
  if (closed_ || width <= 0 || height <= 0) return;
  impl_->content->update(left, top, width, height);
}

void Window::Close() {
  // The closing flag stops a second Close from within Closing. self keeps the window alive to the
  // end even if unregistering drops the registry's last reference.
  if (closed_ || impl_->closing) return;
  impl_->closing = true;
  auto self = weak_from_this().lock();
  // Closing runs while closed_ is still false, so its calls on the window take effect; timers are
  // shut down only afterwards.
  Dispatch([this] { Closing(); });
  closed_ = true;
  for (auto& t : timers_) t->Shutdown();
  if (impl_->main) impl_->main->hide();
  detail::UnregisterWindow(this);
}

void Window::AddMenuHandler(const std::string& item_name, MenuHandler handler) {
  if (closed_) return;
  handlers_.Bind(item_name, std::move(handler));
}

MenuHandler Window::HandlerFor(const std::string& item_name) const {
  if (closed_) return {};
  return handlers_.Find(item_name);
}

RectControl& Window::ControlNamed(const std::string& name) const {
  // An exact name wins. Only when none matches is the first control in creation order that matches
  // by TextEquals used.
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
  // A timer made on a closed window is shut down at once, so its Action never runs.
  if (closed_) timers_.back()->Shutdown();
  return *timers_.back();
}

Thread& Window::NewThread(const std::string& name) {
  threads_.push_back(std::make_unique<Thread>());
  threads_.back()->Name = name;
  return *threads_.back();
}

std::vector<std::shared_ptr<Window>> Window::OpenWindows() { return detail::OpenWindows(); }

std::shared_ptr<Window> Window::FrontWindow() {
  const auto& open = detail::OpenWindows();
  // The list is front-most first, so front() is the front window; null when no window is open.
  return open.empty() ? nullptr : open.front();
}

}  // namespace platform
