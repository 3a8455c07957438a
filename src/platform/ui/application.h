#pragma once

// The application object. Run raises Open, then NewDocument when no file was given on the
// command line, or OpenDocument for each file given (the Linux desktop hands documents over as
// arguments), and runs the event loop until Quit.
//
// While no window built by the program is open, a small application window titled with the
// application's name carries the menu bar, so the application's menu items stay reachable;
// closing it quits.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/menu.h"
#include "platform/ui/menu_handlers.h"

namespace platform {

class FolderItem;

class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  virtual void Open() {}
  virtual void NewDocument() {}
  virtual void OpenDocument(std::shared_ptr<FolderItem> /*file*/) {}

  std::shared_ptr<platform::MenuBar> MenuBar() const { return menubar_; }
  void MenuBar(std::shared_ptr<platform::MenuBar> bar);
  void AddMenuHandler(const std::string& item_name, MenuHandler handler);
  MenuHandler HandlerFor(const std::string& item_name) const;

  const std::string& Name() const { return name_; }
  void Name(const std::string& n) { name_ = n; }
  const std::string& ShortVersion() const { return short_version_; }
  void ShortVersion(const std::string& v) { short_version_ = v; }

  // Raises the start-up events for these arguments (file paths), then runs the event loop.
  int Run(const std::vector<std::string>& files);
  // Raises the start-up events only (tests).
  void Start(const std::vector<std::string>& files);

  // Routes a chosen item: the front window's handler, else the application's, else the quit
  // item quits. Gives whether something handled it.
  bool DispatchMenuItem(const std::string& item_name);

  struct Impl;

 private:
  std::shared_ptr<platform::MenuBar> menubar_;
  MenuHandlers handlers_;
  std::string name_ = "Application";
  std::string short_version_;
  std::unique_ptr<Impl> impl_;
};

// The registered application object (the last one made), or nil.
Application* CurrentApplication();

}  // namespace platform
