// The movie player over the real playback engine, offscreen, with the committed test films
// (tests/fixtures/make_fixtures.sh). The plain film is 640x360, 2 s at 25 fps with a keyframe
// every second.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBackingStore>
#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/folderitem.h"
#include "platform/core/movie.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/movieplayer.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/movie_video_widget.h"
#include "platform/ui/qt/mpv_engine.h"
#include "platform/ui/qt/window_widgets.h"
#include "platform/ui/static_text.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/window.h"
#include "support/test_support.h"
#include "support/waits.h"

namespace {

using platform::MoviePlayer;
using testsupport::Fixture;

constexpr double kFrame = 0.04;  // one frame of the 25 fps fixtures

using testsupport::RunPostedWork;
using testsupport::WaitFor;

platform::MovieOpenResult Open(const std::string& path) {
  return platform::OpenMovie(platform::FolderItem(path));
}

class PlayerWindow : public platform::Window {
 public:
  MoviePlayer* player = nullptr;
  int plays = 0, stops = 0, opens = 0;
  bool events_on_loop = true;

  void CreateControls() override {
    player = &NewControl<MoviePlayer>("Player");
    player->Left(0);
    player->Top(0);
    player->Width(640);
    player->Height(360);
    player->PlayEvent = [this] {
      ++plays;
      events_on_loop &= platform::OnEventLoop();
    };
    player->StopEvent = [this] {
      ++stops;
      events_on_loop &= platform::OnEventLoop();
    };
    player->OpenEvent = [this] { ++opens; };
  }
  void Layout() override {
    Width(640);
    Height(400);
    Visible(true);
  }
};

class MoviePlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MoviePlayer::DisableAudio(true); }

  void SetUp() override { window = platform::Window::Create<PlayerWindow>(); }
  void TearDown() override {
    window->Close();
    RunPostedWork();
  }

  // Opens a fixture into the window's player, paused on its first frame.
  std::shared_ptr<platform::Movie> Load(const std::string& fixture) {
    auto r = Open(Fixture(fixture));
    EXPECT_TRUE(r.movie) << r.error;
    if (r.movie) player().Movie(r.movie);
    return r.movie;
  }
  // Puts the film at a position and waits until mpv has settled there.
  void SeekAndSettle(double seconds) {
    const uint64_t frames = player().FramesShown();
    player().Position(seconds);
    WaitUntilSettled(frames);
  }
  // Settled after a jump: a frame was drawn since `frames` were shown, and mpv's picture, not
  // the shuttle decoder's, is the one shown (the shuttle's stays until mpv has drawn the frame
  // it went to).
  void WaitUntilSettled(uint64_t frames) {
    EXPECT_TRUE(WaitFor([&] { return player().FramesShown() > frames && !engine().ShuttlePicture(); }))
        << "frames shown " << player().FramesShown() << ", the shuttle's picture shown "
        << (engine().ShuttlePicture() != nullptr);
  }
  // Settled after steps: a frame was drawn since `frames` were shown. A step back served by the
  // shuttle keeps the shuttle's picture, which holds the position; after any other step mpv's
  // replaces it once mpv has drawn its frame. Nothing tells the two apart but that replacement,
  // so its wait is short and its end no fault.
  void WaitUntilStepsSettled(uint64_t frames) {
    EXPECT_TRUE(WaitFor([&] { return player().FramesShown() > frames; }));
    platform::ProcessEvents(1000, [&] { return !engine().ShuttlePicture(); });
  }

  MoviePlayer& player() { return *window->player; }
  platform::MovieEngine& engine() { return *player().Movie()->Engine(); }
  std::shared_ptr<PlayerWindow> window;
};

// --- opening ---

struct OpenCase {
  const char* fixture;
  int32_t width, height;  // display size
};

