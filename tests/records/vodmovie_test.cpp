// The record's file-kind test, aspect-ratio label, identifier from the file name and the
// outdated-version notice.

#include "records/vodmovie.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace {

std::shared_ptr<platform::FolderItem> Item(const std::string& path) {
  return std::make_shared<platform::FolderItem>(path);
}

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ResetDesktop(); }
  void TearDown() override { testsupport::ResetDesktop(); }
  std::vector<std::string>& Calls() { return testsupport::Desktop().calls; }

  testsupport::TempDir dir_;
};

TEST_F(RecordTest, IsLockedMovieLooksAtTheLastFiveCharactersOfTheName) {
  struct Case {
    const char* name;
    bool locked;
  };
  const Case cases[] = {
      {"Heidi.film", true},   {"Heidi.FILM", true},  // the framework's equality ignores letter case
      {".film", true},                               // the whole name is the suffix
      {"Heidi.mov", false},   {"film", false},       // shorter than the suffix
      {"a.film.mov", false},                         // the suffix must end the name
      {"Heidi.film ", false},                        // a trailing blank is part of the name
      {"Heidi_film", false},
  };
  for (const Case& c : cases) {
    VODMovie movie;
    // The test uses the name only: the file need not exist.
    movie.moviefile = Item(dir_.path() + "/" + c.name);
    EXPECT_EQ(movie.IsLockedMovie(), c.locked) << c.name;
  }
  VODMovie none;
  EXPECT_FALSE(none.IsLockedMovie());
}

TEST_F(RecordTest, SetAspectRatioIsWideOnlyAboveOnePointSeven) {
  struct Case {
    int32_t width, height;
    const char* label;
  };
  const Case cases[] = {
      {1280, 720, "16:9"},
      {720, 576, "4:3"},
      {1700, 1000, "4:3"},   // exactly 1.7 is not above it
      {1701, 1000, "16:9"},  // integer division would make this 1
      {17000001, 10000000, "16:9"},
      {640, 0, "16:9"},  // an infinite quotient
      {0, 0, "4:3"},     // not a number
      {0, 480, "4:3"},
  };
  for (const Case& c : cases) {
    VODMovie movie;
    movie.aspectratio = "old";
    movie.SetAspectRatio(platform::Movie::WithSize(c.width, c.height));
    EXPECT_EQ(movie.aspectratio, c.label) << c.width << " x " << c.height;
  }
}

TEST_F(RecordTest, SetAspectRatioWithoutMovieKeepsTheLabel) {
  VODMovie movie;
  movie.aspectratio = "2.35:1";
  movie.SetAspectRatio(nullptr);
  EXPECT_EQ(movie.aspectratio, "2.35:1");
}

TEST_F(RecordTest, GetMovieInfoRemovesTheFirstSuffixFromAnExistingFile) {
  struct Case {
    const char* name;
    const char* id;
  };
  const Case cases[] = {
      {"Heidi.film", "Heidi"},    {"a.film.film", "a.film"},  // only the first occurrence goes
      {"x.film.mov", "x.mov"},                                // wherever it stands
      {"Heidi.FILM", "Heidi"},                                // matched without regard to letter case
      {"Heidi.mov", "Heidi.mov"},
  };
  for (const Case& c : cases) {
    VODMovie movie;
    movie.id = "old";
    movie.moviefile = Item(dir_.File(c.name, "x"));
    movie.GetMovieInfo();
    EXPECT_EQ(movie.id, c.id) << c.name;
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(RecordTest, GetMovieInfoReportsAMissingFileAndKeepsTheId) {
  VODMovie absent;
  absent.id = "old";
  absent.moviefile = Item(dir_.path() + "/Gone.film");
  absent.GetMovieInfo();
  EXPECT_EQ(absent.id, "old");

  VODMovie none;
  none.id = "old";
  none.GetMovieInfo();
  EXPECT_EQ(none.id, "old");

  EXPECT_EQ(Calls(), (std::vector<std::string>{"MsgBox: Missing movie file", "MsgBox: Missing movie file"}));
}

TEST_F(RecordTest, ErrorVersionShowsTheNoticeThenOpensTheDownloadPageThenQuits) {
  const std::string eol = platform::EndOfLine();
  const std::string first = "Error outdated version of Vidarno Player";
  const std::string last = "Vidarno Player will quit now and open your browser to download the new version.";
  const std::string page = std::string("ShowURL: http://") + settings::kProductWebHost + "/download.php";

  VODMovie movie;
  movie.ErrorVersion("");
  // An empty text gives the first line, two empty lines and the last line.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"MsgBox: " + first + eol + eol + eol + last, page, "Quit: 0"}));

  testsupport::ResetDesktop();
  movie.ErrorVersion("Version 2.0 is required.");
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{
                "MsgBox: " + first + eol + eol + "Version 2.0 is required." + eol + last, page, "Quit: 0"}));
}

}  // namespace
