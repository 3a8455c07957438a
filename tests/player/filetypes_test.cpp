// The program's file types, registered at start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/desktop.h"
#include "player/filetypes1.h"
#include "support/test_support.h"

namespace {

TEST(FileTypes1Test, RegistersTheThreeTypesInOrder) {
  FileTypes1::Initialize();
  struct Expected {
    std::string name, extensions, mac_type, mac_creator;
  };
  const std::vector<Expected> expected = {
      {"vidarno/Film", ".film", "FILM", "LUMX"},
      {"vidarno/Film2", ".film", "????", "????"},
      {"special/any", "", "????", "????"},
  };
  const auto registered = platform::RegisteredFileTypes();
  ASSERT_EQ(registered.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(registered[i].name, expected[i].name);
    EXPECT_EQ(registered[i].extensions, expected[i].extensions);
    EXPECT_EQ(registered[i].mac_type, expected[i].mac_type);
    EXPECT_EQ(registered[i].mac_creator, expected[i].mac_creator);
  }
  ASSERT_TRUE(FileTypes1::pLumetraFilm);
  EXPECT_EQ(FileTypes1::pLumetraFilm->Name(), "vidarno/Film");
  EXPECT_TRUE(FileTypes1::pLumetraFilm->Registered());
  EXPECT_TRUE(FileTypes1::pLumetraFilm2->Registered());
  EXPECT_TRUE(FileTypes1::pSpecialAny->Registered());
}

// Running the registration again replaces the types instead of registering them twice.
TEST(FileTypes1Test, InitializeTwiceKeepsOneRegistrationEach) {
  FileTypes1::Initialize();
  FileTypes1::Initialize();
  EXPECT_EQ(platform::RegisteredFileTypes().size(), 3u);
}

// The Open dialog's list names the film type in another letter case, and still offers it.
TEST(FileTypes1Test, OpenDialogOffersTheFilmType) {
  FileTypes1::Initialize();
  testsupport::ResetDesktop();
  EXPECT_FALSE(platform::GetOpenFolderItem("Vidarno/Film;"));
  ASSERT_EQ(testsupport::Desktop().calls.size(), 1u);
  EXPECT_EQ(testsupport::Desktop().calls[0], "Open: Vidarno/Film (.film)");
}

}  // namespace
