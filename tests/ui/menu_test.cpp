// Menus: shortcuts, shared actions, the enabling cycle and the routing of a chosen item.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "platform/core/exceptions.h"
#include "platform/core/folderitem.h"
#include "platform/ui/application.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/window_widgets.h"
#include "platform/ui/test_hooks.h"
#include "ui_fixture.h"

namespace {

using platform::MenuItem;
using platform::Window;
using uitest::RecordingWindow;

// Builds a named item of type T with its caption, shortcut and AutoEnable; no shortcut and
// AutoEnable on unless given.
template <class T = MenuItem>
std::shared_ptr<T> Item(const std::string& name, const std::string& text, const std::string& shortcut = "",
                        bool auto_enable = true) {
  auto i = std::make_shared<T>();
  i->Name(name);
  i->Text(text);
  i->KeyboardShortcut(shortcut);
  i->AutoEnable(auto_enable);
  return i;
}

// File: Open, Close, Quit; Player: Play (AutoEnable false), Half Size.
std::shared_ptr<platform::MenuBar> MakeBar() {
  // Tests index into this layout: bar action 0 is File and 1 is Player; in Player, 0 is Play, 1
  // the separator and 2 Half Size; Play alone has AutoEnable off.
  auto bar = std::make_shared<platform::MenuBar>();
  auto file = Item("FileMenu", "&File");
  file->Append(Item("FileOpen", "Open", "Cmd+O"));
  file->Append(Item("FileClose", "Close", "Cmd+W"));
  file->Append(Item<platform::QuitMenuItem>("FileQuit", "&Quit", "Cmd+Q"));
  bar->Append(file);
  auto player = Item("PlayerMenu", "Player");
  player->Append(Item("PlayerPlay", "Play", "Cmd+L", false));
  player->Append(Item("UntitledSeparator", "-"));
  player->Append(Item("PlayerHalfSize", "Half Size", "Cmd+0"));
  bar->Append(player);
  return bar;
}

// The bar is static so that every BarWindow shows the one model; it must be set before any window
// is made, because Layout hands it to the window.
class BarWindow : public RecordingWindow {
 public:
  void Layout() override {
    RecordingWindow::Layout();
    MenuBar(bar);
  }
  static inline std::shared_ptr<platform::MenuBar> bar;
};

// Records the application events in the order Start raises them.
class TestApp : public platform::Application {
 public:
  std::vector<std::string> events;
  void Open() override { events.push_back("Open"); }
  void NewDocument() override { events.push_back("NewDocument"); }
  void OpenDocument(std::shared_ptr<platform::FolderItem> file) override {
    events.push_back("OpenDocument " + file->NativePath());
  }
};

class MenuTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The same bar goes to the windows and to the application, whose menu window shows it when no
    // program window is open.
    BarWindow::bar = MakeBar();
    app = std::make_unique<TestApp>();
    app->MenuBar(BarWindow::bar);
  }
  void TearDown() override {
    // The UI fixture's teardown runs first, and only then are the application and the shared bar
    // let go.
    UiTest::TearDown();
    app.reset();
    BarWindow::bar.reset();
  }
  // Looks for the Qt menu bar among the children of the top-level widget that holds the window's
  // content; null if there is none.
  static QMenuBar* QtBarOf(const Window& w) {
    return platform::ContentWidget(w)->window()->findChild<QMenuBar*>();
  }
  std::unique_ptr<TestApp> app;
};

// Cmd becomes Ctrl, Option becomes Shift, a lower-case key is shown in upper case, and an empty
// text gives no shortcut.
TEST_F(MenuTest, ShortcutTextsBecomeLinuxShortcuts) {
  struct Case {
    const char* given;
    const char* want;
  } cases[] = {
      {"Cmd+O", "Ctrl+O"},
      {"Cmd+0", "Ctrl+0"},
      {"Cmd+Option+L", "Ctrl+Shift+L"},
      {"Cmd+Option+I", "Ctrl+Shift+I"},
      {"Cmd+w", "Ctrl+W"},
      {"", ""},
  };
  for (const auto& c : cases) {
    MenuItem item;
    item.KeyboardShortcut(c.given);
    EXPECT_EQ(platform::test_hooks::ToolkitShortcut(item), c.want) << c.given;
  }
  // Changing it later reaches the action already made.
  MenuItem item;
  // The same item is reused, so the second check proves the existing action was updated rather
  // than a new one being made.
  item.KeyboardShortcut("Cmd+J");
  ASSERT_EQ(platform::test_hooks::ToolkitShortcut(item), "Ctrl+J");
  item.KeyboardShortcut("Cmd+K");
  EXPECT_EQ(platform::test_hooks::ToolkitShortcut(item), "Ctrl+K");
}

