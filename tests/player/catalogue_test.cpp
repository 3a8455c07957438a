// The catalogue client against a real HTTP server on the port the test build's firm web host
// names.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/threading.h"
#include "support/http_server.h"
#include "window_fixture.h"

namespace {

using testsupport::HttpServerOptions;
using testsupport::TestHttpServer;

// A JSON string literal of text.
std::string Json(const std::string& text) {
  // Escapes only the quote, the backslash and the newline, so any probe or catalogue text can be
  // placed inside the routes file; for example, the text a"b becomes "a\"b" and a line break
  // becomes the two characters \n.
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"' || ch == '\\') out += '\\';
    if (ch == '\n') {
      out += "\\n";
      continue;
    }
    out += ch;
  }
  return out + "\"";
}

// Each test runs against a live server on the fixed test port, so the window's real requests are
// answered from a routes file that Serve can rewrite while the server keeps running, as the tests
// in the loop below do.
class CatalogueTest : public PlayerWindowTest {
 protected:
  void SetUp() override {
    PlayerWindowTest::SetUp();
    // The routes file has to exist before the server is made, because the options pass it the path
    // held in routes_; by default the probe answers "ok" and the catalogue is empty.
    Serve("ok", "");
    HttpServerOptions options;
    options.port = TestHttpServer::kTestPort;
    options.routes = routes_;
    server_ = std::make_unique<TestHttpServer>(options);
  }

  void TearDown() override {
    // The server is stopped before the window fixture is torn down, the reverse of the order used
    // in SetUp.
    server_.reset();
    PlayerWindowTest::TearDown();
  }

  // What the server answers from now on: the probe's body (with its status) and the catalogue.
  void Serve(const std::string& probe, const std::string& catalogue, int probe_status = 200) {
    // Serve("ok", "") writes {"/maillist.php?": {"status": 200, "body": "ok"}, "/lumetravod.php":
    // {"body": ""}}; the catalogue route gets no status of its own, and both bodies pass through
    // Json.
    routes_ = dir_.File("routes.json", "{\"/maillist.php?\": {\"status\": " + std::to_string(probe_status) +
                                           ", \"body\": " + Json(probe) +
                                           "}, \"/lumetravod.php\": {\"body\": " + Json(catalogue) + "}}");
  }

  int CountRequests(const std::string& line) const {
    // Counts exact whole-line matches, so the method, path and protocol must all agree, as in "GET
    // /maillist.php? HTTP/1.0".
    const auto lines = server_->Requests();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }

  static std::vector<std::string> Ids(const std::vector<std::shared_ptr<VODMovie>>& movies) {
    std::vector<std::string> ids;
    for (const auto& m : movies) ids.push_back(m->id);
    return ids;
  }

  testsupport::TempDir dir_;
  std::string routes_;
  std::unique_ptr<TestHttpServer> server_;
};

TEST_F(CatalogueTest, AnEmptyProbeMeansTheServerCannotBeReached) {
  // An empty probe body is taken as an unreachable server: one message box appears, the catalogue
  // is never requested and the dictionary is never made.
  Serve("", "<movies><movie><id>1</id></movie></movies>");
  auto w = NewWindow();
  EXPECT_TRUE(w->GetRemoteMovies() == nullptr);
  EXPECT_EQ(Calls(), std::vector<std::string>{"MsgBox: Server cannot be reached"});
  EXPECT_EQ(CountRequests("GET /maillist.php? HTTP/1.0"), 1);
  EXPECT_EQ(CountRequests("GET /lumetravod.php HTTP/1.0"), 0) << "no catalogue request follows";
  EXPECT_TRUE(w->dict == nullptr);
}

TEST_F(CatalogueTest, AnyProbeReplyLetsTheCatalogueRequestGoAhead) {
  // The probe's status is not looked at; a 500 with a non-empty body is enough for the catalogue
  // request to go ahead, and an empty catalogue then gives an empty list, not nullptr.
  Serve("<html>Internal error</html>", "", 500);
  auto w = NewWindow();
  const auto movies = w->GetRemoteMovies();
  ASSERT_TRUE(movies != nullptr);
  EXPECT_TRUE(movies->empty());
  EXPECT_TRUE(Calls().empty()) << "an empty catalogue is no failure";
  EXPECT_EQ(CountRequests("GET /maillist.php? HTTP/1.0"), 1);
  EXPECT_EQ(CountRequests("GET /lumetravod.php HTTP/1.0"), 1);
}

TEST_F(CatalogueTest, OnlyAMoviesRootGivesRecords) {
  // The first case has the wrong root name. In the second, the comment is the document's first
  // node, so it is taken as the root and no records come out.
  const char* catalogues[] = {
      "<catalogue><movie><id>1</id></movie></catalogue>",
      "<!-- first --><movies><movie><id>1</id></movie></movies>",
  };
  auto w = NewWindow();
  for (const char* text : catalogues) {
    Serve("ok", text);
    const auto movies = w->GetRemoteMovies();
    ASSERT_TRUE(movies != nullptr) << text;
    EXPECT_TRUE(movies->empty()) << text;
  }
  EXPECT_TRUE(w->dict == nullptr);
}

