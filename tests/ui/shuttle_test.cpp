// Reverse play, fast rates and steps back over the real engine, read from the pictures it
// presents: numbered-320x180.film carries each frame's number in a strip (30 fps, 20 s, a
// keyframe every 300 frames, at 0 and 10 s). And the shuttle decoder on its own.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "film_window.h"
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
#include "support/waits.h"

namespace {

using platform::MoviePlayer;
using platform::ShuttleDecoder;
using testsupport::Fixture;

constexpr double kFps = 30;
const char* const kFilm = "numbered-320x180.film";

int Number(const QImage& img) { return testsupport::FrameNumber(img); }

using testsupport::FilmWindow;
using testsupport::WaitFor;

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
      mpv_painted = !engine().ShuttlePicture();
    };
    engine().Presented = [this](const QImage& img) { presented.push_back(Number(img)); };
    ASSERT_TRUE(WaitFor([&] { return engine().ShuttleReady(); }));
  }
  void TearDown() override {
    if (movie) engine().Presented = nullptr;
    if (!window) return;
    player().PicturePainted = nullptr;
    window->Close();
    testsupport::RunPostedWork();
  }

  // Puts the film on a frame and waits until it is painted.
  void GoTo(int frame) {
    player().Position(frame / kFps);
    ASSERT_TRUE(WaitFor([&] { return last_painted == frame; }))
        << "wanted " << frame << ", shows " << last_painted;
    // The shuttle's decoder may have shown the frame first; mpv's picture of it replaces the
    // shuttle's once mpv has drawn it. When the shuttle's came only after mpv's seek had ended,
    // it stays until mpv draws again: the same frame either way, so that wait is short and its
    // end no fault.
    platform::ProcessEvents(2000, [&] { return mpv_painted && !engine().ShuttlePicture(); });
    ASSERT_EQ(OnScreen(), frame);
    shown.clear();
    presented.clear();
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

  MoviePlayer& player() { return *window->player; }
  platform::MovieEngine& engine() { return *movie->Engine(); }
  std::shared_ptr<FilmWindow> window;
  std::shared_ptr<platform::Movie> movie;
  std::vector<int> shown;      // the numbers of the pictures painted, in order
  std::vector<int> presented;  // the numbers of the shuttle's pictures, in order
  int last_painted = -1;
  bool mpv_painted = false;  // the last paint drew mpv's picture, not the shuttle's
};

// Reverse at normal and double speed shows every frame, one below the other, across a keyframe
// (frame 300) and back to the start, where it stops by itself.
TEST_F(ShuttlePictureTest, ReversePlayShowsEveryFrameInDecreasingOrder) {
  for (double rate : {-1.0, -2.0}) {
    SCOPED_TRACE(rate);
    GoTo(330);
    mpv_painted = false;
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
    ASSERT_TRUE(WaitForMpvPicture());
    ASSERT_FALSE(shown.empty());
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i], shown[i - 1]) << "painted " << i;
    EXPECT_EQ(shown.back(), last);
    EXPECT_EQ(OnScreen(), last);
    EXPECT_NEAR(player().Position(), last / kFps, 1e-3);
  }

  GoTo(20);
  const int stops = window->stops;
  mpv_painted = false;
  player().Rate(-1);
  ASSERT_TRUE(WaitFor([&] { return window->stops == stops + 1; })) << testing::PrintToString(presented);
  ASSERT_FALSE(presented.empty());
  for (size_t i = 1; i < presented.size(); ++i) ASSERT_EQ(presented[i], presented[i - 1] - 1);
  EXPECT_EQ(presented.back(), 0);
  ASSERT_TRUE(WaitForMpvPicture());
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
    QElapsedTimer clock;
    clock.start();
    mpv_painted = false;
    player().Rate(c.rate);
    // At least 0.4 s at the rate, and pictures on the way (or the end of the film).
    EXPECT_TRUE(
        WaitFor([&] { return (clock.elapsed() >= 400 && presented.size() >= 2) || !player().IsPlaying(); }));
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
    // Stopped, the picture is the frame of the position the clock reached, once mpv has drawn it.
    ASSERT_TRUE(WaitForMpvPicture());
    EXPECT_EQ(OnScreen(), int(std::lround(player().Position() * kFps)));
  }
}

// Fast forward on a film whose keyframes are far apart (0 and 300) shows the film moving
// between them: the frames the decoder reaches in order, not the keyframes alone. Counted from
// the pictures presented before the keyframe at 300, which shows once the clock reaches it. The
// little film decodes faster than these rates; on a busy machine the pictures come late, but
// they come.
TEST_F(ShuttlePictureTest, FastForwardShowsFramesBetweenKeyframes) {
  struct Case {
    double rate;
    int at_least;  // at 32x the decoder turns to the keyframe when the clock is at 185
  };
  for (const Case& c : {Case{4, 4}, Case{8, 4}, Case{16, 4}, Case{32, 2}}) {
    SCOPED_TRACE(c.rate);
    GoTo(10);
    player().Rate(c.rate);
    ASSERT_TRUE(WaitFor([&] { return !presented.empty() && presented.back() >= 300; }))
        << testing::PrintToString(presented);
    player().Rate(0);
    int between = 0;
    for (size_t i = 0; i < presented.size(); ++i) {
      if (i > 0) {
        EXPECT_GT(presented[i], presented[i - 1]);
      }
      between += presented[i] > 10 && presented[i] < 300 ? 1 : 0;
    }
    EXPECT_GE(between, c.at_least) << testing::PrintToString(presented);
  }
}

