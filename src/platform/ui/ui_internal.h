#pragma once

// Private to the platform's user-interface layer: the hooks its parts use to reach one another.
// No Qt types here, so that the tests of the layer can include it too.

#include <exception>
#include <memory>
#include <string>

namespace platform {

class Window;
class MenuItem;
class MenuBar;

namespace detail {

// The text of the message that reports an exception nobody handled.
std::string UnhandledExceptionText(std::exception_ptr e);

// How many program calls made through Dispatch are on the stack of the event loop's thread.
int DispatchDepth();

// The enabling cycle: resets the bar's items from AutoEnable, then raises EnableMenuItems on
// the window (nil: no program window is open).
void RunEnablingCycle(const std::shared_ptr<Window>& front);

// Routes a chosen item as Application::DispatchMenuItem does, with `front` as the front window.
bool RouteMenuItem(const std::shared_ptr<Window>& front, const std::string& item_name);

// The window registry tells the application when the set of open program windows changed.
void OpenWindowsChanged();

// Closes every open program window and the application's menu window (when the program ends).
void CloseAllWindows();

// Destroys the application's menu window (when the program ends).
void DestroyMenuWindow();

// Releases every menu action (before the toolkit goes away).
void ReleaseMenuActions();

// The shortcut of an item as the toolkit holds it, in portable text ("Ctrl+Shift+L"); empty
// when it has none. For tests.
std::string ToolkitShortcut(MenuItem& item);

// Whether the application's menu window is shown (tests).
bool MenuWindowVisible();

}  // namespace detail
}  // namespace platform
