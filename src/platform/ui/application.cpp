#include "platform/ui/application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include "platform/core/desktop.h"
#include "platform/core/folderitem.h"
#include "platform/core/text.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/window.h"
#include "platform/ui/window_impl.h"

namespace platform {

namespace {

Application* current_application = nullptr;

// The small window that carries the menu bar while no program window is open; closing it quits.
class MenuWindow : public QWidget {
 public:
  MenuWindow() {
    setFocusPolicy(Qt::StrongFocus);
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
  }

  void Rebuild(Application& app) {
    setWindowTitle(QString::fromStdString(app.Name()));
    label_->setText(QString::fromStdString(app.Name()));
    for (QAction* a : actions()) removeAction(a);
    // Later, not now: a choice from the old bar's own menus may be what rebuilds it.
    if (bar_ != nullptr) {
      bar_->hide();
      bar_->deleteLater();
    }
    bar_ = new QMenuBar(this);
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

struct Application::Impl {
  bool started = false;

  // Shows the menu window while no program window is open, and hides it otherwise.
  static void Update(Application& app) {
    if (!app.impl_->started || QCoreApplication::instance() == nullptr) return;
    if (Window::OpenWindows().empty()) {
      if (!menu_window) {
        menu_window = new MenuWindow;
        menu_window->Rebuild(app);
      }
      menu_window->show();
      RaiseAndActivate(menu_window);
    } else if (menu_window) {
      menu_window->hide();
    }
  }

  static void Rebuild(Application& app) {
    if (menu_window) menu_window->Rebuild(app);
  }
};

Application::Application() : impl_(std::make_unique<Impl>()) { current_application = this; }

Application::~Application() {
  if (current_application == this) {
    current_application = nullptr;
    detail::DestroyMenuWindow();
  }
}

void Application::MenuBar(std::shared_ptr<platform::MenuBar> bar) {
  menubar_ = std::move(bar);
  Impl::Rebuild(*this);
}

void Application::AddMenuHandler(const std::string& item_name, MenuHandler handler) {
  handlers_[item_name] = std::move(handler);
}

MenuHandler Application::HandlerFor(const std::string& item_name) const {
  auto it = handlers_.find(item_name);
  if (it != handlers_.end()) return it->second;
  for (const auto& [name, handler] : handlers_)
    if (TextEquals(name, item_name)) return handler;
  return {};
}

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
  detail::CloseAllWindows();
  return code;
}

bool Application::DispatchMenuItem(const std::string& item_name) {
  return detail::RouteMenuItem(Window::FrontWindow(), item_name);
}

Application* CurrentApplication() { return current_application; }

namespace detail {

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
  if (item && item->ClassName() == "QuitMenuItem") {
    Dispatch([] { Quit(0); });
    return true;
  }
  return false;
}

void OpenWindowsChanged() {
  if (Application* app = CurrentApplication()) Application::Impl::Update(*app);
}

void DestroyMenuWindow() {
  if (menu_window) {
    menu_window->hide();
    delete menu_window.data();
  }
}

bool MenuWindowVisible() { return menu_window && menu_window->isVisible(); }

}  // namespace detail

}  // namespace platform
