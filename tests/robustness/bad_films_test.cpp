// Damaged and unusual films, made at test time by make_bad_films.sh, each opened in a real
// window: the program answers with its message or plays the film, and its event loop never
// stalls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/ui/movieplayer.h"
#include "platform/ui/test_hooks.h"
#include "player/window_fixture.h"
#include "robustness_support.h"
#include "support/waits.h"

namespace {

using robustness::Clock;
using robustness::Figure;
using robustness::MsSince;
using robustness::TimerLatencyMs;

// How late the event loop may answer on a loaded machine before it counts as stalled. The
// engine gives up opening a film after 10 s, so a stall longer than that is a hang.
constexpr double kStalledMs = 20000;
// How long a film that plays at a rate may show the same picture: far longer than any frame of
// these films takes to decode on a loaded machine, so only a film that stopped moving while its
// rate stayed reaches it.
constexpr int kStillMs = 20000;
// How long a shuttle sequence may take to reach an end of these short films.
constexpr int kSequenceMs = 60000;

constexpr char kLeftArrow[] = "\x1c";

// Keys typed into the window from a place in the film: the shuttle's own decoding meets the
// damage in reverse, in steps back and at fast rates.
struct KeySequence {
  const char* name;
  // Keys that bring the film to where the sequence starts, played until the film stops: the
  // start, or the end reached by fast forward (a film without an index may not know its
  // duration to jump there).
  std::vector<std::string> from;
  std::vector<std::string> keys;
};

enum class Outcome {
  kRefused,     // the kind test says no and the window closes
  kCannotOpen,  // the could-not-open message; the window stays on its idle screen
  kPlays,       // no message; the film is shown and plays
};

struct FilmCase {
  const char* name;
  Outcome outcome;
  // For a film that plays: its display size (0 x 0 without a picture), or -1 where the damage
  // leaves it to the engine.
  int32_t width = -1, height = -1;
  // Whether playing shows new pictures; a film's only picture may be drawn while it opens,
  // before the player counts.
  bool moves = true;
};

class BadFilmsTest : public PlayerWindowTest {
 protected:
  static void SetUpTestSuite() {
    platform::MoviePlayer::DisableAudio(true);
    corpus_ = new testsupport::TempDir();
    const std::string command = "bash '" VIDARNO_TEST_FIXTURES "/../robustness/make_bad_films.sh' '" +
                                corpus_->path() + "' > /dev/null";
    made_ = std::system(command.c_str()) == 0;
  }

  static void TearDownTestSuite() {
    delete corpus_;
    corpus_ = nullptr;
  }

  void SetUp() override {
    PlayerWindowTest::SetUp();
    ASSERT_TRUE(made_) << "make_bad_films.sh failed";
  }

  static std::string Describe(Outcome o) {
    switch (o) {
      case Outcome::kRefused: return "refused";
      case Outcome::kCannotOpen: return "could not open";
      case Outcome::kPlays: return "plays";
    }
    return "?";
  }