// Stepping back right after playing, and again, gives the frames before, in order; a step
// forward then comes back.
TEST_F(ShuttlePictureTest, StepsBackAfterPlayingReturnThePreviousFrames) {
  GoTo(285);
  player().Play();
  ASSERT_TRUE(WaitFor([&] { return !shown.empty() && shown.back() >= 310; }));
  player().Stop();
  // Paused, mpv may still draw a frame it had queued and report its position after it; nothing
  // shows when the last of that has come. The picture and the position agree, and still agree
  // after a short settle.
  const auto agree = [&] { return OnScreen() == int(std::lround(player().Position() * kFps)); };
  ASSERT_TRUE(WaitFor(agree)) << OnScreen() << " at " << player().Position();
  platform::ProcessEvents(100);
  ASSERT_TRUE(WaitFor(agree)) << OnScreen() << " at " << player().Position();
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

// Steps forward given faster than they are shown, after steps back across a keyframe (the
// frames after the one shown are no longer kept), end on the frame they count to: painted
// and reported alike. Sent all at once, and paced as a person pressing a key repeatedly.
TEST_F(ShuttlePictureTest, ABurstOfStepsForwardEndsOnTheFrameCounted) {
  struct Case {
    int from, back, forward, pace_ms;
  };
  const Case cases[] = {{305, 10, 20, 0}, {305, 10, 20, 40}, {305, 10, 20, 15}, {310, 25, 40, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << ", paced " << c.pace_ms << " ms");
    GoTo(c.from);
    const int start = c.from - c.back;
    for (int i = 1; i <= c.back; ++i) {
      player().StepFrames(-1);
      ASSERT_TRUE(WaitFor([&] { return OnScreen() == c.from - i; })) << "step back " << i;
    }
    for (int i = 0; i < c.forward; ++i) {
      player().StepFrames(1);
      if (c.pace_ms > 0) platform::ProcessEvents(c.pace_ms);
    }
    const int want = start + c.forward;
    EXPECT_NEAR(player().Position(), want / kFps, 1e-3) << "answered at once";
    ASSERT_TRUE(WaitFor([&] { return OnScreen() == want; }, 10000))
        << "shows " << OnScreen() << ", position " << player().Position() * kFps;
    EXPECT_NEAR(player().Position(), want / kFps, 1e-3);
    // And it stays there once mpv has settled on it.
    WaitForMpvPicture();
    EXPECT_EQ(OnScreen(), want);
    EXPECT_NEAR(player().Position(), want / kFps, 1e-3);
  }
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
  // mpv's last frame is drawn, and the position is the one of the frame shown.
  ASSERT_TRUE(WaitFor([&] {
    return OnScreen() >= 598 && OnScreen() == int(std::lround(player().Position() * kFps));
  })) << OnScreen()
      << " at " << player().Position();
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
  std::weak_ptr<FilmWindow> gone = window;
  window->Close();
  window.reset();
  ASSERT_TRUE(WaitFor([&] { return gone.expired(); }));
  EXPECT_EQ(engine().ShuttleCacheBytes(), 0u);
  EXPECT_FALSE(engine().Playing());
  // Nothing shows that the decoder's thread has let go of a frame it was decoding: a short
  // settle gives such a frame the time to (wrongly) arrive.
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
    std::string command = c.make;
    if (command.rfind("ffmpeg", 0) == 0)
      command.replace(0, 6, "ffmpeg -hide_banner -loglevel error -nostdin");
    const std::string make = "cd '" + dir.path() + "' && rm -f film.mp4 && " + command;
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
  // The new plan comes once the first one's decode is under way.
  const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (d->FramesDecoded() == 0 && std::chrono::steady_clock::now() < started)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(d->FramesDecoded(), 0u);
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

// A plan ends either served or given up, and the owner can tell which: a plan that pictures too
// large for the cache cannot serve (the frame on show and the next do not fit) is reported
// failed at once, and the worker does not try it again; a plan the film serves is not.
TEST_F(ShuttleDecoderTest, APlanTheFilmCannotServeIsReportedFailed) {
  const struct {
    const char* name;
    size_t cache_frames;
    bool fails;
  } cases[] = {
      {"room for one frame", 1, true},
      {"room for eight frames", 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Open(c.cache_frames);
    ASSERT_TRUE(d->Ready());
    for (int plan = 0; plan < 3; ++plan) {
      SCOPED_TRACE(plan);
      // A clock fast enough to reach the start soon, as a served plan must.
      if (plan == 0) d->Reverse(20, 300, ShuttleDecoder::Clock::now());
      if (plan == 1) d->Back(40, 10);
      if (plan == 2) d->Forward(580, 300, ShuttleDecoder::Clock::now());
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!d->PlanEnded() && std::chrono::steady_clock::now() < until) {
        // The owner shows what comes, so that a served plan finds room.
        if (auto f = d->Lowest(0, 599)) d->Shown(plan == 2 ? d->Highest(0, 599)->index : f->index);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_TRUE(d->PlanEnded());
      EXPECT_EQ(d->PlanFailed(), c.fails);
      if (c.fails) {
        EXPECT_EQ(d->FramesDecoded(), 0u) << "nothing is decoded for a plan given up";
      }
    }
  }
}

}  // namespace
