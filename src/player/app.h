#pragma once

// The application object and its start-up.

#include <memory>
#include <string>

#include "platform/core/date.h"
#include "platform/core/folderitem.h"
#include "platform/ui/application.h"

class App : public platform::Application {
 public:
  App();

  // The local folder of catalogue movie files; nothing assigns it.
  std::shared_ptr<platform::FolderItem> remotelocalfolder;

  void Open() override;
  void NewDocument() override;
  void OpenDocument(std::shared_ptr<platform::FolderItem> file) override;
  bool FileOpen_Action();
  bool HelpAboutLumetrixPlayer_Action();
  // Shows the Open dialog when file is nil; opens the file in a new player window.
  void OpenFile(std::shared_ptr<platform::FolderItem> file);
  void RegisterWindowsFiletype();
};

// The registered application object. (C++ cannot give a function the class's own name without
// hiding the class, hence "Get".)
App& GetApp();

// When the program was built.
platform::Date BuildDate();

// Runs the program's start-up order and its event loop.
int RunVidarnoPlayer(int argc, char** argv);
