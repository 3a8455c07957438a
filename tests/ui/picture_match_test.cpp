// The shuttle's picture of a frame is mpv's picture of that frame: the same colours, the same
// scaling, the same size and place in the window. Each case opens a film made here, sizes the
// player as the window's sizing gives it, paints one frame by mpv, then the same frame by the
// shuttle (a step forward, then a step back), and compares what lies in the window's buffer.
#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QPaintDevice>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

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

using testsupport::WaitFor;

struct Film {
  const char* name;
  // ffmpeg's arguments after its input (a 2 s test pattern of the given size at 25 fps).
  const char* size;
  const char* encode;
};

// Short films of the kinds the colour and size rules tell apart.
const Film kFilms[] = {
    {"untagged-720p.mkv", "1280x720", "-pix_fmt yuv420p -c:v libx264 -preset ultrafast"},
    {"untagged-1080p.mkv", "1920x1080", "-pix_fmt yuv420p -c:v libx264 -preset ultrafast"},
    // Tags that differ from the guess the size would give.
    {"bt709-sd.mkv", "640x360",
     "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 "
     "-color_trc bt709 -c:v libx264 -preset ultrafast"},
    {"bt601-hd.mkv", "1280x720",
     "-vf scale=out_color_matrix=bt601 -pix_fmt yuv420p -colorspace smpte170m -color_primaries smpte170m "
     "-color_trc smpte170m -c:v libx264 -preset ultrafast"},
    {"full-range.mkv", "640x360",
     "-vf scale=out_range=full -pix_fmt yuv420p -color_range pc -c:v libx264 -preset ultrafast"},
    {"10-bit.mkv", "1280x720", "-pix_fmt yuv420p10le -c:v libx264 -preset ultrafast"},
    // 720x576 shown 768x576.
    {"anamorphic.mkv", "720x576", "-vf setsar=16/15 -pix_fmt yuv420p -c:v libx264 -preset ultrafast"},
    // An odd width, 4:2:0 all the same (H.264 takes even widths only).
    {"odd-width.mkv", "720x400", "-vf format=yuv444p,crop=719:400:0:0,format=yuv420p -c:v ffv1"},
};

const char* const kTurned = "rotated-640x360.film";

class MatchWindow : public platform::Window {
 public:
  MoviePlayer* player = nullptr;
  int width = 640, height = 400;
  void CreateControls() override { player = &NewControl<MoviePlayer>("Player"); }
  void Layout() override {
    Width(width);
    Height(height);
    Visible(true);
  }
};

struct Captured {
  QImage pixels;  // the player's area of the window's buffer
  QRect picture;  // where the paint put the picture, in the player
  bool shuttle = false;
};

class PictureMatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MoviePlayer::DisableAudio(true);
    dir_ = new testsupport::TempDir();
    made_ = true;
    for (const Film& f : kFilms) {
      std::string cmd =
          std::string("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=") + f.size +
          ":rate=25:duration=1 " + f.encode + " '" + dir_->path() + "/" + f.name + "'";
      made_ &= std::system(cmd.c_str()) == 0;
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void TearDown() override {
    if (window) {
      window->player->PicturePainted = nullptr;
      window->Close();
    }
    testsupport::RunPostedWork();
  }

  // Opens the film in a window of the given content size with the player at `control`.
  void Open(const std::string& name, QSize win, QRect control, int32_t controller) {
    ASSERT_TRUE(made_) << "ffmpeg could not make the films";
    window = platform::Window::Create<MatchWindow>();
    window->width = win.width();
    window->height = win.height();
    window->Layout();
    MoviePlayer& p = *window->player;
    p.Left(control.x());
    p.Top(control.y());
    p.Width(control.width());
    p.Height(control.height());
    p.Controller(controller);
    // The turned film is the fixture's (stored 640x360, shown 360x640).
    const std::string path = name == kTurned ? testsupport::Fixture(name) : dir_->path() + "/" + name;
    auto r = platform::OpenMovie(platform::FolderItem(path));
    ASSERT_TRUE(r.movie) << r.error;
    movie = r.movie;
    p.Movie(movie);
    p.PicturePainted = [this](const MoviePlayer::PaintedPicture& pic) {
      ++paints;
      last_rect = QRect(pic.left, pic.top, pic.width, pic.height);
      last_shuttle = movie->Engine()->ShuttlePicture() != nullptr;
    };
    ASSERT_TRUE(WaitFor([&] { return paints > 0; }));
  }

  // What the window shows in the player's area after a paint of the whole player.
  Captured Capture() {
    QWidget* video = window->player->impl().widget;
    paints = 0;
    video->repaint();
    Captured c;
    EXPECT_GT(paints, 0);
    c.picture = last_rect;
    c.shuttle = last_shuttle;
    QBackingStore* store = video->backingStore();
    if (!store || store->paintDevice()->devType() != QInternal::Image) return c;
    const QImage& buffer = *static_cast<QImage*>(store->paintDevice());
    const QPoint at = video->mapTo(video->window(), QPoint(0, 0));
    c.pixels = buffer.copy(QRect(at, video->size())).convertToFormat(QImage::Format_RGB32);
    return c;
  }

  // Waits until mpv's picture of the position is painted and stays.
  void Settle() {
    int before;
    do {
      before = paints;
      platform::ProcessEvents(400);
    } while (paints != before);
  }

  std::shared_ptr<MatchWindow> window;
  std::shared_ptr<platform::Movie> movie;
  int paints = 0;
  QRect last_rect;
  bool last_shuttle = false;
  static inline testsupport::TempDir* dir_ = nullptr;
  static inline bool made_ = false;
};

double Psnr(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 0;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d[3] = {qRed(pa[x]) - qRed(pb[x]), qGreen(pa[x]) - qGreen(pb[x]),
                        qBlue(pa[x]) - qBlue(pb[x])};
      sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    }
  }
  const double mse = sum / (3.0 * a.width() * a.height());
  return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Case {
  const char* film;
  QSize window;
  QRect control;  // as the window's sizing places the player
  int32_t controller;
  QRect picture;  // the picture in the player: all of it, or centred within bars
};

// Full screen 1920x1080 keeps a 16-px band below the player for the controller bar; the
// player fits the rest at the film's shape. A 660-px window is as wide as its player.
const Case kCases[] = {
    {"untagged-720p.mkv", {640, 376}, {0, 0, 640, 360}, 2, {0, 0, 640, 360}},  // half size
    {"untagged-1080p.mkv", {960, 556}, {0, 0, 960, 540}, 2, {0, 0, 960, 540}},
    {"untagged-1080p.mkv", {1920, 1080}, {14, 0, 1891, 1064}, 2, {0, 0, 1891, 1064}},
    {"untagged-720p.mkv", {660, 387}, {0, 0, 660, 371}, 2, {0, 0, 659, 371}},
    {"bt709-sd.mkv", {640, 376}, {0, 0, 640, 360}, 2, {0, 0, 640, 360}},
    {"bt709-sd.mkv", {660, 387}, {0, 0, 660, 371}, 2, {0, 0, 659, 371}},
    {"bt601-hd.mkv", {640, 376}, {0, 0, 640, 360}, 2, {0, 0, 640, 360}},
    {"full-range.mkv", {660, 387}, {0, 0, 660, 371}, 2, {0, 0, 659, 371}},
    {"10-bit.mkv", {1920, 1080}, {14, 0, 1891, 1064}, 2, {0, 0, 1891, 1064}},
    {"anamorphic.mkv", {768, 592}, {0, 0, 768, 576}, 2, {0, 0, 768, 576}},
    {kTurned, {1920, 1080}, {661, 0, 598, 1064}, 2, {0, 0, 598, 1064}},
    {"odd-width.mkv", {719, 416}, {0, 0, 719, 400}, 2, {0, 0, 719, 400}},
    {"odd-width.mkv", {660, 387}, {0, 0, 660, 371}, 2, {0, 2, 660, 367}},
};

