#pragma once

// The desktop services the program uses: a modal message box, the beep, opening an address
// with the desktop's handler, quitting, the open-file dialog and the mouse pointer. The program
// calls the free functions below; they go to the services installed with SetDesktopServices:
// the Qt ones in the program, a recording one in tests. Call them on the event loop only.

#include <memory>
#include <string>
#include <vector>

namespace platform {

class FolderItem;

// One filter of the open-file dialog: a file type's name and its name endings (".film").
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  // Shows text in a modal box; returns once the user has dismissed it.
  virtual void MsgBox(const std::string& text) = 0;
  virtual void Beep() = 0;
  virtual void ShowURL(const std::string& address) = 0;
  virtual void Quit(int code) = 0;
  // The chosen file, or nil when the user cancels.
  virtual std::shared_ptr<FolderItem> GetOpenFolderItem(const std::vector<FileFilter>& filters) = 0;
  virtual void ShowPointer() = 0;
  virtual void HidePointer() = 0;
};

// Installs the services; returns the ones they replace.
std::shared_ptr<DesktopServices> SetDesktopServices(std::shared_ptr<DesktopServices> services);
// The services in force. The caller shares their ownership, so they stay valid while it holds
// them, also should they be replaced meanwhile.
std::shared_ptr<DesktopServices> Desktop();

void MsgBox(const std::string& text);
void Beep();
void ShowURL(const std::string& address);
void Quit(int code = 0);
// typeList: file type names, each followed by ";" ("Vidarno/Film;"), matched against the
// registered types without regard to letter case.
std::shared_ptr<FolderItem> GetOpenFolderItem(const std::string& typeList);

// Records every call in order, as texts such as "MsgBox: …", "Beep", "ShowURL: …", "Quit: 0",
// "Open: Vidarno/Film (.film)", "ShowPointer", "HidePointer". GetOpenFolderItem answers from a
// queue of files (nil when empty, which is a cancel).
class RecordingDesktop : public DesktopServices {
 public:
  void MsgBox(const std::string& text) override;
  void Beep() override;
  void ShowURL(const std::string& address) override;
  void Quit(int code) override;
  std::shared_ptr<FolderItem> GetOpenFolderItem(const std::vector<FileFilter>& filters) override;
  void ShowPointer() override;
  void HidePointer() override;

  std::vector<std::string> calls;
  std::vector<std::shared_ptr<FolderItem>> open_answers;  // taken from the front
  int pointer_hides = 0;                                  // hides minus shows, never below 0
};

}  // namespace platform
