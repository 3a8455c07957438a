// The status line's two layouts and the info line's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/text.h"
#include "window_fixture.h"

namespace {

class StatusTest : public PlayerWindowTest {};

TEST_F(StatusTest, LayoutFollowsThePlayersVisibility) {
  struct Case {
    const char* what;
    bool player_visible;
    std::string text;
    int32_t top, left, width;
    bool visible;
    std::string shown;
  };
  // The window is 700 × 500; the design width of the label is 365.
  const std::vector<Case> cases = {
      {"idle, plain text", false, "Loading", 474, 10, 690, true, "Loading"},
      {"idle, empty text stays visible", false, "", 474, 10, 690, true, ""},
      {"idle, line endings become blanks", false, "one\ntwo\r\nthree\rfour", 474, 10, 690, true,
       "one two three four"},
      {"movie, plain text", true, "0:00:01 100%", 481, 5, 365, true, "0:00:01 100%"},
      {"movie, empty text hides the line", true, "", 481, 5, 365, false, ""},
      {"movie, line endings kept", true, "one\ntwo", 481, 5, 365, true, "one\ntwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = NewWindow();
    w->Width(700);
    w->Height(500);
    w->Player().Visible(c.player_visible);
    w->SetStatus(c.text);
    const auto& label = w->StatusLabel();
    EXPECT_EQ(label.Top(), c.top);
    EXPECT_EQ(label.Left(), c.left);
    EXPECT_EQ(label.Height(), 16);
    EXPECT_EQ(label.Width(), c.width);
    EXPECT_EQ(label.TextAlign(), 0);
    EXPECT_EQ(label.Visible(), c.visible);
    EXPECT_EQ(label.Text(), c.shown);
    w->Close();
  }
}

// The movie layout keeps whatever width the idle layout last gave the label, and its top
// follows the window's height alone.
TEST_F(StatusTest, MovieLayoutKeepsTheIdleWidth) {
  auto w = NewWindow();
  w->Width(500);
  w->SetStatus("");
  EXPECT_EQ(w->StatusLabel().Width(), 490);
  w->Player().Visible(true);
  w->Width(900);
  w->Height(300);
  w->SetStatus("x");
  EXPECT_EQ(w->StatusLabel().Width(), 490);
  EXPECT_EQ(w->StatusLabel().Top(), 281);
}

TEST_F(StatusTest, InfoLineShowsTimeAndRate) {
  struct Case {
    double rate;
    std::string rate_text;
  };
  const std::vector<Case> cases = {
      {0, "0%"},     {1, "100%"},     {-1, "-100%"}, {2, "200%"},     {-2, "-200%"},
      {16, "1600%"}, {-16, "-1600%"}, {32, "3200%"}, {-32, "-3200%"},
  };
  auto w = WindowWithFilm(640, 360);
  w->currentvm = std::make_shared<VODMovie>();
  w->showinfo = true;
  const std::string time = platform::Date::FromTotalSeconds(w->Player().Position()).LongTime();
  ASSERT_FALSE(time.empty());
  for (const Case& c : cases) {
    w->myrate = c.rate;
    w->TCTimer_Action();
    EXPECT_EQ(w->StatusLabel().Text(), time + " " + c.rate_text) << c.rate;
    EXPECT_TRUE(w->StatusLabel().Visible());
  }
}

// The time is the player's position as a clock time from midnight, fraction dropped.
TEST_F(StatusTest, InfoLineTimeIsThePlayingPosition) {
  auto w = NewWindow();
  w->Openfile(FixtureFile("film-640x360.film"));
  ASSERT_TRUE(w->Player().Movie());
  w->Player().Position(1.5);
  platform::ProcessEvents(10000, [&] { return w->Player().Position() >= 1.4; });
  w->showinfo = true;
  w->myrate = -1;
  w->TCTimer_Action();
  EXPECT_EQ(w->StatusLabel().Text(), "0:00:01 -100%");
  EXPECT_EQ(w->StatusLabel().Top(), w->Height() - 19);
}

// The info line lies over the lower part of the controller bar; a click there still reaches the
// bar's play button, at the bar's lowest row and at its first row under the line, as it does on
// the rows above the line.
TEST_F(StatusTest, InfoLineLetsClicksThroughToTheControllerBar) {
  auto w = NewWindow();
  w->Openfile(FixtureFile("film-640x360.film"));
  ASSERT_TRUE(w->Player().Movie());
  w->showinfo = true;
  w->TCTimer_Action();
  const auto& label = w->StatusLabel();
  ASSERT_TRUE(label.Visible());
  ASSERT_FALSE(label.Text().empty());
  const int32_t bar_top = w->Player().Top() + w->Player().Height();
  const int32_t x = w->Player().Left() + 8;  // on the play button, the bar's first 20 pixels
  ASSERT_GE(x, label.Left());
  ASSERT_GT(label.Top(), bar_top);
  ASSERT_LT(label.Top(), bar_top + 15);
  for (const int32_t y : {bar_top, bar_top + 15, label.Top()}) {
    SCOPED_TRACE(y);
    const bool was_playing = w->Player().IsPlaying();
    // The button acts within the click: no wait, so the film cannot end on its own in between.
    platform::test_hooks::SimulateClick(*w, x, y);
    EXPECT_NE(w->Player().IsPlaying(), was_playing) << "the button plays and stops";
  }
}

TEST_F(StatusTest, InfoLineClearsWithoutRecordOrWhenOff) {
  struct Case {
    const char* what;
    bool showinfo, record;
  };
  for (const Case& c :
       {Case{"info off", false, true}, Case{"no record", true, false}, Case{"both", false, false}}) {
    SCOPED_TRACE(c.what);
    auto w = WindowWithFilm(640, 360);
    w->SetStatus("old text");
    w->showinfo = c.showinfo;
    if (c.record) w->currentvm = std::make_shared<VODMovie>();
    w->myrate = 1;
    w->TCTimer_Action();
    EXPECT_EQ(w->StatusLabel().Text(), "");
    EXPECT_FALSE(w->StatusLabel().Visible()) << "an empty line under a movie is hidden";
    w->Close();
  }
}

TEST_F(StatusTest, TimerRearmsItselfEveryHalfSecond) {
  auto w = WindowWithFilm(640, 360);
  w->TCTimer().Period(5000);
  w->TCTimer().Mode(1);
  w->TCTimer_Action();
  EXPECT_EQ(w->TCTimer().Mode(), 2);
  EXPECT_EQ(w->TCTimer().Period(), 500);
}

}  // namespace
