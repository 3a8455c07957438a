#pragma once

// Where a menu choice goes, and the enabling cycle before it (defined in menu_routing.cpp).

#include <memory>
#include <string>

namespace platform {

class Window;

namespace detail {

// The enabling cycle: resets the bar's items from AutoEnable, then raises EnableMenuItems on
// the window (nil: no program window is open).
void RunEnablingCycle(const std::shared_ptr<Window>& front);

// Routes a chosen item as Application::DispatchMenuItem does, with `front` as the front window.
bool RouteMenuItem(const std::shared_ptr<Window>& front, const std::string& item_name);

}  // namespace detail
}  // namespace platform
