#pragma once

// Windows. A window is built with Window::Create<W>(), which runs its events Layout,
// CreateControls, AddMenuHandlers and Open in that order and hands it to the framework, which
// holds it while it is open. Close hides it at once and destroys it later on the event loop;
// every call on a closed window does nothing (its getters answer from the last state).
//
// Sizes are of the window's content: the menu bar is not part of it. In full screen, Width and
// Height give the screen's size as soon as FullScreen(true) returns.
//
// Events are raised on the event loop. Resized comes only from the user's resizing, never from
// sizes set by code. Likewise the controls' locks follow the user's resizing (before Resized is
// raised); a size set by code leaves every control where the code put it. KeyDown gets the typed key as a
// one-character text; Escape and the arrow keys arrive as the texts of codes 27 (Escape), 28 (left), 29
// (right), 30 (up), 31 (down).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_handlers.h"
#include "platform/ui/thread.h"
#include "platform/ui/timer.h"

namespace platform {

class RectControl;

class Window : public std::enable_shared_from_this<Window> {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  template <class W>
  static std::shared_ptr<W> Create() {
    auto w = std::make_shared<W>();
    w->Build();
    return w;
  }

  // --- events, raised by the framework ---
  virtual void Layout() {}
  virtual void CreateControls() {}
  virtual void AddMenuHandlers(Window& /*self*/) {}
  virtual void Open() {}
  virtual bool KeyDown(const std::string& /*key*/) { return false; }
  virtual void MouseMove(int32_t /*x*/, int32_t /*y*/) {}
  virtual void Resized() {}
  virtual void EnableMenuItems() {}
  // Raised once when the window closes, before its timers stop; a last chance to cancel work.
  virtual void Closing() {}

  // --- properties ---
  int32_t Width() const;
  void Width(int32_t w);
  int32_t Height() const;
  void Height(int32_t h);
  int32_t MinWidth() const { return min_w_; }
  void MinWidth(int32_t v);
  int32_t MinHeight() const { return min_h_; }
  void MinHeight(int32_t v);
  int32_t MaxWidth() const { return max_w_; }
  void MaxWidth(int32_t v);
  int32_t MaxHeight() const { return max_h_; }
  void MaxHeight(int32_t v);
  const std::string& Title() const { return title_; }
  void Title(const std::string& t);
  bool Visible() const { return visible_; }
  void Visible(bool v);
  bool FullScreen() const { return full_screen_; }
  void FullScreen(bool on);
  bool MenuBarVisible() const { return menubar_visible_; }
  void MenuBarVisible(bool v);
  bool HasBackColor() const { return has_back_color_; }
  void HasBackColor(bool v);
  platform::Color BackColor() const { return back_color_; }
  void BackColor(platform::Color c);
  bool LiveResize() const { return live_resize_; }
  void LiveResize(bool v);
  // Design values the platform keeps but gives no meaning on Linux beyond the obvious ones.
  int32_t Placement = 0;
  int32_t Frame = 0;
  bool Composite = true;
  bool CloseButton = true;
  bool Resizeable = true;
  bool MaximizeButton = true;
  bool MinimizeButton = true;
  std::string BalloonHelp;
  int32_t MacProcId = 0;

  std::shared_ptr<platform::MenuBar> MenuBar() const { return menubar_; }
  void MenuBar(std::shared_ptr<platform::MenuBar> bar);

  void Refresh(bool erase = true);
  void RefreshRect(int32_t left, int32_t top, int32_t width, int32_t height, bool erase = true);

  void Close();
  bool Closed() const { return closed_; }

  // Binds a menu item name to a handler of this window; the binding ends with the window.
  void AddMenuHandler(const std::string& item_name, MenuHandler handler);
  // The handler bound to that name, or an empty function.
  MenuHandler HandlerFor(const std::string& item_name) const;

  // --- controls ---
  // Makes a control of class C registered under name; parent (a control of this window) is the
  // one it is drawn on. Controls are stacked in creation order, later ones above.
  template <class C>
  C& NewControl(const std::string& name, RectControl* parent = nullptr) {
    auto c = std::unique_ptr<C>(new C(*this, name, parent));
    C& ref = *c;
    AdoptControl(std::move(c));
    return ref;
  }
  // The control registered under name; NilObjectException when there is none.
  RectControl& ControlNamed(const std::string& name) const;
  const std::vector<std::unique_ptr<RectControl>>& Controls() const { return controls_; }

  Timer& NewTimer(const std::string& name);
  Thread& NewThread(const std::string& name);

  // The open windows, front-most first.
  static std::vector<std::shared_ptr<Window>> OpenWindows();
  static std::shared_ptr<Window> FrontWindow();

  struct Impl;
  Impl& impl() const { return *impl_; }

 protected:
  void Build();

 private:
  void AdoptControl(std::unique_ptr<RectControl> c);

  std::unique_ptr<Impl> impl_;
  std::vector<std::unique_ptr<RectControl>> controls_;
  std::vector<std::unique_ptr<Timer>> timers_;
  std::vector<std::unique_ptr<Thread>> threads_;
  MenuHandlers handlers_;
  std::shared_ptr<platform::MenuBar> menubar_;
  int32_t w_ = 640, h_ = 400;
  int32_t saved_w_ = 0, saved_h_ = 0;  // window-mode size while in full screen
  int32_t min_w_ = 64, min_h_ = 64, max_w_ = 32000, max_h_ = 32000;
  std::string title_;
  bool visible_ = false, full_screen_ = false, menubar_visible_ = true;
  bool has_back_color_ = false, live_resize_ = false, closed_ = false;
  platform::Color back_color_{255, 255, 255};
};

}  // namespace platform
