// Opening a movie file into a window: the shown film, the refusal and the failed opening.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/ui/eventloop.h"
#include "window_fixture.h"

namespace {

class OpeningTest : public PlayerWindowTest {
 protected:
  // Opens a fixture film in a new window, as the application does.
  std::shared_ptr<Main> OpenFixture(const std::string& name) {
    auto w = NewWindow();
    w->Openfile(FixtureFile(name));
    return w;
  }
};

TEST_F(OpeningTest, FilmIsShownSizedToItself) {
  auto w = OpenFixture("film-640x360.film");
  ASSERT_TRUE(Calls().empty()) << Calls().front();
  ASSERT_TRUE(w->Player().Movie());
  EXPECT_TRUE(w->Player().Visible());
  EXPECT_FALSE(w->RoundRectangle1().Visible());
  EXPECT_FALSE(w->ImageWell1().Visible());
  EXPECT_FALSE(w->Closed());

  ASSERT_TRUE(w->currentvm);
  EXPECT_EQ(w->currentvm->moviefile->Name(), "film-640x360.film");
  EXPECT_EQ(w->currentvm->aspectratio, "16:9");
  EXPECT_TRUE(w->currentvm->error.empty());
  EXPECT_EQ(w->Title(), "film-640x360") << "without a title tag the file's name stands in";
  EXPECT_EQ(w->currentvm->posterurl, VODMovie::CoverURL("film-640x360"));

  EXPECT_TRUE(w->showcontroller);
  EXPECT_FALSE(w->showinfo);
  EXPECT_EQ(w->myrate, 0);
  EXPECT_EQ(w->Player().Controller(), 2);
  EXPECT_EQ(w->TCTimer().Mode(), 2);
  EXPECT_EQ(w->TCTimer().Period(), 5000) << "the first info line comes 5 s after the opening";
  EXPECT_EQ(w->CopyrightTimer().Mode(), 0) << "no copyright text";

  // Fitted at the film's width with the controller band and 8 pixels below it.
  EXPECT_EQ(w->Width(), 640);
  EXPECT_EQ(w->Height(), 384);
  EXPECT_EQ(w->Player().Left(), 0);
  EXPECT_EQ(w->Player().Top(), 0);
  EXPECT_EQ(w->Player().Width(), 640);
  EXPECT_EQ(w->Player().Height(), 360);

  // The line was cleared and laid out on the idle screen, at the width the window then had.
  EXPECT_EQ(w->StatusLabel().Text(), "");
  EXPECT_EQ(w->StatusLabel().Width(), 630);
}

TEST_F(OpeningTest, TagsFillTheRecord) {
  auto w = OpenFixture("tagged.film");
  ASSERT_TRUE(w->Player().Movie());
  const auto& vm = *w->currentvm;
  EXPECT_EQ(vm.title, "Tagged Test Film");
  EXPECT_EQ(w->Title(), "Tagged Test Film");
  EXPECT_EQ(vm.copyright, "(c) 2024 Example Films");
  EXPECT_EQ(vm.producerlabel, "Example Label");
  EXPECT_EQ(vm.producerurl, "https://www.example.com/label");
  EXPECT_EQ(vm.posterurl, "https://www.example.com/poster.jpg");
  EXPECT_EQ(w->CopyrightTimer().Mode(), 2) << "a copyright text arms the timer";
  EXPECT_EQ(w->Width(), 320);
  EXPECT_EQ(w->Height(), 180 + 16 + 8);
}

// Natural sizes are display sizes: anamorphic films are widened, rotated ones turned.
TEST_F(OpeningTest, DisplaySizeDecidesTheWindow) {
  struct Case {
    const char* file;
    int32_t width, picture_h;
    const char* ratio;
  };
  for (const Case& c :
       {Case{"anamorphic-720x576.film", 1024, 576, "16:9"}, Case{"rotated-640x360.film", 360, 640, "4:3"}}) {
    SCOPED_TRACE(c.file);
    auto w = OpenFixture(c.file);
    ASSERT_TRUE(w->Player().Movie());
    EXPECT_EQ(w->Player().Movie()->BaseMovieWidth(), c.width);
    EXPECT_EQ(w->Player().Movie()->BaseMovieHeight(), c.picture_h);
    EXPECT_EQ(w->Width(), c.width);
    EXPECT_EQ(w->Height(), c.picture_h + 16 + 8);
    EXPECT_EQ(w->Player().Height(), c.picture_h);
    EXPECT_EQ(w->currentvm->aspectratio, c.ratio);
    w->Close();
  }
}

// A film with sound only is shown in a slim window of the size limits.
TEST_F(OpeningTest, SoundOnlyFilm) {
  auto w = OpenFixture("audio-only.film");
  ASSERT_TRUE(w->Player().Movie()) << (Calls().empty() ? "" : Calls().front());
  EXPECT_TRUE(w->Player().Visible());
  EXPECT_EQ(w->Width(), 640);
  EXPECT_GE(w->Height(), w->MinHeight());
  EXPECT_LE(w->Height(), 100);
}

// A film with sound opens and plays on a machine with no sound device, silently: losing the
// sound must not lose the film.
TEST_F(OpeningTest, SoundOnlyFilmPlaysWithoutASoundDevice) {
  auto w = OpenFixture("audio-only.film");
  ASSERT_TRUE(w->Player().Movie()) << (Calls().empty() ? "" : Calls().front());
  w->Player().Play();
  platform::ProcessEvents(5000, [&] { return w->Player().Position() >= 0.5 || !Calls().empty(); });
  EXPECT_TRUE(Calls().empty()) << Calls().front();
  EXPECT_TRUE(w->Player().Movie());
  EXPECT_GE(w->Player().Position(), 0.5) << "the film moves";
}

// A window closed while its film is being opened (the window manager's close button) keeps no
// film: nothing plays in it and no timer of it fires afterwards.
TEST_F(OpeningTest, WindowClosedDuringTheOpenKeepsNoFilm) {
  auto w = NewWindow();
  std::weak_ptr<Main> weak = w;
  platform::PostToEventLoop([weak] {
    if (auto win = weak.lock()) win->Close();
  });
  w->Openfile(FixtureFile("film-640x360.film"));
  EXPECT_TRUE(w->Closed());
  EXPECT_TRUE(Calls().empty()) << Calls().front();
  EXPECT_FALSE(w->Player().Movie()) << "the film was let go";
  EXPECT_EQ(w->TCTimer().Mode(), 0);
  EXPECT_EQ(w->CopyrightTimer().Mode(), 0);
  platform::ProcessEvents(5000, [] { return platform::Window::OpenWindows().empty(); });
  EXPECT_TRUE(platform::Window::OpenWindows().empty());
}

TEST_F(OpeningTest, OtherKindIsRefusedAndTheWindowCloses) {
  testsupport::TempDir dir;
  std::filesystem::copy_file(testsupport::Fixture("film-640x360.film"), dir.path() + "/clip.mov");
  auto w = NewWindow();
  w->Openfile(std::make_shared<platform::FolderItem>(dir.path() + "/clip.mov"));
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"MsgBox: This file clip.mov does not seem to be a vidarno file"}));
  EXPECT_TRUE(w->Closed());
  EXPECT_FALSE(w->Player().Movie()) << "no opening is attempted";
  EXPECT_FALSE(w->Player().Visible());
  ASSERT_TRUE(w->currentvm);
  EXPECT_TRUE(w->currentvm->error.empty());
  platform::ProcessEvents(5000, [] { return platform::Window::OpenWindows().empty(); });
  EXPECT_TRUE(platform::Window::OpenWindows().empty());
}