TEST_F(MenuTest, FindAndChildLookUpByName) {
  // Child searches only direct children; Find searches the whole tree and ignores case; an index
  // past the bar's two menus gives null.
  auto bar = BarWindow::bar;
  EXPECT_EQ(bar->Child("PlayerMenu")->Text(), "Player");
  EXPECT_EQ(bar->Child("PlayerPlay"), nullptr) << "Child looks at direct children only";
  EXPECT_EQ(bar->Find("playerplay")->Text(), "Play") << "names compare without regard to case";
  EXPECT_EQ(bar->Find("Nothing"), nullptr);
  EXPECT_EQ(bar->Item(5), nullptr);
  EXPECT_EQ(bar->Find("PlayerPlay")->Parent(), bar->Child("PlayerMenu").get());
}

TEST_F(MenuTest, EveryWindowShowsTheSameActionsCaptionsAndStates) {
  auto a = Window::Create<BarWindow>();
  auto b = Window::Create<BarWindow>();
  QMenuBar* qa = QtBarOf(*a);
  QMenuBar* qb = QtBarOf(*b);
  ASSERT_NE(qa, nullptr);
  ASSERT_NE(qb, nullptr);
  // Each window gets its own QMenu objects, but they hold the same QAction objects, so a change in
  // the model reaches every window at once.
  ASSERT_EQ(qa->actions().size(), 2);
  QMenu* player_a = qa->actions()[1]->menu();
  QMenu* player_b = qb->actions()[1]->menu();
  ASSERT_NE(player_a, player_b);
  EXPECT_EQ(player_a->actions(), player_b->actions()) << "the items' actions are shared";
  // Player menu index 1 is the "-" item, which becomes a Qt separator.
  EXPECT_TRUE(player_a->actions()[1]->isSeparator());
  EXPECT_EQ(qa->actions()[0]->text(), "&File");

  auto play = BarWindow::bar->Find("PlayerPlay");
  play->Text("Pause");
  play->Enabled(false);
  EXPECT_EQ(player_b->actions()[0]->text(), "Pause");
  EXPECT_FALSE(player_b->actions()[0]->isEnabled());
  BarWindow::bar->Child("PlayerMenu")->Text("Movie");
  EXPECT_EQ(player_a->title(), "Movie");
  EXPECT_EQ(player_b->title(), "Movie");
}

// Every action a menu bar shows, menus and their items, depth first.
void CollectActions(QWidget* menu_or_bar, std::vector<QAction*>& out) {
  // Depth first: an action is pushed before the actions of its submenu.
  for (QAction* a : menu_or_bar->actions()) {
    out.push_back(a);
    if (a->menu() != nullptr) CollectActions(a->menu(), out);
  }
}

