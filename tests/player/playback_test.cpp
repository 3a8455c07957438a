// Playback control with the real engine: the Player menu's commands decide from the player's
// rate, the keyboard shuttle from the window's myrate, and each keeps to its own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/movie.h"
#include "platform/core/text.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/test_hooks.h"
#include "support/waits.h"
#include "window_fixture.h"

namespace {

using platform::Chr;

const std::string kEscape = Chr(27);
const std::string kLeft = Chr(28);
const std::string kRight = Chr(29);
const std::string kUp = Chr(30);
const std::string kDown = Chr(31);

class PlaybackTest : public PlayerWindowTest {
 protected:
  // A window showing the 2-second, 25 fps test film, as the Open dialog would leave it.
  std::shared_ptr<Main> WindowShowingFilm(const std::string& name = "film-640x360.film") {
    auto w = NewWindow();
    w->Openfile(FixtureFile(name));
    EXPECT_TRUE(w->Player().Movie() != nullptr) << "the test film did not open";
    return w;
  }

  // Waits until the player reports a position near `seconds` (seeks complete on the engine).
  static bool WaitForPosition(Main& w, double seconds, double tolerance = 0.02) {
    platform::ProcessEvents(10000, [&] { return std::fabs(w.Player().Position() - seconds) <= tolerance; });
    return std::fabs(w.Player().Position() - seconds) <= tolerance;
  }

