// The record's information page, streaming address and cover address.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/text.h"
#include "records/vodmovie.h"
#include "settings/settings.h"

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : platform::EndOfLine()) + lines[i];
  return text;
}

std::string Head() {
  return std::string("<html><head><title>") + settings::kFirmWebDomain +
         " VOD</title><LINK REL=STYLESHEET HREF='lumetra.css'></head>";
}

// The cover address with the id's path segment as given: on the page the id itself, for the
// poster's fetch its percent-encoded form.
std::string Cover(const std::string& segment) {
  return std::string("http://") + settings::kFirmWebHost + "/cover160/" + segment + ".jpg";
}

TEST(InformationPage, NewRecordGivesElevenLinesOfLiteralParts) {
  const std::string page = VODMovie().HTMLInfo();
  EXPECT_EQ(page, Lines({
                      Head(),
                      "<body>",
                      "<p style='float:right'><img src='" + Cover("") + "'></p>",
                      "<h1></h1>",
                      "<p><i></i>",
                      "<p></p>",
                      "<p>0 Min.",
                      "<br>Languages: ",
                      "<br>Subtitles: ",
                      " <p><a href='info?'>Get More Info</a> </p>",
                      "</body></html>",
                  }));
}

TEST(InformationPage, ValuesGoInUnchanged) {
  VODMovie movie;
  movie.id = "a b/c?d&e";
  movie.title = "Tom & Jerry <1>";
  movie.director = "\"Quoted\" O'Neil";
  movie.shorte = "first line\nsecond <b>line</b>";
  movie.duration = -5;
  movie.languages = "English, Deutsch";
  movie.subtitles = "  fr  ";
  movie.shortd = "not shown";
  movie.aspectratio = "16:9";
  const std::string page = movie.HTMLInfo();
  EXPECT_EQ(page, Lines({
                      Head(),
                      "<body>",
                      "<p style='float:right'><img src='" + Cover("a b/c?d&e") + "'></p>",
                      "<h1>Tom & Jerry <1></h1>",
                      "<p><i>\"Quoted\" O'Neil</i>",
                      "<p>first line\nsecond <b>line</b></p>",
                      "<p>-5 Min.",
                      "<br>Languages: English, Deutsch",
                      "<br>Subtitles:   fr  ",
                      " <p><a href='info?a b/c?d&e'>Get More Info</a> </p>",
                      "</body></html>",
                  }));
  EXPECT_EQ(movie.HTMLInfo(), page);
}

// The page holds the id byte for byte in its cover address, as in its link and the streaming
// address, whatever characters it has; only the address the poster is fetched from encodes it.
TEST(InformationPage, PageHoldsTheRawIdWhereTheFetchEncodesIt) {
  for (const std::string id : {"my film", "a#b", "a?b=1&c", "100%", "100%25", "a/../b", "'quote'<&>",
                               "Gr\xC3\xBC\xC3\x9F Gott", "\xE6\x98\xA0\xE7\x94\xBB", "bad\xFF\xFE"}) {
    SCOPED_TRACE(id);
    VODMovie movie;
    movie.id = id;
    const std::string page = movie.HTMLInfo();
    const std::string cover = "<img src='" + Cover(id) + "'>";
    EXPECT_NE(page.find(cover), std::string::npos) << page;
    EXPECT_NE(page.find("<a href='info?" + id + "'>"), std::string::npos);
    EXPECT_NE(VODMovie::CoverURL(id), Cover(id)) << "the fetch's address is encoded";
    EXPECT_EQ(page.find(VODMovie::CoverURL(id)), std::string::npos);
  }
}

// For the fetch the id is one path segment: all but RFC 3986's unreserved characters go as %XX
// of their UTF-8 bytes, so that nothing in a file name can end the path, start a query or a
// fragment.
TEST(CoverAddress, UsesTheFirmWebHostAndEncodesTheId) {
  struct Case {
    const char* id;
    const char* segment;
  };
  const Case cases[] = {
      {"Heidi", "Heidi"},
      {"A-z_0.9~", "A-z_0.9~"},
      {"my film", "my%20film"},
      {"a#b", "a%23b"},
      {"a?b=1&c", "a%3Fb%3D1%26c"},
      {"100%", "100%25"},
      {"a/../b", "a%2F..%2Fb"},
      {"Gr\xC3\xBC\xC3\x9F Gott", "Gr%C3%BC%C3%9F%20Gott"},
      {"\xE6\x98\xA0\xE7\x94\xBB", "%E6%98%A0%E7%94%BB"},
      {"'quote'+:@!$", "%27quote%27%2B%3A%40%21%24"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VODMovie::CoverURL(c.id), Cover(c.segment)) << c.id;
  }
  EXPECT_EQ(Cover("Heidi"), std::string("http://") + settings::kFirmWebHost + "/cover160/Heidi.jpg");
}

TEST(StreamingAddress, JoinsHostDoubleSlashPathIdSuffixAndExtension) {
  for (const std::string id : {"Heidi", "", "a b/c?d%20"}) {
    VODMovie movie;
    movie.id = id;
    EXPECT_EQ(movie.StreamURL(), std::string("rtsp://") + settings::kStreamingHost + "//lumetra/vod/" + id +
                                     settings::kStreamSuffix + ".mov")
        << id;
  }
  // The test build's values, spelt out once.
  VODMovie heidi;
  heidi.id = "Heidi";
  EXPECT_EQ(heidi.StreamURL(), "rtsp://stream.lumetra.example//lumetra/vod/Heidi_high.mov");
}

}  // namespace
