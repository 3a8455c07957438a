// The idle screen's poster, fetched from a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/picture.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/test_hooks.h"
#include "support/hostile_jpeg.h"
#include "support/http_server.h"
#include "support/waits.h"
#include "window_fixture.h"

namespace {

using testsupport::HttpServerOptions;
using testsupport::TestHttpServer;
using Clock = std::chrono::steady_clock;

class PosterTest : public PlayerWindowTest {
 protected:
  static HttpServerOptions FixtureRoot() {
    HttpServerOptions options;
    options.root = VIDARNO_TEST_FIXTURES;
    return options;
  }

  // A window on its idle screen whose record's poster is at that address.
  static std::shared_ptr<Main> IdleWindowFor(const std::string& posterurl) {
    auto w = NewWindow();
    auto record = std::make_shared<VODMovie>();
    record->posterurl = posterurl;
    w->currentvm = record;
    return w;
  }

  static int CountRequests(const TestHttpServer& server, const std::string& path) {
    const auto lines = server.Requests();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(" " + path + " ") != std::string::npos;
    }));
  }

  // Lets Timer1 fire n more times.
  static void LetTimer1Fire(Main& w, uint64_t n) {
    const uint64_t target = platform::test_hooks::TimesFired(w.Timer1()) + n;
    platform::ProcessEvents(30000, [&] { return platform::test_hooks::TimesFired(w.Timer1()) >= target; });
    ASSERT_GE(platform::test_hooks::TimesFired(w.Timer1()), target);
  }
};

struct PlacementCase {
  const char* file;
  int32_t pw, ph;  // the poster's own size
  int32_t w, h;    // the well's size
  int32_t left, top;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.file; }

class PosterPlacementTest : public PosterTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PosterPlacementTest, ShownCappedAndCentredOnThePanel) {
  const auto& c = GetParam();
  TestHttpServer server(FixtureRoot());
  auto w = IdleWindowFor(server.Url(std::string("/file/") + c.file));
  const auto record = w->currentvm;

  platform::ProcessEvents(30000, [&] { return w->ImageWell1().Visible(); });
  ASSERT_TRUE(w->ImageWell1().Visible());

  ASSERT_TRUE(record->posterpict != nullptr);
  EXPECT_EQ(record->posterpict->Width(), c.pw) << "the record keeps the poster at its own size";
  EXPECT_EQ(record->posterpict->Height(), c.ph);

  auto& well = w->ImageWell1();
  EXPECT_EQ(well.Left(), c.left);
  EXPECT_EQ(well.Top(), c.top);
  EXPECT_EQ(well.Width(), c.w);
  EXPECT_EQ(well.Height(), c.h);
  ASSERT_TRUE(well.Image() != nullptr);
  EXPECT_NE(well.Image(), record->posterpict) << "the well shows a scaled copy";
  EXPECT_EQ(well.Image()->Width(), c.w);
  EXPECT_EQ(well.Image()->Height(), c.h);
  // A new picture is transparent; the poster drawn over it is opaque to its corners.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{c.w / 2, c.h / 2}, std::pair{c.w - 1, c.h - 1}}) {
    EXPECT_EQ(well.Image()->PixelAt(x, y) >> 24, 0xFFu) << "pixel " << x << "," << y;
  }

  EXPECT_EQ(CountRequests(server, std::string("/file/") + c.file), 1);
  LetTimer1Fire(*w, 2);
  EXPECT_EQ(CountRequests(server, std::string("/file/") + c.file), 1)
      << "a present poster is not fetched again";
}

// The panel is at left 19, top 14, width 601 in a window 400 high. Halves are truncated.
INSTANTIATE_TEST_SUITE_P(Sizes, PosterPlacementTest,
                         ::testing::Values(PlacementCase{"poster-301x151.jpg", 301, 151, 301, 151, 169, 122},
                                           PlacementCase{"poster-640x480.jpg", 640, 480, 320, 180, 159, 107},
                                           PlacementCase{"poster-400x100.jpg", 400, 100, 320, 100, 159, 147},
                                           PlacementCase{"poster-100x400.jpg", 100, 400, 100, 180, 269, 107}),
                         [](const auto& info) {
                           return "Poster" + std::to_string(info.param.pw) + "x" +
                                  std::to_string(info.param.ph);
                         });

TEST_F(PosterTest, TheReplysStatusIsNotLookedAt) {
  testsupport::TempDir dir;
  const std::string routes =
      dir.File("routes.json", std::string(R"({"/poster": {"status": 404, "body_file": ")") +
                                  VIDARNO_TEST_FIXTURES + R"(/poster-301x151.jpg"}})");
  HttpServerOptions options;
  options.routes = routes;
  TestHttpServer server(options);
  auto w = IdleWindowFor(server.Url("/poster"));
  platform::ProcessEvents(30000, [&] { return w->ImageWell1().Visible(); });
  EXPECT_TRUE(w->ImageWell1().Visible());
  EXPECT_EQ(w->ImageWell1().Width(), 301);
}

