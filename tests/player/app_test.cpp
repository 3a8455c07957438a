// The application object: opening files into windows, File > Open, and the About box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/text.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/qt/qt_desktop.h"
#include "player/app.h"
#include "player/filetypes1.h"
#include "player/menubar1.h"
#include "window_fixture.h"

namespace {

class AppTest : public PlayerWindowTest {
 protected:
  void SetUp() override {
    PlayerWindowTest::SetUp();
    FileTypes1::Initialize();
    app_.MenuBar(GetMenuBar1());
  }

  static std::vector<std::shared_ptr<Main>> PlayerWindows() {
    std::vector<std::shared_ptr<Main>> out;
    for (auto& w : platform::Window::OpenWindows()) {
      if (auto m = std::dynamic_pointer_cast<Main>(w)) out.push_back(m);
    }
    return out;
  }

  App app_;
};

TEST_F(AppTest, IsTheRegisteredApplication) {
  EXPECT_EQ(&GetApp(), &app_);
  EXPECT_EQ(app_.Name(), "Vidarno Player");
  EXPECT_EQ(app_.MenuBar(), GetMenuBar1());
}

// A start without a document shows the Open dialog, offering the film type; cancelling it beeps
// and opens nothing. File > Open does the same, and gives false.
TEST_F(AppTest, CancelledOpenDialogBeeps) {
  app_.Start({});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Open: Vidarno/Film (.film)", "Beep"}));
  EXPECT_TRUE(PlayerWindows().empty());

  testsupport::ResetDesktop();
  EXPECT_FALSE(app_.FileOpen_Action());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Open: Vidarno/Film (.film)", "Beep"}));
  EXPECT_TRUE(PlayerWindows().empty());
}

TEST_F(AppTest, ChosenFileOpensInANewWindow) {
  testsupport::Desktop().open_answers.push_back(FixtureFile("film-640x360.film"));
  EXPECT_FALSE(app_.FileOpen_Action());
  auto windows = PlayerWindows();
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_TRUE(windows[0]->currentvm);
  EXPECT_EQ(windows[0]->currentvm->moviefile->Name(), "film-640x360.film");
  EXPECT_TRUE(windows[0]->Player().Movie());
  EXPECT_EQ(CountCalls("Beep"), 0);

  // With a window open, File > Open adds a further window.
  testsupport::Desktop().open_answers.push_back(FixtureFile("tagged.film"));
  app_.FileOpen_Action();
  EXPECT_EQ(PlayerWindows().size(), 2u);
}

// Each handed-over file gets a window of its own, also the same file twice.
TEST_F(AppTest, EachHandedOverFileGetsItsOwnWindow) {
  const std::string film = testsupport::Fixture("film-640x360.film");
  app_.Start({film, film, testsupport::Fixture("tagged.film")});
  EXPECT_EQ(CountCalls("Open:"), 0) << "no dialog when files are given";
  auto windows = PlayerWindows();
  ASSERT_EQ(windows.size(), 3u);
  int plain = 0;
  for (auto& w : windows) {
    ASSERT_TRUE(w->currentvm);
    ASSERT_TRUE(w->Player().Movie());
    plain += w->currentvm->moviefile->Name() == "film-640x360.film" ? 1 : 0;
  }
  EXPECT_EQ(plain, 2);
  EXPECT_NE(windows[0]->currentvm, windows[1]->currentvm);
}

TEST_F(AppTest, RefusedFileClosesOnlyItsWindow) {
  testsupport::TempDir dir;
  const std::string other = dir.File("notes.txt", "hello");
  app_.Start({testsupport::Fixture("film-640x360.film"), other});
  platform::ProcessEvents(5000, [] { return PlayerWindows().size() == 1; });
  ASSERT_EQ(PlayerWindows().size(), 1u);
  EXPECT_EQ(PlayerWindows()[0]->currentvm->moviefile->Name(), "film-640x360.film");
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"MsgBox: This file notes.txt does not seem to be a vidarno file"}));
}

TEST_F(AppTest, AboutBoxShowsNameVersionAndBuildDate) {
  EXPECT_FALSE(app_.HelpAboutLumetrixPlayer_Action());
  const std::string eol = platform::EndOfLine();
  const platform::Date built = BuildDate();
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"MsgBox: Vidarno Player" + eol + eol + "1.0.0 " + built.ShortDate()}));
  // The build date is a moment of this build, not a default.
  const platform::Date now;
  EXPECT_GE(built.Year(), 2024);
  EXPECT_LE(built.TotalSeconds(), now.TotalSeconds() + 60);
}

TEST_F(AppTest, EmptyVersionStartsTheLastLineWithTheBlank) {
  app_.ShortVersion("");
  app_.HelpAboutLumetrixPlayer_Action();
  const std::string eol = platform::EndOfLine();
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0], "MsgBox: Vidarno Player" + eol + eol + " " + BuildDate().ShortDate());
}

// The program's Quit while the film given on the command line opens: the open is given up with
// no message on the way out, and the program's loop ends.
TEST_F(AppTest, QuittingWhileAFilmOpensShowsNoErrorAndQuits) {
  bool during_open = false;
  // Runs first in the loop and leaves the quit behind the start-up, which opens the film.
  platform::PostToEventLoop([&] {
    platform::PostToEventLoop([&] {
      const auto windows = PlayerWindows();
      during_open = windows.size() == 1 && windows[0]->currentvm && !windows[0]->Player().Movie();
      platform::MakeQtDesktopServices()->Quit(0);
    });
  });
  EXPECT_EQ(app_.Run({testsupport::Fixture("film-640x360.film")}), 0);
  EXPECT_TRUE(during_open);
  EXPECT_EQ(CountCalls("MsgBox"), 0) << Calls().front();
}

}  // namespace
