// The shuttle over the real engine on films whose containers and clocks differ from the plain
// MP4's: transport and program streams with B-frames, pictures that change size, films whose
// picture starts after their sound or before time 0, frame counts with gaps. Made at test time
// by make_shuttle_films.sh; every frame carries its number, read off the pictures shown.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "film_window.h"
#include "frame_strip.h"
#include "platform/core/folderitem.h"
#include "platform/core/movie.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/movieplayer.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/mpv_engine.h"
#include "platform/ui/window.h"
#include "support/test_support.h"
#include "support/waits.h"

namespace {

using platform::MoviePlayer;

constexpr double kFps = 25;
// A step's picture comes from the shuttle's decoder: long enough for a loaded machine, short
// enough that a lost step fails the test in reasonable time.
constexpr int kStepMs = 10000;

int Number(const QImage& img) { return testsupport::FrameNumber(img); }

using testsupport::FilmWindow;
using testsupport::WaitFor;

struct Film {
  const char* name;
  int play_to = 58;    // frames past the first one played before the steps back
  int slow_from = -1;  // from this frame on, 20 frames a second
};
void PrintTo(const Film& film, std::ostream* os) { *os << film.name; }

class ShuttleFilmsTest : public ::testing::TestWithParam<Film> {
 protected:
  static void SetUpTestSuite() { MoviePlayer::DisableAudio(true); }

  void SetUp() override {
    const std::string name = GetParam().name;
    const std::string command =
        "bash '" VIDARNO_TEST_FIXTURES "/../ui/make_shuttle_films.sh' '" + dir.path() + "' " + name;
    ASSERT_EQ(std::system(command.c_str()), 0) << "make_shuttle_films.sh " << name;
    window = platform::Window::Create<FilmWindow>();
    auto r = platform::OpenMovie(platform::FolderItem(dir.path() + "/" + name + ".film"));
    ASSERT_TRUE(r.movie) << r.error;
    movie = r.movie;
    player().PicturePainted = [this](const MoviePlayer::PaintedPicture& pic) {
      last_painted = bench::ReadFrameNumber(pic.pixels, pic.stride, 0, 0, pic.pixel_width, pic.pixel_height);
      shown.push_back(last_painted);
      mpv_painted = !engine().ShuttlePicture();
    };
    player().Movie(movie);
    engine().Presented = [this](const QImage& img) { presented.push_back(Number(img)); };
    ASSERT_TRUE(WaitFor([&] { return engine().ShuttleReady() && last_painted >= 0; }));
    WaitForMpvPicture();
  }
  void TearDown() override {
    if (movie) engine().Presented = nullptr;
    if (!window) return;
    player().PicturePainted = nullptr;
    window->Close();
    testsupport::RunPostedWork();
  }

  // Waits until the last paint was of mpv's picture and the shuttle's is not shown: after the
  // shuttle stopped, mpv has drawn the frame it was brought to.
  bool WaitForMpvPicture() {
    return WaitFor([&] { return mpv_painted && !engine().ShuttlePicture(); });
  }
  // The number of the picture on screen now (painted again to be sure).
  int OnScreen() {
    player().impl().widget->repaint();
    return last_painted;
  }
  void Clear() {
    shown.clear();
    presented.clear();
  }
  // The frame a position falls on, counted as the film's frames are numbered.
  int FrameAt(double seconds) const {
    const double t = seconds - start;
    const int slow = GetParam().slow_from;
    if (slow >= 0 && t > slow / kFps) return first + slow + int(std::lround((t - slow / kFps) * 20));
    return first + int(std::lround(t * kFps));
  }

