// Opening a movie file into the player window.
#include <map>

#include "platform/core/desktop.h"
#include "platform/core/exceptions.h"
#include "platform/core/text.h"
#include "player/main_window.h"

namespace {

using Tags = std::map<std::string, std::string>;

std::string Tag(const Tags& tags, const std::string& key) {
  auto it = tags.find(key);
  return it == tags.end() ? std::string() : it->second;
}

// The movie-information source of an opened file: the film's own tags, with the file's name
// standing in for a missing title and the catalogue's cover image for a missing poster address.
// It is filled also when the film cannot be played, so that its poster still shows.
void FillMovieInfo(VODMovie& record, const platform::FolderItem& file, const Tags& tags) {
  const std::string id = platform::Replace(file.Name(), ".film", "");
  record.title = Tag(tags, "title");
  if (record.title.empty()) record.title = id;
  record.copyright = Tag(tags, "copyright");
  record.producerlabel = Tag(tags, "producerlabel");
  record.producerurl = Tag(tags, "producerurl");
  record.posterurl = Tag(tags, "posterurl");
  if (record.posterurl.empty()) record.posterurl = VODMovie::CoverURL(id);
}

}  // namespace

void Main::Openfile(const std::shared_ptr<platform::FolderItem>& file) {
  auto record = std::make_shared<VODMovie>();
  currentvm = record;
  record->moviefile = file;
  LoadMovie(record);
  // After a refusal the window is closed already, and this does nothing.
  Title(record->title);
}

void Main::LoadMovie(const std::shared_ptr<VODMovie>& record) {
  if (!record) throw platform::NilObjectException("LoadMovie: no record");
  const auto f = record->moviefile;
  if (!f) throw platform::NilObjectException("LoadMovie: the record has no movie file");

  std::shared_ptr<platform::Movie> movie;
  if (!record->IsLockedMovie()) {
    ShowError("This file " + f->Name() + " does not seem to be a vidarno file");
    Close();
  } else {
    platform::MovieOpenResult opened = platform::OpenMovie(*f);
    const Tags& tags = (opened.tags.empty() && opened.movie) ? opened.movie->Tags() : opened.tags;
    FillMovieInfo(*record, *f, tags);
    // Closed while the film was being opened: there is no window left to show it in.
    if (Closed()) return;
    if (!opened.movie) {
      record->error = opened.error;
      // An open given up because the program is quitting is no failure to report.
      if (!opened.abandoned) {
        ShowError("Error LoadMovie: Movie \"" + f->Name() + "\" could not be opened.  " +
                  platform::EndOfLine() + platform::EndOfLine() + record->error);
      }
      Player().Visible(false);
      Refresh(true);
      return;
    }
    movie = opened.movie;
    ImageWell1().Visible(false);
    SetStatus("");
    TCTimer().Period(5000);
    TCTimer().Mode(1);
  }
  myrate = 0;
  SetMovie(movie, record);
}

void Main::SetMovie(const std::shared_ptr<platform::Movie>& movie, const std::shared_ptr<VODMovie>& record) {
  if (!movie) return;
  if (!record) throw platform::NilObjectException("SetMovie: no record");
  record->SetAspectRatio(movie);
  currentvm = record;
  auto& player = Player();
  player.Movie(movie);
  RoundRectangle1().Visible(false);
  ImageWell1().Visible(false);
  showcontroller = true;
  TCTimer().Mode(2);
  showinfo = false;
  SetNormalScreen();
  player.Movie(player.Movie());
  player.Visible(true);
  Refresh(true);
  if (!record->copyright.empty()) CopyrightTimer().Mode(2);
}

void Main::ShowError(const std::string& text) { platform::MsgBox(text); }
