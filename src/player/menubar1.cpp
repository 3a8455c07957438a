#include "player/menubar1.h"

#include "platform/core/exceptions.h"

namespace {

enum class ItemClass { kMenuItem, kQuitMenuItem, kAppleMenuItem };

// One row of the tree. A row whose menu is nullptr is a menu of the bar; the rows after it are
// its items. A shortcut of nullptr is never set (the separators); "" is set to the empty text.
struct Row {
  const char* menu;
  const char* name;
  ItemClass cls;
  const char* caption;
  const char* shortcut;
  bool auto_enable;
};

constexpr ItemClass kItem = ItemClass::kMenuItem;

constexpr Row kTree[] = {
    {nullptr, "FileMenu", kItem, "&File", "", true},
    {"FileMenu", "FileOpen", kItem, "Open", "Cmd+O", true},
    {"FileMenu", "FileClose", kItem, "Close", "Cmd+W", true},
    {"FileMenu", "FileQuit", ItemClass::kQuitMenuItem, "&Quit", "Cmd+Q", true},
    {nullptr, "EditMenu", kItem, "&Edit", "", true},
    {"EditMenu", "EditCut", kItem, "Cu&t", "Cmd+X", true},
    {"EditMenu", "EditCopy", kItem, "&Copy", "Cmd+C", true},
    {"EditMenu", "EditPaste", kItem, "&Paste", "Cmd+V", true},
    {"EditMenu", "EditClear", kItem, "&Delete", "", true},
    {"EditMenu", "UntitledMenu0", kItem, "-", nullptr, true},
    {"EditMenu", "EditSelectAll", kItem, "Select &All", "Cmd+A", true},
    {nullptr, "PlayerMenu", kItem, "Player", "", true},
    {"PlayerMenu", "PlayerPlay", kItem, "Play", "Cmd+L", false},
    {"PlayerMenu", "PlayerStop", kItem, "Stop", "Cmd+K", false},
    {"PlayerMenu", "PlayerReversePlay", kItem, "Reverse Play", "Cmd+J", false},
    {"PlayerMenu", "PlayerFastForward", kItem, "Fast Forward", "Cmd+Option+L", false},
    {"PlayerMenu", "PlayerRewind", kItem, "Rewind", "Cmd+Option+J", false},
    {"PlayerMenu", "UntitledSeparator", kItem, "-", nullptr, true},
    {"PlayerMenu", "PlayerHalfSize", kItem, "Half Size", "Cmd+0", true},
    {"PlayerMenu", "PlayerOriginalSize", kItem, "Actual Size", "Cmd+1", false},
    {"PlayerMenu", "PlayerFullScreen", kItem, "Full Screen", "Cmd+F", false},
    {"PlayerMenu", "UntitledItem1", kItem, "-", nullptr, true},
    {"PlayerMenu", "PlayerShowController", kItem, "Show Controller", "Cmd+Option+C", false},
    {"PlayerMenu", "PlayerShowInfo", kItem, "Show Info", "Cmd+Option+I", false},
    {nullptr, "HelpMenu", kItem, "Help", "", true},
    {"HelpMenu", "HelpLumetrixWebsite", kItem, "Online Help", "", true},
    {"HelpMenu", "HelpReportBug", kItem, "Report Bug", "", true},
    {"HelpMenu", "HelpAboutLumetrixPlayer", ItemClass::kAppleMenuItem, "About Vidarno Player...", "", true},
};

std::shared_ptr<platform::MenuItem> MakeItem(ItemClass cls) {
  switch (cls) {
    case ItemClass::kQuitMenuItem: return std::make_shared<platform::QuitMenuItem>();
    case ItemClass::kAppleMenuItem: return std::make_shared<platform::AppleMenuItem>();
    case ItemClass::kMenuItem: break;
  }
  return std::make_shared<platform::MenuItem>();
}

}  // namespace

MenuBar1::MenuBar1() {
  for (const Row& row : kTree) {
    auto item = MakeItem(row.cls);
    item->Name(row.name);
    item->AutoEnable(row.auto_enable);
    item->Text(row.caption);
    if (row.shortcut != nullptr) item->KeyboardShortcut(row.shortcut);
    if (row.menu == nullptr) {
      Append(item);
      continue;
    }
    auto menu = Child(row.menu);
    if (!menu) throw platform::NilObjectException("MenuBar1: no menu named " + std::string(row.menu));
    menu->Append(item);
  }
}

std::shared_ptr<MenuBar1> GetMenuBar1() {
  // Made on the first call and never destroyed: windows and the application share it until the
  // program ends, and its toolkit actions must not go after the toolkit has.
  static auto* instance = new std::shared_ptr<MenuBar1>(std::make_shared<MenuBar1>());
  return *instance;
}
