/*
 * Keeps one menu window per process, held by a QPointer so that a deleted window reads as absent.
 * ShowMenuWindow makes and fills it on first use. RebuildMenuWindow swaps in a bar built from the
 * application's current model and sizes the window to bar plus label. A close request is refused
 * and Quit runs through Dispatch instead.
 */
#include "platform/ui/qt/menu_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include "platform/core/desktop.h"
#include "platform/ui/application.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/qt/menu_actions.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/window_widgets.h"

namespace platform::detail {

namespace {

// The small window that carries the menu bar while no program window is open; closing it quits.
class MenuWindow : public QWidget {
 public:
  MenuWindow() {
    setFocusPolicy(Qt::StrongFocus);
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
  }

  void Rebuild(Application& app) {
    setWindowTitle(ToQString(app.Name()));
    label_->setText(ToQString(app.Name()));
    // The old bar's leaf actions were added to this window for their shortcuts; removing them
    // stops items dropped from the model from answering keys.
    for (QAction* a : actions()) removeAction(a);
    // Later, not now: a choice from the old bar's own menus may be what rebuilds it.
    if (bar_ != nullptr) {
      bar_->hide();
      bar_->deleteLater();
    }
    bar_ = new QMenuBar(this);
    // The bar stays inside the window, so its size hint gives the height the layout below uses.
    bar_->setNativeMenuBar(false);
    if (app.MenuBar()) FillQtMenuBar(bar_, this, *app.MenuBar());
    const int bh = bar_->sizeHint().height();
    bar_->setGeometry(0, 0, kWidth, bh);
    label_->setGeometry(0, bh, kWidth, kContentHeight);
    setFixedSize(kWidth, bh + kContentHeight);
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    Dispatch([] { Quit(0); });
  }

 private:
  static constexpr int kWidth = 360;
  static constexpr int kContentHeight = 48;
  QMenuBar* bar_ = nullptr;
  QLabel* label_ = nullptr;
};

QPointer<MenuWindow> menu_window;

}  // namespace

void ShowMenuWindow(Application& app) {
  if (!menu_window) {
    menu_window = new MenuWindow;
    menu_window->Rebuild(app);
  }
  menu_window->show();
  RaiseAndActivate(menu_window);
}

void HideMenuWindow() {
  if (menu_window) menu_window->hide();
}

void RebuildMenuWindow(Application& app) {
  if (menu_window) menu_window->Rebuild(app);
}

void DestroyMenuWindow() {
  if (menu_window) {
    menu_window->hide();
    // Deleting the target clears the QPointer, so a later ShowMenuWindow makes a fresh window.
    delete menu_window.data();
  }
}

bool MenuWindowVisible() { return menu_window && menu_window->isVisible(); }

}  // namespace platform::detail
