// Reverse play, fast rates and steps back over the real engine, read from the pictures it
// presents: numbered-320x180.film carries each frame's number in a strip (30 fps, 20 s, a
// keyframe every 300 frames, at 0 and 10 s). And the shuttle decoder on its own.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "frame_strip.h"
#include "platform/core/folderitem.h"
#include "platform/core/movie.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/movieplayer.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/mpv_engine.h"
#include "platform/ui/shuttle_decoder.h"
#include "platform/ui/window.h"
#include "support/test_support.h"

namespace {

using platform::MoviePlayer;
using platform::ShuttleDecoder;
using testsupport::Fixture;

constexpr double kFps = 30;
const char* const kFilm = "numbered-320x180.film";

int Number(const QImage& img) {
  return bench::ReadFrameNumber(img.constBits(), size_t(img.bytesPerLine()), 0, 0, img.width(), img.height());
}

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  platform::ProcessEvents(ms, done);
  return done();
}

class FilmWindow : public platform::Window {
 public:
  MoviePlayer* player = nullptr;
  int stops = 0;
  void CreateControls() override {
    player = &NewControl<MoviePlayer>("Player");
    player->Left(0);
    player->Top(0);
    player->Width(320);
    player->Height(180);
    player->StopEvent = [this] { ++stops; };
  }
  void Layout() override {
    Width(320);
    Height(200);
    Visible(true);
  }
};

class ShuttlePictureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MoviePlayer::DisableAudio(true); }

  void SetUp() override {
    window = platform::Window::Create<FilmWindow>();
    auto r = platform::OpenMovie(platform::FolderItem(Fixture(kFilm)));
    ASSERT_TRUE(r.movie) << r.error;
    movie = r.movie;
    player().Movie(movie);
    player().PicturePainted = [this](const MoviePlayer::PaintedPicture& pic) {
      last_painted = bench::ReadFrameNumber(pic.pixels, pic.stride, 0, 0, pic.pixel_width, pic.pixel_height);
      shown.push_back(last_painted);
    };
    engine().Presented = [this](const QImage& img) { presented.push_back(Number(img)); };
    ASSERT_TRUE(WaitFor([&] { return engine().ShuttleReady(); }));
  }
  void TearDown() override {
    if (movie) engine().Presented = nullptr;
    if (!window) return;
    player().PicturePainted = nullptr;
    window->Close();
    platform::ProcessEvents(50);
  }

  // Puts the film on a frame and waits until it is painted.
  void GoTo(int frame) {
    player().Position(frame / kFps);
    ASSERT_TRUE(WaitFor([&] { return last_painted == frame; }))
        << "wanted " << frame << ", shows " << last_painted;
    platform::ProcessEvents(100);
    shown.clear();
    presented.clear();
  }
  // The number of the picture on screen now (painted again to be sure).
  int OnScreen() {
    player().impl().widget->repaint();
    return last_painted;
  }

  MoviePlayer& player() { return *window->player; }
  platform::MovieEngine& engine() { return *movie->Engine(); }
  std::shared_ptr<FilmWindow> window;
  std::shared_ptr<platform::Movie> movie;
  std::vector<int> shown;      // the numbers of the pictures painted, in order
  std::vector<int> presented;  // the numbers of the shuttle's pictures, in order
  int last_painted = -1;
};

// Reverse at normal and double speed shows every frame, one below the other, across a keyframe
// (frame 300) and back to the start, where it stops by itself.
TEST_F(ShuttlePictureTest, ReversePlayShowsEveryFrameInDecreasingOrder) {
  for (double rate : {-1.0, -2.0}) {
    SCOPED_TRACE(rate);
    GoTo(330);
    player().Rate(rate);
    ASSERT_TRUE(WaitFor([&] { return presented.size() >= 60; }));
    player().Rate(0);
    ASSERT_GE(presented.size(), 60u);
    // The frame just below the start (mpv's reported position may trail its picture by a frame).
    EXPECT_GE(presented.front(), 328);
    EXPECT_LE(presented.front(), 329);
    for (size_t i = 1; i < presented.size(); ++i) {
      ASSERT_EQ(presented[i], presented[i - 1] - 1) << "picture " << i;
    }
    // Stopped, mpv is brought to the shuttle's frame without another picture in between.
    const int last = presented.back();
    platform::ProcessEvents(400);
    ASSERT_FALSE(shown.empty());
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i], shown[i - 1]) << "painted " << i;
    EXPECT_EQ(shown.back(), last);
    EXPECT_EQ(OnScreen(), last);
    EXPECT_NEAR(player().Position(), last / kFps, 1e-3);
  }

  GoTo(20);
  const int stops = window->stops;
  player().Rate(-1);
  ASSERT_TRUE(WaitFor([&] { return window->stops == stops + 1; })) << testing::PrintToString(presented);
  ASSERT_FALSE(presented.empty());
  for (size_t i = 1; i < presented.size(); ++i) ASSERT_EQ(presented[i], presented[i - 1] - 1);
  EXPECT_EQ(presented.back(), 0);
  platform::ProcessEvents(300);
  EXPECT_NEAR(player().Position(), 0, 1e-3);
  EXPECT_EQ(OnScreen(), 0);
}

