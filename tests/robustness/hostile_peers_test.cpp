// Hostile peers on loopback: catalogues that try to expand entities, fetch outside documents,
// exhaust memory or climb out of the local folder, and poster replies that never end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player/app.h"
#include "player/window_fixture.h"
#include "robustness_support.h"
#include "support/http_server.h"

namespace {

using robustness::Clock;
using robustness::Figure;
using robustness::MsSince;
using robustness::PeakRssGrowth;
using robustness::TimerLatencyMs;
using testsupport::HttpServerOptions;
using testsupport::TestHttpServer;

// ThreadSanitizer's shadow memory grows the resident size several times over, and
// AddressSanitizer keeps up to 256 MB of freed memory resident in its quarantine; the bounds on
// memory mean nothing there, and the plain build checks them.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryBounds = false;
#else
constexpr bool kMemoryBounds = true;
#endif

int CountRequests(const TestHttpServer& server, const std::string& part) {
  const auto lines = server.Requests();
  return static_cast<int>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// The firm's web host of the test build, answering the probe and serving catalogue.xml from a
// temporary folder.
class CatalogueServerTest : public PlayerWindowTest {
 protected:
  void SetUp() override {
    PlayerWindowTest::SetUp();
    dir_.File("routes.json",
              R"({"/maillist.php?": {"body": "ok"}, "/lumetravod.php": {"body_file": "catalogue.xml"}})");
    HttpServerOptions options;
    options.port = TestHttpServer::kTestPort;
    options.root = dir_.path();
    options.routes = dir_.path() + "/routes.json";
    server_ = std::make_unique<TestHttpServer>(options);
  }

  void TearDown() override {
    server_.reset();
    PlayerWindowTest::TearDown();
  }

  void ServeCatalogue(const std::string& text) const { dir_.File("catalogue.xml", text); }

  testsupport::TempDir dir_;
  std::unique_ptr<TestHttpServer> server_;
};

// "lol" nine levels deep: about three gigabytes once expanded.
std::string BillionLaughs() {
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE movies [\n <!ENTITY lol0 \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    doc += " <!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) doc += "&lol" + std::to_string(i - 1) + ";";
    doc += "\">\n";
  }
  return doc +
         "]>\n<movies><movie><id>bomb</id><title>&lol9;</title><shortd>&lol9;&lol9;</shortd></movie></"
         "movies>";
}

// One 100 kB entity named 20 000 times: two gigabytes once expanded, with no nesting at all.
std::string QuadraticBlowup() {
  std::string doc = "<!DOCTYPE movies [<!ENTITY a \"" + std::string(100000, 'a') +
                    "\">]>\n<movies><movie><id>q</id><title>";
  for (int i = 0; i < 20000; ++i) doc += "&a;";
  return doc + "</title></movie></movies>";
}

TEST_F(CatalogueServerTest, EntitiesAreNeitherExpandedNorFetched) {
  const std::string leak = server_->Url("/leak");
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"billion laughs", BillionLaughs()},
      {"quadratic blowup", QuadraticBlowup()},
      {"external file entity",
       "<!DOCTYPE movies [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>\n"
       "<movies><movie><id>f</id><title>&xxe;</title><director>&xxe;</director></movie></movies>"},
      {"external http entity", "<!DOCTYPE movies [<!ENTITY web SYSTEM \"" + leak +
                                   "-entity\">]>\n"
                                   "<movies><movie><id>h</id><title>&web;</title></movie></movies>"},
      {"external parameter entity", "<!DOCTYPE movies [<!ENTITY % remote SYSTEM \"" + leak +
                                        "-parameter\"> %remote;]>\n"
                                        "<movies><movie><id>p</id><title>&evil;</title></movie></movies>"},
      {"external DTD", "<!DOCTYPE movies SYSTEM \"" + leak +
                           "-dtd\">\n<movies><movie><id>d</id><title>&x;</title></movie></movies>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ResetDesktop();
    ServeCatalogue(c.text);
    auto w = NewWindow();
    const PeakRssGrowth peak;
    const auto start = Clock::now();
    std::shared_ptr<std::vector<std::shared_ptr<VODMovie>>> movies;
    std::string raised;
    try {
      movies = w->GetRemoteMovies();
    } catch (const std::exception& e) {
      raised = e.what();
    }
    const double ms = MsSince(start);
    const long grown_kb = peak.Kb();

    // Refusing the document would do as well as reading it unexpanded; what matters is below.
    if (raised.empty()) {
      ASSERT_TRUE(movies != nullptr) << (Calls().empty() ? "" : Calls().front());
      for (const auto& m : *movies) {
        const std::string all = m->DumpXML();
        EXPECT_EQ(all.find("lollol"), std::string::npos) << "an entity was expanded";
        EXPECT_EQ(all.find("aaaaaaaaaa&"), std::string::npos) << "an entity was expanded";
        EXPECT_EQ(all.find("root:"), std::string::npos) << "a local file was read into the record";
        EXPECT_LT(all.size(), c.text.size() + 4096u) << "the record outgrew the catalogue";
      }
    }
    EXPECT_EQ(CountRequests(*server_, "/leak"), 0) << "an outside document was fetched";
    if (kMemoryBounds) {
      EXPECT_LT(grown_kb, 64 * 1024) << "memory grew by " << grown_kb << " kB";
    }
    Figure(std::string(c.what) + ": " +
           (raised.empty() ? std::to_string(movies->size()) + " record(s)" : "refused (" + raised + ")") +
           ", " + std::to_string(static_cast<int>(ms)) + " ms, peak RSS +" + std::to_string(grown_kb) +
           " kB" + (peak.Exact() ? "" : " (peak of the run)"));
    w->Close();
  }
}

TEST_F(CatalogueServerTest, FiftyMegabyteCatalogueIsReadWithinMemoryBounds) {
  // Each movie element is about 1 kB; all are distinct so that nothing is shared.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<movies>\n";
  const std::string filler(700, 'w');
  int32_t count = 0;
  while (text.size() < 50u * 1000u * 1000u) {
    const std::string n = std::to_string(count++);
    text += "<movie><id>m" + n + "</id><title>Title " + n + "</title><director>Director " + n +
            "</director><duration>" + std::to_string(count % 200) +
            "</duration><languages>en,de</languages>"
            "<trailer>http://127.0.0.1/t" +
            n + ".film</trailer><shortd>" + filler + n +
            "</shortd><pricerent>2.5</pricerent><date>2008-10-08</date></movie>\n";
  }
  text += "</movies>\n";
  const size_t bytes = text.size();
  ServeCatalogue(text);
  text.clear();
  text.shrink_to_fit();

  auto w = NewWindow();
  const long rss_before = robustness::StatusKb("VmRSS");
  const PeakRssGrowth peak;
  const auto start = Clock::now();
  auto movies = w->GetRemoteMovies();
  const double ms = MsSince(start);
  const long grown_kb = peak.Kb();

  ASSERT_TRUE(movies != nullptr);
  ASSERT_EQ(static_cast<int32_t>(movies->size()), count) << "every movie is read";
  EXPECT_EQ(movies->back()->id, "m" + std::to_string(count - 1));
  EXPECT_EQ(movies->back()->shortd, filler + std::to_string(count - 1));
  ASSERT_TRUE(w->dict != nullptr);
  EXPECT_EQ(w->dict->Count(), count);
  // The document, its parse and the records together; a copy per element or a quadratic
  // growth would pass this many times over.
  if (kMemoryBounds) {
    EXPECT_LT(grown_kb, static_cast<long>(bytes / 1024) * 12) << "memory grew by " << grown_kb << " kB";
  }

  movies.reset();
  w->dict.reset();
  const long rss_after = robustness::StatusKb("VmRSS");
  Figure("catalogue of " + std::to_string(bytes) + " bytes, " + std::to_string(count) + " movies: read in " +
         std::to_string(static_cast<int>(ms)) + " ms, peak RSS +" + std::to_string(grown_kb / 1024) + " MB" +
         (peak.Exact() ? "" : " (peak of the run)") + ", RSS " + std::to_string(rss_before / 1024) +
         " MB before, " + std::to_string(rss_after / 1024) + " MB after the records were dropped");
}

// A trailer named by the catalogue is looked up in the local folder only; a name that would
// climb out of it finds nothing and names no path outside it, even where the file it aims at
// exists.
TEST_F(CatalogueServerTest, TrailerNamesStayInsideTheLocalFolder) {
  namespace fs = std::filesystem;
  const fs::path films = fs::path(dir_.path()) / "films";
  fs::create_directory(films);
  std::ofstream(films / "good.film") << "inside";
  std::ofstream(fs::path(dir_.path()) / "secret.film") << "outside";
  App app;
  app.remotelocalfolder = std::make_shared<platform::FolderItem>(films);

  struct Case {
    const char* trailer;
    bool exists;
  };
  const std::vector<Case> cases = {
      {"good.film", true},
      {"../secret.film", false},
      {"../../../../../../../../etc/passwd", false},
      {"/etc/passwd", false},
      {"..", false},
      {".", false},
      {"films/../../secret.film", false},
      {"..\\secret.film", false},
      {"%2e%2e%2fsecret.film", false},
      {"&#46;&#46;/secret.film", false},
  };
  std::string catalogue = "<movies>";
  for (size_t i = 0; i < cases.size(); ++i) {
    catalogue +=
        "<movie><id>" + std::to_string(i) + "</id><trailer>" + cases[i].trailer + "</trailer></movie>";
  }
  ServeCatalogue(catalogue + "</movies>");

  auto w = NewWindow();
  auto movies = w->GetRemoteMovies();
  ASSERT_TRUE(movies != nullptr);
  ASSERT_EQ(movies->size(), cases.size());
  const fs::path inside = fs::canonical(films);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].trailer);
    const auto& file = (*movies)[i]->moviefile;
    ASSERT_TRUE(file != nullptr) << "a file name is looked up in the folder";
    EXPECT_EQ(file->Exists(), cases[i].exists);
    const std::string native = file->NativePath();
    if (!native.empty()) {
      EXPECT_EQ(fs::weakly_canonical(native).parent_path(), inside) << native << " is outside the folder";
    }
  }
}

