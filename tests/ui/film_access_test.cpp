// What the decoders may read of a film, and what they do when its data stops coming: a pipe
// whose writer stalls never keeps a decoder (or the program's quit) waiting.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/shuttle_decoder.h"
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

}  // namespace
