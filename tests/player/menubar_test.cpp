// The program's menu bar: its tree, its single instance, and the shortcuts it hands the toolkit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/test_hooks.h"
#include "player/menubar1.h"
#include "window_fixture.h"

namespace {

// Holds one expected menu or item; captions keep the & that marks the access key, and "-" is the
// caption of a separator.
struct Expected {
  const char* name;
  const char* cls;
  const char* caption;
  const char* shortcut;
  bool auto_enable;
};

// Holds one top-level menu together with its items, in the order the bar holds them.
struct ExpectedMenu {
  Expected menu;
  std::vector<Expected> items;
};

// Holds the whole bar in order, with shortcuts in the Cmd/Option form the bar reports. Every
// Player command except Half Size has auto_enable false, while separators and all other items have
// it true.
const std::vector<ExpectedMenu> kTree = {
    {{"FileMenu", "MenuItem", "&File", "", true},
     {
         {"FileOpen", "MenuItem", "Open", "Cmd+O", true},
         {"FileClose", "MenuItem", "Close", "Cmd+W", true},
         {"FileQuit", "QuitMenuItem", "&Quit", "Cmd+Q", true},
     }},
    {{"EditMenu", "MenuItem", "&Edit", "", true},
     {
         {"EditCut", "MenuItem", "Cu&t", "Cmd+X", true},
         {"EditCopy", "MenuItem", "&Copy", "Cmd+C", true},
         {"EditPaste", "MenuItem", "&Paste", "Cmd+V", true},
         {"EditClear", "MenuItem", "&Delete", "", true},
         {"UntitledMenu0", "MenuItem", "-", "", true},
         {"EditSelectAll", "MenuItem", "Select &All", "Cmd+A", true},
     }},
    {{"PlayerMenu", "MenuItem", "Player", "", true},
     {
         {"PlayerPlay", "MenuItem", "Play", "Cmd+L", false},
         {"PlayerStop", "MenuItem", "Stop", "Cmd+K", false},
         {"PlayerReversePlay", "MenuItem", "Reverse Play", "Cmd+J", false},
         {"PlayerFastForward", "MenuItem", "Fast Forward", "Cmd+Option+L", false},
         {"PlayerRewind", "MenuItem", "Rewind", "Cmd+Option+J", false},
         {"UntitledSeparator", "MenuItem", "-", "", true},
         {"PlayerHalfSize", "MenuItem", "Half Size", "Cmd+0", true},
         {"PlayerOriginalSize", "MenuItem", "Actual Size", "Cmd+1", false},
         {"PlayerFullScreen", "MenuItem", "Full Screen", "Cmd+F", false},
         {"UntitledItem1", "MenuItem", "-", "", true},
         {"PlayerShowController", "MenuItem", "Show Controller", "Cmd+Option+C", false},
         {"PlayerShowInfo", "MenuItem", "Show Info", "Cmd+Option+I", false},
     }},
    {{"HelpMenu", "MenuItem", "Help", "", true},
     {
         {"HelpLumetrixWebsite", "MenuItem", "Online Help", "", true},
         {"HelpReportBug", "MenuItem", "Report Bug", "", true},
         {"HelpAboutLumetrixPlayer", "AppleMenuItem", "About Vidarno Player...", "", true},
     }},
};

void ExpectItem(const platform::MenuItem& item, const Expected& e) {
  // SCOPED_TRACE tags every failed check with the expected name, so a failure inside the nested
  // loops shows which item it came from.
  SCOPED_TRACE(e.name);
  EXPECT_EQ(item.Name(), e.name);
  EXPECT_EQ(item.ClassName(), e.cls);
  EXPECT_EQ(item.Text(), e.caption);
  EXPECT_EQ(item.KeyboardShortcut(), e.shortcut);
  EXPECT_EQ(item.AutoEnable(), e.auto_enable);
}

}  // namespace

