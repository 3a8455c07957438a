#pragma once

// Private to the platform's Qt implementation: the widgets behind a Window and the Qt side of
// menu items.

#include <QAction>
#include <QMenuBar>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/ui/menu.h"
#include "platform/ui/window.h"

namespace platform {

// The top-level widget: the menu bar at the top, the content below it. Both are placed by hand
// so that the content's size follows from the window's size at once.
class MainWidget : public QWidget {
 public:
  explicit MainWidget(Window* owner);
  Window* owner = nullptr;  // cleared when the Window goes
  QWidget* content = nullptr;
  QMenuBar* bar = nullptr;
  bool bar_visible = true;

  int BarHeight() const;
  void PlaceChildren();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
};

class ContentArea : public QWidget {
 public:
  ContentArea(Window* owner, QWidget* parent);
  Window* owner = nullptr;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

struct Window::Impl {
  QPointer<MainWidget> main;
  QPointer<ContentArea> content;
  // Top-level sizes asked for by code lately: a resize event of one of these sizes is the window
  // system's answer to the code, not the user's doing, also when it comes late and after the
  // code has asked for another size meanwhile. Entries expire after a while.
  struct CodeSize {
    QSize size;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<CodeSize> code_sizes;
  void ExpectCodeSize(QSize size);
  bool built = false;
  bool closing = false;
  // Full screen: the window's place before it, and whether the window covers the screen by its
  // own geometry (no window manager does it).
  QPoint normal_pos;
  bool forced_full_screen = false;

  void RequestTopSize(QSize size);
  // A resize event of the top-level widget: a user's resize unless the code asked for the size.
  void TopResized(Window& w, QSize size);
  void UserResize(Window& w, int32_t width, int32_t height);
  // Makes the widgets match the model's content size.
  void ApplyModelSize(Window& w);
  void UpdateConstraints(Window& w);
  void Show(Window& w);
};

// Builds a Qt menu bar showing the model's menus with the items' shared actions, and adds the
// leaf actions to the window widget too, so that their shortcuts work while the bar is hidden.
void FillQtMenuBar(QMenuBar* qbar, QWidget* window, platform::MenuBar& model);

// The toolkit's action of a menu item, shared by every menu bar that shows the item.
struct MenuItem::Impl {
  std::unique_ptr<QAction> action;
};

// The item's action, made on first use.
QAction* ActionOf(MenuItem& item);

// Brings a top-level widget to the front (where the platform can).
void RaiseAndActivate(QWidget* w);

// The window widget's Window (nil when the widget belongs to none, or its window closed).
Window* WindowOfWidget(QWidget* w);

}  // namespace platform