TEST_F(MoviePlayerTest, OpensFilmsWithTheirDisplaySizeAndDuration) {
  const OpenCase cases[] = {
      {"film-640x360.film", 640, 360},    {"anamorphic-720x576.film", 1024, 576},  // sample aspect 64:45
      {"rotated-640x360.film", 360, 640},                                          // turned by 90 degrees
      {"with-audio.film", 640, 360},      {"audio-only.film", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    auto r = Open(Fixture(c.fixture));
    ASSERT_TRUE(r.movie) << r.error;
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(r.movie->BaseMovieWidth(), c.width);
    EXPECT_EQ(r.movie->BaseMovieHeight(), c.height);
    EXPECT_NEAR(r.movie->Duration(), 2.0, 0.1);
  }
}

TEST_F(MoviePlayerTest, RefusesWhatIsNotAMovieWithAReason) {
  testsupport::TempDir dir;
  const std::string cases[] = {
      Fixture("bad.film"),           // text named like a film
      dir.File("empty.film"),        // no bytes at all
      dir.path() + "/missing.film",  // no such file
      dir.path(),                    // a folder
  };
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    auto r = Open(path);
    EXPECT_FALSE(r.movie);
    EXPECT_FALSE(r.error.empty());
  }
  EXPECT_NE(Open(dir.path() + "/missing.film").error.find("not exist"), std::string::npos);
}

// mpv answers a request it refused never: the open must fail at once, not after its time-out,
// and leave mpv's hook on the file continued.
TEST_F(MoviePlayerTest, ARequestRefusedWhileOpeningFailsTheOpenAtOnce) {
  for (const char* name : {"track-list", "vf", "duration", "metadata"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto engine = platform::MovieEngine::Create(&error);
    ASSERT_TRUE(engine) << error;
    platform::MovieEngine::RefuseNextRequest(name);
    const auto r = engine->Open(Fixture("film-640x360.film"), 6000);
    platform::MovieEngine::RefuseNextRequest("");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.abandoned);
    EXPECT_NE(r.error.find("refused"), std::string::npos) << r.error;
  }
  // The refusal was one request's only.
  auto r = Open(Fixture("film-640x360.film"));
  EXPECT_TRUE(r.movie) << r.error;
}

// Quitting ends every running event loop, the open's too. The open is then given up, which is
// no time-out, and the program's loop still ends. QCoreApplication::quit closes the windows
// first, this one with the player included.
TEST_F(MoviePlayerTest, QuittingWhileAFilmOpensAbandonsTheOpen) {
  const std::pair<const char*, void (*)()> quits[] = {
      {"exit", [] { QCoreApplication::exit(0); }},
      {"quit", [] { QCoreApplication::quit(); }},
  };
  for (const auto& [name, quit] : quits) {
    SCOPED_TRACE(name);
    std::string error;
    auto engine = platform::MovieEngine::Create(&error);
    ASSERT_TRUE(engine) << error;
    platform::MovieEngine::OpenResult r;
    bool returned = false;
    QTimer::singleShot(0, QCoreApplication::instance(), [&, quit = quit] {
      // Posted, as the program's Quit does; the open's loop runs it first.
      QMetaObject::invokeMethod(QCoreApplication::instance(), quit, Qt::QueuedConnection);
      r = engine->Open(Fixture("film-640x360.film"));
      returned = true;
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    ASSERT_TRUE(returned);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.abandoned);
    EXPECT_EQ(r.error.find("within"), std::string::npos) << r.error;
  }
}

TEST_F(MoviePlayerTest, OpensByContentNotByName) {
  testsupport::TempDir dir;
  const auto film = std::filesystem::path(dir.path()) / "holiday.txt";
  std::filesystem::copy_file(Fixture("film-640x360.film"), film);
  const auto text = std::filesystem::path(dir.path()) / "clip.mp4";
  std::filesystem::copy_file(Fixture("bad.film"), text);

  auto good = Open(film.string());
  ASSERT_TRUE(good.movie) << good.error;
  EXPECT_EQ(good.movie->BaseMovieWidth(), 640);
  EXPECT_FALSE(Open(text.string()).movie);
}

TEST_F(MoviePlayerTest, ReadsMetadataTagsWithLowerCaseKeys) {
  auto r = Open(Fixture("tagged.film"));
  ASSERT_TRUE(r.movie) << r.error;
  const std::map<std::string, std::string> expected = {
      {"title", "Tagged Test Film"},
      {"copyright", "(c) 2024 Example Films"},
      {"producerlabel", "Example Label"},
      {"producerurl", "https://www.example.com/label"},
      {"posterurl", "https://www.example.com/poster.jpg"},
  };
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(r.tags[key], value) << key;
    ASSERT_EQ(r.movie->Tags().count(key), 1u) << key;
    EXPECT_EQ(r.movie->Tags().at(key), value);
  }
}

