// Window churn: many player windows opened on a film and closed at awkward moments; afterwards
// no window, record, engine or thread of theirs is left. Run it under the sanitizers as well:
// VIDARNO_CHURN_WINDOWS lowers the count where a run must be shorter (ThreadSanitizer).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/movieplayer.h"
#include "platform/ui/test_hooks.h"
#include "player/window_fixture.h"
#include "robustness_support.h"
#include "support/http_server.h"
#include "support/waits.h"

namespace {

using robustness::Clock;
using robustness::Figure;
using robustness::MsSince;
using robustness::ThreadCount;
using testsupport::HttpServerOptions;
using testsupport::TestHttpServer;

int WindowCount() {
  const char* env = std::getenv("VIDARNO_CHURN_WINDOWS");
  const int n = env != nullptr ? std::atoi(env) : 0;
  return n > 0 ? n : 200;
}

class ChurnTest : public PlayerWindowTest {
 protected:
  static void SetUpTestSuite() { platform::MoviePlayer::DisableAudio(true); }

  int Requests(const std::string& part) const {
    int n = 0;
    for (const auto& line : server_.Requests()) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  // A window on the plain film whose poster comes from path on the test server.
  std::shared_ptr<Main> FilmWindow(const std::string& path) {
    auto w = NewWindow();
    w->Openfile(FixtureFile("film-640x360.film"));
    if (w->currentvm != nullptr) w->currentvm->posterurl = server_.Url(path);
    return w;
  }

  // Starts the poster fetch at once and waits until the server has the request, so that the
  // window closes while the fetch is under way.
  void StartFetch(Main& w, const std::string& part) {
    const int before = Requests(part);
    w.Timer1_Action();
    platform::ProcessEvents(20000, [&] { return Requests(part) > before; });
    ASSERT_GT(Requests(part), before) << "the fetch started";
  }

  static HttpServerOptions Options() {
    HttpServerOptions options;
    options.root = VIDARNO_TEST_FIXTURES;
    return options;
  }

  TestHttpServer server_{Options()};
};

TEST_F(ChurnTest, WindowsOpenedAndClosedAtAwkwardMomentsLeaveNothing) {
  // A first window brings up what lives for the whole process (the engine's library, fonts,
  // the HTTP client's globals), so that the count of threads after it is the one to return to.
  std::weak_ptr<platform::Movie> first_movie;
  std::weak_ptr<VODMovie> first_record;
  {
    auto w = FilmWindow("/file/poster-301x151.jpg");
    first_movie = w->Player().Movie();
    first_record = w->currentvm;
    ASSERT_TRUE(w->Player().Movie() != nullptr);
    platform::test_hooks::SimulateKey(*w, " ");
    w->Timer1_Action();
    platform::ProcessEvents(10000, [&] { return w->currentvm->posterpict != nullptr; });
    ASSERT_TRUE(w->currentvm->posterpict != nullptr);
    w->Close();
  }
  // Its movie and record gone, the threads that served them have ended.
  platform::ProcessEvents(60000, [&] {
    return platform::Window::OpenWindows().empty() && first_movie.expired() && first_record.expired();
  });
  ASSERT_TRUE(first_movie.expired() && first_record.expired());
  const int threads_before = ThreadCount();
  const long rss_before = robustness::StatusKb("VmRSS");

  const int count = WindowCount();
  std::vector<std::weak_ptr<Main>> windows;
  std::vector<std::weak_ptr<VODMovie>> records;
  std::vector<std::weak_ptr<platform::Movie>> movies;
  int opened = 0;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE("window " + std::to_string(i));
    const int kind = i % 5;
    auto w = FilmWindow(kind == 2   ? "/silent"
                        : kind == 3 ? "/drip?bytes=1000000&interval=0.01"
                                    : "/file/poster-301x151.jpg");
    windows.push_back(w);
    records.push_back(w->currentvm);
    movies.push_back(w->Player().Movie());
    opened += w->Player().Movie() != nullptr ? 1 : 0;
    switch (kind) {
      case 0:  // right after opening
        w->Close();
        break;
      case 1:  // while playing
        platform::test_hooks::SimulateKey(*w, " ");
        EXPECT_TRUE(testsupport::WaitFor([&] { return w->Player().Position() > 0; })) << "the film moves";
        EXPECT_TRUE(w->Player().IsPlaying());
        w->Close();
        break;
      case 2:  // while the poster server keeps silent
        StartFetch(*w, "/silent");
        w->Close();
        break;
      case 3:  // while the poster trickles in, and the film plays fast forward
        platform::test_hooks::SimulateKey(*w, " ");
        StartFetch(*w, "/drip");
        EXPECT_TRUE(platform::test_hooks::SimulateMenuChoice(*w, "PlayerFastForward"));
        w->Close();
        break;
      case 4:  // by the user's File > Close, before a single event was handled
        EXPECT_TRUE(platform::test_hooks::SimulateMenuChoice(*w, "FileClose"));
        EXPECT_TRUE(w->Closed());
        break;
    }
    // Windows are destroyed while the next ones open.
    testsupport::RunPostedWork();
  }
  const double churn_ms = MsSince(start);

  const auto settling = Clock::now();
  const auto all_gone = [&] {
    if (!platform::Window::OpenWindows().empty()) return false;
    for (const auto& w : windows) {
      if (!w.expired()) return false;
    }
    for (const auto& r : records) {
      if (!r.expired()) return false;
    }
    for (const auto& m : movies) {
      if (!m.expired()) return false;
    }
    return true;
  };
  platform::ProcessEvents(60000, all_gone);
  EXPECT_TRUE(platform::Window::OpenWindows().empty()) << "no window is left";
  int windows_left = 0, records_left = 0, movies_left = 0;
  for (const auto& w : windows) windows_left += w.expired() ? 0 : 1;
  for (const auto& r : records) records_left += r.expired() ? 0 : 1;
  for (const auto& m : movies) movies_left += m.expired() ? 0 : 1;
  EXPECT_EQ(windows_left, 0) << "closed windows are destroyed";
  EXPECT_EQ(records_left, 0) << "their records go with them";
  EXPECT_EQ(movies_left, 0) << "and so do their movies";
  platform::ProcessEvents(60000, [&] { return ThreadCount() <= threads_before; });
  const int threads_after = ThreadCount();
  EXPECT_LE(threads_after, threads_before) << "a worker or engine thread outlived its window";
  const double settle_ms = MsSince(settling);

  EXPECT_EQ(opened, count) << "every window showed the film";
  EXPECT_TRUE(Calls().empty()) << Calls().front();
  const long rss_after = robustness::StatusKb("VmRSS");
  Figure(std::to_string(count) + " windows in " + std::to_string(static_cast<int>(churn_ms)) + " ms (" +
         std::to_string(static_cast<int>(churn_ms / count)) + " ms each), all gone " +
         std::to_string(static_cast<int>(settle_ms)) + " ms later; threads " +
         std::to_string(threads_before) + " before, " + std::to_string(threads_after) + " after; RSS " +
         std::to_string(rss_before / 1024) + " MB before, " + std::to_string(rss_after / 1024) +
         " MB after; silent fetches " + std::to_string(Requests("/silent")) + ", dripping " +
         std::to_string(Requests("/drip")));
}

}  // namespace
