// The window's menu bindings, its enabling of the shared menu bar, and its small commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/eventloop.h"
#include "platform/ui/test_hooks.h"
#include "player/menubar1.h"
#include "window_fixture.h"

namespace {

// The Player items a window with a record enables.
const std::vector<std::string> kEnabledWithARecord = {
    "PlayerStop",         "PlayerReversePlay", "PlayerRewind",   "PlayerFastForward",    "PlayerPlay",
    "PlayerOriginalSize", "PlayerFullScreen",  "PlayerHalfSize", "PlayerShowController", "PlayerShowInfo"};

// Builds on PlayerWindowTest. Every helper reads the one menu bar that GetMenuBar1 returns, so
// enabled states and captions carry over between windows and between the steps of one test.
class MenuCommandsTest : public PlayerWindowTest {
 protected:
  // Finds an item by name. When the bar has none, it records a failure naming the item, and the
  // test goes on with the null pointer.
  static std::shared_ptr<platform::MenuItem> Item(const std::string& name) {
    auto item = GetMenuBar1()->Find(name);
    EXPECT_TRUE(item != nullptr) << name;
    return item;
  }

  // One run of the platform's enabling cycle with w as the front window.
  static void EnableFor(Main& w) {
    // Resetting first means each check sees only what this window enables. After a reset with no
    // record, every item stands at its AutoEnable value.
    GetMenuBar1()->ResetEnabled();
    w.EnableMenuItems();
  }