TEST_F(MenuTest, ASeparatorCaptionShowsALineAndNoText) {
  // Started with no files and no window open, the application shows its menu window.
  app->Start({});  // no program window yet: the menu window is made
  ASSERT_TRUE(platform::test_hooks::MenuWindowVisible());
  auto v = Window::Create<BarWindow>();
  // Both kinds of bar: a program window's, and the menu window that stands in for none.
  std::vector<QMenuBar*> bars{QtBarOf(*v)};
  // The menu window is recognised by its title, which equals the application's name; the program
  // window's bar comes first in the list.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->windowTitle() == QString::fromStdString(app->Name()))
      if (auto* b = top->findChild<QMenuBar*>()) bars.push_back(b);
  ASSERT_EQ(bars.size(), 2u);
  for (QMenuBar* qbar : bars) {
    std::vector<QAction*> actions;
    CollectActions(qbar, actions);
    int separators = 0;
    for (QAction* a : actions) {
      EXPECT_NE(a->text(), "-") << "a separator's caption would show beside its line";
      if (a->isSeparator()) {
        ++separators;
        EXPECT_TRUE(a->text().isEmpty());
      }
    }
    // MakeBar has exactly one "-" item, and each bar must show it as a line with an empty caption.
    EXPECT_EQ(separators, 1);
  }
  // The model keeps the caption, and a caption changed to or from "-" turns the line on or off.
  auto sep = BarWindow::bar->Find("UntitledSeparator");
  EXPECT_EQ(sep->Text(), "-");
  struct Case {
    const char* caption;
    bool separator;
    const char* shown;
  } cases[] = {{"Loop", false, "Loop"}, {"-", true, ""}, {"--", false, "--"}, {"- ", false, "- "}};
  // Only the exact caption "-" is a separator; "--" and "- " stay text. The same action object
  // toggles between the two forms while the model keeps the caption.
  QAction* action = QtBarOf(*v)->actions()[1]->menu()->actions()[1];
  for (const auto& c : cases) {
    sep->Text(c.caption);
    EXPECT_EQ(action->isSeparator(), c.separator) << c.caption;
    EXPECT_EQ(action->text().toStdString(), c.shown) << c.caption;
  }
}

TEST_F(MenuTest, TheEnablingCycleResetsItemsThenAsksTheFrontWindow) {
  auto back = Window::Create<BarWindow>();
  auto front = Window::Create<BarWindow>();
  // The window made last is at the front.
  ASSERT_EQ(Window::FrontWindow(), front);
  auto bar = BarWindow::bar;
  bar->Find("PlayerPlay")->Enabled(true);
  bar->Find("PlayerHalfSize")->Enabled(false);
  std::vector<bool> seen;
  front->on_enable = [&] {
    seen = {bar->Find("PlayerPlay")->Enabled(), bar->Find("PlayerHalfSize")->Enabled()};
  };
  // The cycle first sets each item from AutoEnable (Play off, Half Size on, whatever they were
  // before), then asks only the front window's on_enable.
  platform::test_hooks::RunEnablingCycle(front);
  EXPECT_EQ(seen, (std::vector<bool>{false, true})) << "AutoEnable decides before the window";
  EXPECT_EQ(front->enable_calls, 1);
  EXPECT_EQ(back->enable_calls, 0);
}

TEST_F(MenuTest, AMenuOpeningOrAShortcutKeyRunsTheCycle) {
  auto w = Window::Create<BarWindow>();
  QWidget* top = platform::ContentWidget(*w)->window();
  // Ctrl+L matches Play's Cmd+L, so the shortcut-override event runs one enabling cycle before the
  // shortcut can act.
  QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_L, Qt::ControlModifier, "\x0c");
  QApplication::sendEvent(top, &shortcut);
  EXPECT_EQ(w->enable_calls, 1);
  QKeyEvent plain(QEvent::ShortcutOverride, Qt::Key_Z, Qt::NoModifier, "z");
  QApplication::sendEvent(top, &plain);
  EXPECT_EQ(w->enable_calls, 1) << "a key that is no item's shortcut leaves the menus alone";

  QMenu* player = QtBarOf(*w)->actions()[1]->menu();
  // Emitting aboutToShow stands for the user opening the menu, and it runs the cycle too.
  emit player->aboutToShow();
  EXPECT_EQ(w->enable_calls, 2);
}