// --- picture ---

TEST_F(MoviePlayerTest, PlayingRendersTheFilmIntoTheControl) {
  Load("film-640x360.film");
  player().Play();
  ASSERT_TRUE(WaitFor([&] { return player().FramesShown() >= 5 && player().Position() > 0.3; }));

  // testsrc2 is colourful everywhere: a grabbed picture must not be black.
  QWidget* video = player().impl().widget;
  ASSERT_NE(video, nullptr);
  const QImage shot = video->grab().toImage();
  int lit = 0;
  for (int y = 0; y < shot.height(); y += 8)
    for (int x = 0; x < shot.width(); x += 8)
      if (qGray(shot.pixel(x, y)) > 40) ++lit;
  EXPECT_GT(lit, (shot.width() / 8) * (shot.height() / 8) / 2);
}

TEST_F(MoviePlayerTest, TurnedAndAnamorphicFilmsRenderAtTheirDisplayShape) {
  const OpenCase cases[] = {
      {"rotated-640x360.film", 360, 640},
      {"anamorphic-720x576.film", 1024, 576},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    auto movie = Load(c.fixture);
    ASSERT_TRUE(movie);
    MoviePlayer::PaintedPicture last;
    player().PicturePainted = [&](const MoviePlayer::PaintedPicture& pic) { last = pic; };
    player().Play();
    // A turned film once aborted inside mpv's software renderer: frames must keep coming.
    ASSERT_TRUE(WaitFor([&] { return player().FramesShown() >= 3 && last.height > 0; }));
    EXPECT_NEAR(double(last.width) / last.height, double(c.width) / c.height, 0.02);
    EXPECT_NEAR(double(last.pixel_width) / last.pixel_height, double(c.width) / c.height, 0.02);
    player().Stop();
    player().PicturePainted = nullptr;
  }
}

// The picture is rendered straight into the window's buffer, at the control's place in the
// window, fitted at the film's shape; only the bars around it are black, and the pixels around
// the control stay as the window painted them.
TEST_F(MoviePlayerTest, PictureGoesStraightIntoTheWindowAtTheControlsPlace) {
  struct Case {
    int left, top, width, height;
    QRect picture;  // in the control
  };
  const Case cases[] = {
      {40, 30, 320, 240, QRect(0, 30, 320, 180)},  // bars above and below
      {13, 7, 400, 180, QRect(40, 0, 320, 180)},   // bars at the sides, an odd offset
      {0, 0, 640, 360, QRect(0, 0, 640, 360)},     // no bars
  };
  Load("film-640x360.film");
  QWidget* video = player().impl().widget;
  ASSERT_NE(video, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
    player().Left(c.left);
    player().Top(c.top);
    player().Width(c.width);
    player().Height(c.height);
    MoviePlayer::PaintedPicture last;
    int paints = 0;
    player().PicturePainted = [&](const MoviePlayer::PaintedPicture& pic) {
      last = pic;
      ++paints;
    };
    SeekAndSettle(0.4 + 0.2 * paints);
    // The window is on screen with a buffer the picture can go into (an X server shows it when
    // it is ready).
    ASSERT_TRUE(WaitFor([&] { return static_cast<platform::VideoWidget*>(video)->PaintsDirectly(); }));
    video->update();
    ASSERT_TRUE(WaitFor([&] { return paints > 0; }));
    EXPECT_TRUE(last.direct);
    // In device pixels, exactly the centred picture.
    const double dpr = video->devicePixelRatioF();
    EXPECT_EQ(QRect(last.left, last.top, last.width, last.height),
              QRectF(QPointF(c.picture.topLeft()) * dpr, QSizeF(c.picture.size()) * dpr).toRect());

    QBackingStore* store = video->backingStore();
    ASSERT_TRUE(store && store->paintDevice()->devType() == QInternal::Image);
    const QImage& buffer = *static_cast<QImage*>(store->paintDevice());
    const QPoint at = video->mapTo(video->window(), QPoint(0, 0)) * dpr;
    const int w = int(c.width * dpr), h = int(c.height * dpr);
    auto gray = [&](int x, int y) { return qGray(buffer.pixel(at.x() + x, at.y() + y)); };
    // The picture is the film (colourful), drawn in the window where the hook says.
    EXPECT_EQ(static_cast<const void*>(last.pixels),
              static_cast<const void*>(buffer.constScanLine(at.y() + last.top) + (at.x() + last.left) * 4));
    SCOPED_TRACE(testing::Message() << "buffer format " << int(buffer.format()));
    int lit = 0, samples = 0;
    for (int y = last.top + last.height / 5; y < last.top + last.height; y += 9)
      for (int x = last.left; x < last.left + last.width; x += 9, ++samples) lit += gray(x, y) > 40;
    EXPECT_GT(lit, samples / 2);
    // The bars are black.
    for (int y = 0; y < h; y += 3)
      for (int x = 0; x < w; x += 3) {
        if (QRect(last.left, last.top, last.width, last.height).contains(x, y)) continue;
        ASSERT_EQ(gray(x, y), 0) << x << "," << y;
      }
    // Around the control: the window's own background, untouched.
    const QRgb background = platform::ContentWidget(*window)->palette().color(QPalette::Window).rgb();
    if (at.x() > 0) {
      EXPECT_EQ(buffer.pixel(at.x() - 1, at.y() + h / 2) & 0xffffff, background & 0xffffff);
    }
    if (at.x() + w < buffer.width()) {
      EXPECT_EQ(buffer.pixel(at.x() + w, at.y() + h / 2) & 0xffffff, background & 0xffffff);
    }
    // A widget over part of the control goes away: the part it uncovers is painted alone, and
    // that paint too renders straight into the buffer.
    {
      QWidget cover(video->parentWidget());
      cover.setGeometry(QRect(video->geometry().topLeft() + QPoint(2, 2), QSize(24, 16)));
      cover.show();
      cover.repaint();  // painted over the picture before it goes
      paints = 0;
    }
    ASSERT_TRUE(WaitFor([&] { return paints > 0; }));
    EXPECT_TRUE(last.direct);
    EXPECT_EQ(static_cast<const void*>(last.pixels),
              static_cast<const void*>(buffer.constScanLine(at.y() + last.top) + (at.x() + last.left) * 4));
    player().PicturePainted = nullptr;
  }
}

