/*
 * Tests the desktop layer: free functions for messages, beeps, links, quitting, the pointer and
 * the open dialog go to the services object currently installed, here testsupport's recording
 * desktop, which logs each call as text. The fixture resets that desktop before and after every
 * test, so call logs and queued answers never carry over. The last two tests swap the installed
 * services with SetDesktopServices and check that the swap returns the old object and that shared
 * ownership keeps handed-out services alive.
 */
#include "platform/core/desktop.h"

#include <gtest/gtest.h>

#include "platform/core/filetype.h"
#include "platform/core/folderitem.h"
#include "support/test_support.h"

using namespace platform;

namespace {

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ResetDesktop(); }
  void TearDown() override { testsupport::ResetDesktop(); }
};

// ToText registers the type so the open dialog can find it by name; the object must stay alive,
// since destroying a FileType withdraws its registration.
std::unique_ptr<FileType> Registered(const char* name, const char* extensions) {
  auto type = std::make_unique<FileType>();
  type->Name(name);
  type->Extensions(extensions);
  type->ToText();
  return type;
}

TEST_F(DesktopTest, FreeFunctionsReachTheInstalledServicesInOrder) {
  MsgBox("Could not open\nthe file");
  Beep();
  ShowURL("mailto:someone@example.org");
  Quit();
  Quit(3);
  Desktop()->HidePointer();
  Desktop()->HidePointer();
  Desktop()->ShowPointer();
  const auto& d = testsupport::Desktop();
  // Quit with no argument is logged as code 0.
  EXPECT_EQ(d.calls, (std::vector<std::string>{"MsgBox: Could not open\nthe file", "Beep",
                                               "ShowURL: mailto:someone@example.org", "Quit: 0", "Quit: 3",
                                               "HidePointer", "HidePointer", "ShowPointer"}));
  // Two hides and one show leave one hide outstanding.
  EXPECT_EQ(d.pointer_hides, 1);
}

TEST_F(DesktopTest, PointerHidesNeverGoBelowZero) {
  auto& d = testsupport::Desktop();
  // Extra shows are not banked: after them a single hide brings the count to 1.
  d.ShowPointer();
  d.ShowPointer();
  EXPECT_EQ(d.pointer_hides, 0);
  d.HidePointer();
  EXPECT_EQ(d.pointer_hides, 1);
}

TEST_F(DesktopTest, OpenDialogOffersTheRegisteredTypesNamedInTheList) {
  const auto film = Registered("desktoptest/Film", ".film");
  const auto both = Registered("desktoptest/Both", ".mov; .mp4,.m4v");
  const auto any = Registered("desktoptest/any", "");
  auto& d = testsupport::Desktop();
  testsupport::TempDir dir;
  const auto chosen = std::make_shared<FolderItem>(dir.File("a.film"));
  // Open dialogs are answered from this queue; once it is empty the answer is nullptr, as the
  // second call shows.
  d.open_answers.push_back(chosen);

  // Names match without regard to case and keep the list's spelling; unknown names are left out.
  EXPECT_EQ(GetOpenFolderItem("Desktoptest/film;"), chosen);
  EXPECT_EQ(GetOpenFolderItem("desktoptest/both;nosuch/type;DESKTOPTEST/ANY;"), nullptr);
  // Extension lists split by ';', spaces or ',' are logged with single spaces, and a type with no
  // extensions shows empty parentheses.
  EXPECT_EQ(d.calls,
            (std::vector<std::string>{"Open: Desktoptest/film (.film)",
                                      "Open: desktoptest/both (.mov .mp4 .m4v); DESKTOPTEST/ANY ()"}));
  EXPECT_TRUE(d.open_answers.empty());
}

TEST_F(DesktopTest, ServicesCanBeReplacedAndRestored) {
  auto mine = std::make_shared<RecordingDesktop>();
  auto previous = SetDesktopServices(mine);
  ASSERT_TRUE(previous);
  Beep();
  EXPECT_EQ(SetDesktopServices(previous), mine);
  EXPECT_EQ(mine->calls, std::vector<std::string>{"Beep"});
  // The Beep reached only the replacement; the restored recording desktop logged nothing.
  EXPECT_TRUE(testsupport::Desktop().calls.empty());
}

TEST_F(DesktopTest, ServicesHandedOutOutliveTheirReplacement) {
  auto mine = std::make_shared<RecordingDesktop>();
  auto previous = SetDesktopServices(mine);
  const std::weak_ptr<RecordingDesktop> watch = mine;
  mine.reset();
  // Desktop() hands out a shared owner, so held keeps the replaced services alive.
  const auto held = Desktop();
  SetDesktopServices(previous);  // the services' only other owner lets them go
  ASSERT_FALSE(watch.expired()) << "the caller's hold keeps them alive";
  held->Beep();
  EXPECT_EQ(watch.lock()->calls, std::vector<std::string>{"Beep"});
}

}  // namespace
