#pragma once

// The Qt side of the menus (defined in menu_actions.cpp): each item's shared action, and the Qt
// menu bars that show the model.

#include <QAction>
#include <QKeySequence>
#include <QMenuBar>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/ui/menu.h"

namespace platform {

// The toolkit's action of a menu item, shared by every menu bar that shows the item.
struct MenuItem::Impl {
  Impl();
  ~Impl();
  std::unique_ptr<QAction> action;
};

// The item's action, made on first use.
QAction* ActionOf(MenuItem& item);

// Builds a Qt menu bar showing the model's menus with the items' shared actions, and adds the
// leaf actions to the window widget too, so that their shortcuts work while the bar is hidden.
void FillQtMenuBar(QMenuBar* qbar, QWidget* window, platform::MenuBar& model);

// The key sequence of a shortcut text ("Cmd+Shift+L").
QKeySequence ParseShortcut(const std::string& text);

// Shows an item's caption on its action.
void ApplyText(QAction* a, const std::string& text);

namespace detail {

// Releases every menu action (before the toolkit goes away).
void ReleaseMenuActions();

// The shortcut of an item as the toolkit holds it, in portable text ("Ctrl+Shift+L"); empty
// when it has none.
std::string ToolkitShortcut(MenuItem& item);

}  // namespace detail
}  // namespace platform
