/*
 * Runs the application's start-up and the Qt event loop, and shows a menu window while no program
 * window is open. The constructor registers the newest application and subscribes to changes in
 * the open windows; only the registered one reacts to them. Start marks the application started,
 * dispatches Open, then NewDocument or one OpenDocument per path, and updates the menu window. Run
 * defers Start to the loop's first turn and tears the windows down once the loop ends.
 */
#include "platform/ui/application.h"

#include <QApplication>
#include <QTimer>

#include "platform/core/folderitem.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/qt/menu_routing.h"
#include "platform/ui/qt/menu_window.h"
#include "platform/ui/qt/window_registry.h"
#include "platform/ui/window.h"

namespace platform {

namespace {

// The last application constructed; only that same object's destructor clears it.
Application* current_application = nullptr;

}  // namespace

struct Application::Impl {
  bool started = false;
  int subscription = 0;

  // Shows the menu window while no program window is open, and hides it otherwise.
  static void Update(Application& app) {
    // Before Start, or without a Qt application (as in tests), the menu window is left alone.
    if (!app.impl_->started || QCoreApplication::instance() == nullptr) return;
    if (detail::OpenWindows().empty())
      detail::ShowMenuWindow(app);
    else
      detail::HideMenuWindow();
  }
};

Application::Application() : impl_(std::make_unique<Impl>()) {
  current_application = this;
  // Only the registered application keeps the menu window.
  impl_->subscription = detail::SubscribeToOpenWindows([this] {
    if (current_application == this) Impl::Update(*this);
  });
}

Application::~Application() {
  // An application that a newer one replaced still unsubscribes, but leaves the menu window to the
  // registered one.
  detail::UnsubscribeFromOpenWindows(impl_->subscription);
  if (current_application == this) {
    current_application = nullptr;
    detail::DestroyMenuWindow();
  }
}

void Application::MenuBar(std::shared_ptr<platform::MenuBar> bar) {
  menubar_ = std::move(bar);
  detail::RebuildMenuWindow(*this);
}

void Application::AddMenuHandler(const std::string& item_name, MenuHandler handler) {
  handlers_.Bind(item_name, std::move(handler));
}

MenuHandler Application::HandlerFor(const std::string& item_name) const { return handlers_.Find(item_name); }

void Application::Start(const std::vector<std::string>& files) {
  impl_->started = true;
  Dispatch([this] { Open(); });
  if (files.empty()) {
    Dispatch([this] { NewDocument(); });
  } else {
    for (const auto& f : files) {
      auto item = std::make_shared<FolderItem>(f);
      Dispatch([this, &item] { OpenDocument(item); });
    }
  }
  Impl::Update(*this);
}

int Application::Run(const std::vector<std::string>& files) {
  // The start-up events are raised once the loop runs, so that dialogs they show are modal in it.
  QTimer::singleShot(0, QCoreApplication::instance(), [this, files] { Start(files); });
  const int code = QApplication::exec();
  // Once the loop has ended, the program's windows are closed before the menu window is destroyed.
  detail::CloseAllWindows();
  detail::DestroyMenuWindow();
  return code;
}

bool Application::DispatchMenuItem(const std::string& item_name) {
  return detail::RouteMenuItem(Window::FrontWindow(), item_name);
}

Application* CurrentApplication() { return current_application; }

}  // namespace platform
