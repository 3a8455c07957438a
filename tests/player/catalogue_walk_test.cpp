// The catalogue document's walk, on texts given directly: which children become records, the
// dictionary by id, the yields, and what a DOCTYPE can and cannot do.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/threading.h"
#include "player/catalogue_walk.h"
#include "support/test_support.h"

namespace {

using Dict = platform::Dictionary<std::shared_ptr<VODMovie>>;

std::vector<std::string> Ids(const std::vector<std::shared_ptr<VODMovie>>& movies) {
  std::vector<std::string> ids;
  for (const auto& m : movies) ids.push_back(m->id);
  return ids;
}

class CatalogueWalkTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  std::shared_ptr<platform::FolderItem> folder_ = std::make_shared<platform::FolderItem>(dir_.path());
  std::shared_ptr<Dict> dict_;
};

TEST_F(CatalogueWalkTest, OnlyMovieChildrenOfAMoviesRootBecomeRecords) {
  struct Case {
    const char* text;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"<catalogue><movie><id>1</id></movie></catalogue>", {}},
      {"<movie><id>1</id></movie>", {}},
      // The root is the document's first node, and a comment before the element comes first.
      {"<!-- catalogue --><movies><movie><id>1</id></movie></movies>", {}},
      // So does a processing instruction, just like a comment; the XML declaration is no node.
      {"<?php x?><movies><movie><id>1</id></movie></movies>", {}},
      {"<?xml version=\"1.0\"?><movies><?php x?><movie><id>1</id></movie></movies>", {"1"}},
      {"<movies/>", {}},
      // Names compare as the framework's text equality does, ignoring letter case.
      {"<MOVIES><Movie><id>1</id></Movie><movies><id>2</id></movies></MOVIES>", {"1"}},
      // A movie nested deeper is not a child of the root.
      {"<movies><group><movie><id>1</id></movie></group></movies>", {}},
  };
  for (const auto& c : cases) {
    std::shared_ptr<Dict> dict;
    EXPECT_EQ(Ids(WalkCatalogue(c.text, folder_, dict)), c.ids) << c.text;
    EXPECT_EQ(dict == nullptr, c.ids.empty()) << "the dictionary is made with the first record: " << c.text;
  }
}

TEST_F(CatalogueWalkTest, ReadsMoviesInDocumentOrderAndYieldsAfterEveryChild) {
  const std::string text =
      "<movies>"
      "<movie><id>b</id></movie>"
      "<banner>skip me</banner>"
      "<movie><id>a</id><trailer>a.film</trailer></movie>"
      "<movie><id>c</id></movie>"
      "</movies>";
  const uint64_t before = platform::YieldCount();
  const auto movies = WalkCatalogue(text, folder_, dict_);
  // Four yields of the walk, one per child of the root, and one of the reader per child it reads.
  EXPECT_EQ(platform::YieldCount() - before, 4u + 1 + 2 + 1);
  ASSERT_EQ(Ids(movies), (std::vector<std::string>{"b", "a", "c"}));
  ASSERT_NE(dict_, nullptr);
  EXPECT_EQ(dict_->Count(), 3);
  for (const auto& m : movies) EXPECT_EQ(dict_->Value(m->id), m);
  ASSERT_NE(movies[1]->moviefile, nullptr) << "the trailer names a file in the folder";
  EXPECT_EQ(movies[1]->moviefile->NativePath(), (std::filesystem::path(dir_.path()) / "a.film").string());

  // Without a folder the trailer stays a name and no movie file is set.
  std::shared_ptr<Dict> other;
  const auto without = WalkCatalogue(text, nullptr, other);
  ASSERT_EQ(without.size(), 3u);
  EXPECT_EQ(without[1]->trailer, "a.film");
  EXPECT_EQ(without[1]->moviefile, nullptr);
}

TEST_F(CatalogueWalkTest, EqualIdsKeepBothRecordsAndTheDictionaryTheLater) {
  dict_ = std::make_shared<Dict>();
  auto earlier = std::make_shared<VODMovie>();
  dict_->Value("kept", earlier);
  const auto movies = WalkCatalogue(
      "<movies><movie><id>A1</id><title>first</title></movie><movie><title>no id</title></movie>"
      "<movie><id>a1</id><title>second</title></movie></movies>",
      folder_, dict_);
  ASSERT_EQ(movies.size(), 3u);
  EXPECT_EQ(dict_->Value("A1"), movies[2]) << "keys ignore letter case; the later record wins";
  EXPECT_EQ(dict_->Value(""), movies[1]) << "a movie without an id is entered under the empty text";
  EXPECT_EQ(dict_->Value("kept"), earlier) << "entries of an earlier walk stay";
  EXPECT_EQ(dict_->Count(), 3);
}

TEST_F(CatalogueWalkTest, MalformedTextRaisesAndMakesNothing) {
  for (const char* text : {"", "<movies><movie><id>1</id></movie>", "not xml", "<movies></movie>"}) {
    std::shared_ptr<Dict> dict;
    EXPECT_THROW(WalkCatalogue(text, folder_, dict), platform::XmlException) << text;
    EXPECT_EQ(dict, nullptr) << text;
  }
}

TEST_F(CatalogueWalkTest, DoctypeEntitiesAreNeverExpandedNorFetched) {
  const std::string secret = dir_.File("secret.txt", "TOP-SECRET-LINE");
  const std::string text =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE movies [\n"
      "  <!ENTITY lol \"lol\">\n"
      "  <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
      "  <!ENTITY passwd SYSTEM \"file:///etc/passwd\">\n"
      "  <!ENTITY secret SYSTEM \"file://" +
      secret +
      "\">\n"
      "]>\n"
      "<movies><movie><id>e</id><title>&lol2;</title><director>&passwd;</director>"
      "<shortd>&secret;</shortd></movie></movies>";
  const auto movies = WalkCatalogue(text, folder_, dict_);
  ASSERT_EQ(movies.size(), 1u);
  const auto& m = *movies[0];
  // A reference to a declared entity is left as it stands, so nothing grows and nothing is read.
  EXPECT_EQ(m.title, "&lol2;");
  EXPECT_EQ(m.director, "&passwd;");
  EXPECT_EQ(m.shortd, "&secret;");
  for (const std::string& value : {m.title, m.director, m.shortd}) {
    EXPECT_EQ(value.find("root:"), std::string::npos);
    EXPECT_EQ(value.find("TOP-SECRET"), std::string::npos);
  }
}

}  // namespace