// Fast rates move the position at the rate and show pictures in the play direction only.
TEST_F(ShuttlePictureTest, FastRatesShowPicturesInThePlayDirectionOnly) {
  struct Case {
    double rate;
    int from;
  };
  const Case cases[] = {{-8, 360}, {-32, 590}, {8, 250}, {32, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    GoTo(c.from);
    const double start = player().Position();
    player().Rate(c.rate);
    platform::ProcessEvents(400);
    const double moved = player().Position() - start;
    player().Rate(0);
    // 0.4 s at the rate, allowing for a slow machine; never the other way.
    EXPECT_GT(moved * (c.rate > 0 ? 1 : -1), 0.4 * std::fabs(c.rate) * 0.5);
    ASSERT_FALSE(shown.empty());
    for (size_t i = 1; i < shown.size(); ++i) {
      if (c.rate < 0)
        EXPECT_LE(shown[i], shown[i - 1]) << "picture " << i;
      else
        EXPECT_GE(shown[i], shown[i - 1]) << "picture " << i;
    }
    // Stopped, the picture is the frame of the position the clock reached.
    platform::ProcessEvents(400);
    EXPECT_EQ(OnScreen(), int(std::lround(player().Position() * kFps)));
  }
}

// Stepping back right after playing, and again, gives the frames before, in order; a step
// forward then comes back.
TEST_F(ShuttlePictureTest, StepsBackAfterPlayingReturnThePreviousFrames) {
  GoTo(285);
  player().Play();
  ASSERT_TRUE(WaitFor([&] { return !shown.empty() && shown.back() >= 310; }));
  player().Stop();
  platform::ProcessEvents(300);
  const int stopped = OnScreen();
  ASSERT_GE(stopped, 310);
  EXPECT_NEAR(player().Position(), stopped / kFps, 1e-3);
  // Back over the keyframe at 300 into the stretch before it.
  for (int i = 1; i <= 20; ++i) {
    player().StepFrames(-1);
    EXPECT_NEAR(player().Position(), (stopped - i) / kFps, 1e-3);  // answered at once
    ASSERT_TRUE(WaitFor([&] { return OnScreen() == stopped - i; }))
        << "step " << i << ", shows " << OnScreen();
  }
  player().StepFrames(1);
  ASSERT_TRUE(WaitFor([&] { return OnScreen() == stopped - 19; }));
  // Playing goes on from the frame shown.
  shown.clear();
  player().Play();
  ASSERT_TRUE(WaitFor([&] { return shown.size() >= 5; }));
  player().Stop();
  // mpv draws the frame it was brought to, then the ones after it.
  EXPECT_GE(shown.front(), stopped - 19);
  EXPECT_LE(shown.front(), stopped - 17);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i], shown[i - 1]);
}

// A jump on a paused film prepares the frames before its target, also when the shuttle's
// picture was showing (after steps back), and also when it lands on a keyframe (the frame
// before is in the stretch before): the next step back is served at once.
TEST_F(ShuttlePictureTest, AJumpPreparesTheStepsBackFromThere) {
  for (int target : {450, 300}) {
    SCOPED_TRACE(target);
    GoTo(285);
    for (int i = 1; i <= 3; ++i) {
      player().StepFrames(-1);
      ASSERT_TRUE(WaitFor([&] { return OnScreen() == 285 - i; })) << "step " << i;
    }
    player().Position(target / kFps);
    ASSERT_TRUE(WaitFor([&] { return last_painted == target; })) << "shows " << last_painted;
    ASSERT_TRUE(WaitFor([&] { return engine().ShuttleHolds(target - 1); })) << "the frame before is prepared";
    presented.clear();
    player().StepFrames(-1);
    EXPECT_EQ(presented, std::vector<int>{target - 1}) << "shown from what was prepared, within the call";
    EXPECT_EQ(OnScreen(), target - 1);
  }
}