// A film playing in a window that is not on screen gets no paints; it keeps playing through the
// engine's own image.
TEST_F(MoviePlayerTest, FilmInAHiddenWindowKeepsPlaying) {
  Load("film-640x360.film");
  window->Visible(false);
  ASSERT_TRUE(WaitFor([&] { return !player().impl().widget->isVisible(); }));
  player().Play();
  ASSERT_TRUE(WaitFor([&] { return player().FramesShown() >= 10 && player().Position() > 0.5; }, 5000));
  // As many frames shown as played: none waited for a paint.
  EXPECT_GE(player().FramesShown() + 3, uint64_t(player().Position() * 25));
}

// --- notifications ---

TEST_F(MoviePlayerTest, PlayAndStopNotifyOnTheEventLoopAndARateAloneNeither) {
  ASSERT_TRUE(WaitFor([&] { return window->opens == 1; }));
  Load("film-640x360.film");
  SeekAndSettle(1.0);
  player().Play();
  EXPECT_EQ(window->plays, 1);
  player().Rate(2);
  EXPECT_EQ(window->plays, 1);
  player().Play();  // started again, at the rate it moves at
  EXPECT_EQ(window->plays, 2);
  EXPECT_EQ(player().Rate(), 2);
  player().Stop();
  player().Stop();  // stopped already: nothing to tell
  EXPECT_EQ(window->stops, 1);

  // A rate starts and stops the film without a word.
  player().Rate(-1);
  EXPECT_TRUE(player().IsPlaying());
  player().Rate(0);
  EXPECT_FALSE(player().IsPlaying());
  ASSERT_TRUE(RunPostedWork());  // a notification the rate posted would have come by now
  EXPECT_EQ(window->plays, 2);
  EXPECT_EQ(window->stops, 1);
  EXPECT_TRUE(window->events_on_loop);
}

TEST_F(MoviePlayerTest, ControllerBarButtonPlaysAndStopsWithNotifications) {
  Load("film-640x360.film");
  auto* button = platform::ContentWidget(*window)->findChild<QAbstractButton*>("MoviePlayStopButton");
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_TRUE(player().IsPlaying());
  EXPECT_EQ(window->plays, 1);
  ASSERT_TRUE(WaitFor([&] { return player().Position() > 0.2; }));
  button->click();
  EXPECT_FALSE(player().IsPlaying());
  EXPECT_EQ(window->stops, 1);
}

