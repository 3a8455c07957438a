// What the decoders may read of a film, and what they do when its data stops coming: a film is
// one file, so neither the engine nor the shuttle decoder opens another file named in it; and a
// pipe whose writer stalls never keeps a decoder (or the program's quit) waiting.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/folderitem.h"
#include "platform/core/movie.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/movieplayer.h"
#include "platform/ui/qt/mpv_engine.h"
#include "platform/ui/shuttle_decoder.h"
#include "platform/ui/window.h"
#include "support/test_support.h"

namespace {

using platform::ShuttleDecoder;
using testsupport::Fixture;
using Clock = std::chrono::steady_clock;

// Long enough for any loaded machine; a decoder that takes this long is stuck for good.
constexpr auto kStuck = std::chrono::seconds(20);

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A named pipe standing in for a film, or a file a film names, on storage that stops answering.
// Its writer (unless there is none) waits for a reader, writes its data and then holds the pipe
// open without writing more, so that a reader waits for ever; whether a reader ever opened it
// shows whether anything tried to read it. Release() closes the writer (readers see the end),
// or opens and closes one where there is none, which ends a reader waiting to open the pipe.
class StalledPipe {
 public:
  enum Writer { kNoWriter, kWriter };
  StalledPipe(const std::string& path, Writer writer, std::string data = "") : path_(path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    if (writer == kNoWriter) return;
    writer_ = std::thread([this, data = std::move(data)] {
      int fd = -1;
      while (!released_ && (fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (fd < 0) return;
      opened_ = true;
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      for (size_t at = 0; at < data.size() && !released_;) {
        const ssize_t n = write(fd, data.data() + at, data.size() - at);
        if (n <= 0) break;  // the reader went
        at += size_t(n);
      }
      written_ = true;
      while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      close(fd);
    });
  }
  ~StalledPipe() {
    Release();
    if (writer_.joinable()) writer_.join();
  }
  StalledPipe(const StalledPipe&) = delete;
  StalledPipe& operator=(const StalledPipe&) = delete;

  const std::string& path() const { return path_; }
  // A reader opened the pipe (seen by a writer only).
  bool Opened() const { return opened_; }
  // All the data went into the pipe.
  bool Written() const { return written_; }
  void Release() {
    released_ = true;
    if (writer_.joinable()) return;
    const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
  }

 private:
  std::string path_;
  std::thread writer_;
  std::atomic<bool> released_{false}, opened_{false}, written_{false};
};

// Releases the pipes after kStuck, so that code waiting on one fails its test instead of
// hanging it; Fired() tells whether it had to.
class Watchdog {
 public:
  explicit Watchdog(std::vector<StalledPipe*> pipes)
      : thread_([this, pipes = std::move(pipes)] {
          std::unique_lock lock(mu_);
          if (cv_.wait_for(lock, kStuck, [&] { return done_; })) return;
          fired_ = true;
          for (StalledPipe* p : pipes) p->Release();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  bool Fired() const { return fired_; }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

class PlayerWindow : public platform::Window {
 public:
  platform::MoviePlayer* player = nullptr;
  void CreateControls() override {
    player = &NewControl<platform::MoviePlayer>("Player");
    player->Width(320);
    player->Height(180);
  }
  void Layout() override {
    Width(320);
    Height(200);
    Visible(true);
  }
};

class FilmAccessTest : public ::testing::Test {
 protected:
  // A reader that goes while the writer still holds the pipe makes the writer's next write fail
  // with SIGPIPE, which must not end the test.
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }

  testsupport::TempDir dir_;
};

// A decoder on a pipe whose writer never came, or stalled after half a film, goes at once when
// its owner lets it go. Should it be stuck, the pipe is released after kStuck so that the test
// fails rather than hangs.
TEST_F(FilmAccessTest, DecoderOnAStalledPipeGoesPromptly) {
  const std::string film = ReadAll(Fixture("numbered-320x180.film"));
  ASSERT_GT(film.size(), 1000u);
  struct Case {
    const char* what;
    StalledPipe::Writer writer;
    std::string data;
  };
  const Case cases[] = {
      {"no writer", StalledPipe::kNoWriter, ""},
      {"the writer stalls after half the film", StalledPipe::kWriter, film.substr(0, film.size() / 2)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StalledPipe pipe(dir_.path() + "/stalled-" + std::to_string(n++) + ".film", c.writer, c.data);
    auto decoder = std::make_unique<ShuttleDecoder>(pipe.path());
    // The worker refuses the pipe, or reads what it is given and then waits (waiting to open a
    // pipe without a writer shows nowhere: it has a moment for that).
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (!decoder->Failed() && !pipe.Written() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(decoder->Failed()) << "a pipe is no film for the shuttle: its data is the engine's";

    const auto t0 = Clock::now();
    auto gone = std::async(std::launch::async, [&] { decoder.reset(); });
    const bool prompt = gone.wait_for(kStuck) == std::future_status::ready;
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!prompt) pipe.Release();
    gone.wait();
    EXPECT_TRUE(prompt) << "the decoder waited for the pipe";
    std::printf("[ %s: the decoder went in %.3f s ]\n", c.what, seconds);
  }
}

// The films here are one file each but name others: an HLS playlist (segments by absolute
// path), a concatenation list (a file beside it) and a plain m3u playlist. Each named file is a
// pipe, whose writer sees any reader come.
struct Referring {
  const char* what;
  const char* text;   // the film's content; %s stands for the named file's path
  const char* named;  // the named file, in the film's folder
  bool ts;            // the named file carries a transport stream (else the MP4 fixture)
};
const Referring kReferring[] = {
    {"HLS playlist",
     "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
     "#EXTINF:1.0,\n%s\n#EXT-X-ENDLIST\n",
     "segment.ts", true},
    {"concatenation list", "ffconcat version 1.0\nfile other.film\n", "other.film", false},
    {"m3u playlist", "#EXTM3U\n%s\n", "other.film", false},
};

class ReferringFilmTest : public FilmAccessTest {
 protected:
  void SetUp() override {
    // A one-second transport stream, from the plain fixture film.
    ts_path_ = dir_.path() + "/segment-source.ts";
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -i '" + Fixture("film-640x360.film") +
                            "' -t 1 -c copy -bsf:v h264_mp4toannexb -f mpegts '" + ts_path_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ts_ = ReadAll(ts_path_);
    mp4_ = ReadAll(Fixture("film-640x360.film"));
    ASSERT_FALSE(ts_.empty());
  }

  // Makes the film of a case in a folder of its own, with its named file as a stalled pipe.
  std::string MakeFilm(const Referring& c, const std::string& folder, std::unique_ptr<StalledPipe>* pipe) {
    const std::string dir = dir_.path() + "/" + folder;
    EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string named = dir + "/" + c.named;
    *pipe = std::make_unique<StalledPipe>(named, StalledPipe::kWriter, c.ts ? ts_ : mp4_);
    std::string text = c.text;
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, named);
    const std::string film = dir + "/film.film";
    std::ofstream(film, std::ios::binary) << text;
    return film;
  }

  std::string ts_path_, ts_, mp4_;
};

// Neither the engine nor the shuttle decoder reads a file the film names: the engine refuses
// the film with an error, the decoder declines it, and no reader ever opens the named file.
// The plain film beside them still plays, in both.
TEST_F(ReferringFilmTest, AFilmNamingOtherFilesOpensNoneOfThem) {
  platform::MoviePlayer::DisableAudio(true);
  int n = 0;
  for (const Referring& c : kReferring) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<StalledPipe> for_engine, for_decoder;
    const std::string engine_film = MakeFilm(c, "engine-" + std::to_string(n), &for_engine);
    const std::string decoder_film = MakeFilm(c, "decoder-" + std::to_string(n), &for_decoder);
    ++n;
    Watchdog watchdog({for_engine.get(), for_decoder.get()});
    {
      auto r = platform::OpenMovie(platform::FolderItem(engine_film));
      EXPECT_FALSE(r.movie) << "the engine opened the film";
      EXPECT_FALSE(r.movie ? r.error.size() : r.error.empty()) << "a refusal says why";
      EXPECT_FALSE(for_engine->Opened()) << "the engine read the named file";
    }
    {
      ShuttleDecoder decoder(decoder_film);
      const auto until = Clock::now() + kStuck;
      while (!decoder.Ready() && !decoder.Failed() && !for_decoder->Opened() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_TRUE(decoder.Failed());
      EXPECT_FALSE(for_decoder->Opened()) << "the decoder read the named file";
      for_decoder->Release();  // a decoder reading the pipe sees its end, and goes
    }
    for_engine->Release();
    EXPECT_FALSE(watchdog.Fired());
  }

  auto r = platform::OpenMovie(platform::FolderItem(Fixture("film-640x360.film")));
  ASSERT_TRUE(r.movie) << r.error;
  ShuttleDecoder decoder(Fixture("film-640x360.film"));
  const auto until = Clock::now() + kStuck;
  while (!decoder.Ready() && !decoder.Failed() && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(decoder.Ready());
}

// The film people met this with: an HLS playlist whose last segment stops coming. The window
// on it closes at once (the playlist is refused before anything waits on its segment).
TEST_F(ReferringFilmTest, WindowOnAPlaylistWithAStalledSegmentClosesPromptly) {
  platform::MoviePlayer::DisableAudio(true);
  std::ofstream(dir_.path() + "/first.ts", std::ios::binary) << ts_;
  StalledPipe last(dir_.path() + "/last.ts", StalledPipe::kWriter);
  const std::string film = dir_.path() + "/playlist.film";
  std::ofstream(film, std::ios::binary) << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
                                           "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n"
                                        << dir_.path() << "/first.ts\n#EXTINF:1.0,\n"
                                        << last.path() << "\n#EXT-X-ENDLIST\n";
  Watchdog watchdog({&last});
  auto window = platform::Window::Create<PlayerWindow>();
  std::weak_ptr<platform::MovieEngine> engine;
  {
    auto r = platform::OpenMovie(platform::FolderItem(film));
    if (r.movie) {
      window->player->Movie(r.movie);
      engine = r.movie->Engine();
      // Whatever reads the playlist on comes to the stalled segment.
      platform::ProcessEvents(int(kStuck / std::chrono::milliseconds(1)) / 2, [&] { return last.Opened(); });
    }
  }
  const auto t0 = Clock::now();
  window->Close();
  window.reset();
  platform::ProcessEvents(int(kStuck / std::chrono::milliseconds(1)), [&] { return engine.expired(); });
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_TRUE(engine.expired());
  EXPECT_FALSE(watchdog.Fired()) << "closing waited for the segment";
  EXPECT_FALSE(last.Opened());
  std::printf("[ the window closed in %.3f s ]\n", seconds);
}

}  // namespace