TEST_F(MenuTest, AChosenItemGoesToTheWindowThenTheApplicationThenQuit) {
  auto w = Window::Create<BarWindow>();
  std::vector<std::string> ran;
  w->AddMenuHandler("FileClose", [&] {
    ran.push_back("window FileClose");
    return false;
  });
  w->AddMenuHandler("PlayerPlay", [&] {
    ran.push_back("window PlayerPlay");
    return false;
  });
  app->AddMenuHandler("FileOpen", [&] {
    ran.push_back("app FileOpen");
    return false;
  });
  app->AddMenuHandler("FileClose", [&] {
    ran.push_back("app FileClose");
    return false;
  });
  // Play has AutoEnable off, so only this hook makes it choosable.
  w->on_enable = [&] { BarWindow::bar->Find("PlayerPlay")->Enable(); };

  struct Case {
    const char* item;
    bool want_ran;
    std::vector<std::string> want_handlers;
    std::vector<std::string> want_desktop;
  } cases[] = {
      {"FileClose", true, {"window FileClose"}, {}},
      {"FileOpen", true, {"app FileOpen"}, {}},
      {"FileQuit", true, {}, {"Quit: 0"}},
      {"PlayerHalfSize", false, {}, {}},
      {"PlayerPlay", true, {"window PlayerPlay"}, {}},
      {"NoSuchItem", false, {}, {}},
  };
  // The window's handler wins over the application's for FileClose; FileOpen has no window handler
  // and falls to the application; the Quit item records "Quit: 0"; Half Size is enabled but has no
  // handler, so nothing runs. A choice counts as run even though every handler here returns false.
  for (const auto& c : cases) {
    ran.clear();
    testsupport::ResetDesktop();
    EXPECT_EQ(platform::test_hooks::SimulateMenuChoice(*w, c.item), c.want_ran) << c.item;
    EXPECT_EQ(ran, c.want_handlers) << c.item;
    EXPECT_EQ(testsupport::Desktop().calls, c.want_desktop) << c.item;
  }

  // Without the window's enabling, the item stays disabled and nothing runs.
  w->on_enable = nullptr;
  // Without the hook, the cycle leaves Play disabled, so the choice is refused before any handler
  // is reached.
  ran.clear();
  EXPECT_FALSE(platform::test_hooks::SimulateMenuChoice(*w, "PlayerPlay"));
  EXPECT_TRUE(ran.empty());
}

TEST_F(MenuTest, TriggeringTheSharedActionRunsTheFrontWindowsHandler) {
  auto a = Window::Create<BarWindow>();
  auto b = Window::Create<BarWindow>();
  std::vector<std::string> ran;
  a->AddMenuHandler("FileClose", [&] {
    ran.push_back("a");
    return false;
  });
  b->AddMenuHandler("FileClose", [&] {
    ran.push_back("b");
    return false;
  });
  QAction* close = QtBarOf(*a)->actions()[0]->menu()->actions()[1];
  // The shared action goes to the front window: b first, as the window made last, then a once it
  // is brought forward; DispatchMenuItem follows the same front window.
  close->trigger();
  a->Visible(true);  // a comes to the front
  close->trigger();
  EXPECT_EQ(ran, (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(app->DispatchMenuItem("FileClose"));
  EXPECT_EQ(ran.back(), "a");
}

TEST_F(MenuTest, AnExceptionInAHandlerIsReportedAndLaterChoicesStillWork) {
  auto w = Window::Create<BarWindow>();
  int calls = 0;
  w->AddMenuHandler("FileClose", [&]() -> bool {
    // The first call throws: the choice still counts as run, the exception becomes a message box,
    // and the second call proves the binding survived.
    if (++calls == 1) throw platform::NilObjectException("no record");
    return false;
  });
  EXPECT_TRUE(platform::test_hooks::SimulateMenuChoice(*w, "FileClose"));
  EXPECT_EQ(testsupport::Desktop().calls,
            std::vector<std::string>{
                "MsgBox: An exception of class NilObjectException was not handled: no record"});
  EXPECT_TRUE(platform::test_hooks::SimulateMenuChoice(*w, "FileClose"));
  EXPECT_EQ(calls, 2);
}

TEST_F(MenuTest, AClosedWindowsBindingsEndWithIt) {
  auto w = Window::Create<BarWindow>();
  bool ran = false;
  w->AddMenuHandler("FileClose", [&] {
    ran = true;
    return false;
  });
  // Closing drops the window's handlers; the application has none for FileClose here, so nothing
  // handles it.
  w->Close();
  EXPECT_FALSE(app->DispatchMenuItem("FileClose"));
  EXPECT_FALSE(ran);
}

// --- the application object ---

TEST_F(MenuTest, StartRaisesOpenThenTheDocumentEvents) {
  // Start raises Open, then NewDocument when given no files, or else one OpenDocument for each
  // file, duplicates included.
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> want;
  } cases[] = {
      {{}, {"Open", "NewDocument"}},
      {{"/tmp/a.film", "/tmp/a.film"}, {"Open", "OpenDocument /tmp/a.film", "OpenDocument /tmp/a.film"}},
  };
  for (const auto& c : cases) {
    TestApp a;
    a.Start(c.files);
    EXPECT_EQ(a.events, c.want);
    EXPECT_EQ(platform::CurrentApplication(), &a);
  }
  // Once each local application is destroyed, none is current, even though the fixture's
  // application still exists.
  EXPECT_EQ(platform::CurrentApplication(), nullptr);
}

TEST_F(MenuTest, TheMenuWindowStandsInWhileNoProgramWindowIsOpen) {
  // The menu window appears only after Start, hides while a program window is open and returns
  // when the last one closes.
  EXPECT_FALSE(platform::test_hooks::MenuWindowVisible()) << "not before the application starts";
  app->Start({});
  EXPECT_TRUE(platform::test_hooks::MenuWindowVisible());
  EXPECT_TRUE(Window::OpenWindows().empty()) << "the menu window is no program window";
  auto w = Window::Create<BarWindow>();
  EXPECT_FALSE(platform::test_hooks::MenuWindowVisible());
  w->Close();
  EXPECT_TRUE(platform::test_hooks::MenuWindowVisible());

  // Its menus reach the application's handlers and Quit.
  bool opened = false;
  // The handler is the application's, since the menu window has no window handlers of its own.
  app->AddMenuHandler("FileOpen", [&] {
    opened = true;
    return false;
  });
  EXPECT_TRUE(app->DispatchMenuItem("FileOpen"));
  EXPECT_TRUE(opened);

  // Closing it quits.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // Closing the menu window quits the program, which shows as the desktop call "Quit: 0".
    if (top->isVisible() && top->windowTitle() == QString::fromStdString(app->Name())) top->close();
  }
  EXPECT_EQ(testsupport::Desktop().calls, std::vector<std::string>{"Quit: 0"});
}

