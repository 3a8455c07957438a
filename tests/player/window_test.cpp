// A player window as built: its idle screen, controls, timers and menu item accessors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/ui/color.h"
#include "platform/ui/test_hooks.h"
#include "player/menubar1.h"
#include "settings/settings.h"
#include "window_fixture.h"

namespace {

using platform::RGB;

class WindowTest : public PlayerWindowTest {};

// A new window's design values: size limits, a black background, the menu bar, and state fields
// that start empty, zero or false.
TEST_F(WindowTest, NewWindowShowsTheIdleScreen) {
  auto w = NewWindow();
  EXPECT_EQ(w->Width(), 640);
  EXPECT_EQ(w->Height(), 400);
  EXPECT_EQ(w->MinWidth(), 64);
  EXPECT_EQ(w->MinHeight(), 64);
  EXPECT_EQ(w->MaxWidth(), 32000);
  EXPECT_EQ(w->MaxHeight(), 32000);
  EXPECT_TRUE(w->HasBackColor());
  EXPECT_EQ(w->BackColor(), RGB(0, 0, 0));
  EXPECT_EQ(w->Title(), "Vidarno Player");
  EXPECT_TRUE(w->Visible());
  EXPECT_FALSE(w->FullScreen());
  EXPECT_TRUE(w->MenuBarVisible());
  EXPECT_TRUE(w->LiveResize()) << "the Open event turns live resizing on";
  EXPECT_EQ(w->MenuBar(), GetMenuBar1());

  EXPECT_FALSE(w->currentvm);
  EXPECT_FALSE(w->dict);
  EXPECT_EQ(w->myrate, 0);
  EXPECT_FALSE(w->showcontroller);
  EXPECT_FALSE(w->showinfo);
  EXPECT_FALSE(w->Player().Movie());
  EXPECT_FALSE(w->ImageWell1().Image());
}

TEST_F(WindowTest, ControlsInCreationOrderWithTheirGeometry) {
  auto w = NewWindow();
  struct Geometry {
    const char* name;
    int32_t left, top, width, height;
    bool visible, auto_deactivate;
    const char* parent;
  };
  // Controls() is compared index by index, so adding or reordering a control changes every later
  // row. StaticText1 is the only control with a parent: the panel.
  const std::vector<Geometry> expected = {
      {"RoundRectangle1", 19, 14, 601, 343, true, true, nullptr},
      {"StaticText1", 28, 318, 154, 37, true, false, "RoundRectangle1"},
      {"Player", 0, 0, 640, 376, false, true, nullptr},
      {"ImageWell1", 8, 350, 32, 32, false, true, nullptr},
      {"StatusLabel", 74, 363, 365, 24, true, false, nullptr},
  };
  const auto& controls = w->Controls();
  ASSERT_EQ(controls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& e = expected[i];
    const auto& c = *controls[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(c.Name(), e.name);
    // ControlNamed must return the very object at that index, not an equal copy.
    EXPECT_EQ(&w->ControlNamed(e.name), &c);
    EXPECT_EQ(c.Left(), e.left);
    EXPECT_EQ(c.Top(), e.top);
    EXPECT_EQ(c.Width(), e.width);
    EXPECT_EQ(c.Height(), e.height);
    EXPECT_EQ(c.Visible(), e.visible);
    EXPECT_EQ(c.AutoDeactivate, e.auto_deactivate);
    EXPECT_TRUE(c.HelpTag.empty());
    if (e.parent == nullptr) {
      EXPECT_EQ(c.Parent(), nullptr);
    } else {
      ASSERT_NE(c.Parent(), nullptr);
      EXPECT_EQ(c.Parent()->Name(), e.parent);
    }
    // Only Player is locked, on all four sides, and every other control on none; this is why a
    // user resize moves the player alone.
    const bool locked = std::string(e.name) == "Player";
    EXPECT_EQ(c.LockLeft && c.LockTop && c.LockRight && c.LockBottom, locked);
    EXPECT_EQ(c.LockLeft || c.LockTop || c.LockRight || c.LockBottom, locked);
  }
}

TEST_F(WindowTest, ControlsCarryTheirDesignValues) {
  auto w = NewWindow();
  const auto& panel = w->RoundRectangle1();
  EXPECT_EQ(panel.FillColor(), RGB(255, 0, 0));
  EXPECT_EQ(panel.BorderColor(), RGB(0, 0, 0));
  EXPECT_EQ(panel.BorderWidth(), 1);
  EXPECT_EQ(panel.OvalWidth(), 32);
  EXPECT_EQ(panel.OvalHeight(), 32);

  struct Label {
    const platform::StaticText& label;
    std::string text;
    int32_t size;
    bool bold, multiline;
  };
  // StaticText1 shows the product's web domain at size 24, plain; StatusLabel starts empty at size
  // 13, bold and multi-line.
  for (const Label& l : {Label{w->StaticText1(), settings::kProductWebDomain, 24, false, false},
                         Label{w->StatusLabel(), "", 13, true, true}}) {
    SCOPED_TRACE(l.label.Name());
    EXPECT_EQ(l.label.Text(), l.text);
    EXPECT_EQ(l.label.TextAlign(), 0);
    EXPECT_EQ(l.label.TextColor(), RGB(255, 255, 255));
    EXPECT_EQ(l.label.TextFont(), "Helvetica, Arial");
    EXPECT_EQ(l.label.TextSize(), l.size);
    EXPECT_EQ(l.label.Bold(), l.bold);
    EXPECT_FALSE(l.label.Italic());
    EXPECT_FALSE(l.label.Underline());
    EXPECT_EQ(l.label.MultiLine(), l.multiline);
  }

  const auto& player = w->Player();
  EXPECT_EQ(player.Controller(), 2);
  EXPECT_FALSE(player.AutoPlay);
  EXPECT_FALSE(player.Looping);
  EXPECT_FALSE(player.Palindrome);
  EXPECT_FALSE(player.AutoResize);
  EXPECT_TRUE(player.HasStep);

  // A press on the status line is bound and has no effect.
  ASSERT_TRUE(w->StatusLabel().MouseDown);
  // The handler returns false and records no desktop call.
  EXPECT_FALSE(w->StatusLabel().MouseDown(80, 370));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(WindowTest, TimersAndThreadAsDesigned) {
  auto w = NewWindow();
  struct TimerCase {
    platform::Timer& timer;
    int32_t mode, period;
  };
  for (const TimerCase& t : {TimerCase{w->TCTimer(), 0, 1000}, TimerCase{w->Timer1(), 2, 1000},
                             TimerCase{w->MouseTimer(), 1, 3000}, TimerCase{w->CopyrightTimer(), 0, 5000}}) {
    SCOPED_TRACE(t.timer.Name);
    EXPECT_EQ(t.timer.Mode(), t.mode);
    EXPECT_EQ(t.timer.Period(), t.period);
    EXPECT_TRUE(t.timer.Action);
  }
  // The poster thread is built with a run handler bound but is not running yet.
  EXPECT_EQ(w->PosterThread().Priority, 5);
  EXPECT_EQ(w->PosterThread().StackSize, 0);
  EXPECT_FALSE(w->PosterThread().Running());
  EXPECT_TRUE(w->PosterThread().RunEvent);
}

// Timer1 runs every second for the window's life; MouseTimer fires once, 3 s after the
// building, and outside full screen that firing leaves the pointer alone.
TEST_F(WindowTest, Timer1RepeatsAndMouseTimerFiresOnce) {
  auto w = NewWindow();
  // Waits until MouseTimer has fired and Timer1 has run at least three of its 1000 ms periods.
  platform::ProcessEvents(20000, [&] {
    return platform::test_hooks::TimesFired(w->MouseTimer()) >= 1 &&
           platform::test_hooks::TimesFired(w->Timer1()) >= 3;
  });
  EXPECT_GE(platform::test_hooks::TimesFired(w->Timer1()), 3u);
  ASSERT_EQ(platform::test_hooks::TimesFired(w->MouseTimer()), 1u);
  // Long enough for a repeating 3000 ms timer to fire again.
  const uint64_t timer1_before = platform::test_hooks::TimesFired(w->Timer1());
  // Four more Timer1 periods take about four seconds, longer than MouseTimer's 3000 ms, so a
  // second MouseTimer firing would be counted here.
  platform::ProcessEvents(20000,
                          [&] { return platform::test_hooks::TimesFired(w->Timer1()) >= timer1_before + 4; });
  EXPECT_EQ(platform::test_hooks::TimesFired(w->MouseTimer()), 1u);
  EXPECT_EQ(CountCalls("HidePointer"), 0);
  EXPECT_FALSE(w->currentvm) << "with no record, Timer1 has nothing to do";
}

TEST_F(WindowTest, UserResizeMovesOnlyThePlayer) {
  auto w = NewWindow();
  // The player follows the window and keeps the 24 pixels that the design leaves below it (400 −
  // 376), giving 800 × 476. The panel and the status label keep their design geometry.
  platform::test_hooks::SimulateUserResize(*w, 800, 500);
  EXPECT_EQ(w->Width(), 800);
  EXPECT_EQ(w->Height(), 500);
  EXPECT_EQ(w->Player().Width(), 800);
  EXPECT_EQ(w->Player().Height(), 476);
  const auto& panel = w->RoundRectangle1();
  EXPECT_EQ(panel.Left(), 19);
  EXPECT_EQ(panel.Top(), 14);
  EXPECT_EQ(panel.Width(), 601);
  EXPECT_EQ(panel.Height(), 343);
  EXPECT_EQ(w->StatusLabel().Top(), 363);
  EXPECT_EQ(w->StatusLabel().Width(), 365);
}

TEST_F(WindowTest, MenuItemAccessorsFindTheirItems) {
  auto w = NewWindow();
  // Each accessor must return the same shared item that a lookup by name in GetMenuBar1() finds.
  const std::vector<std::pair<std::string, std::shared_ptr<platform::MenuItem>>> items = {
      {"HelpMenu", w->HelpMenu()},
      {"HelpAboutLumetrixPlayer", w->HelpAboutLumetrixPlayer()},
      {"HelpReportBug", w->HelpReportBug()},
      {"HelpLumetrixWebsite", w->HelpLumetrixWebsite()},
      {"PlayerMenu", w->PlayerMenu()},
      {"PlayerShowInfo", w->PlayerShowInfo()},
      {"PlayerShowController", w->PlayerShowController()},
      {"UntitledItem1", w->UntitledItem1()},
      {"PlayerFullScreen", w->PlayerFullScreen()},
      {"PlayerOriginalSize", w->PlayerOriginalSize()},
      {"PlayerHalfSize", w->PlayerHalfSize()},
      {"UntitledSeparator", w->UntitledSeparator()},
      {"PlayerRewind", w->PlayerRewind()},
      {"PlayerFastForward", w->PlayerFastForward()},
      {"PlayerReversePlay", w->PlayerReversePlay()},
      {"PlayerStop", w->PlayerStop()},
      {"PlayerPlay", w->PlayerPlay()},
      {"EditMenu", w->EditMenu()},
      {"EditSelectAll", w->EditSelectAll()},
      {"UntitledMenu0", w->UntitledMenu0()},
      {"EditClear", w->EditClear()},
      {"EditPaste", w->EditPaste()},
      {"EditCopy", w->EditCopy()},
      {"EditCut", w->EditCut()},
      {"FileMenu", w->FileMenu()},
      {"FileQuit", w->FileQuit()},
      {"FileClose", w->FileClose()},
      {"FileOpen", w->FileOpen()},
  };
  for (const auto& [name, item] : items) {
    ASSERT_TRUE(item) << name;
    EXPECT_EQ(item, GetMenuBar1()->Find(name)) << name;
  }
  // Two items have their own classes: FileQuit is a QuitMenuItem and the About item is an
  // AppleMenuItem.
  EXPECT_EQ(w->FileQuit()->ClassName(), "QuitMenuItem");
  EXPECT_EQ(w->HelpAboutLumetrixPlayer()->ClassName(), "AppleMenuItem");
}

TEST_F(WindowTest, MenuItemAccessorWithoutMenuBarRaisesNilObject) {
  auto w = NewWindow();
  // With no menu bar, these accessors throw NilObjectException instead of returning null.
  w->MenuBar(nullptr);
  EXPECT_THROW(w->PlayerPlay(), platform::NilObjectException);
  EXPECT_THROW(w->FileQuit(), platform::NilObjectException);
}

TEST_F(WindowTest, TwoWindowsHaveTheirOwnControls) {
  auto a = NewWindow();
  auto b = NewWindow();
  // Controls, timers and the poster thread belong to each window; a flag set on one window does
  // not reach the other.
  EXPECT_NE(&a->Player(), &b->Player());
  EXPECT_NE(&a->Timer1(), &b->Timer1());
  EXPECT_NE(&a->PosterThread(), &b->PosterThread());
  a->showinfo = true;
  EXPECT_FALSE(b->showinfo);
}

// Nothing in the window (bound handlers included) may keep the window or its record alive
// once it has closed.
TEST_F(WindowTest, ClosingReleasesTheWindowAndItsRecord) {
  std::weak_ptr<Main> window;
  std::weak_ptr<VODMovie> record;
  {
    auto w = NewWindow();
    w->currentvm = std::make_shared<VODMovie>();
    window = w;
    record = w->currentvm;
    // Close runs before the last strong reference leaves the scope; the event loop then finishes
    // destruction, which the wait below allows.
    w->Close();
  }
  // Both weak pointers expire only when nothing, bound handlers included, still holds the window
  // or its record.
  platform::ProcessEvents(5000, [&] { return window.expired() && record.expired(); });
  EXPECT_TRUE(window.expired());
  EXPECT_TRUE(record.expired());
}

}  // namespace