TEST_F(PosterTest, FetchedWhileAFilmShowsItIsStoredButNotPlaced) {
  TestHttpServer server(FixtureRoot());
  auto w = NewWindow();
  w->Openfile(FixtureFile("film-640x360.film"));
  ASSERT_TRUE(w->Player().Movie() != nullptr);
  // Before Timer1's first tick: the poster comes from the test server.
  w->currentvm->posterurl = server.Url("/file/poster-301x151.jpg");

  platform::ProcessEvents(30000, [&] { return w->currentvm->posterpict != nullptr; });
  ASSERT_TRUE(w->currentvm->posterpict != nullptr);
  EXPECT_EQ(w->currentvm->posterpict->Width(), 301);
  LetTimer1Fire(*w, 2);
  EXPECT_FALSE(w->ImageWell1().Visible());
  EXPECT_TRUE(w->ImageWell1().Image() == nullptr);
  EXPECT_EQ(CountRequests(server, "/file/poster-301x151.jpg"), 1);
}

TEST_F(PosterTest, AFilmThatFailedToOpenShowsItsPoster) {
  TestHttpServer server(FixtureRoot());
  auto w = NewWindow();
  w->Openfile(FixtureFile("bad.film"));
  ASSERT_TRUE(w->currentvm != nullptr);
  w->currentvm->posterurl = server.Url("/file/poster-640x480.jpg");
  platform::ProcessEvents(30000, [&] { return w->ImageWell1().Visible(); });
  EXPECT_TRUE(w->ImageWell1().Visible());
  EXPECT_EQ(w->ImageWell1().Width(), 320);
}

TEST_F(PosterTest, NoRecordOrNoAddressFetchesNothing) {
  TestHttpServer server(FixtureRoot());
  auto no_record = NewWindow();
  auto no_address = IdleWindowFor("");
  LetTimer1Fire(*no_address, 3);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(no_address->currentvm->posterpict == nullptr);
  EXPECT_FALSE(no_record->ImageWell1().Visible());
  EXPECT_FALSE(no_address->ImageWell1().Visible());
}

TEST_F(PosterTest, AFailingFetchIsRetriedOneRunAtATime) {
  TestHttpServer server;
  // Each attempt takes two seconds and gives no picture; Timer1 asks every second.
  const std::string path = "/delay?seconds=2&body=not-a-jpeg";
  auto w = IdleWindowFor(server.Url(path));

  platform::ProcessEvents(30000, [&] { return CountRequests(server, path) >= 1; });
  ASSERT_GE(CountRequests(server, path), 1);
  const auto first = Clock::now();
  platform::ProcessEvents(60000, [&] { return CountRequests(server, path) >= 3; });
  ASSERT_GE(CountRequests(server, path), 3);
  // Two whole attempts lie between the first request and the third when no two overlap; runs
  // started every second would get there in about two seconds.
  EXPECT_GE(Clock::now() - first, std::chrono::milliseconds(3800));
  EXPECT_TRUE(w->currentvm->posterpict == nullptr);
  EXPECT_FALSE(w->ImageWell1().Visible());
}

TEST_F(PosterTest, FailedRepliesLeaveThePosterMissingAndAreRetried) {
  const std::vector<std::string> paths = {
      "/ok?body=plain%20text%20is%20no%20jpeg",  // not a JPEG
      "/status/500",                             // an error page
      "/close",                                  // closed without a reply
      "/reset?body=half-a-reply",                // reset in the middle of the body
      "/ok?body=",                               // an empty reply
  };
  TestHttpServer server;
  std::vector<std::shared_ptr<Main>> windows;
  for (const auto& p : paths) windows.push_back(IdleWindowFor(server.Url(p)));

  platform::ProcessEvents(60000, [&] {
    return std::all_of(paths.begin(), paths.end(),
                       [&](const std::string& p) { return CountRequests(server, p) >= 2; });
  });
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_GE(CountRequests(server, paths[i]), 2) << paths[i] << " is fetched again";
    EXPECT_TRUE(windows[i]->currentvm->posterpict == nullptr) << paths[i];
    EXPECT_FALSE(windows[i]->ImageWell1().Visible()) << paths[i];
  }
  EXPECT_TRUE(Calls().empty()) << "nothing is reported to the user";
}