// At the end of the film mpv holds its last frame; steps back from there come from the shuttle,
// and playing goes on from the frame they reached.
TEST_F(ShuttlePictureTest, StepsBackFromTheEndThenPlay) {
  GoTo(585);
  const int stops = window->stops;
  player().Play();
  ASSERT_TRUE(WaitFor([&] { return window->stops == stops + 1; }));
  platform::ProcessEvents(300);
  const int end = OnScreen();
  ASSERT_GE(end, 598);
  for (int i = 1; i <= 3; ++i) {
    player().StepFrames(-1);
    ASSERT_TRUE(WaitFor([&] { return OnScreen() == end - i; })) << "step " << i << ", shows " << OnScreen();
  }
  shown.clear();
  player().Play();
  EXPECT_TRUE(player().IsPlaying());
  ASSERT_TRUE(WaitFor([&] { return !shown.empty() && shown.back() >= end; }))
      << testing::PrintToString(shown);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i], shown[i - 1]);
}

TEST_F(ShuttlePictureTest, ClosingTheWindowMidReverseFreesTheCache) {
  GoTo(590);
  player().Rate(-1);
  ASSERT_TRUE(WaitFor([&] { return presented.size() >= 5; }));
  EXPECT_GT(engine().ShuttleCacheBytes(), 0u);
  // The window goes once closed; the movie (held here) outlives it, its shuttle emptied.
  window->Close();
  window.reset();
  platform::ProcessEvents(50);
  EXPECT_EQ(engine().ShuttleCacheBytes(), 0u);
  EXPECT_FALSE(engine().Playing());
  platform::ProcessEvents(200);
  EXPECT_EQ(engine().ShuttleCacheBytes(), 0u);
}

// --- the decoder alone ---

class ShuttleDecoderTest : public ::testing::Test {
 protected:
  static inline const size_t kFrameBytes =
      platform::ShuttleFrame::CostOf(platform::PlaneLayout::For(320, 180));
  std::unique_ptr<ShuttleDecoder> Open(size_t cache_frames) {
    ShuttleDecoder::Options o;
    o.cache_bytes = cache_frames * kFrameBytes;
    o.threads = 2;
    auto d = std::make_unique<ShuttleDecoder>(Fixture(kFilm), o);
    d->SetSize(320, 180);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!d->Ready() && !d->Failed() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return d;
  }
};

TEST_F(ShuttleDecoderTest, IndexesKeyframesWithoutDecoding) {
  auto d = Open(8);
  ASSERT_TRUE(d->Ready());
  EXPECT_EQ(d->FrameCount(), 600);
  EXPECT_DOUBLE_EQ(d->Fps(), 30);
  EXPECT_EQ(d->KeyframeAtOrBefore(299), 0);
  EXPECT_EQ(d->KeyframeAtOrBefore(300), 300);
  EXPECT_EQ(d->KeyframeAtOrBefore(599), 300);
  EXPECT_EQ(d->KeyframeAfter(0), 300);
  EXPECT_EQ(d->KeyframeAfter(300), -1);
  EXPECT_EQ(d->FramesDecoded(), 0u);
}

