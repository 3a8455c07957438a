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

std::string Cover(const std::string& id) {
  return std::string("http://") + settings::kFirmWebHost + "/cover160/" + id + ".jpg";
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

TEST(InformationPage, CoverAddressUsesTheFirmWebHost) {
  EXPECT_EQ(VODMovie::CoverURL("Heidi"), std::string("http://") + settings::kFirmWebHost + "/cover160/Heidi.jpg");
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
