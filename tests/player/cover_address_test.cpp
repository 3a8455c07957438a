// The cover address of an opened film, made from its file name, as the firm's web host (a real
// server on loopback) receives it: whatever the name holds, the request names that film's cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/eventloop.h"
#include "support/http_server.h"
#include "window_fixture.h"

namespace {

using testsupport::HttpServerOptions;
using testsupport::TestHttpServer;
using Clock = std::chrono::steady_clock;

class CoverAddressTest : public PlayerWindowTest {
 protected:
  // The server behind the test build's firm web host. A film named "a" has a cover of its own,
  // which no other film may get.
  TestHttpServer StartServer() {
    HttpServerOptions options;
    options.port = TestHttpServer::kTestPort;
    options.root = VIDARNO_TEST_FIXTURES;
    options.routes = dir_.File("routes.json", R"({
      "/cover160/a%23b.jpg": {"body_file": "poster-301x151.jpg", "headers": {"Content-Type": "image/jpeg"}},
      "/cover160/a.jpg": {"body_file": "poster-640x480.jpg", "headers": {"Content-Type": "image/jpeg"}},
      "/cover160/a": {"body_file": "poster-640x480.jpg", "headers": {"Content-Type": "image/jpeg"}}
    })");
    return TestHttpServer(options);
  }

  // The paths of the cover requests the server has seen.
  static std::set<std::string> CoverRequests(const TestHttpServer& server) {
    std::set<std::string> paths;
    for (const std::string& line : server.Requests()) {
      const size_t start = line.find(' ');
      const size_t end = line.rfind(' ');
      if (start == std::string::npos || end <= start) continue;
      const std::string path = line.substr(start + 1, end - start - 1);
      if (path.rfind("/cover160/", 0) == 0) paths.insert(path);
    }
    return paths;
  }

  // Only unreserved characters, "/" and %XX stand in the path.
  static bool IsEncodedPath(const std::string& path) {
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (size_t i = 0; i < path.size(); ++i) {
      const auto c = static_cast<unsigned char>(path[i]);
      if (std::isalnum(c) || std::strchr("-._~/", c) != nullptr) continue;
      if (c == '%' && i + 2 < path.size() && hex(path[i + 1]) && hex(path[i + 2])) {
        i += 2;
        continue;
      }
      return false;
    }
    return true;
  }

  testsupport::TempDir dir_;
};

// Opening films whose files cannot be played: each window stays on its idle screen and fetches
// its cover from the address its file name gives.
TEST_F(CoverAddressTest, EveryFileNameGivesARequestForItsOwnCover) {
  TestHttpServer server = StartServer();
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"my film.film", "/cover160/my%20film.jpg"},
      {"a#b.film", "/cover160/a%23b.jpg"},
      {"what?.film", "/cover160/what%3F.jpg"},
      {"100%.film", "/cover160/100%25.jpg"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e.film",
       "/cover160/Gr%C3%BC%C3%9Fe.jpg"},
      {"\xE6\x98\xA0\xE7\x94\xBB.film", "/cover160/%E6%98%A0%E7%94%BB.jpg"},
  };
  std::set<std::string> expected;
  std::vector<std::shared_ptr<Main>> windows;
  for (const Case& c : cases) {
    expected.insert(c.path);
    auto w = NewWindow();
    // Not a movie: the opening fails, and the window keeps its record and idle screen.
    w->Openfile(std::make_shared<platform::FolderItem>(dir_.File(c.name, "not a movie")));
    ASSERT_TRUE(w->currentvm) << c.name;
    ASSERT_FALSE(w->Player().Movie()) << c.name;
    windows.push_back(w);
  }

  // Each window asks once a second while its cover is missing; give every one a few chances.
  // Windows of tests running beside this one may ask the same server for their covers too.
  const auto all_asked = [&] {
    const std::set<std::string> seen = CoverRequests(server);
    return std::includes(seen.begin(), seen.end(), expected.begin(), expected.end());
  };
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline && !all_asked()) platform::ProcessEvents(250);
  EXPECT_TRUE(all_asked()) << testing::PrintToString(CoverRequests(server));
  for (const std::string& path : CoverRequests(server)) {
    EXPECT_TRUE(IsEncodedPath(path)) << path;
    EXPECT_NE(path, "/cover160/a") << "the film a#b asked for the cover of the film a";
  }

  // The film "a#b" shows its own cover, not the one of the film "a".
  auto& ab = *windows[1];
  platform::ProcessEvents(20000, [&] { return ab.ImageWell1().Visible(); });
  ASSERT_TRUE(ab.ImageWell1().Visible());
  ASSERT_TRUE(ab.currentvm->posterpict != nullptr);
  EXPECT_EQ(ab.currentvm->posterpict->Width(), 301);
  EXPECT_EQ(ab.currentvm->posterpict->Height(), 151);
}

}  // namespace
