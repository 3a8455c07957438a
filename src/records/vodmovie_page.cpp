// The record's information page and streaming address.

#include "platform/core/text.h"
#include "records/vodmovie.h"
#include "settings/settings.h"

std::string VODMovie::HTMLInfo() const {
  // The page is returned as written: property values go in without HTML escaping, and the id
  // goes into the cover address unencoded, as into the link (pages are compared byte for byte;
  // only the poster's own fetch encodes it, see CoverURL).
  const std::string eol = platform::EndOfLine();
  std::string page = std::string("<html><head><title>") + settings::kFirmWebDomain +
                     " VOD</title><LINK REL=STYLESHEET HREF='lumetra.css'></head>";
  page += eol + "<body>";
  page += eol + "<p style='float:right'><img src='http://" + settings::kFirmWebHost + "/cover160/" + id +
          ".jpg'></p>";
  page += eol + "<h1>" + title + "</h1>";
  page += eol + "<p><i>" + director + "</i>";
  page += eol + "<p>" + shorte + "</p>";
  page += eol + "<p>" + platform::Str(duration) + " Min.";
  page += eol + "<br>Languages: " + languages;
  page += eol + "<br>Subtitles: " + subtitles;
  page += eol + " <p><a href='info?" + id + "'>Get More Info</a> </p>";
  page += eol + "</body></html>";
  return page;
}

std::string VODMovie::StreamURL() const {
  return std::string("rtsp://") + settings::kStreamingHost + "//lumetra/vod/" + id + settings::kStreamSuffix +
         ".mov";
}