// What this process has read so far, by every thread.
uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// An MP4 film lists its packets at open: the decoder indexes it from that list and reads the
// keyframes and the film's two ends only, and numbers the frames as a scan of every packet does
// (60 s at 25 frames a second, a keyframe every 10 s, B-frames).
TEST(ShuttleIndexTest, IndexesAnMp4FromItsListOfPacketsWithoutReadingTheFilm) {
  struct Case {
    const char* name;
    const char* make;  // from whole.mp4
    int64_t frames;
    bool listed = true;  // whether the film lists its packets at open as they are
    // The list names the packet after the first keyframe instead: the first packet read does not
    // match it, and the film is scanned whole, its keyframes taken as the codec's parser marks them.
    bool misnamed_first_key = false;
  };
  const Case cases[] = {
      {"edit list", "cp whole.mp4 film.mp4", 1500},
      {"no edit list", "ffmpeg -i whole.mp4 -c copy -use_editlist 0 film.mp4", 1500},
      // Cut mid-stretch: the frames from the keyframe before the cut lie before the film's start.
      {"pre-roll", "ffmpeg -ss 11.5 -i whole.mp4 -c copy film.mp4", 1250},
      // The first stretch listed at open, the others in fragments after it: scanned whole.
      {"fragments after the list", "ffmpeg -i whole.mp4 -c copy -movflags frag_keyframe film.mp4", 1500,
       false},
      {"list not as read", "cp whole.mp4 film.mp4", 1500, false, true},
  };
  testsupport::TempDir dir;
  const std::string make_whole = "cd '" + dir.path() +
                                 "' && ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i "
                                 "testsrc2=size=640x360:rate=25:duration=60 "
                                 "-c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p "
                                 "-x264-params keyint=250:min-keyint=250:scenecut=0:bframes=3 whole.mp4";
  ASSERT_EQ(std::system(make_whole.c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string make = "cd '" + dir.path() + "' && rm -f film.mp4 && " +
                             std::regex_replace(std::string(c.make), std::regex("^ffmpeg"),
                                                "ffmpeg -hide_banner -loglevel error -nostdin");
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string film = dir.path() + "/film.mp4";
    if (c.misnamed_first_key) {
      // The list of keyframes: "stss", version and flags, the count, then sample numbers from 1.
      std::fstream f(film, std::ios::in | std::ios::out | std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      const size_t at = bytes.find("stss");
      ASSERT_NE(at, std::string::npos);
      ASSERT_EQ(bytes.substr(at + 12, 4), std::string("\0\0\0\1", 4));
      f.seekp(std::streamoff(at + 15));
      f.put('\2');
    }
    const uint64_t before = BytesRead();
    ShuttleDecoder d(film);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!d.Ready() && !d.Failed() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(d.Ready());
    const uint64_t read = BytesRead() - before;
    if (c.listed)
      EXPECT_LT(read, std::filesystem::file_size(film) / 3);
    else
      EXPECT_GE(read, std::filesystem::file_size(film));
    EXPECT_EQ(d.FrameCount(), c.frames);
    std::vector<int64_t> keys, expected;
    for (int64_t k = d.KeyframeAtOrBefore(0); k >= 0; k = d.KeyframeAfter(k)) keys.push_back(k);
    for (int64_t k = 0; k < c.frames; k += 250) expected.push_back(k);
    EXPECT_EQ(keys, expected);
  }
}

TEST_F(ShuttleDecoderTest, RefusesWhatItCannotServe) {
  for (const char* name : {"bad.film", "audio-only.film", "rotated-640x360.film"}) {
    SCOPED_TRACE(name);
    ShuttleDecoder d(Fixture(name));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!d.Ready() && !d.Failed() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(d.Failed());
  }
}

// A stretch far larger than the cache comes in chunks, each decoded again from the keyframe:
// every frame arrives, newest first, with the cache never above its ceiling.
TEST_F(ShuttleDecoderTest, ReverseStretchLargerThanTheCacheComesInChunks) {
  const size_t cases[] = {6, 40};
  for (size_t frames : cases) {
    SCOPED_TRACE(frames);
    auto d = Open(frames);
    ASSERT_TRUE(d->Ready());
    // A clock slow enough to never run ahead: the test takes each frame as it comes.
    d->Reverse(290, 1e-3, ShuttleDecoder::Clock::now());
    for (int64_t want = 289; want >= 200; --want) {
      std::shared_ptr<const platform::ShuttleFrame> f;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!(f = d->Find(want)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(f) << "frame " << want;
      // The picture is the frame it says it is.
      std::vector<uint8_t> bgrx(platform::PlaneLayout::BgrxBytes(f->width, f->height) +
                                platform::PlaneLayout::kAlign);
      uint8_t* aligned =
          bgrx.data() + (platform::PlaneLayout::kAlign -
                         reinterpret_cast<uintptr_t>(bgrx.data()) % platform::PlaneLayout::kAlign);
      ASSERT_TRUE(ShuttleDecoder::ToBgrx(*f, aligned));
      const QImage img(aligned, f->width, f->height, qsizetype(platform::PlaneLayout::BgrxStride(f->width)),
                       QImage::Format_RGB32);
      ASSERT_EQ(Number(img), want);
      d->Shown(want);
    }
    EXPECT_LE(d->PeakCacheBytes(), frames * kFrameBytes);
    d->Idle();
    EXPECT_EQ(d->CacheBytes(), 0u);
  }
}

// A new plan or the decoder's end stops a decode at its next frame.
TEST_F(ShuttleDecoderTest, NewPlanAndShutdownCutADecodeShort) {
  auto d = Open(400);
  ASSERT_TRUE(d->Ready());
  d->Back(599, 290);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  d->Back(5, 4);
  std::shared_ptr<const platform::ShuttleFrame> f;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(f = d->Find(4)) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(f);
  EXPECT_FALSE(d->Find(598)) << "the first plan's frames are gone with it";
  d->Back(599, 290);
  d.reset();  // mid-decode: must return, and not crash
}

}  // namespace
