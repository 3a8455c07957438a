/*
 * Tests HTTPSocket::Get against a local TestHttpServer whose paths each reply in a set way:
 * echoing the request, a given body or status, stalling, dripping bytes, closing, resetting or
 * never ending. Get returns whatever body arrived, keeps the status line's code in LastStatus and
 * the reason a wait ended early in LastError, so tests check all three. Covered are the exact
 * request sent, binary bodies, the ways a reply can end, refused connections, schemes other than
 * http and https, redirects, the body size cap, cancellation from another thread and several
 * sockets at once.
 */
#include "platform/core/httpsocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/http_server.h"
#include "support/test_support.h"

namespace {

using platform::HTTPSocket;
using testsupport::TestHttpServer;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A loopback socket that listens but is never accepted from: tells whether anything connected.
class Listener {
 public:
  // Binds to port 0 on loopback, so the system picks a free port, which getsockname then reads
  // back into a.
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int port() const { return port_; }
  // A pending connection makes a listening socket readable; poll with a zero time-out checks
  // without waiting, and since nothing accepts, any connect stays pending.
  bool SomeoneConnected() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The request as the server received it: the request line and the header lines in order.
struct SentRequest {
  std::string request_line;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Reads the echo body as raw request text: the first line is the request line, then header lines
// up to the blank line; each value loses the spaces after its colon, and every header line must
// end in CRLF.
SentRequest Parse(const std::string& echo) {
  SentRequest sent;
  std::istringstream in(echo);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  sent.request_line = line;
  while (std::getline(in, line)) {
    EXPECT_FALSE(line.empty() || line.back() != '\r') << "header line not ended by CRLF: " << line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    const auto colon = line.find(':');
    const auto value_at = line.find_first_not_of(' ', colon + 1);
    sent.headers.emplace_back(line.substr(0, colon),
                              value_at == std::string::npos ? "" : line.substr(value_at));
  }
  return sent;
}

class HTTPSocketTest : public ::testing::Test {
 protected:
  TestHttpServer server;
  HTTPSocket socket;
};

TEST_F(HTTPSocketTest, SendsAnHttp10GetWithExactlyTheThreeHeaders) {
  const std::string body = socket.Get(server.Url("/echo?a=1&b=two"), 10);
  const SentRequest sent = Parse(body);

  EXPECT_EQ(sent.request_line, "GET /echo?a=1&b=two HTTP/1.0");
  using Headers = std::vector<std::pair<std::string, std::string>>;
  Headers sorted = sent.headers;
  // Sorting means only the set of headers is checked, not their order; no header beyond these
  // three may appear.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (Headers{{"Accept", "*/*"}, {"Accept-Language", "en"}, {"Host", server.HostPort()}}))
      << body;
  EXPECT_EQ(socket.LastStatus(), 200);
  EXPECT_EQ(socket.LastError(), "");
}

TEST(HTTPSocketPort, AddressWithoutPortGoesToPort80) {
  std::unique_ptr<TestHttpServer> server;
  // Binding port 80 often needs privileges; when the server cannot start, the test is skipped
  // rather than failed.
  try {
    testsupport::HttpServerOptions options;
    options.port = 80;
    options.bind_wait_seconds = 0;
    server = std::make_unique<TestHttpServer>(options);
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "port 80 is not available here: " << e.what();
  }
  HTTPSocket socket;
  const SentRequest sent = Parse(socket.Get("http://127.0.0.1/echo", 10));
  EXPECT_EQ(sent.request_line, "GET /echo HTTP/1.0");
  const auto host =
      std::find_if(sent.headers.begin(), sent.headers.end(), [](const auto& h) { return h.first == "Host"; });
  ASSERT_NE(host, sent.headers.end());
  // With the default port the Host header carries the bare host, without ":80".
  EXPECT_EQ(host->second, "127.0.0.1");
}

// Tests that talk to the test build's firm web host share one fixed port: a server stopped by
// one must leave the port free for the next at once.
TEST(HTTPSocketPort, FixedTestPortIsFreeAgainOnceTheServerStops) {
  testsupport::HttpServerOptions options;
  // Two servers run in turn on kTestPort; the second would fail to start if the first left the
  // port taken.
  options.port = TestHttpServer::kTestPort;
  for (const char* body : {"first", "second"}) {
    TestHttpServer server(options);
    ASSERT_EQ(server.port(), TestHttpServer::kTestPort);
    HTTPSocket socket;
    EXPECT_EQ(socket.Get(server.Url(std::string("/ok?body=") + body), 10), body);
  }
}

TEST(HTTPSocketBody, BinaryBodyArrivesByteForByte) {
  testsupport::HttpServerOptions options;
  // The server then serves files under the fixtures folder at /file/.
  options.root = testsupport::Fixture("");
  TestHttpServer server(options);
  std::ifstream file(testsupport::Fixture("poster-301x151.jpg"), std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  // NUL bytes would cut the body short wherever it was handled as a C string.
  ASSERT_NE(expected.find('\0'), std::string::npos) << "the fixture should hold NUL bytes";

  HTTPSocket socket;
  const std::string body = socket.Get(server.Url("/file/poster-301x151.jpg"), 10);
  EXPECT_EQ(body.size(), expected.size());
  // Comparing with EXPECT_TRUE keeps a failure from printing the whole binary body.
  EXPECT_TRUE(body == expected);
}

// How a reply ends and what Get gives for it. The status code never matters; a wait that ends
// early gives what arrived and says why in LastError.
struct EndingCase {
  const char* name;
  const char* path;
  int seconds;
  const char* body;
  long status;
  bool error;
};

// Names each parameter in test output by its case name and path.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name << " (" << c.path << ")"; }

class HTTPSocketEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(HTTPSocketEnding, GivesTheBodyReceived) {
  const EndingCase& c = GetParam();
  TestHttpServer server;
  HTTPSocket socket;
  const auto start = Clock::now();
  const std::string body = socket.Get(server.Url(c.path), c.seconds);
  const double elapsed = SecondsSince(start);

  EXPECT_EQ(body, c.body);
  EXPECT_EQ(socket.LastStatus(), c.status);
  // Only whether LastError is non-empty is checked, not its text.
  EXPECT_EQ(!socket.LastError().empty(), c.error) << socket.LastError();
  // Every case ends by itself, long before a wait that ignored the time-out or the end of the
  // reply would; stalled replies must not end before their time-out.
  EXPECT_LT(elapsed, 30.0);
  // Stalled and silent replies must last at least their time-out, with 0.1 s slack for timer
  // rounding.
  if (std::string(c.path).rfind("/stall", 0) == 0 || std::string(c.path) == "/silent") {
    EXPECT_GE(elapsed, c.seconds - 0.1);
  }
}

// The last argument turns each case's name into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, HTTPSocketEnding,
    ::testing::Values(
        EndingCase{"Complete", "/ok?body=hello%20world", 10, "hello world", 200, false},
        EndingCase{"ErrorStatusBodyStillGiven", "/status/404?body=missing", 10, "missing", 404, false},
        EndingCase{"ServerErrorBodyStillGiven", "/status/500?body=oops", 10, "oops", 500, false},
        EndingCase{"EmptyBody", "/ok?body=", 10, "", 200, false},
        EndingCase{"ClosedWithoutReply", "/close", 10, "", 0, true},
        EndingCase{"ResetMidBody", "/reset?body=first%20half", 10, "first half", 200, true},
        EndingCase{"SilentServerTimesOut", "/silent", 1, "", 0, true},
        EndingCase{"StallMidBodyTimesOutWithPartialBody", "/stall?body=partial", 2, "partial", 200, true},
        // Twelve bytes, one every 0.3 s, take longer than the 2 s time-out in all; each byte
        // is progress, so the whole body arrives.
        EndingCase{"DripKeepsTheWaitAlive", "/drip?bytes=12&interval=0.3", 2, "abcdefghijkl", 200, false}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

TEST(HTTPSocketConnect, RefusedConnectionGivesEmptyText) {
  int port = 0;
  {
    // The listener closes at the end of the block, so the port was free and now has no listener,
    // and connecting to it is refused.
    Listener closed;
    port = closed.port();
  }
  HTTPSocket socket;
  const auto start = Clock::now();
  EXPECT_EQ(socket.Get("http://127.0.0.1:" + std::to_string(port) + "/ok", 30), "");
  EXPECT_FALSE(socket.LastError().empty());
  EXPECT_LT(SecondsSince(start), 20.0) << "a refused connection ends the wait; it does not time out";
}

TEST(HTTPSocketSchemes, OnlyHttpAndHttpsAreFetched) {
  Listener listener;
  const std::string hostport = "127.0.0.1:" + std::to_string(listener.port());
  const std::vector<std::string> addresses = {
      "file:///etc/passwd",         "ftp://" + hostport + "/", "dict://" + hostport + "/x",
      "gopher://" + hostport + "/", "telnet://" + hostport,    "scp://" + hostport + "/etc/passwd"};
  // Every address but the file one points at the listener, so a connection attempt by any of them
  // shows at the end.
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    HTTPSocket socket;
    EXPECT_EQ(socket.Get(address, 2), "");
    EXPECT_FALSE(socket.LastError().empty());
  }
  // Nothing connected, so each scheme was turned away before any connect.
  EXPECT_FALSE(listener.SomeoneConnected());
}

TEST(HTTPSocketRedirect, IsNotFollowed) {
  testsupport::TempDir dir;
  // The routes file gives the test server a fixed status, body and Location header per path.
  const std::string routes = dir.File("routes.json", R"({
    "/moved": {"status": 302, "body": "moved", "headers": {"Location": "/ok?body=target"}},
    "/to-file": {"status": 301, "body": "elsewhere", "headers": {"Location": "file:///etc/passwd"}}
  })");
  testsupport::HttpServerOptions options;
  options.routes = routes;
  TestHttpServer server(options);
  HTTPSocket socket;
  EXPECT_EQ(socket.Get(server.Url("/moved"), 10), "moved");
  EXPECT_EQ(socket.LastStatus(), 302);
  EXPECT_EQ(socket.Get(server.Url("/to-file"), 10), "elsewhere");
  // The server saw only the two requests made here; neither Location was fetched.
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"GET /moved HTTP/1.0", "GET /to-file HTTP/1.0"}));
}

