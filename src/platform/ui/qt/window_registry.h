#pragma once

// The registry of open program windows (defined in window_registry.cpp). It holds each window
// while it is open, knows which is in front, and releases closed windows later on the event
// loop. Whoever must follow the set of open windows (the application, for its menu window)
// subscribes to it.

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Window;

namespace detail {

// The open windows, front-most first.
const std::vector<std::shared_ptr<Window>>& OpenWindows();

// A built window joins in front.
void RegisterWindow(std::shared_ptr<Window> w);
// A closed window leaves; it is released once no program call is under way.
void UnregisterWindow(Window* w);
void MoveToFront(Window* w);

// Closes every open window and releases them at once (when the program or runtime ends).
void CloseAllWindows();

// Calls `changed` after each change of the set of open windows, until unsubscribed.
int SubscribeToOpenWindows(std::function<void()> changed);
void UnsubscribeFromOpenWindows(int subscription);

}  // namespace detail
}  // namespace platform