TEST_F(MenuTest, AnItemOfTheMenuWindowMayReplaceTheBarThatShowsIt) {
  app->Start({});
  ASSERT_TRUE(platform::test_hooks::MenuWindowVisible());
  QWidget* menu_window = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowTitle() == QString::fromStdString(app->Name())) menu_window = top;
  ASSERT_NE(menu_window, nullptr);
  // QPointer becomes null when the old bar is deleted, which lets the test see when it goes.
  QPointer<QMenuBar> old_bar = menu_window->findChild<QMenuBar*>();
  ASSERT_FALSE(old_bar.isNull());
  QMenu* file = old_bar->actions()[0]->menu();
  QAction* open = file->actions()[0];
  ASSERT_EQ(open->text(), "Open");

  // The handler gives the application a new bar: the menu window rebuilds its own while the
  // old bar's menu is still delivering the choice.
  bool ran = false, old_bar_alive_in_handler = false;
  // Inside the handler the old bar must still exist: its deletion waits until the choice has been
  // delivered, because destroying a bar while it is emitting its signal would pull the menu out
  // from under that signal.
  app->AddMenuHandler("FileOpen", [&] {
    ran = true;
    auto replacement = MakeBar();
    replacement->Child("FileMenu")->Text("&Movie");
    app->MenuBar(replacement);
    old_bar_alive_in_handler = !old_bar.isNull();
    return false;
  });
  // Chosen as the user does: the menu open, the item highlighted, Return.
  file->popup(QPoint(0, 0));
  // Opening the menu, highlighting Open and pressing Return follows the same path through Qt that
  // a user's choice takes.
  file->setActiveAction(open);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(file, &enter);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(old_bar_alive_in_handler) << "the bar was destroyed inside its own signal";
  // The deferred deletion happens on a later turn of the event loop, so the test waits for it.
  EXPECT_TRUE(testsupport::WaitFor([&] { return old_bar.isNull(); }))
      << "the old bar goes once the choice is delivered";
  QMenuBar* now = nullptr;
  // The new bar is whichever child bar is not the old one, and it shows the replacement's "&Movie"
  // caption.
  for (auto* b : menu_window->findChildren<QMenuBar*>())
    if (b != old_bar.data()) now = b;
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->actions()[0]->text(), "&Movie");
}

}  // namespace