TEST(HTTPSocketLimits, EndlessReplyIsCutOffAtTheCap) {
  TestHttpServer server;
  HTTPSocket socket;
  const std::string body = socket.Get(server.Url("/endless"), 30);
  // Get stops at kMaxBody bytes and reports the cut in LastError, though the server would keep
  // sending.
  EXPECT_EQ(body.size(), HTTPSocket::kMaxBody);
  EXPECT_EQ(body.find_first_not_of('x'), std::string::npos);
  EXPECT_FALSE(socket.LastError().empty());
}

TEST(HTTPSocketCancel, StopsARunningGetAndEveryLaterOne) {
  TestHttpServer server;
  HTTPSocket socket;
  // Get runs on another thread and blocks there, since /silent never replies.
  auto running = std::async(std::launch::async, [&] { return socket.Get(server.Url("/silent"), 30); });

  // Cancel only once the request is really waiting at the server.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  // Polls the server's request log every 20 ms, for at most 20 s.
  while (server.Requests().empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(server.Requests(), std::vector<std::string>{"GET /silent HTTP/1.0"});

  const auto cancelled_at = Clock::now();
  // Cancel is called from this thread while Get waits on the other.
  socket.Cancel();
  ASSERT_EQ(running.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Well inside the 30-second time-out: the wait was stopped, it did not run out.
  EXPECT_LT(SecondsSince(cancelled_at), 5.0);
  EXPECT_EQ(running.get(), "");
  EXPECT_TRUE(socket.Cancelled());
  EXPECT_FALSE(socket.LastError().empty());

  // Cancellation stays with the socket: this Get returns empty at once, and the server log shows
  // no request was sent.
  EXPECT_EQ(socket.Get(server.Url("/ok?body=later"), 30), "");
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"GET /silent HTTP/1.0"})
      << "a later Get sends nothing";
}

TEST(HTTPSocketThreads, ClientsOnSeveralThreadsAtOnce) {
  TestHttpServer server;
  std::vector<std::future<std::string>> replies;
  for (int i = 0; i < 8; ++i) {
    // Each task has its own socket, and i is captured by value so each asks for its own body.
    replies.push_back(std::async(std::launch::async, [&server, i] {
      HTTPSocket socket;
      return socket.Get(server.Url("/delay?seconds=0.2&body=reply" + std::to_string(i)), 20);
    }));
  }
  // Each reply must match its own request; bodies must not cross between the eight sockets.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(replies[i].get(), "reply" + std::to_string(i));
}

}  // namespace