TEST_F(PictureMatchTest, ShuttlePictureIsMpvsPictureOfTheSameFrame) {
  constexpr double kFps = 25;
  constexpr int kFrame = 12;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.film << " in " << c.control.width() << "x" << c.control.height());
    Open(c.film, c.window, c.control, c.controller);
    if (HasFatalFailure()) return;
    MoviePlayer& p = *window->player;
    platform::MovieEngine& eng = *movie->Engine();
    // The shuttle opens the film on its own (a turned film it leaves to mpv).
    WaitFor([&] { return eng.ShuttleReady(); }, 3000);
    p.Position(kFrame / kFps);
    Settle();
    const Captured mpv = Capture();
    EXPECT_FALSE(mpv.shuttle);
    // A step forward (mpv), then back: the shuttle's picture of the same frame.
    p.StepFrames(1);
    Settle();
    const bool shuttle = eng.ShuttleReady();
    p.StepFrames(-1);
    if (shuttle) {
      ASSERT_TRUE(WaitFor([&] { return eng.ShuttlePicture() != nullptr; }));
    }
    Settle();
    const Captured back = Capture();
    EXPECT_EQ(back.shuttle, shuttle);
    EXPECT_NEAR(p.Position(), kFrame / kFps, 1e-3);
    const double psnr = Psnr(mpv.pixels, back.pixels);
    std::printf("%-20s %4dx%-4d mpv %dx%d+%d+%d shuttle%s %dx%d+%d+%d PSNR %.1f\n", c.film, c.control.width(),
                c.control.height(), mpv.picture.width(), mpv.picture.height(), mpv.picture.x(),
                mpv.picture.y(), back.shuttle ? "" : "(off)", back.picture.width(), back.picture.height(),
                back.picture.x(), back.picture.y(), psnr);
    EXPECT_EQ(mpv.picture, c.picture);
    EXPECT_EQ(back.picture, c.picture);
    EXPECT_GE(psnr, 40.0);
    window->player->PicturePainted = nullptr;
    window->Close();
    window.reset();
    movie.reset();
    testsupport::RunPostedWork();
  }
}

// mpv's picture rendered into memory that is not padded for libswscale (a window's buffer whose
// lines end where the picture does, at every width): nothing outside the picture's pixels is
// written, also after the last line.
TEST_F(PictureMatchTest, RenderingWritesOnlyThePicturesPixels) {
  Open("untagged-720p.mkv", {640, 376}, {0, 0, 640, 360}, 2);
  if (HasFatalFailure()) return;
  platform::MovieEngine& eng = *movie->Engine();
  constexpr uint8_t kGuard = 0xA5;
  for (int w = 600; w <= 680; ++w) {
    const int h = 40;
    // Lines aligned as mpv wants them for converting in place, with 64 guard bytes after each.
    const size_t stride = (size_t(w) * 4 + 64 + 31) / 32 * 32;
    const size_t bytes = stride * size_t(h) + 256;
    std::unique_ptr<uint8_t, decltype(&std::free)> mem(static_cast<uint8_t*>(std::aligned_alloc(64, bytes)),
                                                       &std::free);
    uint8_t* buf = mem.get();
    std::memset(buf, kGuard, bytes);
    ASSERT_TRUE(eng.RenderInto(buf, w, h, stride)) << w;
    for (int y = 0; y < h; ++y)
      for (size_t i = size_t(w) * 4; i < (y + 1 == h ? bytes - size_t(y) * stride : stride); ++i)
        ASSERT_EQ(buf[size_t(y) * stride + i], kGuard) << "width " << w << ", line " << y << ", byte " << i;
    EXPECT_NE(buf[size_t(h - 1) * stride + size_t(w - 1) * 4 + 1], kGuard) << "the last pixel is drawn";
  }
}

}  // namespace
