// Close and quit with a hostile poster in flight: how long a player window takes to close, and
// the program to end, while the window's poster thread decodes a progressive JPEG of
// 16000 x 1000 whose one scan comes 10 000 times (350 KB; without a scan limit, about twenty
// seconds of decoding).
//
// A child process serves the poster on loopback, opens idle windows that fetch it, and closes
// each once the download is through and the decode has begun: "close" is the time from Close to
// the window's destruction. Then it opens one more, and ends the way the program does: the
// runtime goes (closing every window), then the process exits. The parent measures "quit" from
// that moment to the child's exit, and checks that the child ended cleanly. Goal: both under
// 100 ms.
//
// Usage: poster_close_bench [windows] [scans]

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "platform/ui/eventloop.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"
#include "player/main_window.h"
#include "support/hostile_jpeg.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// Serves `body` to every request on a loopback port; counts the requests. The thread is left
// to the process's end and touches only what it owns.
struct Server {
  int port = 0;
  std::shared_ptr<std::atomic<int>> requests = std::make_shared<std::atomic<int>>(0);

  explicit Server(std::string body) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::perror("server");
      std::exit(2);
    }
    port = ntohs(addr.sin_port);
    auto reply = std::make_shared<std::string>(
        "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body);
    std::thread([fd, reply, count = requests] {
      for (;;) {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = ::read(c, buf, sizeof buf);
          if (n <= 0) break;
          request.append(buf, static_cast<std::size_t>(n));
        }
        ++*count;
        for (std::size_t sent = 0; sent < reply->size();) {
          const ssize_t n = ::write(c, reply->data() + sent, reply->size() - sent);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
        ::close(c);
      }
    }).detach();
  }
};

// An idle window fetching the poster, once its download is through.
std::shared_ptr<Main> WindowDecoding(const Server& server) {
  const int before = server.requests->load();
  auto w = platform::Window::Create<Main>();
  auto record = std::make_shared<VODMovie>();
  record->posterurl = "http://127.0.0.1:" + std::to_string(server.port) + "/poster.jpg";
  w->currentvm = record;
  platform::ProcessEvents(20000, [&] { return server.requests->load() > before; });
  platform::ProcessEvents(300);  // the download takes a few milliseconds on loopback
  if (!w->PosterThread().Running()) std::fprintf(stderr, "note: the poster run had already ended\n");
  return w;
}

int Child(int argc, char** argv, int windows, int scans, int report) {
  Server server(testsupport::HostileProgressiveJpeg(scans));
  {
    platform::Runtime runtime(argc, argv);
    double worst = 0;
    for (int i = 0; i < windows; ++i) {
      auto w = WindowDecoding(server);
      std::weak_ptr<Main> gone = w;
      const auto start = Clock::now();
      w->Close();
      w.reset();
      platform::ProcessEvents(60000, [&] { return gone.expired(); });
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      std::printf("close %d: %.1f ms\n", i + 1, ms);
      worst = std::max(worst, ms);
    }
    std::printf("worst close: %.1f ms over %d windows\n", worst, windows);
    std::fflush(stdout);

    auto last = WindowDecoding(server);
    last.reset();  // the framework holds the open window, as in the program
    const int64_t quitting = NowNs();
    [[maybe_unused]] ssize_t n = ::write(report, &quitting, sizeof quitting);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int windows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int scans = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::fflush(stdout);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return 2;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    char* child_argv[] = {argv[0], nullptr};
    int child_argc = 1;
    return Child(child_argc, child_argv, windows, scans, pipe_fds[1]);
  }
  ::close(pipe_fds[1]);
  int64_t quitting = 0;
  const bool reported = ::read(pipe_fds[0], &quitting, sizeof quitting) == sizeof quitting;
  int status = 0;
  ::waitpid(child, &status, 0);
  const int64_t ended = NowNs();
  if (!reported) {
    std::printf("the child ended before quitting (status %d)\n", status);
    return 1;
  }
  const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::printf("quit: %.1f ms from the runtime's end to the process's exit, %s\n", (ended - quitting) / 1e6,
              clean ? "exit status 0" : "ended abnormally");
  return clean ? 0 : 1;
}
