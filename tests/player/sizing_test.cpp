// Fitting the film at its aspect ratio, in window mode and in full screen, and the screen modes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/test_hooks.h"
#include "window_fixture.h"

namespace {

// Player bounds in the order left, top, width, height; the defaulted == lets EXPECT_EQ compare
// whole rectangles in one check.
struct Rect {
  int32_t left, top, width, height;
  bool operator==(const Rect&) const = default;
};

// Lets gtest print a mismatched Rect as left,top widthxheight, for example 0,24 1280x960, instead
// of raw bytes.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

// Reads the player control's current bounds, the rectangle that every sizing case compares.
Rect PlayerRect(const Main& w) {
  const auto& p = w.Player();
  return {p.Left(), p.Top(), p.Width(), p.Height()};
}

class SizingTest : public PlayerWindowTest {};

TEST_F(SizingTest, WindowModeExamples) {
  struct Case {
    const char* what;
    int32_t film_w, film_h;
    bool controller;
    int32_t window_w;
    double scale;
    Rect player;
    int32_t window_h;
  };
  // The window's height is the player's height plus a band. Fits (scale -1 or 0) add 24 with the
  // bar and 16 without; half and actual size add 16 with the bar and 0 without. Fit heights
  // truncate: 641 × 576 / 720 = 512.8 gives 512, and so a window of 536.
  const std::vector<Case> cases = {
      {"fit, bar on", 640, 360, true, 640, -1, {0, 0, 640, 360}, 384},
      {"fit, no bar", 640, 360, false, 800, 0, {0, 0, 800, 450}, 466},
      {"half size, bar on", 720, 576, true, 500, 0.5, {0, 0, 360, 288}, 304},
      {"half size of an odd size truncates", 721, 577, true, 500, 0.5, {0, 0, 360, 288}, 304},
      {"actual size, bar on", 640, 360, true, 900, 1, {0, 0, 640, 360}, 376},
      {"actual size, no bar", 640, 360, false, 900, 1, {0, 0, 640, 360}, 360},
      {"fit with a fraction, bar on", 720, 576, true, 641, -1, {0, 0, 641, 512}, 536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = WindowWithFilm(c.film_w, c.film_h, c.controller);
    w->Width(c.window_w);
    w->ForceAspectRatio(c.scale);
    EXPECT_EQ(PlayerRect(*w), c.player);
    // Half and actual size set the window to the player's width; a fit keeps the width it was
    // given and only sets the height.
    const int32_t expected_w = c.scale > 0 ? c.player.width : c.window_w;
    EXPECT_EQ(w->Width(), expected_w);
    EXPECT_EQ(w->Height(), c.window_h);
    // Closing each case's window keeps one window open at a time instead of piling them up until
    // TearDown.
    w->Close();
  }
}

// The status line is re-laid after each fit, under the movie: 19 pixels above the bottom.
TEST_F(SizingTest, FitRelaysTheStatusLine) {
  auto w = WindowWithFilm(640, 360);
  w->Width(640);
  w->StatusLabel().Text("0:00:01 100%");
  w->ForceAspectRatio(-1);
  EXPECT_EQ(w->Height(), 384);
  // 365 is 384 − 19: the label sits 19 pixels above the window's new bottom, at the movie layout's
  // left of 5.
  EXPECT_EQ(w->StatusLabel().Top(), 365);
  EXPECT_EQ(w->StatusLabel().Left(), 5);
  EXPECT_TRUE(w->StatusLabel().Visible());
  EXPECT_EQ(w->StatusLabel().Text(), "0:00:01 100%");
}

TEST_F(SizingTest, FullScreenExamples) {
  struct Case {
    const char* what;
    int32_t screen_w, screen_h, film_w, film_h;
    bool controller;
    double scale;
    Rect player;
  };
  // With the bar, the free height loses a 16-pixel band before centring. For example (1024 − 960 −
  // 16) / 2 = 24 in the first case and (720 − 1080 − 16) / 2 = −188 in the last. In the
  // equal-ratio case the band leaves a height of 1064, so the width is 1064 × 1920 / 1080 = 1891
  // and the left is (1920 − 1891) / 2 = 14.
  const std::vector<Case> cases = {
      {"letterbox, bar on", 1280, 1024, 640, 480, true, -1, {0, 24, 1280, 960}},
      {"pillarbox, no bar", 1920, 1200, 640, 480, false, 0, {160, 0, 1600, 1200}},
      {"letterbox, screen a little narrower", 1280, 720, 719, 400, true, -1, {0, -4, 1280, 712}},
      {"equal ratio counts as pillarbox", 1920, 1080, 1920, 1080, true, -1, {14, 0, 1891, 1064}},
      {"half size is centred with its band", 1280, 1024, 720, 576, true, 0.5, {460, 360, 360, 288}},
      {"actual size larger than the screen", 1280, 720, 1920, 1080, true, 1, {-320, -188, 1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The override must come before entering full screen, because the window takes the screen's
    // size, as the two asserts check; TearDown resets the override to 0, 0.
    platform::test_hooks::OverrideScreenSize(c.screen_w, c.screen_h);
    auto w = WindowWithFilm(c.film_w, c.film_h, c.controller);
    w->FullScreen(true);
    ASSERT_EQ(w->Width(), c.screen_w);
    ASSERT_EQ(w->Height(), c.screen_h);
    w->ForceAspectRatio(c.scale);
    EXPECT_EQ(PlayerRect(*w), c.player);
    EXPECT_EQ(w->Width(), c.screen_w) << "full screen never resizes the window";
    EXPECT_EQ(w->Height(), c.screen_h);
    w->Close();
  }
}

// A scale other than 0.5 and 1 keeps the player's size and only places it.
TEST_F(SizingTest, OtherScaleKeepsThePlayersSize) {
  auto w = WindowWithFilm(640, 360);
  w->Player().Width(300);
  w->Player().Height(200);
  w->Player().Left(7);
  // A scale of 2 is neither 0.5 nor 1, so the player keeps 300 × 200 and its left moves from 7 to
  // 0. The window wraps it: 300 wide and 200 + 16 high.
  w->ForceAspectRatio(2);
  EXPECT_EQ(PlayerRect(*w), (Rect{0, 0, 300, 200}));
  EXPECT_EQ(w->Width(), 300);
  EXPECT_EQ(w->Height(), 216);
}

TEST_F(SizingTest, WithoutMovieNothingChanges) {
  auto w = NewWindow();
  w->StatusLabel().Text("x");
  for (double scale : {-1.0, 0.0, 0.5, 1.0}) {
    w->ForceAspectRatio(scale);
    // These are the idle screen's design values, so no scale moves the player or resizes the
    // window.
    EXPECT_EQ(PlayerRect(*w), (Rect{0, 0, 640, 376}));
    EXPECT_EQ(w->Width(), 640);
    EXPECT_EQ(w->Height(), 400);
    EXPECT_EQ(w->StatusLabel().Top(), 363) << "the status line is not re-laid either";
  }
  w->SetNormalScreen();
  w->showcontroller = false;
  // With no movie, SetController leaves the controller at 2 even though showcontroller is false,
  // and the window keeps 640 × 400.
  w->SetController();
  EXPECT_EQ(w->Player().Controller(), 2);
  EXPECT_EQ(w->Width(), 640);
  EXPECT_EQ(w->Height(), 400);
}

// A film without a picture must leave the window within its limits, with whole sizes.
TEST_F(SizingTest, FilmWithoutPicture) {
  // Each pair has a zero side, so no ratio can be taken from the film; the checks bound the
  // results instead of naming exact sizes.
  for (auto [fw, fh] : {std::pair{0, 0}, std::pair{640, 0}, std::pair{0, 360}}) {
    SCOPED_TRACE(std::to_string(fw) + "x" + std::to_string(fh));
    auto w = WindowWithFilm(fw, fh);
    w->Width(500);
    for (double scale : {-1.0, 0.5, 1.0}) {
      w->ForceAspectRatio(scale);
      EXPECT_EQ(w->Width(), 500);
      EXPECT_GE(w->Height(), w->MinHeight());
      EXPECT_LE(w->Height(), 200);
      EXPECT_GE(w->Player().Height(), 0);
      EXPECT_LE(w->Player().Width(), 500);
    }
    // Leaving full screen fits the window at the film's width, when it has one.
    const int32_t normal_w = fw > 0 ? fw : 500;
    // Leaving full screen fits at the film's width: 640 for the 640 × 0 film, and the current 500
    // when the film's width is 0.
    w->SetNormalScreen();
    EXPECT_EQ(w->Width(), normal_w);
    platform::test_hooks::OverrideScreenSize(1280, 720);
    // Even a film with no height gets the screen's full 1280 width in full screen, and a top that
    // stays within the screen.
    w->SetFullScreen(true);
    EXPECT_EQ(w->Player().Width(), 1280);
    EXPECT_GE(w->Player().Top(), 0);
    EXPECT_LE(w->Player().Top(), 720);
    w->SetFullScreen(false);
    EXPECT_EQ(w->Width(), normal_w);
    EXPECT_GE(w->Height(), w->MinHeight());
    EXPECT_LE(w->Height(), 200);
    // The screen override is reset inside the loop, so the next pair's window does not start on an
    // overridden screen.
    platform::test_hooks::OverrideScreenSize(0, 0);
    w->Close();
  }
}

TEST_F(SizingTest, DraggingTheHeightSnapsBack) {
  auto w = WindowWithFilm(640, 360);
  w->Width(640);
  w->ForceAspectRatio(-1);
  // The dragged height of 600 is discarded: with the width unchanged, the height returns to 360 +
  // 24.
  platform::test_hooks::SimulateUserResize(*w, 640, 600);
  EXPECT_EQ(w->Height(), 384);
  // A new width refits the film: 800 × 360 / 640 = 450, plus 24 for the bar, gives 474 whatever
  // height was dragged.
  platform::test_hooks::SimulateUserResize(*w, 800, 300);
  EXPECT_EQ(w->Width(), 800);
  EXPECT_EQ(w->Height(), 474);
  EXPECT_EQ(PlayerRect(*w), (Rect{0, 0, 800, 450}));
}

TEST_F(SizingTest, FullScreenCommandEntersAndLeaves) {
  platform::test_hooks::OverrideScreenSize(1280, 1024);
  auto w = WindowWithFilm(640, 480);
  w->SetStatus("");
  // MouseTimer is set to 0 first, so the 1 checked after entry shows that entering full screen
  // armed it.
  w->MouseTimer().Mode(0);

  // The handler returns false both times; the first call enters full screen and the second leaves
  // it.
  EXPECT_FALSE(w->PlayerFullScreen_Action());
  EXPECT_TRUE(w->FullScreen());
  EXPECT_FALSE(w->MenuBarVisible());
  EXPECT_TRUE(w->HasBackColor());
  EXPECT_FALSE(w->StatusLabel().Visible());
  EXPECT_EQ(w->MouseTimer().Mode(), 1) << "the pointer hides 3 s after entry";
  EXPECT_EQ(PlayerRect(*w), (Rect{0, 24, 1280, 960}));

  EXPECT_FALSE(w->PlayerFullScreen_Action());
  EXPECT_FALSE(w->FullScreen());
  EXPECT_TRUE(w->MenuBarVisible());
  EXPECT_FALSE(w->HasBackColor()) << "the background colour stays off after full screen";
  // This command leaves at actual size, 640 × (480 + 16). Reframe, below, leaves at the fit height
  // instead.
  EXPECT_EQ(w->Width(), 640);
  EXPECT_EQ(w->Height(), 496) << "the command leaves at actual size, bw x (bh + c)";
  EXPECT_EQ(PlayerRect(*w), (Rect{0, 0, 640, 480}));
}

// Leaving by Reframe (as the keys 1 and Escape do) fits the window at the film's width.
TEST_F(SizingTest, ReframeAndFitToScreenLeaveAtTheNaturalWidth) {
  platform::test_hooks::OverrideScreenSize(1920, 1200);
  struct Case {
    const char* what;
    // A pointer to a member handler lets one loop drive both menu commands, each on a new window.
    bool (Main::*handler)();
  };
  for (const Case& c : {Case{"reframe", &Main::PlayerReframe_Action},
                        Case{"fit to screen", &Main::PlayerFittoScreen_Action}}) {
    SCOPED_TRACE(c.what);
    auto w = WindowWithFilm(640, 360);
    w->SetFullScreen(true);
    EXPECT_FALSE(((*w).*c.handler)());
    EXPECT_FALSE(w->FullScreen());
    EXPECT_EQ(w->Width(), 640);
    // 384 is the fit height, 360 + 24, not the 376 that leaving at actual size would give.
    EXPECT_EQ(w->Height(), 384);
    EXPECT_EQ(PlayerRect(*w), (Rect{0, 0, 640, 360}));
    EXPECT_TRUE(w->MenuBarVisible());
    w->Close();
  }
}

TEST_F(SizingTest, StatusLineInFullScreenShowsOnlyWithText) {
  platform::test_hooks::OverrideScreenSize(1280, 1024);
  auto w = WindowWithFilm(640, 480);
  w->StatusLabel().Text("0:00:00 100%");
  w->SetFullScreen(true);
  EXPECT_TRUE(w->StatusLabel().Visible());
  // In full screen the status line shows when it has text, 19 pixels above the screen's bottom.
  EXPECT_EQ(w->StatusLabel().Top(), 1024 - 19);
  EXPECT_EQ(w->StatusLabel().Left(), 5);
}

TEST_F(SizingTest, HalfAndActualSizeMenuCommands) {
  auto w = WindowWithFilm(720, 576);
  // Half of 720 × 576 is 360 × 288, and the window adds 16 for the bar. Actual size then gives 720
  // × (576 + 16).
  EXPECT_FALSE(w->PlayerHalfSize_Action());
  EXPECT_EQ(w->Width(), 360);
  EXPECT_EQ(w->Height(), 304);
  EXPECT_FALSE(w->PlayerOriginalSize_Action());
  EXPECT_EQ(w->Width(), 720);
  EXPECT_EQ(w->Height(), 592);
}

// Turning the bar off keeps the width and shortens the window by 8; turning it on again undoes it.
TEST_F(SizingTest, ShowControllerTogglesTheBand) {
  auto w = WindowWithFilm(640, 360);
  w->showcontroller = true;
  w->ForceAspectRatio(-1);
  ASSERT_EQ(w->Height(), 384);
  // Each call toggles the bar. Off sets Controller 0 and the band drops from 24 to 16, giving 376;
  // on restores Controller 2 and 384.
  EXPECT_FALSE(w->PlayerShowController_Action());
  EXPECT_FALSE(w->showcontroller);
  EXPECT_EQ(w->Player().Controller(), 0);
  EXPECT_EQ(w->Width(), 640);
  EXPECT_EQ(w->Height(), 376);
  EXPECT_EQ(PlayerRect(*w), (Rect{0, 0, 640, 360}));
  EXPECT_FALSE(w->PlayerShowController_Action());
  EXPECT_EQ(w->Player().Controller(), 2);
  EXPECT_EQ(w->Height(), 384);
}

TEST_F(SizingTest, PointerShowsOnMovementAndHidesOnlyInFullScreen) {
  auto w = WindowWithFilm(640, 360);
  w->MouseTimer().Mode(0);
  // A move records exactly one ShowPointer and arms MouseTimer; outside full screen, its firing
  // hides nothing.
  w->MouseMove(10, 10);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ShowPointer"}));
  EXPECT_EQ(w->MouseTimer().Mode(), 1);
  w->MouseTimer_Action();
  EXPECT_EQ(CountCalls("HidePointer"), 0);

  platform::test_hooks::OverrideScreenSize(1280, 720);
  w->SetFullScreen(true);
  // The same handler hides the pointer once the window is in full screen.
  w->MouseTimer_Action();
  EXPECT_EQ(CountCalls("HidePointer"), 1);
  w->SetFullScreen(false);
  EXPECT_EQ(CountCalls("ShowPointer"), 1) << "leaving full screen does not show the pointer";
}

// The pointer hides by itself about 3 s after entering full screen.
TEST_F(SizingTest, PointerHidesAfterThePause) {
  platform::test_hooks::OverrideScreenSize(1280, 720);
  auto w = WindowWithFilm(640, 360);
  w->SetFullScreen(true);
  // This test waits for the real MouseTimer instead of calling its handler; exactly one hide is
  // expected.
  platform::ProcessEvents(20000, [] { return CountCalls("HidePointer") > 0; });
  EXPECT_EQ(CountCalls("HidePointer"), 1);
}

// Without a movie, the screen mode still switches, but nothing is re-laid.
TEST_F(SizingTest, FullScreenWithoutMovie) {
  platform::test_hooks::OverrideScreenSize(1280, 720);
  auto w = NewWindow();
  // Without a movie, the full-screen flag, menu bar and status line still switch. Leaving full
  // screen turns the background colour off.
  w->SetFullScreen(true);
  EXPECT_TRUE(w->FullScreen());
  EXPECT_FALSE(w->MenuBarVisible());
  EXPECT_FALSE(w->StatusLabel().Visible());
  w->SetFullScreen(false);
  EXPECT_FALSE(w->FullScreen());
  EXPECT_TRUE(w->MenuBarVisible());
  EXPECT_FALSE(w->HasBackColor());
  EXPECT_TRUE(w->StatusLabel().Visible());
}

}  // namespace