TEST_F(MoviePlayerTest, EndOfFilmStopsOnItsLastFrameAndStaysOpen) {
  Load("film-640x360.film");
  player().Rate(4);
  ASSERT_TRUE(WaitFor([&] { return window->stops == 1; }));
  EXPECT_FALSE(player().IsPlaying());
  EXPECT_EQ(player().Rate(), 0);
  EXPECT_TRUE(player().Movie());
  EXPECT_TRUE(WaitFor([&] { return player().Position() >= 2.0 - 2 * kFrame; })) << player().Position();
  // Still usable: the film goes back and plays again.
  SeekAndSettle(0.48);
  EXPECT_NEAR(player().Position(), 0.48, 1e-3);
  player().Play();
  ASSERT_TRUE(WaitFor([&] { return player().Position() > 0.7; }));
}

// At the end mpv holds the last frame however it is asked to play forward: the player must say
// it stands still, and tell its listener so, while reverse play still moves off the end.
TEST_F(MoviePlayerTest, ForwardAtTheEndStaysStoppedAndSaysSo) {
  Load("film-640x360.film");
  SeekAndSettle(1.6);
  player().Play();
  ASSERT_TRUE(WaitFor([&] { return window->stops == 1; }));
  ASSERT_TRUE(WaitFor([&] { return player().Position() >= 2.0 - 2 * kFrame; })) << player().Position();
  const double end = player().Position();
  ASSERT_GE(end, 2.0 - 2 * kFrame);

  const std::pair<const char*, std::function<void()>> calls[] = {
      {"Rate(1)", [&] { player().Rate(1); }},
      {"Rate(8)", [&] { player().Rate(8); }},
      {"Play", [&] { player().Play(); }},
      {"Rate(0.5) then Play",
       [&] {
         player().Rate(0.5);
         player().Play();
       }},
  };
  int stops = window->stops;
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    call();
    EXPECT_EQ(player().Rate(), 0);
    EXPECT_FALSE(player().IsPlaying());
    EXPECT_EQ(window->stops, stops) << "told on the event loop, not from within the call";
    EXPECT_TRUE(WaitFor([&] { return window->stops > stops; }));
    ASSERT_TRUE(RunPostedWork());
    EXPECT_EQ(window->stops, ++stops) << "one Stop per call";
    EXPECT_EQ(player().Rate(), 0);
    EXPECT_NEAR(player().Position(), end, 1e-3);
  }
  EXPECT_EQ(window->plays, 1);

  player().Rate(-1);
  EXPECT_EQ(player().Rate(), -1);
  ASSERT_TRUE(WaitFor([&] { return player().Position() < end - 0.3; }));
  EXPECT_TRUE(player().IsPlaying());
  EXPECT_EQ(window->stops, stops);
  EXPECT_TRUE(window->events_on_loop);
}

// --- rate, position, steps ---

TEST_F(MoviePlayerTest, RateIsHeldToThirtyTwoEitherWay) {
  Load("film-640x360.film");
  SeekAndSettle(1.0);
  const std::pair<double, double> cases[] = {{2, 2}, {0.5, 0.5}, {100, 32}, {-100, -32}, {-4, -4}, {0, 0}};
  for (const auto& [set, read] : cases) {
    player().Rate(set);
    EXPECT_EQ(player().Rate(), read) << set;
    EXPECT_EQ(player().IsPlaying(), read != 0) << set;
  }
}

TEST_F(MoviePlayerTest, ReversePlayMovesThePositionBackwards) {
  Load("film-640x360.film");
  SeekAndSettle(1.8);
  player().Rate(-1);
  ASSERT_TRUE(WaitFor([&] { return player().Position() < 1.4; }));
  EXPECT_TRUE(player().IsPlaying());
  EXPECT_EQ(player().Rate(), -1);
  // Forward again from there.
  const double turned = player().Position();
  player().Rate(1);
  ASSERT_TRUE(WaitFor([&] { return player().Position() > turned + 0.2; }));
}