// Poster replies that never end: the fetch runs on its own thread, so the event loop answers
// throughout; the reply's size is capped; and a window that closes cancels the fetch instead of
// waiting for its 30 s time-out.
class PosterPeerTest : public PlayerWindowTest {};

TEST_F(PosterPeerTest, RepliesThatNeverEnd) {
  HttpServerOptions options;
  options.root = VIDARNO_TEST_FIXTURES;
  TestHttpServer server(options);
  struct Case {
    const char* path;
    bool capped;  // the reply outgrows the cap, so the fetch ends and is tried again
  };
  for (const Case& c :
       {Case{"/endless", true}, Case{"/silent", false}, Case{"/drip?bytes=100000000&interval=0.01", false},
        Case{"/stall?body=partial", false}}) {
    SCOPED_TRACE(c.path);
    testsupport::ResetDesktop();
    const std::string request = std::string(" ") + c.path + " ";
    const int before = CountRequests(server, request);
    const PeakRssGrowth peak;

    auto w = NewWindow();
    auto record = std::make_shared<VODMovie>();
    record->posterurl = server.Url(c.path);
    w->currentvm = record;
    w->Timer1_Action();
    platform::ProcessEvents(20000, [&] { return CountRequests(server, request) > before; });
    ASSERT_GT(CountRequests(server, request), before) << "the fetch started";

    const double latency = TimerLatencyMs([] { platform::ProcessEvents(1500); });
    EXPECT_GE(latency, 0) << "the event loop stalled while the poster was fetched";
    EXPECT_LT(latency, 5000);
    if (c.capped) {
      // Timer1 starts the next try only once the capped fetch has ended.
      platform::ProcessEvents(60000, [&] { return CountRequests(server, request) > before + 1; });
      EXPECT_GT(CountRequests(server, request), before + 1) << "the endless reply was cut off";
    }
    const long grown_kb = peak.Kb();
    if (kMemoryBounds) {
      EXPECT_LT(grown_kb, 3 * 64 * 1024) << "memory grew by " << grown_kb << " kB";
    }
    EXPECT_TRUE(record->posterpict == nullptr);
    EXPECT_TRUE(Calls().empty()) << Calls().front();

    const auto closing = Clock::now();
    std::weak_ptr<Main> gone = w;
    const double close_latency = TimerLatencyMs([&] {
      w->Close();
      w.reset();
      platform::ProcessEvents(25000, [&] { return gone.expired(); });
    });
    const double close_ms = MsSince(closing);
    EXPECT_TRUE(gone.expired()) << "the window went";
    EXPECT_LT(close_ms, 10000) << "the fetch was cancelled, not waited for";
    Figure(std::string("poster ") + c.path + ": " + std::to_string(CountRequests(server, request) - before) +
           " request(s), timer " + std::to_string(static_cast<int>(latency)) +
           " ms while fetching, peak RSS +" + std::to_string(grown_kb / 1024) + " MB" +
           (peak.Exact() ? "" : " (peak of the run)") + ", window gone " +
           std::to_string(static_cast<int>(close_ms)) + " ms after Close, timer " +
           std::to_string(static_cast<int>(close_latency)) + " ms meanwhile");
  }
}

}  // namespace
