/*
 * Runs the menu enabling cycle and routes a chosen item, both for a front window that may be null
 * or closed. The window's bar and handlers come before the application's, and program code runs
 * through Dispatch.
 */
#include "platform/ui/qt/menu_routing.h"

#include "platform/core/desktop.h"
#include "platform/ui/application.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"

namespace platform::detail {

void RunEnablingCycle(const std::shared_ptr<Window>& front) {
  std::shared_ptr<platform::MenuBar> bar;
  if (front && !front->Closed()) bar = front->MenuBar();
  Application* app = CurrentApplication();
  if (bar) bar->ResetEnabled();
  // The application's bar is reset as well, unless it is the window's own bar, so no bar is reset
  // twice.
  if (app != nullptr && app->MenuBar() && app->MenuBar() != bar) app->MenuBar()->ResetEnabled();
  if (front && !front->Closed()) Dispatch([&] { front->EnableMenuItems(); });
}

bool RouteMenuItem(const std::shared_ptr<Window>& front, const std::string& item_name) {
  MenuHandler handler;
  if (front && !front->Closed()) handler = front->HandlerFor(item_name);
  Application* app = CurrentApplication();
  if (!handler && app != nullptr) handler = app->HandlerFor(item_name);
  if (handler) {
    Dispatch([&] { handler(); });
    return true;
  }
  std::shared_ptr<MenuItem> item;
  if (front && !front->Closed() && front->MenuBar()) item = front->MenuBar()->Find(item_name);
  if (!item && app != nullptr && app->MenuBar()) item = app->MenuBar()->Find(item_name);
  // With no handler, an item of class QuitMenuItem still quits; any other item without a handler
  // gives false.
  if (item && item->ClassName() == "QuitMenuItem") {
    Dispatch([] { Quit(0); });
    return true;
  }
  return false;
}

}  // namespace platform::detail
