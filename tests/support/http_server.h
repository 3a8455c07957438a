#pragma once

// Starts the loopback HTTP peer (tests/tools/http_server.py) for a test and stops it with the
// object. See the script's head for what each path does and for the routes file's form.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct HttpServerOptions {
  // 0 picks a free port. kTestPort is the port the test build's firm web host points at.
  int port = 0;
  // Folder served under /file/<name>, and the base of the routes' body_file names.
  std::string root;
  // A JSON file of scripted replies, read again on every request.
  std::string routes;
  // On a fixed port already taken, how long to wait for it to come free. Within one CTest run
  // the tests of the fixed test port never meet there (they share a resource lock, set in
  // tests/CMakeLists.txt); another run on the same machine may hold it meanwhile.
  int bind_wait_seconds = 90;
};

class TestHttpServer {
 public:
  static constexpr int kTestPort = VIDARNO_TEST_HTTP_PORT;

  // Returns once the server listens; throws std::runtime_error when it cannot start.
  explicit TestHttpServer(HttpServerOptions options = {});
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string HostPort() const;
  // "http://127.0.0.1:<port>" followed by `path`, which starts with "/".
  std::string Url(const std::string& path) const;
  // The request lines the server has seen so far, oldest first (its /log), fetched over a plain
  // socket so that it does not depend on the client under test.
  std::vector<std::string> Requests() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
