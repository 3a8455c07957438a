#pragma once

// The movie record: one film of the catalogue. A plain object; other code reads and writes its
// properties directly. Records are shared by reference (std::shared_ptr).
//
// Threading: every member runs on the event loop, except that the poster fetch produces a
// picture on its worker thread and hands it to the event loop, which stores it in posterpict.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/date.h"
#include "platform/core/folderitem.h"
#include "platform/core/movie.h"
#include "platform/core/picture.h"
#include "platform/core/xml.h"

class VODMovie {
 public:
  // The film as the catalogue describes it, and what the player keeps with it: the movie file,
  // the decoded poster and an error text.
  std::string title;
  std::string director;
  std::string id;
  std::string aspectratio;
  double pricerent = 0;
  double pricesale = 0;
  double pricedvd = 0;
  int32_t duration = 0;  // minutes
  std::string languages;
  std::string subtitles;
  std::string shortd;
  std::string shorte;
  std::string trailer;
  std::string shortf;
  std::shared_ptr<platform::FolderItem> moviefile;
  std::string sample;
  std::string error;
  std::string producerlabel;
  std::string producerurl;
  std::string posterurl;
  std::shared_ptr<platform::Picture> posterpict;
  std::string copyright;

  // Reading and writing the record, and what the player asks of it.

  // Fills the record from a catalogue `movie` element; a trailer given as a file name is
  // looked up in folder. Raises NilObjectException for a nil element.
  void ReadNode(const platform::XmlNode& node, const std::shared_ptr<platform::FolderItem>& folder);
  // A year-month-day text as a Date at the current time of day.
  static platform::Date GetDate(const std::string& text);
  // The record as one tab-indented `movie` element.
  std::string DumpXML() const;
  // The date's SQL text; the empty text for no date.
  static std::string MakeDateString(const platform::Date* date);
  // The eleven-line HTML information page.
  std::string HTMLInfo() const;
  // True when the movie file's name ends in ".film".
  bool IsLockedMovie() const;
  // The rtsp address the film streams from.
  std::string StreamURL() const;
  // Has no effect.
  void Download();
  // Sets id from the movie file's name, or says "Missing movie file".
  void GetMovieInfo();
  // "16:9" when the movie is wider than 1.7 : 1, else "4:3"; nothing for no movie.
  void SetAspectRatio(const std::shared_ptr<platform::Movie>& movie);
  // Tells the user this version is outdated, opens the download page and quits.
  void ErrorVersion(const std::string& text);

  // The address a film's cover image is fetched from on the firm's web host; the id goes into
  // its path percent-encoded, whatever characters the file name gave it. (The information page
  // names the cover with the id as it is.)
  static std::string CoverURL(const std::string& id);
};
