/*
 * Tests FolderItem, a path on disk that can be asked whether it exists, what its name and parent
 * are, and for a child, using a temporary folder from testsupport. Child joins a name onto the
 * folder's path, except that names which are empty, dot entries, absolute, or hold a slash or a
 * NUL give an item with an empty path that never exists, has no parent, and still reports the name
 * it was given.
 */
#include "platform/core/folderitem.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

using namespace platform;

namespace {

TEST(FolderItem, ChildOfAFolder) {
  testsupport::TempDir dir;
  dir.File("trailer.film", "x");
  const FolderItem folder(dir.path());
  EXPECT_TRUE(folder.Exists());
  EXPECT_TRUE(folder.Directory());

  const auto child = folder.Child("trailer.film");
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->Exists());
  EXPECT_FALSE(child->Directory());
  EXPECT_EQ(child->Name(), "trailer.film");
  // Child joins with one '/', so the path is the folder's plus the name unchanged, spaces
  // included.
  EXPECT_EQ(child->NativePath(), dir.path() + "/trailer.film");
  ASSERT_TRUE(child->Parent());
  EXPECT_EQ(child->Parent()->NativePath(), dir.path());

  // A name no file bears still names a path; it just does not exist.
  const auto missing = folder.Child(" spaced name .film ");
  EXPECT_FALSE(missing->Exists());
  EXPECT_EQ(missing->Name(), " spaced name .film ");
  EXPECT_EQ(missing->NativePath(), dir.path() + "/ spaced name .film ");
}

TEST(FolderItem, NamesThatCouldLeaveTheFolderNeverExist) {
  testsupport::TempDir dir;
  dir.File("inner", "x");
  std::filesystem::create_directory(dir.path() + "/sub");
  dir.File("sub/file", "x");
  const FolderItem folder(dir.path() + "/sub");
  const std::string names[] = {
      "", ".", "..", "../inner", "/etc/passwd", "file/", "a/b", std::string("file\0x", 6)};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const auto child = folder.Child(name);
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->Exists());
    EXPECT_FALSE(child->Directory());
    EXPECT_EQ(child->NativePath(), "");
    EXPECT_EQ(child->Name(), name);
    EXPECT_FALSE(child->Child("file")->Exists());  // nor does anything inside it
    EXPECT_EQ(child->Parent(), nullptr);
  }
}

TEST(FolderItem, NameAndParentOfPaths) {
  // A trailing slash is ignored when taking the last component.
  EXPECT_EQ(FolderItem("/films/").Name(), "films");
  EXPECT_EQ(FolderItem("/films/a.film").Name(), "a.film");
  EXPECT_EQ(FolderItem("/films/a.film").Parent()->NativePath(), "/films");
  // The root has no parent.
  EXPECT_EQ(FolderItem("/").Parent(), nullptr);
  // A path that names nothing is still a usable item; it just does not exist.
  EXPECT_FALSE(FolderItem("/no/such/place").Exists());
}

}  // namespace