// A fresh bar, so that captions changed at run time by other tests cannot interfere.
TEST(MenuBar1Test, BuildsTheWholeTreeInOrder) {
  // A new MenuBar1 gives a tree that other tests cannot have changed, unlike the shared instance
  // from GetMenuBar1.
  MenuBar1 bar;
  ASSERT_EQ(bar.Count(), static_cast<int32_t>(kTree.size()));
  for (size_t m = 0; m < kTree.size(); ++m) {
    auto menu = bar.Item(static_cast<int32_t>(m));
    ASSERT_TRUE(menu);
    ExpectItem(*menu, kTree[m].menu);
    ASSERT_EQ(menu->Count(), static_cast<int32_t>(kTree[m].items.size())) << kTree[m].menu.name;
    for (size_t i = 0; i < kTree[m].items.size(); ++i) {
      auto item = menu->Item(static_cast<int32_t>(i));
      ASSERT_TRUE(item);
      ExpectItem(*item, kTree[m].items[i]);
      // Every item is a leaf, so the tree is exactly two levels deep.
      EXPECT_EQ(item->Count(), 0) << item->Name();
    }
  }
}

TEST(MenuBar1Test, SpecialItemsHaveThePlatformClasses) {
  MenuBar1 bar;
  // dynamic_pointer_cast checks the item's real class; FileClose confirms that an ordinary item is
  // not taken for a quit item.
  EXPECT_TRUE(std::dynamic_pointer_cast<platform::QuitMenuItem>(bar.Find("FileQuit")));
  EXPECT_TRUE(std::dynamic_pointer_cast<platform::AppleMenuItem>(bar.Find("HelpAboutLumetrixPlayer")));
  EXPECT_FALSE(std::dynamic_pointer_cast<platform::QuitMenuItem>(bar.Find("FileClose")));
}

TEST(MenuBar1Test, AccessorGivesOneInstance) {
  auto first = GetMenuBar1();
  ASSERT_TRUE(first);
  // Both calls must give the same shared pointer, and Count stays 4, showing the menus were not
  // appended a second time.
  EXPECT_EQ(GetMenuBar1(), first);
  EXPECT_EQ(GetMenuBar1()->Count(), 4) << "a second call must not build the tree again";
}

// Command with the digit zero and with the letter O are different keys; the toolkit must get
// each one as written, and none for the items without a shortcut.
TEST(MenuBar1Test, ToolkitShortcuts) {
  auto bar = GetMenuBar1();
  // Cmd maps to Ctrl and Option to Shift, so Cmd+Option+L becomes Ctrl+Shift+L; Cmd+0 and Cmd+O
  // must stay distinct, and an item with no shortcut gives an empty string.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"PlayerHalfSize", "Ctrl+0"},       {"FileOpen", "Ctrl+O"},
      {"PlayerOriginalSize", "Ctrl+1"},   {"PlayerFastForward", "Ctrl+Shift+L"},
      {"PlayerShowInfo", "Ctrl+Shift+I"}, {"EditClear", ""},
      {"HelpLumetrixWebsite", ""},        {"HelpReportBug", ""},
      {"HelpAboutLumetrixPlayer", ""},
  };
  for (const auto& [name, keys] : cases) {
    auto item = bar->Find(name);
    ASSERT_TRUE(item) << name;
    EXPECT_EQ(platform::test_hooks::ToolkitShortcut(*item), keys) << name;
  }
}

// Uses the window fixture so that real player windows can be opened.
class MenuBarWindowsTest : public PlayerWindowTest {};

TEST_F(MenuBarWindowsTest, TwoWindowsShowTheSameBar) {
  auto a = NewWindow();
  auto b = NewWindow();
  // Every window shows the single shared instance, not a copy of its own.
  EXPECT_EQ(a->MenuBar(), GetMenuBar1());
  EXPECT_EQ(b->MenuBar(), a->MenuBar());
}
