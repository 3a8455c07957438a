#pragma once

// The widgets behind a Window (defined in window_widgets.cpp): the top-level widget with the
// menu bar and the content area below it, and the ways from a widget to its window and back.

#include <QMenuBar>
#include <QWidget>

namespace platform {

class Window;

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

// The window's content: controls are children of it, and it paints the back colour.
class ContentArea : public QWidget {
 public:
  ContentArea(Window* owner, QWidget* parent);
  Window* owner = nullptr;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// The window's content widget: controls are children of it, and its size is the window's
// content size.
QWidget* ContentWidget(const Window& w);

// The window widget's Window (nil when the widget belongs to none, or its window closed).
Window* WindowOfWidget(QWidget* w);

// Brings a top-level widget to the front (where the platform can).
void RaiseAndActivate(QWidget* w);

}  // namespace platform