  static void Press(Main& w, const std::vector<std::string>& keys) {
    for (const auto& k : keys) ASSERT_TRUE(w.KeyDown(k)) << "key " << k;
  }
};

// --- the keyboard shuttle ---

struct ShuttleCase {
  const char* name;
  std::vector<std::string> setup;  // keys pressed first
  std::vector<std::string> keys;   // keys whose outcome is checked one by one
  std::vector<double> rates;       // myrate and the player's rate after each of `keys`
};

void PrintTo(const ShuttleCase& c, std::ostream* os) { *os << c.name; }

class ShuttleTest : public PlaybackTest, public ::testing::WithParamInterface<ShuttleCase> {};

TEST_P(ShuttleTest, EachKeySetsBothRatesAlike) {
  const auto& c = GetParam();
  auto w = WindowShowingFilm();
  Press(*w, c.setup);
  ASSERT_EQ(c.keys.size(), c.rates.size());
  for (std::size_t i = 0; i < c.keys.size(); ++i) {
    ASSERT_TRUE(w->KeyDown(c.keys[i]));
    EXPECT_EQ(w->myrate, c.rates[i]) << "after key " << i + 1;
    EXPECT_EQ(w->Player().Rate(), c.rates[i]) << "after key " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ShuttleTest,
    ::testing::Values(
        ShuttleCase{
            "LDoublesUpToThirtyTwo", {}, {"L", "L", "L", "L", "L", "L", "L"}, {1, 2, 4, 8, 16, 32, 32}},
        ShuttleCase{"JDoublesDownToMinusThirtyTwo",
                    {},
                    {"J", "J", "J", "J", "J", "J", "J"},
                    {-1, -2, -4, -8, -16, -32, -32}},
        ShuttleCase{"LWhileReversingPlaysForwardAtOne", {"J", "J", "J"}, {"L"}, {1}},
        ShuttleCase{"JWhileFastForwardPlaysBackAtMinusOne", {"L", "L", "L"}, {"J"}, {-1}},
        ShuttleCase{"LowerCaseLettersActLikeCapitals", {}, {"l", "l", "j", "j"}, {1, 2, -1, -2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackTest, SpaceTogglesBetweenPlayAndStop) {
  auto w = WindowShowingFilm();
  Press(*w, {"J", "J", "J"});
  ASSERT_EQ(w->myrate, -4);

  ASSERT_TRUE(w->KeyDown(" "));
  EXPECT_EQ(w->myrate, 0) << "space while reversing stops";
  EXPECT_FALSE(w->Player().IsPlaying());

  ASSERT_TRUE(w->KeyDown(" "));
  EXPECT_EQ(w->myrate, 1) << "space while stopped plays forward";
  EXPECT_EQ(w->Player().Rate(), 1);
  EXPECT_TRUE(w->Player().IsPlaying());

  ASSERT_TRUE(w->KeyDown("k"));
  EXPECT_EQ(w->myrate, 0);
  EXPECT_FALSE(w->Player().IsPlaying());
}

TEST_F(PlaybackTest, KeysDecideFromMyrateNotFromThePlayersRate) {
  auto w = WindowShowingFilm();
  ASSERT_TRUE(w->KeyDown(" "));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(w->PlayerFastForward_Action());
  ASSERT_EQ(w->Player().Rate(), 8);
  EXPECT_EQ(w->myrate, 1) << "Fast Forward leaves myrate as it found it";

  ASSERT_TRUE(w->KeyDown("L"));
  EXPECT_EQ(w->Player().Rate(), 2);
  EXPECT_EQ(w->myrate, 2);
}

TEST_F(PlaybackTest, SAndAStopAndJumpToTheEnds) {
  auto w = WindowShowingFilm();
  const double duration = w->Player().Movie()->Duration();
  ASSERT_GT(duration, 1.5);

  w->TCTimer().Mode(0);
  ASSERT_TRUE(w->KeyDown("L"));
  ASSERT_TRUE(w->KeyDown("s"));
  EXPECT_EQ(w->myrate, 0);
  EXPECT_FALSE(w->Player().IsPlaying());
  EXPECT_TRUE(WaitForPosition(*w, duration, 0.1)) << "at " << w->Player().Position();
  EXPECT_EQ(w->myrate, 0);
  EXPECT_EQ(w->TCTimer().Mode(), 2) << "only the L before it armed the timer";

  w->TCTimer().Mode(0);
  ASSERT_TRUE(w->KeyDown("A"));
  EXPECT_EQ(w->myrate, 0);
  EXPECT_TRUE(WaitForPosition(*w, 0)) << "at " << w->Player().Position();
  EXPECT_EQ(w->TCTimer().Mode(), 0) << "a key that leaves myrate at 0 does not touch the timer";
}

TEST_F(PlaybackTest, ArrowsStepOneFrameEachWay) {
  auto w = WindowShowingFilm();
  constexpr double kFrame = 1.0 / 25;
  ASSERT_TRUE(WaitForPosition(*w, 0));

  w->myrate = 2;
  ASSERT_TRUE(w->KeyDown(kRight));
  EXPECT_EQ(w->myrate, 0);
  EXPECT_TRUE(WaitForPosition(*w, kFrame, 0.01)) << "at " << w->Player().Position();
  ASSERT_TRUE(w->KeyDown(kRight));
  EXPECT_TRUE(WaitForPosition(*w, 2 * kFrame, 0.01)) << "at " << w->Player().Position();
  w->myrate = -1;
  ASSERT_TRUE(w->KeyDown(kLeft));
  EXPECT_EQ(w->myrate, 0);
  EXPECT_TRUE(WaitForPosition(*w, kFrame, 0.01)) << "at " << w->Player().Position();

  ASSERT_TRUE(w->KeyDown("L"));
  ASSERT_TRUE(w->Player().IsPlaying());
  ASSERT_TRUE(w->KeyDown(kRight));
  EXPECT_FALSE(w->Player().IsPlaying()) << "a frame step stops the film";
  EXPECT_EQ(w->myrate, 0);
}

TEST_F(PlaybackTest, UpAndDownJumpTenSecondsAndTheEngineHoldsTheBounds) {
  // The 15-second sample film leaves room for a whole jump each way.
  const auto sample = std::filesystem::path(VIDARNO_TEST_FIXTURES) / ".." / ".." / "data" / "sample.film";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample film at " << sample;
  auto w = NewWindow();
  w->Openfile(std::make_shared<platform::FolderItem>(sample));
  ASSERT_TRUE(w->Player().Movie() != nullptr);
  const double duration = w->Player().Movie()->Duration();
  ASSERT_GT(duration, 12.5);

  w->Player().Position(2);
  ASSERT_TRUE(WaitForPosition(*w, 2));
  ASSERT_TRUE(w->KeyDown(kDown));
  EXPECT_TRUE(WaitForPosition(*w, 12, 0.05)) << "at " << w->Player().Position();
  EXPECT_EQ(w->myrate, 0);
  ASSERT_TRUE(w->KeyDown(kUp));
  EXPECT_TRUE(WaitForPosition(*w, 2, 0.05)) << "at " << w->Player().Position();

  // Unclamped by the window: 2 - 10 and later 12 + 10 go to the engine, which keeps to the film.
  ASSERT_TRUE(w->KeyDown(kUp));
  EXPECT_TRUE(WaitForPosition(*w, 0, 0.05)) << "at " << w->Player().Position();
  w->Player().Position(12);
  ASSERT_TRUE(WaitForPosition(*w, 12, 0.05));
  ASSERT_TRUE(w->KeyDown(kDown));
  EXPECT_TRUE(WaitForPosition(*w, duration, 0.1)) << "at " << w->Player().Position();
}

TEST_F(PlaybackTest, AnyKeyWhileMovingArmsTheInfoTimer) {
  struct Case {
    const char* key;
    double myrate_before;
    bool armed;
  };
  const Case cases[] = {
      {"x", 2, true},   // not an entry at all
      {"1", -4, true},  // an entry that leaves myrate alone
      {"x", 0, false},  // stopped: the timer keeps its state
      {"K", 0, false},
  };
  auto w = WindowShowingFilm();
  for (const auto& c : cases) {
    w->myrate = c.myrate_before;
    w->TCTimer().Mode(1);
    w->TCTimer().Period(5000);
    EXPECT_TRUE(w->KeyDown(c.key)) << c.key;
    EXPECT_EQ(w->TCTimer().Period(), c.armed ? 1000 : 5000) << c.key << " at " << c.myrate_before;
    EXPECT_EQ(w->TCTimer().Mode(), c.armed ? 2 : 1) << c.key << " at " << c.myrate_before;
  }
}

TEST_F(PlaybackTest, OneAndEscapeLeaveFullScreenOnly) {
  platform::test_hooks::OverrideScreenSize(1280, 720);
  auto w = WindowShowingFilm();
  for (const std::string& key : std::vector<std::string>{"1", kEscape}) {
    EXPECT_TRUE(w->KeyDown(key)) << "outside full screen the key still counts as handled";
    EXPECT_FALSE(w->FullScreen());
    w->SetFullScreen(true);
    ASSERT_TRUE(w->FullScreen());
    w->myrate = 0;
    EXPECT_TRUE(w->KeyDown(key));
    EXPECT_FALSE(w->FullScreen());
    EXPECT_EQ(w->myrate, 0);
  }
}

TEST_F(PlaybackTest, WithoutAMovieTheKeysComeThroughUnharmed) {
  struct Case {
    std::string key;
    double myrate_after;  // from a believed rate of 4
  };
  const Case cases[] = {
      {" ", 4}, {"L", 4}, {"K", 4},    {"J", 4},   {"1", 4},   {"x", 4},
      {"S", 0}, {"A", 0}, {kRight, 0}, {kLeft, 0}, {kDown, 0}, {kUp, 0},
  };
  auto w = NewWindow();
  ASSERT_TRUE(w->Player().Movie() == nullptr);
  for (const auto& c : cases) {
    w->myrate = 4;
    w->TCTimer().Mode(0);
    EXPECT_TRUE(w->KeyDown(c.key)) << static_cast<int>(c.key[0]);
    EXPECT_EQ(w->myrate, c.myrate_after) << static_cast<int>(c.key[0]);
    EXPECT_EQ(w->TCTimer().Mode(), c.myrate_after != 0 ? 2 : 0) << static_cast<int>(c.key[0]);
  }
  EXPECT_TRUE(w->Player().Movie() == nullptr);
  EXPECT_TRUE(Calls().empty()) << "nothing is reported";
}

// --- the Player menu ---

struct MenuCase {
  const char* name;
  double start_rate;
  bool (Main::*command)();
  std::vector<double> rates;  // the player's rate after each choice
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class PlayerMenuTest : public PlaybackTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(PlayerMenuTest, DecidesFromThePlayersRateAndLeavesMyrate) {
  const auto& c = GetParam();
  auto w = WindowShowingFilm();
  // Mid-film, so that reverse play does not meet the start at once.
  w->Player().Position(1.0);
  // Play and Reverse Play call the player's Play, whose notification sets myrate; only a write
  // by the command itself is looked for here.
  w->Player().PlayEvent = nullptr;
  w->Player().StopEvent = nullptr;
  w->Player().Rate(c.start_rate);
  w->myrate = 0.5;  // no key would set this: any write by a command shows
  for (std::size_t i = 0; i < c.rates.size(); ++i) {
    EXPECT_FALSE((w.get()->*c.command)());
    EXPECT_EQ(w->Player().Rate(), c.rates[i]) << "after choice " << i + 1;
  }
  EXPECT_EQ(w->myrate, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PlayerMenuTest,
    ::testing::Values(
        MenuCase{
            "FastForwardFromNormalPlayStopsAtSixteen", 1, &Main::PlayerFastForward_Action, {2, 4, 8, 16, 16}},
        MenuCase{"FastForwardDoublesTwelveOnce", 12, &Main::PlayerFastForward_Action, {24, 24}},
        MenuCase{"FastForwardAtThirtyTwoChangesNothing", 32, &Main::PlayerFastForward_Action, {32}},
        MenuCase{"FastForwardFromReverseGoesToTwo", -4, &Main::PlayerFastForward_Action, {2}},
        MenuCase{
            "RewindFromNormalPlayStopsAtMinusSixteen", 1, &Main::PlayerRewind_Action, {-2, -4, -8, -16, -16}},
        MenuCase{"RewindFromMinusOneDoubles", -1, &Main::PlayerRewind_Action, {-2}},
        MenuCase{"RewindFromFastForwardGoesToMinusTwo", 8, &Main::PlayerRewind_Action, {-2}},
        MenuCase{"ReversePlayAtMinusOne", 4, &Main::PlayerReversePlay_Action, {-1}},
        MenuCase{"PlayAtOne", -8, &Main::PlayerPlay_Action, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the player's notifications in place, as in the program: a rate set by Fast Forward or
// Rewind, also one that starts a stopped film, tells the window nothing, so myrate (and the info
// line that shows it) stays as the command found it.
TEST_F(PlaybackTest, FastForwardAndRewindLeaveMyrateWithNotificationsOn) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // pressed first
    bool (Main::*command)();
    double rate, myrate;  // afterwards
  };
  const Case cases[] = {
      {"Fast Forward from a stop", {}, &Main::PlayerFastForward_Action, 2, 0},
      {"Rewind from a stop", {}, &Main::PlayerRewind_Action, -2, 0},
      {"Fast Forward while reversing", {"J"}, &Main::PlayerFastForward_Action, 2, -1},
      {"Rewind while playing", {" "}, &Main::PlayerRewind_Action, -2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = WindowShowingFilm();
    w->Player().Position(1.0);
    ASSERT_TRUE(WaitForPosition(*w, 1.0));
    Press(*w, c.keys);
    EXPECT_FALSE((w.get()->*c.command)());
    ASSERT_TRUE(testsupport::RunPostedWork());  // a notification the command posted has come
    EXPECT_EQ(w->Player().Rate(), c.rate);
    EXPECT_TRUE(w->Player().IsPlaying());
    EXPECT_EQ(w->myrate, c.myrate);
    w->Close();
  }
}

// Once the film has run to its end, forward play cannot move it: the player says it stands
// still, and myrate follows through the Stop notification. Reverse play leaves the end.
TEST_F(PlaybackTest, AtTheEndOfTheFilmMyrateFollowsWhatThePlayerDoes) {
  auto w = WindowShowingFilm();
  w->Player().Position(1.6);
  ASSERT_TRUE(WaitForPosition(*w, 1.6));
  ASSERT_TRUE(w->KeyDown("L"));
  platform::ProcessEvents(10000, [&] { return w->myrate == 0; });
  ASSERT_EQ(w->myrate, 0) << "the end stops the film";
  const double end = w->Player().Position();

  for (const std::string key : {"L", "L", " ", "L"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(w->KeyDown(key));
    platform::ProcessEvents(500, [&] { return w->myrate == 0; });
    EXPECT_EQ(w->myrate, 0);
    EXPECT_EQ(w->Player().Rate(), 0);
    EXPECT_FALSE(w->Player().IsPlaying());
  }
  EXPECT_FALSE(w->PlayerFastForward_Action());
  EXPECT_FALSE(w->PlayerPlay_Action());
  // The Stops these post come once the work posted so far has run.
  ASSERT_TRUE(testsupport::RunPostedWork());
  EXPECT_EQ(w->Player().Rate(), 0);
  EXPECT_EQ(w->myrate, 0);
  EXPECT_NEAR(w->Player().Position(), end, 1e-3);

  ASSERT_TRUE(w->KeyDown("J"));
  EXPECT_TRUE(WaitForPosition(*w, end - 0.4, 0.2)) << "at " << w->Player().Position();
  EXPECT_EQ(w->myrate, -1);
  EXPECT_EQ(w->Player().Rate(), -1);
}

TEST_F(PlaybackTest, PlayAndStopCommandsDriveTheEngine) {
  auto w = WindowShowingFilm();
  EXPECT_FALSE(w->PlayerPlay_Action());
  EXPECT_TRUE(w->Player().IsPlaying());
  EXPECT_FALSE(w->PlayerStop_Action());
  EXPECT_FALSE(w->Player().IsPlaying());
  w->Player().Position(1.5);
  ASSERT_TRUE(WaitForPosition(*w, 1.5));
  EXPECT_FALSE(w->PlayerReversePlay_Action());
  EXPECT_TRUE(w->Player().IsPlaying());
  EXPECT_EQ(w->Player().Rate(), -1);
}

TEST_F(PlaybackTest, CommandsDoNothingWhenTheFilmFailedToOpen) {
  auto w = NewWindow();
  w->Openfile(FixtureFile("bad.film"));
  ASSERT_TRUE(w->currentvm != nullptr);
  ASSERT_TRUE(w->Player().Movie() == nullptr);
  const double rate = w->Player().Rate();
  for (auto command : {&Main::PlayerPlay_Action, &Main::PlayerStop_Action, &Main::PlayerReversePlay_Action,
                       &Main::PlayerFastForward_Action, &Main::PlayerRewind_Action}) {
    EXPECT_FALSE((w.get()->*command)());
  }
  EXPECT_EQ(w->Player().Rate(), rate);
  EXPECT_FALSE(w->Player().IsPlaying());
  EXPECT_EQ(w->myrate, 0);
}

// --- the player's notifications ---

TEST_F(PlaybackTest, PlayAndStopNotificationsSetMyrate) {
  auto w = WindowShowingFilm();
  // The controller bar plays and stops the film without the window's keys; the window learns
  // of it only through the notifications.
  w->Player().Play();
  platform::ProcessEvents(10000, [&] { return w->myrate == 1; });
  EXPECT_EQ(w->myrate, 1);
  w->Player().Stop();
  platform::ProcessEvents(10000, [&] { return w->myrate == 0; });
  EXPECT_EQ(w->myrate, 0);

  w->Player().PlayerType = 7;
  w->Player_Open();
  EXPECT_EQ(w->Player().PlayerType, 1);
}

}  // namespace
