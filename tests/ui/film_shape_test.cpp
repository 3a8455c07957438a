// Films whose picture is stored otherwise than it is shown, over the real engine: a display
// matrix that turns or mirrors the picture, and a stream whose container does not give the
// picture's size. The films are made here: 160×90, four quadrants of four colours, so that
// every turn and mirror shows as a different arrangement.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "platform/core/folderitem.h"
#include "platform/core/movie.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/movieplayer.h"
#include "platform/ui/qt/mpv_engine.h"
#include "platform/ui/window.h"
#include "support/test_support.h"
#include "support/waits.h"

namespace {

using platform::MoviePlayer;

using testsupport::WaitFor;

// The colour of a pixel in memory order B, G, R: 'R', 'G', 'B' or 'W' (white), '?' otherwise.
char ColourAt(const uint8_t* px) {
  const int b = px[0], g = px[1], r = px[2];
  auto on = [](int v) { return v > 160; };
  auto off = [](int v) { return v < 90; };
  if (on(r) && on(g) && on(b)) return 'W';
  if (on(r) && off(g) && off(b)) return 'R';
  if (off(r) && on(g) && off(b)) return 'G';
  if (off(r) && off(g) && on(b)) return 'B';
  return '?';
}

// The colours at the middles of the quadrants: top left, top right, bottom left, bottom right.
std::string Quadrants(const uint8_t* pixels, size_t stride, int w, int h) {
  std::string s;
  for (int qy : {h / 4, 3 * h / 4})
    for (int qx : {w / 4, 3 * w / 4}) s += ColourAt(pixels + size_t(qy) * stride + size_t(qx) * 4);
  return s;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Writes a display matrix (its 2×2 part, in units of 1; no translation) into the film's video
// track header, as a camera or an editor does.
bool SetDisplayMatrix(const std::string& path, int a, int b, int c, int d) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t at = bytes.find("tkhd");
  if (at == std::string::npos || bytes.find("tkhd", at + 4) != std::string::npos) return false;
  // After the version and flags: times, track id and duration (wider in version 1), reserved
  // bytes, layer, group, volume, reserved.
  const bool v1 = bytes[at + 4] == 1;
  size_t m = at + 4 + 4 + (v1 ? 32 : 20) + 16;
  const int32_t matrix[9] = {a * 0x10000, b * 0x10000, 0, c * 0x10000, d * 0x10000, 0, 0, 0, 0x40000000};
  for (int32_t v : matrix) {
    const auto u = uint32_t(v);
    for (int shift : {24, 16, 8, 0}) bytes[m++] = char((u >> shift) & 0xff);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return bool(out);
}

class ShapeWindow : public platform::Window {
 public:
  MoviePlayer* player = nullptr;
  void CreateControls() override {
    player = &NewControl<MoviePlayer>("Player");
    player->Left(0);
    player->Top(0);
    player->Width(320);
    player->Height(320);
  }
  void Layout() override {
    Width(320);
    Height(340);
    Visible(true);
  }
};

class FilmShapeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MoviePlayer::DisableAudio(true);
    dir = new testsupport::TempDir();
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  // 160×90, 2 s at 25 fps, a keyframe every second, in the given container and codec.
  static std::string MakeFilm(const std::string& name, const std::string& codec, const std::string& format) {
    const std::string path = dir->path() + "/" + name;
    const std::string quadrants =
        "color=c=black:s=160x90:r=25:d=2,"
        "drawbox=x=0:y=0:w=80:h=45:color=red:t=fill,drawbox=x=80:y=0:w=80:h=45:color=lime:t=fill,"
        "drawbox=x=0:y=45:w=80:h=45:color=blue:t=fill,drawbox=x=80:y=45:w=80:h=45:color=white:t=fill";
    const bool made = Shell("ffmpeg -hide_banner -loglevel error -y -f lavfi -i '" + quadrants + "' -c:v " +
                            codec + " -g 25 -pix_fmt yuv420p -f " + format + " '" + path + "'");
    EXPECT_TRUE(made) << name;
    return path;
  }

  void SetUp() override { window = platform::Window::Create<ShapeWindow>(); }
  void TearDown() override {
    if (movie) movie->Engine()->Presented = nullptr;
    player().PicturePainted = nullptr;
    window->Close();
    testsupport::RunPostedWork();
  }

  // Opens the film into the player and waits for its first picture.
  bool Load(const std::string& path) {
    auto r = platform::OpenMovie(platform::FolderItem(path));
    EXPECT_TRUE(r.movie) << r.error;
    if (!r.movie) return false;
    movie = r.movie;
    player().PicturePainted = [this](const MoviePlayer::PaintedPicture& pic) {
      painted = Quadrants(pic.pixels, pic.stride, pic.pixel_width, pic.pixel_height);
      painted_w = pic.pixel_width;
      painted_h = pic.pixel_height;
    };
    player().Movie(movie);
    // The film's own picture: the output may paint black once while its filters settle.
    return WaitFor([&] { return painted_w > 0 && painted.find('?') == std::string::npos; });
  }

  MoviePlayer& player() { return *window->player; }
  static inline testsupport::TempDir* dir = nullptr;
  std::shared_ptr<ShapeWindow> window;
  std::shared_ptr<platform::Movie> movie;
  std::string painted;
  int painted_w = 0, painted_h = 0;
};

struct MatrixCase {
  const char* name;
  int a, b, c, d;     // the display matrix: x' = a·x + c·y, y' = b·x + d·y
  const char* shown;  // the quadrants' colours as shown
  bool turned;        // shown 90×160
};

// The stored picture is red, green over blue, white. Whatever the matrix, mpv's picture shows
// what it says, and so do the shuttle's steps back where the shuttle serves the film.
TEST_F(FilmShapeTest, DisplayMatrixTurnsAndMirrorsThePicture) {
  const MatrixCase cases[] = {
      {"upright", 1, 0, 0, 1, "RGBW", false},
      {"mirrored", -1, 0, 0, 1, "GRWB", false},
      {"upside-down mirrored", 1, 0, 0, -1, "BWRG", false},
      {"half turn", -1, 0, 0, -1, "WBGR", false},
      {"quarter turn clockwise", 0, 1, -1, 0, "BRWG", true},
      {"quarter turn anticlockwise", 0, -1, 1, 0, "GWRB", true},
      {"transposed", 0, 1, 1, 0, "RBGW", true},
      {"transposed the other way", 0, -1, -1, 0, "WGBR", true},
  };
  const std::string plain = MakeFilm("plain.film", "libx264", "mp4");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir->path() + "/" + std::string(c.name) + ".film";
    ASSERT_TRUE(Shell("cp '" + plain + "' '" + path + "'"));
    if (c.a != 1 || c.d != 1) {
      ASSERT_TRUE(SetDisplayMatrix(path, c.a, c.b, c.c, c.d));
    }
    painted_w = 0;
    ASSERT_TRUE(Load(path));
    EXPECT_EQ(movie->BaseMovieWidth(), c.turned ? 90 : 160);
    EXPECT_EQ(movie->BaseMovieHeight(), c.turned ? 160 : 90);
    EXPECT_EQ(painted, c.shown) << "painted " << painted_w << "x" << painted_h;

    // A step back from a frame after the first keyframe: the shuttle's picture where it serves
    // the film (it leaves turned films to mpv), mpv's otherwise; the same either way.
    auto& engine = *movie->Engine();
    std::string presented;
    engine.Presented = [&](const QImage& img) {
      presented = Quadrants(img.constBits(), size_t(img.bytesPerLine()), img.width(), img.height());
    };
    if (!c.turned) {
      ASSERT_TRUE(WaitFor([&] { return engine.ShuttleReady(); })) << "the shuttle declined the film";
    }
    player().Position(1.2);
    ASSERT_TRUE(WaitFor([&] { return std::abs(player().Position() - 1.2) < 1e-3; }));
    painted.clear();
    player().StepFrames(-1);
    if (!c.turned) {
      ASSERT_TRUE(WaitFor([&] { return !presented.empty(); }));
      EXPECT_EQ(presented, c.shown) << "the shuttle's picture";
    }
    ASSERT_TRUE(WaitFor([&] { return !painted.empty(); }));
    EXPECT_EQ(painted, c.shown) << "after a step back";
    engine.Presented = nullptr;
    player().PicturePainted = nullptr;
    player().Movie(nullptr);
    movie.reset();
  }
}

// MPEG-4 Part 2 in MP4 gives no picture size until its first frame is decoded (mpv reads MP4
// without probing the streams); in AVI and Matroska the size is in the container. Each opens
// with its picture.
TEST_F(FilmShapeTest, PictureSizeFromTheDecoderWhereTheContainerHasNone) {
  for (const char* format : {"mp4", "avi", "matroska"}) {
    SCOPED_TRACE(format);
    const std::string path = MakeFilm(std::string("mpeg4-") + format + ".film", "mpeg4", format);
    painted_w = 0;
    ASSERT_TRUE(Load(path));
    EXPECT_EQ(movie->BaseMovieWidth(), 160);
    EXPECT_EQ(movie->BaseMovieHeight(), 90);
    EXPECT_EQ(painted, "RGBW");
    player().PicturePainted = nullptr;
    player().Movie(nullptr);
    movie.reset();
  }
}

}  // namespace
