/*
 * Runs the loopback HTTP peer as a child python3 process and talks to it over two channels: a pipe
 * on which the child's standard output announces its port, and a plain TCP socket for its /log.
 * The constructor builds the script's arguments from the options and spawns it in a process group
 * of its own, with stdout on the pipe's write end. It then closes that end in the parent, so that
 * the child's exit reads as end of file, and waits for the "PORT <n>" line. The destructor and a
 * failed start kill the whole group and reap the child, while Fd closes descriptors on every path,
 * the throws from Fail included.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>

// posix_spawnp takes the environment explicitly; passing this one lets the server inherit the
// test's environment.
extern char** environ;

namespace testsupport {

namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  // -1 stands for no descriptor; Reset closes only a non-negative one and then stores -1, so the
  // destructor never closes the same descriptor twice.
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Reads errno when it throws, so it must be called straight after the failing call, before
// anything else can change errno.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("test HTTP server: " + what + ": " + std::strerror(errno));
}

// Reads the server's first line, "PORT <n>"; a start-up that takes longer than this has failed.
int ReadPort(int fd, int wait_seconds) {
  // The deadline is fixed once, so retries after EINTR, timeouts or partial reads all share the
  // one budget.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  std::string line;
  while (line.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("test HTTP server: no port announced in time");
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Fail("poll");
    // A poll that ran out returns 0; the loop's top then finds the deadline passed and throws.
    if (ready == 0) continue;
    char buf[128];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read");
    // End of file means every write end is closed; the parent closed its own copy, so the child
    // has closed its output before announcing a port.
    if (n == 0) throw std::runtime_error("test HTTP server: exited before announcing its port");
    line.append(buf, static_cast<std::size_t>(n));
  }
  // Only the start of the text is checked, and stoi stops at the first non-digit: "PORT
  // 8080\nserving" gives 8080.
  if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("test HTTP server: unexpected output: " + line);
  return std::stoi(line.substr(5));
}

}  // namespace

TestHttpServer::TestHttpServer(HttpServerOptions options) {
  int fds[2];
  // O_CLOEXEC keeps both ends out of the child, except the copy that dup2 places on its stdout,
  // which does not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) Fail("pipe");
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);

  std::vector<std::string> args = {"python3", std::string(VIDARNO_TEST_TOOLS) + "/http_server.py", "--port",
                                   std::to_string(options.port)};
  if (!options.root.empty()) args.insert(args.end(), {"--root", options.root});
  if (!options.routes.empty()) args.insert(args.end(), {"--routes", options.routes});
  // --bind-wait is passed only for a fixed port; with 0 there is no taken port to wait for.
  if (options.port != 0) args.insert(args.end(), {"--bind-wait", std::to_string(options.bind_wait_seconds)});
  std::vector<char*> argv;
  // argv points into the strings of args, so args must outlive the spawn call.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The server gets a process group of its own, so the whole group can be ended at once.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // A group id of 0 makes the child's pid its group id, which is what lets kill(-pid_) reach the
  // child and whatever it starts.
  posix_spawnattr_setpgroup(&attr, 0);
  const int spawned = ::posix_spawnp(&pid_, "python3", &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp reports failure in its return value, not in errno, so the value is copied into
  // errno for Fail's message.
  if (spawned != 0) {
    errno = spawned;
    pid_ = -1;
    Fail("cannot start python3");
  }
  // Without closing the parent's copy of the write end, read would never see end of file if the
  // child died, and ReadPort could stop only at its deadline.
  write_end.Reset();

  // A fixed port may first wait up to bind_wait_seconds, so the limit grows by that: 120 seconds
  // with the default 90, 30 for a free port. The destructor does not run when a constructor
  // throws, so the catch itself kills the group and reaps the child before rethrowing.
  try {
    port_ = ReadPort(read_end.get(), options.port != 0 ? options.bind_wait_seconds + 30 : 30);
  } catch (...) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw;
  }
}

TestHttpServer::~TestHttpServer() {
  // With a pid_ of 0, kill(-pid_) would signal this test's own process group.
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  // waitpid is retried only when a signal interrupts it, so the child is reaped and no zombie is
  // left.
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string TestHttpServer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TestHttpServer::Url(const std::string& path) const { return "http://" + HostPort() + path; }

// HTTP/1.0 has the server close the connection after its reply, so reading until recv gives 0
// collects the whole reply without parsing Content-Length.
std::vector<std::string> TestHttpServer::Requests() const {
  Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("connect");
  const std::string request = "GET /log HTTP/1.0\r\n\r\n";
  // MSG_NOSIGNAL turns a closed peer into an error from send instead of a SIGPIPE that would end
  // the test process.
  if (::send(sock.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    Fail("send");
  }
  std::string reply;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(sock.get(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("recv");
    if (n == 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  // The headers end at the first blank line, and all that follows is the log.
  const auto body_at = reply.find("\r\n\r\n");
  if (body_at == std::string::npos) throw std::runtime_error("test HTTP server: bad /log reply");
  std::vector<std::string> lines;
  std::istringstream body(reply.substr(body_at + 4));
  // getline drops each newline and adds no empty last entry: "GET /a\nGET /b\n" gives two lines.
  for (std::string line; std::getline(body, line);) lines.push_back(line);
  return lines;
}

}  // namespace testsupport