TEST_F(CatalogueTest, RecordsComeInDocumentOrderAndOtherChildrenAreSkipped) {
  // MOVIES and Movie match even though their case differs, the notice child is skipped, and
  // records keep document order 7, 3, 5.
  Serve("ok",
        "<MOVIES>"
        "<movie><id>7</id><title>First</title></movie>"
        "<movie><id>3</id><title>Second</title></movie>"
        "<notice>skipped</notice>"
        "<Movie><id>5</id><title>Third</title></Movie>"
        "</MOVIES>");
  auto w = NewWindow();
  const auto movies = w->GetRemoteMovies();
  ASSERT_TRUE(movies != nullptr);
  ASSERT_EQ(Ids(*movies), (std::vector<std::string>{"7", "3", "5"}));
  EXPECT_EQ((*movies)[2]->title, "Third");
  ASSERT_TRUE(w->dict != nullptr);
  EXPECT_EQ(w->dict->Count(), 3);
  for (const auto& m : *movies) EXPECT_EQ(w->dict->Value(m->id), m) << m->id;
}

TEST_F(CatalogueTest, TheWalkYieldsAfterEveryChild) {
  // Empty movie elements: their reader has no child to yield after.
  Serve("ok", "<movies><movie/><other/><movie/><movie/></movies>");
  auto w = NewWindow();
  const uint64_t before = platform::YieldCount();
  const auto movies = w->GetRemoteMovies();
  EXPECT_EQ(platform::YieldCount() - before, 4u);
  ASSERT_TRUE(movies != nullptr);
  EXPECT_EQ(movies->size(), 3u);
}

TEST_F(CatalogueTest, TheDictionaryHoldsTheLastRecordOfAnId) {
  // Ids compare ignoring letter case, so x and X share one key and the later record wins; the
  // record without an id goes under "", giving a Count of 2.
  Serve("ok",
        "<movies>"
        "<movie><id>x</id><title>Earlier</title></movie>"
        "<movie><title>No id</title></movie>"
        "<movie><id>X</id><title>Later</title></movie>"
        "</movies>");
  auto w = NewWindow();
  const auto movies = w->GetRemoteMovies();
  ASSERT_TRUE(movies != nullptr);
  ASSERT_EQ(movies->size(), 3u) << "both records of the id are in the list";
  EXPECT_EQ(w->dict->Count(), 2);
  EXPECT_EQ(w->dict->Value("x"), (*movies)[2]);
  EXPECT_EQ(w->dict->Value(""), (*movies)[1]) << "a record without an id is entered under the empty text";
}

TEST_F(CatalogueTest, ASecondRunKeepsEarlierEntriesAndReplacesEqualIds) {
  // The dictionary lives on the window across calls: the second walk adds c and replaces b, and a
  // stays, giving 3 entries.
  auto w = NewWindow();
  Serve("ok", "<movies><movie><id>a</id></movie><movie><id>b</id></movie></movies>");
  const auto first = w->GetRemoteMovies();
  Serve("ok", "<movies><movie><id>b</id></movie><movie><id>c</id></movie></movies>");
  const auto second = w->GetRemoteMovies();
  ASSERT_TRUE(first != nullptr && second != nullptr);
  ASSERT_EQ(first->size(), 2u);
  ASSERT_EQ(second->size(), 2u);
  EXPECT_EQ(w->dict->Count(), 3);
  EXPECT_EQ(w->dict->Value("a"), (*first)[0]);
  EXPECT_EQ(w->dict->Value("b"), (*second)[0]);
  EXPECT_EQ(w->dict->Value("c"), (*second)[1]);

  // An empty catalogue leaves the dictionary as it was.
  Serve("ok", "");
  EXPECT_TRUE(w->GetRemoteMovies()->empty());
  EXPECT_EQ(w->dict->Count(), 3);
}

TEST_F(CatalogueTest, MalformedTextPassesTheReadersFailureOut) {
  // The root is never closed, so the reader's XmlException comes out of GetRemoteMovies with no
  // message box and no dictionary.
  Serve("ok", "<movies><movie><id>1</id></movie>");
  auto w = NewWindow();
  EXPECT_THROW(w->GetRemoteMovies(), platform::XmlException);
  EXPECT_TRUE(w->dict == nullptr);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(CatalogueTest, ADoctypesEntitiesAreNeverExpanded) {
  // The entity is declared in the DOCTYPE, yet the title must not contain its replacement text.
  Serve("ok",
        "<?xml version=\"1.0\"?>"
        "<!DOCTYPE movies [<!ENTITY boom \"EXPANDED\">]>"
        "<movies><movie><id>1</id><title>&boom;</title></movie></movies>");
  auto w = NewWindow();
  const auto movies = w->GetRemoteMovies();
  ASSERT_TRUE(movies != nullptr);
  ASSERT_EQ(movies->size(), 1u);
  EXPECT_EQ((*movies)[0]->id, "1");
  EXPECT_EQ((*movies)[0]->title.find("EXPANDED"), std::string::npos) << (*movies)[0]->title;
}

}  // namespace
