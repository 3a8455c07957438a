#pragma once

// The application's menu window (defined in menu_window.cpp): a small window that carries the
// application's menu bar while no program window is open; closing it quits.

namespace platform {

class Application;

namespace detail {

// Shows the window with the application's menus, made on first use, and brings it to the front.
void ShowMenuWindow(Application& app);
void HideMenuWindow();
// Builds the shown menus anew from the application's menu bar (when the window exists).
void RebuildMenuWindow(Application& app);
// Destroys the window (when the program ends).
void DestroyMenuWindow();
bool MenuWindowVisible();

}  // namespace detail
}  // namespace platform