TEST_F(MoviePlayerTest, ReversePlayStopsAtTheStart) {
  Load("film-640x360.film");
  SeekAndSettle(0.4);
  player().Rate(-2);
  EXPECT_EQ(player().Rate(), -2);  // reaching the start is reported later, on the event loop
  ASSERT_TRUE(WaitFor([&] { return window->stops == 1; }));
  EXPECT_FALSE(player().IsPlaying());
  EXPECT_TRUE(WaitFor([&] { return std::fabs(player().Position()) < 1e-3; })) << player().Position();
}

TEST_F(MoviePlayerTest, PositionSeeksExactlyAndHoldsToTheFilm) {
  Load("film-640x360.film");
  const std::pair<double, double> cases[] = {{1.0, 1.0}, {1.52, 1.52}, {0.36, 0.36}, {-5, 0}};
  for (const auto& [set, expected] : cases) {
    const uint64_t frames = player().FramesShown();
    player().Position(set);
    EXPECT_NEAR(player().Position(), expected, 1e-3) << set;  // at once
    WaitUntilSettled(frames);
    EXPECT_NEAR(player().Position(), expected, 1e-3) << set;  // and after mpv settled
  }
  const uint64_t frames = player().FramesShown();
  player().Position(60);
  WaitUntilSettled(frames);
  EXPECT_GE(player().Position(), 2.0 - 2 * kFrame);
  EXPECT_LE(player().Position(), 2.0 + 1e-3);
}

TEST_F(MoviePlayerTest, StepFramesMovesByOneFrameEitherWay) {
  Load("film-640x360.film");
  SeekAndSettle(1.0);
  const std::pair<int, double> steps[] = {{1, 1.04}, {1, 1.08}, {-1, 1.04}, {-1, 1.0}, {-1, 0.96}};
  for (const auto& [n, expected] : steps) {
    player().StepFrames(n);
    EXPECT_TRUE(WaitFor([&, e = expected] { return std::fabs(player().Position() - e) < 0.005; }))
        << "step " << n << " to " << expected << ", at " << player().Position();
  }
}

// A user who jumps and then steps at once (a key, then an arrow key) must not lose the step to
// the jump still in progress.
TEST_F(MoviePlayerTest, StepFramesRightAfterPositionStepsFromTheNewPosition) {
  Load("film-640x360.film");
  SeekAndSettle(0.2);
  struct Case {
    double to;
    int n;
    double expected;
  };
  const Case cases[] = {{1.0, 1, 1.04}, {1.4, -1, 1.36}, {0.6, 2, 0.68}, {1.2, -2, 1.12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.to << " step " << c.n);
    const uint64_t frames = player().FramesShown();
    player().Position(c.to);
    player().StepFrames(c.n);
    EXPECT_NEAR(player().Position(), c.expected, 0.005);  // answered at once
    EXPECT_TRUE(WaitFor([&] { return std::fabs(player().Position() - c.expected) < 0.005; }));
    WaitUntilStepsSettled(frames);  // and it stays there once mpv has settled
    EXPECT_NEAR(player().Position(), c.expected, 0.005);
  }
}

// Steps given faster than mpv shows them count from where the earlier ones will land.
TEST_F(MoviePlayerTest, StepsInQuickSuccessionAddUp) {
  Load("film-640x360.film");
  SeekAndSettle(1.0);
  const std::pair<std::vector<int>, double> cases[] = {
      {{1, -1}, 1.0}, {{1, 1, -1}, 1.04}, {{-1, -1}, 0.92}, {{-1, 1}, 1.0}};
  for (const auto& [steps, expected] : cases) {
    SCOPED_TRACE(testing::Message() << steps.size() << " steps to " << expected);
    const uint64_t frames = player().FramesShown();
    for (int n : steps) player().StepFrames(n);
    EXPECT_TRUE(WaitFor([&, e = expected] { return std::fabs(player().Position() - e) < 0.005; }));
    WaitUntilStepsSettled(frames);
    EXPECT_NEAR(player().Position(), expected, 0.005);
    SeekAndSettle(1.0);
  }
}

TEST_F(MoviePlayerTest, StepFramesStopsAPlayingFilm) {
  Load("film-640x360.film");
  player().Play();
  player().StepFrames(1);
  EXPECT_FALSE(player().IsPlaying());
  EXPECT_EQ(window->stops, 1);
}