  // Opens the film in a new window as the application does, checks the answer, plays it for a
  // second when it opened, closes the window and checks that the event loop answered throughout.
  static void Check(const FilmCase& c) {
    SCOPED_TRACE(c.name);
    testsupport::ResetDesktop();
    const std::string path = corpus_->path() + "/" + c.name;
    const std::string name = c.name;
    auto w = NewWindow();

    double open_ms = 0;
    const double open_latency = TimerLatencyMs([&] {
      const auto opening = Clock::now();
      w->Openfile(std::make_shared<platform::FolderItem>(path));
      open_ms = MsSince(opening);
    });
    EXPECT_GE(open_latency, 0) << "the event loop stalled while the film opened";
    EXPECT_LT(open_latency, kStalledMs);

    const auto calls = Calls();
    switch (c.outcome) {
      case Outcome::kRefused:
        EXPECT_EQ(calls, std::vector<std::string>{"MsgBox: This file " + name +
                                                  " does not seem to be a vidarno file"});
        EXPECT_TRUE(w->Closed());
        EXPECT_FALSE(w->Player().Movie()) << "no opening is attempted";
        break;
      case Outcome::kCannotOpen:
        EXPECT_EQ(calls.size(), 1u) << (calls.empty() ? "no message" : calls.back());
        EXPECT_EQ(
            calls.empty()
                ? 1
                : calls[0].rfind("MsgBox: Error LoadMovie: Movie \"" + name + "\" could not be opened.", 0),
            0u)
            << (calls.empty() ? "" : calls[0]);
        EXPECT_FALSE(w->Closed());
        EXPECT_FALSE(w->Player().Movie());
        EXPECT_FALSE(w->Player().Visible());
        EXPECT_TRUE(w->RoundRectangle1().Visible()) << "the idle screen stays";
        break;
      case Outcome::kPlays:
        EXPECT_TRUE(calls.empty()) << calls.front();
        EXPECT_TRUE(w->Player().Movie());
        EXPECT_TRUE(w->Player().Visible());
        if (c.width >= 0 && w->Player().Movie()) {
          EXPECT_EQ(w->Player().Movie()->BaseMovieWidth(), c.width)
              << "a header's claim does not size the film";
          EXPECT_EQ(w->Player().Movie()->BaseMovieHeight(), c.height);
        }
        break;
    }

    double play_latency = 0;
    uint64_t frames = 0;
    std::string size = "-";
    if (w->Player().Movie() && !w->Closed()) {
      platform::test_hooks::SimulateKey(*w, " ");
      EXPECT_NE(w->myrate, 0) << "space plays";
      play_latency = TimerLatencyMs([] { platform::ProcessEvents(1000); });
      EXPECT_GE(play_latency, 0) << "the event loop stalled while the film played";
      EXPECT_LT(play_latency, kStalledMs);
      if (c.width > 0 && c.moves) {
        EXPECT_TRUE(testsupport::WaitFor([&] { return w->Player().FramesShown() > 0; }))
            << "a film with a picture shows it";
      }
      frames = w->Player().FramesShown();
      EXPECT_EQ(Calls(), calls) << "playing raised no message";
      EXPECT_GE(w->Width(), w->MinWidth());
      EXPECT_LE(w->Width(), w->MaxWidth());
      EXPECT_GE(w->Height(), w->MinHeight());
      EXPECT_LE(w->Height(), w->MaxHeight());
      if (c.moves && w->Player().Movie()->BaseMovieWidth() > 0) Shuttle(*w, name);
      size = std::to_string(w->Player().Movie()->BaseMovieWidth()) + "x" +
             std::to_string(w->Player().Movie()->BaseMovieHeight()) + " in a window of " +
             std::to_string(w->Width()) + "x" + std::to_string(w->Height());
    }

    const auto closing = Clock::now();
    w->Close();
    std::weak_ptr<Main> gone = w;
    w.reset();
    platform::ProcessEvents(10000, [&] { return platform::Window::OpenWindows().empty() && gone.expired(); });
    const double close_ms = MsSince(closing);
    EXPECT_TRUE(platform::Window::OpenWindows().empty()) << "the window closes";
    EXPECT_TRUE(gone.expired()) << "and goes";

    Figure(name + ": " + Describe(c.outcome) + ", open " + std::to_string(static_cast<int>(open_ms)) +
           " ms, timer " + std::to_string(static_cast<int>(open_latency)) + " ms during the opening, " +
           std::to_string(static_cast<int>(play_latency)) + " ms while playing, " + std::to_string(frames) +
           " frames, film " + size + ", closed in " + std::to_string(static_cast<int>(close_ms)) + " ms");
  }