// The kind test looks at the name only; a ".film" that is no movie fails to open, and the
// window stays on its idle screen with its record, which still names the poster.
TEST_F(OpeningTest, FilmThatCannotBeOpened) {
  testsupport::TempDir dir;
  struct Case {
    const char* what;
    std::string path;
    std::string name;
  };
  for (const Case& c : {Case{"not a movie", testsupport::Fixture("bad.film"), "bad.film"},
                        Case{"missing", dir.path() + "/Heidi.film", "Heidi.film"}}) {
    SCOPED_TRACE(c.what);
    testsupport::ResetDesktop();
    auto w = NewWindow();
    w->Openfile(std::make_shared<platform::FolderItem>(c.path));
    ASSERT_TRUE(w->currentvm);
    const auto& vm = *w->currentvm;
    EXPECT_FALSE(vm.error.empty()) << "the opening says why";
    const std::string eol = platform::EndOfLine();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MsgBox: Error LoadMovie: Movie \"" + c.name +
                                                 "\" could not be opened.  " + eol + eol + vm.error}));
    EXPECT_FALSE(w->Closed());
    EXPECT_FALSE(w->Player().Visible());
    EXPECT_FALSE(w->Player().Movie());
    EXPECT_TRUE(w->RoundRectangle1().Visible());
    EXPECT_EQ(w->Width(), 640);
    EXPECT_EQ(w->Height(), 400);
    EXPECT_EQ(w->TCTimer().Mode(), 0);
    EXPECT_FALSE(w->showcontroller);
    const std::string id = c.name.substr(0, c.name.size() - 5);
    EXPECT_EQ(w->Title(), id);
    EXPECT_EQ(vm.posterurl, VODMovie::CoverURL(id));
    w->Close();
  }
}

TEST_F(OpeningTest, SetMovieWithoutMovieChangesNothing) {
  auto w = NewWindow();
  auto record = std::make_shared<VODMovie>();
  w->SetMovie(nullptr, record);
  EXPECT_FALSE(w->currentvm);
  EXPECT_FALSE(w->showcontroller);
  EXPECT_TRUE(w->RoundRectangle1().Visible());
  EXPECT_EQ(w->TCTimer().Mode(), 0);
}

TEST_F(OpeningTest, SameFileTwiceGivesTwoWindows) {
  auto a = OpenFixture("film-640x360.film");
  auto b = OpenFixture("film-640x360.film");
  ASSERT_TRUE(a->Player().Movie());
  ASSERT_TRUE(b->Player().Movie());
  EXPECT_NE(a->currentvm, b->currentvm);
  EXPECT_NE(a->Player().Movie(), b->Player().Movie());
}

}  // namespace
