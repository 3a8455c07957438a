// The application object and the program's start-up order.
#include "player/app.h"

#include <string>
#include <vector>

#include "platform/core/desktop.h"
#include "platform/core/exceptions.h"
#include "platform/core/text.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"
#include "player/filetypes1.h"
#include "player/main_window.h"
#include "player/menubar1.h"
#include "settings/settings.h"

App::App() {
  Name("Vidarno Player");
  ShortVersion(settings::kVersionText);
}

void App::Open() { RegisterWindowsFiletype(); }

void App::NewDocument() { OpenFile(nullptr); }

void App::OpenDocument(std::shared_ptr<platform::FolderItem> file) { OpenFile(std::move(file)); }

bool App::FileOpen_Action() {
  OpenFile(nullptr);
  return false;
}

bool App::HelpAboutLumetrixPlayer_Action() {
  platform::MsgBox("Vidarno Player" + platform::EndOfLine() + platform::EndOfLine() + ShortVersion() + " " +
                   BuildDate().ShortDate());
  return false;
}

void App::OpenFile(std::shared_ptr<platform::FolderItem> file) {
  if (!file) file = platform::GetOpenFolderItem("Vidarno/Film;");
  if (!file) {
    platform::Beep();
    return;
  }
  // The framework holds the window while it is open; the application keeps no list of them.
  auto window = platform::Window::Create<Main>();
  window->Openfile(file);
}

void App::RegisterWindowsFiletype() {}

App& GetApp() {
  auto* app = dynamic_cast<App*>(platform::CurrentApplication());
  if (app == nullptr) throw platform::NilObjectException("No application object");
  return *app;
}

platform::Date BuildDate() { return platform::Date::FromUnixTime(settings::kBuildTime); }

int RunVidarnoPlayer(int argc, char** argv) {
  platform::Runtime runtime(argc, argv);
  FileTypes1::Initialize();

  App app;
  app.MenuBar(GetMenuBar1());
  app.AddMenuHandler("FileOpen", [] { return GetApp().FileOpen_Action(); });
  app.AddMenuHandler("HelpAboutLumetrixPlayer", [] { return GetApp().HelpAboutLumetrixPlayer_Action(); });

  // The runtime has taken its own options out of the arguments; the rest are files to open.
  std::vector<std::string> files(argv + 1, argv + argc);
  return app.Run(files);
}