TEST_F(MoviePlayerTest, SettingTheSameMovieAgainKeepsPositionAndRate) {
  auto movie = Load("film-640x360.film");
  SeekAndSettle(1.2);
  player().Movie(movie);
  ASSERT_TRUE(RunPostedWork());
  EXPECT_NEAR(player().Position(), 1.2, 1e-3);

  player().Rate(0.5);
  player().Movie(player().Movie());
  EXPECT_EQ(player().Rate(), 0.5);
  EXPECT_TRUE(player().IsPlaying());
}

TEST_F(MoviePlayerTest, AudioOnlyFilmPlays) {
  Load("audio-only.film");
  player().Play();
  ASSERT_TRUE(WaitFor([&] { return player().Position() > 0.3; }));
  EXPECT_EQ(player().FramesShown(), 0u);
}

TEST_F(MoviePlayerTest, FilmWithSoundPlays) {
  Load("with-audio.film");
  player().Play();
  ASSERT_TRUE(WaitFor([&] { return player().Position() > 0.5 && player().FramesShown() > 3; }));
}

// --- controller bar ---

TEST_F(MoviePlayerTest, ControllerBarLiesInTheBandBelowTheControl) {
  auto* bar = platform::ContentWidget(*window)->findChild<QWidget*>("MovieControllerBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isHidden());  // no movie yet

  Load("film-640x360.film");
  player().Left(10);
  player().Top(20);
  player().Width(320);
  player().Height(180);
  ASSERT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->geometry(), QRect(10, 200, 320, 16));

  player().Controller(0);
  EXPECT_TRUE(bar->isHidden());
  player().Controller(2);
  player().Movie(player().Movie());
  EXPECT_FALSE(bar->isHidden());

  player().Visible(false);
  EXPECT_TRUE(bar->isHidden());
  player().Visible(true);
  EXPECT_FALSE(bar->isHidden());

  player().Movie(nullptr);
  EXPECT_TRUE(bar->isHidden());
}

// A label over the controller bar lets clicks through to the bar's button, unless its MouseDown
// handler keeps them (gives true); it hears every click on it either way.
TEST_F(MoviePlayerTest, LabelOverTheControllerBarLetsClicksThroughUnlessItKeepsThem) {
  Load("film-640x360.film");
  auto& label = window->NewControl<platform::StaticText>("Label");
  label.Left(5);
  label.Top(365);
  label.Width(365);
  label.Height(16);
  label.Text("0:00:00 100%");
  int heard = 0;
  bool keep = false;
  label.MouseDown = [&](int32_t x, int32_t y) {
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 370);
    ++heard;
    return keep;
  };
  // The button acts within the click, so the film cannot end on its own in between.
  platform::test_hooks::SimulateClick(*window, 10, 370);
  EXPECT_TRUE(player().IsPlaying());
  platform::test_hooks::SimulateClick(*window, 10, 370);
  EXPECT_FALSE(player().IsPlaying());
  keep = true;
  platform::test_hooks::SimulateClick(*window, 10, 370);
  EXPECT_FALSE(player().IsPlaying());
  EXPECT_EQ(heard, 3);
  EXPECT_EQ(window->plays, 1);
  EXPECT_EQ(window->stops, 1);
}

TEST_F(MoviePlayerTest, EmptyPlayerTakesEveryCallHarmlessly) {
  player().Play();
  player().Rate(2);
  player().Position(5);
  player().StepFrames(-1);
  player().Stop();
  EXPECT_EQ(player().Position(), 0);
  EXPECT_EQ(player().Rate(), 0);
  EXPECT_FALSE(player().IsPlaying());
  EXPECT_EQ(window->plays + window->stops, 0);
}

TEST_F(MoviePlayerTest, ClosingTheWindowWhilePlayingIsSafe) {
  auto movie = Load("film-640x360.film");
  player().Play();
  ASSERT_TRUE(WaitFor([&] { return player().FramesShown() > 2; }));
  const uint64_t frames = player().FramesShown();
  window->Close();
  // The film plays on, with no window to paint it.
  ASSERT_TRUE(WaitFor([&] { return player().FramesShown() >= frames + 3 || !player().IsPlaying(); }));
  // The movie outlives its window; its engine no longer draws anywhere.
  EXPECT_TRUE(movie->Engine());
}

}  // namespace