TEST_F(PosterTest, AServerThatIsDownLeavesThePosterMissing) {
  std::string address;
  {
    TestHttpServer gone;
    address = gone.Url("/file/poster-301x151.jpg");
  }
  auto w = IdleWindowFor(address);
  LetTimer1Fire(*w, 4);
  EXPECT_TRUE(w->currentvm->posterpict == nullptr);
  EXPECT_FALSE(w->ImageWell1().Visible());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(PosterTest, ClosingDuringAFetchReturnsPromptly) {
  TestHttpServer server;
  auto w = IdleWindowFor(server.Url("/silent"));
  const auto record = w->currentvm;
  platform::ProcessEvents(30000, [&] { return CountRequests(server, "/silent") >= 1; });
  ASSERT_EQ(CountRequests(server, "/silent"), 1);
  ASSERT_TRUE(w->PosterThread().Running());

  std::weak_ptr<Main> weak = w;
  const auto start = Clock::now();
  w->Close();
  // Closing cancels the fetch at once, even while something still holds the window; the silent
  // server would otherwise hold it for its full 30 seconds.
  platform::ProcessEvents(40000, [&] { return !w->PosterThread().Running(); });
  EXPECT_FALSE(w->PosterThread().Running());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
  w.reset();
  platform::ProcessEvents(30000, [&] { return weak.expired(); });
  EXPECT_TRUE(weak.expired());
  // The fetch's thread has ended: whatever it handed to the event loop has run after this.
  ASSERT_TRUE(testsupport::RunPostedWork());
  EXPECT_TRUE(record->posterpict == nullptr) << "the closed window's record is left alone";
  EXPECT_TRUE(Calls().empty()) << "no failure reported";
}

// A server that gives `body` whole at /poster.
struct PosterServer {
  explicit PosterServer(const std::string& body)
      : routes(dir.File("routes.json", R"({"/poster": {"status": 200, "body_file": ")" +
                                           dir.File("poster.jpg", body) + R"("}})")),
        server([this] {
          HttpServerOptions options;
          options.routes = routes;
          return options;
        }()) {}
  testsupport::TempDir dir;
  std::string routes;
  TestHttpServer server;
};

TEST_F(PosterTest, ClosingWhileAHostilePosterDecodesReturnsPromptly) {
  // A progressive JPEG of 16000 x 1000 whose one scan comes 10 000 times: 350 KB that once kept
  // the decoder busy for about 20 seconds, and the closing window with it.
  PosterServer peer(testsupport::HostileProgressiveJpeg(10000));
  auto w = IdleWindowFor(peer.server.Url("/poster"));
  platform::ProcessEvents(30000, [&] { return CountRequests(peer.server, "/poster") >= 1; });
  ASSERT_EQ(CountRequests(peer.server, "/poster"), 1);
  // The 350 KB take a few milliseconds on loopback; then the run decodes. Nothing shows when the
  // reply is in: a short settle (a slow machine closes during the download instead, which ends
  // as promptly).
  platform::ProcessEvents(300);
  ASSERT_TRUE(w->PosterThread().Running());

  std::weak_ptr<Main> weak = w;
  const auto start = Clock::now();
  w->Close();
  const auto closed = Clock::now();
  w.reset();
  platform::ProcessEvents(30000, [&] { return weak.expired(); });
  const auto gone = Clock::now();
  EXPECT_TRUE(weak.expired());
  EXPECT_LT(gone - start, std::chrono::seconds(2)) << "the window waited for the decode";
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("close %.1f ms, window destroyed %.1f ms after\n", ms(closed - start), ms(gone - closed));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(PosterTest, AWholeJpegReplyThatDoesNotDecodeIsNotFetchedAgain) {
  // Whole replies that are JPEG data and still give no picture: the same bytes would give the
  // same failure, after the same work, every time. Replies that are no JPEG at all are fetched
  // again (FailedRepliesLeaveThePosterMissingAndAreRetried).
  std::ifstream in(std::string(VIDARNO_TEST_FIXTURES) + "/poster-301x151.jpg", std::ios::binary);
  const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(jpeg.size(), 100u);
  const std::string bodies[] = {jpeg.substr(0, 40), testsupport::HostileProgressiveJpeg(600)};
  for (const auto& body : bodies) {
    PosterServer peer(body);
    auto w = IdleWindowFor(peer.server.Url("/poster"));
    platform::ProcessEvents(30000, [&] { return CountRequests(peer.server, "/poster") >= 1; });
    platform::ProcessEvents(30000, [&] { return !w->PosterThread().Running(); });
    LetTimer1Fire(*w, 3);
    EXPECT_EQ(CountRequests(peer.server, "/poster"), 1) << body.size() << " bytes";
    EXPECT_TRUE(w->currentvm->posterpict == nullptr);
    EXPECT_FALSE(w->ImageWell1().Visible());
    w->Close();
  }
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
