/*
 * Keeps a Window's size model and its Qt widgets in step, and tells sizes the code asked for from
 * the user's own resizing. Each size the code requests while the window is shown is first recorded
 * in code_sizes, so that TopResized can match the window system's later resize event against that
 * list and swallow it. Any other event of a visible window in window mode is taken as a user
 * resize: it is clamped, stored in the model, applied to the controls' locks and reported through
 * Resized. Entering full screen saves the model size and leaving restores it, then asks for it
 * again through ApplyModelSize.
 */
#include "platform/ui/qt/window_impl.h"

#include <QScreen>

#include "platform/ui/controls.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/qt/window_manager.h"
#include "platform/ui/qt/window_registry.h"
#include "platform/ui/runtime.h"

namespace platform {

void Window::Impl::ExpectCodeSize(QSize size) {
  // Each expected size stays valid for two seconds, and past 16 entries the oldest is dropped, so
  // a window system that never answers cannot grow the list.
  code_sizes.push_back({size, std::chrono::steady_clock::now() + std::chrono::seconds(2)});
  if (code_sizes.size() > 16) code_sizes.erase(code_sizes.begin());
}

void Window::Impl::RequestTopSize(QSize size) {
  if (!main || main->size() == size) return;
  // A hidden window's resize is not recorded, since TopResized ignores events of hidden windows
  // anyway.
  if (main->isVisible()) ExpectCodeSize(size);
  main->resize(size);
}

void Window::Impl::TopResized(Window& w, QSize size) {
  if (!built || w.closed_ || !main) return;
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(code_sizes, [now](const CodeSize& c) { return c.until < now; });
  // An event of exactly the model's content size plus the bar needs no action; it consumes no
  // entry.
  if (size == QSize(w.w_, w.h_ + main->BarHeight())) return;
  auto it = std::find_if(code_sizes.begin(), code_sizes.end(),
                         [size](const CodeSize& c) { return c.size == size; });
  if (it != code_sizes.end()) {
    // The match and every older entry go, as later requests superseded them: with [A, B, C]
    // pending and an event of size B, only C remains.
    code_sizes.erase(code_sizes.begin(), it + 1);
    return;
  }
  if (w.full_screen_ || (main->windowState() & Qt::WindowFullScreen) || !main->isVisible()) return;
  // The bar's height is taken off so that the model holds the content size.
  UserResize(w, size.width(), size.height() - main->BarHeight());
}

void Window::Impl::UserResize(Window& w, int32_t width, int32_t height) {
  // Clamped first: with a minimum width of 200, a drag to 150 stores 200.
  width = ClampSize(width, w.min_w_, w.max_w_);
  height = ClampSize(height, w.min_h_, w.max_h_);
  if (width == w.w_ && height == w.h_) return;
  const int32_t old_w = w.w_, old_h = w.h_;
  w.w_ = width;
  w.h_ = height;
  if (main) main->PlaceChildren();
  for (auto& c : w.controls_) c->ApplyLocks(old_w, old_h, width, height);
  // Keeps the Window alive while the Resized handler runs, even if the handler closes it.
  auto hold = w.weak_from_this().lock();
  Dispatch([&] { w.Resized(); });
}

void Window::Impl::ApplyModelSize(Window& w) {
  if (!main) return;
  // In full screen the top size is left to the window system and only the children are placed.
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
  detail::MoveToFront(&w);
}

void Window::Impl::EnterFullScreen(Window& w) {
  w.saved_w_ = w.w_;
  w.saved_h_ = w.h_;
  w.full_screen_ = true;
  w.w_ = Runtime::ScreenWidth();
  w.h_ = Runtime::ScreenHeight();
  if (built && w.visible_) {
    normal_pos = main->pos();
    forced_full_screen = !WindowManagerDoesFullScreen(main);
    // Both the screen's size and the model's are expected, since the answer may come as either.
    if (auto* screen = main->screen()) ExpectCodeSize(screen->geometry().size());
    ExpectCodeSize(QSize(w.w_, w.h_));
    main->showFullScreen();
    // With no window manager to honour the state the window would keep its size and place, so
    // it covers the screen by its own geometry. Where a manager does it, the window is left to
    // the manager, which brings it back to its place afterwards.
    if (forced_full_screen) {
      if (auto* screen = main->screen())
        main->setGeometry(QRect(screen->geometry().topLeft(), QSize(w.w_, w.h_)));
    }
  } else {
    // Not shown yet: only the state flag is set, and Show later calls showFullScreen because
    // full_screen_ is set.
    forced_full_screen = false;
    main->setWindowState(main->windowState() | Qt::WindowFullScreen);
  }
  // Controls see the full-screen size at once, before the window system has answered.
  content->resize(w.w_, w.h_ - main->BarHeight());
}

void Window::Impl::LeaveFullScreen(Window& w) {
  w.full_screen_ = false;
  w.w_ = w.saved_w_;
  w.h_ = w.saved_h_;
  if (built && w.visible_) {
    // normalGeometry is the size the window returns to, so its resize event is not taken as the
    // user's.
    ExpectCodeSize(main->normalGeometry().size());
    main->showNormal();
    // Only a window placed by hand is moved back; a window manager restores its own placement.
    if (forced_full_screen) main->move(normal_pos);
  } else {
    main->setWindowState(main->windowState() & ~Qt::WindowFullScreen);
  }
  forced_full_screen = false;
  ApplyModelSize(w);
}

}  // namespace platform
