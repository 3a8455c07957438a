#pragma once

// Hooks for the tests: they raise events as the user's actions would, and show what the toolkit
// holds. The program itself calls none of them.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class MenuItem;
class Timer;
class Window;

namespace test_hooks {

// A key typed into the window (a one-character text, as KeyDown takes it).
void SimulateKey(Window& w, const std::string& key);
// The user resizes the window's content to width × height.
void SimulateUserResize(Window& w, int32_t width, int32_t height);
// The pointer moves to (x, y) of the window's content, over whatever control is there.
void SimulateMouseMove(Window& w, int32_t x, int32_t y);
// A click of the left button at (x, y) of the window's content, given to the window as the
// display server gives it, so that the toolkit itself finds the control under the pointer.
void SimulateClick(Window& w, int32_t x, int32_t y);
// Chooses a menu item in this window: runs the enabling cycle, then the item's handler if it is
// enabled. Gives whether a handler ran.
bool SimulateMenuChoice(Window& w, const std::string& item_name);

// How many times the timer's Action has run.
uint64_t TimesFired(const Timer& t);

// The enabling cycle before a menu opens, with `front` as the front window (nil: none).
void RunEnablingCycle(const std::shared_ptr<Window>& front);

// Makes full-screen windows take this size instead of the screen's; 0, 0 undoes it.
void OverrideScreenSize(int width, int height);

// The shortcut of an item as the toolkit holds it, in portable text ("Ctrl+Shift+L"); empty
// when it has none.
std::string ToolkitShortcut(MenuItem& item);

// Whether the application's menu window is shown.
bool MenuWindowVisible();

}  // namespace test_hooks
}  // namespace platform