  // Opens the 640x360 fixture. A failed open is recorded but the window is still returned, so each
  // later check reports its own failure.
  std::shared_ptr<Main> WindowShowingFilm() {
    auto w = NewWindow();
    w->Openfile(FixtureFile("film-640x360.film"));
    EXPECT_TRUE(w->Player().Movie() != nullptr);
    return w;
  }
};

TEST_F(MenuCommandsTest, BindsItsFifteenNamesTwoOfWhichNoItemHas) {
  const std::vector<std::string> names = {
      "PlayerPlay",     "PlayerStop",           "PlayerReversePlay",  "PlayerFastForward", "PlayerRewind",
      "HelpReportBug",  "HelpLumetrixWebsite",  "PlayerFullScreen",   "PlayerReframe",     "FileClose",
      "PlayerShowInfo", "PlayerShowController", "PlayerOriginalSize", "PlayerFittoScreen", "PlayerHalfSize"};
  auto w = NewWindow();
  for (const auto& name : names) {
    EXPECT_TRUE(static_cast<bool>(w->HandlerFor(name))) << name;
    // These two names are bound by the window, but no item on the bar carries them, so no menu
    // choice can reach them. The other thirteen must each be found on the bar.
    const bool unreachable = name == "PlayerReframe" || name == "PlayerFittoScreen";
    EXPECT_EQ(GetMenuBar1()->Find(name) == nullptr, unreachable) << name;
  }
  // The application's own items are not the window's to bind.
  EXPECT_FALSE(static_cast<bool>(w->HandlerFor("FileOpen")));
  EXPECT_FALSE(static_cast<bool>(w->HandlerFor("HelpAboutLumetrixPlayer")));
}

TEST_F(MenuCommandsTest, EachWindowsBindingsActOnThatWindow) {
  auto a = NewWindow();
  auto b = NewWindow();
  // A bound handler returns false and acts only on the window it came from: b's Show Info sets
  // only b's showinfo, and a's Close closes only a.
  EXPECT_FALSE(b->HandlerFor("PlayerShowInfo")());
  EXPECT_TRUE(b->showinfo);
  EXPECT_FALSE(a->showinfo);

  EXPECT_FALSE(a->HandlerFor("FileClose")());
  EXPECT_TRUE(a->Closed());
  EXPECT_FALSE(b->Closed());
}

TEST_F(MenuCommandsTest, AWindowWithoutARecordEnablesNothing) {
  auto w = NewWindow();
  // Left enabled by whatever ran before: the window never disables.
  Item("PlayerPlay")->Enabled(true);
  Item("PlayerShowInfo")->Text("Hide Info");
  w->EnableMenuItems();
  EXPECT_TRUE(Item("PlayerPlay")->Enabled());
  EXPECT_EQ(Item("PlayerShowInfo")->Text(), "Hide Info");

  EnableFor(*w);
  for (const auto& name : kEnabledWithARecord) {
    EXPECT_EQ(Item(name)->Enabled(), Item(name)->AutoEnable()) << name << " is as the reset left it";
  }
}

TEST_F(MenuCommandsTest, AShownFilmEnablesThePlayerItemsAndSetsTheCaptions) {
  auto w = WindowShowingFilm();
  EnableFor(*w);
  for (const auto& name : kEnabledWithARecord) EXPECT_TRUE(Item(name)->Enabled()) << name;
  EXPECT_EQ(Item("PlayerShowController")->Text(), "Hide Controller");
  EXPECT_EQ(Item("PlayerShowInfo")->Text(), "Show Info");

  // Show Info through the menu: the caption follows at the next enabling, not at once.
  EXPECT_TRUE(platform::test_hooks::SimulateMenuChoice(*w, "PlayerShowInfo"));
  EXPECT_TRUE(w->showinfo);
  EnableFor(*w);
  EXPECT_EQ(Item("PlayerShowInfo")->Text(), "Hide Info");

  // Setting the flag directly is enough, because the caption is read from showcontroller at each
  // enabling, not kept in step with the flag.
  w->showcontroller = false;
  EnableFor(*w);
  EXPECT_EQ(Item("PlayerShowController")->Text(), "Show Controller");
}

TEST_F(MenuCommandsTest, AFilmThatFailedToOpenStillGetsItsItems) {
  auto w = NewWindow();
  w->Openfile(FixtureFile("bad.film"));
  // A failed open still leaves a record in currentvm, and the items follow the record rather than
  // the movie. Play is then offered, yet the player stays stopped.
  ASSERT_TRUE(w->currentvm != nullptr);
  ASSERT_TRUE(w->Player().Movie() == nullptr);
  EnableFor(*w);
  for (const auto& name : kEnabledWithARecord) EXPECT_TRUE(Item(name)->Enabled()) << name;
  EXPECT_TRUE(platform::test_hooks::SimulateMenuChoice(*w, "PlayerPlay")) << "offered, and it does nothing";
  EXPECT_FALSE(w->Player().IsPlaying());
}

TEST_F(MenuCommandsTest, CaptionsSeenOverASecondWindowAreThoseTheFirstSet) {
  auto first = WindowShowingFilm();
  auto second = NewWindow();
  // Both windows share one bar. The second window has no record and enables nothing, so the
  // captions stay as the first window set them.
  EnableFor(*first);
  EnableFor(*second);
  EXPECT_EQ(Item("PlayerShowController")->Text(), "Hide Controller");
  EXPECT_EQ(Item("PlayerShowInfo")->Text(), "Show Info");
  EXPECT_EQ(second->MenuBar(), first->MenuBar());

  first->showinfo = true;
  EnableFor(*first);
  EnableFor(*second);
  EXPECT_EQ(Item("PlayerShowInfo")->Text(), "Hide Info");
}

TEST_F(MenuCommandsTest, PlayerItemsReachThePlayerOfTheirWindow) {
  auto w = WindowShowingFilm();
  EXPECT_TRUE(platform::test_hooks::SimulateMenuChoice(*w, "PlayerPlay"));
  EXPECT_TRUE(w->Player().IsPlaying());
  EXPECT_TRUE(platform::test_hooks::SimulateMenuChoice(*w, "PlayerFastForward"));
  EXPECT_EQ(w->Player().Rate(), 2);
  EXPECT_TRUE(platform::test_hooks::SimulateMenuChoice(*w, "PlayerStop"));
  EXPECT_FALSE(w->Player().IsPlaying());

  auto empty = NewWindow();
  // SimulateMenuChoice returns false for an item that is not enabled. With no record, Play never
  // is.
  EXPECT_FALSE(platform::test_hooks::SimulateMenuChoice(*empty, "PlayerPlay"))
      << "not enabled without a record";
}

TEST_F(MenuCommandsTest, CloseClosesAPlayingWindow) {
  auto w = WindowShowingFilm();
  // Starts play through the command, so the close is tried on a playing window.
  ASSERT_FALSE(w->PlayerPlay_Action());
  std::weak_ptr<Main> weak = w;
  EXPECT_TRUE(platform::test_hooks::SimulateMenuChoice(*w, "FileClose"));
  EXPECT_TRUE(w->Closed());
  w.reset();
  // The test gives up its strong reference, then runs the event loop until the weak pointer
  // expires or the loop's limit passes. Destruction can follow the close only later.
  platform::ProcessEvents(10000, [&] { return weak.expired(); });
  EXPECT_TRUE(weak.expired()) << "the window is destroyed once closed";
}

TEST_F(MenuCommandsTest, HelpItemsOpenTheirAddressesUnchanged) {
  struct Case {
    const char* item;
    const char* address;
  };
  const Case cases[] = {
      {"HelpReportBug", "mailto:support@vidarno.example?subject=Vidarno Player Bug Report"},
      {"HelpLumetrixWebsite", "http://www.vidarno.example/endusers.php"},
  };
  auto w = NewWindow();
  for (const auto& c : cases) {
    // Clears the recorded desktop calls for each case, so the comparison sees only the ShowURL
    // this choice made.
    testsupport::ResetDesktop();
    EXPECT_TRUE(platform::test_hooks::SimulateMenuChoice(*w, c.item)) << c.item;
    // The address reaches ShowURL exactly as listed in the case, spaces included.
    EXPECT_EQ(Calls(), std::vector<std::string>{std::string("ShowURL: ") + c.address}) << c.item;
  }
}

}  // namespace