  MoviePlayer& player() { return *window->player; }
  platform::MovieEngine& engine() { return *movie->Engine(); }
  testsupport::TempDir dir;
  std::shared_ptr<FilmWindow> window;
  std::shared_ptr<platform::Movie> movie;
  std::vector<int> shown;      // the numbers of the pictures painted, in order
  std::vector<int> presented;  // the numbers of the shuttle's pictures, in order
  int last_painted = -1;
  bool mpv_painted = false;  // the last paint drew mpv's picture, not the shuttle's
  int first = -1;            // the frame shown at open
  double start = 0;          // the position at open
};

// Played and stopped, steps back show the frames before one by one, across a keyframe, and the
// position follows them; reverse play goes on below, and stopping leaves its picture; a fast rate
// moves the picture forward and stops on the frame of its position; going to the start shows the
// frame shown at open, and steps back from there stay on it. After each, the shuttle's timer
// rests.
TEST_P(ShuttleFilmsTest, StepsReverseFastAndStartAgreeWithThePicture) {
  first = OnScreen();
  start = player().Position();
  EXPECT_LE(start, 0.5) << "the film opens at its start";

  player().Play();
  ASSERT_TRUE(WaitFor([&] { return !shown.empty() && shown.back() >= first + GetParam().play_to; }));
  player().Stop();
  // Paused, mpv may still draw a frame it had queued and report its position after it; nothing
  // shows when the last of that has come. The picture and the position agree, and still agree
  // after a short settle.
  const auto agree = [&] { return OnScreen() == FrameAt(player().Position()); };
  WaitFor(agree);
  platform::ProcessEvents(100);
  WaitFor(agree);
  const int stopped = OnScreen();
  EXPECT_EQ(FrameAt(player().Position()), stopped) << "stopped";

  for (int i = 1; i <= 12; ++i) {
    player().StepFrames(-1);
    ASSERT_TRUE(WaitFor([&] { return OnScreen() == stopped - i; }, kStepMs))
        << "step " << i << " from " << stopped << ", shows " << OnScreen();
    EXPECT_EQ(FrameAt(player().Position()), stopped - i) << "step " << i;
  }
  EXPECT_TRUE(WaitFor([&] { return !engine().ShuttleTimerRunning(); })) << "after the steps";

  const int from = stopped - 12;
  Clear();
  player().Rate(-1);
  ASSERT_TRUE(WaitFor([&] { return presented.size() >= 10; }, kStepMs))
      << "reverse from " << from << ": " << testing::PrintToString(presented);
  player().Rate(0);
  EXPECT_EQ(presented.front(), from - 1);
  for (size_t i = 1; i < presented.size(); ++i)
    ASSERT_EQ(presented[i], presented[i - 1] - 1) << "picture " << i;
  // Stopped, mpv is brought to the shuttle's last picture and replaces it once drawn.
  WaitForMpvPicture();
  EXPECT_EQ(OnScreen(), presented.back()) << "stopping leaves the picture";
  EXPECT_EQ(FrameAt(player().Position()), presented.back());
  EXPECT_TRUE(WaitFor([&] { return !engine().ShuttleTimerRunning(); })) << "after reverse play";

  Clear();
  player().Rate(8);
  ASSERT_TRUE(WaitFor([&] { return presented.size() >= 3; }, kStepMs))
      << "fast forward: " << testing::PrintToString(presented);
  player().Rate(0);
  for (size_t i = 1; i < presented.size(); ++i) EXPECT_GE(presented[i], presented[i - 1]) << "picture " << i;
  // Likewise mpv is brought to the frame the fast pictures reached.
  WaitForMpvPicture();
  EXPECT_EQ(OnScreen(), FrameAt(player().Position())) << "after fast forward";

  player().Position(0);
  ASSERT_TRUE(WaitFor([&] { return last_painted == first; }, kStepMs))
      << "at the start, shows " << last_painted;
  EXPECT_NEAR(player().Position(), start, 1e-3);
  player().StepFrames(-1);
  // A step back at the start may change nothing, and nothing shows that it is over: a short
  // settle gives a wrong picture the time to (wrongly) arrive.
  testsupport::RunPostedWork();
  platform::ProcessEvents(300);
  EXPECT_EQ(OnScreen(), first) << "a step back at the start";
}

// The steps back and the reverse play cross a keyframe (every 50 frames; every 12 in ps.film);
// in vfr.film they run in the part at 20 frames a second.
INSTANTIATE_TEST_SUITE_P(Films, ShuttleFilmsTest,
                         ::testing::Values(Film{"ts"}, Film{"m2ts"}, Film{"ps"}, Film{"resized"},
                                           Film{"late"}, Film{"noedit"}, Film{"frag"}, Film{"preroll"},
                                           Film{"gaps"}, Film{"vfr", 105, 75}),
                         [](const testing::TestParamInfo<Film>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