  // Runs each key sequence on the open film. After the keys, the film either moves (a picture
  // unlike the one before is painted) or reports rate 0, until it reaches an end and stops:
  // never a rate over a picture that stays.
  static void Shuttle(Main& w, const std::string& name) {
    platform::MoviePlayer& player = w.Player();
    std::string report;
    uint64_t pictures = 0;
    std::string last;
    player.PicturePainted = [&](const platform::MoviePlayer::PaintedPicture& pic) {
      std::string now;
      for (int32_t y = 0; y < pic.pixel_height; y += 4)
        now.append(reinterpret_cast<const char*>(pic.pixels) + size_t(y) * pic.stride,
                   size_t(pic.pixel_width) * 4);
      if (now != last) ++pictures;
      last = std::move(now);
    };
    const std::vector<std::string> start = {"A"};
    const std::vector<std::string> end = {"A", "L", "L", "L", "L", "L"};
    const KeySequence sequences[] = {
        {"L L L L L", start, {"L", "L", "L", "L", "L"}},
        {"J", end, {"J"}},
        {"left arrow", end, {kLeftArrow, kLeftArrow, kLeftArrow}},
        {"J J J J", end, {"J", "J", "J", "J"}},
    };
    for (const KeySequence& seq : sequences) {
      SCOPED_TRACE(seq.name);
      platform::test_hooks::SimulateKey(w, "K");
      for (const std::string& key : seq.from) platform::test_hooks::SimulateKey(w, key);
      platform::ProcessEvents(kSequenceMs, [&] { return player.Rate() == 0; });
      ASSERT_EQ(player.Rate(), 0) << "the film reached where the sequence starts";
      const uint64_t before = pictures;
      const double latency = TimerLatencyMs([&] {
        for (const std::string& key : seq.keys) platform::test_hooks::SimulateKey(w, key);
      });
      EXPECT_GE(latency, 0) << "the event loop stalled after the keys";
      const auto start = Clock::now();
      while (player.Rate() != 0 && MsSince(start) < kSequenceMs) {
        const uint64_t seen = pictures;
        const double rate = player.Rate();
        const auto still = Clock::now();
        platform::ProcessEvents(kStillMs, [&] { return pictures != seen || player.Rate() == 0; });
        if (pictures == seen && player.Rate() != 0) {
          ADD_FAILURE() << "rate " << rate << " while the same picture stayed for "
                        << static_cast<int>(MsSince(still)) << " ms";
          break;
        }
      }
      EXPECT_EQ(player.Rate(), 0) << "the film reaches an end and stops";
      EXPECT_GE(TimerLatencyMs({}), 0) << "the event loop answers";
      report += std::string(report.empty() ? "" : ", ") + seq.name + " " + std::to_string(pictures - before) +
                " pictures in " + std::to_string(static_cast<int>(MsSince(start))) + " ms";
    }
    Figure(name + ": " + report);
    platform::test_hooks::SimulateKey(w, "K");
    player.PicturePainted = nullptr;
  }

  static testsupport::TempDir* corpus_;
  static bool made_;
};

testsupport::TempDir* BadFilmsTest::corpus_ = nullptr;
bool BadFilmsTest::made_ = false;

// Bytes that are no film, or a film cut short or with a codec no decoder knows.
TEST_F(BadFilmsTest, DamagedBytes) {
  for (const FilmCase& c : {
           FilmCase{"empty.film", Outcome::kCannotOpen},
           FilmCase{"random.film", Outcome::kCannotOpen},
           FilmCase{"truncated-1k.film", Outcome::kCannotOpen},
           // The index survives these cuts; the film plays as far as its pictures go.
           FilmCase{"truncated-10pct.film", Outcome::kPlays},
           FilmCase{"truncated-50pct.film", Outcome::kPlays, 640, 360},
           FilmCase{"truncated-90pct.film", Outcome::kPlays, 640, 360},
           FilmCase{"mangled-codec.film", Outcome::kCannotOpen},
           // Noise over a stretch of the pictures' bytes, and a film with no index of its
           // keyframes: both are read from end to end by a scan.
           FilmCase{"corrupted-middle.film", Outcome::kPlays, 640, 360},
           FilmCase{"no-index.film", Outcome::kPlays, 640, 360},
       }) {
    Check(c);
  }
}

// Streams the player can hardly use: none with a picture, absurd sizes real or claimed, a
// single frame, and a duration of over a thousand hours.
TEST_F(BadFilmsTest, OddStreams) {
  for (const FilmCase& c : {
           FilmCase{"subtitles-only.film", Outcome::kCannotOpen},
           FilmCase{"sound-only.film", Outcome::kPlays, 0, 0},
           FilmCase{"tiny-2x2.film", Outcome::kPlays, 2, 2},
           FilmCase{"thin-4x2000.film", Outcome::kPlays, 4, 2000},
           // The decoder refuses pictures beyond its limits; a thinner claim sizes the film.
           FilmCase{"claims-16384x16384.film", Outcome::kCannotOpen},
           FilmCase{"claims-1x10000.film", Outcome::kPlays, 1, 10000},
           FilmCase{"one-frame.film", Outcome::kPlays, 640, 360, false},
           FilmCase{"huge-duration.film", Outcome::kPlays, 640, 360},
       }) {
    Check(c);
  }
}

// The kind test compares the suffix ignoring case and looks only at the name's end; what is no
// plain file is not opened, even when its name says film.
TEST_F(BadFilmsTest, NamesAndKinds) {
  for (const FilmCase& c : {
           FilmCase{"CAPITALS.FILM", Outcome::kPlays, 640, 360},
           FilmCase{"clip.film.mov", Outcome::kRefused},
           FilmCase{"folder.film", Outcome::kCannotOpen},
           FilmCase{"pipe.film", Outcome::kCannotOpen},
       }) {
    Check(c);
  }
}

}  // namespace
